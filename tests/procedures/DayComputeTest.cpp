#include "batch_modify/ReplaceWriters.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "procedures/DayCompute.h"
#include "procedures/Procedures.h"
#include "procedures/WallClock.h"
#include "ComputeFixture.h"
#include "support/ChunkCheck.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <thread>
#include <ctime>

using namespace korva::procedures;
using korva::platform::bindDate;
using korva::test::at;
using korva::test::kDay;

namespace {

class DayComputeTest : public korva::test::ComputeFixture {
protected:
    // The rows of the scope computed once, then a result of every row spoiled: a computation
    // after has to give them back.
    QStringList computedThenSpoiled(const ComputeScope& scope) {
        EXPECT_TRUE(hr_sp_tm_DayCompute(db(), scope));
        QStringList once = dump();
        db().exec("UPDATE hr_tm_DayResult SET nWorkHours1 = 99");
        return once;
    }
};

} // namespace

namespace {

struct Swipe {
    const char* at;
    int flag = 0;
};

struct Expect {
    double workHours = 8, workHours1 = 0, absent = 0;
    int late = 0, lateTimes = 0, early = 0, earlyTimes = 0, absentTimes = 0, noCheck = 0, oneCheck = 0;
    const char* cards[4] = {"", "", "", ""}; // p1 start, p1 end, p2 start, p2 end
};

struct CaseDayCompute {
    const char* name;
    const char* duty;
    std::vector<Swipe> swipes;
    Expect e;
    const char* nextDuty = nullptr; // also a row on the next day
    const char* team = nullptr;
    bool overtime = false; // a registered overtime with the card window 17:30 to 20:30
};

// How the read-ahead connection opens, for one test; the plain open again afterwards.
class ReadAheadOpenedBy {
public:
    explicit ReadAheadOpenedBy(ReadAheadOpener opener) { setReadAheadOpener(std::move(opener)); }
    ~ReadAheadOpenedBy() { setReadAheadOpener({}); }
    ReadAheadOpenedBy(const ReadAheadOpenedBy&) = delete;
    ReadAheadOpenedBy& operator=(const ReadAheadOpenedBy&) = delete;
};

} // namespace

TEST_F(DayComputeTest, TableOfCases) {
    const std::vector<CaseDayCompute> cases = {
        {"normal day", "01", {{"07:55"}, {"12:01"}, {"12:55"}, {"17:02"}},
         {8, 8, 0, 0, 0, 0, 0, 0, 0, 0, {"07:55", "12:01", "12:55", "17:02"}}},
        {"late within tolerance", "01", {{"08:05"}, {"12:01"}, {"12:55"}, {"17:02"}},
         {8, 7.9167, 0, 0, 0, 0, 0, 0, 0, 0, {"08:05", "12:01", "12:55", "17:02"}}},
        {"late", "01", {{"08:20"}, {"12:01"}, {"12:55"}, {"17:02"}},
         {8, 7.6667, 0, 20, 1, 0, 0, 0, 0, 0, {"08:20", "12:01", "12:55", "17:02"}}},
        {"late exactly the maximum", "01", {{"08:30:59"}, {"12:01"}, {"12:55"}, {"17:02"}},
         {8, 7.4836, 0, 30, 1, 0, 0, 0, 0, 0, {"08:30:59", "12:01", "12:55", "17:02"}}},
        {"late beyond the maximum", "01", {{"08:31"}, {"12:01"}, {"12:55"}, {"17:02"}},
         {8, 7.4833, 0.25, 0, 0, 0, 0, 1, 0, 0, {"08:31", "12:01", "12:55", "17:02"}}},
        {"early leave", "01", {{"07:55"}, {"12:01"}, {"12:55"}, {"16:40"}},
         {8, 7.6667, 0, 0, 0, 20, 1, 0, 0, 0, {"07:55", "12:01", "12:55", "16:40"}}},
        {"early leave beyond the maximum", "01", {{"07:55"}, {"11:00"}, {"12:55"}, {"17:00"}},
         {8, 7, 0.25, 0, 0, 0, 0, 1, 0, 0, {"07:55", "11:00", "12:55", "17:00"}}},
        {"no swipe", "01", {}, {8, 0, 1, 0, 0, 0, 0, 2, 2, 0, {"", "", "", ""}}},
        {"one swipe in a period", "01", {{"07:55"}, {"12:55"}, {"17:02"}},
         {8, 4, 0.5, 0, 0, 0, 0, 0, 0, 1, {"07:55", "", "12:55", "17:02"}}},
        {"swipes exactly on the window bounds", "01", {{"06:00"}, {"12:00"}, {"13:00"}, {"20:00"}},
         {8, 8, 0, 0, 0, 0, 0, 0, 0, 0, {"06:00", "12:00", "13:00", "20:00"}}},
        {"swipes a second outside the window bounds", "01",
         {{"05:59:59"}, {"12:00"}, {"13:00"}, {"20:00:01"}},
         {8, 0, 1, 0, 0, 0, 0, 0, 0, 2, {"", "12:00", "13:00", ""}}},
        {"one lunch swipe on the shared bound serves one period", "01", {{"07:55"}, {"12:30"}, {"17:02"}},
         {8, 4, 0.5, 0, 0, 0, 0, 0, 0, 1, {"07:55", "12:30", "", "17:02"}}},
        {"voided swipe ignored, flag 8 counts", "01",
         {{"07:55", 9}, {"08:10"}, {"12:01"}, {"12:55"}, {"17:02", 8}},
         {8, 7.8333, 0, 10, 1, 0, 0, 0, 0, 0, {"08:10", "12:01", "12:55", "17:02"}}},
        {"night shift matched to its start day", "02", {{"21:50"}, {"+06:05"}},
         {8, 8, 0, 0, 0, 0, 0, 0, 0, 0, {"21:50", "+06:05", "", ""}}},
        {"night shift before a day shift", "02",
         {{"21:50"}, {"+06:05"}, {"+07:55"}, {"+12:01"}, {"+12:55"}, {"+17:02"}},
         {8, 8, 0, 0, 0, 0, 0, 0, 0, 0, {"21:50", "+06:05", "", ""}}, "01"},
        {"rest day with swipes", "_A", {{"09:00"}, {"17:00"}}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {"", "", "", ""}}},
        {"deduction segment of the class team", "01", {{"07:55"}, {"12:01"}, {"12:55"}, {"17:02"}},
         {8, 7.5, 0, 0, 0, 0, 0, 0, 0, 0, {"07:55", "12:01", "12:55", "17:02"}}, nullptr, "T1"},
        {"swipe of an overtime card window is not a day card", "01",
         {{"07:55"}, {"12:01"}, {"12:55"}, {"17:45"}},
         {8, 4, 0.5, 0, 0, 0, 0, 0, 0, 1, {"07:55", "12:01", "12:55", ""}}, nullptr, nullptr, true},
        {"a second tap in the same minute is no second card", "01", {{"07:55"}, {"12:30"}, {"12:30:40"}, {"17:02"}},
         {8, 4, 0.5, 0, 0, 0, 0, 0, 0, 1, {"07:55", "12:30", "", "17:02"}}},
    };
    QStringList persons;
    for (size_t i = 0; i < cases.size(); ++i) {
        const CaseDayCompute& c = cases[i];
        const QString code = QStringLiteral("P%1").arg(i + 1, 2, 10, QChar('0'));
        persons << code;
        addPerson(code, c.team ? QString(c.team) : QString());
        addDay(code, kDay, c.duty);
        if (c.nextDuty)
            addDay(code, kDay.addDays(1), c.nextDuty);
        for (const Swipe& s : c.swipes)
            addSwipe(code, at(s.at), s.flag);
        if (c.overtime)
            db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, "
                      "nOverTimeHours, dDutyTime, bOverDate, dOffTime, bOverDate2, dBeginTime, dEndTime) VALUES "
                      "(?, ?, '01', 3, 2, 0, '18:00:00', 0, '20:00:00', 0, '17:30:00', '20:30:00')",
                      {code, bindDate(kDay)});
    }
    QString error;
    ASSERT_TRUE(compute(kDay, kDay.addDays(1), persons, &error)) << error.toStdString();

    const char* cardColumns[4] = {"p1startcard", "p1endcard", "p2startcard", "p2endcard"};
    for (size_t i = 0; i < cases.size(); ++i) {
        const CaseDayCompute& c = cases[i];
        const Expect& e = c.e;
        SCOPED_TRACE(c.name);
        const QString code = QStringLiteral("P%1").arg(i + 1, 2, 10, QChar('0'));
        EXPECT_NEAR(number(code, kDay, "nWorkHours"), e.workHours, 1e-4);
        EXPECT_NEAR(number(code, kDay, "nWorkHours1"), e.workHours1, 1e-4);
        EXPECT_NEAR(number(code, kDay, "nAbsentHour"), e.absent, 1e-4);
        EXPECT_EQ(number(code, kDay, "nlabsentminute"), e.late);
        EXPECT_EQ(number(code, kDay, "iLAbsentTimes"), e.lateTimes);
        EXPECT_EQ(number(code, kDay, "neabsentminute"), e.early);
        EXPECT_EQ(number(code, kDay, "iEAbsentTimes"), e.earlyTimes);
        EXPECT_EQ(number(code, kDay, "iAbsentTimes"), e.absentTimes);
        EXPECT_EQ(number(code, kDay, "iNoCheckTimes"), e.noCheck);
        EXPECT_EQ(number(code, kDay, "iOneCheckTimes"), e.oneCheck);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(text(code, kDay, cardColumns[k]), at(e.cards[k])) << cardColumns[k];
        EXPECT_EQ(text(code, kDay, "p3startcard"), QString());
    }
    // The day shift after the night shift keeps its own cards.
    EXPECT_EQ(text("P15", kDay.addDays(1), "p1startcard"), at("+07:55"));
    EXPECT_NEAR(number("P15", kDay.addDays(1), "nWorkHours1"), 8, 1e-4);
}

