#include "daily/DayComputationRun.h"
#include "DailyFixture.h"
#include "batch_modify/ReplaceWriters.h"
#include "platform/data/StatementError.h"
#include "host/CommonChecks.h"
#include "monthly/basFormula.h"
#include "platform/services/FormulaEngine.h"
#include <QElapsedTimer>
#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

using namespace korva;
using namespace korva::daily;
using korva::platform::bindDate;
using korva::platform::MsgNo;
using korva::platform::MsgYes;
using korva::test::DailyFixture;
namespace formula = korva::platform::formula;

namespace {

// March 2026 day rows of the four persons, a user item nBase the computation never writes (its
// value differs per row) and two user items the formulas fill.
class DayComputationRunTest : public DailyFixture {
protected:
    void SetUp() override {
        DailyFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* p : {"P001", "P002", "P003", "P004"})
            addDays(QString::fromLatin1(p), QDate(2026, 3, 1), 5);
        for (const char* column : {"nBase", "nUserItem", "nUserItem2"}) {
            db().exec(QStringLiteral("ALTER TABLE hr_tm_DayResult ADD COLUMN %1 numeric(7,4)").arg(column));
            db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, "
                      "iitemdec, "
                      "bdisplay, bdelflag, bsysflag, ishoworder) VALUES ('hr_tm_dayresult', ?, ?, 4, 7, 4, "
                      "1, 0, 0, 90)",
                      {QString::fromLatin1(column), QString::fromLatin1(column)});
        }
        // nBase: 1 on the 1st and 2nd, 5 afterwards.
        db().exec("UPDATE hr_tm_DayResult SET nBase = CASE WHEN dDutyDate <= ? THEN 1 ELSE 5 END",
                  {bindDate(QDate(2026, 3, 2))});
        m_table = host::CreateTempWorkTable(db(), "cPsn_Num varchar(20)");
        db().exec(
            QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES ('P001'), ('P002'), ('P003')").arg(m_table));
    }
    void define(const QString& name, int order, const QString& field, const QString& text, bool used = true) {
        QString sid;
        ASSERT_TRUE(formula::saveText(db(), sid, formula::kDayContext, "hr_tm_dayresult." + field, text));
        QString code;
        ASSERT_TRUE(monthly::AddFormula({monthly::kDayTableCode, field, name, order, used, sid}, code));
    }
    DayRunResult run(const QDate& from = QDate(2026, 3, 1), const QDate& to = QDate(2026, 3, 4)) {
        DayRunRequest r;
        r.personTable = m_table;
        r.from = from;
        r.to = to;
        r.progress = [this](const QString& step, double done) {
            m_steps << QString("%1 %2").arg(step).arg(done);
        };
        return RunDayComputation(db(), r);
    }
    // person|day|nUserItem|nUserItem2 of every row, for comparing before and after.
    QStringList rows() {
        QStringList out;
        const platform::Recordset rs =
            db().query("SELECT cPsn_Num, dDutyDate, nUserItem, nUserItem2, nWorkHours FROM hr_tm_DayResult "
                       "ORDER BY cPsn_Num, dDutyDate");
        for (const QVariantList& r : rs.rows())
            out << QStringList{r[0].toString(), platform::dateFromDb(r[1]).toString("dd"),
                               r[2].isNull() ? "-" : QString::number(r[2].toDouble()),
                               r[3].isNull() ? "-" : QString::number(r[3].toDouble()),
                               r[4].isNull() ? "-" : QString::number(r[4].toDouble())}
                       .join('|');
        return out;
    }
    double item(const char* column, const char* person, int day) {
        return db()
            .scalar(QStringLiteral("SELECT %1 FROM hr_tm_DayResult WHERE cPsn_Num = ? AND dDutyDate = ?")
                        .arg(column),
                    {QString::fromLatin1(person), bindDate(QDate(2026, 3, day))})
            .toDouble();
    }
    bool isNull(const char* column, const char* person, int day) {
        return db()
            .scalar(QStringLiteral("SELECT %1 FROM hr_tm_DayResult WHERE cPsn_Num = ? AND dDutyDate = ?")
                        .arg(column),
                    {QString::fromLatin1(person), bindDate(QDate(2026, 3, day))})
            .isNull();
    }
    // Every later update of the day rows fails.
    void refuseDayUpdates() {
        QSqlQuery q(db().db());
        const bool ok =
            db().isPostgres()
                ? q.exec(
                      "ALTER TABLE hr_tm_DayResult ADD CONSTRAINT refuse CHECK (cPsn_Num IS NULL) NOT VALID")
                : q.exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON hr_tm_DayResult "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        ASSERT_TRUE(ok);
    }
    QString m_table;
    QStringList m_steps;
};

} // namespace

