/*
 * Tests the classic desktop: the menu document built from an operator's rights, the tree that
 * shows it and raises commands, the docking of the menu panel, the appearance settings and the
 * flow window. The tbmLinkDesktop functions share the registered windows, the menu document and
 * the hidden flag, so a test registers its windows first, then builds the menu and docks the
 * panel. Positions and sizes passed to them are in units of 15 to a pixel, while widgets are
 * checked in pixels.
 */
#include "classic/FlowChart.h"
#include "classic/TreeMenu.h"
#include "classic/clsMenuBuilder.h"
#include "classic/frmFloat.h"
#include "classic/frmFlow.h"
#include "classic/tbmLinkDesktop.h"
#include "host/LibraryState.h"
#include "platform/services/Settings.h"
#include "support/KorvaFixture.h"
#include <QDockWidget>
#include <QMainWindow>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QLabel>
#include <QTest>

using namespace korva;
using namespace korva::classic;
using korva::test::KorvaFixture;
namespace desk = korva::classic::tbmLinkDesktop;

namespace {

// A main window as the classic start-up makes it: the tree on a panel in a dock; it notes the
// late-bound calls it receives.
class FakeMainWindow : public QMainWindow {
    Q_OBJECT
public:
    FakeMainWindow() {
        setCentralWidget(new QWidget);
        dock = new QDockWidget(this);
        panel = new QWidget;
        panel->setObjectName(QStringLiteral("Picture2"));
        auto* v = new QVBoxLayout(panel);
        // Without margins the tree fills the panel, so the panel's size is the tree's size.
        v->setContentsMargins(0, 0, 0, 0);
        menu = new TreeMenu(panel);
        v->addWidget(menu);
        dock->setWidget(panel);
        addDockWidget(Qt::LeftDockWidgetArea, dock);
        resize(1280, 800);
    }
    // These methods are called by name at run time. A changed name or parameter type still
    // compiles, but the call no longer arrives.
    Q_INVOKABLE void SetMenuState(bool enabled) { menuStates << enabled; }
    Q_INVOKABLE void m_oMenu_OnCommand(const QString& id, const QString& name, const QString& auth,
                                       const QString& cmd) {
        // Empty parts keep their separators, so a command without its last two values ends in
        // "||".
        commands << id + QLatin1Char('|') + name + QLatin1Char('|') + auth + QLatin1Char('|') + cmd;
    }
    Q_INVOKABLE QWidget* ActiveTaskWindow() { return active; }

    // Plain pointers: the Qt parents own these widgets. Docking changes the panel's parent, so the
    // window that holds it last is the one that deletes it.
    QDockWidget* dock;
    QWidget* panel;
    TreeMenu* menu;
    QList<bool> menuStates;
    QStringList commands;
    // Null means that no task window is active; a test sets it to steer where the panel is docked.
    QWidget* active = nullptr;
};

class ClassicDesktopTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // The desktop state outlives a test, so it is cleared on both sides of each one.
        desk::Reset();
    }
    void TearDown() override {
        // The windows a test registered are its locals and are already destroyed here, so the
        // pointers to them must be dropped.
        desk::Reset();
        KorvaFixture::TearDown();
    }
    // Flattens the groups into one list in document order, which lets it be compared with the
    // tree's CommandIds.
    QStringList menuIds(const QDomDocument& doc) {
        QStringList ids;
        for (const MenuDocumentGroup& g : ReadMenuDocument(doc))
            for (const MenuDocumentItem& i : g.items)
                ids << i.menuId;
        return ids;
    }
};

TEST_F(ClassicDesktopTest, BuilderOffersTheOperatorsCommandsWithoutThePortalOnlyOne) {
    clsMenuBuilder builder(host::state().login);
    const QDomDocument all = builder.GetMenu(true, "TM", m_accountId, "2026", "demo", "");
    const QStringList ids = menuIds(all);
    EXPECT_EQ(ids.size(), 21);
    EXPECT_FALSE(ids.contains("TM0112"));
    EXPECT_EQ(ids.first(), "TM0101");
    EXPECT_EQ(ReadMenuDocument(all).size(), 3);

    // A clerk granted two commands sees those two, in their groups only.
    db().exec("UPDATE qvsystem.UA_User SET bAdmin = 0 WHERE cUser_Id = 'demo'");
    // TM010301 is a right below the command TM0103, and holding it is enough to be offered that
    // command. TM0302 is granted under its own id.
    for (const char* right : {"TM010301", "TM0302"})
        db().exec("INSERT INTO qvsystem.ua_holdauth (cAcc_Id, cUser_Id, cAuth_Id) VALUES (?, 'demo', ?)",
                  {m_accountId, QString::fromLatin1(right)});
    const QDomDocument some = builder.GetMenu(true, "TM", m_accountId, "2026", "demo", "");
    EXPECT_EQ(menuIds(some), QStringList({"TM0103", "TM0302"}));
    // The third group has no command left and is dropped instead of staying empty.
    ASSERT_EQ(ReadMenuDocument(some).size(), 2);
    EXPECT_EQ(ReadMenuDocument(some)[1].caption, "统计分析");

    EXPECT_TRUE(builder.GetMenu(true, "GL", m_accountId, "2026", "demo", "").isNull());
}

