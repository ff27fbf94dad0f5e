#pragma once
#include "business/WOTEditRequest.h"
#include "business/WOTEditRules.h"
#include <QDialog>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace korva::platform {
class DatePicker;
class TimePicker;
} // namespace korva::platform

namespace korva::business {

// "加班登记": overtime for many persons at once, from the workbench (saved here, entry after
// entry), for one record being modified, or for the surplus swipes of the day result window
// (handed back). Opened through ShowWOTEdit; the rules are WOTEditRules.
class tbmWOTEdit : public QDialog {
    Q_OBJECT
public:
    explicit tbmWOTEdit(QWidget* parent = nullptr);
    ~tbmWOTEdit() override;

    // Fills the fields from the opener's request (kept by reference until the dialog goes).
    void Load(WOTEditRequest& request);
    WOTEditRequest* request() const { return m_request; }

    void cmdOk_Click();
    void cmdCancel_Click();
    void cmdRef_Click();
    // False when the box could not be read (told): it keeps what was typed.
    bool txtPersonName_LostFocus();
    void optComputeType_Click(int index);
    void EnableByComputeType();
    void ClearWOTTimes();
    void FillOverTimeTypes();
    // The fields as OK reads them.
    WOTEditFields fields() const;

    QLabel* QVFrmCaption1;
    QLineEdit* txtPersonName;
    QToolButton* cmdRef;
    platform::DatePicker* dtpWOT;
    QLineEdit* txtTime;
    QComboBox* comType;
    QLineEdit* txtApp;
    QLineEdit* txtReason;
    QLineEdit* txtMem;
    std::array<QRadioButton*, 6> optComputeType; // index 0 is type 1
    platform::TimePicker* dtpSCTime;
    platform::TimePicker* dtpOnTime;
    platform::TimePicker* dtpOffTime;
    platform::TimePicker* dtpECTime;
    QComboBox* comOn;
    QComboBox* comOff;
    QLineEdit* txtDelay;
    QLineEdit* txtLeaveEarly;
    QLineEdit* txt0SC;
    QLineEdit* txt1SC;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusField(WOTField field);
    void showPersons(const QString& sql, const QVariantList& params);

    WOTEditRequest m_own; // until an opener hands its request
    WOTEditRequest* m_request = &m_own;
    bool m_loading = false;
    // The person box's last read failed: OK reads it again.
    bool m_personUnread = false;
};

} // namespace korva::business
