/*
 * Maintains the attendance categories: a tree of kinds and their categories on one side, an editor
 * for the selected node on the other. NodeClick is the centre: it loads the node at intNodeIndex
 * into the editor, locks the fields and offers the buttons that fit. IntOpt holds the state, 0 for
 * viewing, 1 for adding, 2 for modifying and 3 during a delete, and NodeClick refuses to leave a
 * node in states 1 and 2. SaveCategory collects the widgets into a CategoryEdit for the store
 * functions, then InitStartState rebuilds the tree and shows the saved category again. Formula
 * edits stay in members until that save.
 */
#include "tbmTimeTypeMaintain.h"
#include "host/ClerkWrite.h"
#include "CategoryStore.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Rights.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/FormulaDesigner.h"
#include "platform/controls/KeyedTree.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/FormulaEngine.h"
#include "platform/services/MessageBox.h"
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using korva::host::ShowInfo;
using korva::platform::DbError;

namespace korva::categories {

namespace {

const QString kRightAdd = QStringLiteral("TM010102");
const QString kRightModify = QStringLiteral("TM010103");
const QString kRightDelete = QStringLiteral("TM010104");

const host::FormRegistrar registrarTimeTypeMaintain(QStringLiteral("tbmTimeTypeMaintain"), QStringLiteral("考勤类别"),
                                    [] { return new tbmTimeTypeMaintain; });

// What the name and caption boxes refuse, typed or pasted.
QValidator* textValidator(QObject* parent) {
    // The class is negated, so it lists what is refused. The ASCII ranges cover space and
    // punctuation but leave out 0x5F: "a_b" passes while "a b" and "a-b" do not. The star lets an
    // empty box through. The expression is static, so it is compiled once and shared by the
    // validators.
    static const QRegularExpression re(QStringLiteral(
        "[^\\x20-\\x2F\\x3A-\\x40\\x5B-\\x5E\\x60\\x7B-\\x7E"
        "\\x{00B7}\\x{2018}\\x{2019}\\x{201C}\\x{201D}\\x{3001}\\x{3002}\\x{3009}\\x{FE3F}\\x{FF05}\\x{FF07}"
        "\\x{FF0A}\\x{FF0B}\\x{FF0C}\\x{FF0E}\\x{FF0F}\\x{FF1A}\\x{FF1B}\\x{FF1C}\\x{FF1E}\\x{FF1F}\\x{FF3B}"
        "\\x{FF3C}\\x{FF3D}\\x{FF5B}\\x{FF5D}\\x{FF02}]*"));
    return new QRegularExpressionValidator(re, parent);
}

QLineEdit* box(const QString& name, int maxLength, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    e->setValidator(textValidator(e));
    return e;
}

// Indexed by CaptionBox: the first five belong to the time group, the rest, from BoxLateCount on,
// to the count group. The labels in buildEditor follow the same order, so a new box has to be
// placed in both arrays.
const char* const kBoxNames[BoxCount] = {"edtShouldTime", "EdtFactTime",  "edtLateTime",  "edtQuitTime",
                                         "edtOutTime",    "edtLateCount", "edtQuitCount", "edtOutCount"};

} // namespace

// The order matters: the editor widgets, the frame and the commands must exist before
// InitStartState, which goes straight on to NodeClick and touches the fields and buttons. When no
// connection can be opened the designer stays without Init, and cmdEditFormula_Click checks its
// catalog before using it.
tbmTimeTypeMaintain::tbmTimeTypeMaintain(QWidget* parent) : host::SettingsFormFrame(parent) {
    setObjectName(QStringLiteral("tbmTimeTypeMaintain"));
    buildEditor();
    objFormulaDesigner = std::make_unique<platform::clsFormulaDesigner>();
    if (platform::Connection* c = host::openSessionConnection())
        objFormulaDesigner->Init(*c, QString::fromLatin1(platform::formula::kQuotaContext));
    blnFormulaChanged = false;
    strFormulaID.clear();
    IntOpt = 0;
    intNodeIndex = 0;

    host::SettingsFrameSetup s;
    s.caption = QStringLiteral("考勤类别");
    s.refuseSpecialCharacters = true;
    s.unloadRights = {QStringLiteral("TM010101"), kRightAdd, kRightDelete, kRightModify};
    LoadSettingsFrame(s);
    InitCommands();
    connect(Tree(), &platform::KeyedTree::NodeClick, this, [this](int index) { NodeClick(index); });
    host::SetFormHelpContext(this);
    InitStartState(1);
    host::CenterForm(this);
}

// Defined here, where the designer's class is complete, because deleting it through the unique_ptr
// needs the full type.
tbmTimeTypeMaintain::~tbmTimeTypeMaintain() = default;

void tbmTimeTypeMaintain::buildEditor() {
    QWidget* pane = FraContainer();
    auto* top = new QGridLayout();
    EdtTypeCode = new QLineEdit(pane);
    EdtTypeCode->setObjectName(QStringLiteral("EdtTypeCode"));
    EdtTypeCode->setMaxLength(2);
    // Letters and digits only: they become part of column names.
    EdtTypeCode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]{0,2}")), EdtTypeCode));
    EdtTypeName = box(QStringLiteral("EdtTypeName"), 20, pane);
    top->addWidget(new QLabel(QStringLiteral("类别编码"), pane), 0, 0);
    top->addWidget(EdtTypeCode, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("类别名称"), pane), 1, 0);
    top->addWidget(EdtTypeName, 1, 1);

    ChkTime = new QCheckBox(QStringLiteral("汇总时间 （考勤月结果表包含以下用于统计的字段）"), pane);
    ChkTime->setObjectName(QStringLiteral("ChkTime"));
    ChkCount = new QCheckBox(QStringLiteral("汇总次数 （考勤月结果表包含以下用于统计的字段）"), pane);
    ChkCount->setObjectName(QStringLiteral("ChkCount"));

    picTime = new QFrame(pane);
    picTime->setObjectName(QStringLiteral("picTime"));
    picCount = new QFrame(pane);
    picCount->setObjectName(QStringLiteral("picCount"));
    auto* timeRows = new QGridLayout(picTime);
    auto* countRows = new QGridLayout(picCount);
    // The two empty entries are the first label of each group. Their wording depends on the kind,
    // so applyKindLayout sets them through lblChange and lblCountChange.
    const char* const labels[BoxCount] = {"",
                                          "实际上班时间字段名称",
                                          "迟到时间字段名称",
                                          "早退时间字段名称",
                                          "旷工时间字段名称",
                                          "",
                                          "早退次数字段名称",
                                          "旷工次数字段名称"};
    for (int b = 0; b < BoxCount; ++b) {
        const bool count = b >= BoxLateCount;
        QWidget* owner = count ? picCount : picTime;
        QGridLayout* rows = count ? countRows : timeRows;
        QLabel* l = new QLabel(QString::fromUtf8(labels[b]), owner);
        if (b == BoxShouldTime) {
            lblChange = l;
            l->setObjectName(QStringLiteral("lblChange"));
        } else if (b == BoxLateCount) {
            lblCountChange = l;
            l->setObjectName(QStringLiteral("lblCountChange"));
        }
        captionBoxes[b] = box(QString::fromLatin1(kBoxNames[b]), 60, owner);
        // Each group has its own grid starting at row 0, so BoxLateCount lands in row 0 of
        // countRows. applyKindLayout finds a label again with the same calculation; change both
        // together.
        const int row = count ? b - BoxLateCount : b;
        rows->addWidget(l, row, 0);
        rows->addWidget(captionBoxes[b], row, 1);
    }

    chkIncludeRest = new QCheckBox(QStringLiteral("包含休息日"), pane);
    chkIncludeRest->setObjectName(QStringLiteral("chkIncludeRest"));

    fraFormula = new QFrame(pane);
    fraFormula->setObjectName(QStringLiteral("fraFormula"));
    auto* f = new QHBoxLayout(fraFormula);
    f->setContentsMargins(0, 0, 0, 0);
    txtFormula = new QLineEdit(fraFormula);
    txtFormula->setObjectName(QStringLiteral("txtFormula"));
    txtFormula->setReadOnly(true);
    cmdEditFormula = new QPushButton(QStringLiteral("编辑"), fraFormula);
    cmdEditFormula->setObjectName(QStringLiteral("cmdEditFormula"));
    cmdClearFormula = new QPushButton(QStringLiteral("清除"), fraFormula);
    cmdClearFormula->setObjectName(QStringLiteral("cmdClearFormula"));
    chkUseFormula = new QCheckBox(QStringLiteral("启用公式"), fraFormula);
    chkUseFormula->setObjectName(QStringLiteral("chkUseFormula"));
    f->addWidget(new QLabel(QStringLiteral("休假额度计算公式"), fraFormula));
    f->addWidget(txtFormula, 1);
    f->addWidget(cmdEditFormula);
    f->addWidget(cmdClearFormula);
    f->addWidget(chkUseFormula);

    // The cast is unchecked: it relies on the frame giving this pane a QVBoxLayout.
    auto* v = static_cast<QVBoxLayout*>(pane->layout());
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(6);
    v->addLayout(top);
    v->addWidget(ChkTime);
    v->addWidget(picTime);
    v->addWidget(ChkCount);
    v->addWidget(picCount);
    v->addWidget(chkIncludeRest);
    v->addWidget(fraFormula);
    v->addStretch(1);

    // clicked, unlike toggled, is not emitted by setChecked(). Loading a category, clearing the
    // editor or putting a tick back in summaryClick therefore does not run these handlers.
    connect(ChkTime, &QCheckBox::clicked, this, [this]() { ChkTime_Click(); });
    connect(ChkCount, &QCheckBox::clicked, this, [this]() { ChkCount_Click(); });
    connect(cmdEditFormula, &QPushButton::clicked, this, [this]() { cmdEditFormula_Click(); });
    connect(cmdClearFormula, &QPushButton::clicked, this, [this]() { cmdClearFormula_Click(); });
}

