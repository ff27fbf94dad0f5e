#pragma once
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace korva::platform {
class DatePicker;
}

namespace korva::scheduling {

// "自动排班": the range of the automatic run, at most 99 days, outside the sealed periods.
class tbmTeamAutoSet : public QDialog {
    Q_OBJECT
public:
    explicit tbmTeamAutoSet(QWidget* parent = nullptr);
    QString strStart, strEnd; // out: the chosen days as date text
    bool blnOkPress = false;
    platform::DatePicker* dtpStart;
    platform::DatePicker* dtpEnd;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;
    void cmdOk_Click();
};

// "自动排班": the rotation day a class team starts on.
class tbmTeamAutoStartSet : public QDialog {
    Q_OBJECT
public:
    explicit tbmTeamAutoStartSet(QWidget* parent = nullptr);
    QString strLable; // in: the prompt
    int intDays = 1;  // in: rotation days offered
    int intStart = 1; // out
    bool blnOkPress = false;
    QLabel* Label1;
    QComboBox* comStart;
    QPushButton* cmdOk;
    QPushButton* cmdCancell;
    // Shows strLable and offers 1 to intDays; the opener calls it after setting them.
    void Form_Load();
    void cmdOk_Click();
    void cmdCancell_Click();

protected:
    void reject() override;
};

} // namespace korva::scheduling
