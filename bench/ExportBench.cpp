// Times 输出 of the daily attendance report's 正常班 list to PDF on the demo company with a
// scheduled month, through the list's own export path (every page read, the print documents
// built and read, the pages laid out and written by the print control), and reports rows and
// pages per second. The PDF written is checked: as many pages as the job lays out, every row.
//
//   korva-bench-export [--persons N] [--days N] [--runs N] [--keep FILE] [--pg CONNECTION]
//                      [--sqlite-only] [--pg-only]
//
// --persons 40 (the size of the portal's demo company) and --days 31 give a list like the demo's
// month (839 rows, 140 pages); --keep copies the last PDF written to FILE.
#include "BenchSupport.h"
#include "DemoSession.h"
#include "host/PagedGrid.h"
#include "host/PersonPresets.h"
#include "host/PersonSelection.h"
#include "host/tbmPrint.h"
#include "platform/controls/DravikGrid.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ProgIdRegistry.h"
#include "platform/services/ScrivanePrint.h"
#include "reports/DayReportRules.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

using namespace korva;
using namespace korva::platform;
using namespace korva::bench;

namespace {

constexpr int kYear = 2026;
constexpr int kMonth = 3;
constexpr int kDayReportKind = 10;

// Page objects of a PDF file (not the page tree).
int pdfPageCount(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return int(QString::fromLatin1(f.readAll()).count(page));
}

void run(Connection& conn, const QString& label, int persons, int days, int runs, const QString& keep) {
    const QDate first(kYear, kMonth, 1), last = first.addDays(days - 1);
    std::printf("%s: %d persons, %s to %s\n", qPrintable(label), persons, qPrintable(first.toString("yyyy-MM-dd")),
                qPrintable(last.toString("yyyy-MM-dd")));
    std::fflush(stdout);
    DemoOptions demo;
    demo.persons = persons;
    demo.year = kYear;
    demo.scheduleMonth = kMonth;
    fillDemo(conn, demo);
    vacuumAnalyze(conn);
    DemoLogin session(conn, demo.accountId, QDate(kYear, kMonth, 15));
    ScriptedMessageBox box;
    box.setAnswerDelay(0);
    ProgIdRegistry::instance().add(QStringLiteral("ZNMsgBox.ZNMsgBox"),
                                   [&box]() { return std::make_unique<ForwardingMessageBox>(&box); });

    // The report's 正常班 tab over every attendance person, at the page size of 30.
    host::PersonSelection chosen(conn, host::tbmDayDataStatPersons(), [](const QString&) {
        return host::SqlCondition{QStringLiteral("1=1"), {}};
    });
    chosen.listRoot();
    if (!chosen.writeDirect(host::PersonMode::Department).isEmpty())
        throw DbError(QStringLiteral("the person table cannot be written"));
    DravikGrid grid;
    grid.resize(1200, 800);
    host::PagedGrid list(conn, grid, reports::DayTabOf(1).pageKey);
    list.pages().setPageSize(30);
    list.setFormatter(&reports::DayCellText);
    if (!list.setupColumns(QStringLiteral("hr_tm_dayresult"), QStringLiteral("hr_tm_daystat")))
        throw DbError(QStringLiteral("no column set of hr_tm_dayresult"));
    if (!list.show(reports::DayWorkPageQuery(list.selectList(), list.fromClause(), list.orderList(),
                                             chosen.personTable(), first, last),
                   1))
        throw DbError(QStringLiteral("the day results cannot be shown"));
    host::printTabHooks().dayReportTabIndex = [] { return 1; };
    const int rows = list.pages().recordCount();

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("daily.pdf"));
    ScrivanePrint prn;
    double best = 1e18;
    for (int i = 0; i < std::max(1, runs); ++i) {
        QFile::remove(pdf);
        box.clear();
        FileDialogService::setNextFileName(pdf);
        QElapsedTimer t;
        t.start();
        list.print(host::PrintExport, prn, kDayReportKind, QStringLiteral("考勤日报"));
        best = std::min(best, t.nsecsElapsed() / 1e6);
        if (box.lastPrompt() != QStringLiteral("输出成功！"))
            throw DbError(QStringLiteral("the export said: ") + box.lastPrompt());
    }
    host::printTabHooks().dayReportTabIndex = nullptr;

    // What the job lays out against what the file holds.
    const PrintDocument* job = prn.job();
    if (!job || job->tasks().empty())
        throw DbError(QStringLiteral("no print job loaded"));
    const int jobRows = int(job->tasks().front().rows.size());
    QPdfWriter reference(dir.filePath(QStringLiteral("reference.pdf")));
    reference.setResolution(300);
    reference.setPageLayout(job->pageLayout());
    const int expected = job->pageCount(reference);
    const int pages = pdfPageCount(pdf);
    if (!keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(pdf, keep);
    }
    std::printf("  %d rows (%d in the document), %d pages (%d laid out), %lld KB: best of %d %.1f ms, "
                "%.0f rows/s, %.1f pages/s\n",
                rows, jobRows, pages, expected, static_cast<long long>(QFile(pdf).size() / 1024), std::max(1, runs),
                best, rows / (best / 1e3), pages / (best / 1e3));
    if (pages != expected || jobRows != rows)
        throw DbError(QStringLiteral("the PDF holds %1 pages and %2 rows, %3 pages and %4 rows expected")
                          .arg(pages)
                          .arg(jobRows)
                          .arg(expected)
                          .arg(rows));
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto intArg = [&args](const char* name, int def) {
        return int(countArg(args, QString::fromLatin1(name), def));
    };
    const int persons = intArg("--persons", 40), days = std::clamp(intArg("--days", 31), 1, 31),
              runs = intArg("--runs", 3);
    const QString keep = argValue(args, QStringLiteral("--keep"));
    return onBothDatabases(
        args, "korva-bench-export",
        [&](Connection& conn, const QString& label) { run(conn, label, persons, days, runs, keep); },
        "[--persons N] [--days N] [--runs N] [--keep FILE] [--pg CONNECTION] [--sqlite-only] [--pg-only]");
}