void tbmTimeTypeMaintain::InitButtonState() {
    setEditButtons({});
}

QString tbmTimeTypeMaintain::nodeKey() const {
    return Tree()->NodeKey(intNodeIndex).trimmed();
}

// Taken from the selected node, not from a field. Add is offered only on a kind node, so a new
// category gets the kind under which it was started.
int tbmTimeTypeMaintain::shownKind() const {
    return kindOfKey(nodeKey());
}

// Kind nodes come first because category nodes name them as parents. A kind key has two characters
// and the code is appended to it, so a code such as 07 gives a key of four; the other methods tell
// the two levels apart by that length and get the code back with mid(2).
void tbmTimeTypeMaintain::BuildCategoryTree() {
    platform::KeyedTree* tree = Tree();
    tree->hide();
    tree->ClearNodes();
    for (int k = KindDuty; k <= KindErrand; ++k)
        tree->AddNode(QString(), kindInfo(k).key, kindInfo(k).caption);
    try {
        platform::Connection& c = host::sessionConnection();
        for (int k = KindDuty; k <= KindErrand; ++k) {
            const KindInfo& info = kindInfo(k);
            const platform::Recordset rs = c.query(QStringLiteral("SELECT cCode, vName FROM %1").arg(info.table));
            for (int i = 0; i < rs.RecordCount(); ++i) {
                const QString code = rs.at(i, 0).toString().trimmed();
                tree->AddNode(info.key, info.key + code,
                              QStringLiteral("(%1)%2").arg(code, rs.at(i, 1).toString().trimmed()));
            }
        }
    } catch (const DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("创建分类树的过程中出现错误")));
        return;
    }
    tree->AssignStandardImages();
    tree->expandAll();
    tree->show();
}

