/*
 * Shows the attendance rules of hr_tm_Rule in a tree and lets one be added, changed or deleted.
 * IntOpt holds the mode (0 viewing, 1 adding, 2 modifying, 3 deleting) and intNodeIndex the node
 * it applies to, where node 1 is the root and rules start at 2. The toolbar commands switch the
 * mode, fill the lists and set the buttons; SaveRule and DeleteRule then return to viewing,
 * rebuild the tree and pass through NodeClick. IntOpt must be back at 0 before that call, because
 * NodeClick ignores clicks during an edit.
 */
#include "tbmRuleManage.h"
#include "host/ClerkWrite.h"
#include "Rules.h"
#include "calendar/SettingsRecord.h"
#include "calendar/tbmTransCommonFunction.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Rights.h"
#include "platform/controls/KeyedTree.h"
#include "platform/data/DbError.h"
#include "platform/data/WriterLock.h"
#include "platform/services/MessageBox.h"
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include "host/FormControls.h"
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

using korva::host::ShowInfo;

namespace korva::units_rules {

namespace {

// These codes are used in three places that must agree: the rights given to the frame at unload,
// the commands, and releaseEditRights.
const QString kRightAdd = QStringLiteral("TM010602");
const QString kRightModify = QStringLiteral("TM010603");
const QString kRightDelete = QStringLiteral("TM010604");
const QString kTable = QStringLiteral("hr_tm_Rule");

// Constructed during static initialisation, so the form is registered by name without being
// mentioned elsewhere; the lambda builds a new instance on demand.
const host::FormRegistrar registrar(QStringLiteral("tbmRuleManage"), QStringLiteral("考勤规则"),
                                    [] { return new tbmRuleManage; });


} // namespace

tbmRuleManage::tbmRuleManage(QWidget* parent) : host::SettingsFormFrame(parent) {
    setObjectName(QStringLiteral("tbmRuleManage"));
    QWidget* pane = FraContainer();
    // The pattern also accepts an empty field, so a missing code is left for the checks at save
    // time.
    EdtCode = host::patternEdit(QStringLiteral("EdtCode"), QStringLiteral("[A-Za-z0-9]{0,2}"), 2, pane);
    EdtName = host::patternEdit(QStringLiteral("EdtName"), host::freeTextPattern(), 20, pane);
    EdtLate = host::numberEdit(QStringLiteral("EdtLate"), 4, 0, pane);
    EdtQuit = host::numberEdit(QStringLiteral("EdtQuit"), 4, 0, pane);
    CmbDefaultClass = new QComboBox(pane);
    CmbDefaultClass->setObjectName(QStringLiteral("CmbDefaultClass"));
    CmbRestDayType = new QComboBox(pane);
    CmbRestDayType->setObjectName(QStringLiteral("CmbRestDayType"));
    auto* g = new QGridLayout();
    g->addWidget(new QLabel(QStringLiteral("规则编码"), pane), 0, 0);
    g->addWidget(EdtCode, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("规则名称"), pane), 1, 0);
    g->addWidget(EdtName, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("允许迟到"), pane), 2, 0);
    g->addWidget(EdtLate, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("分钟"), pane), 2, 2);
    g->addWidget(new QLabel(QStringLiteral("允许早退"), pane), 3, 0);
    g->addWidget(EdtQuit, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("分钟"), pane), 3, 2);
    g->addWidget(new QLabel(QStringLiteral("默认班次"), pane), 4, 0);
    g->addWidget(CmbDefaultClass, 4, 1);
    g->addWidget(new QLabel(QStringLiteral("休息日类别"), pane), 5, 0);
    g->addWidget(CmbRestDayType, 5, 1);
    // The cast is unchecked and relies on the pane having a QVBoxLayout; another kind of layout
    // would be undefined behaviour.
    auto* v = static_cast<QVBoxLayout*>(pane->layout());
    v->setContentsMargins(12, 12, 12, 12);
    v->addLayout(g);
    v->addStretch(1);
    EdtLate->setText(QStringLiteral("0"));
    EdtQuit->setText(QStringLiteral("0"));

    IntOpt = 0;
    intNodeIndex = 0;
    host::SettingsFrameSetup s;
    s.caption = QStringLiteral("考勤规则");
    s.treeName = QStringLiteral("TvwRule");
    s.spacedModifyHotKey = true;
    s.unloadRights = {QStringLiteral("TM010601"), kRightModify, kRightAdd, kRightDelete};
    LoadSettingsFrame(s);
    InitCommands();
    connect(Tree(), &platform::KeyedTree::NodeClick, this, [this](int i) { NodeClick(i); });
    // The tree is filled before a node is selected, since SelectRuleNode limits its index by the
    // number of nodes.
    BuildRuleTree();
    SelectRuleNode(1);
    host::CenterForm(this);
    host::SetFormHelpContext(this);
}

