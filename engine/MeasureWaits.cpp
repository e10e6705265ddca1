// The measurement thread's waits: the button check with its park, the
// measurement-time wait with the log download, entry jumps, the progress in
// the status line, and the filter of the downloaded log.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "GuiRecord.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureEngine.h"
#include "MeasureHooks.h"
#include "MeasureQvxControl.h"
#include "MeasureRecord.h"
#include "ProgressControl.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

constexpr int kStepMs = 500;
constexpr int kParkStepMs = 200;
// How often a parked thread tries again a cut back that the disk refused.
constexpr double kParkCutRetrySeconds = 5.0;
constexpr const char* kNoFurtherInformation = ">>> No further information available...";
constexpr const char* kSelectEntryText = ">>> Select table entry for details...";

std::atomic<int> parkedThreads{0};

bool Parks(int runControl) {
    return runControl == RUN_PAUSE || runControl == RUN_STOP;
}

std::string StepText(const MeasureThreadContext* context, const std::string& text) {
    if (context->repetitionCount == 0) {
        return text + "...";
    }
    char buffer[600];
    std::snprintf(buffer, sizeof buffer, "%s (%d. repetition)...", text.c_str(),
                  context->repetitionCount);
    return buffer;
}

double Percent(double elapsed, int seconds) {
    return elapsed < seconds ? 100.0 * elapsed / seconds : 100.0;
}

// The pause on a persisting error shows the paused state once the last
// thread has parked. Called with Measure.lock held by the thread that
// parked last.
void ShowPauseOnError() {
    if (Measure.pauseOnErrorPending == 0 || Measure.activeThreadCount != 0 ||
        Measure.runControl != RUN_PAUSE) {
        return;
    }
    Measure.pauseOnErrorPending = 0;
    const int panel = Gui.mainPanel;
    SetCtrlBitmap(panel, PICTUREBUTTON_PAUSE, Gui.pictures.continuePicture);
    SetCtrlAttribute(panel, PICTUREBUTTON_PAUSE, CtrlAttr::LabelText, "Continue measurement");
    Main.state = STATE_PAUSED;
    SetCtrlAttribute(panel, PICTUREBUTTON_PAUSE, CtrlAttr::Dimmed, 0);
    SetCtrlAttribute(panel, PICTUREBUTTON_TABLE, CtrlAttr::Dimmed, 0);
}

// Cuts back the torn lines of the thread's shut files; true while a cut is
// still owed (the disk does not take it yet).
bool CutBackParkedFiles(const MeasureThreadContext* context) {
    bool owed = false;
    for (const ConfigurationEntry& entry : context->entries) {
        owed = MeasureCutBackStoppedFile(entry.measurementFile) != 0 || owed;
        owed = MeasureCutBackStoppedFile(entry.logFile) != 0 || owed;
    }
    return owed;
}

// Parks the thread while the cycles are paused or stopped; called and left
// with Measure.lock held (guard). Always 0: the step is given up, and on a
// resume the thread takes its entry again from the top.
int Park(MeasureThreadContext* context, std::unique_lock<OwnedLock>& guard, int seconds,
         const std::string& stepText, double lastPercent) {
    --Measure.activeThreadCount;
    ++parkedThreads;
    context->restartPending = Measure.runControl == RUN_STOP ? 1 : 0;
    ShowPauseOnError();
    guard.unlock();
    Measure.wake.Notify();
    // Paused or stopped cycles may stay so for days: a file that a failure
    // shut must not show its torn line all that time. After the park is
    // counted, so that the pause or the stop never waits on a disk.
    bool cutOwed = CutBackParkedFiles(context);
    double nextCut = ClockSeconds() + kParkCutRetrySeconds;
    for (;;) {
        if (cutOwed && ClockSeconds() >= nextCut) {
            cutOwed = CutBackParkedFiles(context);
            nextCut = ClockSeconds() + kParkCutRetrySeconds;
        }
        Measure.wake.WaitUntil(kParkStepMs, [] { return !Parks(Measure.runControl); });
        if (context->noFurtherInformation == 0 && seconds != 0) {
            MeasureThreadProgressBarControl(context, stepText, lastPercent);
        } else {
            MeasureThreadProgressBarControl(context, kNoFurtherInformation, 0.0);
        }
        guard.lock();
        if (!Parks(Measure.runControl)) {
            break;
        }
        guard.unlock();
    }
    ++Measure.activeThreadCount;
    --parkedThreads;
    context->noFurtherInformation = 0;
    if (Measure.runControl != RUN_TERMINATE) {
        ++context->resumeCount;
        // The port's configuration is forgotten and the log downloaded
        // before the pause dropped.
        context->lastMonitorConfiguration = -1;
        context->lastConfiguredIndex = -1;
        context->logList.clear();
        if (context->restartPending == 1) {
            MeasureThreadFinishCycle(context, 1);
            ClearMeasurementTable(context->entries, 1);
            context->repetitionCount = 0;
            context->restartPending = 0;
        }
    }
    Measure.wake.Notify();
    return 0;
}

bool IsOwnEvent(int event) {
    switch (event) {
        case 405:
        case 406:
        case 407:
        case 408:
        case 418:
        case 458:
        case 459:
        case 460:
        case 461:
            return true;
        default:
            return false;
    }
}

}  // namespace

