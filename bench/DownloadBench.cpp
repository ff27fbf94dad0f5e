// Downloads swipes from two simulated time clocks (200,000 swipes of 10,000 cards by default)
// through the device operations, then imports the same swipes as a file through the import
// engine, on SQLite and (when a server is given) on PostgreSQL, and prints both times and their
// ratio (the download should stay within 1.5x of the import).
//
//   korva-bench-download [--swipes N] [--cards N] [--pg CONNECTION] [--sqlite-only] [--pg-only]
#include "BenchSupport.h"
#include "platform/services/SimClock.h"
#include "timeclock/DeviceOperations.h"
#include "timeclock/SwipeImporter.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>

using namespace korva::platform;
using namespace korva::bench;
using namespace korva::timeclock;

namespace {

// Card i swipes twice a day (morning and evening), the cards taking turns.
std::vector<CardSwipeRecord> swipesOf(qint64 count, int cards) {
    std::vector<CardSwipeRecord> out;
    out.reserve(static_cast<size_t>(count));
    for (qint64 i = 0; i < count; ++i) {
        // One round gives each card one swipe. With 10,000 cards, i = 10,003 is card 3 in round 1.
        const int card = static_cast<int>(i % cards);
        const qint64 round = i / cards;
        // Two rounds make a day, and after 28 days the dates start again at 1. The default 200,000
        // swipes are 20 rounds, so they fill 1 to 10 March.
        const int day = 1 + static_cast<int>((round / 2) % 28);
        const int minute = static_cast<int>((card * 7 + round * 13) % 60);
        // Odd rounds fall between 17:00 and 17:59, even ones between 07:30 and 08:29. Card 3 gets
        // minute 21 in round 0, so 08:21, and minute 34 in round 1, so 17:34; card 5 gets minute
        // 35 in round 0, so 07:35.
        const int hour = round % 2 == 1 ? 17 : (minute < 30 ? 8 : 7);
        // Adding 10000000 gives the card number the eight digits that the import layout in run
        // expects.
        out.push_back({QString::number(10000000 + card), QDateTime(QDate(2026, 3, day), QTime(hour, minute))});
    }
    return out;
}

void run(Connection& conn, const QString& label, qint64 swipes, int cards, const QString& dir) {
    std::printf("%s: %lld swipes, %d cards, two devices\n", qPrintable(label), swipes, cards);
    std::fflush(stdout);
    addCardHolders(conn, cards);
    const std::vector<CardSwipeRecord> all = swipesOf(swipes, cards);

    // The devices, half the swipes each.
    const QString root = dir + QStringLiteral("/simclock_") + label;
    // Both databases share dir, so the label keeps their simulated devices apart.
    SimClock clock(root);
    std::vector<DeviceAddress> devices;
    for (int n = 1; n <= 2; ++n) {
        DeviceAddress a;
        a.serial = true;
        a.port = 1;
        a.number = static_cast<qint16>(n);
        QString error;
        // The product is taken before the halving, so an odd count loses nothing: 5 swipes split
        // into 0 to 1 and 2 to 4. The list runs round by round, so the second device holds the
        // later swipes.
        if (!clock.addDevice(a, QStringLiteral("bench")) ||
            !clock.addSwipes(a, std::vector<CardSwipeRecord>(all.begin() + (n - 1) * swipes / 2,
                                                             all.begin() + n * swipes / 2),
                             &error))
            throw DbError(QStringLiteral("cannot set the devices up: ") + error);
        devices.push_back(a);
    }
    conn.exec(QStringLiteral("DELETE FROM hr_tm_OriCardData"));
    QElapsedTimer t;
    double lastReport = 0, longestSilence = 0;
    t.start();
    DownloadReport d;
    {
        // The block ends before the clock is read, so destroying the operations object counts
        // towards the download time.
        DeviceOperations ops(conn, clock, devices);
        d = ops.DownloadSwipes(QString(), {}, [&](const QString&, double) {
            const double now = t.nsecsElapsed() / 1e6;
            longestSilence = std::max(longestSilence, now - lastReport);
            lastReport = now;
        });
    }
    const double downloadSeconds = t.nsecsElapsed() / 1e9;
    // The stretch from the last report to the end counts as silence too. With no report at all it
    // is the whole download.
    longestSilence = std::max(longestSilence, downloadSeconds * 1e3 - lastReport);
    // The 2 is the number of devices set up above and has to change with that loop.
    if (d.failed || d.devicesCleared != 2)
        throw DbError(QStringLiteral("download failed"));

    // The same swipes as one file through the import.
    const QString path = dir + QStringLiteral("/swipes.txt");
    {
        // The file is closed, and so written out in full, when this block ends; the import opens
        // it only after that.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw DbError(QStringLiteral("cannot write ") + path);
        QByteArray buf;
        for (const CardSwipeRecord& s : all)
            buf += s.PersonNum.toLatin1() + s.CardTime.toString(QStringLiteral("yyyyMMddHHmm")).toLatin1() + "\r\n";
        f.write(buf);
    }
    // Without this the import would meet the rows the download has just stored instead of an empty
    // table.
    conn.exec(QStringLiteral("DELETE FROM hr_tm_OriCardData"));
    ImportRequest req;
    req.connection = &conn;
    req.config.KqFileName = path;
    // Field names with their widths, 8 + 4 + 2 + 2 + 2 + 2 = 20 characters, matching the lines
    // written above, such as 10000003202603011734.
    req.config.FileFormat = QStringLiteral("卡号|8|年|4|月|2|日|2|小时|2|分钟|2|");
    // Restarted here so that writing the file is not charged to the import.
    t.restart();
    const ImportResult r = ImportSwipeFile(req);
    const double importSeconds = t.nsecsElapsed() / 1e9;
    if (!r.ok())
        throw DbError(QStringLiteral("import failed: ") + r.error);
    std::printf("  download %6.2f s (%lld rows), file import %6.2f s (%lld rows): download takes %.2fx the "
                "import's time; peak memory %.0f MiB; longest time between the download's progress reports "
                "%.0f ms\n",
                downloadSeconds, d.inserted, importSeconds, r.inserted, downloadSeconds / importSeconds,
                peakKb() / 1024.0, longestSilence);
    std::fflush(stdout);
    QFile::remove(path);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains("--help") || args.contains("-h")) {
        std::printf("usage: korva-bench-download [--swipes N] [--cards N] [--pg CONNECTION] [--sqlite-only] "
                    "[--pg-only]\n");
        return 0;
    }
    const qint64 swipes = countArg(args, "--swipes", 200000);
    const int cards = int(countArg(args, "--cards", 10000));
    // Lives until main returns, so the folder outlasts the runs on both databases and is then
    // removed.
    QTemporaryDir dir;
    return onBothDatabases(args, "korva-bench-download",
                           [&](Connection& conn, const QString& label) { run(conn, label, swipes, cards, dir.path()); });
}
