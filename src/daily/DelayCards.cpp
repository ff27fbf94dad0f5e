/*
 * Finds the swipes of people who stayed late on days whose shift counts that as overtime, and
 * lists the last one of each card per day. FindDelayCards turns shift classes into time windows,
 * lays them over the day rows, marks the windows some swipe falls in, and reads card numbers for
 * those alone. The swipe times are requested before the day rows are read, so their range comes
 * from the classes. The result is sorted in the database's own text order. DelayCardList keeps the
 * rows of the last load and cuts pages from them without a further query, and DelayCells turns a
 * page record into texts by position.
 */
#include "DelayCards.h"
#include "SwipeReads.h"
#include "host/ColumnSets.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/Recordset.h"
#include "procedures/ComputeScope.h"
#include "procedures/WallClock.h"
#include "shifts/ShiftStore.h"
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

using korva::platform::bindDate;
using korva::platform::bindDateTime;
using korva::platform::dateFromDb;
using korva::platform::dateTimeFromDb;
using korva::shifts::WallTime;

namespace korva::daily {

namespace {

// The records built in DelayCardList::page follow this order, and DelayCells reads the first seven
// by position; cDutyCode stays last because it is carried but not shown.
const QStringList kColumns{"cPsn_Num",  "cPsn_Name", "cDepName",  "vCardNo",
                           "dDatetime", "vDutyName", "dDutyDate", "cDutyCode"};

// A day whose shift class counts late departure as overtime, with its window. The texts are
// shared with the day before where they are the same.
struct DelayDay {
    QString name, dept;
    // Points into the class table loaded by FindDelayCards, so a DelayDay must not outlive that
    // call.
    const shifts::ShiftClass* shift = nullptr;
    QDate dutyDate;
    // Both ends belong to the window.
    WallTime begin = 0, end = 0;
    std::vector<std::pair<QString, WallTime>> latest; // per card, the last swipe in the window
    // Set in the first pass over the swipes, so that a window is put on the list for the card
    // query only once.
    bool hit = false;                                  // some swipe falls in the window
};

// Makes a copy, so the text does not depend on the row's bytes afterwards.
QString textOf(std::string_view v) {
    return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}

// Each distinct text read made into a QString once; the last one met is checked first.
class TextsMet {
public:
    // Equal text gives the same address each time, since map nodes do not move on a rehash.
    // FindDelayCards relies on this when it compares person pointers instead of strings.
    const QString& of(std::string_view v) {
        if (m_last && v == m_lastBytes)
            return *m_last;
        auto it = m_texts.find(v);
        if (it == m_texts.end())
            it = m_texts.emplace(std::string(v), textOf(v)).first;
        m_lastBytes = it->first; // node keys stay put
        m_last = &it->second;
        return *m_last;
    }

private:
    // With the transparent equality below, this lets find take a string_view directly; a
    // std::string is made only for a text not met before.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_texts;
    std::string_view m_lastBytes;
    const QString* m_last = nullptr;
};

// A stored swipe time as a wall-clock instant; the stored form is read by hand, others parsed.
std::optional<WallTime> wallOf(std::string_view v) {
    // An Instant is passed on as a WallTime unchanged, so both must count seconds from the same
    // origin.
    const procedures::Instant t = procedures::instantFromUtf8(v);
    if (t != procedures::kNoInstant)
        return t;
    return shifts::parseWallText(textOf(v));
}

// The texts' ranks in the order the database sorts them as varchar (its collation, which need
// not be ours): the list was once ordered there.
QHash<QString, int> databaseOrder(platform::Connection& conn, const QStringList& texts) {
    QHash<QString, int> rank;
    if (texts.isEmpty())
        return rank;
    // The whole list travels as one bound value, an array on PostgreSQL and a JSON text on SQLite,
    // so its length does not change the statement or the number of parameters.
    const QString sql = conn.isPostgres()
                            ? QStringLiteral("SELECT t FROM unnest(CAST(? AS varchar[])) AS u(t) ORDER BY t")
                            : QStringLiteral("SELECT value FROM json_each(?) ORDER BY value");
    const QVariant list =
        conn.isPostgres()
            ? QVariant(platform::BatchWriter::arrayLiteral(QVariantList(texts.begin(), texts.end())))
            : QVariant(QString::fromUtf8(
                  QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact)));
    rank.reserve(texts.size());
    procedures::forEachRowValues(conn, sql, {list}, [&](const procedures::RowValues& r) {
        // The rank is the number of texts ranked before: 0, 1, 2 and so on. The texts must be
        // distinct: a, a, b would give both a and b rank 1. Both calls pass lists without
        // duplicates.
        rank.insert(textOf(r.text(0)), static_cast<int>(rank.size()));
    });
    return rank;
}

// By person, duty date, swipe and card, as a query of the rows ordered by them gives them.
void sortAsListed(platform::Connection& conn, std::vector<DelayCard>& rows) {
    // Each person is collected once, as databaseOrder needs distinct texts.
    QStringList persons;
    {
        QSet<QString> seen;
        for (const DelayCard& c : rows)
            if (!seen.contains(c.person)) {
                seen.insert(c.person);
                persons << c.person;
            }
    }
    const QHash<QString, int> personRank = databaseOrder(conn, persons);
    std::vector<std::pair<int, DelayCard>> ranked;
    ranked.reserve(rows.size());
    // The rank is read before the row is moved, since std::move is only a cast and the pair is
    // built after its arguments are known. From here until the loop that moves them back, the
    // entries of rows are hollow.
    for (DelayCard& c : rows)
        ranked.emplace_back(personRank.value(c.person, -1), std::move(c));
    // Comparing card numbers here only makes the order definite; the database's order replaces it
    // below where swipes tie.
    std::sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) {
        const DelayCard &a = x.second, &b = y.second;
        return std::tie(x.first, a.dutyDate, a.swipe, a.cardNo) <
               std::tie(y.first, b.dutyDate, b.swipe, b.cardNo);
    });
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = std::move(ranked[i].second);
    // Two cards of one person-day swiped in the same second: their order is the database's too.
    QStringList tied;
    auto sameSwipe = [](const DelayCard& a, const DelayCard& b) {
        return a.person == b.person && a.dutyDate == b.dutyDate && a.swipe == b.swipe;
    };
    // After the sort, rows with the same person, duty date and swipe stand side by side, so
    // comparing neighbours finds every tie. Only these cards are ranked, and without a tie the
    // second query is saved.
    for (size_t i = 1; i < rows.size(); ++i)
        if (sameSwipe(rows[i - 1], rows[i]))
            tied << rows[i - 1].cardNo << rows[i].cardNo;
    if (tied.isEmpty())
        return;
    tied.removeDuplicates();
    const QHash<QString, int> cardRank = databaseOrder(conn, tied);
    // Walks the rows in runs of equal swipes and sorts each run by card rank. If only rows 1 and 2
    // of four tie, the runs are 0, 1 to 2, and 3; a run of one stays as it is.
    for (size_t i = 0; i < rows.size();) {
        size_t j = i + 1;
        while (j < rows.size() && sameSwipe(rows[i], rows[j]))
            ++j;
        std::sort(rows.begin() + static_cast<std::ptrdiff_t>(i),
                  rows.begin() + static_cast<std::ptrdiff_t>(j), [&](const DelayCard& a, const DelayCard& b) {
                      return cardRank.value(a.cardNo, -1) < cardRank.value(b.cardNo, -1);
                  });
        i = j;
    }
}

} // namespace

