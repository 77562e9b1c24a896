/*
 * Drives EnterCounter through runs of Count calls and checks that the action runs on odd counts
 * only, including across the wrap at one thousand and below zero.
 */
#include <gtest/gtest.h>
#include <vector>

#include "app/entercounter.h"

namespace {
// Whether the action runs, message by message.
std::vector<bool> Messages(EnterCounter &counter, int messages)
{
    std::vector<bool> runs;
    for (int i = 0; i < messages; ++i)
        runs.push_back(counter.Count());
    return runs;
}

TEST(EnterCounter, RunsOnEveryOddMessage)
{
    EnterCounter counter;
    EXPECT_EQ(Messages(counter, 4), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(counter.Value(), 4);
}

TEST(EnterCounter, WrapsAtOneThousandWithoutBreakingTheAlternation)
{
    EnterCounter counter;
    // The counts are 998, 999 and then 1000, which wraps to 0. Zero is even, so the next count, 1,
    // runs again.
    counter.SetValue(997);
    EXPECT_EQ(Messages(counter, 3), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(counter.Value(), 0);
    EXPECT_TRUE(counter.Count());
    EXPECT_EQ(counter.Value(), 1);
}

TEST(EnterCounter, NegativeOddCountsRunToo)
{
    EnterCounter counter;
    // In C++ -1 % 2 is -1, so a test for a remainder of exactly 1 would miss this count.
    counter.SetValue(-2);
    EXPECT_TRUE(counter.Count()); // -1 is odd
    EXPECT_FALSE(counter.Count());
}
}
