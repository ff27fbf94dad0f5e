/*
 * A dialog in which the user ticks the month columns to be shown. The constructor builds the
 * controls and fills the list through LoadColumnList, with the choice loaded for the logged-in
 * user; CmdOK_Click gathers the codes of the ticked rows and saves them for the same user. The
 * dialog is accepted only after a successful save.
 */
#include "tbmSetColumn.h"
#include "MonthColumnChoice.h"
#include "host/ClerkWrite.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/TbmCommonWidgets.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/controls/HostKeys.h"
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using korva::host::ShowInfo;

namespace korva::classic {

namespace {
const QString kSetColumnCaption = QStringLiteral("栏目设置界面");
// Runs during static initialisation, so the caption must stay defined above it: statics of one
// source file are initialised in the order they appear.
const host::FormRegistrar registrarSetColumn(QStringLiteral("tbmSetColumn"), kSetColumnCaption,
                                    [] { return new tbmSetColumn; });
constexpr int CodeRole = Qt::UserRole;

QString userId() {
    const platform::clsLogin* login = host::state().login;
    return login ? login->UserId() : QString();
}

// A form that is registered but hidden, or has a null entry, counts as not shown.
bool monthResultsShown() {
    const auto it = host::state().forms.find(QStringLiteral("tbmMonthDataCollect"));
    return it != host::state().forms.end() && it->second && it->second->isVisible();
}
} // namespace

tbmSetColumn::tbmSetColumn(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tbmSetColumn"));
    setWindowTitle(kSetColumnCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("请选择您要显示的列名"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    LstField = new QListWidget(this);
    LstField->setObjectName(QStringLiteral("LstField"));
    LstField->setMinimumSize(host::twips(3600), host::twips(4200));
    v->addWidget(Label1);
    v->addWidget(LstField, 1);
    host::AddOkCancelRow(this, v, CmdOK, CmdCancel, QStringLiteral("CmdOK"), QStringLiteral("CmdCancel"));
    connect(CmdOK, &QPushButton::clicked, this, &tbmSetColumn::CmdOK_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Key presses go to the control that has the focus, so the filter sits on each of them for the
    // dialog keys to work everywhere.
    for (QWidget* w :
         {static_cast<QWidget*>(LstField), static_cast<QWidget*>(CmdOK), static_cast<QWidget*>(CmdCancel)})
        w->installEventFilter(this);
    LoadColumnList();
    HelpContextID = monthResultsShown() ? 40000301 : 40000303;
    adjustSize();
    host::CenterForm(this);
}

// The rows are filled before a failure is reported, so whatever columns came back with it are
// still listed. Each row carries its code as item data, since only the caption is visible.
void tbmSetColumn::LoadColumnList() {
    const MonthColumnList list = LoadMonthColumns(host::sessionConnection(), userId());
    LstField->clear();
    for (const MonthColumn& c : list.columns) {
        auto* item = new QListWidgetItem(c.caption, LstField);
        item->setData(CodeRole, c.code);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(c.chosen ? Qt::Checked : Qt::Unchecked);
    }
    if (!list.ok)
        ShowInfo(list.message);
}

// An empty list also gives true.
bool tbmSetColumn::NoColumnSelected() const {
    for (int i = 0; i < LstField->count(); ++i)
        if (LstField->item(i)->checkState() == Qt::Checked)
            return false;
    return true;
}

void tbmSetColumn::CmdOK_Click() {
    QStringList codes;
    for (int i = 0; i < LstField->count(); ++i)
        if (LstField->item(i)->checkState() == Qt::Checked)
            codes << LstField->item(i)->data(CodeRole).toString();
    // The lambda limits the life of the wait object to the save, so it is gone before a failure
    // message appears. After a failure the dialog stays open with the ticks unchanged.
    const MonthColumnSave saved = [&] {
        const host::ClerkWait waiting(this);
        return SaveMonthColumns(host::sessionConnection(), userId(), codes);
    }();
    if (!saved.ok) {
        ShowInfo(saved.message);
        return;
    }
    accept();
}

bool tbmSetColumn::eventFilter(QObject* watched, QEvent* event) {
    if (host::HandleDialogKey(this, HelpContextID, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

} // namespace korva::classic
