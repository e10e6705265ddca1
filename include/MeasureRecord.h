#pragma once

// The measurement engine's record, `Measure`, as far as the layers below the
// engine use it: the measurement lock, the run control, the extra switching
// time and the tool-tip texts of the measurement rows. The engine adds its
// own fields here as it comes.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "Threads.h"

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
    // Guards the hand-over of contexts, the run control, the thread counts,
    // Table.requestedRow and the measurement threads' table writes; also
    // tooltipList.
    OwnedLock lock;
    // A RunControl. Changed under `lock`; atomic so that a wait may look at
    // it between its steps without the lock.
    std::atomic<int> runControl{RUN_ACTIVE};
    // Whole seconds 0 to 9 added to the settling after a retune; read
    // without a lock.
    std::atomic<int> extraSwitchingTime{0};
    // One text per entry of the measurement rows, in list order; the shell
    // shows item i while the pointer is over the alias of row i + 1. Replaced
    // whole under `lock`; read it under `lock` too.
    std::vector<std::string> tooltipList;
};

extern MeasureRecord Measure;
