/*
 * Checks the person list: loading by department or condition, paging, editing, and saving. Edits
 * are checked when made and wait as pending, across page changes, until save writes them together;
 * a refused or failed save writes nothing and keeps them. Several tests change the tables through
 * scalarOutside between an edit and the save, to show that save checks again. The expected counts
 * rest on the persons SeedStaff inserts.
 */
#include "platform/data/Connection.h"
#include "staff/PersonRegister.h"
#include "StaffSeed.h"
#include "support/KorvaFixture.h"
#include <QSqlError>
#include <QSqlQuery>

using namespace korva::staff;
using korva::test::KorvaFixture;
using korva::test::code;
using korva::test::SeedStaff;

class PersonRegisterTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        SeedStaff(db());
    }
    // A column name cannot be bound as a parameter, so it is put into the text; the person number
    // is bound.
    QVariant stored(const QString& psn, const QString& col) {
        return db().scalar(QStringLiteral("SELECT %1 FROM hr_hi_person WHERE cPsn_Num = ?").arg(col), {psn});
    }
};

TEST_F(PersonRegisterTest, ListsOnePageAtATimeByDepartmentAndFlag) {
    PersonList list(db());
    list.setPageSize(100); // every person on the page read
    list.loadDepartment(QString(), false);
    // 61 takers, the staff member who does not take attendance, the other factory's taker.
    EXPECT_EQ(list.count(), 63);
    // One fewer than before: the other factory's person drops out, the one who does not take
    // attendance stays.
    list.loadDepartment("01", false);
    EXPECT_EQ(list.count(), 62); // 01 and 0101 by code prefix
    EXPECT_GE(list.indexOf("S01"), 0);
    EXPECT_EQ(list.indexOf("S02"), -1);
    EXPECT_EQ(list.indexOf("S03"), -1);
    // The flag adds S02 to the 62.
    list.loadDepartment("01", true);
    EXPECT_EQ(list.count(), 63);
    EXPECT_EQ(list.indexOf("S03"), -1); // never an unapproved record

    list.loadDepartment("0101", false);
    EXPECT_EQ(list.count(), 22);
    list.loadDepartment("01", false);
    list.setPageSize(30);
    // 62 persons at 30 a page make pages of 30, 30 and 2. Pages count from 1 but pageFirst gives a
    // row index from 0, so page 3 starts at 60. A page past the end has no rows.
    EXPECT_EQ(list.pageCount(), 3);
    EXPECT_EQ(list.pageRows(1), 30);
    EXPECT_EQ(list.pageRows(3), 2);
    EXPECT_EQ(list.pageRows(4), 0);
    EXPECT_EQ(list.pageFirst(3), 60);
    // Sizes outside 1 to 10000 are moved to the nearer limit, not refused.
    list.setPageSize(0);
    EXPECT_EQ(list.pageSize(), 1);
    list.setPageSize(20000);
    EXPECT_EQ(list.pageSize(), 10000);

    const PersonRow p1 = list.shown(list.indexOf("P001"));
    EXPECT_EQ(p1.cDepName, "总部");
    EXPECT_EQ(p1.vRuleName, "默认规则");
    EXPECT_EQ(p1.ifingerprintno.toInt(), 10);
    EXPECT_TRUE(list.shown(list.indexOf("P010")).ifingerprintno.isNull());
}

