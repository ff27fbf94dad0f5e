/*
 * Adds hand-made swipes for a list of persons, at one typed time or at the on and off times of
 * their scheduled shifts. SupplementSwipes() checks the request, builds candidates, drops those
 * whose person, card and minute are already stored, and inserts the rest, with its reads and the
 * insert in one transaction. A work table of person codes feeds the queries for the schedule and
 * the stored swipes. Refusals and database errors come back in its result, while the two functions
 * that load persons let DbError through.
 */
#include "timeclock/SwipeSupplement.h"
#include "host/CommonChecks.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/ColumnLimits.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/Recordset.h"
#include "platform/data/WriterLock.h"
#include "procedures/ComputeInputs.h"
#include "procedures/WallClock.h"
#include "timeclock/SwipeImporter.h"
#include "timeclock/SwipeRepository.h"
#include <QDebug>
#include <QHash>
#include <QSet>

using korva::platform::BatchWriter;
using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::TransactionGuard;
using korva::procedures::bindInstant;
using korva::procedures::Instant;
using korva::procedures::instantFromDb;
using korva::procedures::instantOf;
using korva::procedures::kSecondsPerDay;

namespace korva::timeclock {

namespace {

using Outcome = SupplementResult::Outcome;

// The persons' codes in a work table of their own, dropped when it goes.
struct PersonTable {
    Connection& conn;
    QString name;
    PersonTable(Connection& c, const std::vector<SupplementPerson>& persons) : conn(c) {
        name = host::CreateTempWorkTable(conn, QStringLiteral("cPsn_Num varchar(20)"));
        std::vector<QVariantList> rows;
        // Each code goes in once. scheduledTimes() joins this table, so a code held twice would
        // return each scheduled time twice.
        QSet<QString> seen;
        for (const SupplementPerson& p : persons)
            if (!seen.contains(p.code)) {
                seen.insert(p.code);
                rows.push_back({p.code});
            }
        BatchWriter::write(conn, name, {QStringLiteral("cPsn_Num")}, rows);
    }
    // An exception leaving a destructor would end the program, so a failed drop is ignored.
    ~PersonTable() {
        try {
            conn.exec(QStringLiteral("DROP TABLE %1").arg(name));
        } catch (const DbError&) {
        }
    }
};

// Swipe times of the schedule per person: the on and off time of each period of each day.
QHash<QString, std::vector<Instant>> scheduledTimes(Connection& conn, const QString& table, const QDate& start,
                                                    const QDate& end) {
    QHash<QString, std::vector<Instant>> out;
    // Inner joins: a day whose duty code has no periods yields nothing. A shift of two periods
    // yields two rows for the day and so up to four times.
    const platform::Recordset rs = conn.query(
        QStringLiteral("SELECT b.cPsn_Num, CAST(b.dDutyDate AS varchar(10)), c.dDutyTime, c.bOverDate, c.dOffTime, "
                       "c.bOverDate2 FROM %1 w JOIN hr_tm_DayResult b ON b.cPsn_Num = w.cPsn_Num "
                       "JOIN hr_tm_DutyPeriod c ON c.cDutyCode = b.cDutyCode "
                       "WHERE b.dDutyDate >= ? AND b.dDutyDate <= ? ORDER BY b.cPsn_Num, b.dDutyDate")
            .arg(table),
        {platform::bindDate(start), platform::bindDate(end)});
    for (const QVariantList& v : rs.rows()) {
        const QDate day = platform::dateFromDb(v[1]);
        if (!day.isValid())
            continue;
        std::vector<Instant>& times = out[v[0].toString()];
        // The offset counts days from the duty date: for 5 March, an off time of 06:00 with offset
        // 1 becomes 6 March 06:00. A NULL offset reads as 0, the duty date itself. A time for
        // which secondsOfDay() gives a negative number is left out.
        const auto add = [&](const QVariant& time, const QVariant& offset) {
            const int seconds = procedures::secondsOfDay(time.toString().trimmed());
            if (seconds >= 0)
                times.push_back(instantOf(day.addDays(offset.toInt()), seconds));
        };
        add(v[2], v[3]);
        add(v[4], v[5]);
    }
    return out;
}

// Rounds down before zero too: -1 and -60 both fall in minute -1, where plain division would put
// -1 in minute 0 together with +1. The separator keeps person 12 with card 3 apart from person 1
// with card 23.
QString minuteKey(const QString& person, const QString& card, Instant at) {
    const Instant minute = at >= 0 ? at / 60 : (at - 59) / 60;
    return person + QChar(0x1F) + card + QChar(0x1F) + QString::number(minute);
}

} // namespace

SupplementResult SupplementSwipes(Connection& conn, const SupplementRequest& req) {
    SupplementResult r;
    if (req.persons.empty()) {
        r.outcome = Outcome::NoPersons;
        return r;
    }
    if (!platform::isStorableText(req.remark)) {
        r.outcome = Outcome::BadRemark;
        return r;
    }
    const bool typed = req.mode == SupplementRequest::Mode::Typed;
    try {
        // The sealed test, the read of what is stored and the insert are one transaction.
        TransactionGuard tx(conn);
        // Taken before the sealed days and the stored swipes are read. If it came later, another
        // writer using the same lock could add a swipe between that read and the insert.
        platform::lockForWriter(conn, QStringLiteral("hr_tm_OriCardData"));
        const procedures::SealedDates sealed = procedures::loadSealedDates(conn);
        // An invalid date is reported as Sealed too, so BadOrder arises only for two valid dates.
        // The returns from here on leave without a commit.
        if (typed ? (!req.date.isValid() || sealed.contains(req.date))
                  : (!req.start.isValid() || !req.end.isValid() || sealed.touches(req.start, req.end))) {
            r.outcome = Outcome::Sealed;
            return r;
        }
        if (!typed && req.start > req.end) {
            r.outcome = Outcome::BadOrder;
            return r;
        }

        // Declared after the guard and therefore destroyed before it: on an early return the table
        // is dropped first and the transaction ends afterwards.
        const PersonTable persons(conn, req.persons);
        // Candidate swipes, person by person in the order given.
        struct Candidate {
            // Points into req.persons, which stays unchanged for the whole call.
            const SupplementPerson* person;
            Instant at;
        };
        std::vector<Candidate> candidates;
        if (typed) {
            // 08:15:42 becomes second 29700 of the day, or 29742 with keepSeconds.
            const Instant at = instantOf(req.date, req.time.hour() * 3600 + req.time.minute() * 60 +
                                                       (req.keepSeconds ? req.time.second() : 0));
            for (const SupplementPerson& p : req.persons)
                candidates.push_back({&p, at});
        } else {
            const auto times = scheduledTimes(conn, persons.name, req.start, req.end);
            // A person without scheduled times gets an empty list and adds nothing. One listed
            // twice with different cards gets the times for each card.
            for (const SupplementPerson& p : req.persons)
                for (Instant at : times.value(p.code))
                    candidates.push_back({&p, at});
        }
        if (candidates.empty())
            return r;
        // A period of a shift may begin the day before its duty date (or end the day after).
        for (const Candidate& c : candidates)
            if (sealed.contains(procedures::dateOf(c.at))) {
                // A single candidate on a sealed day refuses the whole request, the other persons'
                // swipes included.
                r.outcome = Outcome::Sealed;
                return r;
            }

        // One range over all candidates lets a single query fetch what is stored. It may bring in
        // swipes of minutes nobody asked for, which do no harm because the test below goes by key.
        Instant first = candidates.front().at, last = first;
        for (const Candidate& c : candidates) {
            first = std::min(first, c.at);
            last = std::max(last, c.at);
        }
        // What is stored already in those minutes.
        QSet<QString> stored;
        // Widened to full minutes: candidates from 08:15:42 to 17:30:10 of a day read from
        // 08:15:00 up to, but not including, 17:31:00. The flag is not looked at, so a voided
        // swipe also blocks its minute.
        const platform::Recordset existing = conn.query(
            QStringLiteral("SELECT o.cPsn_Num, o.vCardNo, CAST(o.dDateTime AS varchar(19)) FROM hr_tm_OriCardData o "
                           "WHERE o.cPsn_Num IN (SELECT w.cPsn_Num FROM %1 w) AND o.dDateTime >= ? AND o.dDateTime < ?")
                .arg(persons.name),
            {bindInstant(first - first % 60), bindInstant(last - last % 60 + 60)});
        for (const QVariantList& v : existing.rows())
            stored.insert(minuteKey(v[0].toString(), v[1].toString(), instantFromDb(v[2])));

        // Fetched once, so the rows of one request carry the same time.
        const QDateTime now = req.serverTime.isValid() ? req.serverTime : ServerTime(conn);
        const QString remark = req.remark.trimmed();
        const QString reason = req.reasonCode.trimmed();
        std::vector<RawSwipe> rows;
        for (const Candidate& c : candidates) {
            const QString key = minuteKey(c.person->code, c.person->card, c.at);
            if (stored.contains(key)) {
                ++r.skipped;
                continue;
            }
            // New keys join the stored ones, so candidates also exclude each other. Periods 08:00
            // to 12:00 and 12:00 to 16:00 give four candidates, of which three are inserted and
            // the second 12:00 is counted as skipped.
            stored.insert(key);
            RawSwipe s;
            s.cPsn_Num = c.person->code;
            s.vCardNo = c.person->card;
            s.dDateTime = c.at;
            s.bManual = 1;
            s.iFlag = SwipeUnprocessed;
            s.dSysTime = now;
            s.cOptPsn_Num = req.operatorId;
            s.vRemark = remark;
            s.vReason = reason;
            rows.push_back(std::move(s));
        }
        // Uses the connection whose transaction is already open. When each candidate was skipped,
        // the list is empty and 0 comes back.
        r.inserted = SwipeRepository(conn).insert(rows);
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: supplement of swipes" << e.message();
        // Starts afresh, because counts gathered before the error describe rows that were not
        // committed.
        r = SupplementResult{};
        r.outcome = Outcome::Failed;
        r.error = e.message();
    }
    return r;
}

std::vector<SupplementPerson> SupplementPersonsOfTable(Connection& conn, const QString& table) {
    if (!BatchWriter::isIdentifier(table))
        throw DbError(QStringLiteral("not a work table name: %1").arg(table));
    const platform::Recordset rs =
        conn.query(QStringLiteral("SELECT cPsn_Num, vCardNo, cPsn_Name FROM %1 ORDER BY cPsn_Num").arg(table));
    std::vector<SupplementPerson> out;
    // Card and name are trimmed, but the code stays as stored because it serves as the key in
    // later queries.
    for (const QVariantList& v : rs.rows())
        out.push_back({v[0].toString(), v[1].toString().trimmed(), v[2].toString().trimmed()});
    return out;
}

std::vector<SupplementPerson> SupplementPersonsByCode(Connection& conn, const QStringList& codes) {
    std::vector<SupplementPerson> out;
    // IN () with nothing inside is not valid SQL, so an empty list returns before the statement is
    // built.
    if (codes.isEmpty())
        return out;
    QStringList marks;
    QVariantList values;
    for (const QString& c : codes) {
        marks << QStringLiteral("?");
        values << c; // keys, as stored
    }
    // The result can be shorter than codes, since persons failing either flag are left out. It
    // follows cPsn_Num, not the order of codes, so callers must not pair the two by index.
    const platform::Recordset rs = conn.query(
        QStringLiteral("SELECT cPsn_Num, vCardNo, cPsn_Name FROM hr_hi_person WHERE bTakeTm = 1 AND rCheckInFlag = 1 "
                       "AND cPsn_Num IN (%1) ORDER BY cPsn_Num")
            .arg(marks.join(QLatin1Char(','))),
        values);
    for (const QVariantList& v : rs.rows())
        out.push_back({v[0].toString(), v[1].toString().trimmed(), v[2].toString().trimmed()});
    return out;
}

} // namespace korva::timeclock
