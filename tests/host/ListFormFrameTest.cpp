/*
 * Drives the common list-screen frame from the outside: small frames declare their buttons, panes
 * and rights in a FrameSetup, and the tests then press buttons, type keys, resize and close them.
 * Commands arrive in overridden hooks that only append to a list, so a test can compare the exact
 * sequence that got through. Toolbar style, business object and login come from the shared
 * host::state(), so a test sets them before it constructs a frame. Whether rights are held is
 * asked through a second login session, because only another session is refused a right that is
 * taken.
 */
#include "host/ListFormFrame.h"
#include "host/FormControls.h"
#include "host/IBusiness.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/Rights.h"
#include "host/ToolbarStyle.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyHook.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/KeyedTree.h"
#include "platform/controls/PortalToolbar.h"
#include "platform/services/Edition.h"
#include "support/KorvaFixture.h"
#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QSplitter>
#include <QTest>

using namespace korva;
using namespace korva::platform;
using korva::host::ButtonDef;
using korva::test::KorvaFixture;

namespace {

// The order counts: 0503 stands before 0502, and the unload test compares the release calls with
// this list entry by entry. A frame that sorted the rights before giving them back would fail
// there.
const QStringList kRights{"TM010501", "TM010503", "TM010502", "TM010504", "TM010505", "TM010506"};

// A list screen as the period screen declares it.
class SampleFrame : public host::ListFormFrame {
public:
    // The base constructor has already made both panes, so the tree and the grid can go in before
    // LoadFrame runs. Buttons are addressed by key only after LoadFrame, which receives them in
    // the setup.
    SampleFrame() {
        setObjectName(QStringLiteral("tbmSample"));
        tree = new KeyedTree(FraLeft());
        FraLeft()->layout()->addWidget(tree);
        grid = new DravikGrid(FraContainer());
        grid->setObjectName(QStringLiteral("SGrdSample"));
        FraContainer()->layout()->addWidget(grid);
        host::FrameSetup s;
        s.caption = QStringLiteral("考勤期间");
        auto std = [](const char* k) { return ButtonDef::standard(QString::fromLatin1(k)); };
        auto sep = [](const char* k) { return ButtonDef::separatorKey(QString::fromLatin1(k)); };
        // Sixteen entries: five separators and eleven buttons. The portal test counts eleven tag
        // calls, so another button here changes that number and another separator does not.
        s.buttons = {std("Print"),  std("Preview").withToolTip(QStringLiteral("打印预览Ctrl+R")),
                     sep("BtnSep1"), std("Add"),    std("Modify"), std("Delete"), sep("BtnSep2"), std("Save"),
                     std("Cancel"),  sep("BtnSep3"), std("Seal"),   std("UnSeal"), sep("BtnSep4"), std("Refresh"),
                     sep("BtnSep5"), std("Help")};
        // Ten of the eleven buttons start disabled and Help is left out. Add is switched on again
        // after loading, so the enabled keys of a fresh frame are Add and Help.
        s.disabledButtons = {"Add", "Modify", "Delete", "Print", "Preview", "Save", "Cancel", "Refresh", "Seal", "UnSeal"};
        s.unloadRights = kRights;
        // With this set, closing asks about saving while IntOpt is 1 or 2, as the tests set it. A
        // frame whose IntOpt was never touched closes without the question.
        s.askSaveOnUnload = true;
        s.enterToKeyMap = false;
        LoadFrame(s);
        tree->setImageList(ImgManage());
        tree->AddNode(QString(), QStringLiteral("r"), QStringLiteral("考勤年度"));
        tree->AddNode(QStringLiteral("r"), QStringLiteral("r2026"), QStringLiteral("2026考勤年"));
        tree->AssignStandardImages();
        tree->expandAll();
        grid->setCols(5);
        grid->setTextMatrix(0, 0, QStringLiteral("考勤期间"));
        grid->setTextMatrix(0, 1, QStringLiteral("起始日期"));
        grid->AddItem(QStringLiteral("1\t2026-01-01\t2026-01-31\t未封存"));
        TbrMain()->setButtonEnabled(QStringLiteral("Add"), true);
        // The portal control copies button states only on a refresh. Without this call Add,
        // enabled just above, would still be off in the mirror.
        RefreshEnable();
    }
    QStringList commands;
    // What SaveOnUnload answers. False plays a save that fails, after which the frame has to stay
    // open.
    bool saveResult = true;
    int saves = 0;
    KeyedTree* tree;
    DravikGrid* grid;

protected:
    // The key arrives in the spelling of the setup: a portal click on "add" is recorded as "Add".
    void DoToolbarCommand(const QString& key) override { commands << key; }
    // Runs only when the save question is answered with Yes, so the counter tells a failed save
    // from one that was never tried.
    bool SaveOnUnload() override {
        ++saves;
        return saveResult;
    }
};

// A frame with a drop-down button, recording the commands and menu items that reach it.
class MenuFrame : public host::ListFormFrame {
public:
    MenuFrame() {
        host::FrameSetup s;
        s.caption = QStringLiteral("月结果汇总");
        // This button does not come from the standard set, so its caption, portal group and portal
        // key are given by hand. The portal key, not the button key, is what ends up in the tag.
        ButtonDef collect;
        collect.key = QStringLiteral("Collect");
        collect.caption = QStringLiteral("汇总");
        collect.portalGroup = QStringLiteral("IDEAL");
        collect.portalKey = QStringLiteral("account");
        // Each pair is an item key followed by its caption. The key is what ButtonMenuClick
        // receives.
        collect.menu = {{QStringLiteral("Count"), QStringLiteral("汇总")}, {QStringLiteral("Query"), QStringLiteral("临时汇总")}};
        s.buttons = {collect, ButtonDef::standard(QStringLiteral("Help"))};
        LoadFrame(s);
    }
    QStringList ran;

protected:
    void DoToolbarCommand(const QString& key) override { ran << key; }
    // Button and item are joined with a slash, so "Collect/Query" cannot be mistaken for the plain
    // command "Collect".
    void ButtonMenuClick(const QString& key, const QString& item) override { ran << key + '/' + item; }
};

// Plays the host for toolbar tags only. Each request is kept as key|group|kind, and the answer is
// the key behind a fixed prefix, so a test can see both what was asked and that the answer reached
// the button.
class FakeBusiness : public host::IBusiness {
public:
    QObject* CreateFormEnv(const QString&, QWidget*&) override { return nullptr; }
    void ShowForm(QWidget*&, const QString&, const QString&, bool, bool, QObject*&) override {}
    QString CreatePortalToolbarTag(const QString& key, const QString& group, const QString& kind) override {
        calls << key + '|' + group + '|' + kind;
        return QStringLiteral("tag:") + key;
    }
    QStringList calls;
};

// Records the right calls and passes them on.
class RecordingLoginListFormFrame : public clsLogin {
public:
    // One entry per call, id and flag: "TM010501 0" is a right given back, "TM010501 -1" a right
    // asked for.
    QStringList calls;
    bool TaskCheck(const QString& id, int flag, int r) override {
        calls << QStringLiteral("%1 %2").arg(id).arg(flag);
        return clsLogin::TaskCheck(id, flag, r);
    }
};

} // namespace

