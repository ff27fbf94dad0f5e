/*
 * Drives the rest-day functions against a database and checks what they return, which messages
 * they show and which rows they leave. Each test starts from the rows of SetUp, calls the
 * functions and reads the result back through days(), whose own connection sees committed rows
 * only, so a change left uncommitted counts as no change. Messages and queued answers go through
 * m_msg, and said() joins the prompts in the order shown, so a test clears m_msg before a call
 * whose messages must stand alone. Tests with a case table run their cases on one database, where
 * later cases can meet rows left by earlier ones.
 */
#include "calendar/RestDays.h"
#include "platform/data/DateBinding.h"
#include "platform/services/MessageBox.h"
#include "support/KorvaFixture.h"

using namespace korva::calendar;
using korva::platform::bindDate;
using korva::platform::MsgNo;
using korva::platform::MsgYes;
using korva::test::KorvaFixture;

// Type '00' (seeded) with three holidays; 'A1' with a Saturday and a Monday; 'B1' named by a
// rule, 'C1' by a class team. No date belongs to two types.
class RestDaysTest : public KorvaFixture {
protected:
    void SetUp() override {
        KorvaFixture::SetUp();
        // A fatal failure in the base SetUp returns from that method only; without this check the
        // inserts would run on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        // B1 and C1 get no rest days. They exist to be named by the rule and the class team
        // inserted below, which is what must block their deletion in DeleteAType.
        db().exec("INSERT INTO hr_tm_RestType (cCode, vName) VALUES ('A1', '周末'), ('B1', '规则用'), ('C1', "
                  "'班组用')");
        day("00", QDate(2026, 1, 1), "元旦");
        day("00", QDate(2026, 2, 17), "春节");
        day("00", QDate(2026, 2, 18), "春节");
        // 2026-01-03 is a Saturday and 2026-03-02 a Monday, so a weekend fill of 2026 meets the
        // first and passes over the second. The names tell a replaced row from one that was kept.
        day("A1", QDate(2026, 1, 3), "旧");
        day("A1", QDate(2026, 3, 2), "三月");
        db().exec("INSERT INTO hr_tm_Rule (cCode, vName, cRestType) VALUES ('01', '规则一', 'B1')");
        db().exec("INSERT INTO hr_tm_DutyClass (cCode, vName, cRestType) VALUES ('01', '班组一', 'C1')");
        m_msg.clear();
    }
    void day(const QString& code, const QDate& d, const QString& name) {
        db().exec("INSERT INTO hr_tm_RestDay (cCode, dRestDate, vRestName) VALUES (?, ?, ?)",
                  {code, bindDate(d), name});
    }
    // The type's rest days as "yyyy-MM-dd name" lines, from a separate connection (committed only).
    QStringList days(const QString& code, const QDate& from = QDate(1900, 1, 1),
                     const QDate& to = QDate(2999, 12, 31)) {
        korva::platform::Connection c;
        // ASSERT_TRUE works only in functions returning void, so a failed open is recorded here
        // and the method goes on to the query.
        EXPECT_TRUE(c.open(m_db.connectionString()));
        // BETWEEN includes both ends, so equal bounds read a single day; the order by date lets
        // callers compare with a fixed list.
        const auto rs =
            c.query("SELECT dRestDate, vRestName FROM hr_tm_RestDay WHERE cCode = ? AND dRestDate BETWEEN ? "
                    "AND ? ORDER BY dRestDate",
                    {code, bindDate(from), bindDate(to)});
        QStringList out;
        for (int i = 0; i < rs.RecordCount(); ++i)
            out << korva::platform::dateFromDb(rs.at(i, 0)).toString("yyyy-MM-dd") + " " +
                       rs.at(i, 1).toString();
        return out;
    }
    // Empty when nothing was shown, so a comparison with "" also proves that no question was
    // asked.
    std::string said() const { return m_msg.prompts().join(" | ").toStdString(); }
};

