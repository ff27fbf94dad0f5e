/*
 * Turns a procedure name into a call of the matching C++ function. One overload serves the
 * computations that take a scope, the other those that take their arguments as texts. Names are
 * trimmed and compared whole without regard to case, and an unmatched name gives false with a
 * reason.
 */
#include "procedures/Procedures.h"
#include "procedures/DayCompute.h"
#include "procedures/MonthCollect.h"
#include "procedures/OverTimeCompute.h"
#include "procedures/VacRestCollect.h"

namespace korva::procedures {

bool callProcedure(platform::Connection& conn, const QString& name, const ComputeScope& scope,
                   QString* error) {
    const QString n = name.trimmed();
    if (n.compare(QLatin1String("hr_sp_tm_ComputeOverTime"), Qt::CaseInsensitive) == 0)
        return hr_sp_tm_ComputeOverTime(conn, scope, error);
    if (n.compare(QLatin1String("hr_sp_tm_DayCompute"), Qt::CaseInsensitive) == 0)
        return hr_sp_tm_DayCompute(conn, scope, error);
    // The caller may pass no error; the result is false either way.
    if (error)
        *error = QStringLiteral("no computation is called %1").arg(n);
    return false;
}

bool callProcedure(platform::Connection& conn, const QString& name, const QStringList& arguments,
                   QString* error) {
    const QString n = name.trimmed();
    if (n.compare(QLatin1String("hr_sp_tm_VacRestCollect"), Qt::CaseInsensitive) == 0) {
        // One or two arguments pass; value(1) below yields an empty string when the second is
        // absent.
        if (arguments.isEmpty() || arguments.size() > 2) {
            if (error)
                *error = QStringLiteral("%1 takes a work table and a vacation record id").arg(n);
            return false;
        }
        return hr_sp_tm_VacRestCollect(conn, arguments.value(0), arguments.value(1), error);
    }
    // The order is free, since whole names are compared. Arguments are handed on unchecked to
    // monthCollectByName.
    for (const char* month : {"hr_sp_tm_MonthCollect2", "hr_sp_tm_MonthCollect", "hr_sp_tm_AddMonthCol"})
        if (n.compare(QLatin1String(month), Qt::CaseInsensitive) == 0)
            return monthCollectByName(conn, n, arguments, error);
    if (error)
        *error = QStringLiteral("no procedure is called %1").arg(n);
    return false;
}

} // namespace korva::procedures
