#include "daily/DayComputationRun.h"
#include "host/CommonChecks.h"
#include "monthly/basFormula.h"
#include "platform/data/BatchWriter.h"
#include "platform/services/FormulaEngine.h"
#include "procedures/ComputeFixture.h"
#include "support/KilledChild.h"
#include <latch>
#include <thread>

using namespace korva;
using korva::platform::bindDate;
using korva::test::ComputeFixture;
using korva::test::kDay;
namespace formula = korva::platform::formula;

namespace {

// Persons A (on time), B (late, leaves early), C (one swipe) and N (no attendance, its day rows
// reached only through the formulas) over three days from kDay and a day of the sealed February;
// two user items, nU1 holding a value of its own per row.
class DayFormulasInWriteTest : public ComputeFixture {
protected:
    void SetUp() override {
        ComputeFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* column : {"nU1", "nU2"}) {
            db().exec(QStringLiteral("ALTER TABLE hr_tm_DayResult ADD COLUMN %1 numeric(9,2)").arg(column));
            db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, "
                      "iitemdec, bdisplay, bdelflag, bsysflag, ishoworder) VALUES ('hr_tm_dayresult', ?, ?, 4, 9, "
                      "2, 1, 0, 0, 90)",
                      {QString::fromLatin1(column), QString::fromLatin1(column)});
        }
        const struct {
            const char* person;
            const char* in;
            const char* out;
        } days[] = {{"A", "07:58", "17:01"}, {"B", "08:20", "16:10"}, {"C", "07:50", ""}};
        for (const auto& p : days) {
            addPerson(p.person);
            addDay(p.person, QDate(2026, 2, 28), "01");
            for (int d = 0; d < 3; ++d) {
                const QString day = kDay.addDays(d).toString("yyyy-MM-dd ");
                addDay(p.person, kDay.addDays(d), "01");
                addSwipe(p.person, day + p.in + ":00");
                if (*p.out)
                    addSwipe(p.person, day + p.out + ":00");
            }
        }
        db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, rCheckInFlag, bTakeTm) VALUES ('N', 'N', 0, 1)");
        for (int d = 0; d < 3; ++d)
            addDay("N", kDay.addDays(d), "01");
        db().exec("UPDATE hr_tm_DayResult SET nU1 = CASE cPsn_Num WHEN 'A' THEN 1 WHEN 'B' THEN 2.5 ELSE 4 END, "
                  "nLeavetime = 1.5");
        m_table = host::CreateTempWorkTable(db(), "cPsn_Num varchar(20)");
        db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES ('A'), ('B'), ('C'), ('N')").arg(m_table));
    }
    void define(const std::vector<std::pair<const char*, const char*>>& formulas) {
        db().exec("DELETE FROM hr_tm_Formulas");
        int order = 0;
        for (const auto& [field, text] : formulas) {
            QString sid, code;
            ASSERT_TRUE(formula::saveText(db(), sid, formula::kDayContext,
                                          QStringLiteral("hr_tm_dayresult.") + field, text));
            ++order;
            ASSERT_TRUE(monthly::AddFormula({monthly::kDayTableCode, field,
                                             QStringLiteral("%1 %2").arg(QLatin1String(field)).arg(order),
                                             order, true, sid},
                                            code));
        }
    }
    daily::DayRunRequest request() const {
        daily::DayRunRequest r;
        r.personTable = m_table;
        r.from = QDate(2026, 2, 28);
        r.to = kDay.addDays(2);
        return r;
    }
    // The Count of a clerk on a connection of its own over the listed persons, as the workbench runs it.
    daily::DayRunResult countOn(platform::Connection& conn, const QStringList& persons,
                                const std::function<void(const QString&, double)>& progress = {}) const {
        daily::DayRunRequest r = request();
        r.personTable = host::CreateTempWorkTable(conn, "cPsn_Num varchar(20)");
        platform::BatchWriter w(conn, r.personTable, {"cPsn_Num"});
        for (const QString& p : persons)
            w.add({p});
        w.finish();
        r.progress = progress;
        return daily::RunDayComputation(conn, r);
    }
    // Three formulas: nU1 and nU2 written with the day rows, nU1 once more after them (an item
    // written twice is not). A Count run again gives the same rows. A has an overtime of 18:00 to
    // 20:00 with its swipes, B one without.
    void defineMixedWithOvertime() {
        define({{"nU1", "{nWorkHours} * 2 + {iLAbsentTimes}"},
                {"nU2", "{nU1} + {nlabsentminute} / 7"},
                {"nU1", "{nU2} + {iOneCheckTimes}"}});
        for (const char* p : {"A", "B"})
            db().exec(
                "INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, "
                "nOverTimeHours, dDutyTime, bOverDate, dOffTime, bOverDate2, dBeginTime, dEndTime) VALUES "
                "(?, ?, '01', 4, 0, 99, '18:00:00', 0, '20:00:00', 0, '17:30:00', '20:30:00')",
                {QString::fromLatin1(p), bindDate(kDay)});
        addSwipe("A", korva::test::at("18:00"));
        addSwipe("A", korva::test::at("20:00"));
    }
    // The day rows of the span's open days and the overtime, changed from what a Count gives.
    void spoil() {
        db().exec("UPDATE hr_tm_DayResult SET nWorkHours1 = 99, nU1 = 7, nU2 = NULL WHERE dDutyDate >= ?",
                  {bindDate(kDay)});
        db().exec("UPDATE hr_tm_OverTimeResult SET nOverTimeHours = 99");
    }
    QStringList overtime() { return dumpRows("SELECT * FROM hr_tm_OverTimeResult ORDER BY cPsn_Num, dJbDate"); }
    QString m_table;
    const QStringList m_all{"A", "B", "C", "N"};
};

} // namespace

