#include "DayExceptionsFixture.h"
#include "platform/services/Edition.h"
#include "procedures/WallClock.h"
#include "platform/data/WriterLock.h"
#include "platform/data/StatementError.h"
#include "support/OtherClerk.h"
#include <QSqlQuery>

using namespace korva;
using namespace korva::daily;
using korva::test::DayExceptionsFixture;

namespace {

class DayExceptionsTest : public DayExceptionsFixture {
protected:
    std::vector<std::string> noCard(int from, int to) {
        std::vector<std::string> out;
        for (const NoCardRow& r : FindNoCardDays(db(), m_persons, march(from), march(to)))
            out.push_back((r.person + ' ' + r.date.toString("MM-dd") + ' ' + r.dutyName).toStdString());
        return out;
    }
    std::vector<std::string> surplus(int from, int to) {
        std::vector<std::string> out;
        for (const SurplusRow& r : FindSurplusSwipes(db(), m_persons, march(from), march(to)))
            out.push_back((r.person + ' ' + procedures::instantText(r.at)).toStdString());
        return out;
    }
    static QVariant stamp(const char* text) {
        return platform::bindDateTime(
            QDateTime::fromString(QString::fromLatin1(text), "yyyy-MM-dd HH:mm:ss"));
    }
    // Refuses every insert into a table for one person (a later statement of a write fails).
    void failInsertsFor(const QString& table, const QString& person) {
        QSqlQuery q(db().db());
        if (db().isPostgres()) {
            ASSERT_TRUE(q.exec(
                QStringLiteral("CREATE FUNCTION korva_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN IF NEW.cPsn_Num = '%1' THEN RAISE EXCEPTION 'refused'; END IF; "
                               "RETURN NEW; END $$")
                    .arg(person)));
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER trg_refuse BEFORE INSERT ON %1 FOR EACH ROW "
                                              "EXECUTE FUNCTION korva_refuse()")
                                   .arg(table)));
        } else {
            ASSERT_TRUE(q.exec(
                QStringLiteral("CREATE TRIGGER trg_refuse BEFORE INSERT ON %1 WHEN NEW.cPsn_Num = '%2' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                    .arg(table, person)));
        }
    }
};

} // namespace

// Which working days count as without swipes: the window of the shift class, both ends in,
// flag 9 never counting, flag 8 counting, any time of the day excusing it.
TEST_F(DayExceptionsTest, NoSwipeDaysByWindowFlagAndTime) {
    struct Case {
        const char* name;
        int day;
        const char* shift;
        const char* swipe; // time on the day, "" none; "-" prefix: the day before, "+" the day after
        int flag;
        QVariant leave;
        bool listed;
    } cases[] = {
        {"no swipe, leave null", 2, "D2", "", 0, {}, true},
        {"voided swipe inside", 3, "D2", "09:00:00", 9, {}, true},
        {"swipe at the window start", 4, "D2", "07:00:00", 0, {}, false},
        {"consumed swipe at the window end", 5, "D2", "18:00:00", 8, {}, false},
        {"one second after the window", 6, "D2", "18:00:01", 0, {}, true},
        {"one second before the window", 7, "D2", "06:59:59", 0, {}, true},
        {"leave 0.5", 9, "D2", "", 0, 0.5, false},
        {"rest day", 10, "_A", "", 0, {}, false},
        {"window from 23:00 the day before", 11, "E1", "-23:50:00", 0, {}, false},
        {"night ending the next morning", 12, "N1", "+06:30:00", 0, {}, false},
        {"night, swipe after its window", 13, "N1", "+07:00:01", 0, {}, true},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        day("P001", march(c.day), c.shift, {}, c.leave);
        QString t = QString::fromLatin1(c.swipe);
        if (!t.isEmpty()) {
            int shiftDays = 0;
            if (t.startsWith('-') || t.startsWith('+')) {
                shiftDays = t.startsWith('-') ? -1 : 1;
                t = t.mid(1);
            }
            swipe("P001", QDateTime(march(c.day).addDays(shiftDays), QTime::fromString(t, "HH:mm:ss")),
                  c.flag);
        }
        if (c.listed)
            expected.push_back(QStringLiteral("P001 03-%1 %2")
                                   .arg(c.day, 2, 10, QChar('0'))
                                   .arg(c.shift == QLatin1String("D2")   ? "白班"
                                        : c.shift == QLatin1String("N1") ? "夜班"
                                                                         : "早班")
                                   .toStdString());
    }
    day("P001", march(8), "D2", 4.5); // worked hours
    day("P004", march(2), "D2");      // a person without a department row
    day("P002", march(2), "D2");
    expected.push_back("P002 03-02 白班");
    day("P003", march(14), "D2"); // after the range
    // By person, then date.
    EXPECT_EQ(noCard(2, 13), expected);
    EXPECT_EQ(noCard(14, 20), std::vector<std::string>{"P003 03-14 白班"});
    // Windows reaching over the range's first and last day find their swipes outside it.
    EXPECT_EQ(noCard(11, 12), std::vector<std::string>{});
}

