/*
 * Checks the schedule matrix, first through the functions behind it and then through the
 * tbmTeamManage window. The shared fixture seeds 65 persons, three periods and a few day rows. The
 * rule tests resolve a date span, size and clamp pages, and read cells for the persons that
 * PersonSelection has written to a work table. The screen tests drive the window by clicks and
 * keys, with the edit and arrange handlers replaced by small lambdas, so that states, paging and
 * the edit right can be watched without the real dialogs. Editing runs in a fixed order: take the
 * right, edit, save or cancel, give the right back.
 */
#include "host/Paging.h"
#include "host/PeriodModel.h"
#include "host/PersonPanel.h"
#include "host/PersonPresets.h"
#include "host/PersonSelection.h"
#include "platform/controls/DatePicker.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DateBinding.h"
#include "platform/services/MessageBox.h"
#include "platform/services/PrintControl.h"
#include "platform/services/ScrivanePrint.h"
#include "scheduling/ScheduleMatrix.h"
#include "scheduling/tbmTeamManage.h"
#include "support/KorvaFixture.h"
#include "scheduling/ScheduleTestDates.h"
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace korva;
using namespace korva::scheduling;
using korva::host::DateSpan;
using korva::platform::bindDate;

namespace {

// One company: two departments of one name, 65 attendance persons (P065 of type 20), a stored
// row of a shift without class, rest type R1 with two dates and one type without code.
class TeamManageFixture : public test::KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '生产部', 1), "
               "('02', '生产部', 1)");
        std::vector<QVariantList> persons;
        // Codes are padded to three digits, so text order equals number order and page 2 of 30
        // starts at P031. The first 30 persons belong to department 01, the rest to 02.
        for (int i = 1; i <= 65; ++i)
            persons.push_back({QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')),
                               QStringLiteral("员工%1").arg(i),
                               i <= 30 ? QStringLiteral("01") : QStringLiteral("02"),
                               i == 65 ? QStringLiteral("20") : QStringLiteral("101"), 1, 1});
        platform::BatchWriter::write(
            c, "hr_hi_person",
            {"cPsn_Num", "cPsn_Name", "cDept_num", "rPersonType", "rCheckInFlag", "bTakeTm"}, persons);
        // The period 2026-5 runs to 15 June, 46 days, to have one longer than the 31 days the
        // matrix shows.
        c.exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES "
               "('2026', '3', ?, ?, 0), ('2026', '4', ?, ?, 0), ('2026', '5', ?, ?, 0)",
               {bindDate(d(3, 1)), bindDate(d(3, 31)), bindDate(d(4, 1)), bindDate(d(4, 30)),
                bindDate(d(5, 1)), bindDate(d(6, 15))});
        // Only D1 gets a class. The row with Z9 below has none, so the matrix has to fall back on
        // the code.
        c.exec("INSERT INTO hr_tm_DutyBasic (cDutyCode, vDutyName, bTimeType) VALUES ('D1', '白班', 0)");
        // Each row serves a check: 28 February lies just outside March, P040 falls on page 2 and
        // P065 is the last person of the last page.
        c.exec(
            "INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, dDutyDate, cDutyCode) VALUES "
            "('P001', '员工1', ?, 'D1'), ('P001', '员工1', ?, 'Z9'), ('P001', '员工1', ?, 'D1'), "
            "('P040', '员工40', ?, 'D1'), ('P065', '员工65', ?, 'D1')",
            {bindDate(d(3, 2)), bindDate(d(3, 3)), bindDate(d(2, 28)), bindDate(d(3, 2)), bindDate(d(3, 4))});
        c.exec("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('R1', '周末')");
        c.exec("INSERT INTO hr_tm_RestDay (cCode, dRestDate) VALUES ('R1', ?), ('R1', ?)",
               {bindDate(d(3, 7)), bindDate(d(3, 8))});
    }
    // Kept out of SetUp so that only the tests that need this type have it in their lists.
    void addTypeWithoutCode() {
        db().exec("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('', '无编码')");
    }
};

// ---- rules without widgets -------------------------------------------------------------------

using ScheduleRules = TeamManageFixture;

