#include "MonthApproval.h"
#include "platform/data/StatementError.h"
#include "host/LibraryState.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/Settings.h"
#include "platform/services/clsLogin.h"
#include <QDebug>
#include <map>

namespace korva::monthly {

QString SetMonthApproval(korva::platform::Connection& conn, const std::vector<MonthRowKey>& rows,
                         bool approve) {
    try {
        platform::TransactionGuard tx(conn);
        // One statement per batch of persons of a period: a list of persons under the period's
        // equalities finds the rows through the key's index on both databases, where a list of
        // alternatives made PostgreSQL plan every alternative apart.
        std::map<std::pair<QString, QString>, QStringList> byPeriod;
        for (const MonthRowKey& r : rows)
            byPeriod[{r.year, r.month}] << r.person;
        for (const auto& [period, persons] : byPeriod) {
            for (qsizetype first = 0; first < persons.size(); first += ApprovalBatch) {
                const qsizetype count = std::min<qsizetype>(ApprovalBatch, persons.size() - first);
                QVariantList params{approve ? 1 : 0, period.first, period.second};
                for (qsizetype i = first; i < first + count; ++i)
                    params << persons[i];
                QString marks = QStringLiteral("?");
                marks += QStringLiteral(",?").repeated(count - 1);
                conn.exec(QStringLiteral("UPDATE hr_tm_MonthResult SET bcheck = ? WHERE cYear = ? AND cMonth = ? "
                                         "AND cPsn_Num IN (") +
                              marks + QStringLiteral(")"),
                          params);
            }
        }
        if (!tx.commit())
            throw platform::DbError(conn.lastCommitError(), QStringLiteral("COMMIT"),
                                    platform::lastStatementErrorCode());
        return {};
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: approval of month rows" << e.message();
        // The clerk reads what the database said, unless another user's write was in the way.
        return platform::failureText(e, e.message());
    }
}

void SaveCheckState(bool enabled) {
    const QString user = host::state().login ? host::state().login->UserId() : QString();
    platform::Settings::SaveRegEdit(QStringLiteral("Appearance"), QStringLiteral("CheckState"),
                                    enabled ? QStringLiteral("True") : QStringLiteral("False"), user);
}

} // namespace korva::monthly
