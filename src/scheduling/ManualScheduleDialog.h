#pragma once
#include "scheduling/SchedulePeriodDialog.h"
#include <QHash>
#include <QStringList>

namespace korva::scheduling {

class ScheduleWorkbench;

// "手工排班": the shift of each person of the scheduling person table on each day of one
// attendance period; OK writes the cells that differ from the schedule read when the grid was
// built. blnOkPress: saved, all cells empty or refused by a shift conflict.
class tbmTeamManualSet : public SchedulePeriodDialog {
    Q_OBJECT
public:
    explicit tbmTeamManualSet(const QString& personsTable, QWidget* parent = nullptr);
    void FillManualGrid(const QString& periodText, const QString& restTypeCode);
    void cmdOk_Click();

protected:
    void fillGrid(const QString& periodText, const QString& restTypeCode) override {
        FillManualGrid(periodText, restTypeCode);
    }
    void okClicked() override { cmdOk_Click(); }
    void resizeEvent(QResizeEvent* e) override;

private:
    void fitColumnWidths();
    // The comparison copy and the department codes, by person code.
    QHash<QString, QStringList> m_stored;
    QHash<QString, QString> m_deptCodes;
};

// The classic workbench's "手工排班": at most 20 chosen persons, the dialog, the list again.
void ManualSchedule(ScheduleWorkbench& w);

} // namespace korva::scheduling
