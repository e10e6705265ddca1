#include "ErrorHandling.h"

#include <mutex>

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

// Whoever shows an error holds this for the whole display and wait, so that
// displays never overlap. It is never held while a thread parks.
std::mutex displayLock;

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

// A measurement thread's turn: at the head of the queue and holding the
// display. Until then it calls its button check every 50 ms, so that it parks
// on pause or stop like any other wait. Returns false when the step is to be
// given up; the thread is then still at the head of the queue.
bool WaitForTurn(MeasureThreadContext* context, int id, std::unique_lock<std::mutex>& display) {
    bool giveUp = false;
    for (;;) {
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

struct KeptDisplay {
    std::string text;
    int colour = 0;
    bool indicationRunning = false;
    int indicationDuration = 0;
    std::string indicationText;
    int indicationColour = 0;
};

}  // namespace

int ErrorHandling(const std::string& text, int colour, int sleepMs, int row, int restorePicture,
                  int warningPicture, int statusColumn, MeasureThreadContext* context) {
    const int id = CurrentThreadId();
    std::unique_lock<std::mutex> display(displayLock, std::defer_lock);
    if (context != nullptr) {
        WriteQueue(id);
        if (!WaitForTurn(context, id, display)) {
            LeaveQueue();
            return 0;
        }
    } else {
        display.lock();
    }

    KeptDisplay kept;
    {
        std::lock_guard<OwnedLock> guard(Progress.lock);
        kept.indicationRunning = Progress.running != 0;
        kept.indicationDuration = Progress.duration;
        kept.indicationText = Progress.text;
        kept.indicationColour = Progress.colour;
    }
    StopProgressIndication();

    const int panel = Progress.panel;
    const int slide = Progress.sliderControl;
    const int status = Progress.textControl;
    {
        std::lock_guard<OwnedLock> guard(Progress.lock);
        Progress.errorShown = 1;
        Gui.abortRequested = 0;
        SetCtrlAttribute(panel, slide, CtrlAttr::Width, kSlideWidthDuringWait);
        GetCtrlVal(panel, status, kept.text);
        GetCtrlAttribute(panel, status, CtrlAttr::TextBgColor, kept.colour);
        if (row != 0) {
            SetTableCellVal(Table.panel, Table.control, MakePoint(statusColumn, row),
                            warningPicture);
        }
        SetCtrlAttribute(panel, status, CtrlAttr::TextBgColor, colour);
        std::string shown = text + kRetryingText;
        if (shown.size() > kStatusTextLength) {
            shown.resize(kStatusTextLength);
        }
        SetCtrlVal(panel, status, shown);
        // The button comes last: once it shows, the whole error does.
        SetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, 1);
        ProcessDrawEvents();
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
            SetCtrlVal(panel, slide, kSlicePercent * slices);
        }
        Sleep(sleepMs);
        ++slices;
    }
    if (slices == kSlices) {
        // A press during the last slice came while the button showed: it
        // counts like any other. The button hides under the same lock as this
        // last look, so that no press falls between them; the next retry's
        // display clears whatever comes later.
        std::lock_guard<OwnedLock> guard(Measure.lock);
        waitedOut = !pressed();
        SetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, 0);
    }
    if (endedCycles) {
        // Like every change of the run control: the other threads' waits end
        // now, not at the end of their steps.
        Measure.wake.Notify();
    }

    {
        std::lock_guard<OwnedLock> guard(Progress.lock);
        SetCtrlAttribute(panel, slide, CtrlAttr::Width, kSlideWidth);
        SetCtrlVal(panel, slide, 0.0);
        SetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, 0);
        SetCtrlAttribute(panel, status, CtrlAttr::TextBgColor, kept.colour);
        SetCtrlVal(panel, status, kept.text);
        if (waitedOut && row != 0) {
            SetTableCellVal(Table.panel, Table.control, MakePoint(statusColumn, row),
                            restorePicture);
        }
        Progress.errorShown = 0;
        ProcessDrawEvents();
    }
    display.unlock();

    if (kept.indicationRunning) {
        StartProgressIndication(kept.indicationText, kept.indicationColour,
                                kept.indicationDuration);
    }
    if (context != nullptr) {
        LeaveQueue();
        if (parkAfterwards) {
            ButtonCheck(context);
        }
    }
    return waitedOut ? 1 : 0;
}
