/*
 * Checks, stores and deletes class teams, and deletes shift classes. A save first runs checks on
 * the typed values, then resolves the chosen shift and segment names to stored rows and tests the
 * rotation and the segments on those. Then it opens a transaction, takes the codes lock, tests
 * uniqueness and hands a SettingsRecord to the settings engine. The deletes follow the same
 * pattern with a usage check in place of the uniqueness tests. A save shows its message through
 * refuse, while a delete returns its message as text, empty on success.
 */
#include "shifts/ClassTeams.h"
#include "calendar/SettingsRecord.h"
#include "calendar/tbmTransCommonFunction.h"
#include "host/ClerkWrite.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/WriterLock.h"
#include "shifts/ShiftStore.h"
#include <QHash>
#include <cmath>

using korva::calendar::SettingsRecord;
using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::TransactionGuard;

namespace korva::shifts {

namespace {

const QString kTeamTable = QStringLiteral("hr_tm_DutyClass");
const QString kShiftTable = QStringLiteral("hr_tm_DutyBasic");

namespace msg {
const QString CodeEmpty = QStringLiteral("班组编码没有输入！");
const QString CodeLength = QStringLiteral("班组编码必须为两位！");
const QString NameEmpty = QStringLiteral("班组名称没有输入！");
const QString CycleEmpty = QStringLiteral("轮换周期必须输入！");
const QString CycleNotPositive = QStringLiteral("轮换周期必须大于0！");
const QString NoShift = QStringLiteral("没有选择默认班次！");
const QString NotContinuous = QStringLiteral("选择的默认班次时间有冲突，将不能连续排班！");
const QString OnlyRest = QStringLiteral("班组的默认班次不能只有排休！");
const QString TooManySegments = QStringLiteral("一个班组最多只能有10个扣除时间，请重新选择！");
const QString SegmentConflict = QStringLiteral("扣除时间有冲突，请重新选择！");
const QString CodeTaken = QStringLiteral("班组的编码重复，请重新输入！");
const QString NameTaken = QStringLiteral("班组的名称重复，请重新输入！");
const QString SaveFailed = QStringLiteral("保存没有成功，请重试！");
const QString SaveError = QStringLiteral("保存按钮的响应过程中发生错误，请重试！");
const QString TeamGone = QStringLiteral("该班组已经被删除！");
const QString TeamInUse = QStringLiteral("将要删除的班组已被使用，不能进行删除操作！");
const QString ShiftInUse = QStringLiteral("将要删除的班次已被使用，不能进行删除操作！");
const QString DeleteFailed = QStringLiteral("删除操作没有成功，请重试！");
const QString TeamDeleteError = QStringLiteral("删除过程中出现错误，请重试！");
} // namespace msg

// Minutes from a to b as minute boundaries crossed, so 08:00:59 to 08:01:00 is one minute.
qint64 minutesBetween(qint64 a, qint64 b) {
    // Rounds down to the minute on both sides of zero, since plain integer division would round
    // negative seconds towards zero. For example 59 gives 0, -30 gives -(89 / 60) = -1 and -61
    // gives -(120 / 60) = -2.
    auto minuteOf = [](qint64 s) { return s >= 0 ? s / 60 : -((-s + 59) / 60); };
    return minuteOf(b) - minuteOf(a);
}

bool isRest(const RotationEntry& e) {
    return e.code == kRestShift;
}

// On consecutive days: b's window starts at least a minute after a's ends.
bool follows(const RotationEntry& a, const RotationEntry& b, int daysLater) {
    // A window that could not be read counts as not following, so the rotation is refused instead
    // of being judged on missing times.
    if (!a.window.isValid() || !b.window.isValid())
        return false;
    const qint64 end = a.window.end.seconds();
    // Puts b's begin on a's time scale before comparing. If a ends at 17:30 (minute 1050) and b
    // begins at 08:00 one day later (minute 1920), the gap is 870 minutes and passes. An end at
    // 08:00:20 and a begin at 08:00:50 on the same day share a minute, give 0 and are refused.
    const qint64 start = daysLater * kSecondsPerDay + b.window.begin.seconds();
    return minutesBetween(end, start) > 0;
}

// Shows the message, copies it with its focus into out when the caller gave one, and passes the
// result through, so a check can refuse in a single return statement. Inside a BoxesAfterWrite
// scope the box waits until the transaction has been rolled back.
TeamSaveResult refuse(TeamRefusal* out, const QString& message, TeamFocus focus,
                      TeamSaveResult result = TeamSaveResult::Refused) {
    host::ShowInfo(message);
    if (out)
        *out = {message, focus};
    return result;
}

} // namespace

bool CheckContinuousScheduling(const std::vector<RotationEntry>& rotation, int cycle) {
    const int n = static_cast<int>(rotation.size());
    if (n == 0)
        return false;
    // With a single entry the modulo below would pair it with itself one day later; that case is
    // left to the length test further down.
    if (n >= 2) {
        for (int i = 0; i < n; ++i) {
            const RotationEntry& a = rotation[i];
            // The modulo closes the cycle: in a rotation of three, the last entry is compared with
            // the first.
            const RotationEntry& b = rotation[(i + 1) % n];
            if (isRest(a))
                continue;
            // Before a rest, the class is compared with the entry behind the rest, which begins 1
            // + cycle days later. With a cycle of 2 that is three days. In a rotation of one class
            // and rest, (i + 2) % 2 is i again, so the class is measured against its own next
            // turn.
            if (!isRest(b)) {
                if (!follows(a, b, 1))
                    return false;
            } else if (!follows(a, rotation[(i + 2) % n], 1 + cycle)) {
                return false;
            }
        }
    }
    // A shift class that repeats on consecutive days must leave a gap to itself.
    if (n == 1 || cycle > 1) {
        for (const RotationEntry& e : rotation) {
            if (isRest(e))
                continue;
            // A window of exactly 24 hours is refused too, because it would touch its own
            // repetition on the next day.
            if (!e.window.isValid() || e.window.lengthSeconds() >= kSecondsPerDay)
                return false;
        }
    }
    return true;
}

bool CheckNotOnlyRest(const QStringList& rotationCodes) {
    return !(rotationCodes.size() == 1 && rotationCodes.front().trimmed() == kRestShift);
}

// Takes two passes over the chosen segments: shared boundaries first, then overlap. Entries with
// the segment's own code are skipped in both, so the caller can pass the full list with the
// segment still in it.
bool CheckTimeUselessConflict(const SegmentSpan& segment, const std::vector<SegmentSpan>& chosen) {
    const QTime& b = segment.begin;
    const QTime& e = segment.end;
    for (const SegmentSpan& o : chosen) {
        if (o.code == segment.code)
            continue;
        // Catching equal boundaries here, identical segments included, lets the overlap pass use
        // strict comparisons. It also means that segments which merely touch, such as 12:00-13:00
        // and 13:00-14:00, conflict.
        if (o.begin == b || o.begin == e || o.end == b || o.end == e)
            return false;
    }
    for (const SegmentSpan& o : chosen) {
        if (o.code == segment.code)
            continue;
        // Both directions are needed, since a segment that encloses the other has neither of its
        // ends inside it. Take 10:00-14:00 against 11:00-12:00: inOther is false and inThis finds
        // the conflict. Across midnight, 01:00-03:00 against 22:00-02:00 conflicts because 01:00
        // lies before 02:00.
        const QTime& ob = o.begin;
        const QTime& oe = o.end;
        // Every time of day lies between 00:00:00 and 23:59:59, so across midnight only the
        // open sides remain to test.
        const bool inOther =
            ob < oe ? (ob < b && b < oe) || (ob < e && e < oe) : ob < b || ob < e || b < oe || e < oe;
        const bool inThis =
            b < e ? (b < ob && ob < e) || (b < oe && oe < e) : b < ob || b < oe || ob < e || oe < e;
        if (inOther || inThis)
            return false;
    }
    return true;
}

std::optional<TeamRefusal> CheckTeamInput(const QString& code, const QString& name, int selectedShifts,
                                          const QString& cycleText) {
    if (code.trimmed().isEmpty())
        return TeamRefusal{msg::CodeEmpty, TeamFocus::EdtCode};
    if (code.size() != 2)
        return TeamRefusal{msg::CodeLength, TeamFocus::EdtCode};
    if (name.trimmed().isEmpty())
        return TeamRefusal{msg::NameEmpty, TeamFocus::EdtName};
    // The cycle matters from two shift classes on. With none or one the text is not looked at, and
    // an empty selection passes here; SaveClassTeam refuses it afterwards.
    if (selectedShifts < 2)
        return std::nullopt;
    if (cycleText.trimmed().isEmpty())
        return TeamRefusal{msg::CycleEmpty, TeamFocus::EdtPeriod};
    bool ok = false;
    const double cycle = cycleText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(cycle) || cycle <= 0)
        return TeamRefusal{msg::CycleNotPositive, TeamFocus::EdtPeriod};
    return std::nullopt;
}

