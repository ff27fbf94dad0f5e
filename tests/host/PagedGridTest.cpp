#include "host/PagedGrid.h"
#include "host/CommonChecks.h"
#include "host/tbmPrint.h"
#include "platform/controls/IGrid.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/controls/WaitDialog.h"
#include "platform/data/DateBinding.h"
#include "platform/services/MessageBox.h"
#include "platform/services/PrintControl.h"
#include "platform/services/ScrivanePrint.h"
#include "support/KorvaFixture.h"
#include <QApplication>
#include <QFile>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>

using namespace korva;
using namespace korva::host;
using korva::platform::IGrid;
using korva::platform::MemoryGrid;
using korva::test::KorvaFixture;

namespace {
const QString kPagedGridTable = QStringLiteral("hr_tm_pagetest");
const QString kKey = QStringLiteral("TMPAGETEST");

// Pages of a PDF: its page objects (not the page tree).
int pdfPageObjects(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return int(QString::fromLatin1(f.readAll()).count(page));
}

// The text of a PDF with its white space left out; empty without pdftotext.
QString pagedPdfText(const QString& path) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return {};
    QProcess p;
    p.start(tool, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
}

// A day-result-like table of 15 persons over 5 days, a person work table of 13 of them (65
// rows in the range) and its item dictionary.
class PagedGridTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        if (HasFatalFailure())
            return;
        db().exec(
            "CREATE TABLE hr_tm_pagetest (id integer PRIMARY KEY, cpsn_num varchar(20), ddutydate date, "
            "nhours numeric(8,2), vnote varchar(20))");
        addItem("cpsn_num", "人员编号", 1, 20, 0, 1);
        addItem("ddutydate", "日期", 5, 10, 0, 2);
        addItem("nhours", "工时", 4, 8, 2, 3);
        addItem("vnote", "备注", 1, 20, 0, 4);
        QVariantList rows;
        QStringList marks;
        for (int p = 1; p <= 15; ++p)
            for (int d = 0; d < 7; ++d) {
                marks << "(?, ?, ?, ?, ?)";
                rows << (100 - p * 7 - d) // key order unlike the list's
                     << QStringLiteral("P%1").arg(p, 3, 10, QLatin1Char('0'))
                     << platform::bindDate(QDate(2026, 2, 27).addDays(d)) << (p + d * 0.25)
                     << QStringLiteral("n%1").arg(d);
            }
        db().exec("INSERT INTO hr_tm_pagetest VALUES " + marks.join(','), rows);
        m_work = CreateTempWorkTable("cPsn_Num varchar(20)");
        for (int p = 2; p <= 14; ++p)
            db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES (?)").arg(m_work),
                      {QStringLiteral("P%1").arg(p, 3, 10, QLatin1Char('0'))});
    }
    void addItem(const char* code, const char* name, int type, int len, int dec, int order) {
        db().exec("INSERT INTO hr_sys_itemdict_base (ctablecode, citemcode, localeid, vitemname, iitemtype, "
                  "iitemlen, iitemdec, bnullflag, bdefault, bdisplay, bdelflag, ishoworder) "
                  "VALUES (?, ?, 'zh-CN', ?, ?, ?, ?, 0, 0, 1, 0, ?)",
                  {kPagedGridTable, QString::fromUtf8(code), QString::fromUtf8(name), type, len, dec, order});
    }
    // The workbench's statement: the column set over the person work table and the range.
    PageQuery query(const PagedGrid& g, bool keyed = false) const {
        PageQuery q;
        if (keyed)
            q.keyColumn = "hr_tm_pagetest.id";
        q.selectList = g.selectList();
        q.fromClause =
            g.fromClause() + QStringLiteral(" join %1 w on w.cPsn_Num = hr_tm_pagetest.cpsn_num").arg(m_work);
        q.where = "hr_tm_pagetest.ddutydate between ? and ?";
        q.params = {platform::bindDate(QDate(2026, 3, 1)), platform::bindDate(QDate(2026, 3, 5))};
        q.orderList = g.orderList() + ",hr_tm_pagetest.ddutydate";
        return q;
    }
    static QString buttons(const PageButtonStates& s) {
        return QString("%1%2%3%4").arg(s.First).arg(s.Previous).arg(s.Next).arg(s.Last);
    }
    QString m_work;
};
} // namespace

