/*
 * Runs the editor for class teams: a tree of teams beside a form with the team's shift rotation,
 * cycle, rest day type and deducted time segments. IntOpt holds the mode (0 browsing, 1 adding, 2
 * modifying, 3 while a delete runs) and decides which controls are enabled. intNodeIndex remembers
 * the tree node in use, where 1 is the root and teams start at 2. Commands set the mode first and
 * then refresh the controls; a finished save rebuilds the tree and reloads the team from the
 * database. While m_filling is set, list signals raised by the code's own changes are ignored.
 */
#include "tbmClassTeamManage.h"
#include "host/ClerkWrite.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Rights.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/KeyedTree.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/MessageBox.h"
#include "shifts/ClassTeams.h"
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include "host/FormControls.h"
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

using korva::host::ShowInfo;

namespace korva::shifts {

namespace {

const QString kRightOpen = QStringLiteral("TM010401");
const QString kRightAdd = QStringLiteral("TM010402");
const QString kRightModify = QStringLiteral("TM010403");
const QString kRightDelete = QStringLiteral("TM010404");

// Constructed during static initialisation; the lambda creates a fresh form at each call.
const host::FormRegistrar registrar(QStringLiteral("tbmClassTeamManage"), QStringLiteral("班组"),
                                    [] { return new tbmClassTeamManage; });


// In MultiSelection mode a click toggles one row and leaves the others chosen. The current row is
// separate from the selection: the move buttons act on the former, the rotation is read from the
// latter.
QListWidget* pickList(const QString& name, QWidget* parent) {
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    l->setSelectionMode(QAbstractItemView::MultiSelection);
    return l;
}

platform::Connection& db() {
    return host::sessionConnection();
}

} // namespace

tbmClassTeamManage::tbmClassTeamManage(QWidget* parent) : host::SettingsFormFrame(parent) {
    setObjectName(QStringLiteral("tbmClassTeamManage"));
    QWidget* pane = FraContainer();
    // Code: letters, digits and the point; names refuse the characters that break texts.
    EdtCode = host::patternEdit(QStringLiteral("EdtCode"), QStringLiteral("[A-Za-z0-9.]{0,2}"), 2, pane);
    EdtName = host::patternEdit(QStringLiteral("EdtName"), host::freeTextPattern(), 20, pane);
    EdtPeriod = host::numberEdit(QStringLiteral("EdtPeriod"), 3, 0, pane);
    LstClass = pickList(QStringLiteral("LstClass"), pane);
    LstTimeUseless = pickList(QStringLiteral("LstTimeUseless"), pane);
    CmbRestDayType = new QComboBox(pane);
    CmbRestDayType->setObjectName(QStringLiteral("CmbRestDayType"));
    CmdUP = new QPushButton(QStringLiteral("上移"), pane);
    CmdUP->setObjectName(QStringLiteral("CmdUP"));
    CmdDown = new QPushButton(QStringLiteral("下移"), pane);
    CmdDown->setObjectName(QStringLiteral("CmdDown"));

    auto* g = new QGridLayout();
    g->addWidget(new QLabel(QStringLiteral("班组编码"), pane), 0, 0);
    g->addWidget(EdtCode, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("班组名称"), pane), 1, 0);
    g->addWidget(EdtName, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("默认班次"), pane), 2, 0, Qt::AlignTop);
    g->addWidget(LstClass, 2, 1);
    auto* moves = new QVBoxLayout();
    moves->addWidget(CmdUP);
    moves->addWidget(CmdDown);
    moves->addStretch(1);
    g->addLayout(moves, 2, 2);
    g->addWidget(new QLabel(QStringLiteral("轮换周期"), pane), 3, 0);
    auto* cycle = new QHBoxLayout();
    cycle->addWidget(EdtPeriod);
    cycle->addWidget(new QLabel(QStringLiteral("天"), pane));
    cycle->addStretch(1);
    g->addLayout(cycle, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("休息日类别"), pane), 4, 0);
    g->addWidget(CmbRestDayType, 4, 1);
    g->addWidget(new QLabel(QStringLiteral("扣除时间"), pane), 5, 0, Qt::AlignTop);
    g->addWidget(LstTimeUseless, 5, 1);
    // Relies on the frame having given the pane a QVBoxLayout already; the cast does not check it.
    auto* v = static_cast<QVBoxLayout*>(pane->layout());
    v->setContentsMargins(12, 12, 12, 12);
    v->addLayout(g);
    v->addStretch(1);

    // Both signals are needed. The cycle field depends on how many rows are selected and the move
    // buttons on which row is current, and either can change without the other.
    connect(LstClass, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_filling)
            LstClass_Click();
    });
    connect(LstClass, &QListWidget::currentRowChanged, this, [this] {
        if (!m_filling)
            LstClass_Click();
    });
    connect(CmdUP, &QPushButton::clicked, this, [this] { CmdUP_Click(); });
    connect(CmdDown, &QPushButton::clicked, this, [this] { CmdDown_Click(); });

    IntOpt = 0;
    intNodeIndex = 0;
    host::SettingsFrameSetup s;
    s.caption = QStringLiteral("班组");
    s.treeName = QStringLiteral("TvwTeam");
    s.spacedModifyHotKey = true;
    s.unloadRights = {kRightOpen, kRightModify, kRightAdd, kRightDelete};
    // The frame is loaded with the tree's name before Tree() is first used below, and the commands
    // are bound before any team is shown.
    LoadSettingsFrame(s);
    InitCommands();
    connect(Tree(), &platform::KeyedTree::NodeClick, this, [this](int i) { NodeClick(i); });
    FillTeamTree();
    int first = 2;
    ReloadTeamScreen(first);
    host::CenterForm(this);
    host::SetFormHelpContext(this);
    // ReloadTeamScreen has just shown the first team if there is one. This puts the form back on
    // the root, with an empty editor and only Add and Refresh offered.
    NodeClick(1);
    Tree()->SelectNode(1);
}

