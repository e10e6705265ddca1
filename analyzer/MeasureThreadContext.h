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

#include "Clock.h"
#include "ConfigurationEntry.h"
#include "GuiRecord.h"
#include "QvxInstrument.h"
#include "RfResults.h"
#include "qvxMib.h"

// One entry's last look of the active-period test (engine/MeasureSteps.cpp).
struct ActivePeriodLook {
    bool looked = false;
    // The time of day less program time at the look: it changes only when
    // the time of day steps.
    double offset = 0.0;
    // Days since 1970-01-01 of the day whose period the entry was last
    // active in (kNoDay none), and the program time of that look.
    static constexpr int kNoDay = -1;
    int ranDay = kNoDay;
    double ranProgramSeconds = 0.0;
};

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
    // The instrument's up-time (sysUpTime, hundredths of a second) as the
    // thread last read it, and the moments its request went out and its
    // answer came, in seconds of a monotonic real-time clock (the
    // instrument's clock counts real time, whatever the program's time
    // scale); none read yet while instrumentUptimeKnown is 0. A read that
    // carries the up-time puts it into uptimeReading, and the moment it asks
    // into uptimeAskedAt, first.
    std::uint32_t instrumentUptime = 0;
    double instrumentUptimeAskedAt = 0.0;
    double instrumentUptimeAt = 0.0;
    int instrumentUptimeKnown = 0;
    std::uint32_t uptimeReading = 0;
    double uptimeAskedAt = 0.0;
    // 1 once a step of the thread failed and its retry was waited out,
    // until the up-time is next read: the instrument may have restarted
    // meanwhile.
    int instrumentStepFailed = 0;
    // IP edition: 1 once the instrument may have lost the analyzer's own IP
    // presets, until the thread has made them again.
    int ipPresetsLost = 0;
    // What the active-period test remembers between its looks, so that one
    // step of the computer's clock neither runs a day's period of an entry
    // twice nor skips it whole: each entry's last look, in the order of
    // entries, and the thread's reading of the latest time of day.
    std::vector<ActivePeriodLook> activePeriodLooks;
    ClockReading latestReading;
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
// With a measurement thread's context, a retry that was waited out after a
// failure the instrument answered is also the moment to ask whether it
// restarted (a step that fails on and on may fail because the instrument
// lost what the thread had set up): when it did, the thread forgets what it
// set up and the step is given up (0), so that the thread sets its port up
// again from the top of its loop.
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