tbmRuleManage::~tbmRuleManage() = default;

// Drops the leading "r" of the node key: "r05" gives "05", and the root's bare "r" gives an empty
// code.
QString tbmRuleManage::nodeCode(int index) const {
    return Tree()->NodeKey(index).trimmed().mid(1);
}

void tbmRuleManage::BuildRuleTree() {
    platform::KeyedTree* t = Tree();
    t->ClearNodes();
    // Added outside the try block, so node 1 exists even when the query fails and the index
    // arithmetic elsewhere still holds.
    t->AddNode(QString(), QStringLiteral("r"), QStringLiteral("考勤规则"));
    try {
        const platform::Recordset rs =
            host::sessionConnection().query(QStringLiteral("SELECT cCode, vName FROM hr_tm_Rule ORDER BY cCode"));
        for (int i = 0; i < rs.RecordCount(); ++i) {
            const QString code = rs.at(i, 0).toString().trimmed();
            // The "r" prefix is what nodeCode strips and what SaveRule puts in front of the code
            // to find the node again.
            t->AddNode(QStringLiteral("r"), QStringLiteral("r") + code,
                       QStringLiteral("(%1)%2").arg(code, rs.at(i, 1).toString().trimmed()));
        }
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("创建分类树的过程中出现错误")));
    }
    t->AssignStandardImages();
    t->expandAll();
}

void tbmRuleManage::FillRuleLists() {
    // The two lists load apart: no qualifying shift leaves the rest-day types loaded all the same.
    try {
        const auto shifts = DefaultShiftChoices(host::sessionConnection());
        // With no result the present items stay. Otherwise clearing loses the selection, so
        // callers pick the entry after this method and not before. The name is the visible text,
        // the code the item data.
        if (!shifts.empty()) {
            CmbDefaultClass->clear();
            for (const ShiftChoice& s : shifts)
                CmbDefaultClass->addItem(s.name, s.code);
        }
        const platform::Recordset rs =
            host::sessionConnection().query(QStringLiteral("SELECT vName, cCode FROM hr_tm_RestType ORDER BY cCode"));
        if (!rs.isEmpty()) {
            CmbRestDayType->clear();
            for (int i = 0; i < rs.RecordCount(); ++i)
                CmbRestDayType->addItem(rs.at(i, 0).toString().trimmed(), rs.at(i, 1).toString().trimmed());
        }
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("初始化班次信息和休息日信息出现错误，请重试！")));
    }
}

void tbmRuleManage::SetRuleEditState() {
    const bool on = IntOpt == 1 || IntOpt == 2;
    // Mode 2 is skipped on purpose: it is entered from viewing, where the code field is already
    // disabled. The code stays locked during a change, and SaveRule can use it to identify the
    // row.
    if (IntOpt == 1 || IntOpt == 0 || IntOpt == 3)
        EdtCode->setEnabled(IntOpt == 1);
    for (QWidget* w : {static_cast<QWidget*>(EdtName), static_cast<QWidget*>(EdtLate), static_cast<QWidget*>(EdtQuit),
                       static_cast<QWidget*>(CmbDefaultClass), static_cast<QWidget*>(CmbRestDayType)})
        w->setEnabled(on);
}

