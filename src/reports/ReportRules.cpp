/*
 * Turns stored values into the texts and moments the reports show, reads the page box and builds
 * the month report's statement, without widgets and without state kept between calls. Failure is
 * told through the return value, such as an invalid moment, an ok flag left false or an empty
 * query, so callers have to test what they get before they go on.
 */
#include "ReportRules.h"
#include "host/ColumnSets.h"
#include "host/Paging.h"
#include "platform/data/DateBinding.h"
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

using korva::host::clsItemContent;
using korva::host::PageQuery;
using Outcome = korva::host::PeriodModel::Lookup::Outcome;

namespace korva::reports {

namespace {
constexpr qint16 DecimalItem = 4;
constexpr qint16 FlagItem = 6;

} // namespace

bool FlagIsSet(const QVariant& value) {
    if (value.isNull())
        return false;
    // " TRUE " and "-1" are set; "0.00", blank text and a word such as "yes" are not.
    const QString t = value.toString().trimmed().toLower();
    if (t == QLatin1String("true"))
        return true;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok && d != 0;
}

QString ReportCellText(const clsItemContent& item, const QVariant& value) {
    // Flags come first, so that NULL gives 否 or 未审核 rather than an empty cell.
    if (item.intType == FlagItem) {
        const bool set = FlagIsSet(value);
        if (item.strCode.trimmed().compare(QLatin1String("bcheck"), Qt::CaseInsensitive) == 0)
            return set ? QStringLiteral("已审核") : QStringLiteral("未审核");
        return set ? QStringLiteral("是") : QStringLiteral("否");
    }
    const QString text = value.isNull() ? QString() : value.toString().trimmed();
    if (text.isEmpty() || item.intType != DecimalItem)
        return text;
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok)
        return text;
    // With intPoint 2, 1234.5 becomes "1,234.50" under a locale that groups with commas; a
    // negative intPoint counts as 0.
    return QLocale().toString(d, 'f', std::max<int>(0, item.intPoint));
}

QString TrimmedText(const QVariant& value) {
    return value.isNull() ? QString() : value.toString().trimmed();
}

QString SpanDateText(const QVariant& value) {
    if (value.isNull())
        return {};
    // The stored forms read directly: a long list would spend its time in date parsing.
    if (value.metaType().id() == QMetaType::QString) {
        const QString s = value.toString().trimmed();
        // The size test comes first and keeps at(4) and at(7) inside the text. A 19-character text
        // ending in " 00:00:00" is cut to its first 10 characters; with another time it stays
        // whole.
        const bool dated = s.size() >= 10 && s.at(4) == QLatin1Char('-') && s.at(7) == QLatin1Char('-');
        if (dated && s.size() == 10)
            return s;
        if (dated && s.size() == 19 && s.at(10) == QLatin1Char(' ') && s.at(13) == QLatin1Char(':'))
            return s.endsWith(QLatin1String(" 00:00:00")) ? s.left(10) : s;
    }
    const QDateTime dt = platform::dateTimeFromDb(value);
    if (dt.isValid())
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Last steps of the fallback: a plain date, then the stored text itself, so that an unreadable
    // value still shows.
    const QDate d = platform::dateFromDb(value);
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : TrimmedText(value);
}

QString AmountText(const QVariant& value, int places) {
    if (TrimmedText(value).isEmpty())
        return {};
    // QString::number writes a point and no grouping whatever the locale: 7.5 with 2 places is
    // "7.50".
    return QString::number(value.toDouble(), 'f', places);
}

// Tries the time with seconds, then without. The offset carries a moment past midnight: 1 with
// "02:00" gives two o'clock on the day after the date, and NULL counts as 0.
QDateTime OvertimeMoment(const QVariant& date, const QVariant& time, const QVariant& dayOffset) {
    const QDate d = platform::dateFromDb(date);
    const QString t = TrimmedText(time);
    QTime at = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
    if (!at.isValid())
        at = QTime::fromString(t, QStringLiteral("HH:mm"));
    if (!d.isValid() || !at.isValid())
        return {};
    // No time zone: a wall-clock moment, and far cheaper to make and compare.
    return QDateTime(d.addDays(dayOffset.toInt()), at, Qt::UTC);
}

PageBoxChoice ReadPageBox(const QString& sizeText, const QString& pageText, int recordCount) {
    PageBoxChoice c;
    bool sizeOk = true;
    c.pageSize = korva::host::ParsePageSize(sizeText, &sizeOk);
    bool pageOk = true;
    double wanted = 1;
    if (!pageText.trimmed().isEmpty())
        wanted = pageText.trimmed().toDouble(&pageOk);
    if (!sizeOk || !pageOk || !std::isfinite(wanted)) {
        c.message = QStringLiteral("设置页大小操作发生错误！");
        return c;
    }
    const int pages = korva::host::CountPages(recordCount, c.pageSize);
    const double page = std::nearbyint(wanted);
    // The limits are applied while the value is still a double, because casting one too large for
    // int is undefined. With 4 pages, 9 gives 4, 0 gives 1 and 2.5 is rounded to 2.
    c.page = page >= pages ? pages : (page < 1 ? 1 : static_cast<int>(page));
    c.ok = true;
    return c;
}

QString PeriodLookupMessage(Outcome outcome) {
    switch (outcome) {
    case Outcome::Unreadable:
        return QStringLiteral("没有考勤期间的数据，请重试！");
    case Outcome::Wrong:
        return QStringLiteral("考勤期间数据不对，请重试！");
    case Outcome::Found:
    case Outcome::None:
        break;
    }
    return {};
}

PageQuery MonthReportQuery(const QString& selectList, const QString& fromClause, const QString& orderList,
                           const QString& personTable, const QString& year, const QString& month) {
    PageQuery q;
    // The table name goes into the SQL text, where a parameter cannot stand for it, so it must be
    // an identifier; otherwise the empty query goes back.
    if (!korva::host::IsColumnIdentifier(personTable) || selectList.trimmed().isEmpty())
        return q;
    // The name column shows the person's name as it stands now, not as it was aggregated.
    static const QRegularExpression storedName(QStringLiteral("\\bhr_tm_monthresult\\.cPsn_Name\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    q.selectList = QString(selectList).replace(storedName, QStringLiteral("hr_hi_person.cPsn_Name"));
    // This inner join also drops month rows whose person is missing from hr_hi_person; the
    // replaced name column depends on it.
    q.fromClause = fromClause +
                   QStringLiteral(" join hr_hi_person on hr_hi_person.cPsn_Num = hr_tm_monthresult.cPsn_Num");
    // A set test rather than a join: the work table has no index, and each person is in it once.
    q.where = QStringLiteral("hr_tm_monthresult.cYear = ? and hr_tm_monthresult.cMonth = ? and "
                             "hr_tm_monthresult.cPsn_Num in (select cPsn_Num from %1)")
                  .arg(personTable);
    q.params = {year.trimmed(), month.trimmed()};
    // The row key last, so that rows alike in every sorted column keep one place across pages.
    const QString key = QStringLiteral("hr_tm_monthresult.pk_hr_tm_MonthResult");
    q.orderList = orderList.trimmed().isEmpty() ? key : orderList + QStringLiteral(", ") + key;
    q.keyColumn = key;
    return q;
}

} // namespace korva::reports
