#pragma once
#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;

namespace korva::host {

// The host's one-line question: a prompt, a text box, OK and Cancel.
class InputBoxDialog : public QDialog {
    Q_OBJECT
public:
    InputBoxDialog(QWidget* parent, const QString& prompt, const QString& title, const QString& text);
    QLabel* lblPrompt;
    QLineEdit* Text1;
};

// Shown modally through the dialog service with its top left corner at the middle of the
// screen; the text as typed, or nullopt when cancelled.
std::optional<QString> InputBox(QWidget* parent, const QString& prompt, const QString& title,
                                const QString& text = QString());

} // namespace korva::host
