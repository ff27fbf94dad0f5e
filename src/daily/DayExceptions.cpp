/*
 * Finds duty days without a swipe and swipes that no shift or overtime window covers, and carries
 * out the clerk's answers to them: make-up swipes, make-up absences, voiding, and laying a shift
 * on the day. Both searches load shifts, day rows and swipes, match them in memory on a time line
 * counted in seconds, and return whole lists that the page functions cut up. Each write is one
 * transaction that repeats its sealed or collision tests inside, because the state may have
 * changed since the list was shown. A refusal or a DbError returns before the commit with ok unset
 * and a message.
 */
#include "DayExceptions.h"
#include "KeptRows.h"
#include "SwipeReads.h"
#include "business/BusinessStore.h"
#include "host/CommonChecks.h"
#include "host/Messages.h"
#include "host/PersonSelection.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/ColumnLimits.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/data/WriterLock.h"
#include "platform/data/Recordset.h"
#include "procedures/BusinessSpan.h"
#include "procedures/ComputeInputs.h"
#include "procedures/ComputeScope.h"
#include "procedures/Procedures.h"
#include "scheduling/ScheduleStore.h"
#include "shifts/ShiftStore.h"
#include "timeclock/SwipeRepository.h"
#include <QDebug>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

using korva::platform::BatchWriter;
using korva::platform::bindDate;
using korva::platform::DbError;
using korva::platform::TransactionGuard;
using korva::procedures::bindInstant;
using korva::procedures::instantFromDb;
using korva::procedures::instantOf;
using korva::procedures::kNoInstant;

namespace korva::daily {

namespace {

using Shifts = QHash<QString, shifts::ShiftClass>;

using procedures::forEachRow;

// The table name is put into the SQL text, where a bound parameter is not possible, so only a
// plain identifier is let through; anything else ends the search with a DbError.
void requireTable(const QString& name) {
    if (!BatchWriter::isIdentifier(name))
        throw DbError(QStringLiteral("not a work table name: %1").arg(name));
}

// The keys are trimmed because the codes read from the day rows are trimmed before they are looked
// up; a padded key would never match.
Shifts loadShifts(Connection& c) {
    Shifts out;
    const QHash<QString, shifts::ShiftClass> all = shifts::LoadShiftClasses(c);
    for (auto it = all.constBegin(); it != all.constEnd(); ++it)
        out.insert(it.key().trimmed(), it.value());
    return out;
}

// Union intervals, sorted and merged, so a sorted list of instants is tested in one sweep.
using Windows = std::vector<std::pair<Instant, Instant>>;
// Leaves the windows ascending and disjoint, which the one-way sweep in FindSurplusSwipes relies
// on. For example 100-200, 150-300 and 400-500 become 100-300 and 400-500; windows that only touch
// are joined as well.
void mergeWindows(Windows& w) {
    std::sort(w.begin(), w.end());
    Windows out;
    for (const auto& x : w) {
        // The max matters when one window lies inside the one before: 100-500 followed by 200-300
        // must keep its end at 500.
        if (!out.empty() && x.first <= out.back().second)
            out.back().second = std::max(out.back().second, x.second);
        else
            out.push_back(x);
    }
    w.swap(out);
}

// Needs the instants in ascending order. It finds the first one not before b and tests it against
// e, so a swipe exactly on either end counts as inside.
bool anyWithin(const std::vector<Instant>& sorted, Instant b, Instant e) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), b);
    return it != sorted.end() && *it <= e;
}

// The periods of a shift that place on a day.
std::vector<const shifts::ShiftPeriod*> periodsOf(const shifts::ShiftClass& s) {
    // The pointers refer into the shift passed in, so they hold only as long as that object lives
    // unchanged.
    std::vector<const shifts::ShiftPeriod*> out;
    for (const shifts::ShiftPeriod& p : s.periods)
        if (p.isValid())
            out.push_back(&p);
    return out;
}

// Gives the stretch from the earliest start to the latest end of the shift's periods, breaks
// included: 08:00-12:00 and 13:00-17:00 give 08:00-17:00. Returns false, with the outputs
// untouched, for a missing shift, a rest shift or one without a valid period.
bool spanOf(const shifts::ShiftClass* s, const QDate& date, Instant* begin, Instant* end) {
    if (!s || s->isRest())
        return false;
    Instant b = kNoInstant, e = kNoInstant;
    for (const shifts::ShiftPeriod* p : periodsOf(*s)) {
        const shifts::PeriodInstants t = shifts::PeriodOnDate(*p, date);
        // kNoInstant means that no period has been seen yet, so the first one is taken as it is
        // and not compared with the marker.
        b = b == kNoInstant ? t.on : std::min(b, t.on);
        e = e == kNoInstant ? t.off : std::max(e, t.off);
    }
    if (b == kNoInstant)
        return false;
    *begin = b;
    *end = e - (e % 60 + 60) % 60; // to the minute
    return true;
}

// The callers treat an empty code as a day without a shift.
QString dutyCodeOn(Connection& c, const QString& person, const QDate& date) {
    return c
        .scalar(QStringLiteral("SELECT cDutyCode FROM hr_tm_DayResult WHERE cPsn_Num = ? AND dDutyDate = ?"),
                {person, bindDate(date)})
        .toString()
        .trimmed();
}

// Turns the common records built by MendBusinessDays into the record type of one kind. R has to
// derive from SpanRecord; members that R adds keep their defaults.
template <class R> std::vector<R> recordsOf(const std::vector<business::SpanRecord>& spans) {
    std::vector<R> out;
    out.reserve(spans.size());
    for (const business::SpanRecord& s : spans) {
        R r;
        // Assigns only the base part; a SpanRecord cannot be assigned to the derived record
        // directly.
        static_cast<business::SpanRecord&>(r) = s;
        out.push_back(r);
    }
    return out;
}

QString instantTextOf(Instant t) {
    return procedures::instantText(t);
}

} // namespace

// ---------------------------------------------------------------- no-swipe days

