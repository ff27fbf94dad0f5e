/*
 * Tests the attendance clock code from the simulated device up to the dialogs and the register
 * screen. State lives in three places: a device folder tree under one root, the machine catalogue
 * XML and the fixture's database. A test usually prepares devices and swipes through one SimClock,
 * runs an operation or a dialog that reaches the same folders through a driver, then compares
 * database rows, what is left on the device and the collected prompts. Dialogs find their driver
 * by the ProgID the catalogue marks as current, so the XML and the ProgID registry must both be
 * set up before a dialog's button is clicked.
 */
#include <sys/stat.h>
#include "host/LibraryState.h"
#include "host/MenuCommands.h"
#include "host/Messages.h"
#include "platform/services/Edition.h"
#include "host/clsProductFacade.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/WaitDialog.h"
#include "platform/data/Connection.h"
#include "platform/services/MessageBox.h"
#include "platform/services/SimClock.h"
#include "support/KorvaFixture.h"
#include "timeclock/CardErrLog.h"
#include "timeclock/DeviceOperations.h"
#include "timeclock/DeviceTypeCatalogue.h"
#include "timeclock/SwipeImportRun.h"
#include "timeclock/SwipeRepository.h"
#include "timeclock/tbmFigureBack.h"
#include "timeclock/tbmMachineManage.h"
#include "timeclock/tbmMachineRange.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

using namespace korva::timeclock;
using korva::platform::CardSwipeRecord;
using korva::platform::CardUserRecord;
using korva::platform::DeviceAddress;
using korva::platform::DeviceRecord;
using korva::platform::DialogService;
using korva::platform::FingerprintBackup;
using korva::platform::MsgNo;
using korva::platform::MsgYes;
using korva::platform::ProgIdRegistry;
using korva::platform::SimClock;
using korva::platform::TimeClockDriver;
using korva::test::KorvaFixture;

namespace {

// The second ProgID is padded with blanks on purpose: the tests that switch to this type look up
// "Test.OtherClock" without them, so they also depend on the reader trimming the element text.
const char* const kTwoTypes = "<?xml version=\"1.0\"?>\n<machines>"
                              "<machine key=\"01\" name=\"指纹机\" current=\"true\"><p>KORVA.SimClock</p><k>figure</k></machine>"
                              "<machine key=\"02\" name=\"卡机\" current=\"false\"><p> Test.OtherClock </p><k>Card</k></machine>"
                              "</machines>";

// The folder is made first, so a path below a folder that does not exist yet works. ASSERT_TRUE
// leaves only this helper when the file cannot be opened; the calling test is marked failed but
// runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, just like an empty file. An expectation that some
// text is absent therefore says nothing about whether the file exists.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Port and number are narrowed to 16 bits, so arguments must stay within 32767. The ip is left
// unset because a serial address is found by port and number.
DeviceAddress com(int port, int number) {
    DeviceAddress a;
    a.serial = true;
    a.port = static_cast<qint16>(port);
    a.number = static_cast<qint16>(number);
    return a;
}

// Month and year are fixed to March 2026, which is why stored() can print a swipe with day and
// time alone.
QDateTime at(int d, int h, int m) { return QDateTime(QDate(2026, 3, d), QTime(h, m)); }

// A driver over the simulated clock that records every device it is called for and can run a
// step between two calls (a table gone missing while a download runs).
class RecordingDriver : public TimeClockDriver {
public:
    // The inner clock works on the folder given here. Passing the root that m_clock uses lets this
    // driver see devices, swipes and faults prepared through m_clock, because the state is in
    // files and not in the object.
    explicit RecordingDriver(const QString& root) : m_sim(root) {}
    // A search is passed straight through and leaves no entry in calls, since it names no single
    // device.
    bool SearchDevices(std::vector<DeviceRecord>& d, bool s, int a, int b, const QString& c, const QString& e, int f,
                       int g, QString& t) override {
        return m_sim.SearchDevices(d, s, a, b, c, e, f, g, t);
    }
    bool ReadFingerprint(const DeviceAddress& d, const QString& c, FingerprintBackup& b, QString& t) override {
        // The entry is made before the simulated clock runs, here and in the other recorded calls,
        // so a call that then fails still shows up in the list.
        calls << QStringLiteral("read %1").arg(d.number);
        return m_sim.ReadFingerprint(d, c, b, t);
    }
    bool WriteFingerprint(const DeviceAddress& d, const QString& c, const FingerprintBackup& b, QString& t) override {
        // The text t works in both directions: it brings the person's name in and may carry an
        // error text out. It has to be noted before the call. Both texts go into one arg() call so
        // that a percent sign in the first is not taken as a place for the second.
        calls << QStringLiteral("write %1 %2 %3").arg(d.number).arg(c, t);
        return m_sim.WriteFingerprint(d, c, b, t);
    }
    bool ReadSwipes(const DeviceAddress& d, std::vector<CardSwipeRecord>& r, QString& t) override {
        calls << QStringLiteral("swipes %1 %2").arg(d.number).arg(d.serial ? "serial" : "net");
        // The hook runs after the call is noted and before the device is read, so a step placed
        // here happens once earlier devices are finished. Calling an empty std::function would
        // throw, hence the test.
        if (beforeRead)
            beforeRead(d.number);
        return m_sim.ReadSwipes(d, r, t);
    }
    bool WriteCardUsers(const DeviceAddress& d, const std::vector<CardUserRecord>& u, QString& t) override {
        calls << QStringLiteral("cards %1").arg(d.number);
        return m_sim.WriteCardUsers(d, u, t);
    }
    // The interface returns nothing here. A test can see a clear only by this entry or by counting
    // the swipes left on the device.
    void ClearSwipes(const DeviceAddress& d) override {
        calls << QStringLiteral("clear %1").arg(d.number);
        m_sim.ClearSwipes(d);
    }
    // Entries pile up over the whole test. Clear the list before a step whose calls are to be
    // compared exactly.
    QStringList calls;
    std::function<void(int)> beforeRead;

private:
    SimClock m_sim;
};

} // namespace

// ---- the simulated clock ---------------------------------------------------------------------

