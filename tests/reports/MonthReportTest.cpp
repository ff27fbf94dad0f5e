/*
 * Drives the monthly attendance report window as an operator would and reads the result back from
 * its grid, page bar, toolbar and message texts. SetUp writes the persons, periods and month rows;
 * open() then builds the window, so changes of data or edition that should affect its opening must
 * come before it. A click in the department tree or a choice of person mode fills the grid, and
 * the fixture's helpers find cells by field name rather than by position. Dialogs are answered by
 * a handler that has to be set before the action that opens them.
 */
#include "host/ColumnSets.h"
#include "host/InputBox.h"
#include "host/KeyMap.h"
#include "host/LibraryState.h"
#include "host/MenuCommands.h"
#include "host/PagedGrid.h"
#include "host/Paging.h"
#include "host/PersonPanel.h"
#include "host/clsQueryDefine.h"
#include "platform/services/Edition.h"
#include "platform/controls/Calculator.h"
#include "platform/controls/DravikGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/KeyedTree.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/DateBinding.h"
#include "platform/services/MessageBox.h"
#include "platform/services/PrintControl.h"
#include "platform/services/ProgIdRegistry.h"
#include "reports/tbmMonthDataStat.h"
#include "support/KorvaFixture.h"
#include "support/XlsxReader.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace korva;
using namespace korva::reports;
using korva::host::FirstDataRow;
using korva::host::PersonMode;
using korva::platform::DialogService;

