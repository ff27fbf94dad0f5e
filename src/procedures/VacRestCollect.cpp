#include "procedures/VacRestCollect.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "procedures/ComputeScope.h"
#include "procedures/WallClock.h"
#include <QHash>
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

        // A vacation counts in the quota whose validity (first day to the day after the last)
        // holds its begin; when two years' validities both do, in the later-beginning one (the
        // later year when they begin together). Quotas and vacations are read once each and
        // matched here: a person's handful of quotas, no correlated search per row.
        QString quotaSql = QStringLiteral(
                               "SELECT q.cPsn_Num, q.cVacType, q.cYear, q.nRested, "
                               "CAST(q.dBeginDate AS varchar(10)) AS qb, CAST(q.dEndDate AS varchar(10)) AS qe "
                               "FROM %1 p JOIN hr_tm_VacRate q ON q.cPsn_Num = p.cPsn_Num AND q.cVacType = p.cVacType")
                               .arg(pairs);
        QString vacSql = QStringLiteral("SELECT v.cPsn_Num, v.cVacType, CAST(v.dBeginDate AS varchar(19)) AS vb, "
                                        "v.nVacDays FROM (SELECT DISTINCT cPsn_Num FROM %1 %2) p "
                                        "JOIN hr_tm_Vac v ON v.cPsn_Num = p.cPsn_Num WHERE v.nVacDays IS NOT NULL");
        if (!id.isEmpty())
            vacSql += QStringLiteral(" AND (v.iRecordID IS NULL OR v.iRecordID <> ?)");

        struct Quota {
            QString person, type, year;
            double rested = 0, used = 0;
            Instant begin = kNoInstant, end = kNoInstant; // end: the day after the last
        };
        std::vector<Quota> quotas;
        // Quotas of a person and vacation type (the stored texts), by index into quotas.
        QHash<QPair<QString, QString>, std::vector<size_t>> byPair;

        BatchWriter w(conn, table,
                      {QStringLiteral("cPsn_num"), QStringLiteral("cYear"), QStringLiteral("cVacType"),
                       QStringLiteral("nRestNow")});
        ComputeScope scope;
        scope.allPersons = true;
        scope.chunkPersons = chunkPersons;
        forEachChunkOf(scope, persons, [&](const ComputeScope& part) {
            clock.restart();
            quotas.clear();
            byPair.clear();
            QVariantList range;
            QString quotaRange, vacRange;
            if (!part.allPersons) {
                range << part.persons.first() << part.persons.last();
                quotaRange = QStringLiteral(" WHERE p.cPsn_Num >= ? AND p.cPsn_Num <= ?");
                vacRange = QStringLiteral("WHERE cPsn_Num >= ? AND cPsn_Num <= ?");
            }
            forEachRow(conn, quotaSql + quotaRange, range, [&](const QSqlQuery& q) {
                Quota k;
                k.person = q.value(0).toString();
                k.type = q.value(1).toString();
                k.year = q.value(2).toString();
                k.rested = q.value(3).toDouble();
                k.begin = instantFromDb(q.value(4));
                k.end = instantFromDb(q.value(5));
                if (k.end != kNoInstant)
                    k.end += kSecondsPerDay;
                byPair[qMakePair(k.person, k.type)].push_back(quotas.size());
                quotas.push_back(std::move(k));
            });
            QVariantList vacArgs = range;
            if (!id.isEmpty())
                vacArgs << leftOut;
            forEachRow(conn, vacSql.arg(pairs, vacRange), vacArgs, [&](const QSqlQuery& q) {
                const auto it = byPair.constFind(qMakePair(q.value(0).toString(), q.value(1).toString()));
                if (it == byPair.constEnd())
                    return;
                const Instant begin = instantFromDb(q.value(2));
                if (begin == kNoInstant)
                    return;
                Quota* best = nullptr;
                for (size_t i : *it) {
                    Quota& k = quotas[i];
                    if (k.begin == kNoInstant || k.end == kNoInstant || begin < k.begin || begin >= k.end)
                        continue;
                    if (!best || k.begin > best->begin || (k.begin == best->begin && k.year > best->year))
                        best = &k;
                }
                if (best)
                    best->used += q.value(3).toDouble();
            });
            st.rowsRead += static_cast<int>(quotas.size());
            ++st.chunks;
            st.readSeconds += clock.nsecsElapsed() / 1e9;
            clock.restart();
            for (const Quota& k : quotas)
                w.add({k.person.trimmed(), k.year.trimmed(), k.type.trimmed(), std::round((k.rested + k.used) * 10000.0) / 10000.0});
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