TEST(SimClockTest, AddressesCardsAndPasswordsAreChecked) {
    QTemporaryDir dir;
    SimClock clock(dir.path());
    ASSERT_TRUE(clock.addDevice(com(1, 3), "前门"));
    DeviceAddress net;
    net.serial = false;
    net.number = 1;
    // One part above 255, a path that climbs out of the root, an address with three parts and a
    // valid address with a path behind it. Since an address leads to a folder on disk,
    // deviceFolder() must answer with an empty path for these. The three-part form is refused here
    // although IsValidIPv4() accepts it as a search bound.
    for (const char* ip : {"10.0.0.256", "../../etc", "10.0.0", "10.0.0.1/.."}) {
        net.ip = ip;
        EXPECT_TRUE(clock.deviceFolder(net).isEmpty()) << ip;
        // Both are fresh for every address, so a non-empty err must come from this read and not
        // from the one before.
        std::vector<CardSwipeRecord> r;
        QString err;
        EXPECT_FALSE(clock.ReadSwipes(net, r, err)) << ip;
        EXPECT_FALSE(err.isEmpty());
    }
    QString err;
    std::vector<CardSwipeRecord> r;
    EXPECT_FALSE(clock.ReadSwipes(com(1, 4), r, err)); // no such device
    EXPECT_EQ(err, "无法连接考勤机 4（COM1）");

    // A card is a file name on the device: nothing else than letters, digits and dots.
    FingerprintBackup b;
    EXPECT_FALSE(clock.ReadFingerprint(com(1, 3), "../x", b, err));
    // This enrolment has a password and no fingerprint data. The backup read next must carry a
    // verifier in nPassword, from which the password can be checked but not read.
    ASSERT_TRUE(clock.enrol(com(1, 3), "C7", 10, "246810", {}));
    ASSERT_TRUE(clock.ReadFingerprint(com(1, 3), "C7", b, err));
    EXPECT_EQ(b.iFingerprintNO, 10);
    EXPECT_TRUE(SimClock::isVerifier(b.nPassword));
    EXPECT_FALSE(b.nPassword.contains("246810"));
    EXPECT_TRUE(SimClock::checkPassword(b.nPassword, "246810"));
    EXPECT_FALSE(SimClock::checkPassword(b.nPassword, "246811"));
    // The same holds for the bytes in the enrolment file, not just for what ReadFingerprint()
    // returns.
    EXPECT_FALSE(readFile(clock.deviceFolder(com(1, 3)) + "/enrol/C7.txt").contains("246810"));
    // A password in the clear is never taken.
    b.nPassword = "246810";
    // The text goes in as the person's name and comes back as the message, which starts with that
    // name: "甲" turns into "甲的密码备份无法识别".
    QString text = "甲";
    EXPECT_FALSE(clock.WriteFingerprint(com(1, 3), "C7", b, text));
    EXPECT_EQ(text, "甲的密码备份无法识别");

    // A fault file fails the named operation with its text.
    ASSERT_TRUE(clock.setFault(com(1, 3), "ReadSwipes", "通讯超时"));
    EXPECT_FALSE(clock.ReadSwipes(com(1, 3), r, err));
    EXPECT_EQ(err, "通讯超时");
}

// ---- the catalogue ---------------------------------------------------------------------------

TEST(DeviceCatalogueTest, CurrentTypeByTheReadingRules) {
    QTemporaryDir dir;
    const QString path = dir.filePath("machine.xml");
    // Attribute names differ between these catalogues and kTwoTypes, so reading must go by
    // position: key, name, then the current flag. In the first case " true " counts after
    // trimming, so the reader takes the second entry with ProgID "P2" and kind "figure" in lower
    // case, while the dialog preselects index 2, the last marked one. "True" does not count
    // because the comparison respects case.
    struct Case {
        const char* name;
        const char* xml; // nullptr: no file
        const char* progId;
        const char* kind;
        int dialogChoice; // the last marked "true"
    } cases[] = {
        {"two marked: readers take the first",
         "<m><t a='1' b='甲' c='false'><n>x</n><k>card</k></t><t a='2' b='乙' c=' true '><n> P2 </n><k> Figure "
         "</k></t><t a='3' b='丙' c='true'><n>P3</n><k>card</k></t></m>",
         "P2", "figure", 2},
        {"True is not current", "<m><t a='1' b='2' c='True'><n>x</n><k>figure</k></t></m>", "", "", -1},
        {"none current", "<m><t a='1' b='2' c='false'><n>x</n><k>figure</k></t></m>", "", "", -1},
        {"no kind", "<m><t a='1' b='2' c='true'><n>x</n></t></m>", "x", "", 0},
        {"not xml", "not xml", "", "", -1},
        {"no file", nullptr, "", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a case with no file would read the XML left by the case before it.
        QFile::remove(path);
        if (c.xml)
            writeFile(path, c.xml);
        const DeviceTypeCatalogue cat = DeviceTypeCatalogue::read(path);
        // Converted to std::string so that the comparison with a const char* looks at the
        // characters, and a failure prints readable text.
        EXPECT_EQ(cat.currentProgId().toStdString(), c.progId);
        EXPECT_EQ(CurrentDeviceKind(path).toStdString(), c.kind);
        EXPECT_EQ(cat.lastCurrentIndex(), c.dialogChoice);
    }
    EXPECT_EQ(DeviceTypeCatalogue::read(dir.filePath("none.xml")).status, DeviceTypeCatalogue::Missing);

    // A switch rewrites only the flags: attribute order and everything else stay.
    writeFile(path, "<m x='1'><t z='01' a='甲' c='true' d='keep'><n>P1</n><k>figure</k></t>"
                    "<t z='02' a='乙' c='false'><n>P2</n><k>card</k></t></m>");
    // The key is matched after trimming, so " 02 " finds the entry "02". The switch must also
    // clear the flag of the entry that was current, or two would be marked and the readers would
    // take the first.
    ASSERT_TRUE(SelectMachineType(path, " 02 "));
    const QString after = QString::fromUtf8(readFile(path));
    // The file was written with single quotes and is expected back with double quotes: the XML is
    // written anew, so compare attributes and their order, not the original bytes.
    EXPECT_TRUE(after.contains("<m x=\"1\">")) << after.toStdString();
    EXPECT_TRUE(after.contains("<t z=\"01\" a=\"甲\" c=\"false\" d=\"keep\">")) << after.toStdString();
    EXPECT_TRUE(after.contains("<t z=\"02\" a=\"乙\" c=\"true\">")) << after.toStdString();
    EXPECT_EQ(DeviceTypeCatalogue::read(path).currentProgId(), "P2");
    EXPECT_FALSE(SelectMachineType(dir.filePath("none.xml"), "01"));
}

// One to four parts are accepted, each from 0 to 255, so "7" and "10.1.2" pass. Five parts, an
// empty part as in "10..0.1", a sign, letters and the empty string do not.
TEST(MachineRangeTest, IsValidIPv4AsGiven) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {{"192.168.1.10", true}, {"10.1.2", true},      {"7", true},       {"0.0.0.0", true},
                 {"1.2.3.4.5", false},  {"256.1.1.1", false}, {"10..0.1", false}, {"10.0.0.256", false},
                 {"a.b.c.d", false},    {"", false},          {"-1.0.0.0", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsValidIPv4(c.text), c.valid) << c.text;
}

// ---- screens and operations over an account ------------------------------------------------

// Attendance persons 000001 (card C01), 000002 (C02), 000003 (" c01": the same card), 000005
// without a card; 000004 takes no attendance. The catalogue names the simulated clock current.
class DevicesTest : public KorvaFixture {
protected:
    // An ASSERT that fails inside the base SetUp() returns from that method only. Without the
    // check below, this method would go on to use a database that may not be there.
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The blank and the lower case in ' c01' matter: cards are matched without regard to
        // either, so one swipe of C01 belongs to 000001 and 000003 and becomes two stored rows.
        db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, rCheckInFlag, bTakeTm, vCardNo) VALUES "
                  "('000001', '甲', 1, 1, 'C01'), ('000002', '乙', 1, 1, 'C02'), ('000003', '丙', 1, 1, ' c01'), "
                  "('000004', '丁', 1, 0, 'C04'), ('000005', '戊', 1, 1, NULL)");
        writeFile(MachineXmlPath(), kTwoTypes);
        m_clock = std::make_unique<SimClock>(SimClockRoot());
        // The second type is also backed by the simulated clock on the same root, so changing the
        // type changes the ProgID but not the devices found. The registry is one shared instance,
        // so the entry has to be taken out again in TearDown() or it would reach later tests.
        ProgIdRegistry::instance().add("Test.OtherClock", [] { return std::make_unique<SimClock>(SimClockRoot()); });
        // Prompts gathered during the set-up must not appear in said().
        m_msg.clear();
    }
    void TearDown() override {
        ProgIdRegistry::instance().remove("Test.OtherClock");
        KorvaFixture::TearDown();
    }
    // A device on COM port 1 with its register row.
    void device(int number, const QString& description = {}) {
        ASSERT_TRUE(m_clock->addDevice(com(1, number), description));
        // The link type is left NULL while the port is 1. Dialogs that build their address from
        // this row must still arrive at the COM device created above.
        db().exec("INSERT INTO hr_tm_machine (imachineno, vDescription, iCom, vLinkType) VALUES (?, ?, 1, NULL)",
                  {number, description});
    }
    // Gives the addresses in the order listed, without looking at the register or the clock. The
    // operations work through them in that order, which the call lists in the tests rely on.
    std::vector<DeviceAddress> devices(std::initializer_list<int> numbers) {
        std::vector<DeviceAddress> out;
        for (int n : numbers)
            out.push_back(com(1, n));
        return out;
    }
    // Each row becomes person, card and moment. From a text such as "2026-03-02 08:05:00" the part
    // from position 8, eight characters long, is "02 08:05". The list is sorted so that the
    // comparison does not depend on the order the repository returns.
    QStringList stored() {
        QStringList out;
        for (const RawSwipe& s : SwipeRepository(db()).read({}))
            out << QStringLiteral("%1 %2 %3").arg(s.cPsn_Num, s.vCardNo,
                                                  korva::procedures::instantText(s.dDateTime).mid(8, 8));
        out.sort();
        return out;
    }
    // Reads through m_clock rather than through a RecordingDriver, so counting adds nothing to
    // calls and does not set off beforeRead. The read's result is not looked at, so a ReadSwipes
    // fault on the device must be removed before counting.
    int swipesLeft(int number) {
        std::vector<CardSwipeRecord> r;
        QString err;
        m_clock->ReadSwipes(com(1, number), r, err);
        return static_cast<int>(r.size());
    }
    // The prompts appear in the order they were raised and pile up until m_msg.clear(), so a test
    // clears them before it checks a later step.
    std::string said() const { return m_msg.prompts().join(" | ").toStdString(); }
    std::unique_ptr<SimClock> m_clock;
};

