/*
 * Lists the deduction segments of hr_tm_timeuseless under a root node and lets a clerk add, modify
 * or delete one. A tree key is "rt" plus the segment's code, so the bare "rt" is the root and
 * nodeCode only has to cut two characters. IntOpt holds the mode: 0 browsing, 1 adding, 2
 * modifying; while it is not 0 NodeClick keeps the selection on intNodeIndex. SaveSegment and
 * DeleteSegment answer with an empty text on success and a message otherwise. After a success
 * InitStartState resets the mode, reads the list again and selects a node, as the order of the
 * list can have changed.
 */
#include "tbmTimeUseless.h"
#include "host/ClerkWrite.h"
#include "Segments.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Rights.h"
#include "platform/controls/KeyedTree.h"
#include "platform/controls/TimePicker.h"
#include "platform/data/DbError.h"
#include "platform/services/MessageBox.h"
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

using korva::host::ShowInfo;

namespace korva::units_rules {

namespace {

const QString kTimeUselessRightAdd = QStringLiteral("TM011002");
const QString kTimeUselessRightModify = QStringLiteral("TM011003");
const QString kTimeUselessRightDelete = QStringLiteral("TM011004");

const host::FormRegistrar registrarTimeUseless(QStringLiteral("tbmTimeUseless"), QStringLiteral("扣除时间"),
                                    [] { return new tbmTimeUseless; });

} // namespace

tbmTimeUseless::tbmTimeUseless(QWidget* parent) : host::SettingsFormFrame(parent) {
    setObjectName(QStringLiteral("tbmTimeUseless"));
    QWidget* pane = FraContainer();
    EdtName = new QLineEdit(pane);
    EdtName->setObjectName(QStringLiteral("EdtName"));
    EdtName->setMaxLength(40);
    EdtName->setValidator(host::freeTextValidator(EdtName));
    DTPTimeStart = new platform::TimePicker(pane);
    DTPTimeStart->setObjectName(QStringLiteral("DTPTimeStart"));
    DTPTimeEnd = new platform::TimePicker(pane);
    DTPTimeEnd->setObjectName(QStringLiteral("DTPTimeEnd"));
    // The format ends in fixed zeros, so both pickers show the seconds as 00.
    for (platform::TimePicker* p : {DTPTimeStart, DTPTimeEnd})
        p->setDisplayFormat(QStringLiteral("HH:mm:00"));
    EdtTimeDel = host::numberEdit(QStringLiteral("EdtTimeDel"), 2, 2, pane);
    auto* g = new QGridLayout();
    g->addWidget(new QLabel(QStringLiteral("扣除时间名称"), pane), 0, 0);
    g->addWidget(EdtName, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("开始扣除时间"), pane), 1, 0);
    g->addWidget(DTPTimeStart, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("截止扣除时间"), pane), 2, 0);
    g->addWidget(DTPTimeEnd, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("扣除时间"), pane), 3, 0);
    g->addWidget(EdtTimeDel, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("小时"), pane), 3, 2);
    auto* v = static_cast<QVBoxLayout*>(pane->layout());
    v->setContentsMargins(12, 12, 12, 12);
    v->addLayout(g);
    v->addStretch(1);

    IntOpt = 0;
    host::SettingsFrameSetup s;
    s.caption = QStringLiteral("扣除时间");
    s.unloadRights = {QStringLiteral("TM011001"), kTimeUselessRightAdd, kTimeUselessRightModify};
    LoadSettingsFrame(s);
    InitCommands();
    host::SetFormHelpContext(this);
    connect(Tree(), &platform::KeyedTree::NodeClick, this, [this](int i) { NodeClick(i); });
    InitStartState(1);
    host::CenterForm(this);
}

tbmTimeUseless::~tbmTimeUseless() = default;

// "rt05" gives "05". On the root the result is empty, which is what a new segment starts with,
// since Add is offered there.
QString tbmTimeUseless::nodeCode() const {
    return Tree()->NodeKey(intNodeIndex).trimmed().mid(2);
}

