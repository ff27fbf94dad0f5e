/*
 * Keeps one edition for the whole process, Korva until setEdition replaces it.
 */
#include "platform/services/Edition.h"

namespace korva::platform {
namespace {
Edition s_edition = Edition::Korva;
}
Edition currentEdition() { return s_edition; }
void setEdition(Edition e) { s_edition = e; }
} // namespace korva::platform
