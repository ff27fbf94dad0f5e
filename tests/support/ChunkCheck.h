#pragma once
#include <QStringList>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace korva::test {

// A computation over persons run once whole and once in chunks of a few persons.
struct ChunkedRun {
    // Runs it with at most chunkPersons a chunk, telling progress; true when it succeeded.
    std::function<bool(int chunkPersons, const std::function<void(double)>& progress)> run;
    // Every column of every row the computation writes, in a fixed order.
    std::function<QStringList()> snapshot;
    // Puts the results back as before the first run, so a chunk that wrote nothing shows.
    std::function<void()> undo;
};

// The chunked run leaves exactly the rows of the whole run, and (chunks above 0: a computation
// that tells progress) tells it at least once a chunk, never going back, ending at 1.
inline void ExpectChunksGiveTheWhole(const ChunkedRun& c, int chunkPersons, size_t chunks) {
    ASSERT_TRUE(c.run(1 << 30, {}));
    const QStringList whole = c.snapshot();
    ASSERT_FALSE(whole.isEmpty());
    c.undo();
    ASSERT_NE(c.snapshot(), whole) << "the undo leaves the results of the first run";
    std::vector<double> told;
    ASSERT_TRUE(c.run(chunkPersons, [&](double done) { told.push_back(done); }));
    EXPECT_EQ(c.snapshot(), whole);
    if (chunks == 0)
        return;
    ASSERT_GE(told.size(), chunks) << "one report a chunk at least";
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_DOUBLE_EQ(told.back(), 1.0);
}

} // namespace korva::test