// Surplus swipes: outside every period window of the days around and every overtime window.
TEST_F(DayExceptionsTest, SurplusSwipesOutsideEveryWindow) {
    day("P002", march(10), "D2");
    day("P002", march(12), "E1");
    day("P002", march(15), "_A");
    overtime("P002", march(14), 6, "19:00:00", "21:00:00", "18:30:00", "21:30:00");
    overtime("P002", march(16), 3, "09:00:00", "12:00:00", "08:30:00", "12:30:00");
    struct Case {
        const char* name;
        QDateTime at;
        int flag;
        bool listed;
    } cases[] = {
        {"window start", at(10, "07:00:00"), 0, false},
        {"before the window", at(10, "06:59:59"), 0, true},
        {"window end", at(10, "18:00:00"), 0, false},
        {"after the window", at(10, "18:00:01"), 0, true},
        {"between two periods' windows", at(10, "12:30:30"), 0, true},
        {"voided outside", at(10, "20:00:00"), 9, false},
        {"consumed outside", at(10, "21:00:00"), 8, true},
        {"window from 23:00 the day before", at(11, "23:50:00"), 0, false},
        {"type 6 overtime window", at(14, "20:00:00"), 0, false},
        {"type 3 overtime window", at(16, "08:30:00"), 0, false},
        {"rest day", at(15, "10:00:00"), 0, true},
        {"last second of the range", at(20, "23:59:59"), 0, true},
        {"the day after the range", at(21, "00:00:00"), 0, false},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        swipe("P002", c.at, c.flag);
        if (c.listed)
            expected.push_back("P002 " + c.at.toString("yyyy-MM-dd HH:mm:ss").toStdString());
    }
    swipe("P002", at(15, "10:00:00")); // the same second twice: listed once
    swipe("P001", at(3, "03:00:00"));  // another person, listed first
    swipe("P004", at(3, "03:00:00"));  // no department row
    expected.push_back("P001 2026-03-03 03:00:00");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(surplus(1, 20), expected);
}

// Nothing the day engine matches to a period shows as surplus.
TEST_F(DayExceptionsTest, SwipesTheEngineUsesAreNeverSurplus) {
    day("P001", march(3), "N1");
    day("P001", march(4), "D2");
    for (const char* t : {"21:00:00", "23:10:00"})
        swipe("P001", at(3, t));
    for (const char* t : {"06:10:00", "07:00:00", "07:30:00", "12:05:00", "12:35:00", "17:40:00"})
        swipe("P001", at(4, t));
    EXPECT_EQ(surplus(3, 4), std::vector<std::string>{});
}

// Day rows written day by day, the persons taking turns with different shifts (PostgreSQL reads
// them so, person and shift changing on every row): each day judged by its own person's swipes
// and shift, each swipe by its own person's windows.
TEST_F(DayExceptionsTest, DaysOfPersonsTakingTurnsKeepTheirOwnSwipesAndShifts) {
    for (int d = 2; d <= 5; ++d) {
        day("P001", march(d), d % 2 == 0 ? "D2" : "E1");
        day("P002", march(d), d % 2 == 0 ? "E1" : "D2");
    }
    swipe("P001", at(2, "09:00:00")); // in its D2 window of the 2nd
    swipe("P002", at(2, "03:00:00")); // in its E1 window of the 2nd; outside every window of P001
    swipe("P001", at(4, "23:30:00")); // in its E1 window of the 5th; P002 has D2 then
    swipe("P002", at(4, "10:00:00")); // outside its windows; inside P001's D2 of the 4th
    EXPECT_EQ(noCard(2, 5), (std::vector<std::string>{"P001 03-03 早班", "P001 03-04 白班", "P002 03-03 白班",
                                                      "P002 03-04 早班", "P002 03-05 白班"}));
    EXPECT_EQ(surplus(1, 5), std::vector<std::string>{"P002 2026-03-04 10:00:00"});
}

// Outside a transaction the swipes are read on a second connection beside the day rows; inside
// one, on the caller's connection, which alone sees its uncommitted rows. Same lists either way,
// for a code that has to be quoted in a list of codes too.
TEST_F(DayExceptionsTest, ListsTheSameBesideAnOpenTransactionAndInsideIt) {
    const QString odd = QStringLiteral("Q\"1,\\ {x}");
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm, "
              "vCardNo) VALUES (?, '钱七', '01', '101', 1, 1, 'CQ1')",
              {odd});
    db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES (?)").arg(m_persons), {odd});
    for (const QString& person : {QStringLiteral("P001"), odd}) {
        for (int d = 2; d <= 4; ++d)
            day(person, march(d), "D2");
        swipe(person, at(2, "07:30:00"));
        swipe(person, at(4, "20:00:00"));
    }
    // Persons enough for reads in parts, in the table against the order of their codes.
    db().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
              "INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm) "
              "SELECT 'M' || CAST(1000 + i AS varchar(10)), '', '01', '101', 1, 1 FROM n");
    db().exec(
        QStringLiteral("INSERT INTO %1 (cPsn_Num) SELECT cPsn_Num FROM hr_hi_person WHERE cPsn_Num LIKE 'M%' "
                       "ORDER BY cPsn_Num DESC")
            .arg(m_persons));
    swipe("M1001", at(4, "20:00:00"));
    swipe("M2200", at(4, "20:00:00"));
    const std::vector<std::string> noCardBefore = noCard(1, 5), surplusBefore = surplus(1, 5);
    const std::string q = odd.toStdString();
    EXPECT_EQ(noCardBefore, (std::vector<std::string>{"P001 03-03 白班", "P001 03-04 白班", q + " 03-03 白班",
                                                      q + " 03-04 白班"}));
    EXPECT_EQ(surplusBefore,
              (std::vector<std::string>{"M1001 2026-03-04 20:00:00", "M2200 2026-03-04 20:00:00",
                                        "P001 2026-03-04 20:00:00", q + " 2026-03-04 20:00:00"}));
    {
        platform::TransactionGuard tx(db());
        EXPECT_EQ(noCard(1, 5), noCardBefore);
        EXPECT_EQ(surplus(1, 5), surplusBefore);
        swipe(odd, at(3, "09:00:00"));
        swipe(odd, at(3, "21:00:00"));
        EXPECT_EQ(noCard(1, 5),
                  (std::vector<std::string>{"P001 03-03 白班", "P001 03-04 白班", q + " 03-04 白班"}));
        EXPECT_EQ(surplus(1, 5),
                  (std::vector<std::string>{"M1001 2026-03-04 20:00:00", "M2200 2026-03-04 20:00:00",
                                            "P001 2026-03-04 20:00:00", q + " 2026-03-03 21:00:00",
                                            q + " 2026-03-04 20:00:00"}));
    }
    EXPECT_EQ(noCard(1, 5), noCardBefore);
    EXPECT_EQ(surplus(1, 5), surplusBefore);
}

