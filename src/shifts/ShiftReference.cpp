/*
 * Lists the normal shift classes a temporary one can be copied from, and makes the copy.
 * CopyShiftByReference trims the input and hands it to copyInTransaction, which ends in one of
 * three ways: nothing returned after a commit, a Refusal, or a thrown DbError. The last two meet
 * again in CopyShiftByReference, which sets the focus and shows one message.
 */
#include "shifts/ShiftReference.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include <QDebug>
#include <optional>

using korva::platform::Connection;
using korva::platform::DbError;
using korva::platform::TransactionGuard;

namespace korva::shifts {

namespace {

// The values become the number at the end of the resource key, so renumbering one shows another
// text.
enum ReferenceMessage {
    RefMsgNoReference = 1,
    RefMsgCodeEmpty = 2,
    RefMsgCodeLength = 3,
    RefMsgCodeTaken = 4,
    RefMsgNameEmpty = 5,
    RefMsgNameTaken = 6,
    RefMsgCopyFailed = 7,
};

// The number is padded to three digits: 4 gives the key ending in ".004".
QString textShiftReference(int n) {
    return host::GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmSelectAddType.%1").arg(n, 3, 10, QLatin1Char('0')));
}

struct Refusal {
    int message;
    CopyControl focus;
};

// Appends its own LIMIT, so sql must end with its where clause and hold exactly one placeholder.
bool exists(Connection& c, const QString& sql, const QString& value) {
    return !c.query(sql + QStringLiteral(" LIMIT 1"), {value}).isEmpty();
}

// Checks and copy; rolled back by the guard on any refusal or error.
std::optional<Refusal> copyInTransaction(Connection& c, const QString& reference, const QString& code,
                                         const QString& name) {
    // The order of the checks decides which message appears when several inputs are wrong. These
    // first three need no database and run before the transaction begins.
    if (reference.isEmpty())
        return Refusal{RefMsgNoReference, CopyControl::Grid};
    if (code.isEmpty())
        return Refusal{RefMsgCodeEmpty, CopyControl::EdtCode};
    // Exactly two characters, the width the insert casts to: "07" passes, "7" and "007" are
    // refused.
    if (code.size() != 2)
        return Refusal{RefMsgCodeLength, CopyControl::EdtCode};
    TransactionGuard guard(c);
    if (!guard.active())
        throw DbError(QStringLiteral("cannot begin a transaction"));
    // A code taken by a shift class without periods counts as taken too.
    if (exists(c, QStringLiteral("select 1 from hr_tm_DutyPeriod where cDutyCode=?"), code) ||
        exists(c, QStringLiteral("select 1 from hr_tm_DutyBasic where cDutyCode=?"), code))
        return Refusal{RefMsgCodeTaken, CopyControl::EdtCode};
    // Reached only with a free code, so a taken code is reported before an empty name.
    if (name.isEmpty())
        return Refusal{RefMsgNameEmpty, CopyControl::EdtName};
    if (exists(c, QStringLiteral("select 1 from hr_tm_DutyBasic where vDutyName=?"), name))
        return Refusal{RefMsgNameTaken, CopyControl::EdtName};
    // Only code, name and bTimeType (1, temporary) differ from the reference. The swipe window
    // columns can be taken over as they are because the periods below are copied unchanged too.
    const int rows = c.exec(
        QStringLiteral(
            "insert into hr_tm_DutyBasic (cDutyCode, vDutyName, cCode, ManHours, bOverDate, bBaseBegin, bOverTime, "
            "cOverTimeCode, dBeginOverTime, dEndOverTime, bReCount, bTimeType, bDisplayFlag, dStartCTime, "
            "bStartOver, dEndCTime, bEndOver) "
            "select CAST(? AS varchar(2)), CAST(? AS varchar(20)), cCode, ManHours, bOverDate, bBaseBegin, "
            "bOverTime, cOverTimeCode, dBeginOverTime, dEndOverTime, bReCount, 1, bDisplayFlag, dStartCTime, "
            "bStartOver, dEndCTime, bEndOver from hr_tm_DutyBasic where cDutyCode=?"),
        {code, name, reference});
    // An insert from a select that finds no row is no SQL error; the count alone shows that the
    // reference is gone.
    if (rows != 1)
        throw DbError(QStringLiteral("reference shift %1 not found").arg(reference));
    c.exec(QStringLiteral(
               "insert into hr_tm_DutyPeriod (cDutyCode, iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, "
               "dBeginTime, dEndTime, nMaxDelay, nMaxLeave, nAbsent0, nAbsent1, nAbsent2, nAbsent3, nRestTime) "
               "select CAST(? AS varchar(2)), iOrder, dDutyTime, bOverDate, dOffTime, bOverDate2, dBeginTime, "
               "dEndTime, nMaxDelay, nMaxLeave, nAbsent0, nAbsent1, nAbsent2, nAbsent3, nRestTime "
               "from hr_tm_DutyPeriod where cDutyCode=?"),
           {code, reference});
    if (!guard.commit())
        throw DbError(QStringLiteral("commit failed"));
    return std::nullopt;
}

} // namespace

std::vector<ReferenceShift> LoadReferenceShifts(const QString& categoryCode) {
    Connection* c = host::openSessionConnection();
    if (!c)
        throw DbError(QStringLiteral("no session"));
    // The join drops classes whose category has no hr_tm_DutyType row, and bTimeType=0 keeps
    // temporary copies from being offered as references.
    const platform::Recordset rs = c->query(
        QStringLiteral("select t.vName, b.cDutyCode, b.vDutyName from hr_tm_DutyType t, hr_tm_DutyBasic b "
                       "where t.cCode=b.cCode and b.bTimeType=0 and b.cCode=? order by t.cCode, b.cDutyCode"),
        {categoryCode.trimmed()});
    std::vector<ReferenceShift> out;
    for (const QVariantList& r : rs.rows())
        out.push_back({r[0].toString().trimmed(), r[1].toString().trimmed(), r[2].toString().trimmed()});
    return out;
}

bool CopyShiftByReference(const QString& referenceCode, const QString& code, const QString& name,
                          CopyControl* focus) {
    Connection* c = host::openSessionConnection();
    std::optional<Refusal> refusal;
    try {
        // Tested inside the try so that a missing session ends in the same copy-failed message as
        // a database error.
        if (!c)
            throw DbError(QStringLiteral("no session"));
        // Trimming comes before the checks, so a code or name of blanks counts as empty.
        refusal = copyInTransaction(*c, referenceCode.trimmed(), code.trimmed(), name.trimmed());
        if (!refusal)
            return true;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: reference copy of" << referenceCode << "failed:" << e.message();
        refusal = Refusal{RefMsgCopyFailed, CopyControl::None};
    }
    // A refusal is set on every path that gets here. After a successful copy focus is left
    // untouched, so callers should read it only on false.
    if (focus)
        *focus = refusal->focus;
    host::ShowInfo(textShiftReference(refusal->message));
    return false;
}

} // namespace korva::shifts
