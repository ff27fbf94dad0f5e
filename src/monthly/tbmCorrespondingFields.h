#pragma once
#include "monthly/FormulaRules.h"
#include <QDialog>

class QComboBox;
class QLineEdit;

namespace korva::platform {
class DravikGrid;
class KeyedToolbar;
} // namespace korva::platform

namespace korva::monthly {

// "汇总字段对应": binds each system numeric month item to the day item summed into it.
// Browsing (0) or modifying one row (2); Modify takes TM01110502 until the edit ends.
class tbmCorrespondingFields : public QDialog {
    Q_OBJECT
public:
    explicit tbmCorrespondingFields(QWidget* parent = nullptr);
    ~tbmCorrespondingFields() override;

    int editState() const { return m_state; }
    korva::platform::KeyedToolbar* TbrMain() const { return m_tbr; }
    korva::platform::DravikGrid* spgFields() const { return m_grid; }
    QLineEdit* EdtMonthField() const { return m_month; }
    QComboBox* cmbDayField() const { return m_day; }

    void TbrMain_ButtonClick(const QString& key);
    void ShowRowInPanel(int row);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void InitFieldLists();
    void LoadCorrespondence();
    void ModifyCorrespondence();
    void CancelEdit();
    bool SaveCorrespondence();
    void RefreshList();
    void setBrowsing(bool browsing);

    korva::platform::KeyedToolbar* m_tbr;
    korva::platform::DravikGrid* m_grid;
    QLineEdit* m_month;
    QComboBox* m_day;
    int m_state = 0;
    bool m_modifyHeld = false;
};

} // namespace korva::monthly
