/*
 * Shows the shift classes of one time type in a tree by category and edits one shift with up to
 * three periods. Period data goes from the database into m_grid and from there into the frames; a
 * save collects the widgets in dutyInput and leaves the checks and writes to SaveDuty. EditMode
 * steers the rest: 0 shows, 1 adds, 2 modifies, 3 deletes, and during 1 and 2 the selection is
 * pinned to CurrentNode. A write is followed by a tree rebuild, so nodes are found again by key,
 * never by their old number.
 */
#include "tbmTimeClassManage.h"
#include "host/ClerkWrite.h"
#include "calendar/tbmTransCommonFunction.h"
#include "host/FormRegistry.h"
#include "host/Help.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Rights.h"
#include "host/TbmCommon.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/KeyedTree.h"
#include "platform/controls/TimePicker.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/MessageBox.h"
#include "shifts/ClassTeams.h"
#include "shifts/ShiftStore.h"
#include "shifts/tbmSelectAddType.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include "host/FormControls.h"
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>

using korva::host::ShowInfo;
using korva::platform::TimePicker;

namespace korva::shifts {

namespace {

const QString kTimeClassManageRightOpen = QStringLiteral("TM010301");
const QString kTimeClassManageRightAdd = QStringLiteral("TM010302");
const QString kTimeClassManageRightModify = QStringLiteral("TM010303");
const QString kTimeClassManageRightDelete = QStringLiteral("TM010304");
const QString kNormal = QStringLiteral("普通班次");
const QString kTemporary = QStringLiteral("临时班次");
const QString kCancelQuestion = QStringLiteral("确定要放弃对该班次的所有修改（包括对班次时段的修改）吗？");

const host::FormRegistrar registrarTimeClassManage(QStringLiteral("tbmTimeClassManage"), QStringLiteral("考勤班次"),
                                    [] { return new tbmTimeClassManage; });


// Starts at 00:00:00, the value ClearPeriodFrame also puts back, so a cleared picker and one set
// to midnight look alike.
TimePicker* picker(const QString& name, QWidget* parent) {
    auto* p = new TimePicker(parent);
    p->setObjectName(name);
    p->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    p->setTime(QTime(0, 0));
    return p;
}

// An empty cell stays empty, so a missing amount does not turn into a zero. "1.5" becomes
// "1.5000", and text that is no number becomes "0.0000".
QString fourDecimals(const QString& cell) {
    const QString t = cell.trimmed();
    return t.isEmpty() ? t : QString::number(t.toDouble(), 'f', 4);
}

QString fourDecimals(double v) {
    return QString::number(v, 'f', 4);
}

platform::Connection& dbTimeClassManage() {
    return host::sessionConnection();
}

// The tick a node had when last seen.
constexpr int kTickRole = Qt::UserRole + 7;

} // namespace

// Sets the tick and its remembered copy together, with m_checking on so that the itemChanged
// handler ignores the change. The flag goes back to its former value, not to false: NodeCheck and
// clearTicks call this in a loop, and a plain false would end their own suppression after the
// first node.
void tbmTimeClassManage::setTick(QTreeWidgetItem* item, Qt::CheckState state) {
    const bool was = m_checking;
    m_checking = true;
    item->setCheckState(0, state);
    item->setData(0, kTickRole, item->data(0, Qt::CheckStateRole));
    m_checking = was;
}

// The controls that setFrameEnabled switches together. The use check box is left out, because its
// state follows the rule that links periods 2 and 3.
std::vector<QWidget*> PeriodFrame::inputs() const {
    return {DTPStartCard, DTPStartTime, CmbStart,   DTPOverTime, CmbEnd,     DTPOverCard,
            EdtZeroCard,  EdtOneCard,   EdtMaxLate, EdtLateTime, EdtMaxQuit, EdtQuitTime};
}

// The part of inputs() that ModifyDuty leaves open when the period times of a shift in use are
// locked.
std::vector<QWidget*> PeriodFrame::numberBoxes() const {
    return {EdtZeroCard, EdtOneCard, EdtMaxLate, EdtLateTime, EdtMaxQuit, EdtQuitTime};
}

tbmTimeClassManage::tbmTimeClassManage(QWidget* parent) : host::SettingsFormFrame(parent) {
    setObjectName(QStringLiteral("tbmTimeClassManage"));
    // Creates the type combo and the period frames, which the code below places, connects and
    // fills, so it has to run first.
    buildEditor();

    bCancelToDel = false;
    EditMode = 0;
    CurrentNode = 0;
    host::SettingsFrameSetup s;
    s.caption = QStringLiteral("考勤班次");
    s.treeName = QStringLiteral("TvwClass");
    s.spacedModifyHotKey = true;
    s.unloadRights = {kTimeClassManageRightOpen, kTimeClassManageRightDelete, kTimeClassManageRightModify, kTimeClassManageRightAdd};
    s.extraButtons = {host::ButtonDef{QStringLiteral("Hide"), QStringLiteral("隐藏"), QStringLiteral("隐藏"),
                                      QStringLiteral("IDEAL"), QStringLiteral("close")},
                      host::ButtonDef{QStringLiteral("Show"), QStringLiteral("显示"), QStringLiteral("显示"),
                                      QStringLiteral("IDEAL"), QStringLiteral("complete_tsk")}};
    LoadSettingsFrame(s);
    InitCommands();

    // The shift type sits in the title band, before the title.
    auto* title = static_cast<QHBoxLayout*>(PicTitle()->layout());
    auto* label = new QLabel(QStringLiteral("班次分类："), PicTitle());
    label->setObjectName(QStringLiteral("Label29"));
    title->insertWidget(0, label);
    title->insertWidget(1, CmbTimeType);
    CmbTimeType->addItems({kNormal, kTemporary});

    connect(Tree(), &platform::KeyedTree::NodeClick, this, [this](int i) { NodeClick(i); });
    connect(Tree(), &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        // Pictures change items too: only a changed tick is a NodeCheck.
        if (m_checking || item->data(0, kTickRole) == item->data(0, Qt::CheckStateRole))
            return;
        // The new state is remembered before NodeCheck runs, so a later change of this item's text
        // or picture is not taken for another tick.
        setTick(item, item->checkState(0));
        // The signal delivers an item, while the tree's own methods work with node numbers from 1,
        // so the number is searched for.
        for (int i = 1; i <= Tree()->NodeCount(); ++i)
            if (Tree()->Node(i) == item)
                NodeCheck(i);
    });
    // activated is sent for a choice by the user, not for setCurrentIndex, which is why the
    // handler is called by hand below for the first fill.
    connect(CmbTimeType, qOverload<int>(&QComboBox::activated), this, [this] { CmbTimeType_Click(); });

    // While this is false, CmbTimeType_Click does not move the focus to the tree.
    m_loaded = false;
    CmbTimeType->setCurrentIndex(0);
    CmbTimeType_Click();
    m_loaded = true;
    host::CenterForm(this);
    host::SetFormHelpContext(this);
    ShowAbsenceUnitCaptions();
}

tbmTimeClassManage::~tbmTimeClassManage() = default;

// ---- Building the editor ----