TEST_F(PersonRegisterTest, CellEditsAreCheckedAndBound) {
    PersonList list(db());
    list.loadDepartment(QString(), true);
    // An expected message that is blank means the edit is accepted. Accepted edits stay pending,
    // so later rows and the checks after the loop build on them. The limit of 20 characters is
    // tried from both sides, with 20 and 21.
    struct Case {
        const char* person;
        PersonField field;
        const char* text;
        const char* message;
    } cases[] = {
        {"P010", PersonField::CardNo, "c1", "卡号已经存在！"},        // stored, other case
        {"P010", PersonField::CardNo, " C2 ", "卡号已经存在！"},      // stored, blanks around
        {"P001", PersonField::CardNo, "c1", ""},                     // his own card
        {"P010", PersonField::CardNo, "A B", "卡号含有非法字符,请重新填写卡号！"},
        {"P010", PersonField::CardNo, "A'1", "卡号含有非法字符,请重新填写卡号！"},
        {"P010", PersonField::CardNo, "123456789012345678901", "卡号的总长度不能超过20位，请重新输入！"},
        {"P010", PersonField::CardNo, "12345678901234567890", ""},
        {"P011", PersonField::Rule, "01", ""},                       // by code
        {"P012", PersonField::Rule, "白班规则", ""},                  // by name
        {"P013", PersonField::Rule, "x' OR '1'='1", "考勤规则不存在！"},
        {"P014", PersonField::Team, "乙班", ""},
        {"P015", PersonField::Team, "C9", "班组不存在！"},
        {"P016", PersonField::TakeTm, "否", ""},
        {"P017", PersonField::TakeTm, "也许", "是否考勤只能是“是”或“否”！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.person) + " " + c.text);
        QString msg;
        // Each field has its own setter, which returns the message to show.
        switch (c.field) {
        case PersonField::CardNo: msg = list.setCardNo(c.person, c.text); break;
        case PersonField::Rule: msg = list.setRule(c.person, c.text); break;
        case PersonField::Team: msg = list.setTeam(c.person, c.text); break;
        case PersonField::TakeTm: msg = list.setTakeTm(c.person, c.text); break;
        }
        EXPECT_EQ(msg.toStdString(), std::string(c.message));
    }
    // A rule may be typed as code or name. Either way the row ends up with both: P011 typed the
    // code and shows the name, P012 typed the name and holds the code.
    EXPECT_EQ(list.shown(list.indexOf("P011")).vRuleName, "白班规则");
    EXPECT_EQ(list.shown(list.indexOf("P012")).rtbmRule, "01");
    EXPECT_EQ(list.shown(list.indexOf("P014")).cDutyClass, "B1");
    // A refused edit leaves nothing pending, so save cannot pick it up.
    EXPECT_FALSE(list.pending().contains("P013"));
    EXPECT_FALSE(list.pending().contains("P017"));
    // A text that is one rule's code and another's name finds the code.
    EXPECT_EQ(list.findRule("01")->name, "白班规则");

    // A card pending on another page is taken too.
    list.setPageSize(30);
    // P050 is on the second page of 30, and editing needs the person's page to be loaded.
    list.loadPage(2);
    EXPECT_EQ(list.indexOf("P001"), -1); // only the page read is held
    EXPECT_EQ(list.setCardNo("P050", "k50"), "");
    list.loadPage(1);
    EXPECT_EQ(list.setCardNo("P002", "K50").toStdString(), "卡号已经存在！");
    EXPECT_EQ(list.setCardNo("P050", "k51").toStdString(), "人员不存在！"); // not on the page shown
    // Emptied cells store NULL.
    EXPECT_EQ(list.setCardNo("P003", " "), "");
    EXPECT_EQ(list.setRule("P003", ""), "");
    // Saves the edits of both pages although only page 1 is held now.
    auto r = list.save();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(stored("P003", "vCardNo").isNull());
    EXPECT_TRUE(stored("P003", "rtbmRule").isNull());
    EXPECT_EQ(stored("P050", "vCardNo").toString(), "k50");
    EXPECT_EQ(stored("P012", "rtbmRule").toString(), "01");
    EXPECT_EQ(stored("P016", "bTakeTm").toInt(), 0);
    // P013's refused rule never reached the table, so the earlier one is still there.
    EXPECT_EQ(stored("P013", "rtbmRule").toString(), "00");
    EXPECT_FALSE(list.hasPending());
    EXPECT_EQ(list.shown(list.indexOf("P014")).vDutyName, "乙班"); // read again
}

// One edit is made on each of three pages, so a refusal caused by page 3 must also hold back pages
// 1 and 2.
TEST_F(PersonRegisterTest, SaveOfSeveralPagesIsAllOrNothing) {
    PersonList list(db());
    list.loadDepartment(QString(), false);
    list.setPageSize(30);
    list.loadPage(1);
    ASSERT_EQ(list.setCardNo("P020", "N20"), "");
    list.loadPage(2);
    ASSERT_EQ(list.setTeam("P045", "A1"), "");
    list.loadPage(3);
    ASSERT_EQ(list.setCardNo("P061", "N61"), "");

    // Someone else gives page 3's new card to a person meanwhile.
    scalarOutside("UPDATE hr_hi_person SET vCardNo = 'n61 ' WHERE cPsn_Num = 'S04'");
    // The card was free when typed. Save compares again with the stored cards, ignoring case and
    // blanks, so 'n61 ' blocks N61.
    auto r = list.save();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), "卡号N61已经存在！");
    EXPECT_TRUE(stored("P020", "vCardNo").isNull());
    EXPECT_TRUE(stored("P045", "cDutyClass").isNull());
    EXPECT_TRUE(list.hasPending()); // nothing lost

    // A team deleted since it was typed refuses the save as well.
    scalarOutside("UPDATE hr_hi_person SET vCardNo = NULL WHERE cPsn_Num = 'S04'");
    scalarOutside("DELETE FROM hr_tm_DutyClass WHERE cCode = 'A1'");
    // The card is free again, so the missing team is now the only obstacle.
    r = list.save();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), "班组A1不存在！");
    EXPECT_TRUE(stored("P020", "vCardNo").isNull());

    // P045 can be edited only with page 2 loaded; the new team replaces the pending A1.
    list.loadPage(2);
    ASSERT_EQ(list.setTeam("P045", "B1"), "");
    // Page 1 has to be read before the DELETE, so that the list still holds P030 when save runs.
    list.loadPage(1);
    // A person deleted meanwhile is reported and the others are saved.
    scalarOutside("DELETE FROM hr_hi_person WHERE cPsn_Num = 'P030'");
    r = list.save();
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // P030 has no edit of its own here, yet is reported by name. The three written are P020, P045
    // and P061.
    EXPECT_EQ(r.gone, QStringList{"人员30"});
    EXPECT_EQ(r.written, 3);
    EXPECT_EQ(stored("P020", "vCardNo").toString(), "N20");
    EXPECT_EQ(stored("P045", "cDutyClass").toString(), "B1");
    EXPECT_EQ(stored("P061", "vCardNo").toString(), "N61");
    EXPECT_EQ(list.indexOf("P030"), -1);
}

