#include "platform/controls/TimePicker.h"
#include "platform/controls/HostKeys.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

namespace korva::platform {

namespace {
// Every section of the formats used is two digits followed by ':' (3 characters a section).
constexpr int kTimeSectionStep = 3;

int timeSectionMax(int section) { return section == 0 ? 23 : 59; }
} // namespace

TimePicker::TimePicker(QWidget* parent) : QTimeEdit(parent) {
    setDisplayFormat(QStringLiteral("HH:mm:ss"));
    setTime(QTime(0, 0));
    // A click in the text lands on the edit, not on the box: it ends a burst of typing too.
    lineEdit()->installEventFilter(this);
}

bool TimePicker::eventFilter(QObject* watched, QEvent* e) {
    if (watched == lineEdit() &&
        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick))
        m_typing = {};
    return QTimeEdit::eventFilter(watched, e);
}

void TimePicker::focusInEvent(QFocusEvent* e) {
    m_typing = {};
    QTimeEdit::focusInEvent(e);
}

void TimePicker::focusOutEvent(QFocusEvent* e) {
    m_typing = {};
    QTimeEdit::focusOutEvent(e);
}

void TimePicker::mousePressEvent(QMouseEvent* e) {
    m_typing = {};
    QTimeEdit::mousePressEvent(e);
}

void TimePicker::keyPressEvent(QKeyEvent* e) {
    if (isModifierKey(e->key())) {
        QTimeEdit::keyPressEvent(e);
        return;
    }
    const QString text = e->text();
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && text.size() == 1 && !isReadOnly() && (text[0].isDigit() || text[0] == u':')) {
        typeCharacter(text[0]);
        return;
    }
    m_typing = {};
    QTimeEdit::keyPressEvent(e);
}

void TimePicker::typeCharacter(QChar ch) {
    const int sections = std::max(1, sectionCount());
    if (!m_typing.active) {
        m_typing = {};
        m_typing.active = true;
        // The whole box picked starts at the hour, else the section of the cursor.
        const QLineEdit* edit = lineEdit();
        const bool whole = edit->selectedText().size() >= edit->text().size();
        const int pos = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        m_typing.section = whole ? 0 : std::min(pos / kTimeSectionStep, sections - 1);
    }
    if (!ch.isDigit()) {
        if (!m_typing.justCompleted)
            moveOn(); // past the section under way, or the one of the cursor
        m_typing.justCompleted = false;
        showTyping();
        return;
    }
    m_typing.justCompleted = false;
    const int max = timeSectionMax(m_typing.section);
    const QString digits = m_typing.digits + ch;
    if (digits.toInt() > max) {
        QApplication::beep(); // no such hour or minute: the section stays as it was
        return;
    }
    m_typing.digits = digits;
    QTime t = time();
    const int v = digits.toInt();
    if (m_typing.section == 0)
        t.setHMS(v, t.minute(), t.second());
    else if (m_typing.section == 1)
        t.setHMS(t.hour(), v, t.second());
    else
        t.setHMS(t.hour(), t.minute(), v);
    setTime(t);
    // Full: two digits, or a first digit no second one can follow.
    if (digits.size() == 2 || v * 10 > max) {
        moveOn();
        m_typing.justCompleted = true;
    }
    showTyping();
}

void TimePicker::moveOn() {
    m_typing.digits.clear();
    // The last section ends the time; typing on starts again at the hour.
    m_typing.section = (m_typing.section + 1) % std::max(1, sectionCount());
}

void TimePicker::showTyping() {
    QLineEdit* edit = lineEdit();
    const int start = m_typing.section * kTimeSectionStep;
    if (m_typing.digits.isEmpty()) {
        edit->setSelection(start, 2); // the section the next digit goes to
    } else {
        edit->deselect();
        edit->setCursorPosition(start + int(m_typing.digits.size()));
    }
}

} // namespace korva::platform
