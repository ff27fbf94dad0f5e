// The catalogue of each target, the input rules of an item and the value check.
#include "BatchFixture.h"
#include "platform/controls/clsRefBrowser.h"

using namespace korva::batch_modify;

namespace korva::test {
namespace {

// Runs the catalogue loader, the input rule and the value check against the fixture's database and
// its record of shown messages. Catalogue tests write rows through db() and then load, so the
// order of write and load decides what they see. Value tests build their items by hand with
// item(), so their limits do not depend on the catalogue rows. CheckReplaceValue both returns a
// verdict and writes back into the value it is given, and its messages collect in m_msg, which is
// therefore cleared before a message is counted or compared.
class ReplaceValueTest : public BatchFixture {};

// Keeps the order of the catalogue, so a comparison with a list also checks the show order.
QStringList captions(const ReplaceCatalog& c) {
    QStringList out;
    for (const auto& it : c.items)
        out << it.caption;
    return out;
}

// The target is given as text in several spellings: upper case, lower case or a digit. Changing
// how that text is resolved can therefore break callers that pass another spelling.
TEST_F(ReplaceValueTest, CatalogueOfEachTarget) {
    // Day results: shown items without key, schedule and swipe columns, in show order.
    const ReplaceCatalog day = LoadReplaceItems("HR_TM_DAYRESULT", "demo");
    // An assertion rather than an expectation, because first() and last() below may not be called
    // on an empty list.
    ASSERT_FALSE(day.failed) << day.error.toStdString();
    const QStringList dayCaptions = captions(day);
    EXPECT_EQ(dayCaptions.first(), QStringLiteral("实际工作时间"));
    EXPECT_FALSE(dayCaptions.contains(QStringLiteral("人员编号")));
    EXPECT_FALSE(dayCaptions.contains(QStringLiteral("第一段上班刷卡")));
    EXPECT_FALSE(dayCaptions.contains(QStringLiteral("原班次")));
    EXPECT_EQ(dayCaptions.last(), QStringLiteral("自定义A"));

    EXPECT_EQ(captions(LoadReplaceItems("hr_tm_overtimeresult", "demo")),
              (QStringList{"实际加班时间", "扣除时间"}));
    EXPECT_EQ(captions(LoadReplaceItems("5", "demo")),
              (QStringList{"调休时间", "开始时间", "截止时间", "审批人", "备注"}));
    // An unknown target yields an empty item list.
    EXPECT_TRUE(LoadReplaceItems("hr_tm_other", "demo").items.empty());

    // The vacation unit in the two captions.
    EXPECT_EQ(captions(LoadReplaceItems("4", "demo")).at(1), QStringLiteral("休假时间(天)"));
    // The update has to come before the load of "6", since the caption takes its unit from this
    // row at load time: with iUnit 2 it reads 小时, while the load of "4" above still read 天.
    db().exec("UPDATE hr_tm_timeunit SET iUnit = 2 WHERE iCode = 2");
    EXPECT_EQ(captions(LoadReplaceItems("6", "demo")).at(2), QStringLiteral("总休时间(小时)"));
}

TEST_F(ReplaceValueTest, ColumnSetChoosesTheItemsAndTheNthEntryIsTheNthOffered) {
    auto addColumn = [&](const QString& key, const QString& field, int shown) {
        db().exec("INSERT INTO AA_Columnset_base (cuserid, cKey, cFld, localeid, bDisp) VALUES ('demo', ?, ?, "
                  "'zh-CN', ?)",
                  {key, field, shown});
    };
    // The key is the opener's text as given: another spelling is another column set.
    addColumn("hr_tm_Monthresult", "nLeaveHours", 1);
    addColumn("hr_tm_Monthresult", "nVacDays", 0);
    addColumn("hr_tm_Monthresult", "iVacTimes", 1);
    addColumn("hr_tm_Monthresult", "cPsn_Num", 1);
    // Four columns are stored but two are offered: nVacDays drops out because its bDisp is 0, and
    // cPsn_Num drops out although its bDisp is 1. The second offered item is thus iVacTimes, the
    // third stored row, so a position must be counted in the offered list and not in the stored
    // set.
    const ReplaceCatalog month = LoadReplaceItems("hr_tm_Monthresult", "demo");
    // Stops the test on a wrong size, as the two lines below index into the list.
    ASSERT_EQ(month.items.size(), 2u);
    EXPECT_EQ(month.items[0].code, QStringLiteral("nLeaveHours"));
    EXPECT_EQ(month.items[1].code, QStringLiteral("iVacTimes"));
    // Neither the lower-case key nor the user "other" has stored columns, so both loads fall back
    // to the full catalogue instead of an empty one.
    EXPECT_GT(LoadReplaceItems("hr_tm_monthresult", "demo").items.size(), 10u);
    EXPECT_GT(LoadReplaceItems("hr_tm_Monthresult", "other").items.size(), 10u);
}

TEST_F(ReplaceValueTest, LengthRulesOfWholeNumbers) {
    // Each new count column is named in three places: as the count field of its type row here, as
    // a real column of the month table, and as a dictionary item.
    db().exec("INSERT INTO hr_tm_DutyType (cCode, vName, vCountField1) VALUES ('01', '正常班', 'iDutyCount01')");
    db().exec("INSERT INTO hr_tm_LeaveType (cCode, vName, vCountField) VALUES ('09', '丧假', 'iLeaveCount09')");
    db().exec("ALTER TABLE hr_tm_MonthResult ADD COLUMN iDutyCount01 integer");
    db().exec("ALTER TABLE hr_tm_MonthResult ADD COLUMN iLeaveCount09 integer");
    // Both items are stored with length 8, yet 3 and 4 are expected below, so the length rule
    // overrides the dictionary for these columns.
    for (const char* code : {"iDutyCount01", "iLeaveCount09"})
        db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, bdisplay, "
                  "bsysflag, ishoworder) VALUES ('hr_tm_monthresult', ?, ?, 3, 8, 1, 1, 950)",
                  {QString::fromLatin1(code), QString::fromLatin1(code)});
    auto lengthOf = [](const ReplaceCatalog& c, const char* code) {
        for (const auto& it : c.items)
            if (it.code == QLatin1String(code))
                return it.length;
        // No real length is -1, so an item missing from the catalogue fails the comparison.
        return -1;
    };
    const ReplaceCatalog day = LoadReplaceItems("hr_tm_dayresult", "demo");
    const ReplaceCatalog month = LoadReplaceItems("hr_tm_monthresult", "demo");
    EXPECT_EQ(lengthOf(day, "iNoCheckTimes"), 1);
    EXPECT_EQ(lengthOf(day, "iAbsentTimes"), 1);
    EXPECT_EQ(lengthOf(month, "iLeaveTimes"), 3);
    EXPECT_EQ(lengthOf(month, "iLeaveCount09"), 3);
    // The same code has another limit per target: iAbsentTimes takes 1 digit in the day results
    // and 4 in the month results.
    EXPECT_EQ(lengthOf(month, "iAbsentTimes"), 4);
    EXPECT_EQ(lengthOf(month, "iDutyCount01"), 4);
    EXPECT_EQ(lengthOf(month, "iOverTimeToRestTimes"), 6);
}

// A text box refuses the characters no text may hold; a number box takes every key, and the
// value check (below) refuses a minus, a letter or a digit too many with its message.
TEST_F(ReplaceValueTest, TextBoxesRefuseCharactersNumberBoxesTakeEveryKey) {
    const auto user = item("nUserA", TypeDecimal, 6, 2, false);
    const auto system = item("nAbsentHour", TypeDecimal, 8, 4, true);
    const auto whole = item("iUserInt", TypeInteger, 3, 0, false);
    // An empty pattern means that no key is refused; it must hold for user and system items alike,
    // in all nine pairs of target and item.
    for (ReplaceTarget t : {ReplaceTarget::DayResult, ReplaceTarget::MonthResult, ReplaceTarget::BusVac})
        for (const ReplaceItem& it : {user, system, whole})
            EXPECT_TRUE(ItemInputRule(t, it).pattern().isEmpty());

    struct Case {
        const char* name;
        InputRule rule;
        const char* text;
        bool accepted;
    } cases[] = {
        {"text", {InputRule::Text, 20}, "a-b c", true},
        {"text <", {InputRule::Text, 20}, "a<b", false},
        {"text apostrophe", {InputRule::Text, 20}, "O'Brien", false},
        {"text comma", {InputRule::Text, 20}, "a,b", false},
        {"reference |", {InputRule::Reference, 20}, "a|b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The anchors make the pattern cover the whole text; without them "a<b" would pass because
        // a part of it matches. The group keeps any alternatives in the pattern inside both
        // anchors.
        const QRegularExpression re(QStringLiteral("^(?:%1)$").arg(c.rule.pattern()));
        EXPECT_EQ(re.match(QString::fromUtf8(c.text)).hasMatch(), c.accepted);
    }
}

// Decimal length counts the digits before the point, so 6 and 2 describe a numeric(8,2). The range
// is tested after rounding: 1.235 fits, 999999.995 becomes 1000000.00 and is refused, and leading
// zeros do not count. The overtime maximum is tested on the typed value instead: 99.991 is refused
// although it would round to 99.99.
TEST_F(ReplaceValueTest, CheckReplaceValueTable) {
    using T = ReplaceTarget;
    // The system flag decides on negatives in the result tables: -1 is refused for a user item but
    // accepted for a system item of the month results. Business targets refuse it even for a
    // system item.
    auto intItem = [](int len, bool system, bool notNull = false) {
        auto it = item("iUserInt", TypeInteger, len, 0, system);
        it.notNull = notNull;
        return it;
    };
    struct Case {
        const char* name;
        T target;
        ReplaceItem item;
        const char* text;
        // Where a text breaks several rules, the message fixes the order of the checks. An empty
        // required number reports the missing content, not a wrong format, and an overtime of 0
        // reports that it must be above 0, not the minimum. "*" stands for one message of any
        // wording.
        const char* message; // "" when accepted
        // Stays null where the written-back text is not checked.
        const char* normalised = nullptr;
    } cases[] = {
        {"int empty required", T::DayResult, intItem(3, false, true), "", "当前字段的内容不能为空！"},
        {"int empty", T::DayResult, intItem(3, false), "", "你输入的不是整型数值！"},
        {"int with point", T::DayResult, intItem(3, false), "12.5", "你输入的不是整型数值！"},
        {"int too long", T::MonthResult, intItem(4, true), "12345", "你输入的整型数值超过了最大长度 4位！"},
        {"int minus counts", T::MonthResult, intItem(4, true), "-1234", "你输入的整型数值超过了最大长度 4位！"},
        {"int user negative", T::DayResult, intItem(3, false), "-1", "你输入的整型数值不能小于零！"},
        {"int system negative", T::MonthResult, intItem(3, true), "-1", ""},
        {"int business negative", T::BusVac, intItem(3, true), "-1", "你输入的整型数值不能小于零！"},
        {"int day limit", T::DayResult, item("iNoCheckTimes", TypeInteger, 1, 0), "4", "*"},
        {"dec not number", T::DayResult, item("nUserA", TypeDecimal, 6, 2, false), "1a", "你输入的不是数值型的内容！"},
        {"dec empty", T::BusRest, item("nOTtoRest", TypeDecimal, 10, 4), "", "你输入的不是数值型的内容！"},
        {"dec of 20 digits in a numeric(8,2)", T::DayResult, item("nUserA", TypeDecimal, 6, 2, false),
         "12345678901234567890", "你输入的数值超出了nUserA的范围：整数部分最多6位，小数部分最多2位！"},
        {"dec of 7 digits", T::MonthResult, item("nUserA", TypeDecimal, 6, 2, false), "1234567.5",
         "你输入的数值超出了nUserA的范围：整数部分最多6位，小数部分最多2位！"},
        {"dec of three decimals, rounded as the saves round", T::MonthResult,
         item("nUserA", TypeDecimal, 6, 2, false), "1.235", ""},
        {"dec rounded past the column", T::MonthResult, item("nUserA", TypeDecimal, 6, 2, false), "999999.995",
         "你输入的数值超出了nUserA的范围：整数部分最多6位，小数部分最多2位！"},
        {"dec at the column's limit", T::MonthResult, item("nUserA", TypeDecimal, 6, 2, false), "000999999.990", ""},
        {"dec user negative", T::MonthResult, item("nUserA", TypeDecimal, 6, 2, false), "-0.5", "你输入的数值不能小于零！"},
        {"dec absence minimum day", T::DayResult, item("nAbsentHour", TypeDecimal, 8, 4), "0.4",
         "旷工不能小于最小值 0.5000！"},
        {"dec absence minimum month", T::MonthResult, item("nAbsentHour", TypeDecimal, 10, 4), "0.4",
         "旷工不能小于最小值 0.5000！"},
        {"dec absence at minimum", T::MonthResult, item("nAbsentHour", TypeDecimal, 10, 4), "0.5", ""},
        {"overtime zero", T::OverTimeResult, item("nOvertimeHours", TypeDecimal, 3, 2), "0", "加班时间必须大于0！"},
        {"overtime below minimum", T::OverTimeResult, item("nOvertimeHours", TypeDecimal, 3, 2), "0.4",
         "加班时间不能小于最小值 0.50！"},
        {"overtime 99.99", T::OverTimeResult, item("nOvertimeHours", TypeDecimal, 3, 2), "99.99", ""},
        {"overtime 99.991", T::OverTimeResult, item("nOvertimeHours", TypeDecimal, 3, 2), "99.991",
         "加班时间不能大于99.99！"},
        {"deduction 24", T::OverTimeResult, item("nsubovtime", TypeDecimal, 4, 2), "24", ""},
        {"deduction 24.01", T::OverTimeResult, item("nsubovtime", TypeDecimal, 4, 2), "24.01", "不能大于最大值24小时！"},
        {"deduction negative", T::OverTimeResult, item("nsubovtime", TypeDecimal, 4, 2), "-1", "扣除时间不能小于0！"},
        {"business negative", T::BusQuota, item("ntotal", TypeDecimal, 10, 4), "-1", "你输入的数值不能小于零！"},
        {"business empty text", T::BusLeave, item("vRemark", TypeText, 255, 0), "", ""},
        {"time", T::DayResult, item("tUser", TypeTime, 8, 0), "", "", "08:30:00"},
        {"date", T::BusQuota, item("Dbegindate", TypeDate, 10, 0), "", "", "2009/03/05"},
        {"date and time", T::BusLeave, item("Dbegindate", TypeDateTime, 19, 0), "", "", "2009/03/05 08:30:00"},
    };
    platform::clsRefBrowser browser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the prompt of a refused case would still be there when the next accepted
        // case expects none.
        m_msg.clear();
        ReplaceValue v;
        v.text = QString::fromUtf8(c.text);
        // Date and time are filled for every case, but the date and time rows leave the text
        // empty, so their expected text can come from these two values alone.
        v.date = QDate(2009, 3, 5);
        v.time = QTime(8, 30);
        const ValueCheck r = CheckReplaceValue(c.target, c.item, v, browser);
        const QString expected = QString::fromUtf8(c.message);
        EXPECT_EQ(r.ok, expected.isEmpty());
        if (expected == QLatin1String("*"))
            EXPECT_EQ(m_msg.shown().size(), 1u);
        else
            EXPECT_EQ(m_msg.lastPrompt(), expected);
        if (c.normalised) {
            EXPECT_EQ(v.text, QString::fromUtf8(c.normalised));
            // For dates and times the tag must equal the formatted text, unlike a reference, whose
            // tag holds the code.
            EXPECT_EQ(v.tag, v.text);
        }
    }
}

TEST_F(ReplaceValueTest, TypedReferenceIsLookedUpAndNeverBlanked) {
    auto job = item("cJob", TypeReference, 20, 0);
    job.referType = 1;
    job.referenceObj = job.referTable = QStringLiteral("hr_om_job");
    platform::clsRefBrowser browser;

    // The tag starts empty, so the code found in it afterwards was put there by the check.
    ReplaceValue byName{QStringLiteral("工程师"), {}, {}, {}};
    EXPECT_TRUE(CheckReplaceValue(ReplaceTarget::DayResult, job, byName, browser).ok);
    EXPECT_EQ(byName.text, QStringLiteral("工程师"));
    EXPECT_EQ(byName.tag, QStringLiteral("J01"));

    // A typed code is accepted as well, and the text is replaced by the name: J01 becomes 工程师.
    ReplaceValue byCode{QStringLiteral("J01"), {}, {}, {}};
    EXPECT_TRUE(CheckReplaceValue(ReplaceTarget::DayResult, job, byCode, browser).ok);
    EXPECT_EQ(byCode.text, QStringLiteral("工程师"));

    // Clears earlier messages so that the count of one below belongs to the failed lookup.
    m_msg.clear();
    ReplaceValue missing{QStringLiteral("厨师"), {}, {}, {}};
    EXPECT_FALSE(CheckReplaceValue(ReplaceTarget::DayResult, job, missing, browser).ok);
    // The refused text stays as typed, so the user can correct it instead of entering it again.
    EXPECT_EQ(missing.text, QStringLiteral("厨师"));
    EXPECT_EQ(m_msg.shown().size(), 1u);

    // Jobs abolished on or before the login date are no job names.
    EXPECT_EQ(GetRefName("hr_om_job", "J01"), QStringLiteral("工程师"));
    // A name resolves to itself, so callers may pass either a code or a name.
    EXPECT_EQ(GetRefName("hr_om_job", "工程师"), QStringLiteral("工程师"));
    EXPECT_EQ(GetRefName("hr_om_job", "J02"), QString());
    // An unknown code gives the same empty result as the abolished job, so a caller cannot tell
    // the two apart.
    EXPECT_EQ(GetRefName("hr_om_job", "none"), QString());
}

} // namespace
} // namespace korva::test
