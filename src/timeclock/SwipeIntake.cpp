#include "timeclock/SwipeIntake.h"
#include "host/Messages.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/ColumnLimits.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/SqliteStatement.h"
#include "platform/data/StatementError.h"
#include "platform/data/WaitWatch.h"
#include "platform/data/WriterLock.h"
#include "timeclock/CardErrLog.h"
#include "timeclock/CardRegister.h"
#include "timeclock/SwipeLine.h"
#include "timeclock/SwipeMerge.h"
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>

using korva::platform::BatchWriter;
using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::SqliteStatement;
using korva::platform::TransactionGuard;
using korva::procedures::bindInstant;
using korva::procedures::instantOf;

namespace korva::timeclock {

namespace {

constexpr size_t kMaxCachedSpellings = 200000;
constexpr int kDeleteChunk = 500;
// Swipes written between two reports of the write's progress (a power of two): a few a second
// even on a slow server; the callers show at most a few of them a second.
constexpr qint64 kWriteTellRows = 8192;

std::u16string_view view(QStringView s) {
    return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())};
}

struct Hash {
    using is_transparent = void;
    size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
};

// Card spellings met in the source, each resolved once against the register.
class Spellings {
public:
    explicit Spellings(const CardRegister& cards) : m_cards(cards) {}
    // Spelling number of a known card, -1 for a card no attendance person holds.
    int resolve(QStringView card) {
        const auto it = m_index.find(view(card));
        if (it != m_index.end())
            return it->second;
        const int c = m_cards.find(card);
        int n = -1;
        if (c >= 0) {
            n = static_cast<int>(m_text.size());
            m_text.push_back(card.toString());
            m_card.push_back(c);
        }
        if (c >= 0 || m_index.size() < kMaxCachedSpellings)
            m_index.emplace(std::u16string(view(card)), n);
        return n;
    }
    int card(int spelling) const { return m_card[static_cast<size_t>(spelling)]; }
    const QString& text(int spelling) const { return m_text[static_cast<size_t>(spelling)]; }

private:
    const CardRegister& m_cards;
    std::unordered_map<std::u16string, int, Hash, std::equal_to<>> m_index;
    std::vector<QString> m_text;
    std::vector<int> m_card;
};

// (card, holder, minute) in one number: card below 2^24, holder below 2^8.
quint64 tripleKey(quint32 card, quint32 holder, qint32 minute) {
    return (static_cast<quint64>(card) << 40) | (static_cast<quint64>(holder & 0xFF) << 32) |
           static_cast<quint32>(minute);
}

// Texts of swipe times, each minute's made once (a month holds 44,640 minutes).
class TimeTexts {
public:
    const QString& operator()(qint32 minute) {
        auto it = m_texts.find(minute);
        if (it == m_texts.end()) {
            if (m_texts.size() >= 200000)
                m_texts.clear(); // a file of many years: stay small, make them again
            it = m_texts.emplace(minute, MinuteText(minute)).first;
        }
        return it->second;
    }

private:
    std::unordered_map<qint32, QString> m_texts;
};

// UTF-8 of texts written many times, made once each; a text that cannot be stored exactly is
// refused as the batching writer refuses it.
class DirectTexts {
public:
    DirectTexts(Connection& conn, const char* column) : m_conn(conn), m_column(column) {}
    std::string_view of(quint64 key, const QString& text) {
        auto it = m_texts.find(key);
        if (it == m_texts.end()) {
            if (!korva::platform::isStorableText(text)) {
                m_conn.noteFailure();
                throw DbError(QStringLiteral("hr_tm_OriCardData.%1: a text that cannot be stored exactly")
                                  .arg(QLatin1String(m_column)));
            }
            it = m_texts.emplace(key, text.toStdString()).first;
        }
        return it->second;
    }

private:
    Connection& m_conn;
    const char* m_column;
    std::unordered_map<quint64, std::string> m_texts;
};

quint64 holderKey(quint32 card, int holder) {
    return (static_cast<quint64>(card) << 32) | static_cast<quint32>(holder);
}

} // namespace