tbmClassTeamManage::~tbmClassTeamManage() = default;

// Team keys are the letter r followed by the code, so r01 gives 01 and the root gives an empty
// text.
QString tbmClassTeamManage::nodeCode(int index) const {
    return Tree()->NodeKey(index).trimmed().mid(1);
}

// Walks the rows from top to bottom because their order on screen is the rotation order;
// selectedItems() promises no such order. The result holds shift names, not codes.
QStringList tbmClassTeamManage::SelectedShifts() const {
    QStringList out;
    for (int i = 0; i < LstClass->count(); ++i)
        if (LstClass->item(i)->isSelected())
            out << LstClass->item(i)->text().trimmed();
    return out;
}

int tbmClassTeamManage::CountSelectedShifts() const {
    return static_cast<int>(SelectedShifts().size());
}

void tbmClassTeamManage::FillTeamTree() {
    platform::KeyedTree* t = Tree();
    t->ClearNodes();
    // The root has to be added first: the rest of the form takes index 1 for the root and anything
    // above it for a team. It is also there when the query fails.
    t->AddNode(QString(), QStringLiteral("r"), QStringLiteral("班组"));
    try {
        const platform::Recordset rs =
            db().query(QStringLiteral("select cCode, vName from hr_tm_DutyClass order by cCode"));
        for (int i = 0; i < rs.RecordCount(); ++i) {
            const QString code = rs.at(i, 0).toString().trimmed();
            t->AddNode(QStringLiteral("r"), QStringLiteral("r") + code,
                       QStringLiteral("(%1)%2").arg(code, rs.at(i, 1).toString().trimmed()));
        }
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("创建分类树的过程中出现错误")));
    }
    t->AssignStandardImages();
    t->expandAll();
}

void tbmClassTeamManage::FillDefaultDutyList() {
    // Clearing the list changes its selection and current row, which would otherwise run
    // LstClass_Click halfway through the refill. The rows come back in code order with nothing
    // selected, so a rotation shown before is lost until ShowTeamDetail applies it again.
    m_filling = true;
    try {
        LstClass->clear();
        const platform::Recordset rs = db().query(
            QStringLiteral("select vDutyName from hr_tm_DutyBasic where bTimeType = 0 order by cDutyCode"));
        for (int i = 0; i < rs.RecordCount(); ++i)
            LstClass->addItem(rs.at(i, 0).toString().trimmed());
        if (rs.isEmpty())
            ShowInfo(QStringLiteral("没有班次可以显示！"));
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("显示班组的过程中出现错误，请重试！")));
    }
    // Placed after the catch so that a database error also ends the filling state; left set, it
    // would silence the list for good.
    m_filling = false;
}