namespace {

// The day rows of the persons of the table within [from, to] that pass filter (conditions on d,
// no values, "" for none): fn(person, date, shift code), the person's code as stored, the shift's
// trimmed. Read straight from the driver, a text made once per distinct code (on PostgreSQL
// through a cursor, which needs a transaction: one of this read alone when none is open). The
// rows come in no set order (PostgreSQL reads a vacuumed table by its date index, day by day):
// each code has a number of its own, from 0 in the order first met, and is new the first time;
// a caller looks a code up only then and keeps what it found by the number. From the persons:
// CROSS JOIN keeps SQLite from starting at the date index.
struct DayRow {
    // Both texts are references into vectors that forEachDay is still filling, so they are valid
    // only during the callback; a later push_back may move them. Keep the number or a copy.
    const QString& person;
    const QString& shift;
    QDate date;
    int personNo, shiftNo;
    bool newPerson, newShift;
};

// Numbers the distinct texts of a column in the order first met.
class TextNumbers {
public:
    // The number of v; fresh is set when v is met for the first time.
    int of(std::string_view v, bool* fresh) {
        // Rows often repeat the text of the row before; this answers them without hashing.
        if (m_last >= 0 && v == m_lastText) {
            *fresh = false;
            return m_last;
        }
        // Looks up by view, so a std::string is made only for a text met for the first time.
        auto it = m_numbers.find(v);
        *fresh = it == m_numbers.end();
        // The number is the map's size before the insertion, so the first text gets 0, the next 1,
        // and so on without gaps. Callers use it as a vector index.
        if (*fresh)
            it = m_numbers.emplace(std::string(v), static_cast<int>(m_numbers.size())).first;
        m_last = it->second;
        // Points at the key in the map and not at v, whose bytes belong to the row being read and
        // may be gone at the next one.
        m_lastText = it->first;
        return m_last;
    }

private:
    // The transparent mark here and equal_to<> below are both needed for find to accept a
    // string_view; with either missing, the lookup by view would not compile.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
    };
    std::unordered_map<std::string, int, Hash, std::equal_to<>> m_numbers;
    std::string_view m_lastText; // a key of m_numbers: node keys stay put
    int m_last = -1;
};

void forEachDay(Connection& c, const QString& personTable, const QDate& from, const QDate& to,
                const QString& filter, const std::function<void(const DayRow&)>& fn) {
    // Declared out here so that a transaction opened for this read stays open until the function
    // returns, after the last row.
    std::optional<TransactionGuard> tx;
    procedures::beginWholeRead(c, tx);
    TextNumbers personNumbers, shiftNumbers;
    std::vector<QString> persons, shifts;
    auto row = [&](std::string_view p, std::string_view s, const QDate& date) {
        bool newPerson = false, newShift = false;
        const int personNo = personNumbers.of(p, &newPerson), shiftNo = shiftNumbers.of(s, &newShift);
        // A fresh number equals the vector's size at this moment, so the text lands exactly at its
        // index. The same holds for the shifts below.
        if (newPerson)
            persons.push_back(QString::fromUtf8(p.data(), static_cast<qsizetype>(p.size())));
        // Numbering goes by the raw text and trimming comes after it, so a padded and an unpadded
        // form of one code have two numbers but give the callers the same text.
        if (newShift)
            shifts.push_back(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).trimmed());
        fn({persons[static_cast<size_t>(personNo)], shifts[static_cast<size_t>(shiftNo)], date, personNo, shiftNo,
            newPerson, newShift});
    };
    // This arg call fills %1 and %2 only. %3, the date expression, stays open and is filled below,
    // differently for the binary and the text read.
    const QString sql =
        QStringLiteral("SELECT d.cPsn_Num, %3 AS dd, d.cDutyCode FROM %1 w "
                       "CROSS JOIN hr_tm_DayResult d WHERE d.cPsn_Num = w.cPsn_Num AND d.dDutyDate BETWEEN ? AND ?%2")
            .arg(personTable, filter.isEmpty() ? QString() : QStringLiteral(" AND ") + filter);
    const QVariantList params{bindDate(from), bindDate(to)};
    // On PostgreSQL the dates in the server's binary form: none written as text and parsed back.
    if (c.isPostgres() &&
        procedures::forEachBinaryRow(c, sql.arg(QStringLiteral("d.dDutyDate")), params,
                                     [&](const procedures::RowValues& r) {
                                         row(r.text(0), r.text(2), r.isNull(1) ? QDate() : dateOfBinary(r.text(1)));
                                     }))
        return;
    // Reached on other databases, and on PostgreSQL when the binary read returns false. The column
    // order is the same in both: person, date, shift.
    procedures::forEachRowValues(c, sql.arg(QStringLiteral("CAST(d.dDutyDate AS varchar(10))")), params,
                                 [&](const procedures::RowValues& r) {
                                     // A date that is missing or cannot be read is passed on as an
                                     // invalid QDate; both callers test for that and skip the row.
                                     const Instant date = procedures::instantFromUtf8(r.text(1));
                                     row(r.text(0), r.text(2), date == kNoInstant ? QDate() : procedures::dateOf(date));
                                 });
}

// rank: the place of the code in the database's order of the codes (its collation, not guessed).
struct ListedPerson {
    QString name, dept, card;
    int rank = 0;
};
// The inner joins leave out persons of the work table who have no person record or whose
// department is not found. Both searches then skip those persons' days and swipes.
QHash<QString, ListedPerson> listedPersons(Connection& c, const QString& personTable) {
    // On PostgreSQL the work table's size for the planner of the reads that follow (a temporary
    // table has no statistics until analysed); the join column is all they use, and a tenth of
    // the time of every column's.
    if (c.isPostgres())
        c.exec(QStringLiteral("ANALYZE %1 (cPsn_Num)").arg(personTable));
    QHash<QString, ListedPerson> persons;
    forEachRow(c,
               QStringLiteral("SELECT w.cPsn_Num, p.cPsn_Name, dep.cDepName, p.vCardNo FROM %1 w "
                              "JOIN hr_hi_person p ON p.cPsn_Num = w.cPsn_Num "
                              "JOIN Department dep ON dep.cDepCode = p.cDept_num ORDER BY w.cPsn_Num")
                   .arg(personTable),
               {}, [&](const QSqlQuery& q) {
                   // The rank is the size of the hash before the insertion; since the query is
                   // ordered by code, ranks count 0, 1, 2 in the database's own order.
                   persons.insert(q.value(0).toString(),
                                  {q.value(1).toString().trimmed(), q.value(2).toString().trimmed(),
                                   q.value(3).toString().trimmed(), static_cast<int>(persons.size())});
               });
    return persons;
}

} // namespace

