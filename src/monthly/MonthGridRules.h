#pragma once
#include "host/PagedQuery.h"
#include "host/clsItemContent.h"
#include <QSet>
#include <QSize>
#include <QStringList>
#include <QVariant>

namespace korva::platform {
class Connection;
}

namespace korva::monthly {

inline const QString kMonthTable = QStringLiteral("hr_tm_monthresult");

// The columns every month row keeps as the system wrote them: grey and never typed into.
const QStringList& MonthSystemColumns();

// How a cell of a column may be typed: kind 1 text, 3 whole number, 4 decimal number.
struct MonthInputFormat {
    int kind = 1;
    int maxLength = 0;
    int decimals = 0;
    bool operator==(const MonthInputFormat&) const = default;
};
// A number any length (nothing typed is cut: the cell refuses what the column cannot hold);
// anything else its length.
MonthInputFormat InputFormatFor(const host::clsItemContent& item);

// The text of a stored value in its column: decimals with the item's places (an empty one 0),
// whole numbers ("0" when empty), the approval flag "已审核"/"未审核", other flags "是"/"否"
// (an empty flag reads as false), the column's default in place of an empty value.
QString MonthCellText(const host::clsItemContent& item, const QVariant& value);

// The month rows of the persons of a work table for a year and period, in the column set's
// select list, from clause and order (as the grid has them), the name from the person register.
host::PageQuery MonthPageQuery(const QString& selectList, const QString& fromClause, const QString& orderList,
                               const QString& personTable, const QString& year, const QString& month);

// The least outer size of the window, in twips: a window smaller than 7000 x 4300 in either
// direction (unless it is a sliver, 1979 wide or 450 high at most) becomes exactly that.
QSize MonthWindowSize(const QSize& outerTwips);

} // namespace korva::monthly
