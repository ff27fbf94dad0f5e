/*
 * Seeds shift classes, persons, absence types and a work table of person codes, then gives tests
 * short calls to add the rows a case needs. SetUp runs first, on top of the base fixture's data.
 * After that day, swipe and overtime insert through the same connection that count reads back. The
 * date helpers keep cases in 2026, in March by default.
 */
#pragma once
#include "DailyFixture.h"
#include "daily/DayExceptions.h"
#include "host/CommonChecks.h"
#include "platform/data/Recordset.h"

namespace korva::test {

// The daily fixture with three shift classes and a work table of P001 to P004:
// D2 08:00-12:00 (window 07:00-12:30) and 13:00-17:00 (window 12:31-18:00), 8 hours;
// N1 22:00 to 06:00 the next day (window 21:00 to 07:00 the next day);
// E1 00:00-04:00 whose window starts 23:00 the day before and ends 05:00.
// P005 is of person type 201 (not in service).
class DayExceptionsFixture : public DailyFixture {
protected:
    void SetUp() override {
        DailyFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // test the inserts below would still run.
        if (HasFatalFailure())
            return;
        auto& c = db();
        // H1 is a fourth class, the only one with bDisplayFlag 0.
        c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, ManHours, bDisplayFlag) VALUES "
               "('D2', '白班', 8, 1), ('N1', '夜班', 8, 1), ('E1', '早班', 4, 1), ('H1', '隐藏班', 8, 0)");
        // The two flags date only the on and off times. Window times carry no day of their own:
        // E1's 23:00 start is later than its 00:00 duty time, which puts it on the day before.
        c.exec("INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
               "dBeginTime, dEndTime) VALUES "
               "('D2', 1, '08:00:00', 0, '12:00:00', 0, '07:00:00', '12:30:00'), "
               "('D2', 2, '13:00:00', 0, '17:00:00', 0, '12:31:00', '18:00:00'), "
               "('N1', 1, '22:00:00', 0, '06:00:00', 1, '21:00:00', '07:00:00'), "
               "('E1', 1, '00:00:00', 0, '04:00:00', 0, '23:00:00', '05:00:00'), "
               "('H1', 1, '08:00:00', 0, '17:00:00', 0, '07:00:00', '18:00:00')");
        // Gives the card number that swipe() writes, so P001 holds CP001.
        c.exec("UPDATE hr_hi_person SET vCardNo = 'C' || cPsn_Num");
        c.exec(
            "INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm, "
            "vCardNo) VALUES ('P005', '赵六', '01', '201', 1, 1, 'CP005')");
        c.exec("INSERT INTO hr_tm_LeaveType (cCode, vName) VALUES ('01', '事假'), ('02', '病假')");
        c.exec("INSERT INTO hr_tm_ErrandType (cCode, vName) VALUES ('01', '公出')");
        c.exec("INSERT INTO hr_tm_VacType (cCode, vName) VALUES ('01', '年假')");
        m_persons = host::CreateTempWorkTable(c, "cPsn_Num varchar(20)");
        // P005 is left out, so lists drawn from this table do not cover that person.
        c.exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES ('P001'), ('P002'), ('P003'), ('P004')")
                   .arg(m_persons));
    }

    // A day row with optional result amounts.
    void day(const QString& person, const QDate& d, const QString& shift, const QVariant& workHours1 = {},
             const QVariant& leave = {}) {
        // nWorkHours is 8 whatever the shift, even for E1 or a rest day. Omitted amounts are
        // stored as null, not zero.
        db().exec(
            "INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, cDepCode, nWorkHours, "
            "nWorkHours1, nLeavetime) VALUES (?, '', ?, ?, '01', 8, ?, ?)",
            {person, platform::bindDate(d), shift, workHours1, leave});
    }
    void swipe(const QString& person, const QDateTime& at, int flag = 0) {
        db().exec("INSERT INTO hr_tm_OriCardData (cPsn_Num, vCardNo, dDateTime, iFlag) VALUES (?, ?, ?, ?)",
                  {person, "C" + person, platform::bindDateTime(at), flag});
    }
    // An overtime result with its card window.
    void overtime(const QString& person, const QDate& d, int type, const char* on, const char* off,
                  const char* begin, const char* end) {
        // Both day flags are 0, so the overtime starts and ends on d.
        db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, dDutyTime, "
                  "bOverDate, "
                  "dOffTime, bOverDate2, dBeginTime, dEndTime) VALUES (?, ?, '01', ?, ?, 0, ?, 0, ?, ?)",
                  {person, platform::bindDate(d), type, on, off, begin, end});
    }
    int count(const QString& sql, const QVariantList& params = {}) {
        return db().scalar(sql, params).toInt();
    }
    static QDateTime at(int day, const char* time, int month = 3) {
        // The hour needs two digits: "7:00:00" does not parse, and Qt then silently takes
        // midnight.
        return QDateTime(QDate(2026, month, day), QTime::fromString(QString::fromLatin1(time), "HH:mm:ss"));
    }
    static QDate march(int d) { return QDate(2026, 3, d); }

    QString m_persons;
};

} // namespace korva::test
