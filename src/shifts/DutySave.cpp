/*
 * Checks a shift class with its one to three periods and writes both in one transaction. SaveDuty
 * leads: it reads the absence unit, checks the boxes, the order and the overlap of the periods,
 * and turns each accepted period into a grid row. Those rows feed the later checks and the record
 * for the settings engine. writeDuty then tests uniqueness or use under the codes lock, saves the
 * class and its periods, and derives the union swipe window from the stored periods before it
 * commits. Checks return a DutyRefusal with message, control and period, and SaveDuty shows it.
 */
#include "shifts/DutySave.h"
#include "calendar/SettingsRecord.h"
#include "calendar/tbmTransCommonFunction.h"
#include "host/ClerkWrite.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/WriterLock.h"
#include "shifts/ShiftStore.h"
#include <QDebug>
#include <algorithm>
#include <cmath>

using korva::calendar::SettingsRecord;
using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::TransactionGuard;

namespace korva::shifts {

namespace {

// The values are the numbers in the resource keys, so they cannot be renumbered freely. Some gaps
// are reached by arithmetic in CheckPeriodInput: MsgOneSwipeEmpty is 3, its message for a value
// above the bound is 4 and the one for a value below the minimum is 5.
enum Message {
    MsgSecondBeforeFirst = 1,
    MsgThirdBeforeSecond = 2,
    MsgOneSwipeEmpty = 3,
    MsgNoSwipeEmpty = 6,
    MsgMaxLateEmpty = 9,
    MsgLateTimeEmpty = 11,
    MsgMaxQuitEmpty = 14,
    MsgQuitTimeEmpty = 16,
    MsgDay = 19,
    MsgHour = 20,
    MsgBang = 21,
    MsgCodeEmpty = 22,
    MsgCodeLength = 23,
    MsgNameEmpty = 24,
    MsgHoursEmpty = 25,
    MsgHoursNotPositive = 26,
    MsgHoursAbove24 = 27,
    MsgNoOvertimeType = 28,
    MsgStartOutside = 29,
    MsgStartOutsideWrap = 30,
    MsgEndOutside = 31,
    MsgEndOutsideWrap = 32,
    MsgEndNotAfterStart = 33,
    MsgCodeTaken = 34,
    MsgNameTaken = 35,
    MsgSaveFailed = 36,
    MsgPeriodsFailed = 37,
    MsgModifyFailed = 38,
    MsgSaveError = 39,
    MsgOnNotBeforeOff = 40,
    MsgOverlap = 41,
    MsgWindowOverADay = 43,
};

// Pads the number to three digits, so 3 ends the key with 003 and 43 with 043.
QString key(int n) {
    return QStringLiteral("ZN.HR.TM.KORVA.ShiftClassRules.%1").arg(n, 3, 10, QLatin1Char('0'));
}

QString text(int n) {
    return host::GetResString(key(n));
}

// The defaults stand for a refusal that belongs to no control and no period; periods are numbered
// from 1.
DutyRefusal refusal(int n, DutyControl focus = DutyControl::None, int period = 0) {
    return {text(n), focus, period};
}

// A box that holds no number: the checks fail as a whole.
struct NotANumber {};

double numberOf(const QString& box) {
    bool ok = false;
    const double v = box.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw NotANumber{};
    return v;
}

// An unset time counts as 00:00 wherever times are compared, turned into text or stored, so these
// steps agree with each other.
QTime orMidnight(const QTime& t) {
    return t.isValid() ? t : QTime(0, 0);
}

// The on or off instant of a frame: list index days after a base day.
qint64 frameSeconds(const QTime& t, int listIndex) {
    // List index 1 means the duty day itself, so these instants lie a day later than the offsets
    // used in the grid. That is harmless as long as just differences are taken, as the callers do.
    return DayTime{orMidnight(t), listIndex}.seconds();
}

AbsenceUnit readAbsenceUnit(Connection& c) {
    const platform::Recordset rs = c.query(
        QStringLiteral("select bUseMinValue, nMinValue, iUnit from hr_tm_timeunit where iCode=5"));
    // Without a row the unit keeps the defaults of AbsenceUnit.
    AbsenceUnit u;
    if (!rs.isEmpty()) {
        u.useMinimum = rs.at(0, 0).toInt() != 0;
        u.minimum = rs.at(0, 1).toDouble();
        u.unit = rs.at(0, 2).toInt();
    }
    return u;
}

// Files the input under the control names the settings engine is given. ChkDay is not typed by the
// user but derived from the grid, so the grid must be complete when this is called.
SettingsRecord recordOf(const DutyInput& d, const std::vector<PeriodRow>& grid) {
    SettingsRecord r;
    r.setText(QStringLiteral("EdtCode"), d.code.trimmed())
        .setText(QStringLiteral("EdtName"), d.name.trimmed())
        .setTreeKey(QStringLiteral("TvwClass"), d.categoryKey)
        .setText(QStringLiteral("EdtTime"), d.manHours.trimmed())
        .setCheck(QStringLiteral("ChkDay"), CrossDay(grid) ? 1 : 0)
        .setCheck(QStringLiteral("ChkDelay"), d.delay ? 1 : 0)
        .setCombo(QStringLiteral("CmbType"), d.overtimeType.trimmed())
        .setTime(QStringLiteral("DTPStart"), orMidnight(d.overtimeStart))
        .setCheck(QStringLiteral("ChkReCount"), d.reCount ? 1 : 0)
        .setTime(QStringLiteral("DTPEnd"), orMidnight(d.overtimeEnd))
        .setRows(QStringLiteral("SGrdTimePeriod"), grid);
    return r;
}

void show(const DutyRefusal& r, DutyRefusal* out) {
    host::ShowInfo(r.message);
    if (out)
        *out = r;
}

} // namespace

// Goes through the boxes in table order and returns the first refusal. A box that holds no number
// ends the check with the general save error, without a focus.
std::optional<DutyRefusal> CheckPeriodInput(const PeriodInput& p, int i, const AbsenceUnit& unit) {
    struct Box {
        const QString* value;
        int emptyMessage; // then + 1 above the bound, + 2 below the minimum
        DutyControl control;
        bool minutes;
    };
    // The order of the rows decides which refusal is shown when several boxes are wrong. The last
    // column separates the two limits in minutes from the values measured against 24 and the
    // configured minimum.
    const Box boxes[] = {
        {&p.oneSwipe, MsgOneSwipeEmpty, DutyControl::EdtOneCard, false},
        {&p.noSwipe, MsgNoSwipeEmpty, DutyControl::EdtZeroCard, false},
        {&p.maxLate, MsgMaxLateEmpty, DutyControl::EdtMaxLate, true},
        {&p.lateTime, MsgLateTimeEmpty, DutyControl::EdtLateTime, false},
        {&p.maxQuit, MsgMaxQuitEmpty, DutyControl::EdtMaxQuit, true},
        {&p.quitTime, MsgQuitTimeEmpty, DutyControl::EdtQuitTime, false},
    };
    try {
        for (const Box& b : boxes) {
            if (b.value->trimmed().isEmpty())
                return refusal(b.emptyMessage, b.control, i);
            const double v = numberOf(*b.value);
            if (b.minutes) {
                // Minutes must be whole: 7.5 is treated like text that is no number. 1440, a full
                // day, is still accepted and 1441 is refused.
                if (v != std::floor(v))
                    throw NotANumber{};
                if (v > 1440)
                    return refusal(b.emptyMessage + 1, b.control, i);
                continue;
            }
            if (v > 24)
                return refusal(b.emptyMessage + 1, b.control, i);
            // Zero is exempt from the minimum. With a minimum of 0.5, an entry of 0.25 is refused
            // and the message quotes 0.5000, while 0 passes.
            if (unit.useMinimum && v != 0 && v < unit.minimum)
                return DutyRefusal{text(b.emptyMessage + 2) + QString::number(unit.minimum, 'f', 4) +
                                       text(unit.unit == 1 ? MsgDay : MsgHour) + text(MsgBang),
                                   b.control, i};
        }
    } catch (const NotANumber&) {
        return refusal(MsgSaveError);
    }
    return std::nullopt;
}

std::optional<DutyRefusal> CheckPeriodOrder(const PeriodInput& previous, const PeriodInput& p, int i) {
    // Compares the on instants with their days included, so 22:00 at index 1 followed by 02:00 at
    // index 2 is 14400 seconds later and passes. Equal instants are refused. Where the previous
    // period ends is left to CheckPeriodOverlap.
    if (frameSeconds(p.onTime, p.onIndex) - frameSeconds(previous.onTime, previous.onIndex) >= 1)
        return std::nullopt;
    return refusal(i == 2 ? MsgSecondBeforeFirst : MsgThirdBeforeSecond);
}

// Tests one period on its own and then against the rows in grid, which SaveDuty fills with the
// periods already accepted. It returns the first problem found.
std::optional<DutyRefusal> CheckPeriodOverlap(const PeriodInput& p, int i, const std::vector<PeriodRow>& grid) {
    // A period of zero length is refused as well as one that ends before it begins.
    if (frameSeconds(p.offTime, p.offIndex) - frameSeconds(p.onTime, p.onIndex) <= 0)
        return refusal(MsgOnNotBeforeOff, DutyControl::CmbStart, i);
    // The period goes through its row form first, so its times are computed from the same texts as
    // those of the rows it is compared with. Cells 1 and 2 are the on and off times, 5 and 6 the
    // swipe begin and end.
    const PeriodRow mine = PeriodToRow(p, i);
    const auto own = GetPeriodTimes(mine[1], p.onIndex - 1, mine[2], p.offIndex - 1, mine[5], mine[6]);
    if (!own)
        return DutyRefusal{host::GetResString(QStringLiteral("ZN.HR.TM.KORVA.ShiftClassRules.042"))};
    // A swipe begin later in the day than the on time opens the window the day before; past a
    // whole day the window would take swipes of the neighbouring duty dates.
    if (own->windowEnd - own->windowBegin > kSecondsPerDay) {
        // The period number is spelled out for the message; the clamp keeps the index inside the
        // array for any i.
        static const char* const numbers[] = {"一", "二", "三"};
        return DutyRefusal{host::FormatResString(key(MsgWindowOverADay), 3,
                                                 QString::fromUtf8(numbers[std::clamp(i, 1, 3) - 1]), mine[5], mine[6]),
                           DutyControl::DTPStartCard, i};
    }
    // With no off time in the grid there is nothing to compare, which is the case for the first
    // period, when the grid is still empty.
    const bool anyOff = std::any_of(grid.begin(), grid.end(),
                                    [](const PeriodRow& r) { return !SettingsRecord::cell(r, 2).isEmpty(); });
    if (!anyOff)
        return std::nullopt;
    for (const PeriodRow& r : grid) {
        // A row without an on time holds no period and is passed over.
        if (SettingsRecord::cell(r, 1).isEmpty())
            continue;
        const auto other = GetPeriodTimes(SettingsRecord::cell(r, 1), GetDayOffset(SettingsRecord::cell(r, 3)),
                                          SettingsRecord::cell(r, 2), GetDayOffset(SettingsRecord::cell(r, 4)),
                                          SettingsRecord::cell(r, 5), SettingsRecord::cell(r, 6));
        if (!other)
            return DutyRefusal{host::GetResString(QStringLiteral("ZN.HR.TM.KORVA.ShiftClassRules.042"))};
        // The first conflict ends the search; the message does not name the other period.
        if (PeriodsConflict(*own, *other))
            return refusal(MsgOverlap);
    }
    return std::nullopt;
}

// The position of each cell is a contract: CheckPeriodOverlap, CrossDay and CheckDutyInput read
// cells by number, and the rows go into the record as they are. Reordering them would make those
// readers take the wrong values. The list indexes become day offsets by subtracting 1.
PeriodRow PeriodToRow(const PeriodInput& p, int i) {
    return {QString::number(i),
            TimeText(orMidnight(p.onTime)),
            TimeText(orMidnight(p.offTime)),
            DayOffsetText(p.onIndex - 1),
            DayOffsetText(p.offIndex - 1),
            TimeText(orMidnight(p.swipeBegin)),
            TimeText(orMidnight(p.swipeEnd)),
            p.noSwipe.trimmed(),
            p.oneSwipe.trimmed(),
            p.maxLate.trimmed(),
            p.lateTime.trimmed(),
            p.maxQuit.trimmed(),
            p.quitTime.trimmed(),
            QString()};
}

// True when a period starts or ends on a day other than the duty day. The day cells are compared
// as text, so they must have been written by DayOffsetText, as PeriodToRow does.
bool CrossDay(const std::vector<PeriodRow>& grid) {
    const QString sameDay = DayOffsetText(0);
    return std::any_of(grid.begin(), grid.end(), [&](const PeriodRow& r) {
        return SettingsRecord::cell(r, 3) != sameDay || SettingsRecord::cell(r, 4) != sameDay;
    });
}

// Checks the head of the shift class and, when delay is set, its overtime window. It needs the
// finished grid, because the overtime is measured against the last period.
std::optional<DutyRefusal> CheckDutyInput(const DutyInput& d, const std::vector<PeriodRow>& grid) {
    const QString code = d.code.trimmed();
    if (code.isEmpty())
        return refusal(MsgCodeEmpty, DutyControl::EdtCode);
    if (code.size() != 2)
        return refusal(MsgCodeLength, DutyControl::EdtCode);
    if (d.name.trimmed().isEmpty())
        return refusal(MsgNameEmpty, DutyControl::EdtName);
    if (d.manHours.trimmed().isEmpty())
        return refusal(MsgHoursEmpty, DutyControl::EdtTime);
    double hours = 0;
    try {
        hours = numberOf(d.manHours);
    } catch (const NotANumber&) {
        return refusal(MsgSaveError);
    }
    // Hours must lie above 0 and may reach 24 exactly.
    if (!(hours > 0))
        return refusal(MsgHoursNotPositive, DutyControl::EdtTime);
    if (hours > 24)
        return refusal(MsgHoursAbove24, DutyControl::EdtTime);
    // Without delay the overtime type and times are not checked at all.
    if (!d.delay)
        return std::nullopt;
    if (d.overtimeType.trimmed().isEmpty())
        return refusal(MsgNoOvertimeType, DutyControl::CmbType);
    // Guards the access to the last row below.
    if (grid.empty())
        return refusal(MsgSaveError);
    // The off time and the swipe end of the last row are what the overtime window is tested
    // against, so the rows must be in period order.
    const PeriodRow& last = grid.back();
    const OvertimeCheck r =
        CheckOvertimeWindow(ParseTimeText(SettingsRecord::cell(last, 2)), ParseTimeText(SettingsRecord::cell(last, 6)),
                            orMidnight(d.overtimeStart), orMidnight(d.overtimeEnd));
    switch (r.verdict) {
    case OvertimeVerdict::StartOutside:
        // wraps selects a differently worded message for the same fault; the control that gets the
        // focus stays the same.
        return refusal(r.wraps ? MsgStartOutsideWrap : MsgStartOutside, DutyControl::DTPStart);
    case OvertimeVerdict::EndOutside:
        return refusal(r.wraps ? MsgEndOutsideWrap : MsgEndOutside, DutyControl::DTPEnd);
    case OvertimeVerdict::EndNotAfterStart:
        return refusal(MsgEndNotAfterStart, DutyControl::DTPEnd);
    case OvertimeVerdict::Accepted:
        break;
    }
    return std::nullopt;
}

// Recomputes the stored union window of one shift class from its periods, in a transaction of its
// own. Returns false when there is no connection or a step fails, and then nothing has been
// committed.
bool UpdateDutySwipeWindow(const QString& code) {
    Connection* c = host::openSessionConnection();
    if (!c)
        return false;
    try {
        TransactionGuard guard(*c);
        // Thrown instead of returned, so that a failed begin, a missing row and a failed commit
        // all reach the same log line and message.
        if (!guard.active())
            throw DbError(QStringLiteral("cannot begin a transaction"));
        const SwipeWindow w = UnionWindow(LoadShiftPeriods(*c, code));
        // No row updated: the shift class is gone, so the save did not happen.
        if (!WriteSwipeWindow(*c, code, w))
            throw DbError(QStringLiteral("no shift class %1 to update").arg(code));
        if (!guard.commit())
            throw DbError(QStringLiteral("commit failed"));
        return true;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: union window of" << code << "not written:" << e.message();
    }
    // Stands after the try block, so the guard has already gone out of scope and the transaction
    // is not held open while the user reads the box.
    host::ShowInfo(text(MsgSaveFailed));
    return false;
}

namespace {

// What uses the shift, as the start of the refusal; "" when nothing does. Throws DbError when a
// test could not be read.
QString shiftUse(const QString& code) {
    // The first use found is the one reported: day results, then rules, then class teams. Each
    // text ends in a comma because the caller appends what is therefore not allowed.
    if (!calendar::IsValueAbsent(code, QStringLiteral("cDutyCode"), QStringLiteral("hr_tm_DayResult")))
        return QStringLiteral("该班次已经被排班使用，");
    if (!calendar::IsValueAbsent(code, QStringLiteral("cDefaultDuty"), QStringLiteral("hr_tm_Rule")))
        return QStringLiteral("该班次已经被考勤规则使用，");
    // vDefaultBc lists several codes in one text, so a test for equality would miss a shift that
    // is one of several in a rotation.
    if (!calendar::IsValueAbsentLike(code, QStringLiteral("vDefaultBc"), QStringLiteral("hr_tm_DutyClass")))
        return QStringLiteral("该班次已经被班组作为轮换班次使用，");
    return {};
}

// True when the periods would be added, removed, or moved in their on, off or swipe times.
bool periodTimesChange(Connection& c, const QString& code, const std::vector<PeriodInput>& periods) {
    // Throws DbError: a read that failed is no change, the save tells it.
    const std::vector<ShiftPeriod> stored = LoadShiftPeriods(c, code);
    // A different number of periods is a change in itself, and the loop below relies on equal
    // sizes when it indexes both lists.
    if (stored.size() != periods.size())
        return true;
    auto same = [](const QTime& typed, const QTime& kept) {
        // Both sides are compared in their text form, with an unset time as 00:00, so a difference
        // that TimeText does not write is not a change.
        return TimeText(orMidnight(typed)) == TimeText(orMidnight(kept));
    };
    // Periods are compared by position. The allowances for late arrival, early leaving and missing
    // swipes are left out, so they can still be edited while the shift is in use.
    for (size_t i = 0; i < periods.size(); ++i) {
        const PeriodInput& p = periods[i];
        const ShiftPeriod& k = stored[i];
        if (!same(p.onTime, k.onTime) || !same(p.offTime, k.offTime) || !same(p.swipeBegin, k.swipeBegin) ||
            !same(p.swipeEnd, k.swipeEnd) || p.onIndex - 1 != k.onOffset || p.offIndex - 1 != k.offOffset)
            return true;
    }
    return false;
}

// The uniqueness checks and the writes in one transaction, rolled back before any refusal
// is shown: a failure anywhere leaves nothing behind. The settings engine shows its own
// message for a failed statement; the step's message follows it.
std::optional<DutyRefusal> writeDuty(Connection& c, const DutyInput& d, const SettingsRecord& record) {
    // From here on every return before the commit leaves the transaction uncommitted, and the
    // refusal is handed back to SaveDuty to be shown.
    const QString code = d.code.trimmed();
    const QString name = d.name.trimmed();
    const host::BoxesAfterWrite boxes; // the engine's and this step's messages, after the rollback
    TransactionGuard guard(c);
    if (!guard.active())
        return refusal(MsgSaveFailed);
    // Codes and names are tested free under the lock every writer of them takes.
    platform::lockForWriter(c, QLatin1String(platform::kCodesLock));
    if (d.editMode == DutyAdd) {
        const bool nameFree =
            calendar::IsValueAbsent(name, QStringLiteral("vDutyName"), QStringLiteral("hr_tm_DutyBasic"));
        const bool codeFree =
            calendar::IsValueAbsent(code, QStringLiteral("cDutyCode"), QStringLiteral("hr_tm_DutyBasic"));
        // Both tests have run by now; if both values are taken, the code is reported first.
        if (!codeFree)
            return refusal(MsgCodeTaken, DutyControl::EdtCode);
        if (!nameFree)
            return refusal(MsgNameTaken, DutyControl::EdtName);
        if (!calendar::SaveArchive(QStringLiteral("hr_tm_DutyBasic"), calendar::ModeAdd, record, d.timeType))
            return refusal(MsgSaveFailed);
        // The shift class has been written at this point but not committed, so a failure of the
        // periods takes it back too. The user gets two messages, the general one queued here and
        // then the returned one.
        if (!calendar::SaveArchive(QStringLiteral("hr_tm_DutyPeriod"), calendar::ModeAdd, record, d.timeType)) {
            host::ShowInfo(text(MsgSaveFailed));
            return refusal(MsgPeriodsFailed);
        }
    } else if (d.editMode == DutyModify) {
        // Checked again here: the shift may have been put to use since the edit began.
        if (const QString use = shiftUse(code); !use.isEmpty() && periodTimesChange(c, code, d.periods))
            return DutyRefusal{use + QStringLiteral("不能增加、删除班次时段，不能修改班次时段的起止刷卡时间、上下班时间")};
        // The row with this code is excluded, so a shift class can keep its own name.
        if (!calendar::IsValueUniqueExcept(name, QStringLiteral("vdutyName"), QStringLiteral("hr_tm_DutyBasic"), code,
                                           QStringLiteral("cDutyCode")))
            return refusal(MsgNameTaken, DutyControl::EdtName);
        // The second save is not tried when the first has failed, and both failures give the same
        // message.
        if (!calendar::SaveArchive(QStringLiteral("hr_tm_DutyPeriod"), calendar::ModeModify, record) ||
            !calendar::SaveArchive(QStringLiteral("hr_tm_DutyBasic"), calendar::ModeModify, record))
            return refusal(MsgModifyFailed);
    } else {
        return refusal(MsgSaveError);
    }
    // The union window from the periods just written, in the same transaction; no row
    // updated means the shift class is not there, which is a failure, not a save.
    try {
        // The periods are read back over the same connection, so the window is built from what
        // this transaction has just written, not from the typed input.
        if (!WriteSwipeWindow(c, code, UnionWindow(LoadShiftPeriods(c, code))))
            throw DbError(QStringLiteral("no shift class %1 to update").arg(code));
        if (!guard.commit())
            throw DbError(QStringLiteral("commit failed"));
    } catch (const DbError& e) {
        // Handles errors from the window and the commit. A DbError thrown earlier, for instance by
        // the lock or a uniqueness test, passes through to the handler in SaveDuty.
        qWarning().noquote() << "korva: shift class" << code << "not saved:" << e.message();
        return refusal(MsgSaveFailed);
    }
    return std::nullopt;
}

} // namespace

// Runs the checks from the cheapest to the write and stops at the first refusal, which is shown
// and copied to refusalOut. Returns true only after the commit.
bool SaveDuty(const DutyInput& d, std::vector<PeriodRow>* gridOut, DutyRefusal* refusalOut) {
    std::vector<PeriodRow> grid;
    // Hands out the grid as far as it has been built, even on refusal: if period 2 overlaps period
    // 1, gridOut holds the row of period 1 alone.
    auto refuse = [&](const DutyRefusal& r) {
        if (gridOut)
            *gridOut = grid;
        show(r, refusalOut);
        return false;
    };
    Connection* c = host::openSessionConnection();
    // One to three periods are accepted; the loops and the order messages below are written for
    // that range.
    if (!c || d.periods.empty() || d.periods.size() > 3)
        return refuse(refusal(MsgSaveError));
    AbsenceUnit unit;
    try {
        const platform::WaitCursor waiting; // the read may wait for another user's write
        unit = readAbsenceUnit(*c);
    } catch (const DbError& e) {
        return refuse(DutyRefusal{host::clerkFailureText(e, text(MsgSaveError))});
    }
    const int n = static_cast<int>(d.periods.size());
    // The boxes of all periods are checked before their order, and the order before any overlap,
    // so the time checks work on periods whose boxes have been accepted.
    for (int i = 1; i <= n; ++i)
        if (auto r = CheckPeriodInput(d.periods[i - 1], i, unit))
            return refuse(*r);
    // Starts at 2 because the first period has no predecessor; i counts from 1, so i - 2 is the
    // previous element.
    for (int i = 2; i <= n; ++i)
        if (auto r = CheckPeriodOrder(d.periods[i - 2], d.periods[i - 1], i))
            return refuse(*r);
    // The row is added after its own check, so a period is never compared with itself and each
    // pair is tested once: 2 against 1, then 3 against 1 and 2.
    for (int i = 1; i <= n; ++i) {
        if (auto r = CheckPeriodOverlap(d.periods[i - 1], i, grid))
            return refuse(*r);
        grid.push_back(PeriodToRow(d.periods[i - 1], i));
    }
    if (gridOut)
        *gridOut = grid;
    if (auto r = CheckDutyInput(d, grid))
        return refuse(*r);

    // The transaction's own begin meets another user's write too: told, never thrown at the screen.
    try {
        // Kept outside the inner block so the refusal outlives the guards there and is shown after
        // they have ended.
        std::optional<DutyRefusal> r;
        {
            const host::BoxesAfterWrite boxes; // shown once the wait cursor is gone
            // Declared after boxes and therefore destroyed before it, which ends the waiting
            // before the held messages open.
            const host::ClerkWait waiting(nullptr);
            r = writeDuty(*c, d, recordOf(d, grid));
        }
        if (r)
            return refuse(*r);
    } catch (const DbError& e) {
        // Reached when the begin, the lock or a read inside writeDuty throws; the guard has then
        // already been unwound.
        qWarning().noquote() << "korva: shift class not saved:" << e.message();
        return refuse(DutyRefusal{host::clerkFailureText(e, text(MsgSaveFailed))});
    }
    return true;
}

} // namespace korva::shifts
