#include "scheduling/ScheduleEdit.h"
#include "host/LibraryState.h"
#include "host/MenuCommands.h"
#include "host/PersonPanel.h"
#include "host/PersonPresets.h"
#include "host/PersonSelection.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DateBinding.h"
#include "platform/data/WriterLock.h"
#include "platform/services/PrintControl.h"
#include "platform/services/ProgIdRegistry.h"
#include "scheduling/BlockGestures.h"
#include "scheduling/ScheduleMatrix.h"
#include "scheduling/ScheduleTestDates.h"
#include "scheduling/ShiftDropDown.h"
#include "scheduling/tbmTeamManage.h"
#include "shifts/ShiftStore.h"
#include "support/KorvaFixture.h"
#include "support/OtherClerk.h"
#include <functional>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace korva;
using namespace korva::scheduling;
using korva::platform::bindDate;

namespace {

TEST(ScheduleEditEntry, Checks) {
    const QDate none(1900, 1, 1);
    struct Case {
        const char* name;
        int rows;
        bool periodMissing;
        QDate first, sealedEnd;
        const char* message;
    } cases[] = {
        {"no person row", 0, false, d(4, 1), none, "请选择需要排班的人员，并点击“显示”按钮！"},
        {"200 persons", 200, false, d(4, 1), none, ""},
        {"201 persons", 201, false, d(4, 1), none, "一次最多修改200人的排班，请重新选择人员或改变页大小！"},
        {"period mode without period", 3, true, d(4, 1), none, "请选择考勤区间！"},
        {"no date column", 3, false, QDate(), none, "请正确设置排班时间！"},
        {"sealed up to the first date", 3, false, d(4, 1), d(4, 1),
         "考勤期间封存截止时间是2026/04/01，请重新设置排班时间 ！"},
        {"sealed up to the day before", 3, false, d(4, 1), d(3, 31), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditEntry e = CheckEditEntry(c.rows, c.periodMissing, c.first, c.sealedEnd);
        EXPECT_EQ(e.message, QString::fromUtf8(c.message));
        EXPECT_EQ(e.focusPeriod, c.periodMissing && c.rows > 0 && c.rows <= 200);
    }
}

TEST(ScheduleEditEntry, DropDownBlock) {
    struct Case {
        const char* name;
        int row, col, rowSel, colSel, first;
        CellBlock want;
    } cases[] = {
        {"one cell", 2, 7, 2, 7, 5, {2, 2, 7, 7}},
        {"selected upwards and leftwards", 4, 9, 2, 6, 5, {2, 4, 6, 9}},
        {"reaching into the fixed columns", 1, 3, 3, 6, 5, {1, 3, 5, 6}},
        {"the batch dialog's first column", 1, 0, 1, 2, 1, {1, 1, 1, 2}},
        {"wholly in the fixed columns", 1, 2, 1, 3, 5, {1, 1, 5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CellBlock b = DropDownBlock(c.row, c.col, c.rowSel, c.colSel, c.first);
        EXPECT_EQ(b.top, c.want.top);
        EXPECT_EQ(b.bottom, c.want.bottom);
        EXPECT_EQ(b.left, c.want.left);
        EXPECT_EQ(b.right, c.want.right);
    }
    EXPECT_TRUE(DropDownBlock(1, 2, 1, 3, 5).isEmpty());
}

// Shifts with stored windows: 01 白班 07:00-19:00, 03 中班 12:00-22:00, 04 长班 06:00-10:00 next
// day, 05 "Day" 08:00-17:00, and the seeded rest shift 排休. P1 to P4 and P5 (an apostrophe in
// the name) in service, Q1 not; stored rows: P1 Day on 1 April and 白班 on 3 April, P2 a shift
// without class on 1 April, Q1 白班 on 1 April.
class ScheduleEditFixture : public test::KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '生产部', 1)");
        c.exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
               "('2026', '3', ?, ?, 0), ('2026', '4', ?, ?, 0)",
               {bindDate(d(3, 1)), bindDate(d(3, 31)), bindDate(d(4, 1)), bindDate(d(4, 30))});
        c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, dStartCTime, bStartOver, dEndCTime, bEndOver) "
               "VALUES ('01', '白班', '07:00:00', 0, '19:00:00', 0), ('03', '中班', '12:00:00', 0, '22:00:00', 0), "
               "('04', '长班', '06:00:00', 0, '10:00:00', 1), ('05', 'Day', '08:00:00', 0, '17:00:00', 0)");
        std::vector<QVariantList> rows;
        for (const char* p : {"P1", "P2", "P3", "P4", "P5", "Q1"})
            rows.push_back({p, QString::fromLatin1(p) == "P5" ? QStringLiteral("O'Brien") : QStringLiteral("员工") + p,
                            "01", QString::fromLatin1(p) == "Q1" ? "20" : "101", 1, 1});
        platform::BatchWriter::write(
            c, "hr_hi_person", {"cPsn_Num", "cPsn_Name", "cDept_num", "rPersonType", "rCheckInFlag", "bTakeTm"}, rows);
        c.exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, bManual) VALUES "
               "('P1', '员工P1', ?, '05', 0), ('P1', '员工P1', ?, '01', 0), ('P2', '员工P2', ?, 'Z9', 0), "
               "('Q1', '员工Q1', ?, '01', 0)",
               {bindDate(d(4, 1)), bindDate(d(4, 3)), bindDate(d(4, 1)), bindDate(d(4, 1))});
    }
    // "day:code" of the person's rows, in date order.
    QString rowsOf(const QString& person) {
        QStringList out;
        const auto rs = db().query(
            "SELECT dDutyDate, cDutyCode FROM hr_tm_DayResult WHERE cPsn_Num = ? ORDER BY dDutyDate", {person});
        for (const QVariantList& r : rs.rows())
            out << QString::number(platform::dateFromDb(r[0]).day()) + ":" + r[1].toString().trimmed();
        return out.join(' ');
    }
    // The page of the shown persons as the screen reads it: the stored cells, and the rows to edit
    // (edit changes each as the clerk types).
    void readPage(const QString& shownTable, const host::DateSpan& span, QHash<QString, QStringList>& stored,
                  std::vector<EditedRow>& rows, const std::function<void(EditedRow&)>& edit = {}) {
        for (const MatrixRow& r : ReadMatrixPage(db(), shownTable, span)) {
            stored.insert(r.code, r.cells);
            rows.push_back({r.inService, r.deptCode, r.code, r.name, r.cells});
            if (edit)
                edit(rows.back());
        }
    }
    void addOvertime(const char* person, const QDate& date, int type, const char* begin, const char* end,
                     int offset = 0) {
        // Duty and off times equal to the card window: no day moves but the offsets.
        db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, iComputeType, dDutyTime, bOverDate, "
                  "dOffTime, bOverDate2, dBeginTime, dEndTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {person, bindDate(date), type, begin, offset, end, offset, begin, end});
    }
};

