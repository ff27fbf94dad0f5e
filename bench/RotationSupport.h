/*
 * Generates a schedule over a date range and then writes the resulting rows again plainly, so that
 * a benchmark can set one time against the other. login() puts the caller's connection and login
 * into the shared host::state() without taking ownership, so both must outlive their use there.
 * rotate() leaves its rows in hr_tm_DayResult. bareWrite() reads them back from that table, so it
 * has to run after rotate() and over the same dates.
 */
#pragma once
// The schedule workbench's automatic run without its dialogs, and the bare write of the rows it
// made, for the schedule benchmarks.
#include "BenchSupport.h"
#include "host/LibraryState.h"
#include "host/PersonPresets.h"
#include "host/PersonSelection.h"
#include "platform/data/DateBinding.h"
#include "platform/data/Recordset.h"
#include "platform/services/MessageBox.h"
#include "platform/services/clsLogin.h"
#include "scheduling/AutoRotation.h"
#include "scheduling/ScheduleStore.h"
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

namespace korva::bench {

using namespace korva::platform;
using namespace korva::scheduling;

// Prints the prompt and answers OK at once, so a message cannot hold up an unattended run.
class PrintingBox : public IMessageBox {
public:
    int ShowMsgBox(const QString& prompt, int, const QString&, const QString&, int) override {
        std::printf("  message: %s\n", qPrintable(prompt));
        return MsgOk;
    }
};

// An exception from f passes through, and then no time is returned.
inline double elapsedMs(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

inline void login(Connection& conn, clsLogin& l, const QString& account, const QDate& date) {
    host::state().reset();
    // The empty deleter leaves the connection with the caller, who still uses it after the state
    // lets go.
    host::state().connection = ConnectionPtr(&conn, [](Connection*) {});
    l.setAccountId(account);
    l.setUserId(QStringLiteral("demo"));
    l.setLoginDate(date);
    host::state().login = &l;
}

// The counts come from the plan and the write result. The time excludes listing and selecting the
// persons.
struct Rotated {
    int persons = 0, rows = 0, leftOut = 0;
    double ms = 0;
};

// The run as the workbench makes it, without its dialogs: person table, plan, one transaction.
inline Rotated rotate(Connection& conn, const QDate& from, const QDate& to, const QHash<QString, int>& starts) {
    Rotated out;
    host::PersonSelection sel(conn, host::tbmTeamManagePersons());
    if (const QString m = sel.listAll(); !m.isEmpty())
        throw DbError(m);
    sel.selectAll();
    out.ms = elapsedMs([&] {
        if (QString m = sel.savePersonsWithRule(); !m.isEmpty())
            throw DbError(m);
        if (QString m = sel.removeNonServingPersons(); !m.isEmpty())
            throw DbError(m);
        LoadDayResultDefaults(conn);
        const RotationInput input = ReadRotationInput(conn, sel.personTable(), from, to);
        const RotationPlan plan = PlanRotation(input, starts);
        const QString table = MakeWrittenPersonsTable(conn, input, plan);
        const RotationResult r = WriteRotation(conn, input, plan, table);
        // Dropped before the outcome is checked, so a run that was not written does not leave the
        // table behind either.
        conn.exec(QStringLiteral("drop table %1").arg(table));
        if (r.outcome != RotationResult::Written)
            throw DbError(QStringLiteral("the run was not written (%1)").arg(int(r.outcome)));
        out.persons = static_cast<int>(plan.written.size());
        out.leftOut = static_cast<int>(plan.leftOut.size());
        out.rows = r.rows;
    });
    return out;
}

// The same rows through the batching writer alone.
inline double bareWrite(Connection& conn, const QDate& from, const QDate& to) {
    // Read before the clock starts, so the result is the time of the delete and the inserts alone.
    const Recordset rs = conn.query(
        QStringLiteral("select cPsn_Num, cPsn_Name, dDutyDate, cDutyCode, cDepCode from hr_tm_DayResult "
                       "where dDutyDate>=? and dDutyDate<=?"),
        {bindDate(from), bindDate(to)});
    return elapsedMs([&] {
        TransactionGuard tx(conn);
        // Clears the same range, both ends included, so the rows replace themselves and are not
        // doubled.
        conn.exec(QStringLiteral("delete from hr_tm_DayResult where dDutyDate>=? and dDutyDate<=?"),
                  {bindDate(from), bindDate(to)});
        BatchWriter w(conn, QStringLiteral("hr_tm_DayResult"),
                      {QStringLiteral("cPsn_Num"), QStringLiteral("cPsn_Name"), QStringLiteral("dDutyDate"),
                       QStringLiteral("cDutyCode"), QStringLiteral("bManual"), QStringLiteral("cDepCode")});
        // The values follow the writer's column order: bManual is 0 for every row, and the
        // department, read fifth, goes last.
        for (const QVariantList& r : rs.rows())
            w.add({r[0], r[1], r[2], r[3], 0, r[4]});
        w.finish();
        tx.commit();
    });
}

} // namespace korva::bench