void tbmClassTeamManage::FillTimeUselessList() {
    m_filling = true;
    try {
        LstTimeUseless->clear();
        const platform::Recordset rs =
            db().query(QStringLiteral("select cCode, cName from hr_tm_timeuseless order by cCode"));
        for (int i = 0; i < rs.RecordCount(); ++i) {
            auto* item = new QListWidgetItem(rs.at(i, 1).toString().trimmed(), LstTimeUseless);
            // The row shows the name and carries the code, which ShowTeamDetail compares with the
            // team's segments.
            item->setData(Qt::UserRole, rs.at(i, 0).toString().trimmed());
        }
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("显示班组的过程中出现错误，请重试！")));
    }
    m_filling = false;
}

void tbmClassTeamManage::FillRestDayTypeCombo() {
    try {
        const platform::Recordset rs =
            db().query(QStringLiteral("select vName, cCode from hr_tm_RestType order by cCode"));
        // An empty table leaves the combo's present entries alone, since the clear comes after
        // this test.
        if (rs.isEmpty())
            return;
        CmbRestDayType->clear();
        for (int i = 0; i < rs.RecordCount(); ++i)
            CmbRestDayType->addItem(rs.at(i, 0).toString().trimmed(), rs.at(i, 1).toString().trimmed());
        CmbRestDayType->setCurrentIndex(0);
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("初始化休息日信息出现错误，请重试！")));
    }
}

// Applies IntOpt to the controls, so the mode must be set before the call. The code can be typed
// only while adding; for an existing team it stays fixed.
void tbmClassTeamManage::SetTeamEditorState() {
    const bool editing = IntOpt == 1 || IntOpt == 2;
    EdtCode->setEnabled(IntOpt == 1);
    for (QWidget* w : {static_cast<QWidget*>(EdtName), static_cast<QWidget*>(LstClass),
                       static_cast<QWidget*>(LstTimeUseless), static_cast<QWidget*>(CmbRestDayType)})
        w->setEnabled(editing);
    // The cycle and the move buttons depend on the list as well as on the mode. They start
    // disabled here, and LstClass_Click or ModifyTeam enables them afterwards.
    EdtPeriod->setEnabled(false);
    CmdUP->setEnabled(false);
    CmdDown->setEnabled(false);
}

void tbmClassTeamManage::ClearTeamEditor() {
    m_filling = true;
    EdtCode->clear();
    EdtName->clear();
    EdtPeriod->clear();
    LstClass->clearSelection();
    // NoUpdate moves the current row without touching the selection.
    LstClass->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
    LstTimeUseless->clearSelection();
    m_filling = false;
    // With m_filling set, LstClass_Click did not run, so the buttons are switched off by hand.
    CmdUP->setEnabled(false);
    CmdDown->setEnabled(false);
    CmbRestDayType->setCurrentIndex(CmbRestDayType->count() > 0 ? 0 : -1);
}

// The root, a team that no longer exists and a failed read all return before any field is written.
// Callers that must not leave old values on screen therefore clear the editor first.
void tbmClassTeamManage::ShowTeamDetail(int index) {
    if (index <= 1)
        return;
    try {
        const std::optional<ClassTeam> team = LoadClassTeam(db(), nodeCode(index));
        if (!team)
            return;
        // The team stores shift codes while the list shows names, so this map links the two. It
        // covers shift classes of every time type, but a rotation entry that has no row in the
        // list is passed over.
        QHash<QString, QString> shiftNames;
        const platform::Recordset rs =
            db().query(QStringLiteral("select cDutyCode, vDutyName from hr_tm_DutyBasic"));
        for (int i = 0; i < rs.RecordCount(); ++i)
            shiftNames.insert(rs.at(i, 0).toString().trimmed(), rs.at(i, 1).toString().trimmed());

        m_filling = true;
        LstClass->clearSelection();
        LstTimeUseless->clearSelection();
        EdtCode->setText(team->code);
        EdtName->setText(team->name);
        // The rotation comes first, in its order; the other shift classes keep theirs below it.
        std::vector<QListWidgetItem*> rotation;
        int position = 0;
        for (const QString& code : team->rotation) {
            const QString name = shiftNames.value(code);
            // Searching from position skips the rows already placed. With rows A, B, C, D and the
            // rotation C, A, C moves to row 0, giving C, A, B, D, then A is found at row 1 and
            // stays there. The result is C, A, B, D with two rows placed.
            for (int i = position; i < LstClass->count(); ++i) {
                if (LstClass->item(i)->text().trimmed() == name) {
                    // takeItem hands over ownership and insertItem gives it back, so the pointer
                    // kept in rotation stays valid.
                    QListWidgetItem* item = LstClass->takeItem(i);
                    LstClass->insertItem(position++, item);
                    rotation.push_back(item);
                    break;
                }
            }
        }
        // An item loses its selected state when it is taken out of the list, so the selection is
        // applied once all moves are done.
        for (QListWidgetItem* item : rotation)
            item->setSelected(true);
        // Written while m_filling is set; otherwise LstClass_Click would blank the cycle of a team
        // with fewer than two shifts.
        EdtPeriod->setText(QString::number(team->cycle));
        for (int i = 0; i < LstTimeUseless->count(); ++i) {
            QListWidgetItem* item = LstTimeUseless->item(i);
            if (team->segments.contains(item->data(Qt::UserRole).toString()))
                item->setSelected(true);
        }
        CmbRestDayType->setCurrentIndex(-1);
        // findData returns -1 for an unknown rest type, which leaves the combo without a choice
        // instead of showing a wrong one.
        CmbRestDayType->setCurrentIndex(CmbRestDayType->findData(team->restType));
        m_filling = false;
    } catch (const platform::DbError& e) {
        m_filling = false;
        ShowInfo(host::clerkFailureText(e, QStringLiteral("显示详细内容的过程中发生错误，请重试！")));
    }
}

