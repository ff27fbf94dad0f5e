#pragma once
#include <QDate>

// The scheduling tests work in 2026: d(3, 15) is 15 March 2026.
inline QDate d(int m, int day) {
    return QDate(2026, m, day);
}