// Codes are keys as stored: codes that differ only in a blank, or that hold a quote, a LIKE
// wildcard or Chinese, each keep their own swipes, for a list of persons and for everyone.
TEST_F(DayComputeTest, CodesDifferingOnlyInBlanksOrOddCharactersNeverMerge) {
    const QStringList codes{"001", "001 ", " 001", "a'b", "5%_", "5%", "张三"};
    for (int i = 0; i < codes.size(); ++i) {
        addPerson(codes[i]);
        addDay(codes[i], kDay, "01");
        // Each late by a number of minutes of its own.
        for (const QString& t : {QStringLiteral("08:%1").arg(10 + i), QStringLiteral("12:01"), QStringLiteral("12:55"),
                                 QStringLiteral("17:02")})
            addSwipe(codes[i], at(t));
    }
    for (const ComputeScope& scope : {ComputeScope::of(kDay, kDay, codes), ComputeScope::everyone(kDay, kDay)}) {
        db().exec("UPDATE hr_tm_DayResult SET nlabsentminute = NULL");
        ASSERT_TRUE(hr_sp_tm_DayCompute(db(), scope));
        for (int i = 0; i < codes.size(); ++i)
            EXPECT_EQ(number(codes[i], kDay, "nlabsentminute"), 10 + i) << '"' << codes[i].toStdString() << '"';
    }
}

TEST_F(DayComputeTest, PlannedTimesFilledOnlyWhenEmpty) {
    addPerson("A");
    addDay("A", kDay, "02");
    addDay("A", kDay.addDays(1), "01");
    db().exec("UPDATE hr_tm_DayResult SET p1Start = '2026-03-05 08:30:00' WHERE dDutyDate = '2026-03-05'");
    ASSERT_TRUE(compute(kDay, kDay.addDays(1), {"A"}));
    EXPECT_EQ(text("A", kDay, "p1Start"), "2026-03-04 22:00:00");
    EXPECT_EQ(text("A", kDay, "p1End"), "2026-03-05 06:00:00");
    EXPECT_EQ(text("A", kDay, "p2Start"), QString());
    EXPECT_EQ(text("A", kDay.addDays(1), "p1Start"), "2026-03-05 08:30:00");
    EXPECT_EQ(text("A", kDay.addDays(1), "p2End"), "2026-03-05 17:00:00");
}

TEST_F(DayComputeTest, RerunIsIdenticalAndTouchesOnlyTheScope) {
    for (const QString p : {"A", "B"}) {
        addPerson(p);
        for (int d = -6; d <= 2; ++d)
            addDay(p, kDay.addDays(d), d == -1 ? "_A" : "01");
        for (int d = -6; d <= 2; ++d)
            for (const char* t : {"07:58:00", "12:02:00", "12:57:00", "17:01:00"})
                addSwipe(p, kDay.addDays(d).toString("yyyy-MM-dd ") + t);
    }
    // A user item (filled by its formula) and a summary column of a type that does not sum.
    addSummaryColumn("UserItem01");
    addSummaryColumn("OptSumAFTime09");
    db().exec("INSERT INTO hr_tm_LeaveType (cCode, vName, bSumTime, vSumField, bIncludeRest, bIncludeDuty) VALUES "
              "('09', '不汇总', 0, 'OptSumAFTime09', 1, 0)");
    db().exec("UPDATE hr_tm_DayResult SET UserItem01 = 7.5, OptSumAFTime09 = 2.5, cDepCode = '01', bManual = 1");
    // 2026-02-26 .. 2026-02-28 lie in the sealed period.
    const QDate from = kDay.addDays(-6), to = kDay;
    ASSERT_TRUE(compute(from, to, {"A"}));
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_DayResult WHERE UserItem01 = 7.5 AND OptSumAFTime09 = 2.5 "
                          "AND cDepCode = '01' AND bManual = 1")
                  .toInt(),
              18)
        << "user items and scheduling columns";
    EXPECT_EQ(text("A", kDay.addDays(-1), "cDutyCode"), "_A");
    const QStringList once = dump();
    ASSERT_TRUE(compute(from, to, {"A"}));
    EXPECT_EQ(dump(), once);

    EXPECT_EQ(number("A", QDate(2026, 2, 28), "nWorkHours1"), 99) << "sealed date";
    EXPECT_EQ(text("A", QDate(2026, 2, 28), "p1startcard"), QString());
    EXPECT_NEAR(number("A", QDate(2026, 3, 1), "nWorkHours1"), 8, 1e-4);
    EXPECT_EQ(number("A", kDay.addDays(1), "nWorkHours1"), 99) << "date after the range";
    for (int d = -6; d <= 2; ++d)
        EXPECT_EQ(number("B", kDay.addDays(d), "nWorkHours1"), 99) << "person outside the scope";

    // One person, one day, after the range run: the same values, one row written.
    db().exec("UPDATE hr_tm_DayResult SET nWorkHours1 = 0 WHERE cPsn_Num = 'A' AND dDutyDate = ?", {bindDate(kDay)});
    ComputeStats stats;
    ASSERT_TRUE(hr_sp_tm_DayCompute(db(), ComputeScope::of(kDay, kDay, {"A"}), nullptr, &stats));
    EXPECT_EQ(stats.rowsWritten, 1);
    EXPECT_EQ(dump(), once);
}