TEST_F(ScheduleRules, Spans) {
    // A case uses either the period text or the two dates, as byPeriod says. The wanted dates
    // count only when the message is empty.
    struct Case {
        const char* name;
        bool byPeriod;
        const char* period;
        QDate start, end;
        QDate wantBegin, wantEnd;
        bool cut;
        const char* message;
    } cases[] = {
        {"a period", true, "2026-3", {}, {}, d(3, 1), d(3, 31), false, ""},
        {"a period longer than 31 days is cut", true, "2026-5", {}, {}, d(5, 1), d(5, 31), true, ""},
        {"1 March to 15 April is cut to 31 March", false, "", d(3, 1), d(4, 15), d(3, 1), d(3, 31), true, ""},
        {"exactly 31 days stay", false, "", d(3, 1), d(3, 31), d(3, 1), d(3, 31), false, ""},
        {"one day", false, "", d(3, 10), d(3, 10), d(3, 10), d(3, 10), false, ""},
        {"start after end", false, "", d(3, 10), d(3, 9), {}, {}, false, "起始时间不能晚于截止时间！"},
        {"no period chosen", true, "", {}, {}, {}, {}, false, "请选择考勤区间！"},
        {"a period without its row", true, "2026-9", {}, {}, {}, {}, false, "考勤区间数据有错！"},
    };
    const host::PeriodModel periods(db());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A span is cut by keeping its first 31 days: 1 March to 15 April ends on 31 March, and
        // the period from 1 May to 15 June ends on 31 May.
        const SpanResult r = ResolveSpan(periods, {c.byPeriod, QString::fromUtf8(c.period), c.start, c.end});
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        // A refused span has no dates worth comparing, so the message is the whole result.
        if (!r.ok())
            continue;
        EXPECT_EQ(r.span.begin, c.wantBegin);
        EXPECT_EQ(r.span.end, c.wantEnd);
        EXPECT_EQ(r.cut, c.cut);
        // Both ends belong to the span: 1 to 31 March gives 31 dates and a single day gives one.
        EXPECT_EQ(SpanDates(r.span).size(), r.span.days());
    }
}

TEST(SchedulePaging, CountAndClamp) {
    struct Count {
        // Pages are rounded up: 30 persons at 10 fill 3 pages, and the 31st opens a fourth. Nobody
        // at all means 0 pages.
        int persons, size, pages;
    } counts[] = {{25, 10, 3}, {30, 10, 3}, {31, 10, 4}, {65, 30, 3}, {0, 30, 0}, {1, 1000, 1}};
    for (const Count& c : counts) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.persons).arg(c.size).toStdString());
        EXPECT_EQ(MatrixPageCount(c.persons, c.size), c.pages);
    }
    struct Clamp {
        // Page 1 is the lower bound even when there are no pages, so the last entry turns page 4
        // of 0 into 1.
        int page, count, want;
    } clamps[] = {{5, 3, 3}, {3, 3, 3}, {2, 3, 2}, {0, 3, 1}, {-2, 3, 1}, {4, 0, 1}};
    for (const Clamp& c : clamps) {
        SCOPED_TRACE(QStringLiteral("page %1 of %2").arg(c.page).arg(c.count).toStdString());
        EXPECT_EQ(ClampMatrixPage(c.page, c.count), c.want);
    }
}

TEST_F(ScheduleRules, PageSizes) {
    // Zero and negative sizes fall back to 30, and anything above 1000 is held at 1000.
    struct Load {
        int stored, want;
    } loads[] = {{0, 30}, {-5, 30}, {5000, 1000}, {200, 200}};
    // Has to come before the loop, which stores sizes.
    EXPECT_EQ(LoadMatrixPageSize(), 30); // nothing stored
    for (const Load& l : loads) {
        SCOPED_TRACE(l.stored);
        host::SavePageSize(QLatin1String(MatrixPageKey), l.stored);
        EXPECT_EQ(LoadMatrixPageSize(), l.want);
    }
    struct Typed {
        const char* text;
        bool ok;
        // size is what the caller's variable holds afterwards and stored what is kept for the next
        // time. The entries build on each other: "12" is stored, and the texts after it leave that
        // 12 in place. Empty text is accepted and gives 30 for now, without storing it.
        int size, stored;
    } typed[] = {{"0", true, 30, 30},   {"-3", true, 30, 30},   {"5000", true, 1000, 1000},
                 {"12", true, 12, 12},  {"abc", false, 77, 12}, {"1e2", false, 77, 12},
                 {"", true, 30, 12}};
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        // 77 is none of the accepted results, so finding it again proves that refused text left
        // the variable alone.
        int size = 77;
        EXPECT_EQ(ApplyMatrixPageSize(QString::fromLatin1(t.text), size), t.ok);
        EXPECT_EQ(size, t.size);
        EXPECT_EQ(host::GetPageSize(QLatin1String(MatrixPageKey)), t.stored);
    }
}

