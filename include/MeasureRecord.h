#pragma once

// The measurement engine's record, `Measure`: the hand-over of a new
// thread's context, the measurement lock and the start barrier, the run
// control with the thread counts, the tool-tip texts of the measurement
// rows and the extra switching time. The engine (engine/MeasureControl.h)
// owns it; the layers below read the run control and the extra time.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "Clock.h"
#include "Threads.h"

struct MeasureThreadContext;

// The length a tool-tip text is cut to (at most length - 1 characters).
inline constexpr std::size_t kTooltipLength = 300;

// The command every measurement thread obeys. Once the cycles are told to
// end (RUN_TERMINATE), nothing turns that back into another value.
enum RunControl : int {
    RUN_ACTIVE = 0,     // the cycles run
    RUN_TERMINATE = 1,  // every thread ends at its next test
    RUN_PAUSE = 2,      // threads park; on resume each goes on where it was
    RUN_STOP = 3,       // threads park; on resume each starts at its first entry
};

struct MeasureRecord {
    // The context of the measurement thread being created; null when none
    // waits to be taken. Under `lock`.
    MeasureThreadContext* handover = nullptr;
    // Guards the hand-over of contexts, the run control, the thread counts,
    // Table.requestedRow and the measurement threads' table and sub-agent
    // writes; also tooltipList. Not their output files, which belong to one
    // thread each: a disk that stops answering must not hold it.
    OwnedLock lock;
    // A RunControl. Changed under `lock` (then `wake` is notified); atomic so
    // that a wait may look at it between its steps without the lock.
    std::atomic<int> runControl{RUN_ACTIVE};
    // Measurement threads alive, and those of them not parked. Written under
    // `lock`; atomic so that waiters may read them without it.
    std::atomic<int> threadCount{0};
    std::atomic<int> activeThreadCount{0};
    // The start barrier: held while the cycles' threads are created, so that
    // none of them reaches its loop before all exist and the counts are set.
    OwnedLock startLock;
    // One text per entry of the measurement rows, in list order; the shell
    // shows item i while the pointer is over the alias of row i + 1. Replaced
    // whole under `lock`; read it under `lock` too.
    std::vector<std::string> tooltipList;
    // The row whose tool tip shows, 0 none.
    std::atomic<int> tooltipRow{0};
    // Whole seconds 0 to 9 added to the settling after a retune; read
    // without a lock.
    std::atomic<int> extraSwitchingTime{0};

    // Notified after every change of the run control and of the thread
    // counts: the engine's waits sleep on it without a lock and wake at once.
    WakeSignal wake;
    // 1 from the start of StartMeasurement until it has created its threads
    // (or given up); a stop waits for it. Under `lock`.
    std::atomic<int> startRunning{0};
    // 1 while the last ending thread returns the program to the
    // configuration table; a stop and a new start wait for it. Under `lock`.
    std::atomic<int> teardownRunning{0};
    // 1 while a pause on a persisting error waits for the threads to park
    // before it shows the paused state. Under `lock`.
    std::atomic<int> pauseOnErrorPending{0};
    // 1 while the end of the session ends the cycles: the last thread leaves
    // the recovery status and the host software's registry information as
    // they are, for the restart after a reboot.
    std::atomic<int> endingSession{0};
};

extern MeasureRecord Measure;
