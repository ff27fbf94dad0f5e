/*
 * Plans shifts for a range of dates and writes them. ReadRotationInput loads persons, teams, rules
 * and rest dates; PlanPersons sorts out who can be scheduled, TeamsToStart names the teams that
 * need a start day, and PlanRotation turns those days into rows. The planning functions work on
 * the input alone and touch no database. WriteRotation replaces the stored rows in one transaction
 * and expects the MakeWrittenPersonsTable table of the same plan. Plans refer to persons by index,
 * so the input's person list must not change between planning and writing.
 */
#include "scheduling/AutoRotation.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "procedures/BusinessSpan.h"
#include "scheduling/ScheduleConflicts.h"
#include "scheduling/ScheduleEdit.h"
#include "scheduling/ScheduleStore.h"
#include <QDebug>
#include <algorithm>

using korva::platform::BatchWriter;
using korva::platform::bindDate;
using korva::platform::DbError;

namespace korva::scheduling {

namespace {

QString trimmed(const QVariant& v) {
    return v.toString().trimmed();
}

// The dates of the range that are no rest dates of the type, in order.
std::vector<QDate> workingDates(const RotationInput& input, const QString& restType) {
    // A blank type, or one with no rest dates in the range, gives an empty set, so every date then
    // counts as a working date.
    const QSet<QDate> rest = restType.isEmpty() ? QSet<QDate>() : input.restDates.value(restType);
    std::vector<QDate> out;
    // Both ends are included. An invalid from or a from after to gives an empty list.
    for (QDate d = input.from; d.isValid() && d <= input.to; d = d.addDays(1))
        if (!rest.contains(d))
            out.push_back(d);
    return out;
}

// Why a person cannot be scheduled; "" when the person can.
QString leftOutReason(const RotationInput& input, const RotationPerson& p) {
    // The team comes first: for a member of a team neither the rule nor its default shift is
    // looked at, so a missing rule does not leave that person out.
    if (!p.team.isEmpty()) {
        const auto t = input.teams.constFind(p.team);
        if (t == input.teams.constEnd())
            return QStringLiteral("班组%1不存在").arg(p.team);
        // Parsed rotations have a cycle of at least 1, so 0 days means no shifts. Leaving the
        // members out here keeps shiftOn from handing empty shift codes to the plan.
        if (t->rotation.days() == 0)
            return QStringLiteral("班组%1没有设置默认班次").arg(p.team);
        return {};
    }
    if (p.rule.isEmpty())
        return QStringLiteral("没有考勤规则");
    // Tested before the default shift, so an unknown rule is reported as unknown and not as one
    // without a default shift.
    if (!input.rules.contains(p.rule))
        return QStringLiteral("考勤规则%1不存在").arg(p.rule);
    if (p.defaultDuty.isEmpty())
        return QStringLiteral("考勤规则%1没有设置默认班次").arg(p.rule);
    return {};
}

} // namespace

QString Rotation::shiftOn(int start, int k) const {
    const int n = static_cast<int>(shifts.size());
    if (n == 0)
        return {};
    // A start below 1 counts as 1. With shifts A B, cycle 2 and start 2, k = 0 is day 1 and gives
    // A (1 / 2 = 0), k = 1 is day 2 and gives B, and k = 3 is day 4, where 4 / 2 = 2 wraps round
    // to A.
    const int day = std::max(1, start) + k - 1; // rotation day from 0
    return shifts.at((day / cycle) % n);
}

Rotation Rotation::parse(const QString& defaultBc, const QVariant& shiftCycle) {
    Rotation r;
    // Runs of blanks yield no empty codes; blank text yields no shifts at all, which leftOutReason
    // reports.
    r.shifts = defaultBc.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Text that is no number also becomes 0 and then 1. The cycle must never be 0 because shiftOn
    // divides by it.
    const int c = shiftCycle.isNull() ? 0 : shiftCycle.toInt();
    r.cycle = c > 0 ? c : 1;
    return r;
}

RotationInput ReadRotationInput(Connection& c, const QString& personsTable, const QDate& from, const QDate& to) {
    // The table name goes into the statement as text, since a name cannot be bound like a value,
    // so it is checked before any query is built.
    RequireTableName(personsTable);
    RotationInput in;
    in.from = from;
    in.to = to;
    const platform::Recordset persons =
        c.query(QStringLiteral("select cPsn_Num, cPsn_Name, cDepCode, cDutyClass, rtbmRule, cDefaultDuty, cRestType "
                               "from %1 order by iOrder")
                    .arg(personsTable));
    in.persons.reserve(persons.RecordCount());
    // The person code is kept as read; the other fields are trimmed so that blank text counts as
    // empty in the later tests.
    for (const QVariantList& r : persons.rows())
        in.persons.push_back({r[0].toString(), trimmed(r[1]), trimmed(r[2]), trimmed(r[3]), trimmed(r[4]),
                              trimmed(r[5]), trimmed(r[6])});
    for (const platform::Recordset rs = c.query(
             QStringLiteral("select cCode, cRestType, vDefaultBc, iShiftCycle from hr_tm_DutyClass"));
         const QVariantList& r : rs.rows()) {
        const QString code = trimmed(r[0]);
        // If two codes are alike after trimming, the row read last replaces the earlier one.
        in.teams.insert(code, {code, trimmed(r[1]), Rotation::parse(r[2].toString(), r[3])});
    }
    for (const platform::Recordset rs = c.query(QStringLiteral("select cCode from hr_tm_Rule"));
         const QVariantList& r : rs.rows())
        in.rules.insert(trimmed(r[0]));
    const platform::Recordset rest =
        c.query(QStringLiteral("select cCode, dRestDate from hr_tm_RestDay where dRestDate>=? and dRestDate<=?"),
                {bindDate(from), bindDate(to)});
    for (const QVariantList& r : rest.rows())
        in.restDates[trimmed(r[0])].insert(platform::dateFromDb(r[1]));
    return in;
}

RotationPlan PlanPersons(const RotationInput& input) {
    RotationPlan plan;
    // Each person lands in exactly one of the two lists. The rows stay empty here; PlanRotation
    // adds them.
    for (int i = 0; i < static_cast<int>(input.persons.size()); ++i) {
        const RotationPerson& p = input.persons[static_cast<size_t>(i)];
        const QString reason = leftOutReason(input, p);
        if (reason.isEmpty())
            plan.written.push_back(i);
        else
            plan.leftOut.push_back({p.code, p.name, reason});
    }
    return plan;
}

std::vector<RotationTeam> TeamsToStart(const RotationInput& input) {
    QSet<QString> codes;
    for (int i : PlanPersons(input).written) {
        const QString& team = input.persons[static_cast<size_t>(i)].team;
        if (!team.isEmpty())
            codes.insert(team);
    }
    std::vector<RotationTeam> out;
    // The lookup cannot miss, because PlanPersons keeps only members of known teams.
    for (const QString& code : codes)
        out.push_back(input.teams.value(code));
    // A QSet has no fixed order; sorting makes the teams come in the same order on every run.
    std::sort(out.begin(), out.end(), [](const RotationTeam& a, const RotationTeam& b) { return a.code < b.code; });
    return out;
}

RotationPlan PlanRotation(const RotationInput& input, const QHash<QString, int>& startDays) {
    RotationPlan plan = PlanPersons(input);
    // Each team's and each rest type's working dates once, however many persons share them.
    QHash<QString, std::vector<QDate>> datesByType;
    // Fills the cache on first use. A later insert may move the stored values, so the returned
    // reference is good only until the next call; the loop below makes one call per person.
    auto datesOf = [&](const QString& restType) -> const std::vector<QDate>& {
        auto it = datesByType.find(restType);
        if (it == datesByType.end())
            it = datesByType.insert(restType, workingDates(input, restType));
        return *it;
    };
    for (int i : plan.written) {
        const RotationPerson& p = input.persons[static_cast<size_t>(i)];
        if (p.team.isEmpty()) {
            for (const QDate& d : datesOf(p.restType))
                plan.rows.push_back({i, d, p.defaultDuty});
            continue;
        }
        // The iterator needs no test against the end: leftOutReason has already dropped persons
        // whose team is unknown.
        const RotationTeam& team = *input.teams.constFind(p.team);
        const std::vector<QDate>& dates = datesOf(team.restType);
        const int start = startDays.value(team.code, 1);
        // k counts working dates only, so a rest date delays the rotation and uses up no turn.
        // With shifts A B, cycle 1, start 1 and the 3rd a rest date, the 1st, 2nd and 4th get A,
        // B, A.
        for (int k = 0; k < static_cast<int>(dates.size()); ++k)
            plan.rows.push_back({i, dates[static_cast<size_t>(k)], team.rotation.shiftOn(start, k)});
    }
    return plan;
}

QString MakeWrittenPersonsTable(Connection& c, const RotationInput& input, const RotationPlan& plan) {
    const QString name = c.uniqueTempName(QStringLiteral("hr_tm_auto_"));
    c.exec(c.dialect().createTempTable(
        name, QStringLiteral("cpsn_num varchar(30), cPsn_Name varchar(40), cDepCode varchar(30)")));
    std::vector<QVariantList> rows;
    rows.reserve(plan.written.size());
    for (int i : plan.written) {
        const RotationPerson& p = input.persons[static_cast<size_t>(i)];
        rows.push_back({p.code, p.name, p.deptCode});
    }
    // A plan that writes nobody still yields a table, only an empty one, so subselects on it match
    // no rows.
    if (!rows.empty())
        BatchWriter::write(c, name, {QStringLiteral("cpsn_num"), QStringLiteral("cPsn_Name"), QStringLiteral("cDepCode")},
                           rows);
    return name;
}

bool HasRowsInRange(Connection& c, const QString& personsTable, const QDate& from, const QDate& to) {
    RequireTableName(personsTable);
    return !c.query(QStringLiteral("select 1 from hr_tm_DayResult where dDutyDate>=? and dDutyDate<=? and cPsn_Num in "
                                   "(select cpsn_num from %1) LIMIT 1")
                        .arg(personsTable),
                    {bindDate(from), bindDate(to)})
                .isEmpty();
}

RotationResult WriteRotation(Connection& c, const RotationInput& input, const RotationPlan& plan,
                             const QString& writtenTable, const std::vector<qint64>& overtimeToDelete) {
    RotationResult result;
    try {
        RequireTableName(writtenTable);
        // Each return or throw before the commit leaves through this guard, which undoes the work
        // done so far.
        platform::TransactionGuard tx(c);
        if (!tx.active())
            throw DbError(QStringLiteral("cannot begin a transaction"));
        // Taken before the seal check and the deletes, so that these already run under the lock.
        LockScheduleWriters(c);
        // Checked again inside the transaction, because a day can be sealed between the clerk's
        // choice of range and this write.
        if (SealedWithin(c, input.from, input.to)) {
            result.outcome = RotationResult::Sealed;
            return result;
        }
        DeleteAskedOvertime(c, overtimeToDelete);
        // The delete goes by the persons table and not by the planned rows, so a written person
        // whose dates are all rest dates loses the old rows too. Persons left out are not in the
        // table and keep theirs.
        c.exec(QStringLiteral("delete from hr_tm_DayResult where dDutyDate>=? and dDutyDate<=? and cPsn_Num in "
                              "(select cpsn_num from %1)")
                   .arg(writtenTable),
               {bindDate(input.from), bindDate(input.to)});
        const DayDefaults& defaults = CurrentDayDefaults();
        QStringList columns{QStringLiteral("cPsn_Num"), QStringLiteral("cPsn_Name"), QStringLiteral("dDutyDate"),
                            QStringLiteral("cDutyCode"), QStringLiteral("bManual"), QStringLiteral("cDepCode")};
        columns << defaults.items;
        BatchWriter writer(c, QStringLiteral("hr_tm_DayResult"), columns);
        QVariantList row;
        for (const RotationPlan::Row& r : plan.rows) {
            const RotationPerson& p = input.persons[static_cast<size_t>(r.person)];
            row.clear();
            // The values must follow the order of columns, with the defaults last in both; a new
            // column needs its value at the same place.
            row << p.code << p.name << bindDate(r.date) << r.dutyCode << 0 << p.deptCode;
            row << defaults.values;
            writer.add(row);
        }
        // Finished before the checks, which look at the table and not at the plan. The count is
        // set even when a later step fails, so it means something only with the outcome Written.
        result.rows = writer.finish();
        // An overtime window kept by the clerk's answer or saved since lies under no shift either.
        if (!CheckShiftOverlapRange(c, writtenTable, input.from, input.to) ||
            !OvertimeUnderShifts(c, writtenTable, input.from, input.to).isEmpty()) {
            result.outcome = RotationResult::Conflict;
            return result; // the guard rolls back
        }
        if (!AddRestDays(c, writtenTable, input.from, input.to)) {
            result.outcome = RotationResult::RestDaysFailed;
            return result; // everything goes back
        }
        // Done before the commit, so the amounts and the rows they belong to are kept or dropped
        // together.
        procedures::refreshScheduledAmounts(c, writtenTable, input.from, input.to);
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
        result.outcome = RotationResult::Written;
    } catch (const DbError& e) {
        // The guard is already gone when this runs, as it lives inside the try block.
        qWarning().noquote() << "korva: automatic schedule not written:" << e.message();
        result.outcome = RotationResult::Failed;
    }
    return result;
}

QString LeftOutMessage(const std::vector<LeftOutPerson>& leftOut) {
    if (leftOut.empty())
        return {};
    QStringList lines{QStringLiteral("以下人员没有排班，原排班保持不变：")};
    // With 25 persons left out the note has the heading, 20 names and a last line giving the total
    // of 25; with exactly 20 there is no total line.
    constexpr int Shown = 20;
    for (size_t i = 0; i < leftOut.size() && i < Shown; ++i)
        lines << QStringLiteral("%1 %2：%3").arg(leftOut[i].code, leftOut[i].name, leftOut[i].reason);
    if (leftOut.size() > Shown)
        lines << QStringLiteral("……共%1人").arg(leftOut.size());
    return lines.join(QLatin1Char('\n'));
}

} // namespace korva::scheduling
