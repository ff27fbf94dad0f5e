/*
 * Holds the rules between the month table and its grid: how a stored value is shown and typed,
 * which rows a page reads and how small the window may get. An item's intType steers both the
 * input format and the cell text, so a new type has to be handled in both. The functions keep no
 * state between calls.
 */
#include "MonthGridRules.h"
#include "platform/data/Connection.h"

namespace korva::monthly {

const QStringList& MonthSystemColumns() {
    static const QStringList columns{QStringLiteral("cPsn_Num"), QStringLiteral("cpsn_name"),
                                     QStringLiteral("vDepCode"), QStringLiteral("cyear"),
                                     QStringLiteral("cmonth"),   QStringLiteral("nWorkHours"),
                                     QStringLiteral("bcheck")};
    return columns;
}

MonthInputFormat InputFormatFor(const host::clsItemContent& item) {
    // A number takes every key: the cell rounds it to the column's scale and refuses what the
    // column cannot hold, never a key dropped unseen.
    if (item.intType == 4)
        return {4, 0, item.intPoint};
    if (item.intType == 3)
        return {3, 0, 0};
    return {1, item.intLen, 0};
}

namespace {
// True for "true" in any letter case and for any number other than zero, such as "1" or "-1".
// Empty text, "0" and words like "yes" count as false.
bool flagOf(const QString& v) {
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && d != 0;
}
} // namespace

QString MonthCellText(const host::clsItemContent& item, const QVariant& value) {
    // The person code is the row's key: kept as stored, a trailing blank makes it another person's.
    if (item.strCode.trimmed().compare(QLatin1String("cPsn_Num"), Qt::CaseInsensitive) == 0)
        return value.isNull() ? QString() : value.toString();
    const QString v = value.isNull() ? QString() : value.toString().trimmed();
    QString text;
    switch (item.intType) {
    case 4: {
        // Empty counts as 0, and a negative intPoint as no decimals. With intPoint 2, 7.5 becomes
        // "7.50".
        const double d = v.isEmpty() ? 0.0 : value.toDouble();
        text = QString::number(d, 'f', std::max<int>(0, item.intPoint));
        // A small negative can round to zero and keep its sign: -0.001 with two decimals gives
        // "-0.00", shown as "0.00".
        if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0)
            text.remove(0, 1); // no "-0.00"
        break;
    }
    case 3:
        text = v.isEmpty() ? QStringLiteral("0") : v;
        break;
    case 6:
        if (item.strCode.trimmed().compare(QLatin1String("bcheck"), Qt::CaseInsensitive) == 0)
            text = flagOf(v) ? QStringLiteral("已审核") : QStringLiteral("未审核");
        else
            text = flagOf(v) ? QStringLiteral("是") : QStringLiteral("否");
        break;
    default:
        text = v;
    }
    // The default applies only where nothing is stored. With default "8", an empty number shows
    // "8" instead of its zero text, while a stored 0 still shows as zero.
    const QString def = item.varDefault.toString().trimmed();
    if (v.isEmpty() && !def.isEmpty())
        return def;
    return text;
}

host::PageQuery MonthPageQuery(const QString& selectList, const QString& fromClause, const QString& orderList,
                               const QString& personTable, const QString& year, const QString& month) {
    host::PageQuery q;
    q.selectList = selectList;
    q.selectList.replace(QStringLiteral("hr_tm_monthresult.cPsn_Name"),
                         QStringLiteral("hr_hi_person.cpsn_name"));
    // The inner join to the person table is what limits the page to the selected persons. Its name
    // goes into the SQL text itself, so it must be a plain table name; year and month are bound as
    // parameters.
    q.fromClause = fromClause +
                   QStringLiteral(" JOIN %1 ON %1.cPsn_Num = hr_tm_monthresult.cPsn_Num"
                                  " JOIN hr_hi_person ON hr_hi_person.cPsn_Num = hr_tm_monthresult.cPsn_Num")
                       .arg(personTable);
    q.where = QStringLiteral("hr_tm_monthresult.cYear = ? AND hr_tm_monthresult.cMonth = ?");
    q.params = {year.trimmed(), month.trimmed()};
    // The key ends ties (and orders a column set that names no order).
    q.orderList = (orderList.trimmed().isEmpty() ? QString() : orderList + QStringLiteral(",")) +
                  QStringLiteral("hr_tm_monthresult.pk_hr_tm_MonthResult");
    q.keyColumn = QStringLiteral("hr_tm_monthresult.pk_hr_tm_MonthResult");
    return q;
}

QSize MonthWindowSize(const QSize& outer) {
    const int w = outer.width(), h = outer.height();
    QSize out(std::max(w, 7000), std::max(h, 4300));
    // Sizes already large enough, or with a width up to 1979 or a height up to 450, keep the
    // side-by-side maximum: 1500 x 5000 gives 7000 x 5000. Any other size falls back to the
    // minimum on both sides, so 8000 x 4000 gives 7000 x 4300.
    if (!((w >= 7000 && h >= 4300) || w <= 1979 || h <= 450))
        out = QSize(7000, 4300);
    return out;
}

} // namespace korva::monthly
