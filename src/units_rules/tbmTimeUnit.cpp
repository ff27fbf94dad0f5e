/*
 * Shows the five time unit kinds under a root node and lets a clerk change the unit, coefficient
 * and minimum of one of them. The constructor builds the controls and fills the tree; after that
 * NodeClick decides which buttons are offered and loads the chosen kind through ShowTimeUnit. Two
 * shared values steer everything: intNodeIndex is the node being worked on, and IntOpt is 0 while
 * browsing and 2 while editing. As long as an edit is open NodeClick will not leave the node, so
 * IntOpt has to go back to 0 before NodeClick can reload. Saving checks the input, asks where a
 * change needs it, writes through SaveTimeUnit and builds the tree again.
 */
#include "tbmTimeUnit.h"
#include "host/ClerkWrite.h"
#include "TimeUnits.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Rights.h"
#include "platform/controls/KeyedTree.h"
#include "platform/data/DbError.h"
#include "platform/services/MessageBox.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <QLocale>
#include <algorithm>

using korva::host::ShowInfo;

namespace korva::units_rules {

namespace {

const QString kTimeUnitRightModify = QStringLiteral("TM010902");

const host::FormRegistrar registrarTimeUnit(QStringLiteral("tbmTimeUnit"), QStringLiteral("考勤单位"),
                                    [] { return new tbmTimeUnit; });

} // namespace

tbmTimeUnit::tbmTimeUnit(QWidget* parent) : host::SettingsFormFrame(parent) {
    setObjectName(QStringLiteral("tbmTimeUnit"));
    QWidget* pane = FraContainer();
    cmbTimeUnit = new QComboBox(pane);
    cmbTimeUnit->setObjectName(QStringLiteral("cmbTimeUnit"));
    // Hours of a day and minimums: at most 24, four decimals.
    EdtCoefficient = host::numberEdit(QStringLiteral("EdtCoefficient"), 2, 4, pane);
    ChkUseMinValue = new QCheckBox(QStringLiteral("启用最小值"), pane);
    ChkUseMinValue->setObjectName(QStringLiteral("ChkUseMinValue"));
    EdtMinValue = host::numberEdit(QStringLiteral("EdtMinValue"), 2, 4, pane);
    lblMinTimeUnit = new QLabel(pane);
    lblMinTimeUnit->setObjectName(QStringLiteral("lblMinTimeUnit"));
    Label5 = new QLabel(QStringLiteral("取整方式"), pane);
    cmbIntMethod = new QComboBox(pane);
    cmbIntMethod->setObjectName(QStringLiteral("cmbIntMethod"));
    auto* g = new QGridLayout();
    g->addWidget(new QLabel(QStringLiteral("考勤单位"), pane), 0, 0);
    g->addWidget(cmbTimeUnit, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("单位换算系数    1天="), pane), 1, 0);
    g->addWidget(EdtCoefficient, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("小时"), pane), 1, 2);
    g->addWidget(ChkUseMinValue, 2, 0);
    g->addWidget(EdtMinValue, 2, 1);
    g->addWidget(lblMinTimeUnit, 2, 2);
    g->addWidget(Label5, 3, 0);
    g->addWidget(cmbIntMethod, 3, 1);
    // The cast is unchecked: the base frame has to have given the pane a QVBoxLayout by now.
    auto* v = static_cast<QVBoxLayout*>(pane->layout());
    v->setContentsMargins(12, 12, 12, 12);
    v->addLayout(g);
    v->addStretch(1);

    IntOpt = 0;
    // The rounding method belongs to kind 4 alone; both controls stay hidden until NodeClick meets
    // "rt04".
    Label5->hide();
    cmbIntMethod->hide();
    host::SettingsFrameSetup s;
    s.caption = QStringLiteral("考勤单位");
    s.addAndDelete = false;
    s.keepDeleteFromKeyMap = true;
    s.unloadRights = {QStringLiteral("TM010901"), kTimeUnitRightModify};
    LoadSettingsFrame(s);
    InitCommands();
    host::SetFormHelpContext(this);
    cmbTimeUnit->addItems({QStringLiteral("天"), QStringLiteral("小时")});
    cmbIntMethod->addItems({QStringLiteral("不足最小值的计为0"), QStringLiteral("不足最小值的计为最小值")});
    connect(Tree(), &platform::KeyedTree::NodeClick, this, [this](int i) { NodeClick(i); });
    // clicked fires for the clerk's own click and not for setChecked, so loading a row does not
    // run the handler, which would replace the stored minimum with a proposal.
    connect(ChkUseMinValue, &QCheckBox::clicked, this, [this]() { ChkUseMinValue_Click(); });
    // activated too comes from the clerk's choice only. Kind 4, whose minimum is labelled in
    // minutes, has this combo disabled during an edit, so its label is not overwritten here.
    connect(cmbTimeUnit, &QComboBox::activated, this, [this]() { lblMinTimeUnit->setText(cmbTimeUnit->currentText()); });
    InitStartState(1);
    host::CenterForm(this);
}

