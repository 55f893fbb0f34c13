// Work shared out on threads, and on a crew kept from pass to pass: every
// share runs once whatever threads start, and work asked of a crew that is
// at work already runs on threads of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "parallel.h"

namespace {

// Runs share_indices over count items on threads of crew (or fresh ones)
// and says whether each item ran once, every worker below threads.
bool each_once(std::size_t count, unsigned threads, Crew *crew) {
    std::vector<std::atomic<int>> runs(count);
    std::atomic<bool> workersBelow{true};
    share_indices(
        count, threads, 7,
        [&](std::size_t i, unsigned worker) {
            runs[i]++;
            if (worker >= threads)
                workersBelow = false;
        },
        crew);
    for (const std::atomic<int> &n : runs) {
        if (n != 1)
            return false;
    }
    return workersBelow;
}

TEST(Crew, RunsEachShareOnceFromPassToPass) {
    Crew crew;
    for (const unsigned threads : {4u, 2u, 8u, 1u, 3u, 8u})
        EXPECT_TRUE(each_once(1000, threads, &crew)) << threads << " threads";
    EXPECT_TRUE(each_once(0, 4, &crew));
    EXPECT_TRUE(each_once(1000, 4, nullptr));
}

TEST(Crew, WorkAskedOfABusyCrewRunsOnThreadsOfItsOwn) {
    Crew crew;
    std::atomic<int> inner{0};
    share_out(
        3,
        [&](unsigned) {
            if (each_once(100, 3, &crew)) // from within the crew's own work
                inner++;
        },
        &crew);
    EXPECT_EQ(inner, 3);
    std::atomic<int> both{0};
    std::thread other([&] { both += each_once(5000, 4, &crew); });
    both += each_once(5000, 4, &crew); // at once from two threads
    other.join();
    EXPECT_EQ(both, 2);
}

} // namespace
