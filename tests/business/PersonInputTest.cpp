/*
 * Tests the two ways to fill the person box: ParsePersonInput reads typed codes and names,
 * PickPersonsInto opens the reference list. Both put the persons found into a work table and give
 * back their names for the box, so the tests compare the text and the table's codes after each
 * call. Both see only attending persons in the operator's departments. They differ on failure:
 * parsing leaves the table empty, while a cancelled or failed pick leaves the box as it was.
 */
#include "business/PersonInput.h"
#include "UsualDealFixture.h"
#include "host/CommonChecks.h"
#include "platform/controls/RefList.h"
#include "platform/services/MessageBox.h"
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTableWidget>

namespace korva::test {
namespace {

using business::ParsePersonInput;

// Beside the fixture's P1 张三 (01), P2 李四 (02) and P3'% "O'Neil 100%": a namesake P0 张三
// with a lower code in 02, a person outside attendance and one in the reference list's way.
class PersonInputTest : public UsualDealFixture {
protected:
    void SetUp() override {
        UsualDealFixture::SetUp();
        if (HasFatalFailure())
            return;
        db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rCheckInFlag, bTakeTm, vCardNo) "
                  "VALUES "
                  "('P9', '张三', '02', 1, 1, 'C9'), ('P5', '王五', '01', 1, 0, 'C5'), "
                  "('P6', '赵　六', '01', 1, 1, 'C6'), ('P7', '甲，乙', '01', 1, 1, 'C7')");
        m_table = host::CreateTempWorkTable(
            db(), "cPsn_Num varchar(30), cPsn_Name varchar(40), vCardNo varchar(30), "
                  "cDepCode varchar(30)");
        // Stands for an earlier choice, which a parse has to clear whether it succeeds or fails.
        db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num, cPsn_Name) VALUES ('OLD', 'old')").arg(m_table));
    }
    QStringList tableRows() {
        QStringList out;
        const auto rs = db().query(
            QStringLiteral("SELECT cPsn_Num, cPsn_Name, vCardNo, cDepCode FROM %1 ORDER BY cPsn_Num")
                .arg(m_table));
        for (const auto& r : rs.rows())
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString());
        return out;
    }
    QStringList codes() {
        QStringList out;
        for (const QString& r : tableRows())
            out << r.section('|', 0, 0);
        return out;
    }
    // Turns the login into a clerk without administrator rights who may see one department.
    void restrictTo(const QString& dept) {
        db().exec("INSERT INTO qvsystem.UA_User (cUser_Id, cUser_Name, bAdmin) VALUES ('clerk', 'clerk', 0)");
        db().exec("INSERT INTO hr_sys_deptright (cUser_Id, cDepCode) VALUES ('clerk', ?)", {dept});
        m_login->setUserId(QStringLiteral("clerk"));
    }
    QString m_table;
};

