#include "ComputeFixture.h"
#include "procedures/OverTimeCompute.h"

using namespace korva::procedures;
using korva::platform::bindDate;
using korva::test::at;
using korva::test::kDay;

namespace {

struct SwipeOverTimeCompute {
    const char* at;
    int flag = 0;
};

// An overtime of 18:00 to 20:00, planned 2 hours, card window 17:30 to 20:30.
struct CaseOverTimeCompute {
    const char* name;
    int type;
    std::vector<SwipeOverTimeCompute> swipes;
    double down, up; // hours with rounding down and up to 30 minutes
    const char* first = "";
    const char* last = "";
};

} // namespace

class OverTimeComputeTest : public korva::test::ComputeFixture {
protected:
    void SetUp() override {
        ComputeFixture::SetUp();
        if (HasFatalFailure())
            return;
        db().exec("UPDATE hr_tm_timeunit SET bUseMinValue = 1, nMinValue = 30 WHERE iCode = 4");
    }
    // Also makes the person an attendance person when they are not yet one.
    void addOvertime(const QString& code, int type, double planned, double actual) {
        if (db().scalar("SELECT COUNT(*) FROM hr_hi_person WHERE cPsn_Num = ?", {code}).toInt() == 0)
            addPerson(code);
        db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, "
                  "nOverTimeHours, dDutyTime, bOverDate, dOffTime, bOverDate2, dBeginTime, dEndTime, nRestTime, "
                  "nMaxDelay, nMaxLeave, nAbsent0, nAbsent1) VALUES "
                  "(?, ?, '01', ?, ?, ?, '18:00:00', 0, '20:00:00', 0, '17:30:00', '20:30:00', 0, 10, 10, 2, 1)",
                  {code, bindDate(kDay), type, planned, actual});
    }
    QVariant record(const QString& code, const QString& column) {
        return db().scalar(QStringLiteral("SELECT %1 FROM hr_tm_OverTimeResult WHERE cPsn_Num = ?").arg(column),
                           {code});
    }
};

TEST_F(OverTimeComputeTest, TableOfCasesWithRounding) {
    const std::vector<CaseOverTimeCompute> cases = {
        {"type 3 on time", 3, {{"17:55"}, {"20:05"}}, 2, 2, "17:55", "20:05"},
        {"type 3 late within the allowance", 3, {{"18:10:59"}, {"20:05"}}, 2, 2, "18:10:59", "20:05"},
        {"type 3 late beyond the allowance", 3, {{"18:40"}, {"20:05"}}, 1, 1.5, "18:40", "20:05"},
        {"type 3 leaving early", 3, {{"17:55"}, {"19:29"}}, 1, 1.5, "17:55", "19:29"},
        {"type 3 no swipe", 3, {}, 0, 0},
        {"type 3 one swipe", 3, {{"17:55"}}, 1, 1, "17:55", "17:55"},
        {"type 3 two taps in one minute are one swipe", 3, {{"17:55:00"}, {"17:55:40"}}, 1, 1, "17:55", "17:55"},
        {"type 4 exact multiple", 4, {{"18:00"}, {"20:00"}}, 2, 2, "18:00", "20:00"},
        {"type 4 one minute past", 4, {{"18:00"}, {"20:01"}}, 2, 2.5, "18:00", "20:01"},
        {"type 4 seconds do not make a minute", 4, {{"18:00:00"}, {"20:00:59"}}, 2, 2, "18:00", "20:00:59"},
        {"type 4 one swipe", 4, {{"18:00"}}, 0, 0, "18:00", "18:00"},
        {"type 4 flag 8 and 9 swipes do not count", 4, {{"17:40", 8}, {"18:00"}, {"19:00"}, {"20:20", 9}}, 1, 1,
         "18:00", "19:00"},
        {"type 4 window bounds included", 4, {{"17:30"}, {"20:30"}}, 3, 3, "17:30", "20:30"},
        {"type 5 capped by the plan", 5, {{"17:45"}, {"20:16"}}, 2, 2, "17:45", "20:16"},
        {"type 5 below the plan", 5, {{"18:00"}, {"19:01"}}, 1, 1.5, "18:00", "19:01"},
    };
    for (int method = 0; method <= 1; ++method) {
        db().exec("DELETE FROM hr_tm_OverTimeResult");
        db().exec("DELETE FROM hr_tm_OriCardData");
        db().exec("UPDATE hr_tm_timeunit SET iMethod = ? WHERE iCode = 4", {method});
        for (size_t i = 0; i < cases.size(); ++i) {
            const QString code = QStringLiteral("O%1").arg(i + 1, 2, 10, QChar('0'));
            addOvertime(code, cases[i].type, cases[i].type == 4 ? 0 : 2, 0);
            for (const SwipeOverTimeCompute& s : cases[i].swipes)
                addSwipe(code, at(s.at), s.flag);
        }
        QStringList all;
        for (size_t i = 0; i < cases.size(); ++i)
            all << QStringLiteral("O%1").arg(i + 1, 2, 10, QChar('0'));
        QString error;
        ASSERT_TRUE(hr_sp_tm_ComputeOverTime(db(), ComputeScope::of(kDay, kDay, all), &error)) << error.toStdString();
        for (size_t i = 0; i < cases.size(); ++i) {
            const CaseOverTimeCompute& c = cases[i];
            SCOPED_TRACE(QStringLiteral("%1, rounding %2").arg(c.name, method ? "up" : "down").toStdString());
            const QString code = all.at(static_cast<int>(i));
            EXPECT_NEAR(record(code, "nOverTimeHours").toDouble(), method ? c.up : c.down, 1e-4);
            EXPECT_EQ(record(code, "CAST(dOvStartCard AS varchar(19))").toString(), at(c.first));
            EXPECT_EQ(record(code, "CAST(dOvEndCard AS varchar(19))").toString(), at(c.last));
        }
    }
}