class ListFormFrameTest : public KorvaFixture {
protected:
    // The key sender is installed through a free function and outlives the test body, while the
    // lambda of the focus test captures a local list by reference. It has to be emptied before
    // that dead list could be written to.
    void TearDown() override {
        host::setKeySender({});
        KorvaFixture::TearDown();
    }
    // True when another session could take the right now (and gives it back).
    bool freeForOthers(const QString& right) {
        // A fresh login is needed because the session that holds a right may take it again without
        // being refused.
        auto other = makeLogin();
        if (!other->TaskCheck(right, -1))
            return false;
        // Flag 0 hands the right back at once, so asking does not change what the next check sees.
        other->TaskCheck(right, 0);
        return true;
    }
    // Gives the recorder the same account, user and connection as the normal login and puts it
    // into the shared state. Call it before taking rights or building a frame, or those calls go
    // past the recorder.
    void useRecordingLogin() {
        m_rec.setAccountId(m_login->AccountId());
        m_rec.setUserId(m_login->UserId());
        m_rec.setConnectionString(m_login->ConnectionString());
        host::state().login = &m_rec;
    }
    RecordingLoginListFormFrame m_rec;
};

TEST_F(ListFormFrameTest, PortalTagsOnlyWithABusinessObject) {
    {
        SampleFrame frame;
        EXPECT_EQ(frame.CTBCtrl1()->BusinessObject(), nullptr);
        EXPECT_TRUE(frame.TbrMain()->Tag("Print").isEmpty());
        // Without a business object only the toolbar style hands the buttons over.
        EXPECT_EQ(frame.CTBCtrl1()->setToolbarCalls(), 1);
    }
    FakeBusiness business;
    // Set before the frame is built, since the tags are fetched while it loads.
    host::state().business = &business;
    SampleFrame frame;
    EXPECT_EQ(frame.CTBCtrl1()->BusinessObject(), &business);
    // Portal keys are names of their own: Preview asks for "print preview" and UnSeal for
    // "unlock", so a tag cannot be derived from the button key.
    EXPECT_EQ(frame.TbrMain()->Tag("Preview"), "tag:print preview");
    EXPECT_EQ(frame.TbrMain()->Tag("UnSeal"), "tag:unlock");
    // One request for each of the eleven buttons and none for the five separators.
    EXPECT_EQ(business.calls.size(), 11);
    EXPECT_EQ(business.calls.first(), "print|ifile|PortalToolbar");
    EXPECT_EQ(business.calls.last(), "help|iAssistant|PortalToolbar");
    // One hand-over more than without a business object: the tagged buttons once, the toolbar
    // style once.
    EXPECT_EQ(frame.CTBCtrl1()->setToolbarCalls(), 2);
    // The business object is a local of this test, so the shared state must drop the pointer
    // before it goes out of scope.
    host::state().business = nullptr;
}

