/*
 * Runs menu ids through CallExec and follows what each sets off: a right is taken, a form is made,
 * and the form is offered to the host's business object or, without one, shown as a window of its
 * own. The right belongs to the form and goes back when the form is destroyed, so many tests
 * delete or close a form and then read the table of held rights. Open forms are found again
 * through host::state(), which is also where a test installs the business object before the call.
 * Dialogs, host components, refusals and failures are covered as the cases that leave this path.
 */
#include "host/MenuCommands.h"
#include "host/FormRegistry.h"
#include "host/HostComponents.h"
#include "host/IBusiness.h"
#include "host/LibraryState.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/services/ProgIdRegistry.h"
#include "platform/data/DateBinding.h"
#include "support/FakeHostComponents.h"
#include "support/KorvaFixture.h"
#include <QDialog>
#include <QPointer>
#include <stdexcept>
#include <QCoreApplication>
#include <QEvent>

using namespace korva;
using namespace korva::platform;
using korva::test::ComponentLog;
using korva::test::KorvaFixture;

namespace {

// A host business object that records what the library asks of it.
class RecordingBusiness : public host::IBusiness {
public:
    // Forms are noted by object name at the moment of the call, since the widget may be gone when
    // the test looks. Module is filled by ShowForm only.
    struct Call {
        QString what, key, form, module;
    };
    std::vector<Call> calls;
    QWidget* handBack = nullptr; // the host puts another form in place of the library's
    // CreateFormEnv returns its address and ShowForm compares against it, which proves that the
    // library carries the environment from one call to the other.
    QObject env;

    // A QPointer turns null when the widget is deleted, so the test can see that a replaced form
    // is really gone.
    QPointer<QWidget> offered; // the library's own form, as last offered
    // The form comes in as a reference to the caller's pointer, so assigning to it swaps the form
    // the library goes on with. The original is noted before the swap.
    QObject* CreateFormEnv(const QString& key, QWidget*& form) override {
        calls.push_back({"CreateFormEnv", key, form ? form->objectName() : QString(), {}});
        offered = form;
        if (handBack)
            form = handBack;
        return &env;
    }
    void ShowForm(QWidget*& form, const QString& module, const QString& key, bool modal, bool show,
                  QObject*& e) override {
        // Forms that go through the host are expected to be shown and not modal.
        EXPECT_FALSE(modal);
        EXPECT_TRUE(show);
        EXPECT_EQ(e, &env);
        calls.push_back({"ShowForm", key, form ? form->objectName() : QString(), module});
    }
    QString CreatePortalToolbarTag(const QString&, const QString&, const QString&) override { return {}; }
};

} // namespace

class MenuCommands : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // A department and the login date's period: the workbenches and reports open on them
        // without a word.
        db().exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '总部', 1)");
        db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES ('2026', '3', ?, ?, 0)",
                  {platform::bindDate(QDate(2026, 3, 1)), platform::bindDate(QDate(2026, 3, 31))});
        korva::test::registerFakeComponents(&m_component);
    }
    // The fakes write into m_component, a member of this fixture, so they are taken out of the
    // registry before that member is destroyed.
    void TearDown() override {
        korva::test::unregisterFakeComponents();
        KorvaFixture::TearDown();
    }
    // Rights this session holds, from the held-rights registry.
    QStringList heldRights() {
        // Reads the table over a connection of its own, so the answer is what the database holds
        // and not what the login object remembers.
        Connection c;
        EXPECT_TRUE(c.open(m_db.connectionString()));
        QStringList out;
        // Limited to this session, so rights held by another login do not count. The fixed order
        // lets a test compare whole lists.
        Recordset rs = c.query("SELECT cAuth_Id FROM qvsystem.ua_task WHERE cSession = ? ORDER BY cAuth_Id",
                               {m_login->sessionId()});
        for (; !rs.eof(); rs.MoveNext())
            out << rs.text("cAuth_Id");
        return out;
    }
    bool held(const QString& right) { return heldRights().contains(right); }
    // A widget marked for later deletion waits for an event loop, and none is running in a test.
    // Sending the deferred deletes by hand makes it go now.
    static void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    RecordingBusiness m_business;
    ComponentLog m_component;
};

