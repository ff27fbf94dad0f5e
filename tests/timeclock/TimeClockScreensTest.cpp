/*
 * Drives the settings screen, the import confirmation, the layout editor and the swipe import
 * through their widgets and entry points, and checks prompts, stored files and database rows. The
 * record at InterfaceConfigPath() links them: the settings screen or WriteConfigFile writes it,
 * and the screen and SubImport read it. Prompts pile up in the fixture's message recorder until it
 * is cleared, so a test clears it before the step whose words it checks. Modal dialogs are
 * answered by a DialogService handler, which has to be set before the call that opens the dialog.
 * The layout rules are tested on their own, without widgets or the fixture.
 */
#include "host/ClassicShell.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ProgramLauncher.h"
#include "support/KorvaFixture.h"
#include "timeclock/FileFormatEditing.h"
#include "timeclock/SwipeImportRun.h"
#include "timeclock/tbmMachineSet.h"
#include "timeclock/tbmFileFormatSet.h"
#include "timeclock/tbmMachineSetDes.h"
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QListWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QLabel>

using namespace korva::timeclock;
using korva::platform::DialogService;
using korva::platform::MsgNo;
using korva::platform::MsgYes;
using korva::platform::ProgramLauncher;
using korva::platform::RecordingLauncher;
using korva::test::KorvaFixture;

// Adds a recording program launcher to the fixture, so that a test can see which programs would be
// started and can make a start fail.
class TimeClockScreensTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        ProgramLauncher::setInstance(&m_launcher);
    }
    // The global launcher pointer refers to a member of this object, so it is withdrawn before the
    // fixture comes down and the member is destroyed.
    void TearDown() override {
        ProgramLauncher::setInstance(nullptr);
        KorvaFixture::TearDown();
    }
    // Joins the prompts since the last clear with " | ", in order. Comparing the whole text
    // therefore also proves that no other prompt appeared, and "" means nothing was said.
    std::string said() const { return m_msg.prompts().join(" | ").toStdString(); }
    RecordingLauncher m_launcher;
};

TEST_F(TimeClockScreensTest, ConfirmationButtonsAndEnter) {
    tbmMachineSetDes d;
    d.strDesFirst = "是";
    d.strDesEnd = "否";
    // The blanks around the program and the file name are there to be trimmed: the checks below
    // expect both without them.
    d.strKqjs = "  /opt/clock/receive --all ";
    d.strKqsz = "";
    d.strFileName = " /data/swipes.txt ";
    // Copies the str fields into the widgets, so they have to be set first. The label gets a
    // full-width comma after its text: "是" shows as "是，".
    d.loadTexts();
    EXPECT_EQ(d.lblDesFirst->text(), "是，");
    EXPECT_EQ(d.txtFileName->toPlainText(), "/data/swipes.txt");

    // The program buttons start their program and keep the dialog open; an empty set-up does nothing.
    d.show();
    // Return is pressed on a focused program button to show that it starts the program and does
    // not count as the Enter that imports; intReturn stays 0.
    d.cmdExecuteKqjs->setFocus();
    QTest::keyClick(d.cmdExecuteKqjs, Qt::Key_Return);
    d.cmdExecuteKqsz->click();
    // One start after two buttons: the blank set-up program added none. The assertion stops the
    // test here because the next line reads element 0.
    ASSERT_EQ(m_launcher.started().size(), 1u);
    EXPECT_EQ(m_launcher.started()[0], "/opt/clock/receive --all");
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.intReturn, 0);

    // A program that cannot start is reported.
    m_launcher.setResult(false);
    d.cmdExecuteKqjs->click();
    EXPECT_EQ(said(), "调入考勤机厂家提供程序发生错误！");

    // Enter in a text box imports.
    QTest::keyClick(d.txtFileFormat, Qt::Key_Return);
    EXPECT_EQ(d.intReturn, 1);
    EXPECT_FALSE(d.isVisible());
}