TEST_F(PersonInputTest, ParsesCodesAndNames) {
    // The names come back in typed order, while the codes are read sorted. A person is taken once:
    // P1 typed twice gives one row. A shared name takes the lowest code not yet used, so 张三 twice
    // gives P1 and then P9, and P1 followed by 张三 does the same. Only the plain comma separates
    // entries; the full-width one belongs to the text, which lets 甲，乙 be found as one name. Blanks
    // are dropped from the input, so O'Neil 100% can be reached only by its code.
    struct Case {
        const char* name;
        QString text, names;
        QStringList codes;
    } cases[] = {
        {"blanks and repeated commas", " P1 , ,P2,,", "张三,李四", {"P1", "P2"}},
        {"leading comma", ",P2", "李四", {"P2"}},
        {"codes come back as names", "P2,P1", "李四,张三", {"P1", "P2"}},
        {"unknown and non-attendance dropped", "X1,P5,王五,P1", "张三", {"P1"}},
        {"twice by code", "P1,P1", "张三", {"P1"}},
        {"code then name of the same", "P2,李四", "李四", {"P2"}},
        {"namesake: lowest code first", "张三", "张三", {"P1"}},
        {"namesake twice gives both", "张三,张三", "张三,张三", {"P1", "P9"}},
        {"code then the shared name", "P1,张三", "张三,张三", {"P1", "P9"}},
        {"name with a blank cannot match", "O'Neil 100%", "", {}},
        {"quote and percent bound", "P3'%", "O'Neil 100%", {"P3'%"}},
        {"full-width comma joins", "张三，李四", "", {}},
        {"full-width comma in a name", "甲，乙", "甲，乙", {"P7"}},
        {"full-width blank stays", "赵　六", "赵　六", {"P6"}},
        {"empty box", "", "", {}},
        {"only commas", ",, ,", "", {}},
        {"a NUL names nobody", QString("P1,P") + QChar(0) + "2", "张三", {"P1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParsePersonInput(db(), m_table, c.text), c.names);
        EXPECT_EQ(codes(), c.codes);
    }
    EXPECT_TRUE(m_msg.shown().empty());
    ParsePersonInput(db(), m_table, "P2");
    EXPECT_EQ(tableRows(), QStringList{"P2|李四|C2|02"});
}

// P2 and 李四 belong to department 02 and are dropped without a message. For 张三 only P1 comes into
// question, since the namesake P9 is in 02 as well.
TEST_F(PersonInputTest, OnlyPersonsWithinTheOperatorsDepartments) {
    restrictTo("01");
    EXPECT_EQ(ParsePersonInput(db(), m_table, "P2,张三,李四"), QStringLiteral("张三"));
    EXPECT_EQ(codes(), QStringList{"P1"});
}

TEST_F(PersonInputTest, FailureIsToldAndLeavesTheTableEmpty) {
    db().exec("ALTER TABLE hr_hi_person RENAME TO hr_hi_person_gone");
    EXPECT_EQ(ParsePersonInput(db(), m_table, "P1"), QString());
    EXPECT_EQ(m_msg.prompts(), QStringList{"参照人员错误，请重试！"});
    db().exec("ALTER TABLE hr_hi_person_gone RENAME TO hr_hi_person");
    // Even the row from the setup is gone, so a failed parse cannot leave earlier persons behind
    // an empty box.
    EXPECT_TRUE(codes().isEmpty());
    // A text that is no table name fails in the same way and brings the second message.
    EXPECT_EQ(ParsePersonInput(db(), "x; drop table hr_hi_person", "P1"), QString());
    EXPECT_EQ(m_msg.shown().size(), 2u);
}

// The picker answers through the dialog service: tick the rows with these codes and confirm,
// or cancel.
struct PickerScript {
    QStringList tick;
    bool confirm = true;
    QStringList listed;
    // The handler keeps a pointer to this object, so the script has to outlive the picker call;
    // the destructor removes the handler again. A dialog other than the reference list is
    // rejected, which the caller sees as a cancel.
    PickerScript() {
        platform::DialogService::setHandler([this](QDialog& d) {
            auto* list = qobject_cast<platform::RefList*>(&d);
            if (!list)
                return int(QDialog::Rejected);
            for (int r = 0; r < list->table()->rowCount(); ++r) {
                const QString code = list->table()->item(r, 0)->text();
                listed << code;
                if (tick.contains(code))
                    list->setTicked(r, true);
            }
            if (!confirm)
                return int(QDialog::Rejected);
            // Clicking the real button runs the list's own confirmation, and its result is handed
            // on instead of an assumed one.
            list->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            return list->result();
        });
    }
    ~PickerScript() { platform::DialogService::clearHandler(); }
};

TEST_F(PersonInputTest, ReferencePicksAttendancePersonsInto) {
    restrictTo("01");
    QString box = "old";
    {
        PickerScript s;
        s.tick = {"P7", "P1"};
        EXPECT_TRUE(business::PickPersonsInto(db(), m_table, box));
        // P5 is missing as he does not take part in attendance, P2 and P9 because they belong to
        // department 02.
        EXPECT_EQ(s.listed, (QStringList{"P1", "P3'%", "P6", "P7"}));
    }
    // Names follow the order of the list, not that of the ticks: P1 comes before P7.
    EXPECT_EQ(box, QStringLiteral("张三,甲，乙"));
    EXPECT_EQ(codes(), (QStringList{"P1", "P7"}));
    {
        PickerScript s; // confirmed without a tick: the persons stay
        EXPECT_TRUE(business::PickPersonsInto(db(), m_table, box));
    }
    {
        // Ticks made before a cancel must reach neither the box nor the table.
        PickerScript s;
        s.tick = {"P6"};
        s.confirm = false;
        EXPECT_FALSE(business::PickPersonsInto(db(), m_table, box));
    }
    EXPECT_EQ(box, QStringLiteral("张三,甲，乙"));
    EXPECT_EQ(codes(), (QStringList{"P1", "P7"}));
    EXPECT_TRUE(m_msg.shown().empty());
    {
        PickerScript s;
        s.tick = {"P6"};
        EXPECT_FALSE(business::PickPersonsInto(db(), "no such table", box));
    }
    EXPECT_EQ(m_msg.prompts(), QStringList{"参照人员出现错误，请重试！"});
    EXPECT_EQ(box, QStringLiteral("张三,甲，乙"));

    // A code with a trailing blank is picked as itself, not as the person without it.
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rCheckInFlag, bTakeTm, vCardNo) "
              "VALUES ('P1 ', '张三二', '01', 1, 1, 'C1b')");
    {
        PickerScript s;
        s.tick = {"P1 "};
        EXPECT_TRUE(business::PickPersonsInto(db(), m_table, box));
    }
    EXPECT_EQ(codes(), QStringList{"P1 "});
    EXPECT_EQ(box, QStringLiteral("张三二"));
}

} // namespace
} // namespace korva::test
