#pragma once
#include "host/PagedQuery.h"
#include "host/clsItemContent.h"
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <vector>

namespace korva::platform {
class Connection;
class Recordset;
} // namespace korva::platform

namespace korva::reports {

// The rules of the daily attendance report, without widgets.

// The six tabs, numbered as the tab strip and the print templates number them.
enum DayTab : int {
    TabNormalWork = 1,
    TabLeave,
    TabOverTime,
    TabOuterWork,
    TabHoliday,
    TabOverTimeToRest,
};
constexpr int DayTabCount = 6;

struct DayTabInfo {
    QString caption;    // of the tab
    QString printTitle; // of print, preview and export
    QString pageKey;    // the operator's page size of the tab is kept under it
    QString frame, grid;
    QString queryError; // the statement could not be read
    QString fillError;  // a page could not be written
};
// Tab 1..6; the leave tab keeps its page size under "TM030203", the overtime tab under "TM030202".
const DayTabInfo& DayTabOf(int tab);

// The date scale: in period mode the one hr_tm_Period row of the chosen "cYear-cMonth" text
// (year the first four characters, the period number from the sixth on); in date mode the two
// dates, refused when the first lies after the last. Nothing is changed when ok is false.
struct DateScale {
    bool ok = false;
    QDate from, end;
    QString message; // what to tell the clerk when not ok
};
DateScale GetDateScale(korva::platform::Connection& conn, bool byPeriod, const QString& periodText,
                       const QDate& from, const QDate& end);

// One tab's statement: every value bound; at most limit rows (0: no limit).
struct TabStatement {
    QString sql;
    QVariantList params;
    int limit = 0;
};

// The vacation and rest tabs hold at most this many rows.
constexpr int MaxDayReportRows = 30000;

// A business record is listed when its calendar days [begin day, end day] and the scale's days
// share a day: the time of day does not count. The condition over table alias t and its values.
QString SpanCondition(const QString& alias);
QVariantList SpanParams(const QDate& from, const QDate& end);

// The day results of the persons of the work table in the scale, in the column set's columns
// and order, then by date (the name column as the person's current name). Empty when the column
// set gives no column or the table name is no identifier.
TabStatement DayWorkStatement(const QString& selectList, const QString& fromClause, const QString& orderList,
                              const QString& personTable, const QDate& from, const QDate& end);
// The same rows as a list read a page at a time (the day results' key ends ties).
korva::host::PageQuery DayWorkPageQuery(const QString& selectList, const QString& fromClause,
                                        const QString& orderList, const QString& personTable, const QDate& from,
                                        const QDate& end);
// Leave, trips, vacation (cut at MaxDayReportRows) and rest (cut too), by person and begin.
TabStatement LeaveStatement(const QString& personTable, const QDate& from, const QDate& end);
TabStatement ErrandStatement(const QString& personTable, const QDate& from, const QDate& end);
TabStatement VacationStatement(const QString& personTable, const QDate& from, const QDate& end);
TabStatement OverTimeToRestStatement(const QString& personTable, const QDate& from, const QDate& end);
// The overtime results dated in the scale, by person and date (ReadOverTime adds begin and end).
TabStatement OverTimeStatement(const QString& personTable, const QDate& from, const QDate& end);

// The text of a day-result cell by its item: a decimal with its places (0 when empty), an integer
// (0 when empty), a flag as 是/否 (empty reads as not set), a date and time as "yyyy-MM-dd
// hh:mm"; an empty value shows the column's default text when it has one.
QString DayCellText(const korva::host::clsItemContent& item, const QVariant& value);

// A list read whole and kept as its shown texts, compactly (one UTF-8 block per row), so that
// a month of a large company pages without reading the database again.
class KeptList {
public:
    void clear();
    void setColumns(int columns) { m_columns = columns; }
    int columns() const { return m_columns; }
    void append(const QStringList& cells);
    int count() const { return static_cast<int>(m_rows.size()); }
    bool cut() const { return m_cut; }
    void setCut(bool cut) { m_cut = cut; }
    QStringList row(int index) const;
    // Rows offset..offset+count-1 as a recordset of texts.
    korva::platform::Recordset page(int offset, int count) const;

private:
    std::vector<QByteArray> m_rows;
    int m_columns = 0;
    bool m_cut = false;
};

// Reads a statement into a list, each row turned into its texts; one row more than the limit is
// read to tell that rows were cut. Throws DbError (the list is then empty).
using RowTexts = std::function<QStringList(const QVariantList& row)>;
void ReadKeptList(korva::platform::Connection& conn, const TabStatement& statement, const RowTexts& texts,
                  KeptList& out);

// The tabs' reads into their lists (leave, trips, vacation, rest in the columns of their grids;
// day results formatted by the column set's items). Each throws DbError.
void ReadDayWork(korva::platform::Connection& conn, const TabStatement& statement,
                 const korva::host::ColumnItems& items, KeptList& out);
void ReadLeave(korva::platform::Connection& conn, const QString& personTable, const QDate& from,
               const QDate& end, KeptList& out);
void ReadErrand(korva::platform::Connection& conn, const QString& personTable, const QDate& from,
                const QDate& end, KeptList& out);
void ReadVacation(korva::platform::Connection& conn, const QString& personTable, const QDate& from,
                  const QDate& end, KeptList& out);
void ReadOverTimeToRest(korva::platform::Connection& conn, const QString& personTable, const QDate& from,
                        const QDate& end, KeptList& out);
// Overtime results dated in the scale, by person, date and begin. Begin and end, for compute
// types 2 to 5 only, are the earliest begin and the latest end over the results that share the
// record's uOvertimeCode; a record without one has neither.
void ReadOverTime(korva::platform::Connection& conn, const QString& personTable, const QDate& from,
                  const QDate& end, KeptList& out);

} // namespace korva::reports
