#pragma once
#include "monthly/FormulaRules.h"
#include "platform/controls/FormulaDesigner.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace korva::monthly {

// The formula editor: table, numeric field, name, content (from the designer), compute order
// and in-use flag of one formula. A designed text is written only with the formula on OK, in
// one transaction; Cancel or No leaves the store as it was.
class tbmFormulaEdit : public QDialog {
    Q_OBJECT
public:
    // intOpt 1 add, 2 modify (row is then the formula's list row).
    tbmFormulaEdit(int intOpt, const FormulaRow& row, QWidget* parent = nullptr);

    int IntOpt = 0;
    // Code of the saved formula ("" until a save went through).
    QString strCode;

    QComboBox* CmbTable() const { return m_table; }
    QComboBox* CmbField() const { return m_field; }
    QLineEdit* EdtName() const { return m_name; }
    QLineEdit* EdtContent() const { return m_content; }
    QLineEdit* EdtComputeOrder() const { return m_order; }
    QCheckBox* ChkUsed() const { return m_used; }
    QPushButton* CmdFormula() const { return m_designButton; }
    QString txtFormulaID() const { return m_formulaId; }

    // The classic list edits in place: the editor sits on the list without its OK and Cancel,
    // shows the selected row while browsing and is enabled by the list's Add and Modify.
    void setEmbedded();
    void showRow(const FormulaRow& row); // browsing: fields filled and disabled
    void beginAdd();
    void beginModify(const FormulaRow& row);
    void endEdit();

    void CmdFormula_Click();
    bool SaveFormula();
    void cmdOk_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void FillTableCombo();
    void CmbTable_Change();
    void LoadFormulaToEdit(const FormulaRow& row);
    QString tableCode() const;
    QString context() const;
    void focus(const QString& control);

    QComboBox* m_table;
    QComboBox* m_field;
    QLineEdit* m_name;
    QLineEdit* m_content;
    QLineEdit* m_order;
    QCheckBox* m_used;
    QPushButton* m_designButton;
    QString m_formulaId;
    QString m_loadedTable;
    QString m_pendingText; // a designed text, stored form, not yet written
    bool m_designed = false;
    bool m_closing = false;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    void setFieldsEnabled(bool enabled);
};

} // namespace korva::monthly