PeriodFrame tbmTimeClassManage::buildPeriodFrame(int i, QWidget* parent) {
    // The struct only holds pointers. The widgets belong to their Qt parents, so it can be
    // returned and copied freely.
    PeriodFrame f;
    const QString n = QString::number(i);
    f.frame = new QGroupBox(parent);
    f.frame->setObjectName(i == 1 ? QStringLiteral("frmPeriod1") : QStringLiteral("frmPeriod") + n);
    auto* outer = new QVBoxLayout(f.frame);
    // Period 1 has a plain label where the others have a check box, because ShowPeriodFrames never
    // shows fewer than one period.
    if (i == 1) {
        outer->addWidget(new QLabel(QStringLiteral("时段1"), f.frame));
    } else {
        f.use = new QCheckBox(QStringLiteral("时段") + n, f.frame);
        f.use->setObjectName(QStringLiteral("chkUsePeriod") + n);
        outer->addWidget(f.use);
    }
    // The inputs sit in a widget of their own, so ShowPeriodFrames can hide them while the check
    // box that brings them back stays visible.
    f.body = new QWidget(f.frame);
    outer->addWidget(f.body);
    // Puts the period number into the object name, for example "DTPStartCard(2)" in the second
    // frame.
    auto suffix = [&](const char* name) { return QLatin1String(name) + QStringLiteral("(%1)").arg(i); };
    f.DTPStartCard = picker(suffix("DTPStartCard"), f.body);
    f.DTPStartTime = picker(suffix("DTPStartTime"), f.body);
    f.DTPOverTime = picker(suffix("DTPOverTime"), f.body);
    f.DTPOverCard = picker(suffix("DTPOverCard"), f.body);
    f.CmbStart = new QComboBox(f.body);
    f.CmbStart->setObjectName(suffix("CmbStart"));
    f.CmbEnd = new QComboBox(f.body);
    f.CmbEnd->setObjectName(suffix("CmbEnd"));
    // Amounts: three digits and four decimals; minutes: four digits.
    f.EdtZeroCard = host::numberEdit(suffix("EdtZeroCard"), 3, 4, f.body);
    f.EdtOneCard = host::numberEdit(suffix("EdtOneCard"), 3, 4, f.body);
    f.EdtMaxLate = host::numberEdit(suffix("EdtMaxLate"), 4, 0, f.body);
    f.EdtLateTime = host::numberEdit(suffix("EdtLateTime"), 3, 4, f.body);
    f.EdtMaxQuit = host::numberEdit(suffix("EdtMaxQuit"), 4, 0, f.body);
    f.EdtQuitTime = host::numberEdit(suffix("EdtQuitTime"), 3, 4, f.body);
    // This text stands until ShowAbsenceUnitCaptions puts in the unit name, and stays if that
    // lookup fails.
    for (QLabel*& l : f.unitCaptions)
        l = new QLabel(QStringLiteral("小时"), f.body);

    auto* g = new QGridLayout(f.body);
    g->setContentsMargins(0, 0, 0, 0);
    auto label = [&](const char* text) { return new QLabel(QString::fromUtf8(text), f.body); };
    g->addWidget(label("起始刷卡时间"), 0, 0);
    g->addWidget(f.DTPStartCard, 0, 1);
    g->addWidget(label("上班时间"), 0, 2);
    g->addWidget(f.DTPStartTime, 0, 3);
    g->addWidget(f.CmbStart, 0, 4);
    g->addWidget(label("截止刷卡时间"), 1, 0);
    g->addWidget(f.DTPOverCard, 1, 1);
    g->addWidget(label("下班时间"), 1, 2);
    g->addWidget(f.DTPOverTime, 1, 3);
    g->addWidget(f.CmbEnd, 1, 4);
    g->addWidget(label("未刷卡记旷工"), 2, 0);
    g->addWidget(f.EdtZeroCard, 2, 1);
    g->addWidget(f.unitCaptions[0], 2, 2);
    g->addWidget(label("一次刷卡记旷工"), 2, 3);
    g->addWidget(f.EdtOneCard, 2, 4);
    g->addWidget(f.unitCaptions[1], 2, 5);
    g->addWidget(label("在上班时间后"), 3, 0);
    g->addWidget(f.EdtMaxLate, 3, 1);
    g->addWidget(label("分钟刷卡记为旷工，并记旷工"), 3, 2, 1, 2);
    g->addWidget(f.EdtLateTime, 3, 4);
    g->addWidget(f.unitCaptions[2], 3, 5);
    g->addWidget(label("在下班时间前"), 4, 0);
    g->addWidget(f.EdtMaxQuit, 4, 1);
    g->addWidget(label("分钟刷卡记为旷工，并记旷工"), 4, 2, 1, 2);
    g->addWidget(f.EdtQuitTime, 4, 4);
    g->addWidget(f.unitCaptions[3], 4, 5);
    return f;
}

void tbmTimeClassManage::buildEditor() {
    CmbTimeType = new QComboBox(this);
    CmbTimeType->setObjectName(QStringLiteral("CmbTimeType"));

    // The shift's own fields, under the tree.
    auto* query = new QGroupBox(QStringLiteral("班次信息"), FraLeft());
    query->setObjectName(QStringLiteral("FraQuery"));
    const QString name = host::freeTextPattern();
    // Two characters at most, because isShiftNode and nodeShiftCode count on a two-character code
    // at the end of the node key.
    EdtCode = host::patternEdit(QStringLiteral("EdtCode"), QStringLiteral("[A-Za-z0-9.]{0,2}"), 2, query);
    EdtName = host::patternEdit(QStringLiteral("EdtName"), name, 20, query);
    EdtClass = host::patternEdit(QStringLiteral("EdtClass"), name, 20, query);
    EdtTime = host::numberEdit(QStringLiteral("EdtTime"), 3, 2, query);
    // Output only: ShowDutyDetail ticks it when a period starts or ends on another day, neither
    // edit mode enables it, and dutyInput does not read it.
    ChkDay = new QCheckBox(QStringLiteral("跨天"), query);
    ChkDay->setObjectName(QStringLiteral("ChkDay"));
    ChkReCount = new QCheckBox(QStringLiteral("重复计次数"), query);
    ChkReCount->setObjectName(QStringLiteral("ChkReCount"));
    ChkDelay = new QCheckBox(QStringLiteral("启用延时下班转加班"), query);
    ChkDelay->setObjectName(QStringLiteral("ChkDelay"));
    DTPStart = picker(QStringLiteral("DTPStart"), query);
    DTPEnd = picker(QStringLiteral("DTPEnd"), query);
    CmbType = new QComboBox(query);
    CmbType->setObjectName(QStringLiteral("CmbType"));
    CmbType->setVisible(false); // holds the overtime type; the clerk never picks it
    auto* g = new QGridLayout(query);
    int row = 0;
    auto line = [&](const char* caption, QWidget* w) {
        g->addWidget(new QLabel(QString::fromUtf8(caption), query), row, 0);
        g->addWidget(w, row++, 1);
    };
    line("班次编码", EdtCode);
    line("班次名称", EdtName);
    line("班次类别", EdtClass);
    line("有效工时", EdtTime);
    // The two boxes share a row, so only the second one moves the row counter on.
    g->addWidget(ChkDay, row, 0);
    g->addWidget(ChkReCount, row++, 1);
    g->addWidget(ChkDelay, row++, 0, 1, 2);
    line("加班开始时间", DTPStart);
    line("加班截止时间", DTPEnd);
    g->addWidget(CmbType, row++, 1);
    FraLeft()->layout()->addWidget(query);

    // The periods, on the right.
    auto* periods = new QGroupBox(QStringLiteral("班次时段信息"), FraContainer());
    periods->setObjectName(QStringLiteral("FraPeriod"));
    auto* v = new QVBoxLayout(periods);
    // Periods are numbered from 1, as in the object names. Element 0 is not filled, so loops over
    // Period have to start at 1.
    for (int i = 1; i <= 3; ++i) {
        Period[i] = buildPeriodFrame(i, periods);
        v->addWidget(Period[i].frame);
    }
    v->addStretch(1);
    chkUsePeriod2 = Period[2].use;
    chkUsePeriod3 = Period[3].use;
    static_cast<QVBoxLayout*>(FraContainer()->layout())->addWidget(periods);

    // clicked and not toggled: ShowDutyDetail also sets ChkDelay, and running the handler then
    // would interfere with the type and times it loads. The same holds for the period boxes, which
    // showFramesFromGrid sets.
    connect(ChkDelay, &QCheckBox::clicked, this, [this] { ChkDelay_Click(); });
    connect(chkUsePeriod2, &QCheckBox::clicked, this, [this] { chkUsePeriod2_Click(); });
    connect(chkUsePeriod3, &QCheckBox::clicked, this, [this] { chkUsePeriod3_Click(); });
}

