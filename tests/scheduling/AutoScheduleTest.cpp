/*
 * Checks automatic scheduling at two levels: the rotation arithmetic and the plan on in-memory
 * data, then the whole run through the team screen against a test database. The screen tests share
 * one fixture, which seeds teams, people and stored rows, opens the screen with everyone selected,
 * scripts the dialogs, triggers the menu entry and reads the day rows back. Answers must be set up
 * before the run, because its dialogs are answered while it is still executing. Between them, the
 * seeded persons cover who is scheduled, who is left out with a reason and who is passed over.
 */
#include "host/PersonPanel.h"
#include "host/PersonPresets.h"
#include "host/PersonSelection.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DateBinding.h"
#include "platform/services/Edition.h"
#include "platform/services/PrintControl.h"
#include "scheduling/AutoRotation.h"
#include "scheduling/AutoScheduleDialogs.h"
#include "scheduling/ScheduleStore.h"
#include "scheduling/tbmTeamManage.h"
#include "support/KorvaFixture.h"
#include "scheduling/ScheduleTestDates.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

using namespace korva;
using namespace korva::scheduling;
using korva::platform::bindDate;

namespace {

// ---- the rotation without a database --------------------------------------------------------------

TEST(AutoRotation, RotationDays) {
    // A rotation lasts shifts times cycle days, and start is a 1-based day in it. With three
    // shifts of two days and start 3, offset 0 is the first day of the second shift, so 02 comes
    // twice, then _A twice, 01 twice and 02 again. A Null or zero cycle counts as one day. With no
    // shifts the length is 0 and each lookup gives an empty string, so joining seven of them
    // leaves six spaces.
    struct Case {
        const char* name;
        const char* defaultBc;
        QVariant cycle;
        int start;
        int days;
        const char* first7;
    } cases[] = {
        {"three shifts of two days from day 3", "01 02 _A ", 2, 3, 6, "02 02 _A _A 01 01 02"},
        {"padded and trimmed alike", "  01 02 _A", 2, 3, 6, "02 02 _A _A 01 01 02"},
        {"one shift, cycle Null", "07 ", QVariant(), 1, 1, "07 07 07 07 07 07 07"},
        {"cycle 0 counts as 1", "01 02", 0, 2, 2, "02 01 02 01 02 01 02"},
        {"the last rotation day", "01 02 03", 1, 3, 3, "03 01 02 03 01 02 03"},
        {"no shifts", "   ", 3, 1, 0, "      "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rotation r = Rotation::parse(QString::fromLatin1(c.defaultBc), c.cycle);
        EXPECT_EQ(r.days(), c.days);
        QStringList got;
        // Seven offsets go past the longest rotation in the table, six days, so the wrap back to
        // the first shift is tested too.
        for (int k = 0; k < 7; ++k)
            got << r.shiftOn(c.start, k);
        EXPECT_EQ(got.join(' '), QString::fromLatin1(c.first7));
    }
}

TEST(AutoRotation, PlanSkipsRestDatesAndNamesWhoIsLeftOut) {
    RotationInput in;
    in.from = d(4, 1);
    in.to = d(4, 7);
    in.teams.insert("T1", {"T1", "R1", Rotation::parse("01 02 _A ", 2)});
    // T3 exists but has no shifts, which must give a different reason from ZZ, a team code that is
    // not in the map. Rules are split the same way: R2 is known but E2 has no default shift, while
    // RX is unknown.
    in.teams.insert("T3", {"T3", "", Rotation::parse("", 1)});
    in.rules = {"00", "R2"};
    in.restDates.insert("R1", {d(4, 3)});
    // Rest dates are keyed by rest type. T1 uses R1, so 4 and 5 April do not affect A1; C1 has no
    // team and uses type 00, so 3 April does not affect C1.
    in.restDates.insert("00", {d(4, 4), d(4, 5)});
    const RotationPerson members[] = {
        {"A1", "甲", "01", "T1", "00", "01", "00"}, {"C1", "丙", "01", "", "00", "01", "00"},
        {"E1", "戊", "01", "ZZ", "00", "01", "00"}, {"E2", "己", "01", "", "R2", "", "00"},
        {"E3", "庚", "01", "", "RX", "", ""},       {"E4", "辛", "01", "T3", "00", "01", "00"},
        {"E5", "壬", "01", "", "", "", ""},
    };
    in.persons.assign(std::begin(members), std::end(members));

    const std::vector<RotationTeam> teams = TeamsToStart(in);
    ASSERT_EQ(teams.size(), 1u); // T3 has no shifts: its member is left out, no start day asked
    EXPECT_EQ(teams.front().code, "T1");

    // T1 is the one team TeamsToStart returned, so it alone needs a start day. Day 3 is the first
    // day of shift 02.
    const RotationPlan plan = PlanRotation(in, {{"T1", 3}});
    QHash<QString, QStringList> byPerson;
    for (const RotationPlan::Row& r : plan.rows)
        byPerson[in.persons[r.person].code] << r.date.toString("d") + ":" + r.dutyCode;
    // The rest date of the team's type is skipped and does not advance the rotation.
    EXPECT_EQ(byPerson.value("A1").join(' '), "1:02 2:02 4:_A 5:_A 6:01 7:01");
    // C1 gets shift 01 on every day except the two rest dates of type 00. The plan holds no rows
    // for rest dates; the _A entries of A1 come from the rotation itself.
    EXPECT_EQ(byPerson.value("C1").join(' '), "1:01 2:01 3:01 6:01 7:01");
    // These are indexes into in.persons, here A1 and C1. The other five must appear in leftOut, in
    // input order, with one reason each.
    EXPECT_EQ(plan.written, std::vector<int>({0, 1}));
    struct Out {
        const char* code;
        const char* reason;
    } outs[] = {{"E1", "班组ZZ不存在"},
                {"E2", "考勤规则R2没有设置默认班次"},
                {"E3", "考勤规则RX不存在"},
                {"E4", "班组T3没有设置默认班次"},
                {"E5", "没有考勤规则"}};
    ASSERT_EQ(plan.leftOut.size(), std::size(outs));
    for (size_t i = 0; i < std::size(outs); ++i) {
        SCOPED_TRACE(outs[i].code);
        EXPECT_EQ(plan.leftOut[i].code, outs[i].code);
        EXPECT_EQ(plan.leftOut[i].reason, QString::fromUtf8(outs[i].reason));
    }
}

// ---- the run on the workbench -----------------------------------------------------------------------

// Shifts with stored windows: 01 day 07:00-19:00, 02 night 19:30-06:30, 03 12:00-22:00, 04 a
// long one 06:00-10:00 next day. T1 rotates "01 02 _A" two days each with rest type R1 (3 April),
// T2 works 03 every day, T3 has no shifts. Rule 00 gives shift 01 with rest type 00 (4 and 5
// April); rule R2 has no default shift. A1, A2 in T1; B1 in T2; C1 none; C4 a blank team code;
// E1 an unknown team, E2 rule R2, E4 team T3; N1 not in service.
class AutoScheduleScreen : public test::KorvaFixture {
protected:
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the database is used.
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '生产部', 1)");
        // Both periods start unsealed; the tests that need a sealed one update bSeal themselves.
        c.exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
               "('2026', '3', ?, ?, 0), ('2026', '4', ?, ?, 0)",
               {bindDate(d(3, 1)), bindDate(d(3, 31)), bindDate(d(4, 1)), bindDate(d(4, 30))});
        // bEndOver 1 puts the end on the next day: 02 ends at 06:30 and 04 at 10:00 the following
        // morning.
        c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, dStartCTime, bStartOver, dEndCTime, bEndOver) "
               "VALUES ('01', '白班', '07:00:00', 0, '19:00:00', 0), ('02', '夜班', '19:30:00', 0, '06:30:00', 1), "
               "('03', '中班', '12:00:00', 0, '22:00:00', 0), ('04', '长班', '06:00:00', 0, '10:00:00', 1)");
        c.exec("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('R1', '班组休息')");
        c.exec("INSERT INTO hr_tm_RestDay (cCode, dRestDate) VALUES ('R1', ?), ('00', ?), ('00', ?)",
               {bindDate(d(4, 3)), bindDate(d(4, 4)), bindDate(d(4, 5))});
        // T1's shift list ends with a space, and T2 has a Null cycle and a Null rest type, so the
        // run also meets these forms as they come from the database.
        c.exec("INSERT INTO hr_tm_DutyClass (cCode, vName, vDefaultBc, iShiftCycle, cRestType) VALUES "
               "('T1', '倒班', '01 02 _A ', 2, 'R1'), ('T2', '中班组', '03', NULL, NULL), ('T3', '空组', '', 1, NULL)");
        c.exec("UPDATE hr_tm_Rule SET cDefaultDuty = '01' WHERE cCode = '00'");
        c.exec("INSERT INTO hr_tm_Rule (cCode, vName, cDefaultDuty, cRestType) VALUES ('R2', '无班次', '', '00')");
        struct P {
            const char *code, *team, *rule, *type;
        } persons[] = {{"A1", "T1", "00", "101"}, {"A2", "T1", "00", "101"}, {"B1", "T2", "00", "101"},
                       {"C1", "", "00", "101"},   {"C4", " ", "00", "101"},  {"E1", "ZZ", "00", "101"},
                       {"E2", "", "R2", "101"},   {"E4", "T3", "00", "101"}, {"N1", "", "00", "20"}};
        std::vector<QVariantList> rows;
        // An empty team in the table is stored as Null, while the single space of C4 is stored as
        // it is, so both ways of having no team are covered. N1 differs from C1 only in its person
        // type, 20.
        for (const P& p : persons)
            rows.push_back({p.code, QStringLiteral("员工") + p.code, "01", p.type, 1, 1,
                            *p.team ? QVariant(QString::fromLatin1(p.team)) : QVariant(QMetaType::fromType<QString>()),
                            p.rule});
        platform::BatchWriter::write(c, "hr_hi_person",
                                     {"cPsn_Num", "cPsn_Name", "cDept_num", "rPersonType", "rCheckInFlag", "bTakeTm",
                                      "cDutyClass", "rtbmRule"},
                                     rows);
        // Stored rows: A1 in the range (overwritten), E1 in the range (kept: E1 is left out).
        c.exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, bManual) VALUES "
               "('A1', '员工A1', ?, '03', 1), ('E1', '员工E1', ?, '03', 1)",
               {bindDate(d(4, 1)), bindDate(d(4, 2))});
    }
    // The screen is destroyed first, before the base fixture is torn down. The edition is set
    // through a free function and outlives the screen, so it is put back for the tests that follow
    // a Classic one.
    void TearDown() override {
        m_screen.reset();
        platform::setEdition(platform::Edition::Korva);
        KorvaFixture::TearDown();
    }
    // Set the edition before calling this, since the person panel has chkAll in one edition and a
    // choice of modes in the other. Clearing m_msg last drops messages from the opening, so
    // prompts() starts with the first question of the run.
    tbmTeamManage& openAll() {
        m_screen = std::make_unique<tbmTeamManage>();
        m_screen->setPrnControl(new platform::ScriptedPrintControl(m_screen.get()));
        m_screen->show();
        if (m_screen->persons()->chkAll)
            m_screen->persons()->chkAll->click(); // classic
        else
            m_screen->persons()->chooseMode(host::PersonMode::All);
        m_screen->persons()->cmdSelAll->click();
        m_msg.clear();
        return *m_screen;
    }
    // Answers the range dialog with the dates and each start-day dialog with the next start
    // (0: Cancel); `during` runs while the first start-day dialog is open.
    void answer(QDate from, QDate to, std::vector<int> starts, std::function<void()> during = {}) {
        m_labels.clear();
        m_offered.clear();
        // The arguments are copied into the handler because it runs after answer() has returned.
        // It is mutable so that it can use up its own copy of starts, one entry for each start-day
        // dialog. Labels and counts go into members, where the test can read them after the run.
        platform::DialogService::setHandler([=, this](QDialog& dlg) mutable {
            if (auto* range = dynamic_cast<tbmTeamAutoSet*>(&dlg)) {
                range->dtpStart->setValue(from);
                range->dtpEnd->setValue(to);
                range->cmdOk->click();
                return range->result();
            }
            // A dialog of another type makes this cast throw std::bad_cast instead of being
            // answered by mistake.
            auto& start = dynamic_cast<tbmTeamAutoStartSet&>(dlg);
            m_labels << start.Label1->text();
            m_offered << start.comStart->count();
            if (during && m_labels.size() == 1)
                during();
            // When starts has run out, further dialogs get start day 1. Start days count from 1
            // and combo entries from 0, so start 3 selects index 2 below.
            const int s = starts.empty() ? 1 : starts.front();
            if (!starts.empty())
                starts.erase(starts.begin());
            if (s == 0) {
                start.cmdCancell->click();
            } else {
                start.comStart->setCurrentIndex(s - 1);
                start.cmdOk->click();
            }
            return start.result();
        });
    }
    // A failed ASSERT_TRUE returns from run() alone; the calling test still goes on to its own
    // checks.
    void run() { ASSERT_TRUE(m_screen->TbrMain()->ClickButtonMenu("Arrange", "mnuAuto")); }
    // "day:code" of the person's rows in April, in date order.
    QString rowsOf(const QString& person) {
        QStringList out;
        // The query does not filter on the month and only the day is printed, so a row of 31 March
        // shows as 31:04 ahead of 1:03.
        const auto rs = db().query("SELECT dDutyDate, cDutyCode, bManual FROM hr_tm_DayResult WHERE cPsn_Num = ? "
                                   "ORDER BY dDutyDate",
                                   {person});
        for (const QVariantList& r : rs.rows())
            out << QString::number(platform::dateFromDb(r[0]).day()) + ":" + r[1].toString().trimmed();
        return out.join(' ');
    }
    int overtime(int type) {
        return db().scalar("SELECT count(*) FROM hr_tm_OverTimeResult WHERE iComputeType = ?", {type}).toInt();
    }

    std::unique_ptr<tbmTeamManage> m_screen;
    QStringList m_labels;
    QList<int> m_offered;
};

