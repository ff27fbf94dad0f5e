#include "platform/services/MessageBox.h"
#include "platform/controls/WaitDialog.h"
#include "platform/controls/WindowPlacement.h"
#include "platform/data/OpenTransactions.h"
#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace korva::platform {

int defaultAnswer(int buttons) {
    switch (buttons & 0xF) {
    case 3: // Yes/No/Cancel
    case 4: // Yes/No
        return (buttons & 0x100) ? MsgNo : MsgYes;
    default:
        return MsgOk;
    }
}

int widthForTitle(const QString& title) {
    return QFontMetrics(QApplication::font()).horizontalAdvance(title) * 5 / 4 + 140;
}

namespace {
HeldWhileShownHandler& heldWhileShownHandler() {
    static HeldWhileShownHandler h;
    return h;
}
} // namespace

void checkNothingHeld(const QString& what) {
    if (openTransactionsOnThisThread() == 0)
        return;
    if (heldWhileShownHandler())
        heldWhileShownHandler()(what);
    else
        qWarning().noquote() << "korva: shown with a transaction open:" << what;
}

HeldWhileShownHandler setHeldWhileShownHandler(HeldWhileShownHandler handler) {
    std::swap(heldWhileShownHandler(), handler);
    return handler;
}

namespace {
// A message box as wide as its title needs: it sizes itself to its text when shown and at
// every layout request, and is widened after each. It opens over the window that asked it,
// whole on the screen.
class TitledMessageBox : public QMessageBox {
public:
    explicit TitledMessageBox(QWidget* asker) : QMessageBox(asker) {}

protected:
    bool event(QEvent* e) override {
        const bool result = QMessageBox::event(e);
        // Not before the box has sized itself at its show: a fixed size taken from a box not laid
        // out yet may reach the window manager first and stand.
        if (e->type() == QEvent::Show) {
            fitTitle();
            place();
        } else if (e->type() == QEvent::LayoutRequest && isVisible() && fitTitle()) {
            place();
        } else if (e->type() == QEvent::Resize && isVisible() && isLaidOut() && size() != minimumSize()) {
            // The window system reported a size the box had before it laid itself out (its
            // native window is made at a child's first size): back to its own size, later.
            QMetaObject::invokeMethod(
                this, [this] {
                    if (fitTitle())
                        place();
                },
                Qt::QueuedConnection);
        } else if (e->type() == QEvent::WindowActivate && !m_framed) {
            // Framed by now: placed again with its real frame, in case the window manager took
            // the first place before it knew the box's owner.
            m_framed = true;
            place();
        }
        return result;
    }

private:
    // The box has given itself its fixed size from its text.
    bool isLaidOut() const { return minimumSize() == maximumSize() && !minimumSize().isEmpty(); }
    // The size the box laid itself out at, widened for the title. Taken from its fixed size, never
    // from size(): that may still be a size the window system reported from before the layout,
    // and a layout that comes to the same fixed size leaves such a size alone.
    bool fitTitle() {
        if (!isLaidOut())
            return false;
        int need = widthForTitle(windowTitle());
        if (const QScreen* s = screen())
            need = std::min(need, s->availableGeometry().width());
        QSize whole = minimumSize();
        whole.setWidth(std::max(whole.width(), need));
        if (minimumSize() == whole && size() == whole)
            return false;
        setFixedSize(whole);
        resize(whole);
        return true;
    }
    void place() { placeOver(this, parentWidget() ? parentWidget()->window() : nullptr); }
    bool m_framed = false;
};
} // namespace

