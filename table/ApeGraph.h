#pragma once

// The active-period editor's week graph and the operator's gestures on it.
//
// The graph shows, for every day and minute of the week, how many of the
// editor's entries are active, which minutes the selected entry holds and
// where two entries of the same channel claim the same minute. Redraws are
// requested from any thread; requests made while a redraw runs merge into
// one further redraw.
//
// Contents
//   1. The grid a redraw plots
//   2. Redraw requests
//   3. Cursor capture: snapping and the shortest window
//   4. Pointer sampling and the graph's callback

#include <functional>
#include <vector>

#include "ConfigurationEntry.h"
#include "Edition.h"

// 1. The grid ----------------------------------------------------------------
// Seven days of two rows of 1440 minutes. Day d (1 Sunday .. 7 Monday, as on
// the graph's y axis) owns rows 2d-2 and 2d-1, which hold the same values.
// A value is the number of entries active at that minute, plus 10000 once
// when the minute is a conflict, plus 20000 when the selected entry is
// active there.

inline constexpr int kApeMinutesPerDay = 1440;
inline constexpr int kApeGridRows = 14;

// The day flag of grid day 1 (Sunday) .. 7 (Monday); index 0 is unused.
inline constexpr int Aps::*kApeGridDayFlags[8] = {
    &Aps::sunday,   &Aps::sunday,    &Aps::saturday, &Aps::friday,
    &Aps::thursday, &Aps::wednesday, &Aps::tuesday,  &Aps::monday,
};

struct ApeWeekGrid {
    std::vector<double> values;  // kApeGridRows * kApeMinutesPerDay, row by row
    int mostActive = 2;          // the most entries active at one minute, at least 2

    double At(int day, int minute) const {
        return values[static_cast<std::size_t>((2 * day - 1) * kApeMinutesPerDay + minute)];
    }
};

// Whether two entries want the same channel, by the edition's rule.
bool ApeSameChannel(const ConfigurationEntry& a, const ConfigurationEntry& b, Edition edition);

// The grid of the entries (in table order; entry i is row i) with
// selectedRow (0: none) marked. Entries whose window is out of range or
// inverted add nothing.
ApeWeekGrid BuildApeWeekGrid(const ConfigurationList& entries, int selectedRow, Edition edition);

// 2. Redraw requests ---------------------------------------------------------

// Requests a redraw. With no redraw running it draws in the calling thread
// before it returns; otherwise it returns at once, and the running redraw
// draws once more when it is done, however many requests arrived.
void UpdateGraph();
// Returns when no redraw runs.
void WaitForApeDraw();
// Called at the start of every redraw, on the drawing thread (tests watch
// the redraws with it); an empty function removes it.
void SetApeRedrawHook(std::function<void()> hook);

// 3. Cursor capture ----------------------------------------------------------
// Times are minutes of the day. The selected entry's From and To are graph
// cursors 1 and 2.

// The cursor's x position in minutes, rounded.
int GetCursorTime(int cursor);
// A proposed From (To) time: 1 when the caller may apply *time, which may
// have been moved onto a snap point; 0 when it must not (refused, or held at
// a snap point).
int CaptureLeftCursor(int* time);
int CaptureRightCursor(int* time);

// 4. Pointer sampling and the graph's callback -------------------------------

// Handles pointer samples while some are pending (Ape.captureRequests).
void CaptureControl(int panel, int control);
// What the editor panel's callback does with a pointer move at (x, y) of the
// panel: starts or extends the sampling over the graph, or ends a drag that
// left the graph.
void ApePanelPointerMove(int panel, int x, int y);
int onApeGraph(int panel, int control, int event, void* callbackData, int eventData1,
               int eventData2);
