/*
 * Runs the common part of a scheduling dialog: it lays out the controls, fills the lists and
 * rebuilds the grid when a choice changes. The subclass constructor ends with load, which fills
 * the combos and the shift list, builds the first grid through cmdShow_Click and only then
 * connects the signals. Both cmdShow_Click and a changed combo end in refill, which empties the
 * grid and hands the period text and the rest-day type code to the subclass's fillGrid. OK goes to
 * the subclass's okClicked.
 */
#include "scheduling/SchedulePeriodDialog.h"
#include "host/ClerkWrite.h"
#include "host/CommonChecks.h"
#include "host/CurrentPeriod.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/IComboList.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "scheduling/ScheduleMatrix.h"
#include "scheduling/ShiftDropDown.h"
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using korva::platform::DbError;

namespace korva::scheduling {

SchedulePeriodDialog::SchedulePeriodDialog(const Texts& texts, QWidget* parent)
    : QDialog(parent), m_texts(texts) {
    setObjectName(texts.objectName);
    setWindowTitle(texts.caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    comPeriod = new QComboBox(this);
    comPeriod->setObjectName(QStringLiteral("comPeriod"));
    comDayoffType = new QComboBox(this);
    comDayoffType->setObjectName(QStringLiteral("comDayoffType"));
    comDayoffType->setMinimumContentsLength(8);
    SGrdByManual = new platform::DravikGrid(this);
    SGrdByManual->setObjectName(QStringLiteral("SGrdByManual"));
    SGrdByManual->setEditable(false);
    cmdOk = new QPushButton(QStringLiteral("确定"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    lstTeam = new ShiftDropDown(SGrdByManual, texts.firstCol, this);

    auto* top = new QHBoxLayout();
    top->addWidget(new QLabel(QStringLiteral("考勤期间"), this));
    top->addWidget(comPeriod);
    top->addSpacing(20);
    top->addWidget(new QLabel(QStringLiteral("休息日类别"), this));
    top->addWidget(comDayoffType);
    top->addStretch();
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addWidget(SGrdByManual, 1);
    l->addLayout(buttons);
}

// Must not move into the base constructor: cmdShow_Click reaches the pure virtual fillGrid, which
// can be called only once construction has got to the subclass.
void SchedulePeriodDialog::load() {
    // The lists, a period and the first rest-day type, then the grid.
    platform::Connection& conn = host::sessionConnection();
    platform::QComboBoxList periods(comPeriod);
    host::FillAllPeriodsCombo(periods, [] { return host::GetCurrentPeriod(); });
    try {
        // The types are read as a whole before the first is added. A failed read therefore leaves
        // the combo empty, and cmdShow_Click below stops at its checks without building a grid.
        for (const RestType& t : ReadRestTypes(conn))
            comDayoffType->addItem(t.name);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: rest-day types:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, QStringLiteral("读取休息日类别时发生错误！")));
    }
    lstTeam->FillShiftList(conn, m_texts.shiftError);
    if (comDayoffType->count() > 0)
        comDayoffType->setCurrentIndex(0);
    cmdShow_Click();
    blnOkPress = false;

    // The activated signal comes only from a choice by the user, also when the same entry is
    // chosen again, so that too rebuilds the grid.
    connect(comPeriod, &QComboBox::activated, this, [this] { refill(); });
    connect(comDayoffType, &QComboBox::activated, this, [this] { refill(); });
    for (QWidget* w : {static_cast<QWidget*>(comPeriod), static_cast<QWidget*>(comDayoffType)})
        w->installEventFilter(this);
    connect(cmdOk, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        blnOkPress = false;
        QDialog::reject();
    });
}

bool SchedulePeriodDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Taking the key here keeps it from the dialog, where Enter would press the default
            // button.
            focusNextChild(); // Enter moves on as Tab does
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SchedulePeriodDialog::refill() {
    // Rows and columns are dropped first so that fillGrid starts from an empty grid. A type name
    // that is unknown or cannot be looked up reaches it as an empty code.
    SGrdByManual->setRows(0);
    SGrdByManual->setCols(0);
    fillGrid(comPeriod->currentText().trimmed(),
             GetRestTypeCode(host::sessionConnection(), comDayoffType->currentText().trimmed()));
}

void SchedulePeriodDialog::cmdShow_Click() {
    if (comPeriod->currentIndex() < 0) {
        host::ShowInfo(m_texts.noPeriod);
        comPeriod->setFocus();
        return;
    }
    if (comDayoffType->currentIndex() < 0) {
        host::ShowInfo(QStringLiteral("请选择休息日类别！"));
        comDayoffType->setFocus();
        return;
    }
    SGrdByManual->Clear();
    refill();
}

} // namespace korva::scheduling
