/*
 * Finds the attendance period around the login date, not today's date, and gives it as a label or
 * as two dates. Both functions run the same query and take its last row, so label and dates
 * describe the same period while the table and login stay unchanged. They differ when the database
 * fails: the label function shows the no-period message, the dates function stays silent.
 */
#include "CurrentPeriod.h"
#include "LibraryState.h"
#include "Messages.h"
#include "platform/services/Clock.h"
#include "platform/data/DateBinding.h"
#include "platform/data/DbError.h"

using namespace korva::platform;

namespace korva::host {

namespace {
// Both ends of between count, so a period's first and last day belong to it. Sorting by begin date
// makes the last row the period that began latest.
const QString kSql = QStringLiteral("select cYear, cMonth, dBeginDate, dEndDate from hr_tm_Period "
                                    "where ? between dBeginDate and dEndDate order by dBeginDate");

void showNoPeriod() { ShowInfo(GetResString(QStringLiteral("ZN.HR.TM.KORVA.tbmTransCommonFunction.013"))); }

// Throws DbError; no session counts as a failing database.
Recordset periodOfLoginDate() {
    const LibraryState& s = state();
    // Thrown as DbError so that the callers' existing catch blocks also cover a missing login.
    if (!s.connection || !s.login)
        throw DbError(QStringLiteral("no session"));
    return s.connection->query(kSql, {bindDate(s.login->LoginDate())});
}
} // namespace

QString GetCurrentPeriod() {
    try {
        const Recordset rs = periodOfLoginDate();
        if (rs.isEmpty()) {
            showNoPeriod();
            return {};
        }
        // Periods do not overlap; should they, the last one read wins.
        const int last = rs.RecordCount() - 1;
        return rs.at(last, QStringLiteral("cYear")).toString().trimmed() + '-' +
               rs.at(last, QStringLiteral("cMonth")).toString().trimmed();
    } catch (const DbError&) {
        showNoPeriod();
        return {};
    }
}

bool GetCurrentPeriodDates(QDate& beginDate, QDate& endDate) {
    beginDate = Clock::today();
    endDate = Clock::today();
    try {
        const Recordset rs = periodOfLoginDate();
        if (rs.isEmpty()) {
            showNoPeriod();
            return false;
        }
        const int last = rs.RecordCount() - 1;
        beginDate = dateFromDb(rs.at(last, QStringLiteral("dBeginDate")));
        endDate = dateFromDb(rs.at(last, QStringLiteral("dEndDate")));
        return true;
    } catch (const DbError&) {
        return false;
    }
}

} // namespace korva::host
