#pragma once
#include "timeclock/SwipeList.h"
#include <QDateTime>
#include <QList>
#include <QTime>
#include <vector>

namespace korva::platform {
class Connection;
}

// Modify, void and delete of listed swipes, without widgets. Changes are written back with an
// optimistic check: a row is updated only while it still holds, in every changed column, the
// value the list read, so no clerk overwrites another's change.
namespace korva::timeclock {

// One listed swipe as read and as it is to be written.
struct SwipeChange {
    SwipeListRow read;
    SwipeListRow now;
};

struct WriteBackResult {
    enum Outcome { Written, Conflict, Sealed, Failed };
    Outcome outcome = Written;
    int rows = 0;  // rows updated (0 unless Written)
    QString error; // the database's text, for the log
    bool ok() const { return outcome == Written; }
};

// Writes every change in one transaction: UPDATE ... WHERE uRecordId = ? AND each changed column
// equal (NULL-safe) to its read value. An update that does not change exactly one row is a
// conflict and nothing at all is written. A time as read, as changed or as stored on or before
// the last sealed day refuses all (Sealed).
WriteBackResult WriteBackSwipes(korva::platform::Connection& conn, const std::vector<SwipeChange>& changes);

// What the edit dialog gives back. The time's seconds are dropped.
struct SwipeEdit {
    QDate date;
    QTime time;
    QString remark;
    QString reasonCode;
    QString reasonText;
    // The classic edition's change: the chosen seconds stay, remark and reason as they were.
    bool keepSecondsAndNotes = false;
};
// The row after a change by hand: new time, remark and reason trimmed, flag 0 (also from 8),
// maintained by hand, operator and server time.
SwipeListRow ModifiedSwipe(const SwipeListRow& read, const SwipeEdit& edit, const QString& operatorId,
                           const QString& operatorName, const QDateTime& serverTime);
// The row after voiding: flag 9, operator and server time.
SwipeListRow VoidedSwipe(const SwipeListRow& read, const QString& operatorId, const QString& operatorName,
                         const QDateTime& serverTime);

// Deletes the swipes of these ids in one transaction; a swipe already gone is skipped. A swipe
// stored on or before the last sealed day refuses all (sealed, nothing deleted). Throws DbError
// after rolling back.
struct DeleteSwipesResult {
    bool sealed = false;
    int removed = 0;
};
DeleteSwipesResult DeleteListedSwipes(korva::platform::Connection& conn, const QList<qint64>& ids);

// A date the edit dialog refuses: before the earliest sealed period or inside a sealed one.
// A failed question refuses. Reads the sealed periods once per call.
bool SwipeDateRefused(korva::platform::Connection& conn, const QDate& date);
// True when the rows hold a swipe dated on or before the latest sealed day; a failed question
// counts as sealed.
bool ListedSwipesSealed(korva::platform::Connection& conn, const std::vector<SwipeListRow>& rows);

} // namespace korva::timeclock
