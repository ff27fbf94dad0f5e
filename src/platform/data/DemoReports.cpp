/*
 * Fills the tables behind the demo reports: approved month rows, day rows with some absence, and
 * afternoons taken as rest. The month and day rows share the same list of attendance persons and a
 * small hash in place of a random generator, so a figure depends only on seed, list position and
 * date, not on which rows were skipped. Existing rows are read first and left alone. The month
 * rows run in their own transaction and report by return value, while the other two public
 * functions let a DbError through and open no transaction.
 */
#include "platform/data/DemoReports.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/DemoAccount.h"
#include <QSet>
#include <algorithm>

namespace korva::platform {

namespace {

struct Person {
    QString code, name, dept;
    QDate entered, left; // invalid: no date stored
    // Both ends count as employed days, and a missing date leaves that side open. A person without
    // any dates is employed on each day asked for.
    bool employedOn(const QDate& d) const {
        return (!entered.isValid() || entered <= d) && (!left.isValid() || left >= d);
    }
};

// The sort order matters beyond looks: the position in this list goes into mix, so a new person in
// the middle changes the figures of those after him.
std::vector<Person> attendancePersons(Connection& conn) {
    std::vector<Person> out;
    const Recordset rs = conn.query(
        QStringLiteral("SELECT cPsn_Num, cPsn_Name, cDept_num, dEnterUnitDate, dLeaveDate FROM hr_hi_person "
                       "WHERE rCheckInFlag = 1 AND bTakeTm = 1 ORDER BY cPsn_Num"));
    for (const QVariantList& r : rs.rows())
        out.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                       dateFromDb(r.value(3)), dateFromDb(r.value(4))});
    return out;
}

