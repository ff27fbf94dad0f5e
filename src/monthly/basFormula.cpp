/*
 * Keeps the formulas of the day and month result tables and the pairing of month fields with day
 * fields. Each writing function fetches the session connection and runs its own transaction; those
 * that hand out a new code take the codes lock before calling NextCode(). Failures are logged and
 * shown to the user, and the function answers false, except DeleteFormulaText(), which only logs.
 * NextCode() and ActiveFormulas() work on the caller's connection and let DbError through to it.
 */
#include "basFormula.h"
#include "platform/data/StatementError.h"
#include "host/LibraryState.h"
#include "host/Messages.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/WriterLock.h"
#include "platform/services/FormulaEngine.h"
#include <QDebug>

using namespace korva::platform;

namespace korva::monthly {

namespace {

const char* const kFormulaSaveFailed = "保存的过程中发生错误，请重试！";
const char* const kDeleteFailed = "删除的过程中发生错误，请重试！";
const char* const kFieldGone = "该字段已经被删除或者被更名，请重试！";

// Thrown by checkedField() and caught apart from DbError, because the user gets a message of its
// own for it.
struct FieldGone {};

// For failures without a DbError: the reason goes to the log, the user sees only the general
// message.
void fail(const char* message, const QString& why) {
    qWarning().noquote() << "korva: formula store:" << why;
    host::ShowInfo(QString::fromUtf8(message));
}

// By the driver's code: another user's write in the way is the busy text.
void fail(const char* message, const DbError& e) {
    qWarning().noquote() << "korva: formula store:" << e.message();
    host::ShowInfo(platform::failureText(e, QString::fromUtf8(message)));
}

// The canonical spelling of a result table code, "" when it is none of the two.
QString canonicalTable(const QString& table) {
    // Case and outer blanks are ignored, so " HR_TM_DayResult " and "hr_tm_dayresult" are both
    // stored under the one constant.
    const QString t = table.trimmed().toLower();
    if (t == QLatin1String("hr_tm_dayresult"))
        return QString::fromLatin1(kDayTableCode);
    if (t == QLatin1String("hr_tm_monthresult"))
        return QString::fromLatin1(kMonthTableCode);
    return {};
}

// The dictionary's spelling of the target field; throws FieldGone when it left the dictionary.
QString checkedField(Connection& conn, const QString& table, const QString& field) {
    // An item marked as deleted counts as gone, while an empty flag counts as not deleted.
    // Returning the dictionary's spelling keeps the stored field the same however the caller typed
    // it.
    const Recordset rs = conn.query(QStringLiteral("SELECT citemcode FROM hr_sys_itemdict WHERE lower(ctablecode) = ? "
                                                   "AND lower(citemcode) = ? AND COALESCE(bdelflag, 0) = 0"),
                                    {table.toLower(), field.trimmed().toLower()});
    if (rs.isEmpty())
        throw FieldGone{};
    return rs.at(0, 0).toString().trimmed();
}

} // namespace

// Answers one more than the highest numeric code of the table; gaps are not filled and codes that
// are not numbers are skipped. The codes are compared as numbers, so differing padding does no
// harm. Any name other than hr_tm_Formulas reads the corresponding fields. It only reads: unless
// the caller holds the codes lock until its commit, two writers can get the same code.
QString NextCode(Connection& conn, const QString& table) {
    const bool formulas = table.compare(QLatin1String("hr_tm_Formulas"), Qt::CaseInsensitive) == 0;
    const Recordset rs = conn.query(formulas ? QStringLiteral("SELECT cCode FROM hr_tm_Formulas")
                                             : QStringLiteral("SELECT cCode FROM hr_tm_CorrespondingFields"));
    qlonglong highest = 0;
    for (int r = 0; r < rs.RecordCount(); ++r) {
        bool ok = false;
        const qlonglong v = rs.at(r, 0).toString().trimmed().toLongLong(&ok);
        if (ok && v > highest)
            highest = v;
    }
    // Padded with zeros to ten digits: "0000000041" as the highest gives "0000000042", and an
    // empty table gives "0000000001".
    return QStringLiteral("%1").arg(highest + 1, 10, 10, QLatin1Char('0'));
}

// Formulas switched off are left out, and the rest come in compute order, which the caller can
// rely on. The name is not checked against the two result tables; an unknown one simply finds no
// rows.
std::vector<formula::FormulaRef> ActiveFormulas(Connection& conn, const QString& table) {
    const Recordset rs = conn.query(QStringLiteral("SELECT cFormulaName, cFieldCode, cFormulaID FROM hr_tm_Formulas "
                                                   "WHERE bUsedFlag = 1 AND lower(cTableCode) = ? "
                                                   "ORDER BY iComputeOrder"),
                                    {table.trimmed().toLower()});
    std::vector<formula::FormulaRef> out;
    for (int r = 0; r < rs.RecordCount(); ++r)
        out.push_back({rs.at(r, 0).toString().trimmed(), rs.at(r, 1).toString().trimmed(),
                       rs.at(r, 2).toString().trimmed(), {}});
    return out;
}

// Serves both adding and changing: with updateCode null a row is inserted under a new code,
// otherwise the row of that code is updated. newCode is used only when inserting and may be null.
static bool writeFormula(const QString* updateCode, const FormulaValues& v, QString* newCode) {
    Connection* conn = host::openSessionConnection();
    const QString table = canonicalTable(v.tableCode);
    if (!conn || table.isEmpty()) {
        fail(kFormulaSaveFailed, QStringLiteral("no session or unknown table %1").arg(v.tableCode));
        return false;
    }
    try {
        TransactionGuard tx(*conn);
        // The next free code is read under the lock every writer of codes takes.
        platform::lockForWriter(*conn, QLatin1String(platform::kCodesLock));
        // Read inside the transaction, just before the write; a field that has left the dictionary
        // ends the save with nothing written.
        const QString field = checkedField(*conn, table, v.fieldCode);
        if (updateCode) {
            // cFormulaID is not among the updated columns, so a formula keeps its id and
            // v.formulaId has no effect on a change.
            const int n = conn->exec(QStringLiteral("UPDATE hr_tm_Formulas SET cTableCode = ?, cFieldCode = ?, "
                                                    "cFormulaName = ?, iComputeOrder = ?, bUsedFlag = ? WHERE cCode = ?"),
                                     {table, field, v.name.trimmed(), v.computeOrder, v.used ? 1 : 0,
                                      updateCode->trimmed()});
            // No match means the formula is no longer there. Throwing turns that into a failed
            // save instead of a success that changed nothing.
            if (n != 1)
                throw DbError(QStringLiteral("formula %1 not found").arg(*updateCode));
        } else {
            const QString code = NextCode(*conn, QStringLiteral("hr_tm_Formulas"));
            conn->exec(QStringLiteral("INSERT INTO hr_tm_Formulas (cCode, cTableCode, cFieldCode, cFormulaName, "
                                      "iComputeOrder, bUsedFlag, cFormulaID) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                       {code, table, field, v.name.trimmed(), v.computeOrder, v.used ? 1 : 0, v.formulaId});
            if (newCode)
                *newCode = code;
        }
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
        return true;
    } catch (const FieldGone&) {
        host::ShowInfo(QString::fromUtf8(kFieldGone));
    } catch (const DbError& e) {
        fail(kFormulaSaveFailed, e);
    }
    return false;
}

bool AddFormula(const FormulaValues& v, QString& code) {
    // The new code is filled in before the commit, so it goes to a local first; the caller's code
    // changes only when the row is really stored.
    QString made;
    if (!writeFormula(nullptr, v, &made))
        return false;
    code = made;
    return true;
}

bool UpdateFormula(const QString& code, const FormulaValues& v) { return writeFormula(&code, v, nullptr); }

// With formulaId null only the formula row goes. Otherwise row and text are deleted in one
// transaction, so a failure with the text leaves the row uncommitted too.
static bool deleteFormula(const QString& code, const QString* formulaId) {
    Connection* conn = host::openSessionConnection();
    if (!conn) {
        fail(kDeleteFailed, QStringLiteral("no session"));
        return false;
    }
    try {
        TransactionGuard tx(*conn);
        const int n = conn->exec(QStringLiteral("DELETE FROM hr_tm_Formulas WHERE cCode = ?"), {code.trimmed()});
        // Unlike in DeleteCorrespondingField(), a code that matches no row is a failure, and the
        // text is then not touched.
        if (n != 1)
            throw DbError(QStringLiteral("formula %1 not found").arg(code));
        if (formulaId)
            formula::deleteText(*conn, *formulaId);
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
        return true;
    } catch (const DbError& e) {
        fail(kDeleteFailed, e);
    }
    return false;
}

bool DeleteFormula(const QString& code) { return deleteFormula(code, nullptr); }

bool DeleteFormulaWithText(const QString& code, const QString& formulaId) { return deleteFormula(code, &formulaId); }

// Best effort: without a session it does nothing, and a database error is only logged. The caller
// gets no result, so it must not depend on the text being gone.
void DeleteFormulaText(const QString& formulaId) {
    Connection* conn = host::openSessionConnection();
    if (!conn)
        return;
    try {
        TransactionGuard tx(*conn);
        formula::deleteText(*conn, formulaId);
        tx.commit();
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: formula text not deleted:" << e.message();
    }
}

// Replaces the pairing of a month field: the old row is deleted and a new one inserted in the same
// transaction, so the field does not end up with two day fields or, after a failed insert, with
// none. The first save of a field deletes nothing, and that is no error.
bool SaveCorrespondingField(const QString& monthField, const QString& dayField) {
    Connection* conn = host::openSessionConnection();
    if (!conn) {
        fail(kDeleteFailed, QStringLiteral("no session"));
        return false;
    }
    try {
        TransactionGuard tx(*conn);
        platform::lockForWriter(*conn, QLatin1String(platform::kCodesLock));
        conn->exec(QStringLiteral("DELETE FROM hr_tm_CorrespondingFields WHERE cMonthField = ?"), {monthField.trimmed()});
        // Read after the delete, so a code just freed can come back: if the deleted row held the
        // highest, 12, and the next below is 11, the new row gets 12 again.
        const QString code = NextCode(*conn, QStringLiteral("hr_tm_CorrespondingFields"));
        conn->exec(QStringLiteral("INSERT INTO hr_tm_CorrespondingFields (cCode, cMonthField, cDayField) VALUES (?, ?, ?)"),
                   {code, monthField.trimmed(), dayField.trimmed()});
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
        return true;
    } catch (const DbError& e) {
        fail(kDeleteFailed, e);
    }
    return false;
}

// The number of deleted rows is not tested: a month field without a pairing also answers true. The
// field name is trimmed but otherwise goes into the comparison as given.
bool DeleteCorrespondingField(const QString& monthField) {
    Connection* conn = host::openSessionConnection();
    if (!conn) {
        fail(kDeleteFailed, QStringLiteral("no session"));
        return false;
    }
    try {
        TransactionGuard tx(*conn);
        conn->exec(QStringLiteral("DELETE FROM hr_tm_CorrespondingFields WHERE cMonthField = ?"), {monthField.trimmed()});
        if (!tx.commit())
            throw DbError(QStringLiteral("commit failed"));
        return true;
    } catch (const DbError& e) {
        fail(kDeleteFailed, e);
    }
    return false;
}

} // namespace korva::monthly