// Rebuilds the tree and shows one node. IntOpt has to be 0 before NodeClick, which otherwise would
// only reselect the old node. Node numbers start at 1, and 0 from NodeIndex means not found.
void tbmTimeTypeMaintain::InitStartState(int index, const QString& preferKey) {
    intNodeIndex = index;
    IntOpt = 0;
    BuildCategoryTree();
    if (Tree()->NodeCount() == 0)
        return;
    // A node is shown again by its key when it is still there; else by its place.
    int target = preferKey.isEmpty() ? 0 : Tree()->NodeIndex(preferKey);
    if (target == 0)
        target = std::clamp(index, 1, Tree()->NodeCount());
    NodeClick(target);
}

// The code box has its own switch because it is open only while adding. chkUseFormula is not
// handled here: its state depends on whether a formula exists, so the callers set it.
void tbmTimeTypeMaintain::setEditorEnabled(bool codeBox, bool rest) {
    EdtTypeCode->setEnabled(codeBox);
    for (QWidget* w : {static_cast<QWidget*>(EdtTypeName), static_cast<QWidget*>(ChkTime),
                       static_cast<QWidget*>(ChkCount), static_cast<QWidget*>(chkIncludeRest),
                       static_cast<QWidget*>(cmdClearFormula), static_cast<QWidget*>(cmdEditFormula)})
        w->setEnabled(rest);
}

