/*
 * Sends menu commands through the facade of a logged-in classic edition and checks what each one
 * opens, which right it holds meanwhile and what is said when the right is refused. SetUp has to
 * log in first; it then adds the rows the windows read, registers the fake components and plants a
 * business object that counts calls. Commands go in through run(), and the outcome is read from
 * host::state(), the recorded message boxes, the component log and the held-rights table.
 */
#include "ClassicLoginFixture.h"
#include "host/HostComponents.h"
#include "host/IBusiness.h"
#include "host/KeyMap.h"
#include "host/MenuCommands.h"
#include "platform/services/ProgIdRegistry.h"
#include "support/FakeHostComponents.h"
#include <stdexcept>

using namespace korva;
using namespace korva::platform;

namespace {

// A host business object the classic edition must never use.
class UnusedBusiness : public host::IBusiness {
public:
    // Raised by CreateFormEnv and ShowForm but not by CreatePortalToolbarTag, so a zero says
    // nothing about the toolbar call.
    int calls = 0;
    QObject* CreateFormEnv(const QString&, QWidget*&) override {
        ++calls;
        return nullptr;
    }
    void ShowForm(QWidget*&, const QString&, const QString&, bool, bool, QObject*&) override { ++calls; }
    QString CreatePortalToolbarTag(const QString&, const QString&, const QString&) override { return {}; }
};

} // namespace

class ClassicDispatch : public ClassicFixture {
protected:
    void SetUp() override {
        ClassicFixture::SetUp();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
        // session; TearDown still follows.
        ASSERT_TRUE(classicLogin()) << m_msg.lastPrompt().toStdString();
        // A department and the login date's period: the workbenches and reports open on them.
        db().exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '总部', 1)");
        db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES ('2026', '3', ?, ?, 0)",
                  {bindDate(QDate(2026, 3, 1)), bindDate(QDate(2026, 3, 31))});
        korva::test::registerFakeComponents(&m_component);
        // The host gets a bare pointer to a fixture member, which lives on until after TearDown
        // has removed the windows.
        host::state().business = &m_business;
    }
    void TearDown() override {
        // Done while m_component still exists, because the registration was given its address.
        korva::test::unregisterFakeComponents();
        ClassicFixture::TearDown();
    }
    // Only the id varies between tests; the other arguments are fixed fillers.
    void run(const QString& id) { m_facade->CallFunction(id, QStringLiteral("菜单"), QStringLiteral("X"), QString()); }

    // Written by the fake components and also steering them: initResult is what a test sets to
    // make an initialisation fail.
    korva::test::ComponentLog m_component;
    UnusedBusiness m_business;
};

TEST_F(ClassicDispatch, EveryFormCommandOpensItsFormByItselfWithItsRightAndHelpTopic) {
    // The right is mostly the id with 01 added (TM0203 holds TM020301), but TM0302 and TM0303 hold
    // the bare id. The help topic is 40000000 plus the digits of the id, so TM0203 gives 40000203.
    // One id is in lower case on purpose.
    struct Case {
        QString id, form, right;
        int help;
    } cases[] = {
        {"TM0101", "tbmTimeTypeMaintain", "TM010101", 40000101}, {"TM0102", "tbmRestDayManage", "TM010201", 40000102},
        {"TM0103", "tbmTimeClassManage", "TM010301", 40000103},  {"TM0104", "tbmClassTeamManage", "TM010401", 40000104},
        {"tm0105", "tbmSetPeriod", "TM010501", 40000105},        {"TM0106", "tbmRuleManage", "TM010601", 40000106},
        {"TM0107", "tbmPersonSet", "TM010701", 40000107},        {"TM0109", "tbmTimeUnit", "TM010901", 40000109},
        {"TM0110", "tbmTimeUseless", "TM011001", 40000110},      {"TM0111", "tbmFormula", "TM011101", 40000111},
        {"TM0201", "tbmTeamManage", "TM020101", 40000201},       {"TM0202", "tbmDataImport", "TM020201", 40000202},
        {"TM0203", "tbmUsualDeal", "TM020301", 40000203},        {"TM0301", "tbmMonthDataCollect", "TM030101", 40000301},
        {"TM0302", "tbmDayDataStat", "TM0302", 40000302},        {"TM0303", "tbmMonthDataStat", "TM0303", 40000303},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        m_msg.clear();
        run(c.id);
        // The id is stored in upper case whatever the caller sent: tm0105 is kept as TM0105.
        EXPECT_EQ(host::state().CurrentMenuId, c.id.toUpper());
        QPointer<QWidget> form = host::state().forms[c.form].data();
        ASSERT_TRUE(form) << m_msg.lastPrompt().toStdString();
        EXPECT_TRUE(form->isVisible());
        // A window of its own, kept in front of the main window.
        EXPECT_TRUE(form->isWindow());
        EXPECT_EQ(form->parentWidget(), mainForm());
        EXPECT_EQ(host::FormHelpContext(form, 0), c.help);
        EXPECT_EQ(heldRights(), QStringList{c.right});
        // Destroying the form is what gives its right back. Without this the next pass would find
        // two rights in a list that must hold one.
        delete form.data();
        EXPECT_TRUE(heldRights().isEmpty());
    }
    EXPECT_EQ(m_business.calls, 0);
}

