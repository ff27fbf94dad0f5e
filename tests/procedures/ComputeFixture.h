/*
 * Seeds a test database with shifts, periods and persons, runs the day computation over them and
 * reads the stored results back. A derived fixture's SetUp runs this one first, then adds its own
 * columns and types. A test then registers persons, day rows and swipes, calls compute, and
 * compares cells of hr_tm_DayResult through number, text or the row dumps. The day rows have to be
 * inserted before the computation, because the readers look at the same rows that addDay created.
 * Times are written relative to one fixed day, so the seeded periods and the tests agree on dates.
 */
#pragma once
#include "platform/data/DateBinding.h"
#include "procedures/DayCompute.h"
#include "support/KorvaFixture.h"

namespace korva::test {

// Falls in the unsealed March period that SetUp inserts; four days earlier is 2026-02-28, the last
// day of the sealed February one.
inline const QDate kDay(2026, 3, 4);

// "07:55" on the checked day, "+06:05" on the day after, "-23:00" the day before.
inline QString at(const QString& text) {
    if (text.isEmpty())
        return {};
    QDate d = kDay;
    QString t = text;
    if (t.startsWith('+')) {
        d = d.addDays(1);
        t = t.mid(1);
    } else if (t.startsWith('-')) {
        d = d.addDays(-1);
        t = t.mid(1);
    }
    // Measured after the sign is stripped, so "+06:05" counts as five characters and becomes
    // "2026-03-05 06:05:00". A text that already has seconds, such as "08:00:00", is left as it
    // is.
    if (t.size() == 5)
        t += QStringLiteral(":00");
    return d.toString(QStringLiteral("yyyy-MM-dd ")) + t;
}


// A day shift 08:00-12:00 and 13:00-17:00 (windows 06:00-12:30 and 12:30-20:00, touching at 12:30),
// a night shift 22:00-06:00 (window 20:00 to 09:00 the next day), rule '00' with 5 minutes of
// tolerance, maximums of 30 minutes; absence counted in days.
class ComputeFixture : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the inserts below would still run on a failed setup.
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("UPDATE hr_tm_timeunit SET iUnit = 1 WHERE iCode = 5");
        c.exec("UPDATE hr_tm_Rule SET nAllowDelay = 5, nAllowLeave = 5 WHERE cCode = '00'");
        c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, ManHours, bTimeType, bDisplayFlag) VALUES "
               "('01', '白班', 8, 0, 1), ('02', '夜班', 8, 0, 1)");
        const char* periods =
            "INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
            "dBeginTime, dEndTime, nMaxDelay, nMaxLeave, nAbsent0, nAbsent1, nAbsent2, nAbsent3) VALUES "
            "(?, ?, ?, ?, ?, ?, ?, ?, 30, 30, 0.5, 0.5, 0.25, 0.25)";
        c.exec(periods, {"01", 1, "08:00:00", 0, "12:00:00", 0, "06:00:00", "12:30:00"});
        c.exec(periods, {"01", 2, "13:00:00", 0, "17:00:00", 0, "12:30:00", "20:00:00"});
        // The 1 for bOverDate2 puts the 06:00 off time on the day after the duty date; the day
        // shift's periods have 0 there.
        c.exec(periods, {"02", 1, "22:00:00", 0, "06:00:00", 1, "20:00:00", "09:00:00"});
        // This break reaches a person through duty class T1, so it matters to those added with
        // team "T1"; the default person has a NULL class.
        c.exec("INSERT INTO hr_tm_timeuseless (cCode, cName, dTimeBegin, dTimeEnd, dTimeDel, ioverdate) VALUES "
               "('0000000001', '茶歇', '10:00:00', '10:30:00', 0.5, 0)");
        c.exec("INSERT INTO hr_tm_DutyClass (cCode, vName, vDefaultBc, vTimeUseless) VALUES "
               "('T1', '茶歇组', '01', '0000000001')");
        c.exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
               "('2026', '2', '2026-02-01', '2026-02-28', 1), ('2026', '3', '2026-03-01', '2026-03-31', 0)");
    }

    // A summary column of the day table with its item-dictionary row, as the categories make it.
    void addSummaryColumn(const QString& name) {
        // A column name can't be a bound parameter, so it is pasted into the statement and must be
        // a plain identifier. Four decimals match the 1e-4 tolerance of the comparisons.
        db().exec(QStringLiteral("ALTER TABLE hr_tm_DayResult ADD COLUMN %1 numeric(7,4)").arg(name));
        db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, bsysflag) VALUES "
                  "('hr_tm_dayresult', ?, ?, 4, 1)",
                  {name, name});
    }
    // An attendance person (rCheckInFlag 1, bTakeTm 1).
    void addPerson(const QString& code, const QString& team = {}) {
        db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, rtbmRule, cDutyClass, rCheckInFlag, bTakeTm) "
                  "VALUES (?, ?, '', ?, 1, 1)",
                  {code, code, team.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(team)});
    }
    void addDay(const QString& code, const QDate& d, const QString& duty) {
        // The worked hours start at 99, a value no computed day should hold, so an expected 0
        // shows that the computation wrote the row.
        db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode, nWorkHours1) VALUES (?, ?, ?, 99)",
                  {code, korva::platform::bindDate(d), duty});
    }
    void addSwipe(const QString& code, const QString& when, int flag = 0) {
        db().exec("INSERT INTO hr_tm_OriCardData (cPsn_Num, dDateTime, iFlag) VALUES (?, ?, ?)", {code, when, flag});
    }
    // Persons A to E on shift 01 for days days from kDay, each in at 07:58 and out at 17:01.
    QStringList addFivePersons(int days) {
        const QStringList persons{"A", "B", "C", "D", "E"};
        for (const QString& p : persons) {
            addPerson(p);
            // With days = 2 each person gets two day rows and four swipes. There is no midday
            // swipe, so 07:58 falls in the morning window and 17:01 in the afternoon one, a single
            // swipe per period.
            for (int d = 0; d < days; ++d) {
                addDay(p, kDay.addDays(d), "01");
                addSwipe(p, kDay.addDays(d).toString(QStringLiteral("yyyy-MM-dd ")) + QStringLiteral("07:58:00"));
                addSwipe(p, kDay.addDays(d).toString(QStringLiteral("yyyy-MM-dd ")) + QStringLiteral("17:01:00"));
            }
        }
        return persons;
    }
    QString text(const QString& code, const QDate& d, const QString& column) {
        // Compares stored values exactly, without a tolerance; 19 characters are just enough for
        // "yyyy-MM-dd HH:mm:ss".
        return db()
            .scalar(QStringLiteral("SELECT CAST(%1 AS varchar(19)) FROM hr_tm_DayResult WHERE cPsn_Num = ? AND "
                                   "dDutyDate = ?")
                        .arg(column),
                    {code, korva::platform::bindDate(d)})
            .toString();
    }
    double number(const QString& code, const QDate& d, const QString& column) {
        // A NULL cell converts to 0 here, so use dumpRows where NULL and 0 must be told apart.
        return db()
            .scalar(QStringLiteral("SELECT %1 FROM hr_tm_DayResult WHERE cPsn_Num = ? AND dDutyDate = ?").arg(column),
                    {code, korva::platform::bindDate(d)})
            .toDouble();
    }
    // Every column of every row, for comparing whole tables.
    QStringList dump() { return dumpRows("SELECT * FROM hr_tm_DayResult ORDER BY cPsn_Num, dDutyDate"); }
    // Rows come out in query order, so the statement needs an ORDER BY for two dumps to be
    // comparable. NULL is spelled out to keep it distinct from an empty string.
    QStringList dumpRows(const char* sql) {
        QStringList out;
        const auto rs = db().query(sql);
        for (const auto& row : rs.rows()) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.isNull() ? QStringLiteral("NULL") : v.toString());
            out << cells.join('|');
        }
        return out;
    }
    bool compute(const QDate& from, const QDate& to, const QStringList& persons, QString* error = nullptr) {
        return korva::procedures::hr_sp_tm_DayCompute(db(), korva::procedures::ComputeScope::of(from, to, persons), error);
    }
};

} // namespace korva::test
