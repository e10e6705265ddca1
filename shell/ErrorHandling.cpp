#include "ErrorHandling.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "Clock.h"
#include "GuiRecord.h"
#include "MeasureRecord.h"
#include "MeasureThreadContext.h"
#include "ProgressControl.h"
#include "TableControl.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

constexpr int kSlices = 40;
constexpr double kSlicePercent = 2.5;
constexpr int kQueuePollMs = 50;
constexpr int kSlideWidthDuringWait = 270;
constexpr int kSlideWidth = 330;
// The status text during the wait holds at most this many characters.
constexpr std::size_t kStatusTextLength = 511;
constexpr const char* kRetryingText = "\nRetrying shortly...";
// After the retrying line while more than one thread's error is on show.
constexpr const char* kSeveralFailingFormat = " (%zu threads failing)";

// Whoever counts down holds this for the whole countdown, so that
// countdowns never overlap. It is never held while a thread parks.
std::mutex displayLock;

// A progress indication that an error stopped, to run again once that
// error is over.
struct KeptIndication {
    bool running = false;
    int duration = 0;
    std::string text;
    int colour = 0;
};

// One thread's error on show: from its first failure through every repeat
// of the step until the step succeeds, is given up, or the thread ends.
struct ShownError {
    int thread = 0;
    std::uint64_t failure = 0;  // when it last failed, counted over all threads
    std::string text;           // as shown, with the retrying line
    int colour = 0;
    int row = 0;
    int restorePicture = 0;
    int statusColumn = 0;
    KeptIndication indication;
};

// Under Progress.lock: the errors on show, and what the status line showed
// before the first of them, which comes back after the last.
struct ShownErrors {
    std::vector<ShownError> errors;
    std::uint64_t failures = 0;
    std::string keptText;
    int keptColour = 0;
};
ShownErrors shown;

void TakeOffAndResume(int thread, bool succeeded, bool resume = true);

// Whether the calling thread has an error on show, so that the end of the
// thread takes off one that no success or give-up took off before: no
// error outlives the thread that showed it.
struct ShownMark {
    bool shown = false;
    int thread = 0;
    ~ShownMark() {
        // No indication starts from a thread on its way out.
        if (shown) {
            TakeOffAndResume(thread, false, false);
        }
    }
};
thread_local ShownMark mark;

int ButtonCheck(MeasureThreadContext* context) {
    return MeasureThreadCheckButtonsAndWaitAndGetLogsHook(context, 0, std::string(), 0, 0);
}

void WriteQueue(int id) {
    while (!Gui.errorQueue.Write(id)) {
        Sleep(kQueuePollMs);
    }
}

void LeaveQueue() {
    int head = 0;
    while (!Gui.errorQueue.Read(head)) {
        Sleep(kQueuePollMs);
    }
}

bool ParkIsDue() {
    const int runControl = Measure.runControl;
    return runControl == RUN_PAUSE || runControl == RUN_STOP;
}

// A measurement thread's turn: at the head of the queue and holding the
// display. Until then it calls its button check every 50 ms, so that it parks
// on pause or stop like any other wait; an error it still shows from its
// last repeat goes first, so that a paused input does not read as failing.
// Returns false when the step is to be given up; the thread is then still
// at the head of the queue.
bool WaitForTurn(MeasureThreadContext* context, int id, std::unique_lock<std::mutex>& display) {
    bool giveUp = false;
    for (;;) {
        if (mark.shown && ParkIsDue()) {
            TakeOffAndResume(id, false);
        }
        if (ButtonCheck(context) == 0) {
            giveUp = true;
        }
        int head = 0;
        if (Gui.errorQueue.Peek(head) && head == id) {
            if (giveUp) {
                return false;
            }
            if (display.try_lock()) {
                return true;
            }
        }
        Sleep(kQueuePollMs);
    }
}

// Under Progress.lock: the status line, the slide's width and the button
// for the errors on show. The latest failure's text shows (during a
// countdown, the counting thread's), and how many threads fail when more
// than one does, so that none of them reads as the only one.
void ShowErrors() {
    const ShownError& latest = *std::max_element(
        shown.errors.begin(), shown.errors.end(),
        [](const ShownError& a, const ShownError& b) { return a.failure < b.failure; });
    std::string text = latest.text;
    if (shown.errors.size() > 1) {
        char several[48];
        std::snprintf(several, sizeof several, kSeveralFailingFormat, shown.errors.size());
        text += several;
    }
    if (text.size() > kStatusTextLength) {
        text.resize(kStatusTextLength);
    }
    const int panel = Progress.panel;
    SetCtrlAttribute(panel, Progress.sliderControl, CtrlAttr::Width, kSlideWidthDuringWait);
    SetCtrlAttribute(panel, Progress.textControl, CtrlAttr::TextBgColor, latest.colour);
    SetCtrlVal(panel, Progress.textControl, text);
    // The button comes last: once it shows, the whole error does.
    SetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, 1);
    ProcessDrawEvents();
}