TEST_F(TimeClockScreensTest, SettingsScreenSavesOneRecordAndReportsAFailedWrite) {
    const QString path = InterfaceConfigPath();
    QFile::remove(path);
    tbmMachineSet screen(path);
    // The constructor itself reports the missing file, before the screen is shown.
    EXPECT_EQ(said(), "    考勤机配置不存在，这是第一次设置考勤机!\r\n设置完后请保存，以方便下次配置");
    m_msg.clear();
    EXPECT_TRUE(screen.saved());

    // A double quote in a picked path is refused.
    korva::platform::FileDialogService::setNextFileName("/data/a\"b.txt");
    screen.cmdKqFileName->click();
    EXPECT_EQ(said(), "路径中不能包含双引号（\"）！");
    EXPECT_TRUE(screen.txtKqFileName->text().isEmpty());
    m_msg.clear();

    korva::platform::FileDialogService::setNextFileName("/data/swipes, march.txt");
    screen.cmdKqFileName->click();
    // A comma in the path is accepted, unlike a double quote, and picking a file is enough to
    // count as an unsaved change.
    EXPECT_TRUE(screen.TbrMain->isButtonEnabled("Save"));
    EXPECT_FALSE(screen.saved());
    // The layout box is still empty, so the save is refused even though a data file has been
    // picked.
    screen.TbrMain_ButtonClick("Save");
    EXPECT_EQ(said(), "考勤机设置内容不能为空，无法保存！");
    m_msg.clear();
    screen.txtKqFileFormat->setText("卡号|8|年|4|月|2|日|2|小时|2|分钟|2|");
    // The button key is given in lower case here and as "Save" above; both reach the same action.
    screen.TbrMain_ButtonClick("save");
    EXPECT_EQ(said(), "");
    EXPECT_TRUE(screen.saved());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // One record of eight fields ended by CR LF. Texts stand in quotes, which keeps the comma in
    // the file name from splitting it in two, and the flags are written as #FALSE#.
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              "\"\",\"\",\"/data/swipes, march.txt\",#FALSE#,#FALSE#,#FALSE#,\"卡号|8|年|4|月|2|日|2|小时|2|分钟|2|\",\"\"\r\n");
    f.close();

    // The import reads what the screen wrote.
    InterfaceConfig cfg;
    EXPECT_TRUE(ReadMachineConfig(path, cfg));
    EXPECT_EQ(cfg.KqFileName, "/data/swipes, march.txt");

    // A write that fails is reported and closing with yes keeps the screen open.
    QFile::remove(path);
    // The file had to be removed first, since mkpath cannot create a folder where a file stands.
    // Opening a folder for writing then fails whatever rights the test runs with.
    QDir().mkpath(path); // a folder where the file should be
    screen.txtKqszPath->setText("/opt/setup");
    // The answer is queued ahead because close() asks its question before it returns.
    m_msg.queueAnswer(MsgYes);
    screen.show();
    screen.close();
    EXPECT_TRUE(screen.isVisible());
    EXPECT_NE(said().find("考勤机设置文件无法写入"), std::string::npos);
    m_msg.clear();
    // No gives up the change, so the screen closes although nothing could be written.
    m_msg.queueAnswer(MsgNo);
    screen.close();
    EXPECT_FALSE(screen.isVisible());
}

// A clerk typing into any box of the settings has a change to save, as much as a picker gives.
TEST_F(TimeClockScreensTest, TypingInEveryBoxEnablesSave) {
    InterfaceConfig stored;
    stored.KqFileName = "/data/swipes.txt";
    stored.FileFormat = "卡号|10|年|4|月|2|日|2|小时|2|分钟|2|";
    const QString path = InterfaceConfigPath();
    ASSERT_TRUE(WriteConfigFile(path, stored));
    // Pointers to members, because each round builds its own screen and the box has to be looked
    // up on that one.
    const std::pair<const char*, QLineEdit* tbmMachineSet::*> boxes[] = {
        {"program", &tbmMachineSet::txtKqszPath},
        {"reader", &tbmMachineSet::txtKqjsPath},
        {"data file", &tbmMachineSet::txtKqFileName},
        {"layout", &tbmMachineSet::txtKqFileFormat}};
    for (const auto& [name, box] : boxes) {
        SCOPED_TRACE(name);
        // A fresh screen per box starts with Save disabled, so the button can only have been
        // enabled by the box typed into in this round.
        tbmMachineSet screen(path);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        // Filling the boxes from the stored record must not count as a change.
        EXPECT_FALSE(screen.TbrMain->isButtonEnabled("Save"));
        (screen.*box)->setFocus();
        (screen.*box)->end(false);
        QTest::keyClicks(screen.*box, "1");
        EXPECT_TRUE(screen.TbrMain->isButtonEnabled("Save"));
        EXPECT_FALSE(screen.saved());
        m_msg.queueAnswer(MsgNo);
        screen.close();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The closing quote directly after .txt shows that the typed "1" was not written: a saved
    // change would read /data/swipes.txt1.
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains("\"/data/swipes.txt\""));
}

