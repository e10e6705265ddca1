// Setting up the engine, starting the cycles and ending them, and the entry
// points through which the commands change the run control.

#include "MeasureControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "Edition.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "MeasureEngine.h"
#include "MeasureHooks.h"
#include "MeasureQvxControl.h"
#include "MeasureRecord.h"
#include "ProgressControl.h"
#include "QvxControl.h"
#include "QvxHostSwControl.h"
#include "SnmpResponseTimerControl.h"
#include "TableControl.h"
#include "TablePanel.h"
#include "TableUndo.h"
#include "Threads.h"
#include "Tools.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

MeasureThreadStarter MeasureStartThread = StartDetachedThread;

namespace {

constexpr int kHandoverPollMs = 50;
constexpr int kRequestedRowPollMs = 100;
constexpr int kLockPollMs = 20;
constexpr int kWaitSliceMs = 1000;
constexpr int kNewSessionTimeoutMs = 5000;
constexpr int kStoppingDurationMs = 30000;
constexpr int kIpInitDurationMs = 20000;
constexpr const char* kIpInitText = ">>> Initialising instruments IP inputs...";
constexpr const char* kNewSessionText = ">>> Couldn't execute (New SNMP session).\n";
constexpr int kReadyColour = MakeColor(220, 255, 220);
constexpr int kFolderWaitColour = MakeColor(255, 255, 220);
// How often a stop looks whether a thread is held by its disk.
constexpr int kFolderLookMs = 500;

// Until done() holds or timeoutMs of program time have passed (negative: no
// limit); woken by every change the engine notifies.
bool WaitForMeasureState(int timeoutMs, const std::function<bool()>& done) {
    if (timeoutMs >= 0) {
        return Measure.wake.WaitUntil(timeoutMs, done);
    }
    while (!Measure.wake.WaitUntil(kWaitSliceMs, done)) {
    }
    return true;
}

bool CyclesLive() {
    return Measure.threadCount > 0 || Measure.startRunning != 0 || Measure.teardownRunning != 0;
}

// A stop that ran out of its limit with threads still alive: the last of
// them to end shows the ready line, which the command could not.
std::atomic<bool> stopLeftThreads{false};

// A wait of at most sliceMs that ends by the deadline.
int SliceMs(const SessionEndDeadline& deadline, int sliceMs) {
    return std::min(sliceMs, deadline.LeftMs());
}

// Takes Measure.lock for the stop, only as long as the limit lasts; the
// stop goes on without it after that.
void TakeMeasureLock(std::unique_lock<OwnedLock>& guard, const SessionEndDeadline& deadline) {
    while (!guard.try_lock()) {
        if (deadline.LeftMs() == 0) {
            return;
        }
        Sleep(SliceMs(deadline, kLockPollMs));
    }
}

void SetStartRunning(int running) {
    if (running == 0) {
        // The start's last touch of Measure: a stop that waits for it may
        // return, and the program end, at once.
        Measure.wake.Notify([] { Measure.startRunning = 0; });
        return;
    }
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        Measure.startRunning = running;
    }
    Measure.wake.Notify();
}

void DimStartControls(int dimmed) {
    for (const int control :
         {PICTUREBUTTON_PAUSE, RING_RESUME, PICTUREBUTTON_RUN, PICTUREBUTTON_TABLE}) {
        SetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::Dimmed, dimmed);
    }
}

// The IP edition assigns every analyzer's IP input port and rewrites the
// input modes of the working list before any thread starts. false when the
// session was never opened (aborted, or the cycles told to end meanwhile) or
// the check failed.
bool InitialiseIpInputs(ConfigurationList& working) {
    DimStartControls(1);
    StartProgressIndication(kIpInitText, MakeColor(220, 255, 220), kIpInitDurationMs);
    bool opened = false;
    for (;;) {
        const FunctionStatus status =
            QVX_NewSession(Qvx.agentAddress, Qvx.community, kNewSessionTimeoutMs, 0, Qvx.session);
        if (status.code >= 0) {
            CallEndErrorHandling();
            opened = true;
            break;
        }
        Qvx.session = 0;
        const std::string text = QVX_FunctionStatusToS256(kNewSessionText, status);
        if (CallErrorHandling(text, kRetryColour, kRetrySleepMs, 0, 0, 0, 0, nullptr) == 0 ||
            Measure.runControl == RUN_TERMINATE) {
            break;
        }
    }
    const bool ok = opened && QVX_CheckAsiViaIpSetting(Qvx, working) != 0;
    if (Qvx.session != 0) {
        QVX_CloseSession(Qvx.session);
        Qvx.session = 0;
    }
    StopProgressIndication();
    if (!ok) {
        ChangeToConfigurationTable();
        Main.state = STATE_READY;
        SetGuiAsMainState();
        return false;
    }
    DimStartControls(0);
    return true;
}