// Leaves blnFormulaChanged and m_formulaStored alone; the callers reset what they need.
void tbmTimeTypeMaintain::clearEditor() {
    EdtTypeCode->clear();
    EdtTypeName->clear();
    txtFormula->clear();
    strFormulaContent.clear();
    strFormulaID.clear();
    for (QCheckBox* c : {ChkTime, ChkCount, chkUseFormula, chkIncludeRest})
        c->setChecked(false);
    for (QLineEdit* b : captionBoxes)
        b->clear();
}

void tbmTimeTypeMaintain::NodeClick(int index) {
    // During an edit the click is undone by selecting the edited node again, so typed text is not
    // overwritten and shownKind keeps answering for the right kind.
    if (IntOpt == 1 || IntOpt == 2) {
        Tree()->SelectNode(intNodeIndex);
        return;
    }
    if (index < 1 || index > Tree()->NodeCount())
        return;
    intNodeIndex = index;
    blnFormulaChanged = false;
    // A formula edited but not saved is dropped here together with its flag; this is what makes
    // CancelEdit discard it.
    m_formulaStored.clear();
    const QString key = nodeKey();
    const int kind = kindOfKey(key);
    setEditorEnabled(false, false);
    chkUseFormula->setEnabled(false);
    Tree()->SelectNode(intNodeIndex);
    // Two characters mean a kind node: nothing to load, and Add is offered. Longer keys are
    // categories, which offer Modify and Delete instead.
    if (key.size() == 2) {
        setEditButtons({"Add", "Refresh"});
        clearEditor();
        chkIncludeRest->setText(QStringLiteral("包含休息日"));
    } else {
        setEditButtons({"Modify", "Delete", "Refresh"});
        ShowCategory(key);
        loadCaptions(true, true);
        chkIncludeRest->setText(EdtTypeName->text().trimmed() + QStringLiteral("包含休息日"));
    }
    applyKindLayout(kind);
    // Runs after the ticks have been loaded and locks the caption boxes whatever they say; only an
    // edit opens them.
    EnableSummaryFields(false, false);
}

void tbmTimeTypeMaintain::applyKindLayout(int kind) {
    const bool duty = kind == KindDuty;
    lblChange->setText(boxLabel(kind, BoxShouldTime));
    lblCountChange->setText(boxLabel(kind, BoxLateCount));
    for (int b = 0; b < BoxCount; ++b) {
        // Duty uses every box; the other kinds use only the first box of each group. Hidden boxes
        // keep their text, and SaveCategory still copies it into the edit.
        const bool used = duty || b == BoxShouldTime || b == BoxLateCount;
        captionBoxes[b]->setVisible(used);
        if (QWidget* l = static_cast<QGridLayout*>(captionBoxes[b]->parentWidget()->layout())
                             ->itemAtPosition(b >= BoxLateCount ? b - BoxLateCount : b, 0)
                             ->widget())
            l->setVisible(used);
    }
    chkIncludeRest->setVisible(kind == KindLeave || kind == KindVacation || kind == KindErrand);
    fraFormula->setVisible(kind == KindVacation);
}

void tbmTimeTypeMaintain::ShowCategory(const QString& key) {
    const int kind = kindOfKey(key);
    const QString code = key.mid(2).trimmed();
    if (!kind)
        return;
    const KindInfo& info = kindInfo(kind);
    // Only columns that the kind's table has may be named, or the whole query would fail; the
    // formula and rest-day columns are therefore added by kind.
    QString columns = QStringLiteral("cCode, vName, bSumTime, bCountTime");
    if (kind == KindVacation)
        columns += QStringLiteral(", bFormulaUsed, cFormulaID");
    if (info.includeRest)
        columns += QStringLiteral(", bIncludeRest");
    try {
        platform::Connection& c = host::sessionConnection();
        const platform::Recordset rs =
            c.query(QStringLiteral("SELECT %1 FROM %2 WHERE cCode = ?").arg(columns, info.table), {code});
        if (rs.isEmpty())
            return;
        EdtTypeCode->setText(rs.text("cCode"));
        EdtTypeName->setText(rs.text("vName"));
        ChkTime->setChecked(rs.integer("bSumTime") != 0);
        ChkCount->setChecked(rs.integer("bCountTime") != 0);
        strFormulaID.clear();
        strFormulaContent.clear();
        txtFormula->clear();
        chkUseFormula->setChecked(false);
        if (kind == KindVacation) {
            chkUseFormula->setChecked(rs.integer("bFormulaUsed") != 0);
            strFormulaID = rs.text("cFormulaID").trimmed();
            if (!strFormulaID.isEmpty()) {
                platform::clsFormulaTranslator translator(c);
                const QString stored = translator.FormulaText(strFormulaID);
                // strFormulaContent keeps the line breaks for the designer, while the one-line box
                // gets a copy with each break turned into a space. The leading blank is trimmed
                // off again before the text goes to EditText.
                strFormulaContent = QLatin1Char(' ') + translator.DisplayText(
                                                           stored, QString::fromLatin1(platform::formula::kQuotaContext));
                txtFormula->setText(QString(strFormulaContent).replace('\n', ' ').replace('\r', ' '));
            }
        }
        // The && also guards the read: bIncludeRest is asked for only when it was among the
        // selected columns.
        chkIncludeRest->setChecked(info.includeRest && rs.integer("bIncludeRest") != 0);
    } catch (const DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("显示节点内容的过程发生错误")));
    }
}

