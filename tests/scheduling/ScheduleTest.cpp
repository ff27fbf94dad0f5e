/*
 * Checks the scheduling rules twice over: overlap of shift windows on rows held in memory, then
 * the store functions on a seeded test database. The database fixture stores the same shift
 * classes the in-memory cases use, so a window worked out for one holds for the other. Store tests
 * insert persons, day rows, rest dates or overtime, put the persons to examine into a person
 * table, and pass its name to the function under test. Message boxes are answered from a queue
 * filled beforehand, and the prompts shown are compared afterwards. The edition and the loaded
 * column defaults outlive a call, so tests that change them put them back. The last test applies
 * the overlap check to a generated demo month.
 */
#include "platform/data/DateBinding.h"
#include "platform/data/DemoAccount.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "scheduling/ScheduleConflicts.h"
#include "scheduling/ScheduleStore.h"
#include "shifts/ShiftStore.h"
#include "support/KorvaFixture.h"
#include "support/OtherClerk.h"

using namespace korva::scheduling;
using korva::platform::bindDate;
using korva::shifts::ShiftClass;
using korva::shifts::ShiftPeriod;

namespace {

QTime t(const char* s) {
    return korva::shifts::ParseTimeText(QLatin1String(s));
}

// The offsets count days from the date of the schedule row: -1 is the day before, 0 the date
// itself, 1 the day after. The swipe bounds have no offset of their own here, so their day follows
// from the on and off offsets: with on 22:00 at -1, a swipe begin of 20:00 falls on the evening
// before.
ShiftPeriod period(const char* on, int onOff, const char* off, int offOff, const char* begin, const char* end) {
    ShiftPeriod p;
    p.onTime = t(on);
    p.onOffset = onOff;
    p.offTime = t(off);
    p.offOffset = offOff;
    p.swipeBegin = t(begin);
    p.swipeEnd = t(end);
    return p;
}

// Shift classes of the overlap cases: D day 07:00-20:00; E evening before 20:00 to 08:00 of the
// date; F the same from one second later; N night 21:00 to 08:00 of the day after.
ShiftMap testShifts() {
    ShiftMap m;
    // Takes the periods by value, so it can number them from 1 in list order before they are
    // copied into the class. Numbering after the copy would leave the stored periods without their
    // order.
    auto add = [&](const char* code, std::vector<ShiftPeriod> periods) {
        ShiftClass s;
        s.code = QLatin1String(code);
        for (int i = 0; i < int(periods.size()); ++i)
            periods[i].order = i + 1;
        s.periods = periods;
        m.insert(s.code, s);
    };
    add("D1", {period("08:00:00", 0, "17:00:00", 0, "07:00:00", "20:00:00")});
    add("E1", {period("22:00:00", -1, "06:00:00", 0, "20:00:00", "08:00:00")});
    add("F1", {period("22:00:00", -1, "06:00:00", 0, "20:00:01", "08:00:00")});
    add("N1", {period("22:00:00", 0, "06:00:00", 1, "21:00:00", "08:00:00")});
    // The rest class has no periods and so no window that could meet another one.
    add("_A", {});
    return m;
}

// A fixed date keeps expected texts constant. The days around it stay within March, so month ends
// play no part in the cases that use it.
const QDate kDay(2026, 3, 10);

} // namespace

// Each case gives the days and shifts of one person and says whether that person must be reported.
// All cases go through the same call, with no database involved.
TEST(ScheduleOverlap, Cases) {
    struct Row {
        int day; // days after kDay
        const char* code;
    };
    // Windows are closed at both ends. D1 on day 0 ends at 20:00:00 and E1 of day 1 begins at
    // 20:00:00 on day 0, so they share a second and conflict; F1 begins at 20:00:01 and does not.
    // N1 of day 0 runs to 08:00 on day 1, where D1 has already begun at 07:00, while a second N1
    // begins only at 21:00.
    struct Case {
        const char* name;
        std::vector<Row> rows;
        bool conflict;
    } cases[] = {
        {"touching bounds", {{0, "D1"}, {1, "E1"}}, true},
        {"one second apart", {{0, "D1"}, {1, "F1"}}, false},
        {"night shift across midnight then a day shift", {{0, "N1"}, {1, "D1"}}, true},
        {"night shifts in a row", {{0, "N1"}, {1, "N1"}, {2, "N1"}}, false},
        {"day shifts in a row", {{0, "D1"}, {1, "D1"}}, false},
        {"rest rows never conflict", {{0, "N1"}, {1, "_A"}, {2, "D1"}}, false},
        {"two rows on one date", {{0, "D1"}, {0, "D1"}}, true},
        {"unknown shift has no window", {{0, "N1"}, {1, "ZZ"}}, false},
    };
    const ShiftMap shifts = testShifts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DayRow> rows;
        // Gives each row its own key. In the case with two rows on one date, person, date and code
        // are equal, so the key is all that tells the rows apart.
        qint64 key = 0;
        for (const Row& r : c.rows)
            rows.push_back({++key, "000001", kDay.addDays(r.day), QLatin1String(r.code)});
        rows.push_back({++key, "000002", kDay, "D1"}); // another person is never compared
        // The range reaches well past the rows on both sides, so the result depends on the windows
        // alone and not on where the range is cut.
        const QStringList found = OverlappingPersons(rows, shifts, kDay.addDays(-5), kDay.addDays(10));
        EXPECT_EQ(found, c.conflict ? QStringList{"000001"} : QStringList{});
    }
}