TEST_F(DevicesTest, DownloadStoresWhatTheImportAcceptsAndClearsOnlyCleanDevices) {
    // February is sealed, so the swipe of 27 February on device 3 has a known card and must still
    // be refused.
    db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
              "('2026', '2', '2026-02-01', '2026-02-28', 1)");
    device(1);
    device(2);
    device(3);
    // 1: a known card and a card of two persons; 2: an unknown card; 3: a sealed swipe.
    ASSERT_TRUE(m_clock->addSwipes(com(1, 1), {{"C02", at(2, 8, 0)}, {"C01", at(2, 8, 5)}}));
    ASSERT_TRUE(m_clock->addSwipes(com(1, 2), {{"C02", at(2, 17, 30)}, {"X99", at(2, 9, 0)}}));
    ASSERT_TRUE(m_clock->addSwipes(com(1, 3), {{"C02", QDateTime(QDate(2026, 2, 27), QTime(8, 0))}}));
    RecordingDriver driver(SimClockRoot());
    const QString log = QDir(CardErrLogFolder()).path();
    // A fixed moment makes the log's file name predictable, as filePath() builds it from this
    // date.
    const QDateTime now(QDate(2026, 3, 15), QTime(10, 0));
    {
        DeviceOperations ops(db(), driver, devices({1, 2, 3}));
        const DownloadReport r = ops.DownloadSwipes(log, now);
        EXPECT_FALSE(r.failed);
        // C02 at 08:00 gives one row, C01 gives two because two persons hold it, and C02 at 17:30
        // gives one: 4 in all. The two refused are X99 and the sealed swipe. Device 2 is kept
        // although one of its swipes was stored.
        EXPECT_EQ(r.inserted, 4);
        EXPECT_EQ(r.rejected, 2);
        EXPECT_EQ(r.keptDevices.join(",").toStdString(), "2,3");
    }
    EXPECT_EQ(stored().join(" | ").toStdString(),
              "000001 C01 02 08:05 | 000002 C02 02 08:00 | 000002 C02 02 17:30 | 000003 C01 02 08:05");
    EXPECT_EQ(swipesLeft(1), 0);
    // Clearing covers a whole device. One refused swipe therefore keeps both on device 2,
    // including the one already in the database.
    EXPECT_EQ(swipesLeft(2), 2);
    EXPECT_EQ(swipesLeft(3), 1);
    const QString text = QString::fromUtf8(readFile(CardErrLog::filePath(log, now.date(),
                                                                          korva::host::GetResString(
                                                                              "ZN.HR.TM.KORVA.tbmDataImport.0016"))));
    EXPECT_TRUE(text.contains("X99 2026-03-02 09:00:00[")) << text.toStdString();
    EXPECT_TRUE(text.contains("C02 2026-02-27 08:00:00[")) << text.toStdString();

    // The devices that kept their swipes give nothing twice.
    driver.calls.clear();
    // The swipe of C02 at 17:30 is offered a second time here. It must be recognised as stored,
    // otherwise keeping a device's swipes would double its rows at every download.
    DeviceOperations again(db(), driver, devices({2, 3}));
    EXPECT_EQ(again.DownloadSwipes(log, now).inserted, 0);
    EXPECT_EQ(stored().size(), 4);
    EXPECT_FALSE(driver.calls.contains("clear 2"));
}

