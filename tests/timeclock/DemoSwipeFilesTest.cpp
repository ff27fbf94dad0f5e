#include "platform/data/Connection.h"
#include "platform/data/DemoAccount.h"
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
