/*
 * Checks the rules for attendance periods: adding a year, editing date cells, saving a grid,
 * sealing, unsealing and deleting. The rule functions are called without a window; they take grid
 * rows as PeriodRow lists, answer with an outcome and report to the user through message boxes,
 * which the tests read back with said(). Stored effects are read from hr_tm_Period. Many tests run
 * a table of cases, and in some of them the cases share one database, so their order matters.
 */
#include "calendar/PeriodRules.h"
#include "platform/data/DateBinding.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "support/KorvaFixture.h"

using namespace korva::calendar;
using korva::platform::bindDate;
using korva::test::KorvaFixture;

namespace {

// Monthly periods of a year from its first day, dates as the grid shows them after an edit.
QList<PeriodRow> monthlyRows(int year, int count, int sealedCount = 0) {
    QList<PeriodRow> rows;
    const QDate first(year, 1, 1);
    // Period i starts i - 1 months after January 1 and ends the day before the next one starts, so
    // the rows are continuous and month lengths come out right: period 2 of 2026 runs from
    // 2026-02-01 to 2026-02-28. The first sealedCount rows are marked as sealed.
    for (int i = 1; i <= count; ++i) {
        const QDate b = first.addMonths(i - 1);
        rows.append({QString::number(i), b.toString("yyyy-MM-dd"),
                     b.addMonths(1).addDays(-1).toString("yyyy-MM-dd"),
                     i <= sealedCount ? SealedText() : UnsealedText(), QString::number(year)});
    }
    return rows;
}

} // namespace

// Two stored years: 2024 wholly sealed, 2025 sealed up to period 3, month rows for 2025
// periods 3 and 4.
class PeriodRulesTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // An ASSERT that fails in the base SetUp only leaves that function, so the failure has to
        // be asked for before the database is used.
        if (HasFatalFailure())
            return;
        store(2024, 12, 12);
        store(2025, 12, 3);
        addMonthRow("2025", "3");
        addMonthRow("2025", "4");
        m_msg.clear();
    }

    // Inserts directly and not through SavePeriods, so a test can set up any state, such as a
    // missing year between two stored ones, without passing the rules it is about to check.
    void store(int year, int count, int sealedCount) {
        for (const PeriodRow& r : monthlyRows(year, count, sealedCount))
            db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES (?, ?, "
                      "?, ?, ?)",
                      {r.year, r.period, bindDate(QDate::fromString(r.begin, "yyyy-MM-dd")),
                       bindDate(QDate::fromString(r.end, "yyyy-MM-dd")), r.sealed() ? 1 : 0});
    }
    // The person code is built from year and period, for example P20253, so the rows added for
    // different periods belong to different persons.
    void addMonthRow(const QString& year, const QString& period) {
        db().exec("INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth) VALUES (?, ?, ?)",
                  {"P" + year + period, year, period});
    }
    int periods(const QString& year) {
        return db().scalar("SELECT count(*) FROM hr_tm_Period WHERE cYear = ?", {year}).toInt();
    }
    int sealed(const QString& year, const QString& period) {
        return db()
            .scalar("SELECT bSeal FROM hr_tm_Period WHERE cYear = ? AND cMonth = ?", {year, period})
            .toInt();
    }
    // Joins all prompts, so comparing with one message also shows that no second one followed, and
    // "" means that nothing was said.
    std::string said() const { return m_msg.prompts().join(" | ").toStdString(); }
};