TEST_F(ClassicDispatch, DayResultOpensANewWindowEachTime) {
    run("tm0204");
    // The state remembers just the latest window, so the first has to be picked up before the
    // second command replaces it.
    QPointer<QWidget> first = host::state().DayResultWindow.data();
    ASSERT_TRUE(first);
    EXPECT_EQ(host::state().CurrentMenuId, "TM0204");
    EXPECT_EQ(host::FormHelpContext(first, 0), 40000204);
    run("TM0204");
    QPointer<QWidget> second = host::state().DayResultWindow.data();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
    // Two windows are open, yet the right is listed once for the session.
    EXPECT_EQ(heldRights(), QStringList{"TM020401"});
    EXPECT_EQ(m_business.calls, 0);
}

TEST_F(ClassicDispatch, PortalOnlyAndEmptyIdsDoNothingAfterTheWindowIsRestored) {
    for (const QString id : {"TM0112", "", "TM0113", "tm0112"}) {
        SCOPED_TRACE(id.toStdString());
        // Minimised anew for each id, since the command before has restored the window.
        mainForm()->showMinimized();
        m_msg.clear();
        run(id);
        EXPECT_FALSE(mainForm()->isMinimized());
        EXPECT_TRUE(m_msg.shown().empty());
        EXPECT_TRUE(heldRights().isEmpty());
        EXPECT_TRUE(host::state().forms["frmTMTypeSet"].isNull());
    }
    EXPECT_EQ(host::FindMenuCommand("TM0112"), nullptr);
}

TEST_F(ClassicDispatch, TimeClockSettingsAreModalAndHoldTheirRightWhileOpen) {
    QStringList shown;
    QStringList rightsWhileOpen;
    DialogService::setHandler([&](QDialog& d) {
        shown << d.objectName();
        // Read inside the handler, the only moment the dialog counts as open; once run() returns
        // the right is gone again.
        rightsWhileOpen = heldRights();
        return int(QDialog::Rejected);
    });
    run("TM0108");
    EXPECT_EQ(shown, QStringList{"tbmMachineSet"});
    EXPECT_EQ(rightsWhileOpen, QStringList{"TM010801"});
    EXPECT_TRUE(heldRights().isEmpty());
}

TEST_F(ClassicDispatch, HostComponentsGetTheirRightBackAndNoBusinessObject) {
    run("TM0305");
    run("TM0306");
    // Shown by themselves: the host's business object is not handed on.
    EXPECT_EQ(m_component.calls, QStringList({"SetBusiness", "Show", "SetBusiness", "Show"}));
    EXPECT_EQ(m_component.business, nullptr);
    EXPECT_TRUE(heldRights().isEmpty());

    m_component.calls.clear();
    // With 0 as its result the component is given up after setInit: no Show follows, one message
    // appears and the right is returned.
    m_component.initResult = 0;
    run("TM0304");
    EXPECT_EQ(m_component.calls, QStringList{"setInit(TM,1)"});
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown()[0].prompt, QStringLiteral("查询发生错误！"));
    EXPECT_EQ(m_msg.shown()[0].buttons, 0);
    EXPECT_EQ(m_msg.shown()[0].title, QStringLiteral("考勤休假管理"));
    EXPECT_TRUE(heldRights().isEmpty());

    // A component that cannot be created gives the right back.
    ProgIdRegistry::instance().remove(host::kMovellaProgId);
    // The exception travels through CallFunction to the caller, so the right must be released on
    // that path as well.
    EXPECT_THROW(run("TM0305"), std::runtime_error);
    EXPECT_TRUE(heldRights().isEmpty());
}

TEST_F(ClassicDispatch, RefusedRightIsSaidInThePlainBoxAndCreatesNothing) {
    // A second session takes both rights beforehand. The reports command asks for its bare id, the
    // period command for TM010501.
    auto other = makeLogin();
    ASSERT_TRUE(other->TaskCheck("TM0305", -1));
    ASSERT_TRUE(other->TaskCheck("TM010501", -1));
    run("TM0305");
    run("TM0105");
    // The right is asked for before the component is created, so a refusal leaves the counter at
    // zero.
    EXPECT_EQ(m_component.created, 0);
    EXPECT_TRUE(host::state().forms["tbmSetPeriod"].isNull());
    ASSERT_EQ(m_msg.shown().size(), 2u);
    EXPECT_EQ(m_msg.shown()[0].prompt, QStringLiteral("[统计报表]功能正在被操作员[demo]使用，暂时不能执行！"));
    for (const auto& box : m_msg.shown()) {
        EXPECT_EQ(box.buttons, 16);
        EXPECT_EQ(box.title, QStringLiteral("考勤休假管理"));
    }
    // Ended by hand, because this login is a local one and not the fixture's m_login.
    other->ShutDown();
}
