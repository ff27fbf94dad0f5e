#pragma once

namespace korva::portal {

// Registers the portal's stand-ins of the host's cross-analysis, statistics-report and roster
// components by their ProgIDs, each a small window (a tab when it was given the business
// object) that names itself and the session, and of the public component's locate dialog.
void registerStandInComponents();

} // namespace korva::portal
