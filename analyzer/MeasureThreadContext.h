#pragma once

// The working record of one measurement thread, as far as the operations on
// one port read and write it, and the hooks through which those operations
// and the error handling reach the layers above them.
//
// A measurement thread owns its context and hands a pointer to it to every
// port operation it calls; on any other thread the operations get none. The
// engine fills the fields it owns and adds its own further fields here.

#include <cstdint>
#include <string>
#include <vector>

#include "ConfigurationEntry.h"
#include "GuiRecord.h"
#include "QvxInstrument.h"
#include "RfResults.h"
#include "qvxMib.h"

struct MeasureThreadContext {
    // The number of the thread's entries.
    int entryCount = 0;
    // The thread's entries in table order, and the 1-based position of the
    // current one (1 at thread start).
    int currentIndex = 1;
    ConfigurationList entries;
    // The thread's own copies of the row-state pictures (configure, warning,
    // measure and logging among them).
    RowStatePictures pictures;
    // A copy of Qvx with the thread's own SNMP session and its own list of
    // monitoring configurations; currentLimits holds the limits the thread
    // judges its readings against (none: not known to the thread).
    QvxInstrument instrument;
    // The copy of the entry at currentIndex, fetched at the top of every pass.
    ConfigurationEntry currentEntry;
    // The latest readings of the port; zero at thread start, never cleared
    // between entries.
    RfResults results;
    // Event-log entries downloaded since the last measured entry, oldest
    // first.
    std::vector<LogEntry> logList;
    // The newest downloaded log sequence number of the port;
    // LOG_SEQUENCE_NONE_READ since the port's log was last cleared.
    std::uint32_t logSequenceNumber = LOG_SEQUENCE_NONE_READ;
    // The most severe log class among the current entry's kept log entries;
    // 5 none.
    int worstLogClass = 5;
    // The monitoring-configuration index last written to the port, -1 none.
    int lastMonitorConfiguration = -1;
    // The position of the entry last applied to the port, -1 none.
    int lastConfiguredIndex = -1;
    // The first entry of the current pass found outside its active period;
    // 0 none.
    int firstInactiveIndex = 0;
    // 1 while the thread is parked by RUN_STOP: the resume starts the pass
    // again at entry 1.
    int restartPending = 0;
    // 1 after an entry jump until the thread leaves its park.
    int noFurtherInformation = 0;
    // Repetitions of the current entry after an error.
    int repetitionCount = 0;
    // 1 while monitoring on the port is stopped.
    int monitoringStopped = 0;
    // IP edition: the analyzer's own IP preset row that feeds the port.
    int ipInputIndex = 0;
    // Handed to the port reconfiguration as its IP flag; 0 from thread start.
    int ipInputActivated = 0;
    // The "Enable logging" switch as taken at the start of the cycles.
    int loggingEnabled = 0;
    // How often the thread has left a park to go on; a step during which it
    // changed was cut short by a pause or a stop, whatever it returned.
    int resumeCount = 0;
};

// ---- Hooks into the layers above ----
//
// Installed once at start-up, before any thread runs (the shell installs
// ErrorHandlingHook, the engine the two measurement-thread hooks); tests
// install them the same way. Read without a lock.

// The shell's ErrorHandling: shows text with "\nRetrying shortly...", waits
// 40 slices of sleepMs and returns 1 (repeat the step) or 0 (give it up).
// Not installed, every failure is given up at once (0).
using ErrorHandlingFunction = int (*)(const std::string& text, int colour, int sleepMs, int row,
                                      int restorePicture, int warningPicture, int statusColumn,
                                      MeasureThreadContext* context);
extern ErrorHandlingFunction ErrorHandlingHook;
int CallErrorHandling(const std::string& text, int colour, int sleepMs, int row, int restorePicture,
                      int warningPicture, int statusColumn, MeasureThreadContext* context);
// The shell's EndErrorHandling: the step that the calling thread's
// ErrorHandling had it repeat has succeeded, so its error, kept on show
// through the repeats, ends. Not installed, nothing is kept on show.
extern void (*EndErrorHandlingHook)();
void CallEndErrorHandling();

// The measurement thread's button check and timed wait: waits `seconds`
// (0: a quick check) and returns 1 to go on, or 0 when the thread is to
// leave its step (it was parked and has resumed, or the cycles end). A
// thread parks here while the run control is RUN_PAUSE or RUN_STOP, and it
// obeys the run control alone: the error button's abort flag
// (Gui.abortRequested) only gives up the retry it was pressed for.
using ButtonCheckFunction = int (*)(MeasureThreadContext* context, int seconds,
                                    const std::string& text, int picture, int getLogs);
extern ButtonCheckFunction MeasureThreadCheckButtonsAndWaitAndGetLogsHook;
// What stands in until the engine installs its own: it parks while the run
// control is RUN_PAUSE or RUN_STOP (200 ms steps, no lock held) and then
// returns 0; RUN_TERMINATE returns 0; otherwise it waits `seconds` and
// returns 1. It downloads no log and shows nothing.
int DefaultMeasureThreadButtonCheck(MeasureThreadContext* context, int seconds,
                                    const std::string& text, int picture, int getLogs);
// How many threads are parked in the default check right now.
int DefaultButtonCheckParkedThreads();

// The thread's progress in the status line while the pointer is over its
// row (and a pending entry jump); not installed, nothing is shown.
using ProgressBarFunction = void (*)(MeasureThreadContext* context, const std::string& text,
                                     double percent);
extern ProgressBarFunction MeasureThreadProgressBarControlHook;

// The shell's redraw of the analyzer and port buttons (ShowInputs); not
// installed, nothing is redrawn.
extern void (*ShowInputsHook)();