// Seeds the shifts, rest types, rule and teams that the store tests build on; persons and day rows
// are left to each test.
class ScheduleStoreTest : public korva::test::KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // A fatal assertion in the base set-up only returns from that function. Without this test
        // the inserts below would go on after a failed set-up.
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO hr_tm_DutyType (cCode, vName) VALUES ('01', '常规')");
        // The loop variable is the shift class itself, not an iterator.
        for (auto it : testShifts()) {
            // The rest class gets no row in the shift tables, yet day rows may still carry its
            // code, as the rest day tests expect.
            if (it.isRest())
                continue;
            c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, cCode, ManHours) VALUES (?, ?, '01', 8)",
                   {it.code, it.code + "班"});
            // Both bOverDate columns take the signed day offset, not a yes or no: E1 stores -1 in
            // the first and N1 stores 1 in the second.
            for (const ShiftPeriod& p : it.periods)
                c.exec("INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
                       "dBeginTime, dEndTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       {it.code, p.order, korva::shifts::TimeText(p.onTime), p.onOffset,
                        korva::shifts::TimeText(p.offTime), p.offOffset, korva::shifts::TimeText(p.swipeBegin),
                        korva::shifts::TimeText(p.swipeEnd)});
        }
        // A shift of three periods.
        c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, cCode, ManHours) VALUES ('T3', '三段', '01', 8)");
        // The periods go in as 3, 1, 2, so a reader that relied on insertion order instead of
        // iOrder would fail. The third lies wholly after midnight, which makes the window of the
        // shift run from 07:00 to 03:00 of the next day.
        c.exec("INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
               "dBeginTime, dEndTime) VALUES ('T3', 3, '00:30:00', 1, '02:00:00', 1, '00:00:00', '03:00:00'), "
               "('T3', 1, '08:00:00', 0, '12:00:00', 0, '07:00:00', '12:30:00'), "
               "('T3', 2, '20:00:00', 0, '23:00:00', 0, '19:00:00', '23:30:00')");
        // The two types differ so that a rest date shows where it came from: R1 is reached through
        // rule 01, R2 through team 01. Team 02 exists but has an empty rest type, which is a
        // different case from having no team.
        c.exec("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('R1', '规则休'), ('R2', '班组休')");
        c.exec("INSERT INTO hr_tm_Rule (cCode, vName, cRestType) VALUES ('01', '规则一', 'R1')");
        c.exec("INSERT INTO hr_tm_DutyClass (cCode, vName, vDefaultBc, iShiftCycle, cRestType) VALUES "
               "('01', '班组一', 'D1', 1, 'R2'), ('02', '无休班组', 'D1', 1, '')");
        // Drops whatever was recorded so far, so that the prompts a test compares are its own.
        m_msg.clear();
    }
    // Rule and team are variants so that a test can store NULL, a blank text or an unknown code,
    // three inputs the rest day rules have to cope with.
    void person(const QString& code, const QVariant& rule, const QVariant& team) {
        db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rCheckInFlag, bTakeTm, rtbmRule, "
                  "cDutyClass) VALUES (?, ?, '01', 1, 1, ?, ?)",
                  {code, "人" + code, rule, team});
    }
    // Writes the row directly, without an overlap check, which is how the tests get conflicting
    // rows into the table.
    void day(const QString& psn, const QDate& d, const QString& code) {
        db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, bManual) VALUES (?, ?, ?, "
                  "?, 1)",
                  {psn, "人" + psn, bindDate(d), code});
    }
    void restDay(const QString& type, const QDate& d) {
        db().exec("INSERT INTO hr_tm_RestDay (cCode, dRestDate, vRestName) VALUES (?, ?, '休')", {type, bindDate(d)});
    }
    // "person date code" lines of the rows, in order.
    QStringList rows(const QString& where = "1=1") {
        // The condition is pasted into the statement as it stands, so pass only fixed SQL text. A
        // line looks like "000001 05-03 _A"; the year is left out.
        QStringList out;
        // The result set is named in the loop's initializer so that it lives as long as the loop.
        // Calling rows() on the temporary directly could leave the loop reading from a destroyed
        // object.
        for (const auto rs = db().query("SELECT cPsn_Num, dDutyDate, cDutyCode FROM hr_tm_DayResult WHERE " + where +
                                        " ORDER BY cPsn_Num, dDutyDate"); const auto& r : rs.rows())
            out << r[0].toString() + " " + korva::platform::dateFromDb(r[1]).toString("MM-dd") + " " +
                       r[2].toString();
        return out;
    }
    // Returns the name of the table, which the checks take as an argument and which tests also
    // paste into their own SQL.
    QString personsTable(const QStringList& persons) { return MakePersonsTable(db(), persons); }
};