namespace {

// Does nothing when used; the F9 test counts how often its factory is called, not what the
// calculator does.
class CountingCalculatorMonthReport : public platform::ICalculator {
public:
    void setLeft(int) override {}
    void setTop(int) override {}
    void Init(int, int) override {}
    void setCaption(const QString&) override {}
    void Show(QWidget*) override {}
};

// 65 persons with a month row in period 2026-3: 61 in department 01 (001 approved with 1234.5
// worked hours, 002 with an empty approval flag), 3 in department 02 and X01 of 02 who no longer
// takes attendance; 001 also has a row in 2026-2. Periods 1 to 12 of 2025 and 2026; the worked
// hours item shows 2 places.
class MonthReportTest : public test::KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '总部', 1), ('02', "
               "'工厂', 1)");
        std::vector<QVariantList> periods;
        // Each period ends on the day before the first of the next month, so February 2026 runs
        // from 02-01 to 02-28.
        for (int y : {2025, 2026})
            for (int m = 1; m <= 12; ++m)
                periods.push_back({QString::number(y), QString::number(m), platform::bindDate(QDate(y, m, 1)),
                                   platform::bindDate(QDate(y, m, 1).addMonths(1).addDays(-1)), 0});
        platform::BatchWriter::write(c, "hr_tm_Period",
                                     {"cYear", "cMonth", "dBeginDate", "dEndDate", "bSeal"}, periods);
        std::vector<QVariantList> persons, months;
        // Adds one person and that person's row for 2026-3 together. The month row keeps an old
        // name while the person table has 名 plus the code, which lets a test tell the two sources
        // apart.
        auto add = [&](const QString& code, const char* dept, int takes) {
            persons.push_back(
                {code, QStringLiteral("名") + code, QString::fromLatin1(dept), "101", 1, takes});
            months.push_back({code, QStringLiteral("旧名"), "2026", "3",
                              code == "001"   ? QVariant(1)
                              : code == "002" ? QVariant()
                                              : QVariant(0),
                              code == "001" ? 1234.5 : 8.0});
        };
        add("001", "01", 1);
        add("002", "01", 1);
        for (int i = 3; i <= 61; ++i)
            add(QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')), "01", 1);
        for (int i = 1; i <= 3; ++i)
            add(QStringLiteral("Q%1").arg(i, 2, 10, QLatin1Char('0')), "02", 1);
        add("X01", "02", 0);
        // A second month for a person who is listed: a query that ignored the period would count
        // 62 in department 01.
        months.push_back({"001", "旧名", "2026", "2", 0, 1.0});
        platform::BatchWriter::write(
            c, "hr_hi_person",
            {"cPsn_Num", "cPsn_Name", "cDept_num", "rPersonType", "rCheckInFlag", "bTakeTm"}, persons);
        platform::BatchWriter::write(c, "hr_tm_MonthResult",
                                     {"cPsn_Num", "cPsn_Name", "cYear", "cMonth", "bcheck", "nWorkHours"},
                                     months);
        c.exec("UPDATE hr_sys_itemdict_base SET iitemdec = 2 WHERE ctablecode = 'hr_tm_monthresult' "
               "AND citemcode = 'nWorkHours'");
        // Cells are compared as text such as 1,234.50, so the default locale is fixed to US
        // English and the former one is kept for TearDown.
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The form goes before the base fixture cleans up. GoogleTest runs TearDown even when SetUp
    // stopped early; m_locale then still holds the default locale it was constructed with, so
    // restoring it changes nothing.
    void TearDown() override {
        m_form.reset();
        QLocale::setDefault(m_locale);
        KorvaFixture::TearDown();
    }

    // Replaces an earlier form: the new one is built first and the old one destroyed on
    // assignment, so references from a previous call are dead afterwards. The print control is
    // handed to the form; m_prn is kept to read the recorded calls and is not deleted here.
    tbmMonthDataStat& open() {
        m_form = std::make_unique<tbmMonthDataStat>();
        m_prn = new platform::ScriptedPrintControl;
        m_form->setPrnControl(m_prn);
        m_form->resize(1280, 800);
        return *m_form;
    }
    host::PersonPanel& panel() { return *m_form->personPanel(); }
    // Nodes are counted from 1. Keys are R for the root and D plus the department code, such as
    // D01. FAIL leaves just this helper, so the calling test carries on after a missing node.
    void clickNode(const QString& key) {
        auto* tree = panel().TvwDept;
        for (int i = 1; i <= tree->NodeCount(); ++i)
            if (tree->NodeKey(i) == key) {
                tree->ClickNode(i);
                return;
            }
        FAIL() << "no node " << key.toStdString();
    }
    // Counts grid rows, including the single empty row of an empty report, so that case gives 1
    // and not 0; codes() skips such a row.
    int shownRows() const { return m_form->SGrdMonthStat()->Rows() - FirstDataRow; }
    int column(const char* field) const {
        return host::FindColumnByField(QString::fromLatin1(field), *m_form->SGrdMonthStat());
    }
    // The shown cell of a field in the row of a person.
    QString cell(const QString& person, const char* field) const {
        const auto* g = m_form->SGrdMonthStat();
        const int code = column("cPsn_Num");
        for (int r = FirstDataRow; r < g->Rows(); ++r)
            if (g->TextMatrix(r, code) == person)
                return g->TextMatrix(r, column(field));
        return QStringLiteral("<none>");
    }
    QStringList codes() const {
        QStringList out;
        const auto* g = m_form->SGrdMonthStat();
        for (int r = FirstDataRow; r < g->Rows(); ++r)
            if (!g->TextMatrix(r, column("cPsn_Num")).isEmpty())
                out << g->TextMatrix(r, column("cPsn_Num"));
        return out;
    }
    // One digit per button in the order First, Previous, Next, Last: 0011 is the first of several
    // pages, 1100 the last, and 0000 means there is nothing to page.
    QString buttons() const {
        auto* t = m_form->TbrMain();
        QString s;
        for (const char* k : {"First", "Previous", "Next", "Last"})
            s += t->isButtonEnabled(QString::fromLatin1(k)) ? '1' : '0';
        return s;
    }
    void answerInputBox(const QString& text) {
        // The text is copied into the handler, which runs later, when the dialog opens. A dialog
        // of another type gets 0, the value of QDialog::Rejected, and so counts as cancelled.
        DialogService::setHandler([text](QDialog& d) {
            auto* box = qobject_cast<host::InputBoxDialog*>(&d);
            if (!box)
                return 0;
            box->Text1->setText(text);
            box->accept();
            return d.result();
        });
    }

    std::unique_ptr<tbmMonthDataStat> m_form;
    platform::ScriptedPrintControl* m_prn = nullptr;
    QLocale m_locale;
};

} // namespace

