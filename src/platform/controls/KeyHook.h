#pragma once
#include <QObject>
#include <QPointer>
#include <QWidget>

class QKeyEvent;

namespace korva::platform {

// Stand-in of the host's keyboard hook: reports every key stroke made in a form (the form
// and its controls, not its dialogs) before the control gets it. A handler that sets the key
// code to 0 swallows the key.
class KeyHook : public QObject {
    Q_OBJECT
public:
    explicit KeyHook(QWidget* form);
    ~KeyHook() override;
    QWidget* form() const { return m_form; }

signals:
    void HookKeyDown(int& keyCode, int shift);
    void HookKeyUp(int keyCode, int shift);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inForm(QObject* o) const;
    static bool editorTakes(QObject* watched, const QKeyEvent* key);
    QPointer<QWidget> m_form;
    // A key event climbs from the focused control to its parents; each step passes the
    // application's filter again, so only its first step is reported.
    bool isClimbStep(QObject* watched, const QEvent* event);
    const QEvent* m_last = nullptr;
    QPointer<QObject> m_lastWatched;
};

} // namespace korva::platform
