/*
 * Answers questions about attendance periods from the table hr_tm_Period, holding no rows between
 * calls. The lists and lookups go through readAll, which trims, converts and sorts the rows, while
 * the sealed questions read just the sealed rows through sealedSpans. A DbError is caught in the
 * public methods and handed back as a text, a flag or an outcome. The sealed questions instead
 * answer "sealed" on failure, so a write is refused rather than let through. find and findText are
 * layers over lookup that add the messages.
 */
#include "PeriodModel.h"
#include "Messages.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "ClerkWrite.h"
#include <QDebug>
#include <algorithm>
#include <limits>

using namespace korva::platform;

namespace korva::host {

namespace {
void say(QString* out, const QString& text) {
    if (out)
        *out = text;
}
void clear(QString* out) {
    if (out)
        out->clear();
}
// The period number as it sorts: "13" after "2"; a number that is no number last.
int monthOrder(const QString& month) {
    // "2" gives 2 and "13" gives 13, where a text comparison would put "13" first. A text that
    // does not convert gives the largest int and so sorts to the end of its year.
    bool ok = false;
    const int n = month.toInt(&ok);
    return ok ? n : std::numeric_limits<int>::max();
}
} // namespace

PeriodModel::PeriodModel(Connection& conn) : m_conn(conn) {}

// The columns are read by position, so the select list and the indexes in the loop must change
// together. A DbError passes through to the caller, which knows the words for its own list.
std::vector<AttendancePeriod> PeriodModel::readAll() const {
    const Recordset rs =
        m_conn.query(QStringLiteral("select cYear, cMonth, dBeginDate, dEndDate, bSeal from hr_tm_Period"));
    std::vector<AttendancePeriod> out;
    out.reserve(rs.RecordCount());
    for (int r = 0; r < rs.RecordCount(); ++r) {
        AttendancePeriod p;
        p.year = rs.at(r, 0).toString().trimmed();
        p.month = rs.at(r, 1).toString().trimmed();
        p.begin = dateFromDb(rs.at(r, 2));
        p.end = dateFromDb(rs.at(r, 3));
        // A null seal mark counts as not sealed.
        p.sealed = !rs.at(r, 4).isNull() && rs.at(r, 4).toInt() != 0;
        out.push_back(std::move(p));
    }
    // Sorted here rather than by a cast in SQL, so a period number that is no number cannot
    // fail the whole list.
    std::stable_sort(out.begin(), out.end(), [](const AttendancePeriod& a, const AttendancePeriod& b) {
        if (a.year != b.year)
            return a.year < b.year;
        // Numbers written differently, such as "1" and "01", both give 1; their texts then decide,
        // which keeps the order the same on every read.
        const int ma = monthOrder(a.month), mb = monthOrder(b.month);
        return ma != mb ? ma < mb : a.month < b.month;
    });
    return out;
}

QString PeriodModel::unreadListText(List list, const QString& code, const QString& unreadText) {
    // The default differs by list, and the caller's own text replaces it when not empty. The code
    // is passed along so that a busy database can be worded as such instead of as a failed list.
    QString fallback;
    switch (list) {
    case List::Years:
        fallback = QStringLiteral("初始化考勤年度没有成功，请重试！");
        break;
    case List::PeriodsOfYear:
        fallback = QStringLiteral("初始化考勤期间的过程没有成功，请重试！");
        break;
    case List::Every:
        fallback = QStringLiteral("初始化考勤区间发生错误");
        break;
    }
    return clerkFailureText(code, unreadText.isEmpty() ? fallback : unreadText);
}

namespace {
// A list that could not be read: the busy text, or the screen's own words.
void unreadList(const DbError& e, QString* message, const QString& unreadText, PeriodModel::List list,
                bool* unread) {
    say(message, PeriodModel::unreadListText(list, e.code(), unreadText));
    if (unread)
        *unread = true;
}
} // namespace

QStringList PeriodModel::years(QString* message, const QString& unreadText, bool* unread) const {
    // Cleared first, so a text left from an earlier call cannot be taken for this one's answer.
    clear(message);
    if (unread)
        *unread = false;
    QStringList out;
    try {
        // The rows come sorted by year, so comparing with the last entry is enough to drop
        // repeats: 2023, 2023, 2024 gives 2023, 2024.
        for (const AttendancePeriod& p : readAll())
            if (out.isEmpty() || out.last() != p.year)
                out << p.year;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: attendance years unreadable:" << e.message();
        unreadList(e, message, unreadText, List::Years, unread);
        return {};
    }
    if (out.isEmpty())
        say(message, QStringLiteral("没有考勤年度的信息！"));
    return out;
}

std::vector<AttendancePeriod> PeriodModel::periods(const QString& year, QString* message,
                                                   const QString& unreadText, bool* unread) const {
    clear(message);
    if (unread)
        *unread = false;
    std::vector<AttendancePeriod> out;
    try {
        // The stored years were trimmed on reading, so the wanted one must be trimmed too or
        // padded input would match nothing.
        const QString y = year.trimmed();
        // The loop keeps the returned vector alive until it ends and nobody else holds it, so its
        // elements can be moved out.
        for (AttendancePeriod& p : readAll())
            if (p.year == y)
                out.push_back(std::move(p));
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: periods of" << year << "unreadable:" << e.message();
        unreadList(e, message, unreadText, List::PeriodsOfYear, unread);
        return {};
    }
    if (out.empty())
        say(message, QStringLiteral("没有考勤期间的信息！"));
    return out;
}

std::vector<AttendancePeriod> PeriodModel::allPeriods(QString* message, const QString& unreadText,
                                                      bool* unread) const {
    clear(message);
    if (unread)
        *unread = false;
    std::vector<AttendancePeriod> out;
    try {
        out = readAll();
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: attendance periods unreadable:" << e.message();
        unreadList(e, message, unreadText, List::Every, unread);
        return {};
    }
    if (out.empty())
        say(message, QStringLiteral("没有考勤期间可以选择！"));
    return out;
}

// Both end days belong to the period, and rows without usable dates are passed over. An empty
// result alone does not tell "no period" from "not read"; a caller that cares must pass failed.
// failureCode is written only on failure, not cleared otherwise.
std::optional<AttendancePeriod> PeriodModel::periodOf(const QDate& date, bool* failed,
                                                      QString* failureCode) const {
    if (failed)
        *failed = false;
    try {
        std::optional<AttendancePeriod> found;
        for (AttendancePeriod& p : readAll())
            if (p.hasDates() && p.begin <= date && date <= p.end)
                found = std::move(p); // periods do not overlap; should they, the last one wins
        return found;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: period of" << date << "unreadable:" << e.message();
        if (failed)
            *failed = true;
        if (failureCode)
            *failureCode = e.code();
        return std::nullopt;
    }
}

// Starts from the outcome None, so returning early without hits already gives the right answer.
PeriodModel::Lookup PeriodModel::lookup(const QString& year, const QString& month) const {
    Lookup out;
    try {
        const QString y = year.trimmed(), m = month.trimmed();
        std::vector<AttendancePeriod> hits;
        for (AttendancePeriod& p : readAll())
            if (p.year == y && p.month == m)
                hits.push_back(std::move(p));
        if (hits.empty())
            return out;
        // Two rows with the same year and number are Wrong as well, since nothing tells which span
        // is meant.
        if (hits.size() > 1 || !hits.front().hasDates()) {
            out.outcome = Lookup::Outcome::Wrong;
            return out;
        }
        out.outcome = Lookup::Outcome::Found;
        out.period = std::move(hits.front());
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: period" << year << month << "unreadable:" << e.message();
        out.outcome = Lookup::Outcome::Unreadable;
    }
    return out;
}

// Maps each outcome of lookup to the text a date scale shows; only Found gives a period.
std::optional<AttendancePeriod> PeriodModel::find(const QString& year, const QString& month,
                                                  QString* message) const {
    clear(message);
    Lookup l = lookup(year, month);
    switch (l.outcome) {
    case Lookup::Outcome::Found:
        return std::move(l.period);
    case Lookup::Outcome::Wrong:
        say(message, QStringLiteral("考勤期间数据不对，请确认！"));
        break;
    case Lookup::Outcome::None:
        say(message, QStringLiteral("没有考勤期间的数据，请确认！"));
        break;
    // Lookup carries no error code, so the code is taken from lastStatementErrorCode directly
    // after the lookup.
    case Lookup::Outcome::Unreadable:
        // Another user's write in the way is no missing period.
        say(message, clerkFailureText(platform::lastStatementErrorCode(), QStringLiteral("没有考勤期间的数据，请确认！")));
        break;
    }
    return std::nullopt;
}

std::optional<AttendancePeriod> PeriodModel::findText(const QString& periodText, QString* message) const {
    const QString t = periodText.trimmed();
    // Splits at the first dash: "2024-3" has it at 4, giving "2024" and "3". Spaces around the
    // dash do no harm, as lookup trims both parts. A text without a dash, the empty one included,
    // is answered without reading the table.
    const int dash = t.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        say(message, QStringLiteral("没有考勤期间的数据，请确认！"));
        return std::nullopt;
    }
    return find(t.left(dash), t.mid(dash + 1), message);
}