using ScheduleEditRules = ScheduleEditFixture;

TEST_F(ScheduleEditRules, SavesOnlyChangedCellsOfPersonsInService) {
    host::PersonSelection sel(db(), host::tbmTeamManagePersons());
    ASSERT_EQ(sel.listAll(), "");
    sel.selectAll();
    ASSERT_EQ(sel.writeShownPersons(1, 30), "");
    const host::DateSpan span{d(4, 1), d(4, 7)};
    QHash<QString, QStringList> stored;
    std::vector<EditedRow> rows;
    readPage(sel.shownTable(), span, stored, rows);
    ASSERT_EQ(rows.size(), 6u);
    auto cells = [&](const char* person) -> QStringList& {
        for (EditedRow& r : rows)
            if (r.code == QLatin1String(person))
                return r.cells;
        throw std::runtime_error(person);
    };
    LoadDayResultDefaults(db());

    // Unchanged: nothing runs.
    EditSave s = SaveEditedCells(db(), sel.shownTable(), span.begin, rows, stored, {}, true);
    EXPECT_EQ(s.outcome, EditSave::Saved);
    EXPECT_EQ(s.inserts + s.deletes, 0);

    cells("P1")[0] = " day ";  // blanks and case only: not written
    cells("P1")[1] = "中班";   // from empty: an insert
    cells("P1")[2] = "";       // to empty: a delete
    cells("P2")[0] = "白班";   // a shift without class is replaced
    cells("Q1")[1] = "白班";   // not in service: never written
    cells("P5")[0] = "中班";   // an apostrophe in the name
    s = SaveEditedCells(db(), sel.shownTable(), span.begin, rows, stored, {}, true);
    EXPECT_EQ(s.outcome, EditSave::Saved);
    EXPECT_EQ(s.inserts, 3);
    EXPECT_EQ(s.deletes, 2);
    EXPECT_EQ(rowsOf("P1"), "1:05 2:03");
    EXPECT_EQ(rowsOf("P2"), "1:01");
    EXPECT_EQ(rowsOf("Q1"), "1:01");
    EXPECT_EQ(rowsOf("P5"), "1:03");
    EXPECT_EQ(db().scalar("SELECT cPsn_Name FROM hr_tm_DayResult WHERE cPsn_Num = 'P5'").toString(), "O'Brien");
    EXPECT_EQ(db().scalar("SELECT bManual FROM hr_tm_DayResult WHERE cPsn_Num = 'P2'").toInt(), 1);
    EXPECT_EQ(db().scalar("SELECT bManual FROM hr_tm_DayResult WHERE cPsn_Num = 'P1' AND dDutyDate = ?",
                          {bindDate(d(4, 1))})
                  .toInt(),
              0);

    // Every cell cleared: the rows of the persons in service go and the save says so.
    stored.clear();
    for (const MatrixRow& r : ReadMatrixPage(db(), sel.shownTable(), span))
        stored.insert(r.code, r.cells);
    for (EditedRow& r : rows)
        for (QString& c : r.cells)
            c.clear();
    s = SaveEditedCells(db(), sel.shownTable(), span.begin, rows, stored, {}, true);
    EXPECT_EQ(s.outcome, EditSave::AllBlank);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_DayResult WHERE cPsn_Num <> 'Q1'").toInt(), 0);
    EXPECT_EQ(rowsOf("Q1"), "1:01");
}