TEST_F(PagedGridTest, PagesOfSixtyFiveRowsAtThirty) {
    MemoryGrid grid("SGrdResult");
    PagedGrid g(db(), grid, kKey);
    ASSERT_TRUE(g.setupColumns(kPagedGridTable));
    EXPECT_EQ(g.pages().pageSize(), 30); // nothing stored yet

    struct Case {
        const char* command;
        int page, rows;
        const char *first, *last; // person and date of the first and last row shown
        const char* buttons;      // First Previous Next Last
    } cases[] = {
        {"", 1, 30, "P002 2026-03-01", "P007 2026-03-05", "0011"},
        {"Next", 2, 30, "P008 2026-03-01", "P013 2026-03-05", "1111"},
        {"Next", 3, 5, "P014 2026-03-01", "P014 2026-03-05", "1100"},
        {"Next", 3, 5, "P014 2026-03-01", "P014 2026-03-05", "1100"}, // past the end stays
        {"Previous", 2, 30, "P008 2026-03-01", "P013 2026-03-05", "1111"},
        {"First", 1, 30, "P002 2026-03-01", "P007 2026-03-05", "0011"},
        {"Last", 3, 5, "P014 2026-03-01", "P014 2026-03-05", "1100"},
    };
    // Read plainly, and by sorting the keys first.
    for (const bool keyed : {false, true}) {
        ASSERT_TRUE(g.show(query(g, keyed)));
        EXPECT_EQ(g.pages().recordCount(), 65);
        EXPECT_EQ(g.pages().pageCount(), 3);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(keyed ? "keyed " : "plain ") + c.command + " -> " +
                         std::to_string(c.page));
            if (*c.command) {
                ASSERT_TRUE(g.pageCommand(c.command));
            }
            EXPECT_EQ(g.pages().currentPage(), c.page);
            EXPECT_EQ(grid.Rows(), FirstDataRow + c.rows);
            const int last = grid.Rows() - 1;
            EXPECT_EQ(grid.TextMatrix(FirstDataRow, 1) + ' ' + grid.TextMatrix(FirstDataRow, 2), c.first);
            EXPECT_EQ(grid.TextMatrix(last, 1) + ' ' + grid.TextMatrix(last, 2), c.last);
            EXPECT_EQ(buttons(g.pages().buttons()), c.buttons);
        }
    }
    // Decimals with the item's places.
    EXPECT_EQ(grid.TextMatrix(FirstDataRow, 3), "14.50");

    // The toolbar and the page labels follow.
    QWidget form;
    platform::KeyedToolbar tb(&form);
    for (const char* k : {"First", "Previous", "Next", "Last"})
        tb.AddButton(k);
    auto* total = new QLabel(&form);
    total->setObjectName("lblTotalRecords");
    auto* pages = new QLabel(&form);
    pages->setObjectName("LabPageTotal");
    ASSERT_TRUE(g.pageCommand("Previous"));
    g.updatePageControls(&form, &tb);
    EXPECT_EQ(tb.enabledKeys(), (QStringList{"First", "Previous", "Next", "Last"}));
    EXPECT_EQ(total->text(), "总记录65");
    EXPECT_EQ(pages->text(), "共3页");
}

TEST_F(PagedGridTest, SelectionPageSizeAndALeftItem) {
    MemoryGrid grid("SGrdResult");
    {
        PagedGrid g(db(), grid, kKey);
        ASSERT_TRUE(g.setupColumns(kPagedGridTable));
        ASSERT_TRUE(g.show(query(g), 2));
        grid.setRowBackColor(FirstDataRow + 1, QColor(IGrid::SelectionColor));
        grid.setRowBackColor(FirstDataRow + 29, QColor(IGrid::SelectionColor));
        const auto picked = g.selectedRows({"ddutydate", "cpsn_num", "vmissing"});
        ASSERT_EQ(picked.size(), 2u);
        EXPECT_EQ(picked[0].values, (QStringList{"2026-03-02", "P008", ""}));
        EXPECT_EQ(picked[1].values, (QStringList{"2026-03-05", "P013", ""}));

        // A changed page size is kept under the key and shows the page again at it.
        EXPECT_EQ(g.applyPageSize("50"), "");
        EXPECT_EQ(g.pages().pageCount(), 2);
        EXPECT_EQ(grid.Rows(), FirstDataRow + 15);
        EXPECT_EQ(g.applyPageSize("五十").toStdString(), "设置页大小过程发生错误！");
        EXPECT_EQ(g.applyPageSize("1e3").toStdString(), "设置页大小过程发生错误！");
        EXPECT_EQ(g.pages().pageSize(), 50);
        EXPECT_EQ(GetPageSize(kKey), 50);
    }
    // An item that left the dictionary drops out of the column set; the rest is shown.
    db().exec("UPDATE hr_sys_itemdict_base SET bdelflag = 1 WHERE ctablecode = ? AND citemcode = 'ddutydate'",
              {kPagedGridTable});
    PagedGrid g(db(), grid, kKey);
    EXPECT_EQ(g.pages().pageSize(), 50);
    ASSERT_TRUE(g.setupColumns(kPagedGridTable));
    EXPECT_EQ(grid.Cols(), 4);
    ASSERT_TRUE(g.show(query(g)));
    EXPECT_EQ(grid.Rows(), FirstDataRow + 50);
    EXPECT_EQ(grid.TextMatrix(FirstDataRow, 3), "n2");
    EXPECT_EQ(FindColumnByField("ddutydate", grid), 0);
}

