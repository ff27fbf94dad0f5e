/*
 * Runs korva-compute inside the test process, with its output caught in strings, and checks the
 * exit code, the messages and the rows it leaves in the database. The fixture seeds one person who
 * takes attendance and three who do not, all with the same working day and overtime. Before a run
 * the result columns are set to 99, so a row that was computed (8 hours worked, 2 hours overtime
 * for A) can be told from one left alone. A refused or failed run must leave the data as it was.
 * Some cases call the two procedures directly, to compare them with the command.
 */
#include "compute/ComputeCommand.h"
#include "monthly/basFormula.h"
#include "platform/data/StatementError.h"
#include "platform/services/FormulaEngine.h"
#include "procedures/ComputeFixture.h"
#include "procedures/OverTimeCompute.h"
#include <QElapsedTimer>
#include <QTextStream>

using namespace korva::procedures;
using korva::compute::runComputeCommand;
using korva::platform::bindDate;
using korva::test::at;
using korva::test::kDay;

// A takes attendance; B does not (bTakeTm 0), nor C (rCheckInFlag 0), nor D (bTakeTm unset). Each
// has a worked day and a type 4 overtime of 18:00 to 20:00 with its swipes.
class ComputeCommandTest : public korva::test::ComputeFixture {
protected:
    void SetUp() override {
        ComputeFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked here
        // before rows are added to a fixture that was not fully set up.
        if (HasFatalFailure())
            return;
        for (const QString p : {"A", "B", "C", "D"})
            addWorkedPerson(p);
        // The flags are changed after all four persons got identical data, so the flag alone
        // explains why B, C and D are passed over.
        db().exec("UPDATE hr_hi_person SET bTakeTm = 0 WHERE cPsn_Num = 'B'");
        db().exec("UPDATE hr_hi_person SET rCheckInFlag = 0 WHERE cPsn_Num = 'C'");
        db().exec("UPDATE hr_hi_person SET bTakeTm = NULL WHERE cPsn_Num = 'D'");
    }
    void addWorkedPerson(const QString& p) {
        addPerson(p);
        addDay(p, kDay, "01");
        for (const char* t : {"07:55", "12:01", "12:55", "17:02", "18:00", "20:00"})
            addSwipe(p, at(t));
        // The overtime starts out at 99 hours, while the count for 18:00 to 20:00 gives 2, so an
        // uncomputed row is easy to recognise.
        db().exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, vJbCode, iComputeType, nManHours, "
                  "nOverTimeHours, dDutyTime, bOverDate, dOffTime, bOverDate2, dBeginTime, dEndTime) VALUES "
                  "(?, ?, '01', 4, 0, 99, '18:00:00', 0, '20:00:00', 0, '17:30:00', '20:30:00')",
                  {p, bindDate(kDay)});
    }
    // korva-compute on the test account; what it printed on its error stream lands in m_err.
    int command(const QStringList& arguments, const QString& connectionExtra = {}) {
        // Both texts are emptied first, so they hold the output of the latest run only. Anything
        // in connectionExtra is appended to the connection string, as in ";BusyTimeout=1500", and
        // the result is the exit code.
        m_out.clear();
        m_err.clear();
        QTextStream o(&m_out), e(&m_err);
        return runComputeCommand(
            QStringList{"korva-compute", "--database", m_db.connectionString() + connectionExtra} + arguments, o, e);
    }
    // Overtime is computed first, and the day step runs only if that succeeded.
    bool both(const ComputeScope& scope) {
        return hr_sp_tm_ComputeOverTime(db(), scope) && hr_sp_tm_DayCompute(db(), scope);
    }
    // One overtime row is seeded for each person, so the code alone is enough to find it.
    double overtime(const QString& code) {
        return db()
            .scalar("SELECT nOverTimeHours FROM hr_tm_OverTimeResult WHERE cPsn_Num = ?", {code})
            .toDouble();
    }
    QString m_out, m_err;
};

