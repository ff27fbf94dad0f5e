#pragma once
#include <QDialog>
#include <QString>

class QComboBox;
class QPushButton;

namespace korva::platform {
class DravikGrid;
}

namespace korva::scheduling {

class ShiftDropDown;

// What the batch and manual scheduling dialogs share: an attendance period and a rest-day type
// over a grid of its days with the shift drop-down, OK and Cancel. The lists are filled at
// load; another period or rest-day type builds the grid again (what was entered is gone);
// Enter in the combos moves on as Tab does.
class SchedulePeriodDialog : public QDialog {
    Q_OBJECT
public:
    QString strTempTable;    // in: the scheduling person table
    bool blnOkPress = false; // out: OK ran to its end
    QComboBox* comPeriod;
    QComboBox* comDayoffType;
    platform::DravikGrid* SGrdByManual;
    ShiftDropDown* lstTeam;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;
    // Checks the two combos, then builds the grid.
    void cmdShow_Click();

protected:
    struct Texts {
        QString caption, objectName;
        QString noPeriod;   // cmdShow without a period
        QString shiftError; // the shift list cannot be read
        int firstCol = 1;   // the first column the drop-down fills
    };
    SchedulePeriodDialog(const Texts& texts, QWidget* parent);
    // The load; the subclass calls it at the end of its constructor.
    void load();
    virtual void fillGrid(const QString& periodText, const QString& restTypeCode) = 0;
    virtual void okClicked() = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refill();
    Texts m_texts;
};

} // namespace korva::scheduling