// The formulas written with the day rows give the rows the day computation and then each formula
// on its own give: values the write gives read as written, a formula having the last word on a
// column the computation writes, an item read before a formula writes it, the clamp,
// persons the computation does not reach, the sealed day left alone. Each set starts from the rows
// the one before left. A rerun of formulas that read no item they write gives the same rows, and
// writes none of them unless a formula reads a column the computation writes and a formula too
// (no row keeps the computed value it reads); a formula's item set by hand is put back.
TEST_F(DayFormulasInWriteTest, GiveTheRowsOfTheFormulasRunAfterTheWrite) {
    struct Set {
        const char* name;
        std::vector<std::pair<const char*, const char*>> formulas;
        bool rerunSame; // no formula reads an item the set writes
        const char* byHand; // a formula's column, set by hand before a rerun
        int rerunWrites;    // day rows a rerun that finds them as computed writes
    };
    const Set sets[] = {
        {"items from the written values",
         {{"nU1", "{nWorkHours} * 2 - {iLAbsentTimes} + {nU1}"}, {"nU2", "{nU1} + {nlabsentminute} / 7"}},
         false, nullptr, 0},
        {"a computed column rewritten, then read",
         {{"nWorkHours", "{nWorkHours} / 3"}, {"nU2", "{nWorkHours} * 3 + {nLeavetime}"}},
         true, "nWorkHours", 9},
        {"clamped and read on", {{"nU1", "{nWorkHours} - 7.5"}, {"nU2", "{nU1} + 1"}}, true, "nU2", 0},
        {"a computed column from another", {{"nWorkHours1", "{nWorkHours} + 1"}}, true, "nWorkHours1", 0},
        {"read before it is rewritten", {{"nU2", "{nU1}"}, {"nU1", "{iOneCheckTimes} + 4"}}, false, nullptr, 0},
    };
    for (const Set& set : sets) {
        SCOPED_TRACE(set.name);
        define(set.formulas);
        QStringList after;
        {
            // The day computation, then the formulas on their own; undone again.
            platform::TransactionGuard undone(db());
            procedures::ComputeScope scope = procedures::ComputeScope::of(request().from, request().to, {});
            scope.personTable = m_table;
            QString error;
            ASSERT_TRUE(procedures::hr_sp_tm_DayCompute(db(), scope, &error)) << error.toStdString();
            daily::DayRunStep step;
            ASSERT_TRUE(daily::ApplyDayFormulas(db(), m_table, request().from, request().to, step))
                << step.error.toStdString();
            after = dump();
        }
        const QStringList before = dump();
        ASSERT_NE(after, before);
        const daily::DayRunResult r = daily::RunDayComputation(db(), request());
        ASSERT_TRUE(r.ok()) << r.messages().join(' ').toStdString() << r.dayWork.error.toStdString()
                            << r.formulas.error.toStdString();
        EXPECT_EQ(r.formulasApplied, int(set.formulas.size()));
        EXPECT_EQ(dump().join('\n').toStdString(), after.join('\n').toStdString());
        const daily::DayRunResult rerun = daily::RunDayComputation(db(), request());
        ASSERT_TRUE(rerun.ok());
        if (!set.rerunSame)
            continue;
        EXPECT_EQ(dump().join('\n').toStdString(), after.join('\n').toStdString()) << "a rerun";
        EXPECT_EQ(rerun.dayStats.rowsChanged, set.rerunWrites);
        db().exec(QStringLiteral("UPDATE hr_tm_DayResult SET %1 = 3 WHERE cPsn_Num = 'B' AND dDutyDate = ?")
                      .arg(QLatin1String(set.byHand)),
                  {bindDate(kDay)});
        const daily::DayRunResult again = daily::RunDayComputation(db(), request());
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(dump().join('\n').toStdString(), after.join('\n').toStdString()) << "set by hand";
        EXPECT_EQ(again.dayStats.rowsChanged, std::max(1, set.rerunWrites));
    }
}

