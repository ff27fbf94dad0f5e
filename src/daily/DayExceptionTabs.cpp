// Tabs 2 ("未刷卡") and 3 ("多余刷卡") of the daily result workbench: their loaders, pages, row
// selection and action buttons. The rules are in DayExceptions; the dialogs in their own files.
#include "DayExceptions.h"
#include "host/ClerkWrite.h"
#include "host/CommonChecks.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/Paging.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/Recordset.h"
#include "platform/data/StatementError.h"
#include "platform/services/Clock.h"
#include "platform/services/MessageBox.h"
#include "platform/services/clsLogin.h"
#include "tbmDayResultCompute.h"
#include "tbmMendBusiness.h"
#include "tbmMendCard.h"
#include "tbmUnwantedToClass.h"
#include <QDebug>
#include <QPushButton>

using korva::host::ShowInfo;
using korva::platform::DravikGrid;

namespace korva::daily {

namespace {
// toggleListRow paints a marked row with this background and white text, and goes back to kPlain
// and black when the row is unmarked.
const QColor kSelectedRow(70, 102, 169);
const QColor kPlain(255, 255, 255);
const QString kNothingNoCard = QStringLiteral("没有选中任何人员未刷卡信息！");
const QString kNothingSurplus = QStringLiteral("没有选中任何人员多余刷卡信息！");
const QString kSealed = QStringLiteral("该数据已经被封存不能进行业务操作！");
// Each surplus command's own failure text, also when its sealed test cannot be read.
const QString kVoidFailed = QStringLiteral("将多余刷卡数据作废的过程中出现错误，请重试！");
const QString kRepairFailed = QStringLiteral("补卡的过程中出现错误，请重试！");
const QString kToShiftFailed = QStringLiteral("转正常班的过程中出现错误，请重试1");

QString operatorId() {
    return host::state().login ? host::state().login->UserId() : QString();
}

// Empty when the day may be written; else the sealed text, or when the sealed periods could
// not be read, why (another user's write in the way is the busy text).
QString sealedDay(const QDate& d, const QString& sealed, const QString& failed) {
    // A date that could not be parsed from the grid is answered as sealed, so a row without a
    // usable date stops the action instead of reaching the write.
    if (!d.isValid())
        return sealed;
    // The range test is used for a single day by passing the same ISO text as both ends.
    const QString t = d.toString(Qt::ISODate);
    return host::SealedRangeRefusal(t, t, sealed, failed);
}

// A highlighted row counts only when it carries a person code, so a blank grid row never becomes a
// key for the actions.
bool marked(const DravikGrid& g, int r) {
    return g.isRowSelected(r) && !g.TextMatrix(r, 0).trimmed().isEmpty();
}
} // namespace

void tbmDayResultCompute::connectExceptionTabs() {
    connect(SGrdNoCard, &DravikGrid::Click, this, [this] { SGrdNoCard_Click(); });
    connect(SGrdUnwantedCard, &DravikGrid::Click, this, [this] { SGrdUnwantedCard_Click(); });
}

// ---------------------------------------------------------------- loaders and pages

// What a clerk is told when a list or its page cannot be read: an empty list alone would
// read as a range without exceptions.
QString tbmDayResultCompute::exceptionListFailure(int tab, bool page) {
    // The no-swipe tab has one text for both cases; only the surplus tab tells a failed list from
    // a failed page.
    if (tab == TabNoCard)
        return QStringLiteral("显示未刷卡人员的数据没有成功，请重试！");
    return page ? QStringLiteral("显示多余刷卡人员的数据过程没有成功，请重试！")
                : QStringLiteral("显示多余刷卡人员的数据没有成功，请重试！");
}

// Reads a tab's list through `load` (which keeps its rows and gives their number) and shows its
// first page; pages come from the kept rows. A list that cannot be read shows empty, with a message.
void tbmDayResultCompute::loadExceptionTab(int tab, const char* what,
                                           const std::function<int(platform::Connection&)>& load,
                                           host::PagedQuery::KeptSource page) {
    // The two tabs differ only in the callbacks passed here. The order matters: the old source is
    // dropped, the new rows are read and kept, the first page is drawn, and only then is a failure
    // reported, so the message appears over a grid that no longer shows the previous range.
    host::PagedQuery& pages = pagesOf(tab);
    bool read = true;
    QString code;
    try {
        const host::ClerkWait waiting(this);
        // Dropped before anything is read, so an empty person table name leaves no source behind
        // and the page fill below shows an empty list.
        pages.setQuery({});
        if (!strSelectedPersonTable.isEmpty())
            pages.keep(load(host::sessionConnection()), std::move(page));
    } catch (const platform::DbError& e) {
        // The error may come after part of the work, so the source is cleared once more; the code
        // is kept because clerkFailureText chooses the clerk's text from it after the page is
        // drawn.
        qWarning().noquote() << "korva:" << what << e.message();
        pages.setQuery({});
        read = false;
        code = e.code();
    }
    fillExceptionPage(tab, 1);
    // Set after a failed read too; the flag says that a load was attempted for the tab, not that
    // it succeeded.
    blnListLoaded[tab] = true;
    if (!read)
        ShowInfo(host::clerkFailureText(code, exceptionListFailure(tab, false)));
}

void tbmDayResultCompute::GetNoCardData(const QDate& first, const QDate& last) {
    loadExceptionTab(
        TabNoCard, "no-swipe list:",
        [&](platform::Connection& c) {
            // The rows go into the member because the page callback below reads them long after
            // this call has returned. The number handed to keep must match this vector, so whoever
            // changes m_noCardRows has to call keep again, as dropNoCardDays does.
            m_noCardRows = FindNoCardDays(c, strSelectedPersonTable, first, last);
            return static_cast<int>(m_noCardRows.size());
        },
        [this](int offset, int count) { return NoCardPage(m_noCardRows, offset, count); });
}

void tbmDayResultCompute::ShowNoCardPage(int page) {
    fillExceptionPage(TabNoCard, page);
}

void tbmDayResultCompute::GetUnWangtedCardData(const QDate& first, const QDate& last) {
    loadExceptionTab(
        TabUnwantedCard, "surplus-swipe list:",
        [&](platform::Connection& c) {
            // Kept in the member for the same reason as the no-swipe rows: later page turns read
            // from it without going back to the database.
            m_surplusRows = FindSurplusSwipes(c, strSelectedPersonTable, first, last);
            return static_cast<int>(m_surplusRows.size());
        },
        [this](int offset, int count) { return SurplusPage(m_surplusRows, offset, count); });
}

void tbmDayResultCompute::ShowUnwantedCardPage(int page) {
    fillExceptionPage(TabUnwantedCard, page);
}

// Draws one page of either tab. The grid is reset before the read, so a failed or empty page
// leaves no old rows; the paging buttons and RefreshEnable are brought up to date on both the
// failing and the normal path.
void tbmDayResultCompute::fillExceptionPage(int tab, int page) {
    host::PagedQuery& pages = pagesOf(tab);
    DravikGrid& g = *gridOf(tab);
    if (tab == TabNoCard)
        InitNoCardGrid();
    else
        InitUnwantedCardGrid();
    SetListColumnWidths();
    // Stays empty when the tab has no source, which then ends in the early return for no rows
    // below.
    platform::Recordset rs;
    try {
        if (pages.hasQuery())
            rs = pages.readPage(std::max(1, page));
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: list page:" << e.message();
        // The source is dropped before the buttons are set, so they are worked out from a cleared
        // query and not from the list whose page could not be read.
        pages.setQuery({});
        host::SetPageButtons(this, TbrMain(), pages.recordCount(), pages.currentPage(), pages.pageSize());
        RefreshEnable();
        ShowInfo(exceptionListFailure(tab, true));
        return;
    }
    host::SetPageButtons(this, TbrMain(), pages.recordCount(), pages.currentPage(), pages.pageSize());
    RefreshEnable();
    const int n = rs.RecordCount();
    if (n <= 0)
        return;
    g.setRedraw(false);
    // Row 0 is the heading, so n records need n + 1 rows and record r goes into grid row r + 1; 20
    // records fill rows 1 to 20.
    g.setRows(n + 1);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < 5; ++c) // the code as stored: the actions key on it
            g.setTextMatrix(r + 1, c, c == 0 ? rs.at(r, c).toString() : rs.at(r, c).toString().trimmed());
    g.setRedraw(true);
}

