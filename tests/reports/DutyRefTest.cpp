/*
 * Fills a test database with attendance records around a three-day span and checks which of them
 * the reference lists return, and how their cells read. SetUp puts person A alone into a work
 * table, and the Get functions take that table's name with the first and last day. The first test
 * covers records with a begin and an end; the second covers swipes, schedules and overtime, then
 * opens the window that shows the lists as tabs. Rows that must be left out are inserted beside
 * those that must be listed, so a filter that is too wide fails the comparison.
 */
#include "host/CommonChecks.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/DateBinding.h"
#include "reports/DutyRefData.h"
#include "reports/tbmDutyRef.h"
#include "support/KorvaFixture.h"
#include <QTabWidget>

using namespace korva;
using namespace korva::reports;

namespace {

// Both days belong to the span, so its limits are 2026-03-10 00:00 and 2026-03-13 00:00; whether
// the second midnight itself counts differs between the lists.
const QDate kFirst(2026, 3, 10), kLast(2026, 3, 12);

QDateTime at(const QDate& d, int h, int m = 0, int s = 0) {
    return QDateTime(d, QTime(h, m, s));
}

// Person A (department 01, now in 02) and B, not chosen; the span is 2026-03-10 to 03-12.
class DutyRefTest : public test::KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it is asked for
        // here before the database is used.
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '总部', 1), ('02', "
               "'工厂', 1)");
        c.exec(
            "INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm, "
            "vCardNo) VALUES ('A', '甲', '02', '101', 1, 1, ' K1 '), ('B', '乙', '02', '101', 1, 1, 'K2')");
        // The code Z1 has a different name in each type table, so a list that looked it up in the
        // wrong table would show the wrong name.
        c.exec("INSERT INTO hr_tm_LeaveType (cCode, vName) VALUES ('Z1', '事假')");
        c.exec("INSERT INTO hr_tm_ErrandType (cCode, vName) VALUES ('Z1', '出差')");
        c.exec("INSERT INTO hr_tm_VacType (cCode, vName) VALUES ('Z1', '年假')");
        c.exec("INSERT INTO hr_tm_OverTimeType (cCode, vName) VALUES ('Z1', ' 平时加班 ')");
        c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName) VALUES ('Z1', '早班'), ('Z2', '晚班')");
        m_table = host::CreateTempWorkTable(c, "cPsn_Num varchar(20)");
        c.exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES ('A')").arg(m_table));
    }
    // Stores department 01 whatever the person's current one is; for A, now in 02, the department
    // shown tells which of the two a list reads.
    void leave(const QString& person, const QDateTime& begin, const QDateTime& end, const char* type = "Z1") {
        db().exec(
            "INSERT INTO hr_tm_Leave (cPsn_Num, cDepCode, cLeaveType, dBeginDate, dEndDate, nLeaveHours, "
            "vLeaveReason) VALUES (?, '01', ?, ?, ?, 1.5, ' 病 ')",
            {person, QString::fromLatin1(type), platform::bindDateTime(begin), platform::bindDateTime(end)});
    }
    // Flag 1 also marks the swipe as manual, which column 5 of the card list is expected to show;
    // other flags leave the mark at 0.
    void swipe(const QDateTime& t, int flag = 0) {
        db().exec("INSERT INTO hr_tm_OriCardData (cPsn_Num, vCardNo, dDateTime, iFlag, bManual) "
                  "VALUES ('A', 'K1', ?, ?, ?)",
                  {platform::bindDateTime(t), flag, flag == 1 ? 1 : 0});
    }
    static QStringList column(const RefList& l, int c) {
        QStringList out;
        for (const QStringList& r : l.rows)
            out << r[c];
        return out;
    }
    QString m_table;
};

} // namespace

