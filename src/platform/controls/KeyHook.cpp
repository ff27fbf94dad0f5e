#include "platform/controls/KeyHook.h"
#include "platform/controls/HostKeys.h"
#include <QApplication>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace korva::platform {

KeyHook::KeyHook(QWidget* form) : QObject(form), m_form(form) {
    setObjectName(QStringLiteral("QVKeyHookCtrl1"));
    qApp->installEventFilter(this);
}

KeyHook::~KeyHook() {
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyHook::inForm(QObject* o) const {
    if (!m_form || !o || !o->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(o);
    return w == m_form || m_form->isAncestorOf(w);
}

bool KeyHook::isClimbStep(QObject* watched, const QEvent* event) {
    const bool step = event == m_last && m_lastWatched && m_lastWatched->isWidgetType() &&
                      static_cast<QWidget*>(m_lastWatched.data())->parentWidget() == watched;
    m_last = event;
    m_lastWatched = watched;
    return step;
}

bool KeyHook::editorTakes(QObject* watched, const QKeyEvent* key) {
    // Keys that edit text (typing, Ctrl+A, Delete, Ctrl+V...) belong to a focused edit box
    // first; it says which it wants the way it tells shortcuts, and the form sees the others.
    const bool editor = qobject_cast<QLineEdit*>(watched) || qobject_cast<QAbstractSpinBox*>(watched) ||
                        qobject_cast<QTextEdit*>(watched) || qobject_cast<QPlainTextEdit*>(watched) ||
                        (qobject_cast<QComboBox*>(watched) && static_cast<QComboBox*>(watched)->isEditable());
    if (!editor)
        return false;
    QKeyEvent probe(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                    ushort(key->count()));
    probe.ignore();
    QCoreApplication::sendEvent(watched, &probe);
    return probe.isAccepted();
}

bool KeyHook::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    if (isClimbStep(watched, event) || !inForm(watched))
        return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyRelease) {
        emit HookKeyUp(hostKeyCode(ke->key()), hostShift(ke->modifiers()));
        return false;
    }
    int code = hostKeyCode(ke->key());
    if (code == 0 || editorTakes(watched, ke))
        return false;
    const QPointer<KeyHook> alive(this); // the key may close the form and its hook
    emit HookKeyDown(code, hostShift(ke->modifiers()));
    // A dialog the key opened ran its own keys meanwhile: this key's climb to the parents is
    // still this key, never a new stroke (Escape in the dialog would open it again).
    if (alive) {
        m_last = event;
        m_lastWatched = watched;
    }
    if (code == 0) {
        event->accept();
        return true;
    }
    return false;
}

} // namespace korva::platform
