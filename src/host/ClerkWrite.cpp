/*
 * Runs a clerk's database step and turns a DbError into one box in the clerk's words. clerkWrite
 * repaints the window, runs the step under the wait cursor and picks the text by error code: busy
 * text for another user's write, the screen's own text otherwise.
 */
#include "ClerkWrite.h"
#include "Messages.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDebug>
#include <QWidget>

namespace korva::host {

QString clerkFailureText(const QString& code, const QString& failed, const QString& lead) {
    if (!platform::isBusyCode(code))
        return failed;
    return lead.isEmpty() ? platform::busyText() : lead + QLatin1Char('\n') + platform::busyText();
}

QString clerkFailureText(const platform::DbError& e, const QString& failed, const QString& lead) {
    return clerkFailureText(e.code(), failed, lead);
}

namespace {
void paintBeforeWait(QWidget* window) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // repaint() draws at once, before the step can block; user input stays queued meanwhile.
    if (window && window->isVisible())
        window->window()->repaint();
    // A box just answered: its place on the window is painted again before the wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
} // namespace

ClerkWait::ClerkWait(QWidget* window) {
    paintBeforeWait(window);
}

bool clerkWrite(QWidget* window, const std::function<bool()>& step, const QString& failed,
                const QString& lead) {
    QString failure;
    bool done = false;
    {
        // Declared before the wait, so it is destroyed after it: the cursor is back before the
        // kept boxes appear.
        BoxesAfterWrite boxes;
        ClerkWait wait(window);
        try {
            done = step();
        } catch (const platform::DbError& e) {
            qWarning().noquote() << "korva: a clerk's write failed:" << e.code() << e.message() << e.sql();
            failure = clerkFailureText(e, failed, lead);
            done = false;
        }
    }
    // Comes after the step's own boxes; an empty failed text shows nothing.
    if (!failure.isEmpty())
        ShowInfo(failure);
    return done;
}

} // namespace korva::host
