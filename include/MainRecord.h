#pragma once

// The program's own record, `Main`: its window, its state, the offline flag
// and its folder. Every module reads and writes it, from any thread.

#include <atomic>
#include <string>

// The program state that drives the GUI and every button callback; 1 is
// never used.
enum ProgramState : int {
    STATE_NO_DEVICE = 0,
    STATE_CONFIGURING = 2,
    STATE_READY = 3,
    STATE_RUNNING = 4,
    STATE_PAUSED = 5,
    STATE_STOPPED = 6,
};

struct MainRecord {
    // The panel of the table in use, owner of every message box.
    std::atomic<int> windowHandle{0};
    std::atomic<ProgramState> state{STATE_NO_DEVICE};
    // 1 while the table is edited without an instrument.
    std::atomic<int> offlineMode{0};
    // The folder of the program file; written by main before any other
    // thread starts, read-only afterwards.
    std::string programDirectory;
};

extern MainRecord Main;
