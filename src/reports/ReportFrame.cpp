/*
 * Builds the window shared by the reports and carries out its toolbar, paging and printing
 * commands. LoadReport must run first, from the derived constructor, since it creates the panels,
 * the page bar and the print control the other methods use. The print and page commands ask the
 * derived class for currentGrid at the moment they run and do nothing when there is none, so one
 * toolbar serves a report of several grids. Paging and the page box end in refreshPageControls,
 * which brings bar and buttons in line with the grid shown.
 */
#include "ReportFrame.h"
#include "ReportRules.h"
#include "host/ColumnSetCommand.h"
#include "host/FormControls.h"
#include "host/Help.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/PageBar.h"
#include "host/PagedGrid.h"
#include "host/Paging.h"
#include "host/PersonPanel.h"
#include "host/tbmPrint.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/services/ScrivanePrint.h"
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using korva::host::ButtonDef;
using korva::host::PagedGrid;

namespace korva::reports {

namespace {

constexpr auto button = &ButtonDef::of;

} // namespace

ButtonDef ReportButton(const QString& key) {
    static const ButtonDef all[] = {
        button("Print", "打印", "打印 Ctrl+P", "ifile", "print"),
        button("Preview", "预览", "打印预览 Ctrl+R", "ifile", "print preview"),
        button("Output", "输出", "输出 F9", "ifile", "Output"),
        button("First", "首页", "首页 Alt+PageUp", "ISEARCH", "first page"),
        button("Previous", "上页", "上页 PageUp", "ISEARCH", "previous page"),
        button("Next", "下页", "下页 PageDown", "ISEARCH", "next page"),
        button("Last", "末页", "末页 Alt+PageDown", "ISEARCH", "last page"),
        button("Column", "栏目", "栏目设置 Ctrl+L", "iSetUp", "column"),
        button("Help", "帮助", "帮助 F1", "iAssistant", "help"),
    };
    // Case does not matter, so "PRINT" finds Print. A key outside the table, such as "BtnSep1" or
    // "Sep4", goes on to separatorKey.
    for (const ButtonDef& d : all)
        if (d.key.compare(key, Qt::CaseInsensitive) == 0)
            return d;
    return ButtonDef::separatorKey(key);
}

ReportFrame::ReportFrame(korva::platform::Connection& conn, QWidget* parent)
    : ListFormFrame(parent), m_conn(conn) {}

ReportFrame::~ReportFrame() = default;

void ReportFrame::LoadReport(const ReportSetup& setup) {
    // Kept before anything else is built: setPrnControl below copies printKind from m_setup, and
    // the commands read their keys and texts from it later.
    m_setup = setup;
    host::FrameSetup s;
    s.caption = setup.caption;
    s.buttons = setup.buttons;
    s.disabledButtons = {QStringLiteral("First"), QStringLiteral("Previous"), QStringLiteral("Next"),
                         QStringLiteral("Last")};
    if (!setup.right.isEmpty())
        s.unloadRights = {setup.right};
    s.helpContextId = setup.helpContextId;
    LoadFrame(s);

    // Precondition: setup.persons has been set, as its default of null would be dereferenced here.
    m_persons = new host::PersonPanel(m_conn, *setup.persons, FraLeft());
    FraLeft()->layout()->addWidget(m_persons);
    connect(m_persons, &host::PersonPanel::choiceMade, this, [this] { showReport(); });

    auto* right = FraContainer()->layout();
    FraScale = new QGroupBox(QStringLiteral("期间范围"), FraContainer());
    FraScale->setObjectName(QStringLiteral("FraScale"));
    m_period = new host::PeriodSelector(setup.period, FraScale);
    m_period->setObjectName(QStringLiteral("PeriodSelector"));
    CmdShow = new QPushButton(QStringLiteral("显示"), FraScale);
    CmdShow->setObjectName(QStringLiteral("CmdShow"));
    auto* scale = new QHBoxLayout(FraScale);
    scale->addWidget(m_period);
    scale->addWidget(CmdShow);
    scale->addStretch(1);
    right->addWidget(FraScale);
    connect(CmdShow, &QPushButton::clicked, this, [this] { showReport(); });

    FraMonthStat = new QWidget(FraContainer());
    FraMonthStat->setObjectName(QStringLiteral("FraMonthStat"));
    m_area = new QVBoxLayout(FraMonthStat);
    m_area->setContentsMargins(0, host::twips(95), 0, 0);
    right->addWidget(FraMonthStat);
    if (auto* box = qobject_cast<QBoxLayout*>(right))
        box->setStretchFactor(FraMonthStat, 1);

    // The bar gets no place in m_area here; the report adds PicPage itself after its grids, so
    // that it sits below them.
    auto* pageBar = new host::PageBar(FraMonthStat);
    PicPage = pageBar;
    pageBar->bind(lblTotalRecords, LabPageTotal, EdtRecord, edtCurPage, CmdPage);
    connect(pageBar, &host::PageBar::submitted, this, [this] { submitPageBox(); });

    setPrnControl(new platform::ScrivanePrint);

    auto& c = commands();
    c.add(QStringLiteral("Print"), [this] { printCurrent(host::PrintPrint); });
    c.add(QStringLiteral("Preview"), [this] { printCurrent(host::PrintPreview); });
    c.add(QStringLiteral("Output"), [this] { printCurrent(host::PrintExport); });
    for (const char* key : {"First", "Previous", "Next", "Last"}) {
        // Each command holds its own copy of the key, because the loop variable is gone long
        // before a button is clicked.
        const QString k = QString::fromLatin1(key);
        c.add(k, [this, k] { pageCommand(k); });
    }
    c.add(QStringLiteral("Column"), [this] { columnCommand(); });
    c.add(QStringLiteral("Help"),
          [this] { host::ShowHelpTopic(this, host::state().helpFile, HelpContextID()); });
}

void ReportFrame::setPrnControl(platform::IPrintControl* prn) {
    // Null and the control already in use are ignored; the latter would otherwise be deleted just
    // below and then used again.
    if (!prn || prn == m_prn)
        return;
    // The settings link goes before the control it belongs to. On the first call both are still
    // empty, and disconnecting and deleting then do nothing.
    disconnect(m_prnSettings);
    delete m_prn;
    m_prn = prn;
    m_prn->setParent(this);
    // Copied into the lambda, so the kind is the one in force at this call, while the grid is
    // asked for anew each time.
    const int kind = m_setup.printKind;
    m_prnSettings = host::ConnectPrintSettings(*m_prn, [this, kind]() -> QString {
        const PagedGrid* g = currentGrid();
        return g ? host::PrintTemplateName(kind, g->grid()) : QString();
    });
}

void ReportFrame::printCurrent(short action) {
    if (PagedGrid* g = currentGrid())
        g->print(action, *m_prn, m_setup.printKind, printTitle());
}

void ReportFrame::pageCommand(const QString& key) {
    PagedGrid* g = currentGrid();
    if (!g)
        return;
    // Without a query there is no page to turn, so the error text appears only when a loaded list
    // fails to give the page.
    if (g->pages().hasQuery() && !g->pageCommand(key))
        host::ShowInfo(m_setup.pageError);
    refreshPageControls();
}

void ReportFrame::refreshPageControls() {
    if (PagedGrid* g = currentGrid())
        g->updatePageControls(this, TbrMain());
    RefreshEnable();
}

void ReportFrame::submitPageBox() {
    PagedGrid* g = currentGrid();
    if (!g)
        return;
    const PageBoxChoice c = ReadPageBox(EdtRecord->text(), edtCurPage->text(), g->pages().recordCount());
    if (!c.ok) {
        host::ShowInfo(c.message);
        return;
    }
    // The size goes in before showPage, because c.page was worked out for the new size.
    g->pages().setPageSize(c.pageSize);
    host::SavePageSize(currentPageKey(), g->pages().pageSize());
    if (g->pages().hasQuery())
        g->showPage(c.page);
    refreshPageControls();
}

void ReportFrame::columnCommand() {
    if (host::ShowColumnSetDialog(m_setup.columnKey, this) >= 0)
        afterColumnSet();
}

void ReportFrame::HookKeyDown(int& keyCode, int shift) {
    using namespace korva::platform::HostKey;
    // F9 counts only without a modifier key and while Output could be clicked; zeroing keyCode
    // first marks the key as used up.
    if (keyCode == F9 && shift == 0 && TbrMain()->isButtonVisible(QStringLiteral("Output")) &&
        TbrMain()->isButtonEnabled(QStringLiteral("Output"))) {
        keyCode = 0;
        TbrMain()->ClickButton(QStringLiteral("Output"));
        return;
    }
    ListFormFrame::HookKeyDown(keyCode, shift);
}

void ReportFrame::changeEvent(QEvent* e) {
    ListFormFrame::changeEvent(e);
    // Qt sends this event on losing activation too; isActiveWindow lets only the gain through.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        onActivated();
}

} // namespace korva::reports
