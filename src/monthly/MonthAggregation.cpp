#include "monthly/MonthAggregation.h"
#include "monthly/basFormula.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/ColumnLimits.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/data/WaitWatch.h"
#include "platform/data/WriterLock.h"
#include "platform/services/Edition.h"
#include "platform/services/FormulaEngine.h"
#include "procedures/ComputeScope.h"
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>

namespace korva::monthly {

using platform::BatchWriter;
using platform::bindDate;
using platform::Connection;
using platform::DbError;

namespace {

const QString kAggregatedTable = QStringLiteral("hr_tm_MonthResult");

struct Item {
    QString code;
    int decimals = 4;
    std::optional<platform::ItemLimits> limits; // none: unchecked
};

// Numeric items of a result table that the dictionary keeps, by lower-case code.
QHash<QString, Item> numericItems(Connection& conn, const QString& tableCode) {
    QHash<QString, Item> out;
    const platform::Recordset rs =
        conn.query(QStringLiteral("SELECT citemcode, iitemtype, iitemlen, iitemdec FROM hr_sys_itemdict WHERE "
                                  "lower(ctablecode) = ? AND COALESCE(bdelflag, 0) = 0 AND iitemtype IN (3, 4)"),
                   {tableCode});
    for (int r = 0; r < rs.RecordCount(); ++r) {
        Item it;
        it.code = rs.at(r, 0).toString().trimmed();
        const int type = rs.at(r, 1).toInt();
        it.decimals = type == 3 ? 0 : std::clamp(rs.at(r, 3).toInt(), 0, 8);
        it.limits = platform::itemLimits(tableCode, it.code, type, rs.at(r, 2).toInt(), rs.at(r, 3).toInt());
        out.insert(it.code.toLower(), it);
    }
    return out;
}

// The step's own failure, carried to the run's single exit.
struct StepFailure {
    MonthAggregationResult::Outcome outcome;
    QString item, person, reason;
};

struct Pair {
    QString monthColumn, dayColumn;
    Item item;
};

// The correspondences, in order, whose fields the dictionary and the tables have; the others are
// told to the log when tellLeftOut.
std::vector<Pair> correspondencePairs(Connection& conn, const QString& target, bool tellLeftOut) {
    const platform::Recordset pairs =
        conn.query(QStringLiteral("SELECT cMonthField, cDayField FROM hr_tm_CorrespondingFields ORDER BY cCode"));
    std::vector<Pair> used;
    if (pairs.isEmpty())
        return used;
    const QHash<QString, Item> monthItems = numericItems(conn, QStringLiteral("hr_tm_monthresult"));
    const QHash<QString, Item> dayItems = numericItems(conn, QStringLiteral("hr_tm_dayresult"));
    const QHash<QString, QString> targetColumns = procedures::tableColumns(conn, target);
    const QHash<QString, QString> dayColumns = procedures::tableColumns(conn, QStringLiteral("hr_tm_DayResult"));
    for (int i = 0; i < pairs.RecordCount(); ++i) {
        const QString m = pairs.at(i, 0).toString().trimmed().toLower();
        const QString d = pairs.at(i, 1).toString().trimmed().toLower();
        if (!monthItems.contains(m) || !dayItems.contains(d) || !targetColumns.contains(m) || !dayColumns.contains(d) ||
            !BatchWriter::isIdentifier(m) || !BatchWriter::isIdentifier(d)) {
            if (tellLeftOut)
                qWarning().noquote() << "korva: correspondence left out:" << m << d;
            continue;
        }
        used.push_back({targetColumns.value(m), dayColumns.value(d), monthItems.value(m)});
    }
    return used;
}

// Each correspondence: the month field becomes the sum of its day field over the span (NULL
// without day rows), rounded to the month item's decimals. A pair whose fields the dictionary
// or the tables no longer have is left out. The sums are made a chunk of persons at a time into
// a work table (one range read of the day rows each, not a probe per person and field), checked
// against the items' lengths there, and only then written, so an overflow writes nothing.
// When the procedure wrote the sums with its rows (summed), only the rows it did not write are
// left: those of persons outside the register and, on a copy, approved ones.
int applyCorrespondences(Connection& conn, const MonthAggregationRequest& r, const QString& target, bool monthTable,
                         const QString& personTable, const std::function<void(double)>& tell,
                         const procedures::MonthCollectResult& collected) {
    const std::vector<Pair> used = correspondencePairs(conn, target, true);
    if (used.empty())
        return 0;
    const bool summed = collected.summed && collected.sumOverflows.size() == static_cast<qsizetype>(used.size());

    auto scopeOf = [&](const QString& alias) {
        QString scope = QStringLiteral("%1.cYear = ? AND %1.cMonth = ? AND %1.cPsn_Num IN (SELECT cPsn_Num FROM %2)")
                            .arg(alias, personTable);
        if (monthTable)
            scope += QStringLiteral(" AND (%1.bcheck IS NULL OR %1.bcheck <> 1)").arg(alias);
        if (summed)
            scope += QStringLiteral(" AND NOT (EXISTS (SELECT 1 FROM hr_hi_person p_ WHERE p_.cPsn_Num = %1.cPsn_Num "
                                    "AND TRIM(p_.cPsn_Num) <> '') AND (%1.bcheck IS NULL OR %1.bcheck <> 1))")
                         .arg(alias);
        return scope;
    };
    // The first item some sum does not fit, with its first person: of the rows the procedure
    // wrote and of these (first), whichever comes first in the database's order.
    auto overflow = [&](const platform::Recordset* first) {
        for (size_t i = 0; i < used.size(); ++i) {
            const QVariant here = first && !first->isEmpty() ? first->at(0, static_cast<int>(i)) : QVariant();
            QString person = here.toString();
            bool over = !here.isNull();
            // The procedure's rows never have a blank code.
            const QString written = summed ? collected.sumOverflows.at(static_cast<qsizetype>(i)) : QString();
            if (!written.isEmpty()) {
                person = !over ? written
                               : conn.scalar(QStringLiteral("SELECT MIN(k) FROM (SELECT CAST(? AS varchar(20)) AS k "
                                                            "UNION ALL SELECT CAST(? AS varchar(20))) x"),
                                             {person, written})
                                     .toString();
                over = true;
            }
            if (over)
                throw StepFailure{MonthAggregationResult::Overflow, used[i].item.code, person,
                                  QStringLiteral("the sum of %1 does not fit %2").arg(used[i].dayColumn,
                                                                                     used[i].item.code)};
        }
    };
    const QVariantList scopeParams = {r.year.trimmed(), r.period.trimmed()};
    const QVariantList span = {bindDate(r.from), bindDate(r.to)};

    // The sums keep the type their expression gives (no affinity on SQLite), as the field got them.
    const QString keys = conn.uniqueTempName(QStringLiteral("korva_corrk_"));
    const QString sums = conn.uniqueTempName(QStringLiteral("korva_corr_"));
    QStringList defs{QStringLiteral("k varchar(20) PRIMARY KEY")}, names{QStringLiteral("k")}, totals, sets;
    for (size_t i = 0; i < used.size(); ++i) {
        const QString v = QStringLiteral("v%1").arg(i);
        defs << (conn.isPostgres() ? v + QStringLiteral(" numeric") : v);
        names << v;
        totals << QStringLiteral("ROUND(SUM(d_.%1), %2)").arg(used[i].dayColumn).arg(used[i].item.decimals);
        sets << QStringLiteral("%1 = s_.%2").arg(used[i].monthColumn, v);
    }
    struct Drop {
        Connection& conn;
        QStringList tables;
        ~Drop() {
            for (const QString& t : tables) {
                try {
                    conn.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t));
                } catch (const DbError&) {
                    // A failed transaction takes it along; it is the session's anyway.
                }
            }
        }
    } drop{conn, {keys, sums}};

