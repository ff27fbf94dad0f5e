/*
 * Checks the answers PeriodModel gives from the period table, and how PeriodSelector turns them
 * into combos, option buttons and date boxes. The base fixture fills two years of periods; model
 * tests query them directly, while selector tests call load(), work the widgets and read the
 * chosen range with GetDateScale. A derived fixture then makes the table unreadable, by renaming
 * it or by holding it from another process, and checks what the clerk is told. The login date is
 * in March 2026 and the clock stands in August, so the two cannot be confused.
 */
#include "host/PeriodModel.h"
#include "host/FormRegistry.h"
#include "host/PeriodSelector.h"
#include "platform/controls/DatePicker.h"
#include "platform/data/DateBinding.h"
#include "platform/services/Clock.h"
#include "platform/data/StatementError.h"
#include "support/HeldAccount.h"
#include "support/KorvaFixture.h"
#include <QComboBox>
#include <QRadioButton>
#include <QTest>

using namespace korva;
using namespace korva::host;
using korva::test::KorvaFixture;

namespace {
// 2026: twelve calendar months, except that period 6 ends on 20 June and period 7 starts on
// 1 July, leaving a gap; period 3 is sealed. 2027: thirteen periods of 28 days.
class PeriodModelTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked before the database is used.
        if (HasFatalFailure())
            return;
        // Inserted from 12 down to 1, so a list that comes back in table order fails. The numbers
        // are stored as text without a leading zero, so plain text order, with 10 before 2, fails
        // too.
        for (int m = 12; m >= 1; --m) {
            const QDate b(2026, m, 1);
            // The day before the next month's first is the month's last day, for example 1 March
            // less one day gives 28 February 2026.
            const QDate e = m == 6 ? QDate(2026, 6, 20) : b.addMonths(1).addDays(-1);
            add("2026", QString::number(m), b, e, m == 3);
        }
        for (int n = 1; n <= 13; ++n) {
            // Period 13 starts 12 * 28 = 336 days after 1 January, on 3 December 2027, and ends 27
            // days later on 30 December.
            const QDate b = QDate(2027, 1, 1).addDays((n - 1) * 28);
            add("2027", QString::number(n), b, b.addDays(27), false);
        }
        // This day lies in period 8, so a default taken from the clock would show 2026-8 where the
        // tests expect the login date's 2026-3.
        platform::Clock::setFixed(QDateTime(QDate(2026, 8, 8), QTime(9, 0)));
    }
    void add(const QString& y, const QString& m, const QDate& b, const QDate& e, bool sealed) {
        db().exec(
            "INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES (?, ?, ?, ?, ?)",
            {y, m, platform::bindDate(b), platform::bindDate(e), sealed ? 1 : 0});
    }
    // Keeps the list's own order, so one comparison covers both which periods came back and how
    // they are sorted.
    static QString months(const std::vector<AttendancePeriod>& list) {
        QStringList out;
        for (const AttendancePeriod& p : list)
            out << p.month;
        return out.join(',');
    }
    // Puts label and dates in one string, such as "2026-6 2026-06-01..2026-06-20", with "none" for
    // an empty answer, so every case can compare plain text.
    static QString span(const std::optional<AttendancePeriod>& p) {
        return p ? p->text() + ' ' + p->begin.toString(Qt::ISODate) + ".." + p->end.toString(Qt::ISODate)
                 : QStringLiteral("none");
    }
    static QString span(const DateSpan& s) {
        return s.begin.toString(Qt::ISODate) + ".." + s.end.toString(Qt::ISODate);
    }
};
} // namespace

