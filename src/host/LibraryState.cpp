#include "LibraryState.h"
#include "ClassicShell.h"
#include "Startup.h"
#include "platform/data/DbError.h"
#include <QCoreApplication>

namespace korva::host {

namespace {
// The database objects must go while Qt still runs: once the application object is gone the
// database layer is torn down, and a connection closed after that crashes the exit.
void dropSessionObjects() {
    DropSession();
    LibraryState::instance().ownedLogin.reset();
}
} // namespace

LibraryState& LibraryState::instance() {
    static LibraryState s;
    static const bool hooked = (qAddPostRoutine(&dropSessionObjects), true);
    (void)hooked;
    return s;
}

void LibraryState::reset() {
    // Forms go first, while the login they give their rights back through is still there.
    if (DayResultWindow)
        delete DayResultWindow.data();
    for (auto& [name, form] : forms)
        delete form.data();
    forms.clear();
    login = nullptr;
    business = nullptr;
    database.reset();
    publicFunctions.reset();
    query.reset();
    dataHelper.reset();
    connection.reset();
    ownedLogin.reset();
    ToolbarStyle = 1;
    CurrentMenuId.clear();
    frameProxy = nullptr;
    applicationTitle.clear();
    helpFile.clear();
    ready = false;
    ClassicShell& classic = ClassicShell::instance();
    classic.reloginFlag = false;
    classic.logOffResult = false;
    classic.yearCarriedForward = false;
}

void DropSession() {
    LibraryState& s = LibraryState::instance();
    s.ready = false;
    s.login = nullptr;
    s.database.reset();
    s.publicFunctions.reset();
    s.query.reset();
    s.dataHelper.reset();
    s.connection.reset();
}

bool sessionReady() {
    const LibraryState& s = state();
    return s.ready && s.login && s.connection && s.connection->isOpen() && s.database;
}

korva::platform::Connection* openSessionConnection() {
    const auto& c = state().connection;
    return c && c->isOpen() ? c.get() : nullptr;
}

korva::platform::Connection& sessionConnection() {
    korva::platform::Connection* c = openSessionConnection();
    if (!c)
        throw korva::platform::DbError(QStringLiteral("no session connection"));
    return *c;
}

} // namespace korva::host