int QtMessageBox::ShowMsgBox(const QString& prompt, int buttons, const QString& title, const QString&, int) {
    const WaitNotesHidden notesAside;
    // A box without a parent is placed by the screen, not by the window that asked it.
    TitledMessageBox box(askingWindow());
    box.setWindowTitle(title);
    box.setText(prompt);
    const int kind = buttons & 0xF;
    const int icon = buttons & 0xF0;
    if (icon == 0x20)
        box.setIcon(QMessageBox::Question);
    else if (icon == 0x40)
        box.setIcon(QMessageBox::Information);
    else if (icon == 0x30)
        box.setIcon(QMessageBox::Warning);
    else if (icon == 0x10)
        box.setIcon(QMessageBox::Critical);
    QAbstractButton* def = nullptr;
    switch (kind) {
    case 1:
        box.addButton(QMessageBox::Ok);
        def = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        def = nullptr;
        break;
    case 3:
        box.addButton(QMessageBox::Yes);
        box.addButton(QMessageBox::No);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case 4:
        box.addButton(QMessageBox::Yes);
        box.addButton(QMessageBox::No);
        box.setDefaultButton((buttons & 0x100) ? QMessageBox::No : QMessageBox::Yes);
        break;
    default:
        box.addButton(QMessageBox::Ok);
        break;
    }
    (void)def;
    box.exec();
    const auto pressed = box.standardButton(box.clickedButton());
    switch (pressed) {
    case QMessageBox::Yes:
        return MsgYes;
    case QMessageBox::No:
        return MsgNo;
    case QMessageBox::Cancel:
        return MsgCancel;
    case QMessageBox::Ok:
        return MsgOk;
    default:
        // Closed by the window's close box: Cancel where offered, else No, else OK.
        return kind == 3 || kind == 1 ? MsgCancel : (kind == 4 ? MsgNo : MsgOk);
    }
}

int ScriptedMessageBox::ShowMsgBox(const QString& prompt, int buttons, const QString& title, const QString&,
                                   int) {
    m_shown.push_back({prompt, buttons, title});
    if (m_whileShown)
        m_whileShown(m_shown.back());
    int answer = defaultAnswer(buttons);
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
    }
    m_focusWhileShown = nullptr;
    if (m_delayMs <= 0 || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return answer;
    // A real box hands the focus back to the window and widget that had it.
    const QPointer<QWidget> before = QApplication::activeWindow();
    const QPointer<QWidget> focused = QApplication::focusWidget();
    QDialog box(before);
    box.setWindowTitle(title);
    box.setModal(true);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(new QLabel(prompt, &box));
    auto* button = new QPushButton(QStringLiteral("OK"), &box);
    button->setDefault(true);
    layout->addWidget(button);
    QTimer::singleShot(0, &box, [&box, button] {
        box.activateWindow();
        QApplication::setActiveWindow(&box);
        button->setFocus(Qt::ActiveWindowFocusReason);
    });
    QTimer::singleShot(m_delayMs, &box, [this, &box, answer] {
        m_focusWhileShown = QApplication::focusWidget();
        box.done(answer);
    });
    box.exec();
    if (before) {
        before->activateWindow();
        QApplication::setActiveWindow(before);
        if (focused && focused->isVisible())
            focused->setFocus(Qt::ActiveWindowFocusReason);
    }
    return answer;
}

QStringList ScriptedMessageBox::prompts() const {
    QStringList out;
    for (const auto& s : m_shown)
        out << s.prompt;
    return out;
}

namespace {
DialogService::Handler& dialogHandler() {
    static DialogService::Handler h;
    return h;
}
std::optional<QString>& nextFileName() {
    static std::optional<QString> n;
    return n;
}
QString& nextFileType() {
    static QString t;
    return t;
}
} // namespace

int DialogService::exec(QDialog& dialog) {
    checkNothingHeld(dialog.windowTitle());
    const WaitNotesHidden notesAside; // a wait note stays on top: it would cover the dialog
    if (dialogHandler())
        return dialogHandler()(dialog);
    return dialog.exec();
}
void DialogService::setHandler(Handler h) { dialogHandler() = std::move(h); }
void DialogService::clearHandler() { dialogHandler() = nullptr; }

QString FileDialogService::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                           const QString& filter) {
    checkNothingHeld(caption);
    if (nextFileName()) {
        QString n = *nextFileName();
        nextFileName().reset();
        return n;
    }
    const WaitNotesHidden notesAside;
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}
QString FileDialogService::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                           const QString& filter, QString* selectedFilter) {
    checkNothingHeld(caption);
    if (nextFileName()) {
        QString n = *nextFileName();
        nextFileName().reset();
        if (selectedFilter)
            *selectedFilter = nextFileType().isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0) : nextFileType();
        nextFileType().clear();
        return n;
    }
    const WaitNotesHidden notesAside;
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter);
}
void FileDialogService::setNextFileName(const QString& name, const QString& fileType) {
    nextFileName() = name;
    nextFileType() = fileType;
}
void FileDialogService::clear() {
    nextFileName().reset();
    nextFileType().clear();
}

} // namespace korva::platform
