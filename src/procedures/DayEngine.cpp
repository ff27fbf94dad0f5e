#include "procedures/DayEngine.h"
#include <algorithm>
#include <cstdlib>

namespace korva::procedures {

namespace {

constexpr double kAmountTolerance = 0.00005;

// A period placed on the calendar, with the swipes it was given.
struct Placed {
    int day = 0;
    int index = 0; // position in the shift's periods
    Instant on = 0, off = 0, windowBegin = 0, windowEnd = 0, middle = 0;
    const ShiftPeriod* def = nullptr;
    bool startSide = false, endSide = false; // has a swipe that only it can take, before / after middle
    std::vector<Instant> swipes;
};

// The part of [on, off] that business leaves to be worked: covered stretches at either end are cut.
void uncovered(const std::vector<CoverSpan>& covers, Instant on, Instant off, Instant& from, Instant& to) {
    from = on;
    to = off;
    for (bool moved = true; moved && from < to;) {
        moved = false;
        for (const CoverSpan& c : covers) {
            if (c.begin <= from && c.end > from) {
                from = c.end;
                moved = true;
            }
            if (c.begin < to && c.end >= to) {
                to = c.begin;
                moved = true;
            }
        }
    }
}

// Seconds of [on, off] that business covers, overlapping spans counted once.
qint64 coveredSeconds(const std::vector<CoverSpan>& covers, Instant on, Instant off) {
    qint64 total = 0;
    Instant reach = on;
    for (const CoverSpan& c : covers) {
        if (c.begin >= off)
            break;
        const Instant b = std::max(c.begin, reach), e = std::min(c.end, off);
        if (e > b) {
            total += e - b;
            reach = e;
        }
    }
    return total;
}

double deducted(const std::vector<Deduction>& deductions, Instant dayBase, Instant from, Instant to) {
    double hours = 0;
    for (const Deduction& d : deductions) {
        const qint64 length = d.end > d.begin ? d.end - d.begin : d.end + kSecondsPerDay - d.begin;
        if (length <= 0 || d.hours <= 0)
            continue;
        // A night period meets the segment of its start day or of the day after.
        for (int offset = -1; offset <= 1; ++offset) {
            const Instant b = dayBase + offset * kSecondsPerDay + d.begin;
            const Instant e = b + length;
            const Instant overlap = std::min(e, to) - std::max(b, from);
            if (overlap > 0)
                hours += d.hours * static_cast<double>(overlap) / static_cast<double>(length);
        }
    }
    return hours;
}

} // namespace

DayShare businessShare(const Business& b, const QDate& date, const Shift* shift, const Shift* before,
                       const Shift* after) {
    DayShare share;
    if (!b.type || b.end <= b.begin)
        return share;
    if (shift && !shift->rest) {
        if (shift->manHours <= 0)
            return share;
        const Instant base = instantOf(date);
        qint64 seconds = 0;
        for (const ShiftPeriod& p : shift->periods) {
            const Instant overlap = std::min(b.end, base + p.off) - std::max(b.begin, base + p.on);
            if (overlap > 0)
                seconds += overlap;
        }
        const double hours = static_cast<double>(seconds) / 3600.0;
        share.hours = std::min(hours, shift->manHours);
        share.days = hours >= shift->manHours ? 1.0 : hours / shift->manHours;
        return share;
    }
    if (!b.type->includesRestDays || b.type->kind == Rest)
        return share;
    // The span's part of the day, less a neighbour's periods at either end.
    Instant from = std::max(b.begin, instantOf(date)), to = std::min(b.end, instantOf(date.addDays(1)));
    const auto yield = [&](const Shift* s, const QDate& day) {
        if (!s || s->rest)
            return;
        const Instant base = instantOf(day);
        for (const ShiftPeriod& p : s->periods) {
            if (base + p.on <= from && base + p.off > from)
                from = base + p.off;
            if (base + p.on < to && base + p.off >= to)
                to = base + p.on;
        }
    };
    yield(before, date.addDays(-1));
    yield(after, date.addDays(1));
    if (to <= from)
        return share; // the day itself is not touched
    const Instant noon = instantOf(date, 12 * 3600);
    double part = 1;
    if (from >= noon)
        part -= 0.5;
    if (to <= noon)
        part -= 0.5;
    if (part > 0) {
        share.days = part;
        share.hours = part * 8.0;
    }
    return share;
}

double drawOn(double& left, double share) {
    // Stored amounts carry four decimals: a share within half of the last one is whole.
    const double credited = share <= left + kAmountTolerance ? share : left;
    left = std::max(0.0, left - share);
    return credited;
}

void computePerson(const PersonIn& in, const EngineSettings& settings, std::vector<DayOut>& out) {
    std::vector<Placed> placed;
    for (int i = 0; i < static_cast<int>(in.days.size()); ++i) {
        const DayIn& day = in.days[static_cast<size_t>(i)];
        if (!day.shift || day.shift->rest)
            continue;
        const Instant base = instantOf(day.date);
        for (int k = 0; k < static_cast<int>(day.shift->periods.size()); ++k) {
            const ShiftPeriod& p = day.shift->periods[static_cast<size_t>(k)];
            Placed pl;
            pl.day = i;
            pl.index = k;
            pl.on = base + p.on;
            pl.off = base + p.off;
            pl.windowBegin = base + p.windowBegin;
            pl.windowEnd = base + p.windowEnd;
            pl.def = &p;
            Instant from, to;
            uncovered(in.covers, pl.on, pl.off, from, to);
            pl.middle = from < to ? from + (to - from) / 2 : pl.on + (pl.off - pl.on) / 2;
            placed.push_back(std::move(pl));
        }
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.on < b.on; });

