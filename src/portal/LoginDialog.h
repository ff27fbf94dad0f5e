#pragma once
#include "PortalOptions.h"
#include <QDialog>

namespace korva::platform {
class DatePicker;
}
class QLineEdit;
class QPushButton;

namespace korva::portal {

// The host's login: account, business year, operator, login date and database.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(const LoginValues& initial, QWidget* parent = nullptr);
    LoginValues values() const;

private:
    void updateOk();
    void browse();
    QLineEdit* m_account;
    QLineEdit* m_year;
    QLineEdit* m_operator;
    korva::platform::DatePicker* m_date;
    QLineEdit* m_database;
    QPushButton* m_ok;
};

} // namespace korva::portal
