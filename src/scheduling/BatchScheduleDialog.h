#pragma once
#include "scheduling/SchedulePeriodDialog.h"
#include <QDate>

namespace korva::platform {
class DravikGrid;
}

namespace korva::scheduling {

class ScheduleWorkbench;

// "批量排班": one day-by-day pattern of one attendance period for every person of the
// scheduling person table. blnOkPress: saved, partly saved or partial save declined.
class tbmTeamBatchSet : public SchedulePeriodDialog {
    Q_OBJECT
public:
    explicit tbmTeamBatchSet(QWidget* parent = nullptr);
    void FillBatchGrid(const QString& periodText, const QString& restTypeCode);
    void FitColumnWidths(platform::DravikGrid* grid, int firstCol);
    void cmdOk_Click();

protected:
    void fillGrid(const QString& periodText, const QString& restTypeCode) override {
        FillBatchGrid(periodText, restTypeCode);
    }
    void okClicked() override { cmdOk_Click(); }
    void resizeEvent(QResizeEvent* e) override;
};

// The workbench's "批量排班".
void BatchSchedule(ScheduleWorkbench& w);

} // namespace korva::scheduling