tbmTimeUnit::~tbmTimeUnit() = default;

// The code is read from the last two characters of a four-character key: "rt03" gives 3, while the
// root's "rt" is too short and gives 0.
int tbmTimeUnit::nodeCode() const {
    const QString key = Tree()->NodeKey(intNodeIndex).trimmed();
    return key.size() == 4 ? key.mid(2).toInt() : 0;
}

void tbmTimeUnit::BuildUnitTree() {
    platform::KeyedTree* t = Tree();
    t->hide();
    t->ClearNodes();
    t->AddNode(QString(), QStringLiteral("rt"), QStringLiteral("项目"));
    // The code is padded to two digits, so 4 becomes "rt04". nodeCode depends on that length of
    // four, and NodeClick tells the root by its length of two.
    for (int code = 1; code <= 5; ++code)
        t->AddNode(QStringLiteral("rt"), QStringLiteral("rt%1").arg(code, 2, 10, QLatin1Char('0')), unitKindName(code));
    t->AssignStandardImages();
    t->expandAll();
    t->show();
}

// IntOpt is cleared before NodeClick runs, since NodeClick would otherwise just reselect the old
// node. The index is clamped to the six nodes of the tree: 0 gives 1, the root, and 9 gives 6, the
// last kind.
void tbmTimeUnit::InitStartState(int index) {
    intNodeIndex = index;
    IntOpt = 0;
    BuildUnitTree();
    NodeClick(std::clamp(index, 1, Tree()->NodeCount()));
}

void tbmTimeUnit::setEditorEnabled(bool on) {
    // The casts give the braced list a single element type; a mix of widget pointer types could
    // not be deduced for the loop.
    for (QWidget* w : {static_cast<QWidget*>(cmbTimeUnit), static_cast<QWidget*>(EdtCoefficient),
                       static_cast<QWidget*>(ChkUseMinValue), static_cast<QWidget*>(EdtMinValue),
                       static_cast<QWidget*>(cmbIntMethod)})
        w->setEnabled(on);
}

void tbmTimeUnit::NodeClick(int index) {
    // During an edit the selection is put back on the node under edit and the clicked index is
    // dropped. nodeCode therefore still names the same kind when the edit is saved.
    if (IntOpt == 1 || IntOpt == 2) {
        Tree()->SelectNode(intNodeIndex);
        return;
    }
    if (index < 1 || index > Tree()->NodeCount())
        return;
    intNodeIndex = index;
    Tree()->SelectNode(index);
    const QString key = Tree()->NodeKey(index).trimmed();
    if (key.size() == 2) {
        setEditButtons({"Refresh"});
        cmbTimeUnit->setCurrentIndex(-1);
        cmbIntMethod->setCurrentIndex(-1);
        EdtCoefficient->clear();
        EdtMinValue->clear();
        ChkUseMinValue->setChecked(false);
        lblMinTimeUnit->clear();
    } else {
        const bool overtime = key.compare(QLatin1String("rt04"), Qt::CaseInsensitive) == 0;
        Label5->setVisible(overtime);
        cmbIntMethod->setVisible(overtime);
        setEditButtons({"Modify", "Refresh"});
        ShowTimeUnit(key);
    }
    // Each node shown while browsing leaves the editor disabled; ModifyTimeUnit opens just the
    // fields its kind allows.
    setEditorEnabled(false);
}