// ---- Tree ----

bool tbmTimeClassManage::isShiftNode(int index) const {
    // A category key is "r" plus two characters, such as "r01", and a shift key adds its code,
    // such as "r01A1". The length test therefore holds only while categories and codes have two
    // characters each.
    return Tree()->NodeKey(index).trimmed().size() == 5;
}

QString tbmTimeClassManage::nodeShiftCode(int index) const {
    // "r01A1" gives "A1"; a category key gives an empty string.
    return Tree()->NodeKey(index).trimmed().mid(3);
}

// Rebuilds the tree from the database, so node numbers held by a caller are stale afterwards and
// have to be looked up again by key. Categories are added before shifts, since a shift names its
// parent by key.
void tbmTimeClassManage::FillDutyTree() {
    platform::KeyedTree* t = Tree();
    // Stays on for the whole rebuild, so that new ticks and pictures do not reach NodeCheck.
    m_checking = true;
    t->ClearNodes();
    try {
        const platform::Recordset cats =
            dbTimeClassManage().query(QStringLiteral("select cCode, vName from hr_tm_DutyType order by cCode"));
        for (int i = 0; i < cats.RecordCount(); ++i)
            t->AddNode(QString(), QStringLiteral("r") + cats.at(i, 0).toString().trimmed(),
                       cats.at(i, 1).toString().trimmed());
        for (int i = 0; i < cats.RecordCount(); ++i) {
            const QString cat = cats.at(i, 0).toString().trimmed();
            // Shifts hidden by HideTempDuties are left out here. That is why AddWithDialog has to
            // allow for a copy it cannot find in the tree.
            const platform::Recordset rs = dbTimeClassManage().query(
                QStringLiteral(
                    "select cDutyCode, vDutyName from hr_tm_DutyBasic where cCode = ? and bDisplayFlag = 1 "
                    "and bTimeType = ? order by cDutyCode"),
                {cat, TimeType});
            for (int j = 0; j < rs.RecordCount(); ++j) {
                const QString code = rs.at(j, 0).toString().trimmed();
                t->AddNode(QStringLiteral("r") + cat, QStringLiteral("r") + cat + code,
                           QStringLiteral("%1(%2)").arg(rs.at(j, 1).toString().trimmed(), code));
            }
        }
    } catch (const platform::DbError& e) {
        // The nodes added before the failure stay and still get their ticks and pictures below.
        ShowInfo(host::clerkFailureText(e, QStringLiteral("创建分类树的过程中出现错误")));
    }
    // Tick boxes mark the temporary shifts that Hide acts on.
    for (int i = 1; i <= t->NodeCount(); ++i) {
        QTreeWidgetItem* item = t->Node(i);
        if (TimeType == 1) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            setTick(item, Qt::Unchecked);
        } else {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            // An empty check state removes the box. Qt::Unchecked would draw an empty one.
            item->setData(0, Qt::CheckStateRole, QVariant());
        }
    }
    t->AssignStandardImages();
    t->expandAll();
    m_checking = false;
}

// Hands a category's tick down to its shifts, matched by the first three characters of the key: a
// tick on "r01" also sets "r01A1" but not "r02A1". A tick on a shift returns at once and leaves
// its category alone.
void tbmTimeClassManage::NodeCheck(int index) {
    const QString key = Tree()->NodeKey(index).trimmed();
    if (key.size() != 3)
        return;
    const Qt::CheckState state = Tree()->Node(index)->checkState(0);
    m_checking = true;
    for (int i = 1; i <= Tree()->NodeCount(); ++i) {
        const QString k = Tree()->NodeKey(i).trimmed();
        if (k.size() > 3 && k.left(3) == key)
            setTick(Tree()->Node(i), state);
    }
    m_checking = false;
}

void tbmTimeClassManage::clearTicks() {
    // Normal shifts have no check state, and setting Unchecked on them would make boxes appear.
    if (TimeType != 1)
        return;
    m_checking = true;
    for (int i = 1; i <= Tree()->NodeCount(); ++i)
        setTick(Tree()->Node(i), Qt::Unchecked);
    m_checking = false;
}

// ---- Buttons ----

void tbmTimeClassManage::setHideShow(bool enabled) {
    TbrMain()->setButtonEnabled(QStringLiteral("Hide"), enabled);
    TbrMain()->setButtonEnabled(QStringLiteral("Show"), enabled);
    RefreshEnable();
}

// Switches the edit keys off but Hide and Show on, whatever the time type. Callers therefore set
// those two again afterwards, and NodeClick restores the state it found.
void tbmTimeClassManage::ResetDutyButtons() {
    for (const char* key : {"Add", "Modify", "Delete", "Save", "Cancel"})
        TbrMain()->setButtonEnabled(QLatin1String(key), false);
    setHideShow(true);
}

// ---- Period grid and frames ----

void tbmTimeClassManage::InitPeriodGrid(int rows) {
    // The argument counts a header row that m_grid does not hold: 2 gives one blank row, 4 gives
    // three, and there is never less than one. The 14 cells match the row that ShowDutyDetail
    // builds.
    m_grid.assign(std::max(1, rows - 1), PeriodRow(14));
}

// Goes by cell 1, the on-duty time, so the blank row from InitPeriodGrid does not count as a
// period.
int tbmTimeClassManage::CountPeriodRows() const {
    return static_cast<int>(std::count_if(
        m_grid.begin(), m_grid.end(), [](const PeriodRow& r) { return !r.value(1).trimmed().isEmpty(); }));
}

// The list index is the day offset plus one: -1 for the previous day is entry 0, 0 for the same
// day is entry 1, and 1 for the next day is entry 2. Refilling drops the former choice and selects
// the same day.
void tbmTimeClassManage::FillDayOffsetCombos(int i) {
    for (QComboBox* c : {Period[i].CmbStart, Period[i].CmbEnd}) {
        c->clear();
        c->addItems({QStringLiteral("前一天"), QStringLiteral("当天"), QStringLiteral("后一天")});
        c->setCurrentIndex(1);
    }
}

