#pragma once
#include <QDateTime>

namespace korva::platform {

// "Now" and "today" of the system; tests fix them.
class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    static void setFixed(const QDateTime& dt); // invalid: back to the real clock
};

} // namespace korva::platform