// Each case turns its answer into text and hands any message back through the second argument; an
// empty expected message means that none may be given. The year with a leading blank, " 2027",
// must find the same periods as without it.
TEST_F(PeriodModelTest, AnswersAsOneTable) {
    const QDate d = QDate(2026, 1, 1);
    struct Case {
        const char* name;
        std::function<QString(PeriodModel&, QString&)> ask;
        const char* expected;
        const char* message;
    } cases[] = {
        {"years", [](PeriodModel& m, QString& msg) { return m.years(&msg).join(','); }, "2026,2027", ""},
        {"twelve periods in order",
         [](PeriodModel& m, QString& msg) { return months(m.periods("2026", &msg)); },
         "1,2,3,4,5,6,7,8,9,10,11,12", ""},
        {"thirteen periods in order",
         [](PeriodModel& m, QString& msg) { return months(m.periods(" 2027", &msg)); },
         "1,2,3,4,5,6,7,8,9,10,11,12,13", ""},
        {"a year without periods",
         [](PeriodModel& m, QString& msg) { return months(m.periods("2030", &msg)); }, "",
         "没有考勤期间的信息！"},
        {"all periods",
         [](PeriodModel& m, QString& msg) { return QString::number(m.allPeriods(&msg).size()); }, "25", ""},
        {"period of a date", [](PeriodModel& m, QString&) { return span(m.periodOf(QDate(2026, 3, 15))); },
         "2026-3 2026-03-01..2026-03-31", ""},
        {"the 13th period", [](PeriodModel& m, QString&) { return span(m.periodOf(QDate(2027, 12, 30))); },
         "2027-13 2027-12-03..2027-12-30", ""},
        {"a date between periods",
         [](PeriodModel& m, QString&) { return span(m.periodOf(QDate(2026, 6, 25))); }, "none", ""},
        {"default between periods",
         [](PeriodModel& m, QString& msg) {
             // 25 June falls in the gap after period 6. Neither neighbour is offered in its place:
             // the period stays empty and the message says why.
             const auto c = m.defaultChoice(QDate(2026, 6, 25));
             msg = c.message;
             return span(c.period);
         },
         "none", "当前日期不在考勤期间内，请建立相应的考勤期间！"},
        {"span by text", [](PeriodModel& m, QString& msg) { return span(m.findText("2026-6", &msg)); },
         "2026-6 2026-06-01..2026-06-20", ""},
        {"no such period", [](PeriodModel& m, QString& msg) { return span(m.find("2026", "14", &msg)); },
         "none", "没有考勤期间的数据，请确认！"},
        {"cut at 31",
         [d](PeriodModel&, QString&) {
             // Both end days count, so 31 days from 1 January end on 31 January, 30 days after the
             // start.
             return span(PeriodModel::cut({d, QDate(2026, 4, 15)}, 31));
         },
         "2026-01-01..2026-01-31", ""},
        {"31 days kept",
         [d](PeriodModel&, QString&) {
             // This range is exactly 31 days long, the largest that is left alone.
             return span(PeriodModel::cut({d, QDate(2026, 1, 31)}, 31));
         },
         "2026-01-01..2026-01-31", ""},
        {"start after end",
         [](PeriodModel&, QString& msg) {
             // checkOrder returns its message, empty when the order is fine, so the result goes
             // into msg and the answer itself stays blank.
             msg = PeriodModel::checkOrder(QDate(2026, 2, 2), QDate(2026, 2, 1));
             return QString();
         },
         "", "开始时间不能比截止时间晚！"},
        {"one day is a range",
         [](PeriodModel&, QString& msg) {
             // Equal dates pass; only a start later than the end is refused.
             msg = PeriodModel::checkOrder(QDate(2026, 2, 2), QDate(2026, 2, 2));
             return QString();
         },
         "", ""},
        {"range over a sealed month",
         [](PeriodModel& m, QString&) {
             // Both ends lie in open periods and the sealed March lies between them, so looking at
             // the end dates alone would miss it.
             return QString::number(m.anySealed(QDate(2026, 2, 20), QDate(2026, 4, 5)));
         },
         "1", ""},
        {"range ending on the sealed first day",
         [](PeriodModel& m, QString&) {
             // The later date is passed first here, and 1 March, the first sealed day, still has
             // to count.
             return QString::number(m.anySealed(QDate(2026, 3, 1), QDate(2026, 2, 1)));
         },
         "1", ""},
        {"range beside it",
         [d](PeriodModel& m, QString&) { return QString::number(m.anySealed(d, QDate(2026, 2, 28))); }, "0",
         ""},
        {"day after it",
         [](PeriodModel& m, QString&) { return QString::number(m.isSealed(QDate(2026, 4, 1))); }, "0", ""},
    };
    // One model serves all cases in turn, so an answer must not depend on what was asked before
    // it.
    PeriodModel model(db());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so a message from the case before cannot be taken for this one's.
        QString msg;
        EXPECT_EQ(c.ask(model, msg).toStdString(), std::string(c.expected));
        EXPECT_EQ(msg.toStdString(), std::string(c.message));
    }
}

