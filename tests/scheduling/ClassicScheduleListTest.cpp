/*
 * Tests the schedule list of the classic workbench at two levels. The first tests call the
 * functions that read and delete rows: a PersonSelection writes the chosen persons to a work
 * table, and that table with a date span goes to ListScheduleRows. The later tests reach the same
 * behaviour through the screen, with clicks, the Ctrl+D shortcut and answers queued for the
 * message box. They share m_screen, which open() must fill before list(), enabled() or clickRow()
 * can be used.
 */
#include "ClassicScheduleFixture.h"
#include "host/FormRegistry.h"
#include "host/PersonPanel.h"
#include "host/PersonPresets.h"
#include "host/PersonSelection.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/services/PrintControl.h"
#include "scheduling/ClassicSchedule.h"
#include "scheduling/tbmTeamManageClassic.h"
#include "support/OtherClerk.h"
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace korva;
using namespace korva::scheduling;
using korva::platform::bindDate;
using korva::test::md;

namespace {

using ClassicListRules = test::ClassicScheduleFixture;

// The first n listed persons selected and written into the scheduling person table.
QString personTable(host::PersonSelection& sel, int n) {
    // The order matters: click() takes an index into the listed persons, and the write stores
    // whatever is selected by then. EXPECT is used because ASSERT cannot return from a function
    // with a value. The caller must keep sel alive while it uses the table, since the selection
    // drops its work tables when it goes.
    EXPECT_EQ(sel.listAll(), "");
    for (int i = 0; i < n; ++i)
        sel.click(i);
    EXPECT_EQ(sel.writeSelectedPersons(), "");
    return sel.personTable();
}

TEST_F(ClassicListRules, AThousandRowsAreListedAndNoMore) {
    scheduleMarch(40);
    host::PersonSelection sel(db(), host::tbmTeamManageClassicPersons());
    // 32 persons by 31 days are 992 rows, just under the limit; a 33rd person would make 1023.
    ScheduleListing listing = ListScheduleRows(db(), personTable(sel, 32), md(3, 1), md(3, 31));
    EXPECT_FALSE(listing.tooMany);
    // Fatal, because the lines below index into the rows.
    ASSERT_EQ(listing.rows.size(), 992u);
    // By person, then date.
    EXPECT_EQ(listing.rows[0].code, "P001");
    EXPECT_EQ(listing.rows[0].date, md(3, 1));
    // Index 30 is the last of P001's 31 days, so index 31 has to be the next person.
    EXPECT_EQ(listing.rows[30].date, md(3, 31));
    EXPECT_EQ(listing.rows[31].code, "P002");

    host::PersonSelection all(db(), host::tbmTeamManageClassicPersons());
    listing = ListScheduleRows(db(), personTable(all, 40), md(3, 1), md(3, 31));
    // All 40 persons have 1240 rows. The listing then comes back empty and flagged, not cut off at
    // the first thousand.
    EXPECT_TRUE(listing.tooMany);
    EXPECT_TRUE(listing.rows.empty());
    // A span longer than 31 days has no cap of its own.
    listing = ListScheduleRows(db(), sel.personTable(), md(2, 1), md(4, 30));
    // February to April is 89 days, read for the 32 persons of the first selection, whose table is
    // still there. Only March holds rows, so the count stays 992.
    EXPECT_EQ(listing.rows.size(), 992u);
}

TEST_F(ClassicListRules, HistoryColumnsAndSealedRows) {
    schedule("P001", md(3, 2), "01", 1);
    // The update filters by person alone, which works because P001 has a single row at this point.
    // It must stay ahead of the next schedule() call.
    db().exec("UPDATE hr_tm_DayResult SET dOldDutyDate = ?, cOldBcCode = '02', vChangeResonse = '换班' "
              "WHERE cPsn_Num = 'P001'",
              {bindDate(md(3, 1))});
    schedule("P001", md(3, 3), "01");
    db().exec("UPDATE hr_tm_DayResult SET dOldDutyDate = ? WHERE dDutyDate = ?",
              {bindDate(QDate(1900, 1, 1)), bindDate(md(3, 3))});
    // Z9 has no row in hr_tm_DutyBasic, so the listing must keep the person-day even though its
    // shift cannot be looked up.
    schedule("P001", md(3, 4), "Z9");
    // NULL is set on purpose to check that the listing tells it from 0.
    db().exec("UPDATE hr_tm_DayResult SET bManual = NULL WHERE dDutyDate = ?", {bindDate(md(3, 4))});
    host::PersonSelection sel(db(), host::tbmTeamManageClassicPersons());
    const QString table = personTable(sel, 1);

    ScheduleListing listing = ListScheduleRows(db(), table, md(3, 1), md(3, 31));
    ASSERT_EQ(listing.rows.size(), 3u);
    // This refers into listing.rows and is valid only until listing is assigned again further
    // down.
    const ScheduleListRow& moved = listing.rows[0];
    EXPECT_EQ(moved.name, "员工1");
    EXPECT_EQ(moved.deptName, "生产部");
    EXPECT_EQ(moved.shiftName, "白班");
    EXPECT_EQ(moved.oldDate, md(3, 1));
    EXPECT_EQ(moved.oldShiftName, "夜班");
    EXPECT_EQ(moved.reason, "换班");
    EXPECT_EQ(moved.manual.toInt(), 1);
    EXPECT_FALSE(listing.rows[1].oldDate.isValid()); // 1900-01-01 is no date
    EXPECT_EQ(listing.rows[1].manual.toInt(), 0);
    EXPECT_EQ(listing.rows[2].shiftName, ""); // a shift without class
    EXPECT_TRUE(listing.rows[2].manual.isNull());
    EXPECT_FALSE(listing.anySealed);

    // 20 February sorts before the March rows, so the sealed row becomes index 0 and the others
    // move up by one.
    schedule("P001", md(2, 20), "01");
    listing = ListScheduleRows(db(), table, md(2, 1), md(3, 31));
    ASSERT_EQ(listing.rows.size(), 4u);
    EXPECT_TRUE(listing.rows[0].sealed);
    EXPECT_FALSE(listing.rows[1].sealed);
    // One sealed row is enough to set the flag for the whole listing; the screen tests show Delete
    // going off in that case.
    EXPECT_TRUE(listing.anySealed);
}

TEST_F(ClassicListRules, DeleteChecksEveryRowItDeletes) {
    schedule("P001", md(2, 20), "01");
    schedule("P001", md(3, 2), "01");
    schedule("P001", md(3, 3), "01");
    schedule("P002", md(3, 2), "01");
    // Builds the key as the list would hold it: the primary key of the stored row together with
    // the person and date it was shown for.
    auto key = [this](const char* person, const QDate& date) {
        return ScheduleRowKey{
            db().scalar("SELECT pk_hr_tm_DayResult FROM hr_tm_DayResult WHERE cPsn_Num = ? AND dDutyDate = ?",
                        {person, bindDate(date)})
                .toLongLong(),
            QString::fromLatin1(person), date};
    };
    // One sealed row among them refuses all, whatever the list showed.
    ScheduleDelete r = DeleteScheduleRows(db(), {key("P001", md(3, 2)), key("P001", md(2, 20))});
    // The open row of 2 March is refused along with the sealed one, so all four stored rows
    // remain.
    EXPECT_EQ(r.outcome, ScheduleDelete::Sealed);
    EXPECT_EQ(dayRows(), 4);
    // A key that names another person's row deletes nothing.
    ScheduleRowKey wrong = key("P002", md(3, 2));
    // The key now carries the primary key of P002's row but the code of P001, so its parts no
    // longer describe one row.
    wrong.code = "P001";
    r = DeleteScheduleRows(db(), {key("P001", md(3, 3)), wrong});
    EXPECT_EQ(r.outcome, ScheduleDelete::Deleted);
    // Two keys were passed and one matched. The outcome is still Deleted, and the row count is
    // what tells the caller how many went.
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(rowsOf("P001"), "2/20:01 3/2:01");
    EXPECT_EQ(rowsOf("P002"), "3/2:01");
    // Another clerk seals March while the delete runs: the delete waits for the seal and refuses.
    {
        test::OtherClerk other(db().connectionString(), [](platform::Connection& o) {
            o.exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '3'");
        });
        // The seal has to be under way before the delete starts; otherwise the delete could find
        // March open and the test would prove nothing about waiting.
        ASSERT_TRUE(other.ran());
        EXPECT_EQ(DeleteScheduleRows(db(), {key("P002", md(3, 2))}).outcome, ScheduleDelete::Sealed);
        EXPECT_TRUE(other.finish());
    }
    EXPECT_EQ(rowsOf("P002"), "3/2:01");
}

TEST_F(ClassicListRules, ThePersonPaneOfTheClassicEdition) {
    host::PersonSelection sel(db(), host::tbmTeamManageClassicPersons());
    // The typed text is one pattern: two codes with a comma find nobody; nothing comes selected.
    EXPECT_EQ(sel.listCodes("P001,P002"), "");
    // An empty string from listCodes means no error, not that somebody was found; the count tells
    // that.
    EXPECT_EQ(sel.count(), 0);
    EXPECT_EQ(sel.listCodes("P00"), "");
    // The nine are P001 to P009. P010 has a 1 in its third place and does not match.
    EXPECT_EQ(sel.count(), 9);
    EXPECT_EQ(sel.selectedCount(), 0);
    // The KORVA preset keeps its order and texts.
    EXPECT_TRUE(host::tbmTeamManagePersons().ordered);
    EXPECT_FALSE(host::tbmTeamManageClassicPersons().ordered);
    EXPECT_EQ(host::tbmTeamManagePersons().conditionError, "查询条件解析失败");
}

// ---- the screen ---------------------------------------------------------------------------------

class ClassicListScreen : public test::ClassicScheduleFixture {
protected:
    // The screen is destroyed while the database is still open. The carried-forward query lives
    // outside the fixture, so a query left installed would reach the next test.
    void TearDown() override {
        m_screen.reset();
        tbmTeamManageClassic::carriedForwardQuery() = {};
        ClassicScheduleFixture::TearDown();
    }
    tbmTeamManageClassic& open() {
        // The form comes from the registry under the name tbmTeamManage, not from a constructor,
        // so the choice of class by edition is tested too.
        QWidget* form = host::FormRegistry::instance().create("tbmTeamManage", "排班管理", "TM020101");
        // The cast gives null for any other class, so m_screen takes ownership only of a classic
        // workbench.
        m_screen.reset(qobject_cast<tbmTeamManageClassic*>(form));
        EXPECT_TRUE(m_screen) << "the classic edition makes the classic workbench";
        if (!m_screen)
            delete form;
        m_screen->setPrnControl(new platform::ScriptedPrintControl(m_screen.get()));
        // Row clicks are sent to pixel positions, so the grid needs a real size and must be shown.
        m_screen->resize(1280, 800);
        m_screen->show();
        return *m_screen;
    }
    // All persons ticked, the first n selected, the span shown.
    tbmTeamManageClassic& openShown(int n, const QDate& from, const QDate& to) {
        // The persons must be listed before they can be selected by index, and optTime makes the
        // two date pickers count instead of the login period. Messages are cleared just before the
        // click, so that what is recorded afterwards comes from the listing.
        auto& s = open();
        s.persons()->chkAll->click();
        for (int i = 0; i < n; ++i)
            s.persons()->selection().click(i);
        s.optTime->click();
        s.dtpStart->setValue(from);
        s.dtpEnd->setValue(to);
        m_msg.clear();
        s.cmdShow->click();
        return s;
    }
    bool enabled(const char* key) { return m_screen->TbrMain()->isButtonEnabled(QLatin1String(key)); }
    platform::DravikGrid& list() { return *m_screen->SGrdTeamShow; }
    // Row 0 is the heading, so data starts at 1. Scrolling comes first because visualRect only
    // gives a clickable position for a row inside the viewport. Column 5 holds the shift name.
    void clickRow(int r) {
        list().scrollTo(list().model()->index(r, 5));
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {},
                          list().visualRect(list().model()->index(r, 5)).center());
    }
    std::unique_ptr<tbmTeamManageClassic> m_screen;
};

