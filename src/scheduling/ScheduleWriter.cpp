/*
 * Swaps the stored day results of a table's persons for planned rows as one all-or-nothing step.
 * The work runs in a fixed order: lock, sealed-day check, deletes, batch insert, the two conflict
 * checks, dependent amounts, commit. The checks query the database itself, so they must follow the
 * insert, and a conflict returns before the commit is reached. Callers learn the outcome from the
 * returned PlannedWrite, as a DbError is caught here and turned into Failed.
 */
#include "scheduling/ScheduleWriter.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "procedures/BusinessSpan.h"
#include "scheduling/ScheduleConflicts.h"
#include "scheduling/ScheduleEdit.h"
#include "scheduling/ScheduleStore.h"
#include <QDebug>

using korva::platform::BatchWriter;
using korva::platform::bindDate;
using korva::platform::DbError;

namespace korva::scheduling {

PlannedWrite WritePlannedSchedule(Connection& c, const QString& personsTable, const QDate& from, const QDate& to,
                                  const std::vector<PlannedRow>& rows, const std::vector<qint64>& overtimeToDelete,
                                  const QStringList& leaveOut) {
    PlannedWrite result;
    try {
        RequireTableName(personsTable);
        platform::TransactionGuard tx(c);
        if (!tx.active())
            throw DbError(QStringLiteral("cannot begin a transaction"));
        // Taken before the first read, so the sealed-day answer and the deletes that depend on it
        // both come under the lock.
        LockScheduleWriters(c);
        // The range alone is not enough, since nothing here forces a planned row into it. For a
        // range of 1 to 7 March and a row dated 9 March, the loop below asks about the 9th as
        // well.
        bool sealed = SealedWithin(c, from, to);
        for (const PlannedRow& r : rows)
            sealed = sealed || SealedWithin(c, r.date, r.date);
        if (sealed) {
            result.outcome = PlannedWrite::Sealed;
            return result;
        }
        DeleteAskedOvertime(c, overtimeToDelete);
        // The values must follow the order of the question marks: the two dates first, then one
        // per code left out. Two codes give "not in (?,?)" and four values in all.
        QVariantList params{bindDate(from), bindDate(to)};
        QString kept;
        if (!leaveOut.isEmpty()) {
            QStringList marks;
            for (const QString& code : leaveOut) {
                marks << QStringLiteral("?");
                params << code;
            }
            kept = QStringLiteral(" and cPsn_Num not in (%1)").arg(marks.join(QLatin1Char(',')));
        }
        // A table name cannot be bound as a value, so it is pasted into the text; RequireTableName
        // above has to run before this.
        c.exec(QStringLiteral("delete from hr_tm_DayResult where dDutyDate>=? and dDutyDate<=? and cPsn_Num in "
                              "(select cpsn_num from %1)%2")
                   .arg(personsTable, kept),
               params);
        const DayDefaults& defaults = CurrentDayDefaults();
        QStringList columns{QStringLiteral("cPsn_Num"), QStringLiteral("cPsn_Name"), QStringLiteral("dDutyDate"),
                            QStringLiteral("cDutyCode"), QStringLiteral("bManual"), QStringLiteral("cDepCode"),
                            QStringLiteral("p1Start"),   QStringLiteral("p1End"),     QStringLiteral("p2Start"),
                            QStringLiteral("p2End"),     QStringLiteral("p3Start"),   QStringLiteral("p3End")};
        // The default columns go last, so each row below must append its values in the same order:
        // identity, period times, defaults.
        columns << defaults.items;
        BatchWriter writer(c, QStringLiteral("hr_tm_DayResult"), columns);
        QVariantList row;
        for (const PlannedRow& r : rows) {
            row.clear();
            row << r.code << r.name << bindDate(r.date) << r.dutyCode << 1 << r.deptCode;
            row << BindPeriodValues(r.times);
            row << defaults.values;
            writer.add(row);
        }
        // The rows must be in the table by now, because the checks below query it. The count is
        // also set when a conflict follows, so read the outcome before trusting rows.
        result.rows = writer.finish();
        if (leaveOut.isEmpty() && !CheckShiftOverlap(c, personsTable, from, to, &result.conflicts)) {
            result.outcome = PlannedWrite::Conflict;
            return result; // the guard rolls back
        }
        // Overtime kept by the clerk's answer or saved since lies under no shift written here.
        for (const QString& code : OvertimeUnderShifts(c, personsTable, from, to))
            if (!leaveOut.contains(code))
                result.overtimeConflicts << code;
        if (!result.overtimeConflicts.isEmpty()) {
            result.outcome = PlannedWrite::Conflict;
            return result;
        }
        // Done inside the transaction, so the amounts and the rows they follow are committed
        // together or not at all.
        procedures::refreshScheduledAmounts(c, personsTable, from, to);
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
        result.outcome = PlannedWrite::Written;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: schedule not written:" << e.message();
        result.outcome = PlannedWrite::Failed;
    }
    return result;
}

} // namespace korva::scheduling
