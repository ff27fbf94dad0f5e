#pragma once
#include "platform/data/clsDatabase.h"
#include "platform/services/clsLogin.h"
#include "platform/services/clsPublicFunctions.h"
#include <memory>

namespace korva::host {

// Start-up against the login object and the database; only Login runs it.
bool InitSession();
// 1: buttons handed to the portal's toolbar; 2: the form's own toolbar.
int ReadToolbarStyle();
// Classic edition: stores the style where ReadToolbarStyle finds it, "T" for 1 and "P" for 2.
void SaveToolbarStyle(int style);

// The session objects of a login, built aside: a start-up adopts them only when every check
// has passed, so a refused start-up leaves no half-built session behind.
struct SessionObjects {
    korva::platform::ConnectionPtr connection;
    std::unique_ptr<korva::platform::clsDatabase> database;
    std::unique_ptr<korva::platform::clsPublicFunctions> publicFunctions;
    std::unique_ptr<korva::platform::clsQuery> query;
    std::unique_ptr<korva::platform::clsDataHelper> dataHelper;
};
// Builds the objects for the login and opens the connection (closing the library's current
// one first when closeCurrent). An open connection handed as reuse, to the same database, serves
// instead of a new one. On failure *refusal says why, in the words the clerk sees.
SessionObjects BuildSessionObjects(korva::platform::clsLogin& login, bool closeCurrent, QString* refusal,
                                   korva::platform::ConnectionPtr reuse = {});
// Makes the objects the library's, with the title, the toolbar style and the help file; the
// session is ready for commands.
void AdoptSession(SessionObjects&& objects, korva::platform::clsLogin& login, int toolbarStyle);
// Forgets the session objects and the login (a refused start-up, a log-off).
void DropSession();
// Takes the session objects out of the library state, leaving the login.
SessionObjects TakeSessionObjects();

} // namespace korva::host