bool AgentEdition() {
    return EDITION == EDITION_DVB_T2 || EDITION == EDITION_DVB_S || EDITION == EDITION_DVB_TH ||
           EDITION == EDITION_J83;
}

// The own IP preset row that feeds an input: the one its IP-to-ASI ring
// names; -1 (never used as an index) when the ring names none.
int IpInputIndex(const ConfigurationEntry& entry) {
    if (entry.analyzer < 0 || entry.analyzer >= kMaxAnalyzers) {
        return -1;
    }
    const int ring = IpIndicesToCtrlId(entry.analyzer, entry.port - 1);
    std::string text;
    if (ring < 0 || GetCtrlVal(Gui.mainPanel, ring, text) < 0) {
        return -1;
    }
    const int preset = IpTranscodingPresetIndex(text);
    if (preset < 0) {
        return -1;
    }
    return Qvx.analyzers[static_cast<std::size_t>(entry.analyzer)]
        .ownPresetRows[static_cast<std::size_t>(preset)];
}

// The entries of one group whose thread could not be created: shown as
// ended, and said so in the status line.
void ReportThreadNotStarted(const MeasureThreadContext& context) {
    for (const ConfigurationEntry& entry : context.entries) {
        SetTableCellAttribute(Table.panel, Table.control, MakePoint(2, entry.row),
                              CellAttr::TextBgColor, kEndedColour);
    }
    char text[kInputLength + 80];
    std::snprintf(text, sizeof text, kThreadNotStartedText,
                  context.entries.empty() ? "" : context.entries.front().input.c_str());
    std::lock_guard<OwnedLock> guard(Progress.lock);
    SetCtrlAttribute(Progress.panel, Progress.textControl, CtrlAttr::TextBgColor, kEndedColour);
    SetCtrlVal(Progress.panel, Progress.textControl, std::string(text));
}

// Takes the entries of the next group out of the working list into a new
// context: the first entry's input and every later entry with the same
// input text (in the TS Router edition every entry), in table order.
std::unique_ptr<MeasureThreadContext> TakeGroup(ConfigurationList& working) {
    auto context = std::make_unique<MeasureThreadContext>();
    bool opened = false;
    std::string key;
    const bool agent = AgentEdition() && RunningOnWhichQvx() == 1;
    for (std::size_t i = 0; i < working.size();) {
        if (opened && EDITION != EDITION_TS_ROUTER && working[i].input != key) {
            ++i;
            continue;
        }
        ConfigurationEntry entry = working[i];
        MeasureSetUpOutputFiles(entry, Qvx);
        entry.errorLogsSinceStart = 0;
        entry.worstLogClassSinceStart = kNoLogClass;
        if (!opened) {
            opened = true;
            key = entry.input;
            context->instrument = Qvx;
            context->instrument.session = 0;
            context->loggingEnabled = Io.loggingEnabled;
            if (EDITION == EDITION_IP) {
                context->ipInputIndex = IpInputIndex(entry);
            }
            context->currentIndex = 1;
        }
        if (agent) {
            entry.agentAliasRow = MeasureSnmpAgentAddAlias(entry.alias);
        }
        context->entries.push_back(std::move(entry));
        working.erase(working.begin() + static_cast<std::ptrdiff_t>(i));
    }
    context->entryCount = static_cast<int>(context->entries.size());
    return context;
}