// The flags and the flag value differ from their empty state, so a field lost between file, screen
// and editor shows up in a check.
TEST_F(TimeClockScreensTest, SettingsAndLayoutEditorShowWhatIsStored) {
    InterfaceConfig stored;
    stored.KqFileName = "/data/swipes.txt";
    stored.FileFormat = "卡号|10|年|4|月|2|日|2|小时|2|分钟|2|";
    stored.DesFirst = true;
    stored.Flag = true;
    stored.FlagValue = "01";
    const QString path = InterfaceConfigPath();
    ASSERT_TRUE(WriteConfigFile(path, stored));

    tbmMachineSet screen(path);
    EXPECT_EQ(said(), "");
    EXPECT_EQ(screen.txtKqszPath->text(), "");
    EXPECT_EQ(screen.txtKqFileName->text(), "/data/swipes.txt");
    EXPECT_EQ(screen.txtKqFileFormat->text(), stored.FileFormat);
    // Compares the whole record, which also covers the options that the text boxes do not show.
    EXPECT_TRUE(screen.config() == stored);
    EXPECT_TRUE(screen.saved());

    // The layout editor opens on the stored layout and options; OK hands them back.
    QStringList rows;
    bool desFirst = false, flag = false;
    QString flagValue;
    // Runs inside the click on cmdKqFileFormat below, so the captured locals are filled by the
    // time they are checked. They are captured by reference and must outlive that click.
    DialogService::setHandler([&](QDialog& d) {
        // The cast to a reference throws if another kind of dialog is opened, so a wrong dialog
        // cannot pass unnoticed.
        auto& editor = dynamic_cast<tbmFileFormatSet&>(d);
        editor.show();
        for (int i = 0; i < editor.lstItems->count(); ++i)
            rows << editor.lstItems->item(i)->text();
        desFirst = editor.chkDesFirst->isChecked();
        flag = editor.chkFlag->isChecked();
        flagValue = editor.txtFlag->text();
        editor.cmdOK->setFocus();
        QTest::keyClick(editor.cmdOK, Qt::Key_Space);
        return editor.result();
    });
    screen.show();
    screen.cmdKqFileFormat->click();
    EXPECT_EQ(rows.join(" ").toStdString(), "卡号(10) 年(4) 月(2) 日(2) 小时(2) 分钟(2)");
    EXPECT_TRUE(desFirst);
    EXPECT_TRUE(flag);
    EXPECT_EQ(flagValue, "01");

    // Saved as it was, without rebuilding anything.
    QTest::keyClick(&screen, Qt::Key_F6);
    // F6 saves like the toolbar button, and an unchanged layout brings no prompt.
    EXPECT_EQ(said(), "");
    EXPECT_TRUE(screen.saved());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares bytes, so a changed order, quoting or line end would fail as well.
    EXPECT_EQ(f.readAll(), FormatConfigRecord(stored));
}

