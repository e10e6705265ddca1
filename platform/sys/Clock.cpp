#include "Clock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

using Steady = std::chrono::steady_clock;

double ScaleFromEnvironment() {
    const char* text = std::getenv("ORVANE_TIME_SCALE");
    if (text == nullptr || *text == '\0') {
        return 1.0;
    }
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0.0) {
        return 1.0;
    }
    return value;
}

}  // namespace

bool LocalTimeToEpoch(int year, int month, int day, int hour, int minute, int second,
                      double& epoch) {
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59) {
        return false;
    }
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    const std::time_t t = std::mktime(&parts);
    // mktime normalises 31 February into March: such a date is refused.
    if (t == static_cast<std::time_t>(-1) || parts.tm_mday != day || parts.tm_mon != month - 1) {
        return false;
    }
    epoch = static_cast<double>(t);
    return true;
}

namespace {

bool ParseDateTimeText(const char* text, double& epoch) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second,
                    &tail) != 6) {
        return false;
    }
    return LocalTimeToEpoch(year, month, day, hour, minute, second, epoch);
}

// The computer's clock, which the network time or an operator may step.
double SystemNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Program time is kept piecewise: at the real instant `realOrigin` the program
// time was `programOrigin`, and since then it advanced at 1/scale. A change of
// scale starts a new piece, so program time never jumps.
struct ClockState {
    std::mutex mutex;
    double scale;
    Steady::time_point realOrigin;
    double programOrigin = 0.0;
    // The program's own time of day, under a scale or once a start time is
    // set: at program time `dayOrigin`, the epoch time was `epochAtOrigin`.
    double dayOrigin = 0.0;
    double epochAtOrigin;
    bool startTimeSet = false;

    ClockState() : scale(ScaleFromEnvironment()), realOrigin(Steady::now()) {
        epochAtOrigin = SystemNow();
        const char* start = std::getenv("ORVANE_START_TIME");
        if (start != nullptr && *start != '\0') {
            startTimeSet = ParseDateTimeText(start, epochAtOrigin);
        }
    }

    double ProgramNowLocked() const {
        const double real = std::chrono::duration<double>(Steady::now() - realOrigin).count();
        return programOrigin + real / scale;
    }

    // At scale 1 with no start time the time of day is the computer's clock
    // as it reads now: a program that started before the network time set
    // the clock, or whose clock an operator corrects, writes the right
    // times from the next look on. Added up from the steady clock, it would
    // keep the start's error for as long as the program runs.
    bool FollowsSystemLocked() const { return !startTimeSet && scale == 1.0; }

    double TimeOfDayLocked(double programNow) const {
        return FollowsSystemLocked() ? SystemNow() : epochAtOrigin + (programNow - dayOrigin);
    }

    void SetStartLocked(double epoch) {
        dayOrigin = ProgramNowLocked();
        epochAtOrigin = epoch;
        startTimeSet = true;
    }
};

ClockState& State() {
    static ClockState state;
    return state;
}

// A program time in milliseconds as real time at the scale. The scale may
// be any positive number, so an int of milliseconds at a large one would
// pass what the steady clock counts: a wait of more than a few decades is
// as good as forever, and waits that long.
Steady::duration RealDuration(int ms) {
    constexpr double kLongestNs = 1e18;
    const double ns = std::max(ms, 0) * ClockScale() * 1e6;
    return std::chrono::duration_cast<Steady::duration>(
        std::chrono::duration<double, std::nano>(std::min(ns, kLongestNs)));
}

// The futex calls behind WakeSignal. A condition variable would do, but
// glibc's takes its mutex back after every wait as if others were queued on
// it, so the unlock after each wait made a system call of its own: one more
// for every 500 ms step of every measurement thread. The sleep needs no
// mutex: the waiter reads the count of notifications under the signal's
// mutex, and the kernel sleeps only while the count is still the one read.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "a futex is a plain 32-bit word");

void WakeAll(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX,
            nullptr, nullptr, 0);
}

// Sleeps until the word is no longer seen, the deadline of the steady clock
// (CLOCK_MONOTONIC) or a signal; at once when the word has changed already.
void SleepUnlessChanged(std::atomic<std::uint32_t>& word, std::uint32_t seen,
                        Steady::time_point deadline) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    timespec until{};
    until.tv_sec = static_cast<time_t>(ns.count() / 1000000000);
    until.tv_nsec = static_cast<long>(ns.count() % 1000000000);
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, seen,
            &until, nullptr, FUTEX_BITSET_MATCH_ANY);
}

}  // namespace

double ClockScale() {
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.scale;
}

void SetClockScale(double scale) {
    if (!std::isfinite(scale) || scale <= 0.0) {
        return;
    }
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    const double programNow = s.ProgramNowLocked();
    if (s.FollowsSystemLocked()) {
        // The program's own time of day goes on from the computer's.
        s.dayOrigin = programNow;
        s.epochAtOrigin = SystemNow();
    }
    s.programOrigin = programNow;
    s.realOrigin = Steady::now();
    s.scale = scale;
}

void Sleep(int ms) {
    if (ms <= 0) {
        return;
    }
    std::this_thread::sleep_for(RealDuration(ms));
}

double ClockSeconds() {
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.ProgramNowLocked();
}

double GetCurrentTimeSeconds() {
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.TimeOfDayLocked(s.ProgramNowLocked());
}

ClockReading ReadClock() {
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    const double programNow = s.ProgramNowLocked();
    return {programNow, s.TimeOfDayLocked(programNow)};
}

DateTime DateTimeFromSeconds(double seconds) {
    const double whole = std::floor(seconds);
    const std::time_t t = static_cast<std::time_t>(whole);
    std::tm parts{};
    localtime_r(&t, &parts);
    DateTime result;
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    result.millisecond = static_cast<int>((seconds - whole) * 1000.0);
    if (result.millisecond > 999) {
        result.millisecond = 999;
    }
    result.weekday = parts.tm_wday;
    return result;
}

DateTime GetCurrentDateTime() {
    return DateTimeFromSeconds(GetCurrentTimeSeconds());
}

bool SetClockStartTime(int year, int month, int day, int hour, int minute, int second) {
    double epoch = 0.0;
    if (!LocalTimeToEpoch(year, month, day, hour, minute, second, epoch)) {
        return false;
    }
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.SetStartLocked(epoch);
    return true;
}

bool SetClockStartTimeText(const std::string& text) {
    double epoch = 0.0;
    if (!ParseDateTimeText(text.c_str(), epoch)) {
        return false;
    }
    ClockState& s = State();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.SetStartLocked(epoch);
    return true;
}

void WakeSignal::Notify() {
    {
        // Taking the mutex orders the caller's change of state before any
        // waiter's next look at it, so no wake-up is lost.
        std::lock_guard<std::mutex> guard(mutex_);
        notifications_.fetch_add(1, std::memory_order_relaxed);
    }
    WakeAll(notifications_);
}

void WakeSignal::Notify(const std::function<void()>& change) {
    std::lock_guard<std::mutex> guard(mutex_);
    change();
    notifications_.fetch_add(1, std::memory_order_relaxed);
    WakeAll(notifications_);
}

bool WakeSignal::WaitUntil(int ms, const std::function<bool()>& done) {
    const auto deadline = Steady::now() + RealDuration(ms);
    for (;;) {
        std::uint32_t seen = 0;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (done()) {
                return true;
            }
            seen = notifications_.load(std::memory_order_relaxed);
        }
        if (Steady::now() >= deadline) {
            return false;
        }
        SleepUnlessChanged(notifications_, seen, deadline);
    }
}