TEST_F(ListFormFrameTest, ToolbarStylesShareTheTop) {
    host::state().ToolbarStyle = 1;
    {
        SampleFrame frame;
        EXPECT_TRUE(frame.TbrMain()->isHidden());
        EXPECT_FALSE(frame.CTBCtrl1()->isHidden());
        EXPECT_TRUE(frame.fraSeperator()->isHidden());
        EXPECT_EQ(frame.CTBCtrl1()->displayStyle(), 1);
        // The hidden toolbar stays the source of buttons and states; the portal control shows a
        // copy of it.
        EXPECT_EQ(frame.CTBCtrl1()->mirroredKeys(), frame.TbrMain()->ButtonKeys());
        // The mirror shows what was enabled at the last refresh only.
        EXPECT_TRUE(frame.CTBCtrl1()->isMirroredEnabled("Add"));
        frame.TbrMain()->setButtonEnabled("Save", true);
        EXPECT_FALSE(frame.CTBCtrl1()->isMirroredEnabled("Save"));
        frame.RefreshEnable();
        EXPECT_TRUE(frame.CTBCtrl1()->isMirroredEnabled("Save"));
    }
    host::state().ToolbarStyle = 2;
    SampleFrame frame;
    EXPECT_FALSE(frame.TbrMain()->isHidden());
    EXPECT_TRUE(frame.CTBCtrl1()->isHidden());
    EXPECT_FALSE(frame.fraSeperator()->isHidden());
    EXPECT_EQ(frame.CTBCtrl1()->displayStyle(), 2);
    EXPECT_EQ(frame.LblTitle()->text(), "考勤期间");
    EXPECT_EQ(frame.windowTitle(), "考勤期间");
    EXPECT_EQ(frame.TbrMain()->Button("Preview")->toolTip(), "打印预览Ctrl+R");
    EXPECT_EQ(frame.TbrMain()->Button("Delete")->toolTip(), "删除 Del");
    EXPECT_EQ(frame.TbrMain()->enabledKeys(), (QStringList{"Add", "Help"}));
}

