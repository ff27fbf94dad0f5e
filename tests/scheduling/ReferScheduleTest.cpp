#include "scheduling/ReferSchedule.h"
#include "host/PersonPanel.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/RefList.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DateBinding.h"
#include "platform/services/Edition.h"
#include "platform/services/PrintControl.h"
#include "scheduling/ReferScheduleDialog.h"
#include "scheduling/ScheduleStore.h"
#include "scheduling/ScheduleTestDates.h"
#include "scheduling/tbmTeamManage.h"
#include "support/KorvaFixture.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

using namespace korva;
using namespace korva::scheduling;
using korva::platform::bindDate;

namespace {

TEST(ReferSchedule, RangeRule) {
    struct Case {
        const char* name;
        QDate start, end;
        const char* message;
    } cases[] = {
        {"one day", d(4, 1), d(4, 1), ""},
        {"367 days", d(1, 1), d(1, 1).addDays(366), ""},
        {"368 days", d(1, 1), d(1, 1).addDays(367), "起始时间与截止时间之间差不能超过366天！"},
        {"start after end", d(4, 2), d(4, 1), "起始时间不能大于截止时间！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReferRangeMessage(c.start, c.end), QString::fromUtf8(c.message));
    }
}

// Departments 01 and 02 share a name, 09 has no row. R1 is the reference person (not in
// service, so the workbench's targets leave it out), with a day shift on 1 April, a rest row on
// 2 April, nothing on 3 April and a day shift on 4 April. A1 and B1 (the two departments of one
// name) and X1 (department 09) are targets with old rows on 3 April; Z1 and Z2 share a name;
// Q1 has an apostrophe in its name. Shift 04 runs from 06:00 to 10:00 next day.
class ReferScheduleFixture : public test::KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '生产部', 1), ('02', '生产部', 1)");
        c.exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES ('2026', '4', ?, ?, 0)",
               {bindDate(d(4, 1)), bindDate(d(4, 30))});
        c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, dStartCTime, bStartOver, dEndCTime, bEndOver) "
               "VALUES ('01', '白班', '07:00:00', 0, '19:00:00', 0), ('04', '长班', '06:00:00', 0, '10:00:00', 1)");
        struct P {
            const char *code, *name, *dept, *type;
        } persons[] = {{"R1", "参照人", "01", "20"}, {"A1", "员工A1", "01", "101"}, {"B1", "员工B1", "02", "101"},
                       {"X1", "员工X1", "09", "101"}, {"Z1", "张三", "01", "20"},    {"Z2", "张三", "02", "20"},
                       {"Q1", "O'Neil", "01", "20"}};
        std::vector<QVariantList> rows;
        for (const P& p : persons)
            rows.push_back({p.code, QString::fromUtf8(p.name), p.dept, p.type, 1, 1, "00"});
        platform::BatchWriter::write(
            c, "hr_hi_person", {"cPsn_Num", "cPsn_Name", "cDept_num", "rPersonType", "rCheckInFlag", "bTakeTm", "rtbmRule"},
            rows);
        c.exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, bManual, p1Start, p1End) "
               "VALUES ('R1', '参照人', ?, '01', 0, ?, ?), ('R1', '参照人', ?, '_A', 0, NULL, NULL), "
               "('R1', '参照人', ?, '01', 0, ?, ?)",
               {bindDate(d(4, 1)), platform::bindDateTime(QDateTime(d(4, 1), QTime(8, 0))),
                platform::bindDateTime(QDateTime(d(4, 1), QTime(17, 0))), bindDate(d(4, 2)), bindDate(d(4, 4)),
                platform::bindDateTime(QDateTime(d(4, 4), QTime(8, 0))),
                platform::bindDateTime(QDateTime(d(4, 4), QTime(17, 0)))});
        c.exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, bManual) VALUES "
               "('A1', '员工A1', ?, '01', 0), ('X1', '员工X1', ?, '01', 0)",
               {bindDate(d(4, 3)), bindDate(d(4, 3))});
    }
    void TearDown() override {
        m_screen.reset();
        platform::DialogService::clearHandler();
        platform::setEdition(platform::Edition::Korva);
        KorvaFixture::TearDown();
    }
    // "day:code:manual:dept:p1Start-hour" of the person's rows, in date order.
    QString rowsOf(const QString& person) {
        QStringList out;
        const auto rs = db().query("SELECT dDutyDate, cDutyCode, bManual, cDepCode, p1Start FROM hr_tm_DayResult "
                                   "WHERE cPsn_Num = ? ORDER BY dDutyDate",
                                   {person});
        for (const QVariantList& r : rs.rows()) {
            const QDateTime p1 = platform::dateTimeFromDb(r[4]);
            out << QStringLiteral("%1:%2:%3:%4:%5")
                       .arg(platform::dateFromDb(r[0]).day())
                       .arg(r[1].toString().trimmed())
                       .arg(r[2].toInt())
                       .arg(r[3].toString().trimmed())
                       .arg(p1.isValid() ? QString::number(p1.time().hour()) : QStringLiteral("-"));
        }
        return out.join(' ');
    }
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
    // Answers the dialog: the typed name, the range, OK. A reference list that opens is cancelled.
    void answer(const QString& name, QDate from, QDate to) {
        platform::DialogService::setHandler([=, this](QDialog& dlg) {
            if (auto* list = dynamic_cast<platform::RefList*>(&dlg)) {
                m_listRows = list->table()->rowCount();
                return int(QDialog::Rejected);
            }
            auto& refer = dynamic_cast<tbmTeamSetByOne&>(dlg);
            refer.txtName->setText(name);
            refer.dtpStart->setValue(from);
            refer.dtpEnd->setValue(to);
            refer.cmdOk->click(); // a refusal leaves it open: the run then ends as on Cancel
            return refer.result();
        });
    }
    void run() { ASSERT_TRUE(m_screen->TbrMain()->ClickButtonMenu("Arrange", "mnuRefer")); }

    std::unique_ptr<tbmTeamManage> m_screen;
    int m_listRows = -1;
};

