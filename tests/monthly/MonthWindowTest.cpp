#include "host/AmountText.h"
#include "host/ColumnSets.h"
#include "host/CommonChecks.h"
#include "host/FormControls.h"
#include "host/InputBox.h"
#include "host/LibraryState.h"
#include "host/MenuCommands.h"
#include "host/Paging.h"
#include "host/PeriodSelector.h"
#include "host/PersonPanel.h"
#include "monthly/MonthApproval.h"
#include "monthly/MonthGridRules.h"
#include "monthly/MonthWindowHooks.h"
#include "monthly/tbmMonthDataCollect.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DateBinding.h"
#include "platform/data/ItemDictService.h"
#include "platform/data/StatementError.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "platform/services/Settings.h"
#include "platform/services/clsLogin.h"
#include "support/HeldAccount.h"
#include "support/KorvaFixture.h"
#include "support/PageOrderCheck.h"
#include <QComboBox>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <cmath>
#include <tuple>

using namespace korva;
using namespace korva::monthly;
using korva::host::FirstDataRow;
using korva::test::KorvaFixture;
using Hooks = korva::monthly::MonthWindowHooks;

namespace {

// Persons P001.. of one department, the periods of 2026 (the login date lies in period 3) and
// month rows of period 3 for the first rows persons.
class MonthWindowTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_savedHooks = Hooks::instance();
        // Each test fills the slots it drives; the rest stay empty.
        Hooks::instance() = Hooks{};
        auto& c = db();
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '总部', 1)");
        std::vector<QVariantList> periods;
        for (int m = 1; m <= 12; ++m) {
            const QDate b(2026, m, 1);
            periods.push_back({"2026", QString::number(m), platform::bindDate(b),
                               platform::bindDate(b.addMonths(1).addDays(-1)), 0});
        }
        platform::BatchWriter::write(c, "hr_tm_Period",
                                     {"cYear", "cMonth", "dBeginDate", "dEndDate", "bSeal"}, periods);
    }
    void TearDown() override {
        m_win.reset();
        Hooks::instance() = m_savedHooks;
        platform::DialogService::clearHandler();
        KorvaFixture::TearDown();
    }

    void addPersons(int persons, int rows) {
        std::vector<QVariantList> people, month;
        for (int i = 1; i <= persons; ++i) {
            const QString code = QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'));
            people.push_back({code, QStringLiteral("员工%1").arg(i), "01", "101", 1, 1});
            if (i <= rows)
                month.push_back({code, QStringLiteral("旧名%1").arg(i), "01", "2026", "3", 0, 160.5, 1});
        }
        platform::BatchWriter::write(
            db(), "hr_hi_person",
            {"cPsn_Num", "cPsn_Name", "cDept_num", "rPersonType", "rCheckInFlag", "bTakeTm"}, people);
        platform::BatchWriter::write(
            db(), "hr_tm_MonthResult",
            {"cPsn_Num", "cPsn_Name", "vDepCode", "cYear", "cMonth", "bcheck", "nWorkHours", "iLeaveTimes"},
            month);
    }

    tbmMonthDataCollect& open() {
        m_win = std::make_unique<tbmMonthDataCollect>();
        m_win->resize(1280, 800);
        m_win->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_win.get()));
        return *m_win;
    }
    // Every person listed (in the edition's own way) and selected, then Show.
    void showAll() {
        if (platform::isClassic())
            m_win->FraSelect->chkAll->click();
        else
            m_win->FraSelect->chooseMode(host::PersonMode::All);
        QTest::mouseClick(m_win->FraSelect->cmdSelAll, Qt::LeftButton);
        m_win->cmdShow_Click();
    }
    int dataRows() const {
        auto* g = m_win->SGrdMonthData;
        return g->Rows() - FirstDataRow - (g->TextMatrix(g->Rows() - 1, 1).isEmpty() ? 1 : 0);
    }
    QString cell(int row, const char* field) const {
        return m_win->SGrdMonthData->TextMatrix(
            row, host::FindColumnByField(QString::fromLatin1(field), *m_win->SGrdMonthData));
    }
    QString label(const char* name) const {
        return m_win->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    int approved() { return db().scalar("SELECT count(*) FROM hr_tm_MonthResult WHERE bcheck = 1").toInt(); }
    bool freeForOthers(const QString& right) {
        auto other = makeLogin();
        if (!other->TaskCheck(right, -1))
            return false;
        other->TaskCheck(right, 0);
        return true;
    }
    QStringList enabled() const { return m_win->TbrMain()->enabledKeys(); }
    // Editing commands as the editing part would bring them.
    void landEditing() {
        Hooks& h = Hooks::instance();
        h.addRows = [this](tbmMonthDataCollect&) { return m_addOutcome; };
        h.modifyRows = [](tbmMonthDataCollect&) { return true; };
        h.saveRows = [this](tbmMonthDataCollect&) { return m_saveOk; };
        h.cancelEdit = [](tbmMonthDataCollect&) { return true; };
    }

    // The editing commands as the window really has them.
    void realEditing() { Hooks::instance() = m_savedHooks; }
    int col(const char* field) const {
        return host::FindColumnByField(QString::fromLatin1(field), *m_win->SGrdMonthData);
    }
    // Keys as the clerk types them; a full-width character comes as its text, as an input method
    // hands it over.
    static void typeKeys(QWidget* w, const QString& text) {
        for (const QChar ch : text) {
            if (ch.unicode() < 0x80)
                QTest::keyClicks(w, QString(ch));
            else
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
    // Types into a cell as the clerk does: the first key opens the editor, Enter ends it. False
    // when the cell never went into editing.
    bool typeInto(int row, const char* field, const QString& text) { return typeInto(row, col(field), text); }
    bool typeInto(int row, int column, const QString& text) {
        auto* g = m_win->SGrdMonthData;
        QApplication::setActiveWindow(m_win.get());
        g->setFocus();
        g->setRow(row);
        g->setCol(column);
        typeKeys(g, text.left(1));
        auto* editor = qobject_cast<QLineEdit*>(g->indexWidget(g->currentIndex()));
        if (!editor)
            return false;
        editor->selectAll();
        typeKeys(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        return true;
    }
    QVariant stored(const char* column, const char* person) {
        return scalarOutside(
            QStringLiteral("SELECT %1 FROM hr_tm_MonthResult WHERE cPsn_Num = ? AND cYear = '2026' "
                           "AND cMonth = '3'")
                .arg(column),
            {person});
    }

    std::unique_ptr<tbmMonthDataCollect> m_win;
    Hooks m_savedHooks;
    Hooks::AddOutcome m_addOutcome = Hooks::AddOutcome::Entered;
    bool m_saveOk = false;
};

// A refused edit comes back in the cell's editor; Escape gives the cell its own text.
void escapeRefused(platform::DravikGrid& g) {
    QApplication::processEvents();
    for (int i = 0; i < 1000 && !g.isEditing(); ++i)
        QTest::qWait(1);
    if (QWidget* editor = g.indexWidget(g.currentIndex()))
        QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
}

} // namespace

TEST_F(MonthWindowTest, OpensOnTheLoginPeriodWithNothingToDo) {
    auto& w = open();
    EXPECT_EQ(w.chosenYear(), "2026");
    EXPECT_EQ(w.chosenPeriod(), "3");
    EXPECT_EQ(w.LblTitle()->text(), "月结果汇总");
    EXPECT_EQ(w.TbrMain()->ButtonCount(), 27);
    EXPECT_EQ(enabled(), (QStringList{"Print", "Preview", "Output", "SelectAll", "SelectNull", "Check",
                                      "UnCheck", "Column", "Collect", "Help"}));
    EXPECT_EQ(w.TbrMain()->ButtonMenuKeys("Collect"), (QStringList{"Count", "Query"}));
    EXPECT_EQ(w.EdtRecord->text(), "30");
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();
}

TEST_F(MonthWindowTest, ThirtyAndThirtyOneRowsAtThirtyAPage) {
    struct Case {
        int rows;
        const char* pages;
        QStringList pageButtons; // on after Show
    } cases[] = {{30, "共1页", {}}, {31, "共2页", {"Next", "Last"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        db().exec("DELETE FROM hr_tm_MonthResult");
        db().exec("DELETE FROM hr_hi_person");
        addPersons(c.rows + 2, c.rows); // two persons without a row of the period
        auto& w = open();
        showAll();
        EXPECT_EQ(dataRows(), 30);
        EXPECT_EQ(label("lblTotalRecords"), QStringLiteral("总记录%1").arg(c.rows));
        EXPECT_EQ(label("LabPageTotal"), c.pages);
        QStringList pages;
        for (const char* k : {"First", "Previous", "Next", "Last"})
            if (w.TbrMain()->isButtonEnabled(k))
                pages << k;
        EXPECT_EQ(pages, c.pageButtons);
        // The name comes from the person register, the flag and numbers formatted.
        EXPECT_EQ(cell(FirstDataRow, "cPsn_Num"), "P001");
        EXPECT_EQ(cell(FirstDataRow, "cPsn_Name"), "员工1");
        EXPECT_EQ(cell(FirstDataRow, "bcheck"), "未审核");
        EXPECT_EQ(cell(FirstDataRow, "nWorkHours"), "160.5000");
        EXPECT_EQ(cell(FirstDataRow, "iAbsentTimes"), "0");
    }
    auto& w = *m_win;
    ASSERT_TRUE(w.TbrMain()->ClickButton("Next"));
    EXPECT_EQ(w.currentPage(), 2);
    EXPECT_EQ(dataRows(), 1);
    EXPECT_EQ(cell(FirstDataRow, "cPsn_Num"), "P031");
    EXPECT_FALSE(w.TbrMain()->isButtonEnabled("Next"));
    EXPECT_FALSE(w.TbrMain()->isButtonEnabled("Last"));
    EXPECT_TRUE(w.TbrMain()->isButtonEnabled("First"));
    EXPECT_TRUE(w.TbrMain()->isButtonEnabled("Previous"));
    w.DispatchToolbar("NEXT"); // past the end stays
    EXPECT_EQ(w.currentPage(), 2);
    EXPECT_EQ(cell(FirstDataRow, "cPsn_Num"), "P031");
    // Every data row greys its system columns.
    const int sys = host::FindColumnByField("cyear", *w.SGrdMonthData);
    EXPECT_EQ(w.SGrdMonthData->CellBackColor(FirstDataRow, sys).rgb(),
              QColor(platform::IGrid::LockedColor).rgb());
    w.DispatchToolbar("Previous");
    EXPECT_EQ(w.currentPage(), 1);
    EXPECT_EQ(w.SGrdMonthData->CellBackColor(FirstDataRow + 29, sys).rgb(),
              QColor(platform::IGrid::LockedColor).rgb());
}

// The classic list has no pages: it shows every row, also beyond the page size's limit.
TEST_F(MonthWindowTest, TheClassicListShowsEveryRowPastTheLargestPage) {
    platform::setEdition(platform::Edition::Classic);
    const struct Back {
        ~Back() { platform::setEdition(platform::Edition::Korva); }
    } back;
    addPersons(host::MaxPageSize + 1, host::MaxPageSize + 1);
    auto& w = open();
    ASSERT_TRUE(w.FraSelect->chkAll);
    w.FraSelect->chkAll->click();
    QTest::mouseClick(w.FraSelect->cmdSelAll, Qt::LeftButton);
    w.cmdShow_Click();
    EXPECT_EQ(dataRows(), host::MaxPageSize + 1);
}

TEST_F(MonthWindowTest, PageBoxes) {
    addPersons(31, 31);
    auto& w = open();
    showAll();
    struct Case {
        const char *size, *page;
        int pageSize, currentPage;
        const char* message;
    } cases[] = {
        {"abc", "1", 30, 1, "设置页大小发生错误！"},
        {"1e3", "1", 30, 1, "设置页大小发生错误！"},
        {"1E3", "1", 30, 1, "设置页大小发生错误！"},
        {"\uff13\uff10", "1", 30, 1, "设置页大小发生错误！"},
        {"30", "x", 30, 1, "设置页大小发生错误！"},
        {"0", "1", 30, 1, ""},
        {"-5", "2", 30, 2, ""},
        {"20000", "1", 10000, 1, ""},
        {"30", "99", 30, 2, ""},
        {"-3", "1", 30, 1, ""},
        {"30", "", 30, 1, ""},
        {"10", "3", 10, 3, ""},
        {" 8 ", "1", 8, 1, ""},
        {"7.5", "1", 8, 1, ""},
    };
    int stored = host::GetPageSize("TM0401");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " / " + c.page);
        m_msg.clear();
        w.EdtRecord->clear();
        typeKeys(w.EdtRecord, QString::fromUtf8(c.size));
        w.edtCurPage->setText(QString::fromLatin1(c.page));
        QTest::mouseClick(w.CmdPage, Qt::LeftButton);
        EXPECT_EQ(m_msg.lastPrompt(), QString::fromUtf8(c.message));
        EXPECT_EQ(w.monthList().pages().pageSize(), c.pageSize);
        if (!c.message[0])
            stored = c.pageSize;
        EXPECT_EQ(host::GetPageSize("TM0401"), stored);
        EXPECT_EQ(w.currentPage(), c.currentPage);
        if (!c.message[0]) {
            EXPECT_EQ(w.edtCurPage->text(), QString::number(c.currentPage));
        }
    }
    // The characters the window refuses never reach a box.
    w.EdtRecord->clear();
    w.EdtRecord->setFocus();
    QTest::keyClicks(w.EdtRecord, "3'0\",");
    EXPECT_EQ(w.EdtRecord->text(), "30");
}

TEST_F(MonthWindowTest, ApprovalInOneTransaction) {
    addPersons(45, 45);
    auto& w = open();
    w.EdtRecord->setText("50");
    QTest::mouseClick(w.CmdPage, Qt::LeftButton);
    showAll();
    ASSERT_EQ(dataRows(), 45);

    ASSERT_TRUE(w.TbrMain()->ClickButton("Check"));
    EXPECT_EQ(m_msg.lastPrompt(), "没有选中任何数据，请选择！");

    ASSERT_TRUE(w.TbrMain()->ClickButton("SelectAll"));
    EXPECT_EQ(w.monthList().selectedRows({"cpsn_num"}).size(), 45u);
    ASSERT_TRUE(w.TbrMain()->ClickButton("Check"));
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_MonthResult WHERE bcheck = 1").toInt(), 45);
    EXPECT_EQ(cell(FirstDataRow + 44, "bcheck"), "已审核");
    EXPECT_TRUE(w.SGrdMonthData->isRowPainted(FirstDataRow)); // the rows stay selected
    ASSERT_TRUE(w.TbrMain()->ClickButton("UnCheck"));
    EXPECT_EQ(approved(), 0);
    EXPECT_EQ(cell(FirstDataRow, "bcheck"), "未审核");

    // The second batch of twenty fails: nothing is approved and the grid keeps its texts.
    QSqlQuery q(db().db());
    ASSERT_TRUE(
        db().isPostgres()
            ? q.exec("ALTER TABLE hr_tm_MonthResult ADD CONSTRAINT refuse "
                     "CHECK (cPsn_Num <> 'P030' OR bcheck = 0) NOT VALID")
            : q.exec(
                  "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON hr_tm_MonthResult "
                  "WHEN NEW.cPsn_Num = 'P030' AND NEW.bcheck = 1 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    m_msg.clear();
    ASSERT_TRUE(w.TbrMain()->ClickButton("Check"));
    EXPECT_EQ(m_msg.prompts().size(), 1);
    EXPECT_EQ(approved(), 0);
    EXPECT_EQ(cell(FirstDataRow, "bcheck"), "未审核");
    EXPECT_EQ(cell(FirstDataRow + 44, "bcheck"), "未审核");

    // Select none greys the system columns again and switches Replace off.
    ASSERT_TRUE(w.TbrMain()->ClickButton("SelectNull"));
    EXPECT_FALSE(w.SGrdMonthData->isRowPainted(FirstDataRow));
    EXPECT_EQ(
        w.SGrdMonthData->CellBackColor(FirstDataRow, host::FindColumnByField("bcheck", *w.SGrdMonthData))
            .rgb(),
        QColor(platform::IGrid::LockedColor).rgb());
    EXPECT_FALSE(w.TbrMain()->isButtonEnabled("Replace"));
}

TEST_F(MonthWindowTest, RefusedRightLeavesTheToolbarAlone) {
    addPersons(3, 3);
    auto& w = open();
    showAll();
    ASSERT_TRUE(w.TbrMain()->ClickButton("SelectAll"));
    auto other = makeLogin();
    ASSERT_TRUE(other->TaskCheck("TM030106", -1));
    const QStringList before = enabled();
    m_msg.clear();
    ASSERT_TRUE(w.TbrMain()->ClickButton("Check"));
    EXPECT_EQ(m_msg.prompts().size(), 1);
    EXPECT_EQ(enabled(), before);
    EXPECT_EQ(approved(), 0);
    other->TaskCheck("TM030106", 0);
    ASSERT_TRUE(w.TbrMain()->ClickButton("Check"));
    EXPECT_EQ(approved(), 3);
    EXPECT_TRUE(freeForOthers("TM030106"));
}

TEST_F(MonthWindowTest, CommandsNotThereStayOff) {
    addPersons(3, 3);
    auto& w = open();
    showAll();
    for (const char* k : {"Add", "Modify", "Save", "Cancel", "Replace"})
        EXPECT_FALSE(w.TbrMain()->isButtonEnabled(k)) << k;
    EXPECT_FALSE(w.TbrMain()->isButtonMenuEnabled("Collect", "Count"));
    EXPECT_FALSE(w.TbrMain()->ClickButtonMenu("Collect", "Query"));

    // Once the aggregation is there, its items run with TM030104 held.
    QStringList runs;
    Hooks::instance().collectPeriod = [&](tbmMonthDataCollect& win) {
        runs << QStringLiteral("count %1 %2").arg(win.CountSelectedPersons()).arg(freeForOthers("TM030104"));
    };
    Hooks::instance().customSpan = [&](tbmMonthDataCollect&) { runs << "query"; };
    m_win.reset();
    open();
    // The codes are typed into the input box, comma and all.
    platform::DialogService::setHandler([](QDialog& d) {
        auto* box = qobject_cast<host::InputBoxDialog*>(&d);
        if (!box)
            return 0;
        box->Text1->setFocus();
        QTest::keyClicks(box->Text1, "P001,P003");
        box->accept();
        return d.result();
    });
    m_win->FraSelect->chooseMode(host::PersonMode::Codes);
    EXPECT_EQ(m_win->CountSelectedPersons(), 2); // typed codes come selected
    EXPECT_TRUE(m_win->TbrMain()->isButtonMenuEnabled("Collect", "Count"));
    ASSERT_TRUE(m_win->TbrMain()->ClickButtonMenu("Collect", "Count"));
    ASSERT_TRUE(m_win->TbrMain()->ClickButtonMenu("collect", "QUERY"));
    EXPECT_EQ(runs, (QStringList{"count 2 0", "query"}));
    EXPECT_TRUE(freeForOthers("TM030104"));
}

TEST_F(MonthWindowTest, EditStateHoldsItsRightUntilLeft) {
    addPersons(3, 3);
    landEditing();
    auto& w = open();
    showAll();
    const int shown = dataRows();
    ASSERT_TRUE(w.TbrMain()->isButtonEnabled("Add"));

    w.DispatchToolbar("ADD");
    EXPECT_EQ(w.EditState().mode(), MonthEditState::Add);
    EXPECT_EQ(w.IntOpt, 1);
    EXPECT_FALSE(freeForOthers("TM030102"));
    EXPECT_EQ(enabled(), (QStringList{"Output", "Save", "Cancel", "Collect", "Help"}));
    EXPECT_FALSE(w.CmdShow->isEnabled());
    EXPECT_FALSE(w.FraSelect->cmdSelAll->isEnabled());

    // Printing and output refuse; Show does nothing.
    m_msg.clear();
    w.DispatchToolbar("Print");
    w.DispatchToolbar("Output");
    EXPECT_EQ(m_msg.prompts(), (QStringList{"当前的数据列表正在编辑，不能进行打印预览操作！",
                                            "当前的数据列表正在编辑，不能进行输出操作！"}));
    m_msg.clear();
    w.cmdShow_Click();
    EXPECT_TRUE(m_msg.prompts().isEmpty());
    EXPECT_EQ(dataRows(), shown);

    // A failed save keeps the state and its right.
    ASSERT_TRUE(w.TbrMain()->ClickButton("Save"));
    EXPECT_EQ(w.EditState().mode(), MonthEditState::Add);
    EXPECT_FALSE(freeForOthers("TM030102"));
    m_saveOk = true;
    ASSERT_TRUE(w.TbrMain()->ClickButton("Save"));
    EXPECT_TRUE(w.EditState().browsing());
    EXPECT_TRUE(freeForOthers("TM030102"));
    EXPECT_TRUE(w.TbrMain()->isButtonEnabled("Modify"));
    EXPECT_TRUE(w.TbrMain()->isButtonEnabled("Check"));
    EXPECT_TRUE(w.CmdShow->isEnabled());

    // Modify, then Cancel.
    ASSERT_TRUE(w.TbrMain()->ClickButton("Modify"));
    EXPECT_EQ(w.EditState().mode(), MonthEditState::Modify);
    EXPECT_FALSE(freeForOthers("TM030103"));
    ASSERT_TRUE(w.TbrMain()->ClickButton("Cancel"));
    EXPECT_TRUE(w.EditState().browsing());
    EXPECT_TRUE(freeForOthers("TM030103"));

    // Every selected person has a row: the message, and back to browsing with the right given back.
    m_addOutcome = Hooks::AddOutcome::NoNewRow;
    m_msg.clear();
    ASSERT_TRUE(w.TbrMain()->ClickButton("Add"));
    EXPECT_EQ(m_msg.lastPrompt(), "所有选中人员都存在当前考勤期间的月结果数据！");
    EXPECT_TRUE(w.EditState().browsing());
    EXPECT_TRUE(freeForOthers("TM030102"));

    // A refused add gives its right back at once.
    m_addOutcome = Hooks::AddOutcome::Refused;
    ASSERT_TRUE(w.TbrMain()->ClickButton("Add"));
    EXPECT_TRUE(w.EditState().browsing());
    EXPECT_TRUE(freeForOthers("TM030102"));

    // A right another session holds leaves every button as it was.
    auto other = makeLogin();
    ASSERT_TRUE(other->TaskCheck("TM030103", -1));
    const QStringList before = enabled();
    ASSERT_TRUE(w.TbrMain()->ClickButton("Modify"));
    EXPECT_TRUE(w.EditState().browsing());
    EXPECT_EQ(enabled(), before);
    other->TaskCheck("TM030103", 0);
}

TEST_F(MonthWindowTest, KeysAndClosing) {
    addPersons(3, 3);
    landEditing();
    auto& w = open();
    showAll();
    const QString appearance = QStringLiteral("Appearance");
    auto checkState = [&] {
        return platform::Settings::GetRegEdit(appearance, "CheckState", QString(), m_login->UserId())
            .toString();
    };

    // F5 adds; F9 while adding refuses the output; F1 ends in the person list.
    w.SGrdMonthData->setFocus();
    QTest::keyClick(w.SGrdMonthData, Qt::Key_F5);
    ASSERT_EQ(w.EditState().mode(), MonthEditState::Add);
    m_msg.clear();
    QTest::keyClick(w.SGrdMonthData, Qt::Key_F9);
    EXPECT_EQ(m_msg.lastPrompt(), "当前的数据列表正在编辑，不能进行输出操作！");

    // Closing while adding: Cancel keeps the window open, the Check state is written all the same.
    m_msg.clear();
    m_msg.queueAnswer(2);
    int cancel = 0, mode = 0;
    w.ExitForm(cancel, mode);
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(m_msg.lastPrompt(), "是否保存对当前单据的编辑？");
    EXPECT_EQ(checkState(), "False");
    ASSERT_TRUE(w.TbrMain()->ClickButton("Cancel"));

    // F4 alone does nothing; Ctrl+F4 closes and gives the rights back.
    QTest::keyClick(w.SGrdMonthData, Qt::Key_F4);
    EXPECT_TRUE(w.isVisible());
    QTest::keyClick(w.SGrdMonthData, Qt::Key_F4, Qt::ControlModifier);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.unloadResult(), 0);
    EXPECT_EQ(checkState(), "True");
}

// A whole-number cell keeps every key typed: its column holds a 32-bit integer, whatever length
// the item dictionary gives it; a system item takes a negative correction.
TEST_F(MonthWindowTest, AWholeNumberCellKeepsWhatWasTyped) {
    addPersons(2, 2);
    realEditing();
    auto& w = open();
    showAll();
    ASSERT_GT(col("iAbsentTimes"), 0);
    EXPECT_EQ(w.inputFormat(col("nWorkHours")), (MonthInputFormat{4, 0, 4}));
    ASSERT_TRUE(w.TbrMain()->ClickButton("Modify"));
    m_msg.clear();
    ASSERT_TRUE(typeInto(FirstDataRow, "iAbsentTimes", "-1234567"));
    EXPECT_EQ(cell(FirstDataRow, "iAbsentTimes"), "-1234567");
    ASSERT_TRUE(w.TbrMain()->ClickButton("Save"));
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();
    EXPECT_EQ(stored("iAbsentTimes", "P001").toLongLong(), -1234567);
}

TEST_F(MonthWindowTest, TheSplitter) {
    addPersons(2, 2);
    auto& w = open();
    showAll();

    // The splitter keeps the left side at least 2800 wide and the right side 50.
    w.splitter()->setSizes({10, 5000});
    EXPECT_GE(w.FraLeft()->width(), host::twips(2800));
    w.splitter()->setSizes({5000, 0});
    EXPECT_GE(w.FraContainer()->width(), host::twips(50));
}

TEST_F(MonthWindowTest, AddTypeAndSave) {
    addPersons(3, 1);
    realEditing();
    auto& w = open();
    showAll();
    ASSERT_EQ(dataRows(), 1);
    ASSERT_TRUE(w.TbrMain()->ClickButton("Add"));
    ASSERT_EQ(w.EditState().mode(), MonthEditState::Add);
    // Only the new rows, the department by its name, the key columns grey.
    ASSERT_EQ(dataRows(), 2);
    EXPECT_EQ(cell(FirstDataRow, "cPsn_Num"), "P002");
    EXPECT_EQ(cell(FirstDataRow + 1, "cPsn_Num"), "P003");
    EXPECT_EQ(cell(FirstDataRow, "vDepCode"), "总部");
    EXPECT_EQ(cell(FirstDataRow, "cyear"), "2026");
    EXPECT_EQ(cell(FirstDataRow, "cmonth"), "3");
    EXPECT_EQ(cell(FirstDataRow, "bcheck"), "未审核");
    EXPECT_EQ(w.SGrdMonthData->CellBackColor(FirstDataRow, col("cPsn_Num")).rgb(),
              QColor(platform::IGrid::LockedColor).rgb());
    EXPECT_FALSE(typeInto(FirstDataRow, "cPsn_Num", "X"));

    m_msg.clear();
    ASSERT_TRUE(typeInto(FirstDataRow, "nWorkHours", "abc"));
    EXPECT_EQ(m_msg.lastPrompt(), "实际出勤时间只能是数值！");
    QTest::keyClick(w.SGrdMonthData->indexWidget(w.SGrdMonthData->currentIndex()), Qt::Key_Escape);
    ASSERT_TRUE(typeInto(FirstDataRow, "nWorkHours", "8"));
    EXPECT_EQ(cell(FirstDataRow, "nWorkHours"), "8.0000");
    ASSERT_TRUE(typeInto(FirstDataRow + 1, "iLeaveTimes", "2"));

    m_msg.clear();
    ASSERT_TRUE(w.TbrMain()->ClickButton("Save"));
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();
    EXPECT_TRUE(w.EditState().browsing());
    EXPECT_TRUE(freeForOthers("TM030102"));
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_MonthResult").toInt(), 3);
    EXPECT_EQ(stored("vDepCode", "P002").toString(), "01");
    EXPECT_EQ(stored("nWorkHours", "P002").toDouble(), 8.0);
    EXPECT_EQ(stored("iLeaveTimes", "P003").toInt(), 2);
    EXPECT_EQ(dataRows(), 3); // the period's rows shown again
    EXPECT_TRUE(w.CmdShow->isEnabled());
}

TEST_F(MonthWindowTest, ModifyLocksApprovedRowsAndSavesByKey) {
    addPersons(3, 3);
    db().exec("UPDATE hr_tm_MonthResult SET bcheck = 1 WHERE cPsn_Num = 'P002'");
    realEditing();
    auto& w = open();
    showAll();
    w.SGrdMonthData->ClickCell(FirstDataRow, 2); // selected, then unselected by Modify
    ASSERT_TRUE(w.TbrMain()->ClickButton("Modify"));
    ASSERT_EQ(w.EditState().mode(), MonthEditState::Modify);
    EXPECT_FALSE(w.SGrdMonthData->isRowPainted(FirstDataRow));
    EXPECT_FALSE(w.TbrMain()->isButtonEnabled("Replace"));

    m_msg.clear();
    EXPECT_FALSE(typeInto(FirstDataRow + 1, "nLeaveHours", "5"));
    EXPECT_EQ(m_msg.lastPrompt(), "该行数据已经被审核，不能修改！");
    EXPECT_FALSE(typeInto(FirstDataRow, "nWorkHours", "5")); // a key column
    ASSERT_TRUE(typeInto(FirstDataRow, "nLeaveHours", "2.5"));
    ASSERT_TRUE(typeInto(FirstDataRow + 2, "iLeaveTimes", "4"));
    EXPECT_EQ(cell(FirstDataRow, "nLeaveHours"), "2.5000");

    // Someone approves P003 meanwhile: the save skips it and says so.
    db().exec("UPDATE hr_tm_MonthResult SET bcheck = 1 WHERE cPsn_Num = 'P003'");
    m_msg.clear();
    ASSERT_TRUE(w.TbrMain()->ClickButton("Save"));
    EXPECT_TRUE(w.EditState().browsing());
    EXPECT_EQ(m_msg.lastPrompt(), ApprovedSkippedMessage({"P003"}));
    EXPECT_EQ(stored("nLeaveHours", "P001").toDouble(), 2.5);
    EXPECT_EQ(stored("iLeaveTimes", "P003").toInt(), 1);
    EXPECT_TRUE(freeForOthers("TM030103"));
}

// A code that differs from another person's only by a trailing blank: the list keeps it as
// stored, and a modified or approved row is that person's own month row.
TEST_F(MonthWindowTest, ACodeWithATrailingBlankIsModifiedAndApprovedAsItsOwnRow) {
    addPersons(2, 2);
    db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm) "
              "VALUES ('P001 ', '员工甲', '01', '101', 1, 1)");
    db().exec(
        "INSERT INTO hr_tm_MonthResult (cPsn_Num, cPsn_Name, vDepCode, cYear, cMonth, bcheck, nWorkHours) "
        "VALUES ('P001 ', '员工甲', '01', '2026', '3', 0, 100)");
    realEditing();
    auto& w = open();
    showAll();
    ASSERT_EQ(dataRows(), 3);
    int row = 0;
    for (int r = FirstDataRow; r < FirstDataRow + 3; ++r)
        if (cell(r, "cPsn_Name") == "员工甲")
            row = r;
    ASSERT_GT(row, 0);
    EXPECT_EQ(cell(row, "cPsn_Num"), "P001 ");
    ASSERT_TRUE(w.TbrMain()->ClickButton("Modify"));
    ASSERT_TRUE(typeInto(row, "nLeaveHours", "6"));
    m_msg.clear();
    ASSERT_TRUE(w.TbrMain()->ClickButton("Save"));
    EXPECT_EQ(m_msg.prompts().join('|'), "");
    EXPECT_TRUE(w.EditState().browsing());
    EXPECT_EQ(stored("nLeaveHours", "P001 ").toDouble(), 6.0);
    EXPECT_TRUE(stored("nLeaveHours", "P001").isNull());

    w.SGrdMonthData->ClickCell(row, 2);
    ASSERT_EQ(w.monthList().selectedRows({"cpsn_num"}).size(), 1u);
    ASSERT_TRUE(w.TbrMain()->ClickButton("Check"));
    EXPECT_EQ(stored("bcheck", "P001 ").toInt(), 1);
    EXPECT_EQ(stored("bcheck", "P001").toInt(), 0);
}

TEST_F(MonthWindowTest, EditRefusals) {
    addPersons(3, 3);
    realEditing();
    auto& w = open();
    // Nobody selected: browsing, the right given back, no second message.
    m_msg.clear();
    w.DispatchToolbar("Add");
    EXPECT_EQ(m_msg.prompts(), QStringList{"没有选中任何人员！"});
    EXPECT_TRUE(w.EditState().browsing());
    EXPECT_TRUE(freeForOthers("TM030102"));
    // Modify with no month row shown.
    m_msg.clear();
    w.FraSelect->chooseMode(host::PersonMode::All);
    QTest::mouseClick(w.FraSelect->cmdSelAll, Qt::LeftButton);
    w.DispatchToolbar("Modify");
    EXPECT_EQ(m_msg.lastPrompt(), "没有内容可以修改！");
    EXPECT_TRUE(freeForOthers("TM030103"));
    // Everyone has a row already: the message, back to the period's rows.
    w.cmdShow_Click();
    m_msg.clear();
    w.DispatchToolbar("Add");
    EXPECT_EQ(m_msg.lastPrompt(), "所有选中人员都存在当前考勤期间的月结果数据！");
    EXPECT_TRUE(w.EditState().browsing());
    EXPECT_EQ(dataRows(), 3);
    EXPECT_TRUE(freeForOthers("TM030102"));
    // Replace: nothing selected, then the period sealed.
    m_msg.clear();
    w.DispatchToolbar("Replace");
    EXPECT_EQ(m_msg.lastPrompt(), "没有选中任何数据，请选择！");
    db().exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '3'");
    w.DispatchToolbar("Replace");
    EXPECT_EQ(m_msg.lastPrompt(), "要修改的数据全部或部分已经被封存，请确定后重试！");
    EXPECT_TRUE(freeForOthers("TM030105"));
    // Sealed between Modify and Cancel: the state and its right stay.
    db().exec("UPDATE hr_tm_Period SET bSeal = 0");
    w.DispatchToolbar("Modify");
    db().exec("UPDATE hr_tm_Period SET bSeal = 1 WHERE cMonth = '3'");
    w.DispatchToolbar("Cancel");
    EXPECT_EQ(m_msg.lastPrompt(), "要放弃的数据全部或部分已经被封存，请确定后重试！");
    EXPECT_EQ(w.EditState().mode(), MonthEditState::Modify);
    EXPECT_FALSE(freeForOthers("TM030103"));
    // And the settlement refuses while rows are edited.
    QTest::mouseClick(w.cmdSalary, Qt::LeftButton);
    db().exec("UPDATE hr_tm_Period SET bSeal = 0");
    w.DispatchToolbar("Cancel");
    EXPECT_TRUE(w.EditState().browsing());
    EXPECT_TRUE(freeForOthers("TM030103"));
}

// A number cell refuses an exponent, a non-number and a value its column cannot hold, naming the
// field; the cell keeps its text and the save writes none of it.
TEST_F(MonthWindowTest, NumberCellsRefuseWhatTheAmountBoxesRefuse) {
    addPersons(2, 2);
    db().exec("UPDATE hr_tm_MonthResult SET nOverTimeHours = 12, nOverTimeToSalary = 2");
    // A category's column added at run time, numeric(8,4), which no month maximum bounds here.
    ASSERT_TRUE(platform::ItemDictService(db()).AddColumns(
        {{"hr_tm_MonthResult", "OptSumAFTime01", "事假时间", 4, 8, 4}}));
    realEditing();
    auto& w = open();
    showAll();
    ASSERT_TRUE(w.TbrMain()->ClickButton("Modify"));
    struct Case {
        const char* field;
        const char* typed;
        const char* message;
    } refused[] = {
        {"nOverTimeHours", "1e3", "加班时间只能是数值！"},
        {"nOverTimeHours", "1E3", "加班时间只能是数值！"},
        {"nOverTimeHours", "abc", "加班时间只能是数值！"},
        {"nOverTimeHours", "\uff18", "加班时间只能是数值！"},
        // Every key is kept; the value is above the month's maximum.
        {"nOverTimeHours", "123456789012345", "不能超过最大值8784小时！"},
        {"nOverTimeToSalary", "-1e1", "结算加班工资时间只能是数值！"},
        // Below 0 no maximum bounds a settlement or void taken back: the column does.
        {"nOverTimeToSalary", "-1234567", "结算加班工资时间超出了范围：整数部分最多6位，小数部分最多4位！"},
        {"nOverTimeDel", "-1234567", "作废加班时间超出了范围：整数部分最多6位，小数部分最多4位！"},
        {"iLeaveTimes", "1e3", "请假次数只能是整数！"},
        {"iLeaveTimes", "2147483648", "请假次数超出了范围：只能在-2147483648到2147483647之间！"},
        {"iLeaveTimes", "4000", "不能超过最大值366次！"},
        {"OptSumAFTime01", "12345", "事假时间超出了范围：整数部分最多4位，小数部分最多4位！"},
        {"OptSumAFTime01", "9999.99995", "事假时间超出了范围：整数部分最多4位，小数部分最多4位！"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.typed + "'");
        const QString before = cell(FirstDataRow, c.field);
        m_msg.clear();
        ASSERT_TRUE(typeInto(FirstDataRow, c.field, QString::fromUtf8(c.typed)));
        EXPECT_EQ(m_msg.prompts(), QStringList{QString::fromUtf8(c.message)});
        // The refused text comes back in the editor; Escape gives the cell its own.
        for (int i = 0; i < 100 && !w.SGrdMonthData->isEditing(); ++i)
            QTest::qWait(10);
        auto* editor =
            qobject_cast<QLineEdit*>(w.SGrdMonthData->indexWidget(w.SGrdMonthData->currentIndex()));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), QString::fromUtf8(c.typed)); // no key dropped
        QTest::keyClick(editor, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(cell(FirstDataRow, c.field), before);
    }
    const struct {
        const char *field, *typed, *shown;
    } taken[] = {
        {"nOverTimeHours", "-3", "-3.0000"}, // a system item's correction
        {"nOverTimeHours", " 8 ", "8.0000"}, // its column's four places
        {"nOverTimeHours", "7.5", "7.5000"},
        {"nOverTimeToSalary", "-1.5", "-1.5000"}, // a settlement taken back
        {"nOverTimeToSalary", "-999999.9999", "-999999.9999"},
        {"iLeaveTimes", "-3", "-3"},
        {"iLeaveTimes", "7.5", "7.5"}, // as typed; the save rounds it
        {"OptSumAFTime01", "9999.9999", "9999.9999"},
        {"nOverTimeToSalary", "1.00005", "1.0001"}, // ties on the typed digits
        {"nOverTimeHours", "1.23456", "1.2346"},
    };
    for (const auto& t : taken) {
        SCOPED_TRACE(std::string(t.field) + " '" + t.typed + "'");
        m_msg.clear();
        ASSERT_TRUE(typeInto(FirstDataRow + 1, t.field, QString::fromUtf8(t.typed)));
        EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();
        EXPECT_EQ(cell(FirstDataRow + 1, t.field), QString::fromUtf8(t.shown));
    }
    m_msg.clear();
    ASSERT_TRUE(w.TbrMain()->ClickButton("Save"));
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();
    EXPECT_TRUE(w.EditState().browsing());
    EXPECT_EQ(stored("nOverTimeHours", "P001").toDouble(), 12.0);
    EXPECT_EQ(stored("nOverTimeToSalary", "P001").toDouble(), 2.0);
    EXPECT_EQ(stored("iLeaveTimes", "P001").toInt(), 1);
    EXPECT_EQ(stored("nOverTimeHours", "P002").toDouble(), 1.2346);
    EXPECT_EQ(stored("nOverTimeToSalary", "P002").toDouble(), 1.0001);
    EXPECT_EQ(stored("iLeaveTimes", "P002").toInt(), 8);
    EXPECT_EQ(stored("OptSumAFTime01", "P001").toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(stored("OptSumAFTime01", "P002").toDouble(), 9999.9999);
}

// Every number cell of the grid, in both editions, reads the text as the clerk typed it, key by
// key, as the amount boxes read a number: the window's refused characters never turn "1,5" into
// 15. A month system item takes a negative correction.
TEST_F(MonthWindowTest, EveryNumberCellReadsWhatWasTyped) {
    addPersons(1, 1);
    realEditing();
    const struct Back {
        ~Back() { platform::setEdition(platform::Edition::Korva); }
    } back;
    for (const platform::Edition edition : {platform::Edition::Korva, platform::Edition::Classic}) {
        platform::setEdition(edition);
        auto& w = open();
        showAll();
        ASSERT_TRUE(w.TbrMain()->ClickButton("Modify"));
        platform::DravikGrid& g = *w.SGrdMonthData;
        int cells = 0;
        for (int c = 1; c < g.Cols(); ++c) {
            const int type = g.TextMatrix(host::DescType, c).trimmed().toInt();
            if ((type != 3 && type != 4) || !g.isCellEditable(FirstDataRow, c))
                continue;
            ++cells;
            const QString caption = g.TextMatrix(host::DescCaption, c).trimmed();
            const QString notANumber = caption + (type == 3 ? "只能是整数！" : "只能是数值！");
            const struct {
                const char* typed;
                double taken; // NAN: refused as no number
            } cases[] = {{"1,5", NAN}, {"1e3", NAN}, {" 7 ", 7}, {"0x10", NAN}, {"abc", NAN}, {"-3", -3}};
            for (const auto& t : cases) {
                SCOPED_TRACE((platform::isClassic() ? "classic " : "") + caption.toStdString() + " '" +
                             t.typed + "'");
                m_msg.clear();
                ASSERT_TRUE(typeInto(FirstDataRow, c, QString::fromLatin1(t.typed)));
                if (std::isnan(t.taken)) {
                    EXPECT_EQ(m_msg.prompts(), QStringList{notANumber});
                    escapeRefused(g);
                    continue;
                }
                EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();
                double shown = 0;
                EXPECT_TRUE(host::ReadAmountText(g.TextMatrix(FirstDataRow, c), &shown));
                EXPECT_EQ(shown, t.taken);
            }
        }
        EXPECT_GE(cells, 19);
        m_win.reset();
    }
}

TEST_F(MonthWindowTest, SettleSelectedRows) {
    addPersons(3, 3);
    db().exec(
        "INSERT INTO hr_tm_OverTimeBalance (cPsn_Num, nOverTimeBalance) VALUES ('P001', 6), ('P002', 4)");
    realEditing();
    auto& w = open();
    showAll();
    // A click selects and a second one unselects.
    w.SGrdMonthData->ClickCell(FirstDataRow, 2);
    w.SGrdMonthData->ClickCell(FirstDataRow + 1, 2);
    w.SGrdMonthData->ClickCell(FirstDataRow + 2, 2);
    w.SGrdMonthData->ClickCell(FirstDataRow + 2, 2);
    EXPECT_TRUE(w.TbrMain()->isButtonEnabled("Replace"));
    EXPECT_EQ(w.SGrdMonthData->CellBackColor(FirstDataRow + 2, col("cyear")).rgb(),
              QColor(platform::IGrid::LockedColor).rgb());
    m_msg.clear();
    QTest::mouseClick(w.cmdSalary, Qt::LeftButton);
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();
    EXPECT_EQ(stored("nOverTimeToSalary", "P001").toDouble(), 6.0);
    EXPECT_EQ(stored("nOverTimeToSalary", "P002").toDouble(), 4.0);
    EXPECT_EQ(stored("nOverTimeToSalary", "P003").toDouble(), 0.0);
    EXPECT_TRUE(freeForOthers("TM030107"));
    // Reloaded: nothing selected any more.
    QTest::mouseClick(w.cmdUseless, Qt::LeftButton);
    EXPECT_EQ(m_msg.lastPrompt(), "请选择需要作废加班工时的数据！");
}

TEST_F(MonthWindowTest, EveryKindOfPageShowsTheRowsOfTheSortedList) {
    addPersons(9, 9); // one department, the same hours: ties in both
    ASSERT_TRUE(host::RebuildColumnSet(kMonthTable));
    QString select, from, order;
    qint16 fixed = 0;
    ASSERT_TRUE(host::LoadColumnItems(kMonthTable, select, from, fixed, order));
    const QString work = host::CreateTempWorkTable(db(), "cPsn_Num varchar(20)");
    db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) SELECT cPsn_Num FROM hr_hi_person").arg(work));
    for (const QString& by : {order, QStringLiteral("hr_tm_monthresult.vDepCode desc"),
                              QStringLiteral("hr_tm_monthresult.nWorkHours"), QString()}) {
        SCOPED_TRACE(by.toStdString());
        test::ExpectPagesAsSorted(db(), MonthPageQuery(select, from, by, work, "2026", "3"), 2, 9);
    }
}

