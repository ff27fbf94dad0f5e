#pragma once
#include "platform/data/Connection.h"
#include "platform/services/ProgIdRegistry.h"
#include <QString>

namespace korva::platform {
class clsLogin;
}

namespace korva::host {

class IBusiness;

// The host's three components that menu commands open, created by ProgID for each run.
// Login and connection go by value: a component works with the session's objects but can
// never put others in their place.

// "Tavrenn.AnalysisManage": cross analysis.
class IAnalysisManage : public korva::platform::IComponent {
public:
    // 1 when the component is ready to show.
    virtual int setInit(korva::platform::clsLogin* login, korva::platform::ConnectionPtr connection,
                        const QString& module, int kind) = 0;
    virtual void SetBusiness(IBusiness* business) = 0;
    virtual void showWindow() = 0;
};

// "Movella.IMovella": statistics reports.
class IMovella : public korva::platform::IComponent {
public:
    virtual void SetBusiness(IBusiness* business) = 0;
    virtual void Show(korva::platform::clsLogin* login) = 0;
};

// "Quennic.IQuennic": the roster.
class IQuennic : public korva::platform::IComponent {
public:
    virtual void SetBusiness(IBusiness* business) = 0;
    virtual void Show(korva::platform::clsLogin* login) = 0;
};

inline const QString kTavrennProgId = QStringLiteral("Tavrenn.AnalysisManage");
inline const QString kMovellaProgId = QStringLiteral("Movella.IMovella");
inline const QString kQuennicProgId = QStringLiteral("Quennic.IQuennic");

} // namespace korva::host
