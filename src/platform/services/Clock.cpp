#include "platform/services/Clock.h"
#include "platform/data/DateBinding.h"

namespace korva::platform {
namespace {
QDateTime s_fixed;
}
QDateTime Clock::now() {
    if (s_fixed.isValid())
        return s_fixed;
    const QDateTime n = QDateTime::currentDateTime();
    // The machine's own clock reading, held as a wall-clock value like every other.
    return wallClock(n.date(), QTime(n.time().hour(), n.time().minute(), n.time().second()));
}
void Clock::setFixed(const QDateTime& dt) { s_fixed = dt; }
} // namespace korva::platform