// A rerun sends only the rows it computes otherwise: a changed input rewrites its person's rows
// that change, a value set by hand in a column the computation owns is put back, and every other
// row is left as it is; the rows are those a computation of spoiled rows gives.
TEST_F(DayComputeTest, ARerunWritesOnlyTheRowsThatChange) {
    const QStringList persons{"A", "B", "C"};
    const QDate from = kDay.addDays(-1), to = kDay.addDays(3);
    for (const QString& p : persons) {
        addPerson(p);
        for (QDate d = from; d <= to; d = d.addDays(1)) {
            addDay(p, d, "01");
            // B has no swipes on the last day.
            for (const char* t : {"07:58:00", "12:02:00", "12:57:00", "17:01:00"})
                if (p != "B" || d != to)
                    addSwipe(p, d.toString("yyyy-MM-dd ") + t);
        }
    }
    const auto day = [](const QDate& d) { return bindDate(d); };
    struct Case {
        const char* name;
        std::function<void()> change;
        int rows; // rewritten
    } cases[] = {
        {"nothing changed", [] {}, 0},
        {"a swipe added",
         [&] {
             addSwipe("B", to.toString("yyyy-MM-dd ") + "07:50:00");
         },
         1},
        {"a schedule changed",
         [&] {
             db().exec("UPDATE hr_tm_DayResult SET cDutyCode = '_A' WHERE cPsn_Num = 'C' AND dDutyDate = ?",
                       {day(kDay.addDays(1))});
         },
         1},
        {"a leave added",
         [&] {
             db().exec("INSERT INTO hr_tm_Leave (cPsn_Num, cLeaveType, dBeginDate, dEndDate, nLeaveHours) VALUES "
                       "('A', '01', ?, ?, 2)",
                       {at("+08:00"), at("+10:00")});
         },
         1},
        {"worked hours set by hand",
         [&] { db().exec("UPDATE hr_tm_DayResult SET nWorkHours1 = 5 WHERE cPsn_Num = 'A' AND dDutyDate = ?", {day(from)}); },
         1},
        {"a count set by hand",
         [&] { db().exec("UPDATE hr_tm_DayResult SET iLAbsentTimes = 2 WHERE cPsn_Num = 'C' AND dDutyDate = ?", {day(to)}); },
         1},
        {"a card time cleared and another moved by hand",
         [&] {
             db().exec("UPDATE hr_tm_DayResult SET p1startcard = NULL WHERE cPsn_Num = 'B' AND dDutyDate = ?", {day(from)});
             db().exec("UPDATE hr_tm_DayResult SET p2endcard = '2026-03-03 17:02:00' WHERE cPsn_Num = 'C' AND "
                       "dDutyDate = ?",
                       {day(from)});
         },
         2},
        {"a planned time set by hand stays",
         [&] {
             db().exec("UPDATE hr_tm_DayResult SET p1Start = '2026-03-04 08:30:00' WHERE cPsn_Num = 'A' AND "
                       "dDutyDate = ?",
                       {day(kDay)});
         },
         0},
    };
    ASSERT_TRUE(hr_sp_tm_DayCompute(db(), ComputeScope::of(from, to, persons)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        ComputeStats stats;
        ASSERT_TRUE(hr_sp_tm_DayCompute(db(), ComputeScope::of(from, to, persons), nullptr, &stats));
        EXPECT_EQ(stats.rowsWritten, 15);
        EXPECT_EQ(stats.rowsChanged, c.rows);
        EXPECT_EQ(stats.rowsUnchanged, 15 - c.rows);
        // What a computation of every row gives, the planned times kept.
        const QStringList rerun = dump();
        db().exec("UPDATE hr_tm_DayResult SET nWorkHours1 = 99, iAbsentTimes = 7, p1startcard = NULL, nLeavetime = 3");
        ASSERT_TRUE(hr_sp_tm_DayCompute(db(), ComputeScope::of(from, to, persons), nullptr, &stats));
        EXPECT_EQ(stats.rowsChanged, 15);
        EXPECT_EQ(dump(), rerun);
    }
    EXPECT_EQ(text("A", kDay, "p1Start"), "2026-03-04 08:30:00");
}

// The stored values are read to spare writes only while they spare some: a first run reads those
// of its first chunk alone, a rerun those of every chunk, and a chunk whose write finds its rows
// as they were brings the reading back. Every run leaves the rows a computation of every row gives.
TEST_F(DayComputeTest, StoredValuesAreReadOnlyWhileTheySpareWrites) {
    const QStringList persons = addFivePersons(5);
    const QDate from = kDay, to = kDay.addDays(4);
    const auto run = [&] {
        ComputeScope scope = ComputeScope::of(from, to, persons);
        scope.chunkPersons = 2;
        ComputeStats stats;
        EXPECT_TRUE(hr_sp_tm_DayCompute(db(), scope, nullptr, &stats));
        return stats;
    };
    const auto spoil = [&](const QStringList& who) {
        for (const QString& p : who)
            db().exec("UPDATE hr_tm_DayResult SET nWorkHours1 = 99, p1startcard = NULL WHERE cPsn_Num = ?", {p});
    };
    const ComputeStats first = run();
    const QStringList computed = dump();
    EXPECT_EQ(first.rowsUpdated, 25);
    EXPECT_GT(first.rowsCompared, 0);
    EXPECT_LE(first.rowsCompared, 10); // the first chunk's
    struct Case {
        const char* name;
        QStringList spoiled;
        int changed;
    } cases[] = {
        {"nothing changed", {}, 0},
        {"the first chunk's persons changed, the others not", {"A", "B"}, 10},
        {"every person changed", persons, 25},
        {"the last person changed", {"E"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spoil(c.spoiled);
        const ComputeStats st = run();
        EXPECT_EQ(st.rowsWritten, 25);
        EXPECT_EQ(st.rowsUpdated, c.changed);
        EXPECT_EQ(st.rowsChanged + st.rowsUnchanged, 25); // each sent or found as stored
        EXPECT_EQ(dump(), computed);
        // On PostgreSQL the two connections share the later chunks as they come: only the bounds hold.
        if (c.changed == 0 || c.spoiled == QStringList{"E"})
            EXPECT_EQ(st.rowsCompared, db().isPostgres() ? std::clamp(st.rowsCompared, 5, 25) : 25);
        else if (c.changed == 25)
            EXPECT_LE(st.rowsCompared, 10);
        else
            EXPECT_LT(st.rowsCompared, 25); // the second chunk's rows sent unread
    }
}

// A stored value is found as computed only when the database would find it so: one column off,
// however the value is written, rewrites its row, and a value written another way that the
// database holds equal rewrites nothing.
TEST_F(DayComputeTest, AStoredValueOffInOneColumnRewritesItsRow) {
    const QStringList persons = addFivePersons(2);
    const QDate from = kDay, to = kDay.addDays(1);
    ASSERT_TRUE(hr_sp_tm_DayCompute(db(), ComputeScope::of(from, to, persons)));
    const QStringList computed = dump();
    const bool pg = db().isPostgres();
    struct Case {
        const char* name;
        const char* set; // on person C's first day
        int rows;        // rewritten
        bool sqliteOnly = false;
    } cases[] = {
        {"a count NULL where 0 is computed", "iEAbsentTimes = NULL", 1},
        {"an amount NULL where 0 is computed", "nAbsentHour = NULL", 1},
        {"the last column off by its last decimal", "nOvertimeToRestTime = 0.0001", 1},
        {"a card time a second later", "p2endcard = p2endcard + INTERVAL '1 second'", 1},
        {"a card time written with a T", "p1startcard = replace(p1startcard, ' ', 'T')", 1, true},
        {"a card time without its seconds", "p2endcard = substr(p2endcard, 1, 16)", 1, true},
        {"a card time as a number", "p1endcard = 20260303120100", 1, true},
        {"a planned time emptied", "p2End = NULL", 1},
        {"an amount written as a whole number", "nWorkHours = CAST(nWorkHours AS integer)", 0},
        {"a count written as a text", "iNoCheckTimes = CAST(iNoCheckTimes AS varchar(4))", 0, true},
        {"an amount stored as an empty text", "nAbsentHour = ''", 1, true},
        {"an amount stored as a blank", "nAbsentHour = ' '", 1, true},
        {"an amount stored as a letter", "nWorkHours1 = 'x'", 1, true},
        {"a count stored as a letter", "iNoCheckTimes = 'x'", 1, true},
    };
    for (const Case& c : cases) {
        if (c.sqliteOnly && pg)
            continue;
        SCOPED_TRACE(c.name);
        QString set = QString::fromLatin1(c.set);
        if (!pg) // SQLite keeps times as text
            set.replace(QStringLiteral("p2endcard + INTERVAL '1 second'"),
                        QStringLiteral("datetime(p2endcard, '+1 second')"));
        db().exec(
            QStringLiteral("UPDATE hr_tm_DayResult SET %1 WHERE cPsn_Num = 'C' AND dDutyDate = ?").arg(set),
            {bindDate(from)});
        ASSERT_EQ(c.rows == 0, dump() == computed) << "the change left the row as computed";
        ComputeStats stats;
        ASSERT_TRUE(hr_sp_tm_DayCompute(db(), ComputeScope::of(from, to, persons), nullptr, &stats));
        EXPECT_EQ(stats.rowsChanged, c.rows);
        EXPECT_EQ(stats.rowsUnchanged, 10 - c.rows);
        if (c.rows == 0) { // the row as computed again, for the next case
            db().exec("UPDATE hr_tm_DayResult SET nWorkHours1 = 99");
            ASSERT_TRUE(hr_sp_tm_DayCompute(db(), ComputeScope::of(from, to, persons)));
        }
        ASSERT_EQ(dump(), computed);
    }
}

// On PostgreSQL the chunks are read ahead on a second connection, or on the caller's own when
// no second one opens or its first read fails: the same rows either way.
TEST_F(DayComputeTest, ChunksOfPersonsGiveTheWholeScopesResultsAndTellProgress) {
    const QStringList persons{"A", "B", "C", "D", "E"};
    for (int i = 0; i < persons.size(); ++i) {
        addPerson(persons[i]);
        for (int d = -2; d <= 2; ++d) {
            addDay(persons[i], kDay.addDays(d), (i + d) % 3 == 0 ? "02" : "01");
            // Each person later by a few minutes, so a value out of place shows.
            const QTime in = QTime(7, 58).addSecs(i * 4 * 60);
            addSwipe(persons[i], kDay.addDays(d).toString("yyyy-MM-dd ") + in.toString("hh:mm:ss"));
            addSwipe(persons[i], kDay.addDays(d).toString("yyyy-MM-dd ") + "17:01:00");
        }
    }
    const QDate from = kDay.addDays(-2), to = kDay.addDays(2);
    enum class Second { Reads, DoesNotOpen, FindsNoTables };
    const std::pair<Second, const char*> cases[] = {{Second::Reads, "read ahead"},
                                                    {Second::DoesNotOpen, "no second connection"},
                                                    {Second::FindsNoTables, "the second one's first read fails"}};
    for (const auto& [second, name] : cases) {
        SCOPED_TRACE(name);
        int opened = 0;
        ReadAheadOpenedBy opener([&](korva::platform::Connection& reader, const QString& cs) {
            ++opened;
            if (second == Second::DoesNotOpen || !reader.open(cs))
                return false;
            if (second == Second::FindsNoTables)
                reader.exec("SET search_path TO korva_nowhere");
            return true;
        });
        ComputeStats stats;
        korva::test::ChunkedRun run;
        run.run = [&](int chunk, const std::function<void(double)>& progress) {
            ComputeScope scope = ComputeScope::of(from, to, persons + QStringList{"A", "nobody"});
            scope.chunkPersons = chunk;
            scope.progress = progress;
            return hr_sp_tm_DayCompute(db(), scope, nullptr, &stats);
        };
        run.snapshot = [&] { return dump(); };
        run.undo = [&] { db().exec("UPDATE hr_tm_DayResult SET nWorkHours1 = 99"); };
        korva::test::ExpectChunksGiveTheWhole(run, 2, 3);
        EXPECT_EQ(stats.rowsWritten, 25);
        EXPECT_EQ(opened, db().isPostgres() ? 1 : 0);
    }
}

// Inside a caller's transaction (the workbench's Count runs the day step in one with its
// formulas) the chunks are read ahead as long as that transaction has written nothing: a swipe
// it removed before must be seen by the computation, so then every chunk is read on its connection.
TEST_F(DayComputeTest, ReadsAheadInACallersTransactionOnlyWhileItHasWrittenNothing) {
    const QStringList persons = addFivePersons(3);
    ComputeScope scope = ComputeScope::of(kDay, kDay.addDays(2), persons);
    scope.chunkPersons = 1;
    const QStringList once = computedThenSpoiled(scope);
    ASSERT_FALSE(HasFailure());
    const struct {
        const char* name;
        bool writesFirst;
    } cases[] = {{"nothing written before", false}, {"swipes removed before", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("UPDATE hr_tm_DayResult SET nWorkHours1 = 99");
        int opened = 0;
        ReadAheadOpenedBy opener([&](korva::platform::Connection& reader, const QString& cs) {
            ++opened;
            return reader.open(cs);
        });
        korva::platform::TransactionGuard caller(db());
        if (c.writesFirst)
            db().exec("DELETE FROM hr_tm_OriCardData WHERE cPsn_Num = 'E'");
        QString error;
        ASSERT_TRUE(hr_sp_tm_DayCompute(db(), scope, &error)) << qPrintable(error);
        EXPECT_EQ(opened, db().isPostgres() && !c.writesFirst ? 1 : 0);
        if (c.writesFirst) {
            EXPECT_EQ(text("E", kDay, "p1startcard"), QString());
            EXPECT_EQ(number("E", kDay, "iNoCheckTimes"), 2);
            EXPECT_EQ(text("D", kDay, "p1startcard"), kDay.toString("yyyy-MM-dd ") + "07:58:00");
            EXPECT_EQ(number("D", kDay, "iNoCheckTimes"), 0);
        } else {
            EXPECT_EQ(dump(), once);
        }
        // Rolled back by the guard: the next case starts from the same rows.
    }
}

TEST_F(DayComputeTest, ProgressMovesWhileAChunkIsReadAndWritten) {
    // One chunk of 200 persons over 28 days: thousands of day rows and swipes.
    constexpr int kPersonsInChunk = 200;
    const QDate first(2026, 3, 1), last(2026, 3, 28);
    {
        korva::platform::TransactionGuard tx(db());
        korva::platform::BatchWriter persons(db(), "hr_hi_person", {"cPsn_Num", "cPsn_Name", "rCheckInFlag", "bTakeTm"});
        korva::platform::BatchWriter days(db(), "hr_tm_DayResult", {"cPsn_Num", "dDutyDate", "cDutyCode"});
        korva::platform::BatchWriter swipes(db(), "hr_tm_OriCardData", {"cPsn_Num", "dDateTime", "iFlag"});
        for (int p = 0; p < kPersonsInChunk; ++p) {
            const QString code = QStringLiteral("P%1").arg(p, 4, 10, QLatin1Char('0'));
            persons.add({code, code, 1, 1});
            for (QDate d = first; d <= last; d = d.addDays(1)) {
                days.add({code, bindDate(d), "01"});
                swipes.add({code, d.toString("yyyy-MM-dd ") + "07:55:00", 0});
                swipes.add({code, d.toString("yyyy-MM-dd ") + "17:05:00", 0});
            }
        }
        persons.finish();
        days.finish();
        swipes.finish();
        ASSERT_TRUE(tx.commit());
    }
    ComputeScope scope = ComputeScope::everyone(first, last);
    std::vector<double> told;
    scope.progress = [&](double done) { told.push_back(done); };
    ComputeStats stats;
    ASSERT_TRUE(hr_sp_tm_DayCompute(db(), scope, nullptr, &stats));
    EXPECT_EQ(stats.rowsWritten, kPersonsInChunk * 28);
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_DOUBLE_EQ(told.back(), 1.0);
    // Reading is the chunk's first 30 per cent, writing its last 40: each is told on its way.
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](double d) { return d > 0 && d < 0.3; }));
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](double d) { return d > 0.6 && d < 1.0; }));
}