void tbmTimeClassManage::ClearPeriodFrame(int i) {
    PeriodFrame& f = Period[i];
    for (QLineEdit* e :
         {f.EdtZeroCard, f.EdtOneCard, f.EdtMaxLate, f.EdtLateTime, f.EdtMaxQuit, f.EdtQuitTime})
        e->clear();
    for (TimePicker* p : {f.DTPStartCard, f.DTPStartTime, f.DTPOverTime, f.DTPOverCard})
        p->setValue(QTime(0, 0));
    // A combo box without entries ignores setCurrentIndex(1), so the lists are filled first when
    // this is their first use.
    if (f.CmbStart->count() == 0)
        FillDayOffsetCombos(i);
    f.CmbStart->setCurrentIndex(1);
    f.CmbEnd->setCurrentIndex(1);
}

void tbmTimeClassManage::setFrameEnabled(int i, bool enabled) {
    for (QWidget* w : Period[i].inputs())
        w->setEnabled(enabled);
}

void tbmTimeClassManage::ShowPeriodFrames(int n) {
    // Out-of-range numbers are pulled in: 0 shows one period and 5 shows three. Hidden frames keep
    // their contents, so dutyInput goes by the check boxes.
    m_shownFrames = std::clamp(n, 1, 3);
    Period[2].body->setVisible(m_shownFrames >= 2);
    Period[3].body->setVisible(m_shownFrames >= 3);
}

// Copies one row of m_grid into frame i, which counts from 1. The cells are: 1 and 2 on- and
// off-duty time, 3 and 4 their day offsets, 5 and 6 the swipe window, 7 and 8 the absence for no
// swipe and one swipe, 9 and 10 the late limit and its absence, 11 and 12 the same for leaving
// early. Cell 0, the order, and cell 13, the rest time, have no control here.
void tbmTimeClassManage::ShowPeriodFromGrid(int i) {
    if (i < 1 || i > static_cast<int>(m_grid.size()))
        return;
    const PeriodRow& row = m_grid[i - 1];
    auto cell = [&row](int c) { return row.value(c).trimmed(); };
    PeriodFrame& f = Period[i];
    f.DTPStartCard->setValue(ParseTimeText(cell(5)));
    f.DTPStartTime->setValue(ParseTimeText(cell(1)));
    f.CmbStart->setCurrentIndex(GetDayOffset(cell(3)) + 1);
    f.DTPOverTime->setValue(ParseTimeText(cell(2)));
    f.CmbEnd->setCurrentIndex(GetDayOffset(cell(4)) + 1);
    f.DTPOverCard->setValue(ParseTimeText(cell(6)));
    f.EdtOneCard->setText(fourDecimals(cell(8)));
    f.EdtZeroCard->setText(fourDecimals(cell(7)));
    f.EdtLateTime->setText(fourDecimals(cell(10)));
    f.EdtQuitTime->setText(fourDecimals(cell(12)));
    f.EdtMaxLate->setText(cell(9).isEmpty() ? QString() : QString::number(qRound(cell(9).toDouble())));
    f.EdtMaxQuit->setText(cell(11).isEmpty() ? QString() : QString::number(qRound(cell(11).toDouble())));
    // A frame filled from the grid is read-only at first; ModifyDuty opens it afterwards.
    setFrameEnabled(i, false);
}

void tbmTimeClassManage::showFramesFromGrid(int node) {
    for (int i = 1; i <= 3; ++i)
        ClearPeriodFrame(i);
    // Counts a header as InitPeriodGrid does, so one period gives 2, two give 3 and three give 4.
    // The tests below use these numbers.
    const int rows = static_cast<int>(m_grid.size()) + 1;
    if (!isShiftNode(node) || rows <= 2) {
        chkUsePeriod2->setChecked(false);
        chkUsePeriod3->setChecked(false);
        ShowPeriodFrames(1);
        if (isShiftNode(node))
            ShowPeriodFromGrid(1);
    } else {
        // setChecked does not run the click handlers, so the frames are shown by a call of their
        // own.
        chkUsePeriod2->setChecked(true);
        chkUsePeriod3->setChecked(rows >= 4);
        ShowPeriodFrames(rows >= 4 ? 3 : 2);
        for (int i = 1; i <= std::min(3, rows - 1); ++i)
            ShowPeriodFromGrid(i);
    }
    // The period boxes are left locked here. AddDuty, ModifyDuty and the click handlers decide
    // when they open.
    chkUsePeriod2->setEnabled(false);
    chkUsePeriod3->setEnabled(false);
}

void tbmTimeClassManage::ShowAbsenceUnitCaptions() {
    try {
        // One lookup serves the captions of all three frames, as the absence amounts share a unit.
        const QString unit = host::GetTimeUnitName(5);
        for (int i = 1; i <= 3; ++i)
            for (QLabel* l : Period[i].unitCaptions)
                l->setText(unit);
    } catch (const platform::DbError&) {
        // The captions keep their text.
    }
}

// ---- Editor ----

void tbmTimeClassManage::FillOverTimeTypes() {
    try {
        const platform::Recordset rs =
            dbTimeClassManage().query(QStringLiteral("select vName from hr_tm_OverTimeType order by cCode"));
        // An empty table returns before clear(), so entries loaded earlier stay in the list.
        if (rs.isEmpty()) {
            ShowInfo(QStringLiteral("没有加班类别显示！"));
            return;
        }
        CmbType->clear();
        // The list holds names, not codes. ShowDutyDetail has to turn a shift's overtime code into
        // a name before it can find the entry.
        for (int i = 0; i < rs.RecordCount(); ++i)
            CmbType->addItem(rs.at(i, 0).toString().trimmed());
        CmbType->setCurrentIndex(-1);
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("显示加班类别的过程中出现错误，请重试！")));
    }
}

void tbmTimeClassManage::ClearDutyEditor() {
    // The loaded periods go too, leaving a single blank row. Whether the controls are enabled is
    // not touched here; SetDutyEditorState decides that.
    InitPeriodGrid(2);
    ChkDay->setChecked(false);
    ChkDelay->setChecked(false);
    ChkReCount->setChecked(false);
    EdtTime->setText(QStringLiteral("0"));
    EdtClass->clear();
    EdtCode->clear();
    EdtName->clear();
    CmbType->setCurrentIndex(-1);
    for (int i = 1; i <= 3; ++i)
        ClearPeriodFrame(i);
}

