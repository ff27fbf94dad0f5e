#pragma once
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace korva::timeclock {

// "考勤数据下载": shows the interface settings before an import and offers the vendor's
// receive and set-up programs. The opener sets the texts and reads intReturn (1: import).
class tbmMachineSetDes : public QDialog {
    Q_OBJECT
public:
    explicit tbmMachineSetDes(QWidget* parent = nullptr);

    short intReturn = 0;
    QString strDesFirst;
    QString strDesEnd;
    QString strFileFormat;
    QString strFileName;
    QString strKqsz;
    QString strKqjs;

    // Puts the public texts into the controls (done again on every showing).
    void loadTexts();
    int exec() override;

    QPushButton* cmdExecuteKqjs = nullptr;
    QPushButton* cmdExecuteKqsz = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblDesFirst = nullptr;
    QLabel* lblDesEnd = nullptr;
    QPlainTextEdit* txtFileName = nullptr;
    QPlainTextEdit* txtFileFormat = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startProgram(const QString& commandLine);
};

} // namespace korva::timeclock