TEST_F(ScheduleRules, RestTypes) {
    addTypeWithoutCode();
    // Blanks around the name are ignored.
    EXPECT_EQ(GetRestTypeCode(db(), QStringLiteral(" 周末 ")), "R1");
    // A type with an empty code and a name that does not exist give the same answer, so a caller
    // cannot tell them apart.
    EXPECT_EQ(GetRestTypeCode(db(), QStringLiteral("无编码")), "");
    EXPECT_EQ(GetRestTypeCode(db(), QStringLiteral("没有")), "");
    EXPECT_EQ(ReadRestDates(db(), "R1", {d(3, 1), d(3, 31)}), QSet<QDate>({d(3, 7), d(3, 8)}));
    // The span is a single day that is itself a rest day, so both its ends must be included.
    EXPECT_TRUE(ReadRestDates(db(), "R1", {d(3, 8), d(3, 8)}).contains(d(3, 8)));
    EXPECT_TRUE(ReadRestDates(db(), "R1", {d(3, 9), d(3, 31)}).isEmpty());
}

TEST_F(ScheduleRules, PageCells) {
    host::PersonSelection sel(db(), host::tbmTeamManagePersons());
    ASSERT_EQ(sel.listAll(), "");
    ASSERT_EQ(sel.count(), 65); // two departments of one name list nobody twice
    sel.selectAll();
    const DateSpan march{d(3, 1), d(3, 31)};

    // ReadMatrixPage takes its persons from the shown table, so the page has to be written there
    // before each read.
    ASSERT_EQ(sel.writeShownPersons(1, 30), "");
    std::vector<MatrixRow> page = ReadMatrixPage(db(), sel.shownTable(), march);
    ASSERT_EQ(page.size(), 30u);
    const MatrixRow& first = page.front();
    EXPECT_EQ(first.code, "P001");
    EXPECT_EQ(first.deptCode, "01");
    EXPECT_EQ(first.deptName, "生产部");
    EXPECT_TRUE(first.inService);
    ASSERT_EQ(first.cells.size(), 31);
    // day is the offset from the first day of the span: 1 stands for 2 March.
    struct Cell {
        const char* name;
        int day;
        const char* text;
    } cells[] = {
        {"a shift", 1, "白班"}, {"a shift without class shows its code", 2, "Z9"}, {"an empty day", 0, ""}};
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(first.cells[c.day], QString::fromUtf8(c.text));
    }
    // Joining the 31 cells proves the other 29 are empty, which checking single cells would not.
    EXPECT_EQ(first.cells.join(QString()), "白班Z9"); // 28 February lies outside the span

    // Page 3: the last five, P065 of type 20 not in service; P040 is on page 2, not here.
    ASSERT_EQ(sel.writeShownPersons(3, 30), "");
    page = ReadMatrixPage(db(), sel.shownTable(), march);
    // 65 persons at 30 a page leave 5 for page 3, P061 to P065.
    ASSERT_EQ(page.size(), 5u);
    EXPECT_EQ(page.front().code, "P061");
    EXPECT_EQ(page.back().code, "P065");
    EXPECT_EQ(page.back().deptCode, "02");
    EXPECT_FALSE(page.back().inService);
    // Offset 3 is 4 March, the one day P065 is scheduled.
    EXPECT_EQ(page.back().cells[3], "白班");
    for (const MatrixRow& r : page) {
        if (r.code != "P065") {
            // Empty cells here show that rows of persons outside the page, such as P040's, do not
            // slip into it.
            EXPECT_EQ(r.cells.join(QString()), "") << r.code.toStdString();
        }
    }

    // A span of one day reads only that day.
    ASSERT_EQ(sel.writeShownPersons(1, 30), "");
    // The span starts on 3 March, so the one cell at offset 0 is that day's Z9.
    page = ReadMatrixPage(db(), sel.shownTable(), {d(3, 3), d(3, 3)});
    EXPECT_EQ(page.front().cells, QStringList({"Z9"}));
}

