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
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = f.readAll();
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return int(QString::fromLatin1(bytes).count(page));
}

QString pdfText(const QString& path) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return {};
    QProcess p;
    p.start(tool, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Rows of a comma-separated file with quoted fields; false when it has no UTF-8 byte-order mark.
bool readCsv(const QString& path, std::vector<QStringList>* rows) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return false;
    const QString text = QString::fromUtf8(bytes.mid(3));
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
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
    return row.isEmpty() && field.isEmpty();
}

} // namespace

class PrintExport : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        m_login->setAccountInfo(105, QStringLiteral("演示单位"));
    }
};

TEST_F(PrintExport, ThousandRowsBecomePagesWithTheChineseTexts) {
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
    QString pageFooter;
    host::BuildPrintHeader(header, footer, pageFooter);
    QString format = host::BuildPrintData(grid, 1, {}, "考勤期间", header, footer, pageFooter).format;
    format.replace(QStringLiteral("行高=\"0\""), QStringLiteral("行高=\"90\""));
    const int open = format.indexOf(QStringLiteral("<格式>")) + 4,
              body = format.indexOf(QStringLiteral("<页眉"));
    m_msg.queueAnswer(MsgYes);
    host::SavePrintSettings(format.mid(open, body - open),
                            format.mid(body, format.lastIndexOf("</格式>") - body),
                            QStringLiteral("tbmSetPeriod"));

    const QString pdf = m_settingsDir.filePath(QStringLiteral("考勤期间.pdf"));
    FileDialogService::setNextFileName(pdf);
    ScrivanePrint prn;
    host::PrintGrid(host::PrintExport, grid, prn, 1, QStringLiteral("考勤期间"));
    EXPECT_EQ(m_msg.prompts(), QStringList({"是否保存打印设置？", "输出成功！"}));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(pdfPageCount(pdf), 46);

    const QString text = pdfText(pdf);
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    for (const char* expected : {"考勤期间", "人员编码", "姓名", "单位：演示单位", "打印：演示操作员",
                                 "打印日期：2026-03-15", "【Orvan软件】", "张三1000", "P0001"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_FALSE(text.contains(QStringLiteral("选择"))); // the selection column is not printed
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
    std::vector<QStringList> expected{heads.mid(1)};
    for (int r = 1; r <= 1000; ++r) {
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
            ASSERT_TRUE(readCsv(file, &rows));
        } else {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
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
