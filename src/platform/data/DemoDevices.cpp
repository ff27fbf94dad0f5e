/*
 * Prepares two simulated attendance clocks for the demo company. It writes the machine catalogue
 * if there is none, registers the clocks, shares the swipes of the first swipe files between them,
 * enrols a few users and finally stores both clocks in hr_tm_machine. The steps run in that order
 * and stop at the first reported failure. Only the table rows are in a transaction, so a database
 * error at the end leaves the catalogue file in place.
 */
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DemoAccount.h"
#include "platform/services/SimClock.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace korva::platform {

namespace {

// Counts entries of swipeFiles, so the order of the caller's list decides which days reach the
// clocks.
constexpr int kDeviceDays = 3;

// Two simulated types: fingerprint clocks (current) and card clocks.
const char* const kCatalogue = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<machines>\n"
                               "    <machine key=\"01\" name=\"指纹考勤机\" current=\"true\">\n"
                               "        <progid>KORVA.SimClock</progid>\n"
                               "        <kind>figure</kind>\n"
                               "    </machine>\n"
                               "    <machine key=\"02\" name=\"感应卡考勤机\" current=\"false\">\n"
                               "        <progid>KORVA.SimClock</progid>\n"
                               "        <kind>card</kind>\n"
                               "    </machine>\n"
                               "</machines>\n";

// Returns false in all cases so that a caller can report and leave in one statement; error may be
// null.
bool failDemoDevices(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// The swipes of a demo swipe file: "card(10)yyyyMMddhhmm machine(3)" after a description line.
std::vector<CardSwipeRecord> readDemoFile(const QString& path) {
    std::vector<CardSwipeRecord> out;
    QFile f(path);
    // A file that cannot be opened gives an empty list, so it counts as a day without swipes and
    // not as a failure.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& l : lines) {
        // 22 is the card's 10 characters plus 8 for the date and 4 for the time; anything shorter
        // cannot be cut up below. The machine number behind them is not read.
        if (l.size() < 22)
            continue;
        const QDateTime t = platform::wallClock(QDate::fromString(l.mid(10, 8), QStringLiteral("yyyyMMdd")),
                                                QTime::fromString(l.mid(18, 4), QStringLiteral("HHmm")));
        // A line that gives no valid moment is left out alone, and the rest of the file still
        // counts.
        if (t.isValid())
            out.push_back({l.left(10).trimmed(), t});
    }
    return out;
}

} // namespace

bool writeDemoDevices(Connection& conn, const DemoOptions& opt, const QString& dataFolder,
                      const QStringList& swipeFiles, QString* error) {
    QDir().mkpath(dataFolder);
    const QString catalogue = QDir(dataFolder).filePath(QStringLiteral("machine.xml"));
    // An existing catalogue is kept as it is, so changes made to it survive another run.
    if (!QFileInfo::exists(catalogue)) {
        QFile f(catalogue);
        const QByteArray bytes(kCatalogue);
        // A short write is treated like a failed open, because a cut-off catalogue would not be
        // well-formed XML.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return failDemoDevices(error, QStringLiteral("cannot write %1").arg(catalogue));
    }
    SimClock clock(QDir(dataFolder).filePath(QStringLiteral("simclock")));
    DeviceAddress front;
    front.serial = true;
    front.port = 1;
    front.number = 1;
    DeviceAddress back;
    back.serial = false;
    back.ip = QStringLiteral("192.168.1.201");
    back.port = 4370;
    back.number = 2;
    const DeviceAddress devices[] = {front, back};
    const QString names[] = {QStringLiteral("前门考勤机"), QStringLiteral("后门考勤机")};
    for (int i = 0; i < 2; ++i) {
        if (!clock.addDevice(devices[i], names[i], error))
            return false;
        // Cleared before the swipes are added further down, so a repeated run does not pile them
        // up.
        clock.ClearSwipes(devices[i]);
    }

    // The first days of the month: each swipe on one of the two clocks.
    std::vector<CardSwipeRecord> held[2];
    QStringList cards;
    for (qsizetype d = 0; d < swipeFiles.size() && d < kDeviceDays; ++d)
        for (const CardSwipeRecord& s : readDemoFile(swipeFiles[d])) {
            // The minute's parity picks the clock: 07:58 goes to the front one, 08:01 to the back
            // one. The choice needs no random number and is the same on each run.
            held[s.CardTime.time().minute() % 2].push_back(s);
            // Keeps the cards in order of first appearance without duplicates; that order decides
            // who is enrolled below.
            if (!cards.contains(s.PersonNum))
                cards << s.PersonNum;
        }
    for (int i = 0; i < 2; ++i)
        if (!clock.addSwipes(devices[i], held[i], error))
            return false;

    // A few card users enrolled on the front clock: fingerprints, and one password typed on the
    // clock (random, kept only as the clock's verifier).
    QRandomGenerator rng(opt.seed);
    for (qsizetype i = 0; i < cards.size() && i < 4; ++i) {
        QByteArray print(64, '\0');
        for (char& b : print)
            b = static_cast<char>(rng.bounded(256));
        // The first three cards get 64 random bytes as their print, under the numbers 1, 2 and 3.
        // The fourth gets the pin with an empty print, under number 10.
        const bool password = i == 3;
        // The lower bound of 100000 keeps the pin at six digits, up to 999999.
        const QString pin = QString::number(100000 + rng.bounded(900000));
        if (!clock.enrol(front, cards[i], password ? 10 : 1 + static_cast<int>(i), password ? pin : QString(),
                         password ? QByteArray() : print, error))
            return false;
    }

    try {
        TransactionGuard tx(conn);
        // Removing both numbers first lets the inserts below replace earlier rows; machines with
        // other numbers are untouched.
        conn.exec(QStringLiteral("DELETE FROM hr_tm_machine WHERE imachineno IN (1, 2)"));
        // The serial clock stores a null vLinkType, the network clock its IP address there.
        for (int i = 0; i < 2; ++i)
            conn.exec(QStringLiteral("INSERT INTO hr_tm_machine (imachineno, vDescription, iCom, vLinkType) "
                                     "VALUES (?, ?, ?, ?)"),
                      {int(devices[i].number), names[i], int(devices[i].port),
                       devices[i].serial ? QVariant(QMetaType::fromType<QString>()) : QVariant(devices[i].ip)});
        if (!tx.commit())
            return failDemoDevices(error, QStringLiteral("commit of the demo devices failed"));
    } catch (const DbError& e) {
        return failDemoDevices(error, e.message());
    }
    return true;
}

} // namespace korva::platform
