#pragma once
#include <QDialog>
#include <QHash>
#include <QStringList>

class QComboBox;
class QPushButton;

namespace korva::platform {
class DravikGrid;
}

namespace korva::scheduling {

class ScheduleWorkbench;
class ShiftDropDown;

// "手工排班": the shift of each person of the scheduling person table on each day of one
// attendance period; OK writes the cells that differ from the schedule read when the grid was built.
class tbmTeamManualSet : public QDialog {
    Q_OBJECT
public:
    explicit tbmTeamManualSet(const QString& personsTable, QWidget* parent = nullptr);
    QString strTempTable;    // the scheduling person table
    bool blnOkPress = false; // OK ran to its end (saved, all cells empty or refused by a conflict)
    QComboBox* comPeriod;
    QComboBox* comDayoffType;
    platform::DravikGrid* SGrdByManual;
    ShiftDropDown* lstTeam;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;
    void cmdShow_Click();
    void FillManualGrid(const QString& periodText, const QString& restTypeCode);
    void cmdOk_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void refill();
    void fitColumnWidths();
    // The comparison copy and the department codes, by person code.
    QHash<QString, QStringList> m_stored;
    QHash<QString, QString> m_deptCodes;
};

// The classic workbench's "手工排班": at most 20 chosen persons, the dialog, the list again.
void ManualSchedule(ScheduleWorkbench& w);

} // namespace korva::scheduling