// Fills the boxes of the chosen groups only, so summaryClick can restore one group without
// touching captions being typed in the other. Anything but a four-character key has no stored
// captions to read.
void tbmTimeTypeMaintain::loadCaptions(bool time, bool count) {
    const QString key = nodeKey();
    if (key.size() != 4)
        return;
    const int kind = kindOfKey(key);
    try {
        const Captions stored = LoadSummaryCaptions(host::sessionConnection(), kind, key.mid(2));
        for (const SummaryItem& i : summaryItems(kind))
            if (i.count ? count : time)
                captionBoxes[i.box]->setText(stored[i.box]);
    } catch (const DbError&) {
    }
}

// A box opens only when its group is ticked and the caller allows that group. With only ChkTime
// ticked, a call with (true, true) opens the time boxes and keeps the count boxes shut.
void tbmTimeTypeMaintain::EnableSummaryFields(bool timeEnabled, bool countEnabled) {
    for (int b = 0; b < BoxCount; ++b) {
        const bool count = b >= BoxLateCount;
        captionBoxes[b]->setEnabled(count ? (ChkCount->isChecked() && countEnabled)
                                          : (ChkTime->isChecked() && timeEnabled));
    }
}

void tbmTimeTypeMaintain::ChkTime_Click() {
    summaryClick(false);
}
void tbmTimeTypeMaintain::ChkCount_Click() {
    summaryClick(true);
}

// Runs after Qt has already changed the tick, so refusing a click means setting the box back. The
// first caption of the group serves as the sign of whether the group has content.
void tbmTimeTypeMaintain::summaryClick(bool countGroup) {
    QCheckBox* chk = countGroup ? ChkCount : ChkTime;
    const int kind = shownKind();
    const CaptionBox first = countGroup ? BoxLateCount : BoxShouldTime;
    const bool editing = IntOpt == 1 || IntOpt == 2;
    auto fillDefaults = [&]() {
        const Captions d = defaultCaptions(kind, countGroup, EdtTypeName->text());
        for (const SummaryItem& i : summaryItems(kind))
            if (i.count == countGroup)
                captionBoxes[i.box]->setText(d[i.box]);
    };
    if (chk->isChecked()) {
        // Default captions are built from the category name, so a group cannot be ticked before
        // there is one.
        if (EdtTypeName->text().trimmed().isEmpty()) {
            EdtTypeName->setFocus();
            ShowInfo(QStringLiteral("请先输入考勤类别的名称！"));
            chk->setChecked(false);
            return;
        }
        if (IntOpt == 1) {
            fillDefaults();
        } else if (IntOpt == 2) {
            // Node text is built as "(code)name", so for a two-character code the name starts at
            // position 4: "(07)Sick" gives "Sick". If the name is unchanged, the stored captions
            // come back; under a changed name they would carry the old wording, so an emptied
            // group gets fresh defaults below.
            const QString stored = Tree()->NodeText(intNodeIndex).trimmed().mid(4);
            if (EdtTypeName->text().trimmed() == stored)
                loadCaptions(!countGroup, countGroup);
            if (captionBoxes[first]->text().trimmed().isEmpty())
                fillDefaults();
        }
        EnableSummaryFields(true, true);
        return;
    }
    if (editing) {
        if (captionBoxes[first]->text().trimmed().isEmpty())
            return;
        // For these kinds the time group may not be given up once it has a caption, so the tick
        // returns without a question.
        if (!countGroup && (kind == KindLeave || kind == KindVacation || kind == KindErrand)) {
            chk->setChecked(true);
            return;
        }
        const QString question =
            countGroup ? QStringLiteral("确定要取消汇总次数内容吗？") : QStringLiteral("确定要取消汇总时间内容吗？");
        if (host::ShowMsg(question, 292, host::AppTitle()) == platform::MsgNo) {
            chk->setChecked(true);
            return;
        }
        // The items of duty are walked whatever the kind, since duty is the one whose layout uses
        // every box; text in boxes hidden for the current kind is cleared as well.
        for (const SummaryItem& i : summaryItems(KindDuty))
            if (i.count == countGroup)
                captionBoxes[i.box]->clear();
    }
    if (countGroup)
        EnableSummaryFields(true, false);
    else
        EnableSummaryFields(false, true);
}