// Two clerks save the same person and day at once: the first one's row stays and the second is
// told another clerk saved that day meanwhile, whether the day was empty or held a shift.
TEST_F(ScheduleEditRules, TheSecondOfTwoSavesOfOneDayIsToldAnotherClerkSavedIt) {
    host::PersonSelection sel(db(), host::tbmTeamManagePersons());
    ASSERT_EQ(sel.listAll(), "");
    sel.selectAll();
    ASSERT_EQ(sel.writeShownPersons(1, 30), "");
    const host::DateSpan span{d(4, 1), d(4, 7)};
    LoadDayResultDefaults(db());
    struct Case {
        const char* name;
        int day;          // of April, P1's
        const char* rows; // P1's rows afterwards: the other clerk's 长班 (04) on that day
    } cases[] = {
        {"an empty day", 2, "1:05 2:04 3:01"},
        {"a day with a shift", 3, "1:05 2:04 3:04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QHash<QString, QStringList> stored;
        std::vector<EditedRow> rows;
        readPage(sel.shownTable(), span, stored, rows, [&](EditedRow& r) {
            if (r.code == QLatin1String("P1"))
                r.cells[c.day - 1] = "中班";
        });
        EditSave s;
        {
            // The other clerk's save of the day: the row replaced, not yet committed.
            test::OtherClerk other(db().connectionString(), [day = d(4, c.day)](platform::Connection& o) {
                o.exec("DELETE FROM hr_tm_DayResult WHERE cPsn_Num = 'P1' AND dDutyDate = ?",
                       {bindDate(day)});
                o.exec(
                    "INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, bManual) VALUES "
                    "('P1', '员工P1', ?, '04', 1)",
                    {bindDate(day)});
            });
            ASSERT_TRUE(other.ran());
            s = SaveEditedCells(db(), sel.shownTable(), span.begin, rows, stored, {}, true);
            EXPECT_TRUE(other.finish());
        }
        EXPECT_EQ(s.outcome, EditSave::SavedMeanwhile);
        EXPECT_EQ(rowsOf("P1").toStdString(), c.rows);
        EXPECT_EQ(SavedMeanwhileText(), "部分或全部人员的排班已经被其他用户保存，请点击“显示”刷新后再排班！");
    }
}

// Another clerk's save, not yet committed, gives P3 a long shift reaching into 2 April; this save
// gives P3 a day shift on 2 April. It waits for the other and finds the overlap.
TEST_F(ScheduleEditRules, AnOverlapWithAnotherClerksSaveInFlightIsFound) {
    host::PersonSelection sel(db(), host::tbmTeamManagePersons());
    ASSERT_EQ(sel.listAll(), "");
    sel.selectAll();
    ASSERT_EQ(sel.writeShownPersons(1, 30), "");
    const host::DateSpan span{d(4, 1), d(4, 7)};
    LoadDayResultDefaults(db());
    QHash<QString, QStringList> stored;
    std::vector<EditedRow> rows;
    readPage(sel.shownTable(), span, stored, rows, [](EditedRow& r) {
        if (r.code == QLatin1String("P3"))
            r.cells[1] = "白班";
    });
    EditSave s;
    {
        test::OtherClerk other(db().connectionString(), [](platform::Connection& o) {
            LockScheduleWriters(o);
            o.exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, bManual) VALUES "
                   "('P3', '员工P3', ?, '04', 1)",
                   {bindDate(d(4, 1))});
        });
        ASSERT_TRUE(other.ran());
        s = SaveEditedCells(db(), sel.shownTable(), span.begin, rows, stored, {}, true);
        EXPECT_TRUE(other.finish());
    }
    EXPECT_EQ(s.outcome, EditSave::Conflicts);
    EXPECT_EQ(s.shiftConflicts, QStringList{"P3"});
    EXPECT_EQ(rowsOf("P3").toStdString(), "1:04");
}

