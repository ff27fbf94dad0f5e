/*
 * Shows the month results of one attendance period for the chosen persons, in pages. The
 * constructor describes the report to the frame, then puts a PagedGrid over the grid and lays out
 * its columns. A display goes from showReport through ShowReportForPeriod, which looks up the
 * period, to ShowMonthReport, which writes the persons into the work table and runs the query over
 * it. Turning a page reuses the query kept by the PagedGrid, while a changed column set lays the
 * grid out again and, where persons can be shown, queries anew.
 */
#include "tbmMonthDataStat.h"
#include "ReportRules.h"
#include "host/ClerkWrite.h"
#include "host/ColumnSets.h"
#include "host/FormRegistry.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PagedGrid.h"
#include "host/Paging.h"
#include "host/PersonPanel.h"
#include "platform/controls/DravikGrid.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/Edition.h"
#include <QComboBox>
#include <QDebug>
#include <QHeaderView>
#include <QVBoxLayout>

using korva::host::PersonMode;
using korva::host::ShowInfo;

namespace korva::reports {

namespace {

const QString kTable = QStringLiteral("hr_tm_monthresult");
const QString kMonthDataStatColumnKey = QStringLiteral("hr_tm_monthstat");
const QString kPageKey = QStringLiteral("TM0403");
constexpr int kMonthDataStatPrintKind = 9;
constexpr int kHelpContext = 40000303;

// Constructed during static initialisation; it hands over the form's name, its caption and a
// function that makes a new window on each call.
const host::FormRegistrar registrarMonthDataStat(QStringLiteral("tbmMonthDataStat"), QStringLiteral("考勤月报"),
                                    [] { return new tbmMonthDataStat; });

} // namespace

tbmMonthDataStat::tbmMonthDataStat(QWidget* parent)
    : ReportFrame(host::sessionConnection(), parent), m_grid(new platform::DravikGrid) {
    setObjectName(QStringLiteral("tbmMonthDataStat"));
    dFrom = dEnd = QDate(1900, 1, 1);
    // The classic edition's report has no export and no pages: it shows its rows at once.
    const bool classic = platform::isClassic();
    if (!classic)
        host::ClearColumnCache(QStringLiteral("tbmMonthDataStat"));
    host::RebuildColumnSet(kTable, kMonthDataStatColumnKey);

    ReportSetup s;
    s.caption = QStringLiteral("考勤月报");
    // The classic frame adds Exit itself.
    const QStringList keys = classic ? QStringList{"Print", "Preview", "BtnSep1", "Column", "BtnSep2", "Help"}
                                     : QStringList{"Print", "Preview", "Output", "BtnSep1", "First", "Previous",
                                                   "Next", "Last", "BtnSep2", "Column", "BtnSep3", "Help"};
    for (const QString& key : keys)
        s.buttons.push_back(ReportButton(key));
    s.right = QStringLiteral("TM0303");
    s.persons = &host::tbmMonthDataStatPersons();
    s.period.periods = true;
    s.period.dates = false;
    s.period.yearCombo = true;
    s.period.yearsUnread = QStringLiteral("初始化考勤年度出现错误，请重试！");
    s.period.periodsUnread = QStringLiteral("初始化考勤期间的过程出现错误，请重试！");
    s.pageKey = kPageKey;
    s.columnKey = kMonthDataStatColumnKey;
    s.printKind = kMonthDataStatPrintKind;
    s.helpContextId = kHelpContext;
    s.pageError = QStringLiteral("显示月报数据出现错误");
    LoadReport(s);

    m_grid->setObjectName(QStringLiteral("SGrdMonthStat"));
    m_grid->setEditable(false);
    m_grid->setSelectionColors(QColor(198, 227, 255), QColor(70, 102, 169));
    // The grid was made without a parent; adding it to the layout gives it one, and that parent
    // then deletes it.
    reportArea()->addWidget(m_grid, 1);
    reportArea()->addWidget(PicPage);
    m_report = std::make_unique<host::PagedGrid>(connection(), *m_grid, kPageKey);
    m_report->setFormatter(&ReportCellText);
    if (classic) {
        PicPage->hide();
        // With the page controls hidden, rows beyond the first page could not be reached, so the
        // size is raised before anything is displayed.
        m_report->pages().setPageSize(host::WholeListPageSize, host::WholeListPageSize);
    }

    periodSelector()->load();
    InitReportGrid();
    host::CenterForm(this);
    refreshPageControls();
}

// Defined here because deleting the PagedGrid held by the unique_ptr needs its complete type,
// which this file includes.
tbmMonthDataStat::~tbmMonthDataStat() = default;

QString tbmMonthDataStat::personTable() const {
    return personPanel()->selection().personTable();
}

// Runs at construction, before each query and after a column set change, so the layout follows the
// column set as it stands at that moment.
void tbmMonthDataStat::InitReportGrid() {
    m_report->setupColumns(kTable, kMonthDataStatColumnKey);
    m_grid->setFixedRows(host::FirstDataRow);
    // One more than the column set's own count: with a count of 2, the grid columns 0 to 2 stay
    // fixed.
    m_grid->setFixedCols(m_report->fixedCount() + 1);
    // Whether the operator locked the column widths; unread, the grid keeps what it had.
    try {
        // Without a login the lookup runs with an empty user id instead of touching a null
        // pointer.
        const QString user = host::state().login ? host::state().login->UserId() : QString();
        const QVariant block = connection().scalar(
            QStringLiteral("select distinct block from aa_columnset where cuserid = ? and ckey = ?"),
            {user, kMonthDataStatColumnKey});
        // Spaces and letter case do not matter: " True " locks the widths. Any other value leaves
        // them adjustable by the operator.
        const bool locked = block.toString().trimmed().toLower() == QLatin1String("true");
        m_grid->horizontalHeader()->setSectionResizeMode(locked ? QHeaderView::Fixed
                                                                : QHeaderView::Interactive);
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: month report grid" << e.message();
        ShowInfo(host::clerkFailureText(e, QStringLiteral("初始化月结果列表的过程中出现错误，请重试！")));
    }
}

bool tbmMonthDataStat::modeHasChoice() const {
    return personPanel()->selection().hasChoice();
}

void tbmMonthDataStat::showReport() {
    const int mode = personPanel()->modeIndex();
    // A department or team is shown only once one is chosen; codes and conditions always.
    if ((mode == int(PersonMode::Department) || mode == int(PersonMode::Team)) && !modeHasChoice())
        return;
    ShowReportForPeriod();
}

void tbmMonthDataStat::ShowReportForPeriod() {
    // Reset before the lookup, so that a period that is not found does not leave the dates of the
    // preceding display behind.
    dFrom = dEnd = QDate(1900, 1, 1);
    try {
        const auto found = periodSelector()->lookupChosen();
        if (!found.period) {
            // Some outcomes have no text; the display then ends without a word.
            if (const QString m = PeriodLookupMessage(found.outcome); !m.isEmpty())
                ShowInfo(m);
            return;
        }
        dFrom = found.period->begin;
        dEnd = found.period->end;
        host::EnablePageButtons(this, false);
        ShowMonthReport();
    } catch (const platform::DbError& e) {
        // Each step says its own failure; anything else ends the display here.
        qWarning().noquote() << "korva: month report" << e.message();
        ShowInfo(host::clerkFailureText(e, QStringLiteral("显示月报过程中出现错误，请重试！")));
    }
}

// writeDirect answers with a text that is empty when the write succeeded. For a department or team
// with nothing chosen its own text is shown; for any other failure the general message below takes
// its place.
bool tbmMonthDataStat::SaveSelectedPersons() {
    // The mode index can be negative when no mode is selected; it then counts as mode 0, which
    // keeps the cast to PersonMode within range.
    const int mode = std::max(0, personPanel()->modeIndex());
    auto& persons = personPanel()->selection();
    if (!persons.hasChoice() && (mode == int(PersonMode::Department) || mode == int(PersonMode::Team))) {
        ShowInfo(persons.writeDirect(static_cast<PersonMode>(mode)));
        return false;
    }
    if (!persons.writeDirect(static_cast<PersonMode>(mode)).isEmpty()) {
        // An empty report would read as "nobody has month rows".
        ShowInfo(QStringLiteral("显示月结果没有成功，请重试！"));
        return false;
    }
    return true;
}

// The order matters. The persons go first because the query reads them from the work table, and
// the layout comes before the query so that the select list and the grid columns stem from the
// same column set.
void tbmMonthDataStat::ShowMonthReport() {
    if (!SaveSelectedPersons())
        return;
    InitReportGrid();
    // The query is given the year and period as the texts of the two boxes; dFrom and dEnd play no
    // part in it.
    const QString year = periodSelector()->CmbYear->currentText().trimmed();
    const QString month = periodSelector()->CmbPeriod->currentText().trimmed();
    const host::PageQuery q = MonthReportQuery(m_report->selectList(), m_report->fromClause(),
                                               m_report->orderList(), personTable(), year, month);
    // An empty query counts as a failure too and is not run.
    if (q.isEmpty() || !m_report->show(q, 1))
        ShowInfo(QStringLiteral("显示月报数据没有成功，请重试！"));
    refreshPageControls();
}

void tbmMonthDataStat::FillReportPage(int page) {
    // Before the first display there is no query to page through, so the call only refreshes the
    // controls and gives no message. Later the kept query applies, and a period newly picked in
    // the boxes has no effect until the next display.
    if (m_report->pages().hasQuery() && !m_report->showPage(page))
        ShowInfo(QStringLiteral("显示月报数据出现错误"));
    refreshPageControls();
}

// The new layout leaves the grid without rows, so the report is queried again. Codes and
// conditions need no choice for that; a department or team without one gets just the empty layout.
void tbmMonthDataStat::afterColumnSet() {
    InitReportGrid();
    const int mode = personPanel()->modeIndex();
    if (mode == int(PersonMode::Codes) || mode == int(PersonMode::Custom) || modeHasChoice())
        ShowMonthReport();
    else
        refreshPageControls();
}

void tbmMonthDataStat::onActivated() {
    // Renews the column set only; the grid on screen keeps its layout until InitReportGrid runs
    // next.
    host::RebuildColumnSet(kTable, kMonthDataStatColumnKey);
}

} // namespace korva::reports
