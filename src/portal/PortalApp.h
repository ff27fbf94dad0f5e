#pragma once
#include "KorvaLibrary.h"
#include "PortalOptions.h"
#include <memory>
#include <vector>

namespace korva::platform {
class clsLogin;
}

namespace korva::portal {

class PortalWindow;

// One run of the portal: load the library, log in (demo, command line or dialog), and offer
// the menu. The session ends with this object: forms first, then the login.
class PortalApp {
public:
    PortalApp();
    ~PortalApp();

    // False when the login was cancelled (error empty) or failed (error says why).
    bool start(const PortalOptions& options, QString* error);

    PortalWindow* window() const { return m_window.get(); }
    // The classic library is its own shell: its main window shows in place of the portal's.
    bool classic() const { return m_classic; }
    korva::host::IProductFacade* facade() const { return m_facade.get(); }
    korva::platform::clsLogin* login() const { return m_login.get(); }

private:
    bool logIn(const LoginValues& values);
    void closeLibraryWindows();

    KorvaLibrary m_library;
    std::unique_ptr<korva::host::IProductFacade> m_facade;
    std::unique_ptr<korva::platform::clsLogin> m_login;
    std::vector<std::unique_ptr<korva::platform::clsLogin>> m_refused;
    std::unique_ptr<PortalWindow> m_window;
    bool m_classic = false;
};

} // namespace korva::portal