// Reads the shift from the database into the upper fields and m_grid, but not into the period
// frames: showFramesFromGrid has to follow for those. A category node changes nothing.
void tbmTimeClassManage::ShowDutyDetail(int node) {
    if (!isShiftNode(node))
        return;
    try {
        const std::optional<ShiftClass> shift = LoadShiftClass(dbTimeClassManage(), nodeShiftCode(node));
        // The shift may have gone since the tree was filled. The editor then keeps what it showed.
        if (!shift) {
            ShowInfo(QStringLiteral("显示详细信息的过程中，出现错误，请重试！"));
            return;
        }
        EdtCode->setText(shift->code);
        EdtName->setText(shift->name);
        // The category name comes from the tree: the first three characters of "r01A1" are the key
        // "r01" of its parent.
        const int parent = Tree()->NodeIndex(Tree()->NodeKey(node).trimmed().left(3));
        EdtClass->setText(Tree()->NodeText(parent).trimmed());
        EdtTime->setText(QString::number(shift->manHours, 'f', 2));
        // Cleared first and ticked in the loop below once a period has an offset other than 0, for
        // example an off-duty time on the next day.
        ChkDay->setChecked(false);
        ChkDelay->setChecked(shift->overtime);
        QString overtimeName;
        if (shift->overtime)
            overtimeName = host::LookupFieldValueByKey(shift->overtimeCode.trimmed(),
                                                       QStringLiteral("hr_tm_OverTimeType"),
                                                       QStringLiteral("vName"), QStringLiteral("cCode"));
        // A shift without a valid overtime time shows midnight, the same value as a cleared
        // picker.
        DTPStart->setValue(shift->overtimeBegin.isValid() ? shift->overtimeBegin : QTime(0, 0));
        DTPEnd->setValue(shift->overtimeEnd.isValid() ? shift->overtimeEnd : QTime(0, 0));
        ChkReCount->setChecked(shift->reCount);
        // Stays -1, nothing selected, when the shift has no overtime or its type is no longer in
        // the list.
        int pick = -1;
        for (int i = 0; i < CmbType->count(); ++i)
            if (!overtimeName.isEmpty() && CmbType->itemText(i) == overtimeName.trimmed())
                pick = i;
        CmbType->setCurrentIndex(pick);

        // The blank row keeps m_grid from being empty, so showFramesFromGrid still has a first
        // period to show.
        if (shift->periods.empty()) {
            InitPeriodGrid(2);
            return;
        }
        // ShowPeriodFromGrid reads the cells by position, so a cell added, removed or moved in
        // this list has to be followed there and in InitPeriodGrid.
        m_grid.clear();
        for (const ShiftPeriod& p : shift->periods) {
            m_grid.push_back(PeriodRow{
                QString::number(p.order), TimeText(p.onTime), TimeText(p.offTime), DayOffsetText(p.onOffset),
                DayOffsetText(p.offOffset), TimeText(p.swipeBegin), TimeText(p.swipeEnd),
                fourDecimals(p.absentNoSwipe), fourDecimals(p.absentOneSwipe), QString::number(p.maxDelay),
                fourDecimals(p.absentLate), QString::number(p.maxLeave), fourDecimals(p.absentEarly),
                QString::number(p.restTime)});
            if (p.onOffset != 0 || p.offOffset != 0)
                ChkDay->setChecked(true);
        }
        Tree()->SelectNode(node);
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("显示详细信息的过程中，出现错误，请重试！")));
    }
}

// Opens or locks the editor: 0 and 3 lock it, 1 opens it for a new shift, 2 for an existing one,
// and other values do nothing. Locking also refills the day combos, which puts them back to the
// same day.
void tbmTimeClassManage::SetDutyEditorState(int mode) {
    if (mode == 0 || mode == 3) {
        for (QWidget* w :
             {static_cast<QWidget*>(ChkDay), static_cast<QWidget*>(ChkDelay), static_cast<QWidget*>(EdtClass),
              static_cast<QWidget*>(CmbType), static_cast<QWidget*>(EdtCode), static_cast<QWidget*>(EdtName),
              static_cast<QWidget*>(EdtTime), static_cast<QWidget*>(DTPStart), static_cast<QWidget*>(DTPEnd),
              static_cast<QWidget*>(ChkReCount)})
            w->setEnabled(false);
        for (int i = 1; i <= 3; ++i) {
            setFrameEnabled(i, false);
            FillDayOffsetCombos(i);
        }
        return;
    }
    if (mode != 1 && mode != 2)
        return;
    ChkDelay->setEnabled(true);
    const int selected = Tree()->SelectedIndex();
    // For an add the selected node is the category itself; for a change it is the shift, and the
    // category is its parent. The code can be typed only for an add, as it is part of the key by
    // which an existing shift is found.
    if (mode == 1) {
        EdtClass->setText(Tree()->NodeText(selected).trimmed());
        EdtCode->setEnabled(true);
    } else {
        const int parent = Tree()->NodeIndex(Tree()->NodeKey(selected).trimmed().left(3));
        EdtClass->setText(Tree()->NodeText(parent).trimmed());
        EdtCode->setEnabled(false);
    }
    // The overtime fields follow the check box, as they do later in ChkDelay_Click.
    const bool delay = ChkDelay->isChecked();
    DTPStart->setEnabled(delay);
    DTPEnd->setEnabled(delay);
    CmbType->setEnabled(delay);
    EdtName->setEnabled(true);
    EdtTime->setEnabled(true);
    ChkReCount->setEnabled(true);
    for (int i = 1; i <= 3; ++i) {
        setFrameEnabled(i, true);
        // A new shift starts with blank periods, while a change keeps the ones on display.
        if (mode == 1) {
            ClearPeriodFrame(i);
            FillDayOffsetCombos(i);
        }
    }
}

void tbmTimeClassManage::InitDutyDetail(int node) {
    if (Tree()->NodeCount() == 0)
        return;
    // The overtime names must be loaded before ShowDutyDetail, which selects the shift's type
    // among them.
    FillOverTimeTypes();
    Tree()->SelectNode(node);
    EditMode = 0;
    SetDutyEditorState(0);
    ShowDutyDetail(node);
    ResetDutyButtons();
    if (isShiftNode(node))
        setEditButtons({"Modify", "Delete", "Refresh"});
    else
        setEditButtons({"Add", "Refresh"});
}

// ---- Events ----

void tbmTimeClassManage::CmbTimeType_Click() {
    EditMode = 0;
    CurrentNode = 0;
    // No selection, index -1, counts as normal shifts.
    TimeType = CmbTimeType->currentIndex() <= 0 ? 0 : 1;
    LblTitle()->setText(TimeType == 0 ? kNormal : kTemporary);
    FillDutyTree();
    InitPeriodGrid(2);
    InitDutyDetail(1);
    NodeClick(1);
    if (m_loaded)
        Tree()->setFocus();
    // InitDutyDetail and NodeClick both return early on an empty tree, so the buttons are set here
    // for that case.
    if (Tree()->NodeCount() == 0)
        setEditButtons({"Refresh"});
    // Comes last because ResetDutyButtons, run on the way, switches Hide and Show on for normal
    // shifts too.
    setHideShow(TimeType == 1);
}

void tbmTimeClassManage::NodeClick(int index) {
    // Read before ResetDutyButtons below switches both on, and put back at the end.
    const bool hide = TbrMain()->isButtonEnabled(QStringLiteral("Hide"));
    const bool show = TbrMain()->isButtonEnabled(QStringLiteral("Show"));
    // While a shift is being added or changed nothing is loaded, and the selection jumps back to
    // CurrentNode below. A stray click in the tree can therefore neither overwrite the typed
    // values nor move the edit to another shift.
    if (EditMode != 1 && EditMode != 2) {
        if (index < 1 || index > Tree()->NodeCount())
            return;
        CurrentNode = index;
        if (!isShiftNode(index)) {
            ClearDutyEditor();
            ResetDutyButtons();
            TbrMain()->setButtonEnabled(QStringLiteral("Add"), true);
        } else {
            ShowDutyDetail(index);
            ResetDutyButtons();
            TbrMain()->setButtonEnabled(QStringLiteral("Modify"), true);
            TbrMain()->setButtonEnabled(QStringLiteral("Delete"), true);
        }
        // Must come after the detail is loaded or cleared, since it shows what m_grid holds by
        // then.
        showFramesFromGrid(index);
    }
    Tree()->SelectNode(CurrentNode);
    TbrMain()->setButtonEnabled(QStringLiteral("Hide"), hide);
    TbrMain()->setButtonEnabled(QStringLiteral("Show"), show);
    RefreshEnable();
    ShowAbsenceUnitCaptions();
}