// ---------------------------------------------------------------- selection

void tbmDayResultCompute::toggleListRow(DravikGrid& g) {
    // Flips the mark of the current row. Clicks are ignored while intEditState is 2, on the
    // heading, outside the rows and on a row whose second column is blank.
    const int r = g.Row();
    if (intEditState == 2 || r < 1 || r >= g.Rows() || g.TextMatrix(r, 1).trimmed().isEmpty())
        return;
    // Read once before painting, so every cell of the row flips the same way even while the
    // colours are changing.
    const bool selected = g.isRowSelected(r);
    g.setRedraw(false);
    for (int c = 0; c < g.Cols(); ++c) {
        g.setCellBackColor(r, c, selected ? kPlain : kSelectedRow);
        g.setCellForeColor(r, c, selected ? Qt::black : Qt::white);
    }
    g.setCol(g.Cols() - 1);
    g.setRedraw(true);
}

void tbmDayResultCompute::SGrdNoCard_Click() {
    if (intEditState == 2)
        return;
    toggleListRow(*SGrdNoCard);
    // Enabled after any click here, also one that takes a mark away or hits a blank row. The
    // handlers therefore have to test for an empty selection themselves, and they do.
    for (QPushButton* b : {CmdRepairCard, CmdRepairLeave, CmdRepairHoliday, CmdRepairOuterWork})
        b->setEnabled(true);
}

