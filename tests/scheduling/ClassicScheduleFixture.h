/*
 * Sets up the database that the classic-edition scheduling tests run on, and gives them short
 * helpers to write rows and read them back. SetUp lets the base fixture prepare its database
 * first, then switches the edition and inserts the department, persons, periods, shifts and one
 * rest day. Tests add person-days and overtime through the helpers and compare results as compact
 * strings. The edition is not held by the fixture object, so TearDown has to put it back. A
 * derived fixture with its own SetUp or TearDown must call the ones here.
 */
#pragma once
#include "platform/data/BatchWriter.h"
#include "platform/data/DateBinding.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "support/KorvaFixture.h"
#include <QDate>

namespace korva::test {

// The year is fixed so that a test can name a day by month and day. A pair that is no date, such
// as md(2, 30), gives an invalid QDate and no error.
inline QDate md(int m, int day) {
    return QDate(2026, m, day);
}

// The classic edition over one company: 40 attendance persons P001..P040 named 员工1..员工40
// (P040 not in service), February 2026 sealed, March 2026 open (the login date lies in it),
// shifts 01 白班 07:00-19:00 and 02 夜班 20:00-23:00 and the rest shift _A.
class ClassicScheduleFixture : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function; without this check the
        // inserts would still run.
        if (HasFatalFailure())
            return;
        platform::setEdition(platform::Edition::Classic);
        auto& c = db();
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '生产部', 1)");
        std::vector<QVariantList> persons;
        // rPersonType alone sets P040 apart; the other columns hold the same values for all forty
        // apart from code and name.
        for (int i = 1; i <= 40; ++i)
            persons.push_back({code(i), QStringLiteral("员工%1").arg(i), QStringLiteral("01"),
                               i == 40 ? QStringLiteral("20") : QStringLiteral("101"), 1, 1,
                               QStringLiteral("00")});
        platform::BatchWriter::write(
            c, "hr_hi_person",
            {"cPsn_Num", "cPsn_Name", "cDept_num", "rPersonType", "rCheckInFlag", "bTakeTm", "rtbmRule"},
            persons);
        // The periods meet without a gap at 28 February and 1 March, so one range can touch a
        // sealed and an open period. April has no period row.
        c.exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
               "('2026', '2', ?, ?, 1), ('2026', '3', ?, ?, 0)",
               {platform::bindDate(md(2, 1)), platform::bindDate(md(2, 28)), platform::bindDate(md(3, 1)),
                platform::bindDate(md(3, 31))});
        c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, dStartCTime, bStartOver, dEndCTime, "
               "bEndOver, "
               "bdisplayflag) VALUES ('01', '白班', '07:00:00', 0, '19:00:00', 0, '1'), "
               "('02', '夜班', '20:00:00', 0, '23:00:00', 0, '1')");
        // These times repeat the ones in hr_tm_DutyBasic. A test that changes a shift must change
        // both tables, as nightUntilNextDay does.
        c.exec(
            "INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
            "dBeginTime, dEndTime) VALUES ('01', 1, '07:00:00', 0, '19:00:00', 0, '07:00:00', '19:00:00'), "
            "('02', 1, '20:00:00', 0, '23:00:00', 0, '20:00:00', '23:00:00')");
        c.exec("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('R1', '周末')");
        c.exec("INSERT INTO hr_tm_RestDay (cCode, dRestDate) VALUES ('R1', ?)",
               {platform::bindDate(md(3, 7))});
    }
    // Handlers capture locals of a test body by reference, so the handler may not outlive the
    // test. The edition changes last, after the base has finished its own cleanup.
    void TearDown() override {
        platform::DialogService::clearHandler();
        KorvaFixture::TearDown();
        platform::setEdition(platform::Edition::Korva);
    }
    // The night shift ends at the time on the next day.
    void nightUntilNextDay(const char* time) {
        db().exec("UPDATE hr_tm_DutyBasic SET dEndCTime = ?, bEndOver = 1 WHERE cDutyCode = '02'", {time});
        db().exec(
            "UPDATE hr_tm_DutyPeriod SET dOffTime = ?, bOverDate2 = 1, dEndTime = ? WHERE cDutyCode = '02'",
            {time, time});
    }
    // Padded to three digits, code(7) is P007, so sorting by text is also sorting by number.
    static QString code(int i) { return QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')); }
    // A person-day row as scheduling leaves it.
    void schedule(const QString& person, const QDate& date, const char* duty, int manual = 0) {
        // The name is rebuilt from the code: P007 loses its letter, 007 reads as 7, giving 员工7.
        // The code must therefore be one letter and digits. The period time columns are left out,
        // which the test on filling them relies on.
        db().exec(
            "INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, bManual, cDepCode) "
            "VALUES (?, ?, ?, ?, ?, '01')",
            {person, QStringLiteral("员工") + QString::number(person.mid(1).toInt()),
             platform::bindDate(date), QString::fromLatin1(duty), manual});
    }
    // Every person of 1..n on every day of March.
    void scheduleMarch(int n) {
        // One person gives 31 rows, so 32 persons make 992 and 40 make 1240, either side of the
        // list's limit of 1000.
        std::vector<QVariantList> rows;
        for (int i = 1; i <= n; ++i)
            for (int day = 1; day <= 31; ++day)
                rows.push_back({code(i), QStringLiteral("员工%1").arg(i), platform::bindDate(md(3, day)),
                                QStringLiteral("01"), 0});
        platform::BatchWriter::write(db(), "hr_tm_DayResult",
                                     {"cPsn_Num", "cPsn_Name", "dDutyDate", "cDutyCode", "bManual"}, rows);
    }
    // Overtime of compute type 3 whose card window is its duty time.
    void overtime(const QString& person, const QDate& date, const char* begin, const char* end,
                  int type = 3) {
        // Both day-over flags are 0, so begin and end must lie on the same day.
        db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, iComputeType, dDutyTime, bOverDate, "
                  "dOffTime, bOverDate2, dBeginTime, dEndTime) VALUES (?, ?, ?, ?, 0, ?, 0, ?, ?)",
                  {person, platform::bindDate(date), type, begin, end, begin, end});
    }
    // "day:code" of the person's rows, in date order.
    QString rowsOf(const QString& person) {
        // An entry reads month/day:code, for example 3/2:01, and a person without rows gives an
        // empty string. The code is trimmed so that column padding cannot upset a comparison.
        QStringList out;
        const auto rs = db().query(
            "SELECT dDutyDate, cDutyCode FROM hr_tm_DayResult WHERE cPsn_Num = ? ORDER BY dDutyDate",
            {person});
        for (const QVariantList& r : rs.rows())
            out << QStringLiteral("%1/%2:%3")
                       .arg(platform::dateFromDb(r[0]).month())
                       .arg(platform::dateFromDb(r[0]).day())
                       .arg(r[1].toString().trimmed());
        return out.join(' ');
    }
    int dayRows() { return db().scalar("SELECT count(*) FROM hr_tm_DayResult").toInt(); }
};

} // namespace korva::test