// Another clerk's overtime window of P4, 09:00 to 12:00 on 1 April and not yet committed, lies
// under the day shift this save gives P4: the save waits for it and leaves P4 out, on the first
// pass and on the pass after the partial-save question alike; the others' cells are written.
TEST_F(ScheduleEditRules, AnOvertimeWindowSavedMeanwhileKeepsItsPersonOut) {
    host::PersonSelection sel(db(), host::tbmTeamManagePersons());
    ASSERT_EQ(sel.listAll(), "");
    sel.selectAll();
    ASSERT_EQ(sel.writeShownPersons(1, 30), "");
    const host::DateSpan span{d(4, 1), d(4, 7)};
    LoadDayResultDefaults(db());
    QHash<QString, QStringList> stored;
    std::vector<EditedRow> rows;
    readPage(sel.shownTable(), span, stored, rows, [](EditedRow& r) {
        if (r.code == QLatin1String("P4"))
            r.cells[0] = "白班";
        if (r.code == QLatin1String("P2"))
            r.cells[1] = "中班";
    });
    struct Case {
        const char* name;
        bool check;
        QSet<QString> leaveOut;
        EditSave::Outcome outcome;
        const char* p2; // P2's rows afterwards
    } cases[] = {
        {"the first pass", true, {}, EditSave::Conflicts, "1:Z9"},
        {"the pass after Yes", false, {}, EditSave::Conflicts, "1:Z9"},
        {"the pass after Yes to P4 too", false, {"P4"}, EditSave::Saved, "1:Z9 2:03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM hr_tm_OverTimeResult");
        EditSave s;
        {
            test::OtherClerk other(
                db().connectionString(),
                [](platform::Connection& o) {
                    platform::lockForWriter(o, QLatin1String(platform::kShiftsAndOvertimeLock));
                    o.exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, iComputeType, dDutyTime, "
                           "bOverDate, "
                           "dOffTime, bOverDate2, dBeginTime, dEndTime) VALUES ('P4', ?, 2, '09:00:00', 0, "
                           "'12:00:00', 0, '09:00:00', '12:00:00')",
                           {bindDate(d(4, 1))});
                },
                100);
            ASSERT_TRUE(other.ran());
            s = SaveEditedCells(db(), sel.shownTable(), span.begin, rows, stored, c.leaveOut, c.check);
            EXPECT_TRUE(other.finish());
        }
        EXPECT_EQ(s.outcome, c.outcome);
        EXPECT_EQ(s.overtimeConflicts, QStringList{"P4"});
        EXPECT_EQ(s.shiftConflicts, QStringList{});
        EXPECT_EQ(rowsOf("P4"), "");
        EXPECT_EQ(rowsOf("P2").toStdString(), c.p2);
    }
}