TEST_F(ScheduleStoreTest, LookupsAndShiftTimes) {
    day("000001", kDay, "N1");
    day("000002", kDay, "T3");
    auto& c = db();
    EXPECT_TRUE(HasDayResult(c, "000001", kDay));
    EXPECT_FALSE(HasDayResult(c, " 000001 ", kDay)); // a code is a key as stored: another person
    EXPECT_FALSE(HasDayResult(c, "000001", kDay.addDays(1)));
    EXPECT_EQ(GetPsnDutyCode(c, "000001", kDay), "N1");
    // A date without a row gives an empty code, and so does an empty person code below; neither is
    // an error.
    EXPECT_EQ(GetPsnDutyCode(c, "000001", kDay.addDays(1)), "");
    EXPECT_EQ(GetPsnDutyCode(c, "", kDay), "");
    // The start is the swipe begin, 21:00, not the duty time of 22:00. The end below is likewise
    // 08:00 of the next day, not 06:00.
    EXPECT_EQ(GetDutyStartTime(c, "000001", kDay), "2026-03-10 21:00:00");
    EXPECT_EQ(GetDutyEndTime(c, "000001", kDay), "2026-03-11 08:00:00");
    // Several periods: the union window.
    EXPECT_EQ(GetDutyStartTime(c, "000002", kDay), "2026-03-10 07:00:00");
    EXPECT_EQ(GetDutyEndTime(c, "000002", kDay), "2026-03-11 03:00:00");
    EXPECT_EQ(GetDutyStartTime(c, "000003", kDay), "0");
    EXPECT_EQ(GetDutyEndTime(c, "000001", kDay.addDays(2)), "0");
    day("000003", kDay, "_A");
    // A rest row has no window and gives "0", the same answer as no row at all, so callers cannot
    // tell the two apart by this value.
    EXPECT_EQ(GetDutyStartTime(c, "000003", kDay), "0");
    EXPECT_EQ(m_msg.prompts(), QStringList{});
}

// The result is always six values here, an on and an off time for up to three periods. They are
// duty times, not swipe bounds, each already moved to its own date.
TEST_F(ScheduleStoreTest, DutyPeriodValuesForZeroToThreePeriods) {
    db().exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, cCode) VALUES ('Z0', '无时段', '01')");
    db().exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, cCode) VALUES ('P2', '两段', '01')");
    // Stored second period first, and the first period begins on the day before, so both the
    // sorting by iOrder and the negative offset are exercised.
    db().exec("INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
              "dBeginTime, dEndTime) VALUES ('P2', 2, '13:00:00', 0, '17:00:00', 0, '12:40:00', '18:00:00'), "
              "('P2', 1, '22:00:00', -1, '12:00:00', 0, '21:00:00', '12:30:00')");
    // Keeps null and empty text apart, as Null and ''. That is the only difference between the
    // editions in the values compared below.
    auto text = [](const QVariantList& v) {
        QStringList out;
        for (const QVariant& x : v)
            out << (x.isNull() ? QStringLiteral("Null") : "'" + x.toString() + "'");
        return out.join(',').toStdString();
    };
    // On the last day of the year an offset of 1 must carry into the next year: N1 ends on
    // 2027-01-01.
    const QDate d(2026, 12, 31);
    EXPECT_EQ(text(BuildDutyPeriodValues(db(), d, "Z0")), "Null,Null,Null,Null,Null,Null");
    EXPECT_EQ(text(BuildDutyPeriodValues(db(), d, "N1")),
              "'2026-12-31 22:00:00','2027-01-01 06:00:00',Null,Null,Null,Null");
    EXPECT_EQ(text(BuildDutyPeriodValues(db(), d, "P2")),
              "'2026-12-30 22:00:00','2026-12-31 12:00:00','2026-12-31 13:00:00','2026-12-31 17:00:00',Null,Null");
    EXPECT_EQ(text(BuildDutyPeriodValues(db(), d, "T3")),
              "'2026-12-31 08:00:00','2026-12-31 12:00:00','2026-12-31 20:00:00','2026-12-31 23:00:00',"
              "'2027-01-01 00:30:00','2027-01-01 02:00:00'");
    // This edition fills the places of missing periods with empty texts where the other one gives
    // nulls.
    korva::platform::setEdition(korva::platform::Edition::Classic);
    EXPECT_EQ(text(BuildDutyPeriodValues(db(), d, "N1")),
              "'2026-12-31 22:00:00','2027-01-01 06:00:00','','','',''");
    korva::platform::setEdition(korva::platform::Edition::Korva);
}

