#pragma once
#include "timeclock/InterfaceConfig.h"
#include <QDialog>

class QLineEdit;
class QToolButton;
class QPushButton;

namespace korva::platform {
class KeyedToolbar;
}

namespace korva::timeclock {

// "考勤机接口": edits the file-interface settings of the time clocks (tbmConfig.ini in the
// account's data folder). Modal; no right is taken to open it, Save takes TM010802.
class tbmMachineSet : public QDialog {
    Q_OBJECT
public:
    explicit tbmMachineSet(const QString& configPath, QWidget* parent = nullptr);

    // The settings as edited; the saved flag (true after loading and after a good save).
    const InterfaceConfig& config() const { return m_cfg; }
    bool saved() const { return m_saved; }
    QString configPath() const { return m_path; }

    void LoadInterfaceConfig();
    // Writes the record; false (and the record stays unsaved) when incomplete or not written.
    bool SaveInterfaceConfig();
    void TbrMain_ButtonClick(const QString& key);

    korva::platform::KeyedToolbar* TbrMain = nullptr;
    QLineEdit* txtKqszPath = nullptr;
    QLineEdit* txtKqjsPath = nullptr;
    QLineEdit* txtKqFileName = nullptr;
    QLineEdit* txtKqFileFormat = nullptr;
    QToolButton* cmdKqszPath = nullptr;
    QToolButton* cmdKqjsPath = nullptr;
    QToolButton* cmdKqFileName = nullptr;
    QPushButton* cmdKqFileFormat = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    void pick(QLineEdit* box, bool program);
    void editLayout();
    void boxChanged(QString InterfaceConfig::*field, const QString& text);
    // The close question; true when the screen may close.
    bool mayClose();
    QString m_path;
    InterfaceConfig m_cfg;
    bool m_saved = true;
    bool m_loading = false;
    bool m_yearLocked = false;
    bool m_closing = false;
};

} // namespace korva::timeclock