// The unreadable row comes first, since the rename that follows leaves no period table for the
// rest of the test.
TEST_F(PeriodModelTest, BadRowsAndQueryErrors) {
    PeriodModel model(db());
    // A row whose dates cannot be read is listed but gives no span.
    if (!db().isPostgres()) {
        // SQLite stores an empty string in a date column, whereas PostgreSQL refuses it, hence the
        // condition.
        db().exec("UPDATE hr_tm_Period SET dEndDate = '' WHERE cYear = '2027' AND cMonth = '2'");
        QString msg;
        // Twelve commas mean thirteen entries, so the damaged period is still in the list.
        EXPECT_EQ(months(model.periods("2027")).count(','), 12);
        EXPECT_FALSE(model.find("2027", "2", &msg));
        EXPECT_EQ(msg, "考勤期间数据不对，请确认！");
    }
    db().exec("ALTER TABLE hr_tm_Period RENAME TO hr_tm_Period_gone");
    // A list that cannot be read is no year or period that does not exist.
    QString msg;
    // An empty list alone could also mean that no years exist; this flag tells a failed read
    // apart.
    bool unread = false;
    EXPECT_TRUE(model.years(&msg, {}, &unread).isEmpty());
    EXPECT_EQ(msg, "初始化考勤年度没有成功，请重试！");
    EXPECT_TRUE(unread);
    // The same msg is used from call to call, so each one has to replace the text left by the
    // last.
    EXPECT_TRUE(model.periods("2026", &msg).empty());
    EXPECT_EQ(msg, "初始化考勤期间的过程没有成功，请重试！");
    EXPECT_TRUE(model.allPeriods(&msg).empty());
    EXPECT_EQ(msg, "初始化考勤区间发生错误");
    // A text passed by the caller takes the place of the model's own.
    EXPECT_TRUE(model.years(&msg, "初始化考勤年度出现错误，请重试！").isEmpty());
    EXPECT_EQ(msg, "初始化考勤年度出现错误，请重试！");
    EXPECT_FALSE(model.find("2026", "1", &msg));
    // find() words a failed read just as it does a period that is not there.
    EXPECT_EQ(msg, "没有考勤期间的数据，请确认！");
    // An empty period is also the normal answer for a date in a gap, so the flag is needed to know
    // that the query failed.
    bool failed = false;
    EXPECT_FALSE(model.periodOf(QDate(2026, 1, 5), &failed));
    EXPECT_TRUE(failed);
    // The seal answer fails closed.
    EXPECT_TRUE(model.isSealed(QDate(2030, 1, 1)));
    // A new model holds nothing read before the rename, and it too must answer sealed, here with a
    // null start date.
    EXPECT_TRUE(PeriodModel(db()).anySealed(QDate(), QDate(2026, 1, 1)));
}

// The default options offer both modes, periods and free dates, and no year combo. Loading starts
// in period mode on the login date's period; switching modes empties or refills the period list
// and enables the date boxes accordingly.
TEST_F(PeriodModelTest, SelectorChoosesTheLoginPeriodAndSwitchesModes) {
    PeriodSelector s({});
    s.load();
    EXPECT_TRUE(m_msg.shown().empty());
    ASSERT_TRUE(s.OptPeriod && s.OptDate && !s.CmbYear);
    // Twelve periods of 2026 and thirteen of 2027 share one list.
    EXPECT_EQ(s.CmbPeriod->count(), 25);
    EXPECT_EQ(s.CmbPeriod->currentText(), "2026-3");
    EXPECT_FALSE(s.DTPFrom->isEnabled());
    QDate from, end;
    ASSERT_TRUE(s.GetDateScale(from, end));
    EXPECT_EQ(from, QDate(2026, 3, 1));
    EXPECT_EQ(end, QDate(2026, 3, 31));

    // A real click is sent, so the mode change runs through the button's own handling.
    QTest::mouseClick(s.OptDate, Qt::LeftButton);
    EXPECT_EQ(s.CmbPeriod->count(), 0);
    EXPECT_TRUE(s.DTPFrom->isEnabled());
    EXPECT_EQ(s.DTPFrom->Value(), QDate(2026, 8, 8)); // today
    // The end box still holds 8 August, so the start is now one day too late; moving the end to
    // the 9th makes a valid one-day range.
    s.DTPFrom->setValue(QDate(2026, 8, 9));
    EXPECT_FALSE(s.checkOrder());
    EXPECT_EQ(m_msg.lastPrompt(), "开始时间不能比截止时间晚！");
    s.DTPEnd->setValue(QDate(2026, 8, 9));
    EXPECT_TRUE(s.checkOrder());

    // The list was emptied by the other mode, so going back has to fill it again and choose the
    // login period anew.
    QTest::mouseClick(s.OptPeriod, Qt::LeftButton);
    EXPECT_EQ(s.CmbPeriod->currentText(), "2026-3");
}