TEST_F(MonthReportTest, OpensEmptyWithItsToolbarAndPagingBar) {
    tbmMonthDataStat& f = open();
    EXPECT_EQ(f.windowTitle(), "考勤月报");
    EXPECT_EQ(f.TbrMain()->ButtonKeys(),
              QStringList({"Print", "Preview", "Output", "BtnSep1", "First", "Previous", "Next", "Last",
                           "BtnSep2", "Column", "BtnSep3", "Help"}));
    EXPECT_EQ(buttons(), "0000");
    EXPECT_EQ(f.lblTotalRecords->text(), "总记录0");
    EXPECT_EQ(f.EdtRecord->text(), "30");
    EXPECT_EQ(f.edtCurPage->text(), "1");
    EXPECT_EQ(f.SGrdMonthStat()->Rows(), FirstDataRow + 1);
    EXPECT_GT(column("bcheck"), 0);
    // The login date's period is chosen.
    EXPECT_EQ(f.periodSelector()->CmbYear->currentText(), "2026");
    EXPECT_EQ(f.periodSelector()->CmbPeriod->currentText(), "3");
    // Another year keeps the period number.
    f.periodSelector()->CmbYear->setCurrentText("2025");
    EXPECT_EQ(f.periodSelector()->CmbPeriod->currentText(), "3");
    // The column set lives under one key, and activations add nothing to it.
    const int rows =
        db().scalar("SELECT COUNT(*) FROM AA_Columnset_base WHERE cKey = 'hr_tm_monthstat'").toInt();
    EXPECT_GT(rows, 0);
    // Rebuilding twice has to leave the row count as it was; the last query also looks for the
    // same key in other letter case, which would be a second set.
    for (int i = 0; i < 2; ++i)
        host::RebuildColumnSet("hr_tm_monthresult", "hr_tm_monthstat");
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM AA_Columnset_base WHERE cKey = 'hr_tm_monthstat'").toInt(),
              rows);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM AA_Columnset_base WHERE cKey <> 'hr_tm_monthstat' "
                          "AND LOWER(cKey) = 'hr_tm_monthstat'")
                  .toInt(),
              0);
}

TEST_F(MonthReportTest, DepartmentPagesFlagsAndDecimals) {
    tbmMonthDataStat& f = open();
    clickNode("D01");
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
    // With 30 rows a page, 61 records make 3 pages of 30, 30 and 1.
    EXPECT_EQ(f.lblTotalRecords->text(), "总记录61");
    EXPECT_EQ(f.LabPageTotal->text(), "共3页");
    EXPECT_EQ(shownRows(), 30);
    EXPECT_EQ(buttons(), "0011");
    EXPECT_EQ(f.dFrom, QDate(2026, 3, 1));
    EXPECT_EQ(f.dEnd, QDate(2026, 3, 31));
    EXPECT_EQ(cell("001", "bcheck"), "已审核");
    EXPECT_EQ(cell("002", "bcheck"), "未审核"); // empty flag
    EXPECT_EQ(cell("P003", "bcheck"), "未审核");
    EXPECT_EQ(cell("001", "nWorkHours"), "1,234.50");
    EXPECT_EQ(cell("001", "cPsn_Name"), "名001"); // the current name

    f.TbrMain()->ClickButton("Last");
    EXPECT_EQ(shownRows(), 1);
    EXPECT_EQ(buttons(), "1100");
    EXPECT_EQ(f.edtCurPage->text(), "3");
    f.TbrMain()->ClickButton("Next"); // stays on the last page
    EXPECT_EQ(f.edtCurPage->text(), "3");
    f.TbrMain()->ClickButton("Previous");
    EXPECT_EQ(buttons(), "1111");

    // Root: every attendance person, not the one who no longer takes attendance.
    clickNode("R");
    EXPECT_EQ(f.lblTotalRecords->text(), "总记录64");
    // codes() sees just the page in the grid, so the last page, with records 61 to 64, is opened
    // before looking for X01, whose code sorts after the others.
    f.TbrMain()->ClickButton("Last");
    EXPECT_FALSE(codes().contains("X01"));
    clickNode("D02");
    EXPECT_EQ(codes(), QStringList({"Q01", "Q02", "Q03"}));
    EXPECT_EQ(buttons(), "0000");

    // Print covers the page shown, with the report's template.
    f.TbrMain()->ClickButton("Print");
    ASSERT_FALSE(m_prn->calls().empty());
    EXPECT_TRUE(m_prn->ops().contains("PrintJob"));
}