TEST_F(MenuCommands, EachMenuIdOpensItsFormThroughTheHostWithItsRightAndKey) {
    host::state().business = &m_business;
    // A right is usually the menu id with 01 added, and a key the form name with _key. TM0302 and
    // TM0303 use the bare id as their right, and TM0204 has the key tbmdayRC_key. The rows without
    // a form show that case is ignored but nothing else is: a leading blank, a shorter id or a
    // longer one finds no command.
    struct Case {
        QString id, procedure, form, right, key; // form empty: nothing runs
    } cases[] = {
        {"TM0101", "OpenTimeTypeMaintain", "tbmTimeTypeMaintain", "TM010101", "tbmTimeTypeMaintain_key"},
        {"TM0102", "OpenRestDayManage", "tbmRestDayManage", "TM010201", "tbmRestDayManage_key"},
        {"TM0103", "OpenTimeClassManage", "tbmTimeClassManage", "TM010301", "tbmTimeClassManage_key"},
        {"TM0104", "OpenClassTeamManage", "tbmClassTeamManage", "TM010401", "tbmClassTeamManage_key"},
        {"TM0105", "OpenSetPeriod", "tbmSetPeriod", "TM010501", "tbmSetPeriod_key"},
        {"TM0106", "OpenRuleManage", "tbmRuleManage", "TM010601", "tbmRuleManage_key"},
        {"TM0107", "OpenPersonSet", "tbmPersonSet", "TM010701", "tbmPersonSet_key"},
        {"TM0108", "OpenMachineManage", "tbmMachineManage", "TM010801", "tbmMachineManage_key"},
        {"TM0109", "OpenTimeUnit", "tbmTimeUnit", "TM010901", "tbmTimeUnit_key"},
        {"TM0110", "OpenTimeUseless", "tbmTimeUseless", "TM011001", "tbmTimeUseless_key"},
        {"TM0111", "OpenFormula", "tbmFormula", "TM011101", "tbmFormula_key"},
        {"TM0201", "OpenTeamManage", "tbmTeamManage", "TM020101", "tbmTeamManage_key"},
        {"TM0202", "OpenDataImport", "tbmDataImport", "TM020201", "tbmDataImport_key"},
        {"TM0203", "OpenUsualDeal", "tbmUsualDeal", "TM020301", "tbmUsualDeal_key"},
        {"TM0204", "OpenDayResultCompute", "tbmDayResultCompute", "TM020401", "tbmdayRC_key"},
        {"TM0301", "OpenMonthDataCollect", "tbmMonthDataCollect", "TM030101", "tbmMonthDataCollect_key"},
        {"TM0302", "OpenDayDataStat", "tbmDayDataStat", "TM0302", "tbmDayDataStat_key"},
        {"TM0303", "OpenMonthDataStat", "tbmMonthDataStat", "TM0303", "tbmMonthDataStat_key"},
        {"tm0102", "OpenRestDayManage", "tbmRestDayManage", "TM010201", "tbmRestDayManage_key"},
        {"Tm0302", "OpenDayDataStat", "tbmDayDataStat", "TM0302", "tbmDayDataStat_key"},
        {"", "", "", "", ""},
        {"TM0113", "", "", "", ""},
        {"TM01", "", "", "", ""},
        {" TM0105", "", "", "", ""},
        {"TM010501", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        // Emptied for each row, so the counts below belong to a single id.
        m_business.calls.clear();
        m_msg.clear();
        host::CallExec(c.id);
        EXPECT_EQ(host::state().CurrentMenuId, c.id); // as given, before upper-casing
        const host::MenuCommand* cmd = host::FindMenuCommand(c.id);
        EXPECT_EQ(cmd ? cmd->procedure : QString(), c.procedure);
        EXPECT_TRUE(m_msg.shown().empty());
        if (c.form.isEmpty()) {
            EXPECT_TRUE(m_business.calls.empty());
            EXPECT_TRUE(heldRights().isEmpty());
            continue;
        }
        // Stops here on a wrong count, as the next lines index into the list.
        ASSERT_EQ(m_business.calls.size(), 2u);
        EXPECT_EQ(m_business.calls[0].what, "CreateFormEnv");
        EXPECT_EQ(m_business.calls[0].key, c.key);
        EXPECT_EQ(m_business.calls[0].form, c.form);
        EXPECT_EQ(m_business.calls[1].what, "ShowForm");
        EXPECT_EQ(m_business.calls[1].key, c.key);
        EXPECT_EQ(m_business.calls[1].form, c.form);
        EXPECT_EQ(m_business.calls[1].module, "TM");
        EXPECT_EQ(heldRights(), QStringList{c.right});
        // The form keeps its right until it goes.
        QWidget* form = c.form == "tbmDayResultCompute" ? host::state().DayResultWindow.data()
                                                        : host::state().forms[c.form].data();
        ASSERT_NE(form, nullptr);
        // A plain delete destroys the form at once. The right goes with the destruction, and no
        // close is needed for it.
        delete form;
        EXPECT_TRUE(heldRights().isEmpty());
    }
}

TEST_F(MenuCommands, WithoutHostTheFormShowsOnItsOwnAndAgainAsTheSameWindow) {
    host::CallExec("TM0102");
    QPointer<QWidget> form = host::state().forms["tbmRestDayManage"];
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isWindow());
    EXPECT_EQ(form->parentWidget(), nullptr);
    EXPECT_TRUE(form->isVisible());
    // The screen's own caption once it is built, the menu's caption on a placeholder.
    EXPECT_TRUE(QStringList({"休息日", "休息日设置"}).contains(form->windowTitle()));

    // Minimised on purpose: the second run, with the id in lower case, must bring back this very
    // window and not make another.
    form->showMinimized();
    host::CallExec("tm0102");
    EXPECT_EQ(host::state().forms["tbmRestDayManage"], form);
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(m_msg.shown().empty()); // the second take is this session's own: no message
    EXPECT_TRUE(held("TM010201"));

    form->close();
    // Closing only schedules the deletion, so both the form and its right are checked after it has
    // been carried out.
    runDeferredDeletes();
    EXPECT_TRUE(form.isNull());
    EXPECT_FALSE(held("TM010201"));
    host::CallExec("TM0102");
    EXPECT_TRUE(host::state().forms["tbmRestDayManage"]);
}

