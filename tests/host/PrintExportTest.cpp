/*
 * Exports grids through host::PrintGrid and reads the resulting PDF, CSV and XLSX files back to
 * compare them with what the grid held. Each export takes its file name, and with it or beside it
 * the file type, from FileDialogService, so the name has to be set before the call. The message
 * box records the prompts, and the tests clear it where they compare the prompts of several
 * exports. PDF text is read with the external pdftotext program; checks that need it are skipped
 * when it is not installed, while page counts and sizes come from the raw bytes.
 */
#include "host/LibraryState.h"
#include "host/tbmPrint.h"
#include "platform/controls/IGrid.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ScrivanePrint.h"
#include "support/KorvaFixture.h"
#include "support/XlsxReader.h"
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace korva;
using namespace korva::platform;
using korva::test::KorvaFixture;

namespace {

// Pages of a PDF: its page objects (not the page tree).
int pdfPageCount(const QString& path) {
    // -1 marks a file that cannot be opened, so it is not mistaken for a PDF without pages.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = f.readAll();
    // The lookahead keeps "/Type /Pages", the tree node, out of the count. The search runs over
    // the raw bytes, so it finds page objects only where they are written uncompressed. Latin-1
    // turns each byte into one character and so copes with the binary streams between them.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return int(QString::fromLatin1(bytes).count(page));
}

// The text of a PDF, or of one page of it (from 1).
QString pdfText(const QString& path, int page = 0, bool boxes = false) {
    // Without the tool the text is empty, which callers must tell from a failed export; they skip
    // on it.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return {};
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    // First and last page are the same, which limits the output to that page. With page 0 the
    // whole document is read.
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    // Switches the output from plain text to markup that gives a box for each word, the input
    // smallestWord() expects.
    if (boxes)
        args << "-bbox";
    QProcess p;
    // The lone dash as output name sends the text to standard output, where it is collected once
    // the process has ended.
    p.start(tool, args << path << QStringLiteral("-"));
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Rows of a comma-separated file with quoted fields; false when it has no UTF-8 byte-order mark.
bool readCsv(const QString& path, std::vector<QStringList>* rows) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    // The mark is three bytes long and is cut off before decoding; otherwise it would stick to the
    // first heading.
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return false;
    const QString text = QString::fromUtf8(bytes.mid(3));
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote: the first is skipped by
            // the increment and the second is added. It has to be tested before the single quote,
            // which ends the quoted part. Commas and line breaks inside quotes fall through to the
            // last branch and stay in the field.
            if (ch == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                field += text[++i];
            else if (ch == u'"')
                quoted = false;
            else
                field += ch;
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            row << field;
            field.clear();
        } else if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            row << field;
            field.clear();
            rows->push_back(row);
            row.clear();
            ++i;
        } else {
            field += ch;
        }
    }
    // Anything left over means that the last row did not end with CR LF, and the file is refused
    // although the rows before it have been stored. For "a,b" without a line end, a is in the row
    // and b in the field, so the result is false.
    return row.isEmpty() && field.isEmpty();
}

} // namespace

