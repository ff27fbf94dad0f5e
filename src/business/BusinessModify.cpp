/*
 * Reads one stored leave, trip, vacation, rest or quota record into the form a dialog edits, and
 * writes the edited form back by key. Both directions take their table and column names from one
 * list of kinds, so a single SELECT and a single save path serve all five. Saving turns the shown
 * type name back into its code, fills a span or quota record and hands it to BusinessStore, which
 * validates, locks and writes in its own transaction. The type and formula lookups run before that
 * transaction starts.
 */
#include "business/BusinessModify.h"
#include "host/TbmCommon.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include <QDebug>

namespace korva::business {

using platform::DbError;

namespace {

// These strings are pasted into SQL as identifiers, so they must stay literals. A null pointer
// drops the matching column or join.
struct KindColumns {
    const char* table;
    const char* key;
    const char* typeColumn; // null: no type
    const char* typeTable;
    const char* depColumn;  // null: no department
    const char* amount;
    const char* reason;     // null: no reason
};

const KindColumns* columnsOf(int kind) {
    // The position is the contract: entry n serves kind n + 2, so kind 2 is hr_tm_Leave and kind 6
    // is hr_tm_VacRate.
    static const KindColumns kinds[5] = {
        {"hr_tm_Leave", "pk_hr_tm_Leave", "cLeaveType", "hr_tm_LeaveType", "cDepCode", "nLeaveHours", "vLeaveReason"},
        {"hr_tm_Errand", "pk_hr_tm_Errand", "cErrandType", "hr_tm_ErrandType", "cDepCode", "nErrandDates", "vReason"},
        {"hr_tm_Vac", "pk_hr_tm_Vac", "cVacType", "hr_tm_VacType", "cDepCode", "nVacDays", nullptr},
        {"hr_tm_OverTimeToRest", "pk_hr_tm_OverTimeToRest", nullptr, nullptr, nullptr, "nOTtoRest", nullptr},
        {"hr_tm_VacRate", "pk_hr_tm_VacRate", "cVacType", "hr_tm_VacType", "vDepCode", "nTotal", nullptr},
    };
    // The range is tested before the index is used: kind 5 gives kinds[3], kind 7 gives null,
    // which both callers must test.
    return kind >= 2 && kind <= 6 ? &kinds[kind - 2] : nullptr;
}

// NULL and blanks both become an empty string, so the form cannot tell them apart.
QString text(const QVariant& v) {
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Fifteen significant digits carry a four-decimal amount without binary noise: 0.1 + 0.2 prints as
// 0.3.
QString decimal(double v) {
    return QString::number(v, 'g', 15);
}

WriteResult refusal(WriteResult::Failure f, const QString& message) {
    WriteResult w;
    w.failure = f;
    w.message = message;
    return w;
}

} // namespace

bool LoadStoredRecord(platform::Connection& conn, int kind, const QString& key, StoredRecord& out) {
    const KindColumns* k = columnsOf(kind);
    bool ok = false;
    // The key is bound as a number, so a text such as "12a" ends here as "not found" and never
    // reaches the database.
    const qlonglong id = key.trimmed().toLongLong(&ok);
    if (!k || !ok)
        return false;
    // The width fits the text form: 10 for "2024-03-05", 19 for "2024-03-05 08:30:00".
    const int width = kind == 6 ? 10 : 19;
    // Every kind yields the same twelve columns, with NULL for what it lacks, because the reads
    // below go by position. Each arg call fills the lowest marker left, so the calls must stay in
    // marker order. The LEFT JOINs keep a record loadable when its person, department or type row
    // is gone.
    const QString sql =
        QStringLiteral("SELECT b.cPsn_Num, p.cPsn_Name, d.cDepName, %1, CAST(b.dBeginDate AS varchar(%2)), "
                       "CAST(b.dEndDate AS varchar(%2)), b.%3, %4, %5, b.vRemark, %6 FROM %7 b "
                       "LEFT JOIN hr_hi_person p ON p.cPsn_Num = b.cPsn_Num %8 %9 WHERE b.%10 = ?")
            .arg(k->typeColumn ? QStringLiteral("t.vName") : QStringLiteral("NULL"))
            .arg(width)
            .arg(QLatin1String(k->amount))
            .arg(k->reason ? QStringLiteral("b.%1").arg(QLatin1String(k->reason)) : QStringLiteral("NULL"))
            .arg(kind == 6 ? QStringLiteral("NULL") : QStringLiteral("b.vApprover"))
            .arg(kind == 6 ? QStringLiteral("b.nRested, b.cYear") : QStringLiteral("NULL, NULL"))
            .arg(QLatin1String(k->table))
            // A rest record has no department of its own: the person's, as the list shows it.
            .arg(k->depColumn ? QStringLiteral("LEFT JOIN Department d ON d.cDepCode = b.%1").arg(QLatin1String(k->depColumn))
                              : QStringLiteral("LEFT JOIN Department d ON d.cDepCode = p.cDept_num"))
            .arg(k->typeColumn ? QStringLiteral("LEFT JOIN %1 t ON t.cCode = b.%2")
                                     .arg(QLatin1String(k->typeTable), QLatin1String(k->typeColumn))
                               : QString())
            .arg(QLatin1String(k->key));
    const platform::Recordset rs = conn.query(sql, {id});
    if (rs.isEmpty())
        return false;
    // Reset only once a row is there: on false the caller's record is untouched.
    out = StoredRecord{};
    out.kind = kind;
    out.key = key.trimmed();
    out.psnNum = rs.at(0, 0).toString(); // a key, as stored: the edit's checks test this person
    out.psnName = text(rs.at(0, 1));
    out.depName = text(rs.at(0, 2));
    out.typeName = text(rs.at(0, 3));
    out.begin = text(rs.at(0, 4));
    out.end = text(rs.at(0, 5));
    out.amount = rs.at(0, 6).toDouble();
    out.reason = text(rs.at(0, 7));
    out.approver = text(rs.at(0, 8));
    out.remark = text(rs.at(0, 9));
    out.rested = rs.at(0, 10).toDouble();
    out.year = text(rs.at(0, 11));
    return true;
}

WriteResult SaveRecordModify(platform::Connection& conn, const StoredRecord& e, bool compute,
                             const QString& formulaTable) {
    const KindColumns* k = columnsOf(e.kind);
    if (!k)
        return refusal(WriteResult::Failure::BadInput, QStringLiteral("没有这种日常业务！"));
    try {
        QString code;
        if (k->typeColumn) {
            // The form holds the type's name, the record its code. A type row whose code is blank
            // is refused like an unknown name.
            const platform::Recordset rs =
                conn.query(QStringLiteral("SELECT cCode FROM %1 WHERE vName = ?").arg(QLatin1String(k->typeTable)),
                           {e.typeName.trimmed()});
            code = rs.isEmpty() ? QString() : text(rs.at(0, 0));
            if (code.isEmpty())
                return refusal(WriteResult::Failure::BadInput,
                               QStringLiteral("类别“%1”不存在！").arg(e.typeName.trimmed()));
        }
        BusinessStore store(conn);
        if (e.kind == 6) {
            // Department and used time are not filled in, because a quota modify in the store
            // writes neither.
            QuotaRecord q;
            q.psnNum = e.psnNum;
            q.year = e.year;
            q.vacType = code;
            q.beginDate = e.begin;
            q.endDate = e.end;
            q.remark = e.remark;
            q.total = decimal(e.amount);
            if (compute) {
                q.total = QStringLiteral("1.0");
                // A table name cannot be a bound parameter, so it is checked before it goes into
                // the text. The throw lands in the catch below and comes back as a Database
                // failure.
                if (!host::IsPlainIdentifier(formulaTable))
                    throw DbError(QStringLiteral("formula table \"%1\" is no plain name").arg(formulaTable));
                const platform::Recordset f = conn.query(
                    QStringLiteral("SELECT COALESCE(ntotal, 0) FROM %1 WHERE cpsn_num = ? AND cyear = ? AND cvactype = ?")
                        .arg(formulaTable),
                    {e.psnNum, e.year.trimmed(), code});
                if (!f.isEmpty())
                    q.total = decimal(f.at(0, 0).toDouble());
            }
            return store.modify(e.key, q);
        }
        SpanRecord s;
        s.psnNum = e.psnNum;
        s.type = code;
        s.begin = e.begin;
        s.end = e.end;
        s.amount = decimal(e.amount);
        s.reason = e.reason;
        s.approver = e.approver;
        s.remark = e.remark;
        // A leave or trip moved by the edit gets what the shifts give it when the write runs.
        s.scheduled = e.kind == 2 || e.kind == 3;
        // The wrapper type picks the overload of modify and with it the table. Only kind 5 reaches
        // the default: columnsOf refused foreign kinds and kind 6 has returned.
        switch (e.kind) {
        case 2:
            return store.modify(e.key, LeaveRecord{s});
        case 3:
            return store.modify(e.key, ErrandRecord{s});
        case 4:
            return store.modify(e.key, VacRecord{s});
        default:
            return store.modify(e.key, RestRecord{s});
        }
    } catch (const DbError& err) {
        // The statement goes to the log and the driver's text to reason; the clerk sees a fixed
        // message.
        qWarning().noquote() << "korva: modify:" << err.message() << err.sql();
        WriteResult w = refusal(WriteResult::Failure::Database, QStringLiteral("修改日常业务过程中发生错误！"));
        w.reason = err.message();
        return w;
    }
}

} // namespace korva::business
