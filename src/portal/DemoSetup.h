#pragma once
#include "PortalOptions.h"
#include <QString>

namespace korva::portal {

// Where --demo keeps its account: a folder of the user's own.
QString defaultDemoDir();

// Makes the demo account in dir, or finds the one made there before, and gives the values
// to log in on it. False with a message when the account cannot be made.
bool setUpDemoAccount(const QString& dir, LoginValues* login, QString* error);

} // namespace korva::portal
