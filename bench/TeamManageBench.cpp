// Times the schedule workbench on the demo company with a scheduled month: every person selected,
// the month shown at page size 1,000 (the most allowed), then paging to page 2; each against the
// bare cost measured in the same run: one plain query of the page's person-days with shift names,
// written into the same grid with redrawing off.
//
//   korva-bench-team-manage [--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
//
// Without --pg the server named by KORVA_TEST_PG is used when set.
#include "BenchSupport.h"
#include "DemoSession.h"
#include "host/LibraryState.h"
#include "host/Paging.h"
#include "host/PersonPanel.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DemoAccount.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ProgIdRegistry.h"
#include "platform/services/Settings.h"
#include "platform/services/clsLogin.h"
#include "scheduling/tbmTeamManage.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPushButton>
#include <cstdio>

using namespace korva;
using namespace korva::platform;
using namespace korva::bench;

namespace {

constexpr int kPageSize = 1000;
const QDate kFirst(2026, 3, 1), kLast(2026, 3, 31);

// A box that says what it was asked and answers OK: a message here is a failed run.
class PrintingBox : public IMessageBox {
public:
    int ShowMsgBox(const QString& prompt, int, const QString&, const QString&, int) override {
        std::printf("  message: %s\n", qPrintable(prompt));
        return MsgOk;
    }
};

// The events the change posted are part of the time on screen.
double bestShownMs(const std::function<void()>& before, const std::function<void()>& f) {
    return bestMs(before, [&] {
        f();
        QCoreApplication::processEvents();
    });
}

// The bare cost of one page: its person-days with shift names, into the grid.
double bareMs(Connection& conn, DravikGrid& grid, const QString& shown) {
    return bestShownMs([] {},
                  [&] {
                      const Recordset rs = conn.query(
                          QStringLiteral("select d.cPsn_Num, d.dDutyDate, b.vDutyName from hr_tm_DayResult d "
                                         "join %1 a on a.cPsn_Num = d.cPsn_Num "
                                         "left join hr_tm_DutyBasic b on b.cDutyCode = d.cDutyCode "
                                         "where d.dDutyDate >= ? and d.dDutyDate <= ?")
                              .arg(shown),
                          {bindDate(kFirst), bindDate(kLast)});
                      grid.setRedraw(false);
                      grid.setRows(kPageSize + 1);
                      grid.setCols(5 + 31);
                      QHash<QString, int> rowOf;
                      for (const QVariantList& r : rs.rows()) {
                          const QString code = r[0].toString();
                          int row = rowOf.value(code, 0);
                          if (row == 0) {
                              row = static_cast<int>(rowOf.size()) + 1;
                              rowOf.insert(code, row);
                              grid.setTextMatrix(row, 2, code);
                          }
                          grid.setTextMatrix(row, 5 + static_cast<int>(kFirst.daysTo(dateFromDb(r[1]))),
                                             r[2].toString());
                      }
                      grid.setRedraw(true);
                  });
}

void run(Connection& conn, const QString& label, int persons) {
    std::printf("%s: %d persons, %s\n", qPrintable(label), persons, qPrintable(kFirst.toString("yyyy-MM")));
    std::fflush(stdout);
    DemoOptions demo;
    demo.persons = persons;
    demo.year = kFirst.year();
    demo.scheduleMonth = kFirst.month();
    fillDemo(conn, demo);
    vacuumAnalyze(conn);

    DemoLogin session(conn, demo.accountId, kFirst.addDays(14));
    host::SavePageSize(QStringLiteral("TM0201"), kPageSize);

    double show = 0, page2 = 0, bare = 0;
    int rows = 0;
    {
        scheduling::tbmTeamManage w;
        w.resize(1280, 800);
        w.show();
        w.persons()->chooseMode(host::PersonMode::All);
        w.persons()->cmdSelAll->click();
        show = bestShownMs([] {}, [&] { w.ShowSchedule(); });
        rows = w.SGrdByManual->Rows() - 1;
        page2 = bestShownMs([&] { w.TbrMain()->ClickButton(QStringLiteral("First")); },
                       [&] { w.TbrMain()->ClickButton(QStringLiteral("Next")); });
        DravikGrid grid;
        grid.resize(1280, 800);
        grid.show();
        bare = bareMs(conn, grid, w.shownTable());
        std::printf("  %d persons selected, %d on a page, page %d of %d\n", w.persons()->selectedCount(),
                    rows, w.currentPage(), w.pageCount());
    }
    std::printf("  %-26s %8.1f ms, bare %8.1f ms, ratio %.2f\n", "show the month (page 1)", show, bare,
                show / std::max(bare, 0.001));
    std::printf("  %-26s %8.1f ms, bare %8.1f ms, ratio %.2f\n\n", "page 2", page2, bare,
                page2 / std::max(bare, 0.001));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    Settings::setBaseDir(settings.path() + QStringLiteral("/settings"));
    Settings::setDataRoot(settings.path() + QStringLiteral("/data"));
    ProgIdRegistry::instance().add(QStringLiteral("ZNMsgBox.ZNMsgBox"),
                                   [] { return std::make_unique<PrintingBox>(); });
    const QStringList args = app.arguments();
    int persons = 2000;
    if (const QString n = argValue(args, QStringLiteral("--persons")); !n.isEmpty())
        persons = n.toInt();
    return onBothDatabases(args, "korva-bench-team-manage",
                           [&](Connection& conn, const QString& label) { run(conn, label, persons); });
}
