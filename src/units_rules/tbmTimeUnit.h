#pragma once
#include "host/SettingsFormFrame.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace korva::units_rules {

// The time unit screen: the five kinds in a fixed tree and the editor of their unit,
// coefficient and minimum. Only Modify is offered; the save is SaveTimeUnit's.
class tbmTimeUnit : public host::SettingsFormFrame {
    Q_OBJECT
public:
    explicit tbmTimeUnit(QWidget* parent = nullptr);
    ~tbmTimeUnit() override;

    int intNodeIndex = 0;
    QComboBox* cmbTimeUnit;
    QLineEdit* EdtCoefficient;
    QCheckBox* ChkUseMinValue;
    QLineEdit* EdtMinValue;
    QLabel* lblMinTimeUnit;
    QLabel* Label5;
    QComboBox* cmbIntMethod;

    void NodeClick(int index);

protected:
    // The toolbar commands: key, right and handler.
    void InitCommands();
    void InitButtonState() override { setEditButtons({}); }
    bool SaveOnUnload() override { return SaveTimeUnitEdit(); }

private:
    void InitStartState(int index);
    void BuildUnitTree();
    void ShowTimeUnit(const QString& key);
    void ModifyTimeUnit();
    void CancelEdit();
    bool SaveTimeUnitEdit();
    void ChkUseMinValue_Click();
    void setEditorEnabled(bool on);
    int nodeCode() const; // 1..5, 0 for the root
};

} // namespace korva::units_rules