TEST_F(MenuCommands, TheHostMayHandBackAnotherForm) {
    host::state().business = &m_business;
    auto* hostForm = new QWidget;
    hostForm->setObjectName("hostForm");
    m_business.handBack = hostForm;
    host::CallExec("TM0106");
    // The state follows the form the host put in, not the one the library made.
    EXPECT_EQ(host::state().forms["tbmRuleManage"].data(), hostForm);
    ASSERT_EQ(m_business.calls.size(), 2u);
    EXPECT_EQ(m_business.calls[1].form, "hostForm");
    // The library's own form is gone and so is the right it was opened with.
    runDeferredDeletes();
    EXPECT_TRUE(m_business.offered.isNull());
    // The right was tied to the library's form, so it goes back with that form even though the
    // host's form is still there.
    EXPECT_FALSE(held("TM010601"));
    EXPECT_TRUE(m_msg.shown().empty());
    // The test made this widget without a parent and deletes it itself.
    delete hostForm;
}

TEST_F(MenuCommands, DayResultWindowIsOneAndComesForwardWithoutASecondRight) {
    // The same course is run twice, with and without a host. Each round ends by deleting the
    // window, so the next one starts with none open.
    for (bool withHost : {true, false}) {
        SCOPED_TRACE(withHost ? "through the host" : "on its own");
        host::state().business = withHost ? &m_business : nullptr;
        m_business.calls.clear();
        host::CallExec("TM0204");
        QPointer<QWidget> first = host::state().DayResultWindow;
        ASSERT_TRUE(first);
        EXPECT_EQ(first->objectName(), "tbmDayResultCompute");

        if (!withHost)
            first->showMinimized();
        host::CallExec("TM0204");
        EXPECT_EQ(host::state().DayResultWindow, first);
        if (withHost) {
            // Shown again: the portal brings the one window forward.
            ASSERT_EQ(m_business.calls.size(), 4u);
            // Two calls a run make four, so index 3 is the ShowForm of the second run.
            EXPECT_EQ(m_business.calls[3].what, "ShowForm");
            EXPECT_EQ(m_business.calls[3].form, "tbmDayResultCompute");
        } else {
            EXPECT_FALSE(first->isMinimized());
            EXPECT_TRUE(first->isVisible());
        }
        // Still a single entry after two runs: bringing the window forward does not add a right.
        EXPECT_EQ(heldRights(), QStringList{"TM020401"});

        // Closing gives the right back and clears the reference; the next run opens a new one.
        first->close();
        runDeferredDeletes();
        EXPECT_TRUE(first.isNull());
        EXPECT_TRUE(host::state().DayResultWindow.isNull());
        EXPECT_TRUE(heldRights().isEmpty());
        host::CallExec("TM0204");
        ASSERT_TRUE(host::state().DayResultWindow);
        EXPECT_EQ(heldRights(), QStringList{"TM020401"});
        delete host::state().DayResultWindow.data();
        EXPECT_TRUE(m_msg.shown().empty());
    }
}