TEST_F(ListFormFrameTest, PortalControlAlreadyInPortalStyleKeepsTheDesign) {
    host::state().ToolbarStyle = 1;
    SampleFrame frame;
    // From here the control reports the portal style by itself. The lines below then arrange the
    // opposite of what style 1 normally gives, so a second run of the styling could not go
    // unnoticed.
    frame.CTBCtrl1()->setReportedStyle(1);
    frame.TbrMain()->show();
    frame.CTBCtrl1()->hide();
    frame.PicTitle()->setFixedHeight(25);
    // Building the frame has already handed the buttons over, so the count is compared with its
    // value here and not with zero.
    const int calls = frame.CTBCtrl1()->setToolbarCalls();
    host::ApplyToolbarStyle(&frame);
    EXPECT_FALSE(frame.TbrMain()->isHidden());
    EXPECT_TRUE(frame.CTBCtrl1()->isHidden());
    EXPECT_EQ(frame.CTBCtrl1()->setToolbarCalls(), calls);
    EXPECT_EQ(frame.PicTitle()->height(), 25);
}

TEST_F(ListFormFrameTest, ClicksPortalClicksAndHotKeysReachTheCommandRoutine) {
    host::state().ToolbarStyle = 1;
    SampleFrame frame;
    EXPECT_TRUE(frame.TbrMain()->ClickButton("Add"));
    EXPECT_FALSE(frame.TbrMain()->ClickButton("Save")); // disabled
    EXPECT_TRUE(frame.CTBCtrl1()->ClickPortalButton("add"));
    // A mirror left enabled after the screen switched the button off runs nothing.
    frame.TbrMain()->setButtonEnabled("Add", false);
    // The signal is emitted directly, which goes past the mirror's own check. The frame still
    // looks at the toolbar, where Add is now off.
    emit frame.CTBCtrl1()->PortalButtonClick("Add");
    frame.TbrMain()->setButtonEnabled("Refresh", true);
    int code = 72;
    host::HandleFormKeyDown(frame, code, 2);
    EXPECT_EQ(code, 0);
    // One Add from the toolbar, one from the portal, then Refresh from the key. The click on Save
    // and the stale portal click left no entry.
    EXPECT_EQ(frame.commands, (QStringList{"Add", "Add", "Refresh"}));
}