TEST_F(ClassicDesktopTest, TheTreeRaisesTheActivatedCommand) {
    FakeMainWindow main;
    desk::SetMainWindow(&main);
    ASSERT_TRUE(desk::BuildMainMenu(main.menu));
    EXPECT_EQ(main.menu->SubSys(), "TM");
    EXPECT_EQ(main.menu->CommandIds().size(), 21);
    EXPECT_EQ(desk::MenuControl(), main.menu);
    EXPECT_EQ(desk::MenuPanel(), main.panel);
    EXPECT_EQ(menuIds(desk::MenuDocument()), main.menu->CommandIds());
    // 2640 units at 15 to a pixel are 176 pixels.
    EXPECT_EQ(desk::DockedPanelWidth(), 2640);

    QSignalSpy spy(main.menu, &TreeMenu::OnCommand);
    main.menu->setFocus();
    // The key is sent to the tree, so both the focus and the current item must be set before it.
    main.menu->setCurrentItem(main.menu->FindCommand("TM0204"));
    QTest::keyClick(main.menu, Qt::Key_Return);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toString(), "TM0204");
    EXPECT_EQ(spy[0][1].toString(), "日结果计算");
    // A group is no command.
    main.menu->setCurrentItem(main.menu->topLevelItem(0));
    QTest::keyClick(main.menu, Qt::Key_Return);
    EXPECT_EQ(spy.size(), 1);
}

TEST_F(ClassicDesktopTest, ABuilderWithoutMenuLeavesTheTreeEmptyAndStillSizesThePanel) {
    FakeMainWindow main;
    desk::SetMainWindow(&main);
    // Fills the tree first, so that the later empty tree shows that the old entries were removed.
    ASSERT_TRUE(desk::BuildMainMenu(main.menu));
    // A width other than 176, so that the resizing can be seen.
    main.panel->resize(400, 300);
    const QDomDocument none =
        desk::BuildMainMenu(true, "XX", m_accountId, "2026", "demo", 2, main.menu, main.panel, "");
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(desk::MenuDocument().isNull());
    EXPECT_EQ(main.menu->topLevelItemCount(), 0);
    EXPECT_EQ(main.panel->width(), 2640 / 15);
}

TEST_F(ClassicDesktopTest, ThePanelFollowsTheMainWindowsStateAndTheCommandWindowFlag) {
    FakeMainWindow main;
    main.show();
    desk::SetMainWindow(&main);
    ASSERT_TRUE(desk::BuildMainMenu(main.menu));
    frmFloat floating;
    desk::SetFloatWindow(&floating);

    // Not maximised: the panel stays on the main window, the floating window hidden.
    desk::DockMenuPanel(0, false);
    EXPECT_EQ(main.panel->parentWidget(), main.dock);
    EXPECT_FALSE(floating.isVisible());
    EXPECT_FALSE(main.menu->IsButtonShown(2));
    EXPECT_EQ(main.menuStates.last(), false);

    // Maximised and shown: into the floating window, which takes the inner height.
    main.showMaximized();
    // Maximising takes effect through events, so they are processed before the state is asserted.
    QCoreApplication::processEvents();
    ASSERT_TRUE(main.isMaximized());
    desk::DockMenuPanel(0, false);
    EXPECT_EQ(main.panel->parentWidget(), &floating);
    EXPECT_TRUE(floating.isVisible());
    // The floating window is a window of its own, so its position is compared in screen
    // coordinates and its height with the central widget, not with the whole main window.
    EXPECT_EQ(floating.height(), main.centralWidget()->height());
    EXPECT_EQ(floating.y(), main.centralWidget()->mapToGlobal(QPoint(0, 0)).y());
    // Button 2 appears while the panel floats; in the dock and in the flow window it is hidden.
    EXPECT_TRUE(main.menu->IsButtonShown(2));
    EXPECT_EQ(main.menuStates.last(), true);

    // Hidden by the menu item: back on the main window, whoever is active.
    desk::SetCommandWindowHidden(true);
    EXPECT_TRUE(desk::IsCommandWindowHidden());
    EXPECT_EQ(main.panel->parentWidget(), main.dock);
    EXPECT_FALSE(floating.isVisible());
}