std::vector<DelayCard> FindDelayCards(platform::Connection& conn, const QString& personTable,
                                      const QDate& from, const QDate& end) {
    std::vector<DelayCard> out;
    // The table name becomes part of the SQL text, so it has to pass as an identifier. Unusable
    // input gives an empty list, not an error.
    if (personTable.isEmpty() || !host::IsColumnIdentifier(personTable) || !from.isValid() || !end.isValid())
        return out;
    // The windows and day entries below hold pointers into this table; it must stay unchanged
    // until the rows are built.
    const QHash<QString, shifts::ShiftClass> classes = shifts::LoadShiftClasses(conn);
    // The window of each class that counts staying late, at fixed distances from its duty date;
    // their reach: the swipes are read on a second connection while the day rows are read here.
    struct ClassWindow {
        const shifts::ShiftClass* shift;
        qint64 begin, end; // seconds from the duty date's midnight
    };
    QHash<QString, ClassWindow> windowOf;
    qint64 reachBegin = 0, reachEnd = 0;
    for (auto it = classes.constBegin(); it != classes.constEnd(); ++it) {
        const shifts::ShiftClass& c = *it;
        // Without an overtime begin there is nothing to measure staying late from, so the class
        // gets no window.
        if (!c.overtimeBegin.isValid())
            continue;
        // A valid stored window wins; otherwise it is worked out from the class.
        const shifts::SwipeWindow window = c.storedWindow.isValid() ? c.storedWindow : c.swipeWindow();
        if (!window.end.isValid())
            continue;
        // Offsets may pass midnight: a window from 18:30 to 02:00 the next day is 66600 to 93600
        // seconds.
        const qint64 b = shifts::PlaceOvertimeWindow(c.overtimeBegin, c.overtimeEnd, window.end).begin.seconds();
        const qint64 e = window.end.seconds();
        // A window that ends before it begins is left out; one with equal ends is kept and covers
        // a single second.
        if (e < b)
            continue;
        // The empty table marks the first class, so the reach must be updated before the insert.
        // Windows of 66600 to 93600 and 72000 to 97200 give a reach of 66600 to 97200.
        reachBegin = windowOf.isEmpty() ? b : std::min(reachBegin, b);
        reachEnd = windowOf.isEmpty() ? e : std::max(reachEnd, e);
        windowOf.insert(it.key(), {&c, b, e});
    }
    if (windowOf.isEmpty())
        return out;
    SwipesAhead ahead(conn);
    // The range covers every window any day row can have, from the earliest begin on the first
    // date to the latest end on the last. The added second keeps a swipe exactly at the last
    // window's end in range if the upper bound is exclusive.
    ahead.read(personTable, shifts::toWall(from) + reachBegin, shifts::toWall(end) + reachEnd + 1,
               SwipeFlags::NotVoidedNorOvertime);

    // A month of a company is hundreds of thousands of day rows: read straight from the driver, a
    // text made only for a value not met before (on PostgreSQL the dates in the server's binary
    // form, none written as text and parsed back).
    std::optional<platform::TransactionGuard> tx;
    procedures::beginWholeRead(conn, tx);

    // The windows per person, by begin.
    QHash<QString, std::vector<DelayDay>> days;
    // The true span of the windows found; needed only if the swipes read ahead cannot be used.
    WallTime first = 0, last = 0;
    bool any = false;
    {
        TextsMet persons, names, depts;
        std::string lastDuty;
        std::vector<DelayDay>* mine = nullptr;
        const QString* minePerson = nullptr;
        const ClassWindow* window = nullptr;
        bool started = false;
        // Shared by both ways of reading the day rows, which differ only in how the duty date is
        // decoded.
        auto row = [&](const procedures::RowValues& r, const QDate& dutyDate) {
            const QString* person = &persons.of(r.text(0));
            if (person != minePerson) {
                minePerson = person;
                // An insert into the hash can move its values, but inserts happen only at this
                // step, which also renews the pointer.
                mine = &days[*person];
            }
            const std::string_view duty = r.text(3);
            // Rows with the same duty code in succession reuse the last lookup, a failed one
            // included. started forces a lookup on the first row, where an empty code would
            // otherwise equal the empty lastDuty.
            if (!started || duty != lastDuty) {
                started = true;
                lastDuty.assign(duty);
                const auto w = windowOf.constFind(textOf(duty).trimmed());
                window = w == windowOf.constEnd() ? nullptr : &*w;
            }
            // The query's bOverTime condition is not enough: such a class may still lack an
            // overtime begin or a valid window.
            if (!window || !dutyDate.isValid())
                return;
            DelayDay d;
            d.name = r.isNull(1) ? QString() : names.of(r.text(1));
            d.dept = r.isNull(2) ? QString() : depts.of(r.text(2));
            d.shift = window->shift;
            d.dutyDate = dutyDate;
            // With offsets 66600 and 93600, duty date 5 March gives 5 March 18:30 to 6 March
            // 02:00.
            d.begin = shifts::toWall(d.dutyDate) + window->begin;
            d.end = shifts::toWall(d.dutyDate) + window->end;
            first = any ? std::min(first, d.begin) : d.begin;
            last = any ? std::max(last, d.end) : d.end;
            any = true;
            mine->push_back(std::move(d));
        };
        // Only %1 is filled here; %2 waits for the form of the duty date, which differs between
        // the two reads. The inner joins drop day rows whose person, department or shift is not
        // found.
        const QString sql =
            QStringLiteral("SELECT d.cPsn_Num, COALESCE(d.cPsn_Name, p.cPsn_Name), dep.cDepName, d.cDutyCode, %2"
                           " FROM %1 w"
                           " CROSS JOIN hr_tm_DayResult d"
                           " JOIN hr_hi_person p ON p.cPsn_Num = d.cPsn_Num"
                           " JOIN department dep ON dep.cDepCode = p.cDept_num"
                           " JOIN hr_tm_DutyBasic b ON b.cDutyCode = d.cDutyCode"
                           " WHERE d.cPsn_Num = w.cPsn_Num AND b.bOverTime = 1 AND d.dDutyDate BETWEEN ? AND ?")
                .arg(personTable);
        const QVariantList params{bindDate(from), bindDate(end)};
        // The text read runs on SQLite, and on PostgreSQL when the binary read returns false. It
        // may return false only before handing over a row, or days would be collected twice.
        if (!conn.isPostgres() ||
            !procedures::forEachBinaryRow(conn, sql.arg(QStringLiteral("d.dDutyDate")), params,
                                          [&](const procedures::RowValues& r) {
                                              row(r, r.isNull(4) ? QDate() : dateOfBinary(r.text(4)));
                                          }))
            procedures::forEachRowValues(conn, sql.arg(QStringLiteral("CAST(d.dDutyDate AS varchar(10))")), params,
                                         [&](const procedures::RowValues& r) {
                                             const procedures::Instant date =
                                                 r.isNull(4) ? procedures::kNoInstant
                                                             : procedures::instantFromUtf8(r.text(4));
                                             row(r, date == procedures::kNoInstant ? QDate()
                                                                                   : procedures::dateOf(date));
                                         });
    }
    std::optional<std::vector<PersonSwipes>> swipes = ahead.take();
    if (!any)
        return out;
    // Both searches below need the windows in order of begin.
    for (std::vector<DelayDay>& list : days)
        std::sort(list.begin(), list.end(),
                  [](const DelayDay& a, const DelayDay& b) { return a.begin < b.begin; });
    // Without a result from the read ahead, the swipes are read on this connection, now limited to
    // the span of the windows actually found.
    if (!swipes)
        swipes = swipesByPerson(conn, personTable, {}, first, last + 1, SwipeFlags::NotVoidedNorOvertime);

    // The windows a swipe falls in; a day runs at most three days past its duty date.
    constexpr qint64 kLongestWindow = 3 * shifts::kSecondsPerDay;
    // A swipe can lie only in windows that began within the three days before it, so the search
    // starts there and stops at the first window beginning after it. The end is tested for each,
    // as several days' windows may overlap. A window longer than three days would lose its late
    // swipes here.
    auto windowsAt = [](std::vector<DelayDay>& list, WallTime at, const auto& fn) {
        auto i = std::lower_bound(list.begin(), list.end(), at - kLongestWindow,
                                  [](const DelayDay& d, WallTime t) { return d.begin < t; });
        for (; i != list.end() && i->begin <= at; ++i)
            if (at <= i->end)
                fn(*i);
    };
    // Most swipes fall in no window: the cards are read only for the windows some swipe falls in.
    // A person's swipes and windows both ascend: the first window a swipe may fall in only moves on.
    QVariantList hitPersons, hitBegins, hitEnds;
    for (const PersonSwipes& p : *swipes) {
        const auto it = days.find(p.person);
        if (it == days.end())
            continue;
        std::vector<DelayDay>& list = *it;
        // Moves on past windows too old for this swipe and so for all later ones. The inner loop
        // uses its own index, because the next swipe may fall in the same windows again.
        size_t from = 0;
        for (const WallTime at : p.times) {
            while (from < list.size() && list[from].begin < at - kLongestWindow)
                ++from;
            for (size_t i = from; i < list.size() && list[i].begin <= at; ++i) {
                DelayDay& d = list[i];
                // Goes on instead of stopping: a window that is over, or already marked, says
                // nothing about the next one.
                if (d.hit || at > d.end)
                    continue;
                d.hit = true;
                // The three lists run in parallel; one index is one window.
                hitPersons << p.person;
                hitBegins << procedures::instantText(d.begin);
                hitEnds << procedures::instantText(d.end);
            }
        }
    }
    if (hitPersons.isEmpty())
        return out;
    QString sql;
    QVariantList params;
    // Both forms must pick the same swipes by flag as the first pass, or a window could be marked
    // by a swipe that is not returned here. Overlapping windows may return a swipe twice, which
    // does not change the latest time per card.
    if (conn.isPostgres()) {
        // Each window read by the person index: joined, the planner hashed every swipe of the
        // table instead (OFFSET 0 keeps the subquery from being merged into a join).
        sql = QStringLiteral(
            "SELECT h.psn, CAST(x.dDateTime AS varchar(19)), x.vCardNo FROM "
            "unnest(CAST(? AS varchar[]), CAST(? AS timestamp[]), CAST(? AS timestamp[])) AS h(psn, b, e) "
            "CROSS JOIN LATERAL (SELECT o.dDateTime, o.vCardNo FROM hr_tm_OriCardData o WHERE o.cPsn_Num = h.psn "
            "AND o.dDateTime BETWEEN h.b AND h.e AND o.iFlag NOT IN (8, 9) OFFSET 0) x");
        params = {platform::BatchWriter::arrayLiteral(hitPersons), platform::BatchWriter::arrayLiteral(hitBegins),
                  platform::BatchWriter::arrayLiteral(hitEnds)};
    } else {
        // Each window is one array of person, begin and end. SQLite compares the times as text, so
        // instantText has to write them in the form the swipes are stored in.
        QJsonArray windows;
        for (qsizetype i = 0; i < hitPersons.size(); ++i)
            windows.append(QJsonArray{hitPersons[i].toString(), hitBegins[i].toString(), hitEnds[i].toString()});
        sql = QStringLiteral(
            "SELECT o.cPsn_Num, o.dDateTime, o.vCardNo FROM json_each(?) h CROSS JOIN hr_tm_OriCardData o "
            "WHERE o.cPsn_Num = json_extract(h.value, '$[0]') AND o.dDateTime >= json_extract(h.value, '$[1]') "
            "AND o.dDateTime <= json_extract(h.value, '$[2]') AND o.iFlag NOT IN (8, 9)");
        params = {QString::fromUtf8(QJsonDocument(windows).toJson(QJsonDocument::Compact))};
    }
    {
        std::string lastPerson;
        std::vector<DelayDay>* list = nullptr;
        bool started = false;
        procedures::forEachRowValues(conn, sql, params, [&](const procedures::RowValues& r) {
            const std::string_view person = r.text(0);
            // The person is looked up again only when it changes; nothing is inserted into days
            // any more, so the pointer stays good.
            if (!started || person != lastPerson) {
                started = true;
                lastPerson.assign(person);
                const auto it = days.find(textOf(person));
                list = it == days.end() ? nullptr : &*it;
            }
            if (!list || r.isNull(1))
                return;
            const std::optional<WallTime> when = wallOf(r.text(1));
            if (!when)
                return;
            const WallTime at = *when;
            // Swipes without a card number share one entry under the empty text.
            const QString card = r.isNull(2) ? QStringLiteral("") : textOf(r.text(2));
            // The row does not say which window it was read for, so the swipe is offered to each
            // of the person's windows that holds it. Card A at 18:40 and 20:05 and card B at 19:00
            // leave A 20:05 and B 19:00.
            windowsAt(*list, at, [&](DelayDay& d) {
                auto c = std::find_if(d.latest.begin(), d.latest.end(),
                                      [&](const std::pair<QString, WallTime>& l) { return l.first == card; });
                if (c == d.latest.end())
                    d.latest.emplace_back(card, at);
                else if (at > c->second)
                    c->second = at;
            });
        });
    }
    // One row per window and card. The hash gives the persons in no fixed order, so the sort
    // afterwards is required.
    for (auto it = days.constBegin(); it != days.constEnd(); ++it)
        for (const DelayDay& d : *it)
            for (const auto& [card, at] : d.latest) {
                DelayCard c;
                c.person = it.key();
                c.name = d.name;
                c.dept = d.dept;
                c.cardNo = card;
                c.swipe = shifts::fromWall(at);
                c.dutyName = d.shift->name;
                c.dutyCode = d.shift->code;
                c.dutyDate = d.dutyDate;
                out.push_back(std::move(c));
            }
    sortAsListed(conn, out);
    return out;
}