TEST_F(DayComputationRunTest, FormulasInComputeOrderOverThePersonsAndDaysOfTheRun) {
    define("second", 2, "nUserItem2", "{nUserItem} * 2");
    define("first", 1, "nUserItem", "{nBase} - 3");
    define("off", 3, "nUserItem2", "99", false);
    const DayRunResult r = run();
    ASSERT_TRUE(r.ok()) << r.messages().join(' ').toStdString() << r.dayWork.error.toStdString()
                        << r.formulas.error.toStdString();
    EXPECT_EQ(r.formulasApplied, 2);
    // Negative for the 1st and 2nd: clamped to 0 for exactly those rows, and the second formula
    // saw the clamped value.
    EXPECT_EQ(item("nUserItem", "P002", 1), 0);
    EXPECT_EQ(item("nUserItem2", "P002", 2), 0);
    EXPECT_EQ(item("nUserItem", "P001", 3), 2);
    EXPECT_EQ(item("nUserItem2", "P003", 4), 4);
    // Outside the persons or the days: untouched.
    EXPECT_TRUE(isNull("nUserItem", "P004", 3));
    EXPECT_TRUE(isNull("nUserItem", "P001", 5));
    EXPECT_EQ(m_steps.value(0), "计算加班结果 0");
    EXPECT_GE(m_steps.size(), 3);
    // The commit is told as a step of its own, after the formulas' last and before the end.
    const qsizetype commit = m_steps.indexOf("提交结果 1");
    ASSERT_GE(commit, 1) << m_steps.join(", ").toStdString();
    EXPECT_TRUE(m_steps.at(commit - 1).startsWith("公式计算")) << m_steps.join(", ").toStdString();
    EXPECT_EQ(m_steps.value(commit + 1), "完成 1");
}

TEST_F(DayComputationRunTest, FormulasLeaveTheDaysOfTheSealedPeriodAlone) {
    // January is sealed; the run reaches back into it.
    addDays("P001", QDate(2026, 1, 30), 2);
    db().exec("UPDATE hr_tm_DayResult SET nBase = 5 WHERE dDutyDate < ?", {bindDate(QDate(2026, 2, 1))});
    define("first", 1, "nUserItem", "{nBase} - 3");
    const DayRunResult r = run(QDate(2026, 1, 30), QDate(2026, 3, 1));
    ASSERT_TRUE(r.ok()) << r.messages().join(' ').toStdString() << r.formulas.error.toStdString();
    EXPECT_EQ(item("nUserItem", "P001", 1), 0);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_DayResult WHERE dDutyDate < ? AND nUserItem IS NOT NULL",
                          {bindDate(QDate(2026, 2, 1))})
                  .toInt(),
              0);
}

// A run of many persons applies the formulas a range of persons at a time, telling progress after
// each statement of each range, with the values one pass over everyone gives.
TEST_F(DayComputationRunTest, FormulasRunARangeOfPersonsAtATime) {
    QStringList marks;
    QVariantList codes;
    for (int i = 1; i <= 999; ++i) { // before P001 in code order: P001 ends the first range
        marks << "(?)";
        codes << QStringLiteral("A%1").arg(i, 4, 10, QLatin1Char('0'));
    }
    db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES %2").arg(m_table, marks.join(',')), codes);
    define("second", 2, "nUserItem2", "{nUserItem} * 2");
    define("first", 1, "nUserItem", "{nBase} - 3");
    const DayRunResult r = run();
    ASSERT_TRUE(r.ok()) << r.messages().join(' ').toStdString() << r.formulas.error.toStdString();
    EXPECT_EQ(r.formulasApplied, 2);
    EXPECT_EQ(item("nUserItem2", "P001", 3), 4);
    EXPECT_EQ(item("nUserItem2", "P002", 3), 4);
    EXPECT_EQ(item("nUserItem", "P003", 1), 0);
    EXPECT_TRUE(isNull("nUserItem", "P004", 3));
    // The start, then each of the two ranges (the second formula reads the first's value in the
    // same statement).
    EXPECT_EQ(m_steps.filter("公式计算").size(), 3) << m_steps.join(", ").toStdString();
}

TEST_F(DayComputationRunTest, SystemItemKeepsItsSign) {
    define("system", 1, "nAbsentHour", "{nBase} - 3");
    const DayRunResult r = run();
    ASSERT_TRUE(r.ok()) << r.formulas.error.toStdString();
    EXPECT_EQ(item("nAbsentHour", "P001", 1), -2);
}

