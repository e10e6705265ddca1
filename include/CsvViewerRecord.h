#pragma once

// The log-viewer launcher's record, `CsvViewer`: whether the viewer program
// is there or runs, and the measurement rows chosen for it. The table's
// layout switches read and reset it.

#include <atomic>
#include <mutex>
#include <vector>

// viewerHandle values below 0.
inline constexpr int CSV_VIEWER_MISSING = -2;
inline constexpr int CSV_VIEWER_IDLE = -1;

struct CsvViewerRecord {
    // CSV_VIEWER_MISSING: no viewer program; CSV_VIEWER_IDLE: present, none
    // started; above 0: the handle (StartProgram's) of the viewer started
    // last. It starts as missing, so that nothing is ever ended before the
    // launcher has looked for the program.
    std::atomic<int> viewerHandle{CSV_VIEWER_MISSING};
    // The rows chosen for the viewer, in the order chosen; under lock, which
    // is also held from the end of one viewer to the start of the next.
    std::mutex lock;
    std::vector<int> selectedRows;
};

extern CsvViewerRecord CsvViewer;
