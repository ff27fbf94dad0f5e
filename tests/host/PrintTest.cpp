/*
 * Checks how a grid becomes a print job: the data and format documents built from it, the template
 * picked by kind, tab and grid name, the calls made on the print control and the messages shown on
 * failure. A scripted control records its calls and answers with queued result codes, and the
 * recorded arguments are compared with documents built directly from the same grid. Template files
 * are written to the user or shipped path and read back afterwards, which shows whether a job
 * changed them. Tab hooks, shipped folder and edition are global state, so the fixture resets them
 * after each test.
 */
#include "host/LibraryState.h"
#include "host/tbmPrint.h"
#include "platform/services/Edition.h"
#include "platform/controls/IGrid.h"
#include "platform/services/PrintControl.h"
#include "platform/services/Settings.h"
#include "support/KorvaFixture.h"
#include <QDir>
#include <QFile>
#include <unistd.h>

using namespace korva;
using namespace korva::platform;
using korva::test::KorvaFixture;

namespace {

const QString kDecl = QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\" ?>");
const QString kFallback = QStringLiteral("调用模板打印失败，将调用缺省设置。");

// The worked example: a selection column, a centred 1500, a hidden column, a right-aligned 1200
// and a left-aligned 900.
MemoryGrid exampleGrid(int dataRows = 2) {
    // Row 0 holds the headings and data starts at row 1, so the default of two data rows makes a
    // grid of three rows.
    MemoryGrid g(QStringLiteral("SGrdPeriod"), 1 + dataRows, 5);
    const QStringList heads = {"选择", "期间", "隐藏", "天数", "说明"};
    const int widths[] = {300, 1500, 0, 1200, 900};
    const int aligns[] = {4, 4, 4, 7, 1};
    for (int c = 0; c < 5; ++c) {
        g.setTextMatrix(0, c, heads[c]);
        g.setColWidth(c, widths[c]);
        g.setColAlignment(c, aligns[c]);
    }
    for (int r = 1; r <= dataRows; ++r) {
        g.setTextMatrix(r, 0, "√");
        // The number is padded to two digits, so row 1 reads 2026-01 and row 2 reads 2026-02.
        g.setTextMatrix(r, 1, QStringLiteral("2026-%1").arg(r, 2, 10, QLatin1Char('0')));
        g.setTextMatrix(r, 2, "secret");
        g.setTextMatrix(r, 3, QString::number(27 + r));
    }
    // Only the first data row gets a text in the last column. It holds characters that XML must
    // escape, while the blank cell in row 2 shows that an empty cell still yields an element and
    // keeps the columns aligned.
    if (dataRows >= 1)
        g.setTextMatrix(1, 4, "a<b & c");
    return g;
}

// A file that cannot be opened reads as an empty string, the same as an empty file. Tests that
// care about the difference ask QFile::exists.
QString readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Creates the folder first, since opening a file for writing does not. The assertion leaves just
// this helper, not the calling test, which goes on with the failure recorded. The text reaches the
// disk when f is destroyed at the end.
void writeFile(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// A template as a user keeps it: its own fonts, an old width list.
QString templateText(const QString& widths = QStringLiteral("1,2,3")) {
    // The width list is the one part that varies. Comparing a whole file with templateText of the
    // new widths therefore also proves that fonts, paper and copies were left alone. The default
    // 1,2,3 differs from what the example grid yields, so a missing update shows.
    return kDecl + QStringLiteral(
                       "<格式><打印设置 打印机=\"P\" 打印范围=\"全部\" 打印份数=\"2\" 压缩=\"否\" "
                       "多任务强制分页=\"是\"/><纸张设置 纸张类型=\"9\" 纸张大小=\"2100,2970\" "
                       "打印方向=\"横向\" 页边距=\"100,100,100,100\"/><表体 左顶点=\"0,300\" 宽=\"0\" "
                       "高=\"0\" 固定行数=\"0\" 列宽=\"%1\"><表体头 行高=\"0\"/><表体行 行高=\"0\"/></表体>"
                       "</格式>")
                       .arg(widths);
}

} // namespace