TEST_F(DevicesTest, DownloadTellsItsProgressPerDeviceAndAsTheSwipesAreWritten) {
    device(1);
    device(2);
    // Device 1 holds many swipes (a minute apart, two cards), device 2 two around all of them.
    constexpr int kMany = 20000;
    std::vector<CardSwipeRecord> many;
    // The minutes run from 1 March 00:00 to 14 March 21:19. Even positions belong to C02 and odd
    // ones to C01, so the two cards get 10,000 swipes each.
    for (int i = 0; i < kMany; ++i)
        many.push_back({i % 2 ? "C01" : "C02", at(1, 0, 0).addSecs(60LL * i)});
    ASSERT_TRUE(m_clock->addSwipes(com(1, 1), many));
    // 28 February and 20 March lie on either side of the first device's swipes, so the span from
    // the earliest to the latest takes in everything stored before.
    ASSERT_TRUE(m_clock->addSwipes(com(1, 2), {{"C02", at(1, 0, 0).addDays(-1)}, {"C02", at(20, 8, 0)}}));
    RecordingDriver driver(SimClockRoot());
    QStringList steps;
    std::vector<double> done;
    DeviceOperations ops(db(), driver, devices({1, 2}));
    const DownloadReport r = ops.DownloadSwipes(CardErrLogFolder(), QDateTime(QDate(2026, 3, 25), QTime(10, 0)),
                                                [&](const QString& step, double share) {
                                                    steps << step;
                                                    done.push_back(share);
                                                });
    // Nothing lost: C01 belongs to two persons, so its half is stored twice.
    EXPECT_FALSE(r.failed);
    // 10,000 swipes of C02 give one row each and 10,000 of C01 give two, which makes 30,000; the
    // second device adds 2. The next line counts the table itself, so the report cannot merely
    // agree with itself.
    EXPECT_EQ(r.inserted, kMany / 2 * 3 + 2);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_OriCardData").toInt(), kMany / 2 * 3 + 2);
    EXPECT_EQ(r.devicesCleared, 2);
    EXPECT_EQ(swipesLeft(1), 0);

    ASSERT_FALSE(done.empty());
    // Exact comparison of doubles is meant: the run has to report precisely 0 at the start and 1
    // at the end. In between the share may stand still but not go back.
    EXPECT_EQ(done.front(), 0.0);
    EXPECT_EQ(done.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    // The first device's swipes are told many times on their way through the checks and the
    // write, not only at the ends of those.
    int checking = 0, storing = 0;
    // With two devices the first one owns the shares from 0 to 0.5. Its first tenth and the
    // boundary, where the second device begins, are left out. The callback appends to both lists
    // together, so one index fits the step and its share.
    for (size_t i = 0; i < done.size(); ++i) {
        if (done[i] <= 0.1 || done[i] >= 0.5)
            continue;
        checking += steps[qsizetype(i)] == "正在检查考勤机[1]的刷卡数据（第1台，共2台）...";
        storing += steps[qsizetype(i)] == "正在保存考勤机[1]的刷卡数据（第1台，共2台）...";
    }
    EXPECT_GE(checking, 3);
    EXPECT_GE(storing, 3);
    // The second device's write reads the first one's 30,000 stored swipes of its span: told as
    // they come, before its own row goes in.
    int reading = 0;
    // The second device owns 0.5 to 1.0, so 0.7 to 0.775 is the stretch from 40% to 55% of its own
    // part.
    for (size_t i = 0; i < done.size(); ++i)
        reading += steps[qsizetype(i)] == "正在保存考勤机[2]的刷卡数据（第2台，共2台）..." && done[i] > 0.7 &&
                   done[i] < 0.775;
    EXPECT_GE(reading, 3);
    EXPECT_TRUE(steps.contains("正在读取考勤机[2]的刷卡数据（第2台，共2台）...")) << steps.join(" | ").toStdString();
    const qsizetype second = steps.indexOf("正在读取考勤机[2]的刷卡数据（第2台，共2台）...");
    // One of two devices is finished when the second read starts, hence exactly one half.
    EXPECT_EQ(done[size_t(second)], 0.5);
}

TEST_F(DevicesTest, DownloadRefusesTimesOutsideTheYearsAndASwipeFileThatIsNoFile) {
    device(1);
    // 31 December 1899 and 1 January 3000 test close to the limits, the years 1 and 9999 far
    // outside them. The ordinary swipe at the end shows that refusals are made swipe by swipe and
    // do not stop the rest of the device's data.
    ASSERT_TRUE(m_clock->addSwipes(com(1, 1), {{"C02", QDateTime(QDate(9999, 12, 31), QTime(23, 59))},
                                               {"C02", QDateTime(QDate(1, 1, 1), QTime(8, 0))},
                                               {"C02", QDateTime(QDate(1899, 12, 31), QTime(8, 0))},
                                               {"C02", QDateTime(QDate(3000, 1, 1), QTime(8, 0))},
                                               {"C02", at(2, 8, 0)}}));
    RecordingDriver driver(SimClockRoot());
    const QString log = QDir(CardErrLogFolder()).path();
    const QDateTime now(QDate(2026, 3, 15), QTime(10, 0));
    {
        DeviceOperations ops(db(), driver, devices({1}));
        const DownloadReport r = ops.DownloadSwipes(log, now);
        EXPECT_EQ(r.inserted, 1);
        EXPECT_EQ(r.rejected, 4);
    }
    EXPECT_EQ(stored().join(" | ").toStdString(), "000002 C02 02 08:00");
    const QString text = QString::fromUtf8(readFile(CardErrLog::filePath(
        log, now.date(), korva::host::GetResString("ZN.HR.TM.KORVA.tbmDataImport.0016"))));
    for (const char* line : {"C02 9999-12-31 23:59:00[", "C02 0001-01-01 08:00:00[", "C02 1899-12-31 08:00:00["})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << text.toStdString();

    // A named pipe in place of the swipe file is refused at once, not waited on.
    device(2);
    // Opening a named pipe for reading normally blocks until somebody writes to it, so the kind of
    // file has to be found out before the swipes are read. mkfifo() fails when the path exists,
    // which is why device 2 is given no swipes first.
    const QString pipe = m_clock->deviceFolder(com(1, 2)) + "/swipes.txt";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    DeviceOperations ops(db(), driver, devices({2}));
    const DownloadReport r = ops.DownloadSwipes(log, now);
    // A device that could not be read counts as kept, just like one with refused swipes; the
    // reason is in errText().
    EXPECT_EQ(r.keptDevices.join(",").toStdString(), "2");
    EXPECT_TRUE(ops.errText().contains("不是普通文件")) << ops.errText().toStdString();
}

TEST_F(DevicesTest, DownloadFailuresLeaveEarlierDevicesStoredAndCleared) {
    device(1);
    device(2);
    ASSERT_TRUE(m_clock->addSwipes(com(1, 1), {{"C02", at(3, 8, 0)}}));
    ASSERT_TRUE(m_clock->addSwipes(com(1, 2), {{"C02", at(3, 9, 0)}}));

    // A read that fails: nothing of that device stored, nothing cleared, its text kept.
    ASSERT_TRUE(m_clock->setFault(com(1, 2), "ReadSwipes", "通讯超时"));
    RecordingDriver driver(SimClockRoot());
    {
        DeviceOperations ops(db(), driver, devices({1, 2}));
        const DownloadReport r = ops.DownloadSwipes(CardErrLogFolder());
        EXPECT_EQ(ops.errText(), "通讯超时");
        EXPECT_EQ(r.keptDevices.join(",").toStdString(), "2");
    }
    EXPECT_EQ(stored().size(), 1);
    EXPECT_EQ(swipesLeft(1), 0);
    // Taking the fault file away lets device 2 answer again. Its swipe of 3 March is still there,
    // since the failed read neither stored nor cleared anything.
    QFile::remove(m_clock->deviceFolder(com(1, 2)) + "/fault.txt");

    // The second device's rows cannot be stored: the first stays stored and cleared.
    ASSERT_TRUE(m_clock->addSwipes(com(1, 1), {{"C02", at(4, 8, 0)}}));
    driver.calls.clear();
    // The table disappears just before device 2 is read, when device 1 has already been stored and
    // cleared. Renaming it any earlier would make device 1 fail instead.
    driver.beforeRead = [&](int number) {
        if (number == 2)
            db().exec("ALTER TABLE hr_tm_OriCardData RENAME TO hr_tm_gone");
    };
    DeviceOperations ops(db(), driver, devices({1, 2}));
    EXPECT_TRUE(ops.DownloadSwipes(CardErrLogFolder()).failed);
    // The table must have its name back before stored() reads it.
    db().exec("ALTER TABLE hr_tm_gone RENAME TO hr_tm_OriCardData");
    EXPECT_EQ(said(), "下载考勤数据时发生错误！");
    // Each device is read, stored and cleared before the next one is read, so a failure cannot
    // undo a finished device. There is no "clear 2" because its rows did not reach the database.
    EXPECT_EQ(driver.calls.join(",").toStdString(), "swipes 1 serial,clear 1,swipes 2 serial");
    // Both rows come from device 1: 3 March from the first run and 4 March from the second.
    EXPECT_EQ(stored().size(), 2);
    EXPECT_EQ(swipesLeft(2), 1);
}

TEST_F(DevicesTest, WriteCardsSkipsAPersonWithoutCardAndReportsDeviceFailures) {
    device(1);
    device(2);
    RecordingDriver driver(SimClockRoot());
    DeviceOperations ops(db(), driver, devices({1, 2}));
    // 000001's card cell is blank: the card is looked up.
    EXPECT_TRUE(ops.WriteCardsToDevices({{"000002", "乙", "C02"}, {"000005", "戊", ""}, {"000001", " 甲 ", ""}}));
    EXPECT_EQ(said(), "人员戊没有卡号，不能写卡！");
    for (int n : {1, 2}) {
        QStringList users;
        // The card number also serves as the user number on the device, so C02 appears at both
        // ends of the text. " 甲 " arrives trimmed, and C01 comes from the person's record.
        for (const CardUserRecord& u : m_clock->cardUsers(com(1, n)))
            users << u.UserNum + "/" + u.PersonName + "/" + u.CardNum;
        EXPECT_EQ(users.join(",").toStdString(), "C02/乙/C02,C01/甲/C01") << n;
    }

    m_msg.clear();
    // With nobody left to write, the result is false and a second message follows the one about
    // the missing card. A person skipped among others, as above, leaves the result true.
    EXPECT_FALSE(ops.WriteCardsToDevices({{"000005", "戊", ""}}));
    EXPECT_EQ(said(), "人员戊没有卡号，不能写卡！ | 没有可写卡的人员！");

    // A device that refuses is reported at once; the next device is still written.
    m_msg.clear();
    ASSERT_TRUE(m_clock->setFault(com(1, 1), "WriteCardUsers", "考勤机已满"));
    driver.calls.clear();
    // A refusing device does not change the result: it is reported through the prompt while the
    // return value stays true.
    EXPECT_TRUE(ops.WriteCardsToDevices({{"000002", "乙", "C02"}}));
    EXPECT_EQ(said(), "考勤机已满");
    EXPECT_EQ(driver.calls.join(",").toStdString(), "cards 1,cards 2");
}

TEST_F(DevicesTest, BackupKeepsOneRowPerCardFromTheFirstDeviceAndRestoreWritesAll) {
    for (int n : {1, 2, 3})
        device(n);
    // Device 1 alone holds an enrolment. Anything found later on devices 2 and 3 must have been
    // put there by the restore.
    ASSERT_TRUE(m_clock->enrol(com(1, 1), "C02", 3, {}, "first"));
    RecordingDriver driver(SimClockRoot());
    DeviceOperations ops(db(), driver, devices({1, 2, 3}));
    QStringList shown;
    // The number is the person's position in the list handed to the backup, the text says what was
    // backed up.
    auto show = [&](int i, const QString& t) { shown << QString::number(i) + t; };
    ASSERT_TRUE(ops.BackupFingerprints({{"000002", "乙", "C02"}}, show));
    // Backed up again after a new enrolment: still one row, holding the second backup.
    ASSERT_TRUE(m_clock->enrol(com(1, 1), "C02", 10, "135790", {}));
    ASSERT_TRUE(ops.BackupFingerprints({{"000002", "乙", "C02"}, {"000001", "甲", "C01"}}, show));
    // One read in the first backup and two in the second, one per person. Devices 2 and 3 are not
    // asked even when device 1 has nothing for C01, so 000001 is reported instead of being
    // searched for elsewhere.
    EXPECT_EQ(driver.calls.join(",").toStdString(), "read 1,read 1,read 1");
    EXPECT_EQ(said(), "人员000001备份指纹或密码失败！");
    // Person 0 had a fingerprint in the first run and a password in the second. 000001 failed and
    // so does not appear.
    EXPECT_EQ(shown.join(",").toStdString(), "0指纹,0密码");
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_tmdata").toInt(), 1);
    // The column cpsn_num holds the card number in this table, not the person code, so the row is
    // looked up by 'C02'.
    EXPECT_EQ(scalarOutside("SELECT iFingerprintNO FROM hr_tm_tmdata WHERE cpsn_num = 'C02'").toInt(), 10);
    const QString verifier = scalarOutside("SELECT nPassword FROM hr_tm_tmdata WHERE cpsn_num = 'C02'").toString();
    EXPECT_TRUE(SimClock::checkPassword(verifier, "135790"));
    EXPECT_FALSE(verifier.contains("135790"));

    // A device answering for another card: nothing stored, the person reported.
    writeFile(m_clock->deviceFolder(com(1, 1)) + "/enrol/C01.txt", "finger=2\ncard=C09\ndata=AAAA\n");
    m_msg.clear();
    ASSERT_TRUE(ops.BackupFingerprints({{"000001", "甲", "C01"}}));
    EXPECT_EQ(said(), "人员000001备份指纹或密码失败！");
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_tmdata").toInt(), 1);

    // The restore sends the stored backup to every device; a card without one is reported.
    driver.calls.clear();
    m_msg.clear();
    ASSERT_TRUE(ops.RestoreFingerprints({{"000002", "乙", "C02"}, {"000001", "甲", "C01"}}));
    // The backup was read from the first device but is written to all three. The last word is the
    // person's name, handed over in the text argument.
    EXPECT_EQ(driver.calls.join(",").toStdString(), "write 1 C02 乙,write 2 C02 乙,write 3 C02 乙");
    EXPECT_EQ(said(), "人员000001没有指纹或密码备份！");
    FingerprintBackup b;
    QString err;
    ASSERT_TRUE(m_clock->ReadFingerprint(com(1, 3), "C02", b, err)) << err.toStdString();
    // The verifier travels unchanged from the database to the device; it is not treated as a
    // password and turned into a new verifier.
    EXPECT_EQ(b.nPassword, verifier);
}

TEST_F(DevicesTest, PersonsFromKeysInBothForms) {
    // Person codes are keys as stored: the blanks of a given or a stored code stay.
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, rCheckInFlag, bTakeTm, vCardNo) VALUES "
              "('000007 ', '庚', 1, 1, 'C07')");
    // A key with $ signs is split into code, name and card without a lookup; name and card are
    // trimmed, the code is not, so " 000009 " keeps both blanks. A bare key is looked up as a
    // card: C02 gives 000002. One that finds nobody stands for both code and card, with an empty
    // name.
    const auto persons = PersonsFromKeys(db(), {" 000009 $ 某人 $ K9 ", "C02", "NOBODY", "C07"});
    QStringList got;
    for (const DevicePerson& p : persons)
        got << p.code + "/" + p.name + "/" + p.card;
    EXPECT_EQ(got, (QStringList{" 000009 /某人/K9", "000002/乙/C02", "NOBODY//NOBODY", "000007 /庚/C07"}));
}

