// Times the five record lists of the daily business workbench (overtime, leave, trips, vacation,
// rest) over every person of the demo company's scheduled month: Show (the keys ordered, the count
// and page 1 with its cell texts), then First, Next, Last and page 100 at page sizes 30 and 1,000,
// each against the bare read of the same rows and the read that sorts the list for that page; the
// worst page and Show of the run last.
//
//   korva-bench-business-lists [--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
//
// Without --pg the server named by KORVA_TEST_PG is used when set (the role needs CREATEDB).
#include "BenchSupport.h"
#include "DemoSession.h"
#include "PageTiming.h"
#include "business/BusinessLists.h"
#include "host/PersonPresets.h"
#include "host/PersonSelection.h"
#include "platform/data/Recordset.h"
#include <QApplication>
#include <cstdio>

using namespace korva;
using namespace korva::platform;
using namespace korva::bench;

namespace {

const QDate kFirst(2026, 3, 1), kLast(2026, 3, 31);

// A page as the workbench writes it: the cell texts of every row.
int pageTexts(int kind, const Recordset& page) {
    const business::DealRowReader reader(kind, page);
    int texts = 0;
    for (int r = 0; r < page.RecordCount(); ++r)
        texts += static_cast<int>(reader.texts(r).size());
    return texts;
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
    DemoLogin session(conn, demo.accountId, QDate(2026, 3, 15));

    host::PersonSelection panel(conn, host::tbmUsualDealPersons(),
                                [](const QString&) { return host::SqlCondition{QStringLiteral("1=1 "), {}}; });
    panel.listAll();
    panel.selectAll();
    if (!panel.writeSelectedPersons().isEmpty())
        throw DbError(QStringLiteral("person work table"));

    PageTiming timing(conn);
    for (int kind = 1; kind <= 5; ++kind) {
        const business::DealKind& k = *business::FindDealKind(kind);
        const std::string name = k.tabKey.toStdString();
        host::PagedQuery pages(conn);
        pages.setPageSize(30);
        timing.show(name, pages, [&] {
            pages.setQuery(business::DealListQuery(kind, panel.personTable(), kFirst, kLast));
            pages.refresh();
            pageTexts(kind, pages.readPage(1));
        });
        timing.commands(
            name, pages, [&](int size) { pages.setPageSize(size); },
            [&](const char* key) {
                const int page = qstrcmp(key, "First") == 0   ? 1
                                 : qstrcmp(key, "Next") == 0 ? pages.currentPage() + 1
                                                             : pages.pageCount();
                pageTexts(kind, pages.readPage(page));
            },
            [&](int page) { pageTexts(kind, pages.readPage(page)); });
    }
    timing.printWorst();
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    return screenBenchMain(argc, argv, "korva-bench-business-lists", run);
}
