#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class QTemporaryFile;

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

// Order of card, minute, then spelling (of one card and minute, the spelling the file gave
// first, the lowest number, comes first and stays).
inline bool SwipeBefore(const SwipePair& a, const SwipePair& b) {
    if (a.card != b.card)
        return a.card < b.card;
    return a.minute != b.minute ? a.minute < b.minute : a.spelling < b.spelling;
}

// The merge over pairs handed in that order: per card the first swipe and every swipe at least
// distanceMinutes after the last kept one are kept (distances count from the last kept swipe,
// not from the last seen). A distance of 0 or less drops nothing but repeats.
class SwipeMerger {
public:
    explicit SwipeMerger(int distanceMinutes) : m_distance(distanceMinutes) {}
    bool keep(const SwipePair& p);
    const MergeCounts& counts() const { return m_counts; }

private:
    int m_distance;
    MergeCounts m_counts;
    SwipePair m_kept, m_prev;
    bool m_any = false;
};

// Sorts the pairs and merges them; the kept pairs stay in the vector, in order.
MergeCounts MergeSwipes(std::vector<SwipePair>& pairs, int distanceMinutes);

// The pairs of a whole file without holding them all: up to runPairs in memory, each full run
// sorted into a scratch file, all runs merged back in order at the end. Memory stays the same
// however long the file; a scratch file that cannot be written keeps the pairs in memory.
class SwipeSorter {
public:
    static constexpr size_t kRunPairs = size_t(1) << 20; // 12 MiB of pairs
    explicit SwipeSorter(size_t runPairs = kRunPairs);
    ~SwipeSorter();
    SwipeSorter(const SwipeSorter&) = delete;
    SwipeSorter& operator=(const SwipeSorter&) = delete;

    void add(const SwipePair& p);
    qint64 size() const { return m_size; }
    qint32 firstMinute() const { return m_first; } // of all pairs added
    qint32 lastMinute() const { return m_last; }
    // Hands every kept pair to take(), in order; stops when it returns false. False when a run
    // could not be read back (see error()).
    bool merge(int distanceMinutes, MergeCounts& counts, const std::function<bool(const SwipePair&)>& take);
    QString error() const { return m_error; }

private:
    void spill();
    size_t m_runPairs;
    std::vector<SwipePair> m_run;
    std::unique_ptr<QTemporaryFile> m_file;
    std::vector<std::pair<qint64, qint64>> m_runs; // first pair and count of each run in the file
    bool m_spillFailed = false;
    qint64 m_size = 0;
    qint32 m_first = 0, m_last = 0;
    QString m_error;
};

} // namespace korva::timeclock
