#pragma once
#include <QDate>
#include <QDialog>

class QComboBox;
class QPushButton;

namespace korva::platform {
class DravikGrid;
}

namespace korva::scheduling {

class ShiftDropDown;
class ScheduleWorkbench;

// "批量排班": one day-by-day pattern of one attendance period for every person of the
// scheduling person table.
class tbmTeamBatchSet : public QDialog {
    Q_OBJECT
public:
    explicit tbmTeamBatchSet(QWidget* parent = nullptr);
    QString strTempTable;    // in: the scheduling person table
    bool blnOkPress = false; // out: OK ran to its end (saved, partly saved or partial save declined)
    QComboBox* comPeriod;
    QComboBox* comDayoffType;
    platform::DravikGrid* SGrdByManual;
    ShiftDropDown* lstTeam;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;
    void cmdShow_Click();
    void FillBatchGrid(const QString& periodText, const QString& restTypeCode);
    void FitColumnWidths(platform::DravikGrid* grid, int firstCol);
    void cmdOk_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void refill();
};

// The workbench's "批量排班".
void BatchSchedule(ScheduleWorkbench& w);

} // namespace korva::scheduling