TEST_F(DayComputationRunTest, FailuresLeaveTheirStepAsItWas) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* messages;
    } cases[] = {
        {"overflow", [this] { define("huge", 1, "nUserItem", "{nBase} * 100000"); },
         "在定义公式的字段中，有数据溢出，请确认！\n人员 P001：2026-03-01的nUserItem超出了该字段的范围。"},
        {"nothing translates", [this] { define("broken", 1, "nUserItem", "{nNoSuch} + 1"); },
         "启用的计算公式都无法解析，没有进行公式计算！"},
        {"the formula update is refused",
         [this] {
             define("first", 1, "nUserItem", "{nBase} - 3");
             refuseDayUpdates();
         },
         "在定义公式的字段中，有数据溢出，请确认！"},
        // Stored as an import or an earlier version left them: eleven records at the overtime
        // dialog's maximum on one day, more than the day's overtime item holds. Alike on both
        // databases, before anything is written, with whose value and which field.
        {"stored overtime beyond its day item",
         [this] {
             db().exec("ALTER TABLE hr_tm_DayResult ADD COLUMN OptSumErrandTime01 numeric(7,4)");
             db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, "
                       "iitemdec, bdisplay, bdelflag, bsysflag, ishoworder) VALUES ('hr_tm_dayresult', "
                       "'OptSumErrandTime01', '加班01时间', 4, 7, 4, 1, 0, 1, 90)");
             db().exec("UPDATE hr_tm_OverTimeType SET bSumTime = 1, vSumField = 'OptSumErrandTime01'");
             for (int i = 0; i < 11; ++i)
                 db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, "
                           "nOverTimeHours) VALUES ('P002', '2026-03-02', '01', 1, 99.99, 99.99)");
         },
         "计算上班结果没有成功，请重试！\n人员 P002：2026-03-02的加班01时间为1099.8900，超出了该字段的范围！"},
        // Last: the shifts are gone for good.
        {"the day computation fails",
         [this] {
             db().exec("DELETE FROM hr_tm_OverTimeResult");
             define("first", 1, "nUserItem", "{nBase} - 3");
             db().exec("ALTER TABLE hr_tm_DutyBasic RENAME TO hr_tm_DutyBasic_gone");
         },
         "计算上班结果没有成功，请重试！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM hr_tm_Formulas");
        const QStringList before = rows();
        c.arrange();
        const DayRunResult r = run();
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.messages().join(" | ").toStdString(), c.messages);
        if (std::string(c.name) != "nothing translates") {
            EXPECT_EQ(rows(), before);
        }
        if (std::string(c.name) == "stored overtime beyond its day item") {
            EXPECT_EQ(r.dayStats.overflowPerson, "P002");
            EXPECT_EQ(r.dayStats.overflowColumn, "OptSumErrandTime01");
            EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_DayResult WHERE OptSumErrandTime01 IS NOT NULL").toInt(),
                      0);
        }
    }
}