// Returns to browsing, reloads the three lists and shows the team at index. The argument is also a
// result: it comes back clamped to the nodes present, so 9 in a tree of 5 becomes 5, and 1 when
// there are no teams.
void tbmClassTeamManage::ReloadTeamScreen(int& index) {
    IntOpt = 0;
    intNodeIndex = index;
    FillDefaultDutyList();
    FillTimeUselessList();
    FillRestDayTypeCombo();
    SetTeamEditorState();
    if (Tree()->NodeCount() <= 1) {
        index = 1;
    } else {
        index = std::clamp(index, 1, Tree()->NodeCount());
        Tree()->SelectNode(index);
        // Cleared first because ShowTeamDetail writes nothing for the root or a missing team.
        ClearTeamEditor();
        ShowTeamDetail(index);
    }
    intNodeIndex = index;
    setEditButtons(index > 1 ? QStringList{"Modify", "Delete", "Refresh"} : QStringList{"Add", "Refresh"});
}

void tbmClassTeamManage::NodeClick(int index) {
    // An edit belongs to the node it began on, so a click elsewhere puts the tree selection back
    // and leaves intNodeIndex as it was. Saving and cancelling both depend on that index.
    if (IntOpt == 1 || IntOpt == 2) {
        Tree()->SelectNode(intNodeIndex);
    } else if (index >= 1 && index <= Tree()->NodeCount()) {
        intNodeIndex = index;
        Tree()->SelectNode(index);
        if (index == 1) {
            ClearTeamEditor();
            setEditButtons({"Add", "Refresh"});
        } else {
            ShowTeamDetail(index);
            setEditButtons({"Modify", "Delete", "Refresh"});
        }
    }
    SetTeamEditorState();
}

void tbmClassTeamManage::LstClass_Click() {
    const bool editing = IntOpt == 1 || IntOpt == 2;
    const int current = LstClass->currentRow();
    if (editing) {
        // On the first of four rows only down is possible, on the last only up; with no current
        // row (-1) both stay off.
        CmdUP->setEnabled(current > 0);
        CmdDown->setEnabled(current >= 0 && current < LstClass->count() - 1);
    }
    // A cycle needs at least two shifts to rotate between. Below that the field is emptied as well
    // as disabled, so no old number reaches a save.
    if (CountSelectedShifts() >= 2) {
        if (editing)
            EdtPeriod->setEnabled(true);
    } else {
        EdtPeriod->clear();
        EdtPeriod->setEnabled(false);
    }
}

void tbmClassTeamManage::moveCurrentShift(int by) {
    const int from = LstClass->currentRow();
    const int to = from + by;
    if (from < 0 || to < 0 || to >= LstClass->count())
        return;
    // The rotation keeps every chosen shift class: a move changes the order, not the choice.
    m_filling = true;
    std::vector<QListWidgetItem*> selected;
    for (int i = 0; i < LstClass->count(); ++i)
        if (LstClass->item(i)->isSelected())
            selected.push_back(LstClass->item(i));
    // The target is the row's final position, so the same insert serves both directions: moving B
    // down in A, B, C, D takes out row 1 and inserts at row 2, giving A, C, B, D.
    QListWidgetItem* moved = LstClass->takeItem(from);
    LstClass->insertItem(to, moved);
    LstClass->clearSelection();
    // The chosen items were noted before the take, since the moved one loses its selection there.
    // Their pointers remain good because no item is deleted.
    for (QListWidgetItem* item : selected)
        item->setSelected(true);
    LstClass->setCurrentItem(moved, QItemSelectionModel::NoUpdate);
    m_filling = false;
    // The signals were suppressed during the move, so the buttons are brought in line with the new
    // row here.
    LstClass_Click();
}