// The same person, day and seed always give the same number.
quint32 mix(quint32 seed, int person, int day) {
    // The casts come before the multiplications so that large products wrap as unsigned numbers
    // instead of overflowing an int. The shifts below carry high bits down, where the callers'
    // small remainders can pick them up.
    quint32 h = seed ^ (static_cast<quint32>(person) * 2654435761u) ^ (static_cast<quint32>(day) * 40503u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

void addMonthRows(Connection& conn, const DemoOptions& opt, int lastMonth,
                  const std::vector<Person>& persons) {
    const QString year = QString::number(opt.year);
    // Holds "person|month" keys such as "00012|3", the same form the loop below builds for its
    // check.
    QSet<QString> stored;
    const Recordset rs =
        conn.query(QStringLiteral("SELECT cPsn_Num, cMonth FROM hr_tm_MonthResult WHERE cYear = ?"), {year});
    for (const QVariantList& r : rs.rows())
        stored.insert(r.value(0).toString() + QLatin1Char('|') + r.value(1).toString().trimmed());
    BatchWriter w(
        conn, QStringLiteral("hr_tm_MonthResult"),
        {QStringLiteral("cPsn_Num"), QStringLiteral("cPsn_Name"), QStringLiteral("vDepCode"),
         QStringLiteral("cYear"), QStringLiteral("cMonth"), QStringLiteral("bcheck"),
         QStringLiteral("nWorkHours"), QStringLiteral("nRealHours"), QStringLiteral("nOverTimeHours"),
         QStringLiteral("nAbsentHour"), QStringLiteral("nLeaveHours"), QStringLiteral("iAbsentTimes"),
         QStringLiteral("iLeaveTimes"), QStringLiteral("iLAbsentTimes"), QStringLiteral("iEAbsentTimes")});
    for (int m = 1; m <= std::min(lastMonth, 12); ++m)
        for (int i = 0; i < static_cast<int>(persons.size()); ++i) {
            const Person& p = persons[static_cast<size_t>(i)];
            const QDate begin(opt.year, m, 1);
            // Employment is one unbroken span, so testing the first and the last day covers the
            // whole month. Someone who entered on 2 March gets his first row for April.
            if (!p.employedOn(begin.addMonths(1).addDays(-1)) || !p.employedOn(begin) ||
                stored.contains(p.code + QLatin1Char('|') + QString::number(m)))
                continue;
            // One hash serves all figures of the row; each takes its own shifted part so that they
            // do not simply move together.
            const quint32 r = mix(opt.seed, i, m);
            // About one row in seven has absences, and then 1 to 3 of them.
            const int absent = static_cast<int>(r % 7 == 0 ? 1 + r % 3 : 0);
            const int leave = static_cast<int>((r >> 4) % 5 == 0 ? 1 : 0);
            // A leave counts 4 hours here. Two absences and one leave give 176 - 16 - 4 = 156 work
            // hours, with 154 stored as real hours.
            const double work = 176 - absent * 8 - leave * 4;
            // The 1 after the month is bcheck, which marks the row approved. Overtime falls
            // between 0 and 12 hours.
            w.add({p.code, p.name, p.dept, year, QString::number(m), 1, work, work - 2,
                   static_cast<double>((r >> 8) % 13), absent * 8.0, leave * 4.0, absent, leave,
                   static_cast<int>((r >> 12) % 3), static_cast<int>((r >> 14) % 2)});
        }
    w.finish();
}

} // namespace

bool addDemoReportRows(Connection& conn, const DemoOptions& opt, int lastMonth, QString* error) {
    if (lastMonth < 1)
        return true;
    try {
        // Opened before the persons and stored rows are read, so the check for existing rows and
        // the inserts belong to one transaction.
        TransactionGuard tx(conn);
        addMonthRows(conn, opt, lastMonth, attendancePersons(conn));
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
    } catch (const DbError& e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

void addDemoAbsence(Connection& conn, const DemoOptions& opt, const QDate& first, const QDate& last) {
    const std::vector<Person> persons = attendancePersons(conn);
    // Holds "person|yyyy-MM-dd" keys. One query for the whole span replaces a lookup for each
    // person and day.
    QSet<QString> taken;
    const Recordset rs = conn.query(QStringLiteral("SELECT cPsn_Num, dDutyDate FROM hr_tm_DayResult "
                                                   "WHERE dDutyDate BETWEEN ? AND ?"),
                                    {bindDate(first), bindDate(last)});
    for (const QVariantList& r : rs.rows())
        taken.insert(r.value(0).toString() + QLatin1Char('|') + dateFromDb(r.value(1)).toString(Qt::ISODate));
    // All added rows carry the lowest duty code; with no shift stored the value is null.
    const QVariant shift = conn.scalar(QStringLiteral("SELECT MIN(cDutyCode) FROM hr_tm_DutyBasic"));
    BatchWriter w(conn, QStringLiteral("hr_tm_DayResult"),
                  {QStringLiteral("cPsn_Num"), QStringLiteral("cPsn_Name"), QStringLiteral("dDutyDate"),
                   QStringLiteral("cDutyCode"), QStringLiteral("cDepCode"), QStringLiteral("nWorkHours"),
                   QStringLiteral("nAbsentHour"), QStringLiteral("iAbsentTimes")});
    for (int i = 0; i < static_cast<int>(persons.size()); ++i) {
        const Person& p = persons[static_cast<size_t>(i)];
        for (QDate d = first; d <= last; d = d.addDays(1)) {
            // Qt numbers Monday as 1, so values above 5 are the weekend. The test also applies to
            // the 6th to 8th, so a run gives rows only for its weekdays.
            if (d.dayOfWeek() > 5 || !p.employedOn(d) ||
                taken.contains(p.code + QLatin1Char('|') + d.toString(Qt::ISODate)))
                continue;
            // A few persons stay away three days running once a month, others a single day now and then.
            const bool run = i % 13 == 5 && d.day() >= 6 && d.day() <= 8;
            // The Julian day number differs for each date, so the pattern does not repeat from
            // month to month. About one day in 53 is hit.
            const bool single = mix(opt.seed, i, static_cast<int>(d.toJulianDay())) % 53 == 0;
            // A day that is both in a run and a single hit still counts 8 hours once, so the work
            // hours stored are 0 or 8.
            const double absent = run || single ? 8.0 : 0.0;
            w.add({p.code, p.name, bindDate(d), shift, p.dept, 8.0 - absent, absent, absent > 0 ? 1 : 0});
        }
    }
    w.finish();
}

void addDemoRestAfternoons(Connection& conn, const DemoOptions& opt) {
    if (opt.scheduleMonth < 1 || opt.scheduleMonth > 12)
        return;
    const QDate first(opt.year, opt.scheduleMonth, 1), last = first.addMonths(1).addDays(-1);
    // The end is the first day of the next month and is compared with "<", so a record starting at
    // any hour of the last day is still inside.
    const QVariantList span{bindDate(first), bindDate(last.addDays(1))};
    // One rest record in the month is enough to leave everything alone, so a second run does not
    // add the balances again.
    if (conn.scalar(QStringLiteral("SELECT COUNT(*) FROM hr_tm_OverTimeToRest WHERE dBeginDate >= ? AND dBeginDate < ?"),
                    span)
            .toInt() > 0)
        return;
    // Days a person already has business on, as "person|yyyy-MM-dd".
    QSet<QString> busy;
    for (const char* table : {"hr_tm_Leave", "hr_tm_Errand", "hr_tm_Vac"}) {
        const Recordset rs = conn.query(
            QStringLiteral("SELECT cPsn_Num, dBeginDate FROM %1 WHERE dBeginDate >= ? AND dBeginDate < ?")
                .arg(QLatin1String(table)),
            span);
        for (const QVariantList& r : rs.rows())
            busy.insert(r.value(0).toString().trimmed() + QLatin1Char('|') +
                        dateTimeFromDb(r.value(1)).date().toString(Qt::ISODate));
    }
    // Sorting by person first is needed because the loop below sees a new person only by a change
    // of code; the dates make the earliest free days win.
    const Recordset days = conn.query(
        QStringLiteral("SELECT r.cPsn_Num, r.dDutyDate FROM hr_tm_DayResult r JOIN hr_hi_person p "
                       "ON p.cPsn_Num = r.cPsn_Num WHERE p.rCheckInFlag = 1 AND p.bTakeTm = 1 "
                       "AND r.cDutyCode = '01' AND r.dDutyDate BETWEEN ? AND ? ORDER BY r.cPsn_Num, r.dDutyDate"),
        {bindDate(first), bindDate(last)});
    BatchWriter balance(conn, QStringLiteral("hr_tm_OverTimeBalance"),
                        {QStringLiteral("cPsn_Num"), QStringLiteral("nOverTimeBalance")});
    BatchWriter rest(conn, QStringLiteral("hr_tm_OverTimeToRest"),
                     {QStringLiteral("cPsn_Num"), QStringLiteral("dBeginDate"), QStringLiteral("dEndDate"),
                      QStringLiteral("nOTtoRest"), QStringLiteral("bLastFlag")});
    QString person;
    int persons = 0, taken = 0;
    for (const QVariantList& r : days.rows()) {
        const QString code = r.value(0).toString().trimmed();
        const QDate d = dateFromDb(r.value(1));
        // The fourth person ends the loop before anything is queued for him. For the others the
        // day count starts again at 0.
        if (code != person) {
            if (persons == 3)
                break;
            person = code;
            taken = 0;
            ++persons;
            // Nine hours cover exactly the two afternoons of 4.5 hours that can be taken below.
            balance.add({code, 9.0});
        }
        // After two afternoons the person's remaining days are passed over until the code changes.
        if (taken == 2 || busy.contains(code + QLatin1Char('|') + d.toString(Qt::ISODate)))
            continue;
        // 13:00 to 17:30 is the 4.5 hours stored in nOTtoRest; the two must change together.
        rest.add({code, bindDateTime(platform::wallClock(d, QTime(13, 0))), bindDateTime(platform::wallClock(d, QTime(17, 30))), 4.5,
                  0});
        ++taken;
    }
    // Both writers are filled side by side and the loop may end by break, so they are finished
    // only here.
    balance.finish();
    rest.finish();
}

} // namespace korva::platform