void tbmTimeClassManage::ChkDelay_Click() {
    // Outside an edit the fields stay closed whatever the box says.
    const bool on = (EditMode == 1 || EditMode == 2) && ChkDelay->isChecked();
    CmbType->setEnabled(on);
    // The type list is hidden from the clerk, so ticking the box takes the first type itself. An
    // empty list leaves nothing selected.
    CmbType->setCurrentIndex(on && CmbType->count() > 0 ? 0 : -1);
    DTPStart->setEnabled(on);
    DTPEnd->setEnabled(on);
    // Both times go back to midnight on each click, so unticking and ticking again does not bring
    // the old ones back.
    DTPStart->setValue(QTime(0, 0));
    DTPEnd->setValue(QTime(0, 0));
}

// Box 3 opens only while box 2 is ticked, and box 2 is locked while box 3 is ticked. The periods
// in use are thus 1, 1 to 2 or 1 to 3 without a gap, which dutyInput relies on.
void tbmTimeClassManage::chkUsePeriod2_Click() {
    ShowPeriodFrames(chkUsePeriod2->isChecked() ? 2 : 1);
    chkUsePeriod3->setEnabled(chkUsePeriod2->isChecked());
}

void tbmTimeClassManage::chkUsePeriod3_Click() {
    ShowPeriodFrames(chkUsePeriod3->isChecked() ? 3 : 2);
    chkUsePeriod2->setEnabled(!chkUsePeriod3->isChecked());
}

// ---- Commands ----

void tbmTimeClassManage::AddDuty() {
    if (TimeType == 1) {
        setHideShow(false);
        clearTicks();
    }
    // With nothing selected, node 1 is taken.
    CurrentNode = std::max(1, Tree()->SelectedIndex());
    EditMode = 1;
    SetDutyEditorState(1);
    // Unticking by program does not run the click handlers, so the frames and the enabled state of
    // both boxes are set by hand below.
    chkUsePeriod3->setChecked(false);
    chkUsePeriod2->setChecked(false);
    ShowPeriodFrames(1);
    chkUsePeriod2->setEnabled(true);
    chkUsePeriod3->setEnabled(false);
    setEditButtons({"Save", "Cancel"});
    setHideShow(false);
    // Changing the type would rebuild the tree and set EditMode to 0 in the middle of the edit, so
    // the combo stays locked until it is saved or given up.
    CmbTimeType->setEnabled(false);
    EdtCode->setFocus();
}

void tbmTimeClassManage::AddWithDialog() {
    tbmSelectAddType dlg(this);
    // Drops the leading "r": the category node "r01" gives the code "01".
    dlg.strTypeCode = Tree()->SelectedKey().trimmed().mid(1);
    platform::DialogService::exec(dlg);
    const QString outcome = dlg.EdtAddOKCancel.trimmed();
    if (outcome == QStringLiteral("SimpleAdd")) {
        AddDuty();
    } else if (outcome == QStringLiteral("ModifyAdd")) {
        bCancelToDel = dlg.bCancelToDel;
        // The copy is already in the database when the dialog closes, and only a rebuilt tree can
        // contain its node.
        FillDutyTree();
        const QString code = dlg.EdtAddCode.trimmed();
        int node = 0;
        for (int i = 2; i <= Tree()->NodeCount() && node == 0; ++i)
            if (isShiftNode(i) && nodeShiftCode(i) == code)
                node = i;
        if (node == 0) {
            // The copy took a hidden shift's display flag: it stays, shown again by Show.
            bCancelToDel = false;
            CurrentNode = std::max(1, Tree()->NodeIndex(QStringLiteral("r") + dlg.strTypeCode));
            NodeClick(CurrentNode);
            // No edit is open on this path, so the add right is given back here and not by Save or
            // Cancel.
            host::CheckRight(kTimeClassManageRightAdd, 0);
            return;
        }
        // The copy is opened as a change of an existing shift. EditMode is therefore 2, and
        // bCancelToDel alone tells CancelDutyEdit that the shift has to go again.
        CurrentNode = node;
        NodeClick(CurrentNode);
        if (!ModifyDuty()) {
            // The editor of the copy did not open: the copy stays as an ordinary temporary shift
            // that no later Cancel takes away; the add right stays with the mode reached.
            bCancelToDel = false;
        }
    } else {
        // The dialog was cancelled or closed, so no edit follows that would give the right back
        // later.
        host::CheckRight(kTimeClassManageRightAdd, 0);
    }
}

// Opens the selected shift for a change and returns false only when its use could not be read. A
// shift found in use is still opened, but with its period times locked.
bool tbmTimeClassManage::ModifyDuty() {
    if (TimeType == 1) {
        setHideShow(false);
        clearTicks();
    }
    CurrentNode = std::max(1, Tree()->SelectedIndex());
    EditMode = 2;
    PeriodsLocked = false;
    // A shift in use keeps its period times.
    const QString code = nodeShiftCode(CurrentNode);
    const QString tail = QStringLiteral("不能增加、删除班次时段，不能修改班次时段的起止刷卡时间、上下班时间");
    // Empty means no use was found. The tests stop at the first hit, so the clerk is told one
    // place even if there are more.
    QString use;
    try {
        const host::ClerkWait waiting(this);
        if (!calendar::IsValueAbsent(code, QStringLiteral("cDutyCode"), QStringLiteral("hr_tm_DayResult")))
            use = QStringLiteral("该班次已经被排班使用，") + tail;
        else if (!calendar::IsValueAbsent(code, QStringLiteral("cDefaultDuty"), QStringLiteral("hr_tm_Rule")))
            use = QStringLiteral("该班次已经被考勤规则使用，") + tail;
        else if (!calendar::IsValueAbsentLike(code, QStringLiteral("vDefaultBc"), QStringLiteral("hr_tm_DutyClass")))
            use = QStringLiteral("该班次已经被班组作为轮换班次使用，") + tail;
    } catch (const platform::DbError& e) {
        // Unread is neither "in use" nor "free": the editor stays closed. The edit and its right
        // stay, and the toolbar says so: 放弃 ends it, 保存 writes what is shown, tested again.
        qWarning().noquote() << "korva: shift use:" << e.message();
        ShowInfo(host::clerkFailureText(e, QStringLiteral("修改的响应过程中有错误出现,请重试")));
        setEditButtons({"Save", "Cancel"});
        setHideShow(false);
        CmbTimeType->setEnabled(false);
        return false;
    }
    if (!use.isEmpty()) {
        PeriodsLocked = true;
        ShowInfo(use);
    }
    SetDutyEditorState(2);
    setEditButtons({"Save", "Cancel"});
    setHideShow(false);
    CmbTimeType->setEnabled(false);
    EdtName->setFocus();
    // SetDutyEditorState(2) has just enabled every period input, so the lock has to be applied
    // after it.
    if (!PeriodsLocked) {
        // The same rule as in the click handlers: with one period only box 2 is open, with two
        // both are, and with three only box 3, so periods are removed from the end.
        chkUsePeriod2->setEnabled(!chkUsePeriod3->isChecked());
        chkUsePeriod3->setEnabled(chkUsePeriod2->isChecked());
        for (int i = 1; i <= 3; ++i)
            setFrameEnabled(i, true);
    } else {
        chkUsePeriod2->setEnabled(false);
        chkUsePeriod3->setEnabled(false);
        for (int i = 1; i <= 3; ++i) {
            // Everything is closed first and the number boxes opened again, so the absence amounts
            // and minute limits can still be changed while times and day offsets cannot.
            setFrameEnabled(i, false);
            for (QWidget* w : Period[i].numberBoxes())
                w->setEnabled(true);
        }
    }
    return true;
}

