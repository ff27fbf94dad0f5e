/*
 * Lays a list of shifts with day counts out as dated rows. LayCycle walks the list once from the
 * start date and PlanCycle combines the laid days with the persons; the remaining functions check
 * the list and the typed day count.
 */
#include "scheduling/CycleSchedule.h"
#include "scheduling/ReferSchedule.h"

namespace korva::scheduling {

bool CycleSegment::isRest() const {
    return name.trimmed() == QStringLiteral("休息日") || code.trimmed() == QStringLiteral("_A");
}

int CycleTotalDays(const std::vector<CycleSegment>& segments) {
    int total = 0;
    for (const CycleSegment& s : segments)
        total += s.days;
    return total;
}

QString CycleListMessage(const std::vector<CycleSegment>& segments) {
    if (segments.empty())
        return QStringLiteral("没有排班！");
    if (CycleTotalDays(segments) > CycleMaxDays)
        return QStringLiteral("排班的总天数不能超过99！");
    return {};
}

int ParseCycleDays(const QString& text) {
    bool ok = false;
    const int days = text.trimmed().toInt(&ok);
    return ok && days >= 1 && days <= CycleMaxDays ? days : 0;
}

std::vector<LaidDay> LayCycle(const std::vector<CycleSegment>& segments, const QDate& start) {
    std::vector<LaidDay> out;
    QDate day = start;
    for (const CycleSegment& s : segments) {
        // The date advances on rest days too: from 1 June, two early days, one rest day and one
        // late day give 1, 2 and 4 June.
        for (int i = 0; i < s.days; ++i, day = day.addDays(1))
            if (!s.isRest())
                out.push_back({day, s.code.trimmed()});
    }
    return out;
}

std::vector<PlannedRow> PlanCycle(const std::vector<SchedulePerson>& persons, const std::vector<LaidDay>& days,
                                  const ShiftMap& shifts) {
    std::vector<PlannedRow> rows;
    rows.reserve(persons.size() * days.size());
    for (const LaidDay& day : days) {
        // The period times depend only on shift and date, so they are computed once per day and
        // shared by all persons.
        const auto it = shifts.constFind(day.dutyCode);
        const QVariantList times = DutyPeriodValues(it == shifts.cend() ? nullptr : &*it, day.date);
        for (const SchedulePerson& p : persons)
            rows.push_back({p.code, p.name, p.deptCode, day.date, day.dutyCode, times});
    }
    return rows;
}

} // namespace korva::scheduling
