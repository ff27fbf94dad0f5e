#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace korva::classic {

// "关于OrvanERP-ZN管理软件": names the product; can start the system-information program.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    QLabel* picIcon = nullptr;
    QLabel* label1[6] = {};
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

    // Starts the program the machine registry names, else says it is unavailable.
    void StartSysInfo();
};

// One text value of the machine registry, cut at a NUL; false (and value emptied) when the
// value is missing or needs more than the 1024-byte buffer.
bool GetKeyValue(const QString& keyPath, const QString& valueName, QString* value);

} // namespace korva::classic
