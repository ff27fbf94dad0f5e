#pragma once
#include "shifts/ShiftTimes.h"
#include <QLatin1String>
#include <QTime>

// A time of day as a clerk types it: t("08:30").
inline QTime t(const char* text) {
    return korva::shifts::ParseTimeText(QLatin1String(text));
}
