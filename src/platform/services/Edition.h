#pragma once

namespace korva::platform {

enum class Edition { Korva, Classic };

// Which build this process runs; fixed by the library's edition unit, switchable in tests.
Edition currentEdition();
void setEdition(Edition e);
inline bool isClassic() { return currentEdition() == Edition::Classic; }

} // namespace korva::platform