// Takes the day rows with none of the five amounts above 0 as candidates and keeps those for which
// the person has no swipe inside the shift's window. Swipes are fetched in one block for all
// persons and not per day. The result is ordered by person and then date.
std::vector<NoCardRow> FindNoCardDays(Connection& c, const QString& personTable, const QDate& from,
                                      const QDate& to) {
    requireTable(personTable);
    // A read started here may be collected further down; if take gives nothing, the same swipes
    // are read there in the ordinary way.
    SwipesAhead ahead(c);
    const Shifts shifts = loadShifts(c);
    // Keyed by the address of each class inside shifts. That works because shifts is const and
    // stays unchanged to the end, so the pointers kept in the candidates find the same entries.
    QHash<const shifts::ShiftClass*, shifts::SwipeWindow> windows;
    for (auto it = shifts.constBegin(); it != shifts.constEnd(); ++it)
        windows.insert(&*it, scheduling::ScheduleWindow(*it));
    // Only the swipes the windows reach (a window lies at a fixed distance from its duty date):
    // none when no window is valid.
    const Instant base = instantOf(from);
    // Collects how far the windows reach from their duty date, in seconds. A window 06:00-20:00
    // gives 21600 to 72000; adding a night window 20:00-08:00 (72000 to 115200) widens the reach
    // to 21600 to 115200.
    struct Reach {
        qint64 before = 0, after = 0;
        bool any = false;
        void add(const shifts::SwipeWindow& w, const QDate& from, Instant base) {
            if (!w.isValid())
                return;
            const qint64 b = w.beginOn(from) - base, e = w.endOn(from) - base;
            // The first window sets both ends outright. Starting from the zeros would stretch
            // every reach to include the duty date's midnight.
            before = any ? std::min(before, b) : b;
            after = any ? std::max(after, e) : e;
            any = true;
        }
    };
    // Read ahead, the reach of every shift's window: the candidates are not known yet.
    Reach everyShift;
    for (const shifts::SwipeWindow& w : windows)
        everyShift.add(w, from, base);
    // The earliest duty date bounds the start and the latest one the end. The extra second takes
    // in a swipe exactly on a window's last second, which anyWithin counts as inside.
    if (everyShift.any)
        ahead.read(personTable, base + everyShift.before, instantOf(to) + everyShift.after + 1,
                   SwipeFlags::NotVoided);
    const QHash<QString, ListedPerson> persons = listedPersons(c, personTable);
    if (persons.isEmpty())
        return {};
    // The candidate days as their person, shift and date: texts are made for the listed ones only.
    struct Candidate {
        // Everything but the date points into persons or shifts, which live unchanged until the
        // function returns.
        const QString* person;
        const ListedPerson* listed;
        const shifts::ShiftClass* shift;
        const QString* code;
        QDate date;
    };
    std::vector<Candidate> days;
    // listedOf and shiftOf are indexed by the numbers forEachDay hands out. An entry is pushed at
    // every first meeting, also when the lookup found nothing; leaving one out would shift all
    // later indexes.
    std::vector<QHash<QString, ListedPerson>::const_iterator> listedOf;
    std::vector<Shifts::const_iterator> shiftOf;
    forEachDay(
        c, personTable, from, to,
        // None of the amounts above 0 (a missing one as 0); PostgreSQL tells it in one test, cheaper
        // than five.
        c.isPostgres()
            ? QStringLiteral("d.cDutyCode <> '_A' AND (d.nWorkHours1 > 0 OR d.nLeavetime > 0 OR d.nholidaytime > 0 "
                             "OR d.nerrandtime > 0 OR d.nOvertimeToRestTime > 0) IS NOT TRUE")
            : QStringLiteral("d.cDutyCode <> '_A' AND COALESCE(d.nWorkHours1, 0) <= 0 "
                             "AND COALESCE(d.nLeavetime, 0) <= 0 AND COALESCE(d.nholidaytime, 0) <= 0 "
                             "AND COALESCE(d.nerrandtime, 0) <= 0 AND COALESCE(d.nOvertimeToRestTime, 0) <= 0"),
        [&](const DayRow& d) {
            if (d.newPerson)
                listedOf.push_back(persons.constFind(d.person));
            if (d.newShift)
                shiftOf.push_back(shifts.constFind(d.shift));
            const auto listed = listedOf[static_cast<size_t>(d.personNo)];
            const auto shift = shiftOf[static_cast<size_t>(d.shiftNo)];
            // A day is dropped when its person is not listed, its shift is unknown or its date is
            // invalid.
            if (listed != persons.constEnd() && shift != shifts.constEnd() && d.date.isValid())
                days.push_back({&listed.key(), &*listed, &*shift, &shift.key(), d.date});
        });
    // By person (the database's order of the codes) and date.
    std::sort(days.begin(), days.end(), [](const Candidate& a, const Candidate& b) {
        // The rank comes first so that all days of a person stand together; the loop that matches
        // the swipes looks them up once per person.
        return a.listed->rank != b.listed->rank ? a.listed->rank < b.listed->rank : a.date < b.date;
    });
    if (days.empty())
        return {};

    std::optional<std::vector<PersonSwipes>> read = ahead.take();
    if (!read) {
        // Read here, the reach of the candidates' windows.
        Reach candidates;
        // The candidates are known by now, so only their shifts count and the range can be
        // narrower than the one read ahead.
        for (const Candidate& d : days)
            candidates.add(windows.value(d.shift), from, base);
        read.emplace();
        // With no valid window among the candidates there is nothing to read; the list of swipes
        // stays empty.
        if (candidates.any)
            *read = swipesByPerson(c, personTable, {}, base + candidates.before,
                                   instantOf(to) + candidates.after + 1, SwipeFlags::NotVoided);
    }
    QHash<QString, std::vector<Instant>> swipes;
    for (PersonSwipes& p : *read)
        swipes.insert(p.person, std::move(p.times));
    std::vector<NoCardRow> out;
    const std::vector<Instant> none;
    // Points at the current person's swipes, or at the empty list for a person without any. The
    // hash is not changed any more, so the pointer holds.
    const std::vector<Instant>* mine = &none;
    const QString* person = nullptr;
    for (const Candidate& d : days) {
        // Comparing addresses is enough: all candidates of a person point to the same key in
        // persons.
        if (d.person != person) {
            person = d.person;
            auto it = swipes.constFind(*person);
            mine = it == swipes.constEnd() ? &none : &*it;
        }
        // A swipe inside the window takes the day off the list. A shift without a valid window
        // cannot be matched by any swipe, so its days stay listed.
        const shifts::SwipeWindow w = windows.value(d.shift);
        if (w.isValid() && anyWithin(*mine, w.beginOn(d.date), w.endOn(d.date)))
            continue;
        out.push_back({*d.person, d.listed->name, d.listed->dept, d.date, *d.code, d.shift->name.trimmed()});
    }
    return out;
}

// ---------------------------------------------------------------- surplus swipes

