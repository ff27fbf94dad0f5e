#include "procedures/VacRestCollect.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "procedures/ComputeScope.h"
#include <QElapsedTimer>
#include <cmath>

namespace korva::procedures {

using platform::BatchWriter;
using platform::DbError;

bool hr_sp_tm_VacRestCollect(platform::Connection& conn, const QString& workTable, const QString& recordId,
                             QString* error, VacRestStats* stats, int chunkPersons) {
    VacRestStats local;
    VacRestStats& st = stats ? *stats : local;
    st = {};
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QString table = workTable.trimmed();
    if (table.startsWith(QLatin1String("tempdb.."), Qt::CaseInsensitive))
        table = table.mid(8).trimmed();
    if (!BatchWriter::isIdentifier(table))
        return fail(QStringLiteral("\"%1\" is no work table name").arg(workTable.trimmed()));
    const QString id = recordId.trimmed();
    qlonglong leftOut = 0;
    if (!id.isEmpty()) {
        bool ok = false;
        leftOut = id.toLongLong(&ok);
        if (!ok)
            return fail(QStringLiteral("the vacation record id \"%1\" is no whole number").arg(id));
    }
    try {
        if (!isPrivateWorkTable(conn, table))
            return fail(QStringLiteral("there is no work table %1 of this session").arg(table));
        platform::TransactionGuard tx(conn);
        QElapsedTimer clock;
        clock.start();
        // The pairs asked, trimmed and once each, keyed by person: the work table is then free
        // for the answer, and a chunk of persons is one range of the key.
        const QString pairs = conn.uniqueTempName(QStringLiteral("korva_vacpair_"));
        conn.exec(conn.dialect().createTempTable(
            pairs, QStringLiteral("cPsn_Num text NOT NULL, cVacType text NOT NULL, PRIMARY KEY (cPsn_Num, cVacType)")));
        conn.exec(QStringLiteral("INSERT INTO %1 (cPsn_Num, cVacType) SELECT DISTINCT TRIM(cPsn_num), TRIM(cVacType) "
                                 "FROM %2 WHERE TRIM(cPsn_num) <> '' AND TRIM(cVacType) <> ''")
                      .arg(pairs, table));
        // The server keeps no statistics of a work table by itself; without them it plans the
        // join for a handful of pairs.
        if (conn.isPostgres())
            conn.exec(QStringLiteral("ANALYZE %1").arg(pairs));
        QStringList persons;
        forEachRow(conn, QStringLiteral("SELECT DISTINCT cPsn_Num FROM %1 ORDER BY cPsn_Num").arg(pairs), {},
                   [&](const QSqlQuery& q) { persons << q.value(0).toString(); });
        conn.exec(QStringLiteral("DELETE FROM %1").arg(table));
        st.readSeconds += clock.nsecsElapsed() / 1e9;

        // A vacation counts in the quota whose validity holds its begin; when two years'
        // validities both do, in the later-beginning one.
        const platform::Dialect& d = conn.dialect();
        const QString endOf = d.addDays(QStringLiteral("q.dEndDate"), QStringLiteral("1"));
        const QString endOf2 = d.addDays(QStringLiteral("q2.dEndDate"), QStringLiteral("1"));
        QString sql =
            QStringLiteral(
                "SELECT q.cPsn_Num, q.cVacType, q.cYear, COALESCE(q.nRested, 0) AS rested, "
                "COALESCE(SUM(v.nVacDays), 0) AS used "
                "FROM %1 p "
                "JOIN hr_tm_VacRate q ON q.cPsn_Num = p.cPsn_Num AND q.cVacType = p.cVacType "
                "LEFT JOIN hr_tm_Vac v ON v.cPsn_Num = q.cPsn_Num AND v.cVacType = q.cVacType "
                "AND v.dBeginDate >= q.dBeginDate AND v.dBeginDate < %2 "
                "AND NOT EXISTS (SELECT 1 FROM hr_tm_VacRate q2 WHERE q2.cPsn_Num = q.cPsn_Num "
                "AND q2.cVacType = q.cVacType AND q2.cYear <> q.cYear AND v.dBeginDate >= q2.dBeginDate "
                "AND v.dBeginDate < %3 AND (q2.dBeginDate > q.dBeginDate OR "
                "(q2.dBeginDate = q.dBeginDate AND q2.cYear > q.cYear)))")
                .arg(pairs, endOf, endOf2);
        QVariantList params;
        if (!id.isEmpty()) {
            sql += QStringLiteral(" AND (v.iRecordID IS NULL OR v.iRecordID <> ?)");
            params << leftOut;
        }
        // One quota is one row; grouping by its key spares comparing texts.
        const QString group = QStringLiteral(" GROUP BY q.pk_hr_tm_VacRate");

        BatchWriter w(conn, table,
                      {QStringLiteral("cPsn_num"), QStringLiteral("cYear"), QStringLiteral("cVacType"),
                       QStringLiteral("nRestNow")});
        ComputeScope scope;
        scope.allPersons = true;
        scope.chunkPersons = chunkPersons;
        std::vector<QVariantList> rows;
        forEachChunkOf(scope, persons, [&](const ComputeScope& part) {
            clock.restart();
            rows.clear();
            QVariantList args = params;
            QString chunkSql = sql;
            if (!part.allPersons) {
                chunkSql += QStringLiteral(" WHERE p.cPsn_Num >= ? AND p.cPsn_Num <= ?");
                args << part.persons.first() << part.persons.last();
            }
            forEachRow(conn, chunkSql + group, args, [&](const QSqlQuery& q) {
                const double used = q.value(3).toDouble() + q.value(4).toDouble();
                rows.push_back({q.value(0).toString().trimmed(), q.value(2).toString().trimmed(),
                                q.value(1).toString().trimmed(), std::round(used * 10000.0) / 10000.0});
            });
            st.rowsRead += static_cast<int>(rows.size());
            ++st.chunks;
            st.readSeconds += clock.nsecsElapsed() / 1e9;
            clock.restart();
            for (const QVariantList& r : rows)
                w.add(r);
            st.writeSeconds += clock.nsecsElapsed() / 1e9;
        });
        clock.restart();
        st.rowsWritten = w.finish();
        conn.exec(QStringLiteral("DROP TABLE %1").arg(pairs));
        if (!tx.commit())
            throw DbError(QStringLiteral("the vacation use could not be committed"));
        st.writeSeconds += clock.nsecsElapsed() / 1e9;
    } catch (const DbError& e) {
        return fail(e.message());
    }
    return true;
}

} // namespace korva::procedures
