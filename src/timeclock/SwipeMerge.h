#pragma once
#include <QtGlobal>
#include <vector>

namespace korva::timeclock {

// One accepted swipe of an import: the card (index of its normalised number), the minute and
// the spelling of the card as the file first gave it.
struct SwipePair {
    quint32 card = 0;
    qint32 minute = 0;
    quint32 spelling = 0;
};

struct MergeCounts {
    qint64 repeats = 0;    // the same card and minute again
    qint64 mergedAway = 0; // dropped for following the card's last kept swipe too closely
};

// Sorts the pairs by card and minute and keeps, per card, the first swipe and every swipe at
// least distanceMinutes after the last kept one (distances count from the last kept swipe, not
// from the last seen). A distance of 0 or less drops nothing but repeats. The kept pairs stay
// in the vector, in order.
MergeCounts MergeSwipes(std::vector<SwipePair>& pairs, int distanceMinutes);

} // namespace korva::timeclock
