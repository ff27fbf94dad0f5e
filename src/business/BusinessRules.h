#pragma once
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

namespace korva::platform {
class Connection;
}

namespace korva::business {

// Cut-offs of a period-end settlement: results and rest before the period's end (more than
// zero whole minutes before it); earlier settlements and voids of the month rows up to month
// N = year * 100 + month, the column being written taken without month N.
struct BalanceCut {
    enum class Action { Settle = 0, Void = 1 };
    QDateTime periodEnd;
    int year = 0, month = 0;
    Action action = Action::Settle;
};

struct BalanceOptions {
    QString leaveOutRestKey; // an edited rest record: its own amount does not count
    bool cut = false;        // apply periodCut
    BalanceCut periodCut;
};

// Overtime balance per person: carried-in balance + overtime hours - rest taken - settled to
// salary - voided, each 0 when there is none; every asked person has an entry. One grouped
// read per source. Throws DbError when a read fails.
QHash<QString, double> overtimeBalances(platform::Connection& conn, const QStringList& persons,
                                        const BalanceOptions& options = {});

// Remaining vacation per person at a date-time: the sum of nTotal minus the used time over the
// person's quotas of the type valid at that moment (first day 00:00:00 to last day 23:59:59)
// whose remainder is positive; the used time is hr_sp_tm_VacRestCollect's, leaving out the
// vacation record excludeRecordId (its iRecordID, "" for none). Every asked person has an
// entry. Throws DbError on failure.
QHash<QString, double> remainingVacation(platform::Connection& conn, const QStringList& persons,
                                         const QString& vacType, const QDateTime& at,
                                         const QString& excludeRecordId = {});

// Returns to flag 0 the swipes an overtime record consumed (flag 8): the person's swipes in
// its card window, and for a late-departure record those from its overtime start up to the
// minute of its converted swipe; a swipe inside the span of another late-departure record of
// the person keeps its flag, and voided swipes keep theirs. Runs in the caller's transaction,
// before the record is deleted. Returns the swipes released; throws DbError on failure.
int releaseConsumedSwipes(platform::Connection& conn, const QString& uRecordID);

} // namespace korva::business