TEST_F(ListFormFrameTest, UnloadWhileEditingAsksAndKeepsOrGivesBackTheRights) {
    useRecordingLogin();
    for (const QString& r : kRights)
        ASSERT_TRUE(host::CheckRight(r, -1));
    SampleFrame frame;
    frame.show();
    frame.IntOpt = 1;
    // Drops the six takes made above, so the list holds only what closing does.
    m_rec.calls.clear();

    // Yes with a failing save, then Cancel: the screen stays with everything it holds.
    m_msg.queueAnswer(MsgYes);
    m_msg.queueAnswer(MsgCancel);
    // Round one answers Yes: the save runs, fails, and the count becomes 1. Round two answers
    // Cancel: no save is tried, so the count is still 1.
    for (int expectedSaves : {1, 1}) {
        int cancel = 0, mode = 0;
        frame.saveResult = false;
        frame.ExitForm(cancel, mode);
        EXPECT_EQ(cancel, 1);
        EXPECT_EQ(mode, 1);
        EXPECT_EQ(frame.saves, expectedSaves);
        EXPECT_TRUE(frame.isVisible());
        EXPECT_EQ(frame.IntOpt, 1);
    }
    EXPECT_EQ(m_msg.prompts(), (QStringList{"是否保存对当前单据的编辑？", "是否保存对当前单据的编辑？"}));
    EXPECT_EQ(m_msg.shown().front().buttons, 35);
    EXPECT_EQ(m_msg.shown().front().title, "考勤休假管理");
    EXPECT_TRUE(m_rec.calls.isEmpty());
    for (const QString& r : kRights)
        EXPECT_FALSE(freeForOthers(r)) << r.toStdString();

    // No: every right given back, in order, and the portal lets go of the business object.
    m_msg.queueAnswer(MsgNo);
    // Both values start out different from the expected result or from the round before, so a
    // passing check on cancel means that ExitForm wrote it.
    int cancel = 1, mode = 0;
    frame.ExitForm(cancel, mode);
    EXPECT_EQ(cancel, 0);
    EXPECT_FALSE(frame.isVisible());
    QStringList released;
    for (const QString& r : kRights)
        released << r + " 0";
    EXPECT_EQ(m_rec.calls, released);
    for (const QString& r : kRights)
        EXPECT_TRUE(freeForOthers(r)) << r.toStdString();
    EXPECT_EQ(frame.CTBCtrl1()->BusinessObject(), nullptr);
}

TEST_F(ListFormFrameTest, YesWithASuccessfulSaveAndBrowsingCloseWithoutKeepingRights) {
    useRecordingLogin();
    {
        SampleFrame frame;
        frame.IntOpt = 2;
        m_msg.queueAnswer(MsgYes);
        EXPECT_TRUE(frame.close());
        EXPECT_EQ(frame.saves, 1);
        EXPECT_EQ(frame.unloadMode(), 0); // the window's own close
    }
    SampleFrame frame;
    EXPECT_TRUE(frame.close()); // browsing: no question
    EXPECT_EQ(m_msg.shown().size(), 1u);
    // Two closes with six rights each make twelve calls. The rights are given back although no
    // step of this test took them.
    EXPECT_EQ(m_rec.calls.size(), 2 * kRights.size());
}