TEST_F(PeriodRulesTest, NewYearDialogChecks) {
    store(2022, 1, 0); // so that 2023 lies between two stored years
    m_msg.clear();
    // The checks go from the form of the year to its range and then to the stored years. "abcd"
    // has the four characters asked for and fails only when it is turned into a number, hence the
    // general message and no focus field. 2023 is not stored but lies below 2025, so it is
    // refused, while 3000 passes: a new year has to be later than the stored ones, not next to
    // them. A negative count gets the message for zero.
    struct Case {
        const char* year;
        const char* count;
        bool ok;
        const char* message;
        YearDialogField focus;
    } cases[] = {
        {"", "12", false, "考勤年度不能为空", YearDialogField::Year},
        {"202", "12", false, "考勤年度的输入只能是4位整数", YearDialogField::Year},
        {"1799", "12", false, "考勤年度应在1800 和 3000 之间", YearDialogField::Year},
        {"3001", "12", false, "考勤年度应在1800 和 3000 之间", YearDialogField::Year},
        {"abcd", "12", false, "确定响应的过程中有错误发生，请重试！", YearDialogField::None},
        {"2026", "", false, "考勤期间个数不能为空", YearDialogField::Count},
        {"2026", "0", false, "考勤期间个数不能为零", YearDialogField::Count},
        {"2026", "-2", false, "考勤期间个数不能为零", YearDialogField::Count},
        {"2025", "12", false, "将要的增加的考勤年度已经存在或是小于已存在的考勤年度！",
         YearDialogField::None},
        {"2023", "12", false, "将要的增加的考勤年度已经存在或是小于已存在的考勤年度！",
         YearDialogField::None},
        {"1800", "12", false, "将要的增加的考勤年度已经存在或是小于已存在的考勤年度！",
         YearDialogField::None},
        {"3000", "12", true, "", YearDialogField::None},
        {" 2026 ", "13", true, "", YearDialogField::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.year) + "/" + c.count);
        m_msg.clear();
        const NewYearCheck r = CheckNewYear(c.year, c.count, PeriodAdding);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(said(), c.message);
        EXPECT_EQ(r.focus, c.focus);
        if (c.ok) {
            EXPECT_EQ(r.count, QString(c.count).toInt());
        }
    }
    // Both ends of the range pass when no year is stored; modifying never tests newness.
    db().exec("DELETE FROM hr_tm_Period");
    m_msg.clear();
    EXPECT_TRUE(CheckNewYear("1800", "1", PeriodAdding).ok);
    EXPECT_TRUE(CheckNewYear("3000", "1", PeriodAdding).ok);
    EXPECT_TRUE(CheckYearIsNew("1800", PeriodModifying));
    EXPECT_EQ(said(), "");
}