// Gives each test a fresh example grid and two shortcuts: documents() builds the expected texts,
// job() runs a print and hands back its result instead of showing it.
class Print : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // This name comes back in the expected footer field 单位：, so changing it breaks the worked
        // example.
        m_login->setAccountInfo(105, QStringLiteral("演示单位"));
        // Sets the path without creating the folder. A shipped template exists only once a test
        // writes one there.
        host::setShippedTemplateFolder(m_settingsDir.path() + QStringLiteral("/shipped"));
    }
    void TearDown() override {
        // Hooks may capture local variables of a test by reference. They must go before another
        // test runs, or they would read variables that no longer exist.
        host::printTabHooks() = {};
        host::setShippedTemplateFolder({});
        setEdition(Edition::Korva);
        KorvaFixture::TearDown();
    }
    // BuildPrintHeader fills header, footer and page footer, and BuildPrintData then lays them
    // around the grid, so the calls have to come in this order. firstRow is the first grid row
    // printed as body; headings come from row 0 regardless.
    host::PrintDocuments documents(const IGrid& grid, int firstRow = 1, const QString& title = "考勤期间") {
        std::vector<host::PrintItem> header, footer;
        QString pageFooter;
        host::BuildPrintHeader(header, footer, pageFooter);
        return host::BuildPrintData(grid, firstRow, QString(), title, header, footer, pageFooter);
    }
    // Defaults to a preview of kind 1, whose template is tbmSetPeriod. The error text is dropped
    // unless the caller passes a pointer for it.
    bool job(ScriptedPrintControl& prn, short action = 0, int kind = 1, QString* error = nullptr) {
        QString e;
        const bool ok = host::PrintGridWithTemplate(prn, m_grid, kind, "考勤期间", action, e);
        if (error)
            *error = e;
        return ok;
    }
    MemoryGrid m_grid = exampleGrid();
};

TEST_F(Print, DocumentsOfTheWorkedExample) {
    const host::PrintDocuments d = documents(m_grid);
    // Each printed width is the grid's divided by 5: 1500, 1200 and 900 give 300, 240 and 180.
    // Entries of 100 then fill the list up to one more than the grid's column count, here 5 + 1 =
    // 6.
    EXPECT_EQ(d.widthList, "300,240,180,100,100,100");
    // The selection column and the column of width 0 are absent from headings and rows alike, so
    // neither the tick marks nor the word secret may appear. The page footer carries a backslash
    // followed by n as two characters, not a line break.
    const QString data = kDecl +
                         "<数据><任务><页眉/><标题>考勤期间</标题><表头><字段/><字段/></表头>"
                         "<表体><表体头><单元>期间</单元><单元>天数</单元><单元>说明</单元></表体头>"
                         "<表体行><单元>2026-01</单元><单元>28</单元><单元>a&lt;b &amp; c</单元></表体行>"
                         "<表体行><单元>2026-02</单元><单元>29</单元><单元/></表体行></表体>"
                         "<表尾><字段 名字=\"单位：\">演示单位</字段><字段 名字=\"打印：\">演示操作员</字段>"
                         "<字段 名字=\"打印日期：\">2026-03-15</字段></表尾>"
                         "<页脚>【Orvan软件】\\n第 %p 页, 共 %P 页</页脚></任务></数据>";
    EXPECT_EQ(d.data.toStdString(), data.toStdString());
    // The body repeats the width list, and its alignment list runs in step with it: codes 4, 7 and
    // 1 become 中, 右 and 左, then 中 fills the remaining three places. The footer fields leave their
    // second coordinate blank, unlike the header fields.
    const QString format =
        kDecl +
        "<格式>"
        "<打印设置 打印机=\"HP LaserJet 6L\" 打印范围=\"全部\" 打印份数=\"1\" 压缩=\"否\" "
        "多任务强制分页=\"是\"/>"
        "<纸张设置 纸张类型=\"9\" 纸张大小=\"2100,2970\" 打印方向=\"纵向\" 页边距=\"300,200,200,200\"/>"
        "<页眉 对齐方式=\"左\" 左顶点=\"0,0\" 宽=\"0\" 高=\"100\" 字体名=\"楷体_GB2312\" 字体大小=\"10\"/>"
        "<标题 对齐方式=\"中\" 左顶点=\"0,100\" 宽=\"0\" 高=\"100\" 字体名=\"宋体\" 字体大小=\"16\" "
        "粗体=\"是\" "
        "下划线=\"是\"/>"
        "<表头 字体名=\"宋体\" 字体大小=\"11\">"
        "<字段 名字=\"\" 字体名=\"宋体\" 字体大小=\"11\" 对齐方式=\"左\" 左顶点=\"0,200\" 宽=\"500\" "
        "高=\"100\"/>"
        "<字段 名字=\"\" 字体名=\"宋体\" 字体大小=\"11\" 页面居右=\"是\" 对齐方式=\"右\" 左顶点=\"1000,200\" "
        "宽=\"500\" 高=\"100\"/></表头>"
        "<表体 左顶点=\"0,250\" 宽=\"0\" 高=\"0\" 固定行数=\"0\" 列宽=\"300,240,180,100,100,100\">"
        "<表体头 对齐方式=\"中\" 边框风格=\"783\" 边框宽度=\"2\" 行高=\"0\" 字体名=\"宋体\" 字体大小=\"11\" "
        "粗体=\"是\"/>"
        "<表体行 对齐方式=\"中,右,左,中,中,中\" 边框风格=\"783\" 边框宽度=\"2\" 行高=\"0\" 字体名=\"宋体\" "
        "字体大小=\"11\"/></表体>"
        "<表尾 字体名=\"宋体\" 字体大小=\"10\">"
        "<字段 名字=\"单位：\" 字体名=\"宋体\" 字体大小=\"10\" 对齐方式=\"左\" 左顶点=\"0, \" 宽=\"500\" "
        "高=\"100\"/>"
        "<字段 名字=\"打印：\" 字体名=\"宋体\" 字体大小=\"10\" 对齐方式=\"左\" 左顶点=\"600, \" 宽=\"500\" "
        "高=\"100\"/>"
        "<字段 名字=\"打印日期：\" 字体名=\"宋体\" 字体大小=\"10\" 页面居右=\"是\" 对齐方式=\"右\" "
        "左顶点=\"1200, \" 宽=\"500\" 高=\"100\"/></表尾>"
        "<页脚 对齐方式=\"右\" 左顶点=\"0,2400\" 宽=\"0\" 高=\"100\" 字体名=\"楷体_GB2312\" 字体大小=\"10\"/>"
        "</格式>";
    EXPECT_EQ(d.format.toStdString(), format.toStdString());
}

