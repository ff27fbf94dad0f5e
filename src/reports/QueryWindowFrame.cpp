/*
 * Builds the dialog shared by the query windows and runs its toolbar, keys, result grid and
 * printing. The constructor makes the widgets, and setupFrame, called by the derived window, then
 * supplies the columns and places the threshold row. Toolbar clicks and hooked keys meet in
 * TbrMain_ButtonClick, where Query calls the derived runQuery, which can hand its rows to
 * showResult. Print, preview and export read the grid itself, so they put out what it currently
 * shows.
 */
#include "QueryWindowFrame.h"
#include "host/FormControls.h"
#include "host/Help.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "host/tbmPrint.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/HostKeys.h"
#include "platform/controls/KeyHook.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/services/Clock.h"
#include "platform/services/ScrivanePrint.h"
#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using korva::platform::KeyedToolbar;

namespace korva::reports {

namespace {
// One toolbar entry; a null caption makes it a separator. The key is what TbrMain_ButtonClick
// compares, in lower case, so renaming one here means changing it there and in hookKeyDown too.
struct QueryButton {
    const char* key;
    const char* caption;
    const char* toolTip;
    int icon;
};
const QueryButton kButtons[] = {
    {"Print", "打印", "打印 Ctrl+P", 101}, {"Preview", "预览", "打印预览 Ctrl+R", 103},
    {"Output", "输出", "输出", 104},       {"BtnSep1", nullptr, nullptr, 0},
    {"Query", "查询", "查询", 130},        {"BtnSep2", nullptr, nullptr, 0},
    {"Help", "帮助", "帮助 F1", 145},      {"Exit", "退出", "退出 Ctrl+F4", 146},
};
constexpr int kPrintKind = 8;
} // namespace

// The threshold label, edtTime and lblName get a parent here but no place in a layout; setupFrame
// does that. Until it has run, m_columns is empty and the grid has no headings.
QueryWindowFrame::QueryWindowFrame(platform::Connection& conn, const QString& caption, QWidget* parent)
    : QDialog(parent), m_conn(conn), m_tbr(new KeyedToolbar(this)), m_hook(new platform::KeyHook(this)),
      m_inputs(new QGridLayout) {
    setWindowTitle(caption);
    setWindowIcon(host::iconResource(167));
    setModal(true);
    m_tbr->setObjectName(QStringLiteral("TbrMain"));
    for (const QueryButton& b : kButtons) {
        const QString key = QString::fromLatin1(b.key);
        if (!b.caption) {
            m_tbr->AddButton(key, KeyedToolbar::tbrSeparator);
            continue;
        }
        QAction* a = m_tbr->AddButton(key, KeyedToolbar::tbrDefault, QString::fromUtf8(b.caption));
        a->setToolTip(QString::fromUtf8(b.toolTip));
        a->setIcon(host::iconResource(b.icon));
    }
    connect(m_tbr, &KeyedToolbar::ButtonClick, this, [this](QAction* b) { TbrMain_ButtonClick(b); });
    // The key code comes by reference so that hookKeyDown can set it to 0 once it has acted on the
    // key.
    connect(m_hook, &platform::KeyHook::HookKeyDown, this,
            [this](int& keyCode, int shift) { hookKeyDown(keyCode, shift); });

    // Both dates start at the same today, so an untouched range covers one day.
    const QDate today = platform::Clock::today();
    dtpFrom = new platform::DatePicker(this);
    dtpFrom->setObjectName(QStringLiteral("dtpFrom"));
    dtpFrom->setValue(today);
    dtpEnd = new platform::DatePicker(this);
    dtpEnd->setObjectName(QStringLiteral("dtpEnd"));
    dtpEnd->setValue(today);
    edtTime = new QLineEdit(this);
    edtTime->setObjectName(QStringLiteral("edtTime"));
    edtTime->setMaximumWidth(host::twips(900));
    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    m_thresholdLabel = new QLabel(this);
    m_resultLabel = new QLabel(this);
    sgrdResult = new platform::DravikGrid(this);
    sgrdResult->setObjectName(QStringLiteral("sgrdResult"));
    sgrdResult->setEditable(false);
    sgrdResult->setSelectionColors(QColor(198, 227, 255), QColor(70, 102, 169));
    lblCut = new QLabel(this);
    lblCut->setObjectName(QStringLiteral("lblCut"));
    lblCut->hide();

    m_inputs->addWidget(new QLabel(QStringLiteral("日期范围"), this), 0, 0);
    auto* range = new QHBoxLayout;
    range->addWidget(dtpFrom);
    range->addWidget(new QLabel(QStringLiteral("－"), this));
    range->addWidget(dtpEnd);
    range->addStretch(1);
    m_inputs->addLayout(range, 0, 1, 1, 4);

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_tbr);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(host::twips(240), host::twips(120), host::twips(120), host::twips(120));
    body->addLayout(m_inputs);
    body->addWidget(m_resultLabel);
    body->addWidget(sgrdResult, 1);
    body->addWidget(lblCut);
    l->addLayout(body, 1);

    // Gives the window a print control from the start, since the print branches dereference m_prn
    // without a test.
    setPrnControl(new platform::ScrivanePrint);
}

// Meant to be called once, from the derived window's setup: each call would add another threshold
// row to the layout.
void QueryWindowFrame::setupFrame(std::vector<RefColumn> columns, int keyColumn, const QString& printTitle,
                                  const QString& thresholdCaption, const QString& resultCaption) {
    m_columns = std::move(columns);
    m_keyColumn = keyColumn;
    m_printTitle = printTitle;
    m_thresholdLabel->setText(thresholdCaption);
    m_resultLabel->setText(resultCaption);
    auto* threshold = new QHBoxLayout;
    threshold->addWidget(m_thresholdLabel);
    threshold->addWidget(edtTime);
    threshold->addWidget(lblName);
    threshold->addStretch(1);
    // Row 1 from column 2 on; columns 0 and 1 stay free for a window's own boxes.
    m_inputs->addLayout(threshold, 1, 2, 1, 3);
    // Needs m_columns, set above. Two rows give the header and one blank line.
    InitSgrdResult(2);
}

