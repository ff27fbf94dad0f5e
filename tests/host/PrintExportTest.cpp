#include "host/LibraryState.h"
#include "host/tbmPrint.h"
#include "platform/controls/IGrid.h"
#include "platform/services/MessageBox.h"
#include "platform/services/ScrivanePrint.h"
#include "support/KorvaFixture.h"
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
