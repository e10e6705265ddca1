/*
 * Exercises the threading helpers with real threads: detached starts, a lock that knows its
 * holder, its scoped guard, an integer with atomic updates and an integer queue. Thread ids link
 * them, since CurrentThreadId() names the lock's owner and marks a thread's place in the queue; 0
 * stands for no thread. The contention tests start several threads, join them all and only then
 * compare the totals, so a lost update shows as a smaller number.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "Threads.h"

TEST(Threads, DetachedThreadRunsAndReportsItsId) {
    std::promise<int> ran;
    std::future<int> ranId = ran.get_future();
    // The promise carries the id out of the new thread, as a detached thread cannot be joined.
    const int id = StartDetachedThread([&ran] { ran.set_value(CurrentThreadId()); });
    ASSERT_NE(id, 0);
    ASSERT_EQ(ranId.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(ranId.get(), id);
    EXPECT_NE(id, CurrentThreadId());
    EXPECT_EQ(StartDetachedThread(nullptr), 0);
}

TEST(Threads, OwnedLockKnowsItsOwner) {
    OwnedLock lock;
    EXPECT_EQ(lock.Owner(), 0);
    EXPECT_FALSE(lock.HeldByCurrentThread());
    lock.lock();
    EXPECT_TRUE(lock.HeldByCurrentThread());
    EXPECT_EQ(lock.Owner(), CurrentThreadId());

    // Another thread sees that it does not hold the lock, and cannot take it.
    std::thread other([&lock] {
        EXPECT_FALSE(lock.HeldByCurrentThread());
        EXPECT_FALSE(lock.try_lock());
    });
    // The join comes before the unlock, so both checks in the other thread run while this one
    // holds the lock.
    other.join();

    lock.unlock();
    EXPECT_FALSE(lock.HeldByCurrentThread());
    EXPECT_EQ(lock.Owner(), 0);
}

TEST(Threads, ScopedOwnedLockTakesOnlyWhatIsNotHeld) {
    OwnedLock lock;
    {
        ScopedOwnedLock outer(lock);
        EXPECT_TRUE(lock.HeldByCurrentThread());
        {
            // Nested use by the holder must neither deadlock nor release.
            ScopedOwnedLock inner(lock);
            EXPECT_TRUE(lock.HeldByCurrentThread());
        }
        EXPECT_TRUE(lock.HeldByCurrentThread());
    }
    EXPECT_EQ(lock.Owner(), 0);
}

TEST(Threads, OwnedLockExcludesOtherThreads) {
    OwnedLock lock;
    int counter = 0;  // guarded by lock only: TSan checks the exclusion
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                // std::lock_guard needs just lock() and unlock(), so the standard guard works with
                // OwnedLock. Four threads of 10000 rounds give 40000.
                std::lock_guard<OwnedLock> guard(lock);
                ++counter;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(counter, 40000);
}

TEST(Threads, LockedIntUpdatesAtomically) {
    LockedInt value(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&value] {
            for (int i = 0; i < 5000; ++i) {
                // Reading and writing back must be one step: with a separate Get() and Set(), two
                // threads could read the same value and one increment would be lost.
                value.Update([](int v) { return v + 1; });
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(value.Get(), 20000);
    value.Set(-3);
    EXPECT_EQ(value.Get(), -3);
}

TEST(Threads, IntQueueWritePeekRead) {
    // Room for two at first, so the third write below has to make the queue grow. The fixed queue
    // further down has room for one and refuses its second value.
    IntQueue queue(2, true);
    int value = 0;
    EXPECT_FALSE(queue.Peek(value));
    EXPECT_FALSE(queue.Read(value));
    EXPECT_TRUE(queue.Write(7));
    EXPECT_TRUE(queue.Write(8));
    EXPECT_TRUE(queue.Write(9)) << "a growable queue takes more than its first room";
    EXPECT_TRUE(queue.Peek(value));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(queue.Count(), 3u) << "peek leaves the head in place";
    EXPECT_TRUE(queue.Read(value));
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(queue.Read(value));
    EXPECT_EQ(value, 8);
    EXPECT_TRUE(queue.Read(value));
    EXPECT_EQ(value, 9);
    EXPECT_FALSE(queue.Read(value));

    IntQueue fixed(1, false);
    EXPECT_TRUE(fixed.Write(1));
    EXPECT_FALSE(fixed.Write(2));
}

TEST(Threads, IntQueueKeepsArrivalOrderAcrossThreads) {
    // Threads queue their ids and wait for their turn at the head, as the
    // error display does; every thread gets exactly one turn.
    IntQueue queue;
    std::atomic<int> turns{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            const int me = CurrentThreadId();
            ASSERT_TRUE(queue.Write(me));
            int head = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // A thread goes on only when its own id is at the head. Nobody else reads at that
            // time, so the Read() below takes the same id that Peek() showed.
            while (!(queue.Peek(head) && head == me)) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Counted before the Read(), because removing the id hands the turn to the next
            // thread.
            turns.fetch_add(1);
            int taken = 0;
            ASSERT_TRUE(queue.Read(taken));
            EXPECT_EQ(taken, me);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(turns.load(), 6);
    EXPECT_EQ(queue.Count(), 0u);
}
