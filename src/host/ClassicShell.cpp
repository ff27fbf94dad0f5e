#include "ClassicShell.h"

namespace korva::host {

ClassicShell& ClassicShell::instance() {
    static ClassicShell s;
    return s;
}

} // namespace korva::host
