/*
 * Reads and changes the stored day results in hr_tm_DayResult: the schedule list, the manual grid
 * of one period and the shift exchange. The reading functions let DbError through, while
 * DeleteScheduleRows and ExchangeShifts log it and report Failed. These two writers keep one
 * order: begin a transaction, take LockScheduleWriters, load the sealed dates, change rows,
 * refresh the scheduled amounts, commit. Leaving before the commit undoes the work.
 * SaveManualSchedule hands its cells to SaveEditedCells and adds the step that fills in period
 * times. CheckExchange tests without the lock, so ExchangeShifts looks at the sealed dates again
 * once it holds it.
 */
#include "scheduling/ClassicSchedule.h"
#include "host/TbmCommon.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "procedures/BusinessSpan.h"
#include "procedures/ComputeInputs.h"
#include "scheduling/BatchSchedule.h"
#include "scheduling/ScheduleConflicts.h"
#include "scheduling/ScheduleMatrix.h"
#include "shifts/ShiftStore.h"
#include <QDebug>
#include <algorithm>

using korva::platform::bindDate;
using korva::platform::DbError;
using korva::shifts::ShiftClass;

namespace korva::scheduling {

namespace {

// Gives one bind value per entry, blanks included, so the count matches Placeholders(list.size())
// in the statements that use it.
QVariantList values(const QStringList& list) {
    QVariantList out;
    for (const QString& s : list)
        out << s.trimmed();
    return out;
}

// The columns the daily computation fills in a person-day row, besides the period times.
const char* const kComputedColumns[] = {
    "nWorkHours",    "nWorkHours1",   "nAbsentHour",    "iAbsentTimes",   "iEAbsentTimes",
    "iLAbsentTimes", "iNoCheckTimes", "iOneCheckTimes", "neabsentminute", "nlabsentminute",
    "p1startcard",   "p1endcard",     "p2startcard",    "p2endcard",      "p3startcard",
    "p3endcard",     "nLeavetime",    "nholidaytime",   "nerrandtime",    "nOvertimeToRestTime"};

// Turns a shift name into its code, trimmed on both sides of the lookup. An unknown name gives an
// empty code: CheckExchange tests for that directly, and ExchangeShifts fails when the code has no
// class.
QString dutyCodeOf(Connection& c, const QString& name) {
    return c
        .scalar(QStringLiteral("select cDutyCode from hr_tm_DutyBasic where vDutyName=?"), {name.trimmed()})
        .toString()
        .trimmed();
}

} // namespace

// ---- the schedule list ----------------------------------------------------------------------------

ScheduleListing ListScheduleRows(Connection& c, const QString& personsTable, const QDate& from,
                                 const QDate& to) {
    // The table name goes into the SQL text because a name cannot be bound as a parameter, so it
    // is checked before the statement is built.
    RequireTableName(personsTable);
    // Asks for one row more than the list may show: 1001 rows mean too many, while exactly 1000
    // are still listed. The left joins keep a row whose department, shift or old shift is not on
    // file; its name is then empty. The numbers in r[0] to r[9] below follow the order of the
    // selected columns.
    const platform::Recordset rs = c.query(
        QStringLiteral(
            "select r.pk_hr_tm_DayResult, r.cPsn_Num, p.cPsn_Name, d.cDepName, r.dDutyDate, b.vDutyName, "
            "r.dOldDutyDate, o.vDutyName, r.vChangeResonse, r.bManual from hr_tm_DayResult r "
            "join %1 p on p.cpsn_num=r.cPsn_Num "
            "left join Department d on d.cDepCode=r.cDepCode "
            "left join hr_tm_DutyBasic b on b.cDutyCode=r.cDutyCode "
            "left join hr_tm_DutyBasic o on o.cDutyCode=r.cOldBcCode "
            "where r.dDutyDate>=? and r.dDutyDate<=? order by r.cPsn_Num, r.dDutyDate limit %2")
            .arg(personsTable)
            .arg(ScheduleListMax + 1),
        {bindDate(from), bindDate(to)});
    ScheduleListing out;
    if (rs.RecordCount() > ScheduleListMax) {
        out.tooMany = true;
        return out;
    }
    // Read once for the whole list and then tested per row. The flag is a snapshot for display;
    // DeleteScheduleRows checks the dates again under its lock.
    const auto sealed = SealedPeriods(c);
    out.rows.reserve(static_cast<size_t>(rs.RecordCount()));
    for (const QVariantList& r : rs.rows()) {
        ScheduleListRow row;
        row.key = r[0].toLongLong();
        row.code = r[1].toString();
        row.name = r[2].toString().trimmed();
        row.deptName = r[3].toString().trimmed();
        row.date = platform::dateFromDb(r[4]);
        row.shiftName = r[5].toString().trimmed();
        const QDate old = r[6].isNull() ? QDate() : platform::dateFromDb(r[6]);
        row.oldDate = old == QDate(1900, 1, 1) ? QDate() : old;
        row.oldShiftName = r[7].toString().trimmed();
        row.reason = r[8].toString().trimmed();
        row.manual = r[9];
        row.sealed = InSealedPeriods(sealed, row.date);
        out.anySealed = out.anySealed || row.sealed;
        out.rows.push_back(std::move(row));
    }
    return out;
}

// All or nothing: one sealed date or one failed statement leaves the stored rows as they were. An
// empty list passes through the loops, commits and reports Deleted with 0 rows.
ScheduleDelete DeleteScheduleRows(Connection& c, const std::vector<ScheduleRowKey>& rows) {
    ScheduleDelete out;
    try {
        platform::TransactionGuard tx(c);
        if (!tx.active())
            throw DbError(QStringLiteral("cannot begin a transaction"));
        // Every row is checked here, not by the state the list had when it was shown; the periods
        // stay locked against sealing until the delete commits.
        LockScheduleWriters(c);
        // Loaded after the lock is taken. Loaded before it, a period sealed in between would be
        // missed.
        const procedures::SealedDates sealed = procedures::loadSealedDates(c);
        for (const ScheduleRowKey& r : rows)
            if (sealed.contains(r.date)) {
                // Returning here leaves the transaction uncommitted, and since the check runs over
                // the whole list before the first delete, out.rows is still 0.
                out.outcome = ScheduleDelete::Sealed;
                return out;
            }
        // Person, date and key must all match. A row that an exchange has moved to another date
        // since it was listed keeps its key but no longer matches, so it stays and is not counted.
        // This also ties the sealed check above to the date the deleted row really has. out.rows
        // can therefore be smaller than the number of rows asked for.
        for (const ScheduleRowKey& r : rows)
            out.rows +=
                c.exec(QStringLiteral("delete from hr_tm_DayResult where cPsn_Num=? and dDutyDate=? and "
                                      "pk_hr_tm_DayResult=?"),
                       {r.code, bindDate(r.date), r.key});
        if (!rows.empty()) {
            // The leave and trips of those days follow the schedule that is left.
            QStringList codes;
            // The refresh takes one range for all persons, so the range must enclose the deleted
            // dates: rows on the 3rd and the 9th give 3rd to 9th for everyone in codes, days in
            // between included.
            QDate from = rows.front().date, to = from;
            for (const ScheduleRowKey& r : rows) {
                if (!codes.contains(r.code))
                    codes << r.code;
                from = std::min(from, r.date);
                to = std::max(to, r.date);
            }
            // The refresh reads the persons by table name, so this object has to stay in scope
            // until the call returns.
            const DropTable persons{c, MakePersonsTable(c, codes)};
            procedures::refreshScheduledAmounts(c, persons.name, from, to);
        }
        // A refused commit is thrown as a DbError so that it ends in the same handler as a failed
        // statement.
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
        out.outcome = ScheduleDelete::Deleted;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: schedule rows not deleted:" << e.message();
        // Resets the row count as well as the outcome. Deletes counted before the failure were
        // rolled back and must not be reported.
        out = {};
    }
    return out;
}

// ---- manual scheduling ----------------------------------------------------------------------------

ManualGrid ReadManualGrid(Connection& c, const QString& personsTable, const QString& periodText,
                          const QString& restTypeCode) {
    RequireTableName(personsTable);
    ManualGrid g;
    if (!ReadPeriodDates(c, periodText, g.begin, g.end))
        throw DbError(QStringLiteral("no period ") + periodText);
    // Both ends count: a period from the 1st to the 31st is 30 days apart and gives 31 cells.
    const int days = static_cast<int>(g.begin.daysTo(g.end)) + 1;
    // Maps a person code to a position in g.rows. Positions stay valid while the vector grows,
    // which pointers to its elements would not.
    QHash<QString, size_t> index;
    for (const platform::Recordset rs = c.query(
             QStringLiteral("select cpsn_num, cPsn_Name, cDepCode, cDepName from %1 order by cpsn_num")
                 .arg(personsTable));
         const QVariantList& r : rs.rows()) {
        EditedRow row;
        row.inService = true; // the classic dialog keeps persons not in service
        row.code = r[0].toString();
        row.name = r[1].toString().trimmed();
        row.deptCode = r[2].toString().trimmed();
        // Gives the row exactly one blank cell per day, so the later write by day offset stays
        // inside the list.
        for (int i = 0; i < days; ++i)
            row.cells << QString();
        // A person listed twice in the table gets one grid row, the first. The check stands before
        // all three insertions, which keeps rows and deptNames at the same index.
        if (index.contains(row.code))
            continue;
        index.insert(row.code, g.rows.size());
        g.rows.push_back(std::move(row));
        g.deptNames << r[3].toString().trimmed();
    }
    // Without a rest type no rest days are read and restDates stays empty.
    if (!restTypeCode.trimmed().isEmpty())
        g.restDates = ReadRestDates(c, restTypeCode.trimmed(), host::DateSpan{g.begin, g.end});
    // Results whose shift code is not in hr_tm_DutyBasic drop out of the inner join, so their
    // cells stay blank.
    for (const platform::Recordset rs = c.query(
             QStringLiteral(
                 "select r.cPsn_Num, r.dDutyDate, b.vDutyName from hr_tm_DayResult r join hr_tm_DutyBasic b "
                 "on b.cDutyCode=r.cDutyCode where r.dDutyDate>=? and r.dDutyDate<=? and r.cPsn_Num in "
                 "(select cpsn_num from %1)")
                 .arg(personsTable),
             {bindDate(g.begin), bindDate(g.end)});
         const QVariantList& r : rs.rows()) {
        // The code is looked up as stored, untrimmed, just as it was put into the index. The cell
        // is the day offset from the period's begin: with a begin on the 1st, a result of the 5th
        // goes to cell 4.
        const auto it = index.constFind(r[0].toString());
        const int day = static_cast<int>(g.begin.daysTo(platform::dateFromDb(r[1])));
        if (it != index.constEnd() && day >= 0 && day < days)
            g.rows[*it].cells[day] = r[2].toString().trimmed();
    }
    return g;
}

// Joins two sources: the spans ReadOvertimeSpans finds and the card windows of the linked
// arrangements. The second query looks two days beyond the range on both sides, 8 to 14 June for
// 10 to 12 June, because a window can cross midnight and reach into a day other than its own date.
std::vector<OvertimeSpan> ReadClassicOvertimeSpans(Connection& c, const QString& personsTable,
                                                   const QDate& first, const QDate& last) {
    std::vector<OvertimeSpan> out = ReadOvertimeSpans(c, personsTable, first, last);
    // The arrangement's card periods on its own date, whatever the result's compute type.
    const platform::Recordset rs = c.query(
        QStringLiteral(
            "select o.cPsn_Num, a.dJbDate, p.dDutyTime, p.bOverDate, p.dOffTime, p.bOverDate2, "
            "p.dBeginTime, p.dEndTime from hr_tm_OverTimeResult o join hr_tm_OverTime a on "
            "a.uOverTimeCode=o.uOverTimeCode join hr_tm_OverTimePeriod p on p.uOverTimeCode=a.uOverTimeCode "
            "where a.dJbDate>=? and a.dJbDate<=? and o.cPsn_Num in (select cpsn_num from %1)")
            .arg(personsTable),
        {bindDate(first.addDays(-2)), bindDate(last.addDays(2))});
    // OvertimeCardWindow reads the period columns of the row from index 2 on, after person and
    // date. Changing the select list means changing that index too.
    for (const QVariantList& r : rs.rows()) {
        const QDate date = platform::dateFromDb(r[1]);
        const shifts::PeriodInstants w = OvertimeCardWindow(r, 2, date);
        // Drops a window that ends before it begins. One that begins and ends at the same instant
        // is kept.
        if (w.windowBegin <= w.windowEnd)
            out.push_back({r[0].toString(), w.windowBegin, w.windowEnd, date});
    }
    return out;
}

QString ManualOvertimeMessage(Connection& c, const QString& personsTable, const std::vector<EditedRow>& rows,
                              const QDate& begin, const QDate& end) {
    // A grid without any shift cannot meet overtime, so neither the classes nor the overtime are
    // read.
    if (!HasAnyShift(rows))
        return {};
    // The cells hold shift names, not codes, hence the map by name. The loop below stops at the
    // first row in conflict, so the message names one person and one date even when several
    // conflict.
    const auto byName = ShiftsByName(shifts::LoadShiftClasses(c));
    const std::vector<OvertimeSpan> overtime = ReadClassicOvertimeSpans(c, personsTable, begin, end);
    for (const EditedRow& r : rows)
        if (const OvertimeSpan* o = FirstOvertimeConflict(r, begin, byName, overtime))
            return r.name.trimmed() + QStringLiteral("在") + o->date.toString(QStringLiteral("yyyy-MM-dd")) +
                   QStringLiteral("有冲突的加班信息，请确认！");
    return {};
}

// Looks for working rows whose first period start is null or empty, computes the times from the
// row's shift and date, and returns how many rows were updated. It opens no transaction of its
// own; SaveManualSchedule runs it on the connection that SaveEditedCells passes in.
int FillMissingPeriodTimes(Connection& c, const QString& personsTable, const QDate& from, const QDate& to) {
    RequireTableName(personsTable);
    // The save has refused sealed dates already; rest rows have no periods to fill.
    const platform::Recordset rs = c.query(
        QStringLiteral(
            "select pk_hr_tm_DayResult, dDutyDate, cDutyCode from hr_tm_DayResult where dDutyDate>=? and "
            "dDutyDate<=? and cDutyCode<>? and (p1Start is null or CAST(p1Start AS varchar(30))='') and "
            "cPsn_Num in (select cpsn_num from %1)")
            .arg(personsTable),
        {bindDate(from), bindDate(to), shifts::kRestShift});
    if (rs.isEmpty())
        return 0;
    const ShiftMap classes = shifts::LoadShiftClasses(c);
    int filled = 0;
    for (const QVariantList& r : rs.rows()) {
        const auto it = classes.constFind(r[2].toString().trimmed());
        // A shift code without a class has no times to give. The row stays as it is and is not
        // counted.
        if (it == classes.constEnd())
            continue;
        // The six period values fill the first six placeholders in order and the row key, appended
        // last, the one in the where clause.
        QVariantList params = BindPeriodValues(DutyPeriodValues(&*it, platform::dateFromDb(r[1])));
        params << r[0];
        filled += c.exec(
            QStringLiteral("update hr_tm_DayResult set p1Start=?, p1End=?, p2Start=?, p2End=?, p3Start=?, "
                           "p3End=? where pk_hr_tm_DayResult=?"),
            params);
    }
    return filled;
}

ManualOutcome SaveManualSchedule(Connection& c, const QString& personsTable, const QDate& begin,
                                 const QDate& end, const std::vector<EditedRow>& rows,
                                 const QHash<QString, QStringList>& stored) {
    // The period times are filled in by a callback within the save, so the rows just written are
    // covered before it finishes. The range is the whole period, not only the edited cells, so
    // older rows of these persons without times are filled as well.
    const EditSave save =
        SaveEditedCells(c, personsTable, begin, rows, stored, {}, true,
                        [&](Connection& conn) { FillMissingPeriodTimes(conn, personsTable, begin, end); });
    // Translates the outcomes one by one without a default, which lets a compiler warn when
    // EditSave gains a value that is not handled here. Failed leaves the switch and takes the
    // common return.
    switch (save.outcome) {
    case EditSave::Saved:
        return ManualOutcome::Saved;
    case EditSave::AllBlank:
        return ManualOutcome::AllBlank;
    case EditSave::Conflicts:
        return ManualOutcome::Conflict;
    case EditSave::Sealed:
        return ManualOutcome::Sealed;
    case EditSave::SavedMeanwhile:
        return ManualOutcome::SavedMeanwhile;
    case EditSave::Failed:
        break;
    }
    return ManualOutcome::Failed;
}

// ---- shift exchange -------------------------------------------------------------------------------

QString CheckExchange(Connection& c, const ExchangeRequest& r) {
    // The first test that fails decides the message, so the order of the tests is part of the
    // behaviour. The result holds only for the moment of the call, since nothing is locked.
    const ExchangeSide& a = r.one;
    const ExchangeSide& b = r.two;
    const auto sealed = SealedPeriods(c);
    // An invalid date is refused here with the same message, so the queries below bind only valid
    // dates.
    if (!a.date.isValid() || !b.date.isValid() || InSealedPeriods(sealed, a.date) || InSealedPeriods(sealed, b.date))
        return QStringLiteral("调班时间已经封存，无法调班！");
    if (a.codes.isEmpty() || b.codes.isEmpty())
        return QStringLiteral("请选择需要调班的人员！");
    // ExchangeShifts pairs the persons by position, the first of one side with the first of the
    // other, so the sides must be equally long.
    if (a.codes.size() != b.codes.size())
        return QStringLiteral("批量调班双方人数必须相等！");
    if (a.shiftName.trimmed().isEmpty() || b.shiftName.trimmed().isEmpty())
        return QStringLiteral("调班双方都有排班信息才允许调班！");
    // Only the combination is refused, as it would change nothing. The same shift on two dates, or
    // two shifts on one date, can be exchanged.
    if (a.shiftName == b.shiftName && a.date == b.date)
        return QStringLiteral("同一天同一个班次的人员不允许调班！");
    // Persons are told apart by code: namesakes may be exchanged.
    QSet<QString> codesA;
    for (const QString& s : a.codes)
        codesA.insert(s);
    bool shared = false;
    for (const QString& s : b.codes)
        shared = shared || codesA.contains(s);
    if (shared)
        return r.batch ? QStringLiteral("调班双方不允许有相同的人员！")
                       : QStringLiteral("调班双方必须是不同的人员！");
    // With different dates, people move to the other side's day, which must be free for them: with
    // side one on 3 June and side two on 5 June, side one may have no row on 5 June and side two
    // none on 3 June. On a shared date the test is skipped, because it would find the very rows
    // being exchanged.
    if (a.date != b.date) {
        QVariantList params = values(a.codes);
        params << bindDate(b.date);
        params << values(b.codes);
        params << bindDate(a.date);
        const platform::Recordset rs = c.query(
            QStringLiteral(
                "select 1 from hr_tm_DayResult where (cPsn_Num in (%1) and dDutyDate=?) or (cPsn_Num in "
                "(%2) and dDutyDate=?)")
                .arg(Placeholders(a.codes.size()), Placeholders(b.codes.size())),
            params);
        if (!rs.isEmpty())
            return QStringLiteral("调班中发现员工在调换日期已经安排排班！");
    }
    // The chosen rows as they stand now: another user may have changed them since.
    const QString codeA = dutyCodeOf(c, a.shiftName), codeB = dutyCodeOf(c, b.shiftName);
    // The values must follow the placeholders: codes, shift and date of side one, then the same
    // for side two.
    QVariantList params = values(a.codes);
    params << codeA << bindDate(a.date);
    params << values(b.codes);
    params << codeB << bindDate(b.date);
    const int found =
        c.scalar(QStringLiteral("select count(*) from hr_tm_DayResult where (cPsn_Num in (%1) and "
                                "cDutyCode=? and dDutyDate=?) or (cPsn_Num in (%2) and cDutyCode=? and "
                                "dDutyDate=?)")
                     .arg(Placeholders(a.codes.size()), Placeholders(b.codes.size())),
                 params)
            .toInt();
    // One row per person is expected: two persons on each side need 4, and a count of 3 means that
    // a row was deleted, moved or given another shift.
    if (codeA.isEmpty() || codeB.isEmpty() || found < a.codes.size() + b.codes.size())
        return QStringLiteral("所选人员在所选日期的班次被删除或者发生变化，请退出重试！");
    return {};
}

QString ExchangeResult::message() const {
    switch (outcome) {
    case Exchanged:
        return {};
    case OvertimeConflict:
        return QStringLiteral("调班与加班业务数据有冲突，无法完成！");
    case ShiftConflict:
        return QStringLiteral("调班后的班次时间有冲突，调班失败！");
    case Sealed:
        return QStringLiteral("调班时间已经封存，无法调班！");
    case Failed:
        break;
    }
    return QStringLiteral("调班发生错误！");
}

ExchangeResult ExchangeShifts(Connection& c, const ExchangeRequest& r) {
    ExchangeResult out;
    const ExchangeSide& a = r.one;
    const ExchangeSide& b = r.two;
    try {
        // The loop below indexes both lists with the same k, so the lengths are tested here again
        // and do not depend on CheckExchange having run.
        if (a.codes.isEmpty() || a.codes.size() != b.codes.size())
            throw DbError(QStringLiteral("unequal sides"));
        const DayDefaults defaults = LoadDayResultDefaults(c);
        const ShiftMap classes = shifts::LoadShiftClasses(c);
        const QString codeA = dutyCodeOf(c, a.shiftName), codeB = dutyCodeOf(c, b.shiftName);
        // Both pointers lead into classes, which is const and lives until the function returns.
        const ShiftClass* shiftA = classes.contains(codeA) ? &classes.find(codeA).value() : nullptr;
        const ShiftClass* shiftB = classes.contains(codeB) ? &classes.find(codeB).value() : nullptr;
        if (!shiftA || !shiftB)
            throw DbError(QStringLiteral("a shift without class"));
        // Still empty here. The lambda holds it by reference and it is filled once the lock is
        // taken, so meets gives a true answer only after that.
        std::vector<OvertimeSpan> overtime;
        // Touching windows do not conflict here.
        auto meets = [&overtime](const QString& person, const ShiftClass& shift, const QDate& date) {
            const shifts::SwipeWindow w = ScheduleWindow(shift);
            // A shift without a valid swipe window has nothing that overtime could meet.
            if (!w.isValid())
                return false;
            // With a window ending at 17:00, overtime from 17:00 passes, while overtime from 16:59
            // to 18:00 conflicts.
            const shifts::WallTime start = w.beginOn(date), end = w.endOn(date);
            for (const OvertimeSpan& o : overtime)
                if (o.person == person && !(o.begin >= end || o.end <= start))
                    return true;
            return false;
        };
        // The placeholders must keep the order in which move binds its values: five for shift,
        // dates, old shift and reason, six period times, the defaults, then person and old date.
        // The columns set to NULL take no value.
        QString sql = QStringLiteral(
            "update hr_tm_DayResult set cDutyCode=?, dDutyDate=?, dOldDutyDate=?, cOldBcCode=?, "
            "vChangeResonse=?, p1Start=?, p1End=?, p2Start=?, p2End=?, p3Start=?, p3End=?");
        // The moved row's results were computed for its old date: they go until the next computation.
        for (const char* column : kComputedColumns)
            if (!defaults.items.contains(QLatin1String(column), Qt::CaseInsensitive))
                sql += QStringLiteral(", %1=NULL").arg(QLatin1String(column));
        // Columns with a default get it as a bound value. The loop above leaves them out, ignoring
        // case, because a column may be assigned only once in an update. items and values must run
        // in parallel.
        for (const QString& item : defaults.items)
            sql += QStringLiteral(", %1=?").arg(item);
        sql += QStringLiteral(" where cPsn_Num=? and dDutyDate=?");
        auto move = [&](const QString& person, const QDate& from, const QString& oldCode, const QDate& to,
                        const ShiftClass& shift) {
            QVariantList params{shift.code, bindDate(to), bindDate(from), oldCode, r.reason.trimmed()};
            // The times are computed for the date the row moves to, not for the one it leaves.
            params << BindPeriodValues(DutyPeriodValues(&shift, to));
            params << defaults.values << person << bindDate(from);
            // Anything but one updated row stops the whole exchange: 0 means the row has gone, 2
            // that the person has two rows on that date.
            if (c.exec(sql, params) != 1)
                throw DbError(
                    QStringLiteral("the row of %1 on %2 did not move").arg(person, from.toString()));
        };

        platform::TransactionGuard tx(c);
        if (!tx.active())
            throw DbError(QStringLiteral("cannot begin a transaction"));
        LockScheduleWriters(c);
        // Either date may have been sealed since the checks.
        const procedures::SealedDates sealed = procedures::loadSealedDates(c);
        if (sealed.contains(a.date) || sealed.contains(b.date)) {
            out.outcome = ExchangeResult::Sealed;
            return out;
        }
        // Read under the lock every writer of an overtime window takes: one saved since counts.
        const DropTable persons{c, MakePersonsTable(c, a.codes + b.codes)};
        // Either side may have the earlier date, so the range is put in order first. The table
        // holds the persons of both sides, as each is tested on the other's date.
        overtime =
            ReadClassicOvertimeSpans(c, persons.name, std::min(a.date, b.date), std::max(a.date, b.date));
        // With side one on 3 June in the early shift and side two on 5 June in the late shift, p1
        // ends on 5 June in the late shift and p2 on 3 June in the early one. Both are tested
        // against overtime before either row of the pair is moved.
        for (qsizetype k = 0; k < a.codes.size(); ++k) {
            const QString p1 = a.codes[k], p2 = b.codes[k];
            if (meets(p2, *shiftA, a.date) || meets(p1, *shiftB, b.date)) {
                out.outcome = ExchangeResult::OvertimeConflict;
                return out; // the guard rolls back the pairs before
            }
            move(p1, a.date, codeA, b.date, *shiftB);
            move(p2, b.date, codeB, a.date, *shiftA);
        }
        // Runs after the last move because it has to judge the exchanged schedule. The sides are
        // crossed on purpose: the persons of side two now stand on a.date and those of side one on
        // b.date.
        if (!CheckShiftOverlapPersons(c, b.codes, a.date) || !CheckShiftOverlapPersons(c, a.codes, b.date)) {
            out.outcome = ExchangeResult::ShiftConflict;
            return out;
        }
        // Two single days instead of a range, since the days in between have not changed. Both
        // days are refreshed for everyone, the day a person left as well as the day reached.
        for (const QDate& day : {a.date, b.date})
            procedures::refreshScheduledAmounts(c, persons.name, day, day);
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
        out.outcome = ExchangeResult::Exchanged;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: shift exchange failed:" << e.message();
        out.outcome = ExchangeResult::Failed;
    }
    return out;
}

} // namespace korva::scheduling