// Another clerk holding a write transaction of the account neither blocks the lists nor shows
// them its uncommitted swipes.
TEST_F(DayExceptionsTest, AnotherClerksOpenWriteNeitherBlocksNorShows) {
    for (int d = 2; d <= 3; ++d)
        day("P001", march(d), "D2");
    swipe("P001", at(2, "20:00:00"));
    const std::vector<std::string> noCardBefore = noCard(1, 4), surplusBefore = surplus(1, 4);
    platform::Connection other;
    ASSERT_TRUE(other.open(db().connectionString()));
    {
        platform::TransactionGuard tx(other);
        other.exec("INSERT INTO hr_tm_OriCardData (cPsn_Num, vCardNo, dDateTime, iFlag) VALUES (?, ?, ?, 0)",
                   {"P001", "CP001", platform::bindDateTime(at(3, "21:00:00"))});
        EXPECT_EQ(noCard(1, 4), noCardBefore);
        EXPECT_EQ(surplus(1, 4), surplusBefore);
    }
    other.close();
}

TEST_F(DayExceptionsTest, MakeUpSwipesPerPeriodOnceOnly) {
    day("P001", march(5), "D2");
    day("P002", march(5), "N1");
    day("P003", march(5), "_A");
    const std::vector<DayRef> days{{"P001", march(5)}, {"P002", march(5)}, {"P003", march(5)}};
    const QDateTime now(march(20), QTime(10, 0));
    WriteOutcome w = RepairCardDays(db(), days, "demo", now);
    ASSERT_TRUE(w.ok) << w.reason.toStdString();
    EXPECT_EQ(w.written, 6);
    EXPECT_EQ(
        count("SELECT count(*) FROM hr_tm_OriCardData WHERE cPsn_Num = 'P001' AND vCardNo = 'CP001' AND "
              "bDuty = 1 "
              "AND bOverTime = 0 AND bManual = 1 AND iFlag = 0 AND cOptPsn_Num = 'demo' AND dSysTime = ? AND "
              "dDateTime IN (?, ?, ?, ?)",
              {platform::bindDateTime(now), platform::bindDateTime(at(5, "08:00:00")),
               platform::bindDateTime(at(5, "12:00:00")), platform::bindDateTime(at(5, "13:00:00")),
               platform::bindDateTime(at(5, "17:00:00"))}),
        4);
    // The night's off swipe lies on the next day.
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OriCardData WHERE cPsn_Num = 'P002' AND dDateTime IN (?, ?)",
                    {platform::bindDateTime(at(5, "22:00:00")), platform::bindDateTime(at(6, "06:00:00"))}),
              2);
    w = RepairCardDays(db(), days, "demo", now);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.written, 0);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OriCardData"), 6);
    // The repaired days are no longer without swipes.
    EXPECT_EQ(noCard(5, 5), std::vector<std::string>{});
}