struct SwipeIntake::Impl {
    Impl(Connection& c, ImportResult& res) : conn(c), r(res), spellings(cards) {}
    Connection& conn;
    ImportResult& r;
    CardRegister cards;
    QDate sealedEnd;
    int distance = 0;
    qint32 firstOpenMinute = std::numeric_limits<qint32>::min();
    QString timeText;
    Spellings spellings;
    SwipeSorter pairs; // in sorted runs: memory stays the same however many swipes
    std::unique_ptr<CardErrLog> log;
    QString reasonUnknown, reasonSealed, reasonTime, reasonOther;

    void writeLog(const QString& text) {
        if (log && !log->append(text)) {
            r.logFailed = true;
            r.logError = log->error();
        }
    }
    void reject(qint64& counter, QStringView line, const QString& reason) {
        ++counter;
        writeLog(line.toString() + QLatin1Char('[') + reason + timeText + QLatin1Char(']'));
    }
};

SwipeIntake::SwipeIntake(Connection& conn, ImportResult& result) : d(std::make_unique<Impl>(conn, result)) {}
SwipeIntake::~SwipeIntake() = default;

bool SwipeIntake::prepare(const QDateTime& serverTime) {
    ImportResult& r = d->r;
    try {
        if (CountAttendancePersons(d->conn) == 0) {
            r.outcome = ImportResult::NoAttendancePersons;
            return false;
        }
        d->cards = CardRegister::load(d->conn);
        d->sealedEnd = SealedEndDate(d->conn);
        d->distance = SignTimeSpace(d->conn);
        r.serverTime = serverTime.isValid() ? serverTime : ServerTime(d->conn);
    } catch (const DbError& e) {
        r.outcome = ImportResult::Failed;
        r.error = e.message();
        r.busy = platform::isBusyCode(e.code());
        return false;
    }
    d->timeText = r.serverTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Swipes on the last sealed day are sealed too: only times from the next day on count.
    if (d->sealedEnd.isValid())
        d->firstOpenMinute = MinuteOfInstant(instantOf(d->sealedEnd.addDays(1)));
    d->reasonUnknown = host::GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmDataImport.0010"));
    d->reasonSealed = host::GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmDataImport.0011"));
    d->reasonTime = host::GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmDataImport.0012"));
    d->reasonOther = host::GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmDataImport.0013"));
    return true;
}