// Returns the key of the node displayed one line higher: for the first shift of a category that is
// the category itself. It is empty when the node does not exist or nothing stands above it.
QString tbmTimeClassManage::keyAbove(int node) const {
    QTreeWidgetItem* item = Tree()->Node(node);
    QTreeWidgetItem* above = item ? Tree()->itemAbove(item) : nullptr;
    for (int i = 1; above && i <= Tree()->NodeCount(); ++i)
        if (Tree()->Node(i) == above)
            return Tree()->NodeKey(i);
    return {};
}

// Rebuilds the tree and goes to the node with the given key, or to node 1 when the key is no
// longer there. EditMode must not be 1 or 2 by now, or NodeClick would hold on to the old
// CurrentNode.
void tbmTimeClassManage::afterTreeRebuild(const QString& key) {
    FillDutyTree();
    const int node = std::max(1, Tree()->NodeIndex(key));
    NodeClick(node);
    Tree()->SelectNode(node);
    Tree()->setFocus();
    if (node > 1)
        InitDutyDetail(node);
    setHideShow(TimeType == 1);
}

void tbmTimeClassManage::DeleteDuty() {
    if (TimeType == 1) {
        setHideShow(false);
        clearTicks();
    }
    EditMode = 3;
    if (host::ShowMsg(QStringLiteral("确定要删除选定的班次内容吗？"), 292, host::AppTitle()) ==
        platform::MsgNo) {
        Tree()->setFocus();
        return;
    }
    // Both keys are taken before the delete, while CurrentNode still points at the shift. "r01A1"
    // is then split into category "01" and code "A1".
    const QString key = Tree()->NodeKey(CurrentNode).trimmed();
    const QString above = keyAbove(CurrentNode);
    const QString refusal = DeleteShiftClass(key.mid(1, 2), key.mid(3));
    EditMode = 0;
    // A refused delete leaves the tree and its selection as they were.
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        return;
    }
    // The node that stood just above the deleted shift.
    afterTreeRebuild(above);
}

// Gives up the edit after a question. False means the clerk answered No, and InitCommands then
// keeps the rights of the running edit.
bool tbmTimeClassManage::CancelDutyEdit() {
    if (host::ShowMsg(kCancelQuestion, 292, host::AppTitle()) == platform::MsgNo) {
        Tree()->setFocus();
        return false;
    }
    if (EditMode == 1) {
        InitPeriodGrid(2);
        ClearDutyEditor();
        CurrentNode = std::max(1, CurrentNode);
        // After an add CurrentNode is the category, for which this call does nothing, so the
        // editor stays blank.
        ShowDutyDetail(CurrentNode);
        setEditButtons({"Add", "Refresh"});
    } else if (EditMode == 2) {
        // Reading the shift again from the database is what throws away the typed values.
        ShowDutyDetail(CurrentNode);
        setEditButtons({"Modify", "Delete", "Refresh"});
    }
    EditMode = 0;
    SetDutyEditorState(0);
    CmbTimeType->setEnabled(true);
    // Comes after SetDutyEditorState(0), which has put the day combos back to the same day; this
    // sets them from the grid again.
    showFramesFromGrid(CurrentNode);
    Tree()->setFocus();
    if (bCancelToDel) {
        // The reference copy made for this edit goes again.
        if (TimeType == 1) {
            setHideShow(false);
            clearTicks();
        }
        EditMode = 3;
        // CurrentNode is still the copy, because NodeClick pinned it during the edit.
        const QString key = Tree()->NodeKey(CurrentNode).trimmed();
        const QString above = keyAbove(CurrentNode);
        const QString refusal = DeleteShiftClass(key.mid(1, 2), key.mid(3));
        if (refusal.isEmpty()) {
            EditMode = 0;
            afterTreeRebuild(above);
        } else {
            ShowInfo(refusal);
        }
    }
    // The flag belongs to one edit and is dropped even after a refused delete. Left on, the next
    // Cancel would delete whichever shift was being changed then.
    bCancelToDel = false;
    setHideShow(TimeType == 1);
    return true;
}

// Collects the editor's contents for SaveDuty without checking them. Numbers are passed as the
// typed text.
DutyInput tbmTimeClassManage::dutyInput() const {
    DutyInput d;
    d.editMode = EditMode;
    d.timeType = TimeType;
    d.code = EdtCode->text();
    d.name = EdtName->text();
    // During an add this is the category's key, such as "r01"; during a change it is the whole key
    // of the shift, such as "r01A1". SaveDutyCommand depends on this difference.
    d.categoryKey = Tree()->NodeKey(CurrentNode).trimmed();
    d.manHours = EdtTime->text();
    d.reCount = ChkReCount->isChecked();
    d.delay = ChkDelay->isChecked();
    d.overtimeType = CmbType->currentIndex() < 0 ? QString() : CmbType->currentText();
    d.overtimeStart = DTPStart->Value();
    d.overtimeEnd = DTPEnd->Value();
    // The highest ticked box decides, and lower periods are taken as used. What is left in the
    // frames beyond that number is not passed on.
    const int used = chkUsePeriod3->isChecked() ? 3 : chkUsePeriod2->isChecked() ? 2 : 1;
    for (int i = 1; i <= used; ++i) {
        const PeriodFrame& f = Period[i];
        PeriodInput p;
        p.onTime = f.DTPStartTime->Value();
        p.onIndex = f.CmbStart->currentIndex();
        p.offTime = f.DTPOverTime->Value();
        p.offIndex = f.CmbEnd->currentIndex();
        p.swipeBegin = f.DTPStartCard->Value();
        p.swipeEnd = f.DTPOverCard->Value();
        p.noSwipe = f.EdtZeroCard->text();
        p.oneSwipe = f.EdtOneCard->text();
        p.maxLate = f.EdtMaxLate->text();
        p.lateTime = f.EdtLateTime->text();
        p.maxQuit = f.EdtMaxQuit->text();
        p.quitTime = f.EdtQuitTime->text();
        d.periods.push_back(p);
    }
    return d;
}

