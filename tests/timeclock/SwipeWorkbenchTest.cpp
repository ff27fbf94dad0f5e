/*
 * Tests the swipe list page and the functions under it, from the list statement up to typed
 * dialogs. The lower tests call the list query, the write-back, the deletion and the supplement
 * directly and count rows in hr_tm_OriCardData; the upper ones drive the form through its toolbar,
 * keys and grid, with a dialog handler playing the clerk. Two rules run through them: a change is
 * written only over the values that were read, and no swipe is put into, changed in or taken out
 * of a sealed period. Derived fixtures add a duty schedule and an account held by another process.
 */
#include "host/LibraryState.h"
#include "host/MenuCommands.h"
#include "host/PageBar.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/RefList.h"
#include "platform/controls/TimePicker.h"
#include "platform/data/Recordset.h"
#include "platform/data/StatementError.h"
#include "platform/services/Edition.h"
#include "support/HeldAccount.h"
#include "support/KorvaFixture.h"
#include "support/PageOrderCheck.h"
#include "timeclock/DeviceTypeCatalogue.h"
#include "timeclock/SwipeMaintenance.h"
#include "timeclock/SwipeRepository.h"
#include "timeclock/SwipeSupplement.h"
#include "timeclock/tbmDataComplement.h"
#include "timeclock/tbmDataImport.h"
#include "timeclock/tbmDataMoidfy.h"
#include "host/Paging.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QLabel>

using namespace korva::timeclock;
using korva::platform::DialogService;
using korva::platform::MsgCancel;
using korva::platform::MsgNo;
using korva::platform::MsgYes;
using korva::procedures::Instant;
using korva::procedures::instantOf;
using korva::test::KorvaFixture;

namespace {

Instant wall(const QDate& d, int h, int m, int s = 0) {
    return instantOf(d, h * 3600 + m * 60 + s);
}

// One card swipe of a person, as the time clock gives it.
RawSwipe cardSwipe(const QString& person, const QString& card, Instant at) {
    RawSwipe s;
    s.cPsn_Num = person;
    s.vCardNo = card;
    s.dDateTime = at;
    s.iFlag = 0;
    s.bEffect = 1;
    return s;
}

// A flag of 0 is a plain swipe, 8 one consumed by a conversion and 9 a voided one. bManual is not
// set here, and the list shows such rows as 原始数据.
RawSwipe workbenchSwipe(const QString& person, const QString& card, Instant at, int flag = 0) {
    RawSwipe s;
    s.cPsn_Num = person;
    s.vCardNo = card;
    s.dDateTime = at;
    s.iFlag = flag;
    s.bEffect = 1;
    return s;
}

// The first open day: one day earlier falls in sealed January, which makes this the edge for the
// sealing tests.
const QDate kFeb1(2026, 2, 1);

} // namespace

// Three attendance persons, January 2026 sealed, February and March open.
class SwipeWorkbenchTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        db().exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade, bDepEnd) VALUES ('01', '生产部', 1, 1)");
        db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rCheckInFlag, bTakeTm, vCardNo) VALUES "
                  "('000001', '张三', '01', 1, 1, 'C1'), ('000002', '李四', '01', 1, 1, 'C2'), "
                  "('000003', '王五', '01', 1, 1, 'C3')");
        // Months are stored without a leading zero, so a statement that seals February later has
        // to compare cMonth with '2', not '02'.
        db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
                  "('2026', '1', '2026-01-01', '2026-01-31', 1), ('2026', '2', '2026-02-01', '2026-02-28', 0), "
                  "('2026', '3', '2026-03-01', '2026-03-31', 0)");
    }
    // The handler goes first because it refers to locals of the test body that has already ended.
    // The form is destroyed before the base fixture takes down its surroundings.
    void TearDown() override {
        DialogService::clearHandler();
        m_form.reset();
        KorvaFixture::TearDown();
    }

    // The ids of the swipes inserted, in insert order.
    QList<qint64> insert(const std::vector<RawSwipe>& rows) {
        SwipeRepository(db()).insert(rows);
        QList<qint64> ids;
        const auto rs = db().query("SELECT uRecordId FROM hr_tm_OriCardData ORDER BY uRecordId");
        // Ids are read in ascending order and the last rows.size() of them are taken: with two
        // rows present and three added, the loop runs from index 2 to 4. This relies on later
        // inserts getting higher ids.
        for (int i = rs.RecordCount() - static_cast<int>(rows.size()); i < rs.RecordCount(); ++i)
            ids << rs.at(i, 0).toLongLong();
        return ids;
    }
    // The condition is pasted into the statement as it stands, so a quote inside a value must be
    // doubled by the caller, as in 'O''Neil'.
    int count(const QString& where = "1=1") {
        return db().scalar("SELECT count(*) FROM hr_tm_OriCardData WHERE " + where).toInt();
    }
    // The list statement takes its persons from a table, so everyone in hr_hi_person is copied
    // into a temporary one first. A page size of 10000 brings all test rows back as page 1. The
    // table is dropped at the end because a test may call this twice under the same table name.
    std::vector<SwipeListRow> listRows(const QDate& from, const QDate& to) {
        const QString table = "SW_TEST_PERSONS";
        db().exec("CREATE TEMP TABLE " + table + " (cPsn_Num varchar(20), cPsn_Name varchar(40), vCardNo varchar(20))");
        db().exec("INSERT INTO " + table + " SELECT cPsn_Num, cPsn_Name, vCardNo FROM hr_hi_person");
        korva::host::PagedQuery q(db());
        q.setQuery(SwipeListQuery(table, from, to));
        q.setPageSize(10000);
        q.refresh();
        std::vector<SwipeListRow> rows = SwipeRowsOf(q.readPage(1));
        db().exec("DROP TABLE " + table);
        return rows;
    }

    // ---- the workbench
    tbmDataImport& open() {
        // The new form is built before the assignment destroys the previous one, so a second call
        // gives a freshly loaded page, and pointers to widgets of the old form are dead
        // afterwards.
        m_form = std::make_unique<tbmDataImport>();
        m_form->resize(1280, 800);
        m_form->show();
        return *m_form;
    }
    // Choosing the mode only fills the panel; the second click marks the persons, and it is the
    // marked ones that the list and the supplement work on.
    void markEveryone() {
        m_form->personPanel()->chooseMode(korva::host::PersonMode::All);
        m_form->personPanel()->cmdSelAll->click();
    }
    // Date mode is set before the two dates, as the page can also take its span from a period.
    // Nothing is read until cmdShow is clicked.
    void showDates(const QDate& from, const QDate& to) {
        m_form->scale()->SetDateMode();
        m_form->scale()->DTPFrom->setValue(from);
        m_form->scale()->DTPEnd->setValue(to);
        m_form->cmdShow->click();
    }
    // Enabled and visible are asked separately, since Save and Cancel are hidden in one edition
    // and merely disabled in the other while nothing is pending.
    bool on(const char* key) { return m_form->TbrMain()->isButtonEnabled(QLatin1String(key)); }
    bool shown(const char* key) { return m_form->TbrMain()->isButtonVisible(QLatin1String(key)); }
    QString cell(int r, int c) { return m_form->SGrdCheckShow->TextMatrix(r, c); }
    // Row 0 of the grid is its heading, so data rows count from 1 and are one fewer than Rows().
    int rowsShown() { return m_form->SGrdCheckShow->Rows() - 1; }
    // Joins all prompts since the last m_msg.clear(). A test that wants the text of one step
    // clears first; a match on a single text then also proves that no other message came up.
    std::string said() const { return m_msg.prompts().join(" | ").toStdString(); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(m_form->SGrdCheckShow, k, mods);
    }

    std::unique_ptr<tbmDataImport> m_form;
};

// ---------------------------------------------------------------- list statement and rows