TEST_F(MonthReportTest, PageBox) {
    tbmMonthDataStat& f = open();
    // Before any report: one page, nothing to page.
    f.EdtRecord->setText("20");
    f.CmdPage->click();
    EXPECT_EQ(f.LabPageTotal->text(), "共1页");
    EXPECT_EQ(f.lblTotalRecords->text(), "总记录0");
    EXPECT_EQ(buttons(), "0000");

    clickNode("D01");
    // Each case types a page size and a page, then presses the button. An empty, zero or negative
    // size falls back to 30, even though 20 was typed before the report, and 20000 is cut to
    // 10000. A page past the end becomes the last one: 61 rows at 20 a page make 4 pages, so 99
    // becomes 4 with 1 row. An empty page or 0 becomes 1.
    struct Case {
        const char *size, *page;
        const char *shownSize, *shownPage;
        int rows;
        int stored;
    } cases[] = {
        {"", "", "30", "1", 30, 30},    {"0", "2", "30", "2", 30, 30},
        {"-5", "3", "30", "3", 1, 30},  {"20000", "1", "10000", "1", 61, 10000},
        {"20", "99", "20", "4", 1, 20}, {"20", "0", "20", "1", 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " / " + c.page);
        f.EdtRecord->setText(QString::fromUtf8(c.size));
        f.edtCurPage->setText(QString::fromUtf8(c.page));
        f.CmdPage->click();
        EXPECT_EQ(f.EdtRecord->text(), c.shownSize);
        EXPECT_EQ(f.edtCurPage->text(), c.shownPage);
        EXPECT_EQ(shownRows(), c.rows);
        EXPECT_EQ(host::GetPageSize("TM0403"), c.stored);
    }
    m_msg.clear();
    // 1x starts with a number and 1e1 is 10 in exponent form; both must be refused rather than
    // read as 1 or 10. The size of 20 from the last case above therefore stays in force.
    for (const char* bad : {"abc", "1x", "1e1"}) {
        SCOPED_TRACE(bad);
        f.EdtRecord->setText(QString::fromLatin1(bad));
        f.edtCurPage->setText("1");
        f.CmdPage->click();
        EXPECT_EQ(m_msg.lastPrompt(), "设置页大小操作发生错误！");
        EXPECT_EQ(host::GetPageSize("TM0403"), 20); // nothing stored
        EXPECT_EQ(shownRows(), 20);
    }
    f.EdtRecord->setText("30");
    f.edtCurPage->setText("two");
    f.CmdPage->click();
    EXPECT_EQ(m_msg.lastPrompt(), "设置页大小操作发生错误！");
}

TEST_F(MonthReportTest, SelectionModes) {
    tbmMonthDataStat& f = open();
    answerInputBox("001,002");
    panel().chooseMode(PersonMode::Codes);
    EXPECT_EQ(codes(), QStringList({"001", "002"}));
    // Only removed characters: nobody, an empty report.
    answerInputBox(" '<>|& ");
    panel().chooseMode(PersonMode::Codes);
    EXPECT_EQ(f.lblTotalRecords->text(), "总记录0");
    EXPECT_TRUE(codes().isEmpty());
    // A custom condition with an empty WHERE part: everyone within the rights.
    DialogService::setHandler([](QDialog& d) {
        auto* q = qobject_cast<host::PersonQueryDialog*>(&d);
        if (!q)
            return 0;
        q->clearTerms();
        q->accept();
        return d.result();
    });
    panel().chooseMode(PersonMode::Custom);
    // An empty condition still leaves out X01, who takes no attendance: 64 of the 65 persons.
    EXPECT_EQ(f.lblTotalRecords->text(), "总记录64") << m_msg.lastPrompt().toStdString();
    // Show in the same mode reuses the condition.
    f.CmdShow->click();
    EXPECT_EQ(f.lblTotalRecords->text(), "总记录64");
    // A team list without a chosen team: Show does nothing.
    m_msg.clear();
    panel().chooseMode(PersonMode::Team);
    f.CmdShow->click();
    EXPECT_TRUE(m_msg.shown().empty());
}