// Work tables are filled on two connections to one database. Both are written before either is
// counted: with a shared table the second write would disturb the first, and the counts could not
// be 65 and 1.
TEST_F(ScheduleRules, TwoLoginsKeepTheirWorkTablesApart) {
    platform::Connection other;
    ASSERT_TRUE(other.open(m_db.connectionString()));
    host::PersonSelection mine(db(), host::tbmTeamManagePersons());
    host::PersonSelection theirs(other, host::tbmTeamManagePersons());
    ASSERT_EQ(mine.listAll(), "");
    ASSERT_EQ(theirs.listAll(), "");
    mine.selectAll();
    theirs.click(0);
    ASSERT_EQ(mine.writeSelectedPersons(), "");
    ASSERT_EQ(theirs.writeSelectedPersons(), "");
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from %1").arg(mine.personTable())).toInt(), 65);
    EXPECT_EQ(other.scalar(QStringLiteral("select count(*) from %1").arg(theirs.personTable())).toInt(), 1);
}

// ---- the screen --------------------------------------------------------------------------------

class TeamManageScreen : public TeamManageFixture {
protected:
    // The window is destroyed before the base class tears down the connection it works on.
    void TearDown() override {
        m_screen.reset();
        KorvaFixture::TearDown();
    }
    // The print control is installed before the window is shown. It has the window as its parent,
    // so m_prn must not be used once m_screen has been reset.
    tbmTeamManage& open() {
        m_screen = std::make_unique<tbmTeamManage>();
        m_prn = new platform::ScriptedPrintControl(m_screen.get());
        m_screen->setPrnControl(m_prn);
        m_screen->show();
        return *m_screen;
    }
    // Every person selected and shown.
    tbmTeamManage& openAll() {
        // Prompts are cleared just before cmdShow, so those found afterwards come from showing the
        // matrix and not from opening the window.
        auto& s = open();
        s.persons()->chooseMode(host::PersonMode::All);
        s.persons()->cmdSelAll->click();
        m_msg.clear();
        s.cmdShow->click();
        return s;
    }
    // Editing that enters, saves as told and cancels by the screen's default.
    void fakeEditing(bool saves) {
        // Replaces the edit and save handlers of the open window, so it must follow open(). IntOpt
        // is 2 while editing and 0 while browsing; the save handler returns to 0 only when told to
        // succeed. The toolbar is refreshed at the end to match the new handlers.
        auto& s = *m_screen;
        s.actions.modifySchedule = [](tbmTeamManage& t) {
            t.IntOpt = 2;
            t.SetBrowseState(false);
        };
        s.actions.saveSchedule = [saves, this](tbmTeamManage& t) {
            // Counts attempts, so a save that fails is counted as well.
            ++m_saves;
            if (saves)
                t.IntOpt = 0;
            return saves;
        };
        s.refreshActionStates();
    }
    bool enabled(const char* key) { return m_screen->TbrMain()->isButtonEnabled(QLatin1String(key)); }
    bool press(const char* key) { return m_screen->TbrMain()->ClickButton(QLatin1String(key)); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Keys go to the grid, where the focus normally is, which also proves that the window's
        // shortcuts work from there.
        QTest::keyClick(m_screen->SGrdByManual, k, mods);
    }
    // Whether another session could take the edit right now (it is held when not).
    bool editRightFree() {
        // Asks from a second login: TaskCheck with -1 takes the right and with 0 gives it back. A
        // right taken by the question itself must be returned at once, or the window under test
        // could not start editing afterwards.
        auto other = makeLogin(QStringLiteral("demo"));
        const bool free = other->TaskCheck(QStringLiteral("TM020102"), -1);
        if (free)
            other->TaskCheck(QStringLiteral("TM020102"), 0);
        return free;
    }
    QString header(int c) const { return m_screen->SGrdByManual->TextMatrix(0, c); }
    // Row 0 is the header, whose colour marks the rest days.
    QColor headerBack(int c) const { return m_screen->SGrdByManual->CellBackColor(0, c); }

    std::unique_ptr<tbmTeamManage> m_screen;
    platform::ScriptedPrintControl* m_prn = nullptr;
    int m_saves = 0;
};