// Another session holds the tables the Count writes past the wait allowed: korva-compute waits
// once (not the overtime step's wait and then the day step's), prints the busy text and exits with
// the code its usage names for it; nothing is written.
TEST_F(ComputeCommandTest, ABusyDatabaseIsSaidOnceWithAnExitCodeOfItsOwn) {
    ASSERT_EQ(command({"--help"}), 0);
    EXPECT_TRUE(m_out.contains(QStringLiteral("3 another user was changing the same data (\"%1\")")
                                   .arg(korva::platform::busyText())))
        << qPrintable(m_out);
    constexpr int kWaitMs = 1500;
    const QString day = kDay.toString(Qt::ISODate);
    const QStringList before = dump();
    // A second connection plays the other user. The guard is declared after it, so it is destroyed
    // first, while the connection is still there.
    korva::platform::Connection holder;
    ASSERT_TRUE(holder.open(m_db.connectionString()));
    korva::platform::TransactionGuard hold(holder); // SQLite: the write lock
    // On PostgreSQL an open transaction alone locks no table, so the lock is taken explicitly.
    if (holder.isPostgres())
        holder.exec("LOCK TABLE hr_tm_OverTimeResult, hr_tm_DayResult IN ACCESS EXCLUSIVE MODE");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(command({"--from", day, "--to", day}, QStringLiteral(";BusyTimeout=%1").arg(kWaitMs)), 3);
    // One wait of 1500 ms plus the work should stay under 3000 ms, whereas a separate wait for
    // each of the two steps would reach it.
    EXPECT_LT(clock.elapsed(), 2 * kWaitMs) << "waited more than once";
    EXPECT_EQ(m_err.trimmed(), QStringLiteral("korva-compute: ") + korva::platform::busyText());
    // The lock has to go before the results are read back, because ACCESS EXCLUSIVE blocks even
    // plain reads on PostgreSQL.
    hold.commit();
    EXPECT_EQ(dump(), before);
    EXPECT_DOUBLE_EQ(overtime("A"), 99);
}

