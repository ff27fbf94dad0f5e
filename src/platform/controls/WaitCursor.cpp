/*
 * Shows the wait cursor for the lifetime of an object; override cursors stack, so nested objects
 * each undo only their own.
 */
#include "platform/controls/WaitCursor.h"
#include <QGuiApplication>
#include <QThread>

namespace korva::platform {

// Without a GUI application the cast gives null and the thread test is skipped, so a missing
// application instance is never dereferenced.
WaitCursor::WaitCursor()
    : m_set(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
            QThread::currentThread() == QCoreApplication::instance()->thread()) {
    if (m_set)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace korva::platform
