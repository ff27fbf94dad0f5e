/*
 * Runs a screen that lists, adds and deletes the rest days of one type picked in a tree. The
 * constructor builds the controls, hands the frame its buttons and rights, wires the commands and
 * then fills everything through InitManyCom. A tree click stores the node's position in intIndex;
 * the query, the add panels and both deletions work from that position. QueryRestDays fills the
 * grid and m_rowDates side by side, and the two must stay in step because a deletion takes its
 * dates from m_rowDates. Data access sits in free functions such as LoadRestTypes and
 * DeleteRestDays, so a handler checks the input, calls one of them and reloads.
 */
#include "tbmRestDayManage.h"
#include "RestDays.h"
#include "host/CommonChecks.h"
#include "host/FormControls.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Rights.h"
#include "host/TbmCommon.h"
#include "host/tbmPrint.h"
#include "platform/services/Clock.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/InputLimits.h"
#include "platform/controls/DravikGrid.h"
#include "platform/services/Edition.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/KeyedTree.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ScrivanePrint.h"
#include "tbmRestDayMaintain.h"
#include "tbmTransCommonFunction.h"
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

using korva::host::ButtonDef;
using korva::host::FormatDateText;
using korva::host::ShowInfo;
using korva::platform::DatePicker;

namespace korva::calendar {

namespace {

const QString kTitle = QStringLiteral("休息日");
// The root's key is also the prefix of the type keys: a type with code 01 gets the key r01.
// nodeCode relies on RestTypeCodeFromKey to turn such a key back into the code, so the prefix
// cannot be changed here alone.
const QString kRootKey = QStringLiteral("r");

namespace manageMsg {
const QString NoType = QStringLiteral("请选择休息日类别！");
const QString NoName = QStringLiteral("请输入休息日名称！");
const QString DefaultNotCopied = QStringLiteral("默认休息日类别不能按默认方式增加休息！");
const QString AddError = QStringLiteral("增加操作有错误发生，请重试！");
const QString NodeError = QStringLiteral("在树节点点击的响应事件中，出现错误，请重试！");
} // namespace manageMsg

// Registers the factory during static initialisation, with no call from elsewhere. The screen is
// created without a parent and nothing here keeps the pointer, so the code that calls the factory
// decides who owns it.
const host::FormRegistrar registrar(QStringLiteral("tbmRestDayManage"), QStringLiteral("休息日设置"),
                                    [] { return new tbmRestDayManage; });

// The parent owns the label, so callers pass the result straight to a layout and keep no pointer.
QLabel* label(const QString& text, QWidget* parent) {
    return new QLabel(text, parent);
}

QDate today() {
    return platform::Clock::today();
}

} // namespace

// buildControls comes first because the lines below already use the tree and the grid. It puts its
// widgets into FraLeft and FraContainer, so the base class constructor has to provide both panes
// before LoadFrame runs.
tbmRestDayManage::tbmRestDayManage(QWidget* parent) : host::ListFormFrame(parent) {
    setObjectName(QStringLiteral("tbmRestDayManage"));
    buildControls();
    // Created with this screen as its parent, which is how setPrnControl later recognises a
    // control it may delete.
    setPrnControl(new platform::ScrivanePrint(this));

    host::FrameSetup s;
    s.caption = kTitle;
    auto std = [](const char* k) { return ButtonDef::standard(QString::fromLatin1(k)); };
    auto sep = [](const char* k) { return ButtonDef::separatorKey(QString::fromLatin1(k)); };
    s.buttons = {std("Print"),  std("Preview"), sep("BtnSep1"), std("Add"),     std("Modify"),
                 std("Delete"), sep("BtnSep2"), std("Refresh"), sep("BtnSep3"), std("Help")};
    // These four start disabled; setTypeButtons switches on the ones that suit the selected node,
    // first when InitManyCom selects the root.
    s.disabledButtons = {QStringLiteral("Add"), QStringLiteral("Modify"), QStringLiteral("Delete"),
                         QStringLiteral("Refresh")};
    // TM010202 to TM010204 are the rights that setupCommands ties to Add, Modify and Delete, so a
    // code changed in one place has to change in the other.
    s.unloadRights = {QStringLiteral("TM010201"), QStringLiteral("TM010202"), QStringLiteral("TM010203"),
                      QStringLiteral("TM010204")};
    // The screen's topic follows the help numbering of the menu (40000000 plus the menu number).
    s.helpContextId = 40000102;
    s.panes.leftWidth = 3000;
    s.panes.leftMin = 3000;
    s.panes.leftMax = 6900;
    // Overrides pane limits assigned just above, so this block has to stay after them and before
    // LoadFrame takes the setup.
    if (platform::isClassic()) {
        s.panes.leftShare = 0.4;
        s.panes.leftMax = 0;
        s.panes.leftMin = 200;
        s.panes.splitterMovable = false;
    }
    LoadFrame(s);
    setupCommands();

    // No node is selected yet; InitManyCom replaces this with a real position.
    intIndex = 0;
    m_anchorRow = 0;
    TvwRest->setImageList(ImgManage());
    InitRestDayGrid();
    // Position 1 is the root, so the screen opens with an empty grid, the toolbar's Add enabled
    // and no type chosen.
    InitManyCom(1);
    host::CenterForm(this);
    host::SetFormHelpContext(this);
}

// Qt deletes the child widgets and a print control parented to this screen; a print control with
// another parent stays with that parent.
tbmRestDayManage::~tbmRestDayManage() = default;

void tbmRestDayManage::buildControls() {
    // Left pane: the tree, the query panel, the grid.
    TvwRest = new platform::KeyedTree(FraLeft());
    TvwRest->setObjectName(QStringLiteral("TvwRest"));
    TvwRest->setHeaderHidden(true);

    FraQuery = new QFrame(FraLeft());
    FraQuery->setObjectName(QStringLiteral("FraQuery"));
    FraQuery->setFrameShape(QFrame::StyledPanel);
    DTPFrom = new DatePicker(FraQuery);
    DTPFrom->setObjectName(QStringLiteral("DTPFrom"));
    DTPEnd = new DatePicker(FraQuery);
    DTPEnd->setObjectName(QStringLiteral("DTPEnd"));
    CmdQuery = new QPushButton(QStringLiteral("查询"), FraQuery);
    CmdQuery->setObjectName(QStringLiteral("CmdQuery"));
    CmdDelete = new QPushButton(QStringLiteral("删除"), FraQuery);
    CmdDelete->setObjectName(QStringLiteral("CmdDelete"));
    auto* q = new QGridLayout(FraQuery);
    q->addWidget(DTPFrom, 0, 0);
    q->addWidget(label(QStringLiteral("-"), FraQuery), 0, 1);
    q->addWidget(DTPEnd, 0, 2);
    auto* qButtons = new QHBoxLayout();
    qButtons->addStretch();
    qButtons->addWidget(CmdQuery);
    qButtons->addWidget(CmdDelete);
    q->addLayout(qButtons, 1, 0, 1, 3);

    SGrdRest = new platform::DravikGrid(FraLeft());
    SGrdRest->setObjectName(QStringLiteral("SGrdRest"));

    auto* left = FraLeft()->layout();
    // The stretch argument exists in QBoxLayout but not in QLayout, hence the cast, which is
    // unchecked: the pane's layout must really be a vertical box. Stretches 1 and 2 give the grid
    // twice the tree's share of the height, while the query panel between them has no stretch.
    static_cast<QVBoxLayout*>(left)->addWidget(TvwRest, 1);
    left->addWidget(FraQuery);
    static_cast<QVBoxLayout*>(left)->addWidget(SGrdRest, 2);

    // Right pane: the heading, the three add panels and the add button.
    PicAdd = new QFrame(FraContainer());
    PicAdd->setObjectName(QStringLiteral("PicAdd"));
    PicAdd->setFrameShape(QFrame::StyledPanel);
    LblAdd = new QLabel(QStringLiteral("增加休息日"), PicAdd);
    LblAdd->setObjectName(QStringLiteral("LblAdd"));
    auto* heading = new QHBoxLayout(PicAdd);
    heading->addWidget(LblAdd);

    // Takes the option by reference, so making a panel also sets the matching Opt member. Each
    // radio button gets its own frame as parent, and Qt's automatic exclusion works only among
    // siblings, so chooseOption has to keep the three exclusive itself.
    auto panel = [this](const char* name, const QString& caption, QRadioButton*& option) {
        auto* f = new QFrame(FraContainer());
        f->setObjectName(QString::fromLatin1(name));
        f->setFrameShape(QFrame::StyledPanel);
        option = new QRadioButton(caption, f);
        return f;
    };
    auto picker = [](QWidget* parent, const char* name) {
        auto* p = new DatePicker(parent);
        p->setObjectName(QString::fromLatin1(name));
        return p;
    };
    // Both name boxes take their limit from the same table column, so a name accepted by the week
    // panel is accepted by the time panel too.
    auto edit = [](QWidget* parent, const char* name) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        platform::limitToColumn(e, QStringLiteral("hr_tm_RestDay"), QStringLiteral("vRestName"));
        return e;
    };

