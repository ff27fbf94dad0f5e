#pragma once
#include <QDate>
#include <QString>
#include <array>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::monthly {

// The business kinds whose records may cross an aggregation's span, in the order of the
// cross-period dialog's tabs; the cross-period table names them 1 to 3.
enum CrossPeriodKind { CrossLeave = 0, CrossVacation = 1, CrossTrip = 2 };
inline constexpr int kCrossPeriodKinds = 3;

// "请假", "休假", "出差".
QString CrossPeriodCaption(int kind);

// One crossing record as the dialog lists it.
struct CrossPeriodRow {
    QString person, name, dept, typeName;
    QString typeCode;      // carried with the row, written as it is
    QString participating; // typed by the clerk, empty at first
    double total = 0;      // the record's amount, in its kind's unit: for leave and trips what the
                           // schedule and day rows give it now, for vacation the stored amount
    QString begin, end, reason, approver, remark;
};
using CrossPeriodRows = std::array<std::vector<CrossPeriodRow>, kCrossPeriodKinds>;

// Which kinds have a record of the persons of personTable (a work table with cPsn_Num) that
// crosses the span from..to (whole days): begins in it and ends after, ends in it and began
// before, or covers it. Throws DbError.
std::array<bool, kCrossPeriodKinds> CrossingKinds(platform::Connection& conn, const QString& personTable,
                                                  const QDate& from, const QDate& to);

// The crossing records of one kind, by person and begin; the name from the person table (which
// also has cpsn_name). Throws DbError.
std::vector<CrossPeriodRow> LoadCrossPeriodRows(platform::Connection& conn, int kind,
                                                const QString& personTable, const QDate& from,
                                                const QDate& to);

// The check of a typed participating time against the record's total: "" when it stands (an
// empty cell too, which Save catches), otherwise the message. Whether it is a number is asked
// first.
QString CheckParticipatingTime(int kind, const QString& text, double total);

// The check of every listed row before writing: the message naming the first row without a
// participating time ("请假：第3行的参与汇总时间不能为空", rows counted from 1), or "".
QString CheckCrossPeriodTimes(const CrossPeriodRows& rows);

// A new cross-period table of this connection (cPsn_Num, vContentType, nContentTime of
// precision digits with 4 decimals, iType), empty; its name. Throws DbError.
QString CreateCrossPeriodTable(platform::Connection& conn, int precision = 12);

// One row a listed record into table: its person, its type code, its participating time and its
// kind (1 to 3), in one transaction. A time that is no number of the check's range fails the
// whole write. Throws DbError; nothing is written then.
void WriteCrossPeriodTimes(platform::Connection& conn, const QString& table, const CrossPeriodRows& rows);

} // namespace korva::monthly