TEST_F(ClassicDesktopTest, IntoTheFlowWindowThePanelStandsUnderTheTitle) {
    FakeMainWindow main;
    main.show();
    desk::SetMainWindow(&main);
    ASSERT_TRUE(desk::BuildMainMenu(main.menu));
    frmFlow flow;
    desk::SetFlowWindow(&flow);
    main.panel->resize(176, 300);

    // 64 * 15 = 960 units put the top at pixel 64, below the title; the panel gets the inner
    // height that is left.
    desk::DockMenuPanel(64 * 15, true);
    EXPECT_EQ(main.panel->parentWidget(), &flow);
    EXPECT_EQ(main.panel->y(), 64);
    EXPECT_EQ(main.panel->height(), main.centralWidget()->height() - 64);
    EXPECT_FALSE(main.menu->IsButtonShown(2));

    // A top beyond the inner height: the panel keeps its height.
    main.panel->resize(176, 123);
    // The top lies 10 pixels below the inner height, so the remaining height would be -10. The
    // panel then keeps the 123 set just before.
    desk::DockMenuPanel((main.centralWidget()->height() + 10) * 15, true);
    EXPECT_EQ(main.panel->height(), 123);

    // The menu item while the flow window is the active task window docks it there again.
    main.active = &flow;
    desk::SetCommandWindowHidden(false);
    EXPECT_EQ(main.panel->parentWidget(), &flow);
    // The title height comes in the same units as the top, hence the division by 15.
    EXPECT_EQ(main.panel->y(), qRound(flow.GetTitleHeight() / 15));
}

TEST_F(ClassicDesktopTest, AppearanceValuesFallBackToTheirDefaults) {
    const QString key = QString::fromLatin1(desk::AppearanceKey);
    // Written values stay for the following steps, and CurrentAppearance shows them only after
    // another LoadAppearance.
    auto set = [&](const char* name, const QString& v) {
        platform::Settings::writeMachineValue(key, name, v);
    };

    desk::LoadAppearance();
    desk::Appearance a = desk::CurrentAppearance();
    EXPECT_FALSE(a.userDefined);
    EXPECT_EQ(a.picturePath, "");
    // 16777215 is 0xFFFFFF, white.
    EXPECT_EQ(a.backColor, 16777215);
    EXPECT_EQ(a.text, "OrvanERP-ZN V5.52");
    EXPECT_EQ(a.fontName, "宋体");
    EXPECT_EQ(a.fontColor, 0);
    EXPECT_EQ(a.fontSize, 16);
    EXPECT_EQ(a.style, 1);

    // The word true counts in these spellings; other usual signs for yes do not.
    struct Case {
        const char* userDefine;
        bool on;
    } cases[] = {{"true", true}, {"True", true}, {"TRUE", true}, {"1", false}, {"yes", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userDefine);
        set("Other User Define", c.userDefine);
        desk::LoadAppearance();
        EXPECT_EQ(desk::CurrentAppearance().userDefined, c.on);
    }

    set("Style", "two");
    set("Other Text FontSize", "big");
    set("Other Text Content", "");
    set("Other Picture Backcolor", "255");
    set("Other Text FontName", QString(128, QLatin1Char('x'))); // needs 129 bytes with its NUL
    desk::LoadAppearance();
    a = desk::CurrentAppearance();
    // Text that is no number gives the default instead of 0, and an empty content counts as not
    // set.
    EXPECT_EQ(a.style, 1);
    EXPECT_EQ(a.fontSize, 16);
    EXPECT_EQ(a.text, "OrvanERP-ZN V5.52");
    EXPECT_EQ(a.backColor, 255);
    // The red part is in the lowest byte, so 255 is pure red and not blue.
    EXPECT_EQ(desk::ColorFromLong(a.backColor), QColor(255, 0, 0));
    // A value that does not fit is dropped whole, not cut. With 127 characters and the NUL it
    // takes 128 bytes and is read.
    EXPECT_EQ(a.fontName, "宋体");
    set("Other Text FontName", QString(127, QLatin1Char('x')));
    EXPECT_EQ(desk::ReadAppearanceValue(key, "Other Text FontName").size(), 127);
    EXPECT_EQ(desk::ReadAppearanceValue("SOFTWARE\\Nowhere", "Style"), "");
}

