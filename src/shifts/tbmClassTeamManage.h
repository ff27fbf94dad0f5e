#pragma once
#include "host/SettingsFormFrame.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace korva::shifts {

// The class team screen: the teams as a tree, and the editor of code, name, the rotation of
// default shift classes (selected entries of LstClass, top to bottom, reordered by CmdUP and
// CmdDown), the cycle, the rest-day type and the deduction segments. The checks and writes
// are ClassTeams'; the add and modify rights stay taken until the edit ends.
class tbmClassTeamManage : public host::SettingsFormFrame {
    Q_OBJECT
public:
    explicit tbmClassTeamManage(QWidget* parent = nullptr);
    ~tbmClassTeamManage() override;

    int intNodeIndex = 0;
    QLineEdit* EdtCode;
    QLineEdit* EdtName;
    QListWidget* LstClass;
    QPushButton* CmdUP;
    QPushButton* CmdDown;
    QLineEdit* EdtPeriod;
    QComboBox* CmbRestDayType;
    QListWidget* LstTimeUseless;

    void NodeClick(int index);
    void LstClass_Click();
    void CmdUP_Click();
    void CmdDown_Click();
    // The selected entries of LstClass, top to bottom.
    QStringList SelectedShifts() const;
    int CountSelectedShifts() const;

protected:
    // The toolbar commands: key, right and handler.
    void InitCommands();
    void InitButtonState() override { setEditButtons({}); }
    bool SaveOnUnload() override { return SaveTeam(); }

private:
    void FillTeamTree();
    void ReloadTeamScreen(int& index);
    void FillDefaultDutyList();
    void FillTimeUselessList();
    void FillRestDayTypeCombo();
    void ShowTeamDetail(int index);
    void ClearTeamEditor();
    void SetTeamEditorState();
    void AddTeam();
    void ModifyTeam();
    bool SaveTeam();
    void DeleteTeam();
    void CancelTeamEdit();
    void RefreshTeams();
    void moveCurrentShift(int by);
    QString nodeCode(int index) const;

    bool m_filling = false; // lists being filled or shown by the program, not clicked
};

} // namespace korva::shifts