std::vector<SurplusRow> FindSurplusSwipes(Connection& c, const QString& personTable, const QDate& from,
                                          const QDate& to) {
    // Works the other way round from FindNoCardDays: it gathers all shift and overtime windows of
    // each person, merges them, and lists the swipes that fall in none. The windows must be
    // complete and merged before the first swipe is tested.
    requireTable(personTable);
    struct Person {
        ListedPerson listed;
        Windows windows;
    };
    // The end is the midnight after the last day, so swipes up to 23:59:59 of that day belong to
    // the range.
    const Instant begin = instantOf(from), end = instantOf(to.addDays(1));
    SwipesAhead ahead(c);
    // The range depends on the dates alone and not on the windows, so this read can start before
    // anything else is known.
    ahead.read(personTable, begin, end, SwipeFlags::NotVoided);
    QHash<QString, Person> persons;
    {
        const QHash<QString, ListedPerson> listed = listedPersons(c, personTable);
        for (auto it = listed.constBegin(); it != listed.constEnd(); ++it)
            persons.insert(it.key(), {*it, {}});
    }
    if (persons.isEmpty())
        return {};

    // Every period window of the day rows whose window may reach the range (windows lie within
    // two days of their duty date), as the day engine places them.
    const Shifts shifts = loadShifts(c);
    // Windows are kept as seconds from the duty date's midnight and placed by adding the date's
    // instant: 07:00-09:00 is 25200 to 32400 on any day.
    QHash<QString, std::vector<std::pair<Instant, Instant>>> byShift;
    for (auto it = shifts.constBegin(); it != shifts.constEnd(); ++it) {
        // The entry is made even for a shift without valid periods; its empty list then simply
        // adds no window.
        auto& v = byShift[it.key()];
        for (const shifts::ShiftPeriod* p : periodsOf(*it))
            v.push_back({p->windowBegin().seconds(), p->windowEnd().seconds()});
    }
    // Pointers into persons are kept from here on, which is allowed because no person is added
    // after this point. Persons and shifts that are not found are kept as null, so the index still
    // matches the number.
    std::vector<Person*> personOf;
    std::vector<const std::vector<std::pair<Instant, Instant>>*> shiftOf;
    forEachDay(c, personTable, from.addDays(-2), to.addDays(2), {}, [&](const DayRow& d) {
        if (d.newPerson) {
            const auto it = persons.find(d.person);
            personOf.push_back(it == persons.end() ? nullptr : &*it);
        }
        if (d.newShift) {
            const auto it = byShift.constFind(d.shift);
            shiftOf.push_back(it == byShift.constEnd() ? nullptr : &*it);
        }
        Person* const dayPerson = personOf[static_cast<size_t>(d.personNo)];
        const auto* const dayShift = shiftOf[static_cast<size_t>(d.shiftNo)];
        // A row that cannot be placed adds no window, and the swipes near it may then show as
        // surplus.
        if (!dayPerson || !dayShift || !d.date.isValid())
            return;
        const Instant base = instantOf(d.date);
        for (const auto& w : *dayShift)
            dayPerson->windows.push_back({base + w.first, base + w.second});
    });
    // Overtime windows of every compute type; without window times the engine's excursion.
    const procedures::OvertimeExcursion excursion = procedures::loadExcursion(c);
    // Remembers the person of the row before, so neighbouring rows of one person need one lookup.
    // The result does not depend on the order of the rows.
    auto overtimePerson = persons.end();
    forEachRow(c,
               QStringLiteral(
                   "SELECT o.cPsn_Num, CAST(o.dJbDate AS varchar(10)) AS jb, o.dDutyTime, o.bOverDate, "
                   "o.dOffTime, o.bOverDate2, o.dBeginTime, o.dEndTime FROM %1 w "
                   "JOIN hr_tm_OverTimeResult o ON o.cPsn_Num = w.cPsn_Num WHERE o.dJbDate BETWEEN ? AND ?")
                   .arg(personTable),
               {bindDate(from.addDays(-3)), bindDate(to.addDays(3))}, [&](const QSqlQuery& q) {
                   const QString code = q.value(0).toString();
                   // The test for end comes first because key must not be called on the end
                   // iterator.
                   if (overtimePerson == persons.end() || overtimePerson.key() != code)
                       overtimePerson = persons.find(code);
                   auto p = overtimePerson;
                   if (p == persons.end())
                       return;
                   // The date's ten characters, without a date parser's cost for each row.
                   const QString jbText = q.value(1).toString();
                   const Instant jb = procedures::instantFromText(QStringView(jbText).trimmed().left(10));
                   // A date that cannot be read goes in as an invalid QDate; the row adds a window
                   // only if the result says it is valid.
                   const procedures::OvertimeTimes t = procedures::overtimeTimes(
                       jb == kNoInstant ? QDate() : procedures::dateOf(jb), q.value(2), q.value(3),
                       q.value(4), q.value(5), q.value(6), q.value(7), excursion);
                   if (t.valid)
                       p->windows.push_back({t.windowBegin, t.windowEnd});
               });
    // Shift and overtime windows were added in the order the rows came, so they have to be sorted
    // and merged before the sweep below.
    for (Person& p : persons)
        mergeWindows(p.windows);

    // By person and time; equal times of a person once.
    std::vector<SurplusRow> out;
    std::optional<std::vector<PersonSwipes>> read = ahead.take();
    if (!read)
        read = swipesByPerson(c, personTable, {}, begin, end, SwipeFlags::NotVoided);
    for (const PersonSwipes& mine : *read) {
        auto p = persons.constFind(mine.person);
        if (p == persons.constEnd())
            continue;
        const Windows& w = p->windows;
        // The cursor only moves forward, which needs ascending swipes and disjoint windows. With
        // windows 100-200 and 400-500, a swipe at 150 is covered, one at 300 moves the cursor to
        // the second window and is surplus, and one at 450 is covered again.
        size_t cursor = 0;
        Instant lastAt = kNoInstant;
        for (const Instant t : mine.times) {
            // Equal times follow each other in the ascending list, so comparing with the last one
            // is enough to list them once.
            if (t == lastAt)
                continue;
            lastAt = t;
            while (cursor < w.size() && w[cursor].second < t)
                ++cursor;
            // After the loop the window under the cursor ends at t or later, so only its start is
            // left to test; both ends count as inside.
            if (cursor < w.size() && w[cursor].first <= t)
                continue;
            out.push_back({mine.person, p->listed.name, p->listed.dept, p->listed.card, t});
        }
    }
    return out;
}

// ---------------------------------------------------------------- pages

platform::Recordset NoCardPage(const std::vector<NoCardRow>& rows, int offset, int count) {
    // The order of the columns is a contract with the tabs: the grid is filled by position, and
    // the no-swipe actions read the person back from column 0 and the date from column 3.
    static const QStringList columns{"cPsn_Num", "cPsn_Name", "cDepName", "dDutyDate", "vDutyName"};
    return KeptPage(rows, offset, count, columns, [](const NoCardRow& r) -> QVariantList {
        return {r.person, r.name, r.dept, r.date.toString(QStringLiteral("yyyy-MM-dd")), r.dutyName};
    });
}

platform::Recordset SurplusPage(const std::vector<SurplusRow>& rows, int offset, int count) {
    // The surplus actions read the person, the card and the time back from positions 0, 3 and 4.
    // The time travels as text and is parsed again there.
    static const QStringList columns{"cPsn_Num", "cPsn_Name", "cDepName", "vCardNo", "dDateTime"};
    return KeptPage(rows, offset, count, columns, [](const SurplusRow& r) -> QVariantList {
        return {r.person, r.name, r.dept, r.card, instantTextOf(r.at)};
    });
}

void RemoveNoCardRows(std::vector<NoCardRow>& rows, const std::vector<std::pair<QString, QDate>>& days) {
    // The person code is compared as stored, without trimming, together with the date. Pairs that
    // match no row are ignored.
    std::erase_if(rows, [&](const NoCardRow& r) {
        return std::any_of(days.begin(), days.end(),
                           [&](const auto& d) { return d.first == r.person && d.second == r.date; });
    });
}

// ---------------------------------------------------------------- 补刷卡

