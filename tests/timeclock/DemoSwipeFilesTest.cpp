#include "platform/data/Connection.h"
#include "platform/data/DemoAccount.h"
#include "platform/services/SimClock.h"
#include "timeclock/DeviceOperations.h"
#include "timeclock/DeviceTypeCatalogue.h"
#include "procedures/DayCompute.h"
#include "procedures/OverTimeCompute.h"
#include "timeclock/InterfaceConfig.h"
#include "timeclock/SwipeImporter.h"
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korva::timeclock;

// A new user can import a day of the demo company's month as it comes.
TEST(DemoSwipeFiles, AMonthOfFilesThatImport) {
    QTemporaryDir dir;
    korva::platform::DemoOptions opt;
    opt.persons = 30;
    opt.swipeMonth = 3;
    opt.settingsFolder = dir.filePath("data");
    QString error;
    const QString cs = korva::platform::createDemoAccount(dir.path(), opt, &error);
    ASSERT_FALSE(cs.isEmpty()) << error.toStdString();
    const QStringList files = QDir(dir.filePath("swipes")).entryList({"*.txt"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 31);
    EXPECT_EQ(files.first(), "swipes_20260301.txt");

    const ConfigFileRead cfg = ReadConfigFile(ConfigFilePath(opt.settingsFolder));
    ASSERT_EQ(cfg.status, ConfigFileRead::Ok);
    EXPECT_TRUE(cfg.record.DesFirst);
    korva::platform::Connection conn;
    ASSERT_TRUE(conn.open(cs));
    ImportRequest req;
    req.connection = &conn;
    req.config = cfg.record;
    req.config.KqFileName = dir.filePath("swipes/swipes_20260302.txt"); // a Monday
    req.serverTime = QDateTime(QDate(2026, 3, 3), QTime(9, 0));
    const ImportResult r = ImportSwipeFile(req);
    ASSERT_EQ(r.outcome, ImportResult::Imported) << r.error.toStdString();
    EXPECT_EQ(r.rejected(), 0);
    EXPECT_GT(r.inserted, 20);
    // Sunday's file holds its description line only.
    req.config.KqFileName = dir.filePath("swipes/swipes_20260301.txt");
    EXPECT_EQ(ImportSwipeFile(req).outcome, ImportResult::NoData);
}

// The clerk's month: the demo files of a scheduled month imported day by day and computed give
// the results of a company that mostly comes to work: few absences, the night shift's cards
// on the day it starts.
TEST(DemoSwipeFiles, AScheduledMonthImportsAndComputesAsWorked) {
    QTemporaryDir dir;
    korva::platform::DemoOptions opt;
    opt.persons = 40;
    opt.scheduleMonth = 3;
    opt.swipeMonth = 3;
    opt.settingsFolder = dir.filePath("data");
    QString error;
    const QString cs = korva::platform::createDemoAccount(dir.path(), opt, &error);
    ASSERT_FALSE(cs.isEmpty()) << error.toStdString();
    korva::platform::Connection conn;
    ASSERT_TRUE(conn.open(cs));
    const ConfigFileRead cfg = ReadConfigFile(ConfigFilePath(opt.settingsFolder));
    ASSERT_EQ(cfg.status, ConfigFileRead::Ok);
    for (const QString& file : QDir(dir.filePath("swipes")).entryList({"*.txt"}, QDir::Files, QDir::Name)) {
        ImportRequest req;
        req.connection = &conn;
        req.config = cfg.record;
        req.config.KqFileName = dir.filePath("swipes/" + file);
        req.serverTime = QDateTime(QDate(2026, 4, 1), QTime(9, 0));
        const ImportResult r = ImportSwipeFile(req);
        ASSERT_NE(r.outcome, ImportResult::Failed) << file.toStdString() << r.error.toStdString();
        EXPECT_EQ(r.rejected(), 0) << file.toStdString();
    }
    const auto scope = korva::procedures::ComputeScope::everyone(QDate(2026, 3, 1), QDate(2026, 3, 31));
    ASSERT_TRUE(korva::procedures::hr_sp_tm_ComputeOverTime(conn, scope, &error)) << error.toStdString();
    ASSERT_TRUE(korva::procedures::hr_sp_tm_DayCompute(conn, scope, &error)) << error.toStdString();

    auto count = [&](const char* where) {
        return conn.scalar(QStringLiteral("SELECT count(*) FROM hr_tm_DayResult WHERE cDutyCode <> '_A' AND ") +
                           where)
            .toInt();
    };
    const int working = count("1 = 1");
    const int night = count("cDutyCode = '02'");
    ASSERT_GT(working, 500);
    ASSERT_GT(night, 20);
    // A missing swipe is one in 25 and each swipe is needed: most days are whole.
    EXPECT_GT(count("nAbsentHour = 0"), working * 7 / 10);
    EXPECT_GT(count("nWorkHours1 > 7"), working * 6 / 10);
    // The nights start on their own day and end the next morning (the month's last night ends in April).
    EXPECT_GT(count("cDutyCode = '02' AND substr(p1startcard, 1, 10) = dDutyDate "
                    "AND substr(p1endcard, 1, 10) = date(dDutyDate, '+1 day')"),
              night * 7 / 10);
}

// A new user finds two simulated clocks to search, download from and back up.
TEST(DemoSwipeFiles, DemoClocksToSearchDownloadAndBackUp) {
    QTemporaryDir dir;
    korva::platform::DemoOptions opt;
    opt.persons = 30;
    opt.swipeMonth = 3;
    opt.settingsFolder = dir.filePath("data");
    QString error;
    const QString cs = korva::platform::createDemoAccount(dir.path(), opt, &error);
    ASSERT_FALSE(cs.isEmpty()) << error.toStdString();
    const DeviceTypeCatalogue cat = DeviceTypeCatalogue::read(dir.filePath("data/machine.xml"));
    ASSERT_EQ(cat.types.size(), 2u);
    EXPECT_EQ(cat.currentKind(), "figure");
    EXPECT_EQ(cat.currentProgId(), korva::platform::SimClock::ProgId);
    EXPECT_EQ(cat.types[1].kind, "card");

    korva::platform::SimClock clock(dir.filePath("data/simclock"));
    std::vector<korva::platform::DeviceRecord> found;
    QString err;
    ASSERT_TRUE(clock.SearchDevices(found, true, 1, 4, {}, {}, 1, 9, err));
    ASSERT_TRUE(clock.SearchDevices(found, false, 0, 0, "192.168.1.1", "192.168.1.254", 0, 0, err));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].vIp, "192.168.1.201");

    korva::platform::Connection conn;
    ASSERT_TRUE(conn.open(cs));
    std::vector<MachineRow> rows = ReadMachineRows(conn);
    ASSERT_EQ(rows.size(), 2u);
    std::vector<korva::platform::DeviceAddress> devices;
    for (const MachineRow& r : rows)
        devices.push_back(*DeviceAddressOf(r));
    EXPECT_FALSE(devices[1].serial);
    DeviceOperations ops(conn, clock, devices);
    const DownloadReport d = ops.DownloadSwipes(QString(), QDateTime(QDate(2026, 3, 4), QTime(9, 0)));
    EXPECT_EQ(d.rejected, 0);
    EXPECT_EQ(d.devicesCleared, 2);
    EXPECT_GT(d.inserted, 20);

    // The enrolled card users of the front clock back up, one of them a password.
    const QString card = QDir(dir.filePath("data/simclock/1/1/enrol")).entryList({"*.txt"}, QDir::Files).value(0);
    ASSERT_FALSE(card.isEmpty());
    korva::platform::FingerprintBackup b;
    EXPECT_TRUE(clock.ReadFingerprint(devices[0], card.chopped(4), b, err)) << err.toStdString();
}