// Leave, trip, vacation or rest touching the shift's span to the minute refuse the day.
TEST_F(DayExceptionsTest, AbsenceTouchingTheShiftToTheMinute) {
    day("P001", march(6), "D2");
    struct Case {
        const char* name;
        const char* table;
        const char* begin;
        const char* end;
        const char* message; // "" passes
    } cases[] = {
        {"vacation ending at the shift start", "hr_tm_Vac", "2026-03-05 08:00:00", "2026-03-06 08:00:00",
         "已经存在对应的休假数据，请计算并确认后重试！"},
        {"vacation ending a minute earlier", "hr_tm_Vac", "2026-03-05 08:00:00", "2026-03-06 07:59:00", ""},
        {"leave beginning at the shift end", "hr_tm_Leave", "2026-03-06 17:00:00", "2026-03-06 18:00:00",
         "已经存在对应的请假数据，请计算并确认后重试！"},
        {"leave beginning a minute later", "hr_tm_Leave", "2026-03-06 17:01:00", "2026-03-06 18:00:00", ""},
        {"trip inside", "hr_tm_Errand", "2026-03-06 09:00:00", "2026-03-06 10:00:00",
         "已经存在对应的出差数据，请计算并确认后重试！"},
        {"rest taken over the day", "hr_tm_OverTimeToRest", "2026-03-06 00:00:00", "2026-03-07 00:00:00",
         "已经存在对应的加班转休数据，请计算并确认后重试！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM hr_tm_Vac");
        db().exec("DELETE FROM hr_tm_Leave");
        db().exec("DELETE FROM hr_tm_Errand");
        db().exec("DELETE FROM hr_tm_OverTimeToRest");
        db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num, dBeginDate, dEndDate) VALUES ('P001', ?, ?)")
                      .arg(c.table),
                  {stamp(c.begin), stamp(c.end)});
        const AbsenceCheck a = HasAbsenceCoveringShift(db(), "P001", march(6));
        EXPECT_EQ(a.covered, *c.message != 0);
        EXPECT_EQ(a.message.toStdString(), std::string(c.message));
    }
    // Leave first when a leave and a trip both touch the day; a day without shift periods never.
    db().exec("INSERT INTO hr_tm_Leave (cPsn_Num, dBeginDate, dEndDate) VALUES ('P001', ?, ?)",
              {stamp("2026-03-06 08:00:00"), stamp("2026-03-06 09:00:00")});
    EXPECT_EQ(HasAbsenceCoveringShift(db(), "P001", march(6)).message.toStdString(),
              "已经存在对应的请假数据，请计算并确认后重试！");
    day("P001", march(7), "_A");
    EXPECT_FALSE(HasAbsenceCoveringShift(db(), "P001", march(7)).covered);
}

TEST_F(DayExceptionsTest, MakeUpBusinessOverTheShiftSpan) {
    day("P001", march(2), "D2");
    day("P001", march(3), "N1");
    day("P002", march(2), "D2");
    day("P002", march(4), "_A");
    MendRequest r;
    r.kind = MendKind::Leave;
    r.days = {{"P001", march(2)}, {"P001", march(3)}, {"P002", march(2)}, {"P002", march(4)}};
    r.type = " 01 ";
    r.reason = "看病'了";
    r.approver = "王'总";
    r.remark = "补";
    MendOutcome m = MendBusinessDays(db(), r);
    ASSERT_TRUE(m.ok) << m.message.toStdString();
    EXPECT_EQ(m.written.size(), 3u);
    ASSERT_EQ(m.missing.size(), 1u); // the rest day gives none, and is named
    EXPECT_EQ(m.missing[0].person, "P002");
    // Leave is kept in hours here: the day's scheduled hours; the night from 22:00 to 06:00.
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Leave WHERE cLeaveType = '01' AND nLeaveHours = 8 AND "
                    "vLeaveReason = '看病''了' AND vApprover = '王''总' AND cDepCode = '01'"),
              3);
    EXPECT_EQ(
        count("SELECT count(*) FROM hr_tm_Leave WHERE cPsn_Num = 'P001' AND dBeginDate = ? AND dEndDate = ?",
              {platform::bindDateTime(at(3, "22:00:00")), platform::bindDateTime(at(4, "06:00:00"))}),
        1);
    EXPECT_EQ(
        count("SELECT count(*) FROM hr_tm_Leave WHERE cPsn_Num = 'P002' AND dBeginDate = ? AND dEndDate = ?",
              {platform::bindDateTime(at(2, "08:00:00")), platform::bindDateTime(at(2, "17:00:00"))}),
        1);

    // Days of the unit: a vacation counts 1; a trip in hours what the shift gives, as every trip.
    day("P003", march(9), "D2");
    day("P003", march(10), "D2");
    r = {};
    r.kind = MendKind::Vacation;
    r.days = {{"P003", march(9)}};
    r.type = "01";
    ASSERT_TRUE(MendBusinessDays(db(), r).ok);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Vac WHERE cPsn_Num = 'P003' AND nVacDays = 1"), 1);
    db().exec("UPDATE hr_tm_TimeUnit SET iUnit = 2");
    r.kind = MendKind::Errand;
    r.days = {{"P003", march(10)}};
    ASSERT_TRUE(MendBusinessDays(db(), r).ok);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Errand WHERE cPsn_Num = 'P003' AND nErrandDates = 8"), 1);

    // A vacation on the second of three days: nothing written for any.
    day("P001", march(16), "D2");
    day("P001", march(17), "D2");
    day("P001", march(18), "D2");
    db().exec("INSERT INTO hr_tm_Vac (cPsn_Num, dBeginDate, dEndDate) VALUES ('P001', ?, ?)",
              {stamp("2026-03-17 10:00:00"), stamp("2026-03-17 11:00:00")});
    const int before = count("SELECT count(*) FROM hr_tm_Leave");
    r = {};
    r.kind = MendKind::Leave;
    r.type = "01";
    r.days = {{"P001", march(16)}, {"P001", march(17)}, {"P001", march(18)}};
    m = MendBusinessDays(db(), r);
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(m.message.toStdString(), "已经存在对应的休假数据，请计算并确认后重试！");
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_Leave"), before);
}

