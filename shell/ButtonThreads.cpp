// The stop, pause, abort, quit and auto-resume threads of the main panel's
// run-control buttons.

#include "ButtonThreads.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "ApeEditor.h"
#include "Clock.h"
#include "DeviceActivation.h"
#include "ErrorHandling.h"
#include "GuiControl.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainPanelCallbacks.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "ProgressControl.h"
#include "QvxHostSwControl.h"
#include "RecoverRecord.h"
#include "SettingsFile.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "Threads.h"
#include "UserInterface.h"
#include "ape.h"
#include "gui.h"

namespace {

constexpr int kDotStepMs = 500;
constexpr int kRequestedRowPollMs = 100;
constexpr int kSettingsFilePollMs = 100;
constexpr int kCountdownSliceMs = 300;
constexpr int kCountdownColour = MakeColor(255, 255, 220);

std::atomic<int> runningThreads{0};
// The deadline of a quit whose end of the cycles ran out of it.
std::mutex quitMutex;
std::optional<SessionEndDeadline> quitDeadline;
// Never destroyed: a detached button thread may still be inside its last
// notification while the process ends.
WakeSignal& threadsChanged = *new WakeSignal;

void Dim(int control, int dimmed) {
    SetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::Dimmed, dimmed);
}

void ShowWaitText(int visible) {
    SetCtrlAttribute(Gui.mainPanel, TEXT_WAIT_THREAD_STOP, CtrlAttr::Visible, visible);
}

// The countdown's timer and slide, as the abort and the quit leave them.
void DisarmResume() {
    SetCtrlAttribute(Gui.mainPanel, TIMER_RESUME, CtrlAttr::Enabled, 0);
    SetCtrlVal(Gui.mainPanel, NUMERICSLIDE_RESUME, 0.0);
}

// Sets the run control (RUN_PAUSE or RUN_STOP) and waits, with the lock
// held between the steps, until every measurement thread has parked, at
// most the session's limit: a thread held by its disk parks once its call
// returns, and the cycles count as parked meanwhile. The dot of the waiting
// text moves one place per step; the status line tells a thread held by its
// disk while the wait lasts. Returns false, with the waiting text hidden and
// the busy flag cleared, when the cycles are told to end meanwhile or the
// run control is no longer the one set here.
bool ParkMeasureThreads(std::unique_lock<OwnedLock>& guard, int runControl, const char* prefix) {
    const SessionEndDeadline deadline;
    FolderWaitLine line(deadline);
    ShowWaitText(1);
    guard.unlock();
    const int inForce = SetMeasureRunControl(runControl);
    guard.lock();
    int k = 0;
    for (;;) {
        if (inForce != runControl || Measure.runControl != runControl) {
            ShowWaitText(0);
            Gui.busyTsv.Set(0);
            // The status line waits for Progress.lock, which comes before
            // Measure.lock.
            guard.unlock();
            line.End(true);
            guard.lock();
            return false;
        }
        // The count of threads not parked means something only while
        // threads live.
        if (Measure.activeThreadCount == 0 || Measure.threadCount == 0 || deadline.LeftMs() == 0) {
            guard.unlock();
            line.End(true);
            guard.lock();
            return true;
        }
        k = k + 1 > 2 ? 0 : k + 1;
        std::string text = prefix;
        for (int place = 0; place < 3; ++place) {
            text += place == k ? '.' : ' ';
        }
        SetCtrlVal(Gui.mainPanel, TEXT_WAIT_THREAD_STOP, text);
        guard.unlock();
        line.Look();
        // Woken at once when the last thread parks or the run control changes.
        Measure.wake.WaitUntil(std::min(kDotStepMs, deadline.LeftMs()), [runControl] {
            return Measure.activeThreadCount == 0 || Measure.threadCount == 0 ||
                   Measure.runControl != runControl;
        });
        guard.lock();
    }
}

void DimRunControls() {
    for (const int control :
         {PICTUREBUTTON_RUN, PICTUREBUTTON_PAUSE, PICTUREBUTTON_TABLE, RING_RESUME}) {
        Dim(control, 1);
    }
}

}  // namespace