TEST_F(TimeClockScreensTest, ImportNamesAMissingOrUnreadableFile) {
    // One attendance person with a card, so that the import cannot end for want of people before
    // the file matters.
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, rCheckInFlag, bTakeTm, vCardNo) VALUES "
              "('000001', '甲', 1, 1, 'C0000001')");
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QString file;
        QString said;
    } cases[] = {
        {"missing", dir.filePath("none.txt"), "考勤数据文件不存在：\r\n" + dir.filePath("none.txt")},
        {"not a regular file", dir.path(), "考勤数据文件无法读取：\r\n" + dir.path()},
    };
    // The confirmation is answered by Enter, as a clerk would.
    DialogService::setHandler([](QDialog& d) {
        auto& confirm = dynamic_cast<tbmMachineSetDes&>(d);
        confirm.show();
        // Return in the format box accepts the dialog, and result() then hands that outcome to the
        // import.
        QTest::keyClick(confirm.txtFileFormat, Qt::Key_Return);
        return confirm.result();
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterfaceConfig cfg;
        cfg.KqFileName = c.file;
        cfg.FileFormat = "卡号|8|年|4|月|2|日|2|小时|2|分钟|2|";
        ASSERT_TRUE(WriteConfigFile(InterfaceConfigPath(), cfg));
        m_msg.clear();
        const ImportResult r = SubImport();
        EXPECT_FALSE(r.ok());
        // The whole text is compared, so the file message has to be the only one.
        EXPECT_EQ(said(), c.said.toStdString());
    }
}

TEST(FileFormatEditingTest, AddCheckAndConfirm) {
    FileFormatEditing e;
    // An empty layout opens with the default items, which already hold all that confirm() asks
    // for.
    EXPECT_TRUE(e.open("", false, false, false, "").ok);
    EXPECT_EQ(e.layoutString(), "卡号|8|年|4|月|2|日|2|小时|2|分钟|2|考勤机号|3|无关项|6|");
    EXPECT_TRUE(e.confirm().ok);

    // This layout stops after the year and lacks the closing bar that the accepted layouts have.
    const auto bad = e.open("卡号|8|年|4", false, false, false, "");
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.message.startsWith("初始化发生错误"));

    // clear() drops the items but keeps the flag value "AB", whose two characters give 考勤标志 its
    // length below.
    e.open("", false, false, true, "AB");
    e.clear();
    struct Case {
        const char* name;
        const char* length;
        bool ok;
        const char* message;
    } cases[] = {
        {"卡号", "8abc", true, ""},
        {"卡号", "8", false, "重复插入无效"},
        {"年", "3", false, "年只能为4位或者2位！"},
        {"年", "2", true, ""},
        {"月", "0.4", false, "考勤数据项长度必须大于0，小于100"},
        {"月", "2.5", false, "考勤数据项长度必须大于0，小于100"},
        {"月", "101", false, "考勤数据项长度必须大于0，小于100"},
        {"月", "100", true, ""},
        {"", "2", false, "没有选择数据项名称"},
        {"考勤标志", "", true, ""},
        {"无关项", "6", true, ""},
        {"无关项", "6", true, ""},
    };
    // The cases share one editor and build on each other, so their order matters. "8abc" is read
    // as 8, and the second 卡号 is then a duplicate, while 无关项 may repeat. A refused year of 3
    // leaves the place free for the 2 that follows. Fractions are refused, and 100 is the longest
    // length accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.length);
        const auto o = e.add(QString::fromUtf8(c.name), QString::fromUtf8(c.length));
        EXPECT_EQ(o.ok, c.ok);
        EXPECT_EQ(o.message, QString::fromUtf8(c.message));
    }
    EXPECT_EQ(e.layoutString(), "卡号|8|年|2|月|100|考勤标志|2|无关项|6|无关项|6|");
    // Day, hour and minute are all missing at this point; only the first of them is named.
    EXPECT_EQ(e.confirm().message, "考勤文件格式设置必须包含 日!");
    // Six items are in the list, so 24 fillers of length 1 bring it to the limit of 30.
    while (e.items.size() < 30)
        e.add("无关项", "1");
    // 日 is still missing and its length is valid, so only the item limit can refuse it.
    EXPECT_EQ(e.add("日", "2").message, "考勤数据描述最多允许30项，请注意");
    // Swaps 年 at row 1 with 卡号 above it. Row 0 has nothing above it, and -1 is the current row of
    // a Qt list without a selection.
    EXPECT_TRUE(e.moveUp(1));
    EXPECT_EQ(e.items[0].name, "年");
    EXPECT_FALSE(e.moveUp(0));
    EXPECT_FALSE(e.remove(-1).ok);
}

