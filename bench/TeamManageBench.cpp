// Times the schedule workbench on the demo company with a scheduled month: every person selected,
// the month shown at page sizes 1,000 (the most allowed) and 30, then First, Next, Last and page
// 100; each against the bare cost of the page shown, measured in the same run: one plain query of
// the page's person-days with shift names, written into the same grid with redrawing off; the
// worst page and Show last.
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
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

using namespace korva;
using namespace korva::platform;
using namespace korva::bench;

namespace {

constexpr int kPageSize = 1000;
const QDate kFirst(2026, 3, 1), kLast(2026, 3, 31);

// A box that says what it was asked and answers OK: a message here is a failed run.
QStringList g_messages;
class PrintingBox : public IMessageBox {
public:
    int ShowMsgBox(const QString& prompt, int, const QString&, const QString&, int) override {
        std::printf("  message: %s\n", qPrintable(prompt));
        g_messages << prompt;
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
double bareMs(Connection& conn, DravikGrid& grid, const QString& shown, int pageSize) {
    return bestShownMs([] {},
                  [&] {
                      // The page's persons' days by the person index (the cheapest read of them).
                      const Recordset rs = conn.query(
                          (conn.isPostgres()
                               ? QStringLiteral("select d.cPsn_Num, d.dDutyDate, b.vDutyName from %1 a cross join "
                                                "lateral (select d.cPsn_Num, d.dDutyDate, d.cDutyCode from "
                                                "hr_tm_DayResult d where d.cPsn_Num = a.cPsn_Num and "
                                                "d.dDutyDate >= ? and d.dDutyDate <= ? offset 0) d ")
                               : QStringLiteral("select d.cPsn_Num, d.dDutyDate, b.vDutyName from %1 a cross join "
                                                "hr_tm_DayResult d on d.cPsn_Num = a.cPsn_Num and "
                                                "d.dDutyDate >= ? and d.dDutyDate <= ? "))
                                  .arg(shown) +
                              QStringLiteral("left join hr_tm_DutyBasic b on b.cDutyCode = d.cDutyCode"),
                          {bindDate(kFirst), bindDate(kLast)});
                      grid.setRedraw(false);
                      grid.setRows(pageSize + 1);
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

    double worst = 0, worstShow = 0;
    std::string worstWhat;
    {
        scheduling::tbmTeamManage w;
        w.resize(1280, 800);
        w.show();
        w.persons()->chooseMode(host::PersonMode::All);
        w.persons()->cmdSelAll->click();
        DravikGrid grid;
        grid.resize(1280, 800);
        grid.show();
        for (const int size : {kPageSize, 30}) {
            w.EdtRecord->setText(QString::number(size));
            w.edtCurPage->setText(QStringLiteral("1"));
            w.CmdPage->click();
            const double show = bestShownMs([] {}, [&] { w.ShowSchedule(); });
            const double showBare = bareMs(conn, grid, w.shownTable(), size);
            worstShow = std::max(worstShow, show);
            std::printf("  size %4d: %d persons selected, %d on a page, %d pages\n", size,
                        w.persons()->selectedCount(), w.SGrdByManual->Rows() - 1, w.pageCount());
            std::printf("    %-10s page %4d of %4d: %8.1f ms, bare read of its rows %8.1f ms (ratio %5.2f)\n", "Show",
                        w.currentPage(), w.pageCount(), show, showBare, show / std::max(showBare, 0.001));
            const auto page = [&](const char* kind, const std::function<void()>& before,
                                  const std::function<void()>& command) {
                const double t = bestShownMs(before, command);
                const double b = bareMs(conn, grid, w.shownTable(), size);
                std::printf("    %-10s page %4d of %4d: %8.1f ms, bare read of its rows %8.1f ms (ratio %5.2f)\n", kind,
                            w.currentPage(), w.pageCount(), t, b, t / std::max(b, 0.001));
                if (t > worst) {
                    worst = t;
                    worstWhat = "size " + std::to_string(size) + " " + kind;
                }
            };
            // Each from a page where its button is enabled.
            page("First", [&] { w.TbrMain()->ClickButton(QStringLiteral("Last")); },
                 [&] { w.TbrMain()->ClickButton(QStringLiteral("First")); });
            page("Next", [&] { w.TbrMain()->ClickButton(QStringLiteral("First")); },
                 [&] { w.TbrMain()->ClickButton(QStringLiteral("Next")); });
            page("Last", [&] { w.TbrMain()->ClickButton(QStringLiteral("First")); },
                 [&] { w.TbrMain()->ClickButton(QStringLiteral("Last")); });
            page("page 100", [] {}, [&] {
                w.edtCurPage->setText(QStringLiteral("100"));
                w.CmdPage->click();
            });
        }
    }
    std::printf("  worst page: %.1f ms (%s); worst Show: %.1f ms\n\n", worst, worstWhat.c_str(), worstShow);
    std::fflush(stdout);
    if (!g_messages.isEmpty())
        throw DbError(QStringLiteral("the workbench said: ") + g_messages.join(QLatin1Char(' ')));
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
    const int persons = int(countArg(args, QStringLiteral("--persons"), 10000));
    return onBothDatabases(args, "korva-bench-team-manage",
                           [&](Connection& conn, const QString& label) { run(conn, label, persons); });
}
