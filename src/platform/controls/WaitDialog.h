#pragma once
#include <QWidget>

class QLabel;

namespace korva::platform {

// "Please wait" note shown over a form while a long step runs; gone when destroyed.
class WaitDialog : public QWidget {
    Q_OBJECT
public:
    explicit WaitDialog(QWidget* owner, const QString& text);
    ~WaitDialog() override;
    void setText(const QString& text);
    QString text() const;

private:
    QLabel* m_label;
};

} // namespace korva::platform
