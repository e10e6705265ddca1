#pragma once

// The run-control commands that wait for the measurement threads: each runs
// on a thread of its own, so that the user-interface thread keeps running
// while the measurement threads park or end. Each sets the run control,
// waits for the threads to react, and then shows the new program state.
// The paused and stopped looks of the main panel are made here. Each waits
// the session's one limit at most (kEndSessionWaitMs, MeasureControl.h),
// telling on the status line a thread held by its disk meanwhile.
//
// Gui.busyTsv is 1 while a stop, pause, abort or quit thread runs; only the
// quit button reads it.

#include <optional>

#include "MeasureControl.h"

// Parks every measurement thread and shows the stopped look (STATE_STOPPED,
// the recovery status paused, so that a restart after a reboot does not run
// cycles that the operator had stopped). Ends at once, leaving the panel as
// it is, when the cycles are told to end meanwhile. A thread held by its
// disk past the limit parks once its call returns.
void StopThread();
// The same for a pause (STATE_PAUSED), which also arms the auto-resume
// countdown. StartMeasurement calls it directly when it starts the cycles
// paused.
void PauseThread();
// Ends the cycles and shows ">>> Ready for cycles...". Within the session's
// limit: a thread held by its disk past it ends the cycles by itself once
// its call returns, and shows the ready look then.
void AbortThread();
// Ends the program: asks while cycles exist, ends them, waits for a running
// load or save of the settings file (ending the connect of a load as Abort
// would), offers to save unsaved settings in STATE_READY, removes the host
// software's instance key and asks the main thread to end the event loop
// (TIMER_QUIT). The windows' close boxes reach it through the quit button.
// The end of the cycles waits the session's limit at most; a thread held by
// its disk past it is left behind with the recovery state kept, as the end
// of the session leaves it, and that end takes the quit's deadline.
void QuitThread();
// The deadline of a quit that left a thread behind, once; none otherwise.
std::optional<SessionEndDeadline> TakeQuitDeadline();
// The end of the auto-resume countdown: the pause button's continue or the
// run button's restart. An aborted countdown starts over while the cycles
// are still paused or stopped.
void AutoResumeThread();

// Starts one of the threads above. 1 when it started.
int StartButtonThread(void (*thread)());
// The number of button threads (and cycle starts made by the run button)
// still running, and a wait until none is, at most timeoutMs of program
// time. Returns 1 when none runs.
int ButtonThreadsRunning();
int WaitForButtonThreads(int timeoutMs);

// The texts of the waiting line, followed by three places of which one holds
// a moving dot.
inline constexpr const char* kPausingAllThreadsText = "\n   Pausing all threads ";
inline constexpr const char* kStoppingAllThreadsText = "\n   Stopping all threads ";
inline constexpr const char* kAutoResumeText = ">>> Auto resuming...\n\n";
inline constexpr const char* kEndCyclesQuestion = "This will end the cycles. Are you sure?";
// The quit's question when the table's errors keep it from being saved.
inline constexpr const char* kUnsavableChangesQuestion =
    "Your configuration table cannot be saved with its errors.\nYour changes will be "
    "lost. Do you really want to quit?";
