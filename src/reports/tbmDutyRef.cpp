/*
 * Builds the reference window with seven tabs and reads each tab's list once, from the opener's
 * person table and span of days. A tab's number is what ties everything together: it picks the
 * caption, the object name, the grid, the cut label and the list that fill puts there. The
 * constructor finishes all the tabs first, then loads them, and OpenDutyRef shows the dialog after
 * that.
 */
#include "tbmDutyRef.h"
#include "host/FormControls.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/controls/DravikGrid.h"
#include "platform/services/MessageBox.h"
#include <QCoreApplication>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace korva::reports {

namespace {
// The position in both arrays is the tab number that LoadAllRefData passes to fill. Number 4, for
// example, is the caption 出差 with the grid SGrdTabOuterWork and takes the errand list, so a
// reordering has to be made in all three places.
const char* const kTabs[] = {"刷卡", "排班", "请假", "加班", "出差", "休假", "调休"};
const char* const kGrids[] = {"SGrdTabCard",      "SGrdTabClass",   "SGrdTabLeave",         "SGrdTabOverTime",
                              "SGrdTabOuterWork", "SGrdTabHoliday", "SGrdTabOverTimeToRest"};
} // namespace

tbmDutyRef::tbmDutyRef(platform::Connection& conn, const QString& personTable, const QDate& from,
                       const QDate& end, QWidget* parent)
    : QDialog(parent), strRund(personTable), datfrom(from), datend(end), m_conn(conn) {
    setObjectName(QStringLiteral("tbmDutyRef"));
    setWindowTitle(QStringLiteral("日结果数据参考信息"));
    setWindowIcon(host::iconResource(167));
    setModal(true);
    TabsRef = new QTabWidget(this);
    TabsRef->setObjectName(QStringLiteral("TabsRef"));
    for (int t = 0; t < 7; ++t) {
        auto* page = new QWidget(TabsRef);
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        auto* g = new platform::DravikGrid(page);
        g->setObjectName(QString::fromLatin1(kGrids[t]));
        g->setEditable(false);
        g->setSelectionColors(QColor(198, 227, 255), QColor(70, 102, 169));
        auto* cut = new QLabel(page);
        cut->hide();
        l->addWidget(g, 1);
        l->addWidget(cut);
        m_grids.push_back(g);
        m_cut.push_back(cut);
        TabsRef->addTab(page, QString::fromUtf8(kTabs[t]));
    }
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(host::twips(50), host::twips(50), host::twips(50), host::twips(50));
    l->addWidget(TabsRef);
    setMinimumSize(host::twips(5000), host::twips(3000));
    resize(host::twips(12000), host::twips(7000));
    // Has to follow the loop: fill reaches the grids and labels through at(), which throws for a
    // tab not yet added.
    LoadAllRefData();
    TabsRef->setCurrentIndex(0);
}

void tbmDutyRef::LoadAllRefData() {
    // The order of the loading; each list reports its own failure and the next one follows.
    fill(4, GetErrandData(m_conn, strRund, datfrom, datend));
    fill(3, GetOverTimeData(m_conn, strRund, datfrom, datend));
    // The dialog is not shown until exec, so this gives the windows already on screen a chance to
    // repaint between the reads.
    QCoreApplication::processEvents();
    fill(1, GetClassChangeData(m_conn, strRund, datfrom, datend));
    fill(2, GetLeaveData(m_conn, strRund, datfrom, datend));
    fill(5, GetVacData(m_conn, strRund, datfrom, datend));
    fill(6, GetOverTimeToRestData(m_conn, strRund, datfrom, datend));
    QCoreApplication::processEvents();
    fill(0, GetCardData(m_conn, strRund, datfrom, datend));
}

void tbmDutyRef::fill(int tab, const RefList& list) {
    platform::DravikGrid* g = grid(tab);
    g->setRedraw(false);
    g->setRows(1);
    g->Clear();
    g->setCols(static_cast<int>(list.columns.size()));
    // One row for the header, plus a blank one when the list is empty, so there is a row below the
    // fixed header in either case: 3 records give 4 rows, none gives 2.
    g->setRows(static_cast<int>(list.rows.size()) + 1 + (list.rows.empty() ? 1 : 0));
    g->setFixedRows(1);
    g->setFixedCols(list.fixedCols);
    for (int c = 0; c < static_cast<int>(list.columns.size()); ++c) {
        const RefColumn& col = list.columns[static_cast<size_t>(c)];
        g->setTextMatrix(0, c, col.caption);
        g->setColAlignment(c, col.align);
        g->setColWidth(c, col.width);
    }
    for (int r = 0; r < static_cast<int>(list.rows.size()); ++r) {
        const QStringList& row = list.rows[static_cast<size_t>(r)];
        // A record may differ in length from the column list: surplus values are dropped and
        // missing ones leave their cells blank.
        for (int c = 0; c < row.size() && c < g->Cols(); ++c)
            g->setTextMatrix(r + 1, c, row[c]);
    }
    // Drawing is back on before the message below, so the grid is complete while the clerk reads
    // it.
    g->setRedraw(true);
    cutLabel(tab)->setVisible(list.cut);
    if (list.cut)
        cutLabel(tab)->setText(QStringLiteral("记录超过%1条，只列出前%1条。").arg(MaxRefRows));
    if (!list.message.isEmpty())
        host::ShowInfo(list.message);
}

int OpenDutyRef(QWidget* parent, const QString& personTable, const QDate& from, const QDate& end) {
    // The lists are read in this constructor, so their messages appear before the window does.
    tbmDutyRef w(host::sessionConnection(), personTable, from, end, parent);
    return platform::DialogService::exec(w);
}

} // namespace korva::reports
