/*
 * Finds persons whose shifts overlap, and finds, asks about and deletes overtime results around a
 * rescheduled range. The overlap checks widen the range by an edition-dependent margin, read one
 * more day on each side and pass the rows to OverlappingPersons, which touches no database and
 * relies on rows grouped by person. Overtime is handled in two steps, so that a writer can ask
 * before its transaction and delete inside it; CheckOvertimeInSchedule joins both steps for other
 * callers. Sealed periods are read separately for each step. The Check functions log a DbError and
 * answer false, while the other functions let it through.
 */
#include "scheduling/ScheduleConflicts.h"
#include "host/Messages.h"
#include "platform/controls/WaitCursor.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/services/Edition.h"
#include "platform/services/MessageBox.h"
#include "procedures/ComputeInputs.h"
#include "shifts/ShiftStore.h"
#include <QDebug>
#include <algorithm>

using korva::platform::bindDate;
using korva::platform::DbError;
using korva::shifts::WallTime;

namespace korva::scheduling {

namespace {

// The number is padded to three digits, so 5 asks for the resource ending in ".005".
QString text(int n) {
    return host::GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmCommonFunction.%1").arg(n, 3, 10, QLatin1Char('0')));
}

// Rows tested lie this many days around the range; the rows they are tested against one more.
int margin() {
    return platform::isClassic() ? 0 : 5;
}

// A shift's swipe window placed on a real date. Both ends belong to the window.
struct Window {
    WallTime begin;
    WallTime end;
};

// Rows of the persons in the table (or all rows of the listed persons) from `from` to `to`.
std::vector<DayRow> readRows(Connection& c, const QString& personsTable, const QDate& from, const QDate& to) {
    // A table name cannot be bound as a parameter and goes into the SQL text itself, so it is
    // checked before the statement is built.
    RequireTableName(personsTable);
    // The order by person is a requirement of OverlappingPersons, which closes a person's group as
    // soon as the code changes. Rest rows are already dropped here.
    const platform::Recordset rs = c.query(
        QStringLiteral("select r.pk_hr_tm_DayResult, r.cPsn_Num, r.dDutyDate, r.cDutyCode from hr_tm_DayResult r "
                       "where r.dDutyDate>=? and r.dDutyDate<=? and r.cDutyCode<>? and r.cPsn_Num in (select cpsn_num from %1) "
                       "order by r.cPsn_Num, r.dDutyDate")
            .arg(personsTable),
        {bindDate(from), bindDate(to), shifts::kRestShift});
    std::vector<DayRow> rows;
    rows.reserve(rs.RecordCount());
    // The shift code is trimmed because it is later looked up as an exact key, where trailing
    // blanks would make it miss its window and drop out of the test.
    for (const QVariantList& r : rs.rows())
        rows.push_back({r[0].toLongLong(), r[1].toString(), platform::dateFromDb(r[2]),
                        r[3].toString().trimmed()});
    return rows;
}

// One extra day is read on each side so that a tested row at the edge can meet a shift of the
// neighbouring day that runs past midnight. The extra rows serve only as counterparts.
bool checkRange(Connection& c, const QString& personsTable, const QDate& testFrom, const QDate& testTo,
                QStringList* persons) {
    try {
        const std::vector<DayRow> rows = readRows(c, personsTable, testFrom.addDays(-1), testTo.addDays(1));
        const QStringList found = OverlappingPersons(rows, shifts::LoadShiftClasses(c), testFrom, testTo);
        if (found.isEmpty())
            return true;
        if (persons)
            *persons = found;
        return false;
    } catch (const DbError& e) {
        // A failed read gives the same false as a conflict, but leaves persons untouched. A caller
        // that passes an empty list can tell the two apart, since a conflict fills it with at
        // least one person.
        qWarning().noquote() << "korva: overlap check failed:" << e.message();
        return false;
    }
}

} // namespace

// Works through the rows in one pass, collecting one person's windows at a time. The rows must
// come grouped by person; their order within a person does not matter, because the windows are
// sorted again.
QStringList OverlappingPersons(const std::vector<DayRow>& rows, const ShiftMap& shifts, const QDate& testFrom,
                               const QDate& testTo) {
    // Windows per shift code, placed per row; rows without a window never conflict.
    QHash<QString, shifts::SwipeWindow> windows;
    // Each shift's window is worked out once here and only moved to the row's date later, since
    // many rows share few shifts.
    for (auto it = shifts.begin(); it != shifts.end(); ++it)
        windows.insert(it.key(), ScheduleWindow(it.value()));
    QStringList out;
    struct Placed {
        qint64 key;
        bool tested;
        Window w;
    };
    std::vector<Placed> mine;
    // Judges the windows collected for one person and empties the list for the next. The first
    // conflict ends both loops, so a group adds its person at most once.
    auto flush = [&](const QString& person) {
        // Sorted by begin: a row can only meet rows whose begin is not after its end.
        std::sort(mine.begin(), mine.end(), [](const Placed& a, const Placed& b) { return a.w.begin < b.w.begin; });
        bool conflict = false;
        for (size_t i = 0; i < mine.size() && !conflict; ++i) {
            for (size_t j = 0; j < mine.size() && !conflict; ++j) {
                // The same key means the same stored row, which must not conflict with itself.
                if (i == j || mine[i].key == mine[j].key)
                    continue;
                // All later windows begin later still, so none of them can meet this one. The
                // comparison is strict because touching counts: 08:00 to 16:00 and 16:00 to 23:00
                // conflict, as 16:00 lies in both.
                if (mine[j].w.begin > mine[i].w.end)
                    break;
                // A pair is judged only from the side of a tested row; the other row may lie
                // outside the tested dates.
                if (!mine[i].tested)
                    continue;
                const Window& a = mine[i].w;
                const Window& b = mine[j].w;
                conflict = (a.begin >= b.begin && a.begin <= b.end) || (a.end >= b.begin && a.end <= b.end);
            }
        }
        if (conflict)
            out << person;
        mine.clear();
    };
    QString person;
    for (const DayRow& r : rows) {
        if (r.person != person) {
            if (!person.isEmpty())
                flush(person);
            person = r.person;
        }
        // A shift code that is not in the map, or whose window is not valid, takes no part in the
        // comparison.
        const auto w = windows.constFind(r.dutyCode);
        if (w == windows.constEnd() || !w->isValid())
            continue;
        // Whether a row is tested depends on its duty date, not on where its window falls, so a
        // night shift dated on the last tested day counts in full.
        mine.push_back({r.key, r.date >= testFrom && r.date <= testTo, {w->beginOn(r.date), w->endOn(r.date)}});
    }
    // The loop closes a group only when the next person begins, so the last group is closed here.
    if (!person.isEmpty())
        flush(person);
    return out;
}

bool CheckShiftOverlap(Connection& c, const QString& personsTable, const QDate& from, const QDate& to,
                       QStringList* persons) {
    // For a range from the 10th to the 12th, rows of the 5th to the 17th are tested and those of
    // the 4th to the 18th are read. The classic edition tests the 10th to the 12th and reads the
    // 9th to the 13th.
    return checkRange(c, personsTable, from.addDays(-margin()), to.addDays(margin()), persons);
}

bool CheckShiftOverlapRange(Connection& c, const QString& personsTable, const QDate& from, const QDate& to) {
    // The whole range: a conflict in the middle of a long range counts as much as one at its ends.
    return CheckShiftOverlap(c, personsTable, from, to);
}

bool CheckShiftOverlapPersons(Connection& c, const QStringList& persons, const QDate& date) {
    // The listed codes are put into a table so that the same query serves this check too. The try
    // block is for creating that table, as checkRange handles its own read errors.
    try {
        const DropTable table{c, MakePersonsTable(c, persons)};
        return checkRange(c, table.name, date.addDays(-margin()), date.addDays(margin()), nullptr);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: overlap check of listed persons failed:" << e.message();
        return false;
    }
}

// The dates are passed on as read. A period with an invalid date stays in the list, and
// InSealedPeriods never matches it.
std::vector<std::pair<QDate, QDate>> SealedPeriods(Connection& c) {
    std::vector<std::pair<QDate, QDate>> out;
    const platform::Recordset rs =
        c.query(QStringLiteral("select dBeginDate, dEndDate from hr_tm_Period where bSeal=1"));
    for (const QVariantList& r : rs.rows())
        out.emplace_back(platform::dateFromDb(r[0]), platform::dateFromDb(r[1]));
    return out;
}

bool SealedWithin(Connection& c, const QDate& from, const QDate& to) {
    return procedures::loadSealedDates(c).touches(from, to);
}

bool InSealedPeriods(const std::vector<std::pair<QDate, QDate>>& sealed, const QDate& d) {
    // Both the first and the last day of a period count as sealed.
    for (const auto& [begin, end] : sealed)
        if (d.isValid() && begin.isValid() && end.isValid() && d >= begin && d <= end)
            return true;
    return false;
}

shifts::PeriodInstants OvertimeCardWindow(const QVariantList& r, int first, const QDate& date) {
    shifts::ShiftPeriod p;
    p.onTime = shifts::ParseTimeText(r[first].toString());
    p.onOffset = r[first + 1].toInt();
    p.offTime = shifts::ParseTimeText(r[first + 2].toString());
    p.offOffset = r[first + 3].toInt();
    p.swipeBegin = shifts::ParseTimeText(r[first + 4].toString());
    p.swipeEnd = shifts::ParseTimeText(r[first + 5].toString());
    // The begin of 1 after the end of 0 marks the missing window. Callers have to rule this out
    // themselves, as overtimeInSpan does in its comparisons.
    if (!p.isValid())
        return {1, 0, 0, 0}; // no window: never inside
    return shifts::PeriodOnDate(p, date);
}

namespace {

// The overtime results that ask the question, by record id. Overtime dated in a sealed period
// is frozen: it neither asks nor goes, whatever its compute type.
std::vector<qint64> overtimeInSpan(Connection& c, const QString& personsTable, const QDate& from, const QDate& to) {
    RequireTableName(personsTable);
    const std::vector<std::pair<QDate, QDate>> sealed = SealedPeriods(c);
    auto frozen = [&](const QVariant& date) { return InSealedPeriods(sealed, platform::dateFromDb(date)); };
    // For a range from the 10th to the 12th the span runs from the 9th 00:00:01 to the 13th
    // 23:59:59, and the queries below read overtime dated the 6th to the 16th to catch windows
    // that reach into it.
    const WallTime spanBegin = shifts::toWall(from.addDays(-1), QTime(0, 0, 1));
    const WallTime spanEnd = shifts::toWall(to.addDays(1), QTime(23, 59, 59));
    std::vector<qint64> hits;
    if (platform::isClassic()) {
        // The arrangement's card periods, planned on its date, lying within the days around the range.
        const WallTime dayBegin = shifts::toWall(from.addDays(-1));
        const platform::Recordset rs = c.query(
            QStringLiteral("select o.uRecordID, a.dJbDate, p.dDutyTime, p.bOverDate, p.dOffTime, p.bOverDate2, "
                           "p.dBeginTime, p.dEndTime, o.dJbDate from hr_tm_OverTimeResult o join hr_tm_OverTime a on "
                           "a.uOverTimeCode=o.uOverTimeCode join hr_tm_OverTimePeriod p on "
                           "p.uOverTimeCode=a.uOverTimeCode where a.dJbDate>=? and a.dJbDate<=? and o.cPsn_Num in "
                           "(select cpsn_num from %1)")
                .arg(personsTable),
            {bindDate(from.addDays(-4)), bindDate(to.addDays(4))});
        for (const QVariantList& r : rs.rows()) {
            const shifts::PeriodInstants w = OvertimeCardWindow(r, 2, platform::dateFromDb(r[1]));
            // Here the whole window must lie within the days around the range, while the other
            // edition needs only an overlap. With a range starting on the 10th, a window from
            // 22:00 on the 8th to 02:00 on the 9th is passed over here but counts there. The join
            // yields one row per card period, so an id already found is not added twice.
            if (w.windowBegin >= dayBegin && w.windowEnd <= spanEnd && !frozen(r[1]) && !frozen(r[8]) &&
                std::find(hits.begin(), hits.end(), r[0].toLongLong()) == hits.end())
                hits.push_back(r[0].toLongLong());
        }
        return hits;
    }
    // A card window reaches at most two days from its date.
    const platform::Recordset rs = c.query(
        QStringLiteral("select o.uRecordID, o.dJbDate, o.dDutyTime, o.bOverDate, o.dOffTime, o.bOverDate2, "
                       "o.dBeginTime, o.dEndTime from hr_tm_OverTimeResult o where o.iComputeType in (2, 3, 4, 5) "
                       "and o.dJbDate>=? and o.dJbDate<=? and o.cPsn_Num in (select cpsn_num from %1)")
            .arg(personsTable),
        {bindDate(from.addDays(-4)), bindDate(to.addDays(4))});
    for (const QVariantList& r : rs.rows()) {
        const shifts::PeriodInstants w = OvertimeCardWindow(r, 2, platform::dateFromDb(r[1]));
        // The first comparison drops results without a window. The next two are inclusive, so a
        // window that merely touches an end of the span does not count.
        if (w.windowBegin <= w.windowEnd && !(w.windowBegin >= spanEnd || w.windowEnd <= spanBegin) && !frozen(r[1]))
            hits.push_back(r[0].toLongLong());
    }
    return hits;
}

} // namespace

OvertimeAnswer AskOvertimeInSchedule(Connection& c, const QString& personsTable, const QDate& from,
                                     const QDate& to) {
    // The answer starts as not proceeding, so a blank table name or an invalid date stops the
    // writer without a question.
    OvertimeAnswer out;
    if (personsTable.trimmed().isEmpty() || !from.isValid() || !to.isValid())
        return out;
    // The read has its own block so that the wait cursor is gone before the question appears.
    std::vector<qint64> hits;
    {
        // The read may wait for another user's write; a failure is the caller's to tell.
        const platform::WaitCursor waiting;
        hits = overtimeInSpan(c, personsTable, from, to);
    }
    out.proceed = true;
    if (hits.empty())
        return out;
    const QString prompt = QStringList{text(5), text(6), text(7), text(8)}.join(QLatin1Char('\n'));
    // Yes, No and Cancel; a question icon, the classic box an information icon.
    const int answer = host::ShowMsg(prompt, platform::isClassic() ? 3 + 64 : 35, host::AppTitle());
    // Only Yes hands over the ids. No keeps proceed true with an empty list, and any other answer
    // counts as Cancel.
    if (answer == platform::MsgYes)
        out.toDelete = std::move(hits);
    else if (answer != platform::MsgNo)
        out.proceed = false;
    return out;
}

void DeleteAskedOvertime(Connection& c, const std::vector<qint64>& ids) {
    if (ids.empty())
        return;
    // A period sealed since the question freezes its overtime as the question would have: it
    // stays. The periods are read in the writer's transaction, locked against sealing until it ends.
    const procedures::SealedDates sealed = procedures::loadSealedDates(c);
    const bool classic = platform::isClassic();
    for (qint64 id : ids) {
        // Each row is read again because it may have gone or changed its date since the question.
        // The left join keeps a result whose arrangement no longer exists; its arrangement date is
        // then null and does not freeze it.
        const platform::Recordset rs = c.query(
            QStringLiteral(
                "select o.dJbDate, a.dJbDate from hr_tm_OverTimeResult o left join hr_tm_OverTime a on "
                "a.uOverTimeCode=o.uOverTimeCode where o.uRecordID=?"),
            {id});
        if (rs.isEmpty())
            continue;
        const auto frozen = [&](const QVariant& v) {
            const QDate d = platform::dateFromDb(v);
            return d.isValid() && sealed.contains(d);
        };
        // The arrangement's date counts only in the classic edition, matching the test that chose
        // the rows for the question.
        if (frozen(rs.at(0, 0)) || (classic && frozen(rs.at(0, 1))))
            continue;
        c.exec(QStringLiteral("delete from hr_tm_OverTimeResult where uRecordID=?"), {id});
    }
}

bool CheckOvertimeInSchedule(Connection& c, const QString& personsTable, const QDate& from, const QDate& to,
                             bool noPrompt) {
    if (personsTable.trimmed().isEmpty() || !from.isValid() || !to.isValid())
        return false;
    // Without a prompt the read still runs, but only its success matters: overtime that is found
    // is neither reported nor deleted.
    if (noPrompt) {
        try {
            overtimeInSpan(c, personsTable, from, to);
            return true;
        } catch (const DbError& e) {
            qWarning().noquote() << "korva: overtime check failed:" << e.message();
            return false;
        }
    }
    OvertimeAnswer answer;
    try {
        answer = AskOvertimeInSchedule(c, personsTable, from, to);
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: overtime check failed:" << e.message();
        return false;
    }
    // Ends here after Cancel with false, and with true when nothing was found or the operator
    // chose No.
    if (!answer.proceed || answer.toDelete.empty())
        return answer.proceed;
    // Only the rows that asked go.
    try {
        platform::TransactionGuard guard(c);
        // A failed begin or commit is turned into a DbError, so that it takes the same path as a
        // failed delete: logged and answered with false.
        if (!guard.active())
            throw DbError(QStringLiteral("cannot begin a transaction"));
        DeleteAskedOvertime(c, answer.toDelete);
        if (!guard.commit())
            throw DbError(QStringLiteral("commit failed"));
        return true;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: overtime not deleted:" << e.message();
        return false;
    }
}

} // namespace korva::scheduling