TEST_F(MenuCommands, RightHeldByAnotherSessionIsRefusedWithItsText) {
    host::state().business = &m_business;
    auto other = makeLogin();
    ASSERT_TRUE(other->TaskCheck("TM010501", -1));
    host::CallExec("TM0105");
    // The refusal comes before any form is made, so the host hears nothing and the state holds no
    // form.
    EXPECT_TRUE(m_business.calls.empty());
    EXPECT_TRUE(host::state().forms["tbmSetPeriod"].isNull());
    ASSERT_EQ(m_msg.shown().size(), 1u);
    // The text names both the function and the operator whose session holds the right.
    EXPECT_EQ(m_msg.lastPrompt(), QStringLiteral("[考勤期间设置]功能正在被操作员[demo]使用，暂时不能执行！"));
    EXPECT_EQ(m_msg.shown()[0].title, QStringLiteral("考勤休假管理"));

    ASSERT_TRUE(other->TaskCheck("TM010501", 0));
    // Once the other session has let go, the same command works, so a refusal leaves nothing
    // behind that blocks the next try.
    host::CallExec("TM0105");
    EXPECT_EQ(m_business.calls.size(), 2u);
}

TEST_F(MenuCommands, TypeSetIsModalOnItsOwnEvenWithAHost) {
    host::state().business = &m_business;
    QString shownName;
    bool heldWhileOpen = false;
    bool wasDialog = false;
    // The dialog is modal and the right is held only while it is open, so both have to be looked
    // at from inside this handler. After CallExec returns it is too late.
    DialogService::setHandler([&](QDialog& d) {
        shownName = d.objectName();
        heldWhileOpen = held("TM011201");
        wasDialog = d.parentWidget() == nullptr;
        return int(QDialog::Accepted);
    });
    host::CallExec("TM0112");
    EXPECT_EQ(shownName, "frmTMTypeSet");
    EXPECT_TRUE(wasDialog);
    EXPECT_TRUE(heldWhileOpen);
    // The host is installed but not asked: this dialog goes past it.
    EXPECT_TRUE(m_business.calls.empty());
    EXPECT_FALSE(held("TM011201")); // given back when the dialog closed
}

