#pragma once
#include "platform/data/Connection.h"
#include <QDate>
#include <QString>

namespace korva::platform {

class clsLogin;

// The login object's own log-in for one module ("TM"), as the classic edition asks for it.
// Without askAlways a log-in the host has already completed (account, year, operator, date and
// database all given) answers at once; otherwise the log-in dialog asks, filled with what the
// login holds, and on OK the operator is checked in the system database before the login takes
// the values. False leaves the login as it was and says why in *errNumber and *errText:
// LoginCancelled when the user cancelled.
constexpr long LoginCancelled = 100;
bool ModuleLogin(clsLogin& login, const QString& subId, bool askAlways, long* errNumber, QString* errText);

// The login reports its operator as the account's supervisor.
bool IsAccountSupervisor(const clsLogin& login);

// The start of a subsystem of an account ("HM", "TM"), read the same way by both editions: its
// row of year 9999, the date it was put into use, else the date it was set up; none when the
// subsystem is not enabled. Throws DbError when the system database cannot be read.
QDate SubsystemStart(Connection& conn, const QString& accountId, const QString& subId);

// True when the account's year of a subsystem ("HM") has been carried forward (bJZ of the
// year's row of the system database); a year before the subsystem's start counts as carried
// forward, since there is nothing to carry. False when it cannot be read.
bool YearCarriedForward(Connection& conn, const QString& accountId, const QString& subId, int year);

} // namespace korva::platform
