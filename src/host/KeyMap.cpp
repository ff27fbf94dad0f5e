/*
 * Turns function keys and Ctrl combinations into toolbar commands, so that forms and dialogs share
 * one set of hot keys. A form passes itself to HandleFormKeyDown; HandleDialogKey and the
 * shortcuts of HandFormToolKeys wrap a bare widget in a PlainKeyMapForm first. The key code
 * travels by reference, and 0 on return tells the caller that the key is used up. Tab and F1 are
 * queued instead and delivered after the current event. The key sender, the notepad and the set of
 * queued keys are shared by the whole process without a lock, so this code belongs to the GUI
 * thread.
 */
#include "KeyMap.h"
#include "ClassicForms.h"
#include "FormControls.h"
#include "Help.h"
#include "LibraryState.h"
#include "platform/controls/Calculator.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/Notepad.h"
#include "platform/services/Clock.h"
#include "platform/services/Edition.h"
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

using namespace korva::platform;

namespace korva::host {

namespace {

KeySender& sender() {
    static KeySender s;
    return s;
}

std::unique_ptr<INotepad>& notepad() {
    static std::unique_ptr<INotepad> n;
    return n;
}

// Sends after the current event, as a key stroke sent without waiting; a second request for
// the same key before it went out (the hook and a control both passing the key) is dropped.
void defaultSend(IKeyMapForm& form, int keyCode) {
    static QSet<int> pending;
    if (pending.contains(keyCode))
        return;
    pending.insert(keyCode);
    QPointer<QWidget> window = form.formWindow();
    // Worked out now, while the form surely exists: the queued call may run after it is gone, when
    // the QPointer is null.
    const int help = FormHelpContext(window, form.HelpContextID());
    QTimer::singleShot(0, qApp, [keyCode, window, help]() {
        // Taken out before anything is delivered, so that a stroke caused by this one can queue
        // the same key again.
        pending.remove(keyCode);
        if (keyCode == HostKey::F1) {
            // The help of the form, straight to the help service: a real F1 stroke would come
            // back through the key map.
            ShowHelpTopic(window, state().helpFile, help);
            return;
        }
        QWidget* target = QApplication::focusWidget();
        if (!target)
            return;
        QKeyEvent press(QEvent::KeyPress, qtKeyOf(keyCode), Qt::NoModifier,
                        keyCode == HostKey::Tab ? QStringLiteral("\t") : QString());
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, qtKeyOf(keyCode), Qt::NoModifier);
        // The press may have moved the focus, as Tab does, or closed the window, so the target of
        // the release is looked up afresh.
        if (QApplication::focusWidget())
            QApplication::sendEvent(QApplication::focusWidget(), &release);
    });
}

void send(IKeyMapForm& form, int keyCode) {
    if (sender())
        sender()(form, keyCode);
    else
        defaultSend(form, keyCode);
}

enum class Test { VisibleAndEnabled, Enabled };

// Presses the button of a key. A failing step is passed over, so a form without the toolbar
// or the button loses the key without any effect.
void press(IKeyMapForm& form, int& keyCode, const char* key, Test test) {
    KeyedToolbar* tb = form.TbrMain();
    QAction* button = tb ? tb->Button(QString::fromLatin1(key)) : nullptr;
    if (button) {
        // Next, Previous, First and Last ask for an enabled button only, so they work while
        // hidden; the other keys need a visible button too.
        const bool pass =
            KeyedToolbar::buttonEnabled(button) && (test == Test::Enabled || button->isVisible());
        // The key code is kept here, so a key whose button is switched off still reaches the
        // focused control.
        if (!pass)
            return;
        try {
            form.TbrMain_ButtonClick(button);
        } catch (...) {
        }
    }
    keyCode = 0;
}

void openNotepad() {
    if (!notepad())
        notepad() = createNotepad();
    INotepad* n = notepad().get();
    const LibraryState& s = state();
    // Set at every opening, since the one notepad outlives a login; without a login or user the
    // names are empty.
    n->SetDatabase(s.login ? s.login->Database() : QString());
    n->SetUserTable(QStringLiteral("UA_User"));
    n->Open(s.publicFunctions ? s.publicFunctions->CurrentUser() : QString(),
            Clock::today().toString(QStringLiteral("yyyy-MM-dd")));
}

struct CtrlLetter {
    int code;
    const char* key;
};
// Codes are those of the capital letters: 80 is P, so Ctrl+P presses Print.
constexpr CtrlLetter kCtrlLetters[] = {
    {80, "Print"},  {71, "Cancel"},  {82, "Preview"}, {72, "Refresh"}, {78, "Count"},
    {76, "Column"}, {75, "Collect"}, {83, "Seal"},    {85, "UnSeal"},
};

struct PlainKey {
    int code;
    const char* key;
};
constexpr PlainKey kPlainKeys[] = {
    {HostKey::Delete, "Delete"}, {HostKey::F3, "Query"},  {HostKey::F5, "Add"},
    {HostKey::F6, "Save"},       {HostKey::F8, "Modify"},
};

} // namespace

KeyedToolbar* PlainKeyMapForm::TbrMain() const {
    return qobject_cast<KeyedToolbar*>(findControl(m_form, QStringLiteral("TbrMain")));
}

