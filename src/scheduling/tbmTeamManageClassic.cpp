/*
 * Runs the window that lists the selected persons' shift rows over an attendance period or a date
 * range, and starts arranging, deleting and printing from its toolbar. A click on the show button
 * takes the span from the controls, writes the selected persons to a work table, queries the rows
 * and fills a read-only grid. That grid is also the source for deletion, which reads its row keys
 * back from the cell texts. Two flags gate the changes: a carried-forward year blocks arranging
 * and deleting, and one sealed row in the list turns Delete off.
 */
#include "scheduling/tbmTeamManageClassic.h"
#include "host/ClerkWrite.h"
#include "host/ClassicShell.h"
#include "host/CommonChecks.h"
#include "host/CurrentPeriod.h"
#include "host/FormControls.h"
#include "host/Help.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "host/PersonPresets.h"
#include "host/Rights.h"
#include "host/TbmCommon.h"
#include "host/tbmPrint.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ScrivanePrint.h"
#include "platform/services/clsLogin.h"
#include "scheduling/BatchSchedule.h"
#include "scheduling/BatchScheduleDialog.h"
#include "scheduling/ClassicSchedule.h"
#include "scheduling/CycleScheduleDialog.h"
#include "scheduling/ManualScheduleDialog.h"
#include "scheduling/ReferScheduleDialog.h"
#include "scheduling/ScheduleCommands.h"
#include "scheduling/SchedulePanes.h"
#include "scheduling/ScheduleStore.h"
#include "scheduling/ShiftExchangeDialog.h"
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

using korva::host::ButtonDef;
using korva::host::FormHotKey;
using korva::platform::DbError;
using korva::platform::DravikGrid;
namespace HostKey = korva::platform::HostKey;

