/*
 * Registers a dialog that turns the first and last marked swipes of the opener's grid into an
 * overtime arrangement. The first show fills the category list and proposes the hours between the
 * two swipes, so setOpener has to come before it. OK reads the marks again, hands them with the
 * entries to SaveSurplusOvertime and, once that succeeds, drops both rows from the grid, has the
 * opener's window reload its overtime and closes. A failed save leaves the dialog open and moves
 * the focus to the field concerned.
 */
#include "tbmUnwantedtoOV.h"
#include "SurplusToOvertime.h"
#include "host/ClerkWrite.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/TbmCommonWidgets.h"
#include "host/IDayResultWindow.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/WaitCursor.h"
#include "platform/controls/HostKeys.h"
#include "platform/data/DbError.h"
#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using korva::host::ShowInfo;

namespace korva::classic {

namespace {
const QString kUnwantedtoOVCaption = QStringLiteral("多余刷卡转加班输入界面");
const host::FormRegistrar registrarUnwantedtoOV(QStringLiteral("tbmUnwantedtoOV"), kUnwantedtoOVCaption,
                                    [] { return new tbmUnwantedtoOV; });
} // namespace

tbmUnwantedtoOV::tbmUnwantedtoOV(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tbmUnwantedtoOV"));
    setWindowTitle(kUnwantedtoOVCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto* v = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    CmbClass = new QComboBox(this);
    CmbClass->setObjectName(QStringLiteral("CmbClass"));
    CmbClass->setMinimumWidth(host::twips(3000));
    EdtLong = host::numberEdit(QStringLiteral("EdtLong"), 2, 2, this);
    auto* hours = new QHBoxLayout;
    hours->addWidget(EdtLong, 1);
    hours->addWidget(new QLabel(QStringLiteral("小时"), this));
    EdtName = host::patternEdit(QStringLiteral("EdtName"), host::freeTextPattern(), 40, this);
    EdtCause = host::patternEdit(QStringLiteral("EdtCause"), host::freeTextPattern(), 100, this);
    EdtApprover = host::patternEdit(QStringLiteral("EdtApprover"), host::freeTextPattern(), 20, this);
    EdtRemark = host::patternEdit(QStringLiteral("EdtRemark"), host::freeTextPattern(), 100, this);
    form->addRow(QStringLiteral("加班类别"), CmbClass);
    form->addRow(QStringLiteral("加班时间"), hours);
    form->addRow(QStringLiteral("加班名称"), EdtName);
    form->addRow(QStringLiteral("加班原因"), EdtCause);
    form->addRow(QStringLiteral("审批人"), EdtApprover);
    form->addRow(QStringLiteral("备注"), EdtRemark);
    v->addLayout(form);
    // CmdOK and CmdCancel are null until this call fills them in, so both connects have to follow
    // it.
    host::AddOkCancelRow(this, v, CmdOK, CmdCancel, QStringLiteral("CmdOK"), QStringLiteral("CmdCancel"));
    connect(CmdOK, &QPushButton::clicked, this, &tbmUnwantedtoOV::CmdOK_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Runs last because findChildren finds just the widgets that exist by now; one created later
    // would not pass its keys through eventFilter.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

// The grid is held in a QPointer and reads as null once destroyed; the window is a plain pointer
// and has to outlive the dialog's use of it.
void tbmUnwantedtoOV::setOpener(platform::DravikGrid* surplusGrid, host::IDayResultWindow* window) {
    m_grid = surplusGrid;
    m_window = window;
}

void tbmUnwantedtoOV::showEvent(QShowEvent* e) {
    // Loading once keeps what the operator has typed when the dialog is hidden and shown again.
    if (!m_loaded)
        load();
    QDialog::showEvent(e);
}

void tbmUnwantedtoOV::load() {
    // Set before a message can appear, so a show event arriving while load still runs does not
    // start it a second time.
    m_loaded = true;
    FillOvertimeTypeCombo();
    const SwipePair swipes = m_grid ? FindMarkedSwipes(*m_grid) : SwipePair{};
    if (!swipes.ok)
        ShowInfo(QStringLiteral("计算加班时间的过程中没有成功，请重试！"));
    EdtLong->setText(ProposedHours(swipes.ok ? swipes.minutes() : 0));
    adjustSize();
    host::CenterForm(this);
}

void tbmUnwantedtoOV::FillOvertimeTypeCombo() {
    try {
        const platform::Recordset types = host::sessionConnection().query(
            QStringLiteral("SELECT vName, cCode FROM hr_tm_OverTimeType ORDER BY cCode"));
        if (types.isEmpty())
            return;
        // Cleared only once rows have arrived: a failed query or an empty table leaves the list as
        // it was.
        CmbClass->clear();
        for (const QVariantList& t : types.rows())
            CmbClass->addItem(t[0].toString().trimmed() + QLatin1Char('(') + t[1].toString().trimmed() +
                              QLatin1Char(')'));
        // Adding the first entry to an empty combo box selects it. Index -1 takes that choice
        // back, and CmdOK_Click passes an empty category until the operator picks one.
        CmbClass->setCurrentIndex(-1);
    } catch (const platform::DbError&) {
        ShowInfo(QStringLiteral("加班类别的加载过程中没有成功，请重试！"));
    }
}

double tbmUnwantedtoOV::GetSwipeSpanHours() {
    const SwipePair swipes = m_grid ? FindMarkedSwipes(*m_grid) : SwipePair{};
    if (!swipes.ok) {
        ShowInfo(QStringLiteral("计算加班时间的过程中没有成功，请重试！"));
        return 0;
    }
    // Dividing by 60.0 keeps the fraction: 90 minutes give 1.5 hours.
    return swipes.minutes() / 60.0;
}

void tbmUnwantedtoOV::CmdOK_Click() {
    // The marks are read at the click instead of being kept from load, so the pair saved is the
    // one marked now.
    const SwipePair swipes = m_grid ? FindMarkedSwipes(*m_grid) : SwipePair{};
    SurplusOvertimeInput in;
    in.category = CmbClass->currentIndex() < 0 ? QString() : CmbClass->currentText();
    in.name = EdtName->text();
    in.hours = EdtLong->text();
    in.reason = EdtCause->text();
    in.approver = EdtApprover->text();
    in.remark = EdtRemark->text();
    // The lambda limits the life of waiting to the save, so it has ended before a message opens
    // below.
    const SurplusOvertimeSave saved = [&] {
        const host::ClerkWait waiting(this);
        return SaveSurplusOvertime(host::sessionConnection(), swipes, in);
    }();
    if (!swipes.ok && saved.focus == SurplusField::Hours)
        ShowInfo(QStringLiteral("计算加班时间的过程中没有成功，请重试！"));
    if (!saved.ok) {
        if (!saved.reason.isEmpty())
            qWarning() << "surplus swipes to overtime:" << saved.reason;
        ShowInfo(saved.message.isEmpty() ? QStringLiteral("多余刷卡转加班没有成功，请重试！")
                                         : saved.message);
        switch (saved.focus) {
        case SurplusField::Name:
            EdtName->setFocus();
            break;
        case SurplusField::Category:
            CmbClass->setFocus();
            break;
        case SurplusField::Hours:
            EdtLong->setFocus();
            break;
        default:
            CmdOK->setFocus();
        }
        return;
    }
    // Removing the first row moves the rows below it up by one, hence lastRow - 1: for rows 3 and
    // 7 the second call removes row 6. The row numbers were taken before the save, so the grid
    // must not change in between.
    if (m_grid) {
        m_grid->setRedraw(false);
        m_grid->RemoveItem(swipes.firstRow);
        m_grid->RemoveItem(swipes.lastRow - 1);
        m_grid->setRedraw(true);
    }
    if (m_window)
        m_window->ShowDayOverTimeResult(m_window->dFrom, m_window->dEnd, 1);
    accept();
}

bool tbmUnwantedtoOV::eventFilter(QObject* watched, QEvent* event) {
    if (host::HandleDialogKey(this, HelpContextID, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace korva::classic