TEST_F(MonthWindowTest, ApprovalOfRowsOfTwoPeriods) {
    addPersons(3, 3);
    db().exec("INSERT INTO hr_tm_MonthResult (cPsn_Num, cYear, cMonth, bcheck) VALUES ('P001', '2026', '4', 0), "
              "('P002', '2026', '4', 0)");
    const std::vector<MonthRowKey> keys{
        {"P001", "2026", "3"}, {"P002", "2026", "4"}, {"P003", "2026", "3"}, {"P009", "2026", "3"}};
    ASSERT_EQ(SetMonthApproval(db(), keys, true), "");
    const auto approved = [this] {
        QStringList out;
        const platform::Recordset rs = db().query(
            "SELECT cPsn_Num, cMonth FROM hr_tm_MonthResult WHERE bcheck = 1 ORDER BY cMonth, cPsn_Num");
        for (const QVariantList& r : rs.rows())
            out << r[0].toString().trimmed() + '/' + r[1].toString().trimmed();
        return out;
    };
    EXPECT_EQ(approved(), (QStringList{"P001/3", "P003/3", "P002/4"}));
    ASSERT_EQ(SetMonthApproval(db(), {keys[0], keys[1]}, false), "");
    EXPECT_EQ(approved(), (QStringList{"P003/3"}));
    // More keys than one statement takes: the rows of every batch are reached.
    std::vector<MonthRowKey> many;
    for (int i = 0; i < 2 * ApprovalBatch + 7; ++i)
        many.push_back({QStringLiteral("X%1").arg(i), "2026", "3"});
    many.insert(many.begin() + ApprovalBatch + 3, keys[0]);
    many.push_back(keys[1]);
    ASSERT_EQ(SetMonthApproval(db(), many, true), "");
    EXPECT_EQ(approved(), (QStringList{"P001/3", "P003/3", "P002/4"}));
}

