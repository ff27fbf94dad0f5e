/*
 * Builds the quota list's query and its vacation-use table, recomputes marked quotas by formula,
 * deletes records and decides whether marked rows may be changed as a batch. The quota view takes
 * two steps: BuildVacationUse makes a temporary table, and its name then goes into QuotaListQuery.
 * The formula count works in a temporary table too and opens its transaction only once the results
 * have passed QuotaVeto. Failures come back as clerk messages in the results, though
 * ReadVacationUnit lets a DbError through to its caller.
 */
#include "UsualDealCommands.h"
#include "BusinessStore.h"
#include "host/BusinessOverlap.h"
#include "host/ClerkWrite.h"
#include "host/CommonChecks.h"
#include "host/PeriodModel.h"
#include "host/TbmCommon.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/Recordset.h"
#include "platform/data/StatementError.h"
#include "platform/data/WriterLock.h"
#include "procedures/VacRestCollect.h"
#include <QDebug>
#include <QSet>
#include <cmath>

using korva::platform::Connection;
using korva::platform::DbError;

namespace korva::business {

namespace {

// The insert in BuildVacationUse names only person and type, so cYear and nRestNow start out null.
const QString kUseColumns = QStringLiteral("cPsn_num varchar(20), cYear varchar(4), cVacType varchar(2), "
                                           "nRestNow numeric(10,4)");
// The key travels with each copied quota, so a computed total can be written back to the row it
// came from.
const QString kQuotaColumns = QStringLiteral("pk_hr_tm_VacRate integer, cPsn_num varchar(20), cYear varchar(4), "
                                             "cVacType varchar(2), nTotal numeric(10,4), dBeginDate date, "
                                             "dEndDate date");
// Upper limit of placeholders in one IN list: 450 keys go out as 200, 200 and 50.
constexpr int kKeysPerStatement = 200;

// Runs in a destructor and in a catch block, so a DbError must not leave it. An empty name is
// normal here: creating the table may have failed before there was a name.
void dropQuietly(Connection& conn, const QString& table) {
    if (table.isEmpty() || !host::IsPlainIdentifier(table))
        return;
    try {
        conn.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    } catch (const DbError&) {
        // The table ends with the connection anyway.
    }
}

// Drops a work table when it goes out of scope.
struct DropAtEnd {
    // Held by reference, so the connection must outlive this object.
    Connection& conn;
    QString table;
    ~DropAtEnd() { dropQuietly(conn, table); }
};

// The keys as whole numbers; a text that is none names no row.
QVariantList keyNumbers(const QStringList& keys) {
    // The result can be shorter than the input: " 12 " gives 12, while "" and "abc" are left out.
    QVariantList out;
    for (const QString& k : keys) {
        bool ok = false;
        const qlonglong n = k.trimmed().toLongLong(&ok);
        if (ok)
            out << n;
    }
    return out;
}

// marks(3) gives "?,?,?". Zero gives an empty text, which would make an empty IN list, so callers
// pass at least one key.
QString marks(qsizetype n) {
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(u',');
}

} // namespace

// ---- quota view ----------------------------------------------------------------------------------

QString BuildVacationUse(Connection& conn, const QString& personTable, QString* error) {
    // A table name cannot be bound as a parameter and is pasted into the SQL text, so only a plain
    // identifier may go on.
    if (!host::IsPlainIdentifier(personTable)) {
        if (error)
            *error = QStringLiteral("no person work table");
        return {};
    }
    // Declared outside the try so that the catch can drop a table that was made before a later
    // step failed.
    QString table;
    try {
        table = host::CreateTempWorkTable(conn, kUseColumns);
        // One row per person and vacation type: 3 persons and 4 types give 12 rows. DISTINCT keeps
        // a person listed twice in the work table from doubling them.
        conn.exec(QStringLiteral("INSERT INTO %1 (cPsn_num, cVacType) SELECT DISTINCT w.cPsn_Num, t.cCode "
                                 "FROM %2 w CROSS JOIN hr_tm_VacType t")
                      .arg(table, personTable));
        // The procedure reports failure by its return value. Throwing here sends it down the same
        // path as a failed statement, which sets the reason and drops the table.
        QString why;
        if (!procedures::hr_sp_tm_VacRestCollect(conn, table, QString(), &why))
            throw DbError(why);
        return table;
    } catch (const DbError& e) {
        if (error)
            *error = e.message();
        dropQuietly(conn, table);
        return {};
    }
}

// With a name that is not a plain identifier the query comes back as constructed, without select
// list or parameters.
host::PageQuery QuotaListQuery(const QString& personTable, const QString& useTable, const QString& year) {
    host::PageQuery q;
    if (!host::IsPlainIdentifier(personTable) || !host::IsPlainIdentifier(useTable))
        return q;
    q.selectList = QStringLiteral(
        "aa.pk_hr_tm_VacRate AS pk_hr_tm_VacRate, aa.cPsn_Num AS cPsn_Num, w.cPsn_Name AS cPsn_Name, "
        "aa.vDepCode AS cDepCode, d.cDepName AS cDepName, aa.cYear AS cYear, aa.cVacType AS cVacType, "
        "t.vName AS vName, aa.dBeginDate AS dBeginDate, aa.dEndDate AS dEndDate, aa.nTotal AS nTotal, "
        "ee.nRestNow AS nRestNow, aa.vRemark AS vRemark, aa.bLastFlag AS bLastFlag");
    // The join to the use table is an inner one: a quota is listed only if that table has a row
    // for the same person, type and year. BuildVacationUse must therefore have filled it first.
    q.fromClause = QStringLiteral("hr_tm_VacRate aa JOIN %1 w ON aa.cPsn_Num = w.cPsn_Num "
                                  "LEFT JOIN Department d ON aa.vDepCode = d.cDepCode "
                                  "JOIN hr_tm_VacType t ON aa.cVacType = t.cCode "
                                  "JOIN %2 ee ON ee.cPsn_num = aa.cPsn_Num AND ee.cVacType = aa.cVacType "
                                  "AND ee.cYear = aa.cYear")
                       .arg(personTable, useTable);
    q.where = QStringLiteral("aa.cYear = ?");
    q.params = {year.trimmed()};
    // The key comes last so that quotas of one person with the same begin date keep a fixed order
    // from page to page.
    q.orderList = QStringLiteral("aa.cPsn_Num, aa.dBeginDate DESC, aa.pk_hr_tm_VacRate");
    q.keyColumn = QStringLiteral("aa.pk_hr_tm_VacRate");
    return q;
}

// ---- formula count -------------------------------------------------------------------------------

VacationUnit ReadVacationUnit(Connection& conn) {
    // Without a row for the unit the defaults stand: days, with one hour per day.
    VacationUnit u;
    const platform::Recordset rs =
        conn.query(QStringLiteral("SELECT iUnit, nCoefficient FROM hr_tm_timeunit WHERE iCode = 2"));
    if (!rs.isEmpty()) {
        u.unit = rs.at(0, 0).toInt();
        u.hoursPerDay = rs.at(0, 1).toDouble();
    }
    return u;
}

// With 8 hours per day, a quota in days from the 1st to the 3rd spans 2 * 24 + 24 = 72 hours: 9
// days (72) pass, 9.5 days (76) are refused.
QString QuotaVeto(const std::vector<ComputedQuota>& quotas, const VacationUnit& unit) {
    // With a unit other than 1 or 2 both flags are false, and both tests take the total as it
    // stands.
    const bool days = unit.unit == 1, hours = unit.unit == 2;
    for (const ComputedQuota& q : quotas) {
        const double total = q.total.isNull() ? 0 : q.total.toDouble();
        // Whole hours from the first day to the last, the last day counted in full.
        const qint64 spanHours = q.begin.isValid() && q.end.isValid() ? q.begin.daysTo(q.end) * 24 + 24 : 24;
        // A quota lacking a valid begin or end is measured against 24 hours. An end two days
        // before the begin gives -24, which refuses even a total of 0.
        if (spanHours < total * (days ? unit.hoursPerDay : 1))
            return QStringLiteral("部分或全部人员的总休时间超过开始截止时间之差，计算结果不会保存。");
    }
    // A second pass, so the span message wins over this one whatever the order of the quotas.
    for (const ComputedQuota& q : quotas) {
        const double total = q.total.isNull() ? 0 : q.total.toDouble();
        // Hours are turned into days first: at 8 per day, 2928 hours make 366 and pass, 2936 make
        // 367 and are refused. Zero hours per day would divide by zero, so 1 is used.
        const double perDay = hours && unit.hoursPerDay != 0 ? unit.hoursPerDay : 1;
        if (total / perDay > 366)
            return QStringLiteral("部分或全部人员的总休时间超过366天，计算结果不会保存。");
    }
    return {};
}

// Computes and vetoes before the transaction starts, so the period lock is held only for the seal
// test and the updates.
CountResult ComputeMarkedQuotas(Connection& conn, const QStringList& keys) {
    CountResult r;
    const QVariantList numbers = keyNumbers(keys);
    if (numbers.isEmpty()) {
        r.message = QStringLiteral("请选择休假额度纪录！");
        return r;
    }
    const QString failed = QStringLiteral("计算休假额度过程发生错误，请重试！");
    try {
        // Declared before the transaction guard and so destroyed after it: the table is dropped on
        // every way out, once the transaction has ended.
        DropAtEnd work{conn, host::CreateTempWorkTable(conn, kQuotaColumns)};
        // The stored quotas, never the texts the list shows.
        for (qsizetype i = 0; i < numbers.size(); i += kKeysPerStatement) {
            const QVariantList part = numbers.mid(i, kKeysPerStatement);
            conn.exec(QStringLiteral("INSERT INTO %1 (pk_hr_tm_VacRate, cPsn_num, cYear, cVacType, nTotal, "
                                     "dBeginDate, dEndDate) SELECT pk_hr_tm_VacRate, cPsn_Num, cYear, cVacType, "
                                     "nTotal, dBeginDate, dEndDate FROM hr_tm_VacRate WHERE pk_hr_tm_VacRate IN (%2)")
                          .arg(work.table, marks(part.size())),
                      part);
        }
        // Overwrites nTotal in the work table; hr_tm_VacRate gets the new totals only from the
        // updates further down.
        if (!host::ComputeVacRates(work.table)) {
            r.message = host::clerkFailureText(platform::lastStatementErrorCode(), failed);
            return r;
        }
        // rows and computed share their index: computed[i] belongs to the key in rows.at(i, 0).
        // The write loop relies on this.
        const platform::Recordset rows = conn.query(
            QStringLiteral("SELECT pk_hr_tm_VacRate, nTotal, dBeginDate, dEndDate FROM %1").arg(work.table));
        std::vector<ComputedQuota> computed;
        for (int i = 0; i < rows.RecordCount(); ++i)
            computed.push_back({rows.at(i, 1), platform::dateFromDb(rows.at(i, 2)), platform::dateFromDb(rows.at(i, 3))});
        r.message = QuotaVeto(computed, ReadVacationUnit(conn));
        if (!r.message.isEmpty())
            return r;

        platform::TransactionGuard tx(conn);
        // Taken as every writer that tests the seal: no period is sealed between the test and the
        // write. The spans tested are the quotas' as stored now, read under it.
        platform::lockPeriods(conn, false);
        const host::PeriodModel::SealedSpans sealed = host::PeriodModel(conn).sealedSpans();
        // Joined back to the live table because the dates in the work table may be out of date by
        // now. A quota deleted meanwhile is simply absent here; the update below notices it.
        const platform::Recordset stored = conn.query(
            QStringLiteral("SELECT v.dBeginDate, v.dEndDate FROM hr_tm_VacRate v JOIN %1 w ON "
                           "w.pk_hr_tm_VacRate = v.pk_hr_tm_VacRate")
                .arg(work.table));
        for (int i = 0; i < stored.RecordCount(); ++i)
            if (sealed.touches(platform::dateFromDb(stored.at(i, 0)), platform::dateFromDb(stored.at(i, 1)))) {
                r.message = QStringLiteral("休假额度业务时间已经封存，计算结果不会保存。");
                return r;
            }
        for (int i = 0; i < rows.RecordCount(); ++i) {
            const QVariant total = computed[size_t(i)].total.isNull() ? QVariant(0) : computed[size_t(i)].total;
            // Exactly one row must change. Zero means the quota was deleted since it was copied,
            // and the throw gives up the whole count, not just this quota.
            if (conn.exec(QStringLiteral("UPDATE hr_tm_VacRate SET nTotal = ? WHERE pk_hr_tm_VacRate = ?"),
                          {total, rows.at(i, 0)}) != 1)
                throw DbError(QStringLiteral("quota %1 is gone").arg(rows.at(i, 0).toString()));
        }
        // commit tells failure by returning false, so it is turned into the same error path as a
        // failed statement. ok and written are set only after it.
        if (!tx.commit())
            throw DbError(QStringLiteral("the transaction could not be committed"));
        r.written = rows.RecordCount();
        r.ok = true;
        return r;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: quota count failed:" << e.message() << e.sql();
        r.ok = false;
        r.message = host::clerkFailureText(e, failed);
        return r;
    }
}

// ---- delete --------------------------------------------------------------------------------------

QString NothingSelectedMessage(int kind) {
    // Spelled out per kind because some nouns differ from batchWord: overtime adds 结果, vacation
    // and rest add 安排.
    switch (kind) {
    case 1:
        return QStringLiteral("没有选择加班结果信息！");
    case 2:
        return QStringLiteral("没有选择请假信息！");
    case 3:
        return QStringLiteral("没有选择出差信息！");
    case 4:
        return QStringLiteral("没有选择休假安排信息！");
    case 5:
        return QStringLiteral("没有选择调休安排信息！");
    case 6:
        return QStringLiteral("没有选择休假额度信息！");
    default:
        return {};
    }
}

DeleteResult DeleteRecords(Connection& conn, int kind, const QStringList& keys) {
    DeleteResult d;
    if (kind < 1 || kind > 6) {
        d.message = QStringLiteral("删除日常业务数据过程发生错误！");
        return d;
    }
    BusinessStore store(conn);
    const auto k = static_cast<BusinessKind>(kind);
    QStringList pending = keys;
    if (kind == 2 || kind == 3 || kind == 6) {
        // All in one transaction; a record already gone is left out and the rest tried again.
        while (!pending.isEmpty()) {
            // With keys A, B, C and B gone, the store reports index 1; B is removed, gone becomes
            // 1, and A and C are tried again, giving deleted 2. Each retry shortens the list, so
            // the loop ends.
            const WriteResult w = store.remove(k, pending);
            if (w.ok) {
                d.deleted = static_cast<int>(pending.size());
                break;
            }
            // Only a missing record with an index inside the list can be skipped. Anything else
            // ends the command with deleted still 0.
            if (w.failure != WriteResult::Failure::NotFound || w.failedIndex < 0 || w.failedIndex >= pending.size()) {
                d.message = w.message;
                return d;
            }
            pending.removeAt(w.failedIndex);
            ++d.gone;
        }
        // Also reached when every record was already gone or no key was given: that counts as
        // success with deleted 0.
        d.ok = true;
        return d;
    }
    // Each key stands alone here: if the third of five fails, deleted and gone cover the first two
    // and the last two are not tried.
    for (const QString& key : keys) {
        const WriteResult w = store.remove(k, {key});
        if (w.ok) {
            ++d.deleted;
        } else if (w.failure == WriteResult::Failure::NotFound) {
            ++d.gone;
        } else {
            d.message = w.message; // those before it stay deleted
            return d;
        }
    }
    d.ok = true;
    return d;
}

// ---- batch modify --------------------------------------------------------------------------------

namespace {

QString batchWord(int kind) {
    switch (kind) {
    case 1:
        return QStringLiteral("加班");
    case 2:
        return QStringLiteral("请假");
    case 3:
        return QStringLiteral("出差");
    case 4:
        return QStringLiteral("休假");
    case 5:
        return QStringLiteral("调休");
    case 6:
        return QStringLiteral("休假额度");
    default:
        return {};
    }
}

} // namespace

// An empty result lets the batch go on. The overtime test comes first, so its message wins over
// the one for repeated persons.
QString BatchModifyRefusal(int kind, const QList<MarkedRow>& rows) {
    // Late-departure overtime is the daily computation's; a blank or unreadable planned-hours
    // cell counts as none.
    if (kind == 1)
        for (const MarkedRow& r : rows)
            if (r.computeType.trimmed() == QLatin1String("6") && r.plannedHours.trimmed().toDouble() == 0)
                return QStringLiteral("不能批改延时下班转加班得到的加班结果！");
    const QString word = batchWord(kind);
    if (rows.isEmpty())
        return QStringLiteral("没有选择%1信息！").arg(word);
    // Persons 01, 02, 01 are refused at the third row: a batch may hold one record per person.
    QSet<QString> persons;
    for (const MarkedRow& r : rows) {
        const QString& person = r.person; // a key: as stored
        if (persons.contains(person))
            return QStringLiteral("不能对同一个人的多条%1信息进行批改！").arg(word);
        persons.insert(person);
    }
    return {};
}

} // namespace korva::business