int StartButtonThread(void (*thread)()) {
    ++runningThreads;
    const int started = StartDetachedThread([thread] {
        thread();
        --runningThreads;
        threadsChanged.Notify();
    });
    if (started == 0) {
        --runningThreads;
        threadsChanged.Notify();
        return 0;
    }
    return 1;
}

std::optional<SessionEndDeadline> TakeQuitDeadline() {
    std::lock_guard<std::mutex> guard(quitMutex);
    return std::exchange(quitDeadline, std::nullopt);
}

int ButtonThreadsRunning() {
    return runningThreads.load();
}

int WaitForButtonThreads(int timeoutMs) {
    return threadsChanged.WaitUntil(timeoutMs, [] { return runningThreads.load() == 0; }) ? 1 : 0;
}

void StopThread() {
    Gui.busyTsv.Set(1);
    DimRunControls();
    SetCtrlBitmap(Gui.mainPanel, PICTUREBUTTON_RUN, Gui.pictures.tableOkPicture);
    SetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_RUN, CtrlAttr::LabelText, "Restart cycles");
    {
        std::unique_lock<OwnedLock> guard(Measure.lock);
        if (!ParkMeasureThreads(guard, RUN_STOP, kStoppingAllThreadsText)) {
            return;
        }
        ShowWaitText(0);
        SetMeasurementResultsGreyState(1);
        Main.state = STATE_STOPPED;
    }
    SetQvxRegistryOrvaneStatus(2);
    // Stopped cycles wait for the operator: a restart after a reboot must not
    // run them.
    MeasureSetRecoverAfterRebootStatus(RECOVER_STATUS_PAUSED);
    Dim(PICTUREBUTTON_RUN, 0);
    Dim(PICTUREBUTTON_TABLE, 0);
    Gui.busyTsv.Set(0);
}

void PauseThread() {
    Gui.busyTsv.Set(1);
    DimRunControls();
    SetCtrlBitmap(Gui.mainPanel, PICTUREBUTTON_PAUSE, Gui.pictures.continuePicture);
    SetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_PAUSE, CtrlAttr::LabelText, "Continue cycles");
    {
        std::unique_lock<OwnedLock> guard(Measure.lock);
        if (!ParkMeasureThreads(guard, RUN_PAUSE, kPausingAllThreadsText)) {
            return;
        }
        ShowWaitText(0);
        SetMeasurementResultsGreyState(1);
        Main.state = STATE_PAUSED;
    }
    SetQvxRegistryOrvaneStatus(2);
    Dim(PICTUREBUTTON_PAUSE, 0);
    Dim(PICTUREBUTTON_TABLE, 0);
    SetCtrlAttribute(Gui.mainPanel, TIMER_RESUME, CtrlAttr::Enabled, 1);
    MeasureSetRecoverAfterRebootStatus(RECOVER_STATUS_PAUSED);
    Gui.busyTsv.Set(0);
}

void AbortThread() {
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        Dim(PICTUREBUTTON_RUN, 1);
        Dim(PICTUREBUTTON_PAUSE, 1);
        Dim(PICTUREBUTTON_TABLE, 1);
        DisarmResume();
    }
    Gui.busyTsv.Set(1);
    // The last measurement thread to end shows the ready look. One held by
    // its disk past the limit shows it itself when it ends, and until then
    // no new cycles start under it: the run button stays dimmed, the status
    // line says what the cycles wait for, and the quit works.
    if (StopMeasurement()) {
        ShowReadyForCycles();
        Dim(PICTUREBUTTON_RUN, 0);
    }
    Gui.busyTsv.Set(0);
}