    // The persons the step touches, found once (the scope read per chunk made the step grow with
    // the square of the persons), then taken a chunk at a time by range in code order.
    conn.exec(conn.dialect().createTempTable(keys, QStringLiteral("k varchar(20) PRIMARY KEY")));
    conn.exec(QStringLiteral("INSERT INTO %1 (k) SELECT DISTINCT t_.cPsn_Num FROM %2 t_ WHERE %3")
                  .arg(keys, target, scopeOf(QStringLiteral("t_"))),
              scopeParams);
    if (conn.isPostgres())
        conn.exec(QStringLiteral("ANALYZE %1").arg(keys));
    QStringList codes;
    procedures::forEachRow(conn, QStringLiteral("SELECT k FROM %1 ORDER BY k").arg(keys), {},
                           [&](const QSqlQuery& q) { codes << q.value(0).toString(); });
    if (codes.isEmpty()) {
        overflow(nullptr);
        return static_cast<int>(used.size());
    }
    const qsizetype chunk = std::max(1, r.chunkPersons);
    const qsizetype chunks = (codes.size() + chunk - 1) / chunk;
    auto bounds = [&](qsizetype c) {
        return QVariantList{codes.at(c * chunk), codes.at(std::min(codes.size(), (c + 1) * chunk) - 1)};
    };