// A make-up over a day as scheduled, computed or not: the span from the shift's periods, the
// amount what the shifts give it by the kind's unit, the same record either way. A day without a
// shift, or whose shift has no periods, gives none, and the clerk is told which.
TEST_F(DayExceptionsTest, MakeUpOverAScheduledDayComputedOrNot) {
    db().exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, ManHours, bDisplayFlag) VALUES "
              "('X1', '无时段班', 8, 1)");
    day("P001", march(2), "D2"); // computed: its hours stored
    for (const auto& [person, shift] : {std::pair{"P002", "D2"}, std::pair{"P003", "X1"}})
        db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, cDepCode) "
                  "VALUES (?, '', ?, ?, '01')", // scheduled, not computed
                  {person, platform::bindDate(march(2)), shift});
    // P004 has no day row.
    struct Case {
        const char* name;
        MendKind kind;
        int unitCode;
        int unit; // 1 days, 2 hours
        const char* table;
        const char* amount;
        double expected;
    } cases[] = {
        {"补假条 in hours", MendKind::Leave, 1, 2, "hr_tm_Leave", "nLeaveHours", 8},
        {"补假条 in days", MendKind::Leave, 1, 1, "hr_tm_Leave", "nLeaveHours", 1},
        {"补出差 in days", MendKind::Errand, 3, 1, "hr_tm_Errand", "nErrandDates", 1},
        {"补出差 in hours", MendKind::Errand, 3, 2, "hr_tm_Errand", "nErrandDates", 8},
        {"补休假 in days", MendKind::Vacation, 2, 1, "hr_tm_Vac", "nVacDays", 1},
        {"补休假 in hours", MendKind::Vacation, 2, 2, "hr_tm_Vac", "nVacDays", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("UPDATE hr_tm_TimeUnit SET iUnit = ? WHERE iCode = ?", {c.unit, c.unitCode});
        MendRequest r;
        r.kind = c.kind;
        r.type = "01";
        r.days = {{"P001", march(2)}, {"P002", march(2)}, {"P003", march(2)}, {"P004", march(2)}};
        const MendOutcome m = MendBusinessDays(db(), r);
        ASSERT_TRUE(m.ok) << m.message.toStdString();
        EXPECT_EQ(m.written.size(), 2u);
        EXPECT_EQ(MendMissingText(m).toStdString(),
                  "以下人员日期没有班次，没有生成记录：P004 2026-03-02\n"
                  "以下人员日期的班次没有时间段，没有生成记录：P003 2026-03-02");
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(c.table))), 2);
        for (const char* person : {"P001", "P002"})
            EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1 WHERE cPsn_Num = ? AND dBeginDate = ? AND "
                                           "dEndDate = ? AND %2 = ?")
                                .arg(QLatin1String(c.table), QLatin1String(c.amount)),
                            {person, platform::bindDateTime(at(2, "08:00:00")),
                             platform::bindDateTime(at(2, "17:00:00")), c.expected}),
                      1)
                << person;
        db().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(c.table)));
    }
}

TEST_F(DayExceptionsTest, VoidTakesEverySwipeOfTheMinute) {
    swipe("P001", at(3, "03:00:10"));
    swipe("P001", at(3, "03:00:50"));
    swipe("P001", at(3, "03:01:00"));
    swipe("P002", at(3, "03:00:10"));
    const WriteOutcome w =
        VoidSurplusSwipes(db(), {{"P001", "CP001", procedures::instantFromText(u"2026-03-03 03:00:10")}});
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.written, 2);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OriCardData WHERE iFlag = 9"), 2);
    EXPECT_EQ(surplus(3, 3),
              (std::vector<std::string>{"P001 2026-03-03 03:01:00", "P002 2026-03-03 03:00:10"}));
}

// The swipes are read on a connection kept open between lists: each list sees what was
// committed since the one before.
TEST_F(DayExceptionsTest, AListSeesTheSwipesWrittenSinceTheLastOne) {
    day("P001", march(4), "D2");
    swipe("P001", at(3, "03:00:10"));
    EXPECT_EQ(noCard(4, 4), (std::vector<std::string>{"P001 03-04 白班"}));
    EXPECT_EQ(surplus(3, 3), (std::vector<std::string>{"P001 2026-03-03 03:00:10"}));
    swipe("P001", at(4, "09:00:00"));
    ASSERT_TRUE(
        VoidSurplusSwipes(db(), {{"P001", "CP001", procedures::instantFromText(u"2026-03-03 03:00:10")}}).ok);
    swipe("P001", at(3, "04:00:00"));
    EXPECT_EQ(noCard(4, 4), std::vector<std::string>{});
    EXPECT_EQ(surplus(3, 3), (std::vector<std::string>{"P001 2026-03-03 04:00:00"}));
}

TEST_F(DayExceptionsTest, MakeUpCardSwipesAllOrNothing) {
    EXPECT_EQ(procedures::instantText(MendCardInstant(march(8), QTime(0, 0))), "2026-03-08 00:00:01");
    EXPECT_EQ(procedures::instantText(MendCardInstant(march(8), QTime(9, 15, 42))), "2026-03-08 09:15:00");
    const std::vector<SwipeRef> rows{{"P001", "CP001", 0}, {"P002", "CP002", 0}, {"P003", "", 0}};
    const procedures::Instant t = MendCardInstant(march(8), QTime(9, 15, 42));
    failInsertsFor("hr_tm_OriCardData", "P002");
    WriteOutcome w = AddMendSwipes(db(), rows, t, "01", "忘'了", "demo", QDateTime(march(20), QTime(9, 0)));
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(w.message.toStdString(), "在补卡的过程中出现错误，请重试1");
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OriCardData"), 0);
    QSqlQuery(db().db()).exec("DROP TRIGGER trg_refuse" +
                              QString(db().isPostgres() ? " ON hr_tm_OriCardData" : ""));
    w = AddMendSwipes(db(), rows, t, "01", "忘'了", "demo", QDateTime(march(20), QTime(9, 0)));
    ASSERT_TRUE(w.ok) << w.reason.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OriCardData WHERE bManual = 1 AND vReason = '01' AND vRemark "
                    "= '忘''了' "
                    "AND dDateTime = ?",
                    {platform::bindDateTime(at(8, "09:15:00"))}),
              3);
}

