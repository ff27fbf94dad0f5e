// Times the automatic run of the schedule workbench on the demo company: every person rotated
// over a month (class-team members on their team's rotation, the others on their rule's default
// shift, start days given), against the bare write of the same rows through the batching writer
// in the same run; then the save of a full matrix page (200 persons x 31 changed cells).
//
//   korva-bench-auto-schedule [--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
//   korva-bench-auto-schedule --database CONNECTION [--from yyyy-MM-dd] [--to yyyy-MM-dd]
//                             [--start TEAM=DAY ...] [--account ID]
//
// The second form rotates every person of a given account (day 1 for a team not named) and
// prints the counts and times; without --from and --to it takes the current month.
#include "BenchSupport.h"
#include "RotationSupport.h"
#include "host/LibraryState.h"
#include "host/PersonPresets.h"
#include "host/PersonSelection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DemoAccount.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ProgIdRegistry.h"
#include "platform/services/Settings.h"
#include "platform/services/clsLogin.h"
#include "scheduling/AutoRotation.h"
#include "scheduling/ScheduleEdit.h"
#include "scheduling/ScheduleMatrix.h"
#include "scheduling/ScheduleStore.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace korva;
using namespace korva::platform;
using namespace korva::bench;
using namespace korva::scheduling;

namespace {

// A page of 200 persons with every cell of the month changed to the other day-shift name.
double savePage(Connection& conn, const QDate& from, const QDate& to, int* cells) {
    host::PersonSelection sel(conn, host::tbmTeamManagePersons());
    sel.listAll();
    sel.selectAll();
    if (const QString m = sel.writeShownPersons(1, EditMaxPersons); !m.isEmpty())
        throw DbError(m);
    const host::DateSpan span{from, to};
    QHash<QString, QStringList> stored;
    std::vector<EditedRow> rows;
    const QStringList names = ReadShiftNames(conn);
    for (const MatrixRow& r : ReadMatrixPage(conn, sel.shownTable(), span)) {
        stored.insert(r.code, r.cells);
        EditedRow e{true, r.deptCode, r.code, r.name, r.cells};
        for (QString& c : e.cells)
            c = c == names.value(0) ? names.value(1) : names.value(0);
        rows.push_back(std::move(e));
    }
    *cells = static_cast<int>(rows.size()) * static_cast<int>(span.days());
    EditSave s;
    const double ms =
        elapsedMs([&] { s = SaveEditedCells(conn, sel.shownTable(), from, rows, stored, {}, false); });
    if (s.outcome == EditSave::Failed)
        throw DbError(QStringLiteral("the page was not saved"));
    return ms;
}

void runDemo(Connection& conn, const QString& label, int persons) {
    const QDate from(2026, 3, 1), to(2026, 3, 31);
    std::printf("%s: %d persons, %s\n", qPrintable(label), persons, qPrintable(from.toString("yyyy-MM")));
    std::fflush(stdout);
    QString error;
    DemoOptions demo;
    demo.persons = persons;
    demo.year = from.year();
    if (!fillDemoAccount(conn, demo, &error))
        throw DbError(QStringLiteral("demo company: ") + error);
    vacuumAnalyze(conn);
    clsLogin l;
    login(conn, l, demo.accountId, from.addDays(14));
    const Rotated r = rotate(conn, from, to, {{QStringLiteral("02"), 1}});
    const double bare = bareWrite(conn, from, to);
    std::printf("  rotated %d persons (%d left out), %d rows\n", r.persons, r.leftOut, r.rows);
    std::printf("  %-28s %9.1f ms, bare write %9.1f ms, ratio %.2f\n", "automatic run", r.ms, bare,
                r.ms / std::max(bare, 0.001));
    int cells = 0;
    const double save = savePage(conn, from, to, &cells);
    std::printf("  %-28s %9.1f ms (%d cells)\n\n", "save a page", save, cells);
    std::fflush(stdout);
    host::state().reset();
}

int runAccount(const QStringList& args) {
    Connection conn;
    QString error;
    if (!conn.open(argValue(args, QStringLiteral("--database")), &error)) {
        std::fprintf(stderr, "korva-bench-auto-schedule: %s\n", qPrintable(error));
        return 1;
    }
    const QDate today = QDate::currentDate();
    QDate from = QDate::fromString(argValue(args, QStringLiteral("--from")), QStringLiteral("yyyy-MM-dd"));
    QDate to = QDate::fromString(argValue(args, QStringLiteral("--to")), QStringLiteral("yyyy-MM-dd"));
    if (!from.isValid())
        from = QDate(today.year(), today.month(), 1);
    if (!to.isValid())
        to = from.addMonths(1).addDays(-1);
    if (from > to || from.daysTo(to) + 1 > AutoMaxDays) {
        std::fprintf(stderr, "korva-bench-auto-schedule: a range of 1 to 99 days, please\n");
        return 1;
    }
    QHash<QString, int> starts;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != QLatin1String("--start"))
            continue;
        const QStringList kv = args[i + 1].split(QLatin1Char('='));
        if (kv.size() == 2 && kv[1].toInt() > 0)
            starts.insert(kv[0].trimmed(), kv[1].toInt());
    }
    try {
        clsLogin l;
        const QString account = argValue(args, QStringLiteral("--account"));
        login(conn, l, account.isEmpty() ? QStringLiteral("999") : account, from);
        const Rotated r = rotate(conn, from, to, starts);
        std::printf("%s to %s: %d persons rotated, %d left out, %d rows, %.1f ms\n",
                    qPrintable(from.toString("yyyy-MM-dd")), qPrintable(to.toString("yyyy-MM-dd")), r.persons,
                    r.leftOut, r.rows, r.ms);
    } catch (const DbError& e) {
        std::fprintf(stderr, "korva-bench-auto-schedule: %s\n", qPrintable(e.message()));
        return 1;
    }
    host::state().reset();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    QTemporaryDir settings;
    Settings::setBaseDir(settings.path() + QStringLiteral("/settings"));
    Settings::setDataRoot(settings.path() + QStringLiteral("/data"));
    ProgIdRegistry::instance().add(QStringLiteral("ZNMsgBox.ZNMsgBox"),
                                   [] { return std::make_unique<PrintingBox>(); });
    const QStringList args = app.arguments();
    const char* options = "[--persons N] [--pg CONNECTION] [--sqlite-only] [--pg-only]\n"
                          "       korva-bench-auto-schedule --database CONNECTION --from YYYY-MM-DD --to YYYY-MM-DD "
                          "[--account ID] [--start TEAM=YYYY-MM-DD ...]";
    if (printedUsage(args, "korva-bench-auto-schedule", options))
        return 0;
    if (args.contains(QStringLiteral("--database")))
        return runAccount(args);
    const int persons = int(countArg(args, QStringLiteral("--persons"), 10000));
    return onBothDatabases(
        args, "korva-bench-auto-schedule",
        [&](Connection& conn, const QString& label) { runDemo(conn, label, persons); }, options);
}