// A trigger forces the error inside the database, past every check the list makes itself, so only
// the rollback can undo the updates already sent.
TEST_F(PersonRegisterTest, FailureMidSaveRollsBack) {
    // The 40th person's update fails after others were sent.
    QSqlQuery q(db().db());
    // PostgreSQL triggers need a function to call, while SQLite takes the statement in the trigger
    // itself.
    if (db().isPostgres()) {
        ASSERT_TRUE(q.exec("CREATE FUNCTION korva_fail() RETURNS trigger AS $$ BEGIN "
                           "IF NEW.cPsn_Num = 'P040' THEN RAISE EXCEPTION 'forced'; END IF; RETURN NEW; END $$ "
                           "LANGUAGE plpgsql"))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec("CREATE TRIGGER korva_fail BEFORE UPDATE ON hr_hi_person FOR EACH ROW "
                           "EXECUTE FUNCTION korva_fail()"));
    } else {
        // ABORT undoes just the failing statement and leaves SQLite's transaction open, so earlier
        // updates would stay unless save rolls back.
        ASSERT_TRUE(q.exec("CREATE TRIGGER korva_fail BEFORE UPDATE ON hr_hi_person WHEN NEW.cPsn_Num = 'P040' "
                           "BEGIN SELECT RAISE(ABORT, 'forced'); END"))
            << q.lastError().text().toStdString();
    }
    PersonList list(db());
    list.setPageSize(100);
    list.loadDepartment(QString(), false);
    // 30 to 50 inclusive makes 21 persons, with P040 in the middle.
    for (int i = 30; i <= 50; ++i)
        ASSERT_EQ(list.setRule(code(i), "01"), "");
    const auto r = list.save();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), "保存过程中发生错误！");
    EXPECT_EQ(scalarOutside("SELECT COUNT(*) FROM hr_hi_person WHERE rtbmRule = '01'").toInt(), 0);
    // All 21 edits are still pending, including those whose updates had gone through before the
    // error.
    EXPECT_EQ(list.pending().size(), 21);
    // Depth 0 shows that the transaction was closed. PostgreSQL would otherwise refuse the next
    // query on this connection.
    EXPECT_EQ(db().transactionDepth(), 0);
    // The connection works on.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM hr_hi_person").toInt(), 65);
}

