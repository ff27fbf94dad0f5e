#pragma once
#include <QString>

namespace korva::platform {
class clsLogin;
}

namespace korva::classic {

class frmMain;

// The classic edition's start-up, run by the facade's Login and by the main window's re-login
// (the library state's re-login flag set): the login object's own log-in dialog, the session
// objects, the checks of the system database, then the main window made or rebuilt.
bool InitSession();
// Unloads the main window (closing every other window of the module first) and answers
// whether that ran to the end; true when no main window is loaded.
bool LogOff();
// Drops what re-logins replaced, once the module's windows are closed.
void ReleaseRetiredSessions();
// The lock file that stands for the login's account being open in the edition.
QString InstanceLockPath(const korva::platform::clsLogin& login);
// Lets another process of the edition open the account (the log-in has ended).
void ReleaseInstance();
// The main window the start-up made; none before the first log-in.
frmMain* MainForm();
// A plain message box of the classic edition.
int ShowClassicMsg(const QString& prompt, int buttons, const QString& title = QStringLiteral("考勤休假管理"));

} // namespace korva::classic
