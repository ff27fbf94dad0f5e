/*
 * Asks the user for one line of text and waits for the answer. InputBox builds the dialog on the
 * stack, runs it through the dialog service and turns the outcome into an optional, so a confirmed
 * empty box (an empty string) stays distinct from a cancelled one (nullopt).
 */
#include "InputBox.h"
#include "platform/services/MessageBox.h"
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace korva::host {

InputBoxDialog::InputBoxDialog(QWidget* parent, const QString& prompt, const QString& title,
                               const QString& text)
    : QDialog(parent) {
    setObjectName(QStringLiteral("InputBox"));
    setWindowTitle(title);
    lblPrompt = new QLabel(prompt, this);
    Text1 = new QLineEdit(text, this);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    // As the default button, OK also answers Enter typed in the text box.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(lblPrompt);
    l->addWidget(Text1);
    auto* b = new QHBoxLayout();
    b->addStretch();
    b->addWidget(ok);
    b->addWidget(cancel);
    l->addLayout(b);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // For a 1920 by 1080 screen at the origin, QRect's centre is 959, 539. Without a screen the
    // window system places the box.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center());
}

std::optional<QString> InputBox(QWidget* parent, const QString& prompt, const QString& title,
                                const QString& text) {
    InputBoxDialog box(parent, prompt, title, text);
    if (korva::platform::DialogService::exec(box) != QDialog::Accepted)
        return std::nullopt;
    return box.Text1->text();
}

} // namespace korva::host