TEST_F(AutoScheduleScreen, RotatesTeamsAndDefaultShifts) {
    auto& s = openAll();
    // The start days are used in the order the dialogs open: 3 for T1, then 1 for T2. T3 has no
    // shifts and gets no dialog.
    answer(d(4, 1), d(4, 7), {3, 1});
    m_msg.queueAnswer(platform::MsgYes); // the overwrite question
    run();
    EXPECT_EQ(m_labels, QStringList({"请设置班组T1的开始天：", "请设置班组T2的开始天："}));
    // T1 offers three shifts times two days, 6 start days; T2 has one shift and a Null cycle, so
    // it offers 1.
    EXPECT_EQ(m_offered, QList<int>({6, 1}));
    ASSERT_GE(m_msg.prompts().size(), 2);
    EXPECT_EQ(m_msg.prompts().first(), "自动排班将会覆盖部分人员原来排班信息，是否继续？");
    EXPECT_EQ(m_msg.shown().front().buttons, 36);
    // The closing message names the persons who could not be scheduled. N1 must not be among them:
    // someone out of service is passed over without being reported.
    const QString closing = m_msg.lastPrompt();
    for (const char* p : {"E1", "E2", "E4"})
        EXPECT_TRUE(closing.contains(QLatin1String(p))) << closing.toStdString();
    EXPECT_FALSE(closing.contains("N1"));

    // Unlike the bare plan, the stored result has an _A row on rest dates. For A1 that is 3 April,
    // while 4 and 5 April are _A by rotation; for C1 it is 4 and 5 April. B1's team has no rest
    // type, so B1 works all seven days.
    struct Want {
        const char* person;
        const char* rows;
    } wants[] = {
        {"A1", "1:02 2:02 3:_A 4:_A 5:_A 6:01 7:01"}, // 3 April a rest row of T1's type
        {"A2", "1:02 2:02 3:_A 4:_A 5:_A 6:01 7:01"},
        {"B1", "1:03 2:03 3:03 4:03 5:03 6:03 7:03"},
        {"C1", "1:01 2:01 3:01 4:_A 5:_A 6:01 7:01"},
        {"C4", "1:01 2:01 3:01 4:_A 5:_A 6:01 7:01"}, // a blank team code is no team
        {"E1", "2:03"},                               // left as it was
        {"E2", ""},
        {"E4", ""},
        {"N1", ""}, // not in service
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.person);
        EXPECT_EQ(rowsOf(w.person), QString::fromLatin1(w.rows));
    }
    // A1's stored row was marked manual, so a count of 0 shows that overwriting also resets the
    // mark. E1 is excluded because its untouched row keeps it.
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_DayResult WHERE bManual <> 0 AND cPsn_Num <> 'E1'").toInt(), 0);
    EXPECT_GT(s.SGrdByManual->Rows(), 1); // the matrix was shown again
}