// Each rest type gets one date of its own within the range, so the date a person receives tells
// which type was chosen.
TEST_F(ScheduleStoreTest, RestDaysByTeamThenRuleThenDefault) {
    const QDate d1(2026, 5, 1), d2(2026, 5, 2), d3(2026, 5, 3);
    restDay("00", d1);
    restDay("R1", d2);
    restDay("R2", d3);
    restDay("R2", QDate(2026, 6, 1)); // outside the range
    person("000001", "01", "01");           // team type R2
    person("000002", "01", QVariant());     // rule type R1
    person("000003", QVariant(), QVariant()); // rule '00': type 00
    person("000004", "01", "02");           // a team without rest type: none
    person("000005", "99", "99");           // unknown rule and team: rule '00'
    person("000006", "  ", "  ");           // blanks count as none
    // Clears existing entries for the two columns first, so that the values inserted next are the
    // only ones to load.
    db().exec("DELETE FROM hr_sys_itemdict WHERE citemcode IN ('nstatus2', 'vChangeResonse')");
    // The stored default is itself a quoted SQL literal. After the insert's own quoting is undone
    // the column holds 'it''s; --' with its quotes, and loading must turn that into the plain text
    // it's; -- that is expected below.
    db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vdefault, bsysflag) VALUES "
              "('hr_tm_dayresult', 'nstatus2', '3', 1), ('hr_tm_dayresult', 'vChangeResonse', "
              "'''it''''s; --''', 1)");
    // Must run after the dictionary rows are in place and before the rest days are added:
    // AddRestDays is not handed the defaults but takes them from what was loaded last.
    const DayDefaults defaults = LoadDayResultDefaults(db());
    EXPECT_EQ(defaults.items, (QStringList{"nstatus2", "vChangeResonse"}));
    const QString table = personsTable({"000001", "000002", "000003", "000004", "000005", "000006"});
    db().exec("UPDATE " + table + " SET cPsn_Name = 'n', cDepCode = '01'");
    ASSERT_TRUE(AddRestDays(db(), table, d1, QDate(2026, 5, 31)));
    // Person 000001 could get 05-02 through the rule but gets 05-03, because the team comes first.
    // Person 000004 is missing: a team with an empty rest type ends the search and does not fall
    // back to the rule.
    EXPECT_EQ(rows(), (QStringList{"000001 05-03 _A", "000002 05-02 _A", "000003 05-01 _A", "000005 05-01 _A",
                                   "000006 05-01 _A"}));
    // The defaults went in as values, not as SQL.
    EXPECT_EQ(db().scalar("SELECT nstatus2 FROM hr_tm_DayResult WHERE cPsn_Num = '000001'").toInt(), 3);
    EXPECT_EQ(db().scalar("SELECT vChangeResonse FROM hr_tm_DayResult WHERE cPsn_Num = '000001'").toString(),
              "it's; --");
    EXPECT_EQ(m_msg.prompts(), QStringList{});

    // A rest date that already holds a row fails, and says so: the caller rolls back.
    EXPECT_FALSE(AddRestDays(db(), table, d1, d1));
    // The repeated day is 05-01, which 000003, 000005 and 000006 already hold from the first call.
    EXPECT_EQ(m_msg.prompts(), QStringList{"增加排休失败，请重试！"});
    // The defaults are module state: leave none for the next tests.
    db().exec("DELETE FROM hr_sys_itemdict WHERE citemcode IN ('nstatus2', 'vChangeResonse')");
    // Loading again after the delete replaces the two values kept in the module.
    LoadDayResultDefaults(db());
}

// A code that differs from another person's only by a trailing blank is another person: the
// person table and the rest days written through it keep the code, and its own rule.
TEST_F(ScheduleStoreTest, RestDaysOfAPaddedCodeAreItsOwn) {
    const QDate d1(2026, 5, 1), d2(2026, 5, 2);
    restDay("00", d1);
    restDay("R1", d2);
    person("000001", "01", QVariant());        // rule type R1
    person("000001 ", QVariant(), QVariant()); // rule '00'
    // Only the padded code is entered. A match that ignored the trailing blank would find the rule
    // of 000001 and rest on 05-02 instead of 05-01.
    const QString table = personsTable({"000001 "});
    EXPECT_EQ(db().scalar("SELECT cpsn_num FROM " + table).toString(), "000001 ");
    ASSERT_TRUE(AddRestDays(db(), table, d1, QDate(2026, 5, 31)));
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_DayResult WHERE cPsn_Num = '000001'").toInt(), 0);
    // Two blanks stand before the date: one belongs to the code, the other is the separator.
    EXPECT_EQ(rows("cPsn_Num = '000001 '"), QStringList{"000001  05-01 _A"});
}