void tbmClassTeamManage::CmdUP_Click() {
    moveCurrentShift(-1);
}

void tbmClassTeamManage::CmdDown_Click() {
    moveCurrentShift(1);
}

void tbmClassTeamManage::AddTeam() {
    // Remembered so that CancelTeamEdit can return to this node.
    intNodeIndex = std::max(1, Tree()->SelectedIndex());
    IntOpt = 1;
    FillDefaultDutyList();
    FillTimeUselessList();
    FillRestDayTypeCombo();
    SetTeamEditorState();
    setEditButtons({"Save", "Cancel"});
    // Comes after SetTeamEditorState, because a disabled field cannot take the focus.
    EdtCode->setFocus();
}

void tbmClassTeamManage::ModifyTeam() {
    intNodeIndex = std::max(1, Tree()->SelectedIndex());
    IntOpt = 2;
    SetTeamEditorState();
    // Must follow SetTeamEditorState, which has just disabled the cycle. No list signal fires on
    // entering the edit, so a team that already has two or more shifts needs this check.
    if (CountSelectedShifts() > 1)
        EdtPeriod->setEnabled(true);
    setEditButtons({"Save", "Cancel"});
    EdtName->setFocus();
}

// Gathers the form into a TeamInput and leaves the checking and writing to SaveClassTeam. Returns
// false when that refuses or fails, and true when the edit has ended or none was running.
bool tbmClassTeamManage::SaveTeam() {
    if (IntOpt != 1 && IntOpt != 2)
        return true;
    TeamInput in;
    in.editMode = IntOpt;
    in.code = EdtCode->text();
    in.name = EdtName->text();
    in.shiftNames = SelectedShifts();
    in.cycleText = EdtPeriod->text();
    for (int i = 0; i < LstTimeUseless->count(); ++i)
        if (LstTimeUseless->item(i)->isSelected())
            in.segmentNames << LstTimeUseless->item(i)->text().trimmed();
    in.restTypeName = CmbRestDayType->currentIndex() < 0 ? QString() : CmbRestDayType->currentText();
    // The whole node key is passed, including its leading r, unlike nodeCode.
    in.teamKey = Tree()->NodeKey(intNodeIndex);
    TeamRefusal refusal;
    const TeamSaveResult result = SaveClassTeam(in, &refusal);
    if (result == TeamSaveResult::Refused || result == TeamSaveResult::Failed) {
        switch (refusal.focus) {
        case TeamFocus::EdtCode:
            EdtCode->setFocus();
            break;
        case TeamFocus::EdtName:
            EdtName->setFocus();
            break;
        case TeamFocus::EdtPeriod:
            EdtPeriod->setFocus();
            break;
        case TeamFocus::LstClass:
            LstClass->setFocus();
            break;
        case TeamFocus::LstTimeUseless:
            LstTimeUseless->setFocus();
            break;
        case TeamFocus::None:
            break;
        }
        // IntOpt is left unchanged, so the edit goes on with everything typed still in place and
        // the focus on the field named by the refusal.
        return false;
    }
    if (in.shiftNames.size() == 1)
        EdtPeriod->setText(QStringLiteral("0"));
    // The mode is needed below to choose the node, but IntOpt must be 0 before the controls are
    // refreshed.
    const int mode = IntOpt;
    IntOpt = 0;
    FillTeamTree();
    QStringList buttons{"Add", "Refresh"};
    if (result == TeamSaveResult::Gone) {
        intNodeIndex = 1;
    } else if (mode == 2) {
        // The rebuilt tree may hold the team at another index, so it is looked up again by its
        // saved name, ignoring case. Node 1 stands for not found, which is why the search starts
        // at 2.
        intNodeIndex = 1;
        const QString name = in.name.trimmed();
        for (int i = 2; i <= Tree()->NodeCount(); ++i)
            if (Tree()->NodeText(i).mid(4).compare(name, Qt::CaseInsensitive) == 0)
                intNodeIndex = i;
        if (intNodeIndex == 1)
            ShowInfo(QStringLiteral("该班组已经被删除！"));
        else
            buttons = QStringList{"Modify", "Delete", "Refresh"};
    }
    setEditButtons(buttons);
    SetTeamEditorState();
    ClearTeamEditor();
    // Another user may have removed teams meanwhile, so the remembered index is limited to the
    // nodes of the new tree.
    intNodeIndex = std::clamp(intNodeIndex, 1, std::max(1, Tree()->NodeCount()));
    Tree()->SelectNode(intNodeIndex);
    ShowTeamDetail(intNodeIndex);
    Tree()->setFocus();
    return true;
}

