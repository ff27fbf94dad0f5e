/*
 * Asks the clerk, before an aggregation, how much of each record crossing the span takes part in
 * it, and stores the answers in a new table. CrossPeriodStep drives the dialog: it finds the
 * crossing kinds, sets the public fields, calls Load, runs the dialog and then reads blnCollect
 * and strContent. One index k stands for a kind everywhere: tab, grid, m_rows and kinds. Grid row
 * i + 1 shows record i of m_rows, and Save relies on that position when it reads the typed times
 * back.
 */
#include "monthly/tbmMonthCollectSet.h"
#include "host/FormControls.h"
#include "host/Help.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "host/ClerkWrite.h"
#include "platform/services/MessageBox.h"
#include <QCloseEvent>
#include <QDebug>
#include <QLabel>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace korva::platform;
using korva::host::ShowInfo;

namespace korva::monthly {

namespace {

const QString kMonthCollectSetTitle = QStringLiteral("跨汇总时间段业务处理");
constexpr int kHelpContext = 40000301;
const QColor kLocked(232, 232, 232);

// The captions of a kind's grid, by column.
QStringList captionsOf(int kind) {
    const QString k = CrossPeriodCaption(kind);
    QStringList c = {QStringLiteral("人员编码"),     QStringLiteral("人员名称"),
                     QStringLiteral("部门"),         k + QStringLiteral("类别"),
                     QStringLiteral("汇总参与时间"), k + QStringLiteral("时间"),
                     k + QStringLiteral("开始时间"), k + QStringLiteral("结束时间")};
    // A vacation has no reason column, so its grid has 10 columns and the others 11, and its
    // approver stands one column further left. LoadCrossPeriodBusiness has to build its cells in
    // the same order.
    if (kind != CrossVacation)
        c << k + QStringLiteral("原因");
    c << QStringLiteral("审批人") << QStringLiteral("备注");
    return c;
}

} // namespace

tbmMonthCollectSet::tbmMonthCollectSet(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_tbr(new KeyedToolbar(this)), m_label(new QLabel(QStringLiteral("  跨越汇总时间范围的业务："), this)),
      m_tabs(new QTabWidget(this)) {
    setObjectName(QStringLiteral("tbmMonthCollectSet"));
    setWindowTitle(kMonthCollectSetTitle);
    setModal(true);
    m_tbr->setObjectName(QStringLiteral("tbrMain"));
    m_label->setObjectName(QStringLiteral("Label1"));
    m_tabs->setObjectName(QStringLiteral("StabContent"));
    // One toolbar button a line; a null caption makes a separator. The captions are not ASCII and
    // are read as UTF-8.
    struct B {
        const char* key;
        const char* caption;
        const char* keyText;
        int icon;
    };
    const B buttons[] = {{"Save", "保存", " F6", 114},
                         {"BtnSep1", nullptr, nullptr, 0},
                         {"Help", "帮助", " F1", 145},
                         {"Exit", "退出", " Ctrl+F4", 146}};
    for (const B& b : buttons) {
        const QString key = QString::fromLatin1(b.key);
        if (!b.caption) {
            m_tbr->AddButton(key, KeyedToolbar::tbrSeparator);
            continue;
        }
        QAction* a = m_tbr->AddButton(key, KeyedToolbar::tbrDefault, QString::fromUtf8(b.caption));
        a->setToolTip(QString::fromUtf8(b.caption) + QString::fromUtf8(b.keyText));
        a->setIcon(host::iconResource(b.icon));
    }
    m_tbr->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(m_tbr, &KeyedToolbar::ButtonClick, this,
            [this](QAction* a) { TbrMain_ButtonClick(KeyedToolbar::keyOf(a)); });
    const std::pair<QKeySequence, const char*> keys[] = {{QKeySequence(Qt::Key_F6), "Save"},
                                                         {QKeySequence(Qt::Key_F1), "Help"},
                                                         {QKeySequence(Qt::CTRL | Qt::Key_F4), "Exit"}};
    // The shortcuts press the toolbar button instead of calling the handler, so key and mouse take
    // the same path. The lambda outlives the loop and therefore holds its own copy of the key.
    for (const auto& [seq, key] : keys) {
        auto* sc = new QShortcut(seq, this);
        const QString k = QString::fromLatin1(key);
        connect(sc, &QShortcut::activated, this, [this, k] { m_tbr->ClickButton(k); });
    }

    for (int k = 0; k < kCrossPeriodKinds; ++k) {
        auto* grid = new DravikGrid(m_tabs);
        grid->setObjectName(QStringLiteral("sgrdContent%1").arg(k));
        m_grids[static_cast<size_t>(k)] = grid;
        m_tabs->addTab(grid, CrossPeriodCaption(k));
        // Captures the kind, so a single validateTime serves all the grids.
        connect(grid, &DravikGrid::ValidateEdit, this,
                [this, k](int row, int col, QString& text, bool& cancel) {
                    validateTime(k, row, col, text, cancel);
                });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tbr);
    layout->addWidget(m_label);
    layout->addWidget(m_tabs, 1);
    // 9465 x 6885 twips.
    resize(631, 459);
    host::CenterForm(this);
}

// The grids come first, because the rows are written into the columns set up there. A failed read
// leaves here as an exception, which CrossPeriodStep catches before the dialog is ever shown.
void tbmMonthCollectSet::Load() {
    InitCrossPeriodGrids();
    LoadCrossPeriodBusiness();
    m_saved = false;
}

// Prepares every kind's grid, also those not requested, whose tabs then show just the header row.
void tbmMonthCollectSet::InitCrossPeriodGrids() {
    for (int k = 0; k < kCrossPeriodKinds; ++k) {
        DravikGrid* g = m_grids[static_cast<size_t>(k)];
        const QStringList captions = captionsOf(k);
        g->setRedraw(false);
        g->Clear();
        g->setCols(static_cast<int>(captions.size()));
        g->setRows(1);
        g->setFixedRows(1);
        // Columns 0 to 3 are fixed, which makes kTimeColumn (4) the first one outside the fixed
        // part.
        g->setFixedCols(4);
        g->setLockBackColor(kLocked);
        g->setEditable(true);
        for (int c = 0; c < captions.size(); ++c) {
            g->setTextMatrix(0, c, captions.at(c));
            g->setColWidth(c, c == kTimeColumn ? 1500 : (c == 6 || c == 7) ? 2000 : 1000);
        }
        g->setColMaxLength(kTimeColumn, 16);
        g->setRedraw(true);
    }
}

void tbmMonthCollectSet::LoadCrossPeriodBusiness() {
    platform::Connection* conn = host::openSessionConnection();
    for (int k = 0; k < kCrossPeriodKinds; ++k) {
        std::vector<CrossPeriodRow>& rows = m_rows[static_cast<size_t>(k)];
        // Emptied even for a kind that is not listed, so Save and its check find no stale records
        // there.
        rows.clear();
        if (!kinds[static_cast<size_t>(k)] || !conn)
            continue;
        // A failed read fails the step: an empty tab would let the records count at their share.
        rows = LoadCrossPeriodRows(*conn, k, strTable, dFrom, dEnd);
        DravikGrid* g = m_grids[static_cast<size_t>(k)];
        g->setRedraw(false);
        // One row more than there are records, for the header: 3 records make 4 rows.
        g->setRows(static_cast<int>(rows.size()) + 1);
        for (size_t i = 0; i < rows.size(); ++i) {
            const CrossPeriodRow& r = rows[i];
            const int row = static_cast<int>(i) + 1;
            // In the column order of captionsOf. The total always shows four decimals, so 8 reads
            // 8.0000.
            QStringList cells = {
                r.person, r.name, r.dept, r.typeName, r.participating, QString::number(r.total, 'f', 4),
                r.begin,  r.end};
            if (k != CrossVacation)
                cells << r.reason;
            cells << r.approver << r.remark;
            for (int c = 0; c < cells.size(); ++c)
                g->setTextMatrix(row, c, cells.at(c));
            // The columns after the participating time are painted in the lock colour. Save reads
            // back kTimeColumn alone, so nothing in these cells reaches m_rows.
            for (int c = kTimeColumn + 1; c < g->Cols(); ++c)
                g->setCellBackColor(row, c, kLocked);
        }
        g->setRedraw(true);
    }
}

// Checks a typed time against the total of its own record. Other columns, the header and rows
// without a record pass untouched; a valid text is stored trimmed, a refused one keeps the cell in
// edit.
void tbmMonthCollectSet::validateTime(int kind, int row, int col, QString& text, bool& cancel) {
    const std::vector<CrossPeriodRow>& rows = m_rows[static_cast<size_t>(kind)];
    if (col != kTimeColumn || row < 1 || row > static_cast<int>(rows.size()))
        return;
    const QString message = CheckParticipatingTime(kind, text, rows[static_cast<size_t>(row - 1)].total);
    if (message.isEmpty()) {
        text = text.trimmed();
        return;
    }
    cancel = true;
    ShowInfo(message);
}

void tbmMonthCollectSet::TbrMain_ButtonClick(const QString& key) {
    // Records whether the last button pressed was Save. Exit and Help set it back, so a close
    // after them makes a fresh empty table even when an earlier Save had failed.
    m_saved = false;
    const QString k = key.toLower();
    if (k == QLatin1String("save")) {
        m_saved = true;
        if (SaveCrossPeriodTimes()) {
            // CrossPeriodStep reads false as saved and true as cancelled.
            blnCollect = false;
            done(QDialog::Accepted);
        }
    } else if (k == QLatin1String("help")) {
        host::ShowHelpTopic(this, host::state().helpFile, kHelpContext);
    } else if (k == QLatin1String("exit")) {
        close();
    }
}

// Makes the table, collects the typed times, checks them all together and then writes them. Any
// false keeps the dialog open; the table's name is already in strContent by then.
bool tbmMonthCollectSet::SaveCrossPeriodTimes() {
    platform::Connection* conn = host::openSessionConnection();
    if (!conn)
        return false;
    const QString failed = QStringLiteral("汇总的过程中没有成功，请重试！");
    // Every Save makes its own table, even one its check then refuses.
    if (!host::clerkWrite(
            this,
            [&] {
                strContent = CreateCrossPeriodTable(*conn);
                return true;
            },
            failed))
        return false;
    for (int k = 0; k < kCrossPeriodKinds; ++k) {
        DravikGrid* g = m_grids[static_cast<size_t>(k)];
        // Ends a cell edit still open, so that the cells read below include the last one typed.
        g->EndEdit();
        std::vector<CrossPeriodRow>& rows = m_rows[static_cast<size_t>(k)];
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].participating = g->TextMatrix(static_cast<int>(i) + 1, kTimeColumn).trimmed();
    }
    // validateTime sees a cell only when it is edited. This check covers the rows of every kind,
    // also those the clerk never touched.
    const QString message = CheckCrossPeriodTimes(m_rows);
    if (!message.isEmpty()) {
        ShowInfo(message);
        return false;
    }
    // A failure keeps the dialog open with what was typed.
    return host::clerkWrite(this, [&] { return WriteCrossPeriodTimes(); }, failed);
}

bool tbmMonthCollectSet::WriteCrossPeriodTimes() {
    platform::Connection* conn = host::openSessionConnection();
    if (!conn)
        return false;
    // Qualified because the member of the same name hides the free function. No result is tested
    // here, so a failure has to arrive as an exception for clerkWrite to report.
    monthly::WriteCrossPeriodTimes(*conn, strContent, m_rows);
    return true;
}

// QDialog calls this on Escape and would end the dialog without a close event. Going through
// close() lets closeEvent make its table then too.
void tbmMonthCollectSet::reject() {
    close();
}

void tbmMonthCollectSet::closeEvent(QCloseEvent* e) {
    // Closed without a save: an empty table, and the run stays cancelled.
    if (!m_saved && result() != QDialog::Accepted) {
        if (platform::Connection* conn = host::openSessionConnection()) {
            try {
                strContent = CreateCrossPeriodTable(*conn);
            } catch (const DbError& err) {
                // Only logged: blnCollect is still true, so CrossPeriodStep answers false and does
                // not use strContent.
                qWarning().noquote() << "korva: cross-period table not made:" << err.message();
            }
        }
    }
    // A further close event must not make a second table.
    m_saved = true;
    e->accept();
    // Calls the base directly. reject() is overridden to call close() and would lead straight back
    // here.
    QDialog::done(QDialog::Rejected);
}

// Writes contentTable only when it answers true; on a cancel or an error the caller's string stays
// as it was.
bool CrossPeriodStep(QWidget* owner, platform::Connection& conn, const QString& personTable,
                     const QDate& from, const QDate& to, QString* contentTable) {
    try {
        const std::array<bool, kCrossPeriodKinds> kinds = CrossingKinds(conn, personTable, from, to);
        if (!kinds[0] && !kinds[1] && !kinds[2]) {
            *contentTable = CreateCrossPeriodTable(conn, 10);
            return true;
        }
        // Lives on the stack, so its answers have to be read before this block ends.
        tbmMonthCollectSet dialog(owner);
        dialog.strTable = personTable;
        dialog.dFrom = from;
        dialog.dEnd = to;
        dialog.kinds = kinds;
        dialog.Load();
        DialogService::exec(dialog);
        if (dialog.blnCollect) {
            ShowInfo(QStringLiteral("取消了汇总过程！"));
            return false;
        }
        *contentTable = dialog.strContent;
        return true;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: cross-period step:" << e.message();
        ShowInfo(QStringLiteral("汇总的过程中没有成功，请重试！"));
        return false;
    }
}

} // namespace korva::monthly
