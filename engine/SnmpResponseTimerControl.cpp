/*
 * Keeps the status line moving while the entry row under the mouse pointer waits for a response.
 * StartSnmpResponseTimer opens a new generation and starts a detached thread, whose loop in
 * RunTimer passes the row under the pointer to Tick about every half second. Tick compares the
 * status text and the slider with what it remembered; once both have stood still long enough, it
 * shows a waiting text and moves the slider itself. Tick takes timer.lock first and lets go of
 * Measure.lock before it takes Progress.lock.
 */
#include "SnmpResponseTimerControl.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "Clock.h"
#include "GuiRecord.h"
#include "MeasureControl.h"
#include "MeasureEngine.h"
#include "MeasureRecord.h"
#include "ProgressControl.h"
#include "TableControl.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

constexpr int kTickMs = 500;
// A fresh text sets the count to 1, three unchanged ticks raise it to 4, and the fourth shows the
// waiting text: about 2 seconds at 500 ms a tick. The slide then needs 50 ticks from 0 to 100.
constexpr int kStillTicks = 4;
constexpr double kSlideStep = 2.0;
constexpr double kSlideEnd = 100.0;

// The indicator's globals, shared by every indicator thread.
struct TimerState {
    std::mutex lock;
    int TimerRow = 0;
    int TimerRepetitions = 0;
    double TimerProgressBarValue = 0.0;
    std::string TimerProgressBarText;
};

TimerState timer;
// Each start makes a new generation; a thread of an older one ends.
std::atomic<int> generation{0};
std::atomic<int> liveThreads{0};

// A pause or stop ends the loop too, not just a newer generation, so an indicator does not resume
// by itself.
bool Current(int mine) {
    return generation.load() == mine && Measure.runControl == RUN_ACTIVE;
}

// Cut to the length Tick compares with; a longer text kept whole would never match and would look
// new at each tick.
void Remember(const std::string& text) {
    timer.TimerProgressBarText = text.substr(0, kTimerTextLength - 1);
}

// One tick over row, the entry row under the pointer.
void Tick(int row) {
    // Held for the whole tick, so a thread of an older generation finishing its last tick cannot
    // mix its values with a newer one's.
    std::lock_guard<std::mutex> state(timer.lock);
    if (row != timer.TimerRow) {
        timer.TimerRow = row;
        timer.TimerRepetitions = 0;
    }
    bool current = false;
    bool running = false;
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        const int alias = TableGetColumn("Alias");
        int colour = 0;
        GetTableCellAttribute(Gui.mainPanel, TABLE_CONFIGURATION, MakePoint(alias, row),
                              CellAttr::TextBgColor, colour);
        current = alias > 0 && colour == kWorkingColour;
        running = Measure.runControl == RUN_ACTIVE;
    }
    if (!running) {
        return;
    }
    std::lock_guard<OwnedLock> progress(Progress.lock);
    const int panel = Gui.mainPanel;
    std::string text;
    int background = 0;
    GetCtrlVal(panel, TEXT_STATUS, text);
    GetCtrlAttribute(panel, TEXT_STATUS, CtrlAttr::TextBgColor, background);
    // An error or any text on another background stays untouched.
    if (background != kProgressColour || Progress.errorShown != 0) {
        return;
    }
    if (!current) {
        SetCtrlVal(panel, NUMERICSLIDE_PROGRESS, 0.0);
        SetCtrlVal(panel, TEXT_STATUS, std::string(kIdleEntryText));
        return;
    }
    double value = 0.0;
    GetCtrlVal(panel, NUMERICSLIDE_PROGRESS, value);
    // The idle text is left over from a row not being worked on. Setting the count to its limit
    // lets the waiting text replace it in this same tick.
    if (text == kIdleEntryText) {
        timer.TimerProgressBarValue = value;
        Remember(text);
        timer.TimerRepetitions = kStillTicks;
    }
    if (text.substr(0, kTimerTextLength - 1) == timer.TimerProgressBarText &&
        value == timer.TimerProgressBarValue && timer.TimerRepetitions > 0) {
        if (timer.TimerRepetitions < kStillTicks) {
            ++timer.TimerRepetitions;
        } else if (timer.TimerRepetitions == kStillTicks) {
            timer.TimerProgressBarValue = 0.0;
            // What is written here is also remembered, so the next tick finds it unchanged and
            // goes on sliding. A new text or value from elsewhere leads to the else branch and
            // starts the count again.
            Remember(kWaitingForResponseText);
            SetCtrlVal(panel, TEXT_STATUS, std::string(kWaitingForResponseText));
            timer.TimerRepetitions = kStillTicks + 1;
            SetCtrlVal(panel, NUMERICSLIDE_PROGRESS, timer.TimerProgressBarValue);
        } else {
            // The slide ends at its own end.
            timer.TimerProgressBarValue =
                std::min(kSlideEnd, timer.TimerProgressBarValue + kSlideStep);
            SetCtrlVal(panel, NUMERICSLIDE_PROGRESS, timer.TimerProgressBarValue);
        }
    } else {
        timer.TimerProgressBarValue = value;
        Remember(text);
        timer.TimerRepetitions = 1;
    }
}

void RunTimer(int mine);

}  // namespace

void StartSnmpResponseTimer() {
    const int mine = ++generation;
    {
        std::lock_guard<std::mutex> state(timer.lock);
        timer.TimerRow = 0;
        timer.TimerRepetitions = 0;
        timer.TimerProgressBarValue = 0.0;
    }
    // Counted before the thread exists, so there is no moment when a started thread is missing
    // from the count; a failed start takes it back.
    ++liveThreads;
    if (StartDetachedThread([mine] { RunTimer(mine); }) == 0) {
        Measure.wake.Notify([] { --liveThreads; });
    }
}

int SnmpResponseTimerThreads() {
    return liveThreads;
}

// Runs the loop in the calling thread under the present generation, so it does not end an
// indicator already running.
void SnmpResponseTimerThread() {
    ++liveThreads;
    RunTimer(generation.load());
}

namespace {

void RunTimer(int mine) {
    while (Current(mine)) {
        int requested = 0;
        {
            std::lock_guard<OwnedLock> guard(Measure.lock);
            requested = Table.requestedRow;
        }
        int x = 0;
        int y = 0;
        int left = 0;
        int right = 0;
        GetRelativeMouseState(Gui.mainPanel, x, y, left, right);
        Point cell{0, 0};
        GetTableCellFromPoint(Gui.mainPanel, TABLE_CONFIGURATION, MakePoint(x, y), cell);
        // No tick while an entry jump is pending or the pointer is off the table's rows.
        if (requested == 0 && cell.y >= 1 && cell.y <= Table.rows) {
            Tick(cell.y);
        }
        Measure.wake.WaitUntil(kTickMs, [mine] { return !Current(mine); });
    }
    // Told, so that the end of a session waiting for the indicator's threads
    // sees this one go at once, not at the end of its wait.
    Measure.wake.Notify([] { --liveThreads; });
}

}  // namespace