// Each block builds a selector with its own options, and widgets that an option leaves out are
// null pointers.
TEST_F(PeriodModelTest, SelectorVariants) {
    {
        // Year and number combos; another year keeps the number it has, else takes its first.
        PeriodSelectorOptions o;
        o.yearCombo = true;
        o.dates = false;
        PeriodSelector s(o);
        s.load();
        ASSERT_TRUE(s.CmbYear && !s.OptPeriod && !s.DTPFrom);
        EXPECT_EQ(s.CmbYear->currentText(), "2026");
        EXPECT_EQ(s.CmbPeriod->currentText(), "3");
        s.CmbPeriod->setCurrentIndex(s.CmbPeriod->findText("12"));
        // Index 1 is 2027. It also has a period 12, so the number stays instead of falling back to
        // 1.
        s.CmbYear->setCurrentIndex(1);
        EXPECT_EQ(s.CmbPeriod->count(), 13);
        EXPECT_EQ(s.CmbPeriod->currentText(), "12");
        QDate from, end;
        ASSERT_TRUE(s.GetDateScale(from, end));
        // Period 12 starts 11 * 28 = 308 days after 1 January 2027.
        EXPECT_EQ(from, QDate(2027, 11, 5));
    }
    {
        // Free dates cut to 31 days, the end box showing the cut.
        PeriodSelectorOptions o;
        o.periods = false;
        o.maxDays = 31;
        PeriodSelector s(o);
        s.load();
        s.DTPFrom->setValue(QDate(2026, 3, 1));
        s.DTPEnd->setValue(QDate(2026, 4, 15));
        QDate from, end;
        // 1 March to 15 April is longer than 31 days, so the end becomes 31 March. GetDateScale
        // also writes it back to the box, and the clerk sees the range really used.
        ASSERT_TRUE(s.GetDateScale(from, end));
        EXPECT_EQ(end, QDate(2026, 3, 31));
        EXPECT_EQ(s.DTPEnd->Value(), QDate(2026, 3, 31));
    }
    {
        // A custom span starts on the login period's dates; a login date in no period says so.
        PeriodSelectorOptions o;
        o.customSpan = true;
        PeriodSelector s(o);
        s.load();
        EXPECT_EQ(s.DTPFrom->Value(), QDate(2026, 3, 1));
        EXPECT_EQ(s.DTPEnd->Value(), QDate(2026, 3, 31));
        // Moved into the June gap only after the first selector has loaded, so that one still
        // shows March.
        m_login->setLoginDate(QDate(2026, 6, 25));
        PeriodSelector between({});
        between.load();
        EXPECT_EQ(m_msg.lastPrompt(), "当前日期不在考勤期间内，请建立相应的考勤期间！");
        // Nothing is selected rather than the first or nearest period, and GetDateScale then
        // refuses with its own message.
        EXPECT_EQ(between.CmbPeriod->currentIndex(), -1);
        QDate from, end;
        EXPECT_FALSE(between.GetDateScale(from, end));
        EXPECT_EQ(m_msg.lastPrompt(), "没有考勤期间的数据，请确认！");
    }
}

namespace {
// Adds a short wait to the base data, so a read of a held table gives up soon.
class PeriodSelectorUnreadTest : public PeriodModelTest {
protected:
    void SetUp() override {
        // Has to be set before the base SetUp, which prepares the fixture that uses it.
        m_connectionOptions = korva::test::shortWaitOption();
        PeriodModelTest::SetUp();
    }
};
} // namespace