void tbmTimeUseless::BuildTimeUselessTree() {
    platform::KeyedTree* t = Tree();
    t->hide();
    t->ClearNodes();
    t->AddNode(QString(), QStringLiteral("rt"), QStringLiteral("扣除时间"));
    // The root is added before the query. If the read fails, the tree still has one node, and the
    // clamp in InitStartState keeps a valid upper bound of at least 1.
    try {
        // The code is the second sort key, so segments with the same begin time keep a fixed
        // order.
        const platform::Recordset rs = host::sessionConnection().query(
            QStringLiteral("SELECT cCode, cName FROM hr_tm_timeuseless ORDER BY dTimeBegin, cCode"));
        for (int i = 0; i < rs.RecordCount(); ++i)
            t->AddNode(QStringLiteral("rt"), QStringLiteral("rt") + rs.at(i, 0).toString().trimmed(),
                       rs.at(i, 1).toString().trimmed());
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("创建分类树的过程中出现错误")));
    }
    t->AssignStandardImages();
    t->expandAll();
    t->show();
}

// A preferred key wins over the index, because a segment can stand at another place after the list
// is read again. IntOpt must be 0 before NodeClick is called, or the target would be ignored.
void tbmTimeUseless::InitStartState(int index, const QString& preferKey) {
    intNodeIndex = index;
    IntOpt = 0;
    BuildTimeUselessTree();
    // An index of 0 stands for no such node, for instance when another clerk has deleted the
    // segment; the plain index is used then.
    int target = preferKey.isEmpty() ? 0 : Tree()->NodeIndex(preferKey);
    if (target == 0) {
        // The list can have become shorter. With index 5 and four nodes left the clerk is told,
        // and node 4 is selected.
        if (index > Tree()->NodeCount())
            ShowInfo(QStringLiteral("初始化启动状态的过程中发生错误，请重试！"));
        target = std::clamp(index, 1, Tree()->NodeCount());
    }
    NodeClick(target);
}

void tbmTimeUseless::setEditorEnabled(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(EdtName), static_cast<QWidget*>(DTPTimeStart),
                       static_cast<QWidget*>(DTPTimeEnd), static_cast<QWidget*>(EdtTimeDel)})
        w->setEnabled(on);
}

void tbmTimeUseless::NodeClick(int index) {
    // A click elsewhere during an edit puts the selection back, so nodeCode still names the
    // segment being edited when it is saved.
    if (IntOpt == 1 || IntOpt == 2) {
        Tree()->SelectNode(intNodeIndex);
        return;
    }
    if (index < 1 || index > Tree()->NodeCount())
        return;
    intNodeIndex = index;
    Tree()->SelectNode(index);
    const QString key = Tree()->NodeKey(index).trimmed();
    // The root offers Add and a segment offers Modify and Delete. The fields cleared here are also
    // the blank form of a new segment, as startEdit clears nothing itself.
    if (key.size() == 2) {
        setEditButtons({"Add", "Refresh"});
        EdtName->clear();
        EdtTimeDel->clear();
        DTPTimeStart->setValue(QTime(0, 0));
        DTPTimeEnd->setValue(QTime(0, 0));
    } else {
        setEditButtons({"Modify", "Delete", "Refresh"});
        ShowTimeUseless(key);
    }
    setEditorEnabled(false);
}

void tbmTimeUseless::ShowTimeUseless(const QString& key) {
    try {
        const platform::Recordset rs = host::sessionConnection().query(
            QStringLiteral("SELECT cCode, cName, dTimeBegin, dTimeEnd, dTimeDel FROM hr_tm_timeuseless WHERE cCode = ?"),
            {key.mid(2).trimmed()});
        if (rs.isEmpty())
            return;
        EdtName->setText(rs.text("cName"));
        // The time is parsed from text such as "08:30:00"; text of another shape would give an
        // invalid QTime.
        DTPTimeStart->setValue(QTime::fromString(rs.text("dTimeBegin"), QStringLiteral("HH:mm:ss")));
        DTPTimeEnd->setValue(QTime::fromString(rs.text("dTimeEnd"), QStringLiteral("HH:mm:ss")));
        EdtTimeDel->setText(QString::number(rs.number("dTimeDel"), 'f', 2));
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("显示节点内容的过程发生错误")));
    }
}

// Serves both adding (1) and modifying (2). The mode is set first, and from then on NodeClick
// holds the selection until CancelEdit or a successful save sets it back to 0.
void tbmTimeUseless::startEdit(int mode) {
    IntOpt = mode;
    setEditButtons({"Save", "Cancel"});
    setEditorEnabled(true);
    EdtName->setFocus();
}

// Clearing IntOpt first lets NodeClick run in full: it reloads the stored segment, or blanks the
// fields on the root, and disables the editor.
void tbmTimeUseless::CancelEdit() {
    IntOpt = 0;
    NodeClick(intNodeIndex);
    Tree()->setFocus();
}