TEST_F(ClassicListScreen, ToolbarListAndPersonPane) {
    auto& s = open();
    EXPECT_EQ(s.TbrMain()->ButtonKeys(),
              QStringList({"Print", "Preview", "Sep1", "Arrange", "Sep2", "Delete", "Sep3", "Help", "Exit"}));
    EXPECT_EQ(s.TbrMain()->ButtonMenuKeys("Arrange"),
              QStringList({"mnuAuto", "mnuBatch", "mnuManual", "mnuRefer", "mnuCycle", "mnuExchange"}));
    EXPECT_EQ(s.TbrMain()->ButtonMenuText("Arrange", "mnuExchange"), " 调 班 ");
    EXPECT_FALSE(enabled("Delete"));
    EXPECT_TRUE(enabled("Arrange"));
    EXPECT_EQ(list().Cols(), 10);
    // The heading counts as a row, so 1 means an empty list here and in the tests below.
    EXPECT_EQ(list().Rows(), 1);
    EXPECT_EQ(list().TextMatrix(0, 6), "原日期");
    // Column 0 is kept in the grid but has no width, so the clerk does not see it.
    EXPECT_EQ(list().ColWidth(0), 0);
    ASSERT_TRUE(s.persons()->chkAll);
    EXPECT_EQ(s.persons()->comSelMean->count(), 4);
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();

    // Nobody selected: an empty list and Delete stays off.
    schedule("P001", md(3, 2), "01", 1);
    s.persons()->chkAll->click();
    // Ticking chkAll switches the choice of a selection method off.
    EXPECT_FALSE(s.persons()->comSelMean->isEnabled());
    s.cmdShow->click();
    // P001 has a row in the period, so the empty list is due to the empty selection alone.
    EXPECT_EQ(list().Rows(), 1);
    s.persons()->selection().click(0);
    s.cmdShow->click(); // the login period
    ASSERT_EQ(list().Rows(), 2);
    EXPECT_EQ(list().TextMatrix(1, 1), "P001");
    EXPECT_EQ(list().TextMatrix(1, 4), "2026/03/02");
    EXPECT_EQ(list().TextMatrix(1, 5), "白班");
    // bManual 1 is shown as 是.
    EXPECT_EQ(list().TextMatrix(1, 9), "是");
    EXPECT_TRUE(enabled("Delete"));

    // Start after end keeps the list.
    s.optTime->click();
    s.dtpStart->setValue(md(3, 10));
    s.dtpEnd->setValue(md(3, 9));
    s.cmdShow->click();
    EXPECT_EQ(m_msg.lastPrompt(), "起始时间不能晚于截止时间，请重新设置");
    // The refused span leaves the heading and P001's row from the earlier listing in place.
    EXPECT_EQ(list().Rows(), 2);
}

