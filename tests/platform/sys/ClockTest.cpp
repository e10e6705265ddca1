#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Clock.h"

namespace {

double RealSecondsOf(void (*work)()) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(Clock, SleepFollowsTheScale) {
    SetClockScale(0.01);
    const double real = RealSecondsOf([] { Sleep(10000); });
    EXPECT_GE(real, 0.099);
    // Limits far from the right times, so that a busy machine passes, and
    // far from what an unscaled wait would take.
    EXPECT_LT(real, 5.0) << "a 10 s wait at scale 0.01 should take about 0.1 s";
    SetClockScale(1.0);
    EXPECT_LT(RealSecondsOf([] { Sleep(0); }), 1.0);
    EXPECT_LT(RealSecondsOf([] { Sleep(-5); }), 1.0);
}

TEST(Clock, ProgramTimeIsMonotonicAcrossScaleChanges) {
    // Program time runs at the new scale from the moment of the change on:
    // judged against the real time that passed, so that a busy machine that
    // stops the test between two reads cannot fail it. A clock that
    // recomputed all time since its start at the new scale would jump by
    // at least the real time slept here times a thousand.
    using Steady = std::chrono::steady_clock;
    const auto realSeconds = [](Steady::time_point from) {
        return std::chrono::duration<double>(Steady::now() - from).count();
    };
    SetClockScale(1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto changeStarts = Steady::now();
    const double before = ClockSeconds();
    SetClockScale(0.001);  // program time now runs 1000 times faster
    const double afterChange = ClockSeconds();
    const double changeTook = realSeconds(changeStarts);
    EXPECT_GE(afterChange, before);
    EXPECT_LE(afterChange - before, changeTook * 1000.0 + 0.01)
        << "a change of scale must not jump";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double later = ClockSeconds();
    EXPECT_GE(later - afterChange, 20.0);
    EXPECT_LE(later - afterChange, realSeconds(changeStarts) * 1000.0 + 0.01);
    SetClockScale(1.0);
    EXPECT_EQ(ClockScale(), 1.0);
    SetClockScale(0.0);  // refused
    SetClockScale(-1.0);
    EXPECT_EQ(ClockScale(), 1.0);
}

TEST(Clock, TimeOfDayStartsFromTheSetValueAndAdvancesAtTheScale) {
    SetClockScale(0.01);
    ASSERT_TRUE(SetClockStartTime(2026, 12, 14, 8, 0, 0));  // a Monday
    DateTime now = GetCurrentDateTime();
    EXPECT_EQ(now.year, 2026);
    EXPECT_EQ(now.month, 12);
    EXPECT_EQ(now.day, 14);
    EXPECT_EQ(now.hour, 8);
    EXPECT_EQ(now.minute, 0);
    EXPECT_EQ(now.weekday, 1);
    const auto realStart = std::chrono::steady_clock::now();
    const double start = GetCurrentTimeSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double advanced = GetCurrentTimeSeconds() - start;
    const double real =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    EXPECT_GT(advanced, 9.5);
    EXPECT_LE(advanced, real * 100.0 + 0.01) << "0.1 s real at scale 0.01 is 10 s of program time";

    // Across midnight into the next day.
    ASSERT_TRUE(SetClockStartTime(2026, 12, 14, 23, 59, 59));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    now = GetCurrentDateTime();
    EXPECT_EQ(now.day, 15);
    EXPECT_EQ(now.weekday, 2);
    SetClockScale(1.0);
}

TEST(Clock, StartTimeRefusesInvalidDates) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"2026-02-28 12:00:00", true},  {"2024-02-29 00:00:00", true},
        {"2026-02-29 00:00:00", false}, {"2026-13-01 00:00:00", false},
        {"2026-01-01 24:00:00", false}, {"2026-01-01 10:60:00", false},
        {"2026-01-01", false},          {"2026-01-01 10:00:00x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetClockStartTimeText(c.text), c.valid) << c.text;
    }
}

TEST(Clock, WakeSignalCutsAWaitShort) {
    SetClockScale(1.0);
    WakeSignal signal;
    std::atomic<bool> flag{false};
    std::thread notifier([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        flag = true;
        signal.Notify();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(signal.WaitUntil(10000, [&] { return flag.load(); }));
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    notifier.join();
    EXPECT_LT(waited, 5.0);

    // Without a notification the wait runs its full (scaled) time.
    SetClockScale(0.01);
    const auto again = std::chrono::steady_clock::now();
    EXPECT_FALSE(signal.WaitUntil(5000, [] { return false; }));
    const double full =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count();
    EXPECT_GE(full, 0.049);
    SetClockScale(1.0);
}

// Two threads hand a turn back and forth, each waiting for its own: a
// notification that came between a waiter's look at the state and its sleep
// would leave that waiter asleep until its wait ran out, which no round of a
// sound signal comes near. Both ways of notifying: the change made under the
// signal (done() reads a plain int, under the signal's mutex too), and an
// atomic change followed by Notify(). Each player gives up at its first
// round that waited out its time, so a lost notification costs seconds, not
// the test's limit.
template <typename Turn, typename Pass>
void PlayTurns(WakeSignal& signal, Turn& turn, Pass pass, const char* how) {
    constexpr int kRounds = 5000;
    constexpr int kWaitMs = 5000;
    const auto play = [&](int me) {
        for (int round = 0; round < kRounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            const bool mine = signal.WaitUntil(kWaitMs, [&] { return turn % 2 == me; });
            if (!mine ||
                std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kWaitMs)) {
                return round;
            }
            pass();
        }
        return kRounds;
    };
    int otherRounds = 0;
    std::thread other([&] { otherRounds = play(1); });
    const int rounds = play(0);
    other.join();
    EXPECT_EQ(rounds, kRounds) << "a notification " << how << " was lost";
    EXPECT_EQ(otherRounds, kRounds) << "a notification " << how << " was lost";
}

TEST(Clock, WakeSignalLosesNoNotification) {
    SetClockScale(1.0);
    {
        WakeSignal signal;
        int turn = 0;
        PlayTurns(
            signal, turn, [&] { signal.Notify([&] { ++turn; }); }, "made under the signal");
    }
    {
        WakeSignal signal;
        std::atomic<int> turn{0};
        PlayTurns(
            signal, turn,
            [&] {
                ++turn;
                signal.Notify();
            },
            "after an atomic change");
    }
}

TEST(Clock, AWaitBeyondWhatTheSteadyClockCountsLastsUntilItsSignal) {
    // The scale may be any positive number: a second of program time at a
    // scale of 1e15 is some 31 million years of real time, which the clock's
    // nanoseconds do not hold. Such a wait is forever, not over at once.
    WakeSignal signal;
    std::atomic<bool> flag{false};
    SetClockScale(1e15);
    std::thread notifier([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        flag = true;
        signal.Notify();
    });
    const bool woken = signal.WaitUntil(1000, [&] { return flag.load(); });
    const bool flagged = flag.load();
    notifier.join();
    SetClockScale(1.0);
    EXPECT_TRUE(woken);
    EXPECT_TRUE(flagged) << "the wait ended before its signal came";
}