// The stop's steps, each wait bounded by the deadline. True when no
// thread is left.
bool StopWithin(const SessionEndDeadline& deadline) {
    {
        std::unique_lock<OwnedLock> guard(Measure.lock, std::defer_lock);
        TakeMeasureLock(guard, deadline);
        while (guard.owns_lock() && Table.requestedRow != 0 && deadline.LeftMs() > 0) {
            guard.unlock();
            Sleep(SliceMs(deadline, kRequestedRowPollMs));
            TakeMeasureLock(guard, deadline);
        }
        // Without the lock only when a holder kept it past the limit: the
        // run control and the flag are atomic, and the threads look at them
        // again at their next test.
        Measure.runControl = RUN_TERMINATE;
        Measure.pauseOnErrorPending = 0;
        Gui.abortRequested = 1;
    }
    Measure.wake.Notify();
    StartProgressIndication(kStoppingThreadsText, kEndedColour, kStoppingDurationMs);
    // In slices, so that the limit and the disk are looked at while no
    // thread ends.
    FolderWaitLine line(deadline);
    bool ended = false;
    while (!(ended = WaitForMeasureThreadsEnded(SliceMs(deadline, kFolderLookMs)) == 1) &&
           deadline.LeftMs() > 0) {
        line.Look();
    }
    if (!ended) {
        stopLeftThreads = true;
        // The last thread may have ended meanwhile, before it could see the
        // flag: the command shows the end then.
        ended = !CyclesLive();
    }
    if (AgentEdition() && RunningOnWhichQvx() == 1) {
        MeasureSnmpAgentDeleteAliases();
    }
    // The line that says the cycles wait for their folder stays while they
    // do.
    line.End(false);
    StopProgressIndication();
    return ended;
}

}  // namespace

void ReturnToConfigurationTable() {
    ChangeToConfigurationTable();
    Main.state = STATE_READY;
    SetCtrlAttribute(Gui.mainPanel, TEXTMSG_TOOLTIP, CtrlAttr::Visible, 0);
    Measure.tooltipRow = 0;
    SetGuiAsMainState();
    if (Measure.endingSession == 0) {
        MeasureSetRecoverAfterRebootStatus(0);
        SetQvxRegistryOrvaneInfo(nullptr);
        // Cycles whose stop gave up on a thread held by its disk end here.
        if (stopLeftThreads.exchange(false)) {
            ShowReadyForCycles();
        }
    }
}

FolderWaitLine::FolderWaitLine(const SessionEndDeadline& deadline) : deadline_(deadline) {}

FolderWaitLine::~FolderWaitLine() {
    End(true);
}

void FolderWaitLine::Look() {
    if (shown_ || MeasureOutputFileCallHeld() == 0) {
        return;
    }
    shown_ = true;
    {
        std::lock_guard<OwnedLock> guard(Progress.lock);
        GetCtrlVal(Progress.panel, Progress.textControl, text_);
        GetCtrlAttribute(Progress.panel, Progress.textControl, CtrlAttr::TextBgColor, colour_);
    }
    // The slide runs to the end of the limit.
    StartProgressIndication(kWaitingForFolderText, kFolderWaitColour, deadline_.LeftMs());
}

void FolderWaitLine::End(bool restore) {
    if (!shown_) {
        return;
    }
    shown_ = false;
    StopProgressIndication();
    std::lock_guard<OwnedLock> guard(Progress.lock);
    // An error shown meanwhile puts back its own line when it goes.
    if (restore && Progress.errorShown == 0) {
        SetCtrlAttribute(Progress.panel, Progress.textControl, CtrlAttr::TextBgColor, colour_);
        SetCtrlVal(Progress.panel, Progress.textControl, text_);
    }
}

void ShowReadyForCycles() {
    std::lock_guard<OwnedLock> guard(Progress.lock);
    SetCtrlAttribute(Gui.mainPanel, TEXT_STATUS, CtrlAttr::TextBgColor, kReadyColour);
    SetCtrlVal(Gui.mainPanel, TEXT_STATUS, std::string(kReadyForCyclesText));
}

void Init_MeasureControl() {
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        Measure.handover = nullptr;
        Measure.tooltipRow = 0;
        Measure.tooltipList.clear();
        Measure.startRunning = 0;
        Measure.teardownRunning = 0;
        Measure.pauseOnErrorPending = 0;
    }
    Measure.extraSwitchingTime = 0;
    MeasureThreadCheckButtonsAndWaitAndGetLogsHook = MeasureThreadCheckButtonsAndWaitAndGetLogs;
    MeasureThreadProgressBarControlHook = MeasureThreadProgressBarControl;
}

