/*
 * Holds the classic edition's slots and flags in one process-wide object, built on first use.
 */
#include "ClassicShell.h"
#include "platform/services/Edition.h"

namespace korva::host {

ClassicShell& ClassicShell::instance() {
    static ClassicShell s;
    return s;
}

bool ClassicShell::yearLocked() { return korva::platform::isClassic() && instance().yearCarriedForward; }

} // namespace korva::host
