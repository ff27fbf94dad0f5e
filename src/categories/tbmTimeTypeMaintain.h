#pragma once
#include "CategoryKinds.h"
#include "host/SettingsFormFrame.h"
#include <array>
#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korva::platform {
class clsFormulaDesigner;
}

namespace korva::categories {

// The attendance category screen: the five kinds and their categories as a tree, the editor
// of the selected category with its summary captions. Saving and deleting are CategoryStore's.
class tbmTimeTypeMaintain : public host::SettingsFormFrame {
    Q_OBJECT
public:
    explicit tbmTimeTypeMaintain(QWidget* parent = nullptr);
    ~tbmTimeTypeMaintain() override;

    QString strFormulaID;
    QString strFormulaContent;
    bool blnFormulaChanged = false;

    int intNodeIndex = 0;

    QLineEdit* EdtTypeCode;
    QLineEdit* EdtTypeName;
    QCheckBox* ChkTime;
    QFrame* picTime;
    QLabel* lblChange;
    QCheckBox* ChkCount;
    QFrame* picCount;
    QLabel* lblCountChange;
    std::array<QLineEdit*, BoxCount> captionBoxes{}; // edtShouldTime ... edtOutCount
    QCheckBox* chkIncludeRest;
    QFrame* fraFormula;
    QLineEdit* txtFormula;
    QPushButton* cmdEditFormula;
    QPushButton* cmdClearFormula;
    QCheckBox* chkUseFormula;

    // Runs the node click as a click in the tree does.
    void NodeClick(int index);
    // The kind of the shown node (1..5), 0 when none is shown.
    int shownKind() const;

protected:
    // The toolbar commands: key, right and handler.
    void InitCommands();
    void InitButtonState() override;
    bool SaveOnUnload() override { return SaveCategory(); }

private:
    void buildEditor();
    void BuildCategoryTree();
    void InitStartState(int index, const QString& preferKey = QString());
    void ShowCategory(const QString& key);
    void applyKindLayout(int kind);
    void EnableSummaryFields(bool timeEnabled, bool countEnabled);
    void setEditorEnabled(bool codeBox, bool rest);
    void clearEditor();
    void AddCategory();
    void ModifyCategory();
    void CancelEdit();
    bool SaveCategory();
    void DeleteCategory();
    void releaseEditRights();
    void ChkTime_Click();
    void ChkCount_Click();
    void summaryClick(bool countGroup);
    void loadCaptions(bool time, bool count);
    void cmdEditFormula_Click();
    void cmdClearFormula_Click();
    QString nodeKey() const;

    std::unique_ptr<platform::clsFormulaDesigner> objFormulaDesigner;
    QString m_formulaStored; // the designer's confirmed text, stored form
};

} // namespace korva::categories