TEST_F(ComputeCommandTest, OnlyAttendancePersonsAndAcceptedYears) {
    const QString day = kDay.toString(Qt::ISODate);
    const QString table = db().uniqueTempName("korva_test_");
    db().exec(db().dialect().createTempTable(table, "cPsn_Num varchar(20)"));
    db().exec("INSERT INTO " + table + " (cPsn_Num) VALUES ('A'), ('B'), ('C'), ('D')");
    // No persons are listed here. The work table set on the next line names them instead.
    ComputeScope inTable = ComputeScope::of(kDay, kDay, {});
    inTable.personTable = table;
    // The procedures and the command treat B differently. A scope that lists B succeeds and leaves
    // B out, while the command refuses the whole run when --persons names B, so A is not computed
    // either.
    struct Case {
        const char* name;
        std::function<bool()> run;
        // Serves both as the expected outcome of the run and as the sign whether A's rows must
        // have changed.
        bool computesA;
        const char* error = ""; // part of what korva-compute says when it refuses
    } cases[] = {
        {"everyone", [&] { return both(ComputeScope::everyone(kDay, kDay)); }, true},
        {"listed persons",
         [&] {
             return both(ComputeScope::of(kDay, kDay, {"A", "B", "C", "D"}));
         },
         true},
        {"persons of a work table", [&] { return both(inTable); }, true},
        {"a range into the year 9999",
         [&] { return both(ComputeScope::everyone(kDay, QDate(9999, 12, 30))); }, false},
        {"command without --persons",
         [&] {
             return command({"--from", day, "--to", day}) == 0;
         },
         true},
        {"command with --persons",
         [&] {
             return command({"--from", day, "--to", day, "--persons", "A"}) == 0;
         },
         true},
        {"command with --persons naming one who takes no attendance",
         [&] {
             return command({"--from", day, "--to", day, "--persons", "A,B"}) == 0;
         },
         false, "no attendance person has the code \"B\"; nothing was computed"},
        {"command to 9999-12-30",
         [&] {
             return command({"--from", day, "--to", "9999-12-30"}) == 0;
         },
         false, "--from and --to must lie in the years 1900 to 2999"},
        {"command from 1899-12-31",
         [&] {
             return command({"--from", "1899-12-31", "--to", day}) == 0;
         },
         false, "--from and --to must lie in the years 1900 to 2999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before every case, so that figures from the case before cannot pass for a result
        // of this one.
        db().exec("UPDATE hr_tm_DayResult SET nWorkHours1 = 99");
        db().exec("UPDATE hr_tm_OverTimeResult SET nOverTimeHours = 99");
        // The cases that call the procedures directly do not go through command(), so an error
        // text from an earlier case has to be cleared here.
        m_err.clear();
        EXPECT_EQ(c.run(), c.computesA);
        EXPECT_TRUE(m_err.contains(QLatin1String(c.error))) << m_err.toStdString();
        EXPECT_EQ(number("A", kDay, "nWorkHours1"), c.computesA ? 8 : 99);
        EXPECT_EQ(overtime("A"), c.computesA ? 2 : 99);
        // These three must keep their 99 in the successful cases too, not just when the run is
        // refused.
        for (const QString p : {"B", "C", "D"}) {
            EXPECT_EQ(number(p, kDay, "nWorkHours1"), 99) << p.toStdString();
            EXPECT_EQ(overtime(p), 99) << p.toStdString();
        }
    }
}

TEST_F(ComputeCommandTest, RunsTheDayFormulasAsTheWorkbenchCountDoesButNotOnSealedDays) {
    namespace formula = korva::platform::formula;
    // The new column has no default, so it is null in every existing row until a formula writes to
    // it.
    db().exec("ALTER TABLE hr_tm_DayResult ADD COLUMN nUserItem numeric(7,4)");
    db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, iitemdec, bdisplay, "
              "bdelflag, bsysflag, ishoworder) VALUES ('hr_tm_dayresult', 'nUserItem', 'nUserItem', 4, 7, 4, 1, 0, 0, 90)");
    QString sid, code;
    // The text is saved first because the formula entry added next refers to it through sid.
    ASSERT_TRUE(formula::saveText(db(), sid, formula::kDayContext, "hr_tm_dayresult.nUserItem", "{nWorkHours1} + 1"));
    ASSERT_TRUE(korva::monthly::AddFormula({korva::monthly::kDayTableCode, "nUserItem", "plus one", 1, true, sid}, code));
    // February is sealed; A has a row on its last day.
    const QDate sealedDay(2026, 2, 28);
    addDay("A", sealedDay, "01");
    // The range covers both the sealed day and the open one, and the run still succeeds: the
    // sealed day is passed over, not reported as an error.
    ASSERT_EQ(command({"--from", sealedDay.toString(Qt::ISODate), "--to", kDay.toString(Qt::ISODate)}), 0)
        << m_err.toStdString();
    // The hours are counted before the formula runs: 8 + 1 = 9. Had it used the hours from before
    // the count, the value would differ.
    EXPECT_EQ(number("A", kDay, "nUserItem"), 9);
    EXPECT_TRUE(db().scalar("SELECT nUserItem FROM hr_tm_DayResult WHERE cPsn_Num = 'A' AND dDutyDate = ?",
                            {bindDate(sealedDay)})
                    .isNull());
    // Persons who take no attendance are not the Count's.
    EXPECT_TRUE(db().scalar("SELECT nUserItem FROM hr_tm_DayResult WHERE cPsn_Num = 'B'").isNull());
}