std::optional<ClassTeam> LoadClassTeam(Connection& c, const QString& code) {
    const platform::Recordset rs = c.query(
        QStringLiteral(
            "select cCode, vName, vDefaultBc, iShiftCycle, cRestType, vTimeUseless from hr_tm_DutyClass "
            "where cCode = ?"),
        {code.trimmed()});
    if (rs.isEmpty())
        return std::nullopt;
    ClassTeam t;
    t.code = rs.text("cCode").trimmed();
    t.name = rs.text("vName").trimmed();
    // The column holds the codes separated by spaces, so "01 02" becomes two entries in rotation
    // order. Skipping empty parts keeps doubled or trailing spaces from producing empty codes.
    t.rotation = rs.text("vDefaultBc").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    t.cycle = rs.integer("iShiftCycle");
    t.restType = rs.text("cRestType").trimmed();
    t.segments = rs.text("vTimeUseless").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return t;
}

TeamSaveResult SaveClassTeam(const TeamInput& in, TeamRefusal* refusal) {
    if (in.editMode != 1 && in.editMode != 2)
        return TeamSaveResult::Refused;
    // The checks that need no database come first, so a typing error is told before a connection
    // is opened.
    if (auto r = CheckTeamInput(in.code, in.name, static_cast<int>(in.shiftNames.size()), in.cycleText))
        return refuse(refusal, r->message, r->focus);
    if (in.shiftNames.isEmpty())
        return refuse(refusal, msg::NoShift, TeamFocus::LstClass);
    // A single shift class has nothing to rotate with, so whatever was typed as its cycle is
    // replaced by 0, both for the check below and in the record.
    const QString cycleText = in.shiftNames.size() == 1 ? QStringLiteral("0") : in.cycleText.trimmed();
    const int cycle = cycleText.toInt();

    Connection* c = host::openSessionConnection();
    if (!c)
        return refuse(refusal, msg::SaveError, TeamFocus::None, TeamSaveResult::Failed);

    // The rotation's shift classes by name, with their stored windows; an unreadable one refuses.
    std::vector<RotationEntry> rotation;
    QStringList rotationCodes;
    try {
        QHash<QString, ShiftClass> shifts;
        {
            const platform::WaitCursor waiting; // the read may wait for another user's write
            shifts = LoadShiftClasses(*c);
        }
        // Holds pointers into shifts, which must therefore stay in scope and unchanged while this
        // index is used. If two classes shared a name, insert would keep the one met last.
        QHash<QString, const ShiftClass*> byName;
        for (const ShiftClass& s : shifts)
            byName.insert(s.name.trimmed(), &s);
        for (const QString& name : in.shiftNames) {
            const ShiftClass* s = byName.value(name.trimmed());
            // A name without a stored shift class has no window to test, so it is refused with the
            // same message as a clash of times.
            if (!s)
                return refuse(refusal, msg::NotContinuous, TeamFocus::LstClass);
            rotation.push_back({s->code, s->storedWindow});
            rotationCodes << s->code;
        }
    } catch (const DbError& e) {
        return refuse(refusal, host::clerkFailureText(e, msg::NotContinuous), TeamFocus::LstClass);
    }
    if (!CheckContinuousScheduling(rotation, cycle))
        return refuse(refusal, msg::NotContinuous, TeamFocus::LstClass);
    // A lone rest passes the check above, which skips rest entries, so it needs this refusal of
    // its own.
    if (!CheckNotOnlyRest(rotationCodes))
        return refuse(refusal, msg::OnlyRest, TeamFocus::LstClass);
    // Tested before the segments are read; exactly kMaxTeamSegments are still accepted.
    if (in.segmentNames.size() > kMaxTeamSegments)
        return refuse(refusal, msg::TooManySegments, TeamFocus::LstTimeUseless);
    try {
        // The rows are collected first and judged after the block, so the wait cursor has ended
        // before a refusal can open a box.
        std::vector<platform::Recordset> read;
        {
            const platform::WaitCursor waiting; // the reads may wait for another user's write
            for (const QString& name : in.segmentNames)
                read.push_back(c->query(
                    QStringLiteral("select cCode, dTimeBegin, dTimeEnd from hr_tm_timeuseless where cName = ?"),
                    {name.trimmed()}));
        }
        std::vector<SegmentSpan> chosen;
        for (const platform::Recordset& rs : read) {
            if (rs.isEmpty())
                return refuse(refusal, msg::SaveError, TeamFocus::None, TeamSaveResult::Failed);
            const QTime b = ParseTimeText(rs.text("dTimeBegin").trimmed());
            const QTime e = ParseTimeText(rs.text("dTimeEnd").trimmed());
            if (!b.isValid() || !e.isValid())
                return refuse(refusal, msg::SaveError, TeamFocus::None, TeamSaveResult::Failed);
            chosen.push_back({rs.text("cCode").trimmed(), b, e});
        }
        // Each segment is tested against the whole list; its own entry drops out by code.
        for (const SegmentSpan& s : chosen)
            if (!CheckTimeUselessConflict(s, chosen))
                return refuse(refusal, msg::SegmentConflict, TeamFocus::LstTimeUseless);
    } catch (const DbError& e) {
        return refuse(refusal, host::clerkFailureText(e, msg::SaveError), TeamFocus::None, TeamSaveResult::Failed);
    }

    const QString code = in.code.trimmed();
    const QString name = in.name.trimmed();
    // When modifying, the row is identified by the selected tree node and not by the typed code:
    // the key "r01" gives "01".
    const QString teamCode = in.editMode == 1 ? code : in.teamKey.trimmed().mid(1);
    SettingsRecord r;
    r.setText(QStringLiteral("EdtCode"), code)
        .setText(QStringLiteral("EdtName"), name)
        .setList(QStringLiteral("LstClass"), in.shiftNames)
        .setText(QStringLiteral("EdtPeriod"), cycleText)
        .setList(QStringLiteral("LstTimeUseless"), in.segmentNames)
        .setCombo(QStringLiteral("CmbRestDayType"), in.restTypeName.trimmed())
        .setTreeKey(QStringLiteral("TvwTeam"), QStringLiteral("r") + teamCode);
    // The uniqueness tests, the existence of the team being modified and the write share one
    // transaction, so nothing another session writes in between slips past them.
    const host::BoxesAfterWrite boxes; // a refusal shows after the rollback
    try {
        const host::ClerkWait waiting(nullptr);
        // Declared inside the try block, while boxes stands outside it. A return or an exception
        // without a commit therefore ends the transaction before the held message appears.
        TransactionGuard tx(*c);
        // Must come before the tests below. If it were taken after them, another writer under the
        // same lock could store the same code or name between the test and the write.
        platform::lockForWriter(*c, QLatin1String(platform::kCodesLock));
        if (in.editMode == 1) {
            const bool nameFree = calendar::IsValueAbsent(name, QStringLiteral("vName"), kTeamTable);
            const bool codeFree = calendar::IsValueAbsent(code, QStringLiteral("cCode"), kTeamTable);
            // When code and name are both taken, the code is the one reported.
            if (!codeFree)
                return refuse(refusal, msg::CodeTaken, TeamFocus::EdtCode);
            if (!nameFree)
                return refuse(refusal, msg::NameTaken, TeamFocus::EdtName);
        } else {
            if (c->query(QStringLiteral("select cCode from hr_tm_DutyClass where cCode = ?"), {teamCode})
                    .isEmpty())
                return refuse(refusal, msg::TeamGone, TeamFocus::None, TeamSaveResult::Gone);
            // The team's own row is left out of the test, so saving with an unchanged name is not
            // refused as a duplicate.
            if (!calendar::IsValueUniqueExcept(name, QStringLiteral("vName"), kTeamTable, teamCode,
                                               QStringLiteral("cCode")))
                return refuse(refusal, msg::NameTaken, TeamFocus::EdtName);
        }
        // The commit is tried only after the engine has reported success. If either returns false,
        // control falls through to the SaveFailed refusal at the end.
        if (calendar::SaveArchive(kTeamTable, in.editMode, r) && tx.commit())
            return TeamSaveResult::Saved;
    } catch (const DbError& e) {
        return refuse(refusal, host::clerkFailureText(e, msg::SaveFailed), TeamFocus::None, TeamSaveResult::Failed);
    }
    return refuse(refusal, msg::SaveFailed, TeamFocus::None, TeamSaveResult::Failed);
}