TEST_F(RestDaysTest, WeekendsOfAYear) {
    // Positions in the week list start at Saturday, not Monday: the tests below tick 0 for
    // Saturday, 1 for Sunday and 5 for Thursday.
    EXPECT_EQ(WeekListTexts()[WeekListPosition(QDate(2026, 1, 3))], "星期六");
    EXPECT_EQ(WeekListTexts()[WeekListPosition(QDate(2026, 1, 9))], "星期五");
    struct Case {
        int year;
        // 365 days are 52 weeks and one day. 2026 starts on a Thursday, so it has 52 Saturdays and
        // 52 Sundays, 104. 2022 starts on a Saturday and gains one, 105. 2028 also starts on a
        // Saturday and is a leap year, so its two extra days are a Saturday and a Sunday, 106.
        int weekendDays;
    } cases[] = {{2026, 104}, {2022, 105}, {2028, 106}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        const QDate from(c.year, 1, 1), to(c.year, 12, 31);
        // The name is passed with spaces around it; the exact comparison of 2026-01-03 after the
        // loop fails unless they are trimmed before storing.
        EXPECT_TRUE(AddRestDaysByWeek("A1", " 周末 ", {0, 1}, from, to));
        EXPECT_EQ(said(), "");
        const QStringList got = days("A1", from, to);
        // The filter leaves out the seeded Monday, which lies in 2026 but has another name.
        EXPECT_EQ(got.filter(" 周末").size(), c.weekendDays);
        for (const QString& line : got.filter(" 周末")) {
            // Qt counts weekdays from Monday as 1, so 6 and 7 are Saturday and Sunday.
            const int dow = QDate::fromString(line.left(10), "yyyy-MM-dd").dayOfWeek();
            EXPECT_TRUE(dow == 6 || dow == 7) << line.toStdString();
        }
    }
    // The Saturday already there is renamed, not doubled; the Monday stays; other types untouched.
    EXPECT_TRUE(days("A1", QDate(2026, 1, 3), QDate(2026, 1, 3)) == QStringList{"2026-01-03 周末"});
    EXPECT_TRUE(days("A1", QDate(2026, 3, 2), QDate(2026, 3, 2)) == QStringList{"2026-03-02 三月"});
    EXPECT_EQ(days("00").size(), 3);

    // Nothing ticked writes nothing and is no failure.
    EXPECT_TRUE(AddRestDaysByWeek("A1", "x", {}, QDate(2030, 1, 1), QDate(2030, 12, 31)));
    EXPECT_TRUE(days("A1", QDate(2030, 1, 1), QDate(2030, 12, 31)).isEmpty());
}

TEST_F(RestDaysTest, OneDayRanges) {
    const QDate saturday(2027, 1, 2), monday(2027, 1, 4);
    struct Case {
        const char* name;
        std::function<bool()> add;
        QDate day;
        // Whether a row is expected, not whether the call succeeds: each call must return true,
        // even when its one day is not ticked and nothing is written.
        bool added;
    } cases[] = {
        {"by range", [&] { return AddRestDaysByRange("A1", "调休", monday, monday); }, monday, true},
        {"by weekday, not a ticked day",
         [&] { return AddRestDaysByWeek("A1", "调休", {0}, monday.addDays(1), monday.addDays(1)); },
         monday.addDays(1), false},
        {"by weekday, a ticked day", [&] { return AddRestDaysByWeek("A1", "调休", {0}, saturday, saturday); },
         saturday, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.add());
        EXPECT_EQ(days("A1", c.day, c.day).size(), c.added ? 1 : 0);
    }
    // The Monday and the Saturday, and nothing else: a loop running one day past its end would
    // show up here as a third row.
    EXPECT_EQ(days("A1", QDate(2027, 1, 1), QDate(2027, 12, 31)).size(), 2);
}

TEST_F(RestDaysTest, RangeReplacesTheTypesDaysByName) {
    // The range covers the seeded Saturday, whose old name must give way, and 2026-01-01, which
    // type '00' holds too and must keep under its own name.
    EXPECT_TRUE(AddRestDaysByRange("A1", "新年", QDate(2026, 1, 1), QDate(2026, 1, 5)));
    EXPECT_EQ(days("A1"), QStringList({"2026-01-01 新年", "2026-01-02 新年", "2026-01-03 新年",
                                       "2026-01-04 新年", "2026-01-05 新年", "2026-03-02 三月"}));
    EXPECT_EQ(days("00", QDate(2026, 1, 1), QDate(2026, 1, 1)), QStringList({"2026-01-01 元旦"}));
}

