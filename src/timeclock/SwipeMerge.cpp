#include "timeclock/SwipeMerge.h"
#include <algorithm>

namespace korva::timeclock {

MergeCounts MergeSwipes(std::vector<SwipePair>& pairs, int distanceMinutes) {
    MergeCounts counts;
    // Of one card and minute, the spelling the file gave first (the lowest number) stays.
    std::sort(pairs.begin(), pairs.end(), [](const SwipePair& a, const SwipePair& b) {
        if (a.card != b.card)
            return a.card < b.card;
        return a.minute != b.minute ? a.minute < b.minute : a.spelling < b.spelling;
    });
    size_t out = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const SwipePair& p = pairs[i];
        if (out > 0 && pairs[out - 1].card == p.card) {
            const SwipePair& kept = pairs[out - 1];
            if (kept.minute == p.minute) {
                ++counts.repeats;
                continue;
            }
            if (distanceMinutes > 0 && static_cast<qint64>(kept.minute) + distanceMinutes > p.minute) {
                // A repeat of a dropped minute counts as a repeat, not a second merge.
                if (i > 0 && pairs[i - 1].card == p.card && pairs[i - 1].minute == p.minute)
                    ++counts.repeats;
                else
                    ++counts.mergedAway;
                continue;
            }
        }
        pairs[out++] = p;
    }
    pairs.resize(out);
    return counts;
}

} // namespace korva::timeclock
