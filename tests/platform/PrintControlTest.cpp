/*
 * Tests printing and exporting through ScrivanePrint, which takes two XML texts: the data of a
 * list and the format that lays it out. The helpers build a valid pair, and each test changes the
 * part it is about before calling LoadPrintJob, which must succeed before preview, print or export
 * can run. Results are judged by the returned code and by what comes out: a page count, a PDF, a
 * CSV file or the signal with changed settings. File names and dialogs are supplied through
 * FileDialogService and DialogService, so no window waits for a person. XmlElement and
 * sheetValueOf, which can be called without a job, are also tested directly.
 */
#include "platform/services/PrintControl.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ScrivanePrint.h"
#include "platform/services/TableExport.h"
#include "platform/services/XmlElement.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korva::platform;

namespace {

// Builds a list with two columns, where row n holds n and "行n". Without the footer the 表尾 element
// is still written, but empty. The page footer's %p and %P pass through arg() untouched, since it
// replaces a percent sign followed by a digit.
QString dataText(int rows, bool withFooter = true) {
    QString body;
    for (int r = 0; r < rows; ++r)
        body += QStringLiteral("<表体行><单元>%1</单元><单元>行%1</单元></表体行>").arg(r + 1);
    return QStringLiteral(
               "<?xml version=\"1.0\" standalone=\"yes\" ?><数据><任务><页眉/><标题>考勤人员</标题>"
               "<表头><字段/><字段/></表头><表体><表体头><单元>编码</单元><单元>姓名</单元></表体头>%1"
               "</表体><表尾>%2</表尾><页脚>第 %p 页, 共 %P 页</页脚></任务></数据>")
        .arg(body, withFooter ? QStringLiteral("<字段 名字=\"打印：\">王五</字段>") : QString());
}

// Lengths are in tenths of a millimetre, so 2100,2970 is A4 paper. The page tests calculate with
// these margins, so changing them changes the expected counts.
const QString kSettings =
    QStringLiteral("<打印设置 打印机=\"HP LaserJet 6L\" 打印范围=\"全部\" 打印份数=\"1\" 压缩=\"否\" "
                   "多任务强制分页=\"是\"/><纸张设置 纸张类型=\"9\" 纸张大小=\"2100,2970\" "
                   "打印方向=\"纵向\" 页边距=\"300,200,200,200\"/>");

// The row height goes to the heading and the rows alike. The widths are replaced as literal text
// in EveryTextOfTheTablePrintsWhole, so that test has to follow a change to them.
QString bodyText(const QString& rowHeight = QStringLiteral("0"),
                 const QString& fixedRows = QStringLiteral("0")) {
    return QStringLiteral(
               "<页眉 对齐方式=\"左\" 左顶点=\"0,0\" 宽=\"0\" 高=\"100\" 字体名=\"楷体_GB2312\" "
               "字体大小=\"10\"/>"
               "<标题 对齐方式=\"中\" 左顶点=\"0,100\" 宽=\"0\" 高=\"100\" 字体名=\"宋体\" 字体大小=\"16\"/>"
               "<表体 左顶点=\"0,250\" 宽=\"0\" 高=\"0\" 固定行数=\"%2\" 列宽=\"300,400,100\">"
               "<表体头 对齐方式=\"中\" 边框风格=\"783\" 边框宽度=\"2\" 行高=\"%1\"/>"
               "<表体行 对齐方式=\"左,右,中\" 边框风格=\"783\" 边框宽度=\"2\" 行高=\"%1\"/></表体>"
               "<表尾 字体名=\"宋体\" 字体大小=\"10\"><字段 名字=\"打印：\" 左顶点=\"0, \" 宽=\"500\" "
               "高=\"100\"/></表尾>"
               "<页脚 对齐方式=\"右\" 左顶点=\"0,2400\" 宽=\"0\" 高=\"100\"/>")
        .arg(rowHeight, fixedRows);
}

// Joins the halves under one root. Passing an empty or smaller half gives the incomplete formats
// that the load test needs.
QString formatText(const QString& settings = kSettings, const QString& body = bodyText()) {
    return QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\" ?><格式>") + settings + body +
           QStringLiteral("</格式>");
}

} // namespace

