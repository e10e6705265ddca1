#pragma once

// The recovery module's record, `Recover`: the recover file and run state
// the program was restarted with, the operator's choice of what a restart
// does, and the stamp that names this run's recover file, registry value and
// host-software instance key. The recovery itself lives in the shell; the
// lower layers read the stamp.

#include <atomic>
#include <cstddef>
#include <string>

#include "LockedString.h"

// "After a system restart": the run control the restarted cycles get.
enum RecoverMode : int {
    RECOVER_RESTORE_LAST_STATE = 0,   // running when they ran before, else paused
    RECOVER_RUN_LAST_SETTINGS = 1,    // running
    RECOVER_PAUSE_LAST_SETTINGS = 2,  // paused
};

// The run state recorded for a restart, the last word of its command line.
enum RecoverStatus : int {
    RECOVER_STATUS_OFF = 0,  // no recovery: recover file and registry value removed
    RECOVER_STATUS_RUNNING = 1,
    RECOVER_STATUS_PAUSED = 2,
};

// The session stamp: "%04d-%02d-%02d_%02d-%02d-%05d" (year, month, day, hour,
// minute, milliseconds within the minute), 22 characters.
inline constexpr std::size_t kSessionStampLength = 22;
// The lengths the recovery cuts its paths to (each holds at most length - 1
// characters).
inline constexpr std::size_t kRecoverFileLength = 500;
inline constexpr std::size_t kProgramPathLength = 100;

struct RecoverRecord {
    // The recover file named on the command line; empty on an interactive
    // start.
    LockedString recoverFile;
    // The program file's name without its folder, from the command line.
    LockedString programPath;
    std::atomic<int> recoverMode{RECOVER_RESTORE_LAST_STATE};  // a RecoverMode
    std::atomic<int> recoverStatus{RECOVER_STATUS_OFF};        // a RecoverStatus
    // Taken at start-up; a recovery takes over the stamp of the run it
    // continues. Read by every thread that rewrites the registry.
    LockedString sessionStamp;
};

extern RecoverRecord Recover;