// An accepted date comes back as yyyy/MM/dd whichever separator was typed. The first row may leave
// a gap after the stored years, but a later row must start the day after the row above ends. When
// a year is modified, its own stored dates do not count as an overlap; those of other years do.
TEST_F(PeriodRulesTest, DateCellEdits) {
    const QList<PeriodRow> fresh = MakeYearRows(2026, 3);
    ASSERT_EQ(fresh.size(), 3);
    EXPECT_EQ(fresh[2].period, "3");
    EXPECT_EQ(fresh[2].state, "未封存");
    EXPECT_EQ(fresh[2].year, "2026");

    using O = DateEditResult::Outcome;
    // Column 1 is the begin and column 2 the end. fill is the begin proposed for the row below,
    // written with dashes: the end 2026/01/31 proposes 2026-02-01. An empty fill means no
    // proposal.
    struct Case {
        const char* name;
        int mode;
        const char* year;
        const char* begin0; // row 0 as it stands
        const char* end0;
        int row;
        int column;
        const char* text;
        // Undecided is expected once, for a begin emptied below the first row. It leaves
        // datesValid false, just as Reject does.
        O outcome;
        const char* stored;
        const char* message;
        // Set only by a begin that breaks the continuity with the row above; the other refusals
        // leave saving enabled.
        bool disableSave;
        const char* fill;
    } cases[] = {
        {"slashes", PeriodAdding, "2026", "", "", 0, 1, "2026/1/1", O::Accept, "2026/01/01", "", false, ""},
        {"points", PeriodAdding, "2026", "", "", 0, 1, " 2026.01.01 ", O::Accept, "2026/01/01", "", false,
         ""},
        {"dashes", PeriodAdding, "2026", "", "", 0, 1, "2026-01-01", O::Accept, "2026/01/01", "", false, ""},
        {"no date", PeriodAdding, "2026", "", "", 0, 1, "abc", O::Reject, "", "输入的日期非法！", false, ""},
        {"not a day", PeriodAdding, "2026", "", "", 0, 1, "2026/02/30", O::Reject, "", "输入的日期非法！",
         false, ""},
        {"before 1900", PeriodAdding, "2026", "", "", 0, 1, "1899/12/31", O::Reject, "", "", false, ""},
        {"on the last stored end", PeriodAdding, "2026", "", "", 0, 1, "2025/12/31", O::Reject, "",
         "输入的期间日期和已存在的考勤期间日期重叠！", false, ""},
        {"gap after the stored years", PeriodAdding, "2026", "", "", 0, 1, "2026/03/01", O::Accept,
         "2026/03/01", "", false, ""},
        {"end fills forward", PeriodAdding, "2026", "2026-01-01", "", 0, 2, "2026/01/31", O::Accept,
         "2026/01/31", "", false, "2026-02-01"},
        {"one-day period", PeriodAdding, "2026", "2026-01-01", "", 0, 2, "2026-01-01", O::Accept,
         "2026/01/01", "", false, "2026-01-02"},
        {"end before begin", PeriodAdding, "2026", "2026-01-10", "", 0, 2, "2026/01/09", O::Reject, "",
         "结束日期不能小于起始日期！", false, ""},
        {"end emptied under a begin", PeriodAdding, "2026", "2026-01-10", "2026-01-31", 0, 2, "", O::Reject,
         "", "结束日期不能小于起始日期！", false, ""},
        {"begin after end", PeriodAdding, "2026", "", "2026-01-31", 0, 1, "2026/02/01", O::Reject, "",
         "结束日期要求比起始日期晚！", false, ""},
        {"continuous begin", PeriodAdding, "2026", "2026-01-01", "2026-01-31", 1, 1, "2026/02/01", O::Accept,
         "2026/02/01", "", false, ""},
        {"break in continuity", PeriodAdding, "2026", "2026-01-01", "2026-01-31", 1, 1, "2026/02/02",
         O::Reject, "", "起始日期必须与上一个期间的结束日期连续！", true, ""},
        {"begin emptied after row 1", PeriodAdding, "2026", "2026-01-01", "2026-01-31", 1, 1, "",
         O::Undecided, "", "输入日期不合法！", false, ""},
        {"modify: inside another year", PeriodModifying, "2025", "", "", 0, 1, "2024/12/31", O::Reject, "",
         "输入的期间日期和已存在的考勤期间日期重叠！", false, ""},
        {"modify: own year's dates", PeriodModifying, "2025", "", "", 0, 1, "2025/01/01", O::Accept,
         "2025/01/01", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        // New rows for each case, so no edit carries over. Only row 0 is preset, which is what the
        // cases on row 1 are measured against.
        QList<PeriodRow> rows = MakeYearRows(QString(c.year).toInt(), 3);
        rows[0].begin = c.begin0;
        rows[0].end = c.end0;
        const DateEditResult r = ValidatePeriodDateEdit(rows, c.row, c.column, c.text, c.mode, c.year);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(said(), c.message);
        EXPECT_EQ(r.datesValid, c.outcome == O::Accept);
        EXPECT_EQ(r.disableSave, c.disableSave);
        if (c.outcome == O::Accept) {
            EXPECT_EQ(r.text.toStdString(), c.stored);
        }
        EXPECT_EQ(r.fillText.toStdString(), c.fill);
        // *c.fill looks at the first character: a proposal goes to the row below the edited one,
        // and without a proposal the row is -1.
        EXPECT_EQ(r.fillRow, *c.fill ? c.row + 1 : -1);
    }
}

// A year typed as a clerk does it: the first begin, then each end, the next begin following.
TEST_F(PeriodRulesTest, AddYearByFillingForwardAndSave) {
    QList<PeriodRow> rows = MakeYearRows(2026, 12);
    // Plays the grid: the edit is checked against the rows as they stand, and only an accepted
    // text is written into them. The rule function itself gets no chance to do so for the caller.
    // ASSERT leaves just this lambda, not the test.
    auto edit = [&](int row, int column, const QString& text) {
        const DateEditResult r = ValidatePeriodDateEdit(rows, row, column, text, PeriodAdding, "2026");
        ASSERT_EQ(r.outcome, DateEditResult::Accept) << said();
        (column == 1 ? rows[row].begin : rows[row].end) = r.text;
        // The loop below types ends only, so the begins of periods 2 to 12 come from here. The
        // last row must not propose anything, since rows[12] would lie outside the list.
        if (r.fillRow >= 0)
            rows[r.fillRow].begin = r.fillText;
    };
    edit(0, 1, "2026-01-01");
    // Takes the day before the first of the following month: for i = 1 that is 2026/03/01 less one
    // day, 2026/02/28.
    for (int i = 0; i < 12; ++i)
        edit(i, 2, QDate(2026, i + 1, 1).addMonths(1).addDays(-1).toString("yyyy/MM/dd"));
    bool datesValid = true;
    EXPECT_EQ(SavePeriods(PeriodAdding, "2026", rows, datesValid), SaveOutcome::Saved);
    EXPECT_EQ(said(), "");

    const auto stored = LoadYearPeriods("2026");
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 12);
    EXPECT_EQ((*stored)[5].period, "6");
    // The edits wrote slashes into the rows; loading from the table gives the dates with dashes.
    EXPECT_EQ((*stored)[5].begin, "2026-06-01");
    EXPECT_EQ((*stored)[5].end, "2026-06-30");
    EXPECT_EQ((*stored)[11].end, "2026-12-31");
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_Period WHERE cYear = '2026' AND bSeal = 0").toInt(),
              12);
    EXPECT_EQ(*LoadPeriodYears(), QStringList({"2024", "2025", "2026"}));

    // Saving the same year again finds it stored.
    m_msg.clear();
    // A year already stored has an outcome of its own, apart from NotSaved, and the twelve stored
    // periods stay as they are.
    EXPECT_EQ(SavePeriods(PeriodAdding, "2026", rows, datesValid), SaveOutcome::YearExists);
    EXPECT_EQ(said(), "考勤年度重复，请重新设置！");
    EXPECT_EQ(periods("2026"), 12);
}