namespace korva::scheduling {

namespace {

const QString kTeamManageClassicTitle = QStringLiteral("排班管理");
const QString kTeamManageClassicEditRight = QStringLiteral("TM020102");
const QString kDeleteRight = QStringLiteral("TM020103");
const QColor kTeamManageClassicFixedBack(198, 227, 255);
const QColor kTeamManageClassicSelection(70, 102, 169);
// Must match the header texts in InitScheduleList and the cell array in FillScheduleList, which
// are both in column order.
constexpr int kListCols = 10;
// The first four columns, from the hidden row key to the department, stay in place when scrolling
// sideways and get the tinted background.
constexpr int kListFixedCols = 4;
// Grid row at which a long fill paints once before going on.
constexpr int kRepaintAt = 200;

ButtonDef buttonTeamManageClassic(const char* key, const char* caption, const char* tip, const char* group,
                 const char* portalKey) {
    return ButtonDef::of(key, caption, tip, group, portalKey);
}

// For the three Ctrl keys Shift and Alt are excluded, so Ctrl+Shift+P is not Ctrl+P. F1 excludes
// nothing and is the one entry with the last flag set. The texts are command keys and must match
// those added in buildCommands.
std::vector<FormHotKey> ownKeysTeamManageClassic() {
    const int ctrl = HostKey::CtrlMask, shift = HostKey::ShiftMask, alt = HostKey::AltMask;
    auto key = [](int code, int required, int excluded, const char* b, bool always = false) {
        return FormHotKey{code, required, excluded, false, QString::fromLatin1(b), false, always};
    };
    return {key('P', ctrl, shift | alt, "Print"), key('R', ctrl, shift | alt, "Preview"),
            key('D', ctrl, shift | alt, "Delete"), key(HostKey::F1, 0, 0, "Help", true)};
}

// An invalid date becomes an empty cell, as for a row that has no original date.
QString dateTextTeamManageClassic(const QDate& d) {
    return d.isValid() ? host::FormatDateText(d) : QString();
}

} // namespace

// Returns a reference to one function shared by every window of this class, so assigning to it
// replaces the answer. It has to be set before a window is constructed, since the constructor asks
// it. Left empty, it tests false and the shell's own flag is used.
std::function<bool()>& tbmTeamManageClassic::carriedForwardQuery() {
    static std::function<bool()> query;
    return query;
}

// The order matters: the controls must exist before the commands and the list set-up use them, and
// the carried-forward flag must be known before the frame gets its list of disabled buttons.
tbmTeamManageClassic::tbmTeamManageClassic(QWidget* parent)
    : host::ListFormFrame(parent),
      m_persons(new host::PersonPanel(host::sessionConnection(), host::tbmTeamManageClassicPersons())) {
    setObjectName(QStringLiteral("tbmTeamManage"));
    buildControls();
    setPrnControl(new platform::ScrivanePrint(this));
    // The classic start-up's verdict unless a query answers instead.
    m_carriedForward =
        carriedForwardQuery() ? carriedForwardQuery()() : host::ClassicShell::instance().yearCarriedForward;

    host::FrameSetup s;
    s.caption = kTeamManageClassicTitle;
    ButtonDef arrange = buttonTeamManageClassic("Arrange", "排班", "排班", "IDEAL", "Execute");
    arrange.menu = {{QStringLiteral("mnuAuto"), QStringLiteral("自动排班")},
                    {QStringLiteral("mnuBatch"), QStringLiteral("批量排班")},
                    {QStringLiteral("mnuManual"), QStringLiteral("手工排班")},
                    {QStringLiteral("mnuRefer"), QStringLiteral("参照排班")},
                    {QStringLiteral("mnuCycle"), QStringLiteral("轮转排班")},
                    {QStringLiteral("mnuExchange"), QStringLiteral(" 调 班 ")}};
    s.buttons = {buttonTeamManageClassic("Print", "打印", "打印 Ctrl+P", "ifile", "print"),
                 buttonTeamManageClassic("Preview", "预览", "预览 Ctrl+R", "ifile", "print preview"),
                 ButtonDef::separatorKey(QStringLiteral("Sep1")),
                 arrange,
                 ButtonDef::separatorKey(QStringLiteral("Sep2")),
                 buttonTeamManageClassic("Delete", "删除", "删除 Ctrl+D", "IEDIT", "delete"),
                 ButtonDef::separatorKey(QStringLiteral("Sep3")),
                 buttonTeamManageClassic("Help", "帮助", "帮助 F1", "iAssistant", "help"),
                 buttonTeamManageClassic("Exit", "退出", "退出 Ctrl+F4", "", "")};
    // Delete starts off because nothing is listed yet; showList decides on it after each listing.
    s.disabledButtons = {QStringLiteral("Delete")};
    if (m_carriedForward)
        s.disabledButtons << QStringLiteral("Arrange");
    s.unloadRights = {QStringLiteral("TM020101")};
    s.ownKeys = ownKeysTeamManageClassic();
    s.panes.leftWidth = 3400;
    s.panes.leftMin = 2800;
    LoadFrame(s);
    buildCommands();

    scale->load(true);
    scale->OptPeriod->setText(QStringLiteral("考勤期间"));
    scale->OptDate->setText(QStringLiteral("日期范围"));
    optPeriod->setChecked(true);
    // Both ends start on the login date, or today without a login, so the date range begins as a
    // single day.
    dtpStart->setValue(host::state().login ? host::state().login->LoginDate() : QDate::currentDate());
    dtpEnd->setValue(dtpStart->Value());
    InitScheduleList();
    host::CenterForm(this);
}

tbmTeamManageClassic::~tbmTeamManageClassic() = default;

QString tbmTeamManageClassic::personTable() const {
    return m_persons->selection().personTable();
}

// The null test allows a window without a printer control; the print commands then do nothing.
void tbmTeamManageClassic::setPrnControl(platform::IPrintControl* prn) {
    m_prn = prn;
    if (prn)
        host::ConnectPrintSettings(*prn, [] { return QStringLiteral("tbmTeamManage"); });
}

// The span pane comes first because the grid is a child of its frame. Period controls and date
// pickers are owned there and merely kept here as pointers.
void tbmTeamManageClassic::buildControls() {
    const SpanPane pane = BuildSpanPane(*this, m_persons, 0, QStringLiteral("确定"));
    fraRight = pane.frame;
    scale = pane.scale;
    optPeriod = pane.optPeriod;
    optTime = pane.optTime;
    comPeriod = pane.comPeriod;
    dtpStart = pane.dtpStart;
    dtpEnd = pane.dtpEnd;
    cmdShow = pane.cmdShow;

    SGrdTeamShow = new DravikGrid(fraRight);
    SGrdTeamShow->setObjectName(QStringLiteral("SGrdTeamShow"));
    SGrdTeamShow->setEditable(false);
    SGrdTeamShow->setSelectionColors(kTeamManageClassicSelection, kTeamManageClassicSelection);
    SGrdTeamShow->setFrozenFixedCols(true);
    // Mouse presses reach the viewport of a scrolling widget, not the widget itself, so the filter
    // for the right button has to sit there.
    SGrdTeamShow->viewport()->installEventFilter(this);

    auto* top = new QHBoxLayout();
    top->addWidget(scale, 1);
    top->addWidget(cmdShow);
    auto* l = new QVBoxLayout(fraRight);
    l->addLayout(top);
    l->addWidget(SGrdTeamShow, 1);

    connect(cmdShow, &QPushButton::clicked, this, [this] { cmdShow_Click(); });
    connect(SGrdTeamShow, &DravikGrid::Click, this, [this] { onListClick(); });
}

void tbmTeamManageClassic::buildCommands() {
    host::CommandTable& t = commands();
    // Tests the printer control at the time of the call, not when the commands are built, so a
    // control set later through setPrnControl is the one used.
    auto print = [this](short action) {
        if (m_prn)
            host::PrintGrid(action, *SGrdTeamShow, *m_prn, 3, kTeamManageClassicTitle);
    };
    t.add(QStringLiteral("Print"), [print] { print(host::PrintPrint); });
    t.add(QStringLiteral("Preview"), [print] { print(host::PrintPreview); });
    t.once(QStringLiteral("Delete"), kDeleteRight, [this] { DeleteScheduleRows(); });
    t.add(QStringLiteral("Help"), [this] {
        SGrdTeamShow->setFocus();
        host::ShowHelpTopic(this, host::state().helpFile, 0);
    });
    // The button itself does nothing; the work is in its menu items below. Of these, batch and
    // manual arranging ask for a period.
    t.add(QStringLiteral("Arrange"), [] {});
    t.once(QStringLiteral("mnuAuto"), kTeamManageClassicEditRight, [this] { arrange(AutoSchedule, false); });
    t.once(QStringLiteral("mnuBatch"), kTeamManageClassicEditRight, [this] { arrange(BatchSchedule, true); });
    t.once(QStringLiteral("mnuManual"), kTeamManageClassicEditRight, [this] { arrange(ManualSchedule, true); });
    t.once(QStringLiteral("mnuRefer"), kTeamManageClassicEditRight, [this] { arrange(ReferSchedule, false); });
    t.once(QStringLiteral("mnuCycle"), kTeamManageClassicEditRight, [this] { arrange(CycleSchedule, false); });
    t.once(QStringLiteral("mnuExchange"), kTeamManageClassicEditRight, [this] { arrange(ExchangeSchedule, false); });
}

// The flag is tested first, so with a carried-forward year the preparation does not run either.
// The action gets this window as its workbench, and starts only when the preparation returned
// true.
void tbmTeamManageClassic::arrange(const std::function<void(ScheduleWorkbench&)>& action, bool needsPeriod) {
    if (!m_carriedForward && PrepareArrangeItem(needsPeriod))
        action(*this);
}

// The base class decides first, as it may refuse the close. The work tables are dropped only once
// the event is accepted, because a window that stays open still needs its person table.
void tbmTeamManageClassic::closeEvent(QCloseEvent* e) {
    host::ListFormFrame::closeEvent(e);
    if (e->isAccepted())
        m_persons->selection().dropWorkTables();
}

// ---- the list -----------------------------------------------------------------------------------

void tbmTeamManageClassic::InitScheduleList() {
    // Leaves a grid with just the header row. Other methods rely on this: a row count of 1 means
    // nothing is listed, and data starts at row 1.
    DravikGrid* g = SGrdTeamShow;
    g->setRedraw(false);
    g->Clear();
    g->setRows(1);
    g->setCols(kListCols);
    g->setFixedRows(1);
    g->setFixedCols(kListFixedCols);
    const char* headers[] = {"记录标志", "人员编号", "人员姓名", "部门名称", "日期",
                             "班次",     "原日期",   "原班次",   "调班原因", "是否手工"};
    for (int c = 0; c < kListCols; ++c) {
        g->setTextMatrix(0, c, QString::fromUtf8(headers[c]));
        g->setColAlignment(c, 1);
    }
    setColumnWidths();
    g->setRedraw(true);
}

void tbmTeamManageClassic::setColumnWidths() {
    // Converts pixels to twips at 15 per pixel, then shares the width among the nine visible
    // columns, with 1500 as the least. A viewport of 1000 pixels gives (15000 - 60) / 9 = 1660
    // each; 800 pixels would give 1326, so 1500 is used.
    const int twips = SGrdTeamShow->viewport()->width() * 15;
    const int each = std::max(1500, (twips - 60) / (kListCols - 1));
    // Width 0 hides the row key, but its text stays readable, and DeleteScheduleRows needs it.
    SGrdTeamShow->setColWidth(0, 0);
    for (int c = 1; c < kListCols; ++c)
        SGrdTeamShow->setColWidth(c, each);
}

// Fills start and end from the chosen period's stored dates or straight from the two pickers. On
// false a message has been shown and the dates must not be used. With checkOrder off, a start
// after the end passes without a message.
bool tbmTeamManageClassic::readSpan(QDate& start, QDate& end, bool checkOrder) {
    if (optPeriod->isChecked()) {
        const QString period = comPeriod->currentText().trimmed();
        if (comPeriod->currentIndex() < 0 || period.isEmpty()) {
            host::ShowInfo(QStringLiteral("请选择考勤区间！"));
            comPeriod->setFocus();
            return false;
        }
        try {
            if (!ReadPeriodDates(host::sessionConnection(), period, start, end)) {
                host::ShowInfo(QStringLiteral("考勤区间数据有错！"));
                return false;
            }
        } catch (const DbError& e) {
            qWarning().noquote() << "korva: period:" << e.message();
            host::ShowInfo(host::clerkFailureText(e, QStringLiteral("考勤区间数据有错！")));
            return false;
        }
    } else {
        start = dtpStart->Value();
        end = dtpEnd->Value();
    }
    if (checkOrder && start > end) {
        host::ShowInfo(QStringLiteral("起始时间不能晚于截止时间，请重新设置"));
        return false;
    }
    return true;
}

void tbmTeamManageClassic::cmdShow_Click() {
    QDate start, end;
    if (readSpan(start, end, true))
        showList(start, end);
}

// Lists the selected persons' rows of the span; Delete goes with what is listed.
void tbmTeamManageClassic::showList(const QDate& start, const QDate& end) {
    // Reset before each listing, because FillScheduleList can only raise the flag, never lower it.
    m_sealedRow = false;
    QString first;
    // Finding one selected person is enough here: the code serves as proof that somebody is
    // chosen, while the query takes its persons from the work table.
    for (const host::ListedPerson& p : m_persons->selection().persons())
        if (p.selected) {
            first = p.code;
            break;
        }
    if (first.isEmpty())
        InitScheduleList();
    else
        ListScheduleRows(first, start, end);
    // Delete covers the list as a whole: with five rows of which one is sealed it stays off, even
    // for the other four.
    TbrMain()->setButtonEnabled(QStringLiteral("Delete"),
                                !m_carriedForward && SGrdTeamShow->Rows() > 1 && !m_sealedRow);
    RefreshEnable();
}

void tbmTeamManageClassic::ListScheduleRows(const QString& firstCode, const QDate& start, const QDate& end) {
    if (firstCode.trimmed().isEmpty())
        return;
    // The query reads its persons from this table, so the current selection must be written before
    // it runs.
    if (!m_persons->writeSelectedPersons())
        return;
    ScheduleListing listing;
    try {
        // The namespace is needed, since the bare name would find this member function instead of
        // the free one that runs the query.
        listing = scheduling::ListScheduleRows(host::sessionConnection(), personTable(), start, end);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: schedule list:" << e.message();
        host::ShowInfo(host::clerkFailureText(e, QStringLiteral("显示排班信息过程中发生错误！")));
        return;
    }
    if (listing.tooMany) {
        // Empties the list rather than showing part of the result, which leaves the header row
        // alone and so turns Delete off in showList.
        InitScheduleList();
        host::ShowInfo(QStringLiteral("排班数据超过1000条，请缩小日期范围或减少选择人员！"));
        return;
    }
    FillScheduleList(listing);
}

void tbmTeamManageClassic::FillScheduleList(const ScheduleListing& listing) {
    InitScheduleList();
    if (listing.rows.empty())
        return;
    DravikGrid* g = SGrdTeamShow;
    g->setRows(1 + static_cast<int>(listing.rows.size()));
    // InitScheduleList switched redrawing on again at its end, so it has to be switched off once
    // more for the fill.
    g->setRedraw(false);
    int r = 1;
    for (const ScheduleListRow& row : listing.rows) {
        // Three cases: null gives an empty cell, 0 gives 否 and any other number gives 是.
        const QString manual = row.manual.isNull()       ? QString()
                               : row.manual.toInt() != 0 ? QStringLiteral("是")
                                                         : QStringLiteral("否");
        const QString cells[kListCols] = {QString::number(row.key),
                                          row.code,
                                          row.name,
                                          row.deptName,
                                          dateTextTeamManageClassic(row.date),
                                          row.shiftName,
                                          dateTextTeamManageClassic(row.oldDate),
                                          row.oldShiftName,
                                          row.reason,
                                          manual};
        for (int c = 0; c < kListCols; ++c) {
            g->setTextMatrix(r, c, cells[c]);
            if (c < kListFixedCols)
                g->setCellBackColor(r, c, kTeamManageClassicFixedBack);
        }
        // Accumulates over the rows, so a sealed row anywhere in the list counts, whatever follows
        // it.
        m_sealedRow = m_sealedRow || row.sealed;
        if (r == kRepaintAt) {
            // The first rows show while the rest is written.
            g->setRedraw(true);
            // Lets the paint happen now instead of after the method returns. With 450 rows, the
            // first 200 appear here and the other 250 when redrawing is switched on at the end.
            QCoreApplication::processEvents();
            g->setRedraw(false);
        }
        ++r;
    }
    g->setRedraw(true);
}

// A click on one row toggles it and leaves the other selected rows alone. A range is added to the
// selection instead: dragging from row 5 up to row 2 selects rows 2 to 5, which is why the ends
// are put in order with min and max. Row 0 is the header and is ignored.
void tbmTeamManageClassic::onListClick() {
    DravikGrid* g = SGrdTeamShow;
    const int row = g->Row(), end = g->RowSel();
    if (row < 1)
        return;
    if (end != row) {
        for (int r = std::min(row, end); r <= std::max(row, end); ++r)
            g->SelectRow(r, true);
        return;
    }
    const std::vector<int> sel = g->SelectedRows();
    g->SelectRow(row, std::find(sel.begin(), sel.end(), row) == sel.end());
}

// A right press clears the whole selection. Returning true keeps the press from the grid, so it
// cannot select anything in turn.
bool tbmTeamManageClassic::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SGrdTeamShow->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        for (int r : SGrdTeamShow->SelectedRows())
            SGrdTeamShow->SelectRow(r, false);
        return true;
    }
    return host::ListFormFrame::eventFilter(watched, event);
}