TEST_F(ScheduleStoreTest, OverlapCheckOverTheWholeRangeAndItsMargins) {
    for (const char* p : {"000001", "000002", "000003", "000004"})
        person(p, QVariant(), QVariant());
    const QDate from(2026, 3, 1), to(2026, 3, 20);
    // 000001: a night shift then a day shift in the middle of a long range.
    day("000001", QDate(2026, 3, 10), "N1");
    day("000001", QDate(2026, 3, 11), "D1");
    // 000002: a row at from - 5 meeting a row at from - 6.
    day("000002", from.addDays(-6), "N1");
    day("000002", from.addDays(-5), "D1");
    // 000003: both rows at from - 6 and from - 7: never tested.
    day("000003", from.addDays(-7), "N1");
    day("000003", from.addDays(-6), "D1");
    // 000004: clean.
    day("000004", QDate(2026, 3, 10), "D1");
    day("000004", QDate(2026, 3, 11), "N1");
    const QString table = personsTable({"000001", "000002", "000003", "000004"});
    QStringList found;
    // The check returns false for a conflict and, if given a list, names the persons in it.
    EXPECT_FALSE(CheckShiftOverlap(db(), table, from, to, &found));
    EXPECT_EQ(found, (QStringList{"000001", "000002"}));
    EXPECT_FALSE(CheckShiftOverlapRange(db(), table, from, to)); // the middle counts too
    // Both persons pass for different reasons: the conflict of 000003 lies before the margin, and
    // the shifts of 000004 do not meet, since D1 ends at 20:00 on the 10th and N1 begins at 21:00
    // on the 11th.
    EXPECT_TRUE(CheckShiftOverlapRange(db(), personsTable({"000003", "000004"}), from, to));
    // The conflict of 10 and 11 March is still found from the 14th, three to four days later. From
    // the 20th, in the next call, it is nine to ten days back and no longer counts.
    EXPECT_FALSE(CheckShiftOverlapPersons(db(), {"000001"}, QDate(2026, 3, 14)));
    EXPECT_TRUE(CheckShiftOverlapPersons(db(), {"000001", "000004"}, QDate(2026, 3, 20)));
    EXPECT_TRUE(CheckShiftOverlapPersons(db(), {"000004"}, QDate(2026, 3, 10)));

    // Classic: rows of the range against the day before and after only.
    korva::platform::setEdition(korva::platform::Edition::Classic);
    // Emptied so that the next comparison sees only what the second call reports.
    found.clear();
    EXPECT_FALSE(CheckShiftOverlap(db(), table, from, to, &found));
    EXPECT_EQ(found, QStringList{"000001"});
    korva::platform::setEdition(korva::platform::Edition::Korva);

    // A failed read is a conflict.
    EXPECT_FALSE(CheckShiftOverlap(db(), "no_such_table", from, to));
}

// Adds overtime rows and the expected question to the seeded schedule data. The overtime belongs
// to person 000001, so a test has to create that person and list it in its person table.
class OvertimeQuestionTest : public ScheduleStoreTest {
protected:
    // Overtime of the person on the date with its card window (on/off with swipe begin/end).
    void overtime(int type, const QDate& d, const char* begin, int beginDay, const char* end, int endDay) {
        // Begin and end are each bound twice, as duty times and as swipe bounds, so the card
        // window equals the overtime itself and a test can place its edges to the second.
        db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, dDutyTime, bOverDate, "
                  "dOffTime, bOverDate2, dBeginTime, dEndTime) VALUES ('000001', ?, '01', ?, ?, ?, ?, ?, ?, ?)",
                  {bindDate(d), type, QString(begin), beginDay, QString(end), endDay, QString(begin), QString(end)});
    }
    // Counts the whole table whatever the person, date or type, so a row deleted by mistake shows
    // up as well.
    int overtimeRows() { return scalarOutside("SELECT COUNT(*) FROM hr_tm_OverTimeResult").toInt(); }
    // Yes deletes the overtime of the period, No keeps it at the risk of a time conflict, and
    // Cancel gives up the scheduling. The text is compared in full, line breaks included.
    const QString kQuestion = "检测到排班时期内存在加班数据，是否删除？\n是，将删除该期间加班业务数据！\n"
                              "否，不删除加班业务数据，但可能产生时间冲突！\n取消，将取消本次排班！";
};

