#pragma once
#include <QDate>
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace korva::platform {
class DatePicker;
class TimePicker;
} // namespace korva::platform

namespace korva::timeclock {

// "签卡": supplementary swipes for the persons of a work table (the workbench's marked persons,
// whose names the person box shows), from the schedule or at a typed date and time. Without a
// work table (the host tool's route) the persons picked with the reference button receive them.
class tbmDataComplement : public QDialog {
    Q_OBJECT
public:
    explicit tbmDataComplement(QWidget* parent = nullptr);

    QString strTable;    // in: the person work table, empty on the host tool's route
    QString vReasonText; // out
    QString vReasonCode; // out
    bool written = false; // out: swipes were stored
    const QStringList& pickedCodes() const { return m_pickedCodes; }

    void optAuto_Click();
    void optManual_Click();
    void cmdRef_Click();
    void cmdOk_Click();

    QLineEdit* rsPsn = nullptr;
    QPushButton* cmdRef = nullptr;
    QRadioButton* optAuto = nullptr;
    QRadioButton* optManual = nullptr;
    QLabel* lblStart = nullptr;
    QLabel* lblEnd = nullptr;
    korva::platform::DatePicker* dtpStart = nullptr;
    korva::platform::DatePicker* dtpEnd = nullptr;
    korva::platform::TimePicker* dtpEndTime = nullptr; // dtpEnd's place in the typed mode
    QComboBox* cmbReason = nullptr;
    QLineEdit* txtRemark = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QStringList m_pickedCodes;
};

} // namespace korva::timeclock
