/*
 * Turns a grid into the two XML texts, data and format, that the print control takes, and runs
 * preview, print or export with them. printWithTemplate picks the template by list kind, builds
 * the documents, puts the grid's column widths into the template and loads the job, falling back
 * to the built-in format. For export, a paged list is first gathered page by page into a memory
 * grid and the visible list put back as it was. Problems inside a job travel as exceptions and
 * become one message, shown after the wait note is gone. Changed settings are saved as the
 * account's own template, which is looked for before the shipped one.
 */
#include "tbmPrint.h"
#include "LibraryState.h"
#include "Messages.h"
#include "PagedQuery.h"
#include "platform/data/DbError.h"
#include "platform/services/Edition.h"
#include "platform/controls/IGrid.h"
#include "platform/controls/WaitDialog.h"
#include <QApplication>
#include "platform/services/MessageBox.h"
#include "platform/services/PrintControl.h"
#include "platform/services/Settings.h"
#include "platform/services/XmlElement.h"
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSaveFile>
#include <stdexcept>

using korva::platform::IGrid;
using korva::platform::IPrintControl;
using korva::platform::XmlElement;

namespace korva::host {

namespace {

// Put in front of each XML text built here: the data, the format, a template with new widths and
// saved settings.
const QString kDeclaration = QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\" ?>");

// A failure inside a job: ends it with "发生未捕获的错误：" and this description.
class PrintFailure : public std::runtime_error {
public:
    // The description is kept as a QString besides what(). what() holds UTF-8, while the general
    // handlers decode it with the local 8-bit code page, which could garble the Chinese text.
    explicit PrintFailure(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    QString description() const { return m_description; }

private:
    QString m_description;
};

// Empty means that the templates come from the resource folder ":/print".
QString& shippedFolder() {
    static QString folder;
    return folder;
}

// The tab is asked of the open window through a hook. Without one the exception ends the job with
// a message, as a guessed tab would choose the wrong template and first row.
int dayResultTab() {
    if (!printTabHooks().dayResultTab)
        throw PrintFailure(QStringLiteral("日结果计算窗口没有打开"));
    return printTabHooks().dayResultTab();
}

int dayReportTabIndex() {
    if (!printTabHooks().dayReportTabIndex)
        throw PrintFailure(QStringLiteral("考勤日报窗口没有打开"));
    return printTabHooks().dayReportTabIndex();
}

// ColWidth / 5 as a plain decimal: 1500 gives "300", 1212 gives "242.4".
QString widthText(int colWidth) {
    // A fifth of a whole number has at most one decimal place, so the single digit loses nothing.
    return colWidth % 5 == 0 ? QString::number(colWidth / 5) : QString::number(colWidth / 5.0, 'f', 1);
}

// Codes other than 7 and 4 print left-aligned.
QString alignmentWord(int colAlignment) {
    if (colAlignment == 7)
        return QStringLiteral("右");
    if (colAlignment == 4)
        return QStringLiteral("中");
    return QStringLiteral("左");
}

XmlElement box(const QString& name, const QString& align, const QString& topLeft, const QString& font,
               const QString& size) {
    XmlElement e(name);
    e.set(QStringLiteral("对齐方式"), align)
        .set(QStringLiteral("左顶点"), topLeft)
        .set(QStringLiteral("宽"), QStringLiteral("0"))
        .set(QStringLiteral("高"), QStringLiteral("100"))
        .set(QStringLiteral("字体名"), font)
        .set(QStringLiteral("字体大小"), size);
    return e;
}

// The header and footer items as data (名字 only when given) and as format.
void appendItems(XmlElement& data, XmlElement& format, const std::vector<PrintItem>& items,
                 const QString& size, int step, bool footer) {
    // Items stand step apart and the last one goes to the right edge. A footer of three with step
    // 600 gets "0, ", "600, " and "1200, "; a header of two with step 1000 gets "0,200" and
    // "1000,200". A single item is also the last and so stands right.
    for (size_t i = 0; i < items.size(); ++i) {
        XmlElement d(QStringLiteral("字段"), items[i].text);
        if (!items[i].name.isEmpty())
            d.set(QStringLiteral("名字"), items[i].name);
        data.append(std::move(d));

        const bool last = i + 1 == items.size();
        XmlElement f(QStringLiteral("字段"));
        // The format entry carries the name even when it is empty, whereas the data entry leaves
        // it out, so both sides keep the same number of fields in the same order.
        f.set(QStringLiteral("名字"), items[i].name)
            .set(QStringLiteral("字体名"), QStringLiteral("宋体"))
            .set(QStringLiteral("字体大小"), size);
        if (last)
            f.set(QStringLiteral("页面居右"), QStringLiteral("是"));
        // The footer positions carry no second number: "0, ", "600, ".
        const QString x = QString::number(int(i) * step);
        f.set(QStringLiteral("对齐方式"), last ? QStringLiteral("右") : QStringLiteral("左"))
            .set(QStringLiteral("左顶点"), footer ? x + QStringLiteral(", ") : x + QStringLiteral(",200"))
            .set(QStringLiteral("宽"), QStringLiteral("500"))
            .set(QStringLiteral("高"), QStringLiteral("100"));
        format.append(std::move(f));
    }
}

// Result code as text; a code the table does not know is still reported.
QString codeText(int code) {
    const QString text = GetPrintErrorText(code);
    return text.isEmpty() ? QStringLiteral("未知错误（错误代码：%1）").arg(code) : text;
}

// The template's text with the width list in the 列宽 of its first 表体 (and the key columns).
QString templateWithWidths(const QString& path, const QString& widthList, int keyColumns) {
    // Works on the text in memory and leaves the file alone; whether the result is written back is
    // the caller's choice. An unreadable file, bad XML or a missing 表体 ends the job.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw PrintFailure(QStringLiteral("无法读取模板文件 %1：%2").arg(path, f.errorString()));
    QString error;
    auto root = XmlElement::parse(f.readAll(), &error);
    if (!root)
        throw PrintFailure(QStringLiteral("模板文件 %1 不是有效的XML文档：%2").arg(path, error));
    XmlElement* body = root->findFirst(QStringLiteral("表体"));
    if (!body)
        throw PrintFailure(QStringLiteral("模板文件 %1 中没有“表体”元素").arg(path));
    body->set(QStringLiteral("列宽"), widthList);
    // Without key columns the template's own 重复列数 is left as it stands.
    if (keyColumns > 0)
        body->set(QStringLiteral("重复列数"), QString::number(keyColumns));
    return kDeclaration + root->toString();
}

int& waitDelayMs() {
    static int ms = 500;
    return ms;
}

// The wait note of a print or export job: shown once a step of it (reading the list's pages,
// writing or printing the pages) has run for the wait delay, with the step and how far it got;
// gone before the job's message. Steps start at done 0.
class JobWait {
public:
    // The note stands over the window active when the job starts: once a file or printer dialog
    // has closed, no window may be active yet.
    explicit JobWait(IPrintControl& prn) : m_prn(prn), m_owner(QApplication::activeWindow()) {
        // The control now holds a callback into this object, which is why JobWait cannot be copied
        // and why the destructor has to take the callback out again.
        m_prn.setProgress([this](const QString& step, double done) { report(step, done); });
    }
    ~JobWait() { m_prn.setProgress({}); }
    JobWait(const JobWait&) = delete;
    JobWait& operator=(const JobWait&) = delete;

