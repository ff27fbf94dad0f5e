#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::reports {

// One column of a reference list: caption, width in twips (0 hidden) and alignment code.
struct RefColumn {
    QString caption;
    int width = 1000;
    int align = 1; // 1 left, 7 right
};

// One list of the day-result reference window, as text.
struct RefList {
    std::vector<RefColumn> columns;
    int fixedCols = 3;
    std::vector<QStringList> rows;
    bool cut = false; // more rows matched than a list holds
    QString message;  // the list's failure text when it could not be read, else ""
};

// A list holds at most this many rows.
constexpr int MaxRefRows = 30000;

// The seven lists behind the day results of the persons in a work table (one column cPsn_Num)
// over the days first..last. Swipes count from the first midnight up to, not including, the
// midnight after the last day and never voided ones; the schedule and overtime take the days
// themselves; a leave, trip, vacation or rest record is listed when it touches the span from
// the first midnight to the midnight after the last day, both included. Records whose type,
// department or shift row is missing are left out.
RefList GetCardData(korva::platform::Connection& conn, const QString& personTable, const QDate& first,
                    const QDate& last);
RefList GetClassChangeData(korva::platform::Connection& conn, const QString& personTable, const QDate& first,
                           const QDate& last);
RefList GetLeaveData(korva::platform::Connection& conn, const QString& personTable, const QDate& first,
                     const QDate& last);
RefList GetOverTimeData(korva::platform::Connection& conn, const QString& personTable, const QDate& first,
                        const QDate& last);
RefList GetErrandData(korva::platform::Connection& conn, const QString& personTable, const QDate& first,
                      const QDate& last);
RefList GetVacData(korva::platform::Connection& conn, const QString& personTable, const QDate& first,
                   const QDate& last);
RefList GetOverTimeToRestData(korva::platform::Connection& conn, const QString& personTable,
                              const QDate& first, const QDate& last);

} // namespace korva::reports
