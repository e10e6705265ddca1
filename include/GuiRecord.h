#pragma once

// The GUI module's record, `Gui`: the panel handles, the row-state pictures,
// the flags and queue that the button and measurement threads share, and the
// window titles. Every module reads and writes it, from any thread.

#include <atomic>
#include <string>

#include "LockedString.h"
#include "Threads.h"

// The images of the row and button states, taken from the main panel's
// hidden pictures. The GUI's copy fills slots 0-7, 12 and 16-22; a
// measurement thread's copy fills slots 7-16. Passed by value.
struct RowStatePictures {
    int deletePicture = 0;          // 0
    int addPicture = 0;             // 1
    int tableErrorPicture = 0;      // 2
    int tableOkPicture = 0;         // 3
    int stopPicture = 0;            // 4
    int pausePicture = 0;           // 5
    int continuePicture = 0;        // 6
    int whitePicture = 0;           // 7
    int clockPicture = 0;           // 8
    int measurePicture = 0;         // 9
    int loggingPicture = 0;         // 10
    int savingPicture = 0;          // 11
    int warningPicture = 0;         // 12
    int checkPicture = 0;           // 13
    int errorPicture = 0;           // 14
    int sleepingPicture = 0;        // 15
    int configurePicture = 0;       // 16
    int configureGreenPicture = 0;  // 17
    int configureRedPicture = 0;    // 18
    int setQvxPicture = 0;          // 19
    int unsetQvxPicture = 0;        // 20
    int offlineSetPicture = 0;      // 21
    int offlineUnsetPicture = 0;    // 22
};

struct GuiRecord {
    // Panel handles and pictures: written by main and Init_GuiControl before
    // any other thread starts, read-only afterwards.
    int mainPanel = 0;
    int apePanel = 0;
    int ipPresetsPanel = 0;
    RowStatePictures pictures;
    // Set while a quit, stop, pause or abort thread runs; onQuit starts no
    // quit meanwhile.
    LockedInt busyTsv{0};
    // Measurement threads queue their ids here to show their errors one at a
    // time.
    IntQueue errorQueue{1000, true};
    std::atomic<int> abortRequested{0};
    std::atomic<int> ipPresetsAvailable{0};
    // The base title, built once by main.
    std::string windowTitle;
    // The settings file shown in the title; empty at start.
    LockedString settingsFileName;
    // Settings changed since the last save: the title ends "*]".
    std::atomic<int> settingsChanged{0};
    // RING_RESUME's value: 60, 30, 10 or -1 (off).
    std::atomic<int> autoResumeMinutes{0};
};

extern GuiRecord Gui;
