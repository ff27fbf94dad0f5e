// The host stand-ins batch modify calls on: the row check and the reference browser.
#include "platform/controls/clsRefBrowser.h"
#include "platform/services/clsRowCheck.h"
#include "support/KorvaFixture.h"

namespace korva::test {
namespace {

using platform::clsCheckRule;
using platform::clsRefBrowser;
using platform::clsRowCheck;

class RowCheckRefBrowserTest : public KorvaFixture {};

TEST_F(RowCheckRefBrowserTest, RulesOfATableAndTheirEvaluation) {
    // The rows are inserted out of order. Of the five, the inactive one and the one of the other
    // table drop out, which leaves orders 1, 2 and 4 as rules[0] to rules[2].
    db().exec("INSERT INTO hr_sys_checkrule (ctablecode, iorder, vcondition, vmessage, bactive) VALUES "
              "('hr_tm_monthresult', 2, '{nLeaveHours} <= {nWorkHours}', '请假超过出勤', 1), "
              "('hr_tm_monthresult', 1, '{nVacDays} < 10', '休假太多', 1), "
              "('hr_tm_monthresult', 3, '{nVacDays} < 0', '停用', 0), "
              "('hr_tm_monthresult', 4, '{nVacDays} < ', '写错的规则', 1), "
              "('hr_tm_dayresult', 1, '{nAbsentHour} < 1', '日规则', 1)");
    clsRowCheck check;
    // The table name is given in mixed case while the rows hold it in lower case; the lookup has
    // to match regardless.
    const auto rules = check.GetCheckRules(db(), "HR_TM_MonthResult");
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].message, QStringLiteral("休假太多"));
    EXPECT_EQ(rules[1].message, QStringLiteral("请假超过出勤"));

    // An item may be given bare or with its table in front, in any case. A prefix naming another
    // table rules it out even when the column name matches, as hr_tm_dayresult.nVacDays shows
    // below.
    EXPECT_TRUE(clsRowCheck::RuleConcernsItem("hr_tm_monthresult.nvacdays", rules[0]));
    EXPECT_TRUE(clsRowCheck::RuleConcernsItem("nWorkHours", rules[1]));
    EXPECT_FALSE(clsRowCheck::RuleConcernsItem("hr_tm_monthresult.nLeaveHours", rules[0]));
    EXPECT_FALSE(clsRowCheck::RuleConcernsItem("hr_tm_dayresult.nVacDays", rules[0]));
    // A rule that cannot be read concerns every item and never holds.
    EXPECT_TRUE(clsRowCheck::RuleConcernsItem("hr_tm_monthresult.nLeaveHours", rules[2]));
    QString error;
    // No item reader is passed. The condition breaks off after the comparison sign, so the result
    // is false and the reason lands in error.
    EXPECT_FALSE(clsRowCheck::Evaluate(rules[2], {}, &error));
    EXPECT_FALSE(error.isEmpty());

    struct Case {
        // Values arrive as numbers or as text and are compared as numbers: 8 <= 160.0000 holds,
        // although as text 8 would sort after 160. A null leave value is taken as 0, and 0 <= 0
        // holds.
        const char* name;
        QVariant leave, work;
        bool holds;
    } cases[] = {
        {"within", 8.0, QStringLiteral("160.0000"), true},
        {"equal", 160, 160, true},
        {"above", QStringLiteral("160.5"), 160.0, false},
        {"unknown counts as 0", QVariant(), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader is asked for item names in lower case. With another spelling the leave value
        // would be answered by c.work, and the "above" case would compare 160 with 160 and wrongly
        // hold.
        const bool holds = clsRowCheck::Evaluate(rules[1], [&](const QString& item) {
            return item == QLatin1String("nleavehours") ? c.leave : c.work;
        });
        EXPECT_EQ(holds, c.holds);
    }
}

TEST_F(RowCheckRefBrowserTest, ReferenceBrowserLooksUpByCodeThenName) {
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, rCheckInFlag) VALUES ('A1', '甲', 1), ('A2', '乙', 0)");
    db().exec("INSERT INTO HR_CT000 (ccodeid, vdescription) VALUES ('1001', '正式员工')");
    clsRefBrowser b;
    b.RefKind = clsRefBrowser::Person;
    b.CheckInOnly = true;
    EXPECT_TRUE(b.Lookup(db(), "甲"));
    EXPECT_EQ(b.Code(), QStringLiteral("A1"));
    // A2 exists but has rCheckInFlag 0, so CheckInOnly hides it even from an exact code; the same
    // lookup succeeds once the flag is off.
    EXPECT_FALSE(b.Lookup(db(), "A2"));
    b.CheckInOnly = false;
    EXPECT_TRUE(b.Lookup(db(), "A2"));
    EXPECT_EQ(b.Name(), QStringLiteral("乙"));

    b.RefKind = clsRefBrowser::CodeTable;
    b.RefTable = "HR_CT000";
    EXPECT_TRUE(b.Lookup(db(), "正式员工"));
    EXPECT_EQ(b.Code(), QStringLiteral("1001"));
    // Only code tables and tables of the table dictionary are read.
    b.RefTable = "hr_hi_person";
    // The person table does hold A1, so this refusal is due to the table not being a code table,
    // not to a missing row.
    EXPECT_FALSE(b.Lookup(db(), "A1"));
    EXPECT_TRUE(b.Rows(db()).empty());
    b.RefKind = clsRefBrowser::OtherTable;
    b.RefTable = "hr_hi_person; DROP TABLE x";
    EXPECT_TRUE(b.Rows(db()).empty());
}

// A person code differing from another only by a trailing blank is another person: listed,
// found by name and by its code as stored, and handed back so.
TEST_F(RowCheckRefBrowserTest, APaddedPersonCodeStaysItsOwn) {
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, rCheckInFlag) VALUES ('A1', '甲', 1), ('A1 ', "
              "'丙', 1)");
    clsRefBrowser b;
    b.RefKind = clsRefBrowser::Person;
    const struct {
        const char *typed, *code;
    } cases[] = {{"丙", "A1 "}, {"A1 ", "A1 "}, {"A1", "A1"}, {" A1", "A1"}, {"甲", "A1"}};
    // One browser serves all cases, so each Lookup has to replace the code left by the one before.
    // The typed text is tried as stored: "A1 " finds the padded person. " A1" equals no stored
    // code and still finds A1, so the outer blank is dropped only where that is needed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_TRUE(b.Lookup(db(), QString::fromUtf8(c.typed)));
        EXPECT_EQ(b.Code(), QString::fromUtf8(c.code));
    }
    QStringList listed;
    for (const QStringList& row : b.Rows(db()))
        listed << row.value(0);
    EXPECT_EQ(listed, (QStringList{"A1", "A1 "}));
}

} // namespace
} // namespace korva::test