void tbmDayResultCompute::SGrdUnwantedCard_Click() {
    toggleListRow(*SGrdUnwantedCard);
}

// Gives the first marked row or -1, and as a side effect moves the grid's current row: to the row
// found, or to the last row when nothing is marked.
int tbmDayResultCompute::FirstSelectedGridRow(DravikGrid& g) {
    for (int r = 1; r < g.Rows(); ++r) {
        g.setRow(r);
        if (g.isRowSelected(r))
            return r;
    }
    return -1;
}

// Gives the distinct texts of the marked rows in grid order. With a negative second column only
// the first one is used, so a person with three marked swipes appears once; with a second column
// the two texts are joined by a blank and compared as a whole.
QStringList tbmDayResultCompute::CollectSelectedRows(DravikGrid& g, int first, int second) {
    QStringList out;
    for (int r = 1; r < g.Rows(); ++r) {
        if (!g.isRowSelected(r))
            continue;
        QString item = g.TextMatrix(r, first); // a code as stored
        if (second >= 0)
            item += QLatin1Char(' ') + g.TextMatrix(r, second).trimmed();
        if (!out.contains(item))
            out << item;
    }
    return out;
}

// Tells whether all marked rows carry the same date and hands that date out through day. With no
// marked row it returns true and day stays invalid, so callers test for an empty selection first.
bool tbmDayResultCompute::IsSameDay(DravikGrid& g, int column, QDate& day) {
    bool first = true;
    day = QDate();
    for (int r = 1; r < g.Rows(); ++r) {
        const QString text = g.TextMatrix(r, column).trimmed();
        if (text.isEmpty() || !g.isRowSelected(r))
            continue;
        // Only the part before the first blank is compared, so swipes at 08:01 and 17:30 of one
        // date count as the same day.
        const QDate d = QDate::fromString(text.section(QLatin1Char(' '), 0, 0), QStringLiteral("yyyy-MM-dd"));
        if (first) {
            day = d;
            first = false;
        } else if (d != day) {
            // On a mismatch day still holds the date of the first marked row.
            return false;
        }
    }
    return true;
}

// Columns 0 and 3 are the person and the duty date in the column order of NoCardPage. The code is
// not trimmed, because the SQL and RemoveNoCardRows compare it exactly.
std::vector<DayRef> tbmDayResultCompute::markedNoCardDays() const {
    std::vector<DayRef> out;
    const DravikGrid& g = *SGrdNoCard;
    for (int r = 1; r < g.Rows(); ++r)
        if (marked(g, r))
            out.push_back({g.TextMatrix(r, 0),
                           QDate::fromString(g.TextMatrix(r, 3).trimmed(), QStringLiteral("yyyy-MM-dd"))});
    return out;
}

// Columns 0, 3 and 4 follow SurplusPage: person, card and time. A time text that cannot be read
// becomes kNoInstant, which the handlers below refuse before they write anything.
std::vector<SwipeRef> tbmDayResultCompute::markedSurplusSwipes() const {
    std::vector<SwipeRef> out;
    const DravikGrid& g = *SGrdUnwantedCard;
    for (int r = 1; r < g.Rows(); ++r)
        if (marked(g, r))
            out.push_back({g.TextMatrix(r, 0), g.TextMatrix(r, 3).trimmed(),
                           procedures::instantFromText(g.TextMatrix(r, 4).trimmed())});
    return out;
}