void tbmTimeTypeMaintain::AddCategory() {
    IntOpt = 1;
    blnFormulaChanged = false;
    setEditButtons({"Save", "Cancel"});
    setEditorEnabled(true, true);
    chkUseFormula->setEnabled(false);
    clearEditor();
    // clearEditor has just removed both ticks, so this leaves the caption boxes shut until
    // summaryClick opens a group.
    EnableSummaryFields(true, true);
    EdtTypeCode->setFocus();
}

void tbmTimeTypeMaintain::ModifyCategory() {
    IntOpt = 2;
    blnFormulaChanged = false;
    setEditButtons({"Save", "Cancel"});
    setEditorEnabled(false, true);
    // A formula can be switched on only if the category has one. The code box stays locked because
    // the code identifies the record and is part of its column names.
    chkUseFormula->setEnabled(!strFormulaID.trimmed().isEmpty());
    EdtTypeName->setFocus();
    EnableSummaryFields(true, true);
}

void tbmTimeTypeMaintain::CancelEdit() {
    // The state must go back to 0 first, or NodeClick would take the call for a click during an
    // edit and leave the typed values in place. With 0 it reads the category again from the
    // tables.
    IntOpt = 0;
    NodeClick(intNodeIndex);
    Tree()->setFocus();
}

void tbmTimeTypeMaintain::releaseEditRights() {
    host::CheckRight(kRightAdd, 0);
    host::CheckRight(kRightDelete, 0);
    host::CheckRight(kRightModify, 0);
}

// Returns true when there is nothing to save, and after a successful save; false means the edit is
// still open, with IntOpt, the typed values and the rights kept for another try.
bool tbmTimeTypeMaintain::SaveCategory() {
    if (IntOpt != 1 && IntOpt != 2)
        return true;
    CategoryEdit e;
    e.kind = shownKind();
    e.mode = IntOpt;
    e.code = EdtTypeCode->text();
    e.name = EdtTypeName->text();
    e.sumTime = ChkTime->isChecked();
    e.sumCount = ChkCount->isChecked();
    e.includeRest = chkIncludeRest->isChecked();
    e.useFormula = chkUseFormula->isChecked();
    e.formulaText = txtFormula->text();
    e.formulaId = strFormulaID;
    e.formulaChanged = blnFormulaChanged;
    e.formulaStored = m_formulaStored;
    for (int b = 0; b < BoxCount; ++b)
        e.captions[b] = captionBoxes[b]->text();
    if (e.kind != KindDuty && !e.sumTime) {
        // These kinds always sum time: the save fills an empty caption as a click would. The
        // form is left as the clerk left it, so a refused save shows nothing they did not do.
        e.sumTime = true;
        // Works on the copy in e only. A caption the clerk typed is kept, and none is made from a
        // blank name.
        if (e.captions[BoxShouldTime].trimmed().isEmpty() && !e.name.trimmed().isEmpty())
            e.captions[BoxShouldTime] = defaultCaptions(e.kind, false, e.name)[BoxShouldTime];
    }

    Outcome o;
    {
        const host::ClerkWait waiting(this);
        // The namespace is needed: inside this class the plain name would find the method itself.
        // DeleteCategory has the same need.
        o = categories::SaveCategory(e);
    }
    if (!o.ok) {
        if (!o.message.isEmpty())
            ShowInfo(o.message);
        if (o.focus == Focus::Code)
            EdtTypeCode->setFocus();
        else if (o.focus == Focus::Name)
            EdtTypeName->setFocus();
        else if (o.focus == Focus::Caption && o.box >= 0)
            captionBoxes[o.box]->setFocus();
        return false;
    }
    // Same form as the keys in BuildCategoryTree, trimmed code included, so the rebuilt tree can
    // find a category that has just been added although its position was unknown before.
    const QString key = kindInfo(e.kind).key + e.code.trimmed();
    IntOpt = 0;
    blnFormulaChanged = false;
    // An empty text means that the category no longer has a formula, so its identifier is
    // forgotten too.
    if (txtFormula->text().trimmed().isEmpty())
        strFormulaID.clear();
    releaseEditRights();
    InitStartState(intNodeIndex, key);
    EnableSummaryFields(false, false);
    return true;
}