TEST_F(SwipeWorkbenchTest, ListReadsTheSpanNewestFirstWithOperatorAndReason) {
    // The hand swipe fills the four last columns of the list. They are expected as the clerk reads
    // them: operator demo as 演示操作员 and reason 02 as 卡片遗失.
    RawSwipe hand = workbenchSwipe("000002", "C2", wall(kFeb1, 8, 0));
    hand.bManual = 1;
    hand.cOptPsn_Num = "demo";
    hand.dSysTime = QDateTime(kFeb1, QTime(9, 30, 0));
    hand.vRemark = "O'Neil 补";
    hand.vReason = "02";
    insert({workbenchSwipe("000001", "C1", wall(kFeb1, 8, 0)), workbenchSwipe("000001", "C1", wall(kFeb1.addDays(1), 23, 59, 59)),
            workbenchSwipe("000001", "C1", wall(kFeb1.addDays(2), 0, 0)), workbenchSwipe("000001", "C1", wall(kFeb1, 17, 0), 9),
            workbenchSwipe("000001", "C1", wall(kFeb1, 12, 0), 8), hand});
    // Persons run upwards and, within a person, times run downwards. Voided and consumed swipes
    // are both listed; the flag 9 reads 作废, while 8 reads 有效 just like 0.
    const std::vector<SwipeListRow> rows = listRows(kFeb1, kFeb1.addDays(1));
    QStringList lines;
    for (const SwipeListRow& r : rows)
        lines << SwipeRowTexts(r).join("|");
    // The last day ends before the next one begins: 23:59:59 is in, the next midnight is not.
    EXPECT_EQ(lines.join("\n").toStdString(),
              "000001|张三|C1|2026/02/02|23:59|原始数据|有效||||\n"
              "000001|张三|C1|2026/02/01|17:00|原始数据|作废||||\n"
              "000001|张三|C1|2026/02/01|12:00|原始数据|有效||||\n"
              "000001|张三|C1|2026/02/01|08:00|原始数据|有效||||\n"
              "000002|李四|C2|2026/02/01|08:00|手工维护|有效|演示操作员|2026/02/01 09:30:00|O'Neil 补|卡片遗失");
}

// ---------------------------------------------------------------- write-back

TEST_F(SwipeWorkbenchTest, ModifyWritesBackOnlyOverTheValuesRead) {
    // The same server time goes into each change, so a written row can differ from the one read
    // only through the edit.
    const QDateTime now(QDate(2026, 2, 20), QTime(10, 0, 0));
    struct Case {
        const char* name;
        const char* meanwhile; // a statement of another clerk after the list was read
        bool written;
    } cases[] = {
        {"untouched row, NULL remark and reason compare equal", nullptr, true},
        {"time changed meanwhile", "UPDATE hr_tm_OriCardData SET dDateTime = '2026-02-03 07:00:00'", false},
        {"remark set meanwhile", "UPDATE hr_tm_OriCardData SET vRemark = 'x'", false},
        {"flag changed meanwhile", "UPDATE hr_tm_OriCardData SET iFlag = 9", false},
        {"deleted meanwhile", "DELETE FROM hr_tm_OriCardData", false},
    };
    // The table is emptied for each case, which is why the statements of the other clerk can do
    // without a WHERE: they meet the one row there is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM hr_tm_OriCardData");
        insert({workbenchSwipe("000001", "C1", wall(kFeb1.addDays(2), 8, 0), SwipeConsumed)});
        const SwipeListRow read = listRows(kFeb1, kFeb1.addDays(5)).at(0);
        if (c.meanwhile)
            db().exec(c.meanwhile);
        SwipeEdit edit{kFeb1.addDays(2), QTime(8, 30, 45), "  迟到  ", "01", "忘记刷卡"};
        // A change is a pair, the row as it was listed and the row as it should become. The first
        // half is what the database must still hold for the second to be written; a row deleted
        // meanwhile counts as a conflict too.
        const WriteBackResult r = WriteBackSwipes(db(), {{read, ModifiedSwipe(read, edit, "demo", "演示", now)}});
        EXPECT_EQ(r.ok(), c.written);
        if (c.written) {
            // Seconds dropped, flag 8 back to 0, by hand, remark trimmed.
            EXPECT_EQ(count("dDateTime = '2026-02-03 08:30:00' AND iFlag = 0 AND bManual = 1 AND vRemark = '迟到' "
                            "AND vReason = '01' AND cOptPsn_Num = 'demo'"),
                      1);
        } else {
            EXPECT_EQ(r.outcome, WriteBackResult::Conflict);
            // The write would have set bManual to 1, so a count of 0 shows that no part of the
            // edit reached the table.
            EXPECT_EQ(count("bManual = 1"), 0);
        }
    }
}

TEST_F(SwipeWorkbenchTest, VoidOfFiveRowsWithOneChangedVoidsNone) {
    std::vector<RawSwipe> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(workbenchSwipe("000001", "C1", wall(kFeb1.addDays(i), 8, 0)));
    const QList<qint64> ids = insert(five);
    const std::vector<SwipeListRow> rows = listRows(kFeb1, kFeb1.addDays(10));
    ASSERT_EQ(rows.size(), 5u);
    // The third swipe gets a new remark after the list was read, so the rows held in memory are
    // now out of date in that one column.
    db().exec("UPDATE hr_tm_OriCardData SET vRemark = '别人改过' WHERE uRecordId = ?", {ids[2]});
    std::vector<SwipeChange> changes;
    for (const SwipeListRow& r : rows)
        changes.push_back({r, VoidedSwipe(r, "demo", "演示", QDateTime(kFeb1, QTime(12, 0)))});
    // Voiding does not touch the remark, so the other clerk's change of it is no conflict...
    EXPECT_TRUE(WriteBackSwipes(db(), changes).ok());
    EXPECT_EQ(count("iFlag = 9"), 5);
    // ...but a change of a column the void writes is, and then no row is voided.
    db().exec("UPDATE hr_tm_OriCardData SET iFlag = 0, dSysTime = NULL, cOptPsn_Num = NULL");
    // The list is read again after the reset, so the expected values match the table once more and
    // the flag set next is the sole difference.
    const std::vector<SwipeListRow> again = listRows(kFeb1, kFeb1.addDays(10));
    db().exec("UPDATE hr_tm_OriCardData SET iFlag = 8 WHERE uRecordId = ?", {ids[2]});
    changes.clear();
    for (const SwipeListRow& r : again)
        changes.push_back({r, VoidedSwipe(r, "demo", "演示", QDateTime(kFeb1, QTime(12, 0)))});
    EXPECT_EQ(WriteBackSwipes(db(), changes).outcome, WriteBackResult::Conflict);
    // Four of the five rows were still as read, yet none of them stays voided: one conflict undoes
    // the whole set.
    EXPECT_EQ(count("iFlag = 9"), 0);
}

TEST_F(SwipeWorkbenchTest, DeleteOf450RowsInOneTransactionSkipsRowsGone) {
    std::vector<RawSwipe> rows;
    // Swipes lie one minute apart from midnight on. The last, i = 449, adds 26940 seconds and
    // falls at 07:29, so all 450 stay on one day.
    for (int i = 0; i < 450; ++i)
        rows.push_back(workbenchSwipe("000001", "C1", wall(kFeb1, 0, 0) + i * 60));
    QList<qint64> ids = insert(rows);
    db().exec("DELETE FROM hr_tm_OriCardData WHERE uRecordId = ?", {ids[10]});
    insert({workbenchSwipe("000002", "C2", wall(kFeb1, 8, 0))});
    // One of the 450 ids was deleted beforehand, so 449 are removed and the missing one is no
    // failure. The swipe of the other person, added after the ids were collected, is the one row
    // left.
    EXPECT_EQ(DeleteListedSwipes(db(), ids).removed, 449);
    EXPECT_EQ(count(), 1);
}

// A date is refused up to the end of the sealed period, not just inside it: 31 December 2025
// belongs to no period but lies before sealed January. 1 April 2026 belongs to none either and is
// allowed, as it comes after.
TEST_F(SwipeWorkbenchTest, EditDateRefusedBeforeAndInsideSealedPeriods) {
    struct Case {
        QDate date;
        bool refused;
    } cases[] = {{QDate(2025, 12, 31), true}, {QDate(2026, 1, 1), true}, {QDate(2026, 1, 31), true},
                 {QDate(2026, 2, 1), false},  {QDate(2026, 4, 1), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString().toStdString());
        EXPECT_EQ(SwipeDateRefused(db(), c.date), c.refused);
    }
    db().exec("UPDATE hr_tm_Period SET bSeal = 0");
    // With no period sealed there is no boundary left, and even a date long before the first
    // period passes.
    EXPECT_FALSE(SwipeDateRefused(db(), QDate(1999, 1, 1)));
}

// ---------------------------------------------------------------- supplement

