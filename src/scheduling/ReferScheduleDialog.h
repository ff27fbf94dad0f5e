#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace korva::platform {
class DatePicker;
}

namespace korva::scheduling {

class ScheduleWorkbench;

// "参照排班": every person of the scheduling person table gets the schedule of one reference
// person over a range.
class tbmTeamSetByOne : public QDialog {
    Q_OBJECT
public:
    explicit tbmTeamSetByOne(QWidget* parent = nullptr);
    QString strTempTable;     // in: the scheduling person table
    bool blnOkPress = false;  // out: the copy ran to its end (written, or rolled back on a conflict)
    QLineEdit* txtName;
    QLineEdit* txtCode; // hidden: the resolved person code
    QToolButton* cmdRef;
    platform::DatePicker* dtpStart;
    platform::DatePicker* dtpEnd;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;
    void cmdRef_Click();
    // False only when no attendance person matches the typed text.
    bool FindReferPerson();
    void cmdOk_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowPersonReference(const QString& text);
    void showReferenceList(const QString& condition, const QVariantList& params);
};

// The workbench's "参照排班".
void ReferSchedule(ScheduleWorkbench& w);

} // namespace korva::scheduling