TEST_F(PersonRegisterTest, BatchModifyByTeamAndRule) {
    PersonList list(db());
    list.setPageSize(100);
    list.loadDepartment(QString(), false);
    const QStringList picked{"P001", "P002", "P033"};
    // The three batches add up on the same persons: each changes its own field and keeps what the
    // others left pending.
    EXPECT_EQ(list.batchModify(picked, PersonField::Team, "B1"), "");
    EXPECT_EQ(list.batchModify(picked, PersonField::Rule, "01"), "");
    EXPECT_EQ(list.batchModify(picked, PersonField::TakeTm, "否"), "");
    // A name typed but not picked, or an unknown code, changes nothing.
    EXPECT_EQ(list.batchModify({"P004"}, PersonField::Team, "甲班").toStdString(), "班组不存在！");
    EXPECT_EQ(list.batchModify({"P004"}, PersonField::Rule, "99").toStdString(), "考勤规则不存在！");
    EXPECT_FALSE(list.pending().contains("P004"));
    EXPECT_EQ(list.batchModify({"P002"}, PersonField::Rule, ""), ""); // clears
    EXPECT_EQ(list.shown(list.indexOf("P001")).vDutyName, "乙班");
    ASSERT_TRUE(list.save().ok);
    // Counts all three picked persons, since the team and the attendance flag must both have been
    // saved for each.
    EXPECT_EQ(scalarOutside("SELECT COUNT(*) FROM hr_hi_person WHERE cDutyClass = 'B1' AND bTakeTm = 0").toInt(), 3);
    EXPECT_EQ(stored("P001", "rtbmRule").toString(), "01");
    // The later clearing replaced the pending "01" for P002 alone; P001 keeps it.
    EXPECT_TRUE(stored("P002", "rtbmRule").isNull());
    EXPECT_EQ(stored("P004", "rtbmRule").toString(), "00");
}

TEST_F(PersonRegisterTest, CustomConditionIsBound) {
    // A true as fourth value of a term joins it with OR: P060 and P061 by prefix plus S04 make 3,
    // where AND would find nobody. Typed text is matched literally, so "%" is no wildcard and
    // finds nothing, and quotes stay part of the name looked for.
    struct Case {
        std::vector<QueryTerm> terms;
        QString dept;
        int count;
    } cases[] = {
        {{{"cPsn_Name", "包含", "人员1"}}, "", 11},            // 1, 10..19
        {{{"cPsn_Name", "包含", "人员1"}}, "0101", 0},
        {{{"cPsn_Num", "开头是", "P06"}, {"cPsn_Num", "=", "S04", true}}, "", 3},
        {{{"cPsn_Name", "=", "x' OR '1'='1"}}, "", 0},
        {{{"cPsn_Name", "包含", "%"}}, "", 0},
        {{{"bTakeTm", "=", "否"}}, "", 1},                     // S01; S02 is left out by the flag
        {{{"vCardNo", "为空", ""}}, "", 58},
    };
    // One list serves all cases, so each loadQuery must fully replace the previous result.
    PersonList list(db());
    for (const Case& c : cases) {
        QString error;
        const auto where = BuildQueryCondition(c.terms, db().dialect(), &error);
        ASSERT_TRUE(where) << error.toStdString();
        list.loadQuery(*where, c.dept, false);
        EXPECT_EQ(list.count(), c.count) << where->text.toStdString();
    }
    QString error;
    // Field and operator must be known ones and a date must parse, otherwise no condition is
    // built: 明天 is no date, and LIKE is not among the accepted operators although 包含 is.
    EXPECT_FALSE(BuildQueryCondition({{"cPsn_Num; DROP", "=", "1"}}, db().dialect(), &error));
    EXPECT_FALSE(BuildQueryCondition({{"dLeaveDate", ">", "明天"}}, db().dialect(), &error));
    EXPECT_FALSE(BuildQueryCondition({{"cPsn_Num", "LIKE", "1"}}, db().dialect(), &error));
    // Slashes and one-digit months and days are accepted. Loading it proves that the condition
    // runs, even though nobody matches.
    const auto dated = BuildQueryCondition({{"dEnterUnitDate", ">=", "2020/1/1"}}, db().dialect(), &error);
    ASSERT_TRUE(dated);
    list.loadQuery(*dated, "", true);
    EXPECT_EQ(list.count(), 0);
}