// An approval the database refuses at its commit (no lock in the way): the clerk reads the
// database's own words, and no row is approved.
TEST_F(MonthWindowTest, AnApprovalRefusedAtCommitSaysTheDatabasesWords) {
    addPersons(3, 3);
    // Each approval leaves a row whose deferred key is tested at the commit, and fails there.
    QStringList setup{
        "CREATE TABLE korva_parent (id integer PRIMARY KEY)",
        "CREATE TABLE korva_child (id integer REFERENCES korva_parent (id) DEFERRABLE INITIALLY "
        "DEFERRED)"};
    if (db().isPostgres())
        setup << "CREATE FUNCTION korva_orphan() RETURNS trigger LANGUAGE plpgsql AS "
                 "$$ BEGIN INSERT INTO korva_child (id) VALUES (1); RETURN NULL; END $$"
              << "CREATE TRIGGER korva_orphan AFTER UPDATE ON hr_tm_MonthResult FOR EACH STATEMENT "
                 "EXECUTE FUNCTION korva_orphan()";
    else
        setup << "PRAGMA foreign_keys = ON"
              << "CREATE TRIGGER korva_orphan AFTER UPDATE ON hr_tm_MonthResult BEGIN "
                 "INSERT INTO korva_child (id) VALUES (1); END";
    QSqlQuery q(db().db());
    for (const QString& sql : setup)
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    const QString said = SetMonthApproval(db(), {{"P001", "2026", "3"}, {"P002", "2026", "3"}}, true);
    EXPECT_TRUE(said.contains("foreign key", Qt::CaseInsensitive)) << said.toStdString();
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM hr_tm_MonthResult WHERE bcheck = 1").toInt(), 0);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM korva_child").toInt(), 0);
}