// Two clerks Count overlapping persons at the same moment, each on its own connection: both
// finish, and the rows are those of one Count of them all.
TEST_F(DayFormulasInWriteTest, TwoClerksCountingAtOnceGiveTheRowsOfOneCount) {
    defineMixedWithOvertime();
    const daily::DayRunResult alone = countOn(db(), m_all);
    ASSERT_TRUE(alone.ok()) << alone.messages().join(' ').toStdString();
    ASSERT_EQ(alone.formulasApplied, 3);
    const QStringList days = dump(), overtimes = overtime();
    spoil();
    ASSERT_NE(dump(), days);
    ASSERT_NE(overtime(), overtimes);

    const QString account = m_db.connectionString();
    std::latch start(2);
    daily::DayRunResult other;
    bool opened = false;
    std::thread clerk([&] {
        platform::Connection conn;
        opened = conn.open(account);
        start.arrive_and_wait();
        if (opened)
            other = countOn(conn, {"N", "C", "B"});
    });
    start.arrive_and_wait();
    const daily::DayRunResult mine = countOn(db(), {"A", "B", "N"});
    clerk.join();
    ASSERT_TRUE(opened);
    const daily::DayRunResult* results[] = {&mine, &other};
    for (const daily::DayRunResult* r : results) {
        EXPECT_TRUE(r->ok()) << r->messages().join(' ').toStdString() << r->dayWork.error.toStdString()
                             << r->formulas.error.toStdString();
        EXPECT_EQ(r->formulasApplied, 3);
    }
    EXPECT_EQ(dump().join('\n').toStdString(), days.join('\n').toStdString());
    EXPECT_EQ(overtime(), overtimes);
}

// A Count killed before its day step commits, in another process: the day rows stay as they were
// (the overtime step committed on its own), and the next Count gives the rows of a Count.
TEST_F(DayFormulasInWriteTest, ACountKilledInItsDayWriteLeavesTheRowsAsTheyWere) {
    defineMixedWithOvertime();
    ASSERT_TRUE(countOn(db(), m_all).ok());
    const QStringList days = dump(), overtimes = overtime();
    const QString account = m_db.connectionString();
    struct Stop {
        const char* name;
        std::function<bool(const QString& step, double done)> at;
    } stops[] = {
        {"the day rows written, the formulas after them not yet",
         [](const QString& step, double) { return step == QStringLiteral("公式计算"); }},
        {"everything written but the commit",
         [](const QString& step, double done) { return step == QStringLiteral("公式计算") && done > 0.999; }},
    };
    // The account's own journal, and the write-ahead log where the database is a file.
    QStringList journals{QString()};
    if (!m_db.isPostgres())
        journals << QStringLiteral("wal");
    for (const QString& journal : journals) {
        if (!journal.isEmpty())
            ASSERT_EQ(db().scalar("PRAGMA journal_mode = " + journal).toString(), journal);
        for (const Stop& stop : stops) {
            SCOPED_TRACE(std::string(stop.name) + " " + journal.toStdString());
            spoil();
            const QStringList before = dump();
            ASSERT_TRUE(korva::test::killedAtStop([&](const std::function<void()>& die) {
                platform::Connection conn;
                if (conn.open(account))
                    countOn(conn, m_all, [&](const QString& step, double done) {
                        if (stop.at(step, done))
                            die();
                    });
            }));
            EXPECT_EQ(dump(), before);
            EXPECT_EQ(overtime(), overtimes);
            const daily::DayRunResult r = countOn(db(), m_all);
            EXPECT_TRUE(r.ok()) << r.messages().join(' ').toStdString() << r.dayWork.error.toStdString();
            EXPECT_EQ(dump().join('\n').toStdString(), days.join('\n').toStdString());
        }
    }
}

