#pragma once
#include "platform/data/clsDatabase.h"
#include "platform/services/clsLogin.h"
#include "platform/services/clsPublicFunctions.h"
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

namespace korva::host {

class IBusiness;

// One record for the whole process; every facade object and every form works on it.
struct LibraryState {
    korva::platform::clsLogin* login = nullptr;
    std::unique_ptr<korva::platform::clsLogin> ownedLogin; // made by start-up when none was handed
    IBusiness* business = nullptr;
    korva::platform::ConnectionPtr connection;
    std::unique_ptr<korva::platform::clsDatabase> database;
    std::unique_ptr<korva::platform::clsPublicFunctions> publicFunctions;
    std::unique_ptr<korva::platform::clsQuery> query;
    std::unique_ptr<korva::platform::clsDataHelper> dataHelper;
    int ToolbarStyle = 1;
    QString CurrentMenuId;
    // The daily result window the menu opened last, for the menu alone (the portal edition opens
    // one); a dialog works on the window that opened it, never on this one.
    QPointer<QWidget> DayResultWindow;
    // The library's one instance of each form, by form name; empty once the form is gone.
    std::map<QString, QPointer<QWidget>> forms;
    QObject* frameProxy = nullptr;
    QString applicationTitle;
    QString helpFile;
    bool ready = false; // start-up completed; commands may run

    // What counts as another running instance; none by default.
    std::function<bool()> previousInstanceRunning;

    static LibraryState& instance();
    // Drops everything (tests, library unload).
    void reset();
};

inline LibraryState& state() { return LibraryState::instance(); }
// True when a login completed and the session objects exist.
bool sessionReady();
// The session's one connection when it is open, else null.
korva::platform::Connection* openSessionConnection();
// The session's one connection; throws DbError when no login has opened it.
korva::platform::Connection& sessionConnection();

} // namespace korva::host