// The portal's demo stores the days gone by as if imported: the swipe list has work at once,
// the files of the later days are still new to the import.
TEST(DemoSwipeFiles, DaysBeforeTheLoginDateAreStored) {
    QTemporaryDir dir;
    korva::platform::DemoOptions opt;
    opt.persons = 20;
    opt.scheduleMonth = 3;
    opt.storedSwipesBefore = QDate(2026, 3, 10);
    QString error;
    const QString cs = korva::platform::createDemoAccount(dir.path(), opt, &error);
    ASSERT_FALSE(cs.isEmpty()) << error.toStdString();
    korva::platform::Connection conn;
    ASSERT_TRUE(conn.open(cs));
    EXPECT_GT(conn.scalar("SELECT count(DISTINCT cPsn_Num) FROM hr_tm_OriCardData").toInt(), 10);
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM hr_tm_OriCardData WHERE dDateTime < '2026-03-01 00:00:00' "
                          "OR dDateTime >= '2026-03-10 00:00:00'")
                  .toInt(),
              0);
    EXPECT_EQ(conn.scalar("SELECT count(*) FROM hr_tm_OriCardData WHERE bManual = 0 AND iFlag = 0 AND bEffect = 1")
                  .toInt(),
              conn.scalar("SELECT count(*) FROM hr_tm_OriCardData").toInt());
}
