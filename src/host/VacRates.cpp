/*
 * Fills the vacation quotas of a temporary table by running the formula of each formula-driven
 * vacation type over that type's rows. The types are read first, then applied in code order inside
 * one transaction with a single commit at the end.
 */
#include "BusinessOverlap.h"
#include "LibraryState.h"
#include "Messages.h"
#include "TbmCommon.h"
#include "platform/data/DbError.h"
#include "platform/services/FormulaEngine.h"
#include <QDebug>

using namespace korva::platform;

namespace korva::host {

bool ComputeVacRates(const QString& tempTable) {
    Connection* conn = openSessionConnection();
    // A table name cannot be a bound parameter, so it must prove to be a plain identifier before
    // it is handed on as writeTable.
    if (!conn || !IsPlainIdentifier(tempTable))
        return false;
    try {
        const Recordset types = conn->query(QStringLiteral(
            "SELECT cCode, vName, cFormulaID FROM hr_tm_VacType WHERE bFormulaUsed = 1 ORDER BY cCode"));
        if (types.isEmpty())
            return true;
        QStringList skipped;
        TransactionGuard tx(*conn);
        for (int r = 0; r < types.RecordCount(); ++r) {
            const QString code = types.at(r, 0).toString();
            const QString name = types.at(r, 1).toString().trimmed();
            formula::ApplyRequest req;
            req.context = QString::fromLatin1(formula::kQuotaContext);
            req.writeTable = tempTable;
            // Restricts the formula to the rows of its own type; without the scope, each type
            // would write nTotal for the others as well.
            req.scope = QStringLiteral("cVacType = ?");
            req.scopeParams = {code};
            req.formulas.push_back({name, QStringLiteral("nTotal"), types.at(r, 2).toString().trimmed(), {}});
            const formula::ApplyResult res = formula::apply(*conn, req);
            for (const formula::Skipped& s : res.skipped)
                skipped << QStringLiteral("%1：%2").arg(s.name, s.reason);
            // A skipped formula only adds a line to the closing message and the loop goes on. A
            // failed one ends the run before the commit, and the skipped list is then not shown.
            if (!res.ok) {
                qWarning().noquote() << "korva: quota formula of" << name << "failed:" << res.error;
                return false;
            }
        }
        if (!tx.commit())
            return false;
        if (!skipped.isEmpty())
            ShowInfo(QStringLiteral("以下休假类型的额度公式无法计算，已跳过：\n%1").arg(skipped.join(u'\n')));
        return true;
    } catch (const DbError& e) {
        qWarning().noquote() << "korva: quota formulas failed:" << e.message();
        return false;
    }
}

} // namespace korva::host