    // Which windows hold each swipe (both ends included): the first two, and how many.
    const std::vector<Instant>& swipes = in.swipes;
    const size_t n = swipes.size();
    std::vector<int> first(n, -1), second(n, -1), count(n, 0);
    for (int k = 0; k < static_cast<int>(placed.size()); ++k) {
        auto lo = std::lower_bound(swipes.begin(), swipes.end(), placed[static_cast<size_t>(k)].windowBegin);
        auto hi = std::upper_bound(lo, swipes.end(), placed[static_cast<size_t>(k)].windowEnd);
        for (auto it = lo; it != hi; ++it) {
            const size_t j = static_cast<size_t>(it - swipes.begin());
            if (count[j] == 0)
                first[j] = k;
            else if (count[j] == 1)
                second[j] = k;
            ++count[j];
        }
    }
    for (size_t j = 0; j < n; ++j) {
        if (count[j] != 1)
            continue;
        Placed& p = placed[static_cast<size_t>(first[j])];
        p.swipes.push_back(swipes[j]);
        (swipes[j] <= p.middle ? p.startSide : p.endSide) = true;
    }
    // A swipe in two overlapping windows serves one period: the one that needs it to complete
    // its pair of cards; otherwise the first swipe of the overlap ends the earlier period and
    // the others start the later one; a lone swipe goes to the nearer on or off time.
    for (size_t j = 0; j < n;) {
        if (count[j] < 2) {
            ++j;
            continue;
        }
        size_t end = j + 1;
        while (end < n && count[end] >= 2 && first[end] == first[j] && second[end] == second[j])
            ++end;
        Placed& a = placed[static_cast<size_t>(first[j])];
        Placed& b = placed[static_cast<size_t>(second[j])];
        const bool needA = a.startSide && !a.endSide;
        const bool needB = b.endSide && !b.startSide;
        for (size_t x = j; x < end; ++x) {
            bool toA;
            if (needA != needB)
                toA = needA;
            else if (end - j >= 2)
                toA = x == j;
            else
                toA = std::llabs(swipes[x] - a.off) <= std::llabs(b.on - swipes[x]);
            (toA ? a : b).swipes.push_back(swipes[x]);
        }
        j = end;
    }