void tbmRuleManage::ClearRuleEditor() {
    EdtCode->clear();
    EdtName->clear();
    EdtLate->setText(QStringLiteral("0"));
    EdtQuit->setText(QStringLiteral("0"));
    // The first entry is the default; -1 means no selection when the list is empty.
    CmbDefaultClass->setCurrentIndex(CmbDefaultClass->count() > 0 ? 0 : -1);
    CmbRestDayType->setCurrentIndex(CmbRestDayType->count() > 0 ? 0 : -1);
}

void tbmRuleManage::ShowRule(int index) {
    if (index <= 1) {
        ClearRuleEditor();
        return;
    }
    try {
        const platform::Recordset rs = host::sessionConnection().query(
            QStringLiteral("SELECT cCode, vName, nAllowDelay, nAllowLeave, cDefaultDuty, cRestType FROM hr_tm_Rule "
                           "WHERE cCode = ?"),
            {nodeCode(index)});
        if (rs.isEmpty())
            return;
        EdtCode->setText(rs.text("cCode").trimmed());
        EdtName->setText(rs.text("vName").trimmed());
        EdtLate->setText(QString::number(rs.integer("nAllowDelay")));
        EdtQuit->setText(QString::number(rs.integer("nAllowLeave")));
        // The row stores codes, so the entry is found by item data. A code that is not in the list
        // gives -1 and shows as no selection.
        CmbDefaultClass->setCurrentIndex(CmbDefaultClass->findData(rs.text("cDefaultDuty").trimmed()));
        CmbRestDayType->setCurrentIndex(CmbRestDayType->findData(rs.text("cRestType").trimmed()));
        // An empty stored code must show as no selection, even if some item carries an empty code
        // itself.
        if (rs.text("cDefaultDuty").trimmed().isEmpty())
            CmbDefaultClass->setCurrentIndex(-1);
        if (rs.text("cRestType").trimmed().isEmpty())
            CmbRestDayType->setCurrentIndex(-1);
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("显示详细内容的过程中发生错误，请重试！")));
    }
}

void tbmRuleManage::SelectRuleNode(int index) {
    IntOpt = 0;
    if (Tree()->NodeCount() <= 1)
        index = 1;
    // The index may be out of date after rows have gone: 7 with five nodes becomes 5. The inner
    // max keeps the upper bound from falling below 1, which std::clamp requires.
    index = std::clamp(index, 1, std::max(1, Tree()->NodeCount()));
    intNodeIndex = index;
    // The lists must be loaded before ShowRule, which looks up the rule's shift and rest-day type
    // in them.
    FillRuleLists();
    SetRuleEditState();
    Tree()->SelectNode(index);
    ShowRule(index);
    // The root offers Add and a rule offers Modify and Delete, so the buttons keep the root from
    // being changed or deleted.
    setEditButtons(index > 1 ? QStringList{"Modify", "Delete", "Refresh"} : QStringList{"Add", "Refresh"});
}

void tbmRuleManage::NodeClick(int index) {
    // During an add or a change the selection jumps back to the node being edited, so the tree and
    // the editor do not drift apart.
    if (IntOpt == 1 || IntOpt == 2) {
        Tree()->SelectNode(intNodeIndex);
        return;
    }
    if (index < 1 || index > Tree()->NodeCount())
        return;
    intNodeIndex = index;
    Tree()->SelectNode(index);
    if (index == 1) {
        ClearRuleEditor();
        setEditButtons({"Add", "Refresh"});
    } else {
        ShowRule(index);
        setEditButtons({"Modify", "Delete", "Refresh"});
    }
    SetRuleEditState();
}

void tbmRuleManage::AddRule() {
    // Remembered as the node to return to on cancel and to hold the selection on while the edit
    // runs.
    intNodeIndex = std::max(1, Tree()->SelectedIndex());
    IntOpt = 1;
    // Enables the fields before EdtCode gets the focus, which Qt does not give to a disabled
    // widget.
    SetRuleEditState();
    FillRuleLists();
    CmbDefaultClass->setCurrentIndex(CmbDefaultClass->count() > 0 ? 0 : -1);
    CmbRestDayType->setCurrentIndex(CmbRestDayType->count() > 0 ? 0 : -1);
    setEditButtons({"Save", "Cancel"});
    EdtCode->setFocus();
}

