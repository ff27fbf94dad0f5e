#pragma once
#include "UsualDealFixture.h"
#include "business/WOTEditRules.h"
#include "host/CommonChecks.h"
#include "host/IDayResultWindow.h"
#include <QWidget>

namespace korva::test {

// The workbench fixture with a day shift 07:30-17:30 (swipe window) for 张三 on 10 March 2026,
// a rest day whose pseudo-shift has a whole-day period on 11 March, and a person work table.
class WOTFixture : public UsualDealFixture {
protected:
    // A failed ASSERT in the base ends only the base's SetUp, so the state is tested before its
    // connection is used.
    void SetUp() override {
        UsualDealFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto& c = db();
        // The swipe window of D1 is wider than its duty time of 08:00-17:00; conflict tests probe
        // its ends at 07:30 and 17:30.
        c.exec("INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
               "dBeginTime, dEndTime) VALUES ('D1', 1, '08:00:00', 0, '17:00:00', 0, '07:30:00', '17:30:00'), "
               "('_A', 1, '00:00:00', 0, '23:59:00', 0, '00:00:00', '23:59:00')");
        c.exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode) VALUES "
               "('P1', '2026-03-10', 'D1'), ('P1', '2026-03-11', '_A'), ('P1', '2026-03-12', '')");
        m_table = host::CreateTempWorkTable(
            c, QStringLiteral("vcardno varchar(30), cDepCode varchar(12), cPsn_Num varchar(20), cPsn_Name varchar(40)"));
    }
    // Replaces the previous persons. A code missing from hr_hi_person adds no row and raises no
    // error here.
    void setPersons(const QStringList& codes) {
        db().exec(QStringLiteral("DELETE FROM %1").arg(m_table));
        for (const QString& p : codes)
            db().exec(QStringLiteral("INSERT INTO %1 (vcardno, cDepCode, cPsn_Num, cPsn_Name) "
                                     "SELECT vCardNo, cDept_num, cPsn_Num, cPsn_Name FROM hr_hi_person WHERE cPsn_Num = ?")
                          .arg(m_table),
                      {p});
    }
    int persons() { return db().scalar(QStringLiteral("SELECT count(*) FROM %1").arg(m_table)).toInt(); }
    int overtimeRows() { return db().scalar("SELECT count(*) FROM hr_tm_OverTimeResult").toInt(); }
    // Expects one record per person and day; with several, the query does not say which key comes
    // back.
    qlonglong keyOf(const char* psn, const char* date) {
        return db()
            .scalar("SELECT uRecordID FROM hr_tm_OverTimeResult WHERE cPsn_Num = ? AND dJbDate = ?",
                    {QString::fromUtf8(psn), QString::fromUtf8(date)})
            .toLongLong();
    }
    QString m_table;
};

// The day result window as the overtime entry dialog sees it.
class ScriptedDayResultWindow : public QWidget, public host::IDayResultWindow {
public:
    // The empty overrides only make the class instantiable; the tests work through the inherited
    // datUnwantedDay and blnSucceedOV.
    void TbrMain_ButtonClick(QAction*) override {}
    bool GetDateScale() override { return true; }
    void GetUnWangtedCardData(const QDate&, const QDate&) override {}
    void GetDelayCardData(const QDate&, const QDate&) override {}
    void ShowDayWorkResult(const QDate&, const QDate&, int) override {}
    void ShowDayOverTimeResult(const QDate&, const QDate&, int) override {}
    bool ComputeByFormula(const QString&) override { return true; }
    void ExitForm(int&, int&) override {}
};

} // namespace korva::test
