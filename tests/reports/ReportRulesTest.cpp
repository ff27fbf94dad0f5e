/*
 * Checks, without a database or a window, how page box texts become a page size and page number,
 * how a stored value becomes the text of a report cell, and which inputs the absence and overtime
 * queries accept. Each test walks a table of cases in one loop, so SCOPED_TRACE adds the inputs
 * that tell a failing case apart. In the query input tables an empty message means the input is
 * accepted.
 */
#include "reports/ReportRules.h"
#include "reports/QueryRules.h"
#include <QLocale>
#include <gtest/gtest.h>

using namespace korva::reports;
using korva::host::clsItemContent;

TEST(ReportRulesTest, PageBoxBoundsTheSizeAndThePage) {
    // An empty, zero or negative size falls back to 30, and a large one is capped at 10000. The
    // page is then held between 1 and the last page: 61 records at 30 a page make three pages, so
    // page 99 becomes 3. Text that isn't a plain whole number, "1e1" included, fails the whole
    // choice.
    struct Case {
        const char *size, *page;
        int records;
        bool ok;
        int pageSize, shownPage;
    } cases[] = {
        {"", "", 61, true, 30, 1},
        {"0", "1", 61, true, 30, 1},
        {"-5", "2", 61, true, 30, 2},
        {"20000", "1", 61, true, 10000, 1},
        {"30", "99", 61, true, 30, 3},
        {"30", "0", 61, true, 30, 1},
        {"30", "-4", 61, true, 30, 1},
        {"20", "3", 61, true, 20, 3},
        {" 25 ", " 2 ", 61, true, 25, 2},
        {"30", "2", 0, true, 30, 1}, // no report: one page
        {"abc", "1", 61, false, 0, 0},
        {"1e1", "1", 61, false, 0, 0},
        {"30", "x", 61, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " / " + c.page);
        const PageBoxChoice r = ReadPageBox(QString::fromUtf8(c.size), QString::fromUtf8(c.page), c.records);
        EXPECT_EQ(r.ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(r.message, "设置页大小操作发生错误！");
            // The size and page of a refused case are just fillers in the table, so they aren't
            // compared.
            continue;
        }
        EXPECT_EQ(r.pageSize, c.pageSize);
        EXPECT_EQ(r.page, c.shownPage);
    }
}

TEST(ReportRulesTest, CellTexts) {
    // Keeps the current default locale, which is shared by the whole process, so that it can be
    // put back at the end. The separators expected below hold for US English.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto item = [](const char* code, int type, int places) {
        clsItemContent i;
        i.strCode = QString::fromLatin1(code);
        i.intType = static_cast<qint16>(type);
        i.intPoint = static_cast<qint16>(places);
        return i;
    };
    // Type 6 shows a flag as words, and the code bcheck, in either letter case, gets the approval
    // wording. Type 4 groups thousands and pads to the given places, while type 3 shows 1234
    // ungrouped. An empty number stays empty instead of becoming "0.00".
    struct Case {
        clsItemContent item;
        QVariant value;
        const char* shown;
    } cases[] = {
        {item("bcheck", 6, 0), 1, "已审核"},          {item("bCheck", 6, 0), 0, "未审核"},
        {item("bcheck", 6, 0), QVariant(), "未审核"}, // an empty flag reads as not approved
        {item("bcheck", 6, 0), "", "未审核"},         {item("bmanual", 6, 0), 1, "是"},
        {item("bmanual", 6, 0), QVariant(), "否"},    {item("nWorkHours", 4, 2), 1234.5, "1,234.50"},
        {item("nWorkHours", 4, 2), -0.5, "-0.50"},    {item("nWorkHours", 4, 2), QVariant(), ""},
        {item("iAbsentTimes", 3, 0), 1234, "1234"},   {item("cPsn_Name", 1, 0), " 张三 ", "张三"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.strCode.toStdString() + " " + c.value.toString().toStdString());
        EXPECT_EQ(ReportCellText(c.item, c.value), QString::fromUtf8(c.shown));
    }
    // An ASSERT in the loop above would return before this line and leave later tests with the
    // changed locale.
    QLocale::setDefault(before);
}

TEST(ReportRulesTest, AbsenceQueryInput) {
    const QDate d(2026, 3, 1);
    // The count is rounded before it is tested, so "0.4" is refused as zero and not as empty. The
    // zero test on the threshold goes by value, which is why "0.0" fails like "0". A start equal
    // to the end is allowed.
    struct Case {
        const char *count, *threshold;
        int days; // end - start
        const char* message;
    } cases[] = {
        {"3", "8", 0, ""},
        {"", "8", 0, "旷工次数不能为空！"},
        {"abc", "8", 0, "旷工次数不能为空！"},
        {"0", "8", 0, "旷工次数不能为零！"},
        {"0.4", "8", 0, "旷工次数不能为零！"},
        {"30", "8", 0, ""},
        {"31", "8", 0, "旷工次数不能大于30！"},
        {"3", "", 0, "旷工时间不能为空！"},
        {"3", "1 or 1=1", 0, "旷工时间不能为空！"},
        {"3", "0", 0, "旷工时间不能为零！"},
        {"3", "0.0", 0, "旷工时间不能为零！"},
        {"3", "8", -1, "开始时间不能比结束时间时间晚！"},
        {"3", "8", 364, ""},
        {"3", "8", 365, "查询的时间范围不能超过一年"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.count) + " / " + c.threshold + " / " + std::to_string(c.days));
        const QueryInput in = CheckAbsenceInput(QString::fromUtf8(c.count), QString::fromUtf8(c.threshold), d,
                                                d.addDays(c.days));
        EXPECT_EQ(in.message, QString::fromUtf8(c.message));
    }
    EXPECT_EQ(CheckAbsenceInput("2.5", " 7.5 ", d, d).count, 2); // halves to even
    EXPECT_DOUBLE_EQ(CheckAbsenceInput("2.5", " 7.5 ", d, d).threshold, 7.5);
}

TEST(ReportRulesTest, OverTimeQueryInput) {
    const QDate d(2026, 3, 1);
    // The date limits and their messages are those of the absence query; only the count is missing
    // here.
    struct Case {
        const char* threshold;
        int days;
        const char* message;
    } cases[] = {
        {"6", 0, ""},
        {" 6 ", 30, ""},
        {"", 0, "加班时间不能为空！"},
        {"1 or 1=1", 0, "加班时间不能为空！"},
        {"0", 0, "加班时间不能为零！"},
        {"0.0", 0, "加班时间不能为零！"},
        {"6", -1, "开始时间不能比结束时间时间晚！"},
        {"6", 364, ""},
        {"6", 365, "查询的时间范围不能超过一年"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.threshold) + " / " + std::to_string(c.days));
        EXPECT_EQ(CheckOverTimeInput(QString::fromUtf8(c.threshold), d, d.addDays(c.days)).message,
                  QString::fromUtf8(c.message));
    }
}
