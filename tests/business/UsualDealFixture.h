/*
 * Seeds the test database with a small set of attendance data and opens the workbench on it. SetUp
 * runs before each test and writes the rows through db(); showMarch is called later by the test,
 * on a workbench the test owns, and chooses persons and period before it clicks OK. Expected row
 * counts and amounts in the tests rest on these rows, so a changed value here has to be followed
 * up there.
 */
#pragma once
#include "business/tbmUsualDeal.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "platform/data/Connection.h"
#include "support/KorvaFixture.h"
#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace korva::test {

// Three attendance persons (one with an apostrophe and a percent sign in code and name), the
// periods February (sealed) and March 2026, one type of each kind, and records of every kind
// in March. The third person's leave, trip and vacation begin on the sealed 28 February, so
// with two rows to a page the sealed record is on page 2.
class UsualDealFixture : public KorvaFixture {
protected:
    // The workbench at 1280x800 showing every person's March 2026.
    static void showMarch(business::tbmUsualDeal& s) {
        s.resize(1280, 800);
        s.show();
        // A failed ASSERT returns from this helper but not from the calling test. Callers
        // therefore wrap showMarch in ASSERT_NO_FATAL_FAILURE, or they would go on with no persons
        // or period chosen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
        s.fraLeft->chooseMode(host::PersonMode::All);
        s.fraLeft->cmdSelAll->click();
        // The month has no leading zero, as in the cMonth value '3'. If the entry were absent,
        // findText would give -1 and setCurrentIndex would clear the choice without failing here.
        s.scale->CmbPeriod->setCurrentIndex(s.scale->CmbPeriod->findText("2026-3"));
        s.cmdOk->click();
    }

    void SetUp() override {
        KorvaFixture::SetUp();
        // An ASSERT in the base SetUp leaves that function alone, so the failure is asked for
        // before the database is used.
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '行政部', 1), ('02', '生产部', 1)");
        // Doubled apostrophes are SQL quoting: 'P3''%' is stored as P3'%, the same code the bound
        // values below use for the third person.
        c.exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rCheckInFlag, bTakeTm, vCardNo) VALUES "
               "('P1', '张三', '01', 1, 1, 'C1'), ('P2', '李四', '02', 1, 1, 'C2'), "
               "('P3''%', 'O''Neil 100%', '01', 1, 1, 'C3')");
        c.exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
               "('2026', '2', '2026-02-01', '2026-02-28', 1), ('2026', '3', '2026-03-01', '2026-03-31', 0)");
        c.exec("INSERT INTO hr_tm_OverTimeType (cCode, vName) VALUES ('01', '平时加班')");
        c.exec("INSERT INTO hr_tm_LeaveType (cCode, vName) VALUES ('01', '事假')");
        c.exec("INSERT INTO hr_tm_ErrandType (cCode, vName) VALUES ('01', '市内')");
        c.exec("INSERT INTO hr_tm_VacType (cCode, vName) VALUES ('01', '年假')");
        for (const char* table : {"hr_tm_Leave", "hr_tm_Errand", "hr_tm_Vac"}) {
            // The type column differs by table. The names are wrapped in QLatin1String because ==
            // on two char pointers would compare addresses.
            const QString type = QLatin1String(table) == QLatin1String("hr_tm_Leave")    ? "cLeaveType"
                                 : QLatin1String(table) == QLatin1String("hr_tm_Errand") ? "cErrandType"
                                                                                          : "cVacType";
            // Table and column names cannot be bound as parameters, so they are put into the text;
            // the values stay bound, which lets P3'% through without quoting.
            const QString sql = QStringLiteral("INSERT INTO %1 (cPsn_Num, cDepCode, %2, dBeginDate, dEndDate) VALUES "
                                               "(?, ?, '01', ?, ?)")
                                    .arg(QLatin1String(table), type);
            c.exec(sql, {"P1", "01", "2026-03-05 08:30:00", "2026-03-06 17:30:00"});
            c.exec(sql, {"P2", "02", "2026-03-10 08:30:00", "2026-03-10 17:30:00"});
            c.exec(sql, {"P3'%", "01", "2026-02-28 08:00:00", "2026-03-01 17:00:00"});
        }
        c.exec("UPDATE hr_tm_Leave SET nLeaveHours = 16, vLeaveReason = '家事' WHERE cPsn_Num = 'P1'");
        // 4.5 hours is the span from 13:00 to 17:30.
        c.exec("INSERT INTO hr_tm_OverTimeToRest (cPsn_Num, dBeginDate, dEndDate, nOTtoRest) VALUES "
               "('P1', '2026-03-12 13:00:00', '2026-03-12 17:30:00', 4.5)");
        // The last row is dated 1 April, one day past the end of the March period, so the March
        // list shows two overtime records. The first row leaves the time and limit columns NULL,
        // while the second fills them.
        c.exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, nOverTimeHours, "
               "dDutyTime, bOverDate, dOffTime, bOverDate2, dBeginTime, dEndTime, nMaxDelay, nMaxLeave, nAbsent0, "
               "nAbsent1) VALUES "
               "('P1', '2026-03-07', '01', 1, 2, 2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
               "('P2', '2026-03-31', '01', 6, 0.5, 0.5, '18:00:00', 0, '20:00:00', 1, '17:30:00', '20:30:00', "
               "-5, 10, 1, 0.5), "
               "('P2', '2026-04-01', '01', 4, 1, 1, NULL, -1, NULL, 0, '08:00:00', '09:00:00', 0, 0, 0, 0)");
    }
};

} // namespace korva::test
