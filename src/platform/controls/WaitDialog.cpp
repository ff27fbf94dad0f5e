/*
 * Puts up a small frameless note while the caller's long step blocks the event loop, and takes it
 * away while a message is on screen. Each note enters a shared list when built and leaves it when
 * destroyed; WaitNotesHidden walks that list. Since the loop does not run by itself meanwhile, the
 * note gets painted by handling pending events without user input, or by a direct repaint.
 */
#include "platform/controls/WaitDialog.h"
#include <QGuiApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

namespace korva::platform {

namespace {
// The notes alive, for WaitNotesHidden (the user-interface thread's own).
std::vector<WaitDialog*>& openWaitNotes() {
    static std::vector<WaitDialog*> notes;
    return notes;
}
} // namespace

WaitDialog::WaitDialog(QWidget* owner, const QString& text)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_label(new QLabel(text, this)) {
    setObjectName(QStringLiteral("WaitDialog"));
    openWaitNotes().push_back(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_label);
    setStyleSheet(QStringLiteral("QWidget#WaitDialog { background: white; border: 1px solid #4666a9; }"));
    adjustSize();
    if (owner) {
        const QRect r = owner->window()->geometry();
        // Needs the size adjustSize() has just set. An owner window at (100, 100) of 800 by 600
        // has its centre at (499, 399), a note of 200 by 60 at (99, 29), so the note goes to (400,
        // 370).
        move(r.center() - rect().center());
    }
    show();
    // Paint now: the step that follows keeps the event loop busy.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

WaitDialog::~WaitDialog() {
    std::vector<WaitDialog*>& notes = openWaitNotes();
    notes.erase(std::remove(notes.begin(), notes.end(), this), notes.end());
}

WaitNotesHidden::WaitNotesHidden() {
    for (WaitDialog* note : openWaitNotes())
        if (note->isVisible()) {
            note->hide();
            // Notes already hidden are skipped, so a nested instance leaves showing them again to
            // the outer one. The QPointer turns null if a note is destroyed meanwhile.
            m_hidden.emplace_back(note);
        }
    // The arrow goes on top of the override in force, so the destructor pops one level and the
    // earlier cursor is back.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::overrideCursor()) {
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        m_arrow = true;
    }
}

WaitNotesHidden::~WaitNotesHidden() {
    if (m_arrow)
        QGuiApplication::restoreOverrideCursor();
    for (const QPointer<WaitDialog>& note : m_hidden)
        if (note)
            note->show();
}

void WaitDialog::setText(const QString& text) {
    m_label->setText(text);
    adjustSize();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString WaitDialog::text() const { return m_label->text(); }

void WaitDialog::setTextColor(const QColor& color) {
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, color);
    m_label->setPalette(p);
}

void WaitDialog::setProgress(const QString& step, double done) {
    if (!m_bar) {
        m_step = new QLabel(this);
        m_step->setObjectName(QStringLiteral("WaitStep"));
        m_step->setAlignment(Qt::AlignCenter);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("WaitProgress"));
        m_bar->setRange(0, 100);
        layout()->addWidget(m_step);
        layout()->addWidget(m_bar);
        setMinimumWidth(320);
        m_step->setText(step);
        // Rounds to the nearest percent: 0.456 gives 45.6 + 0.5, cut to 46. A share outside 0 to 1
        // is clamped first, so 1.3 shows 100.
        m_bar->setValue(static_cast<int>(std::clamp(done, 0.0, 1.0) * 100 + 0.5));
        adjustSize();
        // The note has grown: the window system must take the new size before the step that
        // follows blocks, else the step and the bar stay outside the window shown.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        repaint();
        return;
    }
    m_step->setText(step);
    m_bar->setValue(static_cast<int>(std::clamp(done, 0.0, 1.0) * 100 + 0.5));
    adjustSize();
    repaint();
}

QString WaitDialog::stepText() const {
    return m_step ? m_step->text() : QString();
}

int WaitDialog::progressValue() const {
    return m_bar ? m_bar->value() : -1;
}

} // namespace korva::platform
