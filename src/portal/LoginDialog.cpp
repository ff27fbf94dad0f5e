/*
 * Builds the login form in code and hands what was typed back as LoginValues. The constructor
 * fills the fields from the initial values, and edits then run updateOk(), which reads the form
 * through values() to decide whether OK may be pressed. PortalApp shows a new dialog after a
 * refused login, seeded with the previous answers. No login is attempted here.
 */
#include "LoginDialog.h"
#include "platform/services/Clock.h"
#include "platform/services/MessageBox.h"
#include "platform/controls/DatePicker.h"
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace korva::portal {

LoginDialog::LoginDialog(const LoginValues& initial, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("portalLogin"));
    setWindowTitle(QStringLiteral("登录 — 考勤休假管理"));
    // The year defaults from this date: with no year given and a login date of 2024-03-05 the
    // field starts as "2024". Picking another date later leaves the year alone.
    const QDate date = initial.loginDate.isValid() ? initial.loginDate : korva::platform::Clock::today();

    m_account = new QLineEdit(initial.accountId);
    m_account->setObjectName(QStringLiteral("edtAccount"));
    // Also cuts an initial id that is longer, so "0012" would show as "001".
    m_account->setMaxLength(3);
    m_year = new QLineEdit(initial.year.isEmpty() ? QString::number(date.year()) : initial.year);
    m_year->setObjectName(QStringLiteral("edtYear"));
    // While typing, the validator lets unfinished input such as "20" stand, so updateOk() still
    // has to ask for acceptable input.
    m_year->setValidator(new QIntValidator(1900, 3000, m_year));
    m_operator = new QLineEdit(initial.operatorId);
    m_operator->setObjectName(QStringLiteral("edtOperator"));
    m_date = new korva::platform::DatePicker;
    m_date->setDate(date);
    m_date->setObjectName(QStringLiteral("dateLogin"));
    m_database = new QLineEdit(initial.database);
    m_database->setObjectName(QStringLiteral("edtDatabase"));
    m_database->setMinimumWidth(360);
    auto* pick = new QToolButton;
    pick->setText(QStringLiteral("…"));
    connect(pick, &QToolButton::clicked, this, &LoginDialog::browse);
    auto* dbRow = new QHBoxLayout;
    dbRow->addWidget(m_database);
    dbRow->addWidget(pick);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("账套"), m_account);
    form->addRow(QStringLiteral("年度"), m_year);
    form->addRow(QStringLiteral("操作员"), m_operator);
    form->addRow(QStringLiteral("登录日期"), m_date);
    form->addRow(QStringLiteral("数据库"), dbRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The fields were made without a parent; joining this layout gives them to the dialog, which
    // then deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    for (QLineEdit* e : {m_account, m_year, m_operator, m_database})
        connect(e, &QLineEdit::textChanged, this, &LoginDialog::updateOk);
    connect(m_date, &korva::platform::DatePicker::ValueChanged, this, &LoginDialog::updateOk);
    // The fields were filled before the signals were connected, so the first state of OK has to be
    // set by hand.
    updateOk();
}

// isComplete() covers account, operator and database; year and date are checked here in addition.
void LoginDialog::updateOk() {
    // Nothing to log in with until every value is there.
    m_ok->setEnabled(values().isComplete() && m_year->hasAcceptableInput() && m_date->Value().isValid());
}

void LoginDialog::browse() {
    const QString file = korva::platform::FileDialogService::getOpenFileName(
        this, QStringLiteral("数据库"), QString(), QStringLiteral("SQLite (*.db);;* (*)"));
    // An empty name keeps what the field held; a chosen file goes through textChanged and so
    // updates OK.
    if (!file.isEmpty())
        m_database->setText(file);
}

LoginValues LoginDialog::values() const {
    LoginValues v;
    v.accountId = m_account->text().trimmed();
    v.year = m_year->text().trimmed();
    v.operatorId = m_operator->text().trimmed();
    v.loginDate = m_date->Value();
    v.database = m_database->text().trimmed();
    return v;
}

} // namespace korva::portal
