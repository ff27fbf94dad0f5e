#pragma once
#include "DayExceptions.h"
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korva::host {
class IDayResultWindow;
}

namespace korva::daily {

// The make-up business dialogs of the no-swipe list: one leave ("补假条输入界面", tbmMendLeave),
// business-trip ("补出差输入界面", tbmMendOuterWork) or vacation ("补休假输入界面", tbmMendHoliday)
// record per marked day over that day's shift, with one type, reason, approver and remark.
// The opener sets days and itself as window; OK writes them all in one transaction and sets that
// workbench's intReturn to 100.
class tbmMendBusiness : public QDialog {
    Q_OBJECT
public:
    explicit tbmMendBusiness(MendKind kind, QWidget* parent = nullptr);

    MendKind kind() const { return m_kind; }
    std::vector<DayRef> days;
    host::IDayResultWindow* window = nullptr; // the workbench that opened it

    QComboBox* CmbType = nullptr;   // CmbMendLeave, CmbMendOutWorker or CmbMendHoliday
    QLineEdit* EdtReason = nullptr; // none on the vacation dialog
    QLineEdit* EdtApprover = nullptr;
    QLineEdit* EdtMark = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // Fills the type list ("name(code)"), the first item chosen.
    void LoadTypes();
    void OKButton_Click();
    void CancelButton_Click();
    // What the last OK did.
    const MendOutcome& outcome() const { return m_outcome; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    MendKind m_kind;
    MendOutcome m_outcome;
};

} // namespace korva::daily
