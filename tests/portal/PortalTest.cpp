#include "host/HostComponents.h"
#include "platform/controls/IFindPos.h"
#include "platform/data/Connection.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ProgIdRegistry.h"
#include "platform/services/clsLogin.h"
#include "portal/DemoSetup.h"
#include "portal/KorvaLibrary.h"
#include "portal/PortalApp.h"
#include "portal/PortalWindow.h"
#include "support/Legibility.h"
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace korva;
using namespace korva::platform;
using namespace korva::portal;

// The portal as the clerk meets it: it loads the built library, logs in and runs commands.
class Portal : public ::testing::Test {
protected:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(QFile::exists(KorvaLibrary::defaultPath(false)))
            << KorvaLibrary::defaultPath(false).toStdString();
        // One registry serves the portal and the library it loads: the library's boxes land here.
        ProgIdRegistry::instance().add(QStringLiteral("ZNMsgBox.ZNMsgBox"),
                                       [this] { return std::make_unique<ForwardingMessageBox>(&m_msg); });
    }
    void TearDown() override {
        m_appPtr.reset(); // the session ends while its boxes still land here
        DialogService::clearHandler();
        ProgIdRegistry::instance().remove(QStringLiteral("ZNMsgBox.ZNMsgBox"));
    }
    PortalOptions demoOptions() const {
        PortalOptions o;
        o.demo = true;
        o.demoDir = m_dir.path();
        return o;
    }
    // The rights held in the demo account's system database.
    QStringList heldRights() const {
        Connection c;
        EXPECT_TRUE(c.open(m_app.login()->ConnectionString()));
        QStringList out;
        const Recordset rs = c.query("SELECT cAuth_Id FROM qvsystem.ua_task ORDER BY cAuth_Id");
        for (const QVariantList& row : rs.rows())
            out << row.value(0).toString();
        return out;
    }
    static QWidget* topLevel(const QString& name) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name)
                return w;
        return nullptr;
    }

    QTemporaryDir m_dir;
    ScriptedMessageBox m_msg;
    std::unique_ptr<PortalApp> m_appPtr = std::make_unique<PortalApp>();
    PortalApp& m_app = *m_appPtr;
};

TEST_F(Portal, DemoLoginRunsAMenuCommandIntoATab) {
    QString error;
    ASSERT_TRUE(m_app.start(demoOptions(), &error))
        << error.toStdString() << m_msg.lastPrompt().toStdString();
    EXPECT_EQ(m_app.login()->AccountId(), "999");
    EXPECT_EQ(m_app.login()->UserId(), "demo");
    // The names come from the system database: the unit heads department trees and print footers.
    EXPECT_EQ(m_app.login()->UserName(), QStringLiteral("演示操作员"));
    EXPECT_EQ(m_app.login()->AccountInfo(105), QStringLiteral("示例精密制造有限公司"));
    PortalWindow* w = m_app.window();
    w->show();

    // The menu tree: three groups with the module's commands.
    QTreeWidget* tree = w->menuTree();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("设置"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("日常业务"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("统计分析"));
    int commands = 0;
    QTreeWidgetItem* setPeriod = nullptr;
    for (int g = 0; g < 3; ++g)
        for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i, ++commands)
            if (tree->topLevelItem(g)->child(i)->data(0, Qt::UserRole) == "TM0105")
                setPeriod = tree->topLevelItem(g)->child(i);
    EXPECT_EQ(commands, 22);
    ASSERT_TRUE(setPeriod);
    EXPECT_EQ(setPeriod->text(0), QStringLiteral("考勤期间设置"));

    emit tree->itemActivated(setPeriod, 0);
    ASSERT_EQ(w->tabs()->count(), 1);
    QWidget* form = w->tabs()->currentWidget();
    EXPECT_EQ(form->objectName(), "tbmSetPeriod");
    EXPECT_FALSE(form->isWindow());
    EXPECT_FALSE(w->tabs()->tabText(0).isEmpty());
    EXPECT_EQ(heldRights(), QStringList{"TM010501"});

    // The list form's buttons stand in the portal's own toolbar, with the form's enabled state,
    // and a click there reaches the form: Refresh takes no right and changes nothing.
    QStringList texts;
    for (QAction* a : w->portalToolbar()->actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("增加"))) << texts.join(',').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("刷新")));
    EXPECT_FALSE(form->findChild<QToolBar*>("CTBCtrl1")->isVisible()); // not twice on screen
    for (QAction* a : w->portalToolbar()->actions()) {
        if (a->text() == QStringLiteral("保存")) {
            EXPECT_FALSE(a->isEnabled());
        }
        if (a->text() == QStringLiteral("刷新")) {
            ASSERT_TRUE(a->isEnabled());
            a->trigger();
        }
    }
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();

    // Again: the same form, no second tab.
    EXPECT_TRUE(w->runCommand("tm0105"));
    EXPECT_EQ(w->tabs()->count(), 1);
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();

    emit w->tabs()->tabCloseRequested(0);
    EXPECT_EQ(w->tabs()->count(), 0);
    EXPECT_TRUE(heldRights().isEmpty());
}

