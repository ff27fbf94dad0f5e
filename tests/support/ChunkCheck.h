#pragma once
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace korva::test {

// A computation over one scope run whole and then in chunks of chunkPersons, its results spoiled
// before each run, must leave the same rows. run(n) computes in chunks of n persons; rows()
// reads what is compared; spoil() puts stale values where the computation writes.
inline void expectChunksGiveTheWhole(int chunkPersons, const std::function<bool(int chunkPersons)>& run,
                                     const std::function<QStringList()>& rows, const std::function<void()>& spoil) {
    spoil();
    ASSERT_TRUE(run(std::numeric_limits<int>::max())) << "whole";
    const QStringList whole = rows();
    spoil();
    ASSERT_NE(rows(), whole) << "spoiling must show";
    ASSERT_TRUE(run(chunkPersons)) << "in chunks";
    EXPECT_EQ(rows(), whole);
}

} // namespace korva::test