TEST_F(PeriodRulesTest, SaveTestsTheWholeGridAgain) {
    // Starts from three sound monthly rows and applies one change, so a refused case can be traced
    // to that change.
    auto rowsWith = [](std::function<void(QList<PeriodRow>&)> change) {
        QList<PeriodRow> rows = monthlyRows(2026, 3);
        change(rows);
        return rows;
    };
    struct Case {
        const char* name;
        QList<PeriodRow> rows;
        SaveOutcome outcome;
        const char* message;
    } cases[] = {
        {"366 days", rowsWith([](auto& r) {
             // Cut down to one row, so that the longer period has no following row to clash with.
             r = {r[0]};
             // The length is the difference between the two dates: from 2026-01-01 to 2027-01-02
             // it is 366 and still allowed. One day more, in the next case, makes 367.
             r[0].end = "2027-01-02";
         }),
         SaveOutcome::Saved, ""},
        {"367 days", rowsWith([](auto& r) {
             r = {r[0]};
             r[0].end = "2027-01-03";
         }),
         SaveOutcome::NotSaved, "第1考勤期间超过了最大期限366天！"},
        {"one day", rowsWith([](auto& r) {
             r = {r[0]};
             // Equal dates are a valid period of one day, with a difference of 0.
             r[0].end = r[0].begin;
         }),
         SaveOutcome::Saved, ""},
        {"incomplete", rowsWith([](auto& r) { r[1].end = " "; }), SaveOutcome::NotSaved,
         "第2个考勤期间日期没有输入完整！"},
        {"end before begin", rowsWith([](auto& r) { r[0].end = "2025-12-31"; }), SaveOutcome::NotSaved,
         "第1个考勤期间的结束日期不能小于起始日期！"},
        {"break between rows", rowsWith([](auto& r) { r[2].begin = "2026-03-02"; }), SaveOutcome::NotSaved,
         "起始日期必须与上一个期间的结束日期连续！"},
        {"overlaps a stored year", rowsWith([](auto& r) { r[0].begin = "2025-12-15"; }),
         SaveOutcome::NotSaved, "输入的期间日期和已存在的考勤期间日期重叠！"},
        {"no rows", {}, SaveOutcome::NotSaved, "考勤期间数据输入不完整！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before may have saved; otherwise the year would be found stored.
        // 2025 stays, because the overlap case needs its last day, 2025-12-31.
        db().exec("DELETE FROM hr_tm_Period WHERE cYear = '2026'");
        m_msg.clear();
        bool datesValid = true;
        EXPECT_EQ(SavePeriods(PeriodAdding, "2026", c.rows, datesValid), c.outcome);
        EXPECT_EQ(said(), c.message);
        // A refused grid leaves no row behind, not even the rows that were in order.
        EXPECT_EQ(periods("2026"), c.outcome == SaveOutcome::Saved ? c.rows.size() : 0);
    }
}

TEST_F(PeriodRulesTest, SaveRightAfterARefusedEditDoesNothingOnce) {
    // The flag as a refused cell edit leaves it. The first save then stops without a message and
    // sets it back to true, so the same rows are saved at the second attempt.
    bool datesValid = false;
    EXPECT_EQ(SavePeriods(PeriodAdding, "2026", monthlyRows(2026, 2), datesValid), SaveOutcome::NotSaved);
    EXPECT_TRUE(datesValid);
    EXPECT_EQ(said(), "");
    EXPECT_EQ(periods("2026"), 0);
    EXPECT_EQ(SavePeriods(PeriodAdding, "2026", monthlyRows(2026, 2), datesValid), SaveOutcome::Saved);
    EXPECT_EQ(periods("2026"), 2);
}

TEST_F(PeriodRulesTest, FailedWritesLeaveTheYearsAsTheyWere) {
    // A period number twice: the second insert fails after the first went in.
    QList<PeriodRow> twice = monthlyRows(2026, 2);
    // The grid checks pass, since the dates are continuous; the clash appears only when the rows
    // are written.
    twice[1].period = "1";
    bool datesValid = true;
    EXPECT_EQ(SavePeriods(PeriodAdding, "2026", twice, datesValid), SaveOutcome::NotSaved);
    EXPECT_EQ(said(), "保存没有成功，请重试！");
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_Period WHERE cYear = '2026'").toInt(), 0);

    // The same in a rewrite: the delete of the year is undone too.
    m_msg.clear();
    // The first three periods are passed as sealed, just as they are stored. Otherwise the save
    // would be refused before it writes anything, and the undoing would not be tested.
    QList<PeriodRow> rewrite = monthlyRows(2025, 12, 3);
    // Period 12 gets the number 11 a second time. Periods 3 and 4, which have month rows, are
    // still there.
    rewrite[11].period = "11";
    EXPECT_EQ(SavePeriods(PeriodModifying, "2025", rewrite, datesValid), SaveOutcome::NotSaved);
    EXPECT_EQ(said(), "修改内容的保存没有成功，请重试！");
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_Period WHERE cYear = '2025'").toInt(), 12);
    // The seals have to come back with the rows, not only the number of periods.
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_Period WHERE cYear = '2025' AND bSeal = 1").toInt(),
              3);
}

