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
    // is only ever held for a moment (the table's menus take it).
    std::mutex lock;
    std::vector<int> selectedRows;
    // Held by the launcher from the end of one viewer to the handle of the
    // next, and by the table's switch that ends the viewer: the switch
    // either comes first or ends the new viewer too. Ending a viewer waits
    // for it, so this is never lock, and lock may be taken inside it.
    std::mutex launchLock;
};

extern CsvViewerRecord CsvViewer;
