#include "DayComputationRun.h"
#include "host/ColumnSets.h"
#include "host/CommonChecks.h"
#include "monthly/basFormula.h"
#include "platform/data/Connection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"
#include "platform/data/StatementError.h"
#include "platform/services/FormulaEngine.h"
#include "procedures/ComputeInputs.h"
#include "procedures/DayCompute.h"
#include "platform/data/BatchWriter.h"
#include "procedures/OverTimeCompute.h"
#include <QDebug>
#include <QElapsedTimer>
#include <QSet>

using korva::platform::Connection;
namespace formula = korva::platform::formula;

namespace korva::daily {

namespace {
const QString kOverTimeFailed = QStringLiteral("计算加班结果没有成功，请重试！");
const QString kDayFailed = QStringLiteral("计算上班结果没有成功，请重试！");
const QString kNoneTranslated = QStringLiteral("启用的计算公式都无法解析，没有进行公式计算！");

procedures::ComputeScope scopeOf(const DayRunRequest& r) {
    procedures::ComputeScope s = procedures::ComputeScope::of(r.from, r.to, r.persons);
    if (!r.personTable.isEmpty()) {
        s.persons.clear();
        s.personTable = r.personTable;
    }
    return s;
}

void tell(const DayRunRequest& r, const char* step, double done) {
    if (r.progress)
        r.progress(QString::fromUtf8(step), done);
}

// The day step's failure on a value its column cannot hold: the step's own text, then whose value
// and which field, so that the entry can be found. The item's name as the lists show it.
QString overflowText(Connection& conn, const procedures::ComputeStats& st) {
    QString name = st.overflowColumn;
    try {
        const QString found =
            conn.scalar(QStringLiteral("SELECT vitemname FROM hr_sys_itemdict WHERE lower(ctablecode) = "
                                       "'hr_tm_dayresult' AND lower(citemcode) = lower(?)"),
                        {st.overflowColumn})
                .toString()
                .trimmed();
        if (!found.isEmpty())
            name = found;
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: the item's name was not read:" << e.message();
    }
    return kDayFailed + u'\n' +
           QStringLiteral("人员 %1：%2的%3为%4，超出了该字段的范围！")
               .arg(st.overflowPerson, st.overflowDate.toString(QStringLiteral("yyyy-MM-dd")), name)
               .arg(st.overflowValue, 0, 'f', 4);
}
} // namespace

bool DayRunStep::busy() const {
    return ran && !ok && platform::isBusyCode(code);
}

QStringList DayRunResult::messages() const {
    QStringList out;
    for (const DayRunStep* s : {&overTime, &dayWork, &formulas})
        if (s->ran && !s->ok && !s->message.isEmpty())
            out << s->message;
    return out;
}

namespace {

// The formulas of ApplyDayFormulas; the first doneFirst of fused (the formulas as they were
// planned) already written with the day rows of the persons computed (those of the person table
// that are not still get them here), their values checked there.
bool applyFormulas(Connection& conn, const QString& personTable, const QDate& from, const QDate& to,
                   DayRunStep& step, int* applied, QStringList* skipped, const std::function<void(double)>& progress,
                   int doneFirst, const std::vector<formula::FormulaRef>& fused, const QStringList& computed) {
    step.ran = true;
    step.ok = false;
    if (!host::IsColumnIdentifier(personTable)) {
        step.message = formula::overflowMessage();
        step.error = QStringLiteral("no person work table");
        return false;
    }
    try {
        formula::ApplyRequest req;
        req.context = QString::fromLatin1(formula::kDayContext);
        req.writeTable = QStringLiteral("hr_tm_dayresult");
        // Sealed days keep their values, as the day step leaves them. A range of persons takes only
        // its own persons from the table: with the whole list SQLite walks every person of the table
        // for each range, and the formulas grow with the square of the persons.
        const QString scope =
            QStringLiteral("hr_tm_dayresult.ddutydate between ? and ? and hr_tm_dayresult.cpsn_num in "
                           "(select cPsn_Num from %1%2) and not exists (select 1 from hr_tm_Period sealp where "
                           "sealp.bSeal = 1 and hr_tm_dayresult.ddutydate >= sealp.dBeginDate and "
                           "hr_tm_dayresult.ddutydate <= sealp.dEndDate)");
        req.scope = scope.arg(personTable, QString());
        req.scopeParams = {platform::bindDate(from), platform::bindDate(to)};
        req.keyColumns = {QStringLiteral("cPsn_Num"), QStringLiteral("dDutyDate")};
        const QString rangedScope = scope.arg(personTable, QStringLiteral(" where cPsn_Num >= ? and cPsn_Num <= ?"));
        req.formulas = doneFirst > 0 ? fused : monthly::ActiveFormulas(conn, QStringLiteral("hr_tm_DayResult"));
        if (req.formulas.empty()) {
            step.ok = true;
            return true;
        }
        // A range of persons at a time, so that progress moves while the formulas run; one
        // transaction holds every range, so a failure in any leaves none written.
        constexpr int kDayFormulaChunkPersons = 1000;
        QStringList bounds, pending;
        {
            const platform::Recordset codes =
                conn.query(QStringLiteral("select cPsn_Num from %1 order by cPsn_Num").arg(personTable));
            for (int i = 0; i < codes.RecordCount(); i += kDayFormulaChunkPersons)
                bounds << codes.at(i, 0).toString()
                       << codes.at(std::min(i + kDayFormulaChunkPersons, codes.RecordCount()) - 1, 0).toString();
            if (doneFirst > 0) {
                const QSet<QString> done(computed.cbegin(), computed.cend());
                for (int i = 0; i < codes.RecordCount(); ++i)
                    if (!done.contains(codes.at(i, 0).toString()))
                        pending << codes.at(i, 0).toString();
            }
        }
        formula::ApplyResult r;
        platform::TransactionGuard allRanges(conn); // one write, whoever calls
        procedures::loadSealedDates(conn); // the periods stay locked against sealing until it ends
        req.doneFirst = doneFirst;
        req.doneChecked = true;
        req.prepared = formula::sharedPreparation();
        QString pendingTable;
        if (!pending.isEmpty()) {
            pendingTable = host::CreateTempWorkTable(conn, QStringLiteral("cPsn_Num varchar(20) PRIMARY KEY"));
            platform::BatchWriter w(conn, pendingTable, {QStringLiteral("cPsn_Num")});
            for (const QString& code : pending)
                w.add({code});
            w.finish();
            // Persons without a day row in the range (those the day step found none for, most
            // often) would cost each range its statements for nothing.
            conn.exec(QStringLiteral("DELETE FROM %1 WHERE NOT EXISTS (SELECT 1 FROM hr_tm_DayResult d WHERE "
                                     "d.cPsn_Num = %1.cPsn_Num AND d.dDutyDate BETWEEN ? AND ?)")
                          .arg(pendingTable),
                      {platform::bindDate(from), platform::bindDate(to)});
            if (conn.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(pendingTable)).toInt() > 0) {
                req.pendingScope =
                    QStringLiteral("hr_tm_dayresult.cpsn_num in (select cPsn_Num from %1)").arg(pendingTable);
            } else {
                conn.exec(QStringLiteral("DROP TABLE %1").arg(pendingTable));
                pendingTable.clear();
            }
        }
        const int ranges = int(bounds.size() / 2);
        // The formulas written with the day rows run here on the pending persons' rows only.
        const bool pendingOnly = doneFirst > 0 && doneFirst >= static_cast<int>(req.formulas.size());
        for (int i = 0; i < std::max(1, ranges); ++i) {
            formula::ApplyRequest part = req;
            if (ranges > 1) {
                part.scope = rangedScope + QStringLiteral(" and hr_tm_dayresult.cpsn_num >= ? and "
                                                          "hr_tm_dayresult.cpsn_num <= ?");
                part.scopeParams = {req.scopeParams[0], req.scopeParams[1], bounds[2 * i], bounds[2 * i + 1],
                                    bounds[2 * i], bounds[2 * i + 1]};
            }
            // PostgreSQL: the rows the range's updates write taken first in person and date order, the
            // order of every writer of day rows (an UPDATE takes them in the table's). The day write
            // took those of the persons before the last it computed already (see
            // ComputeScope::laterWrites); these come after them.
            if (!pendingOnly || !req.pendingScope.isEmpty())
                procedures::lockDayRows(
                    conn,
                    QStringLiteral("FROM hr_tm_DayResult d WHERE d.pk_hr_tm_DayResult IN (SELECT "
                                   "hr_tm_dayresult.pk_hr_tm_DayResult FROM hr_tm_dayresult WHERE (%1)%2)")
                        .arg(part.scope, pendingOnly ? QStringLiteral(" AND ") + req.pendingScope : QString()),
                    part.scopeParams);
            // Told after each formula of the range, the last of them ending the range.
            if (progress)
                part.ran = [&progress, i, ranges](int ran, int of) {
                    progress((i + double(ran) / std::max(1, of)) / std::max(1, ranges));
                };
            r = formula::apply(conn, part);
            if (!r.ok || r.applied == 0)
                break;
        }
        if (!pendingTable.isEmpty())
            conn.exec(QStringLiteral("DROP TABLE %1").arg(pendingTable));
        if (applied)
            *applied = r.applied;
        if (skipped)
            for (const formula::Skipped& s : r.skipped)
                *skipped << s.name + QStringLiteral(": ") + s.reason;
        if (r.ok && r.applied == 0 && !r.skipped.empty()) {
            allRanges.commit(); // nothing was written: the caller's transaction goes on
            step.message = kNoneTranslated;
            step.error = r.skippedText();
            return false;
        }
        if (!r.ok) {
            step.code = r.code;
            step.message = platform::isBusyCode(r.code) ? platform::busyText() : formula::overflowMessage();
            step.error = r.error;
            if (r.key.size() == 2) {
                step.overflow = true;
                step.message += u'\n' + QStringLiteral("人员 %1：%2的%3超出了该字段的范围。")
                                             .arg(r.key.at(0).toString(),
                                                  platform::dateFromDb(r.key.at(1)).toString(QStringLiteral("yyyy-MM-dd")),
                                                  r.itemCaption);
            }
            return false;
        }
        if (!allRanges.commit()) {
            step.code = platform::lastStatementErrorCode();
            step.message = platform::isBusyCode(step.code) ? platform::busyText() : formula::overflowMessage();
            step.error = QStringLiteral("commit failed");
            return false;
        }
        step.ok = true;
        return true;
    } catch (const platform::DbError& e) {
        step.code = e.code();
        step.message = platform::failureText(e, formula::overflowMessage());
        step.error = e.message();
        return false;
    }
}

// The first day formulas that can run inside the day rows' write, set on scope; their number.
// None when the caller's transaction is open: a failed write could then not be run again without
// them. formulas: the active formulas with their texts, as planned (another clerk may change them
// while the day rows are computed).
int fuseDayFormulas(Connection& conn, const DayRunRequest& request, procedures::ComputeScope& scope,
                    std::vector<formula::FormulaRef>& formulas) {
    if (request.personTable.isEmpty() || conn.transactionDepth() > 0)
        return 0;
    try {
        if (!procedures::dayWriteTakesFormulas(conn))
            return 0;
        formula::ApplyRequest req;
        req.context = QString::fromLatin1(formula::kDayContext);
        req.writeTable = QStringLiteral("hr_tm_dayresult");
        req.formulas = monthly::ActiveFormulas(conn, QStringLiteral("hr_tm_DayResult"));
        for (formula::FormulaRef& f : req.formulas)
            if (f.text.isEmpty() && !f.sid.trimmed().isEmpty())
                f.text = formula::loadText(conn, f.sid);
        const formula::Fused fused = formula::fuse(conn, req);
        formulas = req.formulas;
        scope.fusedTargets = fused.targets;
        scope.fusedValues = fused.values;
        scope.fusedChecks = fused.checks;
        scope.fusedGuards = fused.guards;
        return fused.count;
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: day formulas run after the day rows' write:" << e.message();
        return 0;
    }
}

// PostgreSQL: each day row the Count updated left its old version behind, and the next read of its
// page (a re-Count right after, a list) would clear it and mark the page's rows as committed at the
// cost of much of that read. Cleared here instead, right after the commit, by a VACUUM of the day
// table, which visits only the pages written since the one before. Not inside a caller's
// transaction (it cannot run there), not for a few rows (the next read clears those cheaply);
// another session's VACUUM of the table is not waited for. A failure only goes to the log: the
// results are committed.
constexpr int kClearAfterRows = 1000;

void clearOldVersions(Connection& conn, DayRunResult& result) {
    if (!conn.isPostgres() || conn.transactionDepth() > 0 || !result.dayWork.ok ||
        result.dayStats.rowsUpdated < kClearAfterRows)
        return;
    QElapsedTimer clock;
    clock.start();
    try {
        conn.exec(QStringLiteral("VACUUM (SKIP_LOCKED, TRUNCATE false) hr_tm_DayResult"));
        result.oldVersionsCleared = true;
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: the day rows' old versions were left to the server:" << e.message();
    }
    result.clearSeconds = clock.nsecsElapsed() / 1e9;
}

} // namespace