TEST_F(MonthReportTest, PeriodAndFailureMessages) {
    tbmMonthDataStat& f = open();
    // Two rows for one period.
    db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES ('2026', '3 ', "
              "?, ?, 0)",
              {platform::bindDate(QDate(2026, 3, 1)), platform::bindDate(QDate(2026, 3, 31))});
    // Month '3 ' differs from '3' by a trailing blank, yet both rows count as period 3. With two
    // matches the report picks neither: dFrom falls to 1900-01-01 and nobody is listed.
    clickNode("D01");
    EXPECT_EQ(m_msg.lastPrompt(), "考勤期间数据不对，请重试！");
    EXPECT_EQ(f.dFrom, QDate(1900, 1, 1));
    EXPECT_EQ(f.lblTotalRecords->text(), "总记录0");
    // Makes the period unique again; otherwise the next click would stop at the period message and
    // not reach the person table.
    db().exec("DELETE FROM hr_tm_Period WHERE cMonth = '3 '");

    clickNode("D02");
    ASSERT_EQ(codes().size(), 3);
    // A person table that cannot be written says so instead of showing an empty report.
    const QString table = f.personTable();
    ASSERT_FALSE(table.isEmpty());
    QSqlQuery q(db().db());
    // Both forms refuse new person codes: PostgreSQL by a constraint that a code cannot meet,
    // SQLite by a trigger that aborts. NOT VALID skips rows already stored; without it PostgreSQL
    // would check them and could reject the constraint itself.
    ASSERT_TRUE(
        db().isPostgres()
            ? q.exec(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT refuse CHECK (cPsn_Num IS NULL) NOT VALID")
                         .arg(table))
            : q.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON %1 "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                         .arg(table)));
    m_msg.clear();
    clickNode("D01");
    EXPECT_EQ(m_msg.lastPrompt(), "显示月结果没有成功，请重试！");
}

// The grid's set-up that cannot read whether the operator locked the column widths says the
// grid's own text, at the opening and at each display; the report still shows.
TEST_F(MonthReportTest, AGridSetUpThatCannotBeReadSaysItsOwnText) {
    // The view has to go before open(), as the opening is the first of the two moments at which
    // the text is expected. Comparing the full list of prompts also shows that no other message
    // comes with it.
    db().exec("DROP VIEW aa_columnset");
    const QString said = QStringLiteral("初始化月结果列表的过程中出现错误，请重试！");
    tbmMonthDataStat& f = open();
    EXPECT_EQ(m_msg.prompts(), QStringList{said});
    m_msg.clear();
    clickNode("D01");
    EXPECT_EQ(m_msg.prompts(), QStringList{said});
    EXPECT_EQ(f.lblTotalRecords->text(), "总记录61");
}

// The year and period lists that cannot be read say so in the report's own words, never that
// the account has no year or period.
TEST_F(MonthReportTest, AYearOrPeriodListThatCannotBeReadIsToldAsAFailure) {
    // Hides the period table for one action by renaming it and puts it back afterwards, so the
    // same data serves the next step.
    const auto gone = [this](const std::function<void()>& act) {
        db().exec("ALTER TABLE hr_tm_Period RENAME TO hr_tm_Period_gone");
        act();
        db().exec("ALTER TABLE hr_tm_Period_gone RENAME TO hr_tm_Period");
    };
    gone([this] { open(); });
    EXPECT_EQ(m_msg.prompts().join(" | "), "初始化考勤年度出现错误，请重试！");
    EXPECT_EQ(m_form->periodSelector()->CmbYear->count(), 0);

    tbmMonthDataStat& f = open();
    m_msg.clear();
    QComboBox* year = f.periodSelector()->CmbYear;
    ASSERT_EQ(year->currentText(), "2026");
    year->setFocus();
    // The Up key changes the year from 2026, which makes the form load another year's periods
    // while the table is away.
    gone([year] { QTest::keyClick(year, Qt::Key_Up); });
    EXPECT_EQ(m_msg.prompts().join(" | "), "初始化考勤期间的过程出现错误，请重试！");
    EXPECT_EQ(f.periodSelector()->CmbPeriod->count(), 12) << "the former year's periods stay";
}

TEST_F(MonthReportTest, F9ExportsOnlyWhileOutputCanBePressed) {
    int calculators = 0;
    // The factory raises a local counter it holds by reference, so the entry is removed at the end
    // of the test, before the counter goes out of scope.
    platform::ProgIdRegistry::instance().add(QStringLiteral("clsCalculator"), [&]() {
        ++calculators;
        return std::make_unique<CountingCalculatorMonthReport>();
    });
    tbmMonthDataStat& f = open();
    f.show();
    QApplication::setActiveWindow(&f);
    f.SGrdMonthStat()->setFocus();
    clickNode("D02");
    QTest::keyClick(f.SGrdMonthStat(), Qt::Key_F9);
    EXPECT_TRUE(m_prn->ops().contains("ExportJob") || !m_prn->calls().empty());
    EXPECT_EQ(calculators, 0);
    // With Output disabled the same key opens the calculator instead, and the count rises from 0
    // to 1.
    f.TbrMain()->setButtonEnabled("Output", false);
    QTest::keyClick(f.SGrdMonthStat(), Qt::Key_F9);
    EXPECT_EQ(calculators, 1);
    platform::ProgIdRegistry::instance().remove(QStringLiteral("clsCalculator"));
}

// The screen groups thousands; 输出 writes every number as a number: a number cell in the
// workbook, a bare number in the CSV, whole-minute items and whole numbers alike.
TEST_F(MonthReportTest, OutputWritesNumbersAsNumbers) {
    db().exec("UPDATE hr_tm_MonthResult SET nlabsentminute = ?, neabsentminute = ?, iAbsentTimes = ? "
              "WHERE cPsn_Num = ? AND cYear = ? AND cMonth = ?",
              {1200, -1234567, 1500, "001", "2026", "3"});
    m_form = std::make_unique<tbmMonthDataStat>(); // its own print control, which writes files
    m_form->resize(1280, 800);
    clickNode("D01");
    // Makes sure the screen does group these numbers; without that, plain numbers in the file
    // would prove nothing.
    ASSERT_EQ(cell("001", "nlabsentminute"), "1,200");
    ASSERT_EQ(cell("001", "neabsentminute"), "-1,234,567");
    struct Case {
        const char* field;
        const char* exported;
    } cases[] = {{"nlabsentminute", "1200"},
                 {"neabsentminute", "-1234567"},
                 {"nWorkHours", "1234.50"},
                 {"iAbsentTimes", "1500"}};
    QTemporaryDir tmp;
    for (const char* suffix : {".csv", ".xlsx"}) {
        SCOPED_TRACE(suffix);
        const QString path = tmp.filePath(QStringLiteral("月报") + QLatin1String(suffix));
        platform::FileDialogService::setNextFileName(path);
        m_form->TbrMain()->ClickButton("Output");
        std::vector<QStringList> rows;
        if (QLatin1String(suffix) == QLatin1String(".csv")) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // Skips the three bytes of the UTF-8 byte order mark, which would otherwise stick to
            // the first caption.
            const QString text = QString::fromUtf8(f.readAll().mid(3));
            // Splitting at each comma is right only for unquoted fields; a number written as 1,200
            // would need quotes and stop the test here.
            ASSERT_FALSE(text.contains(u'"')) << "no field needs quoting";
            for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                rows.push_back(line.split(u','));
        } else {
            const auto sheet = test::readXlsxSheet(path);
            ASSERT_TRUE(sheet.has_value());
            rows = *sheet;
        }
        // A header and 61 persons: the output covers the three pages, not just the 30 rows on the
        // screen.
        ASSERT_EQ(rows.size(), 62u);
        const int code = int(rows[0].indexOf(QStringLiteral("人员编号")));
        ASSERT_GE(code, 0);
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [code](const QStringList& r) { return r.value(code) == "001"; });
        ASSERT_NE(row, rows.end());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.field);
            const QString caption =
                db().scalar("SELECT vitemname FROM hr_sys_itemdict WHERE ctablecode = ? AND citemcode = ?",
                            {"hr_tm_monthresult", c.field})
                    .toString();
            // Columns are found by the caption that the item dictionary gives the field, not by a
            // fixed position. Within this loop the name hides the fixture's column().
            const int column = int(rows[0].indexOf(caption));
            ASSERT_GE(column, 0) << caption.toStdString();
            EXPECT_EQ(row->value(column).toStdString(), c.exported);
        }
    }
}

