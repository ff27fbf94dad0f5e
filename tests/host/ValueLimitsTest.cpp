/*
 * Checks the upper and lower limits for attendance values entered per day and per month, and the
 * lookups they depend on. A limit follows from the field's name, from the unit stored in
 * hr_tm_timeunit and, for sum fields, from the category tables that name the field. SetUp() fills
 * those category tables, setUnit() switches a unit between rounds, and run() compares the verdict
 * and the message for a table of cases. The last test removes the unit table to show what happens
 * when a limit cannot be determined.
 */
#include "host/ValueLimits.h"
#include "support/KorvaFixture.h"

using namespace korva;
using namespace korva::host;
using korva::test::KorvaFixture;

namespace {
QString msg(const char* n) {
    // The month limits are the day limits times 366: 24 hours become 8784, 3 times become 1098 and
    // 1440 minutes become 527040. Some codes share one text, such as 019 and 021, so comparing
    // messages cannot tell those apart.
    static const QHash<QString, QString> texts{
        {"019", "不能超过最大值24小时！"},   {"020", "不能超过最大值1天！"},
        {"021", "不能超过最大值24小时！"},   {"022", "不能超过最大值3次！"},
        {"023", "不能超过最大值1440分钟！"}, {"024", "不能超过最大值8784小时！"},
        {"025", "不能超过最大值366天！"},    {"026", "不能超过最大值8784小时！"},
        {"027", "不能超过最大值1098次！"},   {"028", "不能超过最大值527040分钟！"},
        {"029", "不能超过最大值366次！"},
        // A negative correction no larger than the day maximum.
        {"-24h", "不能小于最小值-24小时！"}, {"-1d", "不能小于最小值-1天！"},
        {"-3", "不能小于最小值-3次！"},       {"-1440", "不能小于最小值-1440分钟！"},
    };
    return texts.value(QLatin1String(n));
}
} // namespace

class ValueLimitsTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        auto& c = db();
        // The month check knows a sum field by finding its name in one of these rows; without them
        // the OptSum fields would have no limit.
        c.exec("INSERT INTO hr_tm_VacType (cCode, vName, vSumField, vCountField) VALUES "
               "('01', '年假', 'OptSumHolidayTime01', 'OptSumHolidayCount01')");
        c.exec("INSERT INTO hr_tm_ErrandType (cCode, vName, vSumField) VALUES ('01', '出差', "
               "'OptSumOuterTime01')");
        // Stored with a stray trailing blank, as older data may hold it.
        c.exec("INSERT INTO hr_tm_DutyType (cCode, vName, vSumField2, vCountField3) VALUES "
               "('01', '迟到', 'OptSumLateTime01', 'OptSumQuitCount01 ')");
    }
    void setUnit(int code, int unit) {
        // In these tests unit 1 means days, and other values are treated as hours.
        db().exec("UPDATE hr_tm_timeunit SET iUnit = ? WHERE iCode = ?", {unit, code});
    }

    struct Case {
        const char* name;
        QString field;
        double value;
        const char* refusal; // nullptr: accepted
    };
    // The arrays differ in length, so the count is passed along; month selects which of the two
    // checks is called.
    void run(const Case* cases, size_t n, bool month) {
        for (size_t i = 0; i < n; ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            m_msg.clear();
            const bool ok =
                month ? CheckMonthValueLimit(c.field, c.value) : CheckDayValueLimit(c.field, c.value);
            // The refusal code doubles as the expected verdict: no code means that the value is
            // accepted.
            EXPECT_EQ(ok, c.refusal == nullptr);
            if (c.refusal) {
                EXPECT_EQ(m_msg.lastPrompt(), msg(c.refusal));
            } else {
                EXPECT_TRUE(m_msg.shown().empty());
            }
        }
    }
};

TEST_F(ValueLimitsTest, DayLimitsAtTheirBoundaries) {
    setUnit(5, 2);
    // The limits themselves are allowed and hold in both directions, so 24 and -24 pass while
    // 24.01 and -24.01 do not. Field names match in any case, and a field without a limit accepts
    // even 99999.
    const Case hours[] = {
        {"24 passes", "nworkhours", 24, nullptr},       {"any case", "NWorkHours1", 24, nullptr},
        {"24.01", "nworkhours", 24.01, "019"},          {"absence 24 h", "nabsenthour", 24, nullptr},
        {"absence 1.5 h", "nabsenthour", 1.5, nullptr}, {"absence 25 h", "nabsenthour", 25, "021"},
        {"3 times", "inochecktimes", 3, nullptr},       {"4 times", "IONECHECKTIMES", 4, "022"},
        {"1440 min", "neabsentminute", 1440, nullptr},  {"1441 min", "nlabsentminute", 1441, "023"},
        {"unlimited", "nlatehours", 99999, nullptr},
        {"-24 passes", "nworkhours", -24, nullptr},     {"-24.01", "nworkhours1", -24.01, "-24h"},
        {"absence -25 h", "nabsenthour", -25, "-24h"},  {"-3 times", "iabsenttimes", -3, nullptr},
        {"-4 times", "ILABSENTTIMES", -4, "-3"},        {"-1440 min", "nlabsentminute", -1440, nullptr},
        {"-1441 min", "neabsentminute", -1441, "-1440"}, {"-1234567 min", "nlabsentminute", -1234567, "-1440"},
        {"unlimited below 0", "nlatehours", -99999, nullptr},
    };
    run(hours, std::size(hours), false);
    setUnit(5, 1);
    // With the unit set to days the same field may hold at most 1, so the 1.5 that passed as hours
    // is now refused.
    const Case days[] = {
        {"absence 1 d", "nabsenthour", 1, nullptr},
        {"absence 1.5 d", "nabsenthour", 1.5, "020"},
        {"absence -1 d", "nabsenthour", -1, nullptr},
        {"absence -1.5 d", "nabsenthour", -1.5, "-1d"},
    };
    run(days, std::size(days), false);
    // Any unit other than day counts as hours.
    setUnit(5, 7);
    const Case other[] = {{"odd unit 25", "nabsenthour", 25, "021"}};
    run(other, std::size(other), false);
}

