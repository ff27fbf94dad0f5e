#pragma once
#include "host/PagedQuery.h"
#include "host/PeriodModel.h"
#include "host/clsItemContent.h"
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace korva::reports {

// The rules the report windows share, without widgets.

// The text of a report cell: a decimal item with its places in the workstation's number format,
// a flag as "是"/"否" ("已审核"/"未审核" for the approval flag, an empty flag counting as not
// set), everything else as stored.
QString ReportCellText(const korva::host::clsItemContent& item, const QVariant& value);

// Texts of the business lists: a value trimmed (NULL as ""); a date, with its time of day unless
// that is midnight; an amount with fixed places, no grouping ("" for NULL); the moment of an
// overtime begin or end (its date, the time of day and a day offset; invalid when unreadable).
QString TrimmedText(const QVariant& value);
QString SpanDateText(const QVariant& value);
QString AmountText(const QVariant& value, int places);
QDateTime OvertimeMoment(const QVariant& date, const QVariant& time, const QVariant& dayOffset);

// A flag value that reads as set: "true" in any case or a number other than 0; NULL is not set.
bool FlagIsSet(const QVariant& value);

// What the page box asks: the page size and the page wanted, both checked together.
struct PageBoxChoice {
    bool ok = false;
    int pageSize = 0; // 30 for empty text or a number not above 0, 10000 at most
    int page = 1;     // within 1..page count of the list at that size
    QString message;  // "设置页大小操作发生错误！" when either text is no number
};
PageBoxChoice ReadPageBox(const QString& sizeText, const QString& pageText, int recordCount);

// The message of a period that cannot be shown ("" when the display just ends without one).
QString PeriodLookupMessage(korva::host::PeriodModel::Lookup::Outcome outcome);

// The month report's statement: the column set's columns of the month rows of one year and
// period whose person is in the person table and still on file, under the person's current
// name, in the column set's order. The grid's select, from and order lists come from
// LoadColumnItems of the month result table.
korva::host::PageQuery MonthReportQuery(const QString& selectList, const QString& fromClause,
                                        const QString& orderList, const QString& personTable,
                                        const QString& year, const QString& month);

} // namespace korva::reports
