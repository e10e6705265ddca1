#pragma once

// The progress indication of the status line and progress slide: a text on a
// coloured background while the slide moves from 0 towards 100 over the
// step's expected duration, drawn by a thread of its own so that the thread
// running the step only starts and stops it. At most one runs at a time.

#include <atomic>
#include <cstddef>
#include <string>

#include "Threads.h"

// The length the indication's text is cut to (at most length - 1
// characters).
inline constexpr std::size_t kProgressTextLength = 300;

struct ProgressRecord {
    std::atomic<int> stopRequest{0};  // 1 asks the indication thread to end
    std::atomic<int> running{0};      // 1 while an indication thread runs
    std::atomic<int> duration{0};     // ms of program time
    // Guards the text and the colour and every write to the status line and
    // the slide, by whichever module writes them.
    OwnedLock lock;
    // The panel and the two controls the status goes to: the main panel's,
    // or the active-period editor's copies while it is open.
    std::atomic<int> panel{0};
    std::atomic<int> sliderControl{0};
    std::atomic<int> textControl{0};
    std::string text;  // under lock
    int colour = 0;    // under lock
    // 1 while ErrorHandling shows an error in the status line: every other
    // writer of the status line and the slide leaves them alone meanwhile.
    std::atomic<int> errorShown{0};
};

extern ProgressRecord Progress;

// The main panel's status line and slide; called once at start-up, after
// Gui.mainPanel is set.
void Init_ProgressControl();
// Stops a running indication, then shows text in colour from the first tick
// (100 ms) and advances the slide over durationMs.
void StartProgressIndication(const std::string& text, int colour, int durationMs);
// Stops the indication and returns once its thread has ended (at once when
// none runs). Must not be called with Progress.lock held by another thread
// that waits for this one.
void StopProgressIndication();