TEST_F(MonthReportTest, ClassicShowsEveryRowWithoutPagesOrExport) {
    // Set before open(), since the toolbar and the page bar already follow the edition when the
    // form has been built.
    platform::setEdition(platform::Edition::Classic);
    tbmMonthDataStat& f = open();
    EXPECT_EQ(f.TbrMain()->ButtonKeys(),
              QStringList({"Print", "Preview", "BtnSep1", "Column", "BtnSep2", "Help", "Exit"}));
    EXPECT_TRUE(f.PicPage->isHidden());
    clickNode("R");
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
    EXPECT_EQ(shownRows(), 64);
}

// Without a page bar, a period of more month rows than the largest page still shows every one.
TEST_F(MonthReportTest, ClassicShowsMoreRowsThanTheLargestPage) {
    std::vector<QVariantList> persons, months;
    // 9,940 new persons and the 64 from SetUp who take attendance make 10,004, four more than the
    // largest page of 10,000.
    for (int i = 1; i <= host::MaxPageSize - 60; ++i) {
        const QString code = QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0'));
        persons.push_back({code, code, "02", "101", 1, 1});
        months.push_back({code, "2026", "3", 0, 8.0});
    }
    platform::BatchWriter::write(
        db(), "hr_hi_person", {"cPsn_Num", "cPsn_Name", "cDept_num", "rPersonType", "rCheckInFlag", "bTakeTm"},
        persons);
    platform::BatchWriter::write(db(), "hr_tm_MonthResult", {"cPsn_Num", "cYear", "cMonth", "bcheck", "nWorkHours"},
                                 months);
    platform::setEdition(platform::Edition::Classic);
    open();
    clickNode("R");
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
    EXPECT_EQ(shownRows(), host::MaxPageSize + 4);
    const QStringList listed = codes();
    EXPECT_EQ(listed.size(), host::MaxPageSize + 4);
    // Sorted by code, 001 comes first, M09940 is the last person added here, P061 is number 10,001
    // and Q03 number 10,004, so the last two would be lost if the list were cut at the largest
    // page.
    for (const char* code : {"001", "M09940", "P061", "Q03"})
        EXPECT_TRUE(listed.contains(QLatin1String(code))) << code;
}

