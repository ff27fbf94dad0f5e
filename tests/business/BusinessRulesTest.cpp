/*
 * Checks the sums and side effects behind the business records: the overtime a person still has,
 * the vacation left at a given moment, and the card swipes freed when an overtime record is
 * deleted. The first two are compared with totals worked out by hand. The third goes through
 * BusinessStore::remove, after which the flag of each swipe is read again. The fixtures fill the
 * tables before each test.
 */
#include "business/BusinessRules.h"
#include "BusinessFixture.h"
#include "business/BusinessStore.h"

using namespace korva::business;
using korva::test::BusinessFixture;

namespace {

// P1: carried-in 3 + 2; overtime 4 (03-10), 2 (03-31), 1 (04-01); rest 3 (03-15), 1 (03-31
// 23:59:30, less than a minute before the period's end), 2 (04-02); month rows February:
// settled 1, voided 0.5, March: settled 0.25, voided 0.125. P2 has nothing.
class BalanceTest : public BusinessFixture {
protected:
    void SetUp() override {
        BusinessFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto& c = db();
        // Two carried-in rows for one person: the balance must add them up to 5, not pick one.
        c.exec("INSERT INTO hr_tm_OverTimeBalance (cPsn_Num, nOverTimeBalance) VALUES ('P1', 3), ('P1', 2)");
        const std::pair<const char*, int> results[] = {
            {"2009-03-10", 4}, {"2009-03-31", 2}, {"2009-04-01", 1}};
        for (const auto& [date, hours] : results)
            c.exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, iComputeType, nManHours, "
                   "nOverTimeHours) "
                   "VALUES ('P1', ?, 1, ?, ?)",
                   {date, hours, hours});
        m_rest = addRest("2009-03-15 09:00:00", 3);
        addRest("2009-03-31 23:59:30", 1);
        addRest("2009-04-02 09:00:00", 2);
        c.exec(
            "INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth, nOverTimeToSalary, nOverTimeDel) VALUES "
            "('P1', '2009', '2', 1, 0.5), ('P1', '2009', '3', 0.25, 0.125)");
    }
    // Begin and end are the same moment, so the hours counted can only be those stored, not the
    // length of the span.
    QString addRest(const QString& begin, double hours) {
        db().exec("INSERT INTO hr_tm_OverTimeToRest (cPsn_Num, dBeginDate, dEndDate, nOTtoRest) VALUES "
                  "('P1', ?, ?, ?)",
                  {begin, begin, hours});
        return db().scalar("SELECT MAX(PK_hr_tm_OverTimeToRest) FROM hr_tm_OverTimeToRest").toString();
    }
    QString m_rest;
};

} // namespace

TEST_F(BalanceTest, SumsEverySourceWithTheCutOffs) {
    // With the cut, overtime counts 4 + 2 = 6 and rest only 3: the rest at 23:59:30 is earlier
    // than the cut but in its minute, and stays out. The action decides about March's own row:
    // settling skips its settled 0.25 but counts its voided 0.125, voiding does the opposite. That
    // gives 6.375 and 6.25.
    const QDateTime end(QDate(2009, 3, 31), QTime(23, 59, 59));
    struct Case {
        const char* name;
        BalanceOptions options;
        double p1;
    };
    const Case cases[] = {
        {"all dates: 5 + 7 - 6 - 1.25 - 0.625", {}, 4.125},
        {"an edit leaves out its own rest record", {m_rest, false, {}}, 7.125},
        // Results and rest before the end; settlements up to February, voids up to March.
        {"settling March", {{}, true, {end, 2009, 3, BalanceCut::Action::Settle}}, 5 + 6 - 3 - 1 - 0.625},
        // Settlements up to March, voids up to February.
        {"voiding March", {{}, true, {end, 2009, 3, BalanceCut::Action::Void}}, 5 + 6 - 3 - 1.25 - 0.5},
        {"settling March, an edited rest record left out",
         {m_rest, true, {end, 2009, 3, BalanceCut::Action::Settle}},
         5 + 6 - 0 - 1 - 0.625},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // " P1 " is a code of its own (codes are keys as stored).
        const auto balance = overtimeBalances(db(), {"P1", "P2", " P1 ", "P1"}, c.options);
        // Four codes give three entries, as the repeated P1 is one key and the code with blanks is
        // not trimmed into it. The size matters because value returns 0 for a missing key too.
        ASSERT_EQ(balance.size(), 3);
        EXPECT_DOUBLE_EQ(balance.value(" P1 "), 0.0);
        EXPECT_DOUBLE_EQ(balance.value("P1"), c.p1);
        EXPECT_DOUBLE_EQ(balance.value("P2"), 0.0);
    }
    EXPECT_TRUE(overtimeBalances(db(), {}).isEmpty());
}

