/*
 * Slides a borderless strip in and out at the left edge by polling the cursor. While the strip is
 * visible its timer runs Tick, which hands the cursor to tbmLinkDesktop, reads the last position
 * back and lets FloatStripLeft choose between fully out and tucked away. m_nMaxWidth has to be set
 * before the strip is shown: at 0 the hidden place would be one pixel right of the edge.
 */
#include "frmFloat.h"
#include "host/FormRegistry.h"
#include "host/KeyMap.h"
#include "tbmLinkDesktop.h"
#include <QCursor>
#include <QEvent>
#include <QMainWindow>
#include <QVBoxLayout>

namespace korva::classic {

namespace {
const host::FormRegistrar registrarFloat(QStringLiteral("frmFloat"), QStringLiteral("命令窗口"),
                                    [] { return new frmFloat; });
constexpr int Tw = tbmLinkDesktop::TwipsPerPixel;
} // namespace

double FloatStripLeft(double px, double py, double left, double width, double height, double maxWidth) {
    const bool over = px <= left + width + 30 && py >= 0 && py <= height;
    // Leaves one pixel in view: were Tw 15 and maxWidth 1575, the result would be -1560 twips,
    // which Tick turns into -104 pixels.
    return over ? 0 : Tw - maxWidth;
}

frmFloat::frmFloat(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmFloat"));
    host::HandFormToolKeys(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    move(0, 0);
    resize(1575 / Tw, 1695 / Tw);
    m_oTimer.setInterval(10);
    connect(&m_oTimer, &QTimer::timeout, this, &frmFloat::Tick);
}

void frmFloat::Tick() {
    const QPoint cursor = QCursor::pos();
    tbmLinkDesktop::MouseHookCallback(cursor.x(), cursor.y());
    QMainWindow* main = tbmLinkDesktop::MainWindow();
    QWidget* client = main && main->centralWidget() ? main->centralWidget() : main;
    const QPointF last = tbmLinkDesktop::LastMousePosition();
    const QPoint inner = client ? client->mapFromGlobal(last.toPoint()) : last.toPoint();
    const double left =
        FloatStripLeft(inner.x() * Tw, inner.y() * Tw, x() * Tw, width() * Tw, height() * Tw, m_nMaxWidth);
    const int leftPixels = static_cast<int>(left / Tw);
    // Most polls find the strip in place already, so it is moved only on a change.
    if (leftPixels != x())
        move(leftPixels, y());
}

void frmFloat::changeEvent(QEvent* e) {
    // The strip never keeps the focus: the main window does.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        if (QWidget* main = tbmLinkDesktop::MainWindow())
            main->activateWindow();
    QWidget::changeEvent(e);
}

void frmFloat::showEvent(QShowEvent* e) {
    m_oTimer.start();
    QWidget::showEvent(e);
}

void frmFloat::hideEvent(QHideEvent* e) {
    m_oTimer.stop();
    QWidget::hideEvent(e);
}

} // namespace korva::classic
