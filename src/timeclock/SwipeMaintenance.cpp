/*
 * Changes and deletes stored swipes and tells whether a date or listed rows are closed to changes
 * by sealed periods. ModifiedSwipe and VoidedSwipe build the new state of a row in memory only;
 * WriteBackSwipes takes pairs of read and new rows and updates the columns that differ, provided
 * the database still holds the values read. Both writing functions load the sealed dates inside
 * their own transaction and keep nothing unless its commit succeeds. The two yes-or-no functions
 * answer true when the database read fails, so a failure blocks the change.
 */
#include "timeclock/SwipeMaintenance.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DialectNullSafe.h"
#include "platform/data/DbError.h"
#include "procedures/ComputeInputs.h"
#include "timeclock/RawSwipe.h"
#include "timeclock/SwipeImporter.h"
#include <QDebug>

using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::TransactionGuard;
using korva::procedures::bindInstant;
using korva::procedures::Instant;
using korva::procedures::instantOf;

namespace korva::timeclock {

namespace {

// Empty text becomes a NULL of string type, so the column holds NULL rather than an empty string.
QVariant nullableText(const QString& s) {
    return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}

QVariant sysTimeText(const QDateTime& t) {
    return t.isValid() ? QVariant(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                       : QVariant(QMetaType::fromType<QString>());
}

// The written columns: name, value as read, value to write.
struct Column {
    const char* name;
    QVariant read, now;
};

// The names go into the SQL as they stand, so they must be real column names. A difference in a
// field not listed here, such as the card number, is not written.
std::vector<Column> columnsOf(const SwipeChange& c) {
    return {{"dDateTime", bindInstant(c.read.dDateTime), bindInstant(c.now.dDateTime)},
            {"vRemark", c.read.vRemark, c.now.vRemark},
            {"vReason", c.read.vReason, c.now.vReason},
            {"cOptPsn_Num", c.read.cOptPsn_Num, c.now.cOptPsn_Num},
            {"dSysTime", c.read.dSysTime, c.now.dSysTime},
            {"iFlag", c.read.iFlag, c.now.iFlag},
            {"bManual", c.read.bManual, c.now.bManual}};
}

// The first time a change may touch: the day after the last sealed one.
Instant firstOpenInstant(const QDate& sealedEnd) {
    // With 31 March as the last sealed day this is 1 April 00:00; with nothing sealed it is the
    // first day of year 1, which lets ordinary dates pass.
    return instantOf(sealedEnd.isValid() ? sealedEnd.addDays(1) : QDate(1, 1, 1), 0);
}

// NULL equals only NULL, not empty text. Other values compare as text, so a number 1 and a text
// "1" count as unchanged.
bool same(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.toString() == b.toString();
}

} // namespace

WriteBackResult WriteBackSwipes(Connection& conn, const std::vector<SwipeChange>& changes) {
    WriteBackResult r;
    try {
        TransactionGuard tx(conn);
        // A period may have been sealed since the list was read: both times of every change are
        // tested here, and the stored time by the statement itself.
        const QDate sealedEnd = procedures::loadSealedDates(conn).lastDay();
        const Instant open = firstOpenInstant(sealedEnd);
        // Testing both times keeps a swipe from being moved out of a sealed period as well as into
        // one. The whole list is tested before the first update.
        for (const SwipeChange& c : changes)
            if (c.read.dDateTime < open || c.now.dDateTime < open) {
                r.outcome = WriteBackResult::Sealed;
                return r;
            }
        int written = 0;
        for (const SwipeChange& c : changes) {
            QStringList sets, checks;
            QVariantList setValues, checkValues;
            for (const Column& col : columnsOf(c)) {
                if (same(col.read, col.now))
                    continue;
                const QString name = QString::fromLatin1(col.name);
                sets << name + QStringLiteral(" = ?");
                setValues << col.now;
                // Only the changed columns are compared with what was read, so another user's edit
                // to a different column is no conflict. The comparison must be null-safe because
                // in SQL "= NULL" is never true.
                checks << platform::nullSafeEqual(conn.dialect(), name, QStringLiteral("?"));
                checkValues << col.read;
            }
            // A row without differences gets no statement, is not counted and cannot raise a
            // conflict.
            if (sets.isEmpty())
                continue;
            const QString sql =
                QStringLiteral("UPDATE hr_tm_OriCardData SET %1 WHERE uRecordId = ? AND dDateTime >= ? AND %2")
                    .arg(sets.join(QStringLiteral(", ")), checks.join(QStringLiteral(" AND ")));
            // The values must follow the order of the placeholders: new values, id, first open
            // time, values read. A change of remark and flag binds 2 + 2 + 2 values.
            const int n =
                conn.exec(sql, setValues + QVariantList{c.read.uRecordId, bindInstant(open)} + checkValues);
            // No row matches when the swipe was deleted, one of the compared columns has changed,
            // or its stored time is now sealed. One such row gives up the whole list.
            if (n != 1) {
                r.outcome = WriteBackResult::Conflict;
                return r; // the guard rolls every row back
            }
            ++written;
        }
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
        // Set only after the commit, so rows that were rolled back are not reported as written.
        r.rows = written;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: swipe write-back" << e.message();
        r.outcome = WriteBackResult::Failed;
        r.error = e.message();
    }
    return r;
}

SwipeListRow ModifiedSwipe(const SwipeListRow& read, const SwipeEdit& edit, const QString& operatorId,
                           const QString& operatorName, const QDateTime& serverTime) {
    SwipeListRow r = read;
    // 08:30:45 becomes 30645 seconds of the day when seconds are kept, otherwise 08:30:00 and
    // 30600.
    const QTime t(edit.time.hour(), edit.time.minute(), edit.keepSecondsAndNotes ? edit.time.second() : 0);
    r.dDateTime = instantOf(edit.date, t.msecsSinceStartOfDay() / 1000);
    if (!edit.keepSecondsAndNotes) {
        r.vRemark = edit.remark.trimmed();
        r.vReason = edit.reasonCode.trimmed();
        r.vDescription = edit.reasonText.trimmed();
    }
    r.cOptPsn_Num = nullableText(operatorId);
    r.cUser_Name = operatorName;
    r.dSysTime = sysTimeText(serverTime);
    // A changed swipe goes back to unprocessed and counts as manual, whatever it was before.
    r.iFlag = SwipeUnprocessed;
    r.bManual = 1;
    return r;
}

SwipeListRow VoidedSwipe(const SwipeListRow& read, const QString& operatorId, const QString& operatorName,
                         const QDateTime& serverTime) {
    // Time, remark, reason and manual mark stay as read, so a write-back touches only the flag,
    // the operator and the operation time.
    SwipeListRow r = read;
    r.iFlag = SwipeVoided;
    r.cOptPsn_Num = nullableText(operatorId);
    r.cUser_Name = operatorName;
    r.dSysTime = sysTimeText(serverTime);
    return r;
}

// Unlike WriteBackSwipes, this lets a DbError through to the caller; the guard then rolls back.
DeleteSwipesResult DeleteListedSwipes(Connection& conn, const QList<qint64>& ids) {
    TransactionGuard tx(conn);
    DeleteSwipesResult out;
    const QDate sealedEnd = procedures::loadSealedDates(conn).lastDay();
    int removed = 0;
    // Bounded statements: a few hundred ids at a time.
    constexpr int kBatch = 200;
    // 450 ids go out as batches of 200, 200 and 50, all in the one transaction.
    for (int i = 0; i < ids.size(); i += kBatch) {
        QStringList marks;
        QVariantList values;
        for (int k = i; k < std::min<int>(ids.size(), i + kBatch); ++k) {
            marks << QStringLiteral("?");
            values << ids[k];
        }
        const QString listed = marks.join(QLatin1Char(','));
        // Each batch is tested just before its own delete, so a sealed swipe in a later batch also
        // undoes the earlier deletes.
        if (sealedEnd.isValid() &&
            !conn.query(QStringLiteral("SELECT 1 FROM hr_tm_OriCardData WHERE uRecordId IN (%1) AND dDateTime < ? "
                                       "LIMIT 1")
                            .arg(listed),
                        values + QVariantList{bindInstant(firstOpenInstant(sealedEnd))})
                 .isEmpty()) {
            out.sealed = true;
            return out; // the guard rolls back what went before
        }
        // Ids that no longer exist are no error; they only make the count smaller than the list.
        removed += conn.exec(QStringLiteral("DELETE FROM hr_tm_OriCardData WHERE uRecordId IN (%1)").arg(listed),
                             values);
    }
    if (!tx.commit())
        throw DbError(QStringLiteral("commit failed"));
    out.removed = removed;
    return out;
}

bool SwipeDateRefused(Connection& conn, const QDate& date) {
    if (!date.isValid())
        return true;
    try {
        const procedures::SealedDates sealed = procedures::loadSealedDates(conn);
        if (sealed.contains(date))
            return true;
        // With March and May sealed, 10 April is allowed because March begins before it, while 10
        // February is refused. With nothing sealed, any valid date is allowed.
        for (const auto& range : sealed.ranges)
            if (range.first.isValid() && date >= range.first)
                return false; // a sealed period begins on or before it: not before the earliest
        if (!sealed.ranges.empty())
            return true; // before the earliest sealed period
        return false;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: sealed periods" << e.message();
        return true;
    }
}

bool ListedSwipesSealed(Connection& conn, const std::vector<SwipeListRow>& rows) {
    try {
        return RowsTouchSealed(rows, SealedEndDate(conn));
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: sealed end" << e.message();
        return true;
    }
}

} // namespace korva::timeclock