// Tabs separate the verb and its two arguments, and the comma splits off the extra part: "TM0204",
// tab, name, tab, "x,more" gives arg2 "x" and extra "more". Missing parts come out empty.
TEST_F(ClassicDesktopTest, ParseLinkCommandSplitsVerbArgumentsAndExtra) {
    struct Case {
        const char* text;
        LinkCommand expected;
    } cases[] = {
        {"QueryState", {"QueryState", "", "", ""}},
        {"TM0204\t日结果计算", {"TM0204", "日结果计算", "", ""}},
        {"TM0204\t日结果计算\tx,more", {"TM0204", "日结果计算", "x", "more"}},
        {"SaveMe,", {"SaveMe", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const LinkCommand got = ParseLinkCommand(QString::fromUtf8(c.text));
        EXPECT_EQ(got.verb, c.expected.verb);
        EXPECT_EQ(got.arg1, c.expected.arg1);
        EXPECT_EQ(got.arg2, c.expected.arg2);
        EXPECT_EQ(got.extra, c.expected.extra);
    }
}

TEST_F(ClassicDesktopTest, FlowVerbsSaveReloadOrRunTheCommand) {
    FakeMainWindow main;
    desk::SetMainWindow(&main);
    ASSERT_TRUE(desk::BuildMainMenu(main.menu));
    frmFlow flow;
    desk::SetFlowWindow(&flow);
    flow.LoadChart("TM", "demo", "conn", desk::MenuDocument(), m_accountId);
    EXPECT_EQ(flow.oFlowChart->Boxes(), main.menu->CommandIds());
    EXPECT_EQ(flow.oFlowChart->LoadCount(), 1);

    // QueryState is accepted without an effect: nothing is saved and no command reaches the main
    // window.
    EXPECT_TRUE(flow.LinkExecute("QueryState"));
    EXPECT_EQ(flow.oFlowChart->SaveCount(), 0);
    EXPECT_TRUE(main.commands.isEmpty());

    EXPECT_TRUE(flow.LinkExecute("SaveMe"));
    // SaveMe stores under the three values given to LoadChart, so the chart has to be loaded
    // first.
    EXPECT_EQ(flow.oFlowChart->LastSaved(), "TM|demo|conn");
    // Cancelling means loading the stored chart again, hence the second load.
    EXPECT_TRUE(flow.LinkExecute("CancelMe"));
    EXPECT_EQ(flow.oFlowChart->LoadCount(), 2);

    // Text with a verb other than the special ones runs as a command on the main window, and the
    // part after the comma is not passed on. A click on a box takes the same way and supplies the
    // name itself.
    EXPECT_TRUE(flow.LinkExecute(QStringLiteral("TM0204\t日结果计算,ignored")));
    ASSERT_TRUE(flow.oFlowChart->ClickBox("TM0101"));
    EXPECT_EQ(main.commands, QStringList({"TM0204|日结果计算||", "TM0101|考勤类别维护||"}));
}

TEST_F(ClassicDesktopTest, FlowTitleTakesTheScreensPictureAndTheChartTheRest) {
    // From a width of 1024 the large picture is used; the second argument becomes the end of the
    // key.
    EXPECT_EQ(frmFlow::TitlePictureKey(1024, 1), "Large1");
    EXPECT_EQ(frmFlow::TitlePictureKey(1023, 1), "Small1");
    frmFlow flow;
    desk::SetFlowWindow(&flow);
    flow.resize(800, 600);
    flow.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(flow.GetTitleHeight(), 64 * 15);
    // The chart takes what the title leaves: 600 - 64 = 536 pixels.
    EXPECT_EQ(flow.oFlowChart->geometry(), QRect(0, 64, 800, 536));
    flow.resize(800, 40);
    QCoreApplication::processEvents();
    // 40 - 64 would be negative, so the height stops at 0.
    EXPECT_EQ(flow.oFlowChart->height(), 0);
    QTest::mouseClick(flow.imgTitle, Qt::LeftButton);
    EXPECT_EQ(flow.ReturnValue->text(), "ReloadMenu GL");
}

} // namespace

#include "ClassicDesktopTest.moc"
