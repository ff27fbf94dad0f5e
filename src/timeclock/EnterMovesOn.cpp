/*
 * Turns a plain Enter key press in a watched field into a Tab key press, so the dialog's normal
 * tab order decides where the cursor goes. One filter object serves all the fields of an install
 * call.
 */
#include "timeclock/EnterMovesOn.h"
#include <QCoreApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace korva::timeclock {

// A combo must already be editable when it is passed in, since lineEdit() is null before that and
// its editor would not be watched.
void EnterMovesOn::install(QWidget* dialog, std::initializer_list<QWidget*> fields) {
    auto* f = new EnterMovesOn(dialog);
    for (QWidget* w : fields) {
        w->installEventFilter(f);
        // The editors inside spin boxes and combos see the key first.
        if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
            combo->lineEdit()->installEventFilter(f);
    }
}

bool EnterMovesOn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            if (auto* w = qobject_cast<QWidget*>(watched)) {
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QCoreApplication::sendEvent(w, &tab);
                // Swallowing the Enter keeps it from travelling on to the dialog's default button.
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korva::timeclock
