/*
 * Works out which dates and which page the schedule matrix shows, and reads that page. ResolveSpan
 * turns a chosen period or a pair of dates into a checked span of limited length, the paging
 * helpers settle page size and number, and ReadMatrixPage fills one row per shown person with one
 * text per date. Cells are addressed by their distance in days from the span's begin, so span,
 * headings from SpanDates and cells must come from the same DateSpan. The rest-day readers supply
 * types and dates separately and do not touch the rows.
 */
#include "scheduling/ScheduleMatrix.h"
#include "host/Paging.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "procedures/ComputeScope.h"
#include "procedures/WallClock.h"
#include "scheduling/ScheduleStore.h"
#include <QDebug>
#include <optional>
#include <string>

using korva::host::DateSpan;
using korva::platform::bindDate;
using korva::platform::dateFromDb;
using korva::platform::DbError;
using korva::platform::TransactionGuard;

namespace korva::scheduling {

// An empty message means success, and r.span may be used only then. Period text and dates take
// different ways in but share the validity test and the cut after it.
SpanResult ResolveSpan(const host::PeriodModel& periods, const SpanRequest& request) {
    SpanResult r;
    if (request.byPeriod) {
        const QString text = request.periodText.trimmed();
        if (text.isEmpty()) {
            r.message = QStringLiteral("请选择考勤区间！");
            return r;
        }
        const auto p = periods.findText(text);
        if (!p) {
            r.message = QStringLiteral("考勤区间数据有错！");
            return r;
        }
        r.span = {p->begin, p->end};
    } else {
        r.span = {request.start, request.end};
    }
    // A span of a single day passes, because begin may equal end.
    if (!r.span.begin.isValid() || !r.span.end.isValid() || r.span.begin > r.span.end) {
        r.message = QStringLiteral("起始时间不能晚于截止时间！");
        return r;
    }
    const DateSpan cut = host::PeriodModel::cut(r.span, MatrixMaxDays);
    // Tells the caller that the end was moved forward to fit the limit; the shortened span is a
    // success, not an error.
    r.cut = cut.end != r.span.end;
    r.span = cut;
    return r;
}

// An invalid span gives an empty list, since the loop condition tests it before the first date is
// added.
QList<QDate> SpanDates(const DateSpan& span) {
    QList<QDate> dates;
    for (QDate d = span.begin; span.isValid() && d <= span.end; d = d.addDays(1))
        dates << d;
    return dates;
}

int MatrixPageCount(int persons, int pageSize) {
    return persons <= 0 ? 0 : host::CountPages(persons, pageSize);
}

// The upper limit is applied before the floor of 1, and that order matters: page 7 of 5 becomes 5,
// while with 0 pages the result is 1, not 0.
int ClampMatrixPage(int page, int pageCount) {
    if (page >= pageCount)
        page = pageCount;
    return std::max(1, page);
}

int LoadMatrixPageSize() {
    return host::LoadPageSize(QLatin1String(MatrixPageKey), MatrixMaxPageSize);
}

// On text that does not parse, size keeps its old value. Blank text that parses sets size for now
// but is not stored, so the saved choice stays.
bool ApplyMatrixPageSize(const QString& text, int& size) {
    bool ok = false;
    const int parsed = host::ParsePageSize(text, &ok, MatrixMaxPageSize);
    if (!ok)
        return false;
    size = parsed;
    // What is stored is what is used, so the next load shows the same pages.
    if (!text.trimmed().isEmpty())
        host::SavePageSize(QLatin1String(MatrixPageKey), size);
    return true;
}

// Checks that the text is a whole number, not its range: "0" and "-3" are accepted and need
// ClampMatrixPage afterwards. Blank means page 1; on failure page is left alone.
bool ParsePageNumber(const QString& text, int& page) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        page = 1;
        return true;
    }
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok)
        return false;
    page = n;
    return true;
}

std::vector<RestType> ReadRestTypes(Connection& c) {
    std::vector<RestType> out;
    const platform::Recordset rs =
        c.query(QStringLiteral("select cCode, vName from hr_tm_RestType order by cCode"));
    for (const QVariantList& r : rs.rows())
        out.push_back({r[0].toString().trimmed(), r[1].toString().trimmed()});
    return out;
}

// Unlike the other readers here it does not pass a DbError on: the error is logged and an empty
// code returned. The order by settles which code is met first when types share a name.
QString GetRestTypeCode(Connection& c, const QString& name) {
    try {
        return c
            .scalar(QStringLiteral("select cCode from hr_tm_RestType where vName = ? order by cCode"),
                    {name.trimmed()})
            .toString()
            .trimmed();
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: rest-day type code:" << e.message();
        return {};
    }
}

// Both ends of the span are included, and a date stored twice appears once in the set.
QSet<QDate> ReadRestDates(Connection& c, const QString& typeCode, const DateSpan& span) {
    QSet<QDate> out;
    const platform::Recordset rs =
        c.query(QStringLiteral("select dRestDate from hr_tm_RestDay where cCode = ? and dRestDate >= ? and "
                               "dRestDate <= ?"),
                {typeCode, bindDate(span.begin), bindDate(span.end)});
    for (const QVariantList& r : rs.rows())
        out.insert(dateFromDb(r[0]));
    return out;
}

namespace {

QString textOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).trimmed();
}