TEST_F(OvertimeQuestionTest, SpanBoundsAndComputeTypes) {
    person("000001", QVariant(), QVariant());
    const QString table = personsTable({"000001"});
    const QDate from(2026, 4, 10), to(2026, 4, 12);
    // Types 1 and 6 never ask; type 4 ending exactly at (from - 1) 00:00:01 is outside.
    overtime(1, from, "18:00:00", 0, "20:00:00", 0);
    overtime(6, from, "18:00:00", 0, "20:00:00", 0);
    // Dated 8 April with an end offset of 1, it ends on 9 April at 00:00:01, just where the span
    // begins. Touching does not count here, unlike between two shift windows.
    overtime(4, from.addDays(-2), "20:00:00", 0, "00:00:01", 1);
    EXPECT_TRUE(CheckOvertimeInSchedule(db(), table, from, to, false));
    EXPECT_EQ(m_msg.prompts(), QStringList{});
    overtime(4, from.addDays(-2), "20:00:00", 0, "00:00:02", 1); // one second later: inside
    // The answer has to be queued before the call, because the question is asked and answered
    // inside it.
    m_msg.queueAnswer(korva::platform::MsgCancel);
    EXPECT_FALSE(CheckOvertimeInSchedule(db(), table, from, to, false));
    EXPECT_EQ(m_msg.prompts(), QStringList{kQuestion});
    EXPECT_EQ(m_msg.shown().back().buttons, 35);
    EXPECT_EQ(m_msg.shown().back().title, "考勤休假管理");
    // With the last argument true the check passes without asking although the overtime is still
    // there, and it deletes nothing.
    EXPECT_TRUE(CheckOvertimeInSchedule(db(), table, from, to, true)); // no prompt
    // An empty table name is refused even when no question is to be asked.
    EXPECT_TRUE(CheckOvertimeInSchedule(db(), "", from, to, true) == false);
    // Two rows that never ask and two of type 4 are all still present: neither Cancel nor the
    // silent call removes anything.
    EXPECT_EQ(overtimeRows(), 4);
}

TEST_F(OvertimeQuestionTest, AnswersAndTheWritersTransaction) {
    person("000001", QVariant(), QVariant());
    const QString table = personsTable({"000001"});
    const QDate from(2026, 4, 10), to(2026, 4, 12);
    overtime(1, from, "18:00:00", 0, "20:00:00", 0);
    overtime(2, from, "18:00:00", 0, "20:00:00", 0);
    // On 13 April, one day past the range, and still inside the span: it is one of the two rows
    // that ask, with the type 2 row above.
    overtime(5, to.addDays(1), "18:00:00", 0, "20:00:00", 0);
    overtime(3, to.addDays(3), "18:00:00", 0, "20:00:00", 0); // outside the span

    m_msg.queueAnswer(korva::platform::MsgNo);
    EXPECT_TRUE(CheckOvertimeInSchedule(db(), table, from, to, false));
    EXPECT_EQ(overtimeRows(), 4);

    // A writer asks before its transaction and deletes inside it: Yes, then a rollback keeps the
    // overtime.
    m_msg.queueAnswer(korva::platform::MsgYes);
    // The answer carries the rows to delete, so no transaction is open while the user thinks and
    // the writer can delete them later together with its own changes.
    OvertimeAnswer answer = AskOvertimeInSchedule(db(), table, from, to);
    EXPECT_TRUE(answer.proceed);
    {
        // This guard goes out of scope without a commit, which rolls the delete back.
        korva::platform::TransactionGuard writer(db());
        DeleteAskedOvertime(db(), answer.toDelete);
        // Read on the writer's own connection, inside the transaction, the delete already shows:
        // four rows less the two that asked.
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM hr_tm_OverTimeResult").toInt(), 2);
    }
    EXPECT_EQ(overtimeRows(), 4);

    // Yes, then a writer that commits: only the rows that asked (types 2 to 5 in the span) go.
    m_msg.queueAnswer(korva::platform::MsgYes);
    answer = AskOvertimeInSchedule(db(), table, from, to);
    {
        korva::platform::TransactionGuard writer(db());
        DeleteAskedOvertime(db(), answer.toDelete);
        EXPECT_TRUE(writer.commit());
    }
    // Type 1 stays because it never asks, type 3 because it lies three days after the range.
    EXPECT_EQ(scalarOutside("SELECT COUNT(*) FROM hr_tm_OverTimeResult WHERE iComputeType IN (1, 3)").toInt(), 2);
    EXPECT_EQ(overtimeRows(), 2);
}

