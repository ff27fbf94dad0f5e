#pragma once
#include <QDate>
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace korva::platform {

class DatePicker;

// The login object's own log-in dialog for one module: account, business year, operator and
// business date, filled with what the login holds.
class ModuleLoginDialog : public QDialog {
    Q_OBJECT
public:
    struct Values {
        QString accountId;
        QString year;
        QString operatorId;
        QDate loginDate;
    };
    ModuleLoginDialog(const QString& title, const Values& initial, QWidget* parent = nullptr);
    Values values() const;

private:
    void updateOk();
    QLineEdit* m_account;
    QLineEdit* m_year;
    QLineEdit* m_operator;
    DatePicker* m_date;
    QPushButton* m_ok;
};

} // namespace korva::platform