    FraWeek = panel("FraWeek", QStringLiteral("按星期增加"), OptWeek);
    OptWeek->setObjectName(QStringLiteral("OptWeek"));
    DTPWFrom = picker(FraWeek, "DTPWFrom");
    DTPWEnd = picker(FraWeek, "DTPWEnd");
    EdtWName = edit(FraWeek, "EdtWName");
    LstWeek = new QListWidget(FraWeek);
    LstWeek->setObjectName(QStringLiteral("LstWeek"));
    // Only the check marks count; CmdAdd_Click reads the check states and never a selection.
    LstWeek->setSelectionMode(QAbstractItemView::NoSelection);
    auto* w = new QGridLayout(FraWeek);
    w->addWidget(OptWeek, 0, 0, 1, 2);
    w->addWidget(label(QStringLiteral("开始日期"), FraWeek), 1, 0);
    w->addWidget(DTPWFrom, 1, 1);
    w->addWidget(label(QStringLiteral("截止日期"), FraWeek), 2, 0);
    w->addWidget(DTPWEnd, 2, 1);
    w->addWidget(label(QStringLiteral("休息日名"), FraWeek), 3, 0);
    w->addWidget(EdtWName, 3, 1);
    w->addWidget(label(QStringLiteral("星期"), FraWeek), 4, 0, Qt::AlignTop);
    w->addWidget(LstWeek, 4, 1);

