#pragma once
#include "timeclock/DeviceOperations.h"
#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace korva::platform {
class DravikGrid;
}

namespace korva::timeclock {

// "选择考勤机": the clerk marks registered devices and OK runs one driver operation on them:
// iGetState 1 restore backups, 2 back up, 3 download swipes, 4 write cards.
class tbmFigureBack : public QDialog {
    Q_OBJECT
public:
    explicit tbmFigureBack(QWidget* parent = nullptr);

    short iGetState = 0;
    // States 1 and 2 act for the persons of dct instead of the opener's persons.
    bool IsNew = false;
    // The host tool's persons: "code$name$card", or a bare card number; in order, each once.
    QStringList dct;
    // The opener's persons (the staff register's marked rows).
    std::vector<DevicePerson> persons;
    // Told of each stored backup: the index in persons and "指纹" or "密码".
    std::function<void(int index, const QString& text)> backupShown;

    // Lists the registered devices and sets the texts for the state (done each time it shows).
    void loadDevices();
    void cmdBack_Click();
    // The outcome of the last download.
    const DownloadReport& downloadReport() const { return m_report; }

    korva::platform::DravikGrid* SgrdMachine = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* cmdBack = nullptr;
    QPushButton* Command1 = nullptr;

    // The host tool's one dialog, whose members keep the values last set.
    static tbmFigureBack& shared();

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Runs the state's operation; false when the dialog stays open.
    bool run();
    DownloadReport m_report;
    QString m_errText;
};

} // namespace korva::timeclock