// Builds a record that holds just the tree key, asks the engine whether the row may go, and
// deletes it in the same transaction. Nothing is shown here for a refusal; the caller gets the
// text.
QString DeleteClassTeam(const QString& code) {
    Connection* c = host::openSessionConnection();
    if (!c)
        return msg::DeleteFailed;
    SettingsRecord r;
    r.setTreeKey(QStringLiteral("TvwTeam"), QStringLiteral("r") + code.trimmed());
    const host::BoxesAfterWrite boxes; // the engine's failure box, after the rollback
    try {
        const host::ClerkWait waiting(nullptr);
        TransactionGuard tx(*c);
        QString unread;
        // A false answer has two meanings: with unread filled the check itself could not be read
        // and that text is returned, with unread empty the team is in use.
        if (!calendar::CanDeleteArchive(kTeamTable, r, &unread))
            return unread.isEmpty() ? msg::TeamInUse : unread;
        if (calendar::DeleteArchive(kTeamTable, calendar::ModeDelete, r) && tx.commit())
            return {};
    } catch (const DbError& e) {
        // The store's check and delete say their own failures; this is the delete's own step
        // (its transaction) that failed.
        return host::clerkFailureText(e, msg::TeamDeleteError);
    }
    return msg::DeleteFailed;
}

// Works like DeleteClassTeam, but on the shift table and with two fields in the record.
QString DeleteShiftClass(const QString& categoryCode, const QString& code) {
    Connection* c = host::openSessionConnection();
    if (!c)
        return msg::DeleteFailed;
    SettingsRecord r;
    // The node key joins category and code, so category "01" and code "02" give "r0102". The code
    // is also set on its own as EdtCode.
    r.setTreeKey(QStringLiteral("TvwClass"), QStringLiteral("r") + categoryCode.trimmed() + code.trimmed())
        .setText(QStringLiteral("EdtCode"), code.trimmed());
    const host::BoxesAfterWrite boxes; // the engine's failure box, after the rollback
    try {
        const host::ClerkWait waiting(nullptr);
        TransactionGuard tx(*c);
        QString unread;
        if (!calendar::CanDeleteArchive(kShiftTable, r, &unread))
            return unread.isEmpty() ? msg::ShiftInUse : unread;
        // An empty return value means deleted, so it is given only once the commit has succeeded;
        // a false result ends in DeleteFailed below.
        if (calendar::DeleteArchive(kShiftTable, calendar::ModeDelete, r) && tx.commit())
            return {};
    } catch (const DbError& e) {
        return host::clerkFailureText(e, msg::DeleteFailed);
    }
    return msg::DeleteFailed;
}

} // namespace korva::shifts