// The window as the menu opens it: the period aggregated from the day rows, a row's hours typed in
// and saved, then that row approved; the database holds the sums, the typed value and the approval.
TEST_F(MonthWindowTest, OpenedFromTheMenuAggregatesModifiesAndApprovesARow) {
    addPersons(3, 3);
    for (const auto& [person, day, hours] : {std::tuple{"P001", 2, 8.0}, std::tuple{"P001", 3, 7.5},
                                            std::tuple{"P002", 2, 6.0}, std::tuple{"P001", 40, 9.0}})
        db().exec("INSERT INTO hr_tm_DayResult (cPsn_Num, cPsn_Name, cDepCode, dDutyDate, nWorkHours) "
                  "VALUES (?, '员工', '01', ?, ?)",
                  {person, platform::bindDate(QDate(2026, 3, 1).addDays(day - 1)), hours});
    realEditing();
    host::CallExec("TM0301");
    auto* opened = qobject_cast<tbmMonthDataCollect*>(host::state().forms["tbmMonthDataCollect"].data());
    ASSERT_NE(opened, nullptr);
    m_win.reset(opened);
    auto& w = *opened;
    w.resize(1280, 800);
    w.show();
    showAll();
    ASSERT_EQ(dataRows(), 3);
    m_msg.queueAnswer(platform::MsgYes);
    ASSERT_TRUE(w.TbrMain()->ClickButtonMenu("Collect", "Count"));
    EXPECT_EQ(m_msg.prompts().value(0), "确定要重新进行月结果汇总吗？");
    EXPECT_EQ(m_msg.prompts().size(), 1) << m_msg.prompts().join('|').toStdString();
    // Only March's days count; April's 9 hours of P001 stay out.
    EXPECT_DOUBLE_EQ(stored("nWorkHours", "P001").toDouble(), 15.5);
    EXPECT_DOUBLE_EQ(stored("nWorkHours", "P002").toDouble(), 6.0);
    EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_MonthResult").toInt(), 3);
    ASSERT_EQ(dataRows(), 3);
    EXPECT_EQ(cell(FirstDataRow, "nWorkHours").toDouble(), 15.5);
    ASSERT_EQ(cell(FirstDataRow + 1, "cPsn_Num"), "P002");
    ASSERT_TRUE(w.TbrMain()->ClickButton("Modify"));
    ASSERT_EQ(w.EditState().mode(), MonthEditState::Modify);
    ASSERT_TRUE(typeInto(FirstDataRow + 1, "nLeaveHours", "3.5"));
    m_msg.clear();
    ASSERT_TRUE(w.TbrMain()->ClickButton("Save"));
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();
    EXPECT_TRUE(w.EditState().browsing());
    EXPECT_EQ(stored("nLeaveHours", "P002").toDouble(), 3.5);
    EXPECT_EQ(stored("nLeaveHours", "P001").toDouble(), 0.0);

    ASSERT_EQ(cell(FirstDataRow + 1, "cPsn_Num"), "P002");
    w.SGrdMonthData->ClickCell(FirstDataRow + 1, 2);
    ASSERT_TRUE(w.TbrMain()->ClickButton("Check"));
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join('|').toStdString();
    EXPECT_EQ(stored("bcheck", "P002").toInt(), 1);
    EXPECT_EQ(approved(), 1);
    EXPECT_EQ(cell(FirstDataRow + 1, "bcheck"), "已审核");
    m_win.release();
    w.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The month window's writers while another process holds the account: the busy text, nothing
// written, the window as the clerk left it.
namespace {
class MonthWindowBusyTest : public MonthWindowTest {
protected:
    void SetUp() override {
        m_connectionOptions = test::shortWaitOption();
        MonthWindowTest::SetUp();
    }
    // Every person listed and selected in the edition's own way, then Show.
    tbmMonthDataCollect& shownToAll() {
        auto& w = open();
        if (platform::isClassic())
            w.FraSelect->chkAll->click();
        else
            w.FraSelect->chooseMode(host::PersonMode::All);
        QTest::mouseClick(w.FraSelect->cmdSelAll, Qt::LeftButton);
        w.cmdShow_Click();
        m_msg.clear();
        return w;
    }
};
} // namespace

TEST_F(MonthWindowBusyTest, EveryWriterOfTheWindowTellsTheClerkAndWritesNothing) {
    addPersons(3, 3);
    db().exec("INSERT INTO hr_tm_OverTimeBalance (cPsn_Num, nOverTimeBalance) VALUES ('P001', 6), ('P002', 4)");
    realEditing();
    const QString busy = platform::busyText();
    const std::vector<test::BusyWriter> rows = {
        {"月结果汇总 → 审核", "the approval of the rows", busy,
         [&]() -> std::function<void()> {
             auto& w = shownToAll();
             if (dataRows() != 3 || !w.TbrMain()->ClickButton("SelectAll"))
                 return {};
             return [&w] { w.TbrMain()->ClickButton("Check"); };
         },
         "SELECT SUM(bcheck) FROM hr_tm_MonthResult"},
        {"月结果汇总 → 修改 → 保存", "the month rows", busy,
         [&]() -> std::function<void()> {
             db().exec("UPDATE hr_tm_MonthResult SET nLeaveHours = NULL");
             auto& w = shownToAll();
             if (dataRows() != 3 || !w.TbrMain()->ClickButton("Modify") ||
                 !typeInto(FirstDataRow, "nLeaveHours", "2.5"))
                 return {};
             return [&w] { w.TbrMain()->ClickButton("Save"); };
         },
         "SELECT SUM(nLeaveHours) FROM hr_tm_MonthResult",
         [&] {
             EXPECT_EQ(m_win->EditState().mode(), MonthEditState::Modify) << "still editing";
             EXPECT_EQ(cell(FirstDataRow, "nLeaveHours"), "2.5000");
         },
         false, {}, true, {platform::Edition::Korva, platform::Edition::Classic}, 2.5},
        // The person selection is written before the question is asked.
        {"月结果汇总 → 汇总", "the person selection", busy,
         [&]() -> std::function<void()> {
             auto& w = shownToAll();
             if (dataRows() != 3)
                 return {};
             return [&w] { w.TbrMain()->ClickButtonMenu("Collect", "Count"); };
         },
         "SELECT COUNT(*) || '/' || COALESCE(SUM(nWorkHours), 0) FROM hr_tm_MonthResult"},
        {"月结果汇总 → 加班转工资", "the overtime settlement", busy,
         [&]() -> std::function<void()> {
             auto& w = shownToAll();
             if (dataRows() != 3)
                 return {};
             w.SGrdMonthData->ClickCell(FirstDataRow, 2);
             return [&w] { QTest::mouseClick(w.cmdSalary, Qt::LeftButton); };
         },
         "SELECT SUM(nOverTimeToSalary) FROM hr_tm_MonthResult", {}, false, {}, true, {platform::Edition::Korva}},
        // The column-set window copies the operator's set as it opens: no window on a set that
        // could not be written.
        {"月结果汇总 → 栏目", "the operator's column set", busy,
         [&]() -> std::function<void()> {
             auto& w = shownToAll();
             platform::DialogService::setHandler([](QDialog&) {
                 ADD_FAILURE() << "the column-set window opened";
                 return 0;
             });
             return [&w] { w.TbrMain()->ClickButton("Column"); };
         },
         "SELECT COUNT(*) FROM AA_Columnset_base", {}, false, {"AA_Columnset_base"}},
    };
    test::runBusyWriters(rows, m_db.connectionString(), m_msg,
                         [this](const QString& sql) { return scalarOutside(sql); });
}

// An edit whose items the dictionary read cannot give is not begun: the busy text when another
// user's write is in the way, the command's own failure text otherwise; browsing, the right free.
TEST_F(MonthWindowBusyTest, AnEditWhoseItemsCannotBeReadIsNotBegun) {
    addPersons(3, 2);
    realEditing();
    const struct Back {
        ~Back() { platform::setEdition(platform::Edition::Korva); }
    } back;
    const struct {
        const char *key, *right, *failed;
    } commands[] = {
        {"Add", "TM030102", "增加月结果的过程中没有成功，请重试！"},
        {"Modify", "TM030103", "修改月结果的过程中没有成功，请重试！"},
    };
    for (const platform::Edition edition : {platform::Edition::Korva, platform::Edition::Classic}) {
        platform::setEdition(edition);
        for (const auto& c : commands) {
            for (const bool busy : {false, true}) {
                // On SQLite a held file holds the rights too: the command stops at its right first.
                if (busy && !db().isPostgres())
                    continue;
                SCOPED_TRACE(std::string(platform::isClassic() ? "classic " : "") + c.key +
                             (busy ? " busy" : " not busy"));
                auto& w = shownToAll();
                ASSERT_EQ(dataRows(), 2);
                if (busy) {
                    test::HeldAccount held(m_db.connectionString(), {"hr_sys_itemdict"}, true);
                    ASSERT_TRUE(held.held()) << held.error().toStdString();
                    w.TbrMain()->ClickButton(c.key);
                } else {
                    db().exec("ALTER TABLE hr_sys_itemdict RENAME TO korva_gone");
                    w.TbrMain()->ClickButton(c.key);
                    db().exec("ALTER TABLE korva_gone RENAME TO hr_sys_itemdict");
                }
                EXPECT_EQ(m_msg.prompts(),
                          QStringList{busy ? platform::busyText() : QString::fromUtf8(c.failed)});
                EXPECT_TRUE(w.EditState().browsing());
                EXPECT_TRUE(freeForOthers(c.right));
                m_win.reset();
            }
        }
    }
}

// The year and period lists that cannot be read are told as such: the window's own words, or
// the busy text while another process holds the periods; never "没有考勤年度的信息！" or
// "没有考勤期间的信息！" as if the account had none. The period list keeps the former year's.
TEST_F(MonthWindowBusyTest, AYearOrPeriodListThatCannotBeReadIsToldAsAFailure) {
    for (int m = 1; m <= 12; ++m)
        db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES ('2027', ?, ?, ?, 0)",
                  {QString::number(m), platform::bindDate(QDate(2027, m, 1)),
                   platform::bindDate(QDate(2027, m, 1).addMonths(1).addDays(-1))});
    const auto gone = [this](const std::function<void()>& act) {
        db().exec("ALTER TABLE hr_tm_Period RENAME TO hr_tm_Period_gone");
        act();
        db().exec("ALTER TABLE hr_tm_Period_gone RENAME TO hr_tm_Period");
    };
    const auto held = [this](const std::function<void()>& act) {
        // SQLite: readers wait too; PostgreSQL: the periods alone.
        test::HeldAccount h(m_db.connectionString(), {"hr_tm_Period"}, true);
        ASSERT_TRUE(h.held()) << h.error().toStdString();
        act();
    };
    const auto nextYear = [this] {
        m_win->Period->CmbYear->setFocus();
        QTest::keyClick(m_win->Period->CmbYear, Qt::Key_Down);
    };
    const struct Row {
        const char* name;
        bool atOpen;
        std::function<void(const std::function<void()>&)> fault;
        QString expected;
    } rows[] = {
        {"years at open, table gone", true, gone, "初始化考勤年度没有成功，请重试！"},
        {"periods of 2027, table gone", false, gone, "初始化考勤期间的过程没有成功，请重试！"},
        {"periods of 2027, held", false, held, platform::busyText()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_msg.clear();
        if (row.atOpen) {
            row.fault([this] { open(); });
            EXPECT_EQ(m_win->Period->CmbYear->count(), 0);
        } else {
            open();
            ASSERT_EQ(m_win->chosenPeriod(), "3");
            m_msg.clear();
            row.fault(nextYear);
            EXPECT_EQ(m_win->Period->CmbPeriod->count(), 12) << "the former year's periods stay";
        }
        EXPECT_EQ(m_msg.prompts().join(" | ").toStdString(), row.expected.toStdString());
        m_win.reset();
    }
}