TEST_F(RestDaysTest, CopyFromTheDefaultType) {
    // The range ends on 2026-02-17, so that day is copied and 2026-02-18 is not. The type's own
    // 2026-01-03 goes, because the default has no such day.
    EXPECT_TRUE(AddRestDaysFromDefault("A1", QDate(2026, 1, 1), QDate(2026, 2, 17)));
    // In the range exactly the default's days with their names; outside it nothing moves.
    EXPECT_EQ(days("A1"), QStringList({"2026-01-01 元旦", "2026-02-17 春节", "2026-03-02 三月"}));

    m_msg.clear();
    // The spaces around the code must not get it past the check for the default type.
    EXPECT_FALSE(AddRestDaysFromDefault(" 00 ", QDate(2026, 1, 1), QDate(2026, 12, 31)));
    EXPECT_EQ(said(), "默认休息日类别不能按默认方式增加休息！");
    EXPECT_EQ(days("00").size(), 3);
}

// One date per type at most: the insert of a date '00' holds fails after the type's own days in
// the range were removed. Each way must give them back.
TEST_F(RestDaysTest, AFailedAddLosesNoRestDay) {
    // The index can be created because the seeded rows hold each date once. From here on, a date
    // of '00' cannot be stored for A1.
    db().exec("CREATE UNIQUE INDEX test_one_type_per_date ON hr_tm_RestDay (dRestDate)");
    const QStringList before = days("A1");
    const QDate from(2026, 1, 1), to(2026, 2, 28);
    struct Case {
        const char* name;
        std::function<bool()> add;
    } cases[] = {
        {"by weekday",
         [&] {
             // 2026-01-01 is a Thursday, so position 5 causes the clash; the February dates of
             // '00' are a Tuesday and a Wednesday. Position 0 covers 2026-01-03, the A1 row that
             // has to come back.
             return AddRestDaysByWeek("A1", "周末", {0, 5}, from, to);
         }}, // Saturdays, Thursdays
        {"by range", [&] { return AddRestDaysByRange("A1", "假", from, to); }},
        {"by copy", [&] { return AddRestDaysFromDefault("A1", from, to); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        EXPECT_FALSE(c.add());
        EXPECT_EQ(said(), "增加休息日没有成功，请重试！");
        EXPECT_EQ(days("A1"), before);
        EXPECT_EQ(days("00").size(), 3);
    }
}

TEST_F(RestDaysTest, ListingBounds) {
    struct Case {
        const char* name;
        const char* key;
        const char* from;
        const char* to;
        // The key is "r" followed by the type code; "r" alone gives an empty list, not a failure.
        // "2026/2/1", if taken as a bound, would drop 2026-01-01.
        QStringList dates;
    } cases[] = {
        {"no bounds", "r00", "", "", {"2026-01-01", "2026-02-17", "2026-02-18"}},
        {"upper bound", "r00", "", "2026/02/17", {"2026-01-01", "2026-02-17"}},
        {"lower bound", "r00", "2026/02/17", "", {"2026-02-17", "2026-02-18"}},
        {"both bounds", "r00", "2026/01/02", "2026/02/17", {"2026-02-17"}},
        {"a short text is no bound", "r00", "2026/2/1", "", {"2026-01-01", "2026-02-17", "2026-02-18"}},
        {"the root", "r", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = ShowRestDays(c.key, c.from, c.to);
        // The optional is dereferenced below, so a failed listing has to end the test here.
        ASSERT_TRUE(rows.has_value());
        QStringList got;
        for (const RestDayRow& r : *rows)
            got << r.date.toString("yyyy-MM-dd");
        EXPECT_EQ(got, c.dates);
    }
    EXPECT_EQ(ShowRestDays("r00", "", "")->at(0).name, "元旦");
    EXPECT_EQ(said(), "");
}

TEST_F(RestDaysTest, DeleteSelectedDays) {
    // Gives A1 a date that '00' holds too, so a delete by date alone would also remove the
    // default's row.
    day("A1", QDate(2026, 1, 1), "同日");
    const QList<QDate> chosen{QDate(2026, 1, 1), QDate(2026, 1, 3)};

    m_msg.queueAnswer(MsgNo);
    EXPECT_FALSE(DeleteRestDays("A1", chosen));
    EXPECT_EQ(days("A1").size(), 3);

    m_msg.clear();
    m_msg.queueAnswer(MsgYes);
    EXPECT_TRUE(DeleteRestDays("A1", chosen));
    // Must be fatal, since the next lines index the first entry.
    ASSERT_EQ(m_msg.shown().size(), 1u);
    EXPECT_EQ(m_msg.shown()[0].prompt, "确定删除选中的休息日吗？");
    EXPECT_EQ(m_msg.shown()[0].buttons, 292);
    EXPECT_EQ(days("A1"), QStringList({"2026-03-02 三月"}));
    EXPECT_EQ(days("00").size(), 3); // the same date of another type stays
}

TEST_F(RestDaysTest, DeleteAType) {
    struct Case {
        const char* name;
        const char* code;
        int answer;
        bool deleted;
        // The default type is refused without a question. For B1 and C1 the question comes first
        // and the refusal follows the Yes.
        const char* message; // everything shown, the question included
    } cases[] = {
        {"the default type", "00", MsgYes, false, "默认休息日类别不能删除！"},
        {"named by a rule", "B1", MsgYes, false,
         "确定删除选中的休息日类别吗？ | 将要删除的休息日类别已被使用，不能进行删除操作！"},
        {"named by a class team", "C1", MsgYes, false,
         "确定删除选中的休息日类别吗？ | 将要删除的休息日类别已被使用，不能进行删除操作！"},
        {"answered No", "A1", MsgNo, false, "确定删除选中的休息日类别吗？"},
        {"unused", "A1", MsgYes, true, "确定删除选中的休息日类别吗？"},
    };
    // A1 is used twice, and the order matters: the No must leave the type in place for the Yes
    // that follows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        m_msg.queueAnswer(c.answer);
        EXPECT_EQ(DeleteRestType(c.code), c.deleted);
        EXPECT_EQ(said(), c.message);
        EXPECT_EQ(scalarOutside("SELECT count(*) FROM hr_tm_RestType WHERE cCode = ?", {c.code}).toInt(),
                  c.deleted ? 0 : 1);
    }
    // The deleted type's days went with it; the default's stayed.
    EXPECT_TRUE(days("A1").isEmpty());
    EXPECT_EQ(days("00").size(), 3);
}

TEST_F(RestDaysTest, TypeDialog) {
    using F = RestTypeField;
    // The cases build on each other: "added" stores D1 with the name that "another's name" then
    // tries to give to A1. "own name" passes because a type's own row is no duplicate.
    struct Case {
        const char* name;
        int mode;
        const char* code;
        const char* typeName;
        bool saved;
        const char* message;
        // The field to return to after a refusal. It is None after a save, and also when the row
        // is gone, as no other input would help.
        F focus;
    } cases[] = {
        {"no code", RestTypeAdding, " ", "节日", false, "请输入休息日类别编码！", F::Code},
        {"one character", RestTypeAdding, "D", "节日", false, "休息日类别编码为2位，请重新输入！", F::Code},
        {"three characters", RestTypeAdding, "D12", "节日", false, "休息日类别编码为2位，请重新输入！",
         F::Code},
        {"no name", RestTypeAdding, "D1", " ", false, "请输入休息日类别名称！", F::Name},
        {"code taken", RestTypeAdding, "00", "节日", false, "新增休息日类别的编码已经存在，请重新输入！",
         F::Code},
        {"name taken", RestTypeAdding, "D1", "默认休息日", false,
         "新增休息日类别的名称已经存在，请重新输入！", F::Name},
        {"added", RestTypeAdding, " D1 ", " 节日 ", true, "", F::None},
        {"another's name", RestTypeModifying, "A1", "节日", false, "休息日类别的名称已经存在，请重新输入！",
         F::Name},
        {"own name", RestTypeModifying, "A1", "周末", true, "", F::None},
        {"renamed", RestTypeModifying, "A1", "双休日", true, "", F::None},
        // Deleted meanwhile: reported, not shown as saved.
        {"a code without a row", RestTypeModifying, "Z9", "无此类", false,
         "要保存的内容已被其他用户修改或删除，请刷新后重试！", F::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_msg.clear();
        const RestTypeSave r = SaveRestType(c.mode, c.code, c.typeName);
        EXPECT_EQ(r.saved, c.saved);
        EXPECT_EQ(said(), c.message);
        EXPECT_EQ(r.focus, c.focus);
    }
    const auto types = LoadRestTypes();
    ASSERT_TRUE(types.has_value());
    QStringList listed;
    for (const RestType& t : *types)
        listed << t.code + "=" + t.name;
    // D1 appears without the spaces it was entered with, A1 has its last name, and the refused
    // codes D, D12 and Z9 left no row.
    EXPECT_EQ(listed, QStringList({"00=默认休息日", "A1=双休日", "B1=规则用", "C1=班组用", "D1=节日"}));
}