    conn.exec(conn.dialect().createTempTable(sums, defs.join(QStringLiteral(", "))));
    const QString fill =
        QStringLiteral("INSERT INTO %1 (%2) SELECT p_.k, %3 FROM %4 p_ LEFT JOIN hr_tm_DayResult d_ ON d_.cPsn_Num = "
                       "p_.k AND d_.cPsn_Num BETWEEN ? AND ? AND d_.dDutyDate BETWEEN ? AND ? WHERE p_.k BETWEEN ? AND ? "
                       "GROUP BY p_.k")
            .arg(sums, names.join(QStringLiteral(", ")), totals.join(QStringLiteral(", ")), keys);
    for (qsizetype c = 0; c < chunks; ++c) {
        const QVariantList range = bounds(c);
        conn.exec(fill, range + span + range);
        if (tell)
            tell(0.5 * double(c + 1) / double(chunks));
    }
    if (conn.isPostgres())
        conn.exec(QStringLiteral("ANALYZE %1").arg(sums));

    // The first item (in the pairs' order) some sum does not fit, with its first person.
    QStringList over;
    for (size_t i = 0; i < used.size(); ++i)
        if (used[i].item.limits)
            over << QStringLiteral("MIN(CASE WHEN %1 THEN k END)")
                        .arg(used[i].item.limits->outOfRangeSql(QStringLiteral("v%1").arg(i)));
        else
            over << QStringLiteral("NULL");
    const platform::Recordset first = conn.query(QStringLiteral("SELECT %1 FROM %2").arg(over.join(", "), sums));
    overflow(&first);

    // The sums hold only the scope's persons: the rows are the persons' of the year and period
    // (unapproved on the month table).
    QString rows = QStringLiteral("%1.cYear = ? AND %1.cMonth = ?").arg(target);
    if (monthTable)
        rows += QStringLiteral(" AND (%1.bcheck IS NULL OR %1.bcheck <> 1)").arg(target);
    const QString write = QStringLiteral("UPDATE %1 SET %2 FROM %3 s_ WHERE s_.k = %1.cPsn_Num AND s_.k BETWEEN ? AND ? "
                                         "AND %4")
                              .arg(target, sets.join(QStringLiteral(", ")), sums, rows);
    for (qsizetype c = 0; c < chunks; ++c) {
        conn.exec(write, bounds(c) + scopeParams);
        if (tell)
            tell(0.5 + 0.5 * double(c + 1) / double(chunks));
    }
    return static_cast<int>(used.size());
}

} // namespace

QString MonthAggregationResult::message() const {
    if (outcome == Done)
        return {};
    if (outcome == Overflow) {
        if (step == Correspondences)
            return QStringLiteral("月结果中有对应字段定义数值太小，发生了汇总溢出错误，请调整字段的大小！");
        if (step == Formulas)
            return QStringLiteral("在定义公式的字段中，有数据溢出，请确认！");
        return QStringLiteral("月结果中有字段定义数值太小，发生了汇总溢出错误，请调整字段的大小！");
    }
    if (busy)
        return platform::busyText();
    return QStringLiteral("汇总的过程中没有成功，请重试！");
}