// Takes ownership of prn: the previous control is deleted and the new one becomes a child of the
// window. Null is ignored, and so is the current control, which would otherwise be deleted and
// then used.
void QueryWindowFrame::setPrnControl(platform::IPrintControl* prn) {
    if (!prn || prn == m_prn)
        return;
    // Ends the old control's settings connection before the control goes; on the first call there
    // is none and this does nothing.
    disconnect(m_prnSettings);
    delete m_prn;
    m_prn = prn;
    m_prn->setParent(this);
    // Both query windows keep one print format.
    m_prnSettings = host::ConnectPrintSettings(*m_prn, [] { return QStringLiteral("FrmQueryAbsent"); });
}

void QueryWindowFrame::InitSgrdResult(int rows) {
    sgrdResult->setRedraw(false);
    sgrdResult->setRows(1);
    sgrdResult->Clear();
    sgrdResult->setCols(static_cast<int>(m_columns.size()));
    // The header row stays even when a caller asks for 0 rows, as one fixed row is set next.
    sgrdResult->setRows(std::max(rows, 1));
    sgrdResult->setFixedRows(1);
    sgrdResult->setFixedCols(0);
    for (int c = 0; c < static_cast<int>(m_columns.size()); ++c) {
        const RefColumn& col = m_columns[static_cast<size_t>(c)];
        sgrdResult->setTextMatrix(0, c, col.caption);
        sgrdResult->setColAlignment(c, col.align);
        sgrdResult->setColWidth(c, col.width);
    }
    sgrdResult->setRedraw(true);
}

// A failed query returns before anything is touched, so lblCut keeps matching the rows still
// shown.
void QueryWindowFrame::showResult(const QueryResult& result) {
    if (!result.ok)
        return;
    lblCut->setVisible(result.cut);
    if (result.cut)
        lblCut->setText(
            QStringLiteral("结果超过%1行，只列出前%2行。").arg(MaxQueryGridRows - 1).arg(result.rows.size()));
    // One row more for the header: 3 results make 4 grid rows, and result 0 goes to grid row 1. An
    // empty result leaves the header alone.
    InitSgrdResult(static_cast<int>(result.rows.size()) + 1);
    // InitSgrdResult has switched redrawing on again, so it is switched off once more for the
    // fill.
    sgrdResult->setRedraw(false);
    for (int r = 0; r < static_cast<int>(result.rows.size()); ++r) {
        const QStringList& row = result.rows[static_cast<size_t>(r)];
        // Cells beyond the grid's columns are ignored, and a short row leaves the rest blank.
        for (int c = 0; c < row.size() && c < sgrdResult->Cols(); ++c)
            sgrdResult->setTextMatrix(r + 1, c, row[c]);
    }
    sgrdResult->setRedraw(true);
}

// Searches upwards from the bottom and stops before the header, so blank rows at the end are
// skipped. The blank line left by setupFrame counts as no data and gives 0.
int QueryWindowFrame::GetLastDataRow() const {
    for (int r = sgrdResult->Rows() - 1; r >= 1; --r)
        if (!sgrdResult->TextMatrix(r, m_keyColumn).trimmed().isEmpty())
            return r;
    return 0;
}

void QueryWindowFrame::TbrMain_ButtonClick(QAction* button) {
    const QString key = KeyedToolbar::keyOf(button).toLower();
    if (key == QLatin1String("print")) {
        host::PrintGrid(host::PrintPrint, *sgrdResult, *m_prn, kPrintKind, m_printTitle);
    } else if (key == QLatin1String("preview")) {
        host::PrintGrid(host::PrintPreview, *sgrdResult, *m_prn, kPrintKind, m_printTitle);
    } else if (key == QLatin1String("output")) {
        // Only export looks for data first; print and preview go straight to PrintGrid.
        if (GetLastDataRow() >= 1)
            host::PrintGrid(host::PrintExport, *sgrdResult, *m_prn, kPrintKind, m_printTitle);
        else
            host::ShowInfo(QStringLiteral("没有数据可以输出！"));
    } else if (key == QLatin1String("query")) {
        runQuery();
    } else if (key == QLatin1String("help")) {
        host::ShowHelpTopic(this, host::state().helpFile, HelpContextID());
    } else if (key == QLatin1String("exit")) {
        reject();
    }
}

// F9 is taken with or without modifier keys, but when Output is hidden or disabled it goes on to
// the shared key map.
void QueryWindowFrame::hookKeyDown(int& keyCode, int shift) {
    using namespace korva::platform::HostKey;
    if (keyCode == F9 && m_tbr->isButtonVisible(QStringLiteral("Output")) &&
        m_tbr->isButtonEnabled(QStringLiteral("Output"))) {
        keyCode = 0;
        TbrMain_ButtonClick(m_tbr->Button(QStringLiteral("Output")));
        return;
    }
    if (keyCode == F4) {
        // Tests the Ctrl bit alone, so Ctrl+Shift+F4 closes too. F4 without Ctrl returns with its
        // key code unchanged and does not reach the shared key map.
        if (shift & CtrlMask) {
            keyCode = 0;
            reject();
        }
        return;
    }
    host::HandleFormKeyDown(*this, keyCode, shift);
}

} // namespace korva::reports