TEST_F(TeamManageScreen, LoadShowsTheHeaderOfTheLoginPeriod) {
    auto& s = open();
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();
    EXPECT_EQ(s.comPeriod->currentText(), "2026-3");
    // Five fixed columns come before the days, so the column of a March day is 5 + day - 1.
    // Columns 0 and 1, the service mark and the department code, are there for the code to read
    // and have no width.
    EXPECT_EQ(s.SGrdByManual->Cols(), 5 + 31);
    EXPECT_EQ(s.SGrdByManual->Rows(), 1);
    EXPECT_EQ(header(2), "人员编号");
    EXPECT_EQ(header(5), "2026-03-01");
    EXPECT_EQ(s.SGrdByManual->ColWidth(0), 0);
    EXPECT_EQ(s.SGrdByManual->ColWidth(1), 0);
    // Code, name and department stay in place while the days scroll.
    QCoreApplication::processEvents();
    // The frozen view shows columns 2 to 4 and hides the rest. The loops test the hidden pair, the
    // first day column 5 and the last one, 35.
    const QTableView* frozen = s.SGrdByManual->frozenView();
    ASSERT_TRUE(frozen);
    for (int c : {0, 1, 5, 35})
        EXPECT_TRUE(frozen->isColumnHidden(c)) << c;
    for (int c : {2, 3, 4})
        EXPECT_FALSE(frozen->isColumnHidden(c)) << c;
    EXPECT_EQ(s.lblTotalRecords->text(), "所选人数0");
    EXPECT_EQ(s.EdtRecord->text(), "30");
    // Browsing; every Arrange item is on.
    for (const char* k : {"Save", "Cancel", "First", "Previous", "Next", "Last", "Modify"})
        EXPECT_FALSE(enabled(k)) << k;
    for (const char* k : {"Print", "Preview", "Output", "Arrange", "Help"})
        EXPECT_TRUE(enabled(k)) << k;
    // The order of the keys counts here, since the lists are compared whole.
    EXPECT_EQ(s.TbrMain()->ButtonMenuKeys("Arrange"),
              QStringList({"mnuAuto", "mnuBatch", "mnuRefer", "mnuCycle"}));
    EXPECT_TRUE(s.TbrMain()->isButtonMenuEnabled("Arrange", "mnuAuto"));
    EXPECT_TRUE(s.TbrMain()->isButtonMenuEnabled("Arrange", "mnuBatch"));
    EXPECT_TRUE(s.TbrMain()->isButtonMenuEnabled("Arrange", "mnuCycle"));
    EXPECT_TRUE(s.TbrMain()->isButtonMenuEnabled("Arrange", "mnuRefer"));
    EXPECT_EQ(s.TbrMain()->Button("Modify")->toolTip(), "修改F8");
    EXPECT_EQ(s.TbrMain()->ButtonKeys(),
              QStringList({"Save", "Cancel", "Print", "Preview", "Output", "Sep1", "Arrange", "Sep2",
                           "Modify", "Sep3", "First", "Previous", "Next", "Last", "Sep5", "Help"}));
}