// Here the overtime is found through its arrangement, uOverTimeCode, and compute type 1 is no
// protection.
TEST_F(OvertimeQuestionTest, ClassicArrangements) {
    person("000001", QVariant(), QVariant());
    const QString table = personsTable({"000001"});
    const QDate from(2026, 4, 10), to(2026, 4, 12);
    // Arrangement 7 falls on 13 April, the day after the range, and 8 on 14 April. Their hours are
    // equal, so only the date decides which one goes.
    db().exec("INSERT INTO hr_tm_OverTime (uOverTimeCode, vOverTimeName, dJbDate) VALUES (7, '周末加班', ?), "
              "(8, '远期加班', ?)",
              {bindDate(to.addDays(1)), bindDate(to.addDays(2))});
    db().exec("INSERT INTO hr_tm_OverTimePeriod (uOverTimeCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
              "dBeginTime, dEndTime) VALUES (7, 1, '09:00:00', 0, '17:00:00', 0, '08:00:00', '18:00:00'), "
              "(8, 1, '09:00:00', 0, '17:00:00', 0, '08:00:00', '18:00:00')");
    db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, iComputeType, uOverTimeCode) VALUES "
              "('000001', ?, 1, 7), ('000001', ?, 1, 8)",
              {bindDate(to.addDays(1)), bindDate(to.addDays(2))});
    korva::platform::setEdition(korva::platform::Edition::Classic);
    m_msg.queueAnswer(korva::platform::MsgYes);
    EXPECT_TRUE(CheckOvertimeInSchedule(db(), table, from, to, false));
    // Put back before the next assertion, since a fatal failure there leaves the test at once and
    // would leave the edition changed.
    korva::platform::setEdition(korva::platform::Edition::Korva);
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown().back().buttons, 67);
    EXPECT_EQ(overtimeRows(), 1); // the arrangement two days after the range stays
    EXPECT_EQ(scalarOutside("SELECT uOverTimeCode FROM hr_tm_OverTimeResult").toInt(), 8);
}

// A range starting the day after a sealed period: overtime dated on the last sealed day lies in
// the span but is frozen, whatever its type and edition; it neither asks nor goes.
TEST_F(OvertimeQuestionTest, NothingDatedInASealedPeriodGoes) {
    person("000001", QVariant(), QVariant());
    const QString table = personsTable({"000001"});
    const QDate from(2026, 4, 10), to(2026, 4, 12), lastSealed = from.addDays(-1);
    // The seal covers 1 to 9 April and the range begins on the 10th, so the day before the range
    // is in the span and frozen at the same time.
    db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
              "('2026', '4', '2026-04-01', '2026-04-09', 1), ('2026', '5', '2026-04-10', '2026-05-09', 0)");
    overtime(3, lastSealed, "18:00:00", 0, "20:00:00", 0);
    overtime(4, lastSealed, "22:00:00", 0, "02:00:00", 1); // runs into the range
    // The cases share one database and run in order. The second adds an open row to the two sealed
    // ones and Yes removes it again, so two are left both times.
    struct Case {
        const char* name;
        int addType; // overtime of this type dated `from` added first; 0 none
        bool asks;
        int left;
    } cases[] = {
        {"only sealed overtime in the span", 0, false, 2},
        {"sealed and open overtime: only the open one goes", 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        if (c.addType)
            overtime(c.addType, from, "18:00:00", 0, "20:00:00", 0);
        // Queued even where no question is expected: a question asked by mistake would be answered
        // Yes and be caught by both the prompt list and the row count.
        m_msg.queueAnswer(korva::platform::MsgYes);
        EXPECT_TRUE(CheckOvertimeInSchedule(db(), table, from, to, false));
        EXPECT_EQ(m_msg.prompts(), c.asks ? QStringList{kQuestion} : QStringList{});
        EXPECT_EQ(overtimeRows(), c.left);
        EXPECT_EQ(scalarOutside("SELECT COUNT(*) FROM hr_tm_OverTimeResult WHERE dJbDate = ?", {bindDate(lastSealed)})
                      .toInt(),
                  2);
    }

    // Classic: an arrangement of the last sealed day, compute type 1, stays too.
    db().exec("INSERT INTO hr_tm_OverTime (uOverTimeCode, vOverTimeName, dJbDate) VALUES (7, '封存日加班', ?)",
              {bindDate(lastSealed)});
    db().exec("INSERT INTO hr_tm_OverTimePeriod (uOverTimeCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
              "dBeginTime, dEndTime) VALUES (7, 1, '09:00:00', 0, '17:00:00', 0, '08:00:00', '18:00:00')");
    db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, iComputeType, uOverTimeCode) VALUES "
              "('000001', ?, 1, 7)",
              {bindDate(lastSealed)});
    m_msg.clear();
    m_msg.queueAnswer(korva::platform::MsgYes);
    korva::platform::setEdition(korva::platform::Edition::Classic);
    EXPECT_TRUE(CheckOvertimeInSchedule(db(), table, from, to, false));
    korva::platform::setEdition(korva::platform::Edition::Korva);
    EXPECT_EQ(m_msg.prompts(), QStringList{});
    // The two sealed rows and the arrangement of the sealed day; the open row went in the second
    // case.
    EXPECT_EQ(overtimeRows(), 3);
}

