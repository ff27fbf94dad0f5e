/*
 * Checks the paging helpers (page count, button states, page clamping, page size parsing and
 * storage) and the lookup of the attendance period that holds the login date. The first three
 * tests run tables of cases over in-memory recordsets and widgets and need no database. The later
 * ones build on KorvaFixture, which gives them a connection, stored settings and a record of the
 * messages shown. The period tests fix the clock on a day other than the login date, so a result
 * shows which of the two dates was used.
 */
#include "host/Paging.h"
#include "host/CurrentPeriod.h"
#include "host/LibraryState.h"
#include "platform/controls/KeyedToolbar.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/Recordset.h"
#include "platform/services/Clock.h"
#include "platform/services/Settings.h"
#include "support/KorvaFixture.h"
#include <QLabel>
#include <QLineEdit>

using namespace korva;
using namespace korva::platform;
using korva::test::KorvaFixture;

namespace {
// Paging depends on the row count alone here, so every row holds the same value.
Recordset records(int n) {
    std::vector<QVariantList> rows(static_cast<size_t>(n), QVariantList{1});
    return Recordset(QStringList{"id"}, rows);
}
QString onOff(const host::PageButtonStates& s) {
    return QString("%1%2%3%4").arg(s.First).arg(s.Previous).arg(s.Next).arg(s.Last);
}
} // namespace

