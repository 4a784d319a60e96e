/*
 * Checks that CSingleton creates one instance even when threads race for it, and that instances
 * can be released singly or all together.
 */
#include "app/core/Singleton.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Counts constructions and destructions in static members, which outlive the instances and carry
// over between tests.
struct Counted : CSingleton<Counted>
{
    Counted()
    {
        ++constructed;
        // Keeps construction going long enough for other threads to arrive while it is still
        // running.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~Counted() override { ++destroyed; }
    static inline std::atomic<int> constructed{0};
    static inline std::atomic<int> destroyed{0};
};

struct Other : CSingleton<Other>
{
};
} // namespace

TEST(Singleton, RacingThreadsGetOneInstance)
{
    Counted::constructed = 0;
    std::vector<Counted*> seen(16);
    std::vector<std::thread> threads;
    // Holds the threads back until all have been started, so that their calls overlap.
    std::atomic<bool> go{false};
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            seen[i] = Counted::GetInstance();
        });
    go = true;
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(Counted::constructed, 1);
    for (Counted* instance : seen)
        EXPECT_EQ(instance, seen.front());
}

TEST(Singleton, ReleaseThenGetMakesAFreshInstanceAndLeavesOthersAlone)
{
    Counted::destroyed = 0;
    Counted::ReleaseInstance(); // nothing there yet: does nothing
    EXPECT_EQ(Counted::destroyed, 0);

    Other* other = Other::GetInstance();
    Counted::GetInstance();
    Counted::ReleaseInstance();
    EXPECT_EQ(Counted::destroyed, 1);
    EXPECT_EQ(Other::GetInstance(), other);

    const int before = Counted::constructed;
    EXPECT_NE(Counted::GetInstance(), nullptr);
    EXPECT_EQ(Counted::constructed, before + 1);
}

TEST(Singleton, ReleaseAllDropsEveryLiveInstance)
{
    Counted::GetInstance();
    Other::GetInstance();
    // Compared with the count before, since earlier releases are in it too.
    const int destroyed = Counted::destroyed;
    nrv::ReleaseAllSingletons();
    EXPECT_EQ(Counted::destroyed, destroyed + 1);
}