TEST_F(ScheduleEditRules, OvertimeAgainstTheCells) {
    host::PersonSelection sel(db(), host::tbmTeamManagePersons());
    ASSERT_EQ(sel.listAll(), "");
    sel.selectAll();
    ASSERT_EQ(sel.writeShownPersons(1, 30), "");
    const QHash<QString, shifts::ShiftClass> byName = ShiftsByName(shifts::LoadShiftClasses(db()));
    struct Case {
        const char* name;
        const char* cell; // P1 on 1 April (白班: 07:00 to 19:00)
        QDate date;
        int type;
        const char* begin;
        const char* end;
        int offset;
        bool conflict;
    } cases[] = {
        {"type 4 beginning as the shift's window ends", "白班", d(4, 1), 4, "19:00:00", "21:00:00", 0, true},
        {"type 4 ending a second before it begins", "白班", d(4, 1), 4, "05:00:00", "06:59:59", 0, false},
        {"type 4 around the whole window", "白班", d(4, 1), 4, "06:00:00", "20:00:00", 0, true},
        {"type 1 never", "白班", d(4, 1), 1, "18:00:00", "20:00:00", 0, false},
        {"type 6 never", "白班", d(4, 1), 6, "18:00:00", "20:00:00", 0, false},
        {"dated two days before the first date", "白班", d(3, 30), 2, "08:00:00", "09:00:00", 2, true},
        {"dated three days before", "白班", d(3, 29), 2, "08:00:00", "09:00:00", 3, false},
        {"a rest cell", "排休", d(4, 1), 4, "18:00:00", "20:00:00", 0, false},
        {"an empty cell", "", d(4, 1), 4, "18:00:00", "20:00:00", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM hr_tm_OverTimeResult");
        addOvertime("P1", c.date, c.type, c.begin, c.end, c.offset);
        addOvertime("Q1", c.date, c.type, c.begin, c.end, c.offset); // not in service: never listed
        const std::vector<EditedRow> rows{{true, "01", "P1", "", {QString::fromUtf8(c.cell), "", ""}},
                                          {false, "01", "Q1", "", {QString::fromUtf8(c.cell), "", ""}}};
        const auto overtime = ReadOvertimeSpans(db(), sel.shownTable(), d(4, 1), d(4, 3));
        EXPECT_EQ(OvertimeConflicts(rows, d(4, 1), byName, overtime),
                  c.conflict ? QStringList({"P1"}) : QStringList());
    }
}

// ---- the screen --------------------------------------------------------------------------------

class ScheduleEditScreen : public ScheduleEditFixture {
protected:
    void TearDown() override {
        m_screen.reset();
        KorvaFixture::TearDown();
    }
    // 1 to 7 April, every person shown; P1 on row 1 ... Q1 on row 6.
    tbmTeamManage& openShown() {
        m_screen = std::make_unique<tbmTeamManage>();
        m_screen->setPrnControl(new platform::ScriptedPrintControl(m_screen.get()));
        m_screen->resize(1280, 800);
        m_screen->show();
        auto& s = *m_screen;
        s.persons()->chooseMode(host::PersonMode::All);
        s.persons()->cmdSelAll->click();
        s.optTime->click();
        s.dtpStart->setValue(d(4, 1));
        s.dtpEnd->setValue(d(4, 7));
        s.cmdShow->click();
        m_msg.clear();
        return s;
    }
    platform::DravikGrid& grid() { return *m_screen->SGrdByManual; }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(&grid(), k, mods); }
    QPoint cellPos(int r, int c) {
        grid().scrollTo(grid().model()->index(r, c));
        return grid().visualRect(grid().model()->index(r, c)).center();
    }
    // Presses on one cell and releases on another with the left button.
    void dragSelect(int r1, int c1, int r2, int c2) {
        QWidget* vp = grid().viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, cellPos(r1, c1));
        const QPoint to = grid().visualRect(grid().model()->index(r2, c2)).center();
        QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    }
    // A right click on the cell, then a click on the entry of the list.
    void pickAt(int r, int c, const QString& entry) {
        QTest::mouseClick(grid().viewport(), Qt::RightButton, {}, cellPos(r, c));
        ShiftDropDown* list = m_screen->lstTeam;
        ASSERT_TRUE(list->isVisible());
        const auto items = list->findItems(entry, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.front()).center());
        EXPECT_FALSE(list->isVisible());
    }
    QString cell(int r, int day) { return grid().TextMatrix(r, MatrixFixedCols + day - 1); }
    bool editRightFree() {
        auto other = makeLogin(QStringLiteral("demo"));
        const bool free = other->TaskCheck(QStringLiteral("TM020102"), -1);
        if (free)
            other->TaskCheck(QStringLiteral("TM020102"), 0);
        return free;
    }
    std::unique_ptr<tbmTeamManage> m_screen;
};

// However the clerk picks the block, the entry fills every cell of it and none beside it.
TEST_F(ScheduleEditScreen, EveryWayOfPickingABlockFillsItWhole) {
    for (const test::BlockWayCase& w : test::kBlockWays) {
        SCOPED_TRACE(w.name);
        auto& s = openShown();
        key(Qt::Key_F8);
        ASSERT_EQ(s.IntOpt, 2);
        // P2 and P3 from 2 to 6 April, picked from the bottom right corner.
        test::pickBlock(grid(), w.way, 3, MatrixFixedCols + 5, 2, MatrixFixedCols + 1);
        test::dropDownPick(grid(), *s.lstTeam, 2, MatrixFixedCols + 3, "长班");
        EXPECT_EQ(test::cellsHolding(grid(), "长班", 1, MatrixFixedCols),
                  test::blockCells(2, MatrixFixedCols + 1, 3, MatrixFixedCols + 5));
    }
}

