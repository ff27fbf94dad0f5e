// Times the staff register on the demo company: the list counted and its first page read, then
// every page read in turn, and a save of edits spread over several pages.
//
//   korva-bench-staff [--persons N]
#include "BenchSupport.h"
#include "platform/data/Connection.h"
#include "platform/data/DemoAccount.h"
#include "staff/PersonRegister.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace korva::platform;
using namespace korva::staff;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int persons = 20000;
    const QStringList args = app.arguments();
    if (korva::bench::printedUsage(args, "korva-bench-staff", "[--persons N]"))
        return 0;
    const int at = args.indexOf(QStringLiteral("--persons"));
    if (at > 0 && at + 1 < args.size())
        persons = args.at(at + 1).toInt();

    QTemporaryDir dir;
    DemoOptions demo;
    demo.persons = persons;
    QString error;
    const QString cs = createDemoAccount(dir.path(), demo, &error);
    if (cs.isEmpty()) {
        std::fprintf(stderr, "demo company: %s\n", qPrintable(error));
        return 1;
    }
    Connection conn;
    if (!conn.open(cs, &error)) {
        std::fprintf(stderr, "open: %s\n", qPrintable(error));
        return 1;
    }
    PersonList list(conn, [](const QString&) { return korva::host::SqlCondition{QStringLiteral("1=1 "), {}}; });

    list.setPageSize(30);
    QElapsedTimer t;
    t.start();
    list.loadDepartment(QString(), true);
    const double loadMs = t.nsecsElapsed() / 1e6;

    // Every page read in turn, one rule change on every 100th person on the way.
    const auto rules = list.listRules();
    t.restart();
    qint64 cells = 0;
    for (int page = 1; page <= list.pageCount(); ++page) {
        list.loadPage(page);
        for (int i = 0; i < static_cast<int>(list.rows().size()); ++i) {
            cells += list.shown(i).cPsn_Num.size();
            if ((list.pageFirst(page) + i) % 100 == 0)
                list.pickRule(list.rows()[i].cPsn_Num, rules.front());
        }
    }
    const double pagesMs = t.nsecsElapsed() / 1e6;
    t.restart();
    const auto saved = list.save();
    const double saveMs = t.nsecsElapsed() / 1e6;

    std::printf("staff register, %d persons listed\n", list.count());
    std::printf("  counted, page 1 read:  %8.1f ms\n", loadMs);
    std::printf("  all %d pages read:   %8.1f ms (%.3f ms a page)\n", list.pageCount(), pagesMs,
                pagesMs / std::max(1, list.pageCount()));
    std::printf("  save of %d edits:     %8.1f ms (%s)\n", saved.written, saveMs,
                saved.ok ? "ok" : qPrintable(saved.message));
    return cells > 0 && saved.ok ? 0 : 1;
}
