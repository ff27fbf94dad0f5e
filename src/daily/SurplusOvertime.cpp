/*
 * Adds overtime for a group of persons from one dialog entry. SavePickedPersons puts chosen person
 * codes into a temporary table and returns its name; WriteSurplusOvertime reads such a cPsn_num
 * table and builds one record per row, all with the same entry values. The records are prepared
 * first, and then the window conflict test, the insert and the commit run in one transaction.
 */
#include "SurplusOvertime.h"
#include "business/BusinessStore.h"
#include "business/WOTEditRules.h"
#include "host/ColumnSets.h"
#include "host/TbmCommon.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include <QSet>

namespace korva::daily {

QString SavePickedPersons(platform::Connection& conn, const QStringList& codes) {
    const QString name = conn.uniqueTempName();
    platform::TransactionGuard tx(conn);
    conn.exec(conn.dialect().createTempTable(name, QStringLiteral("cPsn_num varchar(30)")));
    // Each code once, in the order picked; keys: as stored.
    QSet<QString> seen;
    seen.reserve(codes.size());
    std::vector<QVariantList> rows;
    rows.reserve(static_cast<size_t>(codes.size()));
    for (const QString& code : codes) {
        // Trimming serves only the blank test. Codes are compared and stored exactly as given, so
        // "12" and " 12" remain two persons.
        if (code.trimmed().isEmpty() || seen.contains(code))
            continue;
        seen.insert(code);
        rows.push_back({code});
    }
    platform::BatchWriter::write(conn, name, {QStringLiteral("cPsn_num")}, rows);
    // Creation and filling share one transaction, and a failed commit throws, so a caller never
    // receives the name of a table that was not stored.
    if (!tx.commit())
        throw platform::DbError(QStringLiteral("the picked persons could not be stored"));
    return name;
}

SurplusOvertimeWrite WriteSurplusOvertime(platform::Connection& conn, const QString& personTable,
                                          const host::SurplusOvertimeEntry& e) {
    SurplusOvertimeWrite out;
    const QString failed = QStringLiteral("补加班没有成功，请重试！");
    // The slash form is tried first, then the ISO form. If neither fits, the date stays invalid
    // and the records below carry the entered text unchanged.
    out.date = QDate::fromString(e.strDate.trimmed(), QStringLiteral("yyyy/MM/dd"));
    if (!out.date.isValid())
        out.date = QDate::fromString(e.strDate.trimmed(), Qt::ISODate);
    // The table name is put into the SQL text, where a bound parameter cannot stand, so only a
    // plain identifier may pass.
    if (!host::IsColumnIdentifier(personTable)) {
        out.message = failed;
        return out;
    }
    try {
        const platform::Recordset persons =
            conn.query(QStringLiteral("SELECT cPsn_num FROM %1 ORDER BY cPsn_num").arg(personTable));
        const int type = e.iComputeType;
        // Types outside 2 to 5 and an empty person table count as success with nothing written,
        // and the type name is not even looked up.
        if (type < 2 || type > 5 || persons.isEmpty()) {
            out.ok = true;
            return out;
        }
        const QString code = host::GetTypeCodeByName(e.strTypeName.trimmed(), 0);
        if (code.isEmpty()) {
            out.message = QStringLiteral("加班类别“%1”不存在，请重新选择！").arg(e.strTypeName.trimmed());
            return out;
        }
        const QString hours = QString::number(e.dblTime, 'g', 12);
        std::vector<business::OvertimeRecord> records;
        for (const QVariantList& p : persons.rows()) {
            business::OvertimeRecord r;
            r.psnNum = p[0].toString();
            r.computeType = type;
            // The type decides which fields get the entered time. For 2.5 hours, type 2 fills both
            // with "2.5", types 3 and 5 give "0" here and "2.5" as manHours, and type 4 gives "0"
            // in both.
            r.overTimeHours = type == 2 ? hours : QStringLiteral("0");
            r.manHours = type == 4 ? QStringLiteral("0") : hours;
            r.jbDate = out.date.isValid() ? out.date.toString(QStringLiteral("yyyy-MM-dd")) : e.strDate;
            r.jbCode = code;
            r.reason = e.strReason.trimmed();
            r.approver = e.strApp.trimmed();
            r.remark = e.strMem.trimmed();
            // Only type 3 takes its duty times from strOnTime and strOffTime; the other types
            // repeat the pair that also goes into beginTime and endTime.
            r.dutyTime = type == 3 ? e.strOnTime : e.strSCTime;
            r.offTime = type == 3 ? e.strOffTime : e.strECTime;
            r.overDate = e.intKua1;
            r.overDate2 = e.intKua2;
            r.beginTime = e.strSCTime;
            r.endTime = e.strECTime;
            r.restTime = QString::number(e.dblRest, 'g', 12);
            if (type == 3) {
                r.maxDelay = QString::number(e.dblDelay, 'g', 12);
                r.maxLeave = QString::number(e.dblLeaveEarly, 'g', 12);
                r.absent0 = QString::number(e.dbl0Card, 'g', 12);
                r.absent1 = QString::number(e.dbl1Card, 'g', 12);
            }
            records.push_back(std::move(r));
        }
        // The dialog's window conflicts tested again with the writers of overtime windows held off.
        business::WOTEditRequest window;
        window.blnNew = true;
        window.strTable = personTable;
        window.iComputeType = static_cast<short>(type);
        window.strDate = e.strDate;
        window.strOnTime = e.strOnTime;
        window.strOffTime = e.strOffTime;
        window.strSCTime = e.strSCTime;
        window.strECTime = e.strECTime;
        window.intKua1 = static_cast<short>(e.intKua1);
        window.intKua2 = static_cast<short>(e.intKua2);
        // Opened only once the records are ready. The conflict test must run inside it, ahead of
        // the insert, so that its answer still holds when the rows are written.
        platform::TransactionGuard tx(conn);
        if (const QString conflict = business::WOTWindowConflictAtSave(conn, window); !conflict.isEmpty()) {
            out.message = conflict;
            return out;
        }
        const business::WriteResult w = business::BusinessStore(conn).insert(records);
        if (!w.ok) {
            out.message = w.message.isEmpty() ? failed : w.message;
            out.reason = w.reason;
            return out;
        }
        if (!tx.commit())
            throw platform::DbError(QStringLiteral("the overtime records could not be committed"));
        // Set after the commit, so a count is reported only for records that were really stored.
        out.written = static_cast<int>(w.keys.size());
        out.ok = true;
    } catch (const platform::DbError& ex) {
        // Clears the parsed date as well, so after a database failure the caller gets only the
        // message and the reason.
        out = {};
        out.message = platform::failureText(ex, failed);
        out.reason = ex.message();
    }
    return out;
}

} // namespace korva::daily