// The page count rounds up and is never below one: 60 records at 30 make 2 pages, 61 make 3, and
// none or a null recordset still make 1 with every button off. A page size of 0 counts as 30, so
// 45 records give 2 pages.
TEST(PagingTest, PagesAndButtons) {
    struct Case {
        const char* name;
        int records; // -1: no recordset
        int pageSize, currentPage;
        int pages;
        const char* buttons; // First Previous Next Last
        const char* total;
    } cases[] = {
        {"no recordset", -1, 30, 1, 1, "0000", "总记录0"},
        {"no records", 0, 30, 1, 1, "0000", "总记录0"},
        {"45 first page", 45, 30, 1, 2, "0011", "总记录45"},
        {"45 last page", 45, 30, 2, 2, "1100", "总记录45"},
        {"60 is exactly two pages", 60, 30, 2, 2, "1100", "总记录60"},
        {"61 opens a third", 61, 30, 1, 3, "0011", "总记录61"},
        {"middle page", 61, 30, 2, 3, "1111", "总记录61"},
        {"one full page", 30, 30, 1, 1, "0000", "总记录30"},
        {"page size never set", 45, 0, 1, 2, "0011", "总记录45"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The -1 that marks a missing recordset is raised to 0 first, because records() casts its
        // argument to size_t and would ask for a huge vector.
        const Recordset rs = records(std::max(0, c.records));
        const Recordset* p = c.records < 0 ? nullptr : &rs;
        EXPECT_EQ(host::CountPages(p, c.pageSize), c.pages);

        QWidget form;
        KeyedToolbar tb(&form);
        for (const char* k : {"First", "Previous", "Next", "Last"})
            tb.AddButton(QString::fromLatin1(k));
        // SetPageButtons gets these widgets only through the form, so their object names are what
        // ties each one to its text.
        auto* total = new QLabel(&form);
        total->setObjectName("LabPageTotal");
        auto* cur = new QLineEdit(&form);
        cur->setObjectName("edtCurPage");
        auto* size = new QLineEdit(&form);
        size->setObjectName("EdtRecord");
        auto* count = new QLabel(&form);
        count->setObjectName("lblTotalRecords");
        host::SetPageButtons(&form, &tb, p, c.currentPage, c.pageSize);
        const host::PageButtonStates shown{tb.isButtonEnabled("First"), tb.isButtonEnabled("Previous"),
                                           tb.isButtonEnabled("Next"), tb.isButtonEnabled("Last")};
        EXPECT_EQ(onOff(shown), QString::fromLatin1(c.buttons));
        EXPECT_EQ(total->text(), QStringLiteral("共%1页").arg(c.pages));
        EXPECT_EQ(cur->text(), QString::number(c.currentPage));
        // The box shows the size as passed, so the case with size 0 reads "0" although its pages
        // were counted at 30.
        EXPECT_EQ(size->text(), QString::number(c.pageSize));
        EXPECT_EQ(count->text(), QString::fromUtf8(c.total));

        // Only the form is passed, so the toolbar has to be reached through it; the cases with
        // enabled buttons show that they are really switched off.
        host::EnablePageButtons(&form, false);
        EXPECT_TRUE(tb.enabledKeys().isEmpty());
    }
}

// A current page past the end falls back to the last page: 90 records at 30 make 3 pages, so page
// 7 becomes 3. Without records the page is 1, whatever it was before.
TEST(PagingTest, ClampPage) {
    struct Case {
        const char* name;
        int records, current, pageCount, clamped;
    } cases[] = {
        {"beyond the last page", 90, 7, 3, 3}, {"inside", 90, 2, 3, 2}, {"no record", 0, 4, 1, 1},
        {"no recordset", -1, 5, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Recordset rs = records(std::max(0, c.records));
        // No case expects -1, so a page count that is left unwritten fails the test.
        int pages = -1, current = c.current;
        host::ClampPage(c.records < 0 ? nullptr : &rs, pages, current, 30);
        EXPECT_EQ(pages, c.pageCount);
        EXPECT_EQ(current, c.clamped);
    }
}

// Blank, zero and negative input is accepted and means 30, and anything above 10000 is cut to
// that. Halves round to the even neighbour: 12.5 gives 12, 13.5 gives 14, and 0.5 gives 0, which
// then becomes 30. Exponents, hex, thousands separators and words are refused, with 30 returned
// beside a false flag.
TEST(PagingTest, ParsePageSize) {
    struct Case {
        const char* text;
        int size;
        bool ok;
    } cases[] = {
        {"", 30, true},         {"   ", 30, true},   {"0", 30, true},      {"-5", 30, true},
        {"0.4", 30, true},      {"0.5", 30, true},   {"-0", 30, true},     {"20000", 10000, true},
        {"10000", 10000, true}, {" 25 ", 25, true},  {"12.5", 12, true},   {"13.5", 14, true},
        {"1", 1, true},         {"+5", 5, true},     {"abc", 30, false},   {"12x", 30, false},
        {"1e3", 30, false},     {"1E3", 30, false},  {"0x10", 30, false},  {"1,000", 30, false},
        {"inf", 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts as the opposite of the expected flag, so a call that does not set it is caught.
        bool ok = !c.ok;
        EXPECT_EQ(host::ParsePageSize(QString::fromLatin1(c.text), &ok), c.size);
        EXPECT_EQ(ok, c.ok);
    }
}

class PageSizeTest : public KorvaFixture {};

// GetPageSize reports 0 where nothing is stored, while LoadPageSize turns that into 30 and holds
// large values to 10000.
TEST_F(PageSizeTest, StoredPerOperatorAndKeyWithinBounds) {
    EXPECT_EQ(host::GetPageSize("TM0107"), 0);
    EXPECT_EQ(host::LoadPageSize("TM0107"), 30);
    host::SavePageSize("TM0107", 45);
    host::SavePageSize("TM0201", 20000);
    EXPECT_EQ(host::GetPageSize("TM0107"), 45);
    EXPECT_EQ(host::LoadPageSize("TM0107"), 45);
    EXPECT_EQ(host::LoadPageSize("TM0201"), 10000);
    EXPECT_EQ(host::LoadPageSize("TM0401"), 30);
    // Another operator has its own sizes.
    EXPECT_EQ(Settings::GetRegEdit("TM0107", "PageSize", 0, "other").toInt(), 0);
    // SavePageSize was given no operator, yet the value is found under this one.
    EXPECT_EQ(Settings::GetRegEdit("TM0107", "PageSize", 0, "demo").toInt(), 45);
}

class CurrentPeriodTest : public KorvaFixture {
protected:
    void addPeriod(const char* year, const char* month, QDate begin, QDate end) {
        db().exec("INSERT INTO hr_tm_Period (cYear, cMonth, dBeginDate, dEndDate, bSeal) VALUES (?, ?, ?, ?, 0)",
                  {QString::fromLatin1(year), QString::fromLatin1(month), bindDate(begin), bindDate(end)});
    }
};

TEST_F(CurrentPeriodTest, PeriodOfTheLoginDate) {
    // Login date 2026-03-15; bounds belong to their period.
    addPeriod("2026", "02", QDate(2026, 1, 26), QDate(2026, 2, 25));
    addPeriod("2026", "03", QDate(2026, 2, 26), QDate(2026, 3, 15));
    // Starts the day after the login date, so the period before it must count its own end date as
    // inside.
    addPeriod("2026", "04", QDate(2026, 3, 16), QDate(2026, 4, 25));
    // 1 May lies after the last period added, so a lookup by the clock would find nothing.
    Clock::setFixed(QDateTime(QDate(2026, 5, 1), QTime(8, 0)));
    EXPECT_EQ(host::GetCurrentPeriod(), "2026-03");
    QDate b, e;
    EXPECT_TRUE(host::GetCurrentPeriodDates(b, e));
    EXPECT_EQ(b, QDate(2026, 2, 26));
    EXPECT_EQ(e, QDate(2026, 3, 15));
    EXPECT_TRUE(m_msg.shown().empty());
}

// The only period starts one day after the login date. Both dates then come back as the fixed
// clock's day, replacing the 2000-01-01 they held, and the call returns false.
TEST_F(CurrentPeriodTest, NoPeriodShowsTheMessageAndLeavesToday) {
    addPeriod("2026", "04", QDate(2026, 3, 16), QDate(2026, 4, 25));
    Clock::setFixed(QDateTime(QDate(2026, 5, 1), QTime(8, 0)));
    EXPECT_EQ(host::GetCurrentPeriod(), "");
    QDate b(2000, 1, 1), e(2000, 1, 1);
    EXPECT_FALSE(host::GetCurrentPeriodDates(b, e));
    EXPECT_EQ(b, QDate(2026, 5, 1));
    EXPECT_EQ(e, QDate(2026, 5, 1));
    const QString text = QStringLiteral("当前日期不在考勤期间内，请建立相应的考勤期间！");
    // The text appears twice because each of the two calls shows it.
    EXPECT_EQ(m_msg.prompts(), (QStringList{text, text}));
    EXPECT_EQ(m_msg.shown().front().buttons, 64);
}

// With the table gone, the period text comes back empty with one message, and the dates call fails
// without adding another.
TEST_F(CurrentPeriodTest, DatabaseFailure) {
    db().exec("DROP TABLE hr_tm_Period");
    EXPECT_EQ(host::GetCurrentPeriod(), "");
    EXPECT_EQ(m_msg.shown().size(), 1u);
    QDate b, e;
    EXPECT_FALSE(host::GetCurrentPeriodDates(b, e));
    EXPECT_EQ(m_msg.shown().size(), 1u); // no message for the dates
}