TEST_F(ReferScheduleFixture, FindReferPerson) {
    struct Case {
        const char* name;
        const char* nameText;
        const char* codeText;
        ReferMatch::Kind kind;
        const char* code;
    } cases[] = {
        {"nothing typed", "  ", "R1", ReferMatch::Empty, ""},
        {"name and code of one person", "参照人", "R1", ReferMatch::Kept, "R1"},
        {"a code in the name box", " R1 ", "", ReferMatch::Found, "R1"},
        {"a unique name", "员工B1", "", ReferMatch::Found, "B1"},
        {"a shared name", "张三", "", ReferMatch::Ambiguous, ""},
        {"an apostrophe is a plain character", "O'Neil", "", ReferMatch::Found, "Q1"},
        {"a quote changes nothing", "x' or '1'='1", "", ReferMatch::NotFound, ""},
        {"nobody", "无名", "", ReferMatch::NotFound, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReferMatch m = FindReferPerson(db(), QString::fromUtf8(c.nameText), QString::fromUtf8(c.codeText));
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.code, QString::fromUtf8(c.code));
    }
}

TEST_F(ReferScheduleFixture, CopiesTheReferenceRowsToEveryTarget) {
    auto& w = openAll();
    answer("参照人", d(4, 1), d(4, 4));
    m_msg.queueAnswer(platform::MsgYes); // overwrite A1's and X1's old rows
    run();
    EXPECT_EQ(m_msg.prompts().value(0), "您排班的结果将会覆盖以前的排班数据，是否继续？");
    // The rest row is copied, the day without a reference row is cleared, the department code
    // is the person's own, also where its name is shared or has no department row.
    EXPECT_EQ(rowsOf("A1"), "1:01:1:01:8 2:_A:1:01:- 4:01:1:01:8");
    EXPECT_EQ(rowsOf("B1"), "1:01:1:02:8 2:_A:1:02:- 4:01:1:02:8");
    EXPECT_EQ(rowsOf("X1"), "3:01:0::-"); // the panel offers no person of an unknown department
    EXPECT_EQ(rowsOf("R1"), "1:01:0::8 2:_A:0::- 4:01:0::8");
    (void)w;
}