// The remark is held to its column (200 characters, as the database counts them) before the write,
// on both databases, and a longer one is refused with the field named, never cut.
TEST_F(DayExceptionsTest, MakeUpCardRemarkHeldToItsColumn) {
    const QString wide = QString::fromUcs4(U"\U00020000");
    struct Case {
        const char* name;
        QString remark;
        const char* message; // "" when stored as typed
    } cases[] = {
        {"200 characters", QString(200, QChar(u'备')), ""},
        {"200 characters outside the basic plane", wide.repeated(200), ""},
        {"201 characters", QString(201, QChar(u'备')), "备注最多200个字符，输入了201个字符，请修改！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM hr_tm_OriCardData");
        const WriteOutcome w =
            AddMendSwipes(db(), {{"P001", "CP001", 0}}, MendCardInstant(march(8), QTime(9, 0)), "01",
                          c.remark, "demo", QDateTime(march(20), QTime(9, 0)));
        EXPECT_EQ(w.message.toStdString(), c.message);
        if (*c.message)
            EXPECT_EQ(count("SELECT count(*) FROM hr_tm_OriCardData"), 0);
        else
            EXPECT_EQ(db().scalar("SELECT vRemark FROM hr_tm_OriCardData").toString(), c.remark);
    }
}

// Another clerk seals March after the list's check and before the write: each writer tests the
// seal itself inside its transaction and writes nothing.
TEST_F(DayExceptionsTest, APeriodSealedMeanwhileIsRefusedByTheWriteItself) {
    day("P001", march(8), "_A");
    day("P002", march(9), "D2");
    swipe("P001", at(8, "03:00:10"));
    const procedures::Instant swiped = procedures::instantFromText(u"2026-03-08 03:00:10");
    const QDateTime now(march(20), QTime(9, 0));
    const auto said = [](const WriteOutcome& w) { return w.ok ? QStringLiteral("written") : w.message; };
    const char* const sealed = "该数据已经被封存不能进行业务操作！";
    struct Case {
        const char* name;
        std::function<QString()> write;
        const char* message;
        const char* written; // counts what the write would have written
    } cases[] = {
        {"补刷卡",
         [&] {
             return said(RepairCardDays(db(), {{"P002", march(9)}}, "demo", now));
         },
         "该数据部分已经被封存不能进行业务操作！",
         "SELECT count(*) FROM hr_tm_OriCardData WHERE cPsn_Num = 'P002'"},
        {"作废",
         [&] {
             return said(VoidSurplusSwipes(db(), {{"P001", "CP001", swiped}}));
         },
         sealed, "SELECT count(*) FROM hr_tm_OriCardData WHERE iFlag = 9"},
        {"补卡",
         [&] {
             return said(AddMendSwipes(db(), {{"P001", "CP001", 0}}, MendCardInstant(march(8), QTime(9, 0)),
                                       "01", "", "demo", now));
         },
         sealed, "SELECT count(*) FROM hr_tm_OriCardData WHERE cPsn_Num = 'P001' AND bManual = 1"},
        {"补排班",
         [&] {
             ToClassRequest r;
             r.persons = {"P001"};
             r.swipeDay = r.date = march(8);
             r.shift = "D2";
             const ToClassOutcome o = ScheduleSurplusDay(db(), r);
             return o.ok ? QStringLiteral("written") : o.messages.join('|');
         },
         sealed, "SELECT count(*) FROM hr_tm_DayResult WHERE cPsn_Num = 'P001' AND cDutyCode <> '_A'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            test::OtherClerk other(db().connectionString(), [](platform::Connection& o) {
                o.exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '3'");
            });
            ASSERT_TRUE(other.ran());
            EXPECT_EQ(c.write().toStdString(), c.message);
            EXPECT_TRUE(other.finish());
        }
        EXPECT_EQ(count(c.written), 0);
        db().exec("UPDATE hr_tm_Period SET bSeal = 0 WHERE cMonth = '3'");
    }
    // Another clerk's write past the wait allowed (here the period settings held): the clerk may try again.
    db().exec(db().isPostgres() ? QStringLiteral("SET lock_timeout = 200") : QStringLiteral("PRAGMA busy_timeout = 200"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " beside a long write");
        {
            test::OtherClerk other(
                db().connectionString(), [](platform::Connection& o) { platform::lockPeriods(o, true); }, 1000);
            ASSERT_TRUE(other.ran());
            EXPECT_EQ(c.write(), platform::busyText());
            EXPECT_TRUE(other.finish());
        }
        EXPECT_EQ(count(c.written), 0);
    }
}

