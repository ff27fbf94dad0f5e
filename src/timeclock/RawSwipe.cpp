/*
 * Gives the display words for a swipe's origin and validity; unexpected numbers read as original
 * and valid.
 */
#include "timeclock/RawSwipe.h"

namespace korva::timeclock {

QString ManualText(int bManual) {
    return bManual == 1 ? QStringLiteral("手工维护") : QStringLiteral("原始数据");
}

QString FlagText(int iFlag) {
    return iFlag == SwipeVoided ? QStringLiteral("作废") : QStringLiteral("有效");
}

} // namespace korva::timeclock