    FraTime = panel("FraTime", QStringLiteral("按时间增加"), OptTime);
    OptTime->setObjectName(QStringLiteral("OptTime"));
    DTPTFrom = picker(FraTime, "DTPTFrom");
    DTPTEnd = picker(FraTime, "DTPTEnd");
    EdtTName = edit(FraTime, "EdtTName");
    auto* t = new QGridLayout(FraTime);
    t->addWidget(OptTime, 0, 0, 1, 2);
    t->addWidget(label(QStringLiteral("开始日期"), FraTime), 1, 0);
    t->addWidget(DTPTFrom, 1, 1);
    t->addWidget(label(QStringLiteral("截止日期"), FraTime), 2, 0);
    t->addWidget(DTPTEnd, 2, 1);
    t->addWidget(label(QStringLiteral("休息日名"), FraTime), 3, 0);
    t->addWidget(EdtTName, 3, 1);

    FraDefault = panel("FraDefault", QStringLiteral("按默认休息日类别增加"), OptDefault);
    OptDefault->setObjectName(QStringLiteral("OptDefault"));
    DTPDFrom = picker(FraDefault, "DTPDFrom");
    DTPDEnd = picker(FraDefault, "DTPDEnd");
    auto* d = new QGridLayout(FraDefault);
    d->addWidget(OptDefault, 0, 0, 1, 2);
    d->addWidget(label(QStringLiteral("开始日期"), FraDefault), 1, 0);
    d->addWidget(DTPDFrom, 1, 1);
    d->addWidget(label(QStringLiteral("截止日期"), FraDefault), 2, 0);
    d->addWidget(DTPDEnd, 2, 1);

    CmdAdd = new QPushButton(QStringLiteral("增加"), FraContainer());
    CmdAdd->setObjectName(QStringLiteral("CmdAdd"));
    CmdAdd->setToolTip(QStringLiteral("点击该按钮保存要增加的休息日的信息"));
    auto* addRow = new QHBoxLayout();
    addRow->addStretch();
    addRow->addWidget(CmdAdd);

