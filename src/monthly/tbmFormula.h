#pragma once
#include "host/ListFormFrame.h"
#include "monthly/FormulaRules.h"

namespace korva::platform {
class DravikGrid;
}

namespace korva::monthly {

class tbmFormulaEdit;

// The formula list of both result tables (menu TM0111, "计算公式"): Correspond, Add, Modify,
// Delete, Refresh, Help. Add and Modify run the formula editor; Correspond the corresponding
// fields editor.
class tbmFormula : public host::ListFormFrame {
    Q_OBJECT
public:
    explicit tbmFormula(QWidget* parent = nullptr);

    QString strTableName;
    QString strCode;

    korva::platform::DravikGrid* spgFields() const { return m_grid; }
    const std::vector<FormulaRow>& rows() const { return m_rows; }

    void ShowFormulaList();
    void RefreshFormulaList();
    // The classic build's editor fields below the list (null in the portal build).
    tbmFormulaEdit* editFields() const { return m_fields; }

protected:
    bool SaveOnUnload() override;

private:
    void setupCommands();
    void InitFormulaGrid();
    void AddFormulaClick();
    void ModifyFormulaClick();
    void DeleteFormulaClick();
    void CorrespondClick();
    void selectCode(const QString& code);
    bool hasDataRow() const;
    void focusGrid();

    // Classic: edit in place.
    void classicCommand(const QString& key);
    void classicBrowse();
    bool classicSave();
    void showSelectedRow();
    QString m_editRight;

    korva::platform::DravikGrid* m_grid;
    tbmFormulaEdit* m_fields = nullptr;
    std::vector<FormulaRow> m_rows;
};

} // namespace korva::monthly