    // Called at the start of a step with done 0 and then as it advances. With a delay of 500, a
    // report 300 ms into a step returns at once and one at 600 ms opens the note. Once open, the
    // note stays through later steps until finish().
    void report(const QString& step, double done) {
        const bool starts = done <= 0;
        if (starts)
            m_step.start();
        if (!m_note) {
            // A step that is already done opens no note, nor does a report that arrives before any
            // step has started the clock.
            if (done >= 1 || !m_step.isValid() || m_step.elapsed() < waitDelayMs())
                return;
            m_note = std::make_unique<platform::WaitDialog>(m_owner ? m_owner.data() : QApplication::activeWindow(),
                                                            QStringLiteral("   正在处理，请等待..."));
        } else if (starts) {
            // A dialog (the file or printer choice) may have closed since: its place is painted again.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        } else if (done < 1 && m_shown.isValid() && m_shown.elapsed() < 100) {
            // At most about ten repaints a second; the start and the end of a step are let through
            // whatever the time.
            return;
        }
        m_shown.start();
        m_note->setProgress(step, done);
    }
    // The note goes before the job's message.
    void finish() { m_note.reset(); }

private:
    IPrintControl& m_prn;
    // Guarded pointer: if the window is destroyed during the job it reads as null, and the window
    // active at that moment is used instead.
    QPointer<QWidget> m_owner;
    // m_step runs from the start of the current step, m_shown from the last time the note was
    // painted.
    QElapsedTimer m_step, m_shown;
    std::unique_ptr<platform::WaitDialog> m_note;
};

// Replaces a file whole or not at all.
bool writeWhole(const QString& path, const QString& text, QString* error) {
    // QSaveFile writes to a temporary file and puts it in the place of the old one at commit(), so
    // a failure before that leaves the old file untouched.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = f.errorString();
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    // A short write counts as a failure, and commit() is then not reached.
    if (f.write(bytes) != bytes.size() || !f.commit()) {
        *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    return true;
}

} // namespace

PrintTabHooks& printTabHooks() {
    static PrintTabHooks hooks;
    return hooks;
}

// Throws when nobody is logged in. PrintFailure is local to this source, so a caller elsewhere can
// catch it as std::runtime_error.
void BuildPrintHeader(std::vector<PrintItem>& header, std::vector<PrintItem>& footer, QString& pageFooter) {
    const platform::clsLogin* login = state().login;
    if (!login)
        throw PrintFailure(QStringLiteral("没有登录"));
    // Two blank items still produce two fields in the data and two positions in the format.
    header = {PrintItem{}, PrintItem{}};
    footer = {{QStringLiteral("单位："), login->AccountInfo(105)},
              {QStringLiteral("打印："), login->UserName()},
              {QStringLiteral("打印日期："), login->LoginDate().toString(QStringLiteral("yyyy-MM-dd"))}};
    // "\n" stays two characters; the print control breaks the line there.
    pageFooter = QStringLiteral("【Orvan软件】\\n第 %p 页, 共 %P 页");
}

// Builds data and format side by side from the same column list, so headings, cells, widths and
// alignments agree. A reference returned by append is used up before its parent gets another
// child; keep that order when adding elements, so that nothing depends on children staying where
// they are.
PrintDocuments BuildPrintData(const IGrid& grid, int firstBodyRow, const QString& pageHeader,
                              const QString& title, const std::vector<PrintItem>& header,
                              const std::vector<PrintItem>& footer, const QString& pageFooter) {
    const int cols = grid.Cols();
    std::vector<int> printed;
    QStringList widths, aligns;
    int keyColumns = 0;
    for (int c = 0; c < cols; ++c) {
        // Left out are columns whose heading contains "选择" and those of width 0. The other loops
        // go through printed and not through the grid's columns.
        if (grid.TextMatrix(0, c).contains(QStringLiteral("选择")) || grid.ColWidth(c) == 0)
            continue;
        printed.push_back(c);
        // Key columns are the fixed columns that are really printed: with three fixed columns, one
        // of them hidden, the count is 2.
        if (c < grid.FixedCols())
            ++keyColumns;
        widths << widthText(grid.ColWidth(c));
        aligns << alignmentWord(grid.ColAlignment(c));
    }
    if (printed.empty()) {
        // With nothing to print, one empty entry leads the list: three hidden columns give
        // ",100,100,100". A grid without columns gives an empty list, and the template's widths
        // are then left alone.
        widths << QString();
        aligns << QString();
    }
    // One entry more than the grid has columns.
    while (widths.size() < cols + 1) {
        // Five columns of which three are printed give three real widths followed by three of
        // "100".
        widths << QStringLiteral("100");
        aligns << QStringLiteral("中");
    }

    XmlElement data(QStringLiteral("数据"));
    XmlElement& task = data.append(XmlElement(QStringLiteral("任务")));
    XmlElement format(QStringLiteral("格式"));
    format.append(XmlElement(QStringLiteral("打印设置")))
        .set(QStringLiteral("打印机"), QStringLiteral("HP LaserJet 6L"))
        .set(QStringLiteral("打印范围"), QStringLiteral("全部"))
        .set(QStringLiteral("打印份数"), QStringLiteral("1"))
        .set(QStringLiteral("压缩"), QStringLiteral("否"))
        .set(QStringLiteral("多任务强制分页"), QStringLiteral("是"));
    format.append(XmlElement(QStringLiteral("纸张设置")))
        .set(QStringLiteral("纸张类型"), QStringLiteral("9"))
        .set(QStringLiteral("纸张大小"), QStringLiteral("2100,2970"))
        .set(QStringLiteral("打印方向"), QStringLiteral("纵向"))
        .set(QStringLiteral("页边距"), QStringLiteral("300,200,200,200"));

    task.append(XmlElement(QStringLiteral("页眉"), pageHeader));
    format.append(box(QStringLiteral("页眉"), QStringLiteral("左"), QStringLiteral("0,0"),
                      QStringLiteral("楷体_GB2312"), QStringLiteral("10")));

    task.append(XmlElement(QStringLiteral("标题"), title));
    format
        .append(box(QStringLiteral("标题"), QStringLiteral("中"), QStringLiteral("0,100"),
                    QStringLiteral("宋体"), QStringLiteral("16")))
        .set(QStringLiteral("粗体"), QStringLiteral("是"))
        .set(QStringLiteral("下划线"), QStringLiteral("是"));

    XmlElement& dataHeader = task.append(XmlElement(QStringLiteral("表头")));
    XmlElement& formatHeader = format.append(XmlElement(QStringLiteral("表头")));
    formatHeader.set(QStringLiteral("字体名"), QStringLiteral("宋体"))
        .set(QStringLiteral("字体大小"), QStringLiteral("11"));
    appendItems(dataHeader, formatHeader, header, QStringLiteral("11"), 1000, false);

    XmlElement& dataBody = task.append(XmlElement(QStringLiteral("表体")));
    XmlElement& headings = dataBody.append(XmlElement(QStringLiteral("表体头")));
    for (int c : printed)
        headings.append(XmlElement(QStringLiteral("单元"), grid.TextMatrix(0, c)));
    // Headings come from row 0 alone. Rows from 1 up to firstBodyRow are not printed, so a wrong
    // first row loses data or prints descriptor rows.
    for (int r = firstBodyRow; r < grid.Rows(); ++r) {
        if (grid.RowHeight(r) == 0)
            continue; // a hidden row (a column descriptor) is no data
        XmlElement& row = dataBody.append(XmlElement(QStringLiteral("表体行")));
        for (int c : printed)
            row.append(XmlElement(QStringLiteral("单元"), grid.TextMatrix(r, c)));
    }
    XmlElement& formatBody = format.append(XmlElement(QStringLiteral("表体")));
    formatBody.set(QStringLiteral("左顶点"), QStringLiteral("0,250"))
        .set(QStringLiteral("宽"), QStringLiteral("0"))
        .set(QStringLiteral("高"), QStringLiteral("0"))
        .set(QStringLiteral("固定行数"), QStringLiteral("0"))
        .set(QStringLiteral("列宽"), widths.join(QLatin1Char(',')));
    if (keyColumns > 0)
        formatBody.set(QStringLiteral("重复列数"), QString::number(keyColumns));
    formatBody.append(XmlElement(QStringLiteral("表体头")))
        .set(QStringLiteral("对齐方式"), QStringLiteral("中"))
        .set(QStringLiteral("边框风格"), QStringLiteral("783"))
        .set(QStringLiteral("边框宽度"), QStringLiteral("2"))
        .set(QStringLiteral("行高"), QStringLiteral("0"))
        .set(QStringLiteral("字体名"), QStringLiteral("宋体"))
        .set(QStringLiteral("字体大小"), QStringLiteral("11"))
        .set(QStringLiteral("粗体"), QStringLiteral("是"));
    formatBody.append(XmlElement(QStringLiteral("表体行")))
        .set(QStringLiteral("对齐方式"), aligns.join(QLatin1Char(',')))
        .set(QStringLiteral("边框风格"), QStringLiteral("783"))
        .set(QStringLiteral("边框宽度"), QStringLiteral("2"))
        .set(QStringLiteral("行高"), QStringLiteral("0"))
        .set(QStringLiteral("字体名"), QStringLiteral("宋体"))
        .set(QStringLiteral("字体大小"), QStringLiteral("11"));

    XmlElement& dataFooter = task.append(XmlElement(QStringLiteral("表尾")));
    XmlElement& formatFooter = format.append(XmlElement(QStringLiteral("表尾")));
    formatFooter.set(QStringLiteral("字体名"), QStringLiteral("宋体"))
        .set(QStringLiteral("字体大小"), QStringLiteral("10"));
    appendItems(dataFooter, formatFooter, footer, QStringLiteral("10"), 600, true);

    task.append(XmlElement(QStringLiteral("页脚"), pageFooter));
    format.append(box(QStringLiteral("页脚"), QStringLiteral("右"), QStringLiteral("0,2400"),
                      QStringLiteral("楷体_GB2312"), QStringLiteral("10")));

    // The width list and the key column count are returned besides the XML because
    // templateWithWidths puts them into a template file.
    return {kDeclaration + data.toString(), kDeclaration + format.toString(), widths.join(QLatin1Char(',')),
            keyColumns};
}

// Gives the grid row where the data starts. For kinds 5 and 10 it depends on the open tab, but on
// different ones: tab 0 for kind 5 and tab 1 for kind 10 start at row 11. Both throw when their
// window has set no hook.
int FirstBodyRow(int kind) {
    switch (kind) {
    case 6:
    case 7:
        return 11;
    case 9:
        return 8;
    case 5:
        return dayResultTab() == 0 ? 11 : 1;
    case 10:
        return dayReportTabIndex() == 1 ? 11 : 1;
    default:
        return 1;
    }
}

// The name must match exactly, letter case included; 0 means that the grid is none of these lists.
int UsualDealListNumber(const QString& gridName) {
    // The rest list prints with template 6 and the quota list with 5, in both editions.
    static const std::pair<const char*, int> lists[] = {{"SGrdWorkOverTime", 1}, {"SGrdLeave", 2},
                                                        {"SGrdErrands", 3},      {"SGrdHoliday", 4},
                                                        {"SGrdHolPeriod", 5},    {"SGrdWOTtoRest", 6}};
    for (const auto& [name, number] : lists)
        if (gridName == QLatin1String(name))
            return number;
    return 0;
}

// Kinds 5, 10 and 11 add a number: kind 5 on tab 2 gives "tbmdayRC2", and kind 11 with the grid
// SGrdLeave gives "tbmUsualDeal2". An unknown kind or list throws, which ends the job before
// anything is loaded.
QString PrintTemplateName(int kind, const IGrid& grid) {
    switch (kind) {
    case 0:
        return QStringLiteral("tbmRestDayManage");
    case 1:
        return QStringLiteral("tbmSetPeriod");
    case 2:
        return QStringLiteral("tbmPersonSet");
    case 3:
        return QStringLiteral("tbmTeamManage");
    case 4:
        return QStringLiteral("tbmDataImport");
    case 5:
        return QStringLiteral("tbmdayRC") + QString::number(dayResultTab());
    case 6:
        return QStringLiteral("tbmMonthCollect");
    case 7:
        return QStringLiteral("tbmMonthCollectTemp");
    case 8:
        return QStringLiteral("FrmQueryAbsent");
    case 9:
        return QStringLiteral("tbmMonthStat");
    case 10:
        return QStringLiteral("tbmDayDataStat") + QString::number(dayReportTabIndex());
    case 11: {
        const int list = UsualDealListNumber(grid.Name());
        if (list == 0)
            throw PrintFailure(QStringLiteral("表格 %1 不是日常业务的列表").arg(grid.Name()));
        return QStringLiteral("tbmUsualDeal") + QString::number(list);
    }
    default:
        throw PrintFailure(QStringLiteral("无效的打印列表类型 %1").arg(kind));
    }
}

// Each account has its own copy; without a login the account id is empty.
QString UserTemplatePath(const QString& templateName) {
    const QString account = state().login ? state().login->AccountId() : QString();
    return platform::Settings::dataFolder(account) + QLatin1Char('/') + templateName + QStringLiteral(".xml");
}

QString ShippedTemplatePath(const QString& templateName) {
    const QString folder = shippedFolder().isEmpty() ? QStringLiteral(":/print") : shippedFolder();
    return folder + QLatin1Char('/') + templateName + QStringLiteral(".xml");
}

void setShippedTemplateFolder(const QString& folder) {
    shippedFolder() = folder;
}

// An unknown code gives an empty text, which codeText turns into a message with the number in it.
QString GetPrintErrorText(int code) {
    static const QHash<int, QString> texts = {
        {1, QStringLiteral("数据或者格式没有初始化")},
        {2, QStringLiteral("系统没有安装打印机")},
        {3, QStringLiteral("取系统缺省打印机时发生异常")},
        {1001, QStringLiteral("一般性初始化错误")},
        {1002, QStringLiteral("XML文档错误")},
        {1003, QStringLiteral("非法ID参数")},
        {1097, QStringLiteral("一般性数据错误")},
        {1098, QStringLiteral("一般性格式错误")},
        {1099, QStringLiteral("一般性错误")},
        {1101, QStringLiteral("没有数据")},
        {3013, QStringLiteral("没有数据")},
        {1102, QStringLiteral("数据为空")},
        {1103, QStringLiteral("非法数据")},
        {1104, QStringLiteral("读取数据文件时发生错误")},
        {1105, QStringLiteral("读取数据串时发生错误")},
        {1201, QStringLiteral("没有格式")},
        {1202, QStringLiteral("格式为空")},
        {1203, QStringLiteral("格式非法")},
        {1204, QStringLiteral("读取格式文件时发生错误")},
        {1205, QStringLiteral("读取格式串时发生错误")},
        {1206, QStringLiteral("需要纸张尺寸")},
        {1301, QStringLiteral("没有模板编号")},
        {2001, QStringLiteral("没有足够的格式信息")},
        {3000, QStringLiteral("未知异常")},
        {3001, QStringLiteral("字段类型和大小未提供")},
        {3002, QStringLiteral("没有提供数据表格")},
        {3003, QStringLiteral("没有找到系统格式数据库")},
        {3004, QStringLiteral("数据表没有表头，无法确定字段名")},
        {3005, QStringLiteral("数据表格列数少于指定的字段类型数目")},
        {3006, QStringLiteral("输出失败")},
        {3007, QStringLiteral("创建临时表失败")},
        {3008, QStringLiteral("删除临时表失败")},
        {3009, QStringLiteral("数据库没有连接")},
        {3010, QStringLiteral("无法打开注册表")},
        {3011, QStringLiteral("临时表尚未创建")},
        {3012, QStringLiteral("没有ISAM项目")},
        {3014, QStringLiteral("JobId溢出")},
        {3015, QStringLiteral("向临时表插入数据失败")},
        {10101, QStringLiteral("无法识别的纸张类型或者所选打印机不支持")},
        {10102, QStringLiteral("无效的打印机名")},
        {10201, QStringLiteral("页边距过小")},
        {10301, QStringLiteral("设置的行高过大")},
        {10401, QStringLiteral("列索引溢出")},
    };
    return texts.value(code);
}

void setPrintWaitDelay(int ms) {
    // A negative delay becomes 0, and with 0 the note opens at the first report of a step.
    waitDelayMs() = std::max(0, ms);
}

namespace {

// rowsNote, when given, is the page header: the top line of every sheet.
bool printWithTemplate(IPrintControl& prn, const IGrid& grid, int kind, const QString& title, short action,
                       QString& errorText, const QString& rowsNote = QString()) {
    // False with an empty errorText means that the user cancelled; callers rely on this to stay
    // silent. Failures leave a text here.
    errorText.clear();
    try {
        // Asked first, so a wrong kind or a closed window ends the job before the grid is read.
        const QString name = PrintTemplateName(kind, grid);
        std::vector<PrintItem> header, footer;
        QString pageFooter;
        BuildPrintHeader(header, footer, pageFooter);
        const PrintDocuments docs =
            BuildPrintData(grid, FirstBodyRow(kind), rowsNote, title, header, footer, pageFooter);

        // The account's own template wins over the shipped one. With neither, templatePath is
        // empty and the format built from the grid is used.
        QString templatePath = UserTemplatePath(name);
        bool userCopy = true;
        if (!QFileInfo::exists(templatePath)) {
            userCopy = false;
            templatePath = ShippedTemplatePath(name);
            if (!QFileInfo::exists(templatePath))
                templatePath.clear();
        }
        QString format = templatePath;
        bool formatIsFile = true;
        if (!templatePath.isEmpty() && !docs.widthList.trimmed().isEmpty()) {
            // The template keeps the widths of the grid last printed with it. A shipped default is
            // not rewritten, and a failed write does not stop the job: the control then gets the text.
            const QString text = templateWithWidths(templatePath, docs.widthList, docs.keyColumns);
            QString error;
            // For a shipped template the write is not even tried. After a successful write format
            // is still the path and formatIsFile true, so the control reads the file just
            // rewritten.
            if (!userCopy || !writeWhole(templatePath, text, &error)) {
                if (userCopy)
                    qWarning("print template %s not rewritten: %s", qPrintable(templatePath),
                             qPrintable(error));
                format = text;
                formatIsFile = false;
            }
        }

        int result;
        if (!templatePath.isEmpty()) {
            result = prn.LoadPrintJob(docs.data, false, format, formatIsFile, 0);
            // A template the control refuses does not end the job: the user is told, and the same
            // data is loaded once more with the built-in format. Only if that fails too is an
            // error returned.
            if (result != platform::PrintCode::Ok) {
                ShowInfo(QStringLiteral("调用模板打印失败，将调用缺省设置。"));
                result = prn.LoadPrintJob(docs.data, false, docs.format, false, 0);
            }
        } else {
            result = prn.LoadPrintJob(docs.data, false, docs.format, false, 0);
        }
        if (result != platform::PrintCode::Ok) {
            errorText = QStringLiteral("在打印初始化时发生如下错误：") + codeText(result);
            return false;
        }

        switch (action) {
        case PrintPreview:
            result = prn.ShowPreview();
            break;
        case PrintPrint:
            result = prn.PrintJob(true);
            break;
        case PrintExport:
            result = prn.ExportJob(0, QStringLiteral("10"), QStringLiteral("255"), QString(), QString());
            break;
        default:
            // Any other action just loads the job and counts as done.
            result = platform::PrintCode::Ok;
            break;
        }
        if (result == platform::PrintCode::Cancelled)
            return false; // the user stopped it: nothing to report
        if (result != platform::PrintCode::Ok) {
            errorText = codeText(result);
            return false;
        }
        return true;
    } catch (const PrintFailure& e) {
        // This handler has to stand before the one for std::exception, which would catch
        // PrintFailure as well and read its text through the local code page.
        errorText = QStringLiteral("发生未捕获的错误：") + e.description();
    } catch (const platform::DbError& e) {
        errorText = QStringLiteral("发生未捕获的错误：") + e.message();
    } catch (const std::exception& e) {
        errorText = QStringLiteral("发生未捕获的错误：") + QString::fromLocal8Bit(e.what());
    }
    return false;
}

// One job under a wait note (the caller's when it has one).
void printGrid(short action, const IGrid& grid, IPrintControl& prn, int kind, const QString& title,
               JobWait& wait, const QString& rowsNote = QString()) {
    QString errorText;
    const bool ok = printWithTemplate(prn, grid, kind, title, action, errorText, rowsNote);
    // The note is closed before a message box opens, so it does not stand over it. Success is
    // announced for export alone; a cancelled job shows nothing.
    wait.finish();
    if (!ok && !errorText.trimmed().isEmpty())
        ShowInfo(errorText);
    else if (ok && action == PrintExport)
        ShowInfo(QStringLiteral("输出成功！"));
}

} // namespace

bool PrintGridWithTemplate(IPrintControl& prn, const IGrid& grid, int kind, const QString& title,
                           short action, QString& errorText) {
    // Unlike PrintGrid it shows no closing message: the caller gets errorText and decides.
    JobWait wait(prn);
    return printWithTemplate(prn, grid, kind, title, action, errorText);
}

void PrintGrid(short action, const IGrid& grid, IPrintControl& prn, int kind, const QString& title,
               const QString& rowsNote) {
    JobWait wait(prn);
    printGrid(action, grid, prn, kind, title, wait, rowsNote);
}

namespace {

// The rows of every page of a paged list gathered into a grid without a window, headings and
// column layout as the list has them.
std::unique_ptr<platform::MemoryGrid> gatherWholeList(IGrid& grid, PagedQuery& pages,
                                                      const std::function<void(int)>& showPage, int firstRow,
                                                      JobWait& wait) {
    // Page, page size and row count are noted before anything changes, because the loop below
    // moves the visible list through its pages.
    const int shownPage = pages.currentPage();
    const int pageSize = pages.pageSize();
    const int total = pages.recordCount();
    // The paint of the page shown (its selected rows) comes back with it.
    std::vector<std::vector<QColor>> paint;
    // Colours are noted from the first data row on and looked up later by r - firstRow; the
    // heading rows are not touched.
    for (int r = firstRow; r < grid.Rows(); ++r) {
        paint.emplace_back();
        for (int c = 0; c < grid.Cols(); ++c)
            paint.back().push_back(grid.CellBackColor(r, c));
    }
    auto all = std::make_unique<platform::MemoryGrid>(grid.Name(), firstRow, grid.Cols(), grid.FixedRows(),
                                                      grid.FixedCols());
    const auto restore = [&] {
        // The order matters: the page size first, since page numbers depend on it, then the page,
        // then the colours on the rows it has filled.
        pages.setPageSize(pageSize, std::max(pageSize, MaxPageSize)); // a list shown whole stays whole
        showPage(shownPage);
        // If the page came back with another number of rows, the noted colours no longer belong to
        // them and are dropped.
        if (grid.Rows() - firstRow != int(paint.size()))
            return;
        grid.setRedraw(false);
        for (int r = firstRow; r < grid.Rows(); ++r)
            for (int c = 0; c < grid.Cols(); ++c)
                if (grid.CellBackColor(r, c) != paint[size_t(r - firstRow)][size_t(c)])
                    grid.setCellBackColor(r, c, paint[size_t(r - firstRow)][size_t(c)]);
        grid.setRedraw(true);
    };
    try {
        // Room for the full record count is made at once; the surplus is cut off at the end.
        all->setRows(firstRow + total);
        int next = firstRow;
        pages.setPageSize(MaxPageSize); // as few reads as can be
        // Read back after the change and not assumed, because the row count of each page below is
        // worked out from it.
        const int size = pages.pageSize();
        const int count = pages.pageCount();
        for (int p = 1; p <= count; ++p) {
            // Progress is what has been read before this page: page 1 reports 0, which starts the
            // step for the wait note, and page 3 of 4 reports 0.5.
            wait.report(QStringLiteral("读取第 %1 页，共 %2 页").arg(p).arg(count), double(p - 1) / count);
            showPage(p);
            if (p == 1) {
                // Column layout and heading rows are copied once, after the first page has been
                // shown, so they match the rows that follow.
                for (int c = 0; c < grid.Cols(); ++c) {
                    all->setColWidth(c, grid.ColWidth(c));
                    all->setColAlignment(c, grid.ColAlignment(c));
                }
                for (int r = 0; r < firstRow && r < grid.Rows(); ++r) {
                    // Heights go along so that a hidden heading row is hidden in the copy as well.
                    all->setRowHeight(r, grid.RowHeight(r));
                    for (int c = 0; c < grid.Cols(); ++c)
                        all->setTextMatrix(r, c, grid.TextMatrix(r, c));
                }
            }
            // The number of records this page should hold: with 2500 records and a size of 1000,
            // page 3 has 2500 - 2000 = 500. Grid rows beyond that are not copied, which also keeps
            // next within the rows made above.
            int left = std::min(size, total - (p - 1) * size);
            for (int r = firstRow; r < grid.Rows() && left > 0; ++r) {
                // A hidden row is neither copied nor counted as a record.
                if (grid.RowHeight(r) == 0)
                    continue;
                for (int c = 0; c < grid.Cols(); ++c)
                    all->setTextMatrix(next, c, grid.TextMatrix(r, c));
                ++next;
                --left;
            }
        }
        // Cuts the copy to the rows really filled, so fewer rows than recordCount() announced
        // leave no blank lines at the end.
        all->setRows(next);
    } catch (...) {
        // The clerk's list is put back on failure too, before the exception goes on to
        // ExportWholeList and its message.
        restore();
        throw;
    }
    restore();
    return all;
}

} // namespace

void ExportWholeList(IGrid& grid, PagedQuery& pages, const std::function<void(int)>& showPage,
                     IPrintControl& prn, int kind, const QString& title) {
    JobWait wait(prn);
    // Without a query or with a single page the grid already holds everything and is exported
    // directly.
    if (!pages.hasQuery() || pages.pageCount() <= 1) {
        printGrid(PrintExport, grid, prn, kind, title, wait);
        return;
    }
    std::unique_ptr<platform::MemoryGrid> all;
    try {
        // Override cursors stack up, so this one is taken off once on the good path and once in
        // the handler.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        all = gatherWholeList(grid, pages, showPage, FirstBodyRow(kind), wait);
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        wait.finish();
        // One handler serves the three kinds of failure, so the cursor and the note are dealt with
        // in one place; the cast finds the type with the better text.
        const auto* failure = dynamic_cast<const PrintFailure*>(&e);
        const auto* db = dynamic_cast<const platform::DbError*>(&e);
        ShowInfo(QStringLiteral("发生未捕获的错误：") +
                 (failure ? failure->description() : db ? db->message() : QString::fromLocal8Bit(e.what())));
        return;
    }
    // The same wait goes on into the export, so a note already open stays up with its next step.
    printGrid(PrintExport, *all, prn, kind, title, wait);
}

QString PageRowsNote(const PagedQuery& pages) {
    return pages.hasQuery() ? PageRowsNote(pages.recordCount(), pages.pageSize(), pages.currentPage())
                            : QString();
}

// Gives the range of rows on the page, or nothing when one page holds the whole list. With 95
// rows, 20 to a page, page 5 gives "第81-95行，共95行"; with 41 rows, page 3 has one row and gives
// "第41行，共41行".
QString PageRowsNote(int total, int pageSize, int page) {
    const int pages = CountPages(total, pageSize);
    if (pages <= 1)
        return QString();
    pageSize = std::max(1, pageSize);
    // There are at least two pages at this point, so the bounds are in order; a page number
    // outside them is moved to the nearest one.
    page = std::clamp(page, 1, pages);
    const int first = (page - 1) * pageSize + 1;
    const int last = std::min(total, page * pageSize);
    if (first == last)
        return QStringLiteral("第%1行，共%2行").arg(first).arg(total);
    return QStringLiteral("第%1-%2行，共%3行").arg(first).arg(last).arg(total);
}

void PrintPagedList(short action, IGrid& grid, PagedQuery& pages, const std::function<void(int)>& showPage,
                    IPrintControl& prn, int kind, const QString& title) {
    // Export covers every page of the list. Preview and print take the page on the screen, with
    // the note on its rows as page header so that the sheet is not taken for the whole list.
    if (action == PrintExport) {
        ExportWholeList(grid, pages, showPage, prn, kind, title);
        return;
    }
    PrintGrid(action, grid, prn, kind, title, PageRowsNote(pages));
}

void SavePrintSettings(const QString& first, const QString& second, const QString& templateName) {
    const QString title = platform::isClassic() ? QStringLiteral("打印") : AppTitle();
    if (ShowMsg(QStringLiteral("是否保存打印设置？"), 36, title) == platform::MsgNo)
        return;
    // The two parts are joined as text under one root, so broken XML in either shows up in the
    // parse below.
    const QString text = kDeclaration + QStringLiteral("<格式>") + first + second + QStringLiteral("</格式>");
    // Only a whole, readable format replaces what is there.
    QString error;
    auto root = XmlElement::parse(text, &error);
    if (root && !root->findFirst(QStringLiteral("表体")))
        error = QStringLiteral("格式中没有“表体”元素");
    // The file is written only while error is still empty, that is after the text parsed and its
    // 表体 was found. It goes to the account's own path, where the next job with this template looks
    // first.
    if (error.isEmpty() && !writeWhole(UserTemplatePath(templateName), text, &error)) {
        if (error.isEmpty())
            error = QStringLiteral("写入文件失败");
    }
    if (!error.isEmpty())
        ShowInfo(QStringLiteral("无法保存模板，错误：") + error);
}

QMetaObject::Connection ConnectPrintSettings(IPrintControl& prn, std::function<QString()> templateName) {
    // The control is also the context object, so the connection ends with it. The name is asked
    // for when the settings change and not now, so it can follow a tab switched in between. A
    // second call adds a second connection, and the clerk would be asked twice; the returned
    // handle can undo one.
    return QObject::connect(
        &prn, &IPrintControl::SettingsChanged, &prn,
        [templateName = std::move(templateName)](const QString& first, const QString& second) {
            SavePrintSettings(first, second, templateName());
        });
}

} // namespace korva::host
