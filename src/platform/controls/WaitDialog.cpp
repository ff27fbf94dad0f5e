#include "platform/controls/WaitDialog.h"
#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace korva::platform {

WaitDialog::WaitDialog(QWidget* owner, const QString& text)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_label(new QLabel(text, this)) {
    setObjectName(QStringLiteral("WaitDialog"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
    setStyleSheet(QStringLiteral("QWidget#WaitDialog { background: white; border: 1px solid #4666a9; }"));
    adjustSize();
    if (owner) {
        const QRect r = owner->window()->geometry();
        move(r.center() - rect().center());
    }
    show();
    // Paint now: the step that follows keeps the event loop busy.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

WaitDialog::~WaitDialog() = default;

void WaitDialog::setText(const QString& text) {
    m_label->setText(text);
    adjustSize();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString WaitDialog::text() const { return m_label->text(); }

} // namespace korva::platform
