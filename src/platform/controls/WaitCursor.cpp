#include "platform/controls/WaitCursor.h"
#include <QGuiApplication>

namespace korva::platform {

WaitCursor::WaitCursor() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
    QGuiApplication::restoreOverrideCursor();
}

} // namespace korva::platform