TEST_F(ReferScheduleFixture, RefusalsKeepTheDialogOpenAndWriteNothing) {
    openAll();
    struct Case {
        const char* name;
        const char* typed;
        QDate from, to;
        const char* message;
    } cases[] = {
        {"nobody of that name", "无名", d(4, 1), d(4, 4), "参与考勤人员中查无此人！"},
        {"368 days", "参照人", d(4, 1), d(4, 1).addDays(367), "起始时间与截止时间之间差不能超过366天！"},
        {"a shared name, list cancelled", "张三", d(4, 1), d(4, 4), "请选择被参照员工！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        answer(QString::fromUtf8(c.typed), c.from, c.to);
        run();
        EXPECT_EQ(m_msg.lastPrompt(), QString::fromUtf8(c.message));
        EXPECT_EQ(rowsOf("A1"), "3:01:0::-");
    }
    EXPECT_EQ(m_listRows, 2); // the list narrowed to the shared name
}

TEST_F(ReferScheduleFixture, AConflictRollsEverythingBack) {
    openAll();
    // A long shift the day before the range runs into the copied day shift of 1 April.
    db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode) VALUES ('B1', '员工B1', ?, '04')",
              {bindDate(d(3, 31))});
    answer("R1", d(4, 1), d(4, 4));
    m_msg.queueAnswer(platform::MsgYes);
    run();
    EXPECT_TRUE(m_msg.prompts().contains("排班的班次时间有冲突，排班失败！"));
    EXPECT_EQ(rowsOf("A1"), "3:01:0::-");
    EXPECT_EQ(rowsOf("B1"), "31:04:0::-");
}

TEST_F(ReferScheduleFixture, TheClassicEditionKeepsPersonsOutOfService) {
    platform::setEdition(platform::Edition::Classic);
    openAll();
    answer("参照人", d(4, 1), d(4, 4));
    run();
    // R1 is not in service but stays among the targets.
    EXPECT_EQ(m_msg.lastPrompt(), "参照人员包含在要排班的人员之中！");
    EXPECT_EQ(rowsOf("A1"), "3:01:0::-");
}

// A code that differs from another only by a trailing blank names its own person: found, picked
// and copied from as stored. "R1 " stands beside R1; "S2 " has no unpadded namesake.
TEST_F(ReferScheduleFixture, APaddedCodeIsItsOwnReference) {
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm, "
              "rtbmRule) VALUES ('R1 ', '补位人', '01', '20', 1, 1, '00'), ('S2 ', '独补', '01', '20', 1, 1, "
              "'00')");
    db().exec(
        "INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, bManual, p1Start, p1End) "
        "VALUES ('R1 ', '补位人', ?, '01', 0, ?, ?), ('S2 ', '独补', ?, '01', 0, ?, ?)",
        {bindDate(d(4, 1)), platform::bindDateTime(QDateTime(d(4, 1), QTime(9, 0))),
         platform::bindDateTime(QDateTime(d(4, 1), QTime(17, 0))), bindDate(d(4, 4)),
         platform::bindDateTime(QDateTime(d(4, 4), QTime(10, 0))),
         platform::bindDateTime(QDateTime(d(4, 4), QTime(17, 0)))});
    struct Case {
        const char *nameText, *codeText;
        ReferMatch::Kind kind;
        const char* code;
    } cases[] = {
        {"补位人", "", ReferMatch::Found, "R1 "},
        {"补位人", "R1 ", ReferMatch::Kept, "R1 "},
        {"R1 ", "", ReferMatch::Found, "R1 "},
        {"参照人", "R1", ReferMatch::Kept, "R1"},
        {"独补", "S2 ", ReferMatch::Kept, "S2 "},
        {" S2", "", ReferMatch::NotFound, ""}, // trimmed it is "S2", no stored code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.nameText) + "/" + c.codeText);
        const ReferMatch m =
            FindReferPerson(db(), QString::fromUtf8(c.nameText), QString::fromUtf8(c.codeText));
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.code, QString::fromUtf8(c.code));
    }

    openAll();
    answer("补位人", d(4, 1), d(4, 4));
    m_msg.queueAnswer(platform::MsgYes);
    run();
    EXPECT_EQ(rowsOf("A1"), "1:01:1:01:9");

    // Picked from the list.
    platform::DialogService::setHandler([this](QDialog& dlg) {
        if (auto* list = dynamic_cast<platform::RefList*>(&dlg)) {
            for (int r = 0; r < list->table()->rowCount(); ++r)
                if (list->table()->item(r, 0)->text() == "S2 ")
                    list->pickRow(r);
            return list->result();
        }
        auto& refer = dynamic_cast<tbmTeamSetByOne&>(dlg);
        refer.cmdRef->click();
        EXPECT_EQ(refer.txtName->text(), "独补");
        refer.dtpStart->setValue(d(4, 1));
        refer.dtpEnd->setValue(d(4, 4));
        refer.cmdOk->click();
        return refer.result();
    });
    m_msg.clear();
    m_msg.queueAnswer(platform::MsgYes);
    run();
    EXPECT_FALSE(m_msg.prompts().contains("参与考勤人员中查无此人！"));
    EXPECT_EQ(rowsOf("A1"), "4:01:1:01:10");
}

} // namespace