// The Count writes its chunks in person order in one transaction; a batch modify of the same day
// rows meanwhile takes them in that order too, so it waits for the Count instead of crossing it.
// B's row lies before A's in the table, where a write in the table's own order would start.
TEST_F(DayComputeTest, ABatchModifyOfTheRowsBeingCountedWaitsAndNeverDeadlocks) {
    for (const QString p : {"B", "A"}) {
        addPerson(p);
        addDay(p, kDay, "01");
        addSwipe(p, at("07:58"));
        addSwipe(p, at("17:01"));
    }
    ComputeScope scope = ComputeScope::of(kDay, kDay, {"A", "B"});
    scope.chunkPersons = 1;
    computedThenSpoiled(scope);
    ASSERT_FALSE(HasFailure());

    std::promise<void> firstWritten;
    bool told = false;
    // Between its chunks the Count pauses, A's row written and B's not yet.
    scope.progress = [&](double done) {
        if (told || done < 0.5 || done >= 1)
            return;
        told = true;
        firstWritten.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    };
    std::future<void> firstWrittenNow = firstWritten.get_future();
    QString countError = QStringLiteral("not run");
    std::thread count([&, cs = db().connectionString()] {
        korva::platform::Connection c;
        if (c.open(cs) && hr_sp_tm_DayCompute(c, scope, &countError))
            countError.clear();
        if (!told)
            firstWritten.set_value();
    });
    ASSERT_EQ(firstWrittenNow.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    korva::batch_modify::ReplaceRequest r;
    r.target = korva::batch_modify::ReplaceTarget::DayResult;
    const QString day = kDay.toString("yyyy/MM/dd");
    r.keys = {"B " + day, "A " + day};
    r.item.code = r.item.caption = QStringLiteral("nWorkHours1");
    r.item.type = korva::batch_modify::TypeDecimal;
    r.item.length = 6;
    r.item.decimals = 2;
    r.value.text = QStringLiteral("5");
    const auto replaced = korva::batch_modify::ReplaceDayResult(r);
    count.join();
    EXPECT_TRUE(countError.isEmpty()) << qPrintable(countError);
    EXPECT_TRUE(replaced.ok()) << qPrintable(replaced.error + QLatin1Char(' ') + m_msg.lastPrompt());
    // The batch modify waited for the Count's commit, then wrote over it.
    EXPECT_DOUBLE_EQ(number("A", kDay, "nWorkHours1"), 5);
    EXPECT_DOUBLE_EQ(number("B", kDay, "nWorkHours1"), 5);
    EXPECT_DOUBLE_EQ(number("A", kDay, "nWorkHours"), 8) << "the Count's own results stay";
}

// Inside one chunk too the Count takes its rows in person order, not in the table's. A third
// session holds C's row, which a walk in key order (B, C, A) meets between B's and A's; a batch
// modify of A and B comes once the Count waits for it. Taken in the table's order the Count would
// hold B and want A while the batch modify held A and wanted B.
TEST_F(DayComputeTest, ABatchModifyMeetingTheCountInsideAChunkWaitsAndNeverDeadlocks) {
    if (!db().isPostgres())
        GTEST_SKIP() << "SQLite's write transaction holds every row at once";
    for (const QString p : {"B", "C", "A"}) {
        addPerson(p);
        addDay(p, kDay, "01");
        addSwipe(p, at("07:58"));
        addSwipe(p, at("17:01"));
    }
    const ComputeScope scope = ComputeScope::of(kDay, kDay, {"A", "B", "C"});
    computedThenSpoiled(scope);
    ASSERT_FALSE(HasFailure());

    const QString cs = db().connectionString();
    const int batchPid = db().scalar("SELECT pg_backend_pid()").toInt();
    std::atomic<int> countPid{0};
    std::promise<void> held, countWaits;
    std::future<void> heldNow = held.get_future(), countWaitsNow = countWaits.get_future();
    // Sessions waiting for a row lock, of the Count's and the batch modify's.
    const auto waiting = [&](korva::platform::Connection& c) {
        return c.scalar("SELECT count(DISTINCT pid) FROM pg_locks WHERE NOT granted AND pid IN (?, ?)",
                        {countPid.load(), batchPid})
            .toInt();
    };
    const auto until = [](const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    std::thread holder([&] {
        korva::platform::Connection c;
        if (!c.open(cs))
            return held.set_value();
        korva::platform::TransactionGuard tx(c);
        c.exec("SELECT 1 FROM hr_tm_DayResult WHERE cPsn_Num = 'C' FOR UPDATE");
        held.set_value();
        until([&] { return countPid.load() != 0 && waiting(c) >= 1; });
        countWaits.set_value();
        // Let go once the batch modify waits too.
        until([&] { return waiting(c) >= 2; });
    });
    ASSERT_EQ(heldNow.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    QString countError = QStringLiteral("not run");
    std::thread count([&] {
        korva::platform::Connection c;
        if (!c.open(cs))
            return;
        countPid = c.scalar("SELECT pg_backend_pid()").toInt();
        if (hr_sp_tm_DayCompute(c, scope, &countError))
            countError.clear();
    });
    EXPECT_EQ(countWaitsNow.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    korva::batch_modify::ReplaceRequest r;
    r.target = korva::batch_modify::ReplaceTarget::DayResult;
    const QString day = kDay.toString("yyyy/MM/dd");
    r.keys = {"A " + day, "B " + day};
    r.item.code = r.item.caption = QStringLiteral("nWorkHours1");
    r.item.type = korva::batch_modify::TypeDecimal;
    r.item.length = 6;
    r.item.decimals = 2;
    r.value.text = QStringLiteral("5");
    // Inside a transaction of the test's, so a deadlock's victim is not run again unseen.
    korva::platform::TransactionGuard outer(db());
    const auto replaced = korva::batch_modify::ReplaceDayResult(r);
    EXPECT_TRUE(outer.commit());
    holder.join();
    count.join();
    EXPECT_TRUE(countError.isEmpty()) << qPrintable(countError);
    EXPECT_TRUE(replaced.ok()) << qPrintable(replaced.error + QLatin1Char(' ') + m_msg.lastPrompt());
    EXPECT_DOUBLE_EQ(number("A", kDay, "nWorkHours1"), 5);
    EXPECT_DOUBLE_EQ(number("B", kDay, "nWorkHours1"), 5);
    EXPECT_DOUBLE_EQ(number("C", kDay, "nWorkHours"), 8) << "the Count's own results stay";
}

// A batch modify committed after the Count read the stored values and before it wrote: the rows the
// Count left out as stored (B, C) and the row it writes (D) end in one order of the two clerks, never
// B and C with the batch modify's value beside D with the Count's. SQLite's batch modify waits for
// the Count's write lock; on PostgreSQL it commits at once.
TEST_F(DayComputeTest, ABatchModifyCommittedBetweenTheCountsReadAndWriteEndsInOneOrder) {
    const QStringList persons = addFivePersons(1);
    ComputeScope scope = ComputeScope::of(kDay, kDay, persons);
    ASSERT_TRUE(hr_sp_tm_DayCompute(db(), scope));
    const double computed = number("D", kDay, "nWorkHours1");
    db().exec("UPDATE hr_tm_DayResult SET nWorkHours1 = 99 WHERE cPsn_Num = 'D'");

    std::promise<void> read, modified;
    std::future<void> readNow = read.get_future(), modifiedNow = modified.get_future();
    bool told = false;
    // Once the chunk's rows are read and before they are written, the Count waits a moment for the
    // batch modify.
    scope.progress = [&](double done) {
        if (told || done < 0.3 || done >= 1)
            return;
        told = true;
        read.set_value();
        modifiedNow.wait_for(std::chrono::milliseconds(1500));
    };
    QString countError = QStringLiteral("not run");
    std::thread count([&, cs = db().connectionString()] {
        korva::platform::Connection c;
        if (c.open(cs) && hr_sp_tm_DayCompute(c, scope, &countError))
            countError.clear();
        if (!told)
            read.set_value();
    });
    ASSERT_EQ(readNow.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    korva::batch_modify::ReplaceRequest r;
    r.target = korva::batch_modify::ReplaceTarget::DayResult;
    const QString day = kDay.toString("yyyy/MM/dd");
    r.keys = {"B " + day, "C " + day, "D " + day};
    r.item.code = r.item.caption = QStringLiteral("nWorkHours1");
    r.item.type = korva::batch_modify::TypeDecimal;
    r.item.length = 6;
    r.item.decimals = 2;
    r.value.text = QStringLiteral("7.25");
    const auto replaced = korva::batch_modify::ReplaceDayResult(r);
    modified.set_value();
    count.join();
    EXPECT_TRUE(countError.isEmpty()) << qPrintable(countError);
    EXPECT_TRUE(replaced.ok()) << qPrintable(replaced.error + QLatin1Char(' ') + m_msg.lastPrompt());
    const double b = number("B", kDay, "nWorkHours1"), c = number("C", kDay, "nWorkHours1"),
                 d = number("D", kDay, "nWorkHours1");
    EXPECT_TRUE(b == c && c == d && (d == 7.25 || d == computed)) << b << ' ' << c << ' ' << d;
    EXPECT_DOUBLE_EQ(number("A", kDay, "nWorkHours"), 8) << "the Count's own results stay";
}

// Another session's write committed between the Count's read and its write, to rows the Count
// leaves out as stored: one that leaves every value the Count compared and read as it was commutes
// with the Count, which finishes in its first run; one that changes an input the Count read runs it
// again. Either way a plain Count afterwards finds nothing to change. SQLite's writers queue.
TEST_F(DayComputeTest, AWriteLeavingTheCountsValuesAsReadDoesNotUndoIt) {
    if (!db().isPostgres())
        GTEST_SKIP() << "SQLite's write waits for the Count's write lock";
    struct Case {
        const char* name;
        const char* write; // of B, C and D
        int runs;
        const char* reason = ""; // C's 调班原因 after
    };
    const Case cases[] = {
        {"the same value written again", "UPDATE hr_tm_DayResult SET nWorkHours1 = nWorkHours1", 1},
        {"a column the Count does not write", "UPDATE hr_tm_DayResult SET vChangeResonse = '调班'", 1, "调班"},
        {"the shift the Count read", "UPDATE hr_tm_DayResult SET cDutyCode = '02'", 2},
    };
    const QStringList persons = addFivePersons(1);
    ComputeScope scope = ComputeScope::of(kDay, kDay, persons);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("UPDATE hr_tm_DayResult SET cDutyCode = '01', vChangeResonse = NULL");
        ASSERT_TRUE(hr_sp_tm_DayCompute(db(), scope));
        db().exec("UPDATE hr_tm_DayResult SET nWorkHours1 = 99 WHERE cPsn_Num = 'D'");
        std::promise<void> read, written;
        std::future<void> readNow = read.get_future(), writtenNow = written.get_future();
        bool told = false;
        int runs = 1;
        double last = 0;
        scope.progress = [&](double done) {
            runs += done < last;
            last = done;
            if (told || done < 0.3 || done >= 1)
                return;
            told = true;
            read.set_value();
            writtenNow.wait_for(std::chrono::milliseconds(1500));
        };
        QString countError = QStringLiteral("not run");
        std::thread count([&, cs = db().connectionString()] {
            korva::platform::Connection conn;
            if (conn.open(cs) && hr_sp_tm_DayCompute(conn, scope, &countError))
                countError.clear();
            if (!told)
                read.set_value();
        });
        ASSERT_EQ(readNow.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        db().exec(QString::fromUtf8(c.write) + QStringLiteral(" WHERE cPsn_Num IN ('B', 'C', 'D')"));
        written.set_value();
        count.join();
        scope.progress = nullptr;
        EXPECT_TRUE(countError.isEmpty()) << qPrintable(countError);
        EXPECT_EQ(runs, c.runs);
        const QStringList after = dump();
        EXPECT_TRUE(hr_sp_tm_DayCompute(db(), scope));
        EXPECT_EQ(dump(), after) << "the Count's results are those of the rows as they stand";
        EXPECT_EQ(text("C", kDay, "vChangeResonse"), QString::fromUtf8(c.reason));
    }
}

TEST_F(DayComputeTest, FailureWritesNothing) {
    addPerson("A");
    addDay("A", kDay, "01");
    QString error;
    EXPECT_FALSE(hr_sp_tm_DayCompute(db(), ComputeScope::of(kDay, kDay.addDays(-1), {"A"}), &error));
    EXPECT_FALSE(error.isEmpty());
    ComputeScope bad = ComputeScope::of(kDay, kDay, {});
    bad.personTable = "x; DROP TABLE hr_tm_DayResult";
    EXPECT_FALSE(hr_sp_tm_DayCompute(db(), bad, &error));
    EXPECT_FALSE(callProcedure(db(), "hr_sp_tm_Nothing", ComputeScope::of(kDay, kDay, {"A"}), &error));
    EXPECT_EQ(number("A", kDay, "nWorkHours1"), 99);
    EXPECT_TRUE(callProcedure(db(), "HR_SP_TM_DAYCOMPUTE", ComputeScope::of(kDay, kDay, {"A"})));
    EXPECT_EQ(number("A", kDay, "nWorkHours1"), 0);
}

TEST_F(DayComputeTest, AWriteRefusedInTheLastChunkLeavesEveryRowAsItWas) {
    const QStringList persons = addFivePersons(3);
    // Only E's rows are refused, and E comes last: the chunks before it have written by then.
    QSqlQuery q(db().db());
    ASSERT_TRUE(db().isPostgres()
                    ? q.exec("ALTER TABLE hr_tm_DayResult ADD CONSTRAINT refuse_e "
                             "CHECK (cPsn_Num <> 'E' OR nWorkHours1 = 99) NOT VALID")
                    : q.exec("CREATE TEMP TRIGGER refuse_e BEFORE UPDATE ON hr_tm_DayResult "
                             "WHEN NEW.cPsn_Num = 'E' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const QStringList before = dump();
    for (const bool secondOpens : {true, false}) {
        SCOPED_TRACE(secondOpens ? "read ahead" : "no second connection");
        ReadAheadOpenedBy opener(
            [&](korva::platform::Connection& reader, const QString& cs) { return secondOpens && reader.open(cs); });
        ComputeScope scope = ComputeScope::of(kDay, kDay.addDays(2), persons);
        scope.chunkPersons = 2;
        QString error;
        EXPECT_FALSE(hr_sp_tm_DayCompute(db(), scope, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(dump(), before);
    }
}

// The second connection failing once it has handed over a chunk fails the whole computation:
// nothing written, no wait left hanging, and the caller's connection computes again afterwards.
TEST_F(DayComputeTest, ASecondConnectionLostOnTheWayWritesNothing) {
    if (!db().isPostgres())
        GTEST_SKIP() << "only PostgreSQL reads ahead on a second connection";
    // What was acknowledged before the server process ends must still be there after it.
    EXPECT_EQ(db().scalar("SHOW synchronous_commit").toString(), QStringLiteral("on"));
    const QStringList persons = addFivePersons(3);
    const QStringList before = dump();
    std::atomic<int> pid{0};
    ReadAheadOpenedBy opener([&](korva::platform::Connection& reader, const QString& cs) {
        if (!reader.open(cs))
            return false;
        pid = reader.scalar("SELECT pg_backend_pid()").toInt();
        return true;
    });
    ComputeScope scope = ComputeScope::of(kDay, kDay.addDays(2), persons);
    scope.chunkPersons = 1;
    bool ended = false;
    // Told on the caller's thread once the first chunk is in hand: the second connection has read
    // at most the next one by then. Its server process ends before the caller goes on.
    scope.progress = [&](double) {
        if (!ended)
            ended = db().scalar("SELECT pg_terminate_backend(CAST(? AS integer), 10000)", {pid.load()}).toBool();
    };
    QString error;
    EXPECT_FALSE(hr_sp_tm_DayCompute(db(), scope, &error));
    EXPECT_TRUE(error.contains("second connection")) << qPrintable(error);
    EXPECT_TRUE(ended);
    EXPECT_EQ(dump(), before);

    scope.progress = nullptr;
    EXPECT_TRUE(hr_sp_tm_DayCompute(db(), scope));
    EXPECT_EQ(number("E", kDay, "nWorkHours1"), 0);
}

// A second connection slower than the writer does not hold it up alone: once the second has handed
// over its first chunk, the caller's connection reads each chunk nobody has begun itself, one past
// the chunk it waits for at most (the chunks are written in person order).
TEST_F(DayComputeTest, TheCallersConnectionReadsTheChunksASlowSecondOneHasNotBegun) {
    if (!db().isPostgres())
        GTEST_SKIP() << "only PostgreSQL reads ahead on a second connection";
    const QStringList persons = addFivePersons(3);
    ComputeScope scope = ComputeScope::of(kDay, kDay.addDays(2), persons);
    scope.chunkPersons = 2;
    const QStringList once = computedThenSpoiled(scope);
    ASSERT_FALSE(HasFailure());
    // The second connection reads the swipes through a view that waits a moment a read and counts them.
    db().exec("CREATE SCHEMA korva_slow");
    db().exec("CREATE SEQUENCE korva_slow.reads");
    db().exec("CREATE FUNCTION korva_slow.wait() RETURNS bigint LANGUAGE sql VOLATILE AS "
              "'SELECT nextval(''korva_slow.reads'') FROM pg_sleep(0.3)'");
    db().exec("CREATE VIEW korva_slow.hr_tm_OriCardData AS SELECT * FROM hr_tm_OriCardData "
              "WHERE (SELECT korva_slow.wait()) IS NOT NULL");
    const auto reads = [&] { return db().scalar("SELECT last_value FROM korva_slow.reads").toLongLong(); };
    // Each day row's write logged in the order it comes.
    db().exec("CREATE TABLE korva_slow.written (n bigserial, code varchar(20))");
    db().exec("CREATE FUNCTION korva_slow.log() RETURNS trigger LANGUAGE plpgsql AS "
              "'BEGIN INSERT INTO korva_slow.written (code) VALUES (NEW.cPsn_Num); RETURN NEW; END'");
    db().exec("CREATE TRIGGER korva_slow_log AFTER UPDATE ON hr_tm_DayResult FOR EACH ROW "
              "EXECUTE FUNCTION korva_slow.log()");
    ReadAheadOpenedBy opener([&](korva::platform::Connection& reader, const QString& cs) {
        if (!reader.open(cs))
            return false;
        reader.exec("SELECT set_config('search_path', 'korva_slow, ' || quote_ident(current_schema()), false)");
        return true;
    });
    qint64 firstChunk = 0;
    scope.progress = [&](double) {
        if (firstChunk == 0)
            firstChunk = reads();
    };
    QString error;
    EXPECT_TRUE(hr_sp_tm_DayCompute(db(), scope, &error)) << qPrintable(error);
    EXPECT_EQ(dump(), once);
    // Five chunks of one person: the second connection read the first, the second and the fourth at
    // most; the caller's read the third while waiting for the second, the fifth while waiting for
    // the fourth.
    EXPECT_GT(firstChunk, 0);
    EXPECT_LE(reads(), 3);
    // Whoever read them, the chunks were written in person order.
    const korva::platform::Recordset written = db().query("SELECT code FROM korva_slow.written ORDER BY n");
    QStringList order;
    for (int i = 0; i < written.RecordCount(); ++i)
        order << written.at(i, 0).toString();
    EXPECT_EQ(order.size(), 15);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << qPrintable(order.join(QLatin1Char(' ')));
    db().exec("DROP SCHEMA korva_slow CASCADE");
}

// Another session asks for a table the computation has already read (a maintenance job's
// exclusive lock on the persons) before the second connection has read it: the second
// connection would queue behind that request, which waits for the computation, which waits for
// the second connection. The computation reads on its own connection instead, and the other
// session has its lock once the computation has committed.
TEST_F(DayComputeTest, ASecondConnectionQueuedBehindAnotherSessionsLockIsNotWaitedFor) {
    if (!db().isPostgres())
        GTEST_SKIP() << "only PostgreSQL reads ahead on a second connection";
    const QStringList persons = addFivePersons(3);
    ComputeScope scope = ComputeScope::of(kDay, kDay.addDays(2), persons);
    scope.chunkPersons = 1;
    const QStringList once = computedThenSpoiled(scope);
    ASSERT_FALSE(HasFailure());

    const QString account = db().connectionString();
    std::thread maintenance;
    std::atomic<bool> locked{false};
    ReadAheadOpenedBy opener([&](korva::platform::Connection& reader, const QString& cs) {
        if (!reader.open(cs))
            return false;
        maintenance = std::thread([&] {
            korva::platform::Connection job;
            if (!job.open(account) || !job.beginTransaction())
                return;
            job.exec("LOCK TABLE hr_hi_person IN ACCESS EXCLUSIVE MODE");
            locked = true;
            job.rollback();
        });
        // Until the request waits behind the computation's read of the persons.
        for (int i = 0; i < 1000; ++i) {
            if (reader.scalar("SELECT count(*) FROM pg_locks WHERE relation = CAST('hr_hi_person' AS regclass) "
                              "AND NOT granted").toInt() > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    });
    QString error;
    EXPECT_TRUE(hr_sp_tm_DayCompute(db(), scope, &error)) << qPrintable(error);
    maintenance.join();
    EXPECT_TRUE(locked);
    EXPECT_EQ(dump(), once);
}

// Two clerks computing the same persons at once, each on its own connection: one waits for the
// other's commit, neither fails nor hangs, and the rows are those of one computation.
TEST_F(DayComputeTest, TwoClerksComputingTheSamePersonsAtOnce) {
    const QStringList persons = addFivePersons(3);
    ComputeScope scope = ComputeScope::of(kDay, kDay.addDays(2), persons);
    scope.chunkPersons = 1;
    const QStringList once = computedThenSpoiled(scope);
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(dump(), once);

    const QString account = db().connectionString();
    std::latch start(2);
    QString otherError = QStringLiteral("not run");
    std::thread other([&] {
        korva::platform::Connection clerk;
        const bool opened = clerk.open(account);
        start.arrive_and_wait();
        if (opened && hr_sp_tm_DayCompute(clerk, scope, &otherError))
            otherError.clear();
    });
    start.arrive_and_wait();
    QString error;
    EXPECT_TRUE(hr_sp_tm_DayCompute(db(), scope, &error)) << qPrintable(error);
    other.join();
    EXPECT_TRUE(otherError.isEmpty()) << qPrintable(otherError);
    EXPECT_EQ(dump(), once);
}

TEST_F(DayComputeTest, PersonsRuleAndAbsenceInHours) {
    db().exec("UPDATE hr_tm_timeunit SET iUnit = 2 WHERE iCode = 5");
    db().exec("UPDATE hr_tm_DutyPeriod SET nAbsent0 = 4, nAbsent1 = 4 WHERE cDutyCode = '01'");
    db().exec("INSERT INTO hr_tm_Rule (cCode, vName, nAllowDelay, nAllowLeave) VALUES ('01', '宽松', 15, 0)");
    addPerson("A");
    addPerson("B");
    addPerson("C");
    db().exec("UPDATE hr_hi_person SET rtbmRule = '01' WHERE cPsn_Num = 'B'");
    for (const QString p : {"A", "B", "C"}) {
        addDay(p, kDay, "01");
        addDay(p, kDay.addDays(1), "01");
        for (const char* t : {"08:10", "12:01", "12:55", "16:59"})
            addSwipe(p, at(t));
    }
    // C's leave covers half of the first period of a day without swipes.
    db().exec("INSERT INTO hr_tm_Leave (cPsn_Num, cLeaveType, dBeginDate, dEndDate, nLeaveHours) VALUES "
              "('C', '01', ?, ?, 2)",
              {at("+08:00"), at("+10:00")});
    ASSERT_TRUE(compute(kDay, kDay.addDays(1), {"A", "B", "C"}));
    EXPECT_EQ(number("A", kDay, "nlabsentminute"), 10);
    EXPECT_EQ(number("B", kDay, "nlabsentminute"), 0) << "the person's own rule";
    EXPECT_EQ(number("B", kDay, "neabsentminute"), 1);
    EXPECT_EQ(number("B", kDay, "iEAbsentTimes"), 1);
    EXPECT_NEAR(number("A", kDay.addDays(1), "nAbsentHour"), 8, 1e-4) << "hours, two periods without swipes";
    EXPECT_NEAR(number("C", kDay.addDays(1), "nAbsentHour"), 2 + 4, 1e-4) << "the uncovered half, then a period";
}

TEST_F(DayComputeTest, NightShiftOverAClockChangeCountsWallClockHours) {
    // The night of 2026-03-07 has no 02:00 to 03:00 in New York; results must not care.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    const QDate night(2026, 3, 7);
    addPerson("A");
    addDay("A", night, "02");
    addSwipe("A", "2026-03-07 21:55:00");
    addSwipe("A", "2026-03-08 02:30:00");
    addSwipe("A", "2026-03-08 06:05:00");
    const bool ok = compute(night, night, {"A"});
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    ASSERT_TRUE(ok);
    EXPECT_NEAR(number("A", night, "nWorkHours1"), 8, 1e-4);
    EXPECT_EQ(text("A", night, "p1endcard"), "2026-03-08 06:05:00");
}

TEST(WallClockTest, TextRoundTrip) {
    for (const char* text : {"2026-03-08 02:30:00", "1999-12-31 23:59:59", "2026-01-01 00:00:00"}) {
        const Instant t = instantFromText(QString::fromLatin1(text));
        EXPECT_EQ(instantText(t), QString::fromLatin1(text));
    }
    EXPECT_EQ(instantFromText(u"2026-02-30 08:00:00"), kNoInstant);
    EXPECT_EQ(instantFromText(u"2026/03/08 08:00"), instantOf(QDate(2026, 3, 8), 8 * 3600));
}


// Each amount is stored as its column's scale keeps it, rounded half away from zero on its digits,
// the same on both databases: entered overtime at ties into items of two and of four places, and a
// leave of 20 minutes (a third of an hour).
TEST_F(DayComputeTest, AmountsAreRoundedToTheirItemsScaleOnBothDatabases) {
    addPerson("A");
    const QDate days[] = {kDay, kDay.addDays(1), kDay.addDays(2)};
    for (const QDate& d : days) {
        addDay("A", d, "01");
        for (const char* t : {"07:58:00", "12:02:00", "12:57:00", "17:01:00"})
            addSwipe("A", d.toString("yyyy-MM-dd ") + t);
    }
    db().exec("ALTER TABLE hr_tm_DayResult ADD COLUMN OptSumErrandTime01 numeric(4,2)");
    db().exec("ALTER TABLE hr_tm_DayResult ADD COLUMN OptSumErrandTime02 numeric(8,4)");
    db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, iitemdec, bsysflag) "
              "VALUES ('hr_tm_dayresult', 'OptSumErrandTime01', '加班01时间', 4, 4, 2, 1), "
              "('hr_tm_dayresult', 'OptSumErrandTime02', '加班02时间', 4, 8, 4, 1)");
    db().exec("INSERT INTO hr_tm_OverTimeType (cCode, vName, bSumTime, vSumField) VALUES ('T2', '两位', 1, "
              "'OptSumErrandTime01'), ('T4', '四位', 1, 'OptSumErrandTime02')");
    const struct {
        const char* hours;
        double two, four;
    } cases[] = {{"1.005", 1.01, 1.005}, {"2.675", 2.68, 2.675}, {"0.125", 0.13, 0.125}};
    for (size_t i = 0; i < std::size(cases); ++i)
        for (const char* type : {"T2", "T4"})
            db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, "
                      "nOverTimeHours) VALUES ('A', ?, ?, 1, ?, ?)",
                      {bindDate(days[i]), type, cases[i].hours, cases[i].hours});
    ASSERT_TRUE(compute(days[0], days[2], {"A"}));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].hours);
        EXPECT_EQ(number("A", days[i], "OptSumErrandTime01"), cases[i].two);
        EXPECT_EQ(number("A", days[i], "OptSumErrandTime02"), cases[i].four);
    }
    // A rerun finds the stored values to be the computed ones.
    ComputeStats stats;
    ASSERT_TRUE(hr_sp_tm_DayCompute(db(), ComputeScope::of(days[0], days[2], {"A"}), nullptr, &stats));
    EXPECT_EQ(stats.rowsUpdated, 0);
}
