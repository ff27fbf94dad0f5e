#include "LibraryState.h"

namespace korva::host {

LibraryState& LibraryState::instance() {
    static LibraryState s;
    return s;
}

void LibraryState::reset() {
    if (DayResultWindow)
        delete DayResultWindow.data();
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
}

bool sessionReady() {
    const LibraryState& s = state();
    return s.ready && s.login && s.connection && s.connection->isOpen() && s.database;
}

} // namespace korva::host
