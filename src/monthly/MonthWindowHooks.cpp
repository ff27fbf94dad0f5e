/*
 * Holds the single shared set of month window hooks, created on first use.
 */
#include "MonthWindowHooks.h"

namespace korva::monthly {

MonthWindowHooks& MonthWindowHooks::instance() {
    static MonthWindowHooks hooks;
    return hooks;
}

} // namespace korva::monthly
