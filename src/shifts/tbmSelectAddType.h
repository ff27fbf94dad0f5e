#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace korva::platform {
class DravikGrid;
}

namespace korva::shifts {

// The dialog that adds a temporary shift class: empty ("增加"), or as a copy of one of the
// category's normal shift classes under a new code and name ("参照增加"). The opener sets
// strTypeCode, shows it modally and reads the outcome after it has closed.
class tbmSelectAddType : public QDialog {
    Q_OBJECT
public:
    explicit tbmSelectAddType(QWidget* parent = nullptr);

    // In: the category whose normal shift classes are listed.
    QString strTypeCode;
    // Out: "SimpleAdd", "ModifyAdd" after a copy, empty when cancelled or closed.
    QString EdtAddOKCancel;
    // Out: the new code after a copy.
    QString EdtAddCode;
    // Out: a copy was made, so a Cancel on the shift class screen deletes it again.
    bool bCancelToDel = false;

    platform::DravikGrid* spgTime() const { return m_grid; }
    QRadioButton* OptType(int index) const { return index == 0 ? m_simple : m_reference; }
    QLineEdit* EdtCode() const { return m_code; }
    QLineEdit* EdtName() const { return m_name; }
    QPushButton* CmdOK() const { return m_ok; }
    QPushButton* CmdCancel() const { return m_cancel; }

    // Fills the grid with the category's normal shift classes (also run when first shown).
    void Form_Load();
    void OptType_Click(int index);
    void CmdOK_Click();
    void CmdCancel_Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void spgTime_Click();
    void paintChoice(bool enabled);

    QLabel* m_caption;
    QRadioButton* m_simple;
    QRadioButton* m_reference;
    QGroupBox* m_frame;
    platform::DravikGrid* m_grid;
    QLineEdit* m_code;
    QLineEdit* m_name;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    bool m_loaded = false;
};

} // namespace korva::shifts