TEST_F(DevicesTest, DialogChecksTheChoiceAndTheDriver) {
    struct Case {
        const char* name;
        const char* catalogue; // nullptr: no file
        bool mark;
        const char* message;
    } cases[] = {
        {"no device marked", kTwoTypes, false, "请选择考勤机！"},
        {"no catalogue", nullptr, true, "没有可用的考勤机驱动程序，请检查考勤机类别设置！"},
        {"no current type", "<m><t a='1' b='2' c='false'><p>KORVA.SimClock</p></t></m>", true,
         "没有可用的考勤机驱动程序，请检查考勤机类别设置！"},
        {"no ProgID", "<m><t a='1' b='2' c='true'><p> </p></t></m>", true,
         "没有可用的考勤机驱动程序，请检查考勤机类别设置！"},
        {"unregistered ProgID", "<m><t a='1' b='2' c='true'><p>No.Such</p></t></m>", true,
         "无法创建考勤机驱动程序，请确认驱动已注册！"},
    };
    device(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first so that the case without a catalogue does not find the file from SetUp()
        // or from the case before.
        QFile::remove(MachineXmlPath());
        if (c.catalogue)
            writeFile(MachineXmlPath(), c.catalogue);
        m_msg.clear();
        tbmFigureBack d;
        // With this state cmdBack runs the download. It is set before show(), as in the other
        // dialog tests.
        d.iGetState = 3;
        d.show();
        // Row 0 is the heading, so row 1 is the first device; column 0 holds the mark. The click
        // is left out in one case so that the missing choice is reported even though the driver
        // would be available.
        if (c.mark)
            d.SgrdMachine->ClickCell(1, 0);
        d.cmdBack->click();
        EXPECT_EQ(said(), c.message);
        EXPECT_TRUE(d.isVisible()); // stays open for another choice
    }
}

