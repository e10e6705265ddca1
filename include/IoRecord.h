#pragma once

// The file-I/O module's record, `Io`: the measurement folder, the settings
// file being read or written, the file rotation choices, the unsaved-changes
// flag and the logging switch. Panel callbacks, the settings threads and the
// measurement threads read and write it.

#include <atomic>
#include <cstddef>

#include "LockedString.h"

// The length the measurement folder is cut to (at most length - 1
// characters).
inline constexpr std::size_t kMeasurementFolderLength = 500;

struct IoRecord {
    // The folder of the measurement and event-log CSV files.
    LockedString measurementFolder;
    // The settings file while it is being saved or loaded; -1 when none is
    // open.
    std::atomic<int> settingsFileHandle{-1};
    std::atomic<int> fileMode{0};       // index of RING_FILE_MODE's item
    std::atomic<int> fileSizeLimit{0};  // index of RING_FILE_LIMIT's item
    // Settings changed and not saved.
    std::atomic<int> wantToSave{0};
    // 0: the cycles only switch configurations, they measure and write
    // nothing.
    std::atomic<int> loggingEnabled{0};
};

extern IoRecord Io;