void QuitThread() {
    // Not cleared again unless the operator says No: no second quit starts.
    Gui.busyTsv.Set(1);
    const ProgramState state = Main.state;
    if (state == STATE_RUNNING || state == STATE_PAUSED || state == STATE_STOPPED) {
        if (AskYesNo(Main.windowHandle, kEndCyclesQuestion, "Quit program") == 0) {
            Gui.busyTsv.Set(0);
            return;
        }
        {
            std::lock_guard<OwnedLock> guard(Measure.lock);
            Dim(PICTUREBUTTON_PAUSE, 1);
            Dim(PICTUREBUTTON_TABLE, 1);
            Dim(PICTUREBUTTON_RUN, 1);
            DisarmResume();
        }
        // A thread held by its disk past the session's limit is left behind
        // as the end of the session leaves it: the recovery state stays as
        // it is, and the end that follows waits no longer.
        const SessionEndDeadline deadline;
        if (!StopMeasurementBy(deadline)) {
            Measure.endingSession = 1;
            std::lock_guard<std::mutex> guard(quitMutex);
            quitDeadline = deadline;
        }
    }
    // Whoever opened the settings file closes it: a load or save under way
    // finishes first, so that a save is not cut off half written. A load
    // without an instrument keeps its file open while it connects to the
    // file's, and that connect retries until Abort: the quit ends it as
    // Abort would, and the load gives up.
    while (Io.settingsFileHandle != -1) {
        AbortDeviceActivation();
        Sleep(kSettingsFilePollMs);
    }
    // The editor closes first: a period change it still holds becomes an
    // undo step and an unsaved setting, which the question then covers.
    if (Table.panel == Gui.apePanel) {
        onApeQuit(Gui.apePanel, ApePanel::PICTUREBUTTON_TABLE, EVENT_COMMIT, nullptr, 0, 0);
    }
    // A table with errors holds the operator's unsaved work as much as a
    // ready one: it is offered for saving as it stands, or, where the file
    // could not hold it, the operator may go back to it.
    const ProgramState now = Main.state;
    if ((now == STATE_READY || now == STATE_CONFIGURING) && Io.wantToSave != 0) {
        if (now == STATE_CONFIGURING && !TableFitsSettingsFile()) {
            if (AskYesNo(Main.windowHandle, kUnsavableChangesQuestion, "Quit program") == 0) {
                Gui.busyTsv.Set(0);
                return;
            }
        } else if (AskYesNo(Main.windowHandle, "Do you want to save your settings?",
                            "Quit program") == 1) {
            // A failed or cancelled save does not stop the quit.
            SaveSettings(nullptr);
        }
    }
    DeleteQvxRegistryOrvaneInfo();
    SetCtrlAttribute(Gui.mainPanel, TIMER_QUIT, CtrlAttr::Enabled, 1);
}

void AutoResumeThread() {
    int button = 0;
    {
        std::unique_lock<OwnedLock> guard(Measure.lock);
        const int runControl = Measure.runControl;
        if (runControl != RUN_PAUSE && runControl != RUN_STOP) {
            return;
        }
        // An entry selection is still to be taken by its measurement thread.
        while (Table.requestedRow != 0) {
            guard.unlock();
            Sleep(kRequestedRowPollMs);
            guard.lock();
        }
        button = runControl == RUN_PAUSE ? PICTUREBUTTON_PAUSE : PICTUREBUTTON_RUN;
        Dim(button, 1);
    }
    const int ranOut =
        ErrorHandling(kAutoResumeText, kCountdownColour, kCountdownSliceMs, 0, 0, 0, 0, nullptr);
    EndErrorHandling();  // a countdown, over when it ran out
    int runControl = RUN_ACTIVE;
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        runControl = Measure.runControl;
        Dim(button, 0);
        // Only the operator's abort of the countdown starts it over, and only
        // while the cycles still wait: cycles that were ended meanwhile (the
        // abort of the cycles, the quit) have nothing left to resume.
        if (ranOut == 0 && (runControl == RUN_PAUSE || runControl == RUN_STOP)) {
            SetCtrlAttribute(Gui.mainPanel, TIMER_RESUME, CtrlAttr::Enabled, 1);
        }
    }
    if (ranOut == 0) {
        return;
    }
    if (runControl == RUN_PAUSE) {
        onPause(Gui.mainPanel, PICTUREBUTTON_PAUSE, EVENT_COMMIT, nullptr, 0, 0);
    } else if (runControl == RUN_STOP) {
        onRun(Gui.mainPanel, PICTUREBUTTON_RUN, EVENT_COMMIT, nullptr, 0, 0);
    }
}