// At the portal's own size (1280x800) every date and code of the built list screens shows
// whole, in the grids and in the query boxes, once a node lists its rows.
TEST_F(Portal, ListScreensShowWholeDatesAndCodesAt1280x800) {
    QString error;
    ASSERT_TRUE(m_app.start(demoOptions(), &error))
        << error.toStdString() << m_msg.lastPrompt().toStdString();
    PortalWindow* w = m_app.window();
    w->resize(1280, 800);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    struct Screen {
        const char* command;
        const char* tree;
        bool firstChild; // the node clicked: the first child of the root, or the root
        const char* grid;
        int leastRows; // header row included
    } screens[] = {
        {"TM0102", "TvwRest", true, "SGrdRest", 3},      // the default type's rest days this month
        {"TM0105", "TvwPeriod", true, "SGrdPeriod", 13}, // the twelve periods of the year
        {"TM0107", "TvwDept", false, "SGrdPerson", 2},   // the company's persons
        {"TM0111", nullptr, false, "spgFields", 1},      // the formula list
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.command);
        ASSERT_TRUE(w->runCommand(QString::fromLatin1(s.command)));
        QWidget* form = w->tabs()->currentWidget();
        ASSERT_TRUE(form);
        if (s.tree) {
            auto* tree = form->findChild<QTreeWidget*>(QString::fromLatin1(s.tree));
            ASSERT_TRUE(tree);
            QTreeWidgetItem* node = s.firstChild ? tree->topLevelItem(0)->child(0) : tree->topLevelItem(0);
            ASSERT_TRUE(node);
            emit tree->itemClicked(node, 0);
        }
        QTest::qWait(50); // the layouts and the grids' own sizing run from the event loop
        auto* grid = form->findChild<QTableView*>(QString::fromLatin1(s.grid));
        ASSERT_TRUE(grid);
        EXPECT_GE(grid->model()->rowCount(), s.leastRows);
        QStringList cut;
        for (const QTableView* v : form->findChildren<QTableView*>())
            if (v->isVisible())
                cut << korva::test::cutCells(*v);
        cut << korva::test::cutDateBoxes(*form);
        EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
        EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
    }
}

TEST_F(Portal, StandaloneFormsAreTheirOwnWindows) {
    PortalOptions o = demoOptions();
    o.standalone = true;
    QString error;
    ASSERT_TRUE(m_app.start(o, &error)) << error.toStdString();
    EXPECT_EQ(m_app.facade()->Business(), nullptr);
    EXPECT_TRUE(m_app.window()->runCommand("TM0105"));
    EXPECT_EQ(m_app.window()->tabs()->count(), 0);
    QWidget* form = topLevel("tbmSetPeriod");
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    delete form;
    EXPECT_TRUE(heldRights().isEmpty());
}