TEST_F(ValueLimitsTest, MonthLimitsAtTheirBoundaries) {
    setUnit(1, 2);
    setUnit(2, 1);
    setUnit(5, 2);
    // Counts have two different limits: 366 for vacation and leave, and 1098 for absences, which
    // may reach 3 a day. Sum fields that no category row names, such as OptSumHolidayTime02,
    // accept any size.
    const Case cases[] = {
        {"work 8784", "nworkhours", 8784, nullptr},
        {"overtime del 9000", "nOverTimeDel", 9000, "024"},
        {"leave hours 8784", "nleavehours", 8784, nullptr},
        {"leave hours 8785", "nleavehours", 8785, "024"},
        {"vac days 366", "nvacdays", 366, nullptr},
        {"vac days 367", "nvacdays", 367, "025"},
        {"absence 8785 h", "nabsenthour", 8785, "024"},
        {"trip days 367", "nerranddays", 367, "025"},
        {"times 366", "ivactimes", 366, nullptr},
        {"times 367", "ileavetimes", 367, "029"},
        {"absence times 1099", "ilabsenttimes", 1099, "027"},
        {"minutes 527040", "neabsentminute", 527040, nullptr},
        {"minutes 527041", "nlabsentminute", 527041, "028"},
        {"vacation sum in days", "OptSumHolidayTime01", 367, "025"},
        {"vacation sum 366", "optsumholidaytime01", 366, nullptr},
        {"vacation count", "OptSumHolidayCount01", 367, "029"},
        {"trip sum", "OptSumOuterTime01", 367, "025"},
        {"late minutes", "OptSumLateTime01", 527041, "028"},
        {"quit count, stored with a blank", "OptSumQuitCount01", 1099, "027"},
        {"summary no category names", "OptSumShould01", 1e7, nullptr},
        {"vacation sum of another code", "OptSumHolidayTime02", 1e7, nullptr},
    };
    run(cases, std::size(cases), true);
    // Changing the unit of code 2 moves the vacation sum and nvacdays together from 366 days to
    // 8784 hours, although the second has days in its name.
    setUnit(2, 2);
    const Case hours[] = {
        {"vacation sum in hours 8784", "OptSumHolidayTime01", 8784, nullptr},
        {"vacation sum in hours 8785", "OptSumHolidayTime01", 8785, "026"},
        {"vac days in hours", "nvacdays", 8785, "024"},
    };
    run(hours, std::size(hours), true);
}

TEST_F(ValueLimitsTest, SumFieldOfKind) {
    // The kind must match exactly, so "ov" fails where "OV" succeeds, while the field matches in
    // any case. OptSumOuterTime01 belongs to its kind through the category row; OptSumOuterTime02
    // has no such row.
    struct Case {
        const char* kind;
        QString field;
        bool expected;
    } cases[] = {
        {"OV", "nOvertimeHours", true},
        {"OV", "NOVERTIMEHOURS", true},
        {"Errand", "OptSumOuterTime01", true},
        {"Errand", "OptSumOuterTime02", false},
        {"Holiday", "optsumholidaytime01", true},
        {"Holiday", "nVacDays", true},
        {"Leave", "OptSumAFTime01", false},
        {"OutDuty", "nAbsentHour", true},
        {"Other", "nOvertimeHours", false},
        {"ov", "nOvertimeHours", false},
        {"Errand", "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.field.toStdString());
        EXPECT_EQ(IsSumFieldOfKind(c.kind, c.field), c.expected);
    }
}

TEST_F(ValueLimitsTest, TimeUnitRounding) {
    db().exec("UPDATE hr_tm_timeunit SET bUseMinValue = 1, nMinValue = 0.5, iMethod = 2 WHERE iCode = 1");
    db().exec("UPDATE hr_tm_timeunit SET nMinValue = NULL, iMethod = NULL WHERE iCode = 2");
    // The starting values differ from the results expected of the first call, so an output that is
    // never written shows up.
    double minValue = -1;
    bool useMin = false;
    int method = -1;
    EXPECT_TRUE(GetTimeUnitRounding(1, minValue, useMin, method));
    EXPECT_DOUBLE_EQ(minValue, 0.5);
    EXPECT_TRUE(useMin);
    EXPECT_EQ(method, 2);
    // NULL in the table arrives as 0 and must also replace the 0.5 and 2 left from the call
    // before.
    EXPECT_TRUE(GetTimeUnitRounding(2, minValue, useMin, method));
    EXPECT_DOUBLE_EQ(minValue, 0);
    EXPECT_FALSE(useMin);
    EXPECT_EQ(method, 0);
    // A code without a row is no error: the call succeeds and no minimum applies.
    EXPECT_TRUE(GetTimeUnitRounding(9, minValue, useMin, method));
    EXPECT_FALSE(useMin);
    db().exec("DROP TABLE hr_tm_timeunit");
    // A failed read differs from a missing row: the call returns false and switches the minimum
    // on.
    EXPECT_FALSE(GetTimeUnitRounding(1, minValue, useMin, method));
    EXPECT_TRUE(useMin);
    m_msg.clear();
    // 0.5 is within the limit in days as well as in hours, so the refusal comes from the
    // unreadable unit alone. No box is shown, since there is no limit to name.
    EXPECT_FALSE(CheckDayValueLimit(QStringLiteral("nabsenthour"), 0.5));
    EXPECT_TRUE(m_msg.shown().empty());
}