TEST_F(AutoScheduleScreen, CancellingTheSecondStartDayWritesNothing) {
    openAll();
    bool otherWrote = false;
    // The callback runs during T1's dialog, after the overwrite question. If the run held a lock
    // on A1's row by then, this update from a second connection would block or fail. ASSERT_TRUE
    // inside the lambda leaves only the lambda, so otherWrote records that the update completed.
    answer(d(4, 1), d(4, 7), {2, 0}, [&] {
        // Nothing is held while the clerk picks a start day.
        platform::Connection other;
        ASSERT_TRUE(other.open(m_db.connectionString()));
        other.exec("UPDATE hr_tm_DayResult SET cPsn_Name = '甲' WHERE cPsn_Num = 'A1'");
        otherWrote = true;
    });
    m_msg.queueAnswer(platform::MsgYes); // overwrite
    m_msg.queueAnswer(platform::MsgYes); // "确定取消自动排班吗？"
    run();
    EXPECT_TRUE(otherWrote);
    EXPECT_EQ(m_msg.prompts().back(), "确定取消自动排班吗？");
    EXPECT_EQ(m_msg.shown().back().buttons, 292);
    EXPECT_EQ(rowsOf("A1"), "1:03");
    // C1 has no team and needed no start day, yet gets no row either: cancelling for one team
    // drops the whole run.
    EXPECT_EQ(rowsOf("C1"), "");
    EXPECT_EQ(db().scalar("SELECT cPsn_Name FROM hr_tm_DayResult WHERE cPsn_Num = 'A1'").toString(), "甲");

    // No to the overwrite question stops before any start day.
    m_msg.clear();
    answer(d(4, 1), d(4, 7), {1, 1});
    m_msg.queueAnswer(platform::MsgNo);
    run();
    // answer() emptied m_labels, so an empty list shows that this second run opened no start-day
    // dialog.
    EXPECT_TRUE(m_labels.isEmpty());
    EXPECT_EQ(rowsOf("A1"), "1:03");
}