TEST_F(DutyRefTest, BusinessRecordsTouchingTheSpan) {
    const QDate after = kLast.addDays(1);
    // An interval is listed when it begins no later than the midnight after the last day and ends
    // no earlier than the first midnight. A begin at 2026-03-13 00:00:00 is listed, one at
    // 00:00:01 is not.
    struct Case {
        QDateTime begin, end;
        bool listed;
    } cases[] = {
        {at(after, 0), at(after, 8), true},                         // begins at midnight after the last day
        {at(after, 0, 0, 1), at(after, 8), false},                  // a second later
        {at(kFirst.addDays(-5), 8), at(after.addDays(3), 8), true}, // covers the span
        {at(kFirst.addDays(-2), 8), at(kFirst.addDays(-1), 23, 59, 59),
         false},                                          // ends before the first midnight
        {at(kFirst.addDays(-2), 8), at(kFirst, 0), true}, // ends at the first midnight
        {at(kFirst, 9), at(kFirst, 17), true},
    };
    for (const Case& c : cases)
        leave("A", c.begin, c.end);
    // Both rows reuse the times of the last case, so a leak of either would repeat 2026-03-10
    // 09:00:00 and break the comparison.
    leave("B", at(kFirst, 9), at(kFirst, 17));       // not chosen
    leave("A", at(kFirst, 9), at(kFirst, 17), "Z9"); // no such type
    QStringList expected;
    // A begin at midnight is expected as a bare date, others with their time. Year-first text
    // sorts by time, so the order becomes 03-05, 03-08, 03-10, 03-13.
    for (const Case& c : cases)
        if (c.listed)
            expected << c.begin.toString(c.begin.time() == QTime(0, 0) ? "yyyy-MM-dd"
                                                                       : "yyyy-MM-dd hh:mm:ss");
    expected.sort();
    const RefList l = GetLeaveData(db(), m_table, kFirst, kLast);
    ASSERT_TRUE(l.message.isEmpty());
    EXPECT_EQ(column(l, 3), expected);
    ASSERT_FALSE(l.rows.empty());
    EXPECT_EQ(l.rows[0].mid(0, 3), QStringList({"A", "甲", "总部"})); // the record's department
    EXPECT_EQ(l.rows[0][6], "1.5000");
    EXPECT_EQ(l.rows[0][7], "病");
    EXPECT_EQ(l.columns[6].width, 0); // filled, not shown

    // The same rule for trips, vacation and rest.
    for (const Case& c : cases) {
        const QVariantList v{platform::bindDateTime(c.begin), platform::bindDateTime(c.end)};
        db().exec(
            "INSERT INTO hr_tm_Errand (cPsn_Num, cDepCode, cErrandType, dBeginDate, dEndDate, nErrandDates) "
            "VALUES ('A', '01', 'Z1', ?, ?, 1.5)",
            v);
        db().exec("INSERT INTO hr_tm_Vac (cPsn_Num, cDepCode, cVacType, dBeginDate, dEndDate, nVacDays) "
                  "VALUES ('A', '01', 'Z1', ?, ?, 1.5)",
                  v);
        db().exec("INSERT INTO hr_tm_OverTimeToRest (cPsn_Num, dBeginDate, dEndDate, nOTtoRest) VALUES ('A', "
                  "?, ?, 1.5)",
                  v);
    }
    const RefList trips = GetErrandData(db(), m_table, kFirst, kLast);
    const RefList vac = GetVacData(db(), m_table, kFirst, kLast);
    const RefList rest = GetOverTimeToRestData(db(), m_table, kFirst, kLast);
    EXPECT_EQ(column(trips, 3), expected);
    EXPECT_EQ(column(vac, 4), expected);
    EXPECT_EQ(column(rest, 3), expected);
    EXPECT_EQ(column(vac, 3).front(), "2026"); // the begin date's year
    // cases[2] begins earliest, on 2026-03-05, so it is the first row.
    EXPECT_EQ(column(vac, 3)[0], QString::number(cases[2].begin.date().year()));
    EXPECT_EQ(rest.rows[0][2], "工厂"); // rest shows the person's current department
    EXPECT_EQ(rest.rows[0][5], "1.5000");
}