class SwipeSupplementTest : public SwipeWorkbenchTest {
protected:
    void SetUp() override {
        SwipeWorkbenchTest::SetUp();
        if (HasFatalFailure())
            return;
        // D1 one period; N1 a night across midnight; T3 three periods.
        db().exec("INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2) VALUES "
                  "('D1', 1, '08:00:00', 0, '17:00:00', 0), ('N1', 1, '22:00:00', 0, '06:00:00', 1), "
                  "('T3', 1, '06:00:00', 0, '09:00:00', 0), ('T3', 2, '10:00:00', 0, '13:00:00', 0), "
                  "('T3', 3, '14:00:00', 0, '17:30:00', 0)");
        // The duty on 5 February lies outside the spans requested below; its swipes turning up
        // would mean that the end date was ignored.
        db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode) VALUES "
                  "('000001', '2026-02-02', 'D1'), ('000001', '2026-02-03', 'D1'), "
                  "('000002', '2026-02-02', 'N1'), ('000003', '2026-02-02', 'T3'), ('000003', '2026-02-05', 'D1')");
    }
    // A valid request for all three persons that the tests bend to their case. The mode is left at
    // its default, which takes the swipes from the schedule, and the remark has blanks around it
    // to show the trimming.
    SupplementRequest request(const QDate& start, const QDate& end) {
        SupplementRequest r;
        r.persons = {{"000001", "C1", {}}, {"000002", "C2", {}}, {"000003", "C3", {}}};
        r.start = start;
        r.end = end;
        r.remark = "  O'Neil  ";
        r.reasonCode = "01";
        r.operatorId = "demo";
        r.serverTime = QDateTime(QDate(2026, 2, 20), QTime(9, 0, 1));
        return r;
    }
    // From "2026-02-02 08:00:00" the cut mid(5, 11) keeps "02-02 08:00". Seconds do not show here,
    // so tests that care about them use count() with the full time.
    QStringList stored() {
        QStringList out;
        const auto rs = db().query("SELECT cPsn_Num, vCardNo, CAST(dDateTime AS varchar(19)) FROM hr_tm_OriCardData "
                                   "ORDER BY cPsn_Num, dDateTime");
        for (int i = 0; i < rs.RecordCount(); ++i)
            out << rs.at(i, 0).toString() + " " + rs.at(i, 2).toString().mid(5, 11);
        return out;
    }
};

TEST_F(SwipeSupplementTest, FromTheScheduleOnAndOffOfEveryPeriod) {
    const SupplementResult r = SupplementSwipes(db(), request(QDate(2026, 2, 2), QDate(2026, 2, 4)));
    ASSERT_TRUE(r.ok());
    // Two days of D1 give 4 swipes, the night N1 gives 2 and the three periods of T3 give 6,
    // together 12. The night's off-swipe lands on 3 February because its bOverDate2 is 1.
    EXPECT_EQ(r.inserted, 12);
    EXPECT_EQ(stored().join(", ").toStdString(),
              "000001 02-02 08:00, 000001 02-02 17:00, 000001 02-03 08:00, 000001 02-03 17:00, "
              "000002 02-02 22:00, 000002 02-03 06:00, "
              "000003 02-02 06:00, 000003 02-02 09:00, 000003 02-02 10:00, 000003 02-02 13:00, "
              "000003 02-02 14:00, 000003 02-02 17:30");
    // Every row by hand, with the operator, one server time, the trimmed remark and the reason.
    EXPECT_EQ(count("bManual = 1 AND iFlag = 0 AND cOptPsn_Num = 'demo' AND dSysTime = '2026-02-20 09:00:01' "
                    "AND vRemark = 'O''Neil' AND vReason = '01'"),
              12);
    // A repeat adds nothing.
    const SupplementResult again = SupplementSwipes(db(), request(QDate(2026, 2, 2), QDate(2026, 2, 4)));
    // Swipes already present are counted as skipped and the result is still ok, so the same
    // request can be sent again without doubling rows.
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(again.inserted, 0);
    EXPECT_EQ(again.skipped, 12);
    EXPECT_EQ(count(), 12);
}

TEST_F(SwipeSupplementTest, TypedSwipeAndRefusals) {
    // Start and end are left invalid on purpose: a typed swipe goes by date and time and does not
    // need the span.
    SupplementRequest typed = request({}, {});
    typed.mode = SupplementRequest::Mode::Typed;
    typed.date = QDate(2026, 2, 10);
    typed.time = QTime(8, 5, 59);
    // Two persons remain, so one typed moment gives two rows, both with the seconds of 08:05:59
    // dropped.
    typed.persons.pop_back();
    ASSERT_TRUE(SupplementSwipes(db(), typed).ok());
    EXPECT_EQ(stored().join(", ").toStdString(), "000001 02-10 08:05, 000002 02-10 08:05");
    EXPECT_EQ(count("dDateTime = '2026-02-10 08:05:00'"), 2);

    // Each case spoils one thing in a request that would otherwise pass, so the outcome names its
    // cause. The lambdas change a copy, which leaves typed usable for the next case. In the first
    // case a single sealed day, 31 January, is enough to refuse the whole span.
    struct Case {
        const char* name;
        SupplementRequest req;
        SupplementResult::Outcome outcome;
    } cases[] = {
        {"range touching the sealed January", request(QDate(2026, 1, 31), QDate(2026, 2, 3)),
         SupplementResult::Outcome::Sealed},
        {"start after end", request(QDate(2026, 2, 4), QDate(2026, 2, 2)), SupplementResult::Outcome::BadOrder},
        {"nobody", [&] { auto r = request(QDate(2026, 2, 2), QDate(2026, 2, 2)); r.persons.clear(); return r; }(),
         SupplementResult::Outcome::NoPersons},
        {"typed date sealed", [&] { auto r = typed; r.date = QDate(2026, 1, 5); return r; }(),
         SupplementResult::Outcome::Sealed},
        {"a NUL in the remark", [&] { auto r = typed; r.remark = QString("a") + QChar(0); return r; }(),
         SupplementResult::Outcome::BadRemark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SupplementSwipes(db(), c.req).outcome, c.outcome);
    }
    // The two rows come from the typed supplement above; the refused requests added nothing.
    EXPECT_EQ(count(), 2);
}

TEST_F(SwipeSupplementTest, AShiftBeginningTheDayBeforeOnTheFirstOpenDayWritesNothing) {
    // On 22:00 of the day before: scheduled on 1 February, its on-swipe falls on sealed 31 January.
    db().exec("INSERT INTO hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2) VALUES "
              "('E1', 1, '22:00:00', -1, '06:00:00', 0)");
    db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode) VALUES ('000001', '2026-02-01', 'E1')");
    // The requested day itself is open, so looking at the span alone would let this through; the
    // moments worked out from the duty have to be compared with the seal as well. The off-swipe at
    // 06:00 on 1 February would be open, but it is not written either.
    EXPECT_EQ(SupplementSwipes(db(), request(kFeb1, kFeb1)).outcome, SupplementResult::Outcome::Sealed);
    EXPECT_EQ(count(), 0);
}

