/*
 * Extends the usual-deal data with a shift calendar and a work table, the ground on which amounts,
 * entry checks and saves are tested. SetUp must run the base part first, since setPersons copies
 * its rows out of the person table. Derived tests then choose persons with setPersons, take a
 * fresh entry from newVars and look at what was stored with count.
 */
#pragma once
#include "UsualDealFixture.h"
#include "business/DealEntry.h"
#include "host/CommonChecks.h"

namespace korva::test {

// The usual-deal persons on a day shift D1 (08:00-12:00, 13:00-17:00, 8 hours) from Monday
// 2 to Friday 6 March 2026; P1 has rest rows on the weekend, P2 has no rows there. A person
// work table holds the three persons.
class DealEntryFixture : public UsualDealFixture {
protected:
    void SetUp() override {
        UsualDealFixture::SetUp();
        // A fatal failure in the base ends only that call, so without this test the inserts would
        // run on a half-built database.
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO hr_tm_DutyType (cCode, vName) VALUES ('01', '常规')");
        c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, cCode, ManHours) VALUES ('D1', '白班', "
               "'01', 8)");
        c.exec(
            "INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
            "dBeginTime, dEndTime) VALUES ('D1', 1, '08:00:00', 0, '12:00:00', 0, '07:00:00', '12:30:00'), "
            "('D1', 2, '13:00:00', 0, '17:00:00', 0, '12:30:00', '18:00:00')");
        for (const char* p : {"P1", "P2", "P3'%"})
            for (int d = 2; d <= 6; ++d)
                c.exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode) VALUES (?, ?, 'D1')",
                       {p, QStringLiteral("2026-03-%1").arg(d, 2, 10, QLatin1Char('0'))});
        c.exec(
            "INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode) VALUES ('P1', '2026-03-07', '_A'), "
            "('P1', '2026-03-08', '_A')");
        m_table =
            host::CreateTempWorkTable(c, "cPsn_Num varchar(30), cPsn_Name varchar(40), vCardNo varchar(30), "
                                         "cDepCode varchar(30)");
        setPersons({"P1", "P2", "P3'%"});
        // Drops messages raised during the setup, so that tests count only their own.
        m_msg.clear();
    }
    // Copies each person's name, card and department out of hr_hi_person; a code not found there
    // adds no row, and an empty list leaves the table empty.
    void setPersons(const QStringList& codes) {
        db().exec(QStringLiteral("DELETE FROM %1").arg(m_table));
        for (const QString& p : codes)
            db().exec(
                QStringLiteral("INSERT INTO %1 (cPsn_Num, cPsn_Name, vCardNo, cDepCode) SELECT cPsn_Num, "
                               "cPsn_Name, vCardNo, cDept_num FROM hr_hi_person WHERE cPsn_Num = ?")
                    .arg(m_table),
                {p});
    }
    business::UDProcessVars newVars(int kind) {
        business::UDProcessVars v;
        v.ResetDealFields(QDate(2026, 3, 14));
        v.intDealtype = kind;
        v.blnNew = true;
        v.strTable = m_table;
        return v;
    }
    int count(const char* sql, const QVariantList& params = {}) {
        return scalarOutside(QString::fromUtf8(sql), params).toInt();
    }
    QString m_table;
};

} // namespace korva::test