    auto* right = static_cast<QVBoxLayout*>(FraContainer()->layout());
    right->setContentsMargins(host::twips(50), host::twips(100), host::twips(60), 0);
    right->addWidget(PicAdd);
    right->addWidget(FraWeek, 1);
    right->addWidget(FraTime);
    right->addWidget(FraDefault);
    right->addLayout(addRow);
    right->addStretch();

    // The options act on the user's click only (as the panel's Click handler does).
    for (QRadioButton* o : {OptWeek, OptTime, OptDefault})
        connect(o, &QRadioButton::clicked, this, [this, o]() { chooseOption(o); });
    connect(TvwRest, &platform::KeyedTree::NodeClick, this, [this](int i) { TvwRest_NodeClick(i); });
    connect(TvwRest, &platform::KeyedTree::GotFocus, this, [this]() { TvwRest_GotFocus(); });
    connect(TvwRest, &platform::KeyedTree::LostFocus, this, [this]() { TvwRest_LostFocus(); });
    connect(SGrdRest, &platform::DravikGrid::Click, this, [this]() { SGrdRest_Click(); });
    connect(SGrdRest, &platform::DravikGrid::BlockSelected, this,
            [this](int from, int to) { SGrdRest_BlockSelected(from, to); });
    // With the focus in the grid, days can be deleted but not added. Losing the focus brings
    // CmdAdd back yet leaves CmdDelete enabled, because clicking CmdDelete itself moves the focus
    // out of the grid.
    connect(SGrdRest, &platform::DravikGrid::GotFocus, this, [this]() {
        CmdDelete->setEnabled(true);
        CmdAdd->setEnabled(false);
    });
    connect(SGrdRest, &platform::DravikGrid::LostFocus, this, [this]() { CmdAdd->setEnabled(true); });
    connect(CmdAdd, &QPushButton::clicked, this, [this]() { CmdAdd_Click(); });
    connect(CmdQuery, &QPushButton::clicked, this, [this]() { CmdQuery_Click(); });
    connect(CmdDelete, &QPushButton::clicked, this, [this]() { CmdDelete_Click(); });
}

// Null and the control already in use are ignored; the second test also keeps the current control
// from being deleted and then stored again.
void tbmRestDayManage::setPrnControl(platform::IPrintControl* prn) {
    if (!prn || prn == m_prn)
        return;
    // A control with another parent belongs to someone else, so it is merely replaced, not
    // deleted.
    if (m_prn && m_prn->parent() == this)
        delete m_prn;
    m_prn = prn;
    // A control without a parent is adopted and dies with the screen; one that has a parent keeps
    // it.
    if (!prn->parent())
        prn->setParent(this);
    host::ConnectPrintSettings(*prn, [] { return QStringLiteral("tbmRestDayManage"); });
}

// Positions count from 1 and the root holds 1, so 0 and 1 yield an empty code without asking the
// tree. With types 01 and 02 loaded, position 3 has the key r02 and gives the second type's code.
QString tbmRestDayManage::nodeCode(int index) const {
    return index >= 2 ? RestTypeCodeFromKey(TvwRest->NodeKey(index)) : QString();
}

// Follows intIndex rather than the tree's own selection, so whatever moves one has to move the
// other, as TvwRest_NodeClick does.
QString tbmRestDayManage::SelectedCode() const {
    return nodeCode(intIndex);
}

// Row 0 is the header, so row 1 maps to the first date. With three dates loaded, row 3 reads entry
// 2, and row 4 gives an invalid date that callers must test for.
QDate tbmRestDayManage::RowDate(int row) const {
    return row >= 1 && row <= m_rowDates.size() ? m_rowDates.at(row - 1) : QDate();
}