TEST_F(SwipeWorkbenchTest, VoidModifyAndDeleteOfASwipeSealedSinceItWasListed) {
    const QDate mar2(2026, 3, 2);
    const QList<qint64> ids = insert({workbenchSwipe("000001", "C1", wall(kFeb1, 8, 0)), workbenchSwipe("000002", "C2", wall(mar2, 8, 0))});
    const std::vector<SwipeListRow> rows = listRows(kFeb1, mar2);
    ASSERT_EQ(rows.size(), 2u);
    // Which row is which is found by id and not by position. Both names refer into rows, which
    // must stay unchanged while they are used.
    const SwipeListRow& feb = rows[0].uRecordId == ids[0] ? rows[0] : rows[1];
    const SwipeListRow& mar = rows[0].uRecordId == ids[0] ? rows[1] : rows[0];
    db().exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '2'"); // while the question was open
    const QDateTime now(mar2, QTime(12, 0));
    // The first case puts the open swipe ahead of the sealed one, so a write done row by row would
    // already have voided it. In the second the swipe lies in open March and only its new date is
    // sealed, so both the old and the new date count.
    struct Case {
        const char* name;
        std::vector<SwipeChange> changes;
    } cases[] = {
        {"void of an open and a sealed swipe",
         {{mar, VoidedSwipe(mar, "demo", "演示", now)}, {feb, VoidedSwipe(feb, "demo", "演示", now)}}},
        {"an open swipe moved into the sealed month",
         {{mar, ModifiedSwipe(mar, SwipeEdit{kFeb1, QTime(9, 0), "", "", ""}, "demo", "演示", now)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteBackSwipes(db(), c.changes).outcome, WriteBackResult::Sealed);
        // A void or an edit would have set dSysTime, so a NULL there shows that both rows are
        // untouched.
        EXPECT_EQ(count("iFlag = 0 AND dSysTime IS NULL"), 2);
    }
    // Deletion reports a seal through its own field. The open March swipe comes first in the list
    // of ids and still stays.
    EXPECT_TRUE(DeleteListedSwipes(db(), {ids[1], ids[0]}).sealed);
    EXPECT_EQ(count(), 2);
}

TEST_F(SwipeSupplementTest, FacadeRouteGivesThePickedPersonsTheirSwipes) {
    int refLists = 0;
    // The handler is called for each dialog, and again from within itself: clicking cmdRef opens
    // the person list while the outer call for the supplement dialog is still running. Its return
    // value stands for the dialog's result, with 0 for a dialog it does not know.
    DialogService::setHandler([&](QDialog& d) {
        if (auto* list = qobject_cast<korva::platform::RefList*>(&d)) {
            ++refLists;
            list->tickCodes({"000001", "000003"});
            list->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            return list->result();
        }
        auto* dlg = qobject_cast<tbmDataComplement*>(&d);
        if (!dlg)
            return 0;
        dlg->cmdRef->click();
        EXPECT_EQ(dlg->rsPsn->text(), "张三,王五");
        // Choosing the typed mode is what brings up the time box, so this click has to come before
        // the date and time are set.
        dlg->optManual->click();
        EXPECT_TRUE(dlg->dtpEndTime->isVisibleTo(dlg));
        dlg->dtpStart->setValue(QDate(2026, 2, 9));
        dlg->dtpEndTime->setValue(QTime(17, 45, 30));
        dlg->cmbReason->setCurrentText("因公外出");
        dlg->cmdOk->click();
        EXPECT_TRUE(dlg->written);
        return static_cast<int>(dlg->result());
    });
    // With flag 2 the facade opens the supplement dialog. No page is involved on this route, so
    // the persons are picked in the dialog itself.
    short flag = 2;
    m_facade->ShowModalDlg(flag);
    EXPECT_EQ(refLists, 1);
    EXPECT_EQ(stored().join(", ").toStdString(), "000001 02-09 17:45, 000003 02-09 17:45");
    // The reason is chosen by its text in the box and stored by its code: 因公外出 is 03.
    EXPECT_EQ(count("vReason = '03'"), 2);
}

TEST_F(SwipeSupplementTest, FacadeRouteSaysWhenThePersonsCannotBeRead) {
    bool listed = false;
    DialogService::setHandler([&](QDialog& d) {
        listed = listed || qobject_cast<korva::platform::RefList*>(&d);
        auto* dlg = qobject_cast<tbmDataComplement*>(&d);
        if (!dlg)
            return 0;
        // Renaming the person table makes the read behind cmdRef fail. It gets its name back right
        // after the click, before anything else needs it.
        db().exec("ALTER TABLE hr_hi_person RENAME TO korva_gone");
        dlg->cmdRef->click();
        db().exec("ALTER TABLE korva_gone RENAME TO hr_hi_person");
        EXPECT_EQ(dlg->rsPsn->text(), "");
        dlg->cmdCancel->click();
        return static_cast<int>(dlg->result());
    });
    short flag = 2;
    m_facade->ShowModalDlg(flag);
    // No list opens on a failed read, not even an empty one, so the clerk cannot take the failure
    // for a company without persons.
    EXPECT_FALSE(listed);
    EXPECT_EQ(said(), "读取参考信息时发生错误");
    EXPECT_EQ(count(), 0);
}

// The supplement met by another process holding the account: the busy text, nothing written and
// the dialog still open with what was typed.
class SwipeBusyWritersTest : public SwipeSupplementTest {
protected:
    void SetUp() override {
        // The options are set before the base SetUp runs, because db() is already in use by the
        // time that call returns.
        m_connectionOptions = korva::test::shortWaitOption();
        SwipeSupplementTest::SetUp();
    }
};

TEST_F(SwipeBusyWritersTest, TheSupplementTellsTheClerkAndKeepsTheDialog) {
    // Holds what the dialog showed right after the failed OK. The values are copied out because
    // the dialog is cancelled before the expectations at the end of the row are evaluated.
    struct Kept {
        bool open = false;
        QString persons, date, reason;
    } kept;
    // Each row carries a label, the expected message, a function that prepares the case and
    // returns the action to run, a statement to compare the stored data by, and the expectations
    // afterwards.
    const std::vector<korva::test::BusyWriter> rows = {
        {"考勤机管理 → 补刷卡 → 确定", "the supplemented swipes", korva::platform::busyText(),
         [&]() -> std::function<void()> {
             kept = {};
             DialogService::setHandler([&](QDialog& d) {
                 if (auto* list = qobject_cast<korva::platform::RefList*>(&d)) {
                     list->tickCodes({"000001"});
                     list->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                     return list->result();
                 }
                 auto* dlg = qobject_cast<tbmDataComplement*>(&d);
                 if (!dlg)
                     return 0;
                 // The dialog is really shown here, as isVisible() is later read to tell whether
                 // it stayed open.
                 dlg->show();
                 dlg->cmdRef->click();
                 dlg->optManual->click();
                 dlg->dtpStart->setValue(QDate(2026, 2, 9));
                 dlg->dtpEndTime->setValue(QTime(17, 45, 30));
                 dlg->cmbReason->setCurrentText("因公外出");
                 {
                     // The table is held just for this block, around the click on OK. Persons and
                     // reason are read before it, so the write is the step that meets the held
                     // account.
                     korva::test::HeldAccount held(m_db.connectionString(), {"hr_tm_OriCardData"});
                     EXPECT_TRUE(held.held()) << held.error().toStdString();
                     dlg->cmdOk->click();
                 }
                 kept = {dlg->isVisible(), dlg->rsPsn->text(), dlg->dtpStart->Value().toString(Qt::ISODate),
                         dlg->cmbReason->currentText()};
                 dlg->cmdCancel->click();
                 return static_cast<int>(dlg->result());
             });
             return [this] {
                 short flag = 2;
                 m_facade->ShowModalDlg(flag);
             };
         },
         "SELECT COUNT(*) FROM hr_tm_OriCardData",
         [&] {
             EXPECT_TRUE(kept.open) << "the dialog stays open after the message";
             EXPECT_EQ(kept.persons, "张三");
             EXPECT_EQ(kept.date, "2026-02-09");
             EXPECT_EQ(kept.reason, "因公外出");
         },
         true},
    };
    // Stored rows are read through scalarOutside instead of db().
    korva::test::runBusyWriters(rows, m_db.connectionString(), m_msg,
                                [this](const QString& sql) { return scalarOutside(sql); });
}

// A change met by a held account stays pending in the edit state; once the account is free,
// Save writes it once.
TEST_F(SwipeBusyWritersTest, AModifiedSwipeStaysToBeSavedOnce) {
    using korva::platform::Edition;
    insert({workbenchSwipe("000001", "C1", wall(QDate(2026, 2, 3), 17, 38))});
    std::unique_ptr<korva::test::HeldAccount> held;
    // The swipe listed and picked; the dialog changes it to 17:45 (the portal's held meanwhile).
    const auto picked = [&](bool holdInDialog) {
        // Puts the time back to 17:38, since a case run earlier may have saved 17:45 already.
        db().exec("UPDATE hr_tm_OriCardData SET dDateTime = '2026-02-03 17:38:00'");
        open();
        // The two editions list all persons by different controls: a check box in the classic one,
        // a mode in the other.
        if (korva::platform::isClassic())
            m_form->personPanel()->chkAll->click();
        else
            m_form->personPanel()->chooseMode(korva::host::PersonMode::All);
        m_form->personPanel()->cmdSelAll->click();
        showDates(kFeb1, QDate(2026, 2, 28));
        // holdInDialog is captured by copy because the handler runs after picked has returned and
        // its parameter is gone; the other captures are locals of the test body, which live long
        // enough.
        DialogService::setHandler([&, holdInDialog](QDialog& d) {
            auto* dlg = qobject_cast<tbmDataMoidfy*>(&d);
            if (!dlg)
                return 0;
            dlg->loadValues();
            dlg->dtpTime->setValue(QTime(17, 45));
            // Where OK saves at once, the account has to be taken at this moment: after the list
            // and the dialog have been read, and before the click that writes.
            if (holdInDialog) {
                held = std::make_unique<korva::test::HeldAccount>(m_db.connectionString(),
                                                                  QStringList{"hr_tm_OriCardData"});
                EXPECT_TRUE(held->held()) << held->error().toStdString();
            }
            dlg->cmdOk->click();
            return static_cast<int>(dlg->result());
        });
        m_form->SGrdCheckShow->ClickCell(1, 3);
        // Tells the caller whether the one swipe was listed; if not, the caller returns an empty
        // action instead of a case that would prove nothing.
        return rowsShown() == 1;
    };
    // Gives the number of rows and, after the slash, how many stand at 17:45. An unsaved change
    // reads "1/0" and a saved one "1/1"; a swipe inserted twice would show in the first number.
    const QString written = "SELECT COUNT(*) || '/' || SUM(CASE WHEN dDateTime = '2026-02-03 17:45:00' THEN 1 "
                            "ELSE 0 END) FROM hr_tm_OriCardData";
    // The state after the failed save: the grid shows 17:45 although the table still has 17:38,
    // Save and Cancel are on offer, and Modify is off until the pending change is settled.
    const auto kept = [&] {
        EXPECT_TRUE(m_form->blnEdit) << "still editing";
        EXPECT_EQ(cell(1, ColTime), "17:45");
        EXPECT_TRUE(on("Save") && shown("Save") && on("Cancel") && shown("Cancel"));
        EXPECT_FALSE(on("Modify"));
    };
    const std::vector<korva::test::BusyWriter> rows = {
        // The portal saves at OK; the account is taken while the dialog is open (the right taken).
        {"刷卡数据 → 修改 → 确定", "the changed swipe", korva::platform::busyText(),
         [&]() -> std::function<void()> {
             if (!picked(true))
                 return {};
             return [&] {
                 // F8 opens the dialog, whose handler takes the account before OK. It is released
                 // right after the failed write, so that F6, the last entry of this row, can save
                 // the change that is still pending.
                 key(Qt::Key_F8);
                 held.reset();
             };
         },
         written, kept, true, {}, true, {Edition::Korva}, "1/1", [this] { key(Qt::Key_F6); }},
        {"刷卡数据 → 修改 → 确定 → 保存", "the changed swipe", korva::platform::busyText(),
         [&]() -> std::function<void()> {
             if (!picked(false))
                 return {};
             // In the classic edition F8 and OK leave the change pending without writing. The
             // account is therefore not taken in the dialog, and Save is the step that meets the
             // held table.
             key(Qt::Key_F8);
             return [this] { m_form->TbrMain()->ClickButton("Save"); };
         },
         written, kept, false, {"hr_tm_OriCardData"}, true, {Edition::Classic}, "1/1"},
    };
    korva::test::runBusyWriters(rows, m_db.connectionString(), m_msg,
                                [this](const QString& sql) { return scalarOutside(sql); });
    // After the save that went through, the edit state is over and the grid still has the new
    // time.
    EXPECT_FALSE(m_form->blnEdit);
    EXPECT_EQ(cell(1, ColTime), "17:45");
}

// The sealed periods read before a change: a read the held account stopped is told as the busy
// text, never as a seal, and the swipe stays as it was.
TEST_F(SwipeBusyWritersTest, AnUnreadSealIsToldAsBusyNotAsSealed) {
    insert({workbenchSwipe("000001", "C1", wall(QDate(2026, 2, 3), 17, 38))});
    open();
    if (korva::platform::isClassic())
        m_form->personPanel()->chkAll->click();
    else
        m_form->personPanel()->chooseMode(korva::host::PersonMode::All);
    m_form->personPanel()->cmdSelAll->click();
    showDates(kFeb1, QDate(2026, 2, 28));
    ASSERT_EQ(rowsShown(), 1);
    const QString before = scalarOutside("SELECT COUNT(*) || '/' || MIN(dDateTime) FROM hr_tm_OriCardData").toString();
    m_form->SGrdCheckShow->ClickCell(1, 3);
    // Leaves the prompt of the next step as the last one to be read.
    m_msg.clear();
    {
        // SQLite: readers wait too; PostgreSQL: the periods alone.
        korva::test::HeldAccount held(m_db.connectionString(), {"hr_tm_Period"}, true);
        ASSERT_TRUE(held.held()) << held.error().toStdString();
        // No dialog handler is set: Modify reads the sealed periods first and is expected to stop
        // there, with blnEdit still false.
        m_form->TbrMain()->ClickButton("Modify");
    }
    EXPECT_EQ(m_msg.lastPrompt().toStdString(), korva::platform::busyText().toStdString());
    EXPECT_FALSE(m_form->blnEdit);
    // Compares count and time as one text, such as "1/" followed by the stored moment, so a
    // changed and an added swipe would both be noticed.
    EXPECT_EQ(scalarOutside("SELECT COUNT(*) || '/' || MIN(dDateTime) FROM hr_tm_OriCardData").toString(), before);
}

// ---------------------------------------------------------------- the workbench

TEST_F(SwipeWorkbenchTest, LoadStateAndDownloadOnlyWithADeviceKind) {
    // Whether Download is offered depends on this file, so one left by an earlier run must not
    // decide the first half of the test.
    QFile::remove(MachineXmlPath());
    open();
    for (const char* k : {"Print", "Preview", "Output", "Import", "Config", "Help"})
        EXPECT_TRUE(on(k)) << k;
    // Nothing is marked or listed yet, so the commands that need persons, rows or further pages
    // are off, while those that work on an empty page stay on.
    for (const char* k : {"Supplement", "Modify", "Delete", "Abolish", "Save", "Cancel", "First", "Previous", "Next",
                          "Last"})
        EXPECT_FALSE(on(k)) << k;
    EXPECT_FALSE(shown("Save"));
    EXPECT_FALSE(shown("Cancel"));
    EXPECT_FALSE(shown("Download"));
    EXPECT_EQ(m_form->lblTotalRecords->text(), "总记录0");
    EXPECT_EQ(m_form->EdtRecord->text(), "30");

    // The folder may not exist yet, and opening the file for writing would then fail.
    QDir().mkpath(QFileInfo(MachineXmlPath()).path());
    QFile f(MachineXmlPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<?xml version=\"1.0\"?>\n<machines><machine key=\"01\" name=\"卡机\" current=\"true\"><p>X.Clock</p>"
            "<k>card</k></machine></machines>");
    // Closing writes the buffered text out before the next form reads it. The form has to be
    // opened anew, as the first one was loaded without a device.
    f.close();
    open();
    EXPECT_TRUE(shown("Download"));
    // A fill with persons enables Supplement.
    markEveryone();
    EXPECT_TRUE(on("Supplement"));
}

TEST_F(SwipeWorkbenchTest, PagesAndTheSealedPage) {
    std::vector<RawSwipe> rows;
    // 44 swipes on 22 days, at 08:00 for even i and 17:00 for odd. The newest is i = 43: day 43 /
    // 2 = 21 after 1 February, that is 22 February at 17:00, the first row of the list.
    for (int i = 0; i < 44; ++i)
        rows.push_back(workbenchSwipe("000001", "C1", wall(kFeb1.addDays(i / 2), i % 2 ? 17 : 8, 0)));
    rows.push_back(workbenchSwipe("000001", "C1", wall(QDate(2026, 1, 31), 8, 0))); // last sealed day, oldest
    insert(rows);
    open();
    markEveryone();
    showDates(QDate(2026, 1, 31), QDate(2026, 2, 28));
    // With the sealed swipe there are 45 rows, so the default size of 30 gives pages of 30 and 15.
    EXPECT_EQ(rowsShown(), 30);
    EXPECT_EQ(m_form->lblTotalRecords->text(), "总记录45");
    EXPECT_EQ(m_form->LabPageTotal->text(), "共2页");
    EXPECT_EQ(cell(1, ColDate), "2026/02/22");
    EXPECT_EQ(cell(1, ColTime), "17:00");
    for (const char* k : {"Modify", "Delete", "Abolish", "Import", "Supplement", "Next", "Last"})
        EXPECT_TRUE(on(k)) << k;

    key(Qt::Key_PageDown);
    EXPECT_EQ(rowsShown(), 15);
    EXPECT_EQ(cell(15, ColDate), "2026/01/31");
    // The oldest row, 31 January, is the last on page 2, and that one sealed day switches the
    // changing commands off for the page. Page 1 has open days only and keeps them on.
    for (const char* k : {"Modify", "Delete", "Abolish", "Import", "Supplement", "Next"})
        EXPECT_FALSE(on(k)) << k;
    // Sent past the disabled button straight to the command: on the last page Next must stay where
    // it is.
    m_form->DispatchImportCommand("Next");
    EXPECT_EQ(m_form->edtCurPage->text(), "2");
    EXPECT_EQ(rowsShown(), 15);

    key(Qt::Key_PageUp, Qt::AltModifier); // First
    EXPECT_EQ(m_form->edtCurPage->text(), "1");
    EXPECT_TRUE(on("Modify"));

    // The page box: text that is no number changes nothing; a size shows the typed page at it.
    m_form->EdtRecord->setText("abc");
    m_form->CmdPage->click();
    EXPECT_EQ(said(), "设置页大小操作发生错误！");
    EXPECT_EQ(rowsShown(), 30);
    m_msg.clear();
    // "1e1" would pass as 10 if the text were read as a floating point number; the box takes plain
    // digits only.
    m_form->EdtRecord->setText("1e1");
    m_form->CmdPage->click();
    EXPECT_EQ(said(), "设置页大小操作发生错误！");
    EXPECT_EQ(rowsShown(), 30);
    m_msg.clear();
    // The size is valid again, so this time the page number alone causes the refusal.
    m_form->EdtRecord->setText("30");
    m_form->edtCurPage->setText("x");
    m_form->CmdPage->click();
    EXPECT_EQ(said(), "设置页大小操作发生错误！");
    // 45 rows at 20 a page make 3 pages. The typed 9 is brought down to 3, which holds the
    // remaining 45 - 40 = 5 rows.
    m_form->EdtRecord->setText("20");
    m_form->edtCurPage->setText("9");
    m_form->CmdPage->click();
    EXPECT_EQ(m_form->edtCurPage->text(), "3");
    EXPECT_EQ(rowsShown(), 5);
    // An accepted size is remembered under the key TM0202 and read back from there.
    EXPECT_EQ(korva::host::LoadPageSize("TM0202"), 20);
}

TEST_F(SwipeWorkbenchTest, ShowRefusesBadSpansAndJudgesAnEmptyListBySpan) {
    open();
    markEveryone();
    showDates(QDate(2026, 2, 5), QDate(2026, 2, 4));
    EXPECT_EQ(said(), "起始时间不能晚于截止时间！");
    m_msg.clear();
    // Both spans that follow list nothing, so no row can tell whether they are sealed. Import and
    // Supplement go by the span itself: off for January, on for February, while Modify stays off
    // for want of a row.
    showDates(QDate(2026, 1, 5), QDate(2026, 1, 6)); // sealed, nothing listed
    EXPECT_FALSE(on("Import"));
    EXPECT_FALSE(on("Supplement"));
    showDates(QDate(2026, 2, 5), QDate(2026, 2, 6));
    EXPECT_TRUE(on("Import"));
    EXPECT_TRUE(on("Supplement"));
    EXPECT_FALSE(on("Modify"));
    m_form->scale()->SetPeriodMode();
    m_form->scale()->CmbPeriod->setCurrentIndex(-1);
    m_form->cmdShow->click();
    // The messages were last cleared before the two empty spans, so this match also shows that an
    // empty list raises no message.
    EXPECT_EQ(said(), "请选择考勤区间！");
}

TEST_F(SwipeWorkbenchTest, ModifyThroughTheDialogAndAgainstAnotherClerksChange) {
    const QList<qint64> ids = insert({workbenchSwipe("000001", "C1", wall(QDate(2026, 2, 3), 8, 0), SwipeConsumed),
                                      workbenchSwipe("000001", "C1", wall(QDate(2026, 2, 2), 8, 0), SwipeVoided)});
    open();
    markEveryone();
    showDates(kFeb1, QDate(2026, 2, 28));
    ASSERT_EQ(rowsShown(), 2);

    // Two rows, then the voided row, are refused before any dialog.
    int dialogs = 0;
    // The handler sees this variable and chosen by reference, so setting them later changes what
    // the next dialog does without a new handler.
    const char* meanwhile = nullptr;
    QTime chosen(9, 30, 45);
    DialogService::setHandler([&](QDialog& d) {
        auto* dlg = qobject_cast<tbmDataMoidfy*>(&d);
        if (!dlg)
            return 0;
        ++dialogs;
        dlg->loadValues();
        EXPECT_EQ(dlg->txtName->text(), "张三");
        dlg->dtpTime->setValue(chosen);
        dlg->cmbReason->setCurrentText("忘记刷卡");
        dlg->txtRemark->setText(" 补 ");
        // The other clerk's statement runs after the dialog has loaded the swipe and before OK, so
        // the values read are already out of date when the write comes.
        if (meanwhile)
            db().exec(meanwhile);
        dlg->cmdOk->click();
        return static_cast<int>(dlg->result());
    });
    // Clicks add up: both rows are marked, which is one too many for Modify.
    m_form->SGrdCheckShow->ClickCell(1, 3);
    m_form->SGrdCheckShow->ClickCell(2, 3);
    key(Qt::Key_F8);
    EXPECT_EQ(said(), "请选择一条刷卡数据进行修改！");
    EXPECT_EQ(dialogs, 0);

    // Shift+F8 modifies the swipe consumed by a conversion: flag 0, by hand, seconds dropped.
    m_form->cmdShow->click();
    // Showing the list again has cleared the earlier marks, so this click leaves exactly one row
    // marked.
    m_form->SGrdCheckShow->ClickCell(1, 3);
    m_msg.clear();
    key(Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(said(), "");
    EXPECT_EQ(count("dDateTime = '2026-02-03 09:30:00' AND iFlag = 0 AND bManual = 1 AND vRemark = '补' "
                    "AND vReason = '01'"),
              1);
    EXPECT_EQ(cell(1, ColTime), "09:30");
    EXPECT_EQ(cell(1, ColManual), "手工维护");
    EXPECT_FALSE(m_form->blnChanged);
    // The edit right has been given back.
    auto other = makeLogin("demo");
    // A second login takes the right for TM020204, which works only if the form no longer holds
    // it. It is given back at once, because the Modify further down needs it again.
    ASSERT_TRUE(other->TaskCheck("TM020204", -1));
    other->TaskCheck("TM020204", 0);

    // Another clerk moves the swipe while the dialog is open: nothing written, the list read again.
    meanwhile = "UPDATE hr_tm_OriCardData SET dDateTime = '2026-02-03 09:45:00', vRemark = '别人' WHERE iFlag = 0";
    chosen = QTime(10, 15);
    m_form->SGrdCheckShow->ClickCell(1, 3);
    m_form->DispatchImportCommand("Modify");
    EXPECT_EQ(said(), SwipeConflictText().toStdString());
    EXPECT_EQ(count("vRemark = '别人' AND dDateTime = '2026-02-03 09:45:00'"), 1);
    // The grid shows what the other clerk wrote, so the clerk can decide on the real values; the
    // edit state is left, as nothing is pending.
    EXPECT_EQ(cell(1, ColRemark), "别人");
    EXPECT_FALSE(m_form->blnEdit);
    Q_UNUSED(ids);
}

TEST_F(SwipeWorkbenchTest, HotKeysFollowTheShiftState) {
    insert({workbenchSwipe("000001", "C1", wall(QDate(2026, 2, 3), 8, 0))});
    open();
    markEveryone();
    showDates(kFeb1, QDate(2026, 2, 28));
    int supplements = 0;
    DialogService::setHandler([&](QDialog& d) {
        if (qobject_cast<tbmDataComplement*>(&d))
            ++supplements;
        return 0;
    });
    // A key counts only with exactly its own modifiers: Ctrl+B opens the supplement, while the
    // same key with Alt or Shift added must not.
    key(Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    key(Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    key(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(supplements, 0);
    key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(supplements, 1);
    // F6 with Save off does nothing; Del and F8 without a row say so.
    m_msg.clear();
    key(Qt::Key_F6);
    EXPECT_EQ(said(), "");
    key(Qt::Key_Delete);
    EXPECT_EQ(said(), "没有选择考勤信息！");
    // Del without a marked row gives the message and leaves the swipe in place.
    EXPECT_EQ(count(), 1);
}

TEST_F(SwipeWorkbenchTest, AbolishAndDeleteAskThenReloadAndSealedRowsAreRefused) {
    insert({workbenchSwipe("000001", "C1", wall(QDate(2026, 2, 3), 8, 0)), workbenchSwipe("000001", "C1", wall(QDate(2026, 2, 2), 8, 0)),
            workbenchSwipe("000002", "C2", wall(QDate(2026, 1, 30), 8, 0))});
    open();
    markEveryone();
    // The January swipe lies outside this span, so the first part of the test sees the two
    // February rows alone.
    showDates(QDate(2026, 2, 1), QDate(2026, 2, 28));
    m_form->SGrdCheckShow->ClickCell(1, 3);
    m_form->SGrdCheckShow->ClickCell(2, 3);
    // Answering No keeps the marks: the second Abolish voids both rows without another click.
    m_msg.queueAnswer(MsgNo);
    m_form->DispatchImportCommand("Abolish");
    EXPECT_EQ(said(), "确定要废除刷卡数据吗？");
    EXPECT_EQ(count("iFlag = 9"), 0);
    m_msg.queueAnswer(MsgYes);
    m_form->DispatchImportCommand("Abolish");
    EXPECT_EQ(count("iFlag = 9 AND cOptPsn_Num = 'demo' AND dSysTime IS NOT NULL"), 2);
    EXPECT_EQ(cell(1, ColFlag), "作废");
    EXPECT_EQ(cell(1, ColOperator), "演示操作员");
    // A voided swipe is not modified: the edit dialog never opens.
    int edits = 0;
    DialogService::setHandler([&](QDialog& d) {
        if (qobject_cast<tbmDataMoidfy*>(&d))
            ++edits;
        return 0;
    });
    m_form->SGrdCheckShow->ClickCell(1, 3);
    m_msg.clear();
    // Calls the command directly, past the toolbar, so the refusal comes from the command itself
    // and not from a disabled button.
    m_form->ModifySwipe();
    EXPECT_EQ(said(), "作废的刷卡数据不能修改！");
    EXPECT_EQ(edits, 0);
    // A second click on a marked row takes its mark away. Without it the delete below would remove
    // both swipes instead of one.
    m_form->SGrdCheckShow->ClickCell(1, 3);

    m_form->SGrdCheckShow->ClickCell(2, 3);
    m_msg.clear();
    m_msg.queueAnswer(MsgYes);
    m_form->DispatchImportCommand("Delete");
    EXPECT_EQ(said(), "确定要删除选定的刷卡数据吗？");
    EXPECT_EQ(count("cPsn_Num = '000001'"), 1);
    EXPECT_EQ(rowsShown(), 1);

    // A swipe of the sealed January is refused by the command itself.
    showDates(QDate(2026, 1, 1), QDate(2026, 2, 28));
    // The voided February swipe of 000001 comes first and the January one of 000002 second, as the
    // list goes by person before time.
    ASSERT_EQ(rowsShown(), 2);
    m_form->SGrdCheckShow->ClickCell(2, 3);
    m_msg.clear();
    m_form->DeleteSwipes();
    // Only the refusal is heard: the seal is looked at before the clerk would be asked to confirm.
    EXPECT_EQ(said(), "所选刷卡数据的日期已经封存，不能操作！");
    EXPECT_EQ(count(), 2);
}

TEST_F(SwipeWorkbenchTest, ExitWithPendingChangesAsksYesNoOrCancel) {
    insert({workbenchSwipe("000001", "C1", wall(QDate(2026, 2, 3), 8, 0))});
    struct Case {
        int answer;
        bool staysOpen;
        int voided;
    } cases[] = {{MsgCancel, true, 0}, {MsgNo, false, 0}, {MsgYes, false, 1}};
    // The order of the answers matters. Cancel and No leave the stored swipe as it was, while Yes
    // voids it, and the other two cases expect a count of 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        open();
        markEveryone();
        showDates(kFeb1, QDate(2026, 2, 28));
        const SwipeListRow& row = m_form->readRows().at(0);
        // Puts a change on hold without writing it. The index counts data rows from 0, whereas the
        // grid counts them from 1 below its heading.
        m_form->StageSwipeChange(0, VoidedSwipe(row, "demo", "演示操作员", QDateTime(kFeb1, QTime(9, 0))));
        ASSERT_TRUE(m_form->blnChanged);
        m_msg.clear();
        m_msg.queueAnswer(c.answer);
        m_form->DispatchImportCommand("Exit");
        EXPECT_EQ(said(), "是否保存对当前单据的编辑？");
        EXPECT_EQ(m_form->isVisible(), c.staysOpen);
        EXPECT_EQ(count("iFlag = 9"), c.voided);
        if (c.staysOpen)
            EXPECT_TRUE(m_form->blnChanged);
    }
}

TEST_F(SwipeWorkbenchTest, SupplementNeedsMarkedPersonsAndReloadsTheList) {
    open();
    m_form->personPanel()->chooseMode(korva::host::PersonMode::All);
    // Mode All fills the panel but marks nobody, so the command refuses before any dialog is
    // opened.
    m_form->DispatchImportCommand("Supplement");
    EXPECT_EQ(said(), "没有选择人员信息！");
    m_form->personPanel()->cmdSelAll->click();
    // The span is set but Show is never clicked. The three rows seen at the end can therefore come
    // only from the reload after the supplement.
    m_form->scale()->SetDateMode();
    m_form->scale()->DTPFrom->setValue(kFeb1);
    m_form->scale()->DTPEnd->setValue(QDate(2026, 2, 28));
    DialogService::setHandler([&](QDialog& d) {
        auto* dlg = qobject_cast<tbmDataComplement*>(&d);
        if (!dlg)
            return 0;
        dlg->optManual->click();
        dlg->dtpStart->setValue(QDate(2026, 2, 9));
        dlg->dtpEndTime->setValue(QTime(8, 5, 59));
        dlg->cmdOk->click();
        return static_cast<int>(dlg->result());
    });
    m_form->DispatchImportCommand("Supplement");
    // One typed moment for three marked persons gives three rows, with the seconds of 08:05:59
    // dropped.
    EXPECT_EQ(count("dDateTime = '2026-02-09 08:05:00' AND bManual = 1"), 3);
    EXPECT_EQ(rowsShown(), 3);
    EXPECT_EQ(cell(1, ColTime), "08:05");
}


TEST_F(SwipeWorkbenchTest, ClassicToolbarPaneAndAModifyThatWaitsForSave) {
    // The edition is set before the form is opened, since toolbar, page pane and columns are
    // expected to follow it.
    korva::platform::setEdition(korva::platform::Edition::Classic);
    insert({cardSwipe("000001", "C1", wall(QDate(2026, 2, 3), 8, 0))});
    // Remark and reason are given values although this edition shows neither; after the save they
    // must still be there.
    db().exec("UPDATE hr_tm_OriCardData SET vRemark = '原', vReason = '01'");
    open();
    EXPECT_EQ(m_form->windowTitle(), "刷卡数据");
    // The exact order is part of the expectation. Delete, Output, Download and the page commands
    // are missing from this toolbar.
    EXPECT_EQ(m_form->TbrMain()->ButtonKeys(),
              QStringList({"Print", "Preview", "Sep1", "Import", "Supplement", "Sep2", "Modify", "Abolish", "Sep3",
                           "Save", "Cancel", "Sep4", "Config", "Sep5", "Help", "Exit"}));
    EXPECT_TRUE(shown("Save") && shown("Cancel"));
    EXPECT_FALSE(on("Save") || on("Cancel"));
    EXPECT_TRUE(m_form->PicPage->isHidden());
    EXPECT_EQ(m_form->SGrdCheckShow->Cols(), 9); // no remark, no reason

    // "所有人员" lists everybody; cleared, nobody is there to supplement.
    QCheckBox* all = m_form->personPanel()->chkAll;
    ASSERT_NE(all, nullptr);
    all->click();
    EXPECT_TRUE(on("Supplement"));
    all->click();
    EXPECT_FALSE(on("Supplement"));
    // The third click leaves the box ticked, so the panel is filled again for the marking that
    // follows.
    all->click();
    m_form->personPanel()->cmdSelAll->click();
    showDates(kFeb1, QDate(2026, 2, 28));
    ASSERT_EQ(rowsShown(), 1);

    // The dialog asks no reason or remark and keeps the seconds; nothing is written before Save.
    DialogService::setHandler([&](QDialog& d) {
        auto* dlg = qobject_cast<tbmDataMoidfy*>(&d);
        if (!dlg)
            return 0;
        dlg->loadValues();
        EXPECT_FALSE(dlg->cmbReason->isVisibleTo(dlg));
        EXPECT_FALSE(dlg->txtRemark->isVisibleTo(dlg));
        dlg->dtpTime->setValue(QTime(9, 30, 45));
        dlg->cmdOk->click();
        return static_cast<int>(dlg->result());
    });
    m_form->SGrdCheckShow->ClickCell(1, 3);
    key(Qt::Key_F8);
    EXPECT_EQ(said(), "");
    EXPECT_TRUE(m_form->blnEdit);
    EXPECT_TRUE(on("Save") && on("Cancel"));
    // The change is pending in the form while the table still has the old time; in the other
    // edition OK would have written it by now.
    EXPECT_EQ(count("dDateTime = '2026-02-03 08:00:00'"), 1);
    auto other = makeLogin("demo");
    EXPECT_FALSE(other->TaskCheck("TM020204", -1)); // held for the change

    // F6 saves the pending change. The right refused to the second login above is free again
    // afterwards, so it is held exactly as long as the edit state lasts.
    key(Qt::Key_F6);
    EXPECT_FALSE(m_form->blnEdit);
    EXPECT_EQ(count("dDateTime = '2026-02-03 09:30:45' AND bManual = 1 AND vRemark = '原' AND vReason = '01'"), 1);
    EXPECT_TRUE(other->TaskCheck("TM020204", -1));
    other->TaskCheck("TM020204", 0);

    // Leaving with a change pending asks the classic question; Cancel keeps the change.
    m_form->SGrdCheckShow->ClickCell(1, 3);
    key(Qt::Key_F8);
    ASSERT_TRUE(m_form->blnEdit);
    m_msg.clear();
    m_msg.queueAnswer(MsgCancel);
    m_form->DispatchImportCommand("Exit");
    // A single message is expected, so the question is not asked twice on the way out.
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown()[0].prompt, "是否保存对当前档案的编辑？");
    EXPECT_EQ(m_msg.shown()[0].buttons, 67);
    EXPECT_TRUE(m_form->blnEdit);
}

// The list shows hour and minute only; the dialog opens on the swipe's stored time, seconds
// included, so a change of the date alone keeps the time (the classic edition also its seconds).
TEST_F(SwipeWorkbenchTest, ModifyDialogOpensOnTheSwipesOwnTimeInBothEditions) {
    using korva::platform::Edition;
    // The stored times differ in the seconds alone: the swipe of 22:47:31 moved by one day keeps
    // its 31 seconds in the classic edition and gets 00 in the other.
    const struct {
        Edition edition;
        const char* stored;
    } cases[] = {{Edition::Korva, "2026-02-04 22:47:00"}, {Edition::Classic, "2026-02-04 22:47:31"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edition == Edition::Classic ? "classic" : "korva");
        db().exec("DELETE FROM hr_tm_OriCardData");
        korva::platform::setEdition(c.edition);
        insert({workbenchSwipe("000001", "C1", wall(QDate(2026, 2, 3), 22, 47, 31))});
        open();
        // The edition decides how all persons are listed, so markEveryone serves just the other
        // one.
        if (c.edition == Edition::Classic) {
            m_form->personPanel()->chkAll->click();
            m_form->personPanel()->cmdSelAll->click();
        } else {
            markEveryone();
        }
        showDates(kFeb1, QDate(2026, 2, 28));
        ASSERT_EQ(rowsShown(), 1);
        ASSERT_EQ(cell(1, ColTime), "22:47");

        QTime opened;
        DialogService::setHandler([&](QDialog& d) {
            auto* dlg = qobject_cast<tbmDataMoidfy*>(&d);
            if (!dlg)
                return 0;
            dlg->loadValues();
            opened = dlg->dtpTime->Value();
            // Only the date is touched. The time that gets written is the one the dialog opened
            // with, which is why it is recorded first.
            dlg->dtpDate->setValue(QDate(2026, 2, 4));
            dlg->cmdOk->click();
            return static_cast<int>(dlg->result());
        });
        m_form->SGrdCheckShow->ClickCell(1, 3);
        m_form->DispatchImportCommand("Modify");
        // The classic edition holds the change back until Save; the other has already written it
        // when the dialog closes.
        if (c.edition == Edition::Classic)
            m_form->DispatchImportCommand("Save");
        EXPECT_EQ(opened, QTime(22, 47, 31));
        EXPECT_EQ(said(), "");
        EXPECT_EQ(count(QStringLiteral("dDateTime = '%1' AND bManual = 1").arg(c.stored)), 1);
        // One row in total: the swipe was changed in place and not added a second time under the
        // new date.
        EXPECT_EQ(count(), 1);
        // The handler refers to opened, which ends with this round of the loop, and the form must
        // be gone before the edition changes for the next one.
        DialogService::clearHandler();
        m_form.reset();
    }
}

TEST_F(SwipeWorkbenchTest, EveryKindOfPageShowsTheRowsOfTheSortedList) {
    // Ties in person and time: two swipes of one moment (a card read twice), three persons of six
    // swipes each; a person marked with swipes only outside the range, swipes of a person not
    // marked. Pages end inside a person's swipes, at their end, and take in three persons.
    std::vector<RawSwipe> rows;
    // 3 persons, 3 days and 2 equal swipes each make the 18 rows expected below. They are inserted
    // out of person order, so the order of insertion cannot pass for the sorted one.
    for (const char* person : {"000002", "000001", "000003"})
        for (int d = 0; d < 3; ++d)
            for (int twice = 0; twice < 2; ++twice)
                rows.push_back(cardSwipe(person, "C1", wall(kFeb1.addDays(d), 8, 0)));
    rows.push_back(cardSwipe("000004", "C4", wall(QDate(2026, 3, 1), 8, 0)));
    rows.push_back(cardSwipe("000005", "C5", wall(kFeb1, 8, 0)));
    insert(rows);
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rCheckInFlag, bTakeTm, vCardNo) VALUES "
              "('000004', '赵六', '01', 1, 1, 'C4')");
    db().exec("CREATE TEMP TABLE SW_PAGE_PERSONS (cPsn_Num varchar(20), cPsn_Name varchar(40), vCardNo varchar(20))");
    // The table is filled after 000004 was added to hr_hi_person, so that person is marked; 000005
    // has a swipe but no person row and stays out.
    db().exec("INSERT INTO SW_PAGE_PERSONS SELECT cPsn_Num, cPsn_Name, vCardNo FROM hr_hi_person");
    // A size of 6 ends each page with a person and 4 cuts through a person's rows. With 5 the
    // first page ends after row 5, between the two equal swipes in rows 5 and 6, where an order
    // without a fixed rule for ties could repeat one and lose the other.
    for (const int pageSize : {4, 6, 5}) {
        SCOPED_TRACE(pageSize);
        korva::test::ExpectPagesAsSorted(db(), SwipeListQuery("SW_PAGE_PERSONS", kFeb1, QDate(2026, 2, 28)),
                                         pageSize, 18);
    }
    db().exec("DROP TABLE SW_PAGE_PERSONS");
}

// The workbench as the menu opens it; a clerk types a supplement and a modified swipe into the
// real dialogs, date and time by their keys.
TEST_F(SwipeWorkbenchTest, OpenedFromTheMenuAddsAndModifiesThroughItsDialogs) {
    korva::host::CallExec("TM0202");
    // The host keeps the form in its own table and m_form stays empty, so the fixture helpers that
    // go through m_form, such as cell() or key(), cannot be used in this test.
    auto* form = qobject_cast<tbmDataImport*>(korva::host::state().forms["tbmDataImport"].data());
    ASSERT_NE(form, nullptr);
    form->resize(1280, 800);
    form->personPanel()->chooseMode(korva::host::PersonMode::All);
    form->personPanel()->cmdSelAll->click();
    form->scale()->SetDateMode();
    form->scale()->DTPFrom->setValue(kFeb1);
    form->scale()->DTPEnd->setValue(QDate(2026, 2, 28));
    // Focus comes first, as if by Tab, and the keys are then typed one by one, so the boxes are
    // filled through their own key handling and not by setValue.
    const auto typeInto = [](QWidget* box, const char* keys) {
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(box, QString::fromLatin1(keys));
    };
    const auto shoot = [](QWidget& w, const char* name) {
        QCoreApplication::processEvents();
        // Pictures are saved only when the environment variable names a folder; a normal run just
        // processes the pending events.
        if (const QString dir = qEnvironmentVariable("KORVA_SCREENSHOT_DIR"); !dir.isEmpty())
            w.grab().save(dir + QLatin1Char('/') + QLatin1String(name));
    };
    DialogService::setHandler([&](QDialog& d) {
        // The dialog is shown so that focus, typed keys and mouse clicks reach real widgets; the
        // clicks on OK set the result that the handler returns.
        d.show();
        if (auto* dlg = qobject_cast<tbmDataComplement*>(&d)) {
            // The box names the marked persons who receive the swipes; no pick can change them.
            EXPECT_EQ(dlg->rsPsn->text(), "张三,李四,王五");
            EXPECT_FALSE(dlg->cmdRef->isEnabled());
            QTest::mouseClick(dlg->optManual, Qt::LeftButton);
            typeInto(dlg->dtpStart, "20260209");
            typeInto(dlg->dtpEndTime, "0805");
            shoot(d, "supplement-typed.png");
            QTest::mouseClick(dlg->cmdOk, Qt::LeftButton);
        } else if (auto* dlg = qobject_cast<tbmDataMoidfy*>(&d)) {
            dlg->loadValues();
            typeInto(dlg->dtpTime, "1715");
            shoot(d, "swipe-modify-typed.png");
            QTest::mouseClick(dlg->cmdOk, Qt::LeftButton);
        }
        return static_cast<int>(d.result());
    });
    form->TbrMain()->ClickButton("Supplement");
    EXPECT_EQ(said(), "");
    EXPECT_EQ(count("dDateTime = '2026-02-09 08:05:00' AND bManual = 1"), 3);
    ASSERT_EQ(form->SGrdCheckShow->Rows() - 1, 3);

    // The three supplemented swipes share one moment. Modify changes the first row only, leaving
    // one swipe at 17:15 and two at 08:05.
    form->SGrdCheckShow->ClickCell(1, 3);
    form->TbrMain()->ClickButton("Modify");
    EXPECT_EQ(said(), "");
    EXPECT_EQ(count("dDateTime = '2026-02-09 17:15:00' AND bManual = 1"), 1);
    EXPECT_EQ(count("dDateTime = '2026-02-09 08:05:00'"), 2);
    shoot(*form, "swipe-workbench.png");
    form->close();
    // Carries out any deletion that closing the form has put off, so that it happens now and not
    // after the fixture has been taken down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