TEST_F(BusinessFixture, RemainingVacationAtAMoment) {
    // Quotas valid at the moment add up: P1 has 7 + 12.5 = 19.5 at 23:58, and one minute later
    // only the second is left. Leaving out the edited vacation raises P2 from 3.5 to 6.5.
    struct Case {
        const char* name;
        QDateTime at;
        QString leaveOut;
        double p1, p2;
    };
    const Case cases[] = {
        // P1 2008: 10 - 3; 2009: 15 - 2.5. P2: 8 - 4.5.
        {"both P1 quotas valid", {{2009, 3, 31}, {23, 58}}, {}, 7 + 12.5, 3.5},
        {"the last minute of the last day is out", {{2009, 3, 31}, {23, 59}}, {}, 12.5, 3.5},
        {"after P2's quota", {{2009, 7, 1}, {0, 0}}, {}, 12.5, 0},
        {"before every quota", {{2008, 3, 31}, {12, 0}}, {}, 0, 0},
        {"the edited vacation is left out", {{2009, 6, 1}, {9, 0}}, QString::number(m_p2May), 12.5, 6.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto left = remainingVacation(db(), {"P1", "P2", "P3"}, "01", c.at, c.leaveOut);
        // The default of -1 makes a person missing from the result fail; P3 has to be present with
        // 0.
        EXPECT_DOUBLE_EQ(left.value("P1", -1), c.p1);
        EXPECT_DOUBLE_EQ(left.value("P2", -1), c.p2);
        EXPECT_DOUBLE_EQ(left.value("P3", -1), 0.0);
    }
    // A quota used up contributes nothing.
    addVac("P2", "01", "2009-06-01 09:00:00", "2009-06-02 17:00:00", 3.5);
    EXPECT_DOUBLE_EQ(remainingVacation(db(), {"P2"}, "01", {{2009, 6, 10}, {9, 0}}).value("P2"), 0.0);
}

namespace {

// A card swipe with its flag before the removal and the one expected after it. A freed swipe goes
// from 8 to 0.
struct Swipe {
    const char* at;
    int flag;
    int expected;
};

class SwipeReleaseTest : public BusinessFixture {
protected:
    // times holds six values in the statement's order: on time, its day offset, off time, its day
    // offset, window begin, window end. With date, type, start and card they fill the ten question
    // marks.
    qlonglong addOvertime(const QString& date, int type, const QVariantList& times,
                          const QVariant& start = {}, const QVariant& card = {}) {
        QVariantList v{date, type};
        v += times;
        v << (start.isValid() ? start : QVariant(QMetaType::fromType<QString>()))
          << (card.isValid() ? card : QVariant(QMetaType::fromType<QString>()));
        db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, iComputeType, dDutyTime, bOverDate, "
                  "dOffTime, "
                  "bOverDate2, dBeginTime, dEndTime, dOvStartCard, vCardTime) VALUES ('P1', ?, ?, ?, ?, ?, "
                  "?, ?, ?, "
                  "?, ?)",
                  v);
        return db().scalar("SELECT MAX(uRecordID) FROM hr_tm_OverTimeResult").toLongLong();
    }
    void addSwipes(const std::vector<Swipe>& swipes, const QString& person = "P1") {
        for (const Swipe& s : swipes)
            db().exec("INSERT INTO hr_tm_OriCardData (cPsn_Num, dDateTime, iFlag) VALUES (?, ?, ?)",
                      {person, s.at, s.flag});
    }
    void expectFlags(const std::vector<Swipe>& swipes, const QString& person = "P1") {
        for (const Swipe& s : swipes) {
            SCOPED_TRACE(s.at);
            EXPECT_EQ(db().scalar("SELECT iFlag FROM hr_tm_OriCardData WHERE cPsn_Num = ? AND dDateTime = ?",
                                  {person, s.at})
                          .toInt(),
                      s.expected);
        }
    }
    // A failed ASSERT leaves only this helper, so the caller's flag checks still run.
    void remove(qlonglong key) {
        const WriteResult r = BusinessStore(db()).remove(BusinessKind::Overtime, {QString::number(key)});
        ASSERT_TRUE(r.ok) << r.message.toStdString() << r.reason.toStdString();
        EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_OverTimeResult WHERE uRecordID = ?", {key}).toInt(),
                  0);
    }
    const QVariant none = QVariant(QMetaType::fromType<QString>());
};

} // namespace

