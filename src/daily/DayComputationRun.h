#pragma once
#include "procedures/ComputeScope.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace korva::platform {
class Connection;
}

namespace korva::daily {

// What one daily computation covers: the persons of a work table of the connection (column
// cPsn_Num) or a list of codes, the days from..to, and whom to tell how far it got.
struct DayRunRequest {
    QString personTable;
    QStringList persons; // used when there is no table
    QDate from, to;
    // The step under way ("计算加班结果", "计算上班结果", "公式计算", "提交结果") and the share of the run done.
    std::function<void(const QString& step, double done)> progress;
};

// How one step ended; message is the clerk's text of a failure ("" when it went well).
struct DayRunStep {
    bool ran = false;
    bool ok = false;
    QString message;
    QString error; // for the log
    QString code;  // the database's code of the failure ("" when it gave none)
    // Failed on a value that does not fit its item; message names whose, which day and field.
    bool overflow = false;
    // Failed because another session held what the step needed (a busy database, a lock wait
    // past its bound, a deadlock): message is then the busy text.
    bool busy() const;
};

struct DayRunResult {
    DayRunStep overTime, dayWork, formulas;
    int formulasApplied = 0;
    QStringList skippedFormulas; // "<name>: <reason>"
    procedures::ComputeStats overTimeStats, dayStats; // what each computation read and wrote
    // PostgreSQL: the old versions of the day rows written cleared after the commit, and its time.
    bool oldVersionsCleared = false;
    double clearSeconds = 0;
    bool ok() const { return overTime.ok && dayWork.ok && formulas.ok; }
    // A step failed because another session held what it needed.
    bool busy() const { return overTime.busy() || dayWork.busy() || formulas.busy(); }
    // The failures' texts, in the order of the steps.
    QStringList messages() const;
};

// The Count run without a window: the overtime procedure, then the day procedure with the
// active day formulas. The overtime step stands on its own; the day step and its formulas are
// one transaction, so a formula that overflows leaves the day rows as they were. The day step
// runs even when the overtime step failed, but for another session holding what it needed: the
// clerk waits once. A step a deadlock or a changed row undid is run again whole (unless the
// caller's transaction is open).
DayRunResult RunDayComputation(platform::Connection& conn, const DayRunRequest& request);

// The active day formulas applied to the persons of a work table within the range, as the day
// step does, a range of persons at a time with progress (the share done) after each formula of
// each range. False with the clerk's message.
bool ApplyDayFormulas(platform::Connection& conn, const QString& personTable, const QDate& from,
                      const QDate& to, DayRunStep& step, int* applied = nullptr,
                      QStringList* skipped = nullptr, const std::function<void(double)>& progress = {});

} // namespace korva::daily
