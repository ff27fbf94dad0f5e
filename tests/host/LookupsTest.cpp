/*
 * Checks the lookups that turn names into codes and codes into names, against a few rows written
 * before each test. Some rows carry apostrophes or trailing blanks, so quoting and trimming show
 * up in the results. The lookups answer with an empty string when nothing matches, but they differ
 * when a statement fails: some stay quiet, some show a message and some let the database error
 * through. Tests therefore look at the message log as well as at the returned value.
 */
#include "host/LibraryState.h"
#include "host/TbmCommon.h"
#include "platform/data/DbError.h"
#include "platform/services/Edition.h"
#include "support/KorvaFixture.h"

using namespace korva;
using namespace korva::host;
using korva::test::KorvaFixture;

class LookupsTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        auto& c = db();
        // The stored code ends in a blank and the expected result does not, so the person lookup
        // has to trim. Names with an apostrophe are bound as parameters here.
        c.exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num) VALUES ('001 ', ?, '01')",
               {QStringLiteral("O'Brien")});
        c.exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num) VALUES ('002', '张三', '01')");
        // The blank after 01 separates two routines: GetDeptCodeByName returns "01", GetDeptCode
        // returns "01 " as stored.
        c.exec("INSERT INTO Department (cDepCode, cDepName) VALUES ('01 ', ?)", {QStringLiteral("R&D's")});
        c.exec("INSERT INTO hr_tm_LeaveType (cCode, vName) VALUES ('01', ?)",
               {QStringLiteral("Mother's day")});
        c.exec("INSERT INTO hr_tm_VacType (cCode, vName) VALUES ('02', '年假')");
        c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName) VALUES ('A1', ?)",
               {QStringLiteral("Day's shift")});
        c.exec("INSERT INTO hr_tm_timeuseless (cCode, cName) VALUES ('0000000001', ?)",
               {QStringLiteral("Lunch'break")});
        c.exec("INSERT INTO hr_sys_setdict (ctablecode, vdisplayitem, vmainkey) VALUES ('hr_tm_leavetype', "
               "'vName', 'cCode')");
    }
};

TEST_F(LookupsTest, NamesWithApostrophesAreFoundAndInjectNothing) {
    // Pasted into a quoted literal, this text would make the condition true for every row. Bound
    // as a value it is only a name that nobody has, so each lookup must come back empty.
    const QString inject = QStringLiteral("x' OR '1'='1");
    struct Case {
        const char* name;
        // One argument fits all the rows; routines that also need a kind or table and column names
        // are wrapped in a lambda.
        std::function<QString(const QString&)> lookup;
        QString found;
        QString expected;
    } cases[] = {
        {"person", GetPsnNumByName, QStringLiteral(" O'Brien "), "001"},
        {"department trimmed", GetDeptCodeByName, QStringLiteral("R&D's"), "01"},
        {"department as stored", GetDeptCode, QStringLiteral("R&D's"), "01 "},
        {"leave type", [](const QString& n) { return GetTypeCodeByName(n, 2); },
         QStringLiteral("Mother's day"), "01"},
        {"duty code", GetDutyCode, QStringLiteral("Day's shift"), "A1"},
        {"segment code", GetTimeUselessCode, QStringLiteral("Lunch'break"), "0000000001"},
        {"field value",
         [](const QString& n) { return LookupFieldValue(n, "hr_hi_person", "cPsn_Name", "cPsn_Num"); },
         QStringLiteral("O'Brien"), "001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.lookup(c.found), c.expected);
        EXPECT_EQ(c.lookup(inject), QString());
    }
    EXPECT_TRUE(m_msg.shown().empty());
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_hi_person").toInt(), 2);
}

TEST_F(LookupsTest, CodeToNameAndBlankInput) {
    EXPECT_EQ(GetDutyName(QStringLiteral("A1")), QStringLiteral("Day's shift"));
    EXPECT_EQ(GetDutyName(QString()), QString());
    // A key of blanks counts as no key, while blanks around a real key are cut off before the
    // search.
    EXPECT_EQ(GetDutyName(QStringLiteral("  ")), QString());
    EXPECT_EQ(GetTimeUselessName(QStringLiteral(" 0000000001 ")), QStringLiteral("Lunch'break"));
    EXPECT_EQ(LookupFieldValue(QStringLiteral("  "), "hr_hi_person", "cPsn_Name", "cPsn_Num"), QString());
    EXPECT_TRUE(m_msg.shown().empty());
}

TEST_F(LookupsTest, TypeKindsAndClassicArrangements) {
    // The second argument picks the table: 4 finds the vacation type from SetUp, while the same
    // name under 2 or 5 finds nothing.
    EXPECT_EQ(GetTypeCodeByName(QStringLiteral("年假"), 4), QStringLiteral("02"));
    EXPECT_EQ(GetTypeCodeByName(QStringLiteral("年假"), 2), QString());
    EXPECT_EQ(GetTypeCodeByName(QStringLiteral("年假"), 5), QString());
    db().exec("INSERT INTO hr_tm_OverTime (vOverTimeName) VALUES (?)", {QStringLiteral("周末's")});
    EXPECT_EQ(GetTypeCodeByName(QStringLiteral("周末's"), 1), QString());
    platform::setEdition(platform::Edition::Classic);
    EXPECT_EQ(GetTypeCodeByName(QStringLiteral("周末's"), 1), QStringLiteral("1"));
    // The edition is global, so it is put back for the tests that follow.
    platform::setEdition(platform::Edition::Korva);
}

TEST_F(LookupsTest, FieldValueLastRowWinsAndNamesAreChecked) {
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num) VALUES ('003', '李四', '02')");
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num) VALUES ('004', '李四', '03 ')");
    // Two people share this name, with departments 02 and then "03 ". The later row wins and its
    // blank is trimmed.
    EXPECT_EQ(LookupFieldValue(QStringLiteral("李四"), "hr_hi_person", "cPsn_Name", "cDept_num"),
              QStringLiteral("03"));
    // The last two arguments are swapped against LookupFieldValue: the wanted column comes first,
    // the searched one second.
    EXPECT_EQ(LookupFieldValueByKey(QStringLiteral("李四"), "hr_hi_person", "cDept_num", "cPsn_Name"),
              QStringLiteral("03"));
    // Names that are not plain identifiers are refused before any statement is built.
    EXPECT_EQ(LookupFieldValue(QStringLiteral("李四"), "hr_hi_person; DELETE FROM hr_hi_person", "cPsn_Name",
                               "cDept_num"),
              QString());
    EXPECT_EQ(LookupFieldValue(QStringLiteral("李四"), "hr_hi_person", "cPsn_Name", "1 --"), QString());
    EXPECT_EQ(LookupFieldValue(QStringLiteral("李四"), "no_such_table", "cPsn_Name", "cDept_num"), QString());
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_hi_person").toInt(), 4);
}