TEST_F(TeamManageScreen, PagesOfSelectedPersons) {
    auto& s = openAll();

    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();
    EXPECT_EQ(s.lblTotalRecords->text(), "所选人数65");
    EXPECT_EQ(s.LabPageTotal->text(), "共3页");
    // The header row and 30 persons.
    EXPECT_EQ(s.SGrdByManual->Rows(), 31);
    EXPECT_EQ(s.SGrdByManual->TextMatrix(1, 2), "P001");
    EXPECT_EQ(s.SGrdByManual->TextMatrix(1, 1), "01");
    // Column 6 is 5 + 2 - 1, so 2 March.
    EXPECT_EQ(s.SGrdByManual->TextMatrix(1, 6), "白班");
    EXPECT_EQ(s.SGrdByManual->TextMatrix(1, 7), "Z9");

    key(Qt::Key_PageUp); // Previous is off on page 1
    EXPECT_EQ(s.currentPage(), 1);
    key(Qt::Key_PageDown);
    EXPECT_EQ(s.currentPage(), 2);
    EXPECT_EQ(s.SGrdByManual->TextMatrix(1, 2), "P031");
    // With Alt the page keys jump to the last and the first page; without it they move by one.
    key(Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_EQ(s.currentPage(), 3);
    // Five persons remain on page 3, plus the header. The service mark read next is that of the
    // last row.
    EXPECT_EQ(s.SGrdByManual->Rows(), 6);
    EXPECT_EQ(s.SGrdByManual->TextMatrix(5, 0), "0"); // P065, type 20
    EXPECT_FALSE(enabled("Next"));
    EXPECT_FALSE(enabled("Last"));
    EXPECT_TRUE(enabled("Previous"));
    key(Qt::Key_PageUp, Qt::AltModifier);
    EXPECT_EQ(s.currentPage(), 1);
    EXPECT_EQ(s.edtCurPage->text(), "1");

    // The page box: a page past the end shows the last; text that is no number keeps the state.
    s.EdtRecord->setText("10");
    // At 10 a page, 65 persons make 7 pages, so 99 becomes 7, and that page again holds 5 persons
    // and the header.
    s.edtCurPage->setText("99");
    s.CmdPage->click();
    EXPECT_EQ(s.pageCount(), 7);
    EXPECT_EQ(s.currentPage(), 7);
    EXPECT_EQ(s.SGrdByManual->Rows(), 6);
    for (const char* refused : {"zehn", "1e1"}) {
        SCOPED_TRACE(refused);
        // The refused size must change neither the page, the size in use nor the size stored.
        s.EdtRecord->setText(QString::fromLatin1(refused));
        s.CmdPage->click();
        EXPECT_EQ(m_msg.lastPrompt(), "设置页大小过程发生错误");
        EXPECT_EQ(s.pageSize(), 10);
        EXPECT_EQ(s.currentPage(), 7);
        EXPECT_EQ(host::GetPageSize("TM0201"), 10);
    }
    // A page box that is no number keeps the state too.
    s.EdtRecord->setText("10");
    // The page size is valid this time, so the message is due to the page box alone.
    s.edtCurPage->setText("x");
    s.CmdPage->click();
    EXPECT_EQ(m_msg.lastPrompt(), "设置页大小过程发生错误");
    EXPECT_EQ(s.currentPage(), 7);
}

// 输出 writes every selected person of every page once, in the matrix's order; the matrix stays
// on its page. Print keeps to the page shown and says which rows it holds.
TEST_F(TeamManageScreen, ExportWritesEveryPagePrintThePageShown) {
    auto& s = openAll();
    // Leaves page 1, so that printing must follow the page shown and the export must find its way
    // back to it.
    key(Qt::Key_PageDown);
    ASSERT_EQ(s.currentPage(), 2);
    ASSERT_TRUE(press("Print"));
    ASSERT_FALSE(m_prn->calls().empty());
    const QString data = m_prn->calls()[0].args.value(0).toString();
    EXPECT_EQ(data.count("<表体行>"), 30);
    // Page 2 holds P031 to P060, so P060 has to be there and P030 must not be.
    EXPECT_TRUE(data.contains("第31-60行，共65行") && data.contains("P060") && !data.contains("P030"));

    const QString csv = m_settingsDir.filePath("schedule.csv");
    platform::FileDialogService::setNextFileName(csv);
    // The scripted control only records calls. This one writes the file whose name was queued just
    // above.
    s.setPrnControl(new platform::ScrivanePrint(&s));
    m_msg.clear();
    ASSERT_TRUE(press("Output"));
    EXPECT_EQ(m_msg.prompts(), QStringList({"输出成功！"}));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file starts with the three bytes of the UTF-8 byte order mark, which would otherwise
    // stick to the first heading.
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 66);
    EXPECT_TRUE(lines[0].startsWith("人员编号,人员姓名,")) << lines[0].toStdString();
    // After code, name and department come the days: 1 March is empty, then 白班 on the 2nd and Z9
    // on the 3rd. The two columns without width are not written.
    EXPECT_TRUE(lines[1].startsWith("P001,员工1,生产部,,白班,Z9,")) << lines[1].toStdString();
    // Line i must be person i, which rules out gaps, repeats at page borders and a changed order
    // in one pass.
    for (int i = 1; i <= 65; ++i)
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("P%1,").arg(i, 3, 10, QLatin1Char('0'))))
            << i << ": " << lines[i].toStdString();

    // The export goes through all pages, yet page, page size, grid and both boxes must read as
    // before it.
    EXPECT_EQ(s.currentPage(), 2);
    EXPECT_EQ(s.pageSize(), 30);
    EXPECT_EQ(s.SGrdByManual->Rows(), 31);
    EXPECT_EQ(s.SGrdByManual->TextMatrix(1, 2), "P031");
    EXPECT_EQ(s.edtCurPage->text(), "2");
    EXPECT_EQ(s.EdtRecord->text(), "30");
}

