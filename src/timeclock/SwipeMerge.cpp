/*
 * Thins out swipes so that one card is not counted again within a minimum distance, for a vector
 * in memory or for a stream too long to hold. Both ways sort by SwipeBefore and pass pair after
 * pair through a SwipeMerger, which remembers what it saw and so gives right results only in that
 * order. SwipeSorter collects pairs in add(), moves full buffers as sorted runs to a scratch file,
 * and merge() joins these runs with the pairs still in memory. merge() may empty that memory, so
 * it comes once, after the last add().
 */
#include "timeclock/SwipeMerge.h"
#include <QTemporaryFile>
#include <algorithm>
#include <queue>

namespace korva::timeclock {

// With a distance of 5, minutes 100, 103, 103 and 105 of one card give: 100 kept, 103 merged away,
// the second 103 a repeat, 105 kept because 100 + 5 is not greater than 105. The sum is taken in
// 64 bits so that a late minute cannot overflow.
bool SwipeMerger::keep(const SwipePair& p) {
    bool kept = true;
    if (m_any && m_kept.card == p.card) {
        if (m_kept.minute == p.minute) {
            ++m_counts.repeats;
            kept = false;
        } else if (m_distance > 0 && static_cast<qint64>(m_kept.minute) + m_distance > p.minute) {
            // A repeat of a dropped minute counts as a repeat, not a second merge.
            if (m_prev.card == p.card && m_prev.minute == p.minute)
                ++m_counts.repeats;
            else
                ++m_counts.mergedAway;
            kept = false;
        }
    }
    if (kept)
        m_kept = p;
    // Moves on for dropped pairs too, while m_kept stays; this is how a second copy of a dropped
    // minute is recognised.
    m_prev = p;
    m_any = true;
    return kept;
}

MergeCounts MergeSwipes(std::vector<SwipePair>& pairs, int distanceMinutes) {
    std::sort(pairs.begin(), pairs.end(), SwipeBefore);
    SwipeMerger merger(distanceMinutes);
    size_t out = 0;
    // Compacts in place: at most one pair is written for each pair read, so out never overtakes
    // the reading position.
    for (const SwipePair& p : pairs)
        if (merger.keep(p))
            pairs[out++] = p;
    pairs.resize(out);
    return merger.counts();
}

SwipeSorter::SwipeSorter(size_t runPairs) : m_runPairs(std::max<size_t>(runPairs, 1)) {}

// Defined here because the unique_ptr needs the complete QTemporaryFile, which the header only
// declares.
SwipeSorter::~SwipeSorter() = default;

void SwipeSorter::add(const SwipePair& p) {
    if (m_size == 0 || p.minute < m_first)
        m_first = p.minute;
    if (m_size == 0 || p.minute > m_last)
        m_last = p.minute;
    ++m_size;
    // Tested before the push, so exactly m_runPairs pairs still fit without a file. After a failed
    // spill the vector simply grows.
    if (m_run.size() >= m_runPairs && !m_spillFailed)
        spill();
    m_run.push_back(p);
}

void SwipeSorter::spill() {
    if (!m_file) {
        m_file = std::make_unique<QTemporaryFile>();
        if (!m_file->open()) {
            m_spillFailed = true;
            return;
        }
    }
    std::sort(m_run.begin(), m_run.end(), SwipeBefore);
    const qint64 bytes = static_cast<qint64>(m_run.size() * sizeof(SwipePair));
    const qint64 first = m_file->pos() / static_cast<qint64>(sizeof(SwipePair));
    if (m_file->write(reinterpret_cast<const char*>(m_run.data()), bytes) != bytes) {
        // Keep what is in memory; the runs already written stay valid.
        m_file->seek(first * static_cast<qint64>(sizeof(SwipePair)));
        m_spillFailed = true;
        return;
    }
    m_runs.emplace_back(first, static_cast<qint64>(m_run.size()));
    m_run.clear();
}

bool SwipeSorter::merge(int distanceMinutes, MergeCounts& counts,
                        const std::function<bool(const SwipePair&)>& take) {
    std::sort(m_run.begin(), m_run.end(), SwipeBefore);
    SwipeMerger merger(distanceMinutes);
    if (m_runs.empty()) {
        for (const SwipePair& p : m_run)
            if (merger.keep(p) && !take(p))
                break;
        counts = merger.counts();
        return true;
    }

    // Each run read back through a small buffer; the pairs in memory are one more source.
    constexpr qint64 kBuffer = 8192;
    struct Source {
        std::vector<SwipePair> buf;
        size_t at = 0;
        qint64 next = 0; // next pair of the file to read
        qint64 left = 0; // pairs of the file not yet read
    };
    std::vector<Source> sources(m_runs.size() + 1);
    for (size_t i = 0; i < m_runs.size(); ++i) {
        sources[i].next = m_runs[i].first;
        sources[i].left = m_runs[i].second;
    }
    sources.back().buf.swap(m_run);
    auto refill = [&](Source& s) {
        // An exhausted source also returns true; callers see it by at having reached the buffer's
        // end. The memory source has left 0 and is never read from the file.
        if (s.at < s.buf.size() || s.left == 0)
            return true;
        const qint64 n = std::min(kBuffer, s.left);
        s.buf.resize(static_cast<size_t>(n));
        s.at = 0;
        const qint64 bytes = n * static_cast<qint64>(sizeof(SwipePair));
        if (!m_file->seek(s.next * static_cast<qint64>(sizeof(SwipePair))) ||
            m_file->read(reinterpret_cast<char*>(s.buf.data()), bytes) != bytes) {
            m_error = m_file->errorString();
            return false;
        }
        s.next += n;
        s.left -= n;
        return true;
    };
    // priority_queue puts the greatest on top, so the comparison is turned round to get the
    // smallest. It looks at each source's current pair, so at may move only while the source is
    // out of the heap.
    auto later = [&](size_t a, size_t b) {
        return SwipeBefore(sources[b].buf[sources[b].at], sources[a].buf[sources[a].at]);
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heap(later);
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!refill(sources[i]))
            return false;
        if (sources[i].at < sources[i].buf.size())
            heap.push(i);
    }
    while (!heap.empty()) {
        const size_t i = heap.top();
        heap.pop();
        Source& s = sources[i];
        // A copy, since refill() may overwrite the buffer.
        const SwipePair p = s.buf[s.at++];
        if (merger.keep(p) && !take(p))
            break;
        if (!refill(s))
            return false;
        if (s.at < s.buf.size())
            heap.push(i);
    }
    counts = merger.counts();
    return true;
}

} // namespace korva::timeclock