TEST_F(MenuCommands, HostComponentsGetTheSessionAndGiveTheirRightBack) {
    host::state().business = &m_business;
    // The init result matters for TM0304 only. With 1 the component goes on to get the business
    // object and show its window; 0 and 2 both stop after setInit with the message. The other two
    // components have no setInit step in their expected calls.
    struct Case {
        const char* id;
        int initResult;
        QStringList calls;
        QString message;
    } cases[] = {
        {"TM0304", 1, {"setInit(TM,1)", "SetBusiness", "showWindow"}, ""},
        {"TM0304", 0, {"setInit(TM,1)"}, QStringLiteral("查询发生错误！")},
        {"TM0304", 2, {"setInit(TM,1)"}, QStringLiteral("查询发生错误！")},
        {"TM0305", 1, {"SetBusiness", "Show"}, ""},
        {"tm0306", 1, {"SetBusiness", "Show"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " init " + std::to_string(c.initResult));
        // A new log for each row, so calls and pointers from the row before cannot satisfy the
        // checks.
        m_component = ComponentLog{};
        m_component.initResult = c.initResult;
        m_msg.clear();
        host::CallExec(c.id);
        EXPECT_EQ(m_component.calls, c.calls);
        EXPECT_EQ(m_component.login, m_login.get());
        if (QString(c.id) == "TM0304") {
            EXPECT_EQ(m_component.connection, host::state().connection);
        }
        if (c.calls.contains("SetBusiness")) {
            EXPECT_EQ(m_component.business, &m_business);
        }
        if (c.message.isEmpty()) {
            EXPECT_TRUE(m_msg.shown().empty());
        } else {
            ASSERT_EQ(m_msg.shown().size(), 1u);
            EXPECT_EQ(m_msg.lastPrompt(), c.message);
            EXPECT_EQ(m_msg.shown()[0].buttons, 64);
        }
        // Unlike a form, a component does not keep its right: it is back by the time CallExec
        // returns, whether the init succeeded or not.
        EXPECT_TRUE(heldRights().isEmpty());
        EXPECT_EQ(host::state().login, m_login.get());
    }
}

TEST_F(MenuCommands, RightTakenBeforeAFailureIsGivenBack) {
    // A host component that is not there.
    ProgIdRegistry::instance().remove(host::kMovellaProgId);
    EXPECT_THROW(host::CallExec("TM0305"), std::runtime_error);
    EXPECT_TRUE(heldRights().isEmpty());

    // A form that fails while it loads.
    host::FormRegistry::instance().registerForm("tbmTimeUnit", QStringLiteral("考勤单位"), []() -> QWidget* {
        throw DbError("no such table: hr_tm_timeunit");
    });
    EXPECT_THROW(host::CallExec("TM0109"), DbError);
    EXPECT_TRUE(heldRights().isEmpty());
    // A factory that throws leaves no entry for a half-made form.
    EXPECT_TRUE(host::state().forms["tbmTimeUnit"].isNull());

    // A host that fails to show a form: the form made for it goes too.
    struct FailingBusiness : RecordingBusiness {
        // CreateFormEnv is inherited and works as usual, so by the time this throws the form
        // exists, holds its right and has been offered to the host.
        void ShowForm(QWidget*&, const QString&, const QString&, bool, bool, QObject*&) override {
            throw std::runtime_error("portal gone");
        }
    } failing;
    host::state().business = &failing;
    EXPECT_THROW(host::CallExec("TM0204"), std::runtime_error);
    EXPECT_TRUE(host::state().DayResultWindow.isNull());
    EXPECT_TRUE(heldRights().isEmpty());
    // The failing object is a local, so the shared state must not keep pointing at it.
    host::state().business = nullptr;
    // The form registry is shared by the whole process; the throwing factory must not be left for
    // later tests.
    host::FormRegistry::instance().unregisterForm("tbmTimeUnit");
}

TEST_F(MenuCommands, RegisteredFormTakesThePlaceholdersPlace) {
    EXPECT_TRUE(host::FindMenuCommand("TM0109"));
    // Nothing is registered for this form yet, so the command falls back to a placeholder titled
    // with the menu's caption.
    host::CallExec("TM0109");
    QPointer<QWidget> placeholder = host::state().forms["tbmTimeUnit"];
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->property("korvaPlaceholder").toBool());
    EXPECT_EQ(placeholder->windowTitle(), QStringLiteral("考勤单位维护"));
    // Must go before the second run, which would otherwise bring the open placeholder forward and
    // never ask the new factory.
    delete placeholder.data();

    host::FormRegistry::instance().registerForm("tbmTimeUnit", QStringLiteral("考勤单位"),
                                                [] { return new QWidget; });
    host::CallExec("TM0109");
    QWidget* form = host::state().forms["tbmTimeUnit"];
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->property("korvaPlaceholder").isValid());
    // The factory returns a bare widget, so the object name and the title come from the
    // registration.
    EXPECT_EQ(form->objectName(), "tbmTimeUnit");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("考勤单位"));
    host::FormRegistry::instance().unregisterForm("tbmTimeUnit");
}

class MenuCommandsWithoutLogin : public KorvaFixture {
protected:
    // Keeps the base fixture from logging in, so the command meets a state without a login.
    bool loginAtSetUp() const override { return false; }
};

TEST_F(MenuCommandsWithoutLogin, CommandIsRefusedQuietly) {
    host::CallExec("TM0105");
    // The id is noted before the refusal, so it changes even though no form opens and no message
    // appears.
    EXPECT_EQ(host::state().CurrentMenuId, "TM0105");
    EXPECT_TRUE(host::state().forms["tbmSetPeriod"].isNull());
    EXPECT_TRUE(m_msg.shown().empty());
}
