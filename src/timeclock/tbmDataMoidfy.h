#pragma once
#include <QDate>
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace korva::platform {
class DatePicker;
class TimePicker;
} // namespace korva::platform

namespace korva::timeclock {

// "刷卡数据": the edit dialog of one listed swipe. The opener sets the in-members and reads
// the out-members after it closed; blnOkPress tells a confirmed change.
class tbmDataMoidfy : public QDialog {
    Q_OBJECT
public:
    explicit tbmDataMoidfy(QWidget* parent = nullptr);

    QString strPsnName;  // in
    QString strCardNo;   // in
    QString strDate;     // in: the row's date text; out: the chosen date as "YYYY/MM/DD"
    QString strTime;     // in: the row's time text; out: "HH:MM:00"
    QString vRemark;     // in/out
    QString vReasonText; // in/out
    QString vReasonCode; // out
    QDate storedDate;    // in: the swipe's date as stored; a sealed one is refused too
    bool blnOkPress = false;

    // Puts the in-members into the controls (done on every showing).
    void loadValues();
    void cmdOk_Click();
    int exec() override;

    QLineEdit* txtName = nullptr;
    QLineEdit* txtCard = nullptr;
    korva::platform::DatePicker* dtpDate = nullptr;
    korva::platform::TimePicker* dtpTime = nullptr;
    QComboBox* cmbReason = nullptr;
    QLineEdit* txtRemark = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};

} // namespace korva::timeclock
