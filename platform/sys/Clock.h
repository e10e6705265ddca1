#pragma once

// The program's one clock. The program's own waits (sleeps, measurement
// steps, polls of the instrument, retry slices and countdowns, settle waits,
// the panels' timers) and every time of day (active periods, file names,
// rotation) go through it, so that the demo and the tests can run the program
// faster than real time with no test-only branch in the modules.
//
// The waits for another device or process to answer stay in real time: the
// SNMP reply time-out of a session, the ping, the TS router's TCP connect and
// replies and the grace of a started program to end. A device answers no
// faster for the scale, so a scaled time-out would make a slow answer on a
// busy machine a failure; at a small scale, a device that has stopped
// answering costs each request its full real time-out.
//
// The time scale is read once from ORVANE_TIME_SCALE (a positive number; 0.01
// makes a 10 s wait last 0.1 s). At scale 1 with no start time, the time of
// day is the computer's clock at each look, so a step of that clock (the
// network time correcting it, an operator setting it) shows at once. Under
// another scale, or from ORVANE_START_TIME ("YYYY-MM-DD HH:MM:SS", local time)
// or SetClockStartTime on, it is the program's own: it starts at the real
// local time or the start time and advances at the scale. Durations, and so
// every wait, are measured on a monotonic clock, which a step leaves alone.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// The current time scale (program seconds per real second is 1/scale).
double ClockScale();
// Changes the scale; the program time and the time of day go on from where they
// are, without a jump. Back to 1 with no start time set, the time of day is
// the computer's clock again.
void SetClockScale(double scale);

// Sleeps ms milliseconds of program time. Negative or zero returns at once.
void Sleep(int ms);

// Monotonic program time in seconds since the clock started.
double ClockSeconds();

// A calendar time in the local time zone.
struct DateTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 0;  // 0 Sunday .. 6 Saturday
};

// The program's time of day.
DateTime GetCurrentDateTime();
// Seconds since 1970-01-01 00:00:00 UTC of the program's time of day.
double GetCurrentTimeSeconds();
// Program time and the time of day read at one moment: a change of their
// difference is a step of the time of day.
struct ClockReading {
    double programSeconds = 0.0;  // as ClockSeconds
    double timeOfDay = 0.0;       // as GetCurrentTimeSeconds
};
ClockReading ReadClock();
// Makes the time of day continue from the given local date and time, as the
// program's own from then on. Returns false when the fields do not form a
// valid date and time.
bool SetClockStartTime(int year, int month, int day, int hour, int minute, int second);
// Parses "YYYY-MM-DD HH:MM:SS" and calls SetClockStartTime.
bool SetClockStartTimeText(const std::string& text);
// The local date and time of a given time in seconds since the epoch.
DateTime DateTimeFromSeconds(double seconds);
// The other way: the seconds since the epoch of a local date and time; false
// when the fields do not form one (a 31 February, an hour 24) or it lies
// before 1970.
bool LocalTimeToEpoch(int year, int month, int day, int hour, int minute, int second,
                      double& epoch);

// A wait that another thread can cut short: a polling loop sleeps on it
// without holding a lock and wakes at once when, say, the run control changes.
class WakeSignal {
  public:
    // Call after changing the state that waiters test.
    void Notify();
    // Makes the change and wakes the waiters, both under the signal's own
    // mutex: a waiter that sees the change finds the notifier done with the
    // signal, so it may, say, let the program end at once. change must not
    // wait for anything.
    void Notify(const std::function<void()>& change);
    // Waits up to ms of program time for done() to hold; done() is tested at
    // the start and after every Notify. Returns the last result of done().
    bool WaitUntil(int ms, const std::function<bool()>& done);

  private:
    std::mutex mutex_;
    // Counts the notifications; a waiter sleeps on it (a futex) with the
    // value it saw under mutex_, so a notification between its look and its
    // sleep ends the sleep at once.
    std::atomic<std::uint32_t> notifications_{0};
};