// Drops the typed values by reloading the team from the database, which also restores the stored
// rotation order. After a modify it first checks that the team still exists, because
// ShowTeamDetail says nothing about a missing one.
void tbmClassTeamManage::CancelTeamEdit() {
    const int mode = IntOpt;
    setEditButtons(mode == 2 ? QStringList{"Modify", "Delete", "Refresh"} : QStringList{"Add", "Refresh"});
    IntOpt = 0;
    SetTeamEditorState();
    ClearTeamEditor();
    Tree()->SelectNode(intNodeIndex);
    bool gone = false;
    if (mode == 2 && intNodeIndex > 1) {
        try {
            gone = !LoadClassTeam(db(), nodeCode(intNodeIndex));
        } catch (const platform::DbError& e) {
            // Unread is not "deleted": the edit has ended, the team stays selected.
            ShowInfo(host::clerkFailureText(e, QStringLiteral("放弃按钮的响应过程中发生错误，请重试！")));
            Tree()->setFocus();
            return;
        }
    }
    ShowTeamDetail(intNodeIndex);
    if (gone) {
        ShowInfo(QStringLiteral("该班组已经被删除！"));
        // The tree is rebuilt only when the team has gone; otherwise its nodes still match and the
        // selection can stay.
        FillTeamTree();
        intNodeIndex = 1;
        Tree()->SelectNode(1);
        setEditButtons({"Add", "Refresh"});
    }
    Tree()->setFocus();
}

void tbmClassTeamManage::DeleteTeam() {
    if (host::ShowMsg(QStringLiteral("确定要删除选定的班组内容吗？"), 292, host::AppTitle()) ==
        platform::MsgNo) {
        Tree()->setFocus();
        return;
    }
    IntOpt = 3;
    const QString refusal = DeleteClassTeam(nodeCode(intNodeIndex));
    IntOpt = 0;
    // A non-empty text is the reason the team was not deleted. The tree, selection and editor then
    // remain as they were.
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        return;
    }
    FillTeamTree();
    // Moves to the node before the deleted one: after deleting node 5 it shows node 4, and after
    // deleting node 2 it lands on the root.
    NodeClick(std::max(1, intNodeIndex - 1));
    Tree()->setFocus();
}

void tbmClassTeamManage::RefreshTeams() {
    int index = intNodeIndex;
    ReloadTeamScreen(index);
    Tree()->setFocus();
}

void tbmClassTeamManage::InitCommands() {
    // The right of the edit goes back only when the edit has ended.
    auto endEdit = [this](bool save) {
        // Read before the call, because both SaveTeam and CancelTeamEdit set IntOpt to 0 when they
        // finish. A refused save leaves it at 1 or 2, and then neither right is given back.
        const int mode = IntOpt;
        if (save)
            SaveTeam();
        else
            CancelTeamEdit();
        if (IntOpt == 0 && mode == 1)
            host::CheckRight(kRightAdd, 0);
        if (IntOpt == 0 && mode == 2)
            host::CheckRight(kRightModify, 0);
    };
    // Add and Modify only open an edit that ends later, in Save or Cancel, so endEdit handles
    // their rights. Delete completes within its own handler and needs no branch there.
    commands()
        .hold(QStringLiteral("Add"), kRightAdd, [this] { AddTeam(); })
        .hold(QStringLiteral("Modify"), kRightModify, [this] { ModifyTeam(); })
        .once(QStringLiteral("Delete"), kRightDelete, [this] { DeleteTeam(); })
        .add(QStringLiteral("Cancel"), [endEdit] { endEdit(false); })
        .add(QStringLiteral("Save"), [endEdit] { endEdit(true); })
        .add(QStringLiteral("Refresh"), [this] { RefreshTeams(); });
}

} // namespace korva::shifts