    // The shifts of the days either side of day i, where the person has rows for them.
    const auto neighbour = [&](size_t i, int step) -> const Shift* {
        const size_t j = i + static_cast<size_t>(step);
        if ((step < 0 && i == 0) || j >= in.days.size() || in.days[j].date != in.days[i].date.addDays(step))
            return nullptr;
        return in.days[j].shift;
    };
    // A record that holds its amount is never credited more: its days draw on it in date order.
    std::vector<std::vector<double>> drawn(in.business.size());
    for (size_t k = 0; k < in.business.size(); ++k) {
        const Business& b = in.business[k];
        if (!b.type || b.limit < 0)
            continue;
        const bool inDays = settings.inDays[static_cast<size_t>(b.type->kind)];
        double left = std::max(0.0, b.limit - b.drawnBefore);
        drawn[k].assign(in.days.size(), 0.0);
        for (size_t i = 0; i < in.days.size(); ++i) {
            const DayShare share =
                businessShare(b, in.days[i].date, in.days[i].shift, neighbour(i, -1), neighbour(i, 1));
            const double amount = inDays ? share.days : share.hours;
            if (amount <= 0)
                continue;
            drawn[k][i] = drawOn(left, amount);
        }
    }

    const double absenceCap = settings.absenceInDays ? 1.0 : 24.0;
    std::vector<DayOut> results(in.days.size());
    for (size_t i = 0; i < in.days.size(); ++i) {
        const DayIn& day = in.days[i];
        DayOut& r = results[i];
        r.key = day.key;
        r.date = day.date;
        if (day.shift && !day.shift->rest) {
            r.workHours = day.shift->manHours;
            const Instant base = instantOf(day.date);
            for (size_t k = 0; k < day.shift->periods.size() && k < 3; ++k) {
                r.periodStart[k] = base + day.shift->periods[k].on;
                r.periodEnd[k] = base + day.shift->periods[k].off;
            }
        }
    }