// The texts of one column made once each: a page's cells repeat a handful of shift names, and
// the copies share one text.
class MatrixTexts {
public:
    // Tries the last hit, then the list, then adds an entry. The reference holds only until the
    // next call, which may grow the vector or overwrite m_spare, so callers copy it at once. Raw
    // bytes are compared, so "A" and "A " take two entries with the same text.
    const QString& operator()(std::string_view utf8) {
        if (!m_seen.empty() && m_seen[m_last].first == utf8)
            return m_seen[m_last].second;
        for (size_t i = 0; i < m_seen.size(); ++i)
            if (m_seen[i].first == utf8) {
                m_last = i;
                return m_seen[i].second;
            }
        // A column of texts that hardly repeat is not worth the search.
        if (m_seen.size() >= 64) {
            // Once 64 texts are kept, a new one is converted on the spot and not remembered; the
            // kept ones are still found.
            m_spare = textOf(utf8);
            return m_spare;
        }
        m_seen.emplace_back(std::string(utf8), textOf(utf8));
        m_last = m_seen.size() - 1;
        return m_seen.back().second;
    }

private:
    std::vector<std::pair<std::string, QString>> m_seen;
    size_t m_last = 0;
    QString m_spare;
};

} // namespace

// Reads in two steps: the persons first, with blank cells, then their stored days, placed by
// person and date. A person without stored days therefore still has a row.
std::vector<MatrixRow> ReadMatrixPage(Connection& c, const QString& shownTable, const DateSpan& span) {
    RequireTableName(shownTable);
    std::vector<MatrixRow> rows;
    const int days = static_cast<int>(span.days());
    // Values straight from the driver; on PostgreSQL through a cursor, which needs a
    // transaction: one of this read alone when none is open.
    std::optional<TransactionGuard> tx;
    procedures::beginWholeRead(c, tx);
    // Keeps indexes rather than pointers, because rows may move its elements as it grows.
    QHash<QString, int> rowOf;
    MatrixTexts deptNames;
    procedures::forEachRowValues(
        c,
        QStringLiteral("select a.cPsn_Num, a.cPsn_Name, a.cDepName, a.cDepCode, "
                       "case when p.rpersontype like '10%' or p.rpersontype like '90%' then 1 else 0 end "
                       "from %1 a left join hr_hi_person p on p.cPsn_Num = a.cPsn_Num "
                       "order by a.cDepCode, a.cPsn_Num")
            .arg(shownTable),
        {}, [&](const procedures::RowValues& r) {
            MatrixRow m;
            m.code = QString::fromUtf8(r.text(0).data(), static_cast<qsizetype>(r.text(0).size())); // a key: as stored
            m.name = textOf(r.text(1));
            m.deptName = deptNames(r.text(2));
            m.deptCode = textOf(r.text(3));
            m.inService = r.integer(4) == 1;
            m.cells = QStringList(days, QString());
            // Taken before the push, when the size equals the index the new row is about to get.
            rowOf.insert(m.code, static_cast<int>(rows.size()));
            rows.push_back(std::move(m));
        });
    if (rows.empty() || days == 0)
        return rows;
    // A row whose shift is gone from the shift classes shows its code, so the clerk sees it.
    // Each shown person's days by the person index: a page is a few of the month's persons, and
    // the page's table has no statistics (PostgreSQL otherwise read the whole month's days).
    const QString dayRows =
        c.isPostgres()
            ? QStringLiteral("from %1 a cross join lateral (select d.cPsn_Num, d.dDutyDate, d.cDutyCode "
                             "from hr_tm_DayResult d where d.cPsn_Num = a.cPsn_Num "
                             "and d.dDutyDate >= ? and d.dDutyDate <= ? offset 0) d ")
            : QStringLiteral("from %1 a cross join hr_tm_DayResult d on d.cPsn_Num = a.cPsn_Num "
                             "and d.dDutyDate >= ? and d.dDutyDate <= ? ");
    // The rows come person by person: a person's row is looked up when the code changes.
    std::string lastPerson;
    // -1 marks a person who is not among the rows; that person's days are skipped.
    int row = -1;
    bool first = true;
    MatrixTexts shifts;
    const qint64 firstDay = span.begin.toJulianDay();
    procedures::forEachRowValues(
        c,
        QStringLiteral("select d.cPsn_Num, cast(d.dDutyDate as varchar(10)), coalesce(b.vDutyName, d.cDutyCode) ") +
            dayRows.arg(shownTable) + QStringLiteral("left join hr_tm_DutyBasic b on b.cDutyCode = d.cDutyCode"),
        {bindDate(span.begin), bindDate(span.end)}, [&](const procedures::RowValues& r) {
            const std::string_view person = r.text(0);
            // The flag forces a lookup for the first row: an empty code would otherwise equal the
            // still empty lastPerson and keep row at -1 unlooked.
            if (first || person != lastPerson) {
                first = false;
                lastPerson.assign(person);
                row = rowOf.value(QString::fromUtf8(person.data(), static_cast<qsizetype>(person.size())), -1);
            }
            if (row < 0)
                return;
            const procedures::Instant date = procedures::instantFromUtf8(r.text(1));
            if (date == procedures::kNoInstant)
                return;
            // Julian days make the difference right across month ends: with the span beginning on
            // 28 February 2023, 2 March gets index 2.
            const qint64 day = procedures::dateOf(date).toJulianDay() - firstDay;
            // Keeps the index inside the cells made above, which hold exactly days entries.
            if (day < 0 || day >= days)
                return;
            rows[static_cast<size_t>(row)].cells[static_cast<int>(day)] = shifts(r.text(2));
        });
    // tx is empty when the caller already had a transaction open; committing that one is left to
    // the caller.
    if (tx && !tx->commit())
        throw DbError(QStringLiteral("commit failed"));
    return rows;
}

} // namespace korva::scheduling