bool ApplyDayFormulas(Connection& conn, const QString& personTable, const QDate& from, const QDate& to,
                      DayRunStep& step, int* applied, QStringList* skipped,
                      const std::function<void(double)>& progress) {
    return applyFormulas(conn, personTable, from, to, step, applied, skipped, progress, 0, {}, {});
}

DayRunResult RunDayComputation(Connection& conn, const DayRunRequest& request) {
    DayRunResult result;
    procedures::ComputeScope scope = scopeOf(request);
    // Shares of the run: overtime records are few, the day rows most of the work.
    constexpr double kOverTimeEnd = 0.15, kDayEnd = 0.9;
    const auto stretch = [&](const char* step, double from, double to) {
        if (request.progress)
            scope.progress = [&request, step, from, to](double done) { tell(request, step, from + (to - from) * done); };
    };

    // The day step a deadlock or a row changed meanwhile undid is run again whole, a few times at
    // most; not inside the caller's transaction, which it undid too.
    constexpr int kRuns = 3;
    const bool repeatable = conn.transactionDepth() == 0;
    const auto again = [&](const DayRunStep& step, int run) {
        return repeatable && run < kRuns && step.ran && !step.ok && platform::isRepeatableCode(step.code);
    };

    tell(request, "计算加班结果", 0.0);
    stretch("计算加班结果", 0.0, kOverTimeEnd);
    // (A deadlock's victim is run again inside: the step is a transaction of its own.)
    result.overTime.ran = true;
    result.overTime.ok =
        procedures::hr_sp_tm_ComputeOverTime(conn, scope, &result.overTime.error, &result.overTimeStats);
    result.overTime.code = result.overTimeStats.errorCode;
    if (!result.overTime.ok)
        result.overTime.message = platform::isBusyCode(result.overTime.code) ? platform::busyText() : kOverTimeFailed;
    // The day step would wait for the same session again: the clerk hears of it once.
    if (result.overTime.busy()) {
        result.formulas.ok = false;
        tell(request, "完成", 1.0);
        qWarning().noquote() << "korva: daily computation:" << result.overTime.error;
        return result;
    }

    // The day rows and the formulas over them stand or fall together. The formulas that can run
    // inside the day rows' write do (a row written once, not once more a formula); should that
    // write fail, the step runs again with every formula after it, which then names the fault.
    std::vector<formula::FormulaRef> planned;
    const int fused = fuseDayFormulas(conn, request, scope, planned);
    // The formula step writes rows the day write does not: the day write takes them in its order.
    if (!request.personTable.isEmpty() && conn.isPostgres()) {
        try {
            const size_t active = fused > 0 ? planned.size()
                                            : monthly::ActiveFormulas(conn, QStringLiteral("hr_tm_DayResult")).size();
            if (active > 0) {
                scope.laterWrites = request.personTable;
                scope.laterEveryRow = fused < static_cast<int>(active);
            }
        } catch (const platform::DbError& e) {
            qWarning().noquote() << "korva: day formulas not read before the day rows' write:" << e.message();
        }
    }
    const auto dayStep = [&](const procedures::ComputeScope& dayScope, int doneFirst) {
        result.dayWork = {};
        result.formulas = {};
        result.dayStats = {};
        result.formulasApplied = 0;
        result.skippedFormulas.clear();
        tell(request, "计算上班结果", kOverTimeEnd);
        result.dayWork.ran = true;
        try {
            // SQLite: the day write's large page cache kept until the commit; given back before it,
            // the pages it holds written would be spilled to the file by whatever reads next (the
            // formulas), not by the commit.
            procedures::LargeCache cache(conn);
            platform::TransactionGuard guard(conn);
            result.dayWork.ok =
                procedures::hr_sp_tm_DayCompute(conn, dayScope, &result.dayWork.error, &result.dayStats);
            if (!result.dayWork.ok) {
                result.dayWork.code = result.dayStats.errorCode;
                result.dayWork.message = platform::isBusyCode(result.dayWork.code) ? platform::busyText()
                                         : result.dayStats.overflowColumn.isEmpty()
                                             ? kDayFailed
                                             : overflowText(conn, result.dayStats);
            } else {
                tell(request, "公式计算", kDayEnd);
                // A codes-only run has no table the formulas could join: none exists without one.
                if (request.personTable.isEmpty()) {
                    result.formulas.ran = true;
                    result.formulas.ok = true;
                } else if (applyFormulas(conn, request.personTable, request.from, request.to, result.formulas,
                                         &result.formulasApplied, &result.skippedFormulas,
                                         [&request, kDayEnd](double done) {
                                             tell(request, "公式计算", kDayEnd + (1 - kDayEnd) * done);
                                         },
                                         doneFirst, planned, result.dayStats.personsComputed) ||
                           result.formulas.message == kNoneTranslated) {
                    // A step of its own: on SQLite the commit writes every changed page to the file.
                    tell(request, "提交结果", 1.0);
                    if (!guard.commit()) {
                        result.dayWork.ok = false;
                        result.dayWork.code = platform::lastStatementErrorCode();
                        result.dayWork.message =
                            platform::isBusyCode(result.dayWork.code) ? platform::busyText() : kDayFailed;
                        result.dayWork.error = QStringLiteral("commit failed");
                    }
                }
            }
        } catch (const platform::DbError& e) {
            result.dayWork.ok = false;
            result.dayWork.code = e.code();
            result.dayWork.message = platform::failureText(e, kDayFailed);
            result.dayWork.error = e.message();
        }
    };
    stretch("计算上班结果", kOverTimeEnd, kDayEnd);
    for (int run = 1; run == 1 || again(result.dayWork, run - 1) || again(result.formulas, run - 1); ++run) {
        if (run > 1)
            qWarning().noquote() << "korva: day computation undone by another session, run again:"
                                 << result.dayWork.error << result.formulas.error;
        dayStep(scope, fused);
    }
    // Only a fault of the formulas written with the day rows is tried again without them (the step
    // after the write then names it); another session holding the rows would be waited for twice.
    // A computed value that does not fit is no formula's: it would fail the same way again.
    if (fused > 0 && !result.dayWork.ok && !platform::isBusyCode(result.dayWork.code) &&
        result.dayStats.overflowColumn.isEmpty()) {
        qWarning().noquote() << "korva: day computation with its formulas failed, run again without them:"
                             << result.dayWork.error;
        procedures::ComputeScope plain = scope;
        plain.fusedTargets.clear();
        plain.fusedValues.clear();
        plain.fusedChecks.clear();
        plain.fusedGuards.clear();
        plain.laterEveryRow = !plain.laterWrites.isEmpty();
        dayStep(plain, 0);
    }
    if (!result.formulas.ran)
        result.formulas.ok = result.dayWork.ok;
    clearOldVersions(conn, result);
    tell(request, "完成", 1.0);
    for (const DayRunStep* s : {&result.overTime, &result.dayWork, &result.formulas})
        if (!s->error.isEmpty())
            qWarning().noquote() << "korva: daily computation:" << s->error;
    return result;
}

} // namespace korva::daily