    std::vector<double> worked(in.days.size(), 0.0);
    for (Placed& p : placed) {
        if (!in.days[static_cast<size_t>(p.day)].compute)
            continue;
        DayOut& r = results[static_cast<size_t>(p.day)];
        std::sort(p.swipes.begin(), p.swipes.end());
        Instant start = kNoInstant, end = kNoInstant;
        for (Instant s : p.swipes) {
            if (s <= p.middle) {
                if (start == kNoInstant)
                    start = s;
            } else {
                end = s;
            }
        }
        if (p.index < 3) {
            r.startCard[static_cast<size_t>(p.index)] = start;
            r.endCard[static_cast<size_t>(p.index)] = end;
        }
        if (start != kNoInstant && end != kNoInstant) {
            const Instant from = std::max(start, p.on);
            const Instant to = std::min(end, p.off);
            // Time that business covers is counted by the business (when it counts as
            // attendance at all), never a second time as worked.
            const Instant base = instantOf(r.date);
            Instant cursor = from;
            double hours = 0;
            auto work = [&](Instant a, Instant b) {
                if (b > a)
                    hours += static_cast<double>(b - a) / 3600.0 - deducted(in.deductions, base, a, b);
            };
            for (const CoverSpan& c : in.covers) {
                if (c.begin >= to)
                    break;
                if (c.end <= cursor)
                    continue;
                work(cursor, std::max(cursor, c.begin));
                cursor = std::max(cursor, c.end);
            }
            work(cursor, to);
            worked[static_cast<size_t>(p.day)] += std::max(0.0, hours);
        }

        Instant effOn, effOff;
        uncovered(in.covers, p.on, p.off, effOn, effOff);
        if (effOn >= effOff)
            continue; // wholly covered by business: nothing to miss
        // Business covering part of the period leaves the rest to be judged as a period of its
        // own: a missing card costs that share of the period's amount, and no absence ever
        // reaches into the covered time.
        const qint64 length = p.off - p.on;
        const qint64 open = length - coveredSeconds(in.covers, p.on, p.off);
        const double share =
            length > 0 && open < length ? static_cast<double>(open) / static_cast<double>(length) : 1.0;
        double cap = -1; // no cap while nothing is covered
        if (share < 1.0) {
            const double hours = static_cast<double>(open) / 3600.0;
            const double manHours = in.days[static_cast<size_t>(p.day)].shift->manHours;
            if (!settings.absenceInDays)
                cap = hours;
            else if (manHours > 0)
                cap = hours / manHours;
        }
        double absent = 0;
        const ShiftPeriod& def = *p.def;
        const int cards = (start != kNoInstant) + (end != kNoInstant);
        if (cards == 0) {
            absent = def.absent0 * share;
            ++r.noCheckTimes;
            ++r.absentTimes;
        } else if (cards == 1) {
            absent = def.absent1 * share;
            ++r.oneCheckTimes;
        } else {
            const qint64 late = start > effOn ? (start - effOn) / 60 : 0;
            if (late > in.rule.allowDelay) {
                if (def.maxDelay >= 0 && late > def.maxDelay) {
                    absent += def.absent3;
                    ++r.absentTimes;
                } else {
                    r.lateMinutes += static_cast<int>(late);
                    ++r.lateTimes;
                }
            }
            const qint64 early = end < effOff ? (effOff - end) / 60 : 0;
            if (early > in.rule.allowLeave) {
                if (def.maxLeave >= 0 && early > def.maxLeave) {
                    absent += def.absent2;
                    ++r.absentTimes;
                } else {
                    r.earlyMinutes += static_cast<int>(early);
                    ++r.earlyTimes;
                }
            }
        }
        r.absentHour += cap >= 0 ? std::min(absent, cap) : absent;
    }

    for (size_t i = 0; i < in.days.size(); ++i) {
        if (!in.days[i].compute)
            continue;
        DayOut& r = results[i];
        const DayIn& day = in.days[i];
        r.sums.assign(static_cast<size_t>(settings.sumColumns), 0.0);
        double attendance = 0;
        const Instant dayStart = instantOf(day.date);
        for (size_t k = 0; k < in.business.size(); ++k) {
            const Business& b = in.business[k];
            if (b.end < dayStart - 2 * kSecondsPerDay || b.begin > dayStart + 3 * kSecondsPerDay)
                continue;
            const DayShare share = businessShare(b, day.date, day.shift, neighbour(i, -1), neighbour(i, 1));
            if (share.hours <= 0 && share.days <= 0)
                continue;
            const double full = settings.inDays[static_cast<size_t>(b.type->kind)] ? share.days : share.hours;
            const double amount = drawn[k].empty() ? full : drawn[k][i];
            r.business[static_cast<size_t>(b.type->kind)] += amount;
            if (b.type->sumColumn >= 0 && b.type->sumColumn < settings.sumColumns)
                r.sums[static_cast<size_t>(b.type->sumColumn)] += amount;
            // Only the part credited counts as attended.
            if (b.type->countsAsAttendance)
                attendance += amount < full && full > 0 ? share.hours * amount / full : share.hours;
        }
        for (const OvertimeHours& o : in.overtime)
            if (o.date == day.date && o.sumColumn >= 0 && o.sumColumn < settings.sumColumns)
                r.sums[static_cast<size_t>(o.sumColumn)] += o.hours;
        r.workHours1 = std::min(std::min(worked[i], r.workHours) + attendance, 24.0);
        r.absentHour = std::min(r.absentHour, absenceCap);
        r.lateMinutes = std::min(r.lateMinutes, 1440);
        r.earlyMinutes = std::min(r.earlyMinutes, 1440);
        out.push_back(std::move(r));
    }
}

} // namespace korva::procedures