void StartMeasurement() {
    {
        std::unique_lock<OwnedLock> guard(Measure.lock);
        // A stop that came before this thread ran cancels the start whole.
        if (Measure.runControl == RUN_TERMINATE) {
            return;
        }
        // The teardown of the cycles before may still be writing the
        // recovery status and the registry.
        while (Measure.teardownRunning != 0) {
            guard.unlock();
            Measure.wake.WaitUntil(kWaitSliceMs, [] { return Measure.teardownRunning == 0; });
            guard.lock();
        }
        Measure.startRunning = 1;
        Measure.threadCount = 0;
    }
    // Whatever an earlier stop left to show is shown by now.
    stopLeftThreads = false;
    Gui.abortRequested = 0;

    // Later table edits do not reach the running cycles.
    const ConfigurationList* current = TableGetLastUndoRedoStep();
    ConfigurationList working = current != nullptr ? *current : ConfigurationList{};

    ChangeToMeasurementTable();
    if (Table.rows > 0) {
        const Rect markers = MakeRect(1, 1, Table.rows, 1);
        FillTableCellRange(Table.panel, Table.control, markers, Gui.pictures.whitePicture);
        SetTableCellRangeAttribute(Table.panel, Table.control, markers, CellAttr::Dimmed, 1);
    }
    Main.state = STATE_RUNNING;
    SetGuiAsMainState();
    if (Io.loggingEnabled == 0) {
        MeasureSetMeasurementResultsGreyState(1);
    }
    if (Measure.runControl == RUN_PAUSE) {
        MeasurePauseThread();
    }
    if (EDITION == EDITION_IP && !InitialiseIpInputs(working)) {
        SetStartRunning(0);
        return;
    }
    MeasureSetRecoverAfterRebootStatus(Measure.runControl == RUN_ACTIVE ? 1 : 2);
    SetQvxRegistryOrvaneInfo(&working);
    if (Measure.runControl == RUN_PAUSE) {
        SetQvxRegistryOrvaneStatus(2);
    }
    int resume = 0;
    GetCtrlVal(Gui.mainPanel, RING_RESUME, resume);
    Gui.autoResumeMinutes = resume;
    // Before any file of the new cycles opens, and with no lock held: it
    // looks at the measurement folder's disk.
    MeasureCutBackFilesOfEarlierCycles(working, Qvx);

    // Threads made by this start: once there is one, the last of them to
    // end switches the table back, even should all have ended already.
    int started = 0;
    {
        std::lock_guard<OwnedLock> barrier(Measure.startLock);
        while (!working.empty()) {
            std::unique_lock<OwnedLock> guard(Measure.lock);
            while (Measure.handover != nullptr) {
                guard.unlock();
                Sleep(kHandoverPollMs);
                guard.lock();
            }
            // A stop during the start: no further thread.
            if (Measure.runControl == RUN_TERMINATE) {
                break;
            }
            std::unique_ptr<MeasureThreadContext> context = TakeGroup(working);
            Measure.handover = context.get();
            if (MeasureStartThread(MeasureThread) == 0) {
                Measure.handover = nullptr;
                guard.unlock();
                ReportThreadNotStarted(*context);
                continue;
            }
            // The new thread owns its context from here on.
            context.release();
            ++Measure.threadCount;
            ++started;
        }
        working.clear();
        if (Measure.runControl != RUN_TERMINATE) {
            StartSnmpResponseTimer();
        }
        {
            std::lock_guard<OwnedLock> guard(Measure.lock);
            Measure.activeThreadCount = Measure.threadCount.load();
        }
        Measure.wake.Notify();
    }

    // Without a single thread nobody else ends the cycles.
    if (started == 0) {
        ReturnToConfigurationTable();
    }
    SetStartRunning(0);
}

SessionEndDeadline::SessionEndDeadline() : end_(ClockSeconds() + kEndSessionWaitMs / 1000.0) {}

int SessionEndDeadline::LeftMs() const {
    const double left = (end_ - ClockSeconds()) * 1000.0;
    return left > 0 ? static_cast<int>(std::ceil(left)) : 0;
}

bool StopMeasurement() {
    const SessionEndDeadline deadline;
    return StopWithin(deadline);
}

bool StopMeasurementBy(const SessionEndDeadline& deadline) {
    return StopWithin(deadline);
}

int SetMeasureRunControl(int runControl) {
    int result = RUN_ACTIVE;
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        if (Measure.runControl != RUN_TERMINATE || !CyclesLive()) {
            Measure.runControl = runControl;
            if (runControl != RUN_PAUSE) {
                Measure.pauseOnErrorPending = 0;
            }
        }
        result = Measure.runControl;
    }
    Measure.wake.Notify();
    return result;
}

int WaitForParkedMeasureThreads(int timeoutMs) {
    WaitForMeasureState(timeoutMs, [] {
        return Measure.activeThreadCount == 0 || Measure.threadCount == 0 ||
               Measure.runControl == RUN_TERMINATE;
    });
    return Measure.activeThreadCount == 0 || Measure.threadCount == 0 ? 1 : 0;
}

int WaitForMeasureThreadsEnded(int timeoutMs) {
    return WaitForMeasureState(timeoutMs, [] { return !CyclesLive(); }) ? 1 : 0;
}