TEST_F(PeriodRulesTest, RewritingAYear) {
    // Sealed periods come back as they were; the rest may change.
    QList<PeriodRow> rows = monthlyRows(2025, 12, 3);
    // Index 10 is period 11. Its end and the begin of period 12 move together, from November 30
    // and December 1 to December 15 and 16, so the rows stay continuous. Both periods are open.
    rows[10].end = "2025-12-15";
    rows[11].begin = "2025-12-16";
    bool datesValid = true;
    EXPECT_EQ(SavePeriods(PeriodModifying, "2025", rows, datesValid), SaveOutcome::Saved);
    EXPECT_EQ(said(), "");
    EXPECT_EQ(sealed("2025", "3"), 1);
    EXPECT_EQ(sealed("2025", "4"), 0);
    EXPECT_EQ(LoadYearPeriods("2025")->at(11).begin, "2025-12-16");

    struct Case {
        const char* name;
        QList<PeriodRow> rows;
        const char* message;
    } refused[] = {
        {"a sealed period's dates change",
         [] {
             auto r = monthlyRows(2025, 12, 3);
             // The end of period 3 and the begin of period 4 both move back a day, so continuity
             // holds and the seal is the only reason for the refusal. The second case keeps the
             // dates but passes the first three periods as unsealed.
             r[2].end = "2025-03-30";
             r[3].begin = "2025-03-31";
             return r;
         }(),
         "有考勤期间被封存，不能修改！"},
        {"a sealed period goes", monthlyRows(2025, 12, 0), "有考勤期间被封存，不能修改！"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        EXPECT_EQ(SavePeriods(PeriodModifying, "2025", c.rows, datesValid), SaveOutcome::NotSaved);
        EXPECT_EQ(said(), c.message);
        EXPECT_EQ(sealed("2025", "3"), 1);
    }

    // A year without sealed periods whose period 3 has month rows: fewer periods would orphan them.
    store(2026, 3, 0);
    addMonthRow("2026", "3");
    m_msg.clear();
    // Two rows would leave out period 3. The four rows further down include it, so that save goes
    // through.
    EXPECT_EQ(SavePeriods(PeriodModifying, "2026", monthlyRows(2026, 2), datesValid), SaveOutcome::NotSaved);
    EXPECT_EQ(said(), "第3个考勤期间已经有汇总数据，修改后不能缺少该期间！");
    EXPECT_EQ(periods("2026"), 3);
    m_msg.clear();
    EXPECT_EQ(SavePeriods(PeriodModifying, "2026", monthlyRows(2026, 4), datesValid), SaveOutcome::Saved);
    EXPECT_EQ(periods("2026"), 4);
}

TEST_F(PeriodRulesTest, ModifyFromTheTree) {
    // One sealed period is enough to refuse the year here, although nine periods of 2025 are open.
    // SavePeriods is less strict and accepts the year when its sealed periods come back unchanged.
    EXPECT_FALSE(CanModifyYear("2025"));
    EXPECT_EQ(said(), "有考勤期间被封存，不能修改！");
    store(2026, 2, 0);
    m_msg.clear();
    EXPECT_TRUE(CanModifyYear("2026"));
    EXPECT_EQ(said(), "");
}

TEST_F(PeriodRulesTest, SealOrder) {
    store(2027, 1, 0); // 2026 has no periods
    // The steps share one database and build on each other: period 4 is sealed, then 4 and 3 are
    // unsealed, which leaves periods 1 and 2 of 2025 sealed. The last step seals 2027 although
    // 2025 still has open periods, because the year just before it has none.
    struct Step {
        const char* name;
        SealAction action;
        const char* year;
        const char* period;
        bool done;
        const char* message;
    } steps[] = {
        {"seal with the previous open", SealAction::Seal, "2025", "5", false,
         "封存考勤期间其前面的期间必须已经被封存。"},
        {"unseal with the next sealed", SealAction::Unseal, "2025", "2", false,
         "解封考勤期间其后面的期间必须没有被封存。"},
        {"unseal a year's last with the next year's first sealed", SealAction::Unseal, "2024", "12", false,
         "解封考勤期间其后面的期间必须没有被封存。"},
        {"seal in order", SealAction::Seal, "2025", "4", true, ""},
        {"unseal from the last", SealAction::Unseal, "2025", "4", true, ""},
        {"unseal further back", SealAction::Unseal, "2025", "3", true, ""},
        {"only the neighbouring year number counts", SealAction::Seal, "2027", "1", true, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        m_msg.clear();
        const bool done =
            s.action == SealAction::Seal ? SealPeriod(s.year, s.period) : UnsealPeriod(s.year, s.period);
        EXPECT_EQ(done, s.done);
        EXPECT_EQ(said(), s.message);
        // Works out the expected seal from action and result. A seal that is done gives 1 and a
        // refused one 0; an unseal that is done gives 0 and a refused one 1, since the period was
        // sealed and stays so.
        EXPECT_EQ(sealed(s.year, s.period), s.done == (s.action == SealAction::Seal) ? 1 : 0);
    }

    // Across years: period 1 of 2025 waits for the last of 2024.
    ASSERT_TRUE(UnsealPeriod("2025", "2"));
    // Has to go backwards from period 2: each period can be unsealed only when the one after it is
    // open, and for the last period of 2024 that is period 1 of 2025.
    ASSERT_TRUE(UnsealPeriod("2025", "1"));
    ASSERT_TRUE(UnsealPeriod("2024", "12"));
    m_msg.clear();
    EXPECT_FALSE(SealPeriod("2025", "1"));
    EXPECT_EQ(said(), "封存考勤期间其前面的期间必须已经被封存。");
    EXPECT_EQ(sealed("2025", "1"), 0);
}

TEST_F(PeriodRulesTest, DeletingPeriodsAndYears) {
    // Gives 2026 two open periods with month rows on the second, and 2027 a single period without
    // any.
    store(2026, 2, 0);
    addMonthRow("2026", "2");
    store(2027, 1, 0);
    struct Case {
        const char* name;
        // True deletes the last period of the year, false the whole year.
        bool gridContext;
        const char* year;
        int answer;
        DeleteOutcome outcome;
        const char* message;  // after the question
        const char* lastLeft; // the year's remaining last period; "" when the year is gone
    } cases[] = {
        {"answered No", false, "2027", korva::platform::MsgNo, DeleteOutcome::Cancelled, "", "1"},
        {"sealed last period", true, "2024", korva::platform::MsgYes, DeleteOutcome::Refused,
         "有考勤期间被封存，不能删除！", "12"},
        {"sealed year", false, "2025", korva::platform::MsgYes, DeleteOutcome::Refused,
         "有考勤期间被封存，不能删除！", "12"},
        {"last period with month rows", true, "2026", korva::platform::MsgYes, DeleteOutcome::Refused,
         "将要删除的考勤期间已经有汇总数据，不能删除！", "2"},
        {"year with month rows", false, "2026", korva::platform::MsgYes, DeleteOutcome::Refused,
         "将要删除的考勤年度已经有汇总数据，不能删除！", "2"},
        {"last open period", true, "2025", korva::platform::MsgYes, DeleteOutcome::PeriodDeleted, "", "11"},
        {"the only period takes the year", true, "2027", korva::platform::MsgYes, DeleteOutcome::YearDeleted,
         "", ""},
    };
    // The cases run in order on one database. The No to deleting 2027 leaves it for the last case,
    // where removing its only period removes the year.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        // The answer has to be queued before the call, because the question is asked inside it.
        m_msg.queueAnswer(c.answer);
        const auto rows = LoadYearPeriods(c.year);
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ(DeletePeriodOrYear(c.gridContext, c.year, *rows), c.outcome);
        // An ASSERT, because the next lines read the first message.
        ASSERT_FALSE(m_msg.shown().empty());
        EXPECT_EQ(m_msg.shown()[0].prompt, "确定要删除选定的考勤期间内容吗？");
        EXPECT_EQ(m_msg.shown()[0].buttons, 292);
        // Skips the question itself and compares what was said after it.
        EXPECT_EQ(m_msg.prompts().mid(1).join(" | ").toStdString(), c.message);
        // The cast makes the comparison numeric; compared as text, "9" would come after "12".
        const QVariant last =
            db().scalar("SELECT MAX(CAST(cMonth AS INTEGER)) FROM hr_tm_Period WHERE cYear = ?", {c.year});
        // MAX over no rows is null, which stands for a year that is gone and is compared as "".
        EXPECT_EQ(last.isNull() ? std::string() : last.toString().toStdString(), c.lastLeft);
    }
}

TEST_F(PeriodRulesTest, ClassicAsksInItsOwnBox) {
    korva::platform::setEdition(korva::platform::Edition::Classic);
    m_msg.queueAnswer(korva::platform::MsgNo);
    // The question comes before the checks: 2025 has sealed periods, yet the No ends in Cancelled
    // with a single message and no refusal.
    EXPECT_EQ(DeletePeriodOrYear(false, "2025", *LoadYearPeriods("2025")), DeleteOutcome::Cancelled);
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown()[0].title, "删除确认消息框");
    EXPECT_EQ(m_msg.shown()[0].buttons, 4 + 64);
}

