#pragma once
#include <QDialog>
#include <QStringList>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QToolButton;

namespace korva::platform {
class DatePicker;
}

namespace korva::scheduling {

class ScheduleWorkbench;
struct ExchangeRequest;

// "调班": swaps the scheduled shifts of two persons (单人调班) or of two equal groups pair by
// pair (批量调班) crosswise between two dates, recording the old date, old shift and reason.
class tbmTeamExchangePsn : public QDialog {
    Q_OBJECT
public:
    explicit tbmTeamExchangePsn(QWidget* parent = nullptr);
    bool blnOkPress = false; // an exchange was committed

    QTabBar* tabMode;
    platform::DatePicker* dtpDate1;
    platform::DatePicker* dtpDate2;
    QComboBox* CmbCode1;
    QComboBox* CmbCode2;
    QToolButton* cmdRef1;
    QToolButton* cmdRef2;
    QLabel* LblCount1;
    QLabel* LblCount2;
    QComboBox* CmbTeam1;
    QComboBox* CmbTeam2;
    QLineEdit* txtReason;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;

    bool batch() const { return m_mode == 2; }
    // The person codes of a side (1 or 2), in the order chosen.
    const QStringList& codes(int side) const { return side == 1 ? m_codes1 : m_codes2; }
    void cmdRef_Click(int side);
    void cmdOk_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Side;
    Side side(int k);
    void switchMode(int tab);
    void layoutRows(bool single);
    void fillShifts(bool displayedOnly);
    void setPersons(int k, const QStringList& codes, const QStringList& names);
    void showPersonShift(int k);
    void dateChanged(int k);
    void shiftChosen(int k);
    ExchangeRequest request() const;

    QGridLayout* m_grid;
    QList<QLabel*> m_labels; // 日期, 员工, 班次 of each row
    int m_mode = 0;          // 0 before the first switch, then 1 single or 2 batch
    QStringList m_codes1, m_codes2;
    QString m_shift1, m_shift2; // the shift the batch persons were chosen for
};

// The classic workbench's " 调 班 ": the dialog, then the list again after an exchange.
void ExchangeSchedule(ScheduleWorkbench& w);

} // namespace korva::scheduling
