#pragma once
#include "platform/controls/WaitCursor.h"
#include <QString>
#include <functional>

class QWidget;

namespace korva::platform {
class DbError;
}

namespace korva::host {

// The one way from a failed statement to what the clerk reads: another user's write in the way
// (a busy database, a lock time-out, a deadlock, a serialization failure) is the busy text, after
// the screen's own lead line when it gives one; any other failure is the screen's own text.
QString clerkFailureText(const platform::DbError& e, const QString& failed, const QString& lead = {});
// The same for a driver code read after a failure that did not throw (lastStatementErrorCode()).
QString clerkFailureText(const QString& code, const QString& failed, const QString& lead = {});

// While a step a clerk started may wait for another user's write: the window is painted first
// (an answered question box is gone from the screen before the wait) and shows the wait cursor.
// Declare it where the wait begins; the cursor is back when it ends.
class ClerkWait {
public:
    explicit ClerkWait(QWidget* window);
    ClerkWait(const ClerkWait&) = delete;
    ClerkWait& operator=(const ClerkWait&) = delete;

private:
    platform::WaitCursor m_cursor;
};

// Runs a write (or read) a clerk or a command started: the window painted, the wait cursor on,
// the step's own OK boxes kept until it has ended (none while its transaction is open), then
// shown with the cursor back. A DbError the step throws is logged and told in the clerk's words
// (clerkFailureText with failed and lead). The step returns whether it went through; it says
// itself why it did not. Returns false when the step failed or threw.
bool clerkWrite(QWidget* window, const std::function<bool()>& step, const QString& failed,
                const QString& lead = {});

} // namespace korva::host