void tbmTimeUnit::ShowTimeUnit(const QString& key) {
    const int code = key.mid(2).toInt();
    try {
        const auto row = ReadTimeUnit(host::sessionConnection(), code);
        if (!row)
            return;
        // The stored unit counts from 1 and the combo from 0: unit 1 selects the day entry at
        // index 0, unit 2 the hour entry at index 1.
        if (row->unit == 1 || row->unit == 2)
            cmbTimeUnit->setCurrentIndex(row->unit - 1);
        // QString::number writes a decimal point whatever the system locale, which matches the C
        // locale the save parses with. A coefficient of 8 shows as "8.00" for kind 4 and as
        // "8.0000" for the others.
        EdtCoefficient->setText(QString::number(row->coefficient, 'f', code == 4 ? 2 : 4));
        ChkUseMinValue->setChecked(row->useMin);
        // Kind 4 holds whole minutes, so a stored 30 shows as "30". The maximum length is set
        // before the text because QLineEdit cuts text to it: coming from kind 4, "0.1250" would be
        // shortened to "0." if the limit were still 2.
        if (code == 4) {
            EdtMinValue->setMaxLength(2);
            EdtMinValue->setText(QString::number(qRound(row->minValue)));
            if (row->method == 0 || row->method == 1)
                cmbIntMethod->setCurrentIndex(row->method);
        } else {
            EdtMinValue->setMaxLength(7);
            EdtMinValue->setText(QString::number(row->minValue, 'f', 4));
            cmbIntMethod->setCurrentIndex(-1);
        }
        lblMinTimeUnit->setText(code == 4 ? QStringLiteral("分钟") : cmbTimeUnit->currentText());
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("显示节点内容的过程发生错误")));
    }
}

void tbmTimeUnit::ModifyTimeUnit() {
    IntOpt = 2;
    setEditButtons({"Save", "Cancel"});
    const int code = nodeCode();
    // Kinds 3 and 4 keep their unit and coefficient; only the minimum, and for kind 4 the rounding
    // method, can be changed.
    const bool fixed = code == 3 || code == 4;
    cmbTimeUnit->setEnabled(!fixed);
    EdtCoefficient->setEnabled(!fixed);
    ChkUseMinValue->setEnabled(true);
    EdtMinValue->setEnabled(ChkUseMinValue->isChecked());
    cmbIntMethod->setEnabled(code == 4 && ChkUseMinValue->isChecked());
}

void tbmTimeUnit::ChkUseMinValue_Click() {
    const int code = nodeCode();
    if (ChkUseMinValue->isChecked()) {
        EdtMinValue->setEnabled(true);
        // Indexed by the kind's code, with an empty entry for 0. Ticking the box for kind 1
        // proposes "0.1250", for kind 4 "30"; whatever the field held before is replaced.
        static const char* const proposals[] = {"", "0.1250", "0.5000", "0.5000", "30", "4.0000"};
        EdtMinValue->setText(QString::fromLatin1(proposals[std::clamp(code, 0, 5)]));
        if (code == 4) {
            cmbIntMethod->setEnabled(true);
            cmbIntMethod->setCurrentIndex(0);
        }
    } else {
        EdtMinValue->setEnabled(false);
        EdtMinValue->clear();
        if (code == 4) {
            cmbIntMethod->setCurrentIndex(0);
            cmbIntMethod->setEnabled(false);
        }
    }
}

