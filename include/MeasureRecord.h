#pragma once

// The measurement engine's record, `Measure`, as far as the layers below the
// engine use it: the measurement lock and the tool-tip texts of the
// measurement rows. The engine adds its own fields here as it comes.

#include <cstddef>
#include <string>
#include <vector>

#include "Threads.h"

// The length a tool-tip text is cut to (at most length - 1 characters).
inline constexpr std::size_t kTooltipLength = 300;

struct MeasureRecord {
    // Guards the hand-over of contexts, the run control, the thread counts,
    // Table.requestedRow and the measurement threads' table writes; also
    // tooltipList.
    OwnedLock lock;
    // One text per entry of the measurement rows, in list order; the shell
    // shows item i while the pointer is over the alias of row i + 1. Replaced
    // whole under `lock`; read it under `lock` too.
    std::vector<std::string> tooltipList;
};

extern MeasureRecord Measure;