void tbmRuleManage::ModifyRule() {
    intNodeIndex = std::max(1, Tree()->SelectedIndex());
    IntOpt = 2;
    SetRuleEditState();
    // The chosen texts are kept because FillRuleLists clears the lists. Afterwards they are looked
    // up again by name; a name no longer offered gives -1, which a save writes as an empty choice.
    const QString shift = CmbDefaultClass->currentText().trimmed();
    const QString rest = CmbRestDayType->currentText().trimmed();
    FillRuleLists();
    CmbDefaultClass->setCurrentIndex(shift.isEmpty() ? -1 : CmbDefaultClass->findText(shift));
    CmbRestDayType->setCurrentIndex(rest.isEmpty() ? -1 : CmbRestDayType->findText(rest));
    setEditButtons({"Save", "Cancel"});
    EdtName->setFocus();
}

void tbmRuleManage::CancelRuleEdit() {
    // Kept because the choice of buttons below still depends on the mode that has just been left.
    const int mode = IntOpt;
    IntOpt = 0;
    // Reads the rule again from the table, which discards what was typed; for the root it empties
    // the editor.
    ShowRule(intNodeIndex);
    setEditButtons(mode == 1 || intNodeIndex <= 1 ? QStringList{"Add", "Refresh"}
                                                   : QStringList{"Modify", "Delete", "Refresh"});
    SetRuleEditState();
    Tree()->setFocus();
}

bool tbmRuleManage::SaveRule() {
    // Nothing is being edited, so there is nothing to save. True lets SaveOnUnload report success
    // in that case.
    if (IntOpt != 1 && IntOpt != 2)
        return true;
    RuleFocus focus = RuleFocus::None;
    const QString refusal = CheckRuleInput(EdtCode->text(), EdtName->text(), EdtLate->text(), EdtQuit->text(), &focus);
    auto focusOn = [this](RuleFocus f) {
        QWidget* w = f == RuleFocus::Code ? static_cast<QWidget*>(EdtCode)
                     : f == RuleFocus::Name ? static_cast<QWidget*>(EdtName)
                     : f == RuleFocus::Late ? static_cast<QWidget*>(EdtLate)
                                            : static_cast<QWidget*>(EdtQuit);
        w->setFocus();
    };
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        focusOn(focus);
        return false;
    }
    const QString code = EdtCode->text().trimmed();
    const QString name = EdtName->text().trimmed();
    // The entries are keyed by control name. Lists hand over their visible text, not the item
    // data, and an empty string when nothing is selected.
    calendar::SettingsRecord r;
    r.setText("EdtCode", code)
        .setText("EdtName", name)
        .setText("EdtLate", EdtLate->text())
        .setText("EdtQuit", EdtQuit->text())
        .setCombo("CmbDefaultClass", CmbDefaultClass->currentIndex() < 0 ? QString() : CmbDefaultClass->currentText())
        .setCombo("CmbRestDayType", CmbRestDayType->currentIndex() < 0 ? QString() : CmbRestDayType->currentText())
        .setTreeKey("TvwRule", QStringLiteral("r") + code);
    // The duplicate tests and the write run in one transaction.
    bool saved = false;
    // Stands for outcomes without a text of their own, such as a commit that fails.
    QString failure = QStringLiteral("保存没有成功，请重试！");
    // Declared before the try block, so it outlives the transaction guard inside.
    const host::BoxesAfterWrite boxes; // a refusal shows after the rollback
    try {
        const host::ClerkWait waiting(this);
        platform::Connection& c = host::sessionConnection();
        platform::TransactionGuard tx(c);
        // Codes and names are tested free under the lock every writer of them takes.
        platform::lockForWriter(c, QLatin1String(platform::kCodesLock));
        // Just an add can bring in a new code. The lock above has to be held first, or another
        // writer could take the code between this test and the write.
        if (IntOpt == 1 && !calendar::IsValueAbsent(code, "cCode", kTable)) {
            ShowInfo(QStringLiteral("考勤规则的代码重复，请重新输入！"));
            focusOn(RuleFocus::Code);
            return false;
        }
        // A change leaves its own row out of the name test, so saving rule "05" with its name
        // untouched is not refused as a duplicate.
        if (IntOpt == 1 ? !calendar::IsValueAbsent(name, "vName", kTable)
                        : !calendar::IsValueUniqueExcept(name, "vName", kTable, code, "cCode")) {
            ShowInfo(QStringLiteral("考勤规则的名称重复，请重新输入！"));
            focusOn(RuleFocus::Name);
            return false;
        }
        const calendar::ArchiveResult written = calendar::WriteArchive(
            IntOpt == 1 ? calendar::ArchiveOp::Insert : calendar::ArchiveOp::Update, kTable, IntOpt, r);
        if (written == calendar::ArchiveResult::Changed)
            failure = calendar::ChangedMeanwhileText();
        else if (written == calendar::ArchiveResult::Refused) // the engine has said why
            failure.clear();
        // The commit is tried only after a successful write; with any other result the guard goes
        // out of scope uncommitted.
        saved = written == calendar::ArchiveResult::Written && tx.commit();
    } catch (const platform::DbError& e) {
        // Not the write itself (the engine answers for that): a test or the lock failed.
        qWarning().noquote() << "korva: rule not saved:" << e.message();
        failure = host::clerkFailureText(e, QStringLiteral("保存按钮的响应过程中发生错误，请重试！"));
        saved = false;
    }
    if (!saved) {
        // An empty text means the user has already been told why, so no second box appears. The
        // mode is unchanged and the edit goes on.
        if (!failure.isEmpty())
            ShowInfo(failure);
        return false;
    }
    const int mode = IntOpt;
    IntOpt = 0;
    BuildRuleTree();
    // After an add the root is selected, so Add is offered again. After a change the rule is
    // looked up by key, because the rebuilt tree may place it at another index.
    if (mode == 1) {
        intNodeIndex = 1;
    } else {
        intNodeIndex = std::max(1, Tree()->NodeIndex(QStringLiteral("r") + code));
    }
    NodeClick(intNodeIndex);
    Tree()->setFocus();
    return true;
}