TEST_F(ListFormFrameTest, CtrlF4ClosesThroughExitFormAndF4AloneDoesNothing) {
    host::state().ToolbarStyle = 2;
    QList<int> sent;
    host::setKeySender([&](host::IKeyMapForm&, int k) { sent << k; });
    SampleFrame frame;
    frame.show();
    frame.activateWindow();
    // Focus and key events need an active window, so the test stops here if the platform does not
    // grant one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.grid->setFocus();
    ASSERT_TRUE(frame.grid->hasFocus());

    // Enter stays with the control on this screen; on others it becomes a Tab.
    QTest::keyClick(frame.grid, Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty());
    QTest::keyClick(frame.grid, Qt::Key_F4);
    EXPECT_TRUE(frame.isVisible());
    // A hot key typed into the grid presses the button.
    QTest::keyClick(frame.grid, Qt::Key_F5);
    EXPECT_EQ(frame.commands, QStringList{"Add"});
    // Shift alone sets the range flag until a key is released.
    QTest::keyPress(frame.grid, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(frame.ShiftFlag());
    QTest::keyRelease(frame.grid, Qt::Key_Shift);
    EXPECT_FALSE(frame.ShiftFlag());

    QTest::keyClick(frame.grid, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(frame.unloadResult(), 0);
    // Mode 1 marks the way through ExitForm; the window's own close leaves 0.
    EXPECT_EQ(frame.unloadMode(), 1);
}

TEST_F(ListFormFrameTest, ClassicBuildShowsImagesAndAnExitButtonWithoutPortalTags) {
    setEdition(Edition::Classic);
    FakeBusiness business;
    host::state().business = &business;
    host::state().ToolbarStyle = 2;
    useRecordingLogin();
    SampleFrame frame;
    EXPECT_TRUE(business.calls.isEmpty());
    EXPECT_EQ(frame.CTBCtrl1()->BusinessObject(), nullptr);
    // The sample frame never declares Exit; the frame adds it behind the declared buttons in this
    // edition.
    EXPECT_EQ(frame.TbrMain()->ButtonKeys().last(), "Exit");
    EXPECT_EQ(frame.TbrMain()->Button("Exit")->toolTip(), "退出 Ctrl+F4");
    EXPECT_FALSE(frame.TbrMain()->Button("Print")->icon().isNull());
    // Only the toolbar style hands the buttons to the portal control.
    EXPECT_EQ(frame.CTBCtrl1()->setToolbarCalls(), 1);

    frame.IntOpt = 1;
    m_msg.queueAnswer(MsgNo);
    EXPECT_TRUE(frame.TbrMain()->ClickButton("Exit"));
    EXPECT_EQ(m_msg.lastPrompt(), "是否保存对当前档案的编辑？");
    EXPECT_EQ(m_rec.calls.size(), kRights.size());
    // Exit is handled by the frame itself, through the same question and release of rights, and
    // does not reach the command hook.
    EXPECT_TRUE(frame.commands.isEmpty());
    host::state().business = nullptr;
}

// A classic toolbar's pictures are all drawn at the toolbar's size: a picture the style has only
// small is drawn smaller than its neighbours.
TEST_F(ListFormFrameTest, ClassicToolbarPicturesFillTheToolbarSize) {
    KeyedToolbar bar;
    const QSize size = bar.iconSize();
    for (const char* key :
         {"Print",  "Preview", "Output",  "Add",        "Modify", "Delete", "Save",          "Cancel",
          "Seal",   "UnSeal",  "Refresh", "Count",      "Column", "Help",   "Exit",          "Years",
          "Backup", "Import",  "Collect", "BusReplace", "First",  "Next",   "an unknown key"}) {
        SCOPED_TRACE(key);
        // QIcon::actualSize may return less than was asked for but never more, so equality means a
        // large enough picture exists. The last key of the list belongs to no button and must get
        // a full-size picture as well.
        EXPECT_EQ(host::toolbarIcon(QString::fromLatin1(key)).actualSize(size), size);
    }
}

TEST_F(ListFormFrameTest, MinimumSizeAndPaneLimits) {
    SampleFrame frame;
    frame.resize(1200, 700);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // Integer division: 7000 / 15 is 466 and 4300 / 15 is 286.
    EXPECT_EQ(frame.minimumSize(), QSize(7000 / 15, 4300 / 15));
    frame.resize(100, 100);
    EXPECT_GE(frame.width(), 7000 / 15);
    EXPECT_GE(frame.height(), 4300 / 15);

    frame.resize(1200, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.FraLeft()->width(), 2800 / 15);
    // The new sizes must add up to the present total, or the splitter would spread the difference
    // over the panes and blur the result.
    const int total = frame.splitter()->sizes().at(0) + frame.splitter()->sizes().at(1);
    frame.splitter()->setSizes({20, total - 20});
    // The 20 asked for is below the limit and is raised to 2800 / 15, which is 186; the 600 tried
    // next is above it and stays.
    EXPECT_EQ(frame.splitter()->sizes().first(), 2800 / 15);
    frame.splitter()->setSizes({600, total - 600});
    EXPECT_EQ(frame.splitter()->sizes().first(), 600);
}

TEST_F(ListFormFrameTest, SharedLeftPaneFollowsTheWindowAndAFixedSplitterDoesNotMove) {
    // As the classic rest-day screen: two fifths of the inner width less 200, never below 200.
    class SharedFrame : public SampleFrame {
    public:
        SharedFrame() {
            host::PaneRules r;
            // Written with 2.0 because 2 / 5 in integers would be 0.
            r.leftShare = 2.0 / 5;
            r.leftWidth = r.leftMin = 200;
            r.splitterMovable = false;
            // The base constructor has already loaded the frame, so these rules replace the ones
            // in force since then.
            applyPaneRules(r);
        }
    };
    SharedFrame frame;
    frame.resize(1000, 600);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // 200 / 15 is 13, so a width of 1000 gives 987 * 2 / 5 = 394, and 700 gives 274. One pixel
    // either way is left for rounding.
    EXPECT_NEAR(frame.FraLeft()->width(), (1000 - 200 / 15) * 2 / 5, 1);
    frame.resize(700, 600);
    QCoreApplication::processEvents();
    EXPECT_NEAR(frame.FraLeft()->width(), (700 - 200 / 15) * 2 / 5, 1);
    EXPECT_FALSE(frame.PicSeperator()->isEnabled());
}

TEST_F(ListFormFrameTest, ScreenshotRendersOffscreen) {
    host::state().ToolbarStyle = 2;
    SampleFrame frame;
    frame.resize(900, 560);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QImage shot = frame.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The grab is in device pixels and the frame size in logical ones: at a ratio of 2, 900 by 560
    // becomes 1800 by 1120.
    EXPECT_EQ(shot.size(), frame.size() * shot.devicePixelRatio());
    // The white title band sits under the toolbar.
    const QPoint band = frame.PicTitle()->geometry().center();
    EXPECT_EQ(shot.pixelColor(band.x() / 4, band.y()), QColor(Qt::white));
    // Without the variable the picture goes to the fixture's settings directory. A directory named
    // by it must exist, since QImage::save does not create one.
    const QString dir = qEnvironmentVariable("KORVA_SCREENSHOT_DIR", m_settingsDir.path());
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/list-form-frame.png")));
}

TEST_F(ListFormFrameTest, DropDownItemsReachTheirCommandFromToolbarAndPortal) {
    FakeBusiness business;
    host::state().business = &business;
    MenuFrame frame;
    EXPECT_EQ(frame.TbrMain()->ButtonMenuKeys("Collect"), (QStringList{"Count", "Query"}));
    EXPECT_EQ(frame.TbrMain()->Tag("Collect"), "tag:account");
    EXPECT_TRUE(frame.TbrMain()->ClickButton("Collect")); // the button itself is a command like any
    // Keys are matched without regard to case, yet the hook gets the declared spelling,
    // "Collect/Query".
    EXPECT_TRUE(frame.TbrMain()->ClickButtonMenu("collect", "QUERY"));
    frame.TbrMain()->setButtonMenuEnabled("Collect", "Count", false);
    EXPECT_FALSE(frame.TbrMain()->ClickButtonMenu("Collect", "Count"));

    // The portal shows the items as of the last refresh, and a stale item runs nothing.
    EXPECT_TRUE(frame.CTBCtrl1()->isMirroredItemEnabled("Collect", "Count"));
    emit frame.CTBCtrl1()->PortalButtonMenuClick("Collect", "Count");
    frame.RefreshEnable();
    EXPECT_FALSE(frame.CTBCtrl1()->isMirroredItemEnabled("Collect", "Count"));
    EXPECT_FALSE(frame.CTBCtrl1()->ClickPortalButtonMenu("Collect", "Count"));
    EXPECT_TRUE(frame.CTBCtrl1()->ClickPortalButtonMenu("Collect", "Query"));
    // A disabled button takes its items with it.
    frame.TbrMain()->setButtonEnabled("Collect", false);
    EXPECT_FALSE(frame.TbrMain()->ClickButtonMenu("Collect", "Query"));
    // The button, the item from the toolbar and the item from the portal. The disabled item, the
    // stale portal item and the item of the disabled button added nothing.
    EXPECT_EQ(frame.ran, (QStringList{"Collect", "Collect/Query", "Collect/Query"}));
    host::state().business = nullptr;
}