TEST_F(DevicesTest, DialogDownloadsFromMarkedDevicesAndSaysWhatStayed) {
    device(1, "前门");
    device(2, "后门");
    ASSERT_TRUE(m_clock->addSwipes(com(1, 1), {{"C02", at(5, 8, 0)}}));
    ASSERT_TRUE(m_clock->addSwipes(com(1, 2), {{"X99", at(5, 8, 0)}}));
    tbmFigureBack d;
    d.iGetState = 3;
    d.show();
    // The heading and two devices. Column 1 of the grid holds the number and column 2 the
    // description.
    ASSERT_EQ(d.SgrdMachine->Rows(), 3);
    EXPECT_EQ(d.SgrdMachine->TextMatrix(2, 2), "后门");
    EXPECT_FALSE(d.Label1->isVisible());
    d.SgrdMachine->ClickCell(1, 0);
    d.SgrdMachine->ClickCell(2, 0);
    d.SgrdMachine->ClickCell(2, 0); // a second click unmarks
    d.SgrdMachine->ClickCell(2, 1); // another column marks nothing
    EXPECT_EQ(d.SgrdMachine->TextMatrix(2, 0), "");
    d.SgrdMachine->ClickCell(2, 0);
    d.cmdBack->click();
    // Swipes left on a device do not count as a failure of the run: the dialog closes and the
    // prompt tells how many stayed and where.
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(stored().join(" | ").toStdString(), "000002 C02 05 08:00");
    EXPECT_EQ(said(), "考勤机[2]中有1条刷卡记录未能下载（详见刷卡错误日志），这些记录仍保留在考勤机中！");
}

TEST_F(DevicesTest, DialogShowsWhichDeviceItReadsAndHowFar) {
    device(1, "前门");
    device(2, "后门");
    ASSERT_TRUE(m_clock->addSwipes(com(1, 1), {{"C02", at(5, 8, 0)}}));
    ASSERT_TRUE(m_clock->addSwipes(com(1, 2), {{"C01", at(5, 8, 1)}}));
    // The current type's driver records what the wait note shows as each device is read.
    QStringList seen;
    // Adding the same name again replaces the factory from SetUp(). The lambda refers to the local
    // list, so the dialog must make and use its driver while this test is running.
    ProgIdRegistry::instance().add("Test.OtherClock", [&seen] {
        auto d = std::make_unique<RecordingDriver>(SimClockRoot());
        // The dialog gives no access to its wait note, so the hook searches the application's
        // top-level widgets for a visible WaitDialog. This works because the hook runs in the
        // middle of the download, while the note is still up.
        d->beforeRead = [&seen](int number) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* wait = qobject_cast<korva::platform::WaitDialog*>(w); wait && wait->isVisible())
                    seen << QStringLiteral("%1: %2 %3%").arg(number).arg(wait->stepText()).arg(wait->progressValue());
        };
        return d;
    });
    // The catalogue has to name the recording driver's ProgID as current, or the dialog would
    // create the plain simulated clock and seen would stay empty.
    writeFile(MachineXmlPath(), "<m><t a='1' b='2' c='true'><p>Test.OtherClock</p><k>Card</k></t></m>");
    tbmFigureBack d;
    d.iGetState = 3;
    d.show();
    d.SgrdMachine->ClickCell(1, 0);
    d.SgrdMachine->ClickCell(2, 0);
    d.cmdBack->click();
    // The percentages are the shares the download reports: 0 of 2 devices finished gives 0%, 1 of
    // 2 gives 50%.
    EXPECT_EQ(seen.join(" | ").toStdString(), "1: 正在读取考勤机[1]的刷卡数据（第1台，共2台）... 0% | "
                                              "2: 正在读取考勤机[2]的刷卡数据（第2台，共2台）... 50%");
    // One row for C02 and two for C01, which belongs to two persons.
    EXPECT_EQ(stored().size(), 3);
    // The note is gone with the run.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<korva::platform::WaitDialog*>(w) && w->isVisible());
}