TEST_F(ScheduleEditScreen, EnteringTheEdit) {
    auto& s = openShown();
    ASSERT_EQ(grid().Rows(), 7);
    // A period sealed up to the first shown date refuses; up to the day before allows.
    db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES ('2025', '12', ?, ?, 1)",
              {bindDate(d(3, 20)), bindDate(d(4, 1))});
    key(Qt::Key_F8);
    EXPECT_EQ(m_msg.lastPrompt(), "考勤期间封存截止时间是2026/04/01，请重新设置排班时间 ！");
    EXPECT_EQ(s.IntOpt, 0);
    EXPECT_TRUE(editRightFree());
    db().exec("UPDATE hr_tm_Period SET dEndDate = ? WHERE cYear = '2025'", {bindDate(d(3, 31))});
    m_msg.clear();
    key(Qt::Key_F8);
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();
    EXPECT_EQ(s.IntOpt, 2);
    EXPECT_FALSE(editRightFree());
    EXPECT_TRUE(s.TbrMain()->isButtonEnabled("Save"));
    EXPECT_FALSE(s.TbrMain()->isButtonEnabled("Modify"));
    EXPECT_FALSE(s.TbrMain()->isButtonEnabled("Arrange"));
    EXPECT_EQ(s.lstTeam->count(), 6); // 白班 中班 长班 Day 排休 清空
    EXPECT_EQ(s.lstTeam->item(5)->text(), "清空");
}

TEST_F(ScheduleEditScreen, TheDropDownFillsTheBlockFromTheFirstDate) {
    auto& s = openShown();
    // Browsing: a right click drops nothing down.
    QTest::mouseClick(grid().viewport(), Qt::RightButton, {}, cellPos(1, 6));
    EXPECT_FALSE(s.lstTeam->isVisible());
    key(Qt::Key_F8);
    ASSERT_EQ(s.IntOpt, 2);

    dragSelect(4, 6, 3, 3); // from P4's 2 April back to P3's name
    pickAt(4, 6, "中班");
    for (int r : {3, 4})
        for (int day : {1, 2})
            EXPECT_EQ(cell(r, day), "中班") << r << "/" << day;
    EXPECT_EQ(grid().TextMatrix(3, 3), "员工P3");
    EXPECT_EQ(cell(3, 3), "");
    // "清空" empties the cell; a click elsewhere closes the list.
    grid().setCurrentIndex(grid().model()->index(1, 5));
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, cellPos(1, 5));
    pickAt(1, 5, "清空");
    EXPECT_EQ(cell(1, 1), "");
    QTest::mouseClick(grid().viewport(), Qt::RightButton, {}, cellPos(2, 7));
    ASSERT_TRUE(s.lstTeam->isVisible());
    QTest::keyClick(s.lstTeam, Qt::Key_Escape);
    EXPECT_FALSE(s.lstTeam->isVisible());
    // Nothing is written before the save.
    EXPECT_EQ(rowsOf("P3"), "");
    EXPECT_EQ(rowsOf("P1"), "1:05 3:01");
}

TEST_F(ScheduleEditScreen, ConflictsAskBeforeAPartialSave) {
    auto& s = openShown();
    key(Qt::Key_F8);
    ASSERT_EQ(s.IntOpt, 2);
    // P1 and P2 meet their overtime, P3 a long shift of the day before, P4 nothing.
    addOvertime("P1", d(4, 2), 4, "18:00:00", "20:00:00");
    addOvertime("P2", d(4, 2), 3, "18:00:00", "20:00:00");
    db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode) VALUES ('P3', '员工P3', ?, '04')",
              {bindDate(d(3, 31))});
    auto& g = grid();
    g.setTextMatrix(1, MatrixFixedCols + 1, "白班");
    g.setTextMatrix(2, MatrixFixedCols + 1, "白班");
    g.setTextMatrix(3, MatrixFixedCols, "白班");
    g.setTextMatrix(4, MatrixFixedCols, "中班");

    m_msg.queueAnswer(platform::MsgNo);
    key(Qt::Key_F6);
    ASSERT_EQ(m_msg.prompts().size(), 1);
    EXPECT_EQ(m_msg.lastPrompt(), "部分人员排班的班次时间有冲突，是否保存没有班次冲突的人员的排班？\r\n\r\n"
                                  "**班次冲突人员：员工P3\r\n\r\n**加班冲突人员：员工P2，员工P1");
    EXPECT_EQ(m_msg.shown().back().buttons, 36);
    // No: nothing written, still editing with the clerk's cells.
    EXPECT_EQ(s.IntOpt, 2);
    EXPECT_FALSE(editRightFree());
    EXPECT_EQ(cell(4, 1), "中班");
    EXPECT_EQ(rowsOf("P4"), "");

    m_msg.clear();
    m_msg.queueAnswer(platform::MsgYes);
    key(Qt::Key_F6);
    EXPECT_EQ(s.IntOpt, 0);
    EXPECT_TRUE(editRightFree());
    EXPECT_EQ(rowsOf("P4"), "1:03");
    EXPECT_EQ(rowsOf("P1"), "1:05 3:01");
    EXPECT_EQ(rowsOf("P2"), "1:Z9");
    EXPECT_EQ(rowsOf("P3"), "31:04");
    EXPECT_EQ(cell(3, 1), ""); // read again from the database
    EXPECT_EQ(cell(4, 1), "中班");
}