WriteOutcome RepairCardDays(Connection& c, const std::vector<DayRef>& days, const QString& operatorId,
                            const QDateTime& sysTime) {
    // Adds a swipe at the start and the end of each valid period of the days' shifts, where none
    // is stored yet. All days go into one transaction, so a sealed date or an error on any of them
    // leaves none written.
    WriteOutcome out;
    const QString failed = QStringLiteral("补刷卡的操作没有成功,请重试！");
    const QString sealedText = QStringLiteral("该数据部分已经被封存不能进行业务操作！");
    try {
        TransactionGuard tx(c);
        // The swipes stored at each time are read under the swipe writers' lock: another clerk's
        // make-up of the same day meanwhile is waited for, and its swipes are not added twice.
        platform::lockForWriter(c, QStringLiteral("hr_tm_OriCardData"));
        // The list tested the days before; a period may be sealed meanwhile.
        const procedures::SealedDates sealed = procedures::loadSealedDates(c);
        for (const DayRef& d : days)
            if (sealed.contains(d.date)) {
                out.message = sealedText;
                return out;
            }
        const Shifts shifts = loadShifts(c);
        std::vector<timeclock::RawSwipe> swipes;
        // Spans all the days and catches a time that comes up twice, which the database test below
        // cannot see because nothing has been inserted yet. Periods 08:00-12:00 and 12:00-17:00
        // plan 12:00 only once.
        std::set<std::pair<QString, Instant>> planned;
        for (const DayRef& d : days) {
            const platform::Recordset rs =
                c.query(QStringLiteral("SELECT d.cDutyCode, p.vCardNo FROM hr_tm_DayResult d "
                                       "JOIN hr_hi_person p ON p.cPsn_Num = d.cPsn_Num "
                                       "WHERE d.cPsn_Num = ? AND d.dDutyDate = ?"),
                        {d.person, bindDate(d.date)});
            // A day row that has gone meanwhile is passed over without an error, as are unknown
            // and rest shifts below.
            if (rs.RecordCount() == 0)
                continue;
            auto s = shifts.constFind(rs.at(0, 0).toString().trimmed());
            if (s == shifts.constEnd() || s->isRest())
                continue;
            const QString card = rs.at(0, 1).toString().trimmed();
            for (const shifts::ShiftPeriod* p : periodsOf(*s)) {
                const shifts::PeriodInstants t = shifts::PeriodOnDate(*p, d.date);
                // Two swipes per period, so a shift with two periods plans up to four.
                for (const Instant at : {t.on, t.off}) {
                    // A night's swipe may fall on the next day.
                    if (sealed.contains(procedures::dateOf(at))) {
                        out.message = sealedText;
                        return out;
                    }
                    if (!planned.insert({d.person, at}).second)
                        continue;
                    // Rounds down to the full minute, also for negative instants: 125 gives 120,
                    // and -5 gives -60, where a plain remainder would round it up to 0.
                    const Instant minute = at - (at % 60 + 60) % 60;
                    // A swipe anywhere in the same minute on the same card counts as present: one
                    // stored at 08:00:40 keeps 08:00:00 from being added. COALESCE lets a missing
                    // card match an empty one.
                    const int stored =
                        c.scalar(QStringLiteral(
                                     "SELECT count(*) FROM hr_tm_OriCardData WHERE cPsn_Num = ? "
                                     "AND COALESCE(vCardNo, '') = ? AND dDateTime >= ? AND dDateTime < ?"),
                                 {d.person, card, bindInstant(minute), bindInstant(minute + 60)})
                            .toInt();
                    if (stored > 0)
                        continue;
                    timeclock::RawSwipe r;
                    r.cPsn_Num = d.person;
                    r.vCardNo = card;
                    r.dDateTime = at;
                    r.bDuty = 1;
                    r.bOverTime = 0;
                    r.bManual = 1;
                    r.dSysTime = sysTime;
                    r.cOptPsn_Num = operatorId;
                    swipes.push_back(r);
                }
            }
        }
        // The list may be empty when all times are already stored; the call still ends with ok
        // set.
        out.written = timeclock::SwipeRepository(c).insert(swipes);
        // A failed commit is turned into a DbError, so it takes the same path as any other failure
        // and ok is not set.
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
        out.ok = true;
    } catch (const DbError& e) {
        // Reset as a whole, since written may already hold the count of an insert that was not
        // committed.
        out = {};
        out.message = platform::failureText(e, failed);
        out.reason = e.message();
        qWarning().noquote() << "korva: make-up swipes failed:" << e.message();
    }
    return out;
}

// ---------------------------------------------------------------- business over a day's shift

bool ShiftSpanOf(Connection& c, const QString& person, const QDate& date, Instant* begin, Instant* end) {
    // Returns false without setting the outputs when the day has no shift code, a rest shift, a
    // class that no longer exists or one without a valid period.
    const QString code = dutyCodeOn(c, person, date);
    if (code.isEmpty() || code == shifts::kRestShift)
        return false;
    const std::optional<shifts::ShiftClass> s = shifts::LoadShiftClass(c, code);
    return s && spanOf(&*s, date, begin, end);
}

// Looks for a stored absence that touches the day's shift span. A day without a span is not
// covered. A failed read is reported as covered with the failure text, so a caller that only tests
// covered never goes ahead on an unknown state.
AbsenceCheck HasAbsenceCoveringShift(Connection& c, const QString& person, const QDate& date) {
    struct Kind {
        const char* table;
        const char* message;
    };
    // The tables are tried in this order and the first hit ends the search, so a day with both a
    // leave and a trip reports the leave.
    static const Kind kinds[] = {
        {"hr_tm_Leave", "已经存在对应的请假数据，请计算并确认后重试！"},
        {"hr_tm_Errand", "已经存在对应的出差数据，请计算并确认后重试！"},
        {"hr_tm_Vac", "已经存在对应的休假数据，请计算并确认后重试！"},
        {"hr_tm_OverTimeToRest", "已经存在对应的加班转休数据，请计算并确认后重试！"},
    };
    AbsenceCheck out;
    try {
        Instant b = 0, e = 0;
        if (!ShiftSpanOf(c, person, date, &b, &e))
            return out;
        // To the minute, touching ends counted: a record ending in the span's first minute or
        // beginning in its last minute touches it.
        for (const Kind& k : kinds) {
            // For a span 08:00-17:00 the test is a beginning no later than 17:00:59 and an end no
            // earlier than 08:00:00. The span's end is already a full minute, so adding 59 reaches
            // the last second of that minute.
            const QVariant hit = c.scalar(
                QStringLiteral(
                    "SELECT count(*) FROM %1 WHERE cPsn_Num = ? AND dBeginDate <= ? AND dEndDate >= ?")
                    .arg(QLatin1String(k.table)),
                {person, bindInstant(e + 59), bindInstant(b - (b % 60 + 60) % 60)});
            if (hit.toInt() > 0) {
                out.covered = true;
                out.message = QString::fromUtf8(k.message);
                return out;
            }
        }
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: absence check failed:" << e.message();
        out.covered = true;
        out.message = platform::failureText(e, QStringLiteral("检查未刷卡班次的过程中发生错误，请重试！"));
    }
    return out;
}

