/*
 * Asks for a shift and a work date and passes them, with the persons and the swipes' day from the
 * opener, to ScheduleSurplusDay. The opener must set colNum and datFromTemp before the first show,
 * since load reads the day then. The dialog itself makes no checks on the input: the outcome says
 * which messages to show, whether the date gets the focus and whether to close.
 */
#include "tbmUnwantedToClass.h"
#include "host/ClerkWrite.h"
#include "host/FormControls.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/TbmCommon.h"
#include "host/TbmCommonWidgets.h"
#include "platform/controls/DatePicker.h"
#include "platform/data/DbError.h"
#include "platform/services/Clock.h"
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using korva::host::ShowInfo;

namespace korva::daily {

tbmUnwantedToClass::tbmUnwantedToClass(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tbmUnwantedToClass"));
    setWindowTitle(QStringLiteral("多余刷卡补排班输入界面"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    CmbClass = new QComboBox(this);
    CmbClass->setObjectName(QStringLiteral("CmbClass"));
    CmbClass->setMinimumWidth(host::twips(3000));
    DTPDate = new platform::DatePicker(this);
    DTPDate->setObjectName(QStringLiteral("DTPDate"));
    form->addRow(QStringLiteral("班次"), CmbClass);
    form->addRow(QStringLiteral("上班日期"), DTPDate);
    v->addLayout(form);
    host::AddOkCancelRow(this, v, CmdOK, CmdCancel, QStringLiteral("CmdOK"), QStringLiteral("CmdCancel"));
    connect(CmdOK, &QPushButton::clicked, this, &tbmUnwantedToClass::CmdOK_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs load once, at the first show; showing the dialog again keeps the chosen shift and date.
void tbmUnwantedToClass::showEvent(QShowEvent* e) {
    if (!m_loaded)
        load();
    QDialog::showEvent(e);
}

void tbmUnwantedToClass::load() {
    m_loaded = true;
    LoadShiftClasses();
    // Today stands in when the opener gave no valid day. The request still carries datFromTemp
    // itself, not this substitute.
    DTPDate->setValue(datFromTemp.isValid() ? datFromTemp : platform::Clock::today());
}

void tbmUnwantedToClass::LoadShiftClasses() {
    try {
        const std::vector<ShiftChoice> shifts = LoadShiftChoices(host::sessionConnection());
        // No shifts leaves the list as it is, with nothing chosen.
        if (shifts.empty())
            return;
        CmbClass->clear();
        for (const ShiftChoice& s : shifts)
            CmbClass->addItem(s.name + QLatin1Char('(') + s.code + QLatin1Char(')'));
        // Adding the first item to an empty combo box selects it, so the choice is taken back
        // here; otherwise a clerk could confirm a shift without having picked it.
        CmbClass->setCurrentIndex(-1);
    } catch (const platform::DbError&) {
        ShowInfo(QStringLiteral("班次的加载过程中出现错误，请重试！"));
    }
}

void tbmUnwantedToClass::CmdOK_Click() {
    ToClassRequest r;
    r.persons = colNum;
    // The swipes' day and the chosen date go separately: the clerk may move the date, and the two
    // have to be compared.
    r.swipeDay = datFromTemp;
    r.date = DTPDate->Value();
    // No choice becomes an empty shift.
    r.shift = CmbClass->currentIndex() < 0 ? QString() : host::GetTextInParens(CmbClass->currentText());
    {
        // The wait ends with this block, before the messages are shown.
        const host::ClerkWait waiting(this);
        m_outcome = ScheduleSurplusDay(host::sessionConnection(), r);
    }
    // Messages are shown on success as well as on refusal. Those about an existing shift go
    // through ShowMsg, the others through ShowInfo.
    for (const QString& m : m_outcome.messages) {
        if (m_outcome.existingShift)
            host::ShowMsg(m, 0, QString());
        else
            ShowInfo(m);
    }
    if (m_outcome.focusDate)
        DTPDate->setFocus();
    // A refused request keeps the dialog open for another try with the same persons.
    if (m_outcome.ok)
        accept();
}

} // namespace korva::daily