// A long 输出 shows the wait note with the step under way and how far it got, reading the list's
// pages and then writing the PDF's, up to the last page; the note is gone before the message, and
// the file holds every row on every page the job lays out.
TEST_F(PagedGridTest, ExportShowsItsProgressAndWritesEveryPage) {
    MemoryGrid grid("SGrdResult");
    PagedGrid g(db(), grid, kKey);
    ASSERT_TRUE(g.setupColumns(kPagedGridTable));
    ASSERT_TRUE(g.show(query(g), 2));

    // What the note showed each time it was painted.
    struct NoteWatch : QObject {
        QStringList seen;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                if (auto* note = qobject_cast<platform::WaitDialog*>(o); note && note->isVisible() && note->progressValue() >= 0) {
                    const QString shown = QStringLiteral("%1 %2%").arg(note->stepText()).arg(note->progressValue());
                    if (seen.isEmpty() || seen.back() != shown)
                        seen << shown;
                }
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    setPrintWaitDelay(0);
    const QString pdf = m_settingsDir.filePath("list.pdf");
    platform::FileDialogService::setNextFileName(pdf);
    platform::ScrivanePrint prn;
    g.print(PrintExport, prn, 9, "月报");
    setPrintWaitDelay(500);
    qApp->removeEventFilter(&watch);

    EXPECT_EQ(m_msg.prompts(), QStringList({"输出成功！"}));
    ASSERT_NE(prn.job(), nullptr);
    EXPECT_EQ(prn.job()->tasks().front().rows.size(), 65u);
    QPdfWriter reference(m_settingsDir.filePath("reference.pdf"));
    reference.setResolution(300);
    reference.setPageLayout(prn.job()->pageLayout());
    const int pages = prn.job()->pageCount(reference);
    ASSERT_GE(pages, 2);
    EXPECT_EQ(pdfPageObjects(pdf), pages);
    ASSERT_GE(watch.seen.size(), 3) << watch.seen.join(" | ").toStdString();
    EXPECT_EQ(watch.seen.front().toStdString(), "读取第 1 页，共 1 页 0%");
    EXPECT_EQ(watch.seen[1], QStringLiteral("输出第 1 页，共 %1 页 0%").arg(pages)) << watch.seen[1].toStdString();
    EXPECT_EQ(watch.seen.back(), QStringLiteral("输出第 %1 页，共 %1 页 100%").arg(pages))
        << watch.seen.back().toStdString();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<platform::WaitDialog*>(w), nullptr) << "the note outlived the job";
    // The list is still on its page.
    EXPECT_EQ(g.pages().currentPage(), 2);
    EXPECT_EQ(grid.TextMatrix(FirstDataRow, 1), "P008");
}

TEST_F(PagedGridTest, AQueryTheDatabaseRefusesShowsAnEmptyList) {
    MemoryGrid grid("SGrdResult");
    PagedGrid g(db(), grid, kKey);
    ASSERT_TRUE(g.setupColumns(kPagedGridTable));
    PageQuery q = query(g);
    q.fromClause += " join hr_tm_nosuchtable x on x.a = 1";
    EXPECT_FALSE(g.show(q));
    EXPECT_EQ(g.pages().recordCount(), 0);
    EXPECT_EQ(grid.Rows(), FirstDataRow + 1);
    EXPECT_EQ(buttons(g.pages().buttons()), "0000");
    EXPECT_TRUE(g.selectedRows({"cpsn_num"}).empty());
    EXPECT_EQ(db().transactionDepth(), 0);
}