// While the partial-save question is open another clerk saves an overtime window under P4's new
// shift: after Yes the save tests again, names P4 in a second question, and after Yes again
// saves the others only.
TEST_F(ScheduleEditScreen, OvertimeSavedWhileTheQuestionIsOpenIsAskedAbout) {
    auto& s = openShown();
    key(Qt::Key_F8);
    ASSERT_EQ(s.IntOpt, 2);
    db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode) VALUES ('P3', "
              "'员工P3', ?, '04')",
              {bindDate(d(3, 31))});
    grid().setTextMatrix(3, MatrixFixedCols, "白班"); // P3: under the long shift of the day before
    grid().setTextMatrix(4, MatrixFixedCols, "中班"); // P4: 12:00 to 22:00
    grid().setTextMatrix(2, MatrixFixedCols + 1, "白班");
    // The first question is answered once the other clerk's window is committed.
    struct SaveWhileAsked : platform::IMessageBox {
        platform::ScriptedMessageBox* answers = nullptr;
        std::function<void()> meanwhile;
        int ShowMsgBox(const QString& prompt, int buttons, const QString& title, const QString& helpFile,
                       int helpContext) override {
            if (meanwhile)
                std::exchange(meanwhile, {})();
            return answers->ShowMsgBox(prompt, buttons, title, helpFile, helpContext);
        }
    };
    auto box = std::make_shared<SaveWhileAsked>();
    box->answers = &m_msg;
    box->meanwhile = [this] {
        platform::Connection other;
        ASSERT_TRUE(other.open(db().connectionString()));
        other.exec(
            "INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, iComputeType, dDutyTime, bOverDate, "
            "dOffTime, bOverDate2, dBeginTime, dEndTime) VALUES ('P4', ?, 2, '18:00:00', 0, '20:00:00', 0, "
            "'18:00:00', '20:00:00')",
            {bindDate(d(4, 1))});
    };
    platform::ProgIdRegistry::instance().add(QStringLiteral("ZNMsgBox.ZNMsgBox"), [box]() {
        return std::make_unique<platform::ForwardingMessageBox>(box.get());
    });
    m_msg.queueAnswer(platform::MsgYes);
    m_msg.queueAnswer(platform::MsgYes);
    key(Qt::Key_F6);
    ASSERT_EQ(m_msg.prompts().size(), 2) << m_msg.prompts().join('|').toStdString();
    EXPECT_EQ(m_msg.prompts()[0], "部分人员排班的班次时间有冲突，是否保存没有班次冲突的人员的排班？\r\n\r\n"
                                  "**班次冲突人员：员工P3");
    EXPECT_EQ(m_msg.prompts()[1], "部分人员排班的班次时间有冲突，是否保存没有班次冲突的人员的排班？\r\n\r\n"
                                  "**班次冲突人员：员工P3\r\n\r\n**加班冲突人员：员工P4");
    EXPECT_EQ(s.IntOpt, 0);
    EXPECT_EQ(rowsOf("P4"), "");
    EXPECT_EQ(rowsOf("P3"), "31:04");
    EXPECT_EQ(rowsOf("P2"), "1:Z9 2:01");
}

TEST_F(ScheduleEditScreen, AFailedSaveKeepsEditing) {
    auto& s = openShown();
    key(Qt::Key_F8);
    grid().setTextMatrix(4, MatrixFixedCols, "中班");
    grid().setTextMatrix(6, MatrixFixedCols + 2, "中班"); // Q1, not in service
    // The period was sealed meanwhile.
    db().exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '4'");
    key(Qt::Key_F6);
    EXPECT_EQ(m_msg.lastPrompt(), "排班时间已经封存，无法排班！");
    EXPECT_EQ(s.IntOpt, 2);
    EXPECT_FALSE(editRightFree());
    EXPECT_EQ(cell(4, 1), "中班");
    EXPECT_EQ(rowsOf("P4"), "");

    db().exec("UPDATE hr_tm_Period SET bSeal = 0");
    m_msg.clear();
    key(Qt::Key_F6);
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();
    EXPECT_EQ(s.IntOpt, 0);
    EXPECT_EQ(rowsOf("P4"), "1:03");
    EXPECT_EQ(rowsOf("Q1"), "1:01");
    EXPECT_EQ(cell(6, 3), ""); // gone after the reload

    // Cancel drops the edits.
    key(Qt::Key_F8);
    grid().setTextMatrix(4, MatrixFixedCols + 1, "白班");
    key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(s.IntOpt, 0);
    EXPECT_EQ(cell(4, 2), "");
    EXPECT_TRUE(editRightFree());
}