void SwipeIntake::openLog(const QString& folder) {
    if (folder.isEmpty())
        return;
    d->log = std::make_unique<CardErrLog>(folder, d->r.serverTime.date(),
                                          host::GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmDataImport.0016")));
    d->r.logPath = d->log->path();
}

void SwipeIntake::add(QStringView card, qint32 minute, QStringView line) {
    const int spelling = card.isEmpty() ? -1 : d->spellings.resolve(card);
    if (spelling < 0)
        return d->reject(d->r.unknownCard, line, d->reasonUnknown);
    if (minute < d->firstOpenMinute)
        return d->reject(d->r.sealed, line, d->reasonSealed);
    d->pairs.add({static_cast<quint32>(d->spellings.card(spelling)), minute, static_cast<quint32>(spelling)});
}

bool SwipeIntake::known(QStringView card) { return !card.isEmpty() && d->spellings.resolve(card) >= 0; }
void SwipeIntake::add(QStringView card, qint32 minute, const std::function<QString()>& line) {
    const int spelling = card.isEmpty() ? -1 : d->spellings.resolve(card);
    if (spelling < 0 || minute < d->firstOpenMinute)
        return add(card, minute, QStringView(line()));
    d->pairs.add({static_cast<quint32>(d->spellings.card(spelling)), minute, static_cast<quint32>(spelling)});
}

void SwipeIntake::rejectBadTime(QStringView line) { d->reject(d->r.badTime, line, d->reasonTime); }
void SwipeIntake::rejectOther(QStringView line) { d->reject(d->r.otherError, line, d->reasonOther); }
qint64 SwipeIntake::pending() const { return d->pairs.size(); }

bool SwipeIntake::write(const std::function<void(int)>& progress, const std::function<void()>& locked) {
    ImportResult& r = d->r;
    Connection& conn = d->conn;
    SwipeSorter& pairs = d->pairs;
    const CardRegister& cards = d->cards;
    auto report = [&](int percent) {
        if (progress)
            progress(std::clamp(percent, 0, 100));
    };
    TimeTexts times;
    try {
        TransactionGuard tx(conn);
        if (!tx.active())
            throw DbError(QStringLiteral("cannot start a transaction"));
        // Writers of one account's swipes run one after the other: a second one waits here and
        // then merges against the first one's rows.
        korva::platform::lockForWriter(conn, QStringLiteral("hr_tm_OriCardData"));
        if (locked)
            locked();
        // A period sealed since the start: its swipes are refused too, checked with the write.
        const QDate sealedNow = SealedEndDate(conn);
        const qint32 openFrom = sealedNow.isValid() && (!d->sealedEnd.isValid() || sealedNow > d->sealedEnd)
                                    ? MinuteOfInstant(instantOf(sealedNow.addDays(1)))
                                    : std::numeric_limits<qint32>::min();

        if (pairs.size() > 0) {
            // Stored swipes of the span: the duplicates, and the hand swipes an imported one may replace.
            // Only card holders' swipes can be either; they are read person by person through the person index.
            std::vector<quint64> stored;
            std::vector<std::pair<quint64, qint64>> hand;
            {
                QSqlQuery q(conn.db());
                q.setForwardOnly(true);
                const QString sql = QStringLiteral(
                    "SELECT o.uRecordId, o.cPsn_Num, o.vCardNo, CAST(o.dDateTime AS varchar(19)) AS dt, "
                    "o.bEffect FROM hr_hi_person p CROSS JOIN hr_tm_OriCardData o "
                    "WHERE o.cPsn_Num = p.cPsn_Num AND p.vCardNo IS NOT NULL AND p.rCheckInFlag = 1 "
                    "AND p.bTakeTm = 1 AND o.dDateTime >= ? AND o.dDateTime <= ?");
                const korva::platform::WaitMark mark;
                bool ok = q.prepare(sql);
                if (ok) {
                    q.bindValue(0, bindInstant(InstantOfMinute(std::max(pairs.firstMinute(), openFrom))));
                    q.bindValue(1, bindInstant(InstantOfMinute(pairs.lastMinute()) + 59));
                    ok = q.exec();
                }
                if (!ok)
                    throw korva::platform::statementFailure(conn, q.lastError(), sql);
                // The stored swipes of the span may be many more than the new ones: told as they
                // come, their share estimated against the new ones.
                const double expected = std::max<double>(1.0, static_cast<double>(pairs.size()));
                qint64 seen = 0;
                while (q.next()) {
                    if ((++seen & (kWriteTellRows - 1)) == 0)
                        report(60 + static_cast<int>(10 * std::min(0.99, static_cast<double>(seen) / expected)));
                    const int card = cards.find(q.value(2).toString());
                    if (card < 0)
                        continue;
                    const qsizetype holder = cards.holders(card).indexOf(q.value(1).toString().trimmed());
                    if (holder < 0)
                        continue;
                    const korva::procedures::Instant at = korva::procedures::instantFromDb(q.value(3));
                    if (at == korva::procedures::kNoInstant)
                        continue;
                    const qint32 minute = MinuteOfInstant(at);
                    const quint64 key = tripleKey(static_cast<quint32>(card), static_cast<quint32>(holder), minute);
                    if (!q.value(4).isNull() && q.value(4).toInt() == 0)
                        hand.emplace_back(key, q.value(0).toLongLong());
                    else
                        stored.push_back(key);
                }
                korva::platform::finishRows(conn, q, sql);
            }
            std::sort(stored.begin(), stored.end());
            std::sort(hand.begin(), hand.end());
            report(70);

            // The merged swipes come card by card from the sorted runs and are written as they
            // come. Hand swipes go only where an imported swipe really takes their place:
            // collected while the swipes are written, deleted after them in the same transaction.
            QList<qint64> replacedIds;
            const QStringList columns{QStringLiteral("cPsn_Num"), QStringLiteral("vCardNo"), QStringLiteral("dDateTime"),
                                      QStringLiteral("bManual"), QStringLiteral("iFlag"), QStringLiteral("bEffect")};
            // SQLite: each row bound straight on the driver's handle, the texts in UTF-8 made once
            // per holder and card spelling (a million rows: no QVariant a value); else the
            // batching writer.
            std::unique_ptr<SqliteStatement> direct = SqliteStatement::prepare(
                conn, QStringLiteral("INSERT INTO hr_tm_OriCardData (%1) VALUES (?, ?, ?, 0, 0, 1)")
                          .arg(columns.join(QStringLiteral(", "))));
            std::optional<BatchWriter> w;
            if (!direct)
                w.emplace(conn, QStringLiteral("hr_tm_OriCardData"), columns);
            DirectTexts spellingTexts(conn, "vCardNo"), holderTexts(conn, "cPsn_Num");
            char when[korva::procedures::kInstantChars]; // the row's time, bound as it is
            int inserted = 0;
            QVariant row[6] = {QVariant(), QVariant(), QVariant(), QVariant(0), QVariant(0), QVariant(1)};
            const qint64 total = pairs.size();
            qint64 done = 0;
            MergeCounts merged;
            const bool read = pairs.merge(d->distance, merged, [&](const SwipePair& p) {
                if ((++done & (kWriteTellRows - 1)) == 0)
                    report(70 + static_cast<int>(done * 29 / total));
                const QString& spelling = d->spellings.text(static_cast<int>(p.spelling));
                if (p.minute < openFrom) {
                    d->reject(r.sealed, QString(spelling + QLatin1Char(' ') + times(p.minute)), d->reasonSealed);
                    return true;
                }
                const QStringList& holders = cards.holders(static_cast<int>(p.card));
                for (int h = 0; h < holders.size(); ++h) {
                    const quint64 key = tripleKey(p.card, static_cast<quint32>(h), p.minute);
                    if (std::binary_search(stored.begin(), stored.end(), key)) {
                        ++r.alreadyStored;
                        continue;
                    }
                    auto it = std::lower_bound(hand.begin(), hand.end(), std::make_pair(key, qint64(0)));
                    for (; it != hand.end() && it->first == key; ++it)
                        replacedIds << it->second;
                    if (!direct) {
                        row[0] = holders.at(h);
                        row[1] = spelling;
                        row[2] = times(p.minute);
                        w->add(row, 6);
                        continue;
                    }
                    direct->bindKeptText(1, holderTexts.of(holderKey(p.card, h), holders.at(h)));
                    direct->bindKeptText(2, spellingTexts.of(p.spelling, spelling));
                    direct->bindKeptText(
                        3, std::string_view(when, static_cast<size_t>(korva::procedures::instantChars(
                                                      InstantOfMinute(p.minute), when))));
                    direct->run();
                    ++inserted;
                }
                return true;
            });
            if (!read)
                throw DbError(QStringLiteral("the sorted swipes could not be read back: ") + pairs.error());
            r.repeats = merged.repeats;
            r.mergedAway = merged.mergedAway;
            r.inserted = w ? w->finish() : inserted;
            for (qsizetype at = 0; at < replacedIds.size(); at += kDeleteChunk) {
                const QList<qint64> chunk = replacedIds.mid(at, kDeleteChunk);
                QStringList marks;
                QVariantList ids;
                for (qint64 id : chunk) {
                    marks << QStringLiteral("?");
                    ids << id;
                }
                r.replaced += conn.exec(
                    QStringLiteral("DELETE FROM hr_tm_OriCardData WHERE uRecordId IN (%1)").arg(marks.join(',')), ids);
            }
        }
        if (!tx.commit())
            throw DbError(QStringLiteral("commit of the swipes failed"));
    } catch (const DbError& e) {
        r.outcome = ImportResult::Failed;
        r.error = e.message();
        r.busy = platform::isBusyCode(e.code());
        r.inserted = r.replaced = r.alreadyStored = 0;
        return false;
    }
    r.outcome = ImportResult::Imported;
    report(100);
    return true;
}

void SwipeIntake::finishLog() {
    ImportResult& r = d->r;
    // After the commit: a log that cannot be written is reported, it undoes nothing.
    if (r.rejected() > 0)
        d->writeLog(host::FormatResString(QStringLiteral("ZN.HR.TM.KORVA.tbmDataImport.0014"), 2,
                                          QString::number(r.rejected()), d->timeText));
    else
        d->writeLog(host::GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmDataImport.0008")) + QLatin1Char('[') +
                    d->timeText + QLatin1Char(']'));
    if (d->log) {
        d->log->close();
        if (d->log->failed()) {
            r.logFailed = true;
            r.logError = d->log->error();
        }
    }
}

} // namespace korva::timeclock