// Returns true when nothing is being edited, so leaving the screen is not held up. A refusal
// returns false with IntOpt unchanged and the input still in the fields.
bool tbmTimeUseless::SaveTimeUseless() {
    if (IntOpt != 1 && IntOpt != 2)
        return true;
    // The focus moves before the values are read, so a field the clerk was still typing in has
    // already lost it.
    EdtTimeDel->setFocus();
    Segment seg{nodeCode(), EdtName->text(), DTPTimeStart->Value(), DTPTimeEnd->Value(), EdtTimeDel->text()};
    SegmentFocus focus = SegmentFocus::None;
    // The third argument tells SaveSegment whether this is a new segment. An empty answer means
    // stored; otherwise focus names the field to return to, and anything other than the name or
    // the end time leads to the hours.
    const QString refusal = SaveSegment(host::sessionConnection(), seg, IntOpt == 1, &focus);
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        if (focus == SegmentFocus::Name) {
            // The name stays for correction, selected so typing replaces it.
            EdtName->setFocus();
            EdtName->selectAll();
        } else if (focus == SegmentFocus::End) {
            DTPTimeEnd->setFocus();
        } else {
            EdtTimeDel->setFocus();
        }
        return false;
    }
    // The saved segment is shown again by its key, wherever its begin time put it.
    InitStartState(intNodeIndex, QStringLiteral("rt") + seg.code);
    return true;
}

void tbmTimeUseless::DeleteTimeUseless() {
    if (host::ShowMsg(QStringLiteral("确定要删除选定的扣除时间吗？"), 292, host::AppTitle()) == platform::MsgNo) {
        Tree()->setFocus();
        return;
    }
    const QString refusal = DeleteSegment(host::sessionConnection(), nodeCode());
    if (refusal.isEmpty()) {
        // The deleted node no longer exists, so the screen returns to the root. After a refusal
        // the same node is loaded again instead.
        InitStartState(1);
    } else {
        ShowInfo(refusal);
        NodeClick(intNodeIndex);
    }
    Tree()->setFocus();
}

void tbmTimeUseless::InitCommands() {
    // A segment a team uses is neither modified nor deleted; asked before the right.
    auto notInUse = [this](const QString& message) {
        // The inner lambda runs long after notInUse has returned, so it keeps its own copy of the
        // message. It returns true only when the segment was read and is not in use; a failed read
        // is reported and also stops the command.
        return [this, message] {
            try {
                if (!SegmentInUse(host::sessionConnection(), nodeCode()))
                    return true;
                ShowInfo(message);
            } catch (const platform::DbError& e) {
                ShowInfo(host::clerkFailureText(e, QStringLiteral("删除的响应过程中有错误出现,请重试")));
            }
            return false;
        };
    };
    auto endEdit = [this](bool save) {
        // The mode is noted before saving or cancelling, because both can set IntOpt to 0, and
        // then it could no longer be told whether the right of Add or that of Modify was in use.
        const int mode = IntOpt;
        if (save)
            SaveTimeUseless();
        else
            CancelEdit();
        // After a refused save IntOpt is not 0, the edit goes on and the right is left alone.
        if (IntOpt == 0)
            host::CheckRight(mode == 1 ? kTimeUselessRightAdd : kTimeUselessRightModify, 0);
    };
    commands()
        .hold(QStringLiteral("Add"), kTimeUselessRightAdd, [this] { startEdit(1); })
        .hold(QStringLiteral("Modify"), kTimeUselessRightModify, [this] { startEdit(2); })
        .guard(QStringLiteral("Modify"), notInUse(QStringLiteral("该扣除时间已经被班组引用不能修改")))
        .once(QStringLiteral("Delete"), kTimeUselessRightDelete, [this] { DeleteTimeUseless(); })
        .guard(QStringLiteral("Delete"), notInUse(QStringLiteral("该扣除时间已经被班组引用不能删除")))
        .add(QStringLiteral("Cancel"), [endEdit] { endEdit(false); })
        .add(QStringLiteral("Save"), [endEdit] { endEdit(true); })
        .add(QStringLiteral("Refresh"), [this] {
            // The current key is passed along, so the same segment stays selected even if its
            // position in the list has changed.
            InitStartState(intNodeIndex, Tree()->NodeKey(intNodeIndex));
            Tree()->setFocus();
        });
}

} // namespace korva::units_rules
