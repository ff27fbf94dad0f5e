/*
 * Runs one month aggregation with wait indicators over the owner window and turns its result into
 * a box and a yes or no. A run that succeeded but skipped formulas still returns true.
 */
#include "monthly/MonthCollectRun.h"
#include "host/ClerkWrite.h"
#include "host/Messages.h"
#include "platform/controls/WaitDialog.h"
#include "platform/services/Edition.h"
#include <QApplication>
#include <QDebug>
#include <memory>

namespace korva::monthly {

bool CollectMonthReuslt(QWidget* owner, platform::Connection& conn, const MonthAggregationRequest& request) {
    auto waiting = std::make_unique<host::ClerkWait>(owner);
    auto wait = std::make_unique<platform::WaitDialog>(
        owner, platform::isClassic() ? QStringLiteral("   正在处理数据，请稍侯...") : QStringLiteral("   正在处理，请等待..."));
    const MonthAggregationResult r = CollectMonthResult(conn, request);
    // Both indicators go, newest first, before a box can open, so neither stays over a message the
    // clerk has to answer.
    wait.reset();
    waiting.reset();
    if (!r.ok()) {
        qWarning().noquote() << "korva: month aggregation failed:" << r.item << r.person << r.reason;
        host::ShowInfo(r.message());
        return false;
    }
    if (!r.skippedFormulas.isEmpty())
        host::ShowInfo(r.skippedMessage());
    return true;
}

} // namespace korva::monthly