void tbmTimeTypeMaintain::DeleteCategory() {
    if (host::ShowMsg(QStringLiteral("确定要删除选定的类别内容吗？"), 292, host::AppTitle()) == platform::MsgNo) {
        Tree()->setFocus();
        return;
    }
    const QString key = nodeKey();
    // Only category nodes carry a code; a kind node stops here, before anything is sent to the
    // store.
    if (key.size() != 4)
        return;
    IntOpt = 3;
    const Outcome o = categories::DeleteCategory(kindOfKey(key), key.mid(2));
    IntOpt = 0;
    if (!o.ok) {
        ShowInfo(o.message);
        return;
    }
    // The deleted node's place is gone, so the one before it is shown: deleting node 6 leads to
    // node 5, and the result never drops below 1.
    InitStartState(std::max(1, intNodeIndex - 1));
    Tree()->setFocus();
}

void tbmTimeTypeMaintain::cmdEditFormula_Click() {
    // Also covers a designer whose Init was skipped in the constructor for want of a connection.
    if (!objFormulaDesigner || !objFormulaDesigner->catalog().valid()) {
        ShowInfo(QStringLiteral("公式编辑过程中发生错误，请重试！"));
        return;
    }
    if (!objFormulaDesigner->EditText(QString::fromLatin1(kQuotaFormulaTarget), strFormulaContent.trimmed(), this))
        return; // not confirmed: nothing changes
    // Stored with the category's save, never before.
    blnFormulaChanged = true;
    // Two forms are kept: the stored one goes to the save, the display one to the screen and to
    // the next opening of the designer.
    m_formulaStored = objFormulaDesigner->storedText();
    strFormulaContent = QLatin1Char(' ') + objFormulaDesigner->displayText();
    txtFormula->setText(QString(strFormulaContent).replace('\n', ' ').replace('\r', ' '));
    // A formula confirmed as blank also loses its tick, so a category cannot be left using a
    // formula that has no text.
    const bool any = !txtFormula->text().trimmed().isEmpty();
    chkUseFormula->setEnabled(any);
    if (!any)
        chkUseFormula->setChecked(false);
}

// Touches the screen only. strFormulaID stays, and the empty text tells the save that the type has
// no formula; cancelling brings the formula back because NodeClick reads it again.
void tbmTimeTypeMaintain::cmdClearFormula_Click() {
    txtFormula->clear();
    strFormulaContent.clear();
    chkUseFormula->setChecked(false);
    chkUseFormula->setEnabled(false);
}

// Add and Modify start an edit that outlives the command, so their rights are given back
// elsewhere: by Cancel here, or by SaveCategory once the save has succeeded.
void tbmTimeTypeMaintain::InitCommands() {
    commands()
        .hold(QStringLiteral("Add"), kRightAdd, [this] { AddCategory(); })
        .hold(QStringLiteral("Modify"), kRightModify, [this] { ModifyCategory(); })
        .once(QStringLiteral("Delete"), kRightDelete, [this] { DeleteCategory(); })
        .add(QStringLiteral("Cancel"),
             [this] {
                 CancelEdit();
                 releaseEditRights();
             })
        // The edit rights stay taken while the edit goes on after a failed save.
        .add(QStringLiteral("Save"), [this] { SaveCategory(); })
        .add(QStringLiteral("Refresh"), [this] {
            // nodeKey returns its own copy of the key, so it survives the clearing of the tree. If
            // the category has been deleted meanwhile, the node now at the same place is shown.
            InitStartState(intNodeIndex, nodeKey());
            Tree()->setFocus();
        });
}

} // namespace korva::categories