int MeasureThreadCheckButtonsAndWaitAndGetLogs(MeasureThreadContext* context, int seconds,
                                               const std::string& text, int picture, int getLogs) {
    std::string stepText;
    double start = 0.0;
    double now = 0.0;
    if (seconds != 0) {
        SetCellPicture(1, context->currentEntry.row, picture);
        stepText = StepText(context, text);
        std::lock_guard<OwnedLock> guard(Measure.lock);
        start = ClockSeconds();
        now = start;
        SetActiveCtrl(Gui.mainPanel, PICTUREBUTTON_PAUSE);
    }
    for (;;) {
        if (getLogs == 1 && QVX_UpdateLogList(context) == 0) {
            return 0;
        }
        std::unique_lock<OwnedLock> guard(Measure.lock);
        const int runControl = Measure.runControl;
        if (Parks(runControl)) {
            return Park(context, guard, seconds, stepText, Percent(now - start, seconds));
        }
        if (runControl == RUN_TERMINATE) {
            return 0;
        }
        guard.unlock();
        if (seconds == 0) {
            break;
        }
        // The step is slept without any lock and ends early when the run
        // control changes; the last one only as long as the time has left.
        // Clamped before it becomes an int: more than 24.8 days left do not
        // fit one in milliseconds.
        const double left = seconds - (now - start);
        const int stepMs =
            static_cast<int>(std::clamp(left * 1000.0 + 0.5, 1.0, static_cast<double>(kStepMs)));
        Measure.wake.WaitUntil(stepMs, [] { return Measure.runControl != RUN_ACTIVE; });
        now = ClockSeconds();
        MeasureThreadProgressBarControl(context, stepText, Percent(now - start, seconds));
        if (now - start >= seconds && Measure.runControl == RUN_ACTIVE) {
            break;
        }
    }
    if (getLogs == 1) {
        MeasureThreadFilterLogList(context->logList, &context->worstLogClass);
        if (context->logList.empty()) {
            if (QVX_UpdateLogList(context) == 0) {
                return 0;
            }
            MeasureThreadFilterLogList(context->logList, &context->worstLogClass);
        }
    }
    return 1;
}

int MeasureThreadsParked() {
    return parkedThreads;
}

void MeasureThreadProgressBarControl(MeasureThreadContext* context, const std::string& text,
                                     double percent) {
    int requested = 0;
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        requested = Table.requestedRow;
        if (Measure.runControl == RUN_TERMINATE) {
            return;
        }
    }
    if (requested != 0) {
        // An entry jump: the row being applied by hand becomes the entry the
        // thread takes next.
        for (int i = 1; i <= context->entryCount; ++i) {
            const ConfigurationEntry& entry = context->entries[static_cast<std::size_t>(i - 1)];
            if (entry.row != requested) {
                continue;
            }
            if (i != context->currentIndex) {
                const int currentRow = context->currentEntry.row;
                SetCellColour(2, currentRow, kWhiteColour);
                SetCellDimmed(2, requested, 0);
                SetCellColour(2, requested, kWorkingColour);
                SetCellPicture(1, currentRow, context->pictures.whitePicture);
                SetCellDimmed(1, requested, 0);
                context->currentIndex = i;
                context->currentEntry = entry;
                context->firstInactiveIndex = 0;
                context->lastConfiguredIndex = -1;
                context->lastMonitorConfiguration = -1;
                context->repetitionCount = 0;
                context->noFurtherInformation = 1;
            }
            SetTableSelection(Gui.mainPanel, TABLE_CONFIGURATION, MakeRect(1, 1, 1, 1));
            return;
        }
        return;
    }
    // An error on the status line stays until ErrorHandling has ended it.
    if (Progress.lock.HeldByCurrentThread() || Progress.errorShown != 0) {
        return;
    }
    std::lock_guard<OwnedLock> guard(Progress.lock);
    if (Progress.errorShown != 0) {
        return;
    }
    int x = 0;
    int y = 0;
    int left = 0;
    int right = 0;
    GetRelativeMouseState(Gui.mainPanel, x, y, left, right);
    Point cell{0, 0};
    GetTableCellFromPoint(Table.panel, Table.control, MakePoint(x, y), cell);
    SetCtrlAttribute(Progress.panel, Progress.textControl, CtrlAttr::TextBgColor, kProgressColour);
    if (cell.y < 1) {
        SetCtrlVal(Progress.panel, Progress.sliderControl, 0.0);
        SetCtrlVal(Progress.panel, Progress.textControl, std::string(kSelectEntryText));
    } else if (cell.y == context->currentEntry.row) {
        SetCtrlVal(Progress.panel, Progress.sliderControl, percent);
        SetCtrlVal(Progress.panel, Progress.textControl, text);
    }
}

void MeasureThreadFilterLogList(std::vector<LogEntry>& list, int* worstClass) {
    int worst = kNoLogClass;
    std::uint32_t running = 1;
    std::vector<LogEntry> kept;
    kept.reserve(list.size());
    for (LogEntry& entry : list) {
        if (IsOwnEvent(entry.event)) {
            continue;
        }
        worst = std::min(worst, static_cast<int>(entry.logClass));
        if (entry.sequenceNumber > running) {
            entry.sequenceNumber = running;
            ++running;
        } else if (entry.sequenceNumber < running) {
            // The count starts again.
            entry.sequenceNumber = 1;
            running = 2;
        } else {
            ++running;
        }
        kept.push_back(std::move(entry));
    }
    list = std::move(kept);
    if (worstClass != nullptr) {
        *worstClass = worst;
    }
}
