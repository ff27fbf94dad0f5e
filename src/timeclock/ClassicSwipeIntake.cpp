/*
 * Collects card swipes in memory and stores the new ones in hr_tm_OriCardData. prepare() must run
 * first: until then the register is empty and add() counts every swipe as unknown. add() filters
 * and gathers swipes, then write() sorts them, drops repeats and inserts what is not yet stored,
 * all in one transaction. The counts, the outcome and any error text go into the import result.
 */
#include "timeclock/ClassicSwipeIntake.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/data/WaitWatch.h"
#include "platform/data/WriterLock.h"
#include "timeclock/CardRegister.h"
#include "timeclock/SwipeLine.h"
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <limits>

using korva::platform::Connection;
using korva::platform::DbError;
using korva::procedures::bindInstant;
using korva::procedures::instantOf;

namespace korva::timeclock {

namespace {
struct ClassicSwipe {
    int card = 0;
    qint32 minute = 0;
    // Index into Impl::spellings, so equal texts share one string.
    int spelling = 0; // the card as the file gives it
};

// Card in the high 32 bits, minute in the low 32: card 2, minute 5 gives 8589934597. Casting
// through quint32 keeps a negative minute from spreading its sign into the card bits.
quint64 classicSwipeKey(int card, qint32 minute) {
    return (static_cast<quint64>(static_cast<quint32>(card)) << 32) | static_cast<quint32>(minute);
}

// The sealed end day itself is closed: an end of 31 March opens from 1 April. With no valid date
// the smallest minute is returned, so nothing counts as sealed.
qint32 firstMinuteAfter(const QDate& sealedEnd) {
    return sealedEnd.isValid() ? MinuteOfInstant(instantOf(sealedEnd.addDays(1)))
                               : std::numeric_limits<qint32>::min();
}
} // namespace

struct ClassicSwipeIntake::Impl {
    explicit Impl(Connection& c) : conn(c) {}
    Connection& conn;
    CardRegister cards;
    qint32 firstOpenMinute = std::numeric_limits<qint32>::min();
    QHash<QString, int> spellingIndex;
    QStringList spellings;
    std::vector<ClassicSwipe> swipes;
};

ClassicSwipeIntake::ClassicSwipeIntake(Connection& conn, ImportResult& result)
    : d(std::make_unique<Impl>(conn)), m_result(result) {}
ClassicSwipeIntake::~ClassicSwipeIntake() = default;

bool ClassicSwipeIntake::prepare(const QDateTime& serverTime, const QString& scope, const QVariantList& scopeParams) {
    try {
        QString sql = QStringLiteral("SELECT count(*) FROM hr_hi_person WHERE rCheckInFlag = 1 AND bTakeTm = 1");
        // The parentheses keep an OR inside the scope from bypassing the two attendance flags.
        if (!scope.trimmed().isEmpty())
            sql += QStringLiteral(" AND (%1)").arg(scope);
        if (d->conn.scalar(sql, scopeParams).toLongLong() == 0) {
            m_result.outcome = ImportResult::NoAttendancePersons;
            return false;
        }
        d->cards = CardRegister::load(d->conn);
        d->firstOpenMinute = firstMinuteAfter(SealedEndDate(d->conn));
        m_result.serverTime = serverTime.isValid() ? serverTime : ServerTime(d->conn);
    } catch (const DbError& e) {
        m_result.outcome = ImportResult::Failed;
        m_result.error = e.message();
        m_result.busy = platform::isBusyCode(e.code());
        return false;
    }
    return true;
}

bool ClassicSwipeIntake::known(QStringView card) const { return d->cards.find(card) >= 0; }

// Each swipe ends in one place: an unknown card dated in the sealed period counts as unknown only,
// not as sealed too.
void ClassicSwipeIntake::add(QStringView card, qint32 minute) {
    const int c = d->cards.find(card);
    if (c < 0) {
        ++m_result.unknownCard;
        return;
    }
    if (minute < d->firstOpenMinute) {
        ++m_result.sealed;
        return;
    }
    const QString text = card.toString();
    // Keyed by the exact text, unlike the register: "ab1" and "AB1" are two spellings of one card
    // index.
    auto it = d->spellingIndex.constFind(text);
    if (it == d->spellingIndex.constEnd()) {
        it = d->spellingIndex.insert(text, static_cast<int>(d->spellings.size()));
        d->spellings << text;
    }
    d->swipes.push_back({c, minute, it.value()});
}

bool ClassicSwipeIntake::write(const std::function<void(int)>& progress, const std::function<void()>& locked) {
    ImportResult& r = m_result;
    Connection& conn = d->conn;
    // Sorted and trimmed in place below, so the collected list itself changes.
    std::vector<ClassicSwipe>& swipes = d->swipes;
    // The first spelling of a card in the file stands for the card's swipe of that minute.
    std::stable_sort(swipes.begin(), swipes.end(), [](const ClassicSwipe& a, const ClassicSwipe& b) {
        return a.card != b.card ? a.card < b.card : a.minute < b.minute;
    });
    // Equal swipes must be adjacent here, hence the sort; its stability leaves the earliest one in
    // front. One card at minutes 10, 10 and 12 gives one repeat.
    const auto end = std::unique(swipes.begin(), swipes.end(), [](const ClassicSwipe& a, const ClassicSwipe& b) {
        return a.card == b.card && a.minute == b.minute;
    });
    r.repeats = static_cast<qint64>(swipes.end() - end);
    swipes.erase(end, swipes.end());
    try {
        korva::platform::TransactionGuard tx(conn);
        if (!tx.active())
            throw DbError(QStringLiteral("cannot start a transaction"));
        // Taken before the stored swipes are read, so a writer using the same lock cannot add rows
        // between that check and the insert.
        korva::platform::lockForWriter(conn, QStringLiteral("hr_tm_OriCardData"));
        if (locked)
            locked();
        // A period sealed since the start refuses its swipes too, checked with the write.
        const qint32 openFrom = std::max(d->firstOpenMinute, firstMinuteAfter(SealedEndDate(conn)));
        // With no swipes the transaction is still committed and the import still succeeds.
        if (!swipes.empty()) {
            // The list is ordered by card first, so the earliest and latest minutes can lie
            // anywhere in it. The reversed starting values let the first swipe set both.
            qint32 first = std::numeric_limits<qint32>::max(), last = std::numeric_limits<qint32>::min();
            for (const ClassicSwipe& s : swipes) {
                first = std::min(first, s.minute);
                last = std::max(last, s.minute);
            }
            // Stored swipes of the span with their card and exact time, whoever holds them.
            std::vector<quint64> stored;
            {
                QSqlQuery q(conn.db());
                q.setForwardOnly(true);
                const QString sql = QStringLiteral(
                    "SELECT vCardNo, CAST(dDateTime AS varchar(19)) AS dt FROM hr_tm_OriCardData "
                    "WHERE vCardNo IS NOT NULL AND dDateTime >= ? AND dDateTime <= ?");
                const korva::platform::WaitMark mark;
                bool ok = q.prepare(sql);
                if (ok) {
                    q.bindValue(0, bindInstant(InstantOfMinute(first)));
                    q.bindValue(1, bindInstant(InstantOfMinute(last)));
                    ok = q.exec();
                }
                if (!ok)
                    throw korva::platform::statementFailure(conn, q.lastError(), sql);
                while (q.next()) {
                    // Looked up through the register, so a stored card that differs only in case
                    // or outer blanks still matches.
                    const int card = d->cards.find(q.value(0).toString());
                    const korva::procedures::Instant at = korva::procedures::instantFromDb(q.value(1));
                    if (card < 0 || at == korva::procedures::kNoInstant)
                        continue;
                    const qint32 minute = MinuteOfInstant(at);
                    // A stored 08:15:30 does not equal 08:15:00, so it does not block an imported
                    // swipe of 08:15.
                    if (InstantOfMinute(minute) == at) // a stored time with seconds is another time
                        stored.push_back(classicSwipeKey(card, minute));
                }
                korva::platform::finishRows(conn, q, sql);
            }
            // The binary search below needs this order.
            std::sort(stored.begin(), stored.end());
            if (progress)
                progress(70);
            korva::platform::BatchWriter w(conn, QStringLiteral("hr_tm_OriCardData"),
                                           {QStringLiteral("cPsn_Num"), QStringLiteral("vCardNo"),
                                            QStringLiteral("dDateTime"), QStringLiteral("bManual"),
                                            QStringLiteral("iFlag")});
            QVariant row[5] = {QVariant(), QVariant(), QVariant(), QVariant(0), QVariant(0)};
            for (const ClassicSwipe& s : swipes) {
                // Checked again because the sealed end may have moved since add() accepted the
                // swipe.
                if (s.minute < openFrom) {
                    ++r.sealed;
                    continue;
                }
                // Counted once per swipe, however many persons hold the card.
                if (std::binary_search(stored.begin(), stored.end(), classicSwipeKey(s.card, s.minute))) {
                    ++r.alreadyStored;
                    continue;
                }
                row[1] = d->spellings.at(s.spelling);
                row[2] = MinuteText(s.minute);
                // One swipe of a card with two holders makes two rows, alike except for the
                // person.
                for (const QString& holder : d->cards.holders(s.card)) {
                    row[0] = holder;
                    w.add(row, 5);
                }
            }
            r.inserted = w.finish();
        }
        if (!tx.commit())
            throw DbError(QStringLiteral("commit of the swipes failed"));
    } catch (const DbError& e) {
        r.outcome = ImportResult::Failed;
        r.error = e.message();
        r.busy = platform::isBusyCode(e.code());
        // Without a commit these two counts would report work that was not kept; the sealed and
        // repeat counts stay.
        r.inserted = r.alreadyStored = 0;
        return false;
    }
    // Reached only after the commit, so Imported is never reported for an unfinished transaction.
    r.outcome = ImportResult::Imported;
    if (progress)
        progress(100);
    return true;
}

} // namespace korva::timeclock
