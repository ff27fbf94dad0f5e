#pragma once
#include "scheduling/CycleSchedule.h"
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace korva::platform {
class DatePicker;
}

namespace korva::scheduling {

class ScheduleWorkbench;

// "轮转排班": a list of shifts with day counts laid once from a start date over every person
// of the scheduling person table.
class tbmTeamSetByPeriod : public QDialog {
    Q_OBJECT
public:
    explicit tbmTeamSetByPeriod(QWidget* parent = nullptr);
    QString strTempTable;    // in: the scheduling person table
    bool blnOkPress = false; // out: the list was laid to its end (written, or rolled back on a conflict)
    platform::DatePicker* dtpStart;
    QComboBox* comDuty;
    QLineEdit* edtDays;
    QPushButton* cmdAdd;
    QPushButton* cmdDel;
    QTableWidget* SGrdByPeriod;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;
    const std::vector<CycleSegment>& segments() const { return m_segments; }
    void cmdAdd_Click();
    void cmdDel_Click();
    void cmdOk_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillShiftList();
    void InitSegmentGrid();
    void ShowSegments();
    void edtDays_Change();
    void toggleRow(int row);
    std::vector<CycleSegment> m_segments;
    int m_selected = -1;
};

// The workbench's "轮转排班".
void CycleSchedule(ScheduleWorkbench& w);

} // namespace korva::scheduling