TEST_F(Portal, StandInComponentOpensInsideThePortal) {
    QString error;
    ASSERT_TRUE(m_app.start(demoOptions(), &error)) << error.toStdString();
    EXPECT_TRUE(m_app.window()->runCommand("TM0304"));
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
    ASSERT_EQ(m_app.window()->tabs()->count(), 1);
    EXPECT_EQ(m_app.window()->tabs()->currentWidget()->objectName(), "Tavrenn.AnalysisManage");
    EXPECT_TRUE(heldRights().isEmpty()); // the component's right is given back at once
}

TEST_F(Portal, AFailingCommandIsToldInOurWordsAndThePortalGoesOn) {
    QString error;
    ASSERT_TRUE(m_app.start(demoOptions(), &error)) << error.toStdString();
    // The report component fails as a driver would, with a text of its own.
    ProgIdRegistry::instance().add(host::kMovellaProgId, []() -> std::unique_ptr<IComponent> {
        throw std::runtime_error("QSQLITE: database is locked near hr_tm_dayresult");
    });
    PortalWindow* w = m_app.window();
    EXPECT_FALSE(w->runCommand("TM0305"));
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown()[0].prompt, QStringLiteral("菜单命令[TM0305]执行失败"));
    EXPECT_EQ(m_msg.shown()[0].title, QStringLiteral("考勤休假管理"));
    EXPECT_TRUE(heldRights().isEmpty());
    // The host's own failure is already in the clerk's words: shown as it stands.
    m_msg.clear();
    ProgIdRegistry::instance().add(host::kMovellaProgId,
                                   []() -> std::unique_ptr<IComponent> { return nullptr; });
    EXPECT_FALSE(w->runCommand("TM0305"));
    ProgIdRegistry::instance().remove(host::kMovellaProgId);
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown()[0].prompt, QStringLiteral("无法创建部件[%1]").arg(host::kMovellaProgId));
    EXPECT_TRUE(heldRights().isEmpty());
    // The portal goes on: a normal entry still opens.
    m_msg.clear();
    EXPECT_TRUE(w->runCommand("TM0105"));
    EXPECT_EQ(w->tabs()->count(), 1);
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
}

// Switching between a screen with a toolbar and one without leaves the menu tree where it is,
// so the second click of a double-click lands on the entry of the first; Help on a portal
// without help pages says so.
TEST_F(Portal, TheMenuTreeStaysPutAndHelpAlwaysAnswers) {
    QString error;
    ASSERT_TRUE(m_app.start(demoOptions(), &error)) << error.toStdString();
    PortalWindow* w = m_app.window();
    w->resize(1280, 800);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    auto treeTop = [w] {
        QApplication::processEvents();
        return w->menuTree()->mapTo(w, QPoint(0, 0)).y();
    };
    const int empty = treeTop();
    ASSERT_TRUE(w->runCommand("TM0105")); // a list screen: its buttons fill the toolbar
    ASSERT_FALSE(w->portalToolbar()->actions().isEmpty());
    const int withButtons = treeTop();
    ASSERT_TRUE(w->runCommand("TM0304")); // a stand-in component: no buttons
    EXPECT_EQ(treeTop(), withButtons);
    w->tabs()->setCurrentIndex(0);
    EXPECT_EQ(treeTop(), withButtons);
    EXPECT_EQ(empty, withButtons);

    w->tabs()->setCurrentIndex(0);
    m_msg.clear();
    for (QAction* a : w->portalToolbar()->actions())
        if (a->text() == QStringLiteral("帮助"))
            a->trigger();
    ASSERT_EQ(m_msg.prompts().size(), 1);
    EXPECT_TRUE(m_msg.prompts()[0].contains(QStringLiteral("帮助"))) << m_msg.lastPrompt().toStdString();
}

