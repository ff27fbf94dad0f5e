/*
 * Takes an edited block of schedule cells from the entry checks through to the database, and tests
 * shifts against overtime on the way. A cell's index in its row is its distance in days from the
 * first date, and the saving, overtime and stored-state code all rely on that. SaveEditedCells
 * drives the rest: it locks, checks the sealed date, lists overtime conflicts, lets writeChanges
 * compare and write, then runs the overlap check on what has been written. Its transaction guard
 * undoes the writes on any path that leaves before the commit. Conflicting persons come back as
 * codes, which PartialSaveQuestion turns into names before a second pass with those persons left
 * out.
 */
#include "scheduling/ScheduleEdit.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "procedures/BusinessSpan.h"
#include "procedures/ComputeInputs.h"
#include "scheduling/ScheduleConflicts.h"
#include "shifts/ShiftStore.h"
#include <QDebug>
#include <algorithm>
#include <memory>

using korva::platform::BatchWriter;
using korva::platform::bindDate;
using korva::platform::DbError;
using korva::shifts::ShiftClass;

namespace korva::scheduling {

namespace {

// Tries the exact trimmed name first and falls back to a scan that ignores case, so a name typed
// in another case still finds its class. Where two names differ by case alone, the exact one wins.
// The pointer leads into byName and holds only while that hash lives unchanged; null means no such
// name.
const ShiftClass* findByName(const QHash<QString, ShiftClass>& byName, const QString& text) {
    const QString t = text.trimmed();
    if (auto it = byName.constFind(t); it != byName.constEnd())
        return &*it;
    for (auto it = byName.constBegin(); it != byName.constEnd(); ++it)
        if (it.key().compare(t, Qt::CaseInsensitive) == 0)
            return &*it;
    return nullptr;
}

// Thrown when a day about to be written is no longer stored as the clerk's list had it.
struct SavedMeanwhile {};

// What is stored now on each day of the shown persons from first to last, by person and day: the
// shift's name and code ("" and "" for no row; no name for a shift without class).
QHash<QString, QHash<int, std::pair<QString, QString>>> storedNow(Connection& c, const QString& shownTable,
                                                                  const QDate& first, const QDate& last) {
    QHash<QString, QHash<int, std::pair<QString, QString>>> out;
    // The lock names d alone because PostgreSQL refuses to lock the nullable side of an outer
    // join, and b is that side here.
    const platform::Recordset rs = c.query(
        QStringLiteral("select d.cPsn_Num, d.dDutyDate, b.vDutyName, d.cDutyCode from "
                       "hr_tm_DayResult d left join hr_tm_DutyBasic b on b.cDutyCode = d.cDutyCode where "
                       "d.dDutyDate >= ? and d.dDutyDate <= ? and d.cPsn_Num in (select cpsn_num from %1) "
                       "order by d.cPsn_Num, d.dDutyDate%2")
            // PostgreSQL: a row another save is replacing is waited for and read as it then is.
            .arg(shownTable, c.isPostgres() ? QStringLiteral(" for update of d") : QString()),
        {bindDate(first), bindDate(last)});
    // The inner key is the day's distance from first, the same number as the cell index: with
    // first on 1 March, a row of 4 March is stored under 3.
    for (const QVariantList& r : rs.rows())
        out[r[0].toString()].insert(static_cast<int>(first.daysTo(platform::dateFromDb(r[1]))),
                                    {r[2].toString(), r[3].toString()});
    return out;
}

// A day still stored as the list showed it. The lists show a shift without class by its code
// (the matrix) or not at all (the classic grid).
bool storedAsShown(const std::pair<QString, QString>& now, const QString& shown) {
    // An empty code is what a day without a row yields, since looking it up gives a pair of empty
    // strings. It matches nothing but a blank shown text.
    if (now.second.isEmpty())
        return !CellChanged(QString(), shown);
    if (!now.first.isEmpty())
        return !CellChanged(now.first, shown);
    // A code without a class name passes in two ways, because the shown text may come from either
    // list: as the code itself or as a blank.
    return !CellChanged(now.second, shown) || !CellChanged(QString(), shown);
}

// The changed cells of the persons to write, as deletes of every changed date and inserts of
// the non-blank ones. Runs inside the caller's transaction; throws DbError, or SavedMeanwhile
// before writing anything.
void writeChanges(Connection& c, const QString& shownTable, const QDate& first,
                  const std::vector<EditedRow>& rows, const QHash<QString, QStringList>& stored,
                  const QSet<QString>& leaveOut, EditSave& out) {
    // Rows may differ in length; the longest one sets how many days are read.
    int days = 0;
    for (const EditedRow& r : rows)
        days = std::max(days, static_cast<int>(r.cells.size()));
    if (days == 0)
        return;
    // The last day is included, so 7 cells from 1 March read 1 to 7 March.
    const auto now = storedNow(c, shownTable, first, first.addDays(days - 1));
    // This whole pass runs before the first delete. Merging it with the writing loop below would
    // let the exception leave after some persons had been written.
    for (const EditedRow& r : rows) {
        if (!r.inService || leaveOut.contains(r.code))
            continue;
        const QStringList before = stored.value(r.code);
        const auto mine = now.value(r.code);
        for (int i = 0; i < r.cells.size(); ++i) {
            // A person or day without a stored text counts as blank, so a shift typed there is a
            // change and an empty cell is not.
            const QString was = i < before.size() ? before[i] : QString();
            // Only days the clerk changed are compared with the database. If another save altered
            // Tuesday and this clerk changed Wednesday alone, the save goes on and leaves Tuesday
            // as it is.
            if (CellChanged(r.cells[i], was) && !storedAsShown(mine.value(i), was))
                throw SavedMeanwhile{};
        }
    }
    const QHash<QString, ShiftClass> byName = ShiftsByName(shifts::LoadShiftClasses(c));
    const DayDefaults& defaults = CurrentDayDefaults();
    // The order of these names must match the values put together for a row below: six fixed
    // values, then the period values, then the day defaults. A column added here needs its value
    // at the same position there.
    QStringList columns{QStringLiteral("cPsn_Num"), QStringLiteral("cPsn_Name"), QStringLiteral("dDutyDate"),
                        QStringLiteral("cDutyCode"), QStringLiteral("bManual"), QStringLiteral("cDepCode"),
                        QStringLiteral("p1Start"), QStringLiteral("p1End"), QStringLiteral("p2Start"),
                        QStringLiteral("p2End"), QStringLiteral("p3Start"), QStringLiteral("p3End")};
    columns << defaults.items;
    // Made at the first insert and shared by the persons after it, so a save that only clears
    // cells creates no writer.
    std::unique_ptr<BatchWriter> writer;
    for (const EditedRow& r : rows) {
        const QString code = r.code;
        if (!r.inService || leaveOut.contains(code))
            continue;
        const QStringList before = stored.value(code);
        QVariantList dates;
        std::vector<QVariantList> inserts;
        for (int i = 0; i < r.cells.size(); ++i) {
            const QString was = i < before.size() ? before[i] : QString();
            if (!CellChanged(r.cells[i], was))
                continue;
            const QDate date = first.addDays(i);
            // Collected before the blank test: a cleared cell must still delete its stored row
            // although it inserts nothing.
            dates << bindDate(date);
            const QString text = r.cells[i].trimmed();
            if (text.isEmpty())
                continue;
            const ShiftClass* shift = findByName(byName, text);
            // Deletes for earlier persons may have run by now; the exception leaves the caller's
            // transaction to undo them. A blank cell does not get this far.
            if (!shift)
                throw DbError(QStringLiteral("no shift named %1").arg(text));
            QVariantList row{code, r.name.trimmed(), bindDate(date), shift->code, 1, r.deptCode.trimmed()};
            row << BindPeriodValues(DutyPeriodValues(shift, date)) << defaults.values;
            inserts.push_back(std::move(row));
        }
        if (dates.isEmpty())
            continue;
        // Every changed date goes first, so a stored row of any kind is replaced, never doubled.
        QVariantList params{code};
        // The person's code comes first, then the dates, as the placeholders stand in the
        // statement: three changed dates make four parameters.
        params << dates;
        out.deletes += c.exec(
            QStringLiteral("delete from hr_tm_DayResult where cPsn_Num=? and dDutyDate in (%1)").arg(Placeholders(dates.size())),
            params);
        if (inserts.empty())
            continue;
        if (!writer)
            writer = std::make_unique<BatchWriter>(c, QStringLiteral("hr_tm_DayResult"), columns);
        // Added after this person's delete has run, so the delete cannot remove the new rows.
        for (const QVariantList& row : inserts)
            writer->add(row);
    }
    // Without a writer nothing was inserted and the count stays 0.
    if (writer)
        out.inserts = writer->finish();
}

} // namespace

// The tests run in a fixed order and the first that fails gives the message, so a clerk with no
// persons shown hears of that before a missing period. Only the missing period asks for the focus
// to move to the period choice.
EditEntry CheckEditEntry(int personRows, bool periodMissing, const QDate& firstDate, const QDate& sealedEnd) {
    if (personRows <= 0)
        return {QStringLiteral("请选择需要排班的人员，并点击“显示”按钮！")};
    // The limit itself passes: 200 rows may be edited, 201 may not.
    if (personRows > EditMaxPersons)
        return {QStringLiteral("一次最多修改200人的排班，请重新选择人员或改变页大小！")};
    if (periodMissing)
        return {QStringLiteral("请选择考勤区间！"), true};
    if (!firstDate.isValid())
        return {QStringLiteral("请正确设置排班时间！")};
    // The sealed day itself is closed. With periods sealed to 31 March, a first date of 31 March
    // is refused and 1 April is accepted. Testing the first date is enough because the other
    // columns lie after it.
    if (firstDate <= sealedEnd)
        return {QStringLiteral("考勤期间封存截止时间是") + sealedEnd.toString(QStringLiteral("yyyy/MM/dd")) +
                QStringLiteral("，请重新设置排班时间 ！")};
    return {};
}

QDate SealedEnd(Connection& c) {
    // Inside a save's transaction the periods stay locked against sealing until it ends.
    const QDate d = procedures::loadSealedDates(c).lastDay();
    // A valid early date lets callers compare and format the result without a special case for
    // "nothing sealed".
    return d.isValid() ? d : QDate(1900, 1, 1);
}

QStringList ReadShiftNames(Connection& c) {
    QStringList out;
    // The recordset is declared in the loop's head so that it outlives the rows being walked;
    // calling rows() on a temporary would leave the loop with a dangling reference.
    for (const platform::Recordset rs = c.query(
             QStringLiteral("select vDutyName from hr_tm_DutyBasic where bDisplayFlag=1 order by cDutyCode"));
         const QVariantList& r : rs.rows())
        out << r[0].toString();
    return out;
}

// The selection may run in either direction, so the corners are put in order first. Row 5 to 3 and
// column 4 to 1 with firstCol 3 gives rows 3 to 5 and columns 3 to 4. If both columns lie left of
// firstCol, as 1 and 2 do with firstCol 4, left becomes 4 and right 2, which isEmpty reports.
CellBlock DropDownBlock(int row, int col, int rowSel, int colSel, int firstCol) {
    CellBlock b;
    b.top = std::min(row, rowSel);
    b.bottom = std::max(row, rowSel);
    b.left = std::max(firstCol, std::min(col, colSel));
    b.right = std::max(col, colSel);
    return b;
}

// Looks at the rows without regard to inService; a cell holding just spaces counts as blank.
bool HasAnyShift(const std::vector<EditedRow>& rows) {
    for (const EditedRow& r : rows)
        for (const QString& c : r.cells)
            if (!c.trimmed().isEmpty())
                return true;
    return false;
}

// Shown " Day " and stored "day" are equal, and so are a null and an empty text. The order of the
// arguments does not matter.
bool CellChanged(const QString& shown, const QString& stored) {
    return shown.trimmed().compare(stored.trimmed(), Qt::CaseInsensitive) != 0;
}

// Reads two days beyond both ends because a card window is tested by its instants, not by the
// overtime's own date, and may reach into a neighbouring day.
std::vector<OvertimeSpan> ReadOvertimeSpans(Connection& c, const QString& personsTable, const QDate& first,
                                              const QDate& last) {
    RequireTableName(personsTable);
    const platform::Recordset rs = c.query(
        QStringLiteral("select o.cPsn_Num, o.dJbDate, o.dDutyTime, o.bOverDate, o.dOffTime, o.bOverDate2, "
                       "o.dBeginTime, o.dEndTime from hr_tm_OverTimeResult o where o.iComputeType in (2, 3, 4, 5) "
                       "and o.dJbDate>=? and o.dJbDate<=? and o.cPsn_Num in (select cpsn_num from %1)")
            .arg(personsTable),
        {bindDate(first.addDays(-2)), bindDate(last.addDays(2))});
    std::vector<OvertimeSpan> out;
    out.reserve(rs.RecordCount());
    for (const QVariantList& r : rs.rows()) {
        const shifts::PeriodInstants w = OvertimeCardWindow(r, 2, platform::dateFromDb(r[1]));
        // A window that ends before it begins is dropped; one that begins and ends at the same
        // instant stays, since meets() includes the bounds.
        if (w.windowBegin <= w.windowEnd)
            out.push_back({r[0].toString(), w.windowBegin, w.windowEnd, platform::dateFromDb(r[1])});
    }
    return out;
}

// If two classes share a trimmed name, the one visited later replaces the earlier, as the hash
// keeps one value per key.
QHash<QString, ShiftClass> ShiftsByName(const ShiftMap& shifts) {
    QHash<QString, ShiftClass> out;
    for (const ShiftClass& s : shifts)
        out.insert(s.name.trimmed(), s);
    return out;
}

namespace {
// A shift's swipe window from t1 to t2 meets the overtime's card window, bounds included.
bool meets(const OvertimeSpan& o, shifts::WallTime t1, shifts::WallTime t2) {
    // The first two tests find an overtime that begins or ends within the shift, the third one
    // that encloses it. For a shift window 8:00 to 17:00, overtime 17:00 to 20:00 meets at the
    // shared bound, 18:00 to 20:00 does not, and 6:00 to 20:00 is caught by the third test alone.
    return (o.begin >= t1 && o.begin <= t2) || (o.end >= t1 && o.end <= t2) || (t1 >= o.begin && t1 <= o.end);
}
} // namespace

// Tests the cells whether or not they were changed. The result points into overtime, so the caller
// must keep that vector alive and unmodified while using it.
const OvertimeSpan* FirstOvertimeConflict(const EditedRow& row, const QDate& first,
                                          const QHash<QString, ShiftClass>& byName,
                                          const std::vector<OvertimeSpan>& overtime) {
    const QString code = row.code;
    for (int i = 0; i < row.cells.size(); ++i) {
        if (row.cells[i].trimmed().isEmpty())
            continue;
        const ShiftClass* shift = findByName(byName, row.cells[i]);
        // A name without class is passed over here, where writeChanges throws for it if the cell
        // is to be written.
        if (!shift)
            continue;
        const shifts::SwipeWindow w = ScheduleWindow(*shift);
        if (!w.isValid())
            continue;
        const QDate date = first.addDays(i);
        const shifts::WallTime t1 = w.beginOn(date), t2 = w.endOn(date);
        for (const OvertimeSpan& o : overtime)
            if (o.person == code && meets(o, t1, t2))
                return &o;
    }
    return nullptr;
}

// Works from stored rows, so shifts are found by code in the class map, where the cell test goes
// by name. The spans are loaded once and grouped by person before the days are read.
QStringList OvertimeUnderShifts(Connection& c, const QString& personsTable, const QDate& from,
                                const QDate& to) {
    RequireTableName(personsTable);
    const std::vector<OvertimeSpan> overtime = ReadOvertimeSpans(c, personsTable, from, to);
    if (overtime.empty())
        return {};
    // Holds pointers into overtime, which must not grow or move after this point.
    QHash<QString, std::vector<const OvertimeSpan*>> byPerson;
    for (const OvertimeSpan& o : overtime)
        byPerson[o.person].push_back(&o);
    const ShiftMap classes = shifts::LoadShiftClasses(c);
    QStringList out;
    const platform::Recordset rs = c.query(
        QStringLiteral("select cPsn_Num, dDutyDate, cDutyCode from hr_tm_DayResult where dDutyDate>=? and "
                       "dDutyDate<=? and cPsn_Num in (select cpsn_num from %1) order by cPsn_Num, dDutyDate")
            .arg(personsTable),
        {bindDate(from), bindDate(to)});
    for (const QVariantList& r : rs.rows()) {
        const QString person = r[0].toString();
        const auto mine = byPerson.constFind(person);
        // One hit lists a person; later days of that person are skipped, which keeps the codes
        // unique.
        if (mine == byPerson.constEnd() || out.contains(person))
            continue;
        const auto shift = classes.constFind(r[2].toString().trimmed());
        if (shift == classes.constEnd())
            continue;
        const shifts::SwipeWindow w = ScheduleWindow(*shift);
        if (!w.isValid())
            continue;
        const QDate date = platform::dateFromDb(r[1]);
        const shifts::WallTime t1 = w.beginOn(date), t2 = w.endOn(date);
        for (const OvertimeSpan* o : *mine)
            if (meets(*o, t1, t2)) {
                out << person;
                break;
            }
    }
    return out;
}

bool IsRowOvertimeFree(const EditedRow& row, const QDate& first, const QHash<QString, ShiftClass>& byName,
                       const std::vector<OvertimeSpan>& overtime) {
    return FirstOvertimeConflict(row, first, byName, overtime) == nullptr;
}

// Groups the spans by person first, so a row is tested against its own person's overtime alone.
// Persons the caller means to leave out are still listed; SaveEditedCells sorts out which of them
// the clerk already knows.
QStringList OvertimeConflicts(const std::vector<EditedRow>& rows, const QDate& first,
                              const QHash<QString, ShiftClass>& byName, const std::vector<OvertimeSpan>& overtime) {
    QHash<QString, std::vector<OvertimeSpan>> byPerson;
    for (const OvertimeSpan& o : overtime)
        byPerson[o.person].push_back(o);
    QStringList out;
    for (const EditedRow& r : rows) {
        const auto mine = byPerson.constFind(r.code);
        if (r.inService && mine != byPerson.constEnd() && !IsRowOvertimeFree(r, first, byName, *mine))
            out << r.code;
    }
    return out;
}

EditSave SaveEditedCells(Connection& c, const QString& shownTable, const QDate& first,
                         const std::vector<EditedRow>& rows, const QHash<QString, QStringList>& stored,
                         const QSet<QString>& leaveOut, bool check,
                         const std::function<void(Connection&)>& beforeCommit) {
    // The outcome starts as Failed, so an exception cannot leave it looking like a success.
    EditSave out;
    try {
        RequireTableName(shownTable);
        platform::TransactionGuard tx(c);
        if (!tx.active())
            throw DbError(QStringLiteral("cannot begin a transaction"));
        // Taken before the sealed date and the overtime are read. Read earlier, either could
        // change between the test and the write.
        LockScheduleWriters(c);
        // The period may have been sealed since editing began.
        if (first <= SealedEnd(c)) {
            out.outcome = EditSave::Sealed;
            return out;
        }
        int days = 0;
        for (const EditedRow& r : rows)
            days = std::max(days, static_cast<int>(r.cells.size()));
        // With no cells at all, days is 0 and the range shrinks to the first date rather than
        // ending the day before it.
        const QDate last = first.addDays(std::max(0, days - 1));
        const bool anyShift = HasAnyShift(rows);
        // Overtime windows as they stand under the lock their writers take: one saved while the
        // clerk was asked counts too.
        if (anyShift)
            out.overtimeConflicts = OvertimeConflicts(rows, first, ShiftsByName(shifts::LoadShiftClasses(c)),
                                                      ReadOvertimeSpans(c, shownTable, first, last));
        // Persons with overtime conflicts join those the caller left out, so writeChanges writes
        // neither group.
        QSet<QString> skipped = leaveOut;
        for (const QString& code : std::as_const(out.overtimeConflicts))
            skipped.insert(code);
        // The writing comes before the overlap check, which gets the table and the dates but not
        // the edited rows, and so can judge the new shifts only once they are stored.
        writeChanges(c, shownTable, first, rows, stored, skipped, out);
        // A blank matrix has no shift to check for overlap. It still falls through to the commit
        // below, so cleared days are deleted; the second pass reports the same case as Saved.
        if (check && !anyShift) {
            out.outcome = EditSave::AllBlank;
        } else if (anyShift) {
            QStringList found;
            const bool free = CheckShiftOverlap(c, shownTable, first, last, &found);
            // False without a single person named is a check that did not work, not a conflict,
            // and must not be shown as one.
            if (!free && found.isEmpty())
                throw DbError(QStringLiteral("the shift overlap check failed"));
            // After the partial-save question only a conflict the clerk has not heard of stops it.
            bool unheard = check && (!found.isEmpty() || !out.overtimeConflicts.isEmpty());
            // Take leaveOut holding A on the second pass: if the checks find A, the save goes on;
            // if they find A and B, B is new to the clerk and the save is rolled back. On the
            // first pass one conflict is enough.
            for (const QString& code : found + out.overtimeConflicts)
                unheard = unheard || !leaveOut.contains(code);
            if (unheard) {
                // Set on this path alone, while overtimeConflicts is filled even when the save
                // succeeds. The insert and delete counts may be above 0 here although the rollback
                // undoes those rows.
                out.shiftConflicts = found;
                out.outcome = EditSave::Conflicts;
                return out; // the guard rolls back
            }
            out.outcome = EditSave::Saved;
        } else {
            out.outcome = EditSave::Saved;
        }
        // Runs after the days are written and before the commit, so the amounts and the schedule
        // are kept or undone together.
        procedures::refreshScheduledAmounts(c, shownTable, first, last);
        if (beforeCommit)
            beforeCommit(c);
        // A failed commit is raised as an error so that it takes the Failed path instead of
        // returning the outcome set above.
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
    } catch (const SavedMeanwhile&) {
        // The guard was destroyed while the exception left the block, so the transaction has ended
        // before this handler runs.
        out.outcome = EditSave::SavedMeanwhile;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: schedule not saved:" << e.message();
        // Another clerk's row of the same person and day, committed while this save waited for it.
        out.outcome = platform::isUniqueViolation(platform::lastStatementErrorCode())
                          ? EditSave::SavedMeanwhile
                          : EditSave::Failed;
        out.busy = platform::isBusyCode(e.code());
    }
    return out;
}

QString SavedMeanwhileText() {
    return QStringLiteral("部分或全部人员的排班已经被其他用户保存，请点击“显示”刷新后再排班！");
}

QString PartialSaveQuestion(Connection& c, const QStringList& shiftConflicts, const QStringList& overtimeConflicts) {
    // Names joined by "，", the person read last first.
    auto names = [&c](const QStringList& codes) {
        QVariantList params;
        for (const QString& code : codes)
            params << code;
        QHash<QString, QString> byCode;
        for (const platform::Recordset rs = c.query(QStringLiteral("select cPsn_Num, cPsn_Name from hr_hi_person where "
                                                                   "cPsn_Num in (%1)")
                                                        .arg(Placeholders(codes.size())),
                                                    params);
             const QVariantList& r : rs.rows())
            byCode.insert(r[0].toString(), r[1].toString().trimmed());
        QStringList out;
        // Walks the codes rather than the query result, whose order is not fixed, and prepends:
        // codes A, B, C read as C，B，A. A code without a person row is left out of the text.
        for (const QString& code : codes)
            if (byCode.contains(code))
                out.prepend(byCode.value(code));
        return out.join(QStringLiteral("，"));
    };
    QString q = QStringLiteral("部分人员排班的班次时间有冲突，是否保存没有班次冲突的人员的排班？");
    // The empty lists are skipped here, so names() builds its query with at least one code.
    if (!shiftConflicts.isEmpty())
        q += QStringLiteral("\r\n\r\n**班次冲突人员：") + names(shiftConflicts);
    if (!overtimeConflicts.isEmpty())
        q += QStringLiteral("\r\n\r\n**加班冲突人员：") + names(overtimeConflicts);
    return q;
}

} // namespace korva::scheduling