// On PostgreSQL a Count that rewrote many day rows clears their old versions after its commit,
// so that the next read of the rows does not; not for a few rows, not inside a caller's
// transaction (the Count still succeeds there). The rows are the Count's either way.
TEST_F(DayComputationRunTest, ALargeCountClearsTheOldVersionsOfItsRows) {
    QStringList marks;
    QVariantList codes;
    for (int i = 0; i < 40; ++i) {
        const QString code = QStringLiteral("Q%1").arg(i, 3, 10, QLatin1Char('0'));
        db().exec("INSERT INTO hr_hi_person (cPsn_Num, cPsn_Name, cDept_num, rPersonType, rCheckInFlag, bTakeTm) "
                  "VALUES (?, ?, '01', '101', 1, 1)",
                  {code, code});
        addDays(code, QDate(2026, 3, 1), 26);
        marks << "(?)";
        codes << code;
    }
    db().exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES %2").arg(m_table, marks.join(',')), codes);
    const auto vacuums = [&] {
        return db().isPostgres() ? db().scalar("SELECT vacuum_count FROM pg_stat_user_tables WHERE relid = "
                                               "CAST('hr_tm_dayresult' AS regclass)")
                                       .toInt()
                                 : 0;
    };
    const auto spoil = [&] { db().exec("UPDATE hr_tm_DayResult SET nWorkHours = 99"); };
    struct Case {
        const char* name;
        QDate to;
        bool inTransaction, cleared;
    } cases[] = {
        {"1,000 rows and more", QDate(2026, 3, 26), false, true},
        {"a few rows", QDate(2026, 3, 1), false, false},
        {"inside a caller's transaction", QDate(2026, 3, 26), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spoil();
        const int before = vacuums();
        std::optional<platform::TransactionGuard> tx;
        if (c.inTransaction)
            tx.emplace(db());
        const DayRunResult r = run(QDate(2026, 3, 1), c.to);
        ASSERT_TRUE(r.ok()) << r.messages().join(' ').toStdString() << r.dayWork.error.toStdString();
        if (tx)
            ASSERT_TRUE(tx->commit());
        EXPECT_GE(r.dayStats.rowsUpdated, c.cleared ? 1000 : 1);
        EXPECT_EQ(r.oldVersionsCleared, c.cleared && db().isPostgres());
        EXPECT_EQ(vacuums() - before, r.oldVersionsCleared ? 1 : 0);
        EXPECT_NE(item("nWorkHours", "Q000", 1), 99);
    }
}

namespace {

// The Count of P001 to P003 for 2026-03-01 on a connection of its own (cs), its person table made there.
DayRunResult countOn(platform::Connection& c, const std::function<void(const QString&, double)>& progress = {}) {
    DayRunRequest r;
    r.personTable = host::CreateTempWorkTable(c, "cPsn_Num varchar(20)");
    c.exec(QStringLiteral("INSERT INTO %1 (cPsn_Num) VALUES (?), (?), (?)").arg(r.personTable),
           {QStringLiteral("P001"), QStringLiteral("P002"), QStringLiteral("P003")});
    r.from = r.to = QDate(2026, 3, 1);
    r.progress = progress;
    return RunDayComputation(c, r);
}

} // namespace

// P001 takes no attendance: the Count leaves its row to the formula step. A batch modify of P001 and
// P002 started once the day rows are written meets the Count's rows in the one person and date
// order: it waits for the Count and writes after it, where a formula step that took P001's row
// after P002's would cross it.
TEST_F(DayComputationRunTest, TheFormulaStepBesideABatchModifyTakesItsRowsInTheOneOrder) {
    if (!db().isPostgres())
        GTEST_SKIP() << "SQLite's write transaction holds every row at once";
    define("first", 1, "nUserItem", "{nBase} - 3");
    db().exec("UPDATE hr_hi_person SET rCheckInFlag = 0 WHERE cPsn_Num = 'P001'");
    const QString cs = db().connectionString();
    const int batchPid = db().scalar("SELECT pg_backend_pid()").toInt();
    std::promise<void> written, batchWaits;
    std::future<void> writtenNow = written.get_future(), batchWaitsNow = batchWaits.get_future();
    std::atomic<bool> told{false};
    DayRunResult counted;
    std::thread count([&] {
        platform::Connection c;
        if (c.open(cs))
            counted = countOn(c, [&](const QString& step, double) {
                if (step != QStringLiteral("公式计算") || told.exchange(true))
                    return;
                written.set_value();
                batchWaitsNow.wait_for(std::chrono::seconds(10));
            });
        if (!told.exchange(true))
            written.set_value();
    });
    ASSERT_EQ(writtenNow.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Lets the Count go on once the batch modify waits for a row.
    std::thread watcher([&] {
        platform::Connection c;
        const bool open = c.open(cs);
        for (int i = 0; open && i < 1000; ++i) {
            if (c.scalar("SELECT count(*) FROM pg_locks WHERE NOT granted AND pid = ?", {batchPid}).toInt() > 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        batchWaits.set_value();
    });
    batch_modify::ReplaceRequest r;
    r.target = batch_modify::ReplaceTarget::DayResult;
    r.keys = {"P001 2026/03/01", "P002 2026/03/01"};
    r.item.code = r.item.caption = QStringLiteral("nWorkHours1");
    r.item.type = batch_modify::TypeDecimal;
    r.item.length = 6;
    r.item.decimals = 2;
    r.value.text = QStringLiteral("5");
    // Inside a transaction of the test's, so a deadlock's victim is not run again unseen.
    platform::TransactionGuard outer(db());
    const auto replaced = batch_modify::ReplaceDayResult(r);
    EXPECT_TRUE(outer.commit());
    watcher.join();
    count.join();
    EXPECT_TRUE(counted.ok()) << counted.messages().join(' ').toStdString() << counted.dayWork.error.toStdString()
                              << counted.formulas.error.toStdString();
    EXPECT_TRUE(replaced.ok()) << qPrintable(replaced.error + QLatin1Char(' ') + m_msg.lastPrompt());
    EXPECT_EQ(item("nWorkHours1", "P001", 1), 5);
    EXPECT_EQ(item("nWorkHours1", "P002", 1), 5);
    EXPECT_TRUE(isNull("nUserItem", "P003", 2)) << "the formula ran on the Count's day only";
    EXPECT_EQ(item("nUserItem", "P001", 1), 0) << "the formula ran on the row of P001, clamped";
}

// Another session holds what a step of the Count needs past the wait allowed: the clerk hears the
// busy text once, after one wait (not the day step's again, nor the day step again without its
// formulas), and nothing is written. SQLite: the database's write lock; PostgreSQL: a day row of a
// person the Count computes, or of one whose row only the formula step writes.
TEST_F(DayComputationRunTest, AnotherSessionHoldingTheRowsIsWaitedForOnceAndSaidBusy) {
    define("first", 1, "nUserItem", "{nBase} - 3");
    db().exec("UPDATE hr_hi_person SET rCheckInFlag = 0 WHERE cPsn_Num = 'P001'");
    constexpr int kWaitMs = 1500;
    struct Case {
        const char* name;
        const char* held; // PostgreSQL: the person whose row is held; SQLite: the whole database
        bool pg;
    } cases[] = {
        {"the database held", "", false},
        {"a computed person's row held", "P002", true},
        {"the row of a person only the formulas write held", "P001", true},
    };
    const QStringList before = rows();
    for (const Case& c : cases) {
        if (c.pg != db().isPostgres())
            continue;
        SCOPED_TRACE(c.name);
        platform::Connection holder;
        ASSERT_TRUE(holder.open(db().connectionString()));
        platform::TransactionGuard hold(holder);
        if (c.pg)
            holder.exec("SELECT 1 FROM hr_tm_DayResult WHERE cPsn_Num = ? AND dDutyDate = ? FOR UPDATE",
                        {QString::fromLatin1(c.held), bindDate(QDate(2026, 3, 1))});
        else
            holder.exec("UPDATE hr_tm_Period SET bSeal = bSeal WHERE 1 = 0");
        platform::Connection counting;
        ASSERT_TRUE(counting.open(db().connectionString() + QStringLiteral(";BusyTimeout=%1").arg(kWaitMs)));
        QElapsedTimer clock;
        clock.start();
        const DayRunResult r = countOn(counting);
        const qint64 waited = clock.elapsed();
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.busy());
        EXPECT_EQ(r.messages().join(" | ").toStdString(), platform::busyText().toStdString());
        EXPECT_LT(waited, 2 * kWaitMs) << "waited more than once";
        EXPECT_EQ(rows(), before);
    }
}

TEST_F(DayComputationRunTest, CountThroughTheWindow) {
    define("first", 1, "nUserItem", "{nBase} - 3");
    auto& w = open();
    auto chooseAll = [&] { selectEveryone(); };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<int> answers;
        const char* said;
        bool ran;
    } cases[] = {
        {"no selection",
         [&] { w.personPanel()->chooseMode(host::PersonMode::All); },
         {},
         "没有选中任何人员！",
         false},
        {"blank rows only",
         [&] {
             w.personPanel()->chooseMode(host::PersonMode::Department);
             w.personPanel()->cmdSelAll->click();
         },
         {},
         "没有选中任何人员！",
         false},
        {"sealed range",
         [&] {
             chooseAll();
             scale().CmbPeriod->setCurrentIndex(0);
         },
         {},
         "要计算的数据全部或部分已经被封存，请确定后重试！",
         false},
        {"No",
         [&] {
             chooseAll();
             scale().SetPeriodMode();
         },
         {MsgNo},
         "确定要重新进行日结果计算吗？",
         false},
        {"Yes",
         [&] {
             chooseAll();
             scale().SetPeriodMode();
         },
         {MsgYes},
         "确定要重新进行日结果计算吗？",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("UPDATE hr_tm_DayResult SET nUserItem = NULL");
        c.arrange();
        m_msg.clear();
        for (int a : c.answers)
            m_msg.queueAnswer(a);
        w.TbrMain()->setButtonEnabled("Count", true);
        ASSERT_TRUE(click("Count"));
        EXPECT_EQ(said(), c.said);
        EXPECT_EQ(isNull("nUserItem", "P001", 3), !c.ran);
        EXPECT_TRUE(freeForOthers("TM020403"));
    }
    // The run reloaded the current tab only, with the toolbar of a run.
    EXPECT_EQ(w.blnListLoaded, (std::array<bool, 5>{true, false, false, false, false}));
    EXPECT_EQ(w.pagesOf(TabDayResult).recordCount(), 20);
    EXPECT_TRUE(w.TbrMain()->isButtonEnabled("Modify"));
    EXPECT_TRUE(w.TbrMain()->isButtonEnabled("Count"));
    EXPECT_FALSE(w.TbrMain()->isButtonEnabled("Save"));
}