// Takes the thread's error off the display; its cell gets the restore
// picture when its step succeeded (after a give-up it keeps the warning).
// The last error gone, the status line is as before the first, and the
// progress indication that the thread's error stopped runs again (resume)
// unless another runs meanwhile.
void TakeOffAndResume(int thread, bool succeeded, bool resume) {
    if (thread == mark.thread) {
        mark.shown = false;
    }
    KeptIndication indication;
    {
        std::lock_guard<OwnedLock> guard(Progress.lock);
        const auto error =
            std::find_if(shown.errors.begin(), shown.errors.end(),
                         [thread](const ShownError& e) { return e.thread == thread; });
        if (error == shown.errors.end()) {
            return;
        }
        if (succeeded && error->row != 0) {
            SetTableCellVal(Table.panel, Table.control, MakePoint(error->statusColumn, error->row),
                            error->restorePicture);
        }
        indication = error->indication;
        shown.errors.erase(error);
        if (shown.errors.empty()) {
            const int panel = Progress.panel;
            SetCtrlAttribute(panel, Progress.sliderControl, CtrlAttr::Width, kSlideWidth);
            SetCtrlVal(panel, Progress.sliderControl, 0.0);
            SetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, 0);
            SetCtrlAttribute(panel, Progress.textControl, CtrlAttr::TextBgColor, shown.keptColour);
            SetCtrlVal(panel, Progress.textControl, shown.keptText);
            Progress.errorShown = 0;
            ProcessDrawEvents();
        } else {
            ShowErrors();
        }
    }
    if (resume && indication.running && Progress.running == 0) {
        StartProgressIndication(indication.text, indication.colour, indication.duration);
    }
}

}  // namespace

int ErrorHandling(const std::string& text, int colour, int sleepMs, int row, int restorePicture,
                  int warningPicture, int statusColumn, MeasureThreadContext* context) {
    const int id = CurrentThreadId();
    std::unique_lock<std::mutex> display(displayLock, std::defer_lock);
    if (context != nullptr) {
        WriteQueue(id);
        if (!WaitForTurn(context, id, display)) {
            LeaveQueue();
            TakeOffAndResume(id, false);
            return 0;
        }
    } else {
        display.lock();
    }

    KeptIndication indication;
    {
        std::lock_guard<OwnedLock> guard(Progress.lock);
        indication.running = Progress.running != 0;
        indication.duration = Progress.duration;
        indication.text = Progress.text;
        indication.colour = Progress.colour;
    }
    StopProgressIndication();

    const int slide = Progress.sliderControl;
    {
        std::lock_guard<OwnedLock> guard(Progress.lock);
        if (shown.errors.empty()) {
            // A fresh error: a press meant for an error that is over counts
            // for nothing here.
            Gui.abortRequested = 0;
            GetCtrlVal(Progress.panel, Progress.textControl, shown.keptText);
            GetCtrlAttribute(Progress.panel, Progress.textControl, CtrlAttr::TextBgColor,
                             shown.keptColour);
            Progress.errorShown = 1;
        }
        auto error = std::find_if(shown.errors.begin(), shown.errors.end(),
                                  [id](const ShownError& e) { return e.thread == id; });
        if (error == shown.errors.end()) {
            error = shown.errors.insert(shown.errors.end(), ShownError{});
            error->thread = id;
            mark.thread = id;
            mark.shown = true;
        }
        error->failure = ++shown.failures;
        error->text = text + kRetryingText;
        error->colour = colour;
        error->row = row;
        error->restorePicture = restorePicture;
        error->statusColumn = statusColumn;
        if (indication.running) {
            error->indication = indication;
        }
        if (row != 0) {
            SetTableCellVal(Table.panel, Table.control, MakePoint(statusColumn, row),
                            warningPicture);
        }
        SetCtrlVal(Progress.panel, slide, 0.0);
        ShowErrors();
    }

    bool parkAfterwards = false;
    bool endedCycles = false;
    // Under Measure.lock: a press gives up this retry. Inside a measurement
    // thread it also ends all cycles, through the run control only: the flag
    // itself never tells anyone else to end.
    const auto pressed = [&] {
        if (Gui.abortRequested == 0) {
            return false;
        }
        if (context != nullptr) {
            Measure.runControl = RUN_TERMINATE;
            endedCycles = true;
        }
        Gui.abortRequested = 0;
        return true;
    };
    bool waitedOut = false;
    int slices = 0;
    while (slices < kSlices) {
        {
            std::lock_guard<OwnedLock> guard(Measure.lock);
            if (context != nullptr) {
                const int runControl = Measure.runControl;
                if (runControl == RUN_PAUSE || runControl == RUN_STOP) {
                    // The thread is to park: it ends its display first, so
                    // that the others can reach their own park meanwhile.
                    parkAfterwards = true;
                    break;
                }
                if (runControl == RUN_TERMINATE) {
                    break;
                }
            }
            if (Measure.endingSession != 0) {
                break;  // the session ends: no retry is waited out
            }
            if (pressed()) {
                break;
            }
        }
        {
            std::lock_guard<OwnedLock> guard(Progress.lock);
            SetCtrlVal(Progress.panel, Progress.sliderControl, kSlicePercent * slices);
        }
        Sleep(sleepMs);
        ++slices;
    }
    if (slices == kSlices) {
        // A press during the last slice came while the button showed: it
        // counts like any other. One that comes later, during the repeat,
        // counts for the next countdown of an error still on show.
        std::lock_guard<OwnedLock> guard(Measure.lock);
        waitedOut = !pressed();
    }
    if (endedCycles) {
        // Like every change of the run control: the other threads' waits end
        // now, not at the end of their steps.
        Measure.wake.Notify();
    }

    if (waitedOut) {
        // The error stays on show through the repeat; only the countdown
        // is over.
        std::lock_guard<OwnedLock> guard(Progress.lock);
        SetCtrlVal(Progress.panel, Progress.sliderControl, 0.0);
        ProcessDrawEvents();
        display.unlock();
    } else {
        display.unlock();
        TakeOffAndResume(id, false);
    }

    if (context != nullptr) {
        LeaveQueue();
        if (parkAfterwards) {
            ButtonCheck(context);
        }
    }
    return waitedOut ? 1 : 0;
}

void EndErrorHandling() {
    if (mark.shown) {
        TakeOffAndResume(mark.thread, true);
    }
}