TEST_F(DayExceptionsTest, SurplusDayToShiftRefusals) {
    day("P001", march(8), "_A");
    day("P002", march(8), "_A");
    ToClassRequest r;
    r.persons = {"P001", "P002"};
    r.swipeDay = march(8);
    r.date = march(8);
    struct Case {
        const char* name;
        std::function<void(ToClassRequest&)> change;
        const char* message;
    } cases[] = {
        {"no shift", [](ToClassRequest& q) { q.shift.clear(); }, "没有选择班次！"},
        {"two days from the swipes", [](ToClassRequest& q) { q.date = march(10); },
         "补排班的日期只能在对于刷卡的前后各一天的范围之内！！"},
        {"a sealed date",
         [](ToClassRequest& q) {
             q.date = QDate(2026, 1, 20);
             q.swipeDay = QDate(2026, 1, 20);
         },
         "该数据已经被封存不能进行业务操作！"},
        {"a person not in service", [](ToClassRequest& q) { q.persons << "P005"; },
         "人员P005不是在职人员，不能补排班！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToClassRequest q = r;
        q.shift = "D2";
        c.change(q);
        const ToClassOutcome o = ScheduleSurplusDay(db(), q);
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.messages.join('|').toStdString(), std::string(c.message));
    }
    // Within a day either side is accepted as far as the date goes.
    for (int d : {7, 9}) {
        ToClassRequest q = r;
        q.shift = "D2";
        q.date = march(d);
        EXPECT_FALSE(ScheduleSurplusDay(db(), q).focusDate);
    }
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_DayResult WHERE cDutyCode = 'D2'"), 4);
}

TEST_F(DayExceptionsTest, SurplusDayToShiftCollisions) {
    day("P001", march(8), "_A");
    day("P002", march(8), "_A");
    ToClassRequest r;
    r.persons = {"P001", "P002"};
    r.swipeDay = march(8);
    r.date = march(8);
    r.shift = "D2";
    // A type 6 overtime inside the window passes the check; a type 3 one refuses.
    overtime("P001", march(8), 6, "09:00:00", "11:00:00", "08:30:00", "11:30:00");
    overtime("P002", march(8), 3, "09:00:00", "11:00:00", "08:30:00", "11:30:00");
    ToClassOutcome o = ScheduleSurplusDay(db(), r);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.messages.join('|').toStdString(), "该时间段内已有加班，请确认！");
    db().exec("DELETE FROM hr_tm_OverTimeResult WHERE iComputeType = 3");
    // A night on the day before whose window reaches into the new window.
    day("P002", march(7), "N1");
    o = ScheduleSurplusDay(db(), r);
    EXPECT_EQ(o.messages.join('|').toStdString(), "该时间段内已有排班，请确认！");
    db().exec("DELETE FROM hr_tm_DayResult WHERE cDutyCode = 'N1'");
    // A working shift on the date whose window does not meet the new one.
    db().exec("UPDATE hr_tm_DayResult SET cDutyCode = 'E1' WHERE cPsn_Num = 'P002'");
    o = ScheduleSurplusDay(db(), r);
    EXPECT_TRUE(o.existingShift);
    EXPECT_EQ(o.messages.join('|').toStdString(), "部分或全部人员在2026-03-08已经有排班！");
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_DayResult WHERE cDutyCode = 'D2'"), 0);
}

// The classic edition holds a period the shift lacks as an empty text; the row stores no time.
TEST_F(DayExceptionsTest, ClassicSurplusDayStoresNoTimeForAMissingPeriod) {
    day("P001", march(8), "_A");
    ToClassRequest r;
    r.persons = {"P001"};
    r.swipeDay = march(8);
    r.date = march(8);
    r.shift = "D2";
    korva::platform::setEdition(korva::platform::Edition::Classic);
    const ToClassOutcome o = ScheduleSurplusDay(db(), r);
    korva::platform::setEdition(korva::platform::Edition::Korva);
    EXPECT_TRUE(o.ok) << o.messages.join('|').toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_DayResult WHERE cDutyCode = 'D2' AND p1Start IS NOT NULL AND "
                    "p3Start IS NULL AND p3End IS NULL"),
              1);
}

// 151 persons on a rest day get the shift's row and their computed day.
TEST_F(DayExceptionsTest, SurplusDayToShiftWritesAndComputes) {
    std::vector<QVariantList> persons, days;
    QStringList codes;
    for (int i = 0; i < 151; ++i) {
        const QString code = QStringLiteral("Q%1").arg(i, 3, 10, QChar('0'));
        codes << code;
        persons.push_back({code, "人" + code, "01", "101", 1, 1, "C" + code});
        days.push_back({code, "", platform::bindDate(march(8)), "_A", "01"});
    }
    platform::BatchWriter::write(
        db(), "hr_hi_person",
        {"cPsn_Num", "cPsn_Name", "cDept_num", "rPersonType", "rCheckInFlag", "bTakeTm", "vCardNo"}, persons);
    platform::BatchWriter::write(db(), "hr_tm_DayResult",
                                 {"cPsn_Num", "cPsn_Name", "dDutyDate", "cDutyCode", "cDepCode"}, days);
    for (const QString& c : {QStringLiteral("Q000"), QStringLiteral("Q150")}) {
        swipe(c, at(8, "07:55:00"));
        swipe(c, at(8, "17:05:00"));
    }
    ToClassRequest r;
    r.persons = codes;
    r.swipeDay = march(8);
    r.date = march(8);
    r.shift = "D2";
    const ToClassOutcome o = ScheduleSurplusDay(db(), r);
    ASSERT_TRUE(o.ok) << o.messages.join('|').toStdString();
    EXPECT_TRUE(o.computed);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_DayResult WHERE dDutyDate = ? AND cDutyCode = 'D2' AND "
                    "nWorkHours = 8 "
                    "AND p1Start IS NOT NULL AND p2End IS NOT NULL AND p3Start IS NULL",
                    {platform::bindDate(march(8))}),
              151);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_DayResult WHERE cDutyCode = '_A'"), 0);
    EXPECT_EQ(
        count("SELECT count(*) FROM hr_tm_DayResult WHERE cPsn_Num = 'Q150' AND p1startcard IS NOT NULL"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM hr_tm_DayResult WHERE cPsn_Num = 'Q150' AND cPsn_Name = '人Q150'"),
              1);
}

