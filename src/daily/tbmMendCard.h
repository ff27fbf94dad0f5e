#pragma once
#include "DayExceptions.h"
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace korva::platform {
class DatePicker;
class TimePicker;
} // namespace korva::platform

namespace korva::daily {

// "补卡输入界面": one hand swipe per marked surplus-swipe row (its person and card) at a date
// and time the clerk chooses, with a reason of the swipe reason list and a remark; all in one
// transaction. The opener sets rows and blnShowNum (exactly one row marked: its person shows).
class tbmMendCard : public QDialog {
    Q_OBJECT
public:
    explicit tbmMendCard(QWidget* parent = nullptr);

    bool blnShowNum = false;
    std::vector<SwipeRef> rows;
    QString vReasonText, vReasonCode; // the reason of the last OK

    QLineEdit* EdtNum = nullptr;
    QLineEdit* EdtName = nullptr;
    platform::DatePicker* DTPDate = nullptr;
    platform::TimePicker* DTPTime = nullptr;
    QComboBox* cmbReason = nullptr;
    QLineEdit* txtRemark = nullptr;
    QPushButton* CmdOK = nullptr;
    QPushButton* CmdCancel = nullptr;

    // Shows the person (when blnShowNum), today at 00:00:00 and the reasons; run by exec().
    void load();
    void CmdOK_Click();
    const WriteOutcome& outcome() const { return m_outcome; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    WriteOutcome m_outcome;
    bool m_loaded = false;
};

} // namespace korva::daily
