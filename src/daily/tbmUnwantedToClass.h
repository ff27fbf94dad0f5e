#pragma once
#include "DayExceptions.h"
#include <QDate>
#include <QDialog>

class QComboBox;
class QPushButton;

namespace korva::platform {
class DatePicker;
}

namespace korva::daily {

// "多余刷卡补排班输入界面": gives the persons of the marked surplus swipes a shift on a date within
// one day of the swipes, after the collision checks, and computes them on that day. The opener
// sets colNum (distinct person codes) and datFromTemp (the swipes' day).
class tbmUnwantedToClass : public QDialog {
    Q_OBJECT
public:
    explicit tbmUnwantedToClass(QWidget* parent = nullptr);

    QStringList colNum;
    QDate datFromTemp;

    QComboBox* CmbClass = nullptr;
    platform::DatePicker* DTPDate = nullptr;
    QPushButton* CmdOK = nullptr;
    QPushButton* CmdCancel = nullptr;

    // Fills the shift list (nothing chosen) and puts the swipes' day in the picker; run by exec().
    void load();
    void LoadShiftClasses();
    void CmdOK_Click();
    const ToClassOutcome& outcome() const { return m_outcome; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    ToClassOutcome m_outcome;
    bool m_loaded = false;
};

} // namespace korva::daily