int DelayCardList::load(platform::Connection& conn, const QString& personTable, const QDate& from,
                        const QDate& end) {
    // The rows are replaced only after the search has succeeded; if it throws, the former list
    // stays.
    m_rows = FindDelayCards(conn, personTable, from, end);
    return count();
}

platform::Recordset DelayCardList::page(int offset, int count) const {
    std::vector<QVariantList> records;
    // Both bounds are kept inside the list: with 45 rows, offset 40 and count 20 give rows 40 to
    // 44, and offset 50 gives none. A negative count is taken as 0.
    const int first = std::clamp(offset, 0, this->count());
    const int last = std::clamp(first + std::max(0, count), first, this->count());
    records.reserve(static_cast<size_t>(last - first));
    for (int i = first; i < last; ++i) {
        const DelayCard& c = m_rows[static_cast<size_t>(i)];
        // Values stand in the order of kColumns, with date and time in the database's form, which
        // DelayCells converts back.
        records.push_back({c.person, c.name, c.dept, c.cardNo, bindDateTime(c.swipe), c.dutyName,
                           bindDate(c.dutyDate), c.dutyCode});
    }
    return platform::Recordset(kColumns, std::move(records));
}

// Seven captions for eight record values: the duty code has none.
const QStringList& DelayCaptions() {
    static const QStringList c{"人员编码", "姓名", "部门", "卡号", "刷卡时间", "所属班次", "排班日期"};
    return c;
}

QStringList DelayCells(const QVariantList& r) {
    QStringList cells(DelayColumnCount);
    // A record that is too short gives empty cells in full number, so the grid can still index
    // them.
    if (r.size() < DelayColumnCount)
        return cells;
    cells[DlCode] = r[0].toString();
    cells[DlName] = r[1].toString();
    cells[DlDept] = r[2].toString();
    cells[DlCard] = r[3].isNull() ? QString() : r[3].toString();
    const QDateTime swipe = dateTimeFromDb(r[4]);
    cells[DlSwipe] = swipe.isValid() ? swipe.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
    cells[DlDuty] = r[5].toString();
    const QDate day = dateFromDb(r[6]);
    cells[DlDutyDate] = day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    return cells;
}

} // namespace korva::daily
