/*
 * Asks for an account, a year, an operator and a business date, and keeps OK disabled until the
 * four can be used. The constructor fills the fields from the initial values and wires each change
 * to one check, which reads the fields through the same trimmed snapshot the caller takes after
 * the dialog is accepted. What enabled OK is therefore what the caller receives.
 */
#include "platform/controls/ModuleLoginDialog.h"
#include "platform/controls/DatePicker.h"
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>

namespace korva::platform {

ModuleLoginDialog::ModuleLoginDialog(const QString& title, const Values& initial, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmModuleLogin"));
    setWindowTitle(title);
    m_account = new QLineEdit(initial.accountId);
    m_account->setObjectName(QStringLiteral("edtAccount"));
    m_account->setMaxLength(3);
    m_year = new QLineEdit(initial.year);
    m_year->setObjectName(QStringLiteral("edtYear"));
    // The text is set before the validator, so an initial year outside 1900 to 3000 stays visible
    // but keeps OK disabled until it is corrected.
    m_year->setValidator(new QIntValidator(1900, 3000, m_year));
    m_operator = new QLineEdit(initial.operatorId);
    m_operator->setObjectName(QStringLiteral("edtOperator"));
    m_operator->setMaxLength(20);
    m_date = new DatePicker;
    m_date->setObjectName(QStringLiteral("dateLogin"));
    m_date->setDate(initial.loginDate.isValid() ? initial.loginDate : QDate::currentDate());

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("账套"), m_account);
    form->addRow(QStringLiteral("年度"), m_year);
    form->addRow(QStringLiteral("操作员"), m_operator);
    form->addRow(QStringLiteral("业务日期"), m_date);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    for (QLineEdit* e : {m_account, m_year, m_operator})
        connect(e, &QLineEdit::textChanged, this, &ModuleLoginDialog::updateOk);
    connect(m_date, &DatePicker::ValueChanged, this, &ModuleLoginDialog::updateOk);
    // The fields were filled before the signals were connected, so the first state of OK has to be
    // worked out here.
    updateOk();
}

// Blanks alone count as empty because the values are trimmed. The year is judged by its validator:
// "202" on the way to "2024" is not acceptable yet, so OK stays off.
void ModuleLoginDialog::updateOk() {
    const Values v = values();
    m_ok->setEnabled(!v.accountId.isEmpty() && !v.operatorId.isEmpty() && m_year->hasAcceptableInput() &&
                     v.loginDate.isValid());
}

ModuleLoginDialog::Values ModuleLoginDialog::values() const {
    return {m_account->text().trimmed(), m_year->text().trimmed(), m_operator->text().trimmed(), m_date->Value()};
}

} // namespace korva::platform