TEST_F(ClassicListScreen, MoreThanAThousandRowsEmptyTheList) {
    scheduleMarch(40);
    auto& s = openShown(40, md(3, 1), md(3, 31));
    EXPECT_EQ(m_msg.lastPrompt(), "排班数据超过1000条，请缩小日期范围或减少选择人员！");
    EXPECT_EQ(list().Rows(), 1);
    EXPECT_FALSE(enabled("Delete"));
    // A second click takes a person out of the selection. Dropping the last eight leaves 32, whose
    // 992 rows and the heading make 993.
    for (int i = 32; i < 40; ++i)
        s.persons()->selection().click(i);
    m_msg.clear();
    s.cmdShow->click();
    EXPECT_TRUE(m_msg.prompts().isEmpty());
    EXPECT_EQ(list().Rows(), 993);
}

TEST_F(ClassicListScreen, DeletingSelectedRowsByKey) {
    for (int day : {2, 3, 4, 5})
        schedule("P001", md(3, day), "01");
    schedule("P001", md(2, 27), "01");
    auto& s = openShown(1, md(2, 27), md(3, 31));
    ASSERT_EQ(list().Rows(), 6);
    EXPECT_FALSE(enabled("Delete")); // one listed row is sealed
    // The shortcut does not go through the button, so it has to respect the switched-off Delete by
    // itself. No prompt means it did nothing.
    QTest::keyClick(&list(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(m_msg.prompts().isEmpty());

    s.dtpStart->setValue(md(3, 1));
    s.cmdShow->click();
    ASSERT_EQ(list().Rows(), 5);
    ASSERT_TRUE(enabled("Delete"));
    // Nothing selected.
    QTest::keyClick(&list(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(m_msg.lastPrompt(), "没有选择排班信息！");
    // Three rows; a right click clears, a second click unselects.
    clickRow(1);
    QTest::mouseClick(list().viewport(), Qt::RightButton, {},
                      list().visualRect(list().model()->index(2, 5)).center());
    EXPECT_TRUE(list().SelectedRows().empty());
    // Plain clicks add up without a modifier key. The extra click on row 4 takes it out again,
    // which leaves the rows of 2, 3 and 4 March.
    for (int r : {1, 2, 3, 4})
        clickRow(r);
    clickRow(4);
    EXPECT_EQ(list().SelectedRows(), (std::vector<int>{1, 2, 3}));

    m_msg.clear();
    // Answers are queued before the key press because the question is asked and answered within
    // it.
    m_msg.queueAnswer(platform::MsgNo);
    QTest::keyClick(&list(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(m_msg.lastPrompt(), "确定要删除吗？");
    EXPECT_EQ(dayRows(), 5);
    EXPECT_EQ(list().SelectedRows().size(), 3u); // not listed again

    m_msg.queueAnswer(platform::MsgYes);
    QTest::keyClick(&list(), Qt::Key_D, Qt::ControlModifier);
    // 5 March was unselected, and 27 February lies outside the span shown, so both survive.
    EXPECT_EQ(rowsOf("P001"), "2/27:01 3/5:01");
    ASSERT_EQ(list().Rows(), 2);
    EXPECT_EQ(list().TextMatrix(1, 4), "2026/03/05");
    // The last row gone, Delete goes off with it.
    clickRow(1);
    m_msg.queueAnswer(platform::MsgYes);
    QTest::keyClick(&list(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(list().Rows(), 1);
    EXPECT_FALSE(enabled("Delete"));
}

TEST_F(ClassicListScreen, ACarriedForwardYearKeepsArrangeAndDeleteOff) {
    // Installed before the screen opens, so that it is in force from the first time the screen
    // asks.
    tbmTeamManageClassic::carriedForwardQuery() = [] { return true; };
    schedule("P001", md(3, 2), "01");
    auto& s = openShown(1, md(3, 1), md(3, 31));
    EXPECT_TRUE(s.carriedForward());
    // Listing still works. The row lies in open March, so Delete would be on if the year were not
    // carried forward.
    EXPECT_EQ(list().Rows(), 2);
    EXPECT_FALSE(enabled("Arrange"));
    EXPECT_FALSE(enabled("Delete"));
}

} // namespace
