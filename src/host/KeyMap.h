#pragma once
#include <QString>
#include <functional>

class QAction;
class QEvent;
class QWidget;

namespace korva::platform {
class KeyedToolbar;
}

namespace korva::host {

// What the shared key map needs of a form: its toolbar TbrMain (null when it has none), the
// entry that runs a button's command, its window and help context.
class IKeyMapForm {
public:
    virtual ~IKeyMapForm() = default;
    virtual korva::platform::KeyedToolbar* TbrMain() const = 0;
    virtual void TbrMain_ButtonClick(QAction* button) = 0;
    virtual QWidget* formWindow() const = 0;
    virtual int HelpContextID() const { return 0; }
};

// A form without a command entry (a dialog): its TbrMain, if any, is found by name; a key that
// would press a button is swallowed without effect.
class PlainKeyMapForm : public IKeyMapForm {
public:
    explicit PlainKeyMapForm(QWidget* form, int helpContextId = 0) : m_form(form), m_help(helpContextId) {}
    korva::platform::KeyedToolbar* TbrMain() const override;
    void TbrMain_ButtonClick(QAction*) override {}
    QWidget* formWindow() const override { return m_form; }
    int HelpContextID() const override { return m_help; }

private:
    QWidget* m_form;
    int m_help;
};

// Turns function keys and Ctrl combinations into presses of the form's toolbar buttons.
// keyCode 0 afterwards: the key is used up.
void HandleFormKeyDown(IKeyMapForm& form, int& keyCode, int shift);
// A toolbar-less dialog's key press through the key map; true when the map took the key.
bool HandleDialogKey(QWidget* dialog, int helpContextId, QEvent* event);
// A window that hands no keys to the map itself still hands it the form tools: F9 the
// calculator, F11 the notepad.
void HandFormToolKeys(QWidget* form);

void ShowCalculator(QWidget* form, int left = 0, int top = 0);
void CenterForm(QWidget* form);
// Screens call it at load; the help context they carry stays as it is.
void SetFormHelpContext(QWidget* form);

// The key strokes the map sends on (Tab for Enter, F1), delivered after the current event.
// Tests replace the sender to see them.
using KeySender = std::function<void(IKeyMapForm& form, int keyCode)>;
void setKeySender(KeySender sender); // empty: the default sender
// Drops the notepad, which otherwise lives until the library is unloaded.
void ResetNotepad();

} // namespace korva::host