// A formula value that does not fit its item stops the run with the overflow message, naming the
// first person whose value it was, and leaves every row as it was: past the length where the
// column refuses it itself, and where a wider column would keep it; on the rows the day
// computation writes, or only on those of the person it does not reach (N).
TEST_F(DayFormulasInWriteTest, ValuesPastTheirItemStopTheRun) {
    db().exec("ALTER TABLE hr_tm_DayResult ADD COLUMN nWide numeric(14,2)");
    db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, iitemdec, "
              "bdisplay, bdelflag, bsysflag, ishoworder) VALUES ('hr_tm_dayresult', 'nWide', 'nWide', 4, 9, 2, 1, "
              "0, 0, 91)");
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> formulas;
        const char* over; // the persons whose nU1 makes the values too large
    } cases[] = {
        {"the column refuses it", {{"nU2", "{nU1} * 10000000"}}, "A', 'B', 'C"},
        {"a wider column", {{"nWide", "{nU1} * 10000000"}}, "A', 'B', 'C"},
        {"a wider column, read on", {{"nWide", "{nU1} * 10000000"}, {"nU2", "{nWide} / 100000000"}}, "B"},
        {"a wider column, the person not reached", {{"nWide", "{nU1} * 10000000"}}, "N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        define(c.formulas);
        db().exec(QStringLiteral("UPDATE hr_tm_DayResult SET nU1 = CASE WHEN cPsn_Num IN ('%1') THEN 4 ELSE 0 END")
                      .arg(QString::fromLatin1(c.over)));
        const QStringList before = dump();
        const daily::DayRunResult r = daily::RunDayComputation(db(), request());
        EXPECT_FALSE(r.ok());
        // The first such person in code order is named.
        EXPECT_TRUE(r.messages().join(" | ").startsWith(formula::overflowMessage() + QStringLiteral("\n人员 ") +
                                                        QString::fromLatin1(c.over).left(1) + QStringLiteral("："),
                                                        Qt::CaseSensitive))
            << r.messages().join(" | ").toStdString();
        EXPECT_EQ(dump().join('\n').toStdString(), before.join('\n').toStdString());
    }
}

// A formula value the write gives as NULL does not fit either, even on a row that held NULL
// already: the write refuses it and leaves every row as it was, by the value's guard or, without
// one, by the check each written row returns.
TEST_F(DayFormulasInWriteTest, ANullValueOfTheWriteIsCaught) {
    define({{"nU1", "{nU1} + 1"}});
    formula::ApplyRequest req;
    req.context = QString::fromLatin1(formula::kDayContext);
    req.writeTable = QStringLiteral("hr_tm_dayresult");
    req.formulas = monthly::ActiveFormulas(db(), QStringLiteral("hr_tm_DayResult"));
    const formula::Fused fused = formula::fuse(db(), req);
    ASSERT_EQ(fused.count, 1);
    procedures::ComputeScope scope = procedures::ComputeScope::of(request().from, request().to, {});
    scope.personTable = m_table;
    QString error;
    ASSERT_TRUE(procedures::hr_sp_tm_DayCompute(db(), scope, &error)) << error.toStdString();
    // Nothing else of the rows changes now.
    db().exec("UPDATE hr_tm_DayResult SET nU1 = NULL");
    const QStringList before = dump();
    scope.fusedTargets = fused.targets;
    scope.fusedValues = {QStringLiteral("CAST(NULL AS numeric)")};
    scope.fusedChecks = fused.checks;
    for (const QStringList& guards : {fused.guards, QStringList()}) {
        SCOPED_TRACE(guards.join(' ').toStdString());
        scope.fusedGuards = guards;
        EXPECT_FALSE(procedures::hr_sp_tm_DayCompute(db(), scope, &error));
        EXPECT_EQ(dump().join('\n').toStdString(), before.join('\n').toStdString());
    }
}