// Codes differing by a trailing blank are two persons (the person register keeps codes as
// typed): each row shows its own days and a save writes the rows of the person edited.
TEST_F(ScheduleEditScreen, CodesDifferingByATrailingBlankStayApart) {
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm) "
              "VALUES ('A1', '员工甲', '01', '101', 1, 1), ('A1 ', '员工乙', '01', '101', 1, 1)");
    db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, bManual) VALUES "
              "('A1', '员工甲', ?, '01', 0), ('A1 ', '员工乙', ?, '03', 0)",
              {bindDate(d(4, 2)), bindDate(d(4, 3))});
    auto& s = openShown();
    ASSERT_EQ(grid().Rows(), 9);
    EXPECT_EQ(grid().TextMatrix(1, 2), "A1");
    EXPECT_EQ(grid().TextMatrix(1, 3), "员工甲");
    EXPECT_EQ(grid().TextMatrix(2, 2), "A1 ");
    EXPECT_EQ(grid().TextMatrix(2, 3), "员工乙");
    EXPECT_EQ(QStringList({cell(1, 2), cell(1, 3), cell(2, 2), cell(2, 3)}).join('|'), "白班|||中班");
    key(Qt::Key_F8);
    ASSERT_EQ(s.IntOpt, 2);
    grid().setTextMatrix(2, MatrixFixedCols + 3, "Day");
    key(Qt::Key_F6);
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();
    EXPECT_EQ(s.IntOpt, 0);
    EXPECT_EQ(rowsOf("A1 "), "3:03 4:05");
    EXPECT_EQ(rowsOf("A1"), "2:01");
    EXPECT_EQ(cell(2, 4), "Day"); // read again from the database
    EXPECT_EQ(cell(1, 4), "");
}

// The workbench as the menu opens it: the edit entered and saved by their keys, a shift picked
// from the drop-down of a cell, and only that cell written.
TEST_F(ScheduleEditScreen, OpenedFromTheMenuSavesAPickedShiftByKeys) {
    host::CallExec("TM0201");
    auto* s = qobject_cast<tbmTeamManage*>(host::state().forms["tbmTeamManage"].data());
    ASSERT_NE(s, nullptr);
    s->resize(1280, 800);
    s->show();
    s->persons()->chooseMode(host::PersonMode::All);
    s->persons()->cmdSelAll->click();
    s->optTime->click();
    s->dtpStart->setValue(d(4, 1));
    s->dtpEnd->setValue(d(4, 7));
    s->cmdShow->click();
    platform::DravikGrid& g = *s->SGrdByManual;
    ASSERT_EQ(g.Rows(), 7);
    ASSERT_EQ(g.TextMatrix(4, 3), "员工P4");
    m_msg.clear();
    QTest::keyClick(&g, Qt::Key_F8);
    ASSERT_EQ(s->IntOpt, 2) << m_msg.prompts().join('|').toStdString();
    const QModelIndex at = g.model()->index(4, MatrixFixedCols + 1);
    g.scrollTo(at);
    const QPoint pos = g.visualRect(at).center();
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseClick(g.viewport(), Qt::RightButton, {}, pos);
    ShiftDropDown* list = s->lstTeam;
    ASSERT_TRUE(list->isVisible());
    const auto items = list->findItems("中班", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.front()).center());
    EXPECT_EQ(g.TextMatrix(4, MatrixFixedCols + 1), "中班");
    EXPECT_EQ(rowsOf("P4"), "");
    QTest::keyClick(&g, Qt::Key_F6);
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();
    EXPECT_EQ(s->IntOpt, 0);
    EXPECT_EQ(rowsOf("P4"), "2:03");
    EXPECT_EQ(rowsOf("P1"), "1:05 3:01");
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_DayResult").toInt(), 5);
    EXPECT_EQ(g.TextMatrix(4, MatrixFixedCols + 1), "中班"); // read again from the database
    s->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