TEST_F(DevicesTest, FacadeMembers) {
    device(1);
    std::vector<std::string> opened;
    // The handler stands in for running the dialog modally: it notes what would have opened and
    // returns 0 at once, so the facade calls below do not wait for a user.
    DialogService::setHandler([&](QDialog& dlg) {
        auto* d = qobject_cast<tbmFigureBack*>(&dlg);
        if (!d) {
            opened.push_back(dlg.objectName().toStdString());
            return 0;
        }
        opened.push_back(QStringLiteral("state %1 new %2 [%3]")
                             .arg(d->iGetState)
                             .arg(d->IsNew)
                             .arg(d->dct.join(","))
                             .toStdString());
        return 0;
    });
    // ShowModalDlg() opens nothing for 7 and opens the shared dialog for 0.
    short flag = 7;
    m_facade->ShowModalDlg(flag);
    EXPECT_TRUE(opened.empty());
    // The cards come as one text separated by "|" and the last argument is their count. The call
    // goes through only when the number of different cards agrees with it, as "A|B" does with 2.
    m_facade->showFigureBackDlgNew("3", "A|B", "2");
    m_facade->showFigureBackDlgNew("2", "A|A", "2"); // a card twice: nothing shows
    m_facade->showFigureBackDlgNew("2", "A", "2");   // fewer cards than counted
    flag = 0;
    m_facade->ShowModalDlg(flag);
    // An ASSERT, because the two lines below index into the vector and must not run on a shorter
    // one. The second entry still shows state 3, so the two refused calls changed nothing on the
    // dialog.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "state 3 new 1 [A,B]");
    EXPECT_EQ(opened[1], "state 3 new 1 [A,B]"); // one shared dialog keeps what was set

    // The register's members act on its one instance, loaded but not shown.
    db().exec("INSERT INTO hr_tm_machine (imachineno, vDescription, iCom) VALUES (5, 'x', 1)");
    tbmMachineManage& r = tbmMachineManage::instance();
    r.LoadMachines();
    // The return value reads the other way round from what one may expect: true means editing did
    // not start, false means the marked row can now be changed.
    EXPECT_TRUE(m_facade->SubModify()); // nothing marked
    r.SgrdMachine->ClickCell(2, 0);
    EXPECT_FALSE(m_facade->SubModify());
    m_facade->SubDelete();
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_machine").toInt(), 1);
    EXPECT_FALSE(r.isVisible());
}

TEST_F(DevicesTest, ClassicMenuOpensTheInterfaceSettingsInstead) {
    korva::platform::setEdition(korva::platform::Edition::Classic);
    QStringList opened;
    DialogService::setHandler([&](QDialog& d) {
        opened << d.objectName();
        return 0;
    });
    // In this edition the menu code leads to a modal dialog caught by the handler, and the
    // register form is not created.
    korva::host::CallExec("TM0108");
    EXPECT_EQ(opened.join(",").toStdString(), "tbmMachineSet");
    EXPECT_TRUE(korva::host::state().forms["tbmMachineManage"].isNull());
}

// ---- the register and its search -------------------------------------------------------------

class MachineRegisterTest : public DevicesTest {
protected:
    void TearDown() override {
        // The handler goes first, then the screen, and the base last: the screen should not
        // outlive the database and the rest of what the fixture takes down.
        DialogService::clearHandler();
        m_screen.reset();
        DevicesTest::TearDown();
    }
    tbmMachineManage& open() {
        // A screen of the test's own, apart from the shared instance(), so that marks and rows do
        // not pass from one test to the next.
        m_screen = std::make_unique<tbmMachineManage>();
        m_screen->show();
        return *m_screen;
    }
    // The search dialog answered with a COM range, choosing the entry at typeIndex.
    void answerSearch(int typeIndex, const char* fromCom, const char* endCom = "1") {
        // Captured by value because the handler runs when a search opens the dialog, long after
        // answerSearch() has returned. The texts are string literals, so the copied pointers stay
        // valid.
        DialogService::setHandler([=](QDialog& dlg) {
            // The cast to a reference throws if another dialog turns up, so the test fails instead
            // of filling in the wrong fields.
            auto& d = dynamic_cast<tbmMachineRange&>(dlg);
            d.cmbMachineType->setCurrentIndex(typeIndex);
            d.edtFromCom->setText(fromCom);
            d.edtEndCom->setText(endCom);
            d.edtFromNo->setText("1");
            d.EdtEndNo->setText("9");
            d.cmdOK_Click();
            return d.result();
        });
    }
    // Skips the heading row and keeps the grid's order, which the tests use to tell appended rows
    // from a rebuilt list.
    QStringList numbers() {
        QStringList out;
        for (int r = 1; r < m_screen->SgrdMachine->Rows(); ++r)
            out << m_screen->SgrdMachine->TextMatrix(r, 1);
        return out;
    }
    std::unique_ptr<tbmMachineManage> m_screen;
};

TEST_F(MachineRegisterTest, SearchAddsOnlyUnlistedNumbersAndADriverChangeStartsAfresh) {
    device(2, "已登记");
    // Devices 1 and 3 exist on the clock but have no register row, while 2 has both. A search over
    // numbers 1 to 9 finds all three.
    for (int n : {1, 3})
        ASSERT_TRUE(m_clock->addDevice(com(1, n), QStringLiteral("机器%1").arg(n)));
    auto& s = open();
    answerSearch(0, "1");
    s.SgrdMachine->ClickCell(1, 0);
    s.subRegister();
    // The listed 2 stays in front and is not added again; the new numbers follow in the order
    // found.
    EXPECT_EQ(numbers().join(",").toStdString(), "2,1,3");
    EXPECT_EQ(s.SgrdMachine->TextMatrix(1, 0), "Y"); // marks stay
    EXPECT_EQ(s.SgrdMachine->TextMatrix(3, 2), "机器3");
    s.subRegister();
    EXPECT_EQ(numbers().size(), 3);
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_machine").toInt(), 1); // nothing saved yet

    // A COM range from 0 calls no driver.
    answerSearch(0, "0");
    // The fault is a trap: it is set for no particular device, and its text would appear as a
    // prompt if the driver were called. The empty said() shows that it was not.
    ASSERT_TRUE(m_clock->setFault({}, "SearchDevices", "不应调用"));
    s.subRegister();
    EXPECT_EQ(said(), "");

    // Another type with another driver: the list starts afresh with what it finds.
    QFile::remove(SimClockRoot() + "/fault.txt");
    // Changing the type asks for confirmation, so the answer must be waiting before subRegister()
    // opens the search.
    m_msg.queueAnswer(MsgYes);
    answerSearch(1, "1");
    s.subRegister();
    // Compare with "2,1,3" above: after the change of driver the rows are those of the search
    // alone, in its order, and no longer the old list with additions.
    EXPECT_EQ(numbers().join(",").toStdString(), "1,2,3");
    EXPECT_EQ(s.SgrdMachine->TextMatrix(2, 2), "已登记");
    EXPECT_EQ(DeviceTypeCatalogue::read(MachineXmlPath()).currentProgId(), "Test.OtherClock");

    // The driver's own failure is shown.
    ASSERT_TRUE(m_clock->setFault({}, "SearchDevices", "串口被占用"));
    m_msg.clear();
    // The second type is already current by now, so no question is asked and no answer needs to be
    // queued.
    answerSearch(1, "1");
    s.subRegister();
    EXPECT_EQ(said(), "串口被占用");
}