// ---------------------------------------------------------------- 未刷卡 actions

void tbmDayResultCompute::CmdRepairCard_Click() {
    const std::vector<DayRef> days = markedNoCardDays();
    if (days.empty()) {
        ShowInfo(kNothingNoCard);
        return;
    }
    // All marked days are tested before the first write, so one sealed day refuses the whole
    // selection instead of leaving it half done.
    for (const DayRef& d : days)
        if (const QString no = sealedDay(d.date, QStringLiteral("该数据部分已经被封存不能进行业务操作！"),
                                         QStringLiteral("补刷卡的操作没有成功,请重试！"));
            !no.isEmpty()) {
            ShowInfo(no);
            return;
        }
    platform::Connection& c = host::sessionConnection();
    // The wait object lives only inside this lambda, so it has ended before a message box can
    // open.
    const WriteOutcome w = [&] {
        const host::ClerkWait waiting(this);
        return RepairCardDays(c, days, operatorId(), platform::Clock::now());
    }();
    if (!w.ok) {
        ShowInfo(w.message);
        return;
    }
    dropNoCardDays(days);
}

void tbmDayResultCompute::repairBusiness(int kind) {
    // Reset first, so each early return below leaves 0; only a dialog that really wrote something
    // raises it to 100.
    intReturn = 0;
    const std::vector<DayRef> days = markedNoCardDays();
    if (days.empty()) {
        ShowInfo(kNothingNoCard);
        return;
    }
    platform::Connection& c = host::sessionConnection();
    for (const DayRef& d : days) {
        if (const QString no = sealedDay(d.date, kSealed, QStringLiteral("检查未刷卡班次的过程中发生错误，请重试！"));
            !no.isEmpty()) {
            ShowInfo(no);
            return;
        }
        // A failed read also comes back as covered, with its own message, so the dialog does not
        // open on days that could not be checked.
        const AbsenceCheck check = HasAbsenceCoveringShift(c, d.person, d.date);
        if (check.covered) {
            ShowInfo(check.message);
            return;
        }
    }
    tbmMendBusiness dialog(static_cast<MendKind>(kind), this);
    dialog.days = days;
    dialog.window = this;
    const int answer = platform::DialogService::exec(dialog);
    // Accepting the dialog is not enough: when every day was left out for want of a shift or
    // periods, written is empty and the list stays as it is.
    intReturn = answer == QDialog::Accepted && !dialog.outcome().written.empty() ? 100 : 0;
    if (intReturn != 100)
        return;
    // Only the days that got a record are removed; those without a shift or without periods stay
    // listed.
    dropNoCardDays(dialog.outcome().written);
}

// The days made up leave the no-swipe list; the page shown stays where it can.
void tbmDayResultCompute::dropNoCardDays(const std::vector<DayRef>& days) {
    // Takes the finished days out of the rows in memory instead of searching again, then redraws
    // the page the clerk was on.
    std::vector<std::pair<QString, QDate>> gone;
    for (const DayRef& d : days)
        gone.emplace_back(d.person, d.date);
    host::PagedQuery& pages = pagesOf(TabNoCard);
    // Remembered before the source is replaced, so the redraw can return to it.
    const int page = pages.currentPage();
    if (pages.isKept()) {
        // The rows are removed first and the new count is passed to keep afterwards; in the other
        // order the page count would still include the removed days.
        RemoveNoCardRows(m_noCardRows, gone);
        pages.keep(static_cast<int>(m_noCardRows.size()),
                   [this](int offset, int count) { return NoCardPage(m_noCardRows, offset, count); });
    }
    SGrdNoCard->setRedraw(false);
    // If page 3 was the last one and its rows are gone, pageCount is 2 and page 2 is shown. With
    // nothing left the inner max turns 0 into 1, so a valid page number is always asked for.
    ShowNoCardPage(std::min(page, std::max(1, pages.pageCount())));
    SGrdNoCard->setRedraw(true);
    // Cleared after the redraw, so the tab counts as not loaded although the shortened list is on
    // show.
    blnListLoaded[TabNoCard] = false;
}

