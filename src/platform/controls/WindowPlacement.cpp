#include "platform/controls/WindowPlacement.h"
#include "platform/controls/WaitDialog.h"
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace korva::platform {

namespace {
bool canAsk(const QWidget* w) {
    if (!w || !w->isVisible() || w->isMinimized() || qobject_cast<const WaitDialog*>(w))
        return false;
    const Qt::WindowType t = w->windowType();
    return t != Qt::Popup && t != Qt::ToolTip && t != Qt::SplashScreen && t != Qt::Desktop;
}
} // namespace

QWidget* askingWindow() {
    for (QWidget* w : {QApplication::activeModalWidget(), QApplication::activeWindow(),
                       QApplication::focusWidget() ? QApplication::focusWidget()->window() : nullptr}) {
        // A menu or a drop-down list that is open belongs to the window beneath it.
        while (w && !canAsk(w) && w->parentWidget())
            w = w->parentWidget()->window();
        if (canAsk(w))
            return w;
    }
    return nullptr;
}

void placeOver(QWidget* window, const QWidget* over) {
    const QScreen* screen = over ? over->screen() : nullptr;
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame is known once the window manager has framed the window; until then the frame of
    // the window it opens over stands in.
    const auto frameOf = [](const QWidget* w) {
        const QRect outer = w->frameGeometry(), inner = w->geometry();
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    };
    QMargins frame = frameOf(window);
    if (frame.isNull() && over && over->isVisible())
        frame = frameOf(over);
    const QSize size = window->size();
    const QPoint centre = over ? over->geometry().center() : area.center();
    QPoint at(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
    // Placed by its inside: the frame and the title bar around it stay on the screen too.
    at.setX(
        std::clamp(at.x(), area.left() + frame.left(),
                   std::max(area.left() + frame.left(), area.right() - frame.right() - size.width() + 1)));
    at.setY(
        std::clamp(at.y(), area.top() + frame.top(),
                   std::max(area.top() + frame.top(), area.bottom() - frame.bottom() - size.height() + 1)));
    window->setGeometry(QRect(at, size));
}

} // namespace korva::platform