// The expected text is the input with one value replaced, so a moved attribute, a changed escape
// or an expanded empty element fails the comparison.
TEST(XmlElement, KeepsAttributeOrderAndEscapesThroughARoundTrip) {
    const QString text = QStringLiteral("<格式><表体 左顶点=\"0,250\" 宽=\"0\" 列宽=\"1\" 高=\"0\">"
                                        "<表体头/><单元>a&lt;b &amp; &quot;c&quot;</单元></表体></格式>");
    auto root = XmlElement::parse(text);
    ASSERT_TRUE(root);
    // Setting an attribute that exists must change it where it stands, between 宽 and 高, and not
    // append it at the end.
    root->findFirst(QStringLiteral("表体"))->set(QStringLiteral("列宽"), QStringLiteral("9,9"));
    QString expected = text;
    expected.replace(QStringLiteral("列宽=\"1\""), QStringLiteral("列宽=\"9,9\""));
    EXPECT_EQ(root->toString().toStdString(), expected.toStdString());
    QString error;
    // Tags that do not match give a null result, and the reason arrives through the second
    // argument.
    EXPECT_FALSE(XmlElement::parse(QStringLiteral("<a><b></a>"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ScrivanePrint, LoadAnswersTheResultCodes) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("tbmPersonSet.xml"));
    {
        // The file object lives in its own block, so the text is flushed and closed before the
        // control reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(formatText().toUtf8());
    }
    // The flag tells whether the format is a path or the XML itself. Data made of blanks counts as
    // empty. In the last case the two side margins add up to 2200 on paper 2100 wide, which leaves
    // no width to print on.
    struct Case {
        const char* name;
        QString data, format;
        bool formatIsFile;
        int code;
    } cases[] = {
        {"format text", dataText(3), formatText(), false, PrintCode::Ok},
        {"format file", dataText(3), file, true, PrintCode::Ok},
        {"empty data", "  ", formatText(), false, PrintCode::DataEmpty},
        {"data not XML", "<数据><任务>", formatText(), false, PrintCode::ReadDataText},
        {"data without a task", "<数据/>", formatText(), false, PrintCode::BadData},
        {"other root", "<格式><任务/></格式>", formatText(), false, PrintCode::BadData},
        {"format file missing", dataText(3), tmp.filePath("none.xml"), true, PrintCode::ReadFormatFile},
        {"empty format", dataText(3), "", false, PrintCode::FormatEmpty},
        {"format text not XML", dataText(3), "<格式>", false, PrintCode::ReadFormatText},
        {"format of another root", dataText(3), "<数据/>", false, PrintCode::BadFormat},
        {"format without paper", dataText(3), formatText("", bodyText()), false, PrintCode::PaperSizeNeeded},
        {"format without a table", dataText(3), formatText(kSettings, "<页眉/>"), false,
         PrintCode::NotEnoughFormat},
        {"margins leave no room", dataText(3),
         formatText("<纸张设置 纸张大小=\"2100,2970\" 页边距=\"1100,200,1100,200\"/>"), false,
         PrintCode::BadFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new control for each case, so a job from an accepted case cannot be mistaken for one
        // made by a refused load.
        ScrivanePrint prn;
        EXPECT_EQ(prn.LoadPrintJob(c.data, false, c.format, c.formatIsFile, 0), c.code);
        // A job exists exactly when the code is Ok; each refusal leaves none.
        EXPECT_EQ(prn.job() != nullptr, c.code == PrintCode::Ok);
    }
}

TEST(ScrivanePrint, NothingStartsBeforeAJobIsLoaded) {
    ScriptedMessageBox none;
    ScrivanePrint prn;
    // Preview, print and export each have to check for a job themselves, so all three are asked.
    EXPECT_EQ(prn.ShowPreview(), PrintCode::NotInitialised);
    EXPECT_EQ(prn.PrintJob(true), PrintCode::NotInitialised);
    EXPECT_EQ(prn.ExportJob(0, "10", "255", "", ""), PrintCode::NotInitialised);
    // A rejected job drops the one loaded before.
    ASSERT_EQ(prn.LoadPrintJob(dataText(1), false, formatText(), false, 0), PrintCode::Ok);
    ASSERT_NE(prn.LoadPrintJob(dataText(1), false, "", false, 0), PrintCode::Ok);
    // After the refused load the earlier valid job must not be shown in its place.
    EXPECT_EQ(prn.ShowPreview(), PrintCode::NotInitialised);
}

TEST(ScrivanePrint, PagesBreakByRoomFixedRowsAndTheFooterItems) {
    // The heading and 20 rows take 2100 of the 2150 available. The footer items add 100 and reach
    // 2200, and so does a 21st row, so either one starts page two. With 10 fixed rows, 21 rows
    // split into 10, 10 and 1, which makes three pages although there is room for more on each.
    struct Case {
        const char* name;
        int rows;
        QString rowHeight, fixedRows;
        bool footer;
        int pages;
    } cases[] = {
        {"no rows: headings and footer", 0, "100", "0", true, 1},
        // 2150 between the table's top and the page footer: heading and 20 rows of 100.
        {"20 rows fill the page", 20, "100", "0", false, 1},
        {"the footer items need a page of their own", 20, "100", "0", true, 2},
        {"21 rows", 21, "100", "0", true, 2},
        {"fixed 10 rows a page", 20, "100", "10", true, 2},
        {"fixed 10 rows, one more", 21, "100", "10", true, 3},
    };
    QTemporaryDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScrivanePrint prn;
        ASSERT_EQ(prn.LoadPrintJob(dataText(c.rows, c.footer), false,
                                   formatText(kSettings, bodyText(c.rowHeight, c.fixedRows)), false, 0),
                  PrintCode::Ok);
        // The writer is the device that the count is measured on. It gets the job's own page
        // layout first, because paper and margins decide how many rows fit.
        QPdfWriter pdf(tmp.filePath("count.pdf"));
        pdf.setResolution(300);
        pdf.setPageLayout(prn.job()->pageLayout());
        EXPECT_EQ(prn.job()->pageCount(pdf), c.pages);
    }
}

TEST(ScrivanePrint, ExportWritesAPdfOrSaysWhyNot) {
    QTemporaryDir tmp;
    ScrivanePrint prn;
    ASSERT_EQ(prn.LoadPrintJob(dataText(5), false, formatText(), false, 0), PrintCode::Ok);

    // Sets the answer of the next file dialog, which is asked when ExportJob is given an empty
    // path. The name has no suffix, and the export adds .pdf.
    FileDialogService::setNextFileName(tmp.filePath("人员"));
    EXPECT_EQ(prn.ExportJob(0, "10", "255", "", ""), PrintCode::Ok);
    QFile out(tmp.filePath("人员.pdf"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // A PDF file begins with these five bytes, so an empty or foreign file does not pass.
    EXPECT_TRUE(out.read(5) == "%PDF-");

    // An empty name stands for a closed dialog, which is reported as Cancelled and not as a failed
    // export.
    FileDialogService::setNextFileName(QString());
    EXPECT_EQ(prn.ExportJob(0, "10", "255", "", ""), PrintCode::Cancelled);
    EXPECT_EQ(prn.ExportJob(0, "10", "255", "/nonexistent/dir/x.pdf", ""), PrintCode::ExportFailed);
    // The service is shared by the whole test program, so the prepared answer is removed for the
    // tests that follow.
    FileDialogService::clear();

    // A row 3000 high cannot fit on paper 2970 high, and moving it to another page would not help.
    // The export must say so and leave no file behind.
    ASSERT_EQ(prn.LoadPrintJob(dataText(5), false, formatText(kSettings, bodyText("3000")), false, 0),
              PrintCode::Ok);
    EXPECT_EQ(prn.ExportJob(0, "10", "255", tmp.filePath("high.pdf"), ""), PrintCode::RowTooHigh);
    EXPECT_FALSE(QFile::exists(tmp.filePath("high.pdf")));
}

TEST(ScrivanePrint, PageSetupChangedInThePreviewIsRaisedAsTwoTexts) {
    ScrivanePrint prn;
    ASSERT_EQ(prn.LoadPrintJob(dataText(5), false, formatText(), false, 0), PrintCode::Ok);
    // Records each emission with its arguments, so both the number of signals and their texts can
    // be checked.
    QSignalSpy spy(&prn, &IPrintControl::SettingsChanged);

    int shown = 0;
    // The handler is called in place of showing the dialog, and its return value becomes the
    // dialog's result.
    DialogService::setHandler([&](QDialog& d) {
        ++shown;
        EXPECT_NE(qobject_cast<QPrintPreviewDialog*>(&d), nullptr);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(prn.ShowPreview(), PrintCode::Ok);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(spy.count(), 0); // looked at, nothing changed

    DialogService::setHandler([](QDialog& d) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(&d);
        // Changes the page setup on the preview's own printer, which is where the control has to
        // notice it after the dialog closes.
        preview->printer()->setPageOrientation(QPageLayout::Landscape);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(prn.ShowPreview(), PrintCode::Ok);
    DialogService::clearHandler();
    ASSERT_EQ(spy.count(), 1);
    const QString first = spy[0][0].toString(), second = spy[0][1].toString();
    QString expected = kSettings;
    // Orientation is the one value that may differ; the printer name, the copies and the margins
    // must come back as they were given.
    expected.replace(QStringLiteral("打印方向=\"纵向\""), QStringLiteral("打印方向=\"横向\""));
    EXPECT_EQ(first, expected);
    // The body comes back as it was given; joined, the halves are a format the control takes.
    auto body = XmlElement::parse(QStringLiteral("<x>") + bodyText() + QStringLiteral("</x>"));
    // The body has several top elements and no root, so it is wrapped for parsing and then written
    // child by child. This puts the expected text into the writer's own form.
    QString bodyBack;
    for (const auto& c : body->children())
        bodyBack += c.toString();
    EXPECT_EQ(second, bodyBack);
    ScrivanePrint again;
    // The two texts joined under the root must load again and keep the landscape page, so a caller
    // can store them and use them next time.
    EXPECT_EQ(again.LoadPrintJob(dataText(1), false, "<格式>" + first + second + "</格式>", false, 0),
              PrintCode::Ok);
    EXPECT_EQ(again.job()->pageLayout().orientation(), QPageLayout::Landscape);
}

TEST(ScrivanePrint, PrintingWithoutAPrinterSaysSo) {
    // With a printer installed the call below could really print, so the test is skipped there.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "a printer is installed";
    ScrivanePrint prn;
    ASSERT_EQ(prn.LoadPrintJob(dataText(1), false, formatText(), false, 0), PrintCode::Ok);
    EXPECT_EQ(prn.PrintJob(true), PrintCode::NoPrinter);
}

TEST(ScrivanePrint, WindowsFontNamesBecomeAFaceWithChineseCharacters) {
    // The test needs at least one installed family that covers Simplified Chinese; without one
    // there is nothing the names could map to.
    const QStringList zh = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (zh.isEmpty())
        GTEST_SKIP() << "no Chinese font installed";
    // These are the font names that bodyText uses. Neither has to be installed, but the family
    // chosen for each must be one of those listed for Chinese.
    for (const QString& requested : {QStringLiteral("宋体"), QStringLiteral("楷体_GB2312")})
        EXPECT_TRUE(zh.contains(PrintDocument::cjkFamily(requested))) << requested.toStdString();
}

// Card numbers and dates print whole: a column is at least as wide as its longest text, and a
// table wider than the page is drawn smaller or goes on across pages, never cut at the page's edge.
TEST(ScrivanePrint, EveryTextOfTheTablePrintsWhole) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    // Both widths are meant to be too small or too large. 60 is 6 mm for texts of 10 or 14
    // characters, and 14 columns of 300 make 4200 on paper 2100 wide.
    struct Case {
        const char* name;
        int columns;
        const char* width; // of every column, tenths of a millimetre
    } cases[] = {
        {"columns narrower than their texts", 3, "60"},
        {"a table wider than the page", 14, "300"},
    };
    QTemporaryDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList heads, cells, widths, texts;
        for (int i = 0; i < c.columns; ++i) {
            heads << QStringLiteral("<单元>卡号%1</单元>").arg(i);
            // Odd columns hold dates and even ones 14-digit numbers, such as 00000001234560 in the
            // first. None contains a space, so pdftotext reports each as one word if it is whole.
            const QString text = i % 2 ? QStringLiteral("2021/09/%1").arg(10 + i) : QStringLiteral("00000001%1").arg(234560 + i);
            cells << QStringLiteral("<单元>%1</单元>").arg(text);
            texts << text;
            widths << QString::fromLatin1(c.width);
        }
        const QString data = QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\" ?><数据><任务><页眉/><标题>卡号</标题>"
                                            "<表头/><表体><表体头>%1</表体头><表体行>%2</表体行></表体><表尾/><页脚/></任务></数据>")
                                 .arg(heads.join(QString()), cells.join(QString()));
        QString body = bodyText();
        // If the widths in bodyText change, this replacement finds nothing and the case would run
        // with the old ones.
        body.replace(QStringLiteral("列宽=\"300,400,100\""), QStringLiteral("列宽=\"%1\"").arg(widths.join(',')));
        ScrivanePrint prn;
        ASSERT_EQ(prn.LoadPrintJob(data, false, formatText(kSettings, body), false, 0), PrintCode::Ok);
        const QString pdf = tmp.filePath(QStringLiteral("t%1.pdf").arg(c.columns));
        ASSERT_EQ(prn.ExportJob(0, "10", "255", pdf, ""), PrintCode::Ok);
        // Every word with its box on the page: a clipped text is still in the file, but its box
        // runs into its neighbour's or off the page.
        QProcess p;
        // The -bbox option lists each word with the corners of its box, and the lone dash sends
        // the result to standard output.
        p.start("pdftotext", {"-bbox", pdf, "-"});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const double pageWidth =
            QRegularExpression("<page width=\"([0-9.]+)\"").match(out).captured(1).toDouble();
        // A failed match converts to 0, so this stops the test before the edges are compared with
        // a meaningless width.
        ASSERT_GT(pageWidth, 0);
        struct Word {
            double x0, y0, x1, y1;
            QString text;
            int page;
        };
        std::vector<Word> words;
        static const QRegularExpression word(
            "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
        // The piece before the first page tag is the document's head, so the loop starts at 1 and
        // the index is the page number.
        const QStringList pages = out.split(QStringLiteral("<page "));
        for (int pg = 1; pg < pages.size(); ++pg)
            for (auto it = word.globalMatch(pages[pg]); it.hasNext();) {
                const auto m = it.next();
                words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                                 m.captured(4).toDouble(), m.captured(5), pg});
            }
        QStringList all;
        for (const Word& w : words)
            all << w.text;
        // The headings join the list after the XML was built; they are looked for in the PDF but
        // are not added to the row.
        for (int i = 0; i < c.columns; ++i)
            texts << QStringLiteral("卡号%1").arg(i);
        for (const QString& t : texts)
            EXPECT_TRUE(all.contains(t)) << t.toStdString() << " in: " << all.join(' ').toStdString();
        for (size_t i = 0; i < words.size(); ++i) {
            EXPECT_LE(words[i].x1, pageWidth) << words[i].text.toStdString();
            // Starting at i + 1 compares each pair of words once.
            for (size_t j = i + 1; j < words.size(); ++j) {
                // Two words share a line when they are on the same page and their vertical ranges
                // overlap, even if their tops differ a little.
                const bool sameLine =
                    words[i].page == words[j].page && words[i].y0 < words[j].y1 && words[j].y0 < words[i].y1;
                // One box must end before the other begins, in either order. The 0.1 allows for
                // rounding: a box ending at 100.05 is still apart from one starting at 100.
                const bool apart = words[i].x1 <= words[j].x0 + 0.1 || words[j].x1 <= words[i].x0 + 0.1;
                EXPECT_TRUE(!sameLine || apart) << words[i].text.toStdString() << " runs into " << words[j].text.toStdString();
            }
        }
    }
}

TEST(TableExport, CellTextsBecomeNumbersAndDatesOnlyWhereNothingIsLost) {
    // The number format repeats the decimals shown, so -3.250 gives "0.000". Separators do not
    // count towards the 15 digits: 999,999,999,999,999 is still a number, while
    // 1,000,000,000,000,000 has 16 and stays text. Wrong grouping, a leading zero before more
    // digits, an impossible date such as 30 February and unpadded dates stay text too.
    struct Case {
        const char* text;
        SheetValue::Kind kind;
        const char* numFormat;
        const char* plain = nullptr; // a number's bare text when not the text itself
    } cases[] = {
        {"12", SheetValue::Number, "0"},
        {"-3.250", SheetValue::Number, "0.000"},
        {"0.5", SheetValue::Number, "0.0"},
        {"0", SheetValue::Number, "0"},
        {"007", SheetValue::Text, ""},                 // a code keeps its zeros
        {"123456789012345", SheetValue::Number, "0"},  // 15 digits still exact
        {"1234567890123456", SheetValue::Text, ""},    // beyond a double's digits
        // The screens group thousands and bracket a negative count: still numbers.
        {"1,000", SheetValue::Number, "0", "1000"},
        {"-1,234,567", SheetValue::Number, "0", "-1234567"},
        {"12,345.50", SheetValue::Number, "0.00", "12345.50"},
        {"(5)", SheetValue::Number, "0", "-5"},
        {"(1,234.5)", SheetValue::Number, "0.0", "-1234.5"},
        {"999,999,999,999,999", SheetValue::Number, "0", "999999999999999"},
        {"1,000,000,000,000,000", SheetValue::Text, ""},
        {"1,00", SheetValue::Text, ""},
        {"1,0000", SheetValue::Text, ""},
        {"01,000", SheetValue::Text, ""},
        {",100", SheetValue::Text, ""},
        {"(-5)", SheetValue::Text, ""},
        {"(5", SheetValue::Text, ""},
        {"-(5)", SheetValue::Text, ""},
        {".5", SheetValue::Text, ""},
        {"2026-03-15", SheetValue::DateTime, "yyyy-mm-dd"},
        {"2026-03-15 08:05", SheetValue::DateTime, "yyyy-mm-dd hh:mm"},
        {"2026-03-15 08:05:09", SheetValue::DateTime, "yyyy-mm-dd hh:mm:ss"},
        {"2021/09/13", SheetValue::DateTime, "yyyy/mm/dd"},
        {"2021/09/13 08:05", SheetValue::DateTime, "yyyy/mm/dd hh:mm"},
        {"2021-09/13", SheetValue::Text, ""},
        {"2026-02-30", SheetValue::Text, ""},
        {"2026-3-5", SheetValue::Text, ""},
        {"2026-03", SheetValue::Text, ""},
        {"休息日", SheetValue::Text, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SheetValue v = sheetValueOf(QString::fromUtf8(c.text));
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_EQ(v.numFormat, QString::fromUtf8(c.numFormat));
        // The bare text has grouping and brackets removed, so "(1,234.5)" becomes "-1234.5". Where
        // the table gives none, it must equal the cell's own text.
        if (c.kind == SheetValue::Number)
            EXPECT_EQ(v.plain, QString::fromUtf8(c.plain ? c.plain : c.text));
    }
    // Checks the value itself, as the loop compares just the kind and the texts.
    EXPECT_DOUBLE_EQ(sheetValueOf("-3.250").number, -3.25);
}

TEST(TableExport, TheNamedSuffixWinsAndAFailedExportLeavesTheOldFile) {
    QTemporaryDir tmp;
    ScrivanePrint prn;
    ASSERT_EQ(prn.LoadPrintJob(dataText(3), false, formatText(), false, 0), PrintCode::Ok);

    // A suffix the clerk typed beats the file type left selected.
    FileDialogService::setNextFileName(tmp.filePath("人员.csv"), QStringLiteral("Excel 工作簿 (*.xlsx)"));
    // The file is written as CSV although the dialog's answer carries the Excel filter.
    EXPECT_EQ(prn.ExportJob(0, "10", "255", "", ""), PrintCode::Ok);
    QFile csv(tmp.filePath("人员.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The file starts with the UTF-8 byte order mark and ends its lines with CR LF. It holds the
    // column headings and the rows; the title and footer of the print are left out.
    EXPECT_EQ(csv.readAll(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("编码,姓名\r\n1,行1\r\n2,行2\r\n3,行3\r\n").toUtf8());

    // Both spreadsheet kinds must report a folder that does not exist.
    for (const char* name : {"/nonexistent/dir/x.xlsx", "/nonexistent/dir/x.csv"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(prn.ExportJob(0, "10", "255", QString::fromUtf8(name), ""), PrintCode::ExportFailed);
    }
    // A target that cannot be replaced (a folder of that name) keeps what is there.
    ASSERT_TRUE(QDir(tmp.path()).mkdir("busy.xlsx"));
    // A folder already has the target's name, so the finished file cannot take its place. The
    // folder must survive, and the .part file must not be left beside it.
    EXPECT_EQ(prn.ExportJob(0, "10", "255", tmp.filePath("busy.xlsx"), ""), PrintCode::ExportFailed);
    EXPECT_TRUE(QFileInfo(tmp.filePath("busy.xlsx")).isDir());
    EXPECT_FALSE(QFile::exists(tmp.filePath("busy.xlsx.part")));
}

// Cells a comma, quote or line end would split, and texts a spreadsheet would run as a formula,
// come back as the list shows them; numbers and dates stay bare.
TEST(TableExport, CsvCellsReadBackAsShown) {
    // The texts are placed into the XML as they stand, so the line end is written as the reference
    // &#10; and becomes a real newline when parsed.
    const QStringList cells = {"甲,乙", "说\"好\"", "一行&#10;二行", "=SUM(A1:A9)", " +86 138", "@x",
                               "-5", "-3.25", "2026-03-15", "00123", " 前后 "};
    QString body;
    for (const QString& c : cells)
        body += QStringLiteral("<表体行><单元>%1</单元><单元>x</单元></表体行>").arg(c);
    const QString data = QStringLiteral(
                             "<?xml version=\"1.0\" standalone=\"yes\" ?><数据><任务><页眉/><标题>t</标题>"
                             "<表头><字段/><字段/></表头><表体><表体头><单元>a</单元><单元>b</单元></表体头>%1"
                             "</表体><表尾/><页脚/></任务></数据>")
                             .arg(body);
    QTemporaryDir tmp;
    ScrivanePrint prn;
    ASSERT_EQ(prn.LoadPrintJob(data, false, formatText(), false, 0), PrintCode::Ok);
    ASSERT_EQ(prn.ExportJob(0, "10", "255", tmp.filePath("x.csv"), ""), PrintCode::Ok);
    QFile csv(tmp.filePath("x.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Commas, quotes, line ends and outer spaces bring quotes around the cell, with inner quotes
    // doubled. Texts starting with = or @, or with + after a space, get an apostrophe in front,
    // while -5 and -3.25 are numbers and get none. The newline inside a cell stays a bare LF,
    // unlike the CR LF between rows.
    EXPECT_EQ(csv.readAll().toStdString(),
              "\xEF\xBB\xBF" + QString("a,b\r\n\"甲,乙\",x\r\n\"说\"\"好\"\"\",x\r\n\"一行\n二行\",x\r\n'=SUM(A1:A9),x\r\n"
                      "' +86 138,x\r\n'@x,x\r\n-5,x\r\n-3.25,x\r\n2026-03-15,x\r\n00123,x\r\n\" 前后 \",x\r\n")
                                        .toUtf8()
                                        .toStdString());
}