TEST_F(SwipeReleaseTest, OvernightCardWindow) {
    // On 22:00 off 02:00 (next day), window 21:00 to 03:00 the next day.
    const qlonglong key =
        addOvertime("2009-03-02", 4, {"22:00:00", 0, "02:00:00", 1, "21:00:00", "03:00:00"});
    // The window's end is inclusive: 03:00 is freed, 03:01 is not. 21:30 on 1 March is the right
    // time on the wrong day. 23:20 lies inside, but its flag is 9 and only 8 is released.
    const std::vector<Swipe> swipes = {
        {"2009-03-02 23:10:00", 8, 0}, {"2009-03-03 03:00:00", 8, 0}, {"2009-03-01 21:30:00", 8, 8},
        {"2009-03-03 03:01:00", 8, 8}, {"2009-03-02 23:20:00", 9, 9}, {"2009-03-02 20:59:00", 8, 8},
    };
    addSwipes(swipes);
    addSwipes({{"2009-03-02 23:10:00", 8, 8}}, "P2");
    remove(key);
    expectFlags(swipes);
    expectFlags({{"2009-03-02 23:10:00", 8, 8}}, "P2");
}

TEST_F(SwipeReleaseTest, WindowBeginsADayEarlierWhenAfterTheOnTime) {
    // Window begin 23:30 after the on time 22:00: the window begins on the day before.
    const qlonglong key =
        addOvertime("2009-03-10", 3, {"22:00:00", 0, "23:00:00", 0, "23:30:00", "23:50:00"});
    const std::vector<Swipe> swipes = {{"2009-03-09 23:40:00", 8, 0}, {"2009-03-09 23:20:00", 8, 8}};
    addSwipes(swipes);
    remove(key);
    expectFlags(swipes);
}

TEST_F(SwipeReleaseTest, LateDepartureReturnsOnlyItsOwnSwipes) {
    // Another late departure of the same evening stays: 17:00 to its swipe at 18:10.
    addOvertime("2009-03-05", 6, {"17:00:00", 0, "18:00:00", 0, none, none}, "2009-03-05 17:00:00",
                "2009-03-05 18:10:00");
    // This record runs from 18:00 to its card time 20:30:20. 18:05 lies in the spans of both
    // records and stays with the one that remains. The end counts by the minute, so 20:30:40 is
    // freed and 20:31:10 is not.
    const qlonglong key = addOvertime("2009-03-05", 6, {"18:00:00", 0, "20:00:00", 0, none, none},
                                      "2009-03-05 18:00:00", "2009-03-05 20:30:20");
    const std::vector<Swipe> swipes = {
        {"2009-03-05 18:05:00", 8, 8},                                // inside the other record's span
        {"2009-03-05 18:30:00", 8, 0}, {"2009-03-05 20:30:40", 8, 0}, // the swipe's own minute
        {"2009-03-05 20:31:10", 8, 8}, {"2009-03-05 19:00:00", 9, 9}, {"2009-03-05 17:50:00", 8, 8},
    };
    addSwipes(swipes);
    remove(key);
    expectFlags(swipes);
}

TEST_F(SwipeReleaseTest, ComputeTypeOneOnlyDeletesTheRecord) {
    // Type 1 is stored without times, so nothing ties the swipe of the same day to it and its flag
    // must stay 8.
    const qlonglong key = addOvertime("2009-03-02", 1, {none, 0, none, 0, none, none});
    const std::vector<Swipe> swipes = {{"2009-03-02 10:00:00", 8, 8}};
    addSwipes(swipes);
    remove(key);
    expectFlags(swipes);
}