TEST_F(MachineRegisterTest, ModifySaveAndDeleteBindEveryValueAndReportFailures) {
    device(3, "三号");
    device(5, "五号");
    auto& s = open();
    EXPECT_TRUE(s.SubModify()); // nothing marked
    EXPECT_TRUE(s.TbrMain()->isButtonEnabled("Delete"));
    s.SgrdMachine->ClickCell(2, 0);
    // Marking a row does not make it editable. SubModify() opens it, and only row 2, the marked
    // one, while the unmarked row 1 stays closed.
    EXPECT_FALSE(s.SgrdMachine->isCellEditable(2, 2));
    EXPECT_FALSE(s.SubModify());
    EXPECT_TRUE(s.SgrdMachine->isCellEditable(2, 2));
    EXPECT_FALSE(s.SgrdMachine->isCellEditable(1, 2));
    EXPECT_FALSE(s.TbrMain()->isButtonEnabled("Delete"));
    // Quotes and a semicolon would break a statement put together from text. Reading the same text
    // back after the save shows that it was passed as a bound value.
    ASSERT_TRUE(s.SgrdMachine->EditCell(2, 2, "O'Brien's \"门\"; DROP TABLE hr_tm_machine"));

    // A failed save says so and keeps the grid and the buttons.
    db().exec("ALTER TABLE hr_tm_machine RENAME TO hr_tm_gone");
    s.SubSave();
    // The table needs its name back before the save by F6 below can succeed.
    db().exec("ALTER TABLE hr_tm_gone RENAME TO hr_tm_machine");
    EXPECT_EQ(said(), "保存考勤机失败，没有保存任何修改！");
    EXPECT_TRUE(s.TbrMain()->isButtonEnabled("Save"));
    // The mark and the enabled Save button stay, so the edit can be saved again without typing it
    // a second time.
    EXPECT_EQ(s.SgrdMachine->TextMatrix(2, 0), "Y");

    // F6 saves while Save is enabled.
    m_msg.clear();
    s.SgrdMachine->setFocus();
    QTest::keyClick(s.SgrdMachine, Qt::Key_F6);
    EXPECT_EQ(scalarOutside("SELECT vDescription FROM hr_tm_machine WHERE imachineno = 5").toString().toStdString(),
              "O'Brien's \"门\"; DROP TABLE hr_tm_machine");
    EXPECT_FALSE(s.TbrMain()->isButtonEnabled("Save"));
    EXPECT_TRUE(s.TbrMain()->isButtonEnabled("Delete"));
    EXPECT_EQ(s.SgrdMachine->TextMatrix(2, 0), ""); // reloaded: marks gone

    // A machine number that is no whole number is refused before anything is written.
    s.SgrdMachine->setTextMatrix(1, 1, "3a");
    // The message names the row in the grid, counted below the heading, so the user can find the
    // cell.
    s.SubSave();
    EXPECT_EQ(said(), "考勤机号和端口必须是整数，请检查第1行！");

    // Reloading drops the "3a" that exists in the grid alone and brings back the stored number
    // before the row is marked for deletion.
    s.LoadMachines();
    s.SgrdMachine->ClickCell(1, 0);
    s.SubDelete();
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_machine").toInt(), 1);
    EXPECT_EQ(numbers().join(",").toStdString(), "5");
}

TEST_F(MachineRegisterTest, SearchDialogAsksBeforeChangingTheType) {
    MachineSearchRange range;
    range.strFromIP = "kept";
    {
        // No keeps the dialog open and the file as it was.
        tbmMachineRange d(MachineXmlPath(), range);
        EXPECT_EQ(d.currentName(), "指纹机");
        // An entry shows name and key joined by a hyphen, whereas currentName() gives the name
        // alone, as used in the question.
        EXPECT_EQ(d.cmbMachineType->currentText(), "指纹机-01");
        d.cmbMachineType->setCurrentIndex(1);
        m_msg.queueAnswer(MsgNo);
        d.cmdOK_Click();
        EXPECT_EQ(said(), "当前考勤机类别为指纹机，确定要更改考勤机类别吗？");
        // Still 0 because the dialog was neither accepted nor closed.
        EXPECT_EQ(d.result(), 0);
        EXPECT_EQ(DeviceTypeCatalogue::read(MachineXmlPath()).currentProgId(), "KORVA.SimClock");

        // Yes, then an empty COM field: the message shows and the file already names the new type.
        m_msg.clear();
        m_msg.queueAnswer(MsgYes);
        // A field of blanks counts as empty. The type is confirmed and written before the fields
        // are checked, so a refused field does not take the change of type back.
        d.edtEndCom->setText(" ");
        d.cmdOK_Click();
        EXPECT_EQ(said(), "当前考勤机类别为指纹机，确定要更改考勤机类别吗？ | 截止Com口不能为空！");
        EXPECT_EQ(DeviceTypeCatalogue::read(MachineXmlPath()).currentProgId(), "Test.OtherClock");
        // The caller's range is filled in on acceptance only; after a refusal it holds what it
        // held before.
        EXPECT_EQ(range.iFromCom, 0);
    }
    {
        // IP mode: addresses handed over as typed, ports and numbers 0; a bad address refused.
        tbmMachineRange d(MachineXmlPath(), range);
        // The second entry is preselected because the block above made it current in the file. As
        // the choice is not changed here, no question comes up and no answer is queued.
        EXPECT_EQ(d.cmbMachineType->currentIndex(), 1);
        m_msg.clear();
        d.optIP->setChecked(true);
        d.edtFromIP->setText(" 10.0.0.1 ");
        d.edtEndIP->setText("10.0.0.256");
        d.cmdOK_Click();
        EXPECT_EQ(said(), "截止IP地址不正确！");
        d.edtEndIP->setText("10.0.0");
        d.cmdOK_Click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_FALSE(range.blnCom);
        // The blanks are ignored by the check but handed over, so whoever uses the range has to
        // deal with them.
        EXPECT_EQ(range.strFromIP, " 10.0.0.1 ");
        EXPECT_EQ(range.iFromNO, 0);
    }
}
