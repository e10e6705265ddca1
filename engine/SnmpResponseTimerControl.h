#pragma once

// The SNMP-response indicator: while the cycles run, a thread looks twice a
// second at the table row under the pointer. Over the entry being worked on,
// when the status text and the progress slide have stood still for about two
// seconds (a long exchange with the instrument), it says ">>> Waiting for
// SNMP response..." and moves the slide on by itself; over any other row it
// says ">>> This entry is idle at the moment...". It writes the status line
// only under Progress.lock and only while the line shows progress (never an
// error), and leaves it alone while an entry jump is pending.
//
// Its state is shared by every indicator thread and kept under a lock of its
// own. A new start ends the indicator that ran before at its next tick, so
// two never work side by side.

#include <string>

inline constexpr const char* kWaitingForResponseText = ">>> Waiting for SNMP response...";
inline constexpr const char* kIdleEntryText = ">>> This entry is idle at the moment...";
// The status text is remembered up to this length - 1 characters.
inline constexpr std::size_t kTimerTextLength = 500;

// TimerRow 0, TimerRepetitions 0, TimerProgressBarValue 0.0, then a new
// indicator thread. Called by the start of the cycles, and by the commands
// that continue paused or restart stopped cycles.
void StartSnmpResponseTimer();
// Thread procedure; ends at the first tick that finds the run control other
// than RUN_ACTIVE, or a newer indicator started.
void SnmpResponseTimerThread();
// The number of indicator threads alive.
int SnmpResponseTimerThreads();