// A code holding a comma or a blank is named with --person, as stored; a code that is no attendance
// person's, however it was named, stops the run before anything is computed, day or month.
TEST_F(ComputeCommandTest, NamesCodesAsStoredAndRefusesCodesOfNoAttendancePerson) {
    // The code contains a comma and ends in a blank, so both splitting it and trimming it would
    // lose the person.
    addWorkedPerson("E,1 ");
    const QString day = kDay.toString(Qt::ISODate);
    const QStringList range{"--from", day, "--to", day};
    // --persons cuts at commas and keeps blanks, so "A,E,1 " becomes "A", "E" and "1 ", and the
    // last two are reported. --person takes its value whole, can be repeated and can be combined
    // with --persons.
    struct Case {
        const char* name;
        QStringList arguments;
        bool computes;
        const char* error; // what korva-compute says when it refuses
    } cases[] = {
        {"--person with a comma and a trailing blank", range + QStringList{"--person", "E,1 ", "--person", "A"}, true,
         ""},
        {"--person and --persons together", range + QStringList{"--persons", "A", "--person", "E,1 "}, true, ""},
        {"--person trimmed of its blank", range + QStringList{"--person", "E,1", "--person", "A"}, false,
         "no attendance person has the code \"E,1\""},
        {"--persons splits the code", range + QStringList{"--persons", "A,E,1 "}, false,
         "no attendance person has the code \"E\", \"1 \""},
        {"a month of an unknown person", {"--month", "2026-3", "--person", "A", "--person", "X"}, false,
         "no attendance person has the code \"X\""},
        {"an empty --person", range + QStringList{"--person", ""}, false, "--person needs a code"},
        {"--persons of blanks only", range + QStringList{"--persons", " , "}, false, "--persons names no person"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("UPDATE hr_tm_DayResult SET nWorkHours1 = 99");
        // Emptied so that the count at the end of the loop shows whether the refused month run
        // wrote anything.
        db().exec("DELETE FROM hr_tm_MonthResult");
        const int code = command(c.arguments);
        EXPECT_EQ(code == 0, c.computes) << m_err.toStdString();
        EXPECT_TRUE(m_err.contains(QLatin1String(c.error))) << m_err.toStdString();
        // Both persons are computed or neither is. A valid A named beside a wrong code must keep
        // the 99.
        for (const QString p : {"A", "E,1 "})
            EXPECT_EQ(number(p, kDay, "nWorkHours1"), c.computes ? 8 : 99) << p.toStdString();
        // Holds for the successful cases as well, since those give a range of days and no month.
        EXPECT_EQ(db().scalar("SELECT count(*) FROM hr_tm_MonthResult").toInt(), 0);
    }
}

// A day formula value its item cannot hold stops the Count alike on both databases: the overflow
// text, then whose value, which day and which field, exit 2, nothing written.
TEST_F(ComputeCommandTest, AFormulaValuePastItsItemNamesPersonDayAndField) {
    namespace formula = korva::platform::formula;
    db().exec("ALTER TABLE hr_tm_DayResult ADD COLUMN iUserItem integer");
    db().exec("ALTER TABLE hr_tm_DayResult ADD COLUMN nUserItem numeric(6,2)");
    db().exec("INSERT INTO hr_sys_itemdict (ctablecode, citemcode, vitemname, iitemtype, iitemlen, iitemdec, bdisplay, "
              "bdelflag, bsysflag, ishoworder) VALUES ('hr_tm_dayresult', 'iUserItem', '自定义次数', 3, 4, 0, 1, 0, 0, 90), "
              "('hr_tm_dayresult', 'nUserItem', '自定义时间', 4, 6, 2, 1, 0, 0, 91)");
    const QString day = kDay.toString(Qt::ISODate);
    // With 8 hours worked, 8 * 268435456 = 2147483648, one more than a signed 32-bit integer
    // holds. 8 * 1249.999375 = 9999.995 is below 10000 but rounds to 10000.00, and numeric(6,2)
    // ends at 9999.99.
    struct Case {
        const char* name;
        const char* target;
        const char* text;
        const char* field;
    } cases[] = {
        {"past 32 bits", "iUserItem", "{nWorkHours1} * 268435456", "自定义次数"},
        {"past the decimal column once rounded", "nUserItem", "{nWorkHours1} * 1249.999375", "自定义时间"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the formula of the case before, so the overflow reported can only come from this
        // one.
        db().exec("DELETE FROM hr_tm_Formulas");
        QString sid, code;
        ASSERT_TRUE(formula::saveText(db(), sid, formula::kDayContext, QStringLiteral("hr_tm_dayresult.") + c.target,
                                      c.text));
        ASSERT_TRUE(korva::monthly::AddFormula({korva::monthly::kDayTableCode, c.target, "too large", 1, true, sid}, code));
        db().exec("UPDATE hr_tm_DayResult SET nWorkHours1 = 99");
        // Taken after the hours were set to 99, so the comparison at the end also shows that the
        // day's own hours were not written before the formula failed.
        const QStringList before = dump();
        EXPECT_EQ(command({"--from", day, "--to", day, "--persons", "A"}), 2) << m_err.toStdString();
        // The whole message is compared. It gives the field by its display name from the item
        // dictionary, not by its column name.
        EXPECT_EQ(m_err.trimmed().toStdString(),
                  QStringLiteral("korva-compute: 在定义公式的字段中，有数据溢出，请确认！\n人员 A：%1的%2超出了该字段的范围。")
                      .arg(day, QString::fromUtf8(c.field))
                      .toStdString());
        EXPECT_EQ(dump(), before);
    }
}
