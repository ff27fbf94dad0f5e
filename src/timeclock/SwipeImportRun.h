#pragma once
#include "timeclock/InterfaceConfig.h"
#include "timeclock/SwipeImporter.h"
#include <QString>

class QWidget;

// The interactive import and the time-clock members of the facade: settings, confirmation,
// wait dialog, messages and the error log viewer, over the importer.
namespace korva::timeclock {

// The account's writable folder of time-clock files, and the paths in it.
QString TimeClockDataFolder();
QString InterfaceConfigPath();      // <data folder>/tbmConfig.ini
QString CardErrLogFolder();         // <data folder>/TM/CardErrLog

// Reads the settings file for an import: the first record (the one the settings screen shows).
// False after the message "考勤机配置文件不存在..." or "读考勤配置文件操作出错".
bool ReadMachineConfig(const QString& path, InterfaceConfig& cfg);

// Fills and shows the confirmation dialog; true when the clerk chose 导入.
bool ConfirmImport(QWidget* owner, const InterfaceConfig& cfg);

// The whole import as the clerk runs it: attendance persons, settings, confirmation, the
// import with a wait dialog, then the messages (and the log on request). Returns the result;
// outcome Failed with an empty error when nothing ran (cancelled or refused before).
ImportResult SubImport(QWidget* owner = nullptr);

// The day's error log in a read-only window.
void ShowImportErrorLog(const QString& path, QWidget* owner = nullptr);

// The settings screen, modal (no right check: the opener checks).
void ShowMachineSet(QWidget* owner = nullptr);

} // namespace korva::timeclock