TEST_F(DayExceptionsTest, KeptListsPageInTheirOrder) {
    std::vector<NoCardRow> rows;
    for (int i = 1; i <= 35; ++i)
        rows.push_back({QStringLiteral("P%1").arg(36 - i, 3, 10, QChar('0')), "n", "d", march(1 + i % 28),
                        "D2", "白班"});
    host::PagedQuery pages(db());
    pages.setPageSize(30);
    pages.keep(35, [&](int offset, int count) { return NoCardPage(rows, offset, count); });
    const platform::Recordset first = pages.readPage(1);
    ASSERT_EQ(first.RecordCount(), 30);
    EXPECT_EQ(first.at(0, 0).toString(), "P035"); // the order of the list, not of the codes
    EXPECT_EQ(first.at(0, 3).toString(), "2026-03-02");
    EXPECT_EQ(first.at(0, 4).toString(), "白班");
    EXPECT_EQ(pages.readPage(2).RecordCount(), 5);
    // Codes as stored: a code with a space is another person's.
    RemoveNoCardRows(rows, {{"P035", rows[0].date}, {"P034 ", rows[1].date}, {"P033", march(20)}});
    ASSERT_EQ(rows.size(), 34u);
    EXPECT_EQ(rows[0].person, "P034");

    const std::vector<SurplusRow> swipes{{" S1", "n", "d", "C01", procedures::instantOf(march(2)) + 3661}};
    const platform::Recordset s = SurplusPage(swipes, 0, 30);
    ASSERT_EQ(s.RecordCount(), 1);
    EXPECT_EQ(s.at(0, 0).toString(), " S1");
    EXPECT_EQ(s.at(0, 3).toString(), "C01");
    EXPECT_EQ(s.at(0, 4).toString(), "2026-03-02 01:01:01");
    EXPECT_EQ(SurplusPage(swipes, 1, 30).RecordCount(), 0);
}

// Two clerks make up the same day at once: the first one's write is held open while the second
// starts; once the first commits, the second finds what it wrote and refuses (or adds nothing),
// as a clerk coming after it would be told.
TEST_F(DayExceptionsTest, TwoClerksMakingUpTheSameDayWriteItOnce) {
    day("P002", march(9), "D2");
    const QDateTime now(march(20), QTime(9, 0));
    const auto said = [](const WriteOutcome& w) {
        return w.ok ? QStringLiteral("written %1").arg(w.written) : w.message;
    };
    const auto mend = [](MendKind kind, const char* type) {
        return [kind, type](platform::Connection& c) {
            MendRequest r;
            r.kind = kind;
            r.type = QString::fromLatin1(type);
            r.days = {{"P002", march(9)}};
            const MendOutcome m = MendBusinessDays(c, r);
            return m.ok ? QStringLiteral("written %1").arg(m.written.size()) : m.message;
        };
    };
    struct Case {
        const char* name;
        std::function<QString(platform::Connection&)> write;
        const char* first;  // what the first clerk is told
        const char* second; // what the second is told
        const char* stored; // counts what both wrote
        int count;
    } cases[] = {
        {"补刷卡", [&](platform::Connection& c) { return said(RepairCardDays(c, {{"P002", march(9)}}, "demo", now)); },
         "written 4", "written 0", "SELECT count(*) FROM hr_tm_OriCardData WHERE cPsn_Num = 'P002'", 4},
        {"补假条", mend(MendKind::Leave, "01"), "written 1", "已经存在对应的请假数据，请计算并确认后重试！",
         "SELECT count(*) FROM hr_tm_Leave", 1},
        {"补出差", mend(MendKind::Errand, "01"), "written 1", "已经存在对应的出差数据，请计算并确认后重试！",
         "SELECT count(*) FROM hr_tm_Errand", 1},
        {"补休假", mend(MendKind::Vacation, "01"), "written 1", "已经存在对应的休假数据，请计算并确认后重试！",
         "SELECT count(*) FROM hr_tm_Vac", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString first;
        {
            test::OtherClerk other(db().connectionString(), [&](platform::Connection& o) { first = c.write(o); });
            ASSERT_TRUE(other.ran());
            EXPECT_EQ(c.write(db()).toStdString(), c.second);
            EXPECT_TRUE(other.finish());
        }
        EXPECT_EQ(first.toStdString(), c.first);
        EXPECT_EQ(count(c.stored), c.count);
        for (const char* table : {"hr_tm_OriCardData", "hr_tm_Leave", "hr_tm_Errand", "hr_tm_Vac"})
            db().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }
}
