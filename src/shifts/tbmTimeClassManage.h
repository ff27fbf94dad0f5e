#pragma once
#include "host/SettingsFormFrame.h"
#include "shifts/DutySave.h"
#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTreeWidgetItem;

namespace korva::platform {
class TimePicker;
}

namespace korva::shifts {

// The controls of one period frame (element i of the screen's control arrays).
struct PeriodFrame {
    QGroupBox* frame = nullptr;
    QCheckBox* use = nullptr; // chkUsePeriod2 / chkUsePeriod3; none for period 1
    QWidget* body = nullptr;  // hidden while the frame is closed
    platform::TimePicker* DTPStartCard = nullptr;
    platform::TimePicker* DTPStartTime = nullptr;
    QComboBox* CmbStart = nullptr;
    platform::TimePicker* DTPOverTime = nullptr;
    QComboBox* CmbEnd = nullptr;
    platform::TimePicker* DTPOverCard = nullptr;
    QLineEdit* EdtZeroCard = nullptr;
    QLineEdit* EdtOneCard = nullptr;
    QLineEdit* EdtMaxLate = nullptr;
    QLineEdit* EdtLateTime = nullptr;
    QLineEdit* EdtMaxQuit = nullptr;
    QLineEdit* EdtQuitTime = nullptr;
    std::array<QLabel*, 4> unitCaptions{}; // after the four absence boxes

    std::vector<QWidget*> inputs() const;
    std::vector<QWidget*> numberBoxes() const;
};

// The shift class screen: normal or temporary shift classes by category in a tree, the shift's
// fields under the tree and its up to three periods on the right. The checks and the save are
// SaveDuty's, the reference copy tbmSelectAddType's; rights of an edit stay taken until it ends.
class tbmTimeClassManage : public host::SettingsFormFrame {
    Q_OBJECT
public:
    explicit tbmTimeClassManage(QWidget* parent = nullptr);
    ~tbmTimeClassManage() override;

    // 0 browse, 1 add, 2 modify, 3 delete (treated as browse).
    int& EditMode = IntOpt;
    int CurrentNode = 0;
    int TimeType = 0;
    bool PeriodsLocked = false;
    bool bCancelToDel = false;

    QComboBox* CmbTimeType;
    QLineEdit* EdtCode;
    QLineEdit* EdtName;
    QLineEdit* EdtClass;
    QLineEdit* EdtTime;
    QCheckBox* ChkDay;
    QCheckBox* ChkReCount;
    QCheckBox* ChkDelay;
    platform::TimePicker* DTPStart;
    platform::TimePicker* DTPEnd;
    QComboBox* CmbType;
    QCheckBox* chkUsePeriod2;
    QCheckBox* chkUsePeriod3;
    // Frames 1 to 3 at indexes 1 to 3 (0 unused).
    std::array<PeriodFrame, 4> Period;

    // SGrdTimePeriod without its header: the shown shift's periods, 14 text cells each.
    const std::vector<PeriodRow>& SGrdTimePeriod() const { return m_grid; }
    int CountPeriodRows() const;

    void CmbTimeType_Click();
    void NodeClick(int index);
    void ChkDelay_Click();
    void chkUsePeriod2_Click();
    void chkUsePeriod3_Click();
    // The number of open period frames, 1 to 3.
    int shownPeriodFrames() const { return m_shownFrames; }

protected:
    // The toolbar commands: key, right and handler.
    void InitCommands();
    void InitButtonState() override { ResetDutyButtons(); }
    bool SaveOnUnload() override { return SaveDutyCommand(); }

private:
    void buildEditor();
    PeriodFrame buildPeriodFrame(int i, QWidget* parent);
    void FillDutyTree();
    void NodeCheck(int index);
    void ResetDutyButtons();
    void setHideShow(bool enabled);
    void clearTicks();
    void setTick(QTreeWidgetItem* item, Qt::CheckState state);
    void InitPeriodGrid(int rows);
    void InitDutyDetail(int node);
    void ShowDutyDetail(int node);
    void SetDutyEditorState(int mode);
    void ClearDutyEditor();
    void ClearPeriodFrame(int i);
    void FillDayOffsetCombos(int i);
    void FillOverTimeTypes();
    void ShowPeriodFrames(int n);
    void ShowPeriodFromGrid(int i);
    void ShowAbsenceUnitCaptions();
    void setFrameEnabled(int i, bool enabled);
    void showFramesFromGrid(int node);
    void AddDuty();
    void AddWithDialog();
    // False when the edit was not entered (the in-use test could not be read; the clerk was told).
    bool ModifyDuty();
    void DeleteDuty();
    bool CancelDutyEdit();
    bool SaveDutyCommand();
    void RefreshDutyDisplay();
    void HideTempDuties();
    void ShowTempDuties();
    QString keyAbove(int node) const;
    void afterTreeRebuild(const QString& key);
    bool isShiftNode(int index) const;
    QString nodeShiftCode(int index) const;
    DutyInput dutyInput() const;

    std::vector<PeriodRow> m_grid;
    int m_shownFrames = 1;
    bool m_loaded = false;
    bool m_checking = false;
};

} // namespace korva::shifts
