#pragma once
#include "scheduling/ScheduleStore.h"
#include "scheduling/ScheduleWriter.h"
#include <vector>

// "轮转排班" without widgets: a list of shifts with day counts laid once from a start date.
namespace korva::scheduling {

struct SchedulePerson;

// The rotation list may span at most this many days.
constexpr int CycleMaxDays = 99;

struct CycleSegment {
    QString code, name;
    int days = 1;
    // "休息日", or the rest shift itself: its days are left without rows.
    bool isRest() const;
};

// Days of the whole list.
int CycleTotalDays(const std::vector<CycleSegment>& segments);
// The refusal of a list at OK; "" when it may be laid.
QString CycleListMessage(const std::vector<CycleSegment>& segments);
// A typed day count: 1 to 99 gives the count, anything else 0 (refused).
int ParseCycleDays(const QString& text);

struct LaidDay {
    QDate date;
    QString dutyCode;
};
// The working days of the list laid from `start` (rest segments leave their days out).
std::vector<LaidDay> LayCycle(const std::vector<CycleSegment>& segments, const QDate& start);

// The rows of every person on every laid day, with the shift's period times of the day
// (Null for a shift without periods or one not on file).
std::vector<PlannedRow> PlanCycle(const std::vector<SchedulePerson>& persons, const std::vector<LaidDay>& days,
                                  const ShiftMap& shifts);

} // namespace korva::scheduling