// A year or period list that cannot be read is told in the screen's own words, or as the busy
// text while another process holds the periods (after one wait, under the wait cursor): never as
// a year or period that does not exist, also on a quiet load. The lists keep what they held.
TEST_F(PeriodSelectorUnreadTest, AListThatCannotBeReadIsToldAsAFailure) {
    // Names the read that is made to fail: the years at load, the periods after a change of year,
    // or the single list of all periods used without a year combo.
    enum class List { Years, PeriodsOfAnotherYear, Every };
    // A missing table fails at once; a held one makes the read wait first and ends in the busy
    // text.
    enum class Fault { TableGone, Held };
    const QString busy = platform::busyText();
    const struct Case {
        const char* name;
        List list;
        Fault fault;
        QString expected;
    } cases[] = {
        {"years at load, table gone", List::Years, Fault::TableGone, "年度读不出"},
        {"years at load, held", List::Years, Fault::Held, busy},
        {"periods of another year, table gone", List::PeriodsOfAnotherYear, Fault::TableGone, "期间读不出"},
        {"periods of another year, held", List::PeriodsOfAnotherYear, Fault::Held, busy},
        {"every period at a quiet load, table gone", List::Every, Fault::TableGone, "初始化考勤区间发生错误"},
        {"every period at a quiet load, held", List::Every, Fault::Held, busy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeriodSelectorOptions o;
        o.dates = false;
        o.yearCombo = c.list != List::Every;
        o.yearsUnread = QStringLiteral("年度读不出");
        // Left unset for the list of all periods, so that case must show the model's default text.
        if (o.yearCombo)
            o.periodsUnread = QStringLiteral("期间读不出");
        PeriodSelector s(o);
        // Here the first load has to succeed, so that the combo holds the periods of 2026 when the
        // second read fails.
        if (c.list == List::PeriodsOfAnotherYear)
            s.load();
        m_msg.clear();
        // Wrapped up so that both faults run the very same step, once the fault is in place.
        const auto act = [&] {
            if (c.list == List::PeriodsOfAnotherYear)
                s.CmbYear->setCurrentIndex(1);
            else
                s.load(c.list == List::Every);
        };
        if (c.fault == Fault::TableGone) {
            db().exec("ALTER TABLE hr_tm_Period RENAME TO hr_tm_Period_gone");
            act();
            // Restored straight away, because the next case needs the table again.
            db().exec("ALTER TABLE hr_tm_Period_gone RENAME TO hr_tm_Period");
        } else {
            // The clerk waits once, under the wait cursor, then reads why.
            korva::test::ClerkWaitWatch watch;
            {
                // SQLite: readers wait too; PostgreSQL: the periods alone.
                korva::test::HeldAccount held(m_db.connectionString(), {"hr_tm_Period"}, true);
                // Without the hold the read would simply succeed and the case would prove nothing.
                ASSERT_TRUE(held.held()) << held.error().toStdString();
                act();
            }
            watch.stop();
            watch.expectWaitUnderTheCursor();
            // A second wait would mean that another read was tried after the first had already
            // given up.
            EXPECT_EQ(watch.waits(), 1);
        }
        // Joining all prompts makes a repeated or extra message fail as well as a wrong one.
        EXPECT_EQ(m_msg.prompts().join(" | ").toStdString(), c.expected.toStdString());
        if (c.list == List::PeriodsOfAnotherYear) {
            // Twelve is the count for 2026; a list cleared before the failed read would show 0,
            // and one from 2027 would show 13.
            EXPECT_EQ(s.CmbPeriod->count(), 12) << "the former year's periods stay";
            EXPECT_EQ(s.CmbPeriod->currentText(), "3");
        } else {
            // These selectors had no successful load before the fault, so there is nothing to
            // keep.
            EXPECT_EQ(s.CmbPeriod->count(), 0);
        }
    }
}

// A window that opens on the periods, opened while another process holds them: the opening
// waits once, under the wait cursor from its first statement, and the clerk reads the busy text
// once. PostgreSQL alone can hold one table while the rest of the account is read.
TEST_F(PeriodSelectorUnreadTest, AWindowOpenedOnHeldPeriodsWaitsOnceUnderTheWaitCursor) {
    if (!db().isPostgres())
        GTEST_SKIP() << "SQLite holds the whole file";
    db().exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '总部', 1)");
    // Created by name through the registry, one after another, each under a new hold.
    const char* const forms[] = {"tbmMonthDataCollect", "tbmDayDataStat", "tbmMonthDataStat", "tbmUsualDeal",
                                 "tbmTeamManage",       "tbmDayResultCompute", "tbmDataImport"};
    for (const char* name : forms) {
        SCOPED_TRACE(name);
        m_msg.clear();
        // Declared outside the hold's block, so the window outlives the hold and can still be
        // checked after it.
        std::unique_ptr<QWidget> form;
        korva::test::ClerkWaitWatch watch;
        {
            korva::test::HeldAccount held(m_db.connectionString(), {"hr_tm_Period"}, true);
            ASSERT_TRUE(held.held()) << held.error().toStdString();
            // Everything the window reads while it is being created happens under the hold, and
            // the watch is already running by then.
            form.reset(FormRegistry::instance().create(QString::fromLatin1(name), QString(), QString()));
        }
        watch.stop();
        // Busy periods must not stop the window from opening.
        ASSERT_TRUE(form);
        watch.expectWaitUnderTheCursor();
        // However many period reads an opening involves, the clerk may sit through one wait only.
        EXPECT_EQ(watch.waits(), 1);
        EXPECT_EQ(m_msg.prompts().join(" | ").toStdString(), platform::busyText().toStdString());
    }
}