// The report as the menu opens it: person codes typed into the asking box by their keys; the
// list holds exactly the month rows the database has for them in the login period.
TEST_F(MonthReportTest, OpenedFromTheMenuListsTheTypedPersonsAsStored) {
    host::CallExec("TM0303");
    auto* opened = qobject_cast<tbmMonthDataStat*>(host::state().forms["tbmMonthDataStat"].data());
    ASSERT_NE(opened, nullptr);
    // The fixture takes the form over so that its helpers, which go through m_form, work on it.
    m_form.reset(opened);
    tbmMonthDataStat& f = *opened;
    f.resize(1280, 800);
    f.show();
    DialogService::setHandler([](QDialog& d) {
        auto* box = qobject_cast<host::InputBoxDialog*>(&d);
        if (!box)
            return 0;
        // The codes arrive as key events, not through setText, so the box handles them as typed
        // input. Selecting the text first lets the keys replace what stands there. Return has to
        // accept the dialog by itself; if it did not, result() would still be 0 and the choice
        // would count as cancelled.
        box->show();
        box->Text1->setFocus(Qt::TabFocusReason);
        box->Text1->selectAll();
        QTest::keyClicks(box->Text1, "001,002,Q02");
        QTest::keyClick(box->Text1, Qt::Key_Return);
        return d.result();
    });
    panel().chooseMode(PersonMode::Codes);
    EXPECT_TRUE(m_msg.shown().empty()) << m_msg.lastPrompt().toStdString();
    QStringList listed;
    // Builds one text per person, such as 001/1,234.50/已审核, from the grid. The table's rows are
    // put in the same form below, so one comparison covers code, hours and flag.
    for (const QString& code : codes())
        listed << code + "/" + cell(code, "nWorkHours") + "/" + cell(code, "bcheck");
    QStringList stored;
    const auto rs = db().query("SELECT cPsn_Num, nWorkHours, bcheck FROM hr_tm_MonthResult WHERE cYear = '2026' "
                               "AND cMonth = '3' AND cPsn_Num IN ('001', '002', 'Q02') ORDER BY cPsn_Num");
    // toInt() turns the NULL flag of 002 into 0, hence not approved. QLocale() is the US English
    // default from SetUp, so 1234.5 becomes 1,234.50 as in the grid.
    for (const QVariantList& r : rs.rows())
        stored << r[0].toString().trimmed() + "/" + QLocale().toString(r[1].toDouble(), 'f', 2) + "/" +
                      (r[2].toInt() == 1 ? "已审核" : "未审核");
    listed.sort();
    EXPECT_EQ(listed, stored);
    // The expected texts are also written out, since the two lists would agree even if both were
    // empty.
    EXPECT_EQ(stored, QStringList({"001/1,234.50/已审核", "002/8.00/未审核", "Q02/8.00/未审核"}));
    EXPECT_EQ(f.lblTotalRecords->text(), "总记录3");
    // Ownership is given up before closing, so TearDown does not delete the form as well.
    // Deletions that closing has posted are then carried out at once, before the base fixture
    // cleans up.
    m_form.release();
    f.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