// The classic edition's import: no log, no merge, no hand swipe replaced, the same card and time
// stored under anybody counts as there; sealed, unknown and unreadable lines yield no swipe.
TEST_F(TimeClockScreensTest, ClassicImportRowsAndMessages) {
    korva::platform::setEdition(korva::platform::Edition::Classic);
    // The edition is global to the process, and a failing ASSERT leaves the test early; the guard
    // puts it back on each way out.
    auto korvaAgain = qScopeGuard([] { korva::platform::setEdition(korva::platform::Edition::Korva); });
    // The first and third persons hold the same card: the leading blank and the lower case in '
    // c0000001' do not keep it from matching.
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rCheckInFlag, bTakeTm, vCardNo) VALUES "
              "('000001', '甲', '01', 1, 1, 'C0000001'), ('000002', '乙', '02', 1, 1, 'C0000002'), "
              "('000003', '丙', '02', 1, 1, ' c0000001')");
    // January is sealed and February is open, so the file's swipe of 31 January is the one left
    // out.
    db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
              "('2026', '1', '2026-01-01', '2026-01-31', 1), ('2026', '2', '2026-02-01', '2026-02-28', 0)");
    db().exec("UPDATE hr_tm_Parameters SET vvalue = '5' WHERE ccode = 'SignTimeSpace'");
    // A hand swipe the import brings again, and the same card and time stored under another person.
    db().exec("INSERT INTO hr_tm_OriCardData (cPsn_Num, vCardNo, dDateTime, bManual, iFlag, bEffect) VALUES "
              "('000002', 'C0000002', '2026-02-02 08:00:00', 1, 0, 0), "
              "('000009', 'C0000001', '2026-02-02 17:00:00', 0, 0, 1)");
    QTemporaryDir dir;
    QFile file(dir.filePath("swipes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Each line is 20 characters, cut by the layout below: C0000002 2026 02 02 08 00 is card,
    // year, month, day, hour and minute.
    file.write("C0000002202602020800\r\n"  // stored already as a hand swipe: stays as it is
               "C0000002202602020803\r\n"  // within the swipe distance: kept all the same
               "C0000002202602020803\r\n"  // a repeat
               "c0000001202602020900\r\n"  // two holders of the card
               "C0000001202602021700\r\n"  // stored under another person
               "X9999999202602020800\r\n"  // nobody's card
               "C0000002202613020800\r\n"  // month 13
               "C0000002202601311700\r\n"); // sealed
    // Closing flushes the buffered lines to disk before the import opens the file.
    file.close();
    InterfaceConfig cfg;
    cfg.KqFileName = file.fileName();
    cfg.FileFormat = "卡号|8|年|4|月|2|日|2|小时|2|分钟|2|";
    ASSERT_TRUE(WriteConfigFile(InterfaceConfigPath(), cfg));
    DialogService::setHandler([](QDialog& d) {
        dynamic_cast<tbmMachineSetDes&>(d).intReturn = 1;
        return int(QDialog::Accepted);
    });
    // Lists each stored swipe as person, card, time and the two flags. mid(5, 11) cuts "2026-02-02
    // 08:00:00" to "02-02 08:00", and ordering by time and then person keeps the text stable.
    auto rows = [this] {
        QStringList out;
        const auto rs = db().query("SELECT cPsn_Num, vCardNo, CAST(dDateTime AS varchar(19)) AS t, bManual, bEffect "
                                   "FROM hr_tm_OriCardData ORDER BY dDateTime, cPsn_Num");
        for (int i = 0; i < rs.RecordCount(); ++i)
            out << QStringList{rs.at(i, 0).toString(), rs.at(i, 1).toString(), rs.at(i, 2).toString().mid(5, 11),
                               rs.at(i, 3).toString() + rs.at(i, 4).toString()}
                       .join(' ');
        return out.join(" | ").toStdString();
    };
    // Two seeded rows plus three new ones: 08:03 once despite the repeat, and 09:00 once for each
    // holder of the shared card. The card is stored as the file spells it, in lower case.
    const std::string expected = "000002 C0000002 02-02 08:00 10 | 000002 C0000002 02-02 08:03 00 | "
                                 "000001 c0000001 02-02 09:00 00 | 000003 c0000001 02-02 09:00 00 | "
                                 "000009 C0000001 02-02 17:00 01";
    // The sealed period is announced before the success. The unknown card and month 13 bring no
    // prompt of their own.
    const std::string said1 = "包含封存期间的数据，系统只导入非封存期间的数据！ | 考勤数据导入成功";
    ImportResult r = SubImport();
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(said(), said1);
    EXPECT_TRUE(r.logPath.isEmpty());
    EXPECT_FALSE(QDir(CardErrLogFolder()).exists());

    // Again: nothing new, the same words.
    m_msg.clear();
    r = SubImport();
    ASSERT_TRUE(r.ok());
    // The three rows from the first run are now found as stored, and an import that adds nothing
    // still counts as a success.
    EXPECT_EQ(r.inserted, 0);
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(said(), said1);

    // Only the operator's departments count as attendance persons.
    db().exec("INSERT INTO qvsystem.UA_User (cUser_Id, cUser_Name, bAdmin) VALUES ('clerk', 'clerk', 0)");
    // The clerk is no administrator and has rights to department 03 only, while the three persons
    // belong to 01 and 02, so nobody is left to import for.
    db().exec("INSERT INTO hr_sys_deptright (cUser_Id, cDepCode) VALUES ('clerk', '03')");
    m_login->setUserId(QStringLiteral("clerk"));
    m_msg.clear();
    EXPECT_EQ(SubImport().outcome, ImportResult::NoAttendancePersons);
    EXPECT_EQ(said(), "没有考勤人员，无法导入考勤数据！");
}

// The classic edition fills the boxes from the pickers only; a year carried forward only shows them.
TEST_F(TimeClockScreensTest, ClassicSettingsLockOnACarriedForwardYear) {
    auto& shell = korva::host::ClassicShell::instance();
    // Both settings outlive the test, so the guard restores them together even when a check throws
    // or returns early.
    auto restore = qScopeGuard([&] {
        korva::platform::setEdition(korva::platform::Edition::Korva);
        shell.yearCarriedForward = false;
    });
    const std::string firstTime = "    考勤机配置不存在，这是第一次设置考勤机!\r\n设置完后请保存，以方便下次配置";
    struct Case {
        const char* name;
        korva::platform::Edition edition;
        bool carried, boxesReadOnly, pickers;
        std::string said;
    } cases[] = {{"korva, carried forward", korva::platform::Edition::Korva, true, false, true, firstTime},
                 {"classic, open year", korva::platform::Edition::Classic, false, true, true, firstTime},
                 {"classic, carried forward", korva::platform::Edition::Classic, true, true, false, ""}};
    // The carried-forward flag locks the pickers in the classic edition only; the other edition
    // ignores it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korva::platform::setEdition(c.edition);
        // Edition and flag are set before the screen is built, because its prompt and locks are
        // checked straight after construction.
        shell.yearCarriedForward = c.carried;
        // The file is removed for each case, so the silence of the last one comes from the locked
        // year and not from a stored record.
        QFile::remove(InterfaceConfigPath());
        m_msg.clear();
        tbmMachineSet screen(InterfaceConfigPath());
        EXPECT_EQ(said(), c.said);
        for (QLineEdit* box : {screen.txtKqszPath, screen.txtKqjsPath, screen.txtKqFileName, screen.txtKqFileFormat})
            EXPECT_EQ(box->isReadOnly(), c.boxesReadOnly);
        // The list type is spelled out so that buttons of different classes convert to their
        // common base.
        for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
                 screen.cmdKqszPath, screen.cmdKqjsPath, screen.cmdKqFileName, screen.cmdKqFileFormat})
            EXPECT_EQ(b->isEnabled(), c.pickers);
    }
}