TEST_F(AutoScheduleScreen, APeriodSealedWhileAStartDayIsAskedWritesNothing) {
    openAll();
    // April is still open when the range dialog accepts the dates and is sealed during T1's
    // start-day dialog. The refusal therefore has to come from a check made after the start days
    // are asked.
    answer(d(4, 1), d(4, 7), {3, 1}, [&] {
        platform::Connection other;
        ASSERT_TRUE(other.open(m_db.connectionString()));
        other.exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '4'");
    });
    m_msg.queueAnswer(platform::MsgYes); // overwrite
    run();
    EXPECT_EQ(m_msg.lastPrompt(), "自动排班时间已经封存,无法排班！");
    EXPECT_EQ(rowsOf("A1"), "1:03");
    EXPECT_EQ(rowsOf("C1"), "");
}

TEST_F(AutoScheduleScreen, AConflictRollsBackAndKeepsTheOvertime) {
    openAll();
    auto& c = db();
    // A long shift the day before the range runs into A1's day shift of 1 April (start day 1).
    c.exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode) VALUES ('A1', '员工A1', ?, '04')",
           {bindDate(d(3, 31))});
    c.exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, iComputeType, dDutyTime, bOverDate, dOffTime, "
           "bOverDate2, dBeginTime, dEndTime) VALUES ('C1', ?, 4, '19:00:00', 0, '21:00:00', 0, '18:30:00', "
           "'21:30:00'), ('C1', ?, 1, '19:00:00', 0, '21:00:00', 0, '18:30:00', '21:30:00')",
           {bindDate(d(4, 2)), bindDate(d(4, 2))});
    // Start day 1 gives A1 shift 01 from 07:00 on 1 April, while the stored shift 04 runs until
    // 10:00 that day, an overlap of three hours. Start day 3 would give the night shift from 19:30
    // and no conflict.
    answer(d(4, 1), d(4, 7), {1, 1});
    m_msg.queueAnswer(platform::MsgYes); // overwrite
    m_msg.queueAnswer(platform::MsgYes); // delete the overtime
    run();
    // The conflict is reported after both questions were answered Yes, so the agreed deletion of
    // overtime must be undone as well: type 4 still counts 1 below.
    EXPECT_EQ(m_msg.prompts().size(), 3);
    EXPECT_TRUE(m_msg.prompts()[1].startsWith("检测到排班时期内存在加班数据，是否删除？"));
    EXPECT_EQ(m_msg.lastPrompt(), "排班的班次时间有冲突，排班失败！");
    EXPECT_EQ(rowsOf("A1"), "31:04 1:03");
    EXPECT_EQ(rowsOf("C1"), "");
    EXPECT_EQ(overtime(4), 1);

    // Without the long shift the run goes through: Yes deletes types 2 to 5 only.
    c.exec("DELETE FROM hr_tm_DayResult WHERE dDutyDate = ?", {bindDate(d(3, 31))});
    m_msg.clear();
    answer(d(4, 1), d(4, 7), {1, 1});
    m_msg.queueAnswer(platform::MsgYes);
    m_msg.queueAnswer(platform::MsgYes);
    run();
    // From start day 1, shift 01 falls on 1 and 2 April. The rest date on the 3rd does not use up
    // a rotation day, so 02 follows on the 4th and 5th and _A on the 6th and 7th.
    EXPECT_EQ(rowsOf("A1"), "1:01 2:01 3:_A 4:02 5:02 6:_A 7:_A");
    EXPECT_EQ(overtime(4), 0);
    EXPECT_EQ(overtime(1), 1);
}

