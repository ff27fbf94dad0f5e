#pragma once
#include "host/PagedQuery.h"
#include "host/PeriodModel.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <vector>

namespace korva::platform {
class Connection;
class Recordset;
} // namespace korva::platform

namespace korva::business {

// The six lists of the daily business workbench without widgets: the kinds, their layouts,
// their statements over the person work table and a range of days, and the texts of their cells.

struct DealKind {
    int kind;              // 1 to 6, the tab
    QString tabKey;        // "WorkOvertime" ...
    QString caption;       // the tab's caption
    QString grid;          // the list grid's name
    QString pageKey;       // the page size is kept under it
    QString printTitle;    // "日常业务-加班" ... (the template is the print module's, by the grid)
    QString table, keyColumn;
};
const std::array<DealKind, 6>& DealKinds();
// Kinds 1 to 6; nullptr for any other number.
const DealKind* FindDealKind(int kind);

// One column of a list: the caption in row 0, the width in twips (EqualWidth: the shared width
// of the width rule; 0 hidden), the alignment of its cells and of its caption (4 centred, 1 left,
// 0 left at the top).
constexpr int EqualWidth = -1;
struct DealColumn {
    QString caption;
    int width = EqualWidth;
    int align = 4;
    int headerAlign = 4;
};
// The layout of a kind's list; the units are the names of time units 1 (leave) and 2 (vacation),
// "" when a unit has no row.
std::vector<DealColumn> DealColumns(int kind, const QString& leaveUnit, const QString& vacUnit);
// Columns 0 to 3 (key, person code, name, department) stay in view.
constexpr int DealFrozenColumns = 4;

// The list statement of kinds 1 to 5: the records of the persons in the work table whose days
// share at least one calendar day with first..last, by person and date. Records whose
// department or type has no row are listed with an empty name. Every value is bound; the work
// table's name must be a plain identifier. An empty query for kind 6 and any other kind.
host::PageQuery DealListQuery(int kind, const QString& personTable, const QDate& first, const QDate& last);

// Cell texts; a null value gives "" for every format.
QString AmountText(const QVariant& value, int decimals); // locale grouping, "0.50"
QString MinutesText(const QVariant& value);             // whole minutes, a negative one as "(5)"
QString DateCellText(const QVariant& value);            // "2008/03/05"
QString TimeCellText(const QVariant& value);            // "08:05:00", of a time or a date and time
QString DayOffsetCellText(const QVariant& value);       // "前一天", "当天", "后一天"

// Reads the records of a kind's result by field name: the texts of every column and the days a
// record spans (for the sealed test).
class DealRowReader {
public:
    DealRowReader(int kind, const korva::platform::Recordset& rs);
    QStringList texts(int row) const;
    host::DateSpan span(int row) const;

private:
    QVariant at(int row, const char* field) const;
    int m_kind;
    const korva::platform::Recordset& m_rs;
};

// The range of a period text "cYear-cMonth" of the period list: "请选择考勤区间！" for an empty
// text, "考勤区间数据有错！" for a period without that row or without usable dates.
struct DealRange {
    QDate first, last;
    QString message;
    bool ok() const { return message.isEmpty(); }
};
DealRange RangeOfPeriod(korva::platform::Connection& conn, const QString& periodText);
// The range of the two date boxes: "起始时间不能晚于截止时间！" when the first lies after the last.
DealRange RangeOfDates(const QDate& first, const QDate& last);

// The page-size button: the typed page size (ParsePageSize) and the typed page (empty: 1, above
// the last page: the last, below 1: 1). ok false when either text is no number.
struct PageBox {
    bool ok = false;
    int size = 0, page = 1;
};
PageBox ReadPageBox(const QString& sizeText, const QString& pageText, int recordCount);

} // namespace korva::business