TEST_F(LookupsTest, TimeUnitAndDictionary) {
    // The name follows iUnit and not the code: unit 2 reads as days once its iUnit is 1. Code 9
    // has no row and gives an empty string.
    db().exec("UPDATE hr_tm_timeunit SET iUnit = 1 WHERE iCode = 2");
    EXPECT_EQ(GetTimeUnitName(2), QStringLiteral("天"));
    EXPECT_EQ(GetTimeUnitName(1), QStringLiteral("小时"));
    EXPECT_EQ(GetTimeUnitName(9), QString());
    EXPECT_EQ(GetDictDisplayItem(QStringLiteral("HR_TM_LeaveType")), QStringLiteral("vName"));
    EXPECT_EQ(GetDictMainKey(QStringLiteral("hr_tm_leavetype")), QStringLiteral("cCode"));
    EXPECT_EQ(GetDictMainKey(QStringLiteral("x'y")), QString());
}

TEST_F(LookupsTest, FailuresFollowEachRoutinesPolicy) {
    db().exec("DROP TABLE hr_tm_timeuseless");
    db().exec("DROP TABLE Department");
    // A missing Department table is passed over in silence, whereas the segment lookups below
    // return the same empty string and also show a message.
    EXPECT_EQ(GetDeptCode(QStringLiteral("R&D's")), QString());
    EXPECT_TRUE(m_msg.shown().empty());
    EXPECT_EQ(GetTimeUselessName(QStringLiteral("0000000001")), QString());
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("在查找扣除时间名称过程中发生错误！"));
    EXPECT_EQ(GetTimeUselessCode(QStringLiteral("x")), QString());
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("在查找扣除时间代码过程中发生错误！"));
    db().exec("DROP TABLE hr_sys_setdict");
    // The dictionary lookup handles nothing itself; its caller has to be ready for the exception.
    EXPECT_THROW(GetDictDisplayItem(QStringLiteral("hr_tm_leavetype")), platform::DbError);
}

TEST_F(LookupsTest, DepartmentCodingRule) {
    auto& pub = *host::state().publicFunctions;
    EXPECT_EQ(pub.CodingRule(QStringLiteral("AA"), QStringLiteral("cDepLevel")), QStringLiteral("222"));
    // The stored rule gets a trailing blank that must not come back. The item name is then asked
    // for in another case, and an item without a rule gives an empty string.
    db().exec("UPDATE hr_sys_codingrule SET cRule = '2 ' WHERE cItem = 'cDepLevel'");
    EXPECT_EQ(pub.CodingRule(QStringLiteral("AA"), QStringLiteral("cdeplevel")), QStringLiteral("2"));
    EXPECT_EQ(pub.CodingRule(QStringLiteral("AA"), QStringLiteral("cPsnLevel")), QString());
}