PeriodModel::Choice PeriodModel::defaultChoice(const QDate& loginDate) const {
    Choice c;
    c.period = periodOf(loginDate, &c.unread, &c.failureCode);
    // The message claims that the date lies in no period, which is known only when the table was
    // read.
    if (!c.period && !c.unread)
        c.message = GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmTransCommonFunction.013"));
    return c;
}

bool PeriodModel::anySealed(const QDate& a, const QDate& b) const {
    // Decided before any read: without two real days nothing can be proved unsealed.
    if (!a.isValid() || !b.isValid())
        return true;
    return sealedSpans().touches(a, b);
}

// Never throws: a failed read sets m_everything, and touches then answers true for every span.
// Testing many records against one result costs a single query, but seals set after it are not
// seen.
PeriodModel::SealedSpans PeriodModel::sealedSpans() const {
    SealedSpans out;
    try {
        const Recordset rs =
            m_conn.query(QStringLiteral("select dBeginDate, dEndDate from hr_tm_Period where bSeal = 1"));
        for (int r = 0; r < rs.RecordCount(); ++r) {
            const QDate begin = dateFromDb(rs.at(r, 0)), end = dateFromDb(rs.at(r, 1));
            // A sealed period whose dates cannot be read could cover any day.
            if (!begin.isValid() || !end.isValid())
                out.m_everything = true;
            else
                out.m_spans.push_back({begin, end});
        }
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: sealed-period question failed, answering sealed:" << e.message();
        out.m_everything = true;
    }
    return out;
}