TEST_F(TeamManageScreen, RestMarksAndSpans) {
    auto& s = openAll();
    // The list was filled when the window opened, so it has to be filled again to offer the type
    // just added.
    addTypeWithoutCode();
    s.FillRestTypeCombo();
    s.comDayoffType->setCurrentIndex(s.comDayoffType->findText("周末"));
    s.cmdShow->click();
    const QColor rest(244, 1, 0), plain(198, 227, 255);
    // 5 + 6 is the column of the 7th, by the rule 5 + day - 1. Both rest dates of type R1 are
    // marked and the 9th is not.
    EXPECT_EQ(headerBack(5 + 6), rest); // 7 March
    EXPECT_EQ(headerBack(5 + 7), rest);
    EXPECT_EQ(headerBack(5 + 8), plain);
    // Another type re-marks the header and leaves the cells as they are.
    db().exec("DELETE FROM hr_tm_DayResult");
    s.comDayoffType->setCurrentIndex(s.comDayoffType->findText("默认休息日"));
    // The day rows were deleted just before. If MarkRestDays read the cells again, the 白班 checked
    // below would be gone.
    s.MarkRestDays();
    EXPECT_EQ(headerBack(5 + 6), plain);
    EXPECT_EQ(s.SGrdByManual->TextMatrix(1, 6), "白班");

    // 1 March to 15 April: cut to 31 March without a word, the end picker follows.
    m_msg.clear();
    // Switches from the period to the two date boxes, which the rest of this test uses.
    s.optTime->click();
    s.dtpStart->setValue(d(3, 1));
    s.dtpEnd->setValue(d(4, 15));
    s.cmdShow->click();
    EXPECT_TRUE(m_msg.prompts().isEmpty());
    EXPECT_EQ(s.SGrdByManual->Cols(), 36);
    EXPECT_EQ(s.dtpEnd->Value(), d(3, 31));

    struct Case {
        const char* name;
        QDate start, end;
        const char* restType;
        int cols;
        const char* message;
    } cases[] = {
        {"one day", d(3, 10), d(3, 10), "周末", 6, ""},
        {"start after end keeps the matrix", d(3, 10), d(3, 9), "周末", 6, "起始时间不能晚于截止时间！"},
        {"a rest type without code: five columns", d(3, 1), d(3, 5), "无编码", 5,
         "请正确设置考勤期间或日期！"},
    };
    // The order matters: the case with the start after the end expects the 6 columns that the
    // one-day case before it left in the grid. Without a usable rest type the five fixed columns
    // remain and no day is shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        s.dtpStart->setValue(c.start);
        s.dtpEnd->setValue(c.end);
        s.comDayoffType->setCurrentIndex(s.comDayoffType->findText(QString::fromUtf8(c.restType)));
        s.cmdShow->click();
        EXPECT_EQ(s.SGrdByManual->Cols(), c.cols);
        EXPECT_EQ(m_msg.lastPrompt(), QString::fromUtf8(c.message));
    }
}

