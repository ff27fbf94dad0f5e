#pragma once
#include "platform/services/ProgIdRegistry.h"
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QWidget;

namespace korva::platform {

// Button codes of the host: 0 OK, 35 Yes/No/Cancel, 36 Yes/No, 64 OK info, 65 OK/Cancel info,
// 292 Yes/No with No as default. Answers: 1 OK, 2 Cancel, 6 Yes, 7 No.
enum MsgAnswer { MsgOk = 1, MsgCancel = 2, MsgYes = 6, MsgNo = 7 };

class IMessageBox : public IComponent {
public:
    virtual int ShowMsgBox(const QString& prompt, int buttons, const QString& title, const QString& helpFile,
                           int helpContext) = 0;
};

// The width a window needs for the window manager to show its whole title beside the window's
// icon and buttons (the title font is taken as a quarter wider than the program's).
int widthForTitle(const QString& title);

// The real box, over QMessageBox.
class QtMessageBox : public IMessageBox {
public:
    int ShowMsgBox(const QString& prompt, int buttons, const QString& title, const QString& helpFile,
                   int helpContext) override;
};

// Hands every call on to another box (tests register one per call, all recording into one fake).
class ForwardingMessageBox : public IMessageBox {
public:
    explicit ForwardingMessageBox(IMessageBox* target) : m_target(target) {}
    int ShowMsgBox(const QString& prompt, int buttons, const QString& title, const QString& helpFile,
                   int helpContext) override {
        return m_target->ShowMsgBox(prompt, buttons, title, helpFile, helpContext);
    }

private:
    IMessageBox* m_target;
};

// Every box, question, dialog and file picker calls this before it shows (what: its title or
// prompt). A box shown with a transaction of this thread open would keep the transaction's locks
// held while the clerk reads it; a writer tests inside, rolls back, then asks. Such a box is logged,
// or handed to the handler a test sets (which fails the test).
void checkNothingHeld(const QString& what);
using HeldWhileShownHandler = std::function<void(const QString& what)>;
// Returns the handler it replaces.
HeldWhileShownHandler setHeldWhileShownHandler(HeldWhileShownHandler handler);

// The answer a box gives when nobody answers: OK, Yes, or No for the No-default box.
int defaultAnswer(int buttons);

// Test double: records every prompt and answers from a queue (the default answer when empty).
// Like a real box it opens a modal window of its own, takes the focus and spins a nested event
// loop until a timer answers, so whatever a real box sets off (focus leaving an editor, queued
// calls running inside the box) happens in tests too.
class ScriptedMessageBox : public IMessageBox {
public:
    struct Shown {
        QString prompt;
        int buttons;
        QString title;
    };
    int ShowMsgBox(const QString& prompt, int buttons, const QString& title, const QString& helpFile,
                   int helpContext) override;
    void queueAnswer(int answer) { m_answers.push_back(answer); }
    const std::vector<Shown>& shown() const { return m_shown; }
    QStringList prompts() const;
    QString lastPrompt() const { return m_shown.empty() ? QString() : m_shown.back().prompt; }
    void clear() { m_shown.clear(); m_answers.clear(); }
    int pendingAnswers() const { return static_cast<int>(m_answers.size()); }
    // Milliseconds the box stays open before it answers (0: answered without a window).
    void setAnswerDelay(int ms) { m_delayMs = ms; }
    // The widget that had the focus while the last box was open.
    QWidget* focusWhileShown() const { return m_focusWhileShown; }
    // Run while each box is open, before it answers (another clerk's work meanwhile).
    void setWhileShown(std::function<void(const Shown&)> fn) { m_whileShown = std::move(fn); }

private:
    std::vector<Shown> m_shown;
    std::deque<int> m_answers;
    int m_delayMs = 2;
    QWidget* m_focusWhileShown = nullptr;
    std::function<void(const Shown&)> m_whileShown;
};

// Every modal dialog of the system is run through here, so a test can answer it.
class DialogService {
public:
    using Handler = std::function<int(QDialog&)>;
    static int exec(QDialog& dialog);
    static void setHandler(Handler h);
    static void clearHandler();
};

// File pickers, answerable by tests.
class FileDialogService {
public:
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter);
    // selectedFilter: where to put the file type the user chose.
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter, QString* selectedFilter = nullptr);
    // Used once; empty means cancelled. The file type is what the next save dialog reports chosen
    // (empty: its first).
    static void setNextFileName(const QString& name, const QString& fileType = {});
    static void clear();
};

} // namespace korva::platform