bool PeriodModel::SealedSpans::touches(const QDate& a, const QDate& b) const {
    if (m_everything || !a.isValid() || !b.isValid())
        return true;
    // The ends may come in either order, so they are sorted before the overlap test.
    const QDate first = std::min(a, b), last = std::max(a, b);
    // Two spans share a day when each begins no later than the other ends. With 1 to 31 March
    // sealed, 31 March to 2 April touches it, while 1 to 2 April does not, because 1 April lies
    // after the sealed end.
    for (const DateSpan& s : m_spans)
        if (s.begin <= last && first <= s.end)
            return true;
    return false;
}

QString PeriodModel::checkOrder(const QDate& begin, const QDate& end) {
    // A missing date is not reported here: the answer is empty unless both dates are valid and
    // reversed.
    if (begin.isValid() && end.isValid() && end < begin)
        return QStringLiteral("开始时间不能比截止时间晚！");
    return {};
}

DateSpan PeriodModel::cut(const DateSpan& span, int maxDays) {
    if (maxDays <= 0 || !span.isValid() || span.days() <= maxDays)
        return span;
    // Both ends count, hence the minus one: 31 days from 1 March add 30 and end on 31 March.
    // Invalid and short enough spans were returned unchanged above.
    return {span.begin, span.begin.addDays(maxDays - 1)};
}

} // namespace korva::host
