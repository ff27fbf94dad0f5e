/*
 * Reads and writes the raw swipes of hr_tm_OriCardData. Reads share one SELECT and one row decoder
 * that matches its columns by position, and stream() hands the rows over one at a time. Inserts
 * pair a fixed column list with a value list of the same order. Flag changes and deletes run one
 * statement per id in a transaction and are given up as a whole when the row count does not match
 * the ids.
 */
#include "timeclock/SwipeRepository.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/WaitWatch.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using korva::platform::BatchWriter;
using korva::platform::bindDateTime;
using korva::platform::Connection;
using korva::platform::dateTimeFromDb;
using korva::platform::DbError;
using korva::platform::TransactionGuard;
using korva::procedures::bindInstant;
using korva::procedures::Instant;
using korva::procedures::instantFromDb;
using korva::procedures::instantOf;

namespace korva::timeclock {

namespace {

// Longer person lists go through a work table instead of an IN list.
constexpr int kMaxInList = 500;

// The swipe time is read as text: a driver's QDateTime is a local time, and the local clock
// may skip the swipe's minute.
const QString kSelect = QStringLiteral(
    "SELECT o.uRecordId, o.cPsn_Num, o.vCardNo, CAST(o.dDateTime AS varchar(19)) AS dt, o.bManual, o.iFlag, "
    "o.bEffect, o.bDuty, o.bOverTime, o.dSysTime, o.cOptPsn_Num, o.vRemark, o.vReason, o.iPeriodId "
    "FROM hr_tm_OriCardData o");

// Empty text goes in as NULL, and the NULL carries the string type so that the driver knows what
// kind of parameter it binds.
QVariant textOrNullSwipeRepository(const QString& s) {
    return s.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
}

// Positions 0 to 13 follow the column list of kSelect. A column put in the middle there shifts
// each later index here.
RawSwipe fromQuery(const QSqlQuery& q) {
    RawSwipe s;
    s.uRecordId = q.value(0).toLongLong();
    s.cPsn_Num = q.value(1).toString();
    s.vCardNo = q.value(2).toString();
    s.dDateTime = instantFromDb(q.value(3));
    s.bManual = q.value(4).toInt();
    s.iFlag = q.value(5).toInt();
    s.bEffect = q.value(6).toInt();
    s.bDuty = q.value(7).toInt();
    s.bOverTime = q.value(8).toInt();
    s.dSysTime = dateTimeFromDb(q.value(9));
    s.cOptPsn_Num = q.value(10).toString();
    s.vRemark = q.value(11).toString();
    s.vReason = q.value(12).toString();
    // A missing period stays a null QVariant instead of becoming 0, so insertValues() can write it
    // back as NULL.
    s.iPeriodId = q.value(13).isNull() ? QVariant() : QVariant(q.value(13).toInt());
    return s;
}

// Runs a bound SELECT forward only and hands each row over.
void stream(Connection& conn, const QString& sql, const QVariantList& params,
            const std::function<void(const QSqlQuery&)>& row) {
    if (!conn.isOpen())
        throw DbError(QStringLiteral("connection is not open"));
    QSqlQuery q(conn.db());
    // Rows already passed need not be kept by the driver, which keeps long reads small. The
    // callback must take what it needs from the current row, as there is no way back.
    q.setForwardOnly(true);
    const korva::platform::WaitMark mark;
    bool ok = q.prepare(sql);
    if (ok) {
        for (int i = 0; i < params.size(); ++i)
            q.bindValue(i, params.at(i));
        ok = q.exec();
    }
    if (!ok)
        throw korva::platform::statementFailure(conn, q.lastError(), sql, params);
    while (q.next())
        row(q);
    // next() returns false at the end of the rows and also when a fetch fails, so leaving the loop
    // does not by itself prove that the result was complete.
    korva::platform::finishRows(conn, q, sql);
}

} // namespace

// uRecordId is not in the list, so an insert never sets it. The order has to stay in step with
// insertValues().
const QStringList& SwipeRepository::insertColumns() {
    static const QStringList cols = {
        QStringLiteral("cPsn_Num"),  QStringLiteral("vCardNo"),  QStringLiteral("dDateTime"),
        QStringLiteral("bManual"),   QStringLiteral("iFlag"),    QStringLiteral("bEffect"),
        QStringLiteral("bDuty"),     QStringLiteral("bOverTime"), QStringLiteral("dSysTime"),
        QStringLiteral("cOptPsn_Num"), QStringLiteral("vRemark"), QStringLiteral("vReason"),
        QStringLiteral("iPeriodId")};
    return cols;
}

// Person and card are passed on even when empty, while operator, remark and reason turn into NULL.
// The period needs a typed NULL of its own because the record holds it as an untyped QVariant.
QVariantList SwipeRepository::insertValues(const RawSwipe& s) {
    return {s.cPsn_Num,
            s.vCardNo,
            bindInstant(s.dDateTime),
            s.bManual,
            s.iFlag,
            s.bEffect,
            s.bDuty,
            s.bOverTime,
            bindDateTime(s.dSysTime),
            textOrNullSwipeRepository(s.cOptPsn_Num),
            textOrNullSwipeRepository(s.vRemark),
            textOrNullSwipeRepository(s.vReason),
            s.iPeriodId.isNull() ? QVariant(QMetaType::fromType<int>()) : QVariant(s.iPeriodId.toInt())};
}

// Conditions and parameters grow side by side, and the placeholders are bound by position: persons
// first, then the lower and the upper bound. Two persons with both days set give four parameters.
// A new condition with a placeholder must append its value at the same point. A personTable takes
// precedence over persons.
void SwipeRepository::forEach(const SwipeQuery& query, const std::function<void(const RawSwipe&)>& visit) const {
    QStringList where;
    QVariantList params;
    QString from = kSelect;
    QString workTable;
    if (!query.personTable.isEmpty()) {
        // A table name cannot be bound and becomes part of the statement's text, so anything that
        // is not an identifier is refused.
        if (!BatchWriter::isIdentifier(query.personTable))
            throw DbError(QStringLiteral("not a work table name: %1").arg(query.personTable));
        workTable = query.personTable;
    } else if (query.persons.size() > kMaxInList) {
        // 500 persons still go into the IN list; the 501st switches to a work table. A person
        // named twice there does not double the swipes, since IN only tests membership.
        workTable = m_conn.uniqueTempName(QStringLiteral("HR_TM_SW_"));
        m_conn.exec(m_conn.dialect().createTempTable(workTable, QStringLiteral("cPsn_Num varchar(20)")));
        std::vector<QVariantList> rows;
        rows.reserve(static_cast<size_t>(query.persons.size()));
        for (const QString& p : query.persons)
            rows.push_back({p});
        BatchWriter::write(m_conn, workTable, {QStringLiteral("cPsn_Num")}, rows);
    } else if (!query.persons.isEmpty()) {
        QStringList marks;
        for (const QString& p : query.persons) {
            marks << QStringLiteral("?");
            params << p;
        }
        where << QStringLiteral("o.cPsn_Num IN (%1)").arg(marks.join(QStringLiteral(", ")));
    }
    if (!workTable.isEmpty())
        where << QStringLiteral("o.cPsn_Num IN (SELECT w.cPsn_Num FROM %1 w)").arg(workTable);
    // A day's end is the next day's start: sub-second values of the last day still count.
    if (query.from.isValid()) {
        where << QStringLiteral("o.dDateTime >= ?");
        params << bindInstant(instantOf(query.from));
    }
    // With from and to both 5 March, the bounds run from 5 March 00:00 up to, but not including, 6
    // March 00:00.
    if (query.to.isValid()) {
        where << QStringLiteral("o.dDateTime < ?");
        params << bindInstant(instantOf(query.to.addDays(1)));
    }
    // In SQL a comparison with NULL is not true, so a row without a flag is left out here as well.
    if (!query.includeVoided)
        where << QStringLiteral("o.iFlag <> 9");
    if (!query.includeConsumed)
        where << QStringLiteral("o.iFlag <> 8");
    QString sql = from;
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // The record id settles the order of swipes of one person at the same time, so repeated reads
    // give the same sequence.
    sql += QStringLiteral(" ORDER BY o.cPsn_Num, o.dDateTime, o.uRecordId");

    // Drops only a table made in this call; one named by the caller stays. A failed drop is
    // swallowed so that it neither spoils a finished read nor hides the error that ended it.
    auto dropOwn = [&] {
        if (!workTable.isEmpty() && workTable != query.personTable) {
            try {
                m_conn.exec(QStringLiteral("DROP TABLE %1").arg(workTable));
            } catch (const DbError&) {
            }
        }
    };
    // Catches everything, because visit() is the caller's code and may throw something other than
    // DbError.
    try {
        stream(m_conn, sql, params, [&](const QSqlQuery& q) { visit(fromQuery(q)); });
    } catch (...) {
        dropOwn();
        throw;
    }
    dropOwn();
}

std::vector<RawSwipe> SwipeRepository::read(const SwipeQuery& q) const {
    std::vector<RawSwipe> out;
    forEach(q, [&](const RawSwipe& s) { out.push_back(s); });
    return out;
}

// None of the filters of forEach() apply, so a voided or consumed swipe is found too. Without a
// match the callback does not run and the fresh record is returned.
RawSwipe SwipeRepository::byId(qint64 id) const {
    RawSwipe out;
    stream(m_conn, kSelect + QStringLiteral(" WHERE o.uRecordId = ?"), {id},
           [&](const QSqlQuery& q) { out = fromQuery(q); });
    return out;
}

// The time is compared for equality, so a swipe stored in the same minute with other seconds does
// not count as present.
bool SwipeRepository::exists(const QString& card, Instant at, const QString& person) const {
    return m_conn
               .scalar(QStringLiteral("SELECT count(*) FROM hr_tm_OriCardData WHERE vCardNo = ? AND dDateTime = ? "
                                      "AND cPsn_Num = ?"),
                       {card, bindInstant(at), person})
               .toInt() > 0;
}

int SwipeRepository::insert(const std::vector<RawSwipe>& swipes) {
    if (swipes.empty())
        return 0;
    BatchWriter w(m_conn, QStringLiteral("hr_tm_OriCardData"), insertColumns());
    for (const RawSwipe& s : swipes)
        w.add(insertValues(s));
    return w.finish();
}

int SwipeRepository::setFlag(const QList<qint64>& ids, int flag, const QString& operatorId,
                             const QDateTime& sysTime) {
    TransactionGuard tx(m_conn);
    if (!tx.active())
        throw DbError(QStringLiteral("cannot start a transaction"));
    int changed = 0;
    for (qint64 id : ids)
        changed += m_conn.exec(QStringLiteral("UPDATE hr_tm_OriCardData SET iFlag = ?, cOptPsn_Num = ?, dSysTime = ? "
                                              "WHERE uRecordId = ?"),
                               {flag, textOrNullSwipeRepository(operatorId), bindDateTime(sysTime), id});
    // Three ids of which one is gone give 2 changed rows against 3 ids: the result is -1 and the
    // other two updates are undone. An empty list matches with 0 and commits.
    if (changed != ids.size())
        return -1; // the guard rolls back
    if (!tx.commit())
        throw DbError(QStringLiteral("commit failed"));
    return changed;
}

int SwipeRepository::remove(const QList<qint64>& ids) {
    TransactionGuard tx(m_conn);
    if (!tx.active())
        throw DbError(QStringLiteral("cannot start a transaction"));
    int removed = 0;
    for (qint64 id : ids)
        removed += m_conn.exec(QStringLiteral("DELETE FROM hr_tm_OriCardData WHERE uRecordId = ?"), {id});
    // The same id listed twice ends here as well: the second DELETE finds nothing, 1 differs from
    // 2, and the first delete is rolled back.
    if (removed != ids.size())
        return -1;
    if (!tx.commit())
        throw DbError(QStringLiteral("commit failed"));
    return removed;
}

// Codes are trimmed so that padding in the column does not make them differ from the trimmed code
// SupplementSwipes() stores.
std::vector<SwipeReason> LoadSwipeReasons(Connection& conn) {
    const auto rs =
        conn.query(QStringLiteral("SELECT ccodeid, vdescription FROM hr_ct320 ORDER BY ccodeid"));
    std::vector<SwipeReason> out;
    for (int i = 0; i < rs.RecordCount(); ++i)
        out.push_back({rs.at(i, 0).toString().trimmed(), rs.at(i, 1).toString().trimmed()});
    return out;
}

} // namespace korva::timeclock