TEST_F(Portal, LoginDialogAsksForWhatTheCommandLineLacks) {
    LoginValues demo;
    QString error;
    ASSERT_TRUE(setUpDemoAccount(m_dir.path(), &demo, &error)) << error.toStdString();

    // Cancelled: no session, no error.
    DialogService::setHandler([](QDialog&) { return int(QDialog::Rejected); });
    {
        PortalApp cancelled;
        EXPECT_FALSE(cancelled.start(PortalOptions{}, &error));
        EXPECT_TRUE(error.isEmpty());
    }

    int asked = 0;
    DialogService::setHandler([&](QDialog& d) {
        ++asked;
        EXPECT_EQ(d.findChild<QLineEdit*>("edtAccount")->text(), "999"); // what the command line gave
        d.findChild<QLineEdit*>("edtOperator")->setText("demo");
        d.findChild<QLineEdit*>("edtDatabase")->setText(m_dir.filePath("account_999.db"));
        return int(QDialog::Accepted);
    });
    PortalOptions o;
    o.login.accountId = "999";
    ASSERT_TRUE(m_app.start(o, &error)) << error.toStdString() << m_msg.lastPrompt().toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_app.login()->UserId(), "demo");
    EXPECT_EQ(m_app.login()->ConnectionString(), demo.database);
}

TEST_F(Portal, ToolbarShowsTheCurrentFormsButtonsAndRecordsTags) {
    QString error;
    ASSERT_TRUE(m_app.start(demoOptions(), &error)) << error.toStdString();
    PortalWindow* w = m_app.window();
    host::IBusiness* business = w->business();
    EXPECT_EQ(business->CreatePortalToolbarTag("Add", "Edit", "PortalToolbar"), "PortalToolbar|Edit|Add");

    auto* form = new QWidget;
    form->addAction(new QAction("增加", form));
    QWidget* f = form;
    QObject* env = business->CreateFormEnv("test_key", f);
    business->ShowForm(f, "TM", "test_key", false, true, env);
    ASSERT_EQ(w->portalToolbar()->actions().size(), 1);
    EXPECT_EQ(w->portalToolbar()->actions()[0]->text(), QStringLiteral("增加"));
    form->addAction(new QAction("保存", form));
    EXPECT_EQ(w->portalToolbar()->actions().size(), 2);
    EXPECT_EQ(w->toolbarTags(), QStringList{"PortalToolbar|Edit|Add"});
}

TEST_F(Portal, ClassicLibraryIsItsOwnShell) {
    ASSERT_TRUE(QFile::exists(KorvaLibrary::defaultPath(true)));
    PortalOptions o = demoOptions();
    o.classic = true;
    QString error;
    ASSERT_TRUE(m_app.start(o, &error)) << error.toStdString() << m_msg.lastPrompt().toStdString();
    EXPECT_TRUE(m_app.classic());
    // The classic main window with the module's tree, not the portal's window and menu.
    EXPECT_FALSE(m_app.window()->isVisible());
    auto* main = qobject_cast<QMainWindow*>(topLevel("frmMain"));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    auto* tree = main->findChild<QTreeWidget*>("m_oMenu");
    ASSERT_NE(tree, nullptr);
    EXPECT_GT(tree->topLevelItemCount(), 0);

    // The host's command opens the form by itself.
    m_app.facade()->CallFunction("TM0105", "", "", "");
    QPointer<QWidget> form = topLevel("tbmSetPeriod");
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(m_app.window()->tabs()->count(), 0);
    EXPECT_EQ(heldRights(), QStringList{"TM010501"});

    // Closing the main window closes the module and ends the log-in.
    EXPECT_TRUE(main->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull() || !form->isVisible());
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(heldRights().isEmpty());
}