bool tbmTimeClassManage::SaveDutyCommand() {
    // With no edit open there is nothing to write, and this counts as success.
    if (EditMode != 1 && EditMode != 2)
        return true;
    const DutyInput d = dutyInput();
    DutyRefusal refusal;
    std::vector<PeriodRow> grid;
    if (!SaveDuty(d, &grid, &refusal)) {
        // The rows SaveDuty built before refusing are kept. An empty result must not replace
        // m_grid, which always holds at least one row.
        if (!grid.empty())
            m_grid = grid;
        // The clamp keeps the index valid when the refusal names no period from 1 to 3: a 0, for
        // example, takes frame 1.
        const PeriodFrame& f = Period[std::clamp(refusal.period, 1, 3)];
        QWidget* focus = nullptr;
        // Controls that exist once per period are taken from the frame of the refused period, the
        // others from the form itself.
        switch (refusal.focus) {
        case DutyControl::EdtZeroCard:
            focus = f.EdtZeroCard;
            break;
        case DutyControl::EdtOneCard:
            focus = f.EdtOneCard;
            break;
        case DutyControl::EdtMaxLate:
            focus = f.EdtMaxLate;
            break;
        case DutyControl::EdtLateTime:
            focus = f.EdtLateTime;
            break;
        case DutyControl::EdtMaxQuit:
            focus = f.EdtMaxQuit;
            break;
        case DutyControl::EdtQuitTime:
            focus = f.EdtQuitTime;
            break;
        case DutyControl::CmbStart:
            focus = f.CmbStart;
            break;
        case DutyControl::EdtCode:
            focus = EdtCode;
            break;
        case DutyControl::EdtName:
            focus = EdtName;
            break;
        case DutyControl::EdtTime:
            focus = EdtTime;
            break;
        case DutyControl::CmbType:
            focus = CmbType;
            break;
        case DutyControl::DTPStart:
            focus = DTPStart;
            break;
        case DutyControl::DTPEnd:
            focus = DTPEnd;
            break;
        case DutyControl::DTPStartCard:
            focus = f.DTPStartCard;
            break;
        case DutyControl::None:
            break;
        }
        if (focus)
            focus->setFocus();
        // EditMode is unchanged, so the clerk can correct the entries and save again.
        return false;
    }
    // The mode is kept aside because EditMode has to be 0 before NodeClick, which would otherwise
    // load nothing.
    const int mode = EditMode;
    // A new shift's key is put together from its parts, "r01" and "A1" giving "r01A1". A changed
    // shift keeps the key it had.
    const QString key = mode == 1 ? d.categoryKey + d.code.trimmed() : d.categoryKey;
    EditMode = 0;
    FillDutyTree();
    CurrentNode = std::max(1, Tree()->NodeIndex(key));
    // A new shift missing from the rebuilt tree leads to its category, and not simply to the first
    // node.
    if (CurrentNode == 1 && mode == 1)
        CurrentNode = std::max(1, Tree()->NodeIndex(d.categoryKey));
    SetDutyEditorState(0);
    // Reads the saved shift back from the database, so the editor shows what was stored.
    NodeClick(CurrentNode);
    ResetDutyButtons();
    setEditButtons(isShiftNode(CurrentNode) ? QStringList{"Modify", "Delete", "Refresh"}
                                            : QStringList{"Add", "Refresh"});
    Tree()->setFocus();
    CmbTimeType->setEnabled(true);
    // A saved copy is an ordinary shift from now on, and a later Cancel must not delete it.
    bCancelToDel = false;
    setHideShow(TimeType == 1);
    return true;
}

// Reads the current node's data again without rebuilding the tree, so shifts added or removed
// elsewhere do not appear or vanish.
void tbmTimeClassManage::RefreshDutyDisplay() {
    if (TimeType == 1) {
        setHideShow(false);
        clearTicks();
    }
    CurrentNode = std::max(1, CurrentNode);
    InitDutyDetail(CurrentNode);
    // The frames come after InitDutyDetail, which reloads m_grid and resets the day combos.
    showFramesFromGrid(CurrentNode);
    Tree()->setFocus();
    Tree()->SelectNode(CurrentNode);
    setHideShow(TimeType == 1);
    ShowAbsenceUnitCaptions();
}

void tbmTimeClassManage::HideTempDuties() {
    QStringList codes;
    // Only ticks on shifts count. A ticked category has already passed its tick down through
    // NodeCheck, and one of its shifts can be unticked again on its own.
    for (int i = 1; i <= Tree()->NodeCount(); ++i)
        if (isShiftNode(i) && Tree()->Node(i)->checkState(0) == Qt::Checked)
            codes << nodeShiftCode(i);
    try {
        platform::Connection& c = dbTimeClassManage();
        platform::TransactionGuard tx(c);
        if (!codes.isEmpty()) {
            // One placeholder is made for each code, so two ticked shifts give "in (?,?)" with two
            // parameters. An empty list would give "in ()", which is not valid SQL, hence the test
            // above.
            QVariantList params;
            for (const QString& code : codes)
                params << code;
            c.exec(QStringLiteral("update hr_tm_DutyBasic set bDisplayFlag = 0 where cDutyCode in (%1)")
                       .arg(QStringList(codes.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                   params);
        }
        // A commit that reports false is turned into an exception, so it gets the same message as
        // a failed statement. The tree is then not rebuilt and the ticks stay for another try.
        if (!tx.commit())
            throw platform::DbError(QStringLiteral("commit failed"));
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("[隐藏选中的临时班次]的操作没有成功，请重试！")));
        return;
    }
    // Reset before NodeClick, which loads nothing in modes 1 and 2. The hidden shifts drop out in
    // the rebuild, as FillDutyTree leaves them unread.
    EditMode = 0;
    FillDutyTree();
    NodeClick(1);
    Tree()->SelectNode(1);
    Tree()->setFocus();
}

// Brings back the hidden temporary shifts of all categories at once, whatever is ticked or
// selected. The condition on bTimeType leaves normal shifts alone.
void tbmTimeClassManage::ShowTempDuties() {
    try {
        platform::Connection& c = dbTimeClassManage();
        platform::TransactionGuard tx(c);
        c.exec(QStringLiteral("update hr_tm_DutyBasic set bDisplayFlag = 1 where bTimeType = 1"));
        if (!tx.commit())
            throw platform::DbError(QStringLiteral("commit failed"));
    } catch (const platform::DbError& e) {
        ShowInfo(host::clerkFailureText(e, QStringLiteral("[显示所有临时班次]的操作没有成功，请重试！")));
        return;
    }
    EditMode = 0;
    FillDutyTree();
    NodeClick(1);
    Tree()->SelectNode(1);
    Tree()->setFocus();
}

void tbmTimeClassManage::InitCommands() {
    // Gives back all three rights, whichever command began the edit: a reference copy, for
    // example, starts under the add right and continues in modify mode.
    auto releaseEditRights = [] {
        host::CheckRight(kTimeClassManageRightDelete, 0);
        host::CheckRight(kTimeClassManageRightModify, 0);
        host::CheckRight(kTimeClassManageRightAdd, 0);
    };
    commands()
        .hold(QStringLiteral("Add"), kTimeClassManageRightAdd,
              [this] {
                  // Normal shifts are added directly. Temporary ones go through the dialog, which
                  // offers a copy as well.
                  if (TimeType == 0)
                      AddDuty();
                  else
                      AddWithDialog();
              })
        .hold(QStringLiteral("Modify"), kTimeClassManageRightModify, [this] { ModifyDuty(); })
        .once(QStringLiteral("Delete"), kTimeClassManageRightDelete, [this] { DeleteDuty(); })
        // The rights of the edit stay while it goes on (the question answered No).
        .add(QStringLiteral("Cancel"),
             [this, releaseEditRights] {
                 if (CancelDutyEdit())
                     releaseEditRights();
             })
        .add(QStringLiteral("Save"),
             [this, releaseEditRights] {
                 // A refused save leaves the edit open, so its rights stay taken as well.
                 if (SaveDutyCommand())
                     releaseEditRights();
             })
        .add(QStringLiteral("Hide"), [this] { HideTempDuties(); })
        .add(QStringLiteral("Show"), [this] { ShowTempDuties(); })
        .add(QStringLiteral("Refresh"), [this] { RefreshDutyDisplay(); });
}

} // namespace korva::shifts