// A column is left out when its heading contains 选择, even inside a longer text such as 是否选择, or
// when its width is 0. An empty heading alone does not exclude it.
TEST_F(Print, PrintedColumnsWidthsAndAlignments) {
    struct Case {
        const char* name;
        // Headings, widths and alignments are read by the same index, so the three lists of a case
        // need equal lengths.
        QStringList heads;
        std::vector<int> widths, aligns;
        // Both lists have one entry more than the grid has columns. With three columns of which
        // two print, 1212 and 1000 give 242.4 and 200, followed by two fillers. If no column
        // prints, the first entry stays empty, hence the leading comma; a grid without columns has
        // just that empty entry.
        QString widthList, alignList;
        int cells; // 单元 per row
    } cases[] = {
        {"selection inside a longer heading, empty heading kept",
         {"是否选择", "", "名称"},
         {900, 1212, 1000},
         {4, 7, 0},
         "242.4,200,100,100",
         "右,左,中,中",
         2},
        {"every column hidden or a selection column",
         {"选择", "a", "b"},
         {900, 0, 0},
         {4, 4, 4},
         ",100,100,100",
         ",中,中,中",
         0},
        {"alignment codes other than 4 and 7 are left",
         {"a", "b", "c", "d", "e", "f", "g"},
         {5, 5, 5, 5, 5, 5, 5},
         {0, 1, 2, 3, 5, 6, 8},
         "1,1,1,1,1,1,1,100",
         "左,左,左,左,左,左,左,中",
         7},
        {"no columns at all", {}, {}, {}, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One heading row and one data row. The data cells are never set, yet they still count as
        // printed cells.
        MemoryGrid g("g", 2, int(c.heads.size()));
        for (int i = 0; i < c.heads.size(); ++i) {
            g.setTextMatrix(0, i, c.heads[i]);
            g.setColWidth(i, c.widths[size_t(i)]);
            g.setColAlignment(i, c.aligns[size_t(i)]);
        }
        const host::PrintDocuments d = documents(g);
        EXPECT_EQ(d.widthList, c.widthList);
        EXPECT_TRUE(d.format.contains(QStringLiteral("<表体行 对齐方式=\"%1\"").arg(c.alignList)))
            << d.format.toStdString();
        // The search text stops before the closing bracket, so it counts filled and empty cells
        // alike, while closing tags do not match.
        EXPECT_EQ(d.data.count("<单元"), 2 * c.cells); // headings and the one data row
    }
}

// The first body row depends on the kind, and for kinds 5 and 10 also on the open tab: kind 5
// starts at row 11 on tab 0 but at row 1 on tab 2, and kind 10 at row 11 for index 1 but at row 1
// for index 4.
TEST_F(Print, FirstBodyRowByKindAndTab) {
    int tab = 0, index = 1;
    // Both hooks capture by reference, so the loop below changes their answers by assigning tab
    // and index.
    host::printTabHooks().dayResultTab = [&] { return tab; };
    host::printTabHooks().dayReportTabIndex = [&] { return index; };
    struct Case {
        int kind, tab, index, firstRow;
    } cases[] = {{0, 0, 1, 1}, {1, 0, 1, 1},  {4, 0, 1, 1},  {6, 0, 1, 11}, {7, 0, 1, 11},  {8, 0, 1, 1},
                 {9, 0, 1, 8}, {11, 0, 1, 1}, {5, 0, 1, 11}, {5, 2, 1, 1},  {10, 0, 1, 11}, {10, 0, 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " tab " << c.tab << " index " << c.index);
        tab = c.tab;
        index = c.index;
        EXPECT_EQ(host::FirstBodyRow(c.kind), c.firstRow);
    }
    // Fewer rows than the first body row: headings only.
    const host::PrintDocuments d = documents(exampleGrid(2), 11);
    // The grid has rows 0 to 2 and the body would begin at row 11, so the table closes right after
    // its headings.
    EXPECT_TRUE(d.data.contains("</表体头></表体>"));
    EXPECT_FALSE(d.data.contains("<表体行"));
}

TEST_F(Print, TemplateNamesByKindTabAndGrid) {
    // Kinds 5 and 10 end their template name with the tab number, so these answers produce
    // tbmdayRC3 and tbmDayDataStat4. Kind 11 takes its number from the grid's name instead, 1 to 6
    // in the cases below.
    host::printTabHooks().dayResultTab = [] { return 3; };
    host::printTabHooks().dayReportTabIndex = [] { return 4; };
    struct Case {
        int kind;
        const char* grid;
        const char* name;
    } cases[] = {
        {0, "SGrdRest", "tbmRestDayManage"},       {1, "SGrdPeriod", "tbmSetPeriod"},
        {2, "SGrdPerson", "tbmPersonSet"},         {3, "SGrdByManual", "tbmTeamManage"},
        {4, "SGrdCheckShow", "tbmDataImport"},     {5, "SGrdUnwantedCard", "tbmdayRC3"},
        {6, "SGrdMonthData", "tbmMonthCollect"},   {7, "sgrdData", "tbmMonthCollectTemp"},
        {8, "sgrdResult", "FrmQueryAbsent"},       {9, "SGrdMonthStat", "tbmMonthStat"},
        {10, "SGrdTabHoliday", "tbmDayDataStat4"}, {11, "SGrdWorkOverTime", "tbmUsualDeal1"},
        {11, "SGrdLeave", "tbmUsualDeal2"},        {11, "SGrdErrands", "tbmUsualDeal3"},
        {11, "SGrdHoliday", "tbmUsualDeal4"},      {11, "SGrdHolPeriod", "tbmUsualDeal5"},
        {11, "SGrdWOTtoRest", "tbmUsualDeal6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        EXPECT_EQ(host::PrintTemplateName(c.kind, MemoryGrid(c.grid)), c.name);
    }
}

TEST_F(Print, WithoutTemplateTheDefaultFormatIsUsedQuietly) {
    ScriptedPrintControl prn;
    ASSERT_TRUE(job(prn));
    // Asserted rather than expected, because the next check indexes the first call.
    ASSERT_EQ(prn.ops(), QStringList({"LoadPrintJob", "ShowPreview"}));
    const host::PrintDocuments d = documents(m_grid);
    // The fourth argument tells how to read the third: false for the format as text, true for the
    // path of a template file.
    EXPECT_EQ(prn.calls()[0].args, QVariantList({d.data, false, d.format, false, 0}));
    EXPECT_TRUE(m_msg.shown().empty());
    EXPECT_FALSE(QFile::exists(host::UserTemplatePath("tbmSetPeriod"))); // nothing is created
}

// Actions 0, 1 and 2 preview, print and export after the job is loaded. Another number, such as 7,
// loads the job and stops there without an error.
TEST_F(Print, ActionsCallTheControlAndOnlyExportReportsSuccess) {
    struct Case {
        short action;
        QStringList ops;
        QVariantList args;
        QStringList prompts;
    } cases[] = {
        {0, {"LoadPrintJob", "ShowPreview"}, {}, {}},
        {1, {"LoadPrintJob", "PrintJob"}, {true}, {}},
        {2, {"LoadPrintJob", "ExportJob"}, {0, "10", "255", "", ""}, {"输出成功！"}},
        {7, {"LoadPrintJob"}, {}, {}}, // starts nothing, counts as success
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        ScriptedPrintControl prn;
        m_msg.clear();
        host::PrintGrid(c.action, m_grid, prn, 1, "考勤期间");
        EXPECT_EQ(prn.ops(), c.ops);
        // Action 7 leaves just the load call, so there is no second call whose arguments could be
        // compared.
        if (prn.calls().size() == 2) {
            EXPECT_EQ(prn.calls()[1].args, c.args);
        }
        EXPECT_EQ(m_msg.prompts(), c.prompts);
    }
}

TEST_F(Print, FailuresOfTheControlAreReported) {
    struct Case {
        const char* name;
        short action;
        // Codes are answered in call order: the first goes to LoadPrintJob, the second to the
        // action. With 0 and 3006 the job loads and the export fails; with a lone 1203 the load
        // itself fails and the message gains the initialization prefix.
        std::vector<int> codes;
        QStringList prompts;
    } cases[] = {
        {"export fails: the code's text alone", 2, {0, 3006}, {"输出失败"}},
        {"preview answers a code missing from the table", 0, {0, 4242}, {"未知错误（错误代码：4242）"}},
        {"default format rejected", 0, {1203}, {"在打印初始化时发生如下错误：格式非法"}},
        {"default format rejected with an unknown code",
         1,
         {77},
         {"在打印初始化时发生如下错误：未知错误（错误代码：77）"}},
        {"user closed the file choice", 2, {0, PrintCode::Cancelled}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrintControl prn;
        for (int code : c.codes)
            prn.queueResult(code);
        m_msg.clear();
        // PrintGrid shows the failure itself. A code without a known text is shown with its
        // number, and a cancelled file choice shows nothing, since the user already knows.
        host::PrintGrid(c.action, m_grid, prn, 1, "考勤期间");
        EXPECT_EQ(m_msg.prompts(), c.prompts);
    }
}

TEST_F(Print, TemplateBranches) {
    const QString path = host::UserTemplatePath("tbmSetPeriod");
    const QString rewritten = templateText("300,240,180,100,100,100");
    struct Case {
        const char* name;
        // A call with nothing queued succeeds, so the first case needs no codes. With 1203 and 0
        // the template is refused, the fallback notice appears, the default format is accepted and
        // the preview follows. With 1203 and 1098 both are refused and no preview may start.
        std::vector<int> codes;
        bool ok;
        QStringList formats; // what each LoadPrintJob got: "file" or "default"
        QStringList prompts;
    } cases[] = {
        {"accepted", {}, true, {"file"}, {}},
        {"rejected, then the default", {1203, 0}, true, {"file", "default"}, {kFallback}},
        {"both rejected",
         {1203, 1098},
         false,
         {"file", "default"},
         {kFallback, "在打印初始化时发生如下错误：一般性格式错误"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, because the previous job has already replaced the widths in
        // the file.
        writeFile(path, templateText());
        ScriptedPrintControl prn;
        for (int code : c.codes)
            prn.queueResult(code);
        m_msg.clear();
        host::PrintGrid(0, m_grid, prn, 1, "考勤期间");
        QStringList formats;
        for (const auto& call : prn.calls()) {
            if (call.op != "LoadPrintJob")
                continue;
            // The flag tells a template path from format text, which is how the attempts are told
            // apart.
            if (call.args[3].toBool()) {
                EXPECT_EQ(call.args[2].toString(), path);
                formats << "file";
            } else {
                EXPECT_EQ(call.args[2].toString(), documents(m_grid).format);
                formats << "default";
            }
        }
        EXPECT_EQ(formats, c.formats);
        EXPECT_EQ(prn.ops().contains("ShowPreview"), c.ok);
        EXPECT_EQ(m_msg.prompts(), c.prompts);
        // The widths are written first, also when the job then falls back or fails; nothing else changes.
        EXPECT_EQ(readFile(path).toStdString(), rewritten.toStdString());
    }
}

// A template that cannot be parsed or has no 表体 stops the job before the control is called. This
// differs from a template the control refuses, where the default format is tried next.
TEST_F(Print, UnusableTemplateEndsTheJobWithTheFailure) {
    const QString path = host::UserTemplatePath("tbmSetPeriod");
    struct Case {
        const char* name;
        QString content;
        const char* says;
    } cases[] = {
        {"not XML", "<格式><表体>", "不是有效的XML文档"},
        {"no 表体", kDecl + "<格式><打印设置/></格式>", "中没有“表体”元素"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.content);
        ScriptedPrintControl prn;
        m_msg.clear();
        host::PrintGrid(0, m_grid, prn, 1, "考勤期间");
        EXPECT_TRUE(prn.calls().empty());
        ASSERT_EQ(m_msg.prompts().size(), 1);
        EXPECT_TRUE(m_msg.lastPrompt().startsWith("发生未捕获的错误：")) << m_msg.lastPrompt().toStdString();
        EXPECT_TRUE(m_msg.lastPrompt().contains(c.says)) << m_msg.lastPrompt().toStdString();
        // The failed job must leave the user's file exactly as it was, even when it is broken.
        EXPECT_EQ(readFile(path), c.content);
    }
    // A tab that cannot be read ends the job the same way.
    ScriptedPrintControl prn;
    m_msg.clear();
    // Kind 5 has to ask for the open tab, and no hook is set in this test, so the name of the
    // template cannot be found.
    host::PrintGrid(0, m_grid, prn, 5, "正常班结果");
    EXPECT_EQ(m_msg.prompts(), QStringList({"发生未捕获的错误：日结果计算窗口没有打开"}));
    EXPECT_TRUE(prn.calls().empty());
}

TEST_F(Print, ShippedTemplateIsReadButNeverWrittenAndTheUsersCopyWins) {
    const QString shipped = host::ShippedTemplatePath("tbmSetPeriod");
    writeFile(shipped, templateText());
    ScriptedPrintControl prn;
    ASSERT_TRUE(job(prn));
    // The shipped file stays as shipped; the control gets its text with the current widths.
    EXPECT_EQ(readFile(shipped), templateText());
    EXPECT_FALSE(QFile::exists(host::UserTemplatePath("tbmSetPeriod")));
    ASSERT_EQ(prn.calls().size(), 2u);
    // Because the shipped file may not change, the new widths go into the text in memory, and that
    // text is passed with the path flag off.
    EXPECT_EQ(prn.calls()[0].args[2].toString(), templateText("300,240,180,100,100,100"));
    EXPECT_FALSE(prn.calls()[0].args[3].toBool());

    const QString user = host::UserTemplatePath("tbmSetPeriod");
    // The old width 9 marks this copy as distinct from the shipped one. Being the user's own file,
    // it is updated on disk and passed by path.
    writeFile(user, templateText("9"));
    ScriptedPrintControl prn2;
    ASSERT_TRUE(job(prn2));
    EXPECT_EQ(prn2.calls()[0].args, QVariantList({documents(m_grid).data, false, user, true, 0}));
}

TEST_F(Print, TemplateThatCannotBeWrittenStillPrintsWithTheCurrentWidths) {
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    const QString path = host::UserTemplatePath("tbmSetPeriod");
    writeFile(path, templateText());
    const QString folder = QFileInfo(path).path();
    // Locks the folder, not the file: nothing can be created or replaced in it, but the template
    // can still be read.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    ScriptedPrintControl prn;
    QString error;
    const bool ok = job(prn, 0, 1, &error);
    // Restored before any check, so that a failing assertion cannot leave a locked folder behind
    // for the cleanup.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(ok) << error.toStdString();
    EXPECT_EQ(readFile(path), templateText());
    ASSERT_FALSE(prn.calls().empty());
    // The file on disk still has the old widths, so the control must get the updated text instead
    // of the path.
    EXPECT_EQ(prn.calls()[0].args[2].toString(), templateText("300,240,180,100,100,100"));
}

TEST_F(Print, SavePrintSettingsAsksAndKeepsOnlyAWholeFormat) {
    const QString path = host::UserTemplatePath("FrmQueryAbsent");
    const QString first = "<打印设置 打印份数=\"3\"/><纸张设置 纸张类型=\"9\" 打印方向=\"横向\"/>";
    const QString second = "<表体 列宽=\"1\"><表体头/><表体行/></表体>";
    writeFile(path, templateText());

    // Answering No leaves the stored template untouched.
    m_msg.queueAnswer(MsgNo);
    host::SavePrintSettings(first, second, "FrmQueryAbsent");
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown()[0].prompt, "是否保存打印设置？");
    EXPECT_EQ(m_msg.shown()[0].buttons, 36);
    EXPECT_EQ(m_msg.shown()[0].title, "考勤休假管理");
    EXPECT_EQ(readFile(path), templateText());

    // Three ways to spoil the result: a tag left open, a second part that closes the root and
    // opens another so that two roots arise, and a well-formed text that lacks 表体.
    struct Broken {
        QString first, second;
    } broken[] = {{"<打印设置", second}, {first, "</格式><格式>"}, {first, ""}};
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.first.toStdString() + b.second.toStdString());
        m_msg.clear();
        m_msg.queueAnswer(MsgYes);
        host::SavePrintSettings(b.first, b.second, "FrmQueryAbsent");
        // The first prompt is the question, the second the error. The old template must survive a
        // refused save.
        ASSERT_EQ(m_msg.prompts().size(), 2);
        EXPECT_TRUE(m_msg.lastPrompt().startsWith("无法保存模板，错误："))
            << m_msg.lastPrompt().toStdString();
        EXPECT_EQ(readFile(path), templateText());
    }

    m_msg.clear();
    m_msg.queueAnswer(MsgYes);
    host::SavePrintSettings(first, second, "FrmQueryAbsent");
    EXPECT_EQ(m_msg.prompts(), QStringList({"是否保存打印设置？"}));
    // The two parts are joined as given between the root tags, without being reformatted.
    EXPECT_EQ(readFile(path), kDecl + "<格式>" + first + second + "</格式>");

    // Both queries print with what was kept.
    ScriptedPrintControl prn;
    // Kind 8 resolves to FrmQueryAbsent, so the file just saved is the one handed to the control.
    host::PrintGrid(0, MemoryGrid("sgrdResult"), prn, 8, "加班时间汇总");
    ASSERT_FALSE(prn.calls().empty());
    EXPECT_EQ(prn.calls()[0].args[2].toString(), path);
}

TEST_F(Print, ClassicAsksUnderItsOwnTitle) {
    // The title of the question depends on the edition, which is global; TearDown sets it back to
    // Korva.
    setEdition(Edition::Classic);
    m_msg.queueAnswer(MsgNo);
    host::SavePrintSettings("<打印设置/>", "<表体/>", "tbmSetPeriod");
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown()[0].title, "打印");
}

TEST_F(Print, SettingsChangedLandsInTheTemplateOfTheListShown) {
    ScriptedPrintControl prn;
    MemoryGrid rest("SGrdWOTtoRest"), quota("SGrdHolPeriod");
    // The callback captures this pointer by reference, so reassigning it stands for the user
    // switching to another list.
    const IGrid* shown = &rest;
    // The template name is asked for each time settings change, not once on connecting. Otherwise
    // the second change would overwrite tbmUsualDeal6 instead of creating tbmUsualDeal5.
    host::ConnectPrintSettings(prn, [&] { return host::PrintTemplateName(11, *shown); });
    m_msg.queueAnswer(MsgYes);
    prn.raiseSettingsChanged("<打印设置/>", "<表体 列宽=\"7\"/>");
    EXPECT_TRUE(QFile::exists(host::UserTemplatePath("tbmUsualDeal6")));
    EXPECT_FALSE(QFile::exists(host::UserTemplatePath("tbmUsualDeal5")));
    shown = &quota;
    m_msg.queueAnswer(MsgYes);
    prn.raiseSettingsChanged("<打印设置/>", "<表体 列宽=\"8\"/>");
    EXPECT_TRUE(readFile(host::UserTemplatePath("tbmUsualDeal5")).contains("列宽=\"8\""));
    // The first list's template must still hold its own width after the second save.
    EXPECT_TRUE(readFile(host::UserTemplatePath("tbmUsualDeal6")).contains("列宽=\"7\""));
}
