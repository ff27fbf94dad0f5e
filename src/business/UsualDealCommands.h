#pragma once
#include "host/PagedQuery.h"
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace korva::platform {
class Connection;
}

namespace korva::business {

// The quota view, the formula count and the delete command of the daily business workbench,
// without widgets.

// ---- quota view
// A private vacation-use table holding every person of the work table with every vacation type,
// the time each used per quota year filled in by the remaining-quota procedure. "" with the
// reason in *error when it cannot be made; nothing is left behind then.
QString BuildVacationUse(platform::Connection& conn, const QString& personTable, QString* error = nullptr);
// The quotas of a year of the work table's persons with the used time of the vacation-use table,
// by person and the latest quota first. Quotas whose department row is missing are listed.
host::PageQuery QuotaListQuery(const QString& personTable, const QString& useTable, const QString& year);

// ---- formula count
// The vacation time unit (time unit 2): 1 days, 2 hours, with its hours per day.
struct VacationUnit {
    int unit = 1;
    double hoursPerDay = 1;
};
VacationUnit ReadVacationUnit(platform::Connection& conn); // throws DbError
struct ComputedQuota {
    QVariant total; // null: the formula gave nothing (counts as 0)
    QDate begin, end;
};
// "" when every total fits, else the message of the first veto that finds one: a total in hours
// beyond the whole hours from begin to end plus 24, or a total in days beyond 366.
QString QuotaVeto(const std::vector<ComputedQuota>& quotas, const VacationUnit& unit);

struct CountResult {
    bool ok = false;
    QString message; // for the clerk when not ok
    int written = 0;
};
// Recomputes the totals of the quotas with these keys by their types' formulas and writes them
// back by key in one transaction (an empty result as 0), each quota re-checked against sealed
// periods. Nothing is written when a veto, a sealed quota or any failure stops it.
CountResult ComputeMarkedQuotas(platform::Connection& conn, const QStringList& keys);

// ---- delete
// "没有选择加班结果信息！" and the like, per kind.
QString NothingSelectedMessage(int kind);
struct DeleteResult {
    bool ok = false;
    QString message; // the failure, when not ok
    int deleted = 0;
    int gone = 0; // marked records another user had removed, skipped
};
// Deletes the records of a kind by key through the business store: leave, trips and quotas in
// one transaction, overtime, vacation and rest one record per transaction (the overtime's
// consumed swipes released in its own). Records already gone are skipped and counted.
DeleteResult DeleteRecords(platform::Connection& conn, int kind, const QStringList& keys);

} // namespace korva::business