QString MonthAggregationResult::skippedMessage() const {
    if (skippedFormulas.isEmpty())
        return {};
    return QStringLiteral("以下公式无法计算，已跳过：\n%1").arg(skippedFormulas.join(u'\n'));
}

MonthAggregationResult CollectMonthResult(Connection& conn, const MonthAggregationRequest& request) {
    MonthAggregationResult result;
    const QString target = request.target.trimmed();
    const bool monthTable = target.compare(kAggregatedTable, Qt::CaseInsensitive) == 0;
    const QString table = monthTable ? kAggregatedTable : target;
    const QString personTable = request.personTable.trimmed();
    QElapsedTimer clock;
    try {
        platform::TransactionGuard tx(conn);
        // The periods stay locked against sealing until the commit, so the procedure's sealed test
        // holds for the rows it writes (a period being sealed meanwhile is waited for). No row
        // locks: the transaction stays without an id, and the procedure may still read ahead on
        // other connections.
        if (monthTable)
            platform::lockPeriods(conn, false);

        clock.start();
        procedures::MonthCollectArgs args;
        args.from = request.from;
        args.to = request.to;
        args.year = request.year;
        args.period = request.period;
        args.personTable = personTable;
        args.target = table;
        args.chunkPersons = request.chunkPersons;
        // The share of the run each step tells: the procedure most of it.
        auto stretch = [&request](double from, double to) -> std::function<void(double)> {
            if (!request.progress)
                return {};
            return [&request, from, to](double done) { request.progress(from + (to - from) * done); };
        };
        args.progress = stretch(0.0, 0.8);
        procedures::MonthCollectResult collected;
        if (platform::isClassic()) {
            // The classic edition's two procedures, the second on the rows the first made; each
            // takes the cross-period table.
            args.contentTable = request.contentTable;
            collected = procedures::hr_sp_tm_MonthCollect(conn, args);
            if (collected.ok()) {
                const procedures::MonthCollectStats rows = collected.stats;
                collected = procedures::hr_sp_tm_AddMonthCol(conn, args);
                if (collected.ok())
                    collected.stats = rows;
            }
        } else {
            // On PostgreSQL the procedure writes the correspondences' sums with its rows: each row
            // written once, and the day rows read once.
            if (conn.isPostgres() && BatchWriter::isIdentifier(table) &&
                (monthTable || procedures::isPrivateWorkTable(conn, table)))
                for (const Pair& p : correspondencePairs(conn, table, false))
                    args.sums.push_back({p.monthColumn, p.dayColumn, p.item.decimals, p.item.limits});
            collected = procedures::hr_sp_tm_MonthCollect2(conn, args);
        }
        result.stats = collected.stats;
        result.procedureSeconds = clock.nsecsElapsed() / 1e9;
        if (!collected.ok()) {
            result.outcome = collected.status == procedures::MonthCollectResult::Overflow
                                 ? MonthAggregationResult::Overflow
                                 : MonthAggregationResult::Failed;
            result.item = collected.item;
            result.person = collected.person;
            result.reason = collected.error;
            result.busy = collected.busy;
            return result;
        }

        // Month rows made in bulk: without statistics PostgreSQL takes a period's rows for one
        // and sums every person's days before narrowing to the persons asked. Only the columns
        // the later steps choose rows by: all of them take several times as long.
        if (conn.isPostgres() && result.stats.inserted >= 1000) {
            conn.exec(QStringLiteral("ANALYZE %1 (cPsn_Num, cYear, cMonth, bcheck)").arg(table));
            if (request.progress)
                request.progress(0.82);
        }

        result.step = MonthAggregationResult::Correspondences;
        clock.restart();
        result.correspondences =
            applyCorrespondences(conn, request, table, monthTable, personTable, stretch(0.82, 0.9), collected);
        if (request.progress)
            request.progress(0.9);
        result.correspondenceSeconds = clock.nsecsElapsed() / 1e9;

        result.step = MonthAggregationResult::Formulas;
        clock.restart();
        std::vector<platform::formula::FormulaRef> formulas = ActiveFormulas(conn, QString::fromLatin1(kMonthTableCode));
        if (!formulas.empty()) {
            platform::formula::ApplyRequest apply;
            apply.context = QString::fromLatin1(platform::formula::kMonthContext);
            apply.writeTable = table;
            apply.formulas = std::move(formulas);
            if (monthTable) {
                apply.scope = QStringLiteral("%1.cYear = ? AND %1.cMonth = ? AND %1.cPsn_Num IN (SELECT cPsn_Num "
                                             "FROM %2) AND (%1.bcheck IS NULL OR %1.bcheck <> 1)")
                                  .arg(table, personTable);
                apply.scopeParams = {request.year.trimmed(), request.period.trimmed()};
            }
            // On PostgreSQL a part per chunk of the procedure's persons, so the run keeps telling
            // its progress; SQLite runs the formulas of 100,000 persons in half a second, and each
            // part would look the persons up afresh.
            if (conn.isPostgres()) {
                apply.splitColumn = QStringLiteral("cPsn_Num");
                apply.splits = collected.splits;
                apply.progress = stretch(0.9, 1.0);
            }
            const platform::formula::ApplyResult applied = platform::formula::apply(conn, apply);
            for (const platform::formula::Skipped& s : applied.skipped)
                result.skippedFormulas << QStringLiteral("%1：%2").arg(s.name, s.reason);
            if (!applied.ok)
                throw StepFailure{applied.overflow ? MonthAggregationResult::Overflow : MonthAggregationResult::Failed,
                                  applied.item, {}, applied.error};
            result.formulas = applied.applied;
        }
        result.formulaSeconds = clock.nsecsElapsed() / 1e9;
        if (request.progress)
            request.progress(1.0);
        if (!tx.commit())
            throw DbError(QStringLiteral("the month results could not be committed"));
    } catch (const StepFailure& f) {
        result.outcome = f.outcome;
        result.item = f.item;
        result.person = f.person;
        result.reason = f.reason;
        return result;
    } catch (const DbError& e) {
        // A value the server itself refused (PostgreSQL's numeric overflow) is told as the checks
        // tell it on SQLite, after the step it stopped.
        result.outcome = platform::isOverflowCode(e.code()) ? MonthAggregationResult::Overflow
                                                            : MonthAggregationResult::Failed;
        result.reason = e.message();
        result.busy = platform::isBusyCode(e.code());
        return result;
    }
    result.outcome = MonthAggregationResult::Done;
    return result;
}

QString MakeMonthResultCopy(Connection& conn, QString* error) {
    try {
        QStringList columns;
        {
            QSqlQuery q(conn.db());
            const QString sql = QStringLiteral("SELECT * FROM hr_tm_MonthResult WHERE 1 = 0");
            if (const platform::WaitMark mark; !q.exec(sql))
                throw platform::statementFailure(conn, q.lastError(), sql);
            const QSqlRecord rec = q.record();
            for (int i = 0; i < rec.count(); ++i)
                if (rec.fieldName(i).compare(QLatin1String("pk_hr_tm_MonthResult"), Qt::CaseInsensitive) != 0)
                    columns << rec.fieldName(i);
        }
        const QString name = conn.uniqueTempName(QStringLiteral("WxContentMonthTemp"));
        // No row carries the year 9999: the copy starts empty with the table's column types.
        conn.exec(QStringLiteral("CREATE TEMP TABLE %1 AS SELECT %2 FROM hr_tm_MonthResult WHERE cYear = '9999'")
                      .arg(name, columns.join(QStringLiteral(", "))));
        return name;
    } catch (const DbError& e) {
        if (error)
            *error = e.message();
        return {};
    }
}

} // namespace korva::monthly