// 输出 writes every row of every page in the list's order and columns, never the descriptor rows;
// print gets the page shown; the list stays on its page with its selection.
TEST_F(PagedGridTest, ExportWritesEveryPagePrintThePageShown) {
    MemoryGrid grid("SGrdResult");
    PagedGrid g(db(), grid, kKey);
    ASSERT_TRUE(g.setupColumns(kPagedGridTable));
    ASSERT_TRUE(g.show(query(g), 2));
    grid.setRowBackColor(FirstDataRow + 3, QColor(IGrid::SelectionColor));

    const QString csv = m_settingsDir.filePath("list.csv");
    platform::FileDialogService::setNextFileName(csv);
    platform::ScrivanePrint prn;
    g.print(PrintExport, prn, 9, "月报"); // the list printed from row 8 on: descriptor rows 8 to 10 fall in it
    EXPECT_EQ(m_msg.prompts(), QStringList({"输出成功！"}));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 66);
    EXPECT_EQ(lines[0], "人员编号,日期,工时,备注");
    EXPECT_EQ(lines[1], "P002,2026-03-01,2.50,n2");
    EXPECT_EQ(lines[31], "P008,2026-03-01,8.50,n2");
    EXPECT_EQ(lines[65], "P014,2026-03-05,15.50,n6");
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains("False") || line.contains("cpsn_num")) << line.toStdString();

    EXPECT_EQ(g.pages().currentPage(), 2);
    EXPECT_EQ(g.pages().pageSize(), 30);
    EXPECT_EQ(grid.Rows(), FirstDataRow + 30);
    EXPECT_EQ(grid.TextMatrix(FirstDataRow, 1), "P008");
    EXPECT_TRUE(grid.isRowSelected(FirstDataRow + 3));
    EXPECT_FALSE(grid.isRowSelected(FirstDataRow + 4));

    platform::ScriptedPrintControl scripted;
    g.print(PrintPrint, scripted, 9, "月报");
    ASSERT_FALSE(scripted.calls().empty());
    const QString data = scripted.calls()[0].args.value(0).toString();
    EXPECT_EQ(data.count("<表体行>"), 30);
    EXPECT_TRUE(data.contains("P008") && !data.contains("P002"));
}

// The preview of a paged list printed to PDF, as its dialog prints: the page says which rows of
// how many it holds, so the clerk knows there is more to print; a list whose one page holds every
// row says nothing of it.
TEST_F(PagedGridTest, APrintedPageSaysWhichRowsOfHowManyItHolds) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    MemoryGrid grid("SGrdResult");
    PagedGrid g(db(), grid, kKey);
    ASSERT_TRUE(g.setupColumns(kPagedGridTable));
    const QString pdf = m_settingsDir.filePath("preview.pdf");
    platform::DialogService::setHandler([&](QDialog& d) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(&d);
        if (!preview)
            return int(QDialog::Rejected);
        QPrinter* printer = preview->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        emit preview->paintRequested(printer);
        return int(QDialog::Accepted);
    });
    struct Case {
        const char* name;
        int pageSize, page;
        const char* note; // "" for none
        const char* firstRow;
    } cases[] = {
        {"the first of three pages", 30, 1, "第1-30行，共65行", "P002"},
        {"the second", 30, 2, "第31-60行，共65行", "P008"},
        {"the last, not full", 30, 3, "第61-65行，共65行", "P014"},
        {"a last page of one row", 32, 3, "第65行，共65行", "P014"},
        {"one page holds every row", 65, 1, "", "P002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(pdf);
        g.pages().setPageSize(c.pageSize);
        ASSERT_TRUE(g.show(query(g), c.page));
        platform::ScrivanePrint prn;
        g.print(PrintPreview, prn, 9, "月报");
        const QString text = pagedPdfText(pdf);
        ASSERT_TRUE(text.contains(QStringLiteral("月报")) && text.contains(QLatin1String(c.firstRow)))
            << text.toStdString();
        if (*c.note)
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.note))) << text.toStdString();
        else
            EXPECT_FALSE(text.contains(QStringLiteral("行，共"))) << text.toStdString();
    }
    EXPECT_TRUE(m_msg.prompts().isEmpty()) << m_msg.prompts().join(" | ").toStdString();
}
