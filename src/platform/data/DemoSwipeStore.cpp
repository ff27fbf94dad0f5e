/*
 * Adds the demo swipes for the month of the cut-off date, then deletes the rows from the cut-off
 * on, both in one transaction so that a failure keeps neither step.
 */
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/DemoAccount.h"

namespace korva::platform {

bool addDemoStoredSwipes(Connection& conn, const DemoOptions& opt, QString* error) {
    const QDate before = opt.storedSwipesBefore;
    // No valid cut-off in the demo year means nothing to store, which counts as success. A cut-off
    // of 15 March passes month 3 on.
    if (!before.isValid() || before.year() != opt.year)
        return true;
    try {
        TransactionGuard tx(conn);
        if (!addDemoSwipes(conn, opt, before.month(), error))
            return false;
        // The rest of the month stays in the swipe files for the import.
        conn.exec(QStringLiteral("DELETE FROM hr_tm_OriCardData WHERE dDateTime >= ?"),
                  {bindDateTime(platform::wallClock(before, QTime(0, 0)))});
        if (!tx.commit()) {
            if (error)
                *error = QStringLiteral("commit failed");
            return false;
        }
    } catch (const DbError& e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

} // namespace korva::platform