// IntOpt goes to 0 first, then NodeClick reads the stored row again, which discards the typed
// values and restores the browsing buttons.
void tbmTimeUnit::CancelEdit() {
    IntOpt = 0;
    NodeClick(intNodeIndex);
    Tree()->setFocus();
}

// Returns true when no edit is open, so SaveOnUnload has nothing to object to. Each false leaves
// IntOpt at 2 and the typed values in place for another try.
bool tbmTimeUnit::SaveTimeUnitEdit() {
    if (IntOpt != 2)
        return true;
    const int code = nodeCode();
    // The reverse of the mapping in ShowTimeUnit: index 0 gives unit 1, and a combo with no
    // selection, index -1, gives 0 for CheckTimeUnit to judge.
    const int unit = cmbTimeUnit->currentIndex() + 1;
    UnitFocus focus = UnitFocus::None;
    const QString refusal = CheckTimeUnit(code, unit, EdtCoefficient->text(), ChkUseMinValue->isChecked(),
                                          EdtMinValue->text(), &focus);
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        if (focus == UnitFocus::Coefficient)
            EdtCoefficient->setFocus();
        else if (focus == UnitFocus::MinValue)
            EdtMinValue->setFocus();
        return false;
    }
    TimeUnit row;
    row.code = code;
    row.unit = unit;
    row.coefficient = QLocale::c().toDouble(EdtCoefficient->text().trimmed());
    row.useMin = ChkUseMinValue->isChecked();
    row.minValue = row.useMin ? QLocale::c().toDouble(EdtMinValue->text().trimmed()) : 0;
    // Anything but index 1 is stored as 0, including the -1 that ShowTimeUnit sets for the kinds
    // without a rounding method.
    row.method = cmbIntMethod->currentIndex() == 1 ? 1 : 0;
    UnitChange change;
    try {
        const platform::WaitCursor waiting; // the read may wait for another user's write
        // The row is read afresh and compared with the input. The resulting change decides on the
        // question below and, after the write, on the message about recalculating; the wait cursor
        // ends with the try block, before the question appears.
        change = ChangeOf(ReadTimeUnit(host::sessionConnection(), code), row);
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("保存按钮的响应过程中发生错误，请重试！")));
        return false;
    }
    const QString question = ConfirmationText(change);
    if (!question.isEmpty() && host::ShowMsg(question, 292, host::AppTitle()) == platform::MsgNo)
        return false;
    QString error;
    // With no connection saved stays false and error stays empty, so the general retry message is
    // shown.
    platform::Connection* c = host::openSessionConnection();
    bool saved = false;
    if (c) {
        const host::ClerkWait waiting(this);
        saved = SaveTimeUnit(*c, row, &error);
    }
    if (!saved) {
        ShowInfo(error.isEmpty() ? QStringLiteral("保存没有成功，请重试！") : error);
        return false;
    }
    if (change.coefficient)
        ShowInfo(QStringLiteral("换算系数已经发生变化，请重新计算考勤日结果、月结果！"));
    ShowInfo(QStringLiteral("请重新进入工作流考勤业务！"));
    IntOpt = 0;
    BuildUnitTree();
    NodeClick(intNodeIndex);
    return true;
}

void tbmTimeUnit::InitCommands() {
    commands()
        .hold(QStringLiteral("Modify"), kTimeUnitRightModify, [this] { ModifyTimeUnit(); })
        .add(QStringLiteral("Cancel"),
             [this] {
                 // The right is dealt with only once the edit has really ended. A refused save
                 // leaves IntOpt at 2 and skips the CheckRight call in the Save handler below.
                 CancelEdit();
                 if (IntOpt == 0)
                     host::CheckRight(kTimeUnitRightModify, 0);
             })
        .add(QStringLiteral("Save"),
             [this] {
                 SaveTimeUnitEdit();
                 if (IntOpt == 0)
                     host::CheckRight(kTimeUnitRightModify, 0);
             })
        .add(QStringLiteral("Refresh"), [this] {
            InitStartState(intNodeIndex);
            Tree()->setFocus();
        });
}

} // namespace korva::units_rules