// Writes one absence record over each day's shift span. A covered day or a refusal by the store
// rejects the whole request, while a day that cannot have a record is set aside in missing or
// noPeriods and the others go on.
MendOutcome MendBusinessDays(Connection& c, const MendRequest& request) {
    MendOutcome out;
    const char* failure = request.kind == MendKind::Leave ? "补假条的操作过程中发生错误，请重试！"
                          : request.kind == MendKind::Errand ? "补出差的操作过程中发生错误，请重试！"
                                                             : "补休假的操作过程中发生错误，请重试！";
    try {
        TransactionGuard tx(c);
        // The records covering the days are read under the lock every writer of them takes.
        platform::lockForWriter(c, QStringLiteral("business spans"));
        // All days are checked before the first record is built. HasAbsenceCoveringShift catches
        // its own read errors, so these also arrive here as covered, with the text to show.
        for (const DayRef& d : request.days) {
            const AbsenceCheck check = HasAbsenceCoveringShift(c, d.person, d.date);
            if (check.covered) {
                out.message = check.message;
                return out;
            }
        }
        std::vector<business::SpanRecord> records;
        for (const DayRef& d : request.days) {
            const QString code = dutyCodeOn(c, d.person, d.date);
            const std::optional<shifts::ShiftClass> s =
                code.isEmpty() || code == shifts::kRestShift ? std::nullopt : shifts::LoadShiftClass(c, code);
            // No code, a rest shift and a class that no longer exists all count as missing; a
            // class that exists but has no valid period goes to noPeriods instead, because the
            // clerk is told something different.
            if (!s) {
                out.missing.push_back(d);
                continue;
            }
            Instant b = 0, e = 0;
            if (!spanOf(&*s, d.date, &b, &e)) {
                out.noPeriods.push_back(d);
                continue;
            }
            const platform::Recordset rs =
                c.query(QStringLiteral("SELECT cDept_num FROM hr_hi_person WHERE cPsn_Num = ?"), {d.person});
            if (rs.RecordCount() == 0) {
                out.missing.push_back(d);
                continue;
            }
            business::SpanRecord r;
            r.psnNum = d.person;
            r.depCode = rs.at(0, 0).toString().trimmed();
            r.type = request.type.trimmed();
            r.begin = instantTextOf(b);
            r.end = instantTextOf(e);
            // Nobody typed it: the store writes what the shifts give the span, computed or not.
            r.scheduled = true;
            r.amount = QStringLiteral("1");
            // A vacation record is written without a reason; the one in the request is ignored for
            // that kind.
            if (request.kind != MendKind::Vacation)
                r.reason = request.reason.trimmed();
            r.approver = request.approver.trimmed();
            r.remark = request.remark.trimmed();
            records.push_back(r);
            // Filled before the insert has succeeded, so both failure paths below have to empty it
            // again; the caller removes exactly these days from its list.
            out.written.push_back(d);
        }
        business::BusinessStore store(c);
        business::WriteResult w;
        // Preset to true for the case that no record was built: the call then succeeds with an
        // empty written list and only names the days left out.
        w.ok = true;
        if (!records.empty()) {
            // The kind picks the record type, and the type picks the store's overload.
            if (request.kind == MendKind::Leave)
                w = store.insert(recordsOf<business::LeaveRecord>(records));
            else if (request.kind == MendKind::Errand)
                w = store.insert(recordsOf<business::ErrandRecord>(records));
            else
                w = store.insert(recordsOf<business::VacRecord>(records));
        }
        if (!w.ok) {
            qWarning().noquote() << "korva: make-up business refused:" << w.message << w.reason;
            // Nothing is committed on this path, so the three lists must not name days as handled
            // or left out.
            out.written.clear();
            out.missing.clear();
            out.noPeriods.clear();
            // A database failure gets the general text of the kind; any other refusal carries the
            // store's own message, which tells the clerk what to change.
            out.message = w.failure == business::WriteResult::Failure::Database ? QString::fromUtf8(failure)
                                                                                : w.message;
            return out;
        }
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
        out.ok = true;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: make-up business failed:" << e.message();
        out = {};
        out.message = platform::failureText(e, QString::fromUtf8(failure));
    }
    return out;
}

