/*
 * Runs the functions that write shifts against a seeded database and checks what the stored rows
 * hold afterwards. The fixture gives person A leave, a trip and a vacation around test::kDay, and
 * amounts() reads the stored figures back as one string. Two tests walk tables of cases: a lambda
 * lays or exchanges a shift through one entry point, and the loop clears the day rows first, so a
 * case does not lean on the one before. One expects the amounts to follow the shift, the other a
 * refusal when an overtime window is being saved. The third reads the amounts through the daily
 * report.
 */
#include "daily/DayExceptions.h"
#include "platform/data/WriterLock.h"
#include "procedures/ComputeFixture.h"
#include "reports/DayReportRules.h"
#include "scheduling/ClassicSchedule.h"
#include "scheduling/ScheduleEdit.h"
#include "scheduling/ScheduleWriter.h"
#include "support/OtherClerk.h"
#include <functional>

using namespace korva;
using namespace korva::scheduling;
using korva::platform::bindDate;

namespace {

// Leave and trips registered before their days were scheduled hold 0; a vacation holds what the
// clerk typed. Leave type 01 leaves rest days out; A is in service, B is not scheduled here.
class ScheduleWritersTest : public test::ComputeFixture {
protected:
    void SetUp() override {
        ComputeFixture::SetUp();
        // A fatal assertion only leaves the function it stands in, so without this check the
        // inserts below would run on a base fixture that failed to set up.
        if (HasFatalFailure())
            return;
        auto& c = db();
        c.exec("INSERT INTO hr_tm_LeaveType (cCode, vName, bIncludeRest) VALUES ('01', '事假', 0)");
        c.exec("INSERT INTO hr_tm_ErrandType (cCode, vName, bIncludeRest) VALUES ('01', '公出', 0)");
        c.exec("INSERT INTO hr_tm_VacType (cCode, vName, bIncludeRest) VALUES ('01', '年假', 0)");
        addPerson("A");
        addPerson("B");
        c.exec("UPDATE hr_hi_person SET rPersonType = '101'");
        const QString day = test::kDay.toString(Qt::ISODate);
        leave("A", day + " 08:00:00", day + " 17:00:00");
        // This leave also covers the checked day, so its amount staying 0 is due to the February
        // start and not to missing the day.
        leave("A", "2026-02-27 08:00:00", day + " 17:00:00"); // begins in the sealed February
        leave("B", day + " 08:00:00", day + " 17:00:00");
        c.exec("INSERT INTO hr_tm_Errand (cPsn_Num, cErrandType, dBeginDate, dEndDate, nErrandDates) VALUES "
               "('A', '01', ?, ?, 0)",
               {day + " 08:00:00", day + " 17:00:00"});
        // The vacation spans the same hours as the trip, which comes to 1 day once scheduled.
        // Holding 0.5 makes a recomputation visible, where 1 would hide it.
        c.exec("INSERT INTO hr_tm_Vac (cPsn_Num, cVacType, dBeginDate, dEndDate, nVacDays) VALUES "
               "('A', '01', ?, ?, 0.5)",
               {day + " 08:00:00", day + " 17:00:00"});
        c.exec("INSERT INTO Department (cDepCode, cDepName, iDepGrade) VALUES ('01', '生产部', 1)");
        // Fills the department of rows that already exist, so it has to follow the inserts above.
        for (const char* table : {"hr_tm_Leave", "hr_tm_Errand", "hr_tm_Vac"})
            c.exec(QStringLiteral("UPDATE %1 SET cDepCode = '01'").arg(QLatin1String(table)));
        LoadDayResultDefaults(c);
    }
    void leave(const char* person, const QString& begin, const QString& end) {
        db().exec("INSERT INTO hr_tm_Leave (cPsn_Num, cLeaveType, dBeginDate, dEndDate, nLeaveHours) VALUES "
                  "(?, '01', ?, ?, 0)",
                  {person, begin, end});
    }
    // "leave A, leave A from February, leave B | trip | vacation" as stored.
    QString amounts() {
        QStringList leave;
        // Descending begin dates put A's leave of the checked day before the one from February, so
        // the first figure is the one expected to change.
        const platform::Recordset rs =
            db().query("SELECT nLeaveHours FROM hr_tm_Leave ORDER BY cPsn_Num, dBeginDate DESC");
        for (const QVariantList& r : rs.rows())
            leave << QString::number(r[0].toDouble());
        // The two scalar reads rely on the fixture holding exactly one trip and one vacation.
        // QString::number drops trailing zeros, so 8.0 reads "8" and 0.5 stays "0.5".
        return leave.join(", ") + " | " +
               QString::number(db().scalar("SELECT nErrandDates FROM hr_tm_Errand").toDouble()) + " | " +
               QString::number(db().scalar("SELECT nVacDays FROM hr_tm_Vac").toDouble());
    }
};

// Every writer of shifts gives the leave and trips of the days it writes the amount the entry
// computes; a record reaching into a sealed period, another person's and a vacation keep theirs.
TEST_F(ScheduleWritersTest, LeaveAndTripsFollowEveryScheduleWriter) {
    // The three entry points report success in different types; each lambda reduces its own to one
    // bool, true when the shift was written.
    struct Case {
        const char* name;
        std::function<bool(platform::Connection&)> lay; // A's day shift 01 on the checked day
    } cases[] = {
        {"the schedule matrix",
         [](platform::Connection& c) {
             // A named local lives until the lambda returns, so the table is still there when the
             // save reads it by name.
             const DropTable t{c, MakePersonsTable(c, {"A"})};
             // The matrix takes the shift by its name, one cell for the one day, while the two
             // cases below pass the code 01.
             const std::vector<EditedRow> rows{{true, "", "A", "A", {"白班"}}};
             return SaveEditedCells(c, t.name, test::kDay, rows, {{"A", {""}}}, {}, true).outcome ==
                    EditSave::Saved;
         }},
        {"a pattern",
         [](platform::Connection& c) {
             const DropTable t{c, MakePersonsTable(c, {"A"})};
             // The duty period values are built for the same day and code as the row that carries
             // them; the two must agree.
             const std::vector<PlannedRow> rows{
                 {"A", "A", "", test::kDay, "01", BuildDutyPeriodValues(c, test::kDay, "01")}};
             return WritePlannedSchedule(c, t.name, test::kDay, test::kDay, rows).outcome ==
                    PlannedWrite::Written;
         }},
        {"a shift for surplus swipes",
         [](platform::Connection& c) {
             // This entry takes the person list itself, so no persons table is made for it.
             return daily::ScheduleSurplusDay(c, {{"A"}, test::kDay, test::kDay, "01"}).ok;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows go by plain SQL, which recomputes nothing, so the amounts are put back to 0 by
        // hand below.
        db().exec("DELETE FROM hr_tm_DayResult");
        db().exec("UPDATE hr_tm_Leave SET nLeaveHours = 0");
        db().exec("UPDATE hr_tm_Errand SET nErrandDates = 0");
        // Without this check an amount left over from the previous case could satisfy the
        // comparison after lay() even if the writer had changed nothing.
        ASSERT_EQ(amounts(), "0, 0, 0 | 0 | 0.5");
        ASSERT_TRUE(c.lay(db()));
        // Leave from 08:00 to 17:00 counts as 8 hours and the trip as 1 day. The February leave,
        // B's leave and the vacation keep 0, 0 and 0.5.
        EXPECT_EQ(amounts(), "8, 0, 0 | 1 | 0.5");
    }
    // Deleting the day again takes the amounts back to nothing.
    const platform::Recordset row =
        db().query("SELECT pk_hr_tm_DayResult FROM hr_tm_DayResult WHERE cPsn_Num = 'A'");
    // The loop clears the day rows at the start of a case, not at its end, so the row of the last
    // case is still there to be deleted.
    ASSERT_EQ(row.RecordCount(), 1);
    ASSERT_EQ(DeleteScheduleRows(db(), {{row.at(0, 0).toLongLong(), "A", test::kDay}}).outcome,
              ScheduleDelete::Deleted);
    EXPECT_EQ(amounts(), "0, 0, 0 | 0 | 0.5");
}

// The daily report's leave and trip tabs, read after the schedule is laid, show what the days give.
TEST_F(ScheduleWritersTest, TheDailyReportShowsTheScheduledAmount) {
    const DropTable t{db(), MakePersonsTable(db(), {"A"})};
    const std::vector<EditedRow> rows{{true, "", "A", "A", {"白班"}}};
    ASSERT_EQ(SaveEditedCells(db(), t.name, test::kDay, rows, {{"A", {""}}}, {}, true).outcome,
              EditSave::Saved);
    reports::KeptList leave, trips;
    // The range is the checked day alone, yet the February leave is listed too, because its span
    // reaches into that day.
    reports::ReadLeave(db(), t.name, test::kDay, test::kDay, leave);
    // The record from February keeps what it held: its period is sealed.
    ASSERT_EQ(leave.count(), 2);
    // Column 3 holds the begin date and time, cut to its ten date characters, and column 6 the
    // amount with four decimals. Joining the rows checks their order as well: here the older
    // record comes first, the reverse of amounts().
    QStringList shown;
    for (int i = 0; i < leave.count(); ++i)
        shown << leave.row(i).value(3).left(10) + " " + leave.row(i).value(6);
    EXPECT_EQ(shown.join(", "), "2026-02-27 0.0000, 2026-03-04 8.0000");
    reports::ReadErrand(db(), t.name, test::kDay, test::kDay, trips);
    ASSERT_EQ(trips.count(), 1);
    EXPECT_EQ(trips.row(0).value(6), "1.0000");
}

// Another clerk's overtime window of A, 09:00 to 11:00 and not yet committed, lies under the day
// shift a writer is about to give A: every writer waits for it, sees it and writes no shift there.
TEST_F(ScheduleWritersTest, EveryScheduleWriterMeetsAnOvertimeWindowSavedMeanwhile) {
    const QDate next = test::kDay.addDays(1);
    struct Case {
        const char* name;
        // For the exchange this is the day A would move to, not the day A already works.
        QDate overtime;                                 // A's window's day
        std::function<bool(platform::Connection&)> lay; // true: refused
        // Written as "day:code" joined by blanks, so "4:01" is shift 01 on the 4th. An empty text
        // means A has no row.
        const char* rows;                               // A's rows afterwards
    } cases[] = {
        {"the schedule matrix", test::kDay,
         [](platform::Connection& c) {
             const DropTable t{c, MakePersonsTable(c, {"A"})};
             const std::vector<EditedRow> rows{{true, "", "A", "A", {"白班"}}};
             const EditSave s = SaveEditedCells(c, t.name, test::kDay, rows, {{"A", {""}}}, {}, true);
             return s.outcome == EditSave::Conflicts && s.overtimeConflicts == QStringList{"A"};
         },
         ""},
        {"a pattern", test::kDay,
         [](platform::Connection& c) {
             const DropTable t{c, MakePersonsTable(c, {"A"})};
             const std::vector<PlannedRow> rows{
                 {"A", "A", "", test::kDay, "01", BuildDutyPeriodValues(c, test::kDay, "01")}};
             const PlannedWrite w = WritePlannedSchedule(c, t.name, test::kDay, test::kDay, rows);
             return w.outcome == PlannedWrite::Conflict && w.overtimeConflicts == QStringList{"A"};
         },
         ""},
        {"a shift for surplus swipes", test::kDay,
         [](platform::Connection& c) {
             return !daily::ScheduleSurplusDay(c, {{"A"}, test::kDay, test::kDay, "01"}).ok;
         },
         ""},
        {"a shift exchange", next,
         [next](platform::Connection& c) {
             // An exchange needs rows on both sides: A works the checked day and B the next. A
             // would take over B's day, where the overtime window lies, and after the refusal must
             // still hold the original row.
             c.exec("INSERT INTO hr_tm_DayResult (cPsn_Num, dDutyDate, cDutyCode) VALUES ('A', ?, '01'), "
                    "('B', ?, '01')",
                    {bindDate(test::kDay), bindDate(next)});
             ExchangeRequest r;
             r.one = {test::kDay, "白班", {"A"}, {"A"}};
             r.two = {next, "白班", {"B"}, {"B"}};
             return ExchangeShifts(c, r).outcome == ExchangeResult::OvertimeConflict;
         },
         "4:01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM hr_tm_DayResult");
        // The other clerk's window of the previous case was saved on its own connection and
        // outlives that case, so it is removed here.
        db().exec("DELETE FROM hr_tm_OverTimeResult");
        bool refused = false;
        {
            test::OtherClerk other(
                db().connectionString(),
                [day = c.overtime](platform::Connection& o) {
                    // The lock is taken before the insert, so a writer that uses the same lock has
                    // to wait from the moment the window exists.
                    platform::lockForWriter(o, QLatin1String(platform::kShiftsAndOvertimeLock));
                    o.exec("INSERT INTO hr_tm_OverTimeResult (cPsn_Num, dJbDate, iComputeType, dDutyTime, "
                           "bOverDate, dOffTime, bOverDate2, dBeginTime, dEndTime) VALUES ('A', ?, 2, "
                           "'09:00:00', 0, '11:00:00', 0, '09:00:00', '11:00:00')",
                           {bindDate(day)});
                },
                100);
            // The window must be in place before lay() starts; otherwise the writer could finish
            // first and rightly find no conflict.
            ASSERT_TRUE(other.ran());
            refused = c.lay(db());
            EXPECT_TRUE(other.finish());
        }
        EXPECT_TRUE(refused);
        QStringList rows;
        const platform::Recordset rs = db().query(
            "SELECT dDutyDate, cDutyCode FROM hr_tm_DayResult WHERE cPsn_Num = 'A' ORDER BY dDutyDate");
        // Trimming keeps padding of the stored code out of the comparison.
        for (const QVariantList& r : rs.rows())
            rows << QString::number(platform::dateFromDb(r[0]).day()) + ":" + r[1].toString().trimmed();
        EXPECT_EQ(rows.join(' ').toStdString(), c.rows);
    }
}

} // namespace