void tbmTeamManageClassic::DeleteScheduleRows() {
    DravikGrid* g = SGrdTeamShow;
    if (g->Rows() <= 1)
        return;
    const std::vector<int> selected = g->SelectedRows();
    if (selected.empty()) {
        host::ShowInfo(QStringLiteral("没有选择排班信息！"));
        return;
    }
    if (host::ShowMsg(QStringLiteral("确定要删除吗？"), 4 + 32, host::AppTitle()) != platform::MsgYes)
        return;
    // Each key is rebuilt from the cell texts: hidden column 0 holds the record number, column 1
    // the person code and column 4 the date. A change to the column order must be made here too. A
    // date that cannot be read becomes an invalid QDate.
    std::vector<ScheduleRowKey> keys;
    for (int r : selected)
        keys.push_back({g->TextMatrix(r, 0).trimmed().toLongLong(), g->TextMatrix(r, 1).trimmed(),
                        platform::DatePicker::readDate(g->TextMatrix(r, 4)).value_or(QDate())});
    ScheduleDelete result;
    {
        // The inner block ends the wait state before any of the messages below is shown.
        const host::ClerkWait waiting(this);
        result = scheduling::DeleteScheduleRows(host::sessionConnection(), keys);
    }
    // The seal is judged again at deletion, apart from the flag that governs the button, and gets
    // its own message.
    if (result.outcome == ScheduleDelete::Sealed) {
        host::ShowInfo(QStringLiteral("排班时间已经封存，无法删除！"));
        return;
    }
    if (result.outcome != ScheduleDelete::Deleted) {
        host::ShowInfo(host::clerkFailureText(platform::lastStatementErrorCode(), QStringLiteral("删除失败！")));
        return;
    }
    // Lists again so that the deleted rows disappear and the Delete button is decided anew. The
    // span comes from the controls as they stand now, without the order check.
    QDate start, end;
    if (readSpan(start, end, false))
        showList(start, end);
}

} // namespace korva::scheduling