// 定位 of the staff register finds through the portal's locate component, in both editions.
TEST_F(Portal, LocateOfTheStaffRegisterMovesToThePersonFound) {
    for (const bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "korva");
        m_appPtr = std::make_unique<PortalApp>();
        PortalApp& app = *m_appPtr;
        PortalOptions o = demoOptions();
        o.classic = classic;
        QString error;
        ASSERT_TRUE(app.start(o, &error)) << error.toStdString() << m_msg.lastPrompt().toStdString();
        EXPECT_NE(ProgIdRegistry::instance().create<IFindPos>(QString::fromLatin1(kFindPosProgId)), nullptr);

        app.facade()->CallFunction("TM0107", "", "", "");
        QWidget* form = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == "tbmPersonSet")
                form = w;
        ASSERT_TRUE(form);
        form->window()->show();
        QApplication::setActiveWindow(form->window());
        auto* tree = form->findChild<QTreeWidget*>("TvwDept");
        ASSERT_TRUE(tree);
        emit tree->itemClicked(tree->topLevelItem(0), 0);
        auto* grid = form->findChild<QTableView*>("SGrdPerson");
        ASSERT_TRUE(grid);
        const QAbstractItemModel* m = grid->model();
        ASSERT_GT(m->rowCount(), 3);
        // The name of the last row, held by no other row.
        const int target = m->rowCount() - 1;
        const QString name = m->index(target, 1).data().toString();
        int holders = 0;
        for (int r = 1; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c)
                holders += m->index(r, c).data().toString().contains(name) ? 1 : 0;
        ASSERT_EQ(holders, 1) << name.toStdString();

        QString asked;
        DialogService::setHandler([&](QDialog& d) {
            auto* input = qobject_cast<QInputDialog*>(&d);
            if (!input)
                return int(QDialog::Rejected);
            asked = input->windowTitle();
            input->setTextValue(name);
            return int(QDialog::Accepted);
        });
        m_msg.clear();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F3, Qt::ControlModifier); // 定位
        DialogService::clearHandler();
        EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
        EXPECT_EQ(asked, QStringLiteral("查找"));
        EXPECT_EQ(grid->currentIndex().row(), target);
        m_appPtr.reset();
    }
}

TEST(PortalOptionsTest, CommandLine) {
    struct Case {
        QStringList args;
        bool ok;
        bool demo, classic, standalone;
        QString account, year, op, database;
        QDate date;
    } cases[] = {
        {{"--demo"}, true, true, false, false, "", "", "", "", {}},
        {{"--classic", "--standalone"}, true, false, true, true, "", "", "", "", {}},
        {{"--account", "001", "--year", "2026", "--operator", "clerk", "--date", "2026-03-15", "--database",
          "a.db"},
         true,
         false,
         false,
         false,
         "001",
         "2026",
         "clerk",
         "a.db",
         QDate(2026, 3, 15)},
        {{"--date", "2026-13-01"}, false, false, false, false, "", "", "", "", {}},
        {{"--year", "two"}, false, false, false, false, "", "", "", "", {}},
        {{"--nonsense"}, false, false, false, false, "", "", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        PortalOptions o;
        QString error;
        EXPECT_EQ(PortalOptions::parse(QStringList{"korva-portal"} + c.args, &o, &error), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(o.demo, c.demo);
        EXPECT_EQ(o.classic, c.classic);
        EXPECT_EQ(o.standalone, c.standalone);
        EXPECT_EQ(o.login.accountId, c.account);
        EXPECT_EQ(o.login.year, c.year);
        EXPECT_EQ(o.login.operatorId, c.op);
        EXPECT_EQ(o.login.database, c.database);
        EXPECT_EQ(o.login.loginDate, c.date);
    }
    EXPECT_EQ(connectionStringFor("Driver=SQLite;Database=/x/a.db;System=/x/s.db"),
              "Driver=SQLite;Database=/x/a.db;System=/x/s.db");
    EXPECT_TRUE(connectionStringFor("/x/account_001.db").contains("/x/qvsystem.db"));
}

// The demo account is a per-user file like the log and the templates: KORVA_DATA_DIR moves it too.
TEST(PortalOptionsTest, TheDemoAccountLiesUnderTheDataFolder) {
    QTemporaryDir dir;
    const QByteArray before = qgetenv("KORVA_DATA_DIR");
    qputenv("KORVA_DATA_DIR", dir.path().toUtf8());
    const QString demo = defaultDemoDir();
    if (before.isNull())
        qunsetenv("KORVA_DATA_DIR");
    else
        qputenv("KORVA_DATA_DIR", before);
    EXPECT_EQ(demo, QDir(dir.path()).filePath(QStringLiteral("demo")));
}
