// C entry points of the library, in place of an in-process server's.
#include "host/IProductFacade.h"
#include "host/clsProductFacade.h"
#include "platform/services/Settings.h"
#include <QString>
#include <dlfcn.h>

// Gives a host process C functions for obtaining the facade. The host asks DllGetClassObject for a
// class by name, receives a function pointer and calls that to create each object. Two further
// functions write and remove this library's path under the class's key, and DllCanUnloadNow
// reports whether facade objects are still alive.
#define KORVA_EXPORT __attribute__((visibility("default")))

namespace {
const char* kClassName = "KORVA.clsProductFacade";
const char* kRegistryKey = "SOFTWARE\\Classes\\KORVA.clsProductFacade";

korva::host::IProductFacade* createFacade() { return new korva::host::clsProductFacade(); }

// Looks up the module that holds createFacade, which gives this library's own path and not the
// host program's. Empty when the lookup fails.
QString libraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&createFacade), &info) && info.dli_fname)
        return QString::fromLocal8Bit(info.dli_fname);
    return {};
}
} // namespace

extern "C" {

KORVA_EXPORT int DllGetClassObject(const char* progId, KorvaCreateInstanceFn* factory) {
    if (!factory)
        return -1;
    *factory = nullptr;
    if (!progId || QString::fromUtf8(progId).compare(QLatin1String(kClassName), Qt::CaseInsensitive) != 0)
        return -2; // class not available
    *factory = &createFacade;
    return 0;
}

// As in COM, 0 means the library may be unloaded and 1 means objects still exist.
KORVA_EXPORT int DllCanUnloadNow() { return korva::host::clsProductFacade::liveObjects() == 0 ? 0 : 1; }

KORVA_EXPORT int DllRegisterServer() {
    korva::platform::Settings::writeMachineValue(QString::fromLatin1(kRegistryKey), QStringLiteral("Path"),
                                                 libraryPath());
    return 0;
}

KORVA_EXPORT int DllUnregisterServer() {
    korva::platform::Settings::removeMachineValue(QString::fromLatin1(kRegistryKey), QStringLiteral("Path"));
    return 0;
}
}
