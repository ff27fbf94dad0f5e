/*
 * Takes a year and a period count from the clerk and brings the period screen one outcome:
 * SetPeriodYC for a confirmed year, SubPCancel for an abandoned one. CmdOK_Click keeps the checked
 * values and closes the dialog, CmdCancel_Click restores the screen at once, and Form_Unload, to
 * be called after the closing, does what is left according to the flags they set. The year travels
 * in the owner's IntYearCode, while the count waits in m_periodCount until Form_Unload hands it
 * over.
 */
#include "tbmSetPeriodYC.h"
#include "calendar/PeriodRules.h"
#include "calendar/tbmSetPeriod.h"
#include "host/KeyMap.h"
#include "host/Messages.h"
#include "host/Rights.h"
#include "platform/services/Edition.h"
#include "platform/controls/HostKeys.h"
#include "platform/services/MessageBox.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korva::calendar {

namespace {
constexpr int kSetPeriodYCHelpContext = 40000105;

// Key preview: the dialog's key map sees a stroke before the control that has the focus.
class KeyPreview : public QObject {
public:
    explicit KeyPreview(QDialog* dialog) : QObject(dialog), m_form(dialog, kSetPeriodYCHelpContext) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* ke = static_cast<QKeyEvent*>(event);
        int code = platform::hostKeyCode(ke->key());
        // A key without a host code goes to its control untouched. The test has to come before the
        // key map, because below a code of 0 marks a stroke as used.
        if (code == 0)
            return false;
        host::HandleFormKeyDown(m_form, code, platform::hostShift(ke->modifiers()));
        // The key map sets the code to 0 when it has used the stroke, and true then keeps the
        // stroke from the control.
        return code == 0;
    }

private:
    host::PlainKeyMapForm m_form;
};
} // namespace

tbmSetPeriodYC::tbmSetPeriodYC(tbmSetPeriod& owner)
    : QDialog(&owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_owner(owner), m_caption(new QLabel(this)), m_year(new QLineEdit(this)), m_count(new QLineEdit(this)),
      m_ok(new QPushButton(QStringLiteral("确定"), this)),
      m_cancel(new QPushButton(QStringLiteral("取消"), this)) {
    const QString caption = QStringLiteral("考勤期间设置");
    setObjectName(QStringLiteral("tbmSetPeriodYC"));
    setWindowTitle(caption);
    setWindowIcon(QIcon());
    setWindowModality(Qt::ApplicationModal);
    m_caption->setObjectName(QStringLiteral("QVFrmCaption1"));
    m_caption->setText(caption);
    QFont f = m_caption->font();
    f.setBold(true);
    m_caption->setFont(f);
    m_year->setObjectName(QStringLiteral("EdtYear"));
    m_count->setObjectName(QStringLiteral("EdtCount"));
    m_ok->setObjectName(QStringLiteral("CmdOK"));
    m_cancel->setObjectName(QStringLiteral("CmdCancel"));
    // Enter moves between the fields as Tab does; only a click confirms.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto* label1 = new QLabel(QStringLiteral("考勤年度"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* label2 = new QLabel(QStringLiteral("期间个数"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    auto* fields = new QGridLayout;
    fields->addWidget(label1, 0, 0);
    fields->addWidget(m_year, 0, 1);
    fields->addWidget(label2, 1, 0);
    fields->addWidget(m_count, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* preview = new KeyPreview(this);
    // On the controls only: a stroke a control passes up would otherwise be seen twice.
    for (QWidget* w : std::initializer_list<QWidget*>{m_year, m_count, m_ok, m_cancel})
        w->installEventFilter(preview);

    // A year entered again keeps its number: the field shows it and is locked, so showEvent puts
    // the focus on the count.
    if (m_owner.IntOpt == PeriodModifying) {
        m_year->setText(QString::number(m_owner.IntYearCode));
        m_year->setEnabled(false);
    }
    connect(m_ok, &QPushButton::clicked, this, &tbmSetPeriodYC::CmdOK_Click);
    connect(m_cancel, &QPushButton::clicked, this, &tbmSetPeriodYC::CmdCancel_Click);
}

void tbmSetPeriodYC::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    host::CenterForm(this);
    (m_year->isEnabled() ? m_year : m_count)->setFocus();
}

void tbmSetPeriodYC::keyPressEvent(QKeyEvent* e) {
    // Enter has been passed on as Tab by the key map; it presses no button here.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void tbmSetPeriodYC::CmdOK_Click() {
    const NewYearCheck check = CheckNewYear(m_year->text(), m_count->text(), m_owner.IntOpt);
    // A refused entry leaves the dialog open, with the flags and the owner's IntYearCode
    // unchanged.
    if (!check.ok) {
        if (check.focus == YearDialogField::Year)
            m_year->setFocus();
        else if (check.focus == YearDialogField::Count)
            m_count->setFocus();
        return;
    }
    // Set before accept, so that Form_Unload finds the year confirmed however soon it is called.
    m_confirmed = true;
    m_owner.IntYearCode = check.year;
    m_periodCount = check.count;
    accept();
}

void tbmSetPeriodYC::CmdCancel_Click() {
    // In the classic edition any answer but yes keeps the dialog open and changes nothing;
    // otherwise the edit is dropped without a question.
    if (platform::isClassic() && host::ShowMsg(QStringLiteral("确定放弃吗？"), 4 + 64,
                                               QStringLiteral("放弃确认消息框")) != platform::MsgYes)
        return;
    // Tells Form_Unload that the screen has been restored here, or SubPCancel would run twice.
    m_cancelled = true;
    if (!m_confirmed)
        m_owner.SubPCancel();
    reject();
    m_owner.setFocus();
}

void tbmSetPeriodYC::Form_Unload() {
    if (m_unloaded)
        return;
    // Set before the calls below, so a second call, even one made from inside them, does nothing.
    m_unloaded = true;
    if (m_confirmed) {
        m_owner.SetPeriodYC(m_owner.IntYearCode, m_periodCount);
        return;
    }
    // Neither flag is set when the dialog was closed by its window button; the screen is still to
    // be restored then.
    if (!m_cancelled)
        m_owner.SubPCancel();
    host::CheckRight(QStringLiteral("TM010503"), 0);
    host::CheckRight(QStringLiteral("TM010502"), 0);
    host::CheckRight(QStringLiteral("TM010504"), 0);
}

} // namespace korva::calendar