void tbmRuleManage::DeleteRule() {
    // Any answer other than No goes ahead with the delete.
    if (host::ShowMsg(QStringLiteral("确定要删除选定的考勤规则吗？"), 292, host::AppTitle()) == platform::MsgNo) {
        Tree()->setFocus();
        return;
    }
    IntOpt = 3;
    // The namespace is needed: the member of the same name would otherwise hide the free function
    // that checks and deletes.
    const QString refusal = units_rules::DeleteRule(host::sessionConnection(), nodeCode(intNodeIndex));
    IntOpt = 0;
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        return;
    }
    BuildRuleTree();
    // Selects the node before the deleted one: after node 4 goes, node 3. Deleting the first rule,
    // node 2, lands on the root.
    NodeClick(std::max(1, intNodeIndex - 1));
    Tree()->setFocus();
}

// Called when an edit ends, by Cancel or a successful Save. It goes through all three rights, so
// it need not know which command began the edit.
void tbmRuleManage::releaseEditRights() {
    host::CheckRight(kRightModify, 0);
    host::CheckRight(kRightAdd, 0);
    host::CheckRight(kRightDelete, 0);
}

// Add and Modify open an edit that lasts beyond the click, so their right stays until
// releaseEditRights runs. Delete finishes within its handler and needs no later release.
void tbmRuleManage::InitCommands() {
    commands()
        .hold(QStringLiteral("Add"), kRightAdd, [this] { AddRule(); })
        .hold(QStringLiteral("Modify"), kRightModify, [this] { ModifyRule(); })
        .once(QStringLiteral("Delete"), kRightDelete, [this] { DeleteRule(); })
        .add(QStringLiteral("Cancel"),
             [this] {
                 CancelRuleEdit();
                 releaseEditRights();
             })
        // The rights of the edit stay while it goes on after a refused save.
        .add(QStringLiteral("Save"),
             [this] {
                 if (SaveRule())
                     releaseEditRights();
             })
        .add(QStringLiteral("Refresh"), [this] {
            // Reloads the lists and the remembered rule and returns to viewing; the tree's nodes
            // stay as they were built.
            SelectRuleNode(intNodeIndex);
            Tree()->setFocus();
        });
}

} // namespace korva::units_rules
