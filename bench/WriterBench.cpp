// Writes person-day rows into hr_tm_DayResult through the batching writer and, in the same run,
// through one prepared statement per row (reused, and through Connection::exec, which prepares
// each time), each in one transaction, on SQLite and (when a server is given) on PostgreSQL, and
// prints rows per second of each and the ratios.
//
//   korva-bench-writer [--rows N] [--plain-rows N] [--rows-per-statement N]
//                      [--pg "Driver=PostgreSQL;Host=...;User=...;PasswordEnv=..."] [--sqlite-only]
//                      [--pg-only]
//
// Without --pg the server named by KORVA_TEST_PG is used when set. On PostgreSQL the program makes
// a scratch database (the role needs CREATEDB) and drops it at the end.
#include "BenchSupport.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/SchemaApplier.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace korva::platform;
using namespace korva::bench;

namespace {

const QStringList kColumns = {"cPsn_Num", "cPsn_Name", "dDutyDate",  "cDutyCode",
                              "cDepCode", "bManual",   "p1Start",    "p1End",
                              "p2Start",  "p2End",     "nWorkHours", "iAbsentTimes"};

// Person i / 300, day i % 300: 1000 persons over 300 days for the default 300,000 rows. The
// values of a day are made once, so the clock measures the writing, not the making of rows.
struct Day {
    QVariant date, duty, p1Start, p1End, p2Start, p2End, hours;
};

const Day& day(int n) {
    static std::vector<Day> days = [] {
        std::vector<Day> out;
        const QVariant none = QVariant(QMetaType::fromType<QString>());
        for (int i = 0; i < 300; ++i) {
            const QDate d = QDate(2025, 1, 1).addDays(i);
            const bool rest = d.dayOfWeek() >= 6;
            auto at = [&](int h, int m) { return rest ? none : bindDateTime(QDateTime(d, QTime(h, m))); };
            out.push_back({bindDate(d),
                           rest ? QVariant(QStringLiteral("_A")) : QVariant(QStringLiteral("01")), at(8, 30),
                           at(12, 0), at(13, 30), at(17, 30), rest ? QVariant() : QVariant(8.0)});
        }
        return out;
    }();
    return days[static_cast<size_t>(n % 300)];
}

QVariantList dayRow(int i) {
    const int person = i / 300;
    const Day& d = day(i);
    return {QStringLiteral("P%1").arg(person, 7, 10, QChar('0')),
            QStringLiteral("员工%1").arg(person),
            d.date,
            d.duty,
            QStringLiteral("D%1").arg(person % 20, 2, 10, QChar('0')),
            0,
            d.p1Start,
            d.p1End,
            d.p2Start,
            d.p2End,
            d.hours,
            0};
}

// The same rows made inside the server by one INSERT ... SELECT over generate_series: the rate
// no client can pass.
const QString kServerRows = QStringLiteral(
    "INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, cDepCode, bManual, p1Start, p1End, "
    "p2Start, p2End, nWorkHours, iAbsentTimes) "
    "SELECT 'P' || lpad(CAST(s.p AS text), 7, '0'), '员工' || CAST(s.p AS text), s.d, "
    "CASE WHEN s.rest THEN '_A' ELSE '01' END, 'D' || lpad(CAST(s.p % 20 AS text), 2, '0'), 0, "
    "CASE WHEN s.rest THEN NULL ELSE s.d + CAST('08:30' AS time) END, "
    "CASE WHEN s.rest THEN NULL ELSE s.d + CAST('12:00' AS time) END, "
    "CASE WHEN s.rest THEN NULL ELSE s.d + CAST('13:30' AS time) END, "
    "CASE WHEN s.rest THEN NULL ELSE s.d + CAST('17:30' AS time) END, "
    "CASE WHEN s.rest THEN NULL ELSE 8 END, 0 "
    "FROM (SELECT x.p, x.d, EXTRACT(ISODOW FROM x.d) >= 6 AS rest "
    "FROM (SELECT g.i / 300 AS p, CAST('2025-01-01' AS date) + g.i % 300 AS d "
    "FROM (SELECT CAST(? AS integer) AS n) a, generate_series(0, a.n - 1) AS g(i)) x) s");

QString plainInsertSql() {
    QStringList marks;
    for (int i = 0; i < kColumns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO hr_tm_DayResult (%1) VALUES (%2)")
        .arg(kColumns.join(", "), marks.join(", "));
}

struct Result {
    QString name;
    int rows = 0;
    double seconds = 0;
    double rate() const { return seconds > 0 ? rows / seconds : 0; }
};

void print(const Result& r) {
    std::printf("  %-34s %8d rows %8.2f s %10.0f rows/s\n", qPrintable(r.name), r.rows, r.seconds, r.rate());
    std::fflush(stdout);
}

Result timed(Connection& conn, const QString& name, int rows, const std::function<void()>& body, bool show) {
    conn.exec(QStringLiteral("DELETE FROM hr_tm_DayResult"));
    QElapsedTimer t;
    t.start();
    body();
    Result r{name, rows, t.nsecsElapsed() / 1e9};
    const int stored = conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_DayResult")).toInt();
    if (stored != rows)
        throw DbError(QStringLiteral("%1: %2 rows stored, %3 expected").arg(name).arg(stored).arg(rows));
    if (show)
        print(r);
    return r;
}

void run(Connection& conn, const QString& label, int rows, int plainRows, int rowsPerStatement) {
    std::printf("%s (%s)\n", qPrintable(label),
                conn.isPostgres() ? "one COPY ... FROM STDIN per chunk"
                                  : "one prepared statement reused in one transaction");
    auto writer = [&] {
        BatchWriter w(conn, QStringLiteral("hr_tm_DayResult"), kColumns, rowsPerStatement);
        for (int i = 0; i < rows; ++i)
            w.add(dayRow(i));
        w.finish();
    };
    // One prepared single-row statement, executed per row, all in one transaction.
    auto reused = [&] {
        TransactionGuard tx(conn);
        QSqlQuery q(conn.db());
        q.setForwardOnly(true);
        if (!q.prepare(plainInsertSql()))
            throw DbError(q.lastError().text());
        for (int i = 0; i < plainRows; ++i) {
            const QVariantList row = dayRow(i);
            for (int c = 0; c < row.size(); ++c)
                q.bindValue(c, row.at(c));
            if (!q.exec())
                throw DbError(q.lastError().text());
        }
        q.finish();
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
    };
    // What a plain writer does: Connection::exec per row (prepared each time), in one transaction.
    auto plain = [&] {
        TransactionGuard tx(conn);
        const QString sql = plainInsertSql();
        for (int i = 0; i < plainRows; ++i)
            conn.exec(sql, dayRow(i));
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
    };
    // An untimed pass first, then two interleaved rounds of the fast runs, keeping the better of
    // each: the first runs of a process are slower whichever goes first.
    timed(conn, QStringLiteral("(untimed first pass)"), rows, writer, false);
    Result batch, prepared;
    for (int round = 0; round < 2; ++round) {
        const Result b = timed(conn, QStringLiteral("batching writer"), rows, writer, false);
        const Result p = timed(conn, QStringLiteral("prepared statement per row"), plainRows, reused, false);
        if (round == 0 || b.rate() > batch.rate())
            batch = b;
        if (round == 0 || p.rate() > prepared.rate())
            prepared = p;
    }
    print(batch);
    print(prepared);
    const Result exec = timed(conn, QStringLiteral("Connection::exec per row"), plainRows, plain, true);
    std::printf("  ratio batching writer / prepared statement per row: %.2fx\n",
                batch.rate() / prepared.rate());
    std::printf("  ratio batching writer / Connection::exec per row:   %.2fx\n",
                batch.rate() / exec.rate());
    if (conn.isPostgres()) {
        // The floor's best of two as well, after the writer's rows are gone.
        Result server;
        for (int round = 0; round < 2; ++round) {
            const Result f = timed(conn, QStringLiteral("server floor (generate_series)"), rows,
                                   [&] { conn.exec(kServerRows, {rows}); }, false);
            if (round == 0 || f.rate() > server.rate())
                server = f;
        }
        print(server);
        std::printf("  ratio batching writer / server floor:               %.2fx\n", batch.rate() / server.rate());
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains("--help") || args.contains("-h")) {
        std::printf("usage: korva-bench-writer [--rows N] [--plain-rows N] [--rows-per-statement N] "
                    "[--pg CONNECTION] [--sqlite-only] [--pg-only]\n");
        return 0;
    }
    const int rows = int(countArg(args, "--rows", 300000));
    const int plainRows = int(countArg(args, "--plain-rows", rows));
    const int chunk = argValue(args, "--rows-per-statement").toInt(); // 0: the writer's default
    return onBothDatabases(args, "korva-bench-writer", [&](Connection& conn, const QString& label) {
        run(conn, label, rows, plainRows, chunk);
    });
}