TEST_F(DutyRefTest, SwipesScheduleAndOvertime) {
    swipe(at(kFirst, 0));           // the first midnight: listed
    swipe(at(kFirst, 8), 9);        // voided: never
    swipe(at(kFirst, 9), 1);        // another flag: listed, entered by hand
    // A leave that begins at this same moment is listed; a swipe belongs to the next day.
    swipe(at(kLast.addDays(1), 0)); // midnight after the last day: not
    const RefList cards = GetCardData(db(), m_table, kFirst, kLast);
    EXPECT_EQ(column(cards, 4), QStringList({"2026-03-10 00:00:00", "2026-03-10 09:00:00"}));
    EXPECT_EQ(column(cards, 5), QStringList({"否", "是"}));
    EXPECT_EQ(cards.rows[0][3], "K1");
    EXPECT_EQ(cards.rows[0][2], "工厂");

    // The seven values fill the placeholders in row order. Rows on 03-10, 03-11 and 03-12 lie in
    // the span; 03-09 and 03-13 lie one day outside it on either side.
    db().exec(
        "INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode, cDepCode, dOldDutyDate, cOldBcCode, "
        "vChangeResonse) VALUES ('A', ?, 'Z1', '01', ?, 'Z2', ' 换班 '), ('A', ?, 'Z1', '01', ?, NULL, "
        "NULL), "
        "('A', ?, 'Z1', '01', NULL, NULL, NULL), ('A', ?, 'Z9', '01', NULL, NULL, NULL), "
        "('A', ?, 'Z1', '01', NULL, NULL, NULL)",
        {platform::bindDate(kFirst), platform::bindDate(QDate(2026, 3, 1)),
         platform::bindDate(kFirst.addDays(1)), platform::bindDate(QDate(1900, 1, 1)),
         platform::bindDate(kLast), platform::bindDate(kLast.addDays(-3)),
         platform::bindDate(kLast.addDays(1))});
    const RefList plan = GetClassChangeData(db(), m_table, kFirst, kLast);
    EXPECT_EQ(column(plan, 4), QStringList({"2026-03-10", "2026-03-11", "2026-03-12"}));
    EXPECT_EQ(column(plan, 6), QStringList({"2026-03-01", "", ""})); // 1900-01-01 shows empty
    EXPECT_EQ(column(plan, 7), QStringList({"晚班", "", ""}));
    EXPECT_EQ(column(plan, 8), QStringList({"换班", "", ""}));
    EXPECT_EQ(plan.fixedCols, 5);

    // The Z9 row falls inside the span but its type is unknown, and the last row is a day late, so
    // two of the four remain.
    db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nOverTimeHours, "
              "dDutyTime, bOverDate, dOffTime, bOverDate2) VALUES "
              "('A', ?, 'Z1', 1, 1.5, NULL, 0, NULL, 0), ('A', ?, 'Z1', 2, 2, '22:00:00', 0, '02:00:00', 1), "
              "('A', ?, 'Z9', 2, 2, '22:00:00', 0, '02:00:00', 1), ('A', ?, 'Z1', 1, 3, NULL, 0, NULL, 0)",
              {platform::bindDate(kFirst), platform::bindDate(kLast), platform::bindDate(kLast),
               platform::bindDate(kLast.addDays(1))});
    const RefList ot = GetOverTimeData(db(), m_table, kFirst, kLast);
    ASSERT_EQ(ot.rows.size(), 2u);
    EXPECT_EQ(ot.rows[0].mid(3, 5), QStringList({"2026-03-10", "", "", "平时加班", "1.50"}));
    // The second row starts at 22:00 on 03-12 with bOverDate 0 and ends at 02:00 with bOverDate2
    // 1, which moves the end to 03-13.
    EXPECT_EQ(ot.rows[1].mid(4, 2), QStringList({"2026-03-12 22:00:00", "2026-03-13 02:00:00"}));

    // The window lists them, swipes first.
    tbmDutyRef w(db(), m_table, kFirst, kLast);
    EXPECT_EQ(w.windowTitle(), "日结果数据参考信息");
    EXPECT_EQ(w.TabsRef->count(), 7);
    EXPECT_EQ(w.TabsRef->currentIndex(), 0);
    EXPECT_EQ(w.grid(0)->Rows(), 3);
    EXPECT_EQ(w.grid(0)->TextMatrix(0, 4), "刷卡时间");
    EXPECT_EQ(w.grid(3)->TextMatrix(1, 7), "1.50");
    EXPECT_EQ(w.grid(2)->Rows(), 2); // no leave: header and one empty row
    EXPECT_TRUE(m_msg.shown().empty());
}
