#pragma once
#include "host/SettingsFormFrame.h"

class QComboBox;
class QLineEdit;

namespace korva::units_rules {

// The attendance rule screen: the rules as a tree and the editor of code, name, tolerated
// lateness and early leave, default shift and rest-day type. Rows are written by the
// settings engine; the delete guards are DeleteRule's.
class tbmRuleManage : public host::SettingsFormFrame {
    Q_OBJECT
public:
    explicit tbmRuleManage(QWidget* parent = nullptr);
    ~tbmRuleManage() override;

    int intNodeIndex = 0;
    QLineEdit* EdtCode;
    QLineEdit* EdtName;
    QLineEdit* EdtLate;
    QLineEdit* EdtQuit;
    QComboBox* CmbDefaultClass;
    QComboBox* CmbRestDayType;

    void NodeClick(int index);

protected:
    // The toolbar commands: key, right and handler.
    void InitCommands();
    void InitButtonState() override { setEditButtons({}); }
    bool SaveOnUnload() override { return SaveRule(); }

private:
    void BuildRuleTree();
    void FillRuleLists();
    void SelectRuleNode(int index);
    void ShowRule(int index);
    void ClearRuleEditor();
    void SetRuleEditState();
    void AddRule();
    void ModifyRule();
    void CancelRuleEdit();
    bool SaveRule();
    void DeleteRule();
    void releaseEditRights();
    QString nodeCode(int index) const;
};

} // namespace korva::units_rules
