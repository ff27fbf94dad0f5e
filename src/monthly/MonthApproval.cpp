#include "MonthApproval.h"
#include "host/LibraryState.h"
#include "platform/data/Connection.h"
#include "platform/data/DbError.h"
#include "platform/services/Settings.h"
#include "platform/services/clsLogin.h"
#include <QDebug>

namespace korva::monthly {

QString SetMonthApproval(korva::platform::Connection& conn, const std::vector<MonthRowKey>& rows,
                         bool approve) {
    try {
        platform::TransactionGuard tx(conn);
        for (size_t first = 0; first < rows.size(); first += ApprovalBatch) {
            const size_t last = std::min(rows.size(), first + ApprovalBatch);
            QStringList keys;
            QVariantList params{approve ? 1 : 0};
            for (size_t i = first; i < last; ++i) {
                keys << QStringLiteral("(cPsn_Num = ? AND cYear = ? AND cMonth = ?)");
                params << rows[i].person << rows[i].year << rows[i].month;
            }
            conn.exec(QStringLiteral("UPDATE hr_tm_MonthResult SET bcheck = ? WHERE ") +
                          keys.join(QStringLiteral(" OR ")),
                      params);
        }
        if (!tx.commit())
            return QStringLiteral("提交审核结果没有成功，请重试！");
        return {};
    } catch (const platform::DbError& e) {
        qWarning().noquote() << "korva: approval of month rows" << e.message();
        return e.message();
    }
}

void SaveCheckState(bool enabled) {
    const QString user = host::state().login ? host::state().login->UserId() : QString();
    platform::Settings::SaveRegEdit(QStringLiteral("Appearance"), QStringLiteral("CheckState"),
                                    enabled ? QStringLiteral("True") : QStringLiteral("False"), user);
}

} // namespace korva::monthly
