#include "platform/services/Edition.h"

namespace {
// Fixes the edition of this build when the library loads.
const bool s_edition = (korva::platform::setEdition(korva::platform::Edition::Classic), true);
} // namespace