// The day before the range is sealed by another clerk after the question was answered Yes: the
// writer's delete tests the seal again and keeps the overtime of that day.
TEST_F(OvertimeQuestionTest, ADaySealedAfterTheQuestionKeepsItsOvertime) {
    person("000001", QVariant(), QVariant());
    const QString table = personsTable({"000001"});
    const QDate from(2026, 4, 10), to(2026, 4, 12);
    // Both periods are still open when the question is asked, so the overtime of 9 April is among
    // the rows to delete.
    db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
              "('2026', '4', '2026-04-01', '2026-04-09', 0), ('2026', '5', '2026-04-10', '2026-05-09', 0)");
    overtime(2, from.addDays(-1), "18:00:00", 0, "20:00:00", 0);
    overtime(2, from, "18:00:00", 0, "20:00:00", 0);
    m_msg.queueAnswer(korva::platform::MsgYes);
    const OvertimeAnswer answer = AskOvertimeInSchedule(db(), table, from, to);
    ASSERT_TRUE(answer.proceed);
    // Both rows must be in the answer, or the row kept at the end would prove nothing about the
    // second test of the seal.
    ASSERT_EQ(answer.toDelete.size(), 2u);
    {
        // Seals the April period through a connection of its own, after the answer and before the
        // writer's transaction begins.
        korva::test::OtherClerk sealer(db().connectionString(), [](korva::platform::Connection& o) {
            o.exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '4'");
        });
        ASSERT_TRUE(sealer.ran());
        korva::platform::TransactionGuard writer(db());
        DeleteAskedOvertime(db(), answer.toDelete);
        EXPECT_TRUE(writer.commit());
        EXPECT_TRUE(sealer.finish());
    }
    // Only the row of 10 April is gone, although the answer listed both.
    EXPECT_EQ(overtimeRows(), 1);
    EXPECT_EQ(scalarOutside("SELECT COUNT(*) FROM hr_tm_OverTimeResult WHERE dJbDate = ?",
                            {bindDate(from.addDays(-1))})
                  .toInt(),
              1);
}

// The demo company's month: every attending person scheduled, weekends rest, no overlap.
TEST(DemoSchedule, AMonthOfRotation) {
    // Declared before the connection, so it is destroyed after it and the database outlives its
    // user.
    korva::test::TestDatabase tdb;
    ASSERT_TRUE(tdb.create()) << tdb.error().toStdString();
    korva::platform::Connection c;
    ASSERT_TRUE(c.open(tdb.connectionString()));
    korva::platform::DemoOptions opt;
    opt.persons = 200;
    opt.scheduleMonth = 3;
    QString error;
    ASSERT_TRUE(korva::platform::fillDemoAccount(c, opt, &error)) << error.toStdString();
    // Counts only persons there for the whole month: entered by 1 March and not leaving before the
    // 31st. Each of them must have 31 day rows.
    const int attending = c.scalar("SELECT COUNT(*) FROM hr_hi_person WHERE rCheckInFlag = 1 AND bTakeTm = 1 AND "
                                   "(dLeaveDate IS NULL OR dLeaveDate >= '2026-03-31') AND dEnterUnitDate <= '2026-03-01'")
                              .toInt();
    // Keeps the next check from passing on an almost empty account: with 101 persons it already
    // asks for 3131 rows.
    EXPECT_GT(attending, 100);
    // A lower bound, because persons who were there for only part of the month may have rows too.
    EXPECT_GE(c.scalar("SELECT COUNT(*) FROM hr_tm_DayResult").toInt(), attending * 31);
    // 7 March 2026 is a Saturday, so a row of that day with any other code than rest is an error.
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM hr_tm_DayResult WHERE dDutyDate = '2026-03-07' AND cDutyCode <> '_A'")
                  .toInt(),
              0);
    // 9 March is a Monday, and somebody must be on shift 02 that day.
    EXPECT_GT(c.scalar("SELECT COUNT(*) FROM hr_tm_DayResult WHERE dDutyDate = '2026-03-09' AND cDutyCode = '02'")
                  .toInt(),
              0);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM hr_tm_DayResult r JOIN hr_hi_person p ON p.cPsn_Num = r.cPsn_Num "
                       "WHERE p.bTakeTm = 0")
                  .toInt(),
              0);
    // The persons are taken from the day rows themselves, so the overlap check covers everybody
    // scheduled and not just those counted above.
    QStringList persons;
    for (const auto rs = c.query("SELECT DISTINCT cPsn_Num FROM hr_tm_DayResult"); const auto& r : rs.rows())
        persons << r[0].toString();
    const QString table = MakePersonsTable(c, persons);
    QStringList found;
    EXPECT_TRUE(CheckShiftOverlap(c, table, QDate(2026, 3, 1), QDate(2026, 3, 31), &found)) << found.join(',').toStdString();
}