TEST_F(TeamManageScreen, EditingHoldsItsRight) {
    auto& s = openAll();
    fakeEditing(false);
    ASSERT_TRUE(enabled("Modify"));

    // Refused by the rights: nothing changes beyond the refusal's message.
    {
        auto other = makeLogin(QStringLiteral("demo"));
        // Another login holds the right now, so F8 must be refused even though the button is
        // enabled.
        ASSERT_TRUE(other->TaskCheck("TM020102", -1));
        m_msg.clear();
        key(Qt::Key_F8);
        EXPECT_EQ(s.IntOpt, 0);
        EXPECT_EQ(m_msg.prompts().size(), 1);
        EXPECT_FALSE(enabled("Save"));
        // Given back here, or the second F8 would be refused as well.
        other->TaskCheck("TM020102", 0);
    }

    key(Qt::Key_F8);
    ASSERT_EQ(s.IntOpt, 2);
    EXPECT_TRUE(enabled("Save"));
    EXPECT_FALSE(enabled("Modify"));
    // Paging and a new selection are locked during editing, as both would replace the rows being
    // edited.
    EXPECT_FALSE(enabled("Next"));
    EXPECT_FALSE(s.cmdShow->isEnabled());
    // A failed save keeps editing and the right; Shift+F6 saves as F6 does.
    key(Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(m_saves, 1);
    EXPECT_EQ(s.IntOpt, 2);
    EXPECT_TRUE(enabled("Cancel"));
    // The right stays taken after a failed save, so nobody else can start editing while the
    // changes are still open.
    EXPECT_FALSE(editRightFree());
    // Ctrl+Shift+P prints nothing; Ctrl+G with Shift cancels.
    key(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(m_prn->calls().empty());
    key(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    // Cancelling is not replaced by fakeEditing(), so this is the window's own way back to
    // browsing, including the return of the right.
    EXPECT_EQ(s.IntOpt, 0);
    EXPECT_TRUE(editRightFree());
    EXPECT_TRUE(enabled("Next"));
    EXPECT_TRUE(s.cmdShow->isEnabled());

    // A save that goes through ends the edit and gives the right back.
    fakeEditing(true);
    key(Qt::Key_F8);
    key(Qt::Key_F6);
    EXPECT_EQ(s.IntOpt, 0);
    EXPECT_TRUE(editRightFree());
    EXPECT_FALSE(enabled("Save"));
}

TEST_F(TeamManageScreen, ClosingWhileEditing) {
    // The answers are the message box values 6 for yes, 7 for no and 2 for cancel. The window
    // stays open when the user cancels or when the wanted save fails.
    struct Case {
        const char* name;
        int answer;
        bool saves;
        bool closes;
        int saved;
    } cases[] = {
        {"yes, saved", 6, true, true, 1},
        {"yes, the save fails", 6, false, false, 1},
        {"cancel", 2, true, false, 0},
        {"no", 7, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& s = openAll();
        fakeEditing(c.saves);
        // The counter belongs to the fixture and would otherwise carry over from the case before.
        m_saves = 0;
        key(Qt::Key_F8);
        ASSERT_EQ(s.IntOpt, 2);
        m_msg.clear();
        m_msg.queueAnswer(c.answer);
        // Starts at a value that is neither 0 nor 1, so the check below proves that ExitForm set
        // it: 0 lets the window close, 1 keeps it open.
        int cancel = -1, mode = -1;
        s.ExitForm(cancel, mode);
        EXPECT_EQ(m_msg.lastPrompt(), "是否保存对当前单据的编辑？");
        EXPECT_EQ(cancel, c.closes ? 0 : 1);
        EXPECT_EQ(m_saves, c.saved);
        // The right is free exactly when the window closes; while it stays open the edit goes on
        // and holds it.
        EXPECT_EQ(editRightFree(), c.closes);
        EXPECT_EQ(s.personTable().isEmpty(), c.closes); // the work tables go with the window
        if (!c.closes) {
            EXPECT_EQ(s.IntOpt, 2);
            // Leaves the edit with "no", so the right and the work tables are given up before the
            // next case opens a window.
            m_msg.queueAnswer(7);
            s.ExitForm(cancel, mode);
            EXPECT_EQ(cancel, 0);
        }
        m_screen.reset();
    }
}

TEST_F(TeamManageScreen, ArrangeItems) {
    auto& s = openAll();
    int runs = 0;
    // A counter stands in for the dialog, so the test sees whether the item got as far as opening
    // it.
    s.actions.batchSchedule = [&runs](tbmTeamManage&) { ++runs; };
    s.refreshActionStates();
    // The button itself accepts the press but has no action of its own; the work hangs on its menu
    // items.
    EXPECT_TRUE(press("Arrange")); // nothing behind the face
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(s.TbrMain()->ClickButtonMenu("Arrange", "mnuBatch"));
    EXPECT_EQ(runs, 1);
    // Running an item must not leave the edit right taken once it is done.
    EXPECT_TRUE(editRightFree());
    int cycles = 0;
    s.actions.cycleSchedule = [&cycles](tbmTeamManage&) { ++cycles; };
    s.refreshActionStates();
    ASSERT_TRUE(s.TbrMain()->ClickButtonMenu("Arrange", "mnuCycle"));
    EXPECT_EQ(cycles, 1);
    EXPECT_TRUE(editRightFree());

    // The login date in no period: the period message, and the dialog does not open.
    db().exec("DELETE FROM hr_tm_Period");
    m_msg.clear();
    ASSERT_TRUE(s.TbrMain()->ClickButtonMenu("Arrange", "mnuBatch"));
    // Still 1: the missing period stopped the item before its handler, with one message and
    // without keeping the right.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(m_msg.prompts().size(), 1);
    EXPECT_TRUE(editRightFree());
}

} // namespace