TEST_F(PeriodRulesTest, GuardingTestsFailClosed) {
    EXPECT_FALSE(IsPeriodSealed("2025", "4"));
    EXPECT_TRUE(IsPeriodSealed("2025", "3"));
    // Month rows exist for periods 3 and 4 of 2025. With true in second place the whole year is
    // asked about and no period is needed.
    EXPECT_TRUE(PeriodHasMonthResult("2025", false, "4"));
    EXPECT_FALSE(PeriodHasMonthResult("2025", false, "5"));
    EXPECT_TRUE(PeriodHasMonthResult("2025", true));
    EXPECT_EQ(said(), "");

    // Renaming the table makes every query on it fail. Period 5 had no month rows a moment ago, so
    // the true that follows comes from the failure: a period that cannot be checked counts as
    // used. This test reports no message.
    db().exec("ALTER TABLE hr_tm_MonthResult RENAME TO hr_tm_MonthResult_gone");
    EXPECT_TRUE(PeriodHasMonthResult("2025", false, "5"));
    EXPECT_EQ(said(), "");

    // With this table gone too, each check has to give the answer that blocks the change. Period 4
    // is open and was reported so above, but now counts as sealed; modifying, sealing and adding a
    // year are refused.
    db().exec("ALTER TABLE hr_tm_Period RENAME TO hr_tm_Period_gone");
    struct Case {
        const char* name;
        // Lets calls with different arguments and result types stand in one table, each reduced to
        // a bool.
        std::function<bool()> run;
        bool result;
        const char* message;
    } cases[] = {
        {"sealed test", [] { return IsPeriodSealed("2025", "4"); }, true, "考勤期间封存检验有错误！"},
        {"modify", [] { return CanModifyYear("2025"); }, false, "考勤期间封存检验有错误！"},
        {"seal order", [] { return CheckSealOrder(SealAction::Seal, "2025", "4").has_value(); }, false,
         "有错误发生，请重试！"},
        {"seal", [] { return SealPeriod("2025", "4"); }, false, "有错误发生，请重试！"},
        {"year test", [] { return CheckYearIsNew("2030", PeriodAdding); }, false,
         "检验考勤年度的过程中出现错误！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        EXPECT_EQ(c.run(), c.result);
        EXPECT_EQ(said(), c.message);
    }
}
