#include "scheduling/ArrangeDialog.h"
#include "host/Messages.h"
#include "host/PersonPanel.h"
#include "platform/services/Edition.h"
#include <QColor>
#include <QCoreApplication>

namespace korva::scheduling {

bool PrepareArrangePersons(tbmTeamManage& w, const QString& failedText) {
    if (w.persons()->selectedCount() == 0) {
        host::ShowInfo(QStringLiteral("没有选择排班人员！"));
        return false;
    }
    // A failed write would leave the persons of the previous action in the table.
    if (!w.persons()->savePersonsWithRule()) {
        host::ShowInfo(failedText);
        return false;
    }
    return platform::isClassic() || w.persons()->removeNonServingPersons();
}

std::unique_ptr<platform::WaitDialog> ShowScheduleWait(QWidget* owner) {
    QCoreApplication::processEvents();
    auto wait = std::make_unique<platform::WaitDialog>(
        owner, platform::isClassic() ? QStringLiteral("   正在处理数据，请稍侯...")
                                     : QStringLiteral("   正在处理，请等待..."));
    wait->setTextColor(QColor(0, 0, 255));
    return wait;
}

bool ReportPlannedWrite(const PlannedWrite& result, const QString& failedText) {
    if (result.outcome == PlannedWrite::Failed) {
        host::ShowInfo(failedText);
        return false;
    }
    if (result.outcome == PlannedWrite::Conflict)
        host::ShowInfo(QStringLiteral("排班的班次时间有冲突，排班失败！"));
    return true;
}

} // namespace korva::scheduling