// Uses the same range and start days as the Korva run. N1 is now scheduled from rule 00, and rest
// dates leave gaps instead of _A rows: 4 and 5 April for N1, 3 April for A1.
TEST_F(AutoScheduleScreen, TheClassicRunKeepsPersonsOutOfServiceAndWritesNoRestRows) {
    platform::setEdition(platform::Edition::Classic);
    openAll();
    answer(d(4, 1), d(4, 7), {3, 1});
    m_msg.queueAnswer(platform::MsgYes);
    run();
    EXPECT_EQ(m_msg.shown().front().buttons, 4 + 64);
    EXPECT_EQ(rowsOf("N1"), "1:01 2:01 3:01 6:01 7:01");
    EXPECT_EQ(rowsOf("A1"), "1:02 2:02 4:_A 5:_A 6:01 7:01");
}

TEST_F(AutoScheduleScreen, TheRangeDialog) {
    // With only March sealed, the April ranges test length and order alone, and the range from 31
    // March is refused because of a single sealed day.
    db().exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '3'");
    // Both ends count, so adding 98 days gives a range of 99 days, which is accepted, and adding
    // 99 gives 100, which is not. An empty message marks a range that is accepted.
    struct Case {
        const char* name;
        QDate from, to;
        const char* message;
    } cases[] = {
        {"99 days", d(4, 1), d(4, 1).addDays(98), ""},
        {"100 days", d(4, 1), d(4, 1).addDays(99), "开始时间与截止时间之差不能超过99天！"},
        {"one day", d(4, 9), d(4, 9), ""},
        {"start after end", d(4, 9), d(4, 8), "开始时间不能大于截止时间！"},
        {"touching a sealed period", d(3, 31), d(4, 2), "自动排班时间已经封存,无法排班！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted range prompts nothing, so without this lastPrompt() could still return the
        // message of the case before.
        m_msg.clear();
        tbmTeamAutoSet dlg;
        dlg.show();
        dlg.dtpStart->setValue(c.from);
        dlg.dtpEnd->setValue(c.to);
        dlg.cmdOk->click();
        EXPECT_EQ(m_msg.lastPrompt(), QString::fromUtf8(c.message));
        EXPECT_EQ(dlg.blnOkPress, !*c.message);
        EXPECT_EQ(dlg.isVisible(), bool(*c.message)); // refused: the dialog stays open
        if (!*c.message)
            EXPECT_EQ(dlg.strStart, c.from.toString("yyyy/MM/dd"));
    }
}

} // namespace