TEST_F(OverTimeComputeTest, RegisteredHoursAndTypeSixKeptOutOfScopeUntouched) {
    addOvertime("A", 1, 2, 2);
    addOvertime("B", 2, 2, 2);
    addSwipe("B", at("17:50"));
    addSwipe("B", at("20:10"));
    db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, "
              "nOverTimeHours, dDutyTime, bOverDate, dOffTime, bOverDate2, vCardTime, dOvStartCard, dOvEndCard) "
              "VALUES ('C', ?, '01', 6, 0, 1.25, '17:30:00', 0, '20:00:00', 0, ?, ?, ?)",
              {bindDate(kDay), at("18:45"), at("17:30"), at("18:45")});
    addPerson("C");
    addSwipe("C", at("18:45"), 8);
    addOvertime("D", 4, 0, 7);
    addSwipe("D", at("18:00"));
    addSwipe("D", at("20:00"));
    db().exec("UPDATE hr_tm_OverTimeResult SET dJbDate = ? WHERE cPsn_Num = 'D'", {bindDate(kDay.addDays(1))});
    // Sealed: an overtime in February keeps its hours.
    addOvertime("E", 4, 0, 5);
    db().exec("UPDATE hr_tm_OverTimeResult SET dJbDate = '2026-02-27' WHERE cPsn_Num = 'E'");

    ASSERT_TRUE(hr_sp_tm_ComputeOverTime(db(), ComputeScope::everyone(QDate(2026, 2, 27), kDay)));
    EXPECT_EQ(record("A", "nOverTimeHours").toDouble(), 2);
    EXPECT_EQ(record("B", "nOverTimeHours").toDouble(), 2);
    EXPECT_EQ(record("B", "CAST(dOvStartCard AS varchar(19))").toString(), at("17:50"));
    EXPECT_EQ(record("C", "nOverTimeHours").toDouble(), 1.25);
    EXPECT_EQ(record("C", "CAST(dOvStartCard AS varchar(19))").toString(), at("17:30"));
    EXPECT_EQ(record("D", "nOverTimeHours").toDouble(), 7) << "after the range";
    EXPECT_EQ(record("E", "nOverTimeHours").toDouble(), 5) << "sealed";
}

TEST_F(OverTimeComputeTest, SwipeInTwoWindowsCountsOnceAndCodesKeptAsStored) {
    // Two records of one day share their window: its one swipe is one swipe for each (a second
    // would make it a full attendance, less the early leave).
    const QStringList codes{"A", "Q,\"1\" "};
    for (const QString& code : codes) {
        addOvertime(code, 3, 2, 0);
        addOvertime(code, 3, 2, 0);
        addSwipe(code, at("18:10"));
    }
    ASSERT_TRUE(hr_sp_tm_ComputeOverTime(db(), ComputeScope::everyone(kDay, kDay)));
    for (const QString& code : codes) {
        const auto found = db().query("SELECT nOverTimeHours, CAST(dOvStartCard AS varchar(19)) AS c1, "
                                      "CAST(dOvEndCard AS varchar(19)) AS c2 FROM hr_tm_OverTimeResult "
                                      "WHERE cPsn_Num = ?",
                                      {code});
        ASSERT_EQ(found.RecordCount(), 2) << code.toStdString();
        for (const QVariantList& row : found.rows()) {
            EXPECT_EQ(row.at(0).toDouble(), 1) << code.toStdString();
            EXPECT_EQ(row.at(1).toString(), at("18:10")) << code.toStdString();
            EXPECT_EQ(row.at(2).toString(), at("18:10")) << code.toStdString();
        }
    }
}

TEST_F(OverTimeComputeTest, DaySummaryColumnSumsTheDaysOvertime) {
    addSummaryColumn("OptSumErrandTime01");
    db().exec("INSERT INTO hr_tm_OverTimeType (cCode, vName, bSumTime, vSumField) VALUES ('01', '平时加班', 1, "
              "'OptSumErrandTime01')");
    addPerson("A");
    addDay("A", kDay, "01");
    addOvertime("A", 4, 0, 0);
    addOvertime("A", 1, 1.5, 1.5);
    addSwipe("A", at("18:00"));
    addSwipe("A", at("20:00"));
    const ComputeScope scope = ComputeScope::of(kDay, kDay, {"A"});
    ASSERT_TRUE(hr_sp_tm_ComputeOverTime(db(), scope));
    QString error;
    ASSERT_TRUE(hr_sp_tm_DayCompute(db(), scope, &error)) << error.toStdString();
    EXPECT_NEAR(number("A", kDay, "OptSumErrandTime01"), 3.5, 1e-4);
    // Its swipes are the overtime's, not day cards.
    EXPECT_EQ(text("A", kDay, "p2endcard"), QString());
}
