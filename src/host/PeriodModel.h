#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::host {

// One attendance period as stored: year, number and first and last day. A row whose dates
// cannot be read keeps invalid dates and is listed, but gives no span.
struct AttendancePeriod {
    QString year, month; // trimmed cYear and cMonth
    QDate begin, end;
    bool sealed = false;
    QString text() const { return year + QLatin1Char('-') + month; } // "cYear-cMonth" of the combos
    bool hasDates() const { return begin.isValid() && end.isValid() && begin <= end; }
};

// First and last day of a scale; both ends included.
struct DateSpan {
    QDate begin, end;
    bool isValid() const { return begin.isValid() && end.isValid() && begin <= end; }
    qint64 days() const { return isValid() ? begin.daysTo(end) + 1 : 0; }
    bool operator==(const DateSpan&) const = default;
};

// The period and date-range rules every workbench and report shares, without widgets.
//
// Use: periods(year) fills a period combo (a year combo from years()), allPeriods() the single
// "cYear-cMonth" combo; defaultChoice(login date) chooses at load; find(year, month) turns the
// chosen item into its span with the messages of a date scale; checkOrder() refuses a reversed
// free range; cut(span, 31) bounds the schedule matrix, cut(span, 366) a custom span;
// anySealed(span) answers the commands that write. Every answer reads the table afresh.
// Messages are the system's texts; empty when there is nothing to say.
class PeriodModel {
public:
    explicit PeriodModel(korva::platform::Connection& conn);

    // Years that hold periods, ascending; empty with "没有考勤年度的信息！" when there are none.
    // A table that cannot be read is no answer: empty with the busy text when the database is
    // busy, else with unreadText ("初始化考勤年度没有成功，请重试！" when none is given), and
    // *unread set.
    QStringList years(QString* message = nullptr, const QString& unreadText = {}, bool* unread = nullptr) const;
    // The periods of a year ordered by their number; empty with "没有考勤期间的信息！" when the
    // year has none. Unreadable as years(), "初始化考勤期间的过程没有成功，请重试！" by default.
    std::vector<AttendancePeriod> periods(const QString& year, QString* message = nullptr,
                                          const QString& unreadText = {}, bool* unread = nullptr) const;
    // Every period, by year and number; empty with "没有考勤期间可以选择！". Unreadable as
    // years(), "初始化考勤区间发生错误" by default.
    std::vector<AttendancePeriod> allPeriods(QString* message = nullptr, const QString& unreadText = {},
                                             bool* unread = nullptr) const;
    // The period holding the date; nothing when none does (or the table cannot be read, then
    // with *failed set and the statement's error code in *failureCode).
    std::optional<AttendancePeriod> periodOf(const QDate& date, bool* failed = nullptr,
                                             QString* failureCode = nullptr) const;
    // The one period of a year and number, with usable dates. Nothing with "没有考勤期间的数据，
    // 请确认！" when there is no such row (or no answer), "考勤期间数据不对，请确认！" when its
    // dates cannot be read or run backwards.
    std::optional<AttendancePeriod> find(const QString& year, const QString& month,
                                         QString* message = nullptr) const;
    // The same lookup with its outcome told apart, for screens that word each case themselves.
    struct Lookup {
        enum class Outcome { Found, None, Wrong, Unreadable };
        Outcome outcome = Outcome::None;
        std::optional<AttendancePeriod> period; // when Found
    };
    Lookup lookup(const QString& year, const QString& month) const;
    // A chosen "cYear-cMonth" text, as the combos give it.
    std::optional<AttendancePeriod> findText(const QString& periodText, QString* message = nullptr) const;

    // The choice at load: the login date's period, or nothing with the message of a date in no
    // period ("当前日期不在考勤期间内，请建立相应的考勤期间！"). A table that cannot be read
    // gives nothing, unread set and the statement's error code (no message: it is no answer).
    struct Choice {
        std::optional<AttendancePeriod> period;
        QString message;
        bool unread = false;
        QString failureCode;
    };
    Choice defaultChoice(const QDate& loginDate) const;

    // What years(), periods() and allPeriods() say when the table cannot be read: the busy text
    // for a code isBusyCode names, else unreadText or the list's own default.
    enum class List { Years, PeriodsOfYear, Every };
    static QString unreadListText(List list, const QString& code, const QString& unreadText = {});

    // True when any day of the span lies in a sealed period (either end first). A question that
    // cannot be answered, or an invalid span, answers sealed.
    bool anySealed(const QDate& a, const QDate& b) const;
    bool isSealed(const QDate& day) const { return anySealed(day, day); }

    // The sealed periods read once, for a list that tests many records against them. A table
    // that cannot be read, or a sealed period without usable dates, makes every span sealed.
    class SealedSpans {
    public:
        bool touches(const QDate& a, const QDate& b) const;
        bool failed() const { return m_everything; }

    private:
        friend class PeriodModel;
        std::vector<DateSpan> m_spans;
        bool m_everything = false;
    };
    SealedSpans sealedSpans() const;

    // "开始时间不能比截止时间晚！" when the last day lies before the first, else "".
    static QString checkOrder(const QDate& begin, const QDate& end);
    // The span cut to its first maxDays days (no cut when maxDays is not above 0).
    static DateSpan cut(const DateSpan& span, int maxDays);

private:
    // Every row, ordered by year and number; throws DbError.
    std::vector<AttendancePeriod> readAll() const;
    korva::platform::Connection& m_conn;
};

} // namespace korva::host