bool HandleDialogKey(QWidget* dialog, int helpContextId, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    int code = hostKeyCode(ke->key());
    // Must leave here: an unknown key has code 0 from the start and would look used up at the end.
    if (code == 0)
        return false;
    PlainKeyMapForm form(dialog, helpContextId);
    HandleFormKeyDown(form, code, hostShift(ke->modifiers()));
    // Enter and F1 keep their code, so they give false and the dialog still handles them, besides
    // the stroke that was queued.
    return code == 0;
}

void HandFormToolKeys(QWidget* form) {
    // Shortcuts of the window, not a hook: an application-wide filter made while a key is being
    // filtered (a dialog that key opens) would have that key filtered again.
    for (const int code : {int(HostKey::F9), int(HostKey::F11)}) {
        // The form owns the shortcut, so both end together and the captured pointer stays valid
        // for each activation.
        auto* shortcut = new QShortcut(QKeySequence(qtKeyOf(code)), form);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, form, [form, code] {
            PlainKeyMapForm f(form);
            int keyCode = code;
            HandleFormKeyDown(f, keyCode, 0);
        });
    }
}

void HandleFormKeyDown(IKeyMapForm& form, int& keyCode, int shift) {
    switch (keyCode) {
    case HostKey::Enter:
        // The code is not cleared: the focused control gets its Enter first, and the Tab follows
        // once that event is done.
        send(form, HostKey::Tab);
        return;
    case HostKey::F1:
        send(form, HostKey::F1);
        return;
    case HostKey::F9:
        try {
            ShowCalculator(form.formWindow());
        } catch (...) {
        }
        // Cleared even when opening failed, so that F9 does not go on to the control; F11 does the
        // same.
        keyCode = 0;
        return;
    case HostKey::F11:
        try {
            openNotepad();
        } catch (...) {
        }
        keyCode = 0;
        return;
    case HostKey::PageDown:
        press(form, keyCode, shift & HostKey::AltMask ? "Last" : "Next", Test::Enabled);
        return;
    case HostKey::PageUp:
        press(form, keyCode, shift & HostKey::AltMask ? "First" : "Previous", Test::Enabled);
        return;
    default:
        break;
    }
    // Tested without looking at shift, so Ctrl+Delete presses Delete as well.
    for (const PlainKey& k : kPlainKeys)
        if (k.code == keyCode) {
            press(form, keyCode, k.key, Test::VisibleAndEnabled);
            return;
        }
    // Only the Ctrl bit is tested, so Ctrl+Shift+P prints just as Ctrl+P does.
    if (shift & HostKey::CtrlMask)
        for (const CtrlLetter& k : kCtrlLetters)
            if (k.code == keyCode) {
                press(form, keyCode, k.key, Test::VisibleAndEnabled);
                return;
            }
}

void ShowCalculator(QWidget* form, int left, int top) {
    std::unique_ptr<ICalculator> calc = createCalculator();
    // A left or top of 0 means not given and leaves that coordinate to the calculator.
    if (left != 0)
        calc->setLeft(left);
    if (top != 0)
        calc->setTop(top);
    calc->Init(0, 0);
    calc->setCaption(QStringLiteral("计算器"));
    calc->Show(form);
}

void CenterForm(QWidget* form) {
    // A form embedded in a parent is left alone, as its position belongs to the parent's layout.
    if (!form || !form->isWindow())
        return;
    QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect avail = screen->geometry();
    const QSize outer = form->frameGeometry().size();
    // Measured with the window frame and from the screen's own origin: on a second screen starting
    // at 1920 and 1920 wide, a window 800 wide goes to 1920 + 560 = 2480.
    form->move(avail.x() + (avail.width() - outer.width()) / 2,
               avail.y() + (avail.height() - outer.height()) / 2);
}

namespace {
const char* kHelpContextProperty = "korvaHelpContextID";
}

// Derives a help context from a menu id, ignoring case and outer blanks: " tm0123 " gives 123 and
// so 40000123. The result 0 means that the id has no help context.
int MenuHelpContext(const QString& menuId) {
    const QString id = menuId.trimmed().toUpper();
    if (!id.startsWith(QLatin1String("TM")))
        return 0;
    const QString number = id.mid(2);
    bool ok = false;
    const int n = number.toInt(&ok);
    // Seven digits at most keep the sum below 50000000, clear of overflow; "TM" alone and "TM-5"
    // are refused too.
    if (!ok || number.isEmpty() || number.size() > 7 || n < 0)
        return 0;
    return 40000000 + n;
}

void SetFormHelpContext(QWidget* form) {
    if (!form || !isClassic())
        return;
    // An id without a context sets nothing, so FormHelpContext goes on to answer with the designed
    // value.
    if (const int id = MenuHelpContext(state().CurrentMenuId))
        form->setProperty(kHelpContextProperty, id);
}

int FormHelpContext(const QWidget* form, int designed) {
    const QVariant v = form ? form->property(kHelpContextProperty) : QVariant();
    return v.isValid() ? v.toInt() : designed;
}

void SetFormIcon(QWidget* form) {
    if (form && isClassic())
        form->setWindowIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogInfoView));
}

void setKeySender(KeySender s) {
    sender() = std::move(s);
}

void ResetNotepad() {
    notepad().reset();
}

// Opens the same notepad as F11, but lets exceptions through to the caller.
void OpenNotepad() {
    openNotepad();
}

} // namespace korva::host
