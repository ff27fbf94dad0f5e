#pragma once
#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QLabel;

namespace korva::timeclock {

// The device register's search range.
struct MachineSearchRange {
    bool blnCom = false;
    qint16 iFromCom = 0;
    qint16 iEndCom = 0;
    qint16 iFromNO = 0;
    qint16 iEndNO = 0;
    QString strFromIP;
    QString strEndIP;
};

// The address check of the IP mode: one to four dot-separated parts, each a whole number from
// 0 to 255.
bool IsValidIPv4(const QString& text);

// "搜索考勤机": chooses the current device type (written to machine.xml at once) and a range of
// COM ports and machine numbers or of IP addresses, handed to the register's range.
class tbmMachineRange : public QDialog {
    Q_OBJECT
public:
    tbmMachineRange(const QString& cataloguePath, MachineSearchRange& range, QWidget* parent = nullptr);

    void LoadMachineTypes();
    void SelectMachineType(const QString& key);
    void cmdOK_Click();
    QString currentName() const { return m_currentName; }

    QComboBox* cmbMachineType = nullptr;
    QRadioButton* optIP = nullptr;
    QRadioButton* OptCom = nullptr;
    QLineEdit* edtFromIP = nullptr;
    QLineEdit* edtEndIP = nullptr;
    QLineEdit* edtFromCom = nullptr;
    QLineEdit* edtEndCom = nullptr;
    QLineEdit* edtFromNo = nullptr;
    QLineEdit* EdtEndNo = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    QString m_path;
    MachineSearchRange& m_range;
    QString m_currentName;
};

} // namespace korva::timeclock
