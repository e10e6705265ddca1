#pragma once

// The one routine through which a failed instrument or router step, and the
// few abortable countdowns, talk to the operator: the caller's text with
// "\nRetrying shortly..." in the status line, the "Abort" button, optionally
// a warning picture in a table cell, then a wait of 40 slices of sleepMs.
// Returns 1 when the whole wait has passed (repeat the step) and 0 when the
// step is given up: the operator pressed Abort, or, for a measurement
// thread, its run control asks it to leave its step.
//
// One countdown shows at a time. Measurement threads (a context given)
// queue in Gui.errorQueue and keep obeying pause, stop and terminate while
// they wait for their turn; other callers wait for the display.
//
// A wait that runs out (1) leaves the error on show: the text, the Abort
// button and the warning picture stay through the repeated step, which may
// itself take a whole reply time-out, until the thread calls
// EndErrorHandling (its step succeeded), gives the step up, or ends. Only
// when no thread's error is left does the status line get back the text
// and colour it had before the first; while several threads' errors are on
// show, the line says how many.
//
// The Abort button gives up the retry it was pressed for; inside a
// measurement thread it also ends all cycles, and it does so through the
// run control alone (RUN_TERMINATE), so that an abort of another thread's
// retry never reaches the cycles. The progress lock is held only while the
// status line and the slide are written, and a measurement thread that is
// told to pause or stop ends its display before it parks: no thread ever
// parks while holding a lock that the others need to reach their own park.
//
// Callers hold neither Progress.lock nor Measure.lock.

#include <string>

struct MeasureThreadContext;

int ErrorHandling(const std::string& text, int colour, int sleepMs, int row, int restorePicture,
                  int warningPicture, int statusColumn, MeasureThreadContext* context);
// The calling thread's step that ErrorHandling had it repeat has succeeded
// (or its countdown ran out): its error leaves the display, its cell gets
// the restore picture. Cheap, and a no-op, when the thread shows none.
void EndErrorHandling();
