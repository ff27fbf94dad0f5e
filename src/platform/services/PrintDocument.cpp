/*
 * Turns a pair of XML trees, data and format, into painted pages. Reading fills the tasks, boxes,
 * styles and page layout first, and the counting and painting methods work from that state without
 * changing it. Both go through the same pagination, which measures text on the actual device, so a
 * page count holds only for a device of the same resolution and paint area. Format lengths stay in
 * tenths of a millimetre until multiplied by k, the device pixels per tenth. Column widths and row
 * heights are kept at full size beside a separate scale, which pagination applies to heights and
 * painting applies through the painter's transform.
 */
#include "platform/services/PrintDocument.h"
#include "platform/services/PrintControl.h"
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <cmath>

namespace korva::platform {

namespace {

const QString kYes = QStringLiteral("是");

// Text that does not parse, the empty string of a missing attribute included, gives the caller's
// default. A written 0 parses, so it does replace the default.
double number(const QString& text, double def) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : def;
}

// "x,y"; the footer items are written "0, " with no second number.
void readPoint(const QString& text, double* x, double* y, bool* hasY) {
    // value() gives an empty string past the end of the list, so "120" without a comma reads as x
    // 120 and no y.
    const QStringList parts = text.split(QLatin1Char(','));
    *x = number(parts.value(0), 0);
    // y is parsed apart from number() because its absence matters: "0,0" sets hasY, "0," does not,
    // though both leave y at 0.
    bool ok = false;
    const double v = parts.value(1).trimmed().toDouble(&ok);
    *hasY = ok;
    *y = ok ? v : 0;
}

// Attributes the element lacks are inherited from def, which lets a field take its group's font
// and change only a part of it.
PrintDocument::Font readFont(const XmlElement& e, const PrintDocument::Font& def) {
    PrintDocument::Font f = def;
    f.family = e.attr(QStringLiteral("字体名"), def.family);
    f.size = number(e.attr(QStringLiteral("字体大小")), def.size);
    // A size of zero or less is no usable point size, so it counts as not given.
    if (f.size <= 0)
        f.size = def.size;
    // The flag is replaced only when the attribute is present. A title that is bold by default
    // stays bold without it, and any value other than 是 turns bold off.
    if (e.has(QStringLiteral("粗体")))
        f.bold = e.attr(QStringLiteral("粗体")) == kYes;
    if (e.has(QStringLiteral("下划线")))
        f.underline = e.attr(QStringLiteral("下划线")) == kYes;
    return f;
}

// A missing element gives the defaults whole; a present one overrides them attribute by attribute,
// except for pageRight, which is on only where the element itself says so.
PrintDocument::Box readBox(const XmlElement* e, PrintDocument::Box def) {
    if (!e)
        return def;
    PrintDocument::Box b = def;
    b.align = e->attr(QStringLiteral("对齐方式"), def.align);
    // Without this attribute the default's hasY must survive along with x and y: table footer
    // items rely on a default of false to follow the table.
    if (e->has(QStringLiteral("左顶点")))
        readPoint(e->attr(QStringLiteral("左顶点")), &b.x, &b.y, &b.hasY);
    b.w = number(e->attr(QStringLiteral("宽")), def.w);
    b.h = number(e->attr(QStringLiteral("高")), def.h);
    b.pageRight = e->attr(QStringLiteral("页面居右")) == kYes;
    b.font = readFont(*e, def.font);
    return b;
}

// Without an element the style still has centred text and a full grid; rowHeight then stays 0,
// which means automatic.
PrintDocument::CellStyle readCellStyle(const XmlElement* e, const PrintDocument::Font& defFont) {
    PrintDocument::CellStyle s;
    s.align = QStringList{QStringLiteral("中")};
    // 783 is 1 + 2 + 4 + 8 + 256 + 512, every bit of the Border enum: four outer edges and both
    // kinds of inner line.
    s.border = 783;
    s.font = defFont;
    if (!e)
        return s;
    // One word per data column, separated by commas. A single word serves all columns when the row
    // is drawn.
    s.align = e->attr(QStringLiteral("对齐方式"), QStringLiteral("中")).split(QLatin1Char(','));
    s.border = int(number(e->attr(QStringLiteral("边框风格")), 783));
    s.borderWidth = number(e->attr(QStringLiteral("边框宽度")), 2);
    s.rowHeight = number(e->attr(QStringLiteral("行高")), 0);
    s.font = readFont(*e, defFont);
    return s;
}

// Any other word, an empty one too, means left. Table cells test for an empty word before calling
// this, because they centre in that case.
Qt::Alignment alignOf(const QString& word) {
    if (word.trimmed() == QStringLiteral("右"))
        return Qt::AlignRight;
    if (word.trimmed() == QStringLiteral("中"))
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// The inverse of the division by 10 in read(): 297 mm becomes "2970", rounded to a whole tenth.
QString tenths(double mm) {
    return QString::number(qRound(mm * 10));
}

// Edges of the border style: outer left, top, right, bottom; inner verticals and horizontals.
enum Border { Left = 1, Top = 2, Right = 4, Bottom = 8, InnerV = 256, InnerH = 512 };

constexpr double kCellPadding = 8; // tenths of a millimetre inside a cell
constexpr double kRowPadding = 10; // above and below the text of an automatic row height

} // namespace

QString PrintDocument::cjkFamily(const QString& requested) {
    static QHash<QString, QString> cache;
    // Listing the font families is costly and fonts are made for each box painted, so the choice
    // is remembered for the life of the process. A font installed later is not noticed for a name
    // already asked for.
    if (auto it = cache.constFind(requested); it != cache.constEnd())
        return *it;
    const QStringList zh = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    QString pick;
    // Being installed is not enough: the requested family must be listed for Simplified Chinese,
    // or its characters could come out as empty boxes.
    if (zh.contains(requested))
        pick = requested;
    else {
        // The documents name Windows fonts; take an installed face that has the characters.
        static const char* preferred[] = {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Serif CJK SC",
                                          "Source Han Sans SC",  "AR PL UMing CN",   "Droid Sans Fallback"};
        for (const char* f : preferred) {
            if (zh.contains(QString::fromLatin1(f))) {
                pick = QString::fromLatin1(f);
                break;
            }
        }
        // With none of the preferred faces present, the first Chinese family will do. With no
        // Chinese family at all, the requested name is kept and Qt does its own matching.
        if (pick.isEmpty())
            pick = zh.isEmpty() ? requested : zh.first();
    }
    cache.insert(requested, pick);
    return pick;
}

// The size stays in points, so the same font gives the right pixels on any device, provided
// metrics are taken for that device.
static QFont makeFont(const PrintDocument::Font& f) {
    QFont font(PrintDocument::cjkFamily(f.family));
    font.setPointSizeF(f.size);
    font.setBold(f.bold);
    font.setUnderline(f.underline);
    return font;
}

// Row height in pixels: the style's own, or the font's line with some air (行高 "0").
static double cellRowHeight(const PrintDocument::CellStyle& s, const QPaintDevice* device, double k) {
    // At 600 dpi k is 600 / 254, about 2.36, so a height of 80 tenths is about 189 pixels. The
    // result is before any scaling of the table.
    if (s.rowHeight > 0)
        return s.rowHeight * k;
    return QFontMetricsF(makeFont(s.font), device).height() + 2 * kRowPadding * k;
}

// The widths returned are never reduced; scale tells how far the whole table must shrink. It is 1
// when the table fits, and also when there is no positive room to fit it into.
std::vector<double> PrintDocument::columnWidths(const Task& task, const QPaintDevice* device, double k,
                                                double room, double* scale) const {
    // Each column as wide as the format asks and at least as wide as its longest text, as on
    // screen; a table wider than the page is drawn smaller as a whole, never cut.
    const int cols = int(task.headings.size());
    // Metrics are bound to the device because the text advance in pixels depends on its
    // resolution; screen metrics would give columns of the wrong width.
    const QFontMetricsF head(makeFont(m_head.font), device);
    const QFontMetricsF row(makeFont(m_row.font), device);
    // A long list repeats its texts (dates, shifts, zero amounts): each is measured once.
    QHash<QString, double> measured;
    // The cache serves the row font only. Headings have their own font and are measured directly,
    // once per column.
    const auto advance = [&](const QString& t) {
        if (t.isEmpty())
            return 0.0;
        auto it = measured.constFind(t);
        if (it == measured.constEnd())
            it = measured.insert(t, row.horizontalAdvance(t));
        return *it;
    };
    std::vector<double> widths;
    double sum = 0;
    for (int c = 0; c < cols; ++c) {
        // The heading starts the maximum and each row may raise it. A row with fewer cells than
        // there are headings counts as empty there.
        double text = head.horizontalAdvance(task.headings[c]);
        for (const QStringList& r : task.rows)
            text = std::max(text, advance(r.value(c)));
        // A missing width means 100 tenths and a negative one 0. At k 2.36 that is 236 pixels; a
        // text of 300.4 pixels needs 301 plus about 38 of padding plus 1, so the column becomes
        // 340. The rounding up and the extra pixel keep the text from touching its limit.
        const double w = std::max(std::max(0.0, number(m_widths.value(c), 100)) * k,
                                  text > 0 ? std::ceil(text) + 2 * kCellPadding * k + 1 : 0.0);
        widths.push_back(w);
        sum += w;
    }
    *scale = sum > room && sum > 0 && room > 0 ? room / sum : 1.0;
    return widths;
}

// Pagination and painting both call this, so rows stop exactly where the footer is drawn. With y
// 2400 and height 100, a paint area 2570 tenths high keeps 2400, while one 1700 high moves the
// footer up to 1600.
double PrintDocument::pageFooterTop(double k, double pageHeight) const {
    // A footer placed for a portrait page stays on a landscape one: at most its height above the bottom.
    return std::max(0.0, std::min(m_pageFooter.y * k, pageHeight - m_pageFooter.h * k));
}

int PrintDocument::keyColumns(const Task& task) const {
    const int cols = int(task.headings.size());
    // An explicit 0 is respected and repeats nothing; only -1 leads to the guess from the headings
    // below.
    if (m_keyCols >= 0)
        return std::min(m_keyCols, cols);
    // Without a word from the format: the person code and name columns the list starts with.
    int n = 0;
    // Stops at the first heading that does not match: 编码, 姓名, 日期 gives 2, but 日期, 编码 gives 0,
    // since key columns must be a leading run.
    while (n < std::min(2, cols) &&
           (task.headings[n].contains(QStringLiteral("编码")) || task.headings[n].contains(QStringLiteral("编号")) ||
            task.headings[n].contains(QStringLiteral("姓名"))))
        ++n;
    return n;
}

// Settles one task's scale and its split into slices. At least one slice is returned even for a
// table without columns, which paintPage() needs when it picks one.
PrintDocument::TableLayout PrintDocument::tableLayout(const Task& task, const QPaintDevice* device, double k,
                                                      double room) const {
    TableLayout l;
    double fit = 1;
    l.widths = columnWidths(task, device, k, room, &fit);
    const int cols = int(l.widths.size());
    // The smaller of the two fonts sets the limit: at 11 points the table may shrink to 7 / 11,
    // about 0.64. Type already at 7 points or less is not shrunk, so least is 1.
    const double smallest = std::min(m_head.font.size, m_row.font.size);
    const double least = smallest > MinTypePoints ? MinTypePoints / smallest : 1.0;
    std::vector<int> all(size_t(cols), 0);
    for (int c = 0; c < cols; ++c)
        all[size_t(c)] = c;
    // One page across is enough, or splitting cannot help: a single column has nowhere to break,
    // and without room there is nothing to measure against.
    if (fit >= least || cols <= 1 || room <= 0) {
        l.scale = fit;
        l.slices = {all};
        return l;
    }
    // Still too wide at the smallest readable type: pages across, the key columns on each.
    l.scale = least;
    // Room in full-size pixels, to compare with unscaled widths: 4000 pixels at a scale of 7 / 11
    // hold about 6286.
    const double avail = room / least;
    int key = keyColumns(task);
    double keyWidth = 0;
    for (int c = 0; c < key; ++c)
        keyWidth += l.widths[size_t(c)];
    // Key columns that take over half the width would leave too little for the rest. If they were
    // all the columns, the loop below would not run and there would be no slice at all.
    if (key >= cols || keyWidth > avail / 2) {
        key = 0;
        keyWidth = 0;
    }
    for (int c = key; c < cols;) {
        std::vector<int> slice(all.begin(), all.begin() + key);
        double w = keyWidth;
        // The first column is taken without a test, so the loop always moves on, even for a column
        // wider than the page. With avail 1000, a key of 200 and columns of 300, 400 and 350, the
        // first slice reaches 900 and the 350 starts the next.
        do {
            slice.push_back(c);
            w += l.widths[size_t(c)];
            ++c;
        } while (c < cols && w + l.widths[size_t(c)] <= avail);
        l.slices.push_back(std::move(slice));
    }
    return l;
}

// Starts from a fresh object, so nothing of an earlier job remains. Data is checked before format,
// and a failure returns at once with whatever was read until then, so the other methods are meant
// for a job that returned Ok.
int PrintDocument::read(const XmlElement& data, const XmlElement& format) {
    *this = PrintDocument();
    if (data.name() != QStringLiteral("数据"))
        return PrintCode::BadData;
    // Parts a task lacks stay empty, and painting skips empty texts. A task without a table body
    // is still kept and printed.
    for (const XmlElement* t : data.childrenNamed(QStringLiteral("任务"))) {
        Task task;
        if (const XmlElement* e = t->child(QStringLiteral("页眉")))
            task.pageHeader = e->text();
        if (const XmlElement* e = t->child(QStringLiteral("标题")))
            task.title = e->text();
        if (const XmlElement* e = t->child(QStringLiteral("页脚")))
            task.pageFooter = e->text();
        // The order of the fields matters: the first takes the first box of the format, and so on.
        // Names are printed, not used for matching.
        if (const XmlElement* e = t->child(QStringLiteral("表头")))
            for (const XmlElement* f : e->childrenNamed(QStringLiteral("字段")))
                task.header.push_back({f->attr(QStringLiteral("名字")), f->text()});
        if (const XmlElement* e = t->child(QStringLiteral("表尾")))
            for (const XmlElement* f : e->childrenNamed(QStringLiteral("字段")))
                task.footer.push_back({f->attr(QStringLiteral("名字")), f->text()});
        if (const XmlElement* body = t->child(QStringLiteral("表体"))) {
            if (const XmlElement* head = body->child(QStringLiteral("表体头")))
                for (const XmlElement* c : head->childrenNamed(QStringLiteral("单元")))
                    task.headings << c->text();
            for (const XmlElement* row : body->childrenNamed(QStringLiteral("表体行"))) {
                QStringList cells;
                for (const XmlElement* c : row->childrenNamed(QStringLiteral("单元")))
                    cells << c->text();
                task.rows.push_back(std::move(cells));
            }
        }
        m_tasks.push_back(std::move(task));
    }
    if (m_tasks.empty())
        return PrintCode::BadData;

    if (format.name() != QStringLiteral("格式"))
        return PrintCode::BadFormat;
    if (const XmlElement* ps = format.child(QStringLiteral("打印设置"))) {
        m_printer = ps->attr(QStringLiteral("打印机"));
        // Text that is no number converts to 0 and is raised to one copy.
        m_copies = std::max(1, ps->attr(QStringLiteral("打印份数"), QStringLiteral("1")).toInt());
    }
    const XmlElement* paper = format.child(QStringLiteral("纸张设置"));
    if (!paper)
        return PrintCode::PaperSizeNeeded;
    QPageSize size;
    const QStringList wh = paper->attr(QStringLiteral("纸张大小")).split(QLatin1Char(','));
    // An explicit size comes before the paper number: "2100,2970" is 210 by 297 mm, which the
    // fuzzy match recognises as A4.
    const double w = number(wh.value(0), 0), h = number(wh.value(1), 0);
    if (w > 0 && h > 0)
        size = QPageSize(QSizeF(w / 10, h / 10), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    else {
        // Falls back on the Windows paper number, such as 9 for A4. A number Qt does not know maps
        // to Custom, which leaves size invalid and ends in PaperSizeNeeded.
        bool ok = false;
        const int windowsId = paper->attr(QStringLiteral("纸张类型")).toInt(&ok);
        if (ok && QPageSize::id(windowsId) != QPageSize::Custom)
            size = QPageSize(QPageSize::id(windowsId));
    }
    if (!size.isValid())
        return PrintCode::PaperSizeNeeded;
    // Left, top, right, bottom, the order applySettings() writes. Each missing one is 200 tenths,
    // that is 20 mm.
    const QStringList mg = paper->attr(QStringLiteral("页边距")).split(QLatin1Char(','));
    const QMarginsF margins(number(mg.value(0), 200) / 10, number(mg.value(1), 200) / 10,
                            number(mg.value(2), 200) / 10, number(mg.value(3), 200) / 10);
    const auto orientation = paper->attr(QStringLiteral("打印方向")) == QStringLiteral("横向")
                                 ? QPageLayout::Landscape
                                 : QPageLayout::Portrait;
    m_layout = QPageLayout(size, orientation, margins, QPageLayout::Millimeter);
    // Margins that leave no paint area are refused here, before anything is measured against it.
    if (!m_layout.isValid() || m_layout.paintRect(QPageLayout::Millimeter).isEmpty())
        return PrintCode::BadFormat;

    const Font base{QStringLiteral("宋体"), 10, false, false};
    // These defaults apply per attribute as well as to a missing element. A width of 0 means up to
    // the right edge of the paint area.
    m_pageHeader = readBox(format.child(QStringLiteral("页眉")),
                           Box{QStringLiteral("左"), 0, 0, 0, 100, true, false, base});
    m_title = readBox(format.child(QStringLiteral("标题")), Box{QStringLiteral("中"), 0, 100, 0, 100, true,
                                                                false, Font{base.family, 16, true, false}});
    m_pageFooter = readBox(format.child(QStringLiteral("页脚")),
                           Box{QStringLiteral("右"), 0, 2400, 0, 100, true, false, base});
    m_headerFont = base;
    if (const XmlElement* e = format.child(QStringLiteral("表头"))) {
        // The group's font is read first because its fields inherit from it, as do data fields for
        // which the format has no box.
        m_headerFont = readFont(*e, base);
        for (const XmlElement* f : e->childrenNamed(QStringLiteral("字段")))
            m_headerFields.push_back(
                readBox(f, Box{QStringLiteral("左"), 0, 200, 500, 100, true, false, m_headerFont}));
    }
    m_footerFont = base;
    if (const XmlElement* e = format.child(QStringLiteral("表尾"))) {
        m_footerFont = readFont(*e, base);
        // hasY is false by default here, so an item without a position starts right at the table's
        // end. A given y is an offset from that end, not from the top of the page.
        for (const XmlElement* f : e->childrenNamed(QStringLiteral("字段")))
            m_footerFields.push_back(
                readBox(f, Box{QStringLiteral("左"), 0, 0, 500, 100, false, false, m_footerFont}));
    }
    const XmlElement* body = format.child(QStringLiteral("表体"));
    if (!body)
        return PrintCode::NotEnoughFormat;
    bool hasY = true;
    readPoint(body->attr(QStringLiteral("左顶点"), QStringLiteral("0,250")), &m_bodyX, &m_bodyY, &hasY);
    // "0," has no second number and readPoint() leaves 0; the table would then start at the top of
    // the page, over the title.
    if (!hasY)
        m_bodyY = 250;
    // 0 sets no fixed number, and the page height alone decides how many rows go on a page.
    m_fixedRows = std::max(0, body->attr(QStringLiteral("固定行数")).toInt());
    // Read only when present, so that a written 0 stays distinct from the -1 that lets
    // keyColumns() decide.
    if (body->has(QStringLiteral("重复列数")))
        m_keyCols = std::max(0, body->attr(QStringLiteral("重复列数")).toInt());
    m_widths = body->attr(QStringLiteral("列宽")).split(QLatin1Char(','));
    const Font cellFont{base.family, 11, false, false};
    m_head = readCellStyle(body->child(QStringLiteral("表体头")), Font{base.family, 11, true, false});
    m_row = readCellStyle(body->child(QStringLiteral("表体行")), cellFont);

    // A table wider than the portrait page is printed across the page's length.
    if (m_layout.orientation() == QPageLayout::Portrait) {
        // No output device is known yet, so text is measured on a one-pixel image that only
        // supplies a resolution: 23622 dots per metre is 600 dpi, making k about 2.36.
        QImage reference(1, 1, QImage::Format_Mono);
        reference.setDotsPerMeterX(23622); // 600 dpi
        reference.setDotsPerMeterY(23622);
        const double k = reference.logicalDpiY() / 254.0;
        // A4 with margins of 20 mm leaves 170 mm, or 1700 tenths, less the table's left offset.
        const double room = m_layout.paintRect(QPageLayout::Millimeter).width() * 10 - m_bodyX;
        for (const Task& task : m_tasks) {
            double scale = 1;
            columnWidths(task, &reference, k, room * k, &scale);
            // The layout belongs to the whole job, so one table that is too wide turns the pages
            // of all tasks, and the others need no measuring.
            if (scale < 1) {
                m_layout.setOrientation(QPageLayout::Landscape);
                break;
            }
        }
    }
    return PrintCode::Ok;
}

QString PrintDocument::title() const {
    return m_tasks.empty() ? QString() : m_tasks.front().title;
}

// Shared measures of one device, with heights before scaling. paint() must derive them by the same
// formulas as paginate(), or rows would no longer fit the pages counted for them.
struct PrintDocument::Metrics {
    double k = 1;     // device pixels per tenth of a millimetre
    double width = 0; // paint area inside the margins, pixels
    double height = 0;
    double headHeight = 0, rowHeight = 0;
    QFont headFont, rowFont;
    const QPaintDevice* device = nullptr;
};

// Appends the pages of all tasks in print order and, on request, one layout per task, so that a
// page's task number also indexes the layouts. When a task fails, pages of earlier tasks may
// already be in the list.
int PrintDocument::paginate(const QPagedPaintDevice& device, std::vector<Page>* pages,
                            std::vector<TableLayout>* layouts) const {
    Metrics m;
    m.k = device.logicalDpiY() / 254.0;
    m.height = device.height();
    m.headHeight = cellRowHeight(m_head, &device, m.k);
    m.rowHeight = cellRowHeight(m_row, &device, m.k);
    const double top = m_bodyY * m.k;
    const double room = device.width() - m_bodyX * m.k;
    // Rows stop above the page footer when it stands below the table's top.
    double limit = m.height;
    // A footer at or above the table's top cannot bound the rows, so they may then use the full
    // height.
    if (m_pageFooter.y > m_bodyY)
        limit = std::min(limit, pageFooterTop(m.k, m.height));
    for (int t = 0; t < int(m_tasks.size()); ++t) {
        const Task& task = m_tasks[size_t(t)];
        const int rows = int(task.rows.size());
        // A table drawn smaller has lower rows too.
        TableLayout table = tableLayout(task, &device, m.k, room);
        const double scale = table.scale;
        const double headHeight = m.headHeight * scale, rowHeight = m.rowHeight * scale;
        const size_t firstPage = pages->size();
        double footerHeight = 0;
        // Items stand side by side, so the tallest sets the height. An item without a box in the
        // format counts as 100 tenths, the same as the fallback box in paintPage(). The table's
        // scale does not apply to it.
        for (size_t i = 0; i < task.footer.size(); ++i)
            footerHeight =
                std::max(footerHeight, (i < m_footerFields.size() ? m_footerFields[i].h : 100) * m.k);
        // Guarantees that the heading and one row fit on an empty page. The loop below relies on
        // this, as it adds the first row of a new page without another test.
        if (top + headHeight + (rows > 0 ? rowHeight : 0) > limit)
            return PrintCode::RowTooHigh;
        Page page{t, 0, 0, true, false};
        double y = top + headHeight;
        for (int r = 0; r < rows; ++r) {
            // In tenths, with limit 2400, top 250 and heading and rows of 80, rows start at 330
            // and 25 fit. 60 rows then give pages of 25, 25 and 10, unless a smaller fixed count
            // breaks earlier.
            if (y + rowHeight > limit || (m_fixedRows > 0 && page.rowCount == m_fixedRows)) {
                pages->push_back(page);
                page = Page{t, r, 0, true, false};
                y = top + headHeight;
            }
            ++page.rowCount;
            y += rowHeight;
        }
        if (!task.footer.empty()) {
            // The footer items are kept together: if the tallest does not fit under the last row,
            // they get a page of their own, without heading or rows.
            if (y + footerHeight > limit) {
                pages->push_back(page);
                page = Page{t, rows, 0, false, true};
            } else
                page.footerFields = true;
        }
        pages->push_back(page);
        // Each block of rows goes on across the pages of its columns; the footer items follow
        // the last of them.
        if (table.slices.size() > 1) {
            std::vector<Page> across;
            for (size_t i = firstPage; i < pages->size(); ++i) {
                const Page& down = (*pages)[i];
                // A page with footer items only has no columns to split, so it is kept once.
                if (!down.table) {
                    across.push_back(down);
                    continue;
                }
                // Slices run inside each block of rows: two blocks of three slices print as block
                // one 0, 1, 2, then block two 0, 1, 2.
                for (size_t s = 0; s < table.slices.size(); ++s) {
                    Page p = down;
                    p.slice = int(s);
                    p.footerFields = down.footerFields && s + 1 == table.slices.size();
                    across.push_back(p);
                }
            }
            // Only this task's pages are replaced; those before firstPage belong to earlier tasks.
            pages->resize(firstPage);
            pages->insert(pages->end(), across.begin(), across.end());
        }
        if (layouts)
            layouts->push_back(std::move(table));
    }
    return PrintCode::Ok;
}

int PrintDocument::pageCount(const QPagedPaintDevice& device) const {
    std::vector<Page> pages;
    const int code = paginate(device, &pages);
    // Negating the code lets one int carry both results, so callers must check the sign before
    // using it as a count.
    return code != PrintCode::Ok ? -code : int(pages.size());
}

int PrintDocument::paint(QPagedPaintDevice& device, const Progress& progress) const {
    std::vector<Page> pages;
    std::vector<TableLayout> layouts;
    // Paginating before the painter begins means a layout that cannot work returns without
    // starting any output.
    if (const int code = paginate(device, &pages, &layouts); code != PrintCode::Ok)
        return code;
    Metrics m;
    m.k = device.logicalDpiY() / 254.0;
    m.width = device.width();
    m.height = device.height();
    m.device = &device;
    m.headFont = makeFont(m_head.font);
    m.rowFont = makeFont(m_row.font);
    m.headHeight = cellRowHeight(m_head, &device, m.k);
    m.rowHeight = cellRowHeight(m_row, &device, m.k);
    const int total = int(pages.size());
    if (progress)
        progress(0, total);
    QPainter p;
    if (!p.begin(&device))
        return PrintCode::ExportFailed;
    for (int i = 0; i < total; ++i) {
        // begin() already opens the first page, so a new one is asked for only from the second on;
        // otherwise the job would start with a blank sheet.
        if (i > 0 && !device.newPage()) {
            p.end();
            return PrintCode::ExportFailed;
        }
        const Page& page = pages[size_t(i)];
        paintPage(p, m, page, layouts[size_t(page.task)], i + 1, total);
        if (progress)
            progress(i + 1, total);
    }
    // Output may be completed only at the end, so a failure there also fails the job although all
    // pages were painted.
    return p.end() ? PrintCode::Ok : PrintCode::ExportFailed;
}

void PrintDocument::paintPage(QPainter& p, const Metrics& m, const Page& page, const TableLayout& table,
                              int pageNumber, int total) const {
    const Task& task = m_tasks[size_t(page.task)];
    const double k = m.k;
    // The caller passes y in pixels because it may hang on the table's position. TextDontClip lets
    // text larger than its box run over instead of being cut.
    auto drawBox = [&](const Box& box, double y, const QString& text) {
        if (text.isEmpty())
            return;
        QRectF r(box.x * k, y, box.w > 0 ? box.w * k : m.width - box.x * k, box.h * k);
        // Shifts the finished box against the right edge with its width unchanged, which overrides
        // x.
        if (box.pageRight)
            r.moveRight(m.width);
        p.setFont(makeFont(box.font));
        p.drawText(r, alignOf(box.align) | Qt::AlignVCenter | Qt::TextDontClip, text);
    };
    p.setPen(Qt::black);
    drawBox(m_pageHeader, m_pageHeader.y * k, task.pageHeader);
    drawBox(m_title, m_title.y * k, task.title);
    for (size_t i = 0; i < task.header.size(); ++i) {
        // A field the format does not know still prints, spaced 1000 tenths from the previous one
        // at y 200.
        const Box box =
            i < m_headerFields.size()
                ? m_headerFields[i]
                : Box{QStringLiteral("左"), double(i) * 1000, 200, 500, 100, true, false, m_headerFont};
        // Without a y the field sits directly on the table: a body at 250 and a box 100 high give
        // 150.
        drawBox(box, (box.hasY ? box.y : m_bodyY - box.h) * k, task.header[i].name + task.header[i].text);
    }

    double y = m_bodyY * k;
    if (page.table) {
        const double x0 = m_bodyX * k;
        const double scale = table.scale;
        const std::vector<double>& widths = table.widths;
        const std::vector<int>& shown = table.slices[size_t(std::clamp(page.slice, 0, int(table.slices.size()) - 1))];
        const int cols = int(shown.size());
        // The table is painted at its natural size in a frame scaled to the page.
        const double tableTop = y;
        // Inside this frame all lengths are full-size pixels from the table's corner. Text,
        // padding and borders shrink together, so columns measured to fit their text still do.
        p.save();
        p.translate(x0, tableTop);
        p.scale(scale, scale);
        y = 0;
        // Draws one row at y and moves y down by its height, so calls must come in order from top
        // to bottom. first and last choose between outer and inner edges.
        auto drawRow = [&](const QStringList& cells, const CellStyle& s, const QFont& font, double h, bool first,
                           bool last) {
            QPen pen(Qt::black);
            // The width shrinks with the table. A width of 0 gives Qt's cosmetic pen, one pixel
            // wide whatever the scale.
            pen.setWidthF(std::max(0.0, s.borderWidth) * k);
            p.setFont(font);
            double x = 0;
            for (int i = 0; i < cols; ++i) {
                // i is the place on this page, c the column in the data. Widths, alignment and
                // text go by c, outer edges by i, so each page across gets a closed frame.
                const int c = shown[size_t(i)];
                const double w = widths[size_t(c)];
                // A list of several words that ends before this column gives an empty word, and
                // the cell is centred.
                const QString align =
                    s.align.size() > c ? s.align[c] : (s.align.size() == 1 ? s.align[0] : QString());
                const QRectF text(x + kCellPadding * k, y, std::max(0.0, w - 2 * kCellPadding * k), h);
                p.setPen(Qt::black);
                p.drawText(text,
                           (align.isEmpty() ? Qt::AlignHCenter : alignOf(align)) | Qt::AlignVCenter |
                               Qt::TextSingleLine,
                           cells.value(c));
                p.setPen(pen);
                // An inner vertical is drawn once, as the left edge of the cell to its right; only
                // the last cell adds a right edge.
                if (s.border & (i == 0 ? Left : InnerV))
                    p.drawLine(QPointF(x, y), QPointF(x, y + h));
                if (i == cols - 1 && (s.border & Right))
                    p.drawLine(QPointF(x + w, y), QPointF(x + w, y + h));
                // Likewise the line between two rows is the top of the lower one, governed by that
                // row's style; only the last row on the page adds a bottom edge.
                if (s.border & (first ? Top : InnerH))
                    p.drawLine(QPointF(x, y), QPointF(x + w, y));
                if (last && (s.border & Bottom))
                    p.drawLine(QPointF(x, y + h), QPointF(x + w, y + h));
                x += w;
            }
            y += h;
        };
        // With no rows on the page the heading is also the last row and has to close the frame
        // itself.
        drawRow(task.headings, m_head, m.headFont, m.headHeight, true, page.rowCount == 0);
        for (int r = 0; r < page.rowCount; ++r)
            drawRow(task.rows[size_t(page.firstRow + r)], m_row, m.rowFont, m.rowHeight, false,
                    r == page.rowCount - 1);
        p.restore();
        // Back in page pixels: y held the table's full-size height, and the footer items below
        // need where it ends as drawn.
        y = tableTop + y * scale;
        p.setPen(Qt::black);
    }
    if (page.footerFields) {
        for (size_t i = 0; i < task.footer.size(); ++i) {
            const Box box =
                i < m_footerFields.size()
                    ? m_footerFields[i]
                    : Box{QStringLiteral("左"), double(i) * 600, 0, 500, 100, false, false, m_footerFont};
            // On a page without a table y is still the body's top, so the items start where the
            // table would.
            drawBox(box, y + (box.hasY ? box.y * k : 0), task.footer[i].name + task.footer[i].text);
        }
    }
    QString footer = task.pageFooter;
    // The format of the text is a backslash and an n, two characters, turned into a real line
    // break. The replacements are case-sensitive: on page 2 of 6, "%p/%P" becomes "2/6". The total
    // covers all tasks of the job.
    footer.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    footer.replace(QStringLiteral("%P"), QString::number(total));
    footer.replace(QStringLiteral("%p"), QString::number(pageNumber));
    drawBox(m_pageFooter, pageFooterTop(k, m.height), footer);
}

// Changes the tree in place and leaves the rest of the format alone. It writes the units and words
// read() expects, so the result can be read back.
void PrintDocument::applySettings(XmlElement& format, const QPageLayout& layout, int copies) {
    auto& kids = format.children();
    if (!format.child(QStringLiteral("打印设置")))
        kids.insert(kids.begin(), XmlElement(QStringLiteral("打印设置")));
    if (!format.child(QStringLiteral("纸张设置"))) {
        // A new paper element goes right behind the print settings, which exist by now.
        auto at = kids.begin();
        while (at != kids.end() && at->name() != QStringLiteral("打印设置"))
            ++at;
        kids.insert(at == kids.end() ? at : at + 1, XmlElement(QStringLiteral("纸张设置")));
    }
    format.child(QStringLiteral("打印设置"))
        ->set(QStringLiteral("打印份数"), QString::number(std::max(1, copies)));
    // Looked up after the insertions, since inserting may move the elements and leave older
    // pointers dangling.
    XmlElement* paper = format.child(QStringLiteral("纸张设置"));
    // A size without a Windows number leaves the attribute as it was; read() prefers the explicit
    // size written next.
    if (const int id = layout.pageSize().windowsId(); id > 0)
        paper->set(QStringLiteral("纸张类型"), QString::number(id));
    // The page size is the upright one whatever the orientation: landscape A4 is still
    // "2100,2970", with the turn stored separately.
    const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
    paper->set(QStringLiteral("纸张大小"), tenths(mm.width()) + QLatin1Char(',') + tenths(mm.height()));
    paper->set(QStringLiteral("打印方向"), layout.orientation() == QPageLayout::Landscape
                                               ? QStringLiteral("横向")
                                               : QStringLiteral("纵向"));
    const QMarginsF mg = layout.margins(QPageLayout::Millimeter);
    paper->set(QStringLiteral("页边距"),
               QStringList{tenths(mg.left()), tenths(mg.top()), tenths(mg.right()), tenths(mg.bottom())}.join(
                   QLatin1Char(',')));
}

// Each half is its elements' text joined in document order, without the enclosing root element, so
// neither half is a complete format document.
std::pair<QString, QString> PrintDocument::splitFormat(const XmlElement& format) {
    QString first, second;
    for (const XmlElement& c : format.children()) {
        if (c.name() == QStringLiteral("打印设置") || c.name() == QStringLiteral("纸张设置"))
            first += c.toString();
        else
            second += c.toString();
    }
    return {first, second};
}

} // namespace korva::platform