// Resets the whole screen and can be called repeatedly, since the week list is cleared before it
// is filled. The query dates must be set before the node click at the end, because for a type that
// click loads the days of exactly this range.
void tbmRestDayManage::InitManyCom(int position) {
    LstWeek->clear();
    for (const QString& day : WeekListTexts()) {
        auto* item = new QListWidgetItem(day, LstWeek);
        // Leaves out the selectable flag, so an entry can be ticked but not highlighted.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    chooseOption(OptWeek);
    IntOpt = 0;
    const QDate now = today();
    // The range covers the current month in full: on any day of February 2024 it runs from
    // 2024-02-01 to 2024-02-29.
    DTPFrom->setValue(QDate(now.year(), now.month(), 1));
    DTPEnd->setValue(QDate(now.year(), now.month(), now.daysInMonth()));
    // Stays off until the grid receives the focus.
    CmdDelete->setEnabled(false);
    // Must precede the clamp below, which reads the new node count. With the root and three types
    // there are 4 nodes, so position 5 becomes 4. The inner max keeps the upper bound at 1 or
    // more, as std::clamp requires bounds in order.
    BuildRestTypeTree();
    // A position another user's deletion took away falls back to the last node.
    intIndex = std::clamp(position, 1, std::max(1, TvwRest->NodeCount()));
    TvwRest->SelectNode(intIndex);
    // Called directly, so that the grid and the buttons follow whether or not SelectNode raises
    // NodeClick.
    TvwRest_NodeClick(intIndex);
}

// Hides the tree so that it is not painted half filled; hiding can also take the keyboard focus
// away, which is why RefreshRestTypes and DeleteType set it again. If the types cannot be loaded
// the root still stands, so position 1 remains valid. No node is selected here; that is left to
// the caller.
void tbmRestDayManage::BuildRestTypeTree() {
    TvwRest->hide();
    TvwRest->ClearNodes();
    TvwRest->AddNode(QString(), kRootKey, QStringLiteral("休息日类别"));
    if (const auto types = LoadRestTypes())
        for (const RestType& t : *types)
            TvwRest->AddNode(kRootKey, kRootKey + t.code,
                             QLatin1Char('(') + t.code + QLatin1Char(')') + t.name);
    TvwRest->expandAll();
    TvwRest->AssignStandardImages();
    TvwRest->show();
}

// Switches everything off first, so a button from the previous node cannot linger. The root allows
// Add; a type allows Modify, and Delete unless it is the default type. An index below 1 leaves
// Refresh alone enabled.
void tbmRestDayManage::setTypeButtons(int index) {
    platform::KeyedToolbar* tb = TbrMain();
    tb->setButtonsEnabled({QStringLiteral("Add"), QStringLiteral("Modify"), QStringLiteral("Delete"),
                           QStringLiteral("Refresh")},
                          false);
    if (index > 1) {
        tb->setButtonEnabled(QStringLiteral("Modify"), true);
        // The default type is known by its code, wherever the tree lists it.
        tb->setButtonEnabled(QStringLiteral("Delete"), nodeCode(index) != DefaultRestTypeCode());
    } else if (index == 1) {
        tb->setButtonEnabled(QStringLiteral("Add"), true);
    }
    tb->setButtonEnabled(QStringLiteral("Refresh"), true);
    RefreshEnable();
}

// A position without a node leaves intIndex and the grid untouched. Otherwise intIndex is stored
// before the query, because QueryRestDays finds the type through it.
void tbmRestDayManage::TvwRest_NodeClick(int index) {
    if (!TvwRest->Node(index)) {
        ShowInfo(manageMsg::NodeError);
        return;
    }
    intIndex = index;
    if (index < 2) {
        setTypeButtons(index);
        CmdAdd->setEnabled(false);
        InitRestDayGrid();
    } else {
        QueryRestDays();
        setTypeButtons(index);
        CmdAdd->setEnabled(true);
    }
    // Brings the tree in line with intIndex when the call came from code and no user click moved
    // the selection.
    TvwRest->SelectNode(intIndex);
}

// Takes the tree's current selection, not intIndex. CmdAdd goes off here, and a click on a type
// switches it on again.
void tbmRestDayManage::TvwRest_GotFocus() {
    setTypeButtons(TvwRest->SelectedIndex());
    CmdAdd->setEnabled(false);
}

// The type commands are offered only while the tree has the focus, so they go off here.
void tbmRestDayManage::TvwRest_LostFocus() {
    TbrMain()->setButtonsEnabled({QStringLiteral("Add"), QStringLiteral("Modify"), QStringLiteral("Delete"),
                                  QStringLiteral("Refresh")},
                                 false);
    RefreshEnable();
    CmdAdd->setEnabled(true);
}

// Keeps the position, not the type: at position 3 with r01, r02 and r03 the selection is r02, and
// once r01 is gone position 3 shows r03. Unlike InitManyCom it leaves the query range and the add
// panels alone.
void tbmRestDayManage::RefreshRestTypes() {
    BuildRestTypeTree();
    TvwRest_NodeClick(std::clamp(intIndex, 1, std::max(1, TvwRest->NodeCount())));
    TvwRest->setFocus();
}

// Leaves the header and one blank row, which is also what an empty or failed query shows.
void tbmRestDayManage::InitRestDayGrid() {
    SGrdRest->Clear();
    SGrdRest->setCols(2);
    SGrdRest->setRows(2);
    SGrdRest->setFixedRows(1);
    SGrdRest->setFixedCols(0);
    SGrdRest->setTextMatrix(0, 0, QStringLiteral("日期"));
    SGrdRest->setTextMatrix(0, 1, QStringLiteral("休息日名称"));
    SGrdRest->setEditable(false);
    SGrdRest->setLockBackColor(QColor(232, 232, 232));
    SGrdRest->setSelectionColors(QColor(198, 227, 255), QColor(70, 102, 169));
    // Dates of the previous query must go together with its rows, or RowDate would return them for
    // rows no longer shown.
    m_rowDates.clear();
    SizeRestDayColumns();
}

void tbmRestDayManage::SizeRestDayColumns() {
    if (!SGrdRest)
        return;
    // Uses the viewport, which excludes the scroll bar. A viewport 600 pixels wide gives 9000,
    // split into 3000 for the date and 6000 for the name.
    const double width = SGrdRest->viewport()->width() * 15.0;
    SGrdRest->setColWidth(0, static_cast<int>(std::lround(width / 3)));
    SGrdRest->setColWidth(1, static_cast<int>(std::lround(width * 2 / 3)));
}

// Empties the grid first, so days of the previously selected type never remain when nothing is
// found. It passes the node's whole key, prefix included, not the bare code.
void tbmRestDayManage::QueryRestDays() {
    InitRestDayGrid();
    const auto rows = ShowRestDays(TvwRest->NodeKey(intIndex), FormatDateText(DTPFrom->Value()),
                                   FormatDateText(DTPEnd->Value()));
    if (!rows || rows->isEmpty())
        return;
    // One row more than there are days, for the header: five days make six rows.
    SGrdRest->setRows(1 + static_cast<int>(rows->size()));
    int r = 1;
    for (const RestDayRow& day : *rows) {
        SGrdRest->setTextMatrix(r, 0, day.date.toString(QStringLiteral("yyyy-MM-dd")));
        SGrdRest->setTextMatrix(r, 1, day.name);
        m_rowDates.append(day.date);
        ++r;
    }
}

// The current cell's paint decides: a selected row is cleared, any other row selected.
void tbmRestDayManage::toggleRow(int row) {
    // Keeps a current column outside the grid, such as -1, from being looked up.
    const int col = std::clamp(SGrdRest->Col(), 0, SGrdRest->Cols() - 1);
    // Compared through rgb(), since comparing QColor objects directly also takes their alpha and
    // colour model into account.
    const bool selected = SGrdRest->CellBackColor(row, col).rgb() == SGrdRest->SelectedColor().rgb();
    SGrdRest->SelectRow(row, !selected);
}

void tbmRestDayManage::SGrdRest_Click() {
    const int row = SGrdRest->Row();
    if (row < 1 || row >= SGrdRest->Rows())
        return;
    if (!ShiftFlag()) {
        // Only a plain click moves the anchor, so several Shift clicks in a row measure from the
        // same row.
        m_anchorRow = row;
        toggleRow(row);
        return;
    }
    const int last = SGrdRest->Rows() - 1;
    // The range works in both directions: anchor 6 and a click on row 3 give rows 3 to 6. An
    // anchor still at 0 is raised to the first data row, and one left from a longer list is cut to
    // the last row.
    const int from = std::max(1, std::min(m_anchorRow, row));
    const int to = std::min(last, std::max(m_anchorRow, row));
    for (int r = from; r <= to; ++r)
        toggleRow(r);
}

void tbmRestDayManage::SGrdRest_BlockSelected(int fromRow, int toRow) {
    if (SGrdRest->Rows() <= 1 || SGrdRest->Row() < 1)
        return;
    // The header is left out of the block. A block from 0 to 1 shrinks to row 1 alone and is
    // ignored below, as is any single row, which is the click handler's business.
    const int from = std::max(1, fromRow);
    const int to = std::min(SGrdRest->Rows() - 1, toRow);
    if (to <= from)
        return;
    // Repainting waits until the whole block is selected.
    SGrdRest->setRedraw(false);
    for (int r = from; r <= to; ++r)
        SGrdRest->SelectRow(r, true);
    SGrdRest->setRedraw(true);
}

// Checks one option and unchecks the others by hand. setChecked does not emit clicked, so this
// does not call itself again. Each call discards ticks, dates and names, even when the chosen
// panel was already active.
void tbmRestDayManage::chooseOption(QRadioButton* option) {
    OptWeek->setChecked(option == OptWeek);
    OptTime->setChecked(option == OptTime);
    OptDefault->setChecked(option == OptDefault);
    // The list type is spelled out because pickers, edit box and list have different classes, from
    // which no common pointer type would be deduced.
    for (QWidget* c : std::initializer_list<QWidget*>{DTPWFrom, DTPWEnd, EdtWName, LstWeek})
        c->setEnabled(option == OptWeek);
    for (QWidget* c : std::initializer_list<QWidget*>{DTPTFrom, DTPTEnd, EdtTName})
        c->setEnabled(option == OptTime);
    for (QWidget* c : std::initializer_list<QWidget*>{DTPDFrom, DTPDEnd})
        c->setEnabled(option == OptDefault);
    for (int i = 0; i < LstWeek->count(); ++i)
        LstWeek->item(i)->setCheckState(Qt::Unchecked);
    ResetAddPanels();
}

// Both ends of each pair become today, so an untouched panel covers a single day. The cleared
// names have to be typed again before the week or time panel accepts another add.
void tbmRestDayManage::ResetAddPanels() {
    const QDate now = today();
    for (DatePicker* p : {DTPWFrom, DTPWEnd, DTPTFrom, DTPTEnd, DTPDFrom, DTPDEnd})
        p->setValue(now);
    EdtWName->clear();
    EdtTName->clear();
}

// The date pair test; when the end lies before the begin the focus goes to the query's end date.
// A box holding a date that does not exist hands its typed text on, so it is refused as such.
bool tbmRestDayManage::checkRange(DatePicker* from, DatePicker* to) {
    auto text = [](const DatePicker* p) { return p->Value().isValid() ? FormatDateText(p->Value()) : p->Text(); };
    if (CheckDateRange(text(from), text(to), true, [this]() { DTPEnd->setFocus(); }))
        return true;
    // Runs after CheckDateRange, so the focus set here is the last to be set. If both boxes hold
    // no valid date, the begin box gets it.
    for (DatePicker* p : {from, to})
        if (!p->Value().isValid()) {
            p->setFocus();
            break;
        }
    return false;
}

// Checks the type, then the active panel's input, then calls the one add function that fits. A
// refusal or a failed add returns early and keeps what was typed; the panels are reset only after
// success.
void tbmRestDayManage::CmdAdd_Click() {
    const QString code = SelectedCode();
    // Tested here because CmdAdd can be enabled with the root selected: the focus handlers switch
    // it on without looking at the node.
    if (intIndex < 2 || code.isEmpty()) {
        ShowInfo(manageMsg::NoType);
        TvwRest->setFocus();
        return;
    }
    bool added = false;
    QRadioButton* reset = OptTime;
    if (OptWeek->isChecked()) {
        // A name made of blanks counts as empty.
        const QString name = EdtWName->text().trimmed();
        if (name.isEmpty()) {
            ShowInfo(manageMsg::NoName);
            EdtWName->setFocus();
            return;
        }
        if (!checkRange(DTPWFrom, DTPWEnd))
            return;
        // Holds list positions counted from 0, so AddRestDaysByWeek depends on the order of
        // WeekListTexts: ticking the first and third entries passes 0 and 2. With nothing ticked
        // an empty list is passed on.
        QList<int> ticked;
        for (int i = 0; i < LstWeek->count(); ++i)
            if (LstWeek->item(i)->checkState() == Qt::Checked)
                ticked.append(i);
        added = AddRestDaysByWeek(code, name, ticked, DTPWFrom->Value(), DTPWEnd->Value());
        reset = OptWeek;
    } else if (OptTime->isChecked()) {
        const QString name = EdtTName->text().trimmed();
        if (name.isEmpty()) {
            ShowInfo(manageMsg::NoName);
            EdtTName->setFocus();
            return;
        }
        if (!checkRange(DTPTFrom, DTPTEnd))
            return;
        added = AddRestDaysByRange(code, name, DTPTFrom->Value(), DTPTEnd->Value());
    } else if (OptDefault->isChecked()) {
        // The default type is the source of this copy, so it cannot be its target as well.
        if (code == DefaultRestTypeCode()) {
            ShowInfo(manageMsg::DefaultNotCopied);
            return;
        }
        if (!checkRange(DTPDFrom, DTPDEnd))
            return;
        added = AddRestDaysFromDefault(code, DTPDFrom->Value(), DTPDEnd->Value());
    } else {
        ShowInfo(manageMsg::AddError);
        return;
    }
    if (!added)
        return;
    // The copy resets to the by-range panel, as the range does.
    chooseOption(reset);
    // Reloads with the query range, not the range just added: days added for May do not appear
    // while the query covers April.
    QueryRestDays();
    TvwRest->setFocus();
}

void tbmRestDayManage::CmdQuery_Click() {
    // After a refused range the grid keeps the previous result.
    if (checkRange(DTPFrom, DTPEnd))
        QueryRestDays();
}

void tbmRestDayManage::CmdDelete_Click() {
    if (host::CountSelectedRows(*SGrdRest) <= 0)
        return;
    // The dates come from m_rowDates, not from the cell text. A selected blank row has no valid
    // date and drops out.
    QList<QDate> dates;
    for (int r : SGrdRest->SelectedRows())
        if (const QDate d = RowDate(r); d.isValid())
            dates.append(d);
    const QString code = SelectedCode();
    if (code.isEmpty() || !DeleteRestDays(code, dates))
        return;
    QueryRestDays();
    // Focusing the grid enables CmdDelete again for a further deletion.
    SGrdRest->setFocus();
    IntOpt = 0;
}

void tbmRestDayManage::DeleteType() {
    const QString code = SelectedCode();
    if (code.isEmpty())
        return;
    // The deleting mode lasts only for the call and is ended before the result is tested, so a
    // refused deletion leaves the screen in browse mode too.
    IntOpt = RestTypeDeleting;
    const bool deleted = DeleteRestType(code);
    IntOpt = RestTypeBrowse;
    if (!deleted)
        return;
    BuildRestTypeTree();
    // Moves to the node before the deleted one: from position 4 to 3, and from the first type at 2
    // to the root.
    TvwRest_NodeClick(std::clamp(intIndex - 1, 1, std::max(1, TvwRest->NodeCount())));
    TvwRest->setFocus();
}

void tbmRestDayManage::showTypeDialog(int mode) {
    // Set before the dialog exists, because the dialog is given this screen and the mode tells
    // adding from renaming.
    IntOpt = mode;
    {
        // The inner block destroys the dialog before the mode returns to browse and the focus to
        // the tree.
        tbmRestDayMaintain dialog(this);
        platform::DialogService::exec(dialog);
    }
    IntOpt = RestTypeBrowse;
    TvwRest->setFocus();
}

void tbmRestDayManage::setupCommands() {
    // Reads m_prn when the command runs, so a control replaced through setPrnControl is used
    // without wiring the commands again.
    const auto print = [this](host::PrintAction mode) {
        host::PrintGrid(mode, *SGrdRest, *m_prn, 0, kTitle);
    };
    commands()
        .add(QStringLiteral("Print"), [print] { print(host::PrintPrint); })
        .add(QStringLiteral("Preview"), [print] { print(host::PrintPreview); })
        .once(QStringLiteral("Add"), QStringLiteral("TM010202"), [this] { showTypeDialog(RestTypeAdding); })
        .once(QStringLiteral("Modify"), QStringLiteral("TM010203"), [this] { showTypeDialog(RestTypeModifying); })
        .once(QStringLiteral("Delete"), QStringLiteral("TM010204"), [this] { DeleteType(); })
        .add(QStringLiteral("Refresh"), [this] { RefreshRestTypes(); })
        .add(QStringLiteral("Help"), [this] { host::ShowHelpTopic(this, host::state().helpFile, HelpContextID()); });
}

} // namespace korva::calendar