// Width and height of each page, in points.
std::vector<QSizeF> pdfPageSizes(const QString& path) {
    QFile f(path);
    std::vector<QSizeF> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // Matches boxes that start at 0 0, so the other two numbers are the width and the height
    // directly. An unreadable file gives an empty vector.
    static const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([\\d.]+)\\s+([\\d.]+)"));
    for (auto it = box.globalMatch(QString::fromLatin1(f.readAll())); it.hasNext();) {
        const auto m = it.next();
        out.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return out;
}

// The height of the smallest word of a page as pdftotext boxes it, in points.
double smallestWord(const QString& bboxHtml) {
    // Both values must stand in the same tag, which [^>]* ensures. The difference is the height of
    // the word's box; a text without any box leaves the starting value of 1e9.
    static const QRegularExpression word(QStringLiteral("yMin=\"([\\d.]+)\"[^>]*yMax=\"([\\d.]+)\""));
    double least = 1e9;
    for (auto it = word.globalMatch(bboxHtml); it.hasNext();) {
        const auto m = it.next();
        least = std::min(least, m.captured(2).toDouble() - m.captured(1).toDouble());
    }
    return least;
}

class PrintExport : public KorvaFixture {
protected:
    void SetUp() override {
        // The base comes first because it prepares the login that is changed next. The unit name
        // set here is the one expected in the printed texts.
        KorvaFixture::SetUp();
        m_login->setAccountInfo(105, QStringLiteral("演示单位"));
    }
};

TEST_F(PrintExport, ThousandRowsBecomePagesWithTheChineseTexts) {
    // One heading row and 1,000 data rows.
    MemoryGrid grid(QStringLiteral("SGrdPeriod"), 1001, 4);
    const QStringList heads = {"选择", "人员编码", "姓名", "考勤期间"};
    const int widths[] = {400, 1000, 1200, 1500};
    for (int c = 0; c < 4; ++c) {
        grid.setTextMatrix(0, c, heads[c]);
        grid.setColWidth(c, widths[c]);
        grid.setColAlignment(c, c == 3 ? 4 : 1);
    }
    for (int r = 1; r <= 1000; ++r) {
        grid.setTextMatrix(r, 1, QStringLiteral("P%1").arg(r, 4, 10, QLatin1Char('0')));
        grid.setTextMatrix(r, 2, QStringLiteral("张三%1").arg(r));
        grid.setTextMatrix(r, 3, QStringLiteral("2026-03"));
    }

    // Kept settings with rows 9 mm high: between the table's top (25 mm) and the page footer
    // (240 mm) go the heading row and 22 rows, so 1,000 rows fill 45 pages and 10 rows of a 46th,
    // with the footer items below them.
    std::vector<host::PrintItem> header, footer;
    // The format is built once just to have a valid one to alter: its row height of 0 is replaced
    // by 90, and the result is stored as if the user had saved it. The 215 mm between top and
    // footer hold 23 rows of 9 mm, one of them the heading; 45 pages of 22 make 990 rows, and 10
    // are left.
    QString pageFooter;
    host::BuildPrintHeader(header, footer, pageFooter);
    QString format = host::BuildPrintData(grid, 1, {}, "考勤期间", header, footer, pageFooter).format;
    format.replace(QStringLiteral("行高=\"0\""), QStringLiteral("行高=\"90\""));
    // The opening tag has four characters, so adding 4 gives the start of its content. The
    // settings are stored in two parts, split where the page header begins: the first runs up to
    // it, the second from there to the closing tag.
    const int open = format.indexOf(QStringLiteral("<格式>")) + 4,
              body = format.indexOf(QStringLiteral("<页眉"));
    // Saving asks whether to keep the settings, so the answer must be queued before the call. That
    // question is the first of the two prompts checked below.
    m_msg.queueAnswer(MsgYes);
    host::SavePrintSettings(format.mid(open, body - open),
                            format.mid(body, format.lastIndexOf("</格式>") - body),
                            QStringLiteral("tbmSetPeriod"));

    const QString pdf = m_settingsDir.filePath(QStringLiteral("考勤期间.pdf"));
    FileDialogService::setNextFileName(pdf);
    ScrivanePrint prn;
    // The page count only comes out at 46 if the print picks up the settings stored above under
    // the period list's name.
    host::PrintGrid(host::PrintExport, grid, prn, 1, QStringLiteral("考勤期间"));
    EXPECT_EQ(m_msg.prompts(), QStringList({"是否保存打印设置？", "输出成功！"}));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(pdfPageCount(pdf), 46);

    // The checks before this one do not need the tool and have run already.
    const QString text = pdfText(pdf);
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    for (const char* expected : {"考勤期间", "人员编码", "姓名", "单位：演示单位", "打印：演示操作员",
                                 "打印日期：2026-03-15", "【Orvan软件】", "张三1000", "P0001"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_FALSE(text.contains(QStringLiteral("选择"))); // the selection column is not printed
    // The extracted text may have blanks between the pieces of the footer, so white space is
    // removed before the page numbers are compared.
    const QString compact = QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(compact.contains(QStringLiteral("第1页,共46页")));
    EXPECT_TRUE(compact.contains(QStringLiteral("第46页,共46页")));
}

// The list a clerk hands to a spreadsheet: every format keeps the headings, the column order and
// the texts as the grid shows them (codes with their zeros, decimals, dates, Chinese, quotes).
TEST_F(PrintExport, AThousandRowListRoundTripsThroughEachFileType) {
    MemoryGrid grid(QStringLiteral("SGrdRestDay"), 1001, 7);
    const QStringList heads = {"选择", "编码", "名称", "日期", "时数", "备注", "身份证号"};
    for (int c = 0; c < grid.Cols(); ++c) {
        grid.setTextMatrix(0, c, heads[c]);
        grid.setColWidth(c, 1200);
    }
    // The selection column, first in the grid, is not expected in the files, so both the headings
    // and the rows start at column 1.
    std::vector<QStringList> expected{heads.mid(1)};
    for (int r = 1; r <= 1000; ++r) {
        // Row 6, for example, is 0006, 休息日6, 2026-01-07, 6, 补休 and 17 digits; row 5 has 5.50, an
        // empty remark and 18 characters ending in X. A writer that turned codes into numbers
        // would lose the zeros of 0006, and 17 digits are more than a spreadsheet number keeps.
        // Row 7 alone carries quotes, a comma and a line break, which the CSV must quote.
        const QStringList cells = {
            QStringLiteral("%1").arg(r, 4, 10, QLatin1Char('0')), QStringLiteral("休息日%1").arg(r),
            QDate(2026, 1, 1).addDays(r).toString(QStringLiteral("yyyy-MM-dd")),
            r % 3 ? QStringLiteral("%1.50").arg(r % 24) : QString::number(r),
            r == 7 ? QStringLiteral("含 \"引号\", 逗号\n和换行") : (r % 2 ? QString() : QStringLiteral("补休")),
            QStringLiteral("11010519491231002X").left(r % 2 ? 18 : 17)};
        for (int c = 1; c < grid.Cols(); ++c)
            grid.setTextMatrix(r, c, cells[c - 1]);
        expected.push_back(cells);
    }

    struct Case {
        const char* name;
        QString fileType;
        QString suffix;
    } cases[] = {{"Excel", QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral(".xlsx")},
                 {"CSV", QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral(".csv")},
                 {"PDF", QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral(".pdf")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        // The name has no extension here; the chosen file type decides the format and adds the
        // suffix, which is why the file is looked for under base plus suffix.
        const QString base = m_settingsDir.filePath(QStringLiteral("休息日"));
        FileDialogService::setNextFileName(base, c.fileType);
        ScrivanePrint prn;
        host::PrintGrid(host::PrintExport, grid, prn, 0, QStringLiteral("休息日"));
        EXPECT_EQ(m_msg.prompts(), QStringList({"输出成功！"}));
        const QString file = base + c.suffix;
        ASSERT_TRUE(QFile::exists(file));
        std::vector<QStringList> rows;
        if (c.suffix == QLatin1String(".xlsx")) {
            const auto read = test::readXlsxSheet(file);
            ASSERT_TRUE(read.has_value());
            rows = *read;
            EXPECT_EQ(test::xlsxSheetNames(file), QStringList({"休息日"}));
        } else if (c.suffix == QLatin1String(".csv")) {
            // This also checks the byte-order mark and the line end of the last row, since readCsv
            // refuses a file without them.
            ASSERT_TRUE(readCsv(file, &rows));
        } else {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // For the PDF only the signature is checked, as its text does not come back as rows.
            EXPECT_TRUE(f.read(5) == "%PDF-");
            continue;
        }
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            QStringList got = rows[r];
            while (got.size() < expected[r].size())
                got << QString(); // a workbook row ends at its last written cell
            ASSERT_EQ(got, expected[r]) << "row " << r;
        }
    }
}

// Every list kind printed to PDF: a list of 40 columns turns the page and goes on across pages
// that repeat the person code and name and the heading, in type no smaller than 7 pt; every
// heading and cell is there whole; the hidden column and descriptor rows are not.
TEST_F(PrintExport, WideListsOfEveryKindGoLandscapeAndAcrossWhole) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    // The hooks are global and stand in for the tab state that some list kinds ask for. They are
    // reset at the end so that other tests do not see them.
    host::printTabHooks().dayResultTab = [] { return 0; };
    host::printTabHooks().dayReportTabIndex = [] { return 1; };
    // Column 0 is hidden, which leaves the 40 printed ones.
    constexpr int kCols = 41, kRows = 25;
    for (int kind = 0; kind <= 11; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const int firstBody = host::FirstBodyRow(kind);
        // Kinds whose body starts after row 1 get ten rows of zero height in front of the data, so
        // the grid has 36 rows instead of 26. The loop that fills them does nothing for the other
        // kinds.
        const int firstData = firstBody > 1 ? 11 : 1; // the column-set lists: descriptor rows 1 to 10
        MemoryGrid grid(kind == 11 ? QStringLiteral("SGrdLeave") : QStringLiteral("SGrdList"), firstData + kRows,
                        kCols, 1, 3);
        // Zero width is what hides the column. Its heading and cells still have texts, so a leak
        // into the print can be noticed.
        grid.setColWidth(0, 0);
        grid.setTextMatrix(0, 0, QStringLiteral("隐藏列"));
        for (int c = 1; c < kCols; ++c) {
            grid.setColWidth(c, 1000);
            grid.setTextMatrix(0, c, c == 1 ? QStringLiteral("人员编码") : c == 2 ? QStringLiteral("姓名")
                                                                         : QStringLiteral("项目%1").arg(c));
        }
        for (int r = 1; r < firstData; ++r) {
            grid.setRowHeight(r, 0);
            for (int c = 0; c < kCols; ++c)
                grid.setTextMatrix(r, c, r == 10 ? QStringLiteral("cPsn_Num") : QStringLiteral("False"));
        }
        // Each cell's text names its data row and column, so a missing cell can be identified.
        // Rows count from 0 at the first data row, whatever the kind.
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                grid.setTextMatrix(firstData + r, c, QStringLiteral("r%1c%2").arg(r).arg(c));

        m_msg.clear();
        const QString pdf = m_settingsDir.filePath(QStringLiteral("list%1.pdf").arg(kind));
        FileDialogService::setNextFileName(pdf);
        ScrivanePrint prn;
        host::PrintGrid(host::PrintExport, grid, prn, kind, QStringLiteral("宽列表"));
        ASSERT_EQ(m_msg.prompts(), QStringList({"输出成功！"}));
        // Keeps a copy of one list for viewing when the environment variable names a directory.
        // QFile::copy does not overwrite, so an older copy there stays.
        if (const QString dir = qEnvironmentVariable("KORVA_SCREENSHOT_DIR"); !dir.isEmpty() && kind == 9)
            QFile::copy(pdf, dir + QStringLiteral("/wide-list.pdf"));

        const std::vector<QSizeF> sizes = pdfPageSizes(pdf);
        ASSERT_GE(sizes.size(), 2u) << "pages across";
        for (const QSizeF& size : sizes)
            EXPECT_GT(size.width(), size.height()) << "landscape";
        const QString all = pdfText(pdf);
        for (int c = 1; c < kCols; ++c)
            EXPECT_TRUE(all.contains(grid.TextMatrix(0, c))) << grid.TextMatrix(0, c).toStdString();
        // The line end or blank after the text matters: without it, r1c1 would be found inside
        // r1c10 even if its own cell were missing or cut.
        for (int r = 0; r < kRows; ++r)
            for (int c = 1; c < kCols; ++c)
                ASSERT_TRUE(all.contains(QStringLiteral("r%1c%2\n").arg(r).arg(c)) ||
                            all.contains(QStringLiteral("r%1c%2 ").arg(r).arg(c)))
                    << "cell " << r << "," << c;
        EXPECT_FALSE(all.contains(QStringLiteral("False")));
        EXPECT_FALSE(all.contains(QStringLiteral("cPsn_Num")));
        EXPECT_FALSE(all.contains(QStringLiteral("隐藏列")));
        // No printed column number begins with 0, so "c0" can only come from the hidden column.
        EXPECT_FALSE(all.contains(QStringLiteral("c0")));
        for (int page = 1; page <= int(sizes.size()); ++page) {
            const QString text = pdfText(pdf, page);
            EXPECT_TRUE(text.contains(QStringLiteral("人员编码")) && text.contains(QStringLiteral("姓名")) &&
                        text.contains(QStringLiteral("r0c1")) && text.contains(QStringLiteral("r24c2")))
                << "page " << page << " repeats the key columns";
            // Measures the boxes that pdftotext reports, with a bound half a point below the 7 pt
            // type size.
            EXPECT_GE(smallestWord(pdfText(pdf, page, true)), 6.5) << "page " << page;
            EXPECT_TRUE(QString(text).remove(QRegularExpression(QStringLiteral("\\s")))
                            .contains(QStringLiteral("第%1页,共%2页").arg(page).arg(sizes.size())))
                << "page " << page << " keeps its footer";
        }
    }
    host::printTabHooks() = {};
}

// A remark a clerk typed that a spreadsheet would run as a formula opens as the text it is, in the
// CSV behind an apostrophe, in the workbook as a text cell; numbers and dates stay what they are,
// and a number the list shows grouped or bracketed goes out bare.
TEST_F(PrintExport, TextsThatLookLikeFormulasStayTexts) {
    // A text beginning with =, +, - or @, even after blanks, gets an apostrophe in the CSV, unless
    // it is a number such as -3.50. Grouping is removed only where it is regular: 1,234.50 becomes
    // 1234.50, while 1,2 and 1,2345 do not have groups of three and stay as typed. Brackets mean a
    // negative number, so (1,234) becomes -1234.
    struct Case {
        const char* typed;
        const char* csv;  // the field as written
        const char* xlsx; // the cell as a spreadsheet shows it
    } cases[] = {
        {"=HYPERLINK(\"http://x.example\",\"看\")", "'=HYPERLINK(\"http://x.example\",\"看\")",
         "=HYPERLINK(\"http://x.example\",\"看\")"},
        {"+1 加班", "'+1 加班", "+1 加班"},
        {"-", "'-", "-"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)", "@SUM(A1:A9)"},
        {"  =1+1", "'  =1+1", "  =1+1"},
        {"-3.50", "-3.50", "-3.50"},
        {"8", "8", "8"},
        {"-1,234,567", "-1234567", "-1234567"},
        {"1,234.50", "1234.50", "1234.50"},
        {"(1,234)", "-1234", "-1234"}, // the business lists' late minutes
        {"1,2", "1,2", "1,2"},
        {"1,2345", "1,2345", "1,2345"},
        {"2026-03-05", "2026-03-05", "2026-03-05"},
        {"事假", "事假", "事假"},
    };
    MemoryGrid grid(QStringLiteral("SGrdRestDay"), 1 + int(std::size(cases)), 2);
    grid.setTextMatrix(0, 0, QStringLiteral("序号"));
    grid.setTextMatrix(0, 1, QStringLiteral("备注"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        grid.setTextMatrix(int(i) + 1, 0, QString::number(i + 1));
        grid.setTextMatrix(int(i) + 1, 1, QString::fromUtf8(cases[i].typed));
    }
    const QString base = m_settingsDir.filePath(QStringLiteral("备注"));
    std::vector<QStringList> csv;
    // Here the extension in the name selects the format, with no file type given. The name is set
    // anew before the second export.
    FileDialogService::setNextFileName(base + ".csv");
    ScrivanePrint prn;
    host::PrintGrid(host::PrintExport, grid, prn, 0, QStringLiteral("备注"));
    ASSERT_TRUE(readCsv(base + ".csv", &csv));
    FileDialogService::setNextFileName(base + ".xlsx");
    host::PrintGrid(host::PrintExport, grid, prn, 0, QStringLiteral("备注"));
    const auto xlsx = test::readXlsxSheet(base + ".xlsx");
    ASSERT_TRUE(xlsx.has_value());
    // One row more than the cases, for the heading; case i is therefore found in row i + 1.
    ASSERT_EQ(csv.size(), std::size(cases) + 1);
    ASSERT_EQ(xlsx->size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].typed);
        // readCsv has already undone the quoting, so the expected field is the bare content, and a
        // comma in it does not split the column.
        EXPECT_EQ(csv[i + 1].value(1), QString::fromUtf8(cases[i].csv));
        EXPECT_EQ((*xlsx)[i + 1].value(1), QString::fromUtf8(cases[i].xlsx));
    }
}