// ---------------------------------------------------------------- 多余刷卡 actions

void tbmDayResultCompute::CmdChangeCancel_Click() {
    const std::vector<SwipeRef> swipes = markedSurplusSwipes();
    if (swipes.empty()) {
        ShowInfo(kNothingSurplus);
        return;
    }
    if (host::ShowMsg(QStringLiteral("确定要作废选中的多余刷卡信息吗？"), 292, host::AppTitle()) ==
        platform::MsgNo)
        return;
    // A swipe without a readable time has no date to test, so it gets the sealed text directly and
    // dateOf is never called on kNoInstant.
    for (const SwipeRef& s : swipes)
        if (const QString no = s.at == procedures::kNoInstant
                                   ? kSealed
                                   : sealedDay(procedures::dateOf(s.at), kSealed, kVoidFailed);
            !no.isEmpty()) {
            ShowInfo(no);
            return;
        }
    const WriteOutcome w = [&] {
        const host::ClerkWait waiting(this);
        return VoidSurplusSwipes(host::sessionConnection(), swipes);
    }();
    if (!w.ok) {
        ShowInfo(w.message);
        return;
    }
    SGrdUnwantedCard->setRedraw(false);
    // Searched again rather than trimmed: the search asks for swipes that are not voided, so the
    // ones just voided drop out by themselves.
    GetUnWangtedCardData(dFrom, dEnd);
    SGrdUnwantedCard->setRedraw(true);
}

void tbmDayResultCompute::CmdRepair_Click() {
    const std::vector<SwipeRef> swipes = markedSurplusSwipes();
    if (swipes.empty()) {
        ShowInfo(kNothingSurplus);
        return;
    }
    for (const SwipeRef& s : swipes)
        if (const QString no = s.at == procedures::kNoInstant
                                   ? kSealed
                                   : sealedDay(procedures::dateOf(s.at), kSealed, kRepairFailed);
            !no.isEmpty()) {
            ShowInfo(no);
            return;
        }
    // Called for its side effect only: it puts the grid's current row on the first marked one
    // before the dialog opens.
    FirstSelectedGridRow(*SGrdUnwantedCard);
    tbmMendCard dialog(this);
    // True only for a single swipe; with several, no one row stands for the selection.
    dialog.blnShowNum = swipes.size() == 1;
    dialog.rows = swipes;
    platform::DialogService::exec(dialog);
    SGrdUnwantedCard->setRedraw(false);
    // Runs whatever the dialog answered, so the list agrees with the database after a cancel as
    // well.
    GetUnWangtedCardData(dFrom, dEnd);
    SGrdUnwantedCard->setRedraw(true);
}

void tbmDayResultCompute::CmdChangeToWorkTime_Click() {
    DravikGrid& g = *SGrdUnwantedCard;
    const std::vector<SwipeRef> swipes = markedSurplusSwipes();
    if (swipes.empty()) {
        ShowInfo(kNothingSurplus);
        return;
    }
    for (const SwipeRef& s : swipes)
        if (const QString no = s.at == procedures::kNoInstant
                                   ? kSealed
                                   : sealedDay(procedures::dateOf(s.at), kSealed, kToShiftFailed);
            !no.isEmpty()) {
            ShowInfo(no);
            return;
        }
    // Column 4 is the swipe time in SurplusPage; IsSameDay cuts it down to its date.
    QDate day;
    const bool sameDay = IsSameDay(g, 4, day);
    // Stored before the result is tested, so after a refusal it holds the date of the first marked
    // swipe.
    datUnwantedDay = day;
    if (!sameDay) {
        ShowInfo(QStringLiteral("进行补排班的刷卡数据应是同一天，请确认！"));
        return;
    }
    tbmUnwantedToClass dialog(this);
    // Persons only, each once, since the shift is laid per person and not per swipe.
    dialog.colNum = CollectSelectedRows(g, 0, -1);
    dialog.datFromTemp = day;
    platform::DialogService::exec(dialog);
    // A new shift changes both lists: it adds day rows, and its windows may now cover swipes that
    // were surplus until then.
    ShowDayWorkResult(dFrom, dEnd, 0);
    g.setRedraw(false);
    GetUnWangtedCardData(dFrom, dEnd);
    g.setRedraw(true);
}

} // namespace korva::daily