QString MendMissingText(const MendOutcome& outcome) {
    // Joins each day as person and date behind the lead text, so one line holds all days of one
    // cause.
    const auto named = [](const char* lead, const std::vector<DayRef>& days) {
        QStringList list;
        for (const DayRef& d : days)
            list << d.person + QLatin1Char(' ') + d.date.toString(QStringLiteral("yyyy-MM-dd"));
        return QString::fromUtf8(lead) + list.join(QStringLiteral("，"));
    };
    // One line per cause that occurred; empty when each day got its record, so there is nothing to
    // show then.
    QStringList lines;
    if (!outcome.missing.empty())
        lines << named("以下人员日期没有班次，没有生成记录：", outcome.missing);
    if (!outcome.noPeriods.empty())
        lines << named("以下人员日期的班次没有时间段，没有生成记录：", outcome.noPeriods);
    return lines.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------- 作废 and 补卡

namespace {
const char* const kSwipeSealed = "该数据已经被封存不能进行业务操作！";
} // namespace

WriteOutcome VoidSurplusSwipes(Connection& c, const std::vector<SwipeRef>& swipes) {
    WriteOutcome out;
    try {
        TransactionGuard tx(c);
        // The list refused a sealed first row before asking; a period may be sealed meanwhile,
        // and every swipe counts, not the first.
        const procedures::SealedDates sealed = procedures::loadSealedDates(c);
        // Every swipe is tested before the first update, so a sealed date among them leaves all of
        // them unchanged.
        for (const SwipeRef& s : swipes)
            if (sealed.contains(procedures::dateOf(s.at))) {
                out.message = QString::fromUtf8(kSwipeSealed);
                return out;
            }
        for (const SwipeRef& s : swipes) {
            // The update covers the whole minute of the swipe. A swipe at 08:01:40 is matched by
            // the range from 08:01:00 up to, but not including, 08:02:00, and the person's other
            // swipes in that minute are marked with it.
            const Instant minute = s.at - (s.at % 60 + 60) % 60;
            // Counts the rows changed, which may differ from the number of swipes passed in.
            out.written += c.exec(QStringLiteral("UPDATE hr_tm_OriCardData SET iFlag = 9 WHERE cPsn_Num = ? "
                                                 "AND dDateTime >= ? AND dDateTime < ?"),
                                  {s.person, bindInstant(minute), bindInstant(minute + 60)});
        }
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
        out.ok = true;
    } catch (const DbError& e) {
        out = {};
        out.message = platform::failureText(e, QStringLiteral("将多余刷卡数据作废的过程中出现错误，请重试！"));
        out.reason = e.message();
    }
    return out;
}

Instant MendCardInstant(const QDate& date, const QTime& time) {
    // Only hours and minutes count: 07:30 gives 27000 seconds. Midnight gives 0 and is moved to 1,
    // so a make-up swipe for 00:00 is stored at 00:00:01.
    const int seconds = time.hour() * 3600 + time.minute() * 60;
    return instantOf(date, seconds == 0 ? 1 : seconds);
}

WriteOutcome AddMendSwipes(Connection& c, const std::vector<SwipeRef>& rows, Instant at,
                           const QString& reasonCode, const QString& remark, const QString& operatorId,
                           const QDateTime& sysTime) {
    WriteOutcome out;
    // Trimmed before it is measured, so the length tested is that of the text stored and blanks at
    // the ends use up no room.
    const QString kept = remark.trimmed();
    const int limit = platform::columnLength(QStringLiteral("hr_tm_OriCardData"), QStringLiteral("vRemark"));
    // A limit of 0 or less switches the test off. It runs before the transaction is opened, since
    // it needs nothing from the day's data.
    if (const int length = platform::textLength(kept); limit > 0 && length > limit) {
        out.message =
            host::FormatResString(QStringLiteral("ZN.HR.TM.KORVA.InputLimits.001"), 3, QStringLiteral("备注"),
                                  QString::number(limit), QString::number(length));
        return out;
    }
    try {
        TransactionGuard tx(c);
        // One test is enough, because all the swipes get the same time.
        if (procedures::loadSealedDates(c).contains(procedures::dateOf(at))) {
            out.message = QString::fromUtf8(kSwipeSealed);
            return out;
        }
        std::vector<timeclock::RawSwipe> swipes;
        // Each row gives its person and card only; the time of the surplus swipe is not used, and
        // all new swipes get the instant passed in.
        for (const SwipeRef& s : rows) {
            timeclock::RawSwipe r;
            r.cPsn_Num = s.person;
            r.vCardNo = s.card.trimmed();
            r.dDateTime = at;
            r.bManual = 1;
            r.dSysTime = sysTime;
            r.cOptPsn_Num = operatorId;
            r.vRemark = kept;
            r.vReason = reasonCode.trimmed();
            swipes.push_back(r);
        }
        out.written = timeclock::SwipeRepository(c).insert(swipes);
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
        out.ok = true;
    } catch (const DbError& e) {
        out = {};
        out.message = platform::failureText(e, QStringLiteral("在补卡的过程中出现错误，请重试1"));
        out.reason = e.message();
    }
    return out;
}

// ---------------------------------------------------------------- 补排班

namespace {
// Both ends are inclusive, so 08:00-12:00 and 12:00-17:00 collide. The first two tests find an end
// of the window inside the span; the third is needed when the window encloses the span, as
// 06:00-20:00 does 08:00-12:00.
bool collides(Instant wb, Instant we, Instant b, Instant e) {
    return (wb >= b && wb <= e) || (we >= b && we <= e) || (b >= wb && b <= we);
}
} // namespace

// Compares the span with the windows of the person's day rows. Three days are added on both sides,
// because a row's window may reach into another date than its own.
SpanCheck CheckShiftSpanFree(Connection& c, const QString& person, Instant begin, Instant end) {
    try {
        const Shifts shifts = loadShifts(c);
        bool hit = false;
        forEachRow(
            c,
            QStringLiteral("SELECT CAST(dDutyDate AS varchar(10)) AS dd, cDutyCode FROM hr_tm_DayResult "
                           "WHERE cPsn_Num = ? AND dDutyDate BETWEEN ? AND ? AND cDutyCode <> '_A'"),
            {person, bindDate(procedures::dateOf(begin).addDays(-3)),
             bindDate(procedures::dateOf(end).addDays(3))},
            [&](const QSqlQuery& q) {
                // A code without a class gives a default one; it takes part only if its window is
                // valid.
                const shifts::SwipeWindow w =
                    scheduling::ScheduleWindow(shifts.value(q.value(1).toString().trimmed()));
                const QDate d = platform::dateFromDb(q.value(0));
                if (w.isValid() && collides(w.beginOn(d), w.endOn(d), begin, end))
                    hit = true;
            });
        // A failed read has its own answer, so the caller can tell an unknown state from a real
        // collision and still refuse both.
        return hit ? SpanCheck::Collides : SpanCheck::Free;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: shift span check failed:" << e.message();
        return SpanCheck::Failed;
    }
}

// The overtime counterpart of CheckShiftSpanFree, with the same margin of three days. Only compute
// types 2 to 5 are looked at here, while FindSurplusSwipes takes every type.
SpanCheck CheckOvertimeSpanFree(Connection& c, const QString& person, Instant begin, Instant end) {
    try {
        const procedures::OvertimeExcursion excursion = procedures::loadExcursion(c);
        bool hit = false;
        forEachRow(
            c,
            QStringLiteral("SELECT CAST(dJbDate AS varchar(10)) AS jb, dDutyTime, bOverDate, dOffTime, "
                           "bOverDate2, dBeginTime, dEndTime FROM hr_tm_OverTimeResult WHERE cPsn_Num = ? "
                           "AND iComputeType IN (2, 3, 4, 5) AND dJbDate BETWEEN ? AND ?"),
            {person, bindDate(procedures::dateOf(begin).addDays(-3)),
             bindDate(procedures::dateOf(end).addDays(3))},
            [&](const QSqlQuery& q) {
                const procedures::OvertimeTimes t =
                    procedures::overtimeTimes(platform::dateFromDb(q.value(0)), q.value(1), q.value(2),
                                              q.value(3), q.value(4), q.value(5), q.value(6), excursion);
                if (t.valid && collides(t.windowBegin, t.windowEnd, begin, end))
                    hit = true;
            });
        return hit ? SpanCheck::Collides : SpanCheck::Free;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: overtime span check failed:" << e.message();
        return SpanCheck::Failed;
    }
}

std::vector<ShiftChoice> LoadShiftChoices(Connection& c) {
    std::vector<ShiftChoice> out;
    const platform::Recordset rs = c.query(QStringLiteral(
        "SELECT vDutyName, cDutyCode FROM hr_tm_DutyBasic WHERE bDisplayFlag = 1 AND cDutyCode <> '_A' "
        "ORDER BY cDutyCode"));
    // The query gives the name first and the code second; the choice takes the code first.
    for (int i = 0; i < rs.RecordCount(); ++i)
        out.push_back({rs.at(i, 1).toString().trimmed(), rs.at(i, 0).toString().trimmed()});
    return out;
}

// Lays one shift on one date for all persons, or for none. Tests and writes share a transaction;
// the day computation follows only after its commit, so a failed computation does not undo the
// schedule.
ToClassOutcome ScheduleSurplusDay(Connection& c, const ToClassRequest& request) {
    ToClassOutcome out;
    const QString failed = QStringLiteral("补排班没有成功，请重试！");
    auto say = [&](const QString& m) { out.messages << m; };
    const QString shift = request.shift.trimmed();
    if (shift.isEmpty()) {
        say(QStringLiteral("没有选择班次！"));
        return out;
    }
    // The date may be the day of the swipe or one day either side, so that a night shift can be
    // laid on the date it began. Invalid dates are refused with the same text.
    if (!request.date.isValid() || !request.swipeDay.isValid() ||
        std::abs(request.swipeDay.daysTo(request.date)) > 1) {
        say(QStringLiteral("补排班的日期只能在对于刷卡的前后各一天的范围之内！！"));
        out.focusDate = true;
        return out;
    }
    QStringList persons;
    // Blank codes and repeats are dropped, since a repeated person would get a second insert for
    // the same date. The code itself is kept untrimmed for the comparisons in SQL.
    for (const QString& p : request.persons)
        if (!p.trimmed().isEmpty() && !persons.contains(p))
            persons << p;
    try {
        // The sealed test, the collision tests and the write are one transaction: a period sealed
        // or a shift laid meanwhile is seen here.
        TransactionGuard tx(c);
        // Taken before the first test, so that another schedule writer using this lock cannot lay
        // a shift between the tests and the insert.
        scheduling::LockScheduleWriters(c);
        if (procedures::loadSealedDates(c).contains(request.date)) {
            say(QStringLiteral("该数据已经被封存不能进行业务操作！"));
            return out;
        }
        scheduling::LoadDayResultDefaults(c);
        const std::optional<shifts::ShiftClass> cls = shifts::LoadShiftClass(c, shift);
        if (!cls)
            return out; // the class is gone: nothing to say, nothing written
        const QStringList serving = host::PersonSelection::ServingPersons(c, persons);
        QStringList outside;
        for (const QString& p : persons)
            if (!serving.contains(p))
                outside << p;
        // One person who is not serving refuses the whole request, and the message names all of
        // them.
        if (!outside.isEmpty()) {
            say(QStringLiteral("人员%1不是在职人员，不能补排班！").arg(outside.join(QStringLiteral("，"))));
            return out;
        }
        const shifts::SwipeWindow window = scheduling::ScheduleWindow(*cls);
        // A shift without a valid window cannot collide with anything, so both tests are skipped
        // for it.
        if (window.isValid()) {
            const Instant b = window.beginOn(request.date), e = window.endOn(request.date);
            for (const QString& p : persons) {
                // Both tests run for a person before the refusal, so the clerk sees the overtime
                // and the shift message together. The loop ends at the first person with a
                // finding, so later persons are not reported.
                const SpanCheck ot = CheckOvertimeSpanFree(c, p, b, e);
                if (ot != SpanCheck::Free)
                    say(host::GetResString(
                        ot == SpanCheck::Collides
                            ? QStringLiteral("ZN.HR.TM.KORVA.tbmTransCommonFunction.017")
                            : QStringLiteral("ZN.HR.TM.KORVA.tbmTransCommonFunction.018")));
                const SpanCheck sh = CheckShiftSpanFree(c, p, b, e);
                if (sh != SpanCheck::Free)
                    say(host::GetResString(
                        sh == SpanCheck::Collides
                            ? QStringLiteral("ZN.HR.TM.KORVA.tbmTransCommonFunction.015")
                            : QStringLiteral("ZN.HR.TM.KORVA.tbmTransCommonFunction.016")));
                if (ot != SpanCheck::Free || sh != SpanCheck::Free)
                    return out;
            }
        }
        // Built once, as date and shift are the same for all persons.
        const QVariantList periods = scheduling::BuildDutyPeriodValues(c, request.date, shift);
        const scheduling::DayDefaults defaults = scheduling::CurrentDayDefaults();
        // A separate pass over all persons before the first delete. Only a row with another code
        // than '_A' stands in the way; rows with '_A' are replaced below.
        for (const QString& p : persons) {
            if (c.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_DayResult WHERE cPsn_Num = ? AND "
                                        "dDutyDate = ? AND cDutyCode <> '_A'"),
                         {p, bindDate(request.date)})
                    .toInt() > 0) {
                out.existingShift = true;
                say(QStringLiteral("部分或全部人员在%1已经有排班！")
                        .arg(request.date.toString(QStringLiteral("yyyy-MM-dd"))));
                return out;
            }
        }
        QStringList columns{
            QStringLiteral("cPsn_Num"),  QStringLiteral("cPsn_Name"),  QStringLiteral("dDutyDate"),
            QStringLiteral("cDutyCode"), QStringLiteral("nWorkHours"), QStringLiteral("cDepCode"),
            QStringLiteral("p1Start"),   QStringLiteral("p1End"),      QStringLiteral("p2Start"),
            QStringLiteral("p2End"),     QStringLiteral("p3Start"),    QStringLiteral("p3End")};
        // The configured items go last, and the values of each person are put together in the same
        // order: six of person, day and shift, then the six period bounds, then the defaults. A
        // column added above needs its value at the same position.
        columns << defaults.items;
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        const QString insert = QStringLiteral("INSERT INTO hr_tm_DayResult (%1) VALUES (%2)")
                                   .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        for (const QString& p : persons) {
            // Makes room for the insert; the pass above has made sure that the date holds no row
            // with another code.
            c.exec(QStringLiteral("DELETE FROM hr_tm_DayResult WHERE cPsn_Num = ? AND dDutyDate = ? AND "
                                  "cDutyCode = '_A'"),
                   {p, bindDate(request.date)});
            const platform::Recordset who = c.query(
                QStringLiteral("SELECT cPsn_Name, cDept_num FROM hr_hi_person WHERE cPsn_Num = ?"), {p});
            // Thrown rather than skipped, so that the deletes and inserts already done for other
            // persons are not committed.
            if (who.RecordCount() == 0)
                throw DbError(QStringLiteral("person %1 is gone").arg(p));
            QVariantList values{p, who.at(0, 0), bindDate(request.date), shift, cls->manHours, who.at(0, 1)};
            values << scheduling::BindPeriodValues(periods) << defaults.values;
            c.exec(insert, values);
        }
        {
            // The leave and trips of the day follow the new shift.
            const scheduling::DropTable table{c, scheduling::MakePersonsTable(c, persons)};
            // Runs before the commit, so the new shift and the amounts that depend on it are
            // stored together. The block ends the life of the persons table object before the
            // transaction is committed.
            procedures::refreshScheduledAmounts(c, table.name, request.date, request.date);
        }
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
        out.ok = true;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: surplus day to shift failed:" << e.message();
        // Also drops messages collected so far, so the clerk sees only the failure text.
        out = {};
        say(platform::failureText(e, failed));
        return out;
    }
    QString error;
    // Runs outside the transaction, on rows already committed. If it fails, ok stays true and
    // computed is false, and the message asks the clerk to compute again instead of scheduling
    // again.
    out.computed =
        procedures::callProcedure(c, QStringLiteral("hr_sp_tm_DayCompute"),
                                  procedures::ComputeScope::of(request.date, request.date, persons), &error);
    if (!out.computed) {
        qWarning().noquote() << "korva: day computation after the new shift failed:" << error;
        say(QStringLiteral("排班已经保存，但日结果计算没有成功，请重新计算！"));
    }
    return out;
}

} // namespace korva::daily
