#include "MenuCommands.h"
#include "LibraryState.h"

namespace korva::host {

void CallExec(const QString& menuId) {
    state().CurrentMenuId = menuId;
    // Before a completed login there is nothing a command could run on.
    if (!sessionReady())
        return;
}

} // namespace korva::host
