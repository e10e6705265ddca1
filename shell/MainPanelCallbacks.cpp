// The main panel's callbacks (and the editor panel's shared buttons): run
// control by program state with the user's rights, the connection fields,
// the file, run and router settings, undo, redo and new table, the timers,
// the panel callback and the end of the session.

#include "MainPanelCallbacks.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "ApeControl.h"
#include "ApeEditor.h"
#include "ApeGraph.h"
#include "ButtonThreads.h"
#include "DeviceActivation.h"
#include "Edition.h"
#include "GuiControl.h"
#include "GuiRecord.h"
#include "IoControl.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "OfflineConfiguration.h"
#include "PanelLayout.h"
#include "ProgressControl.h"
#include "QvxControl.h"
#include "QvxHostSwControl.h"
#include "RecoverControl.h"
#include "RecoverRecord.h"
#include "RouterControl.h"
#include "SettingsFile.h"
#include "SettingsMark.h"
#include "SnmpResponseTimerControl.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TablePanel.h"
#include "TableUndo.h"
#include "Threads.h"
#include "Tools.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "ape.h"
#include "gui.h"

namespace {

constexpr int kEditedFieldColour = MakeColor(255, 255, 220);
// The connection fields feed record fields of 50 characters.
constexpr std::size_t kConnectionFieldLength = 49;
// The longest measurement folder the settings file holds.
constexpr std::size_t kLongestMeasurementFolder = kMeasurementFolderLength - 1;

bool Administrator(const char* caption) {
    if (GetQvxUserMode() < USER_MODE_OPERATOR) {
        return true;
    }
    ShowMessageBox(Main.windowHandle, kAdministratorRequired, caption);
    return false;
}

bool OperatorOrAdministrator(const char* caption) {
    if (GetQvxUserMode() < USER_MODE_USER) {
        return true;
    }
    ShowMessageBox(Main.windowHandle, kOperatorRequired, caption);
    return false;
}

void SetMain(int control, CtrlAttr attribute, int value) {
    SetCtrlAttribute(Gui.mainPanel, control, attribute, value);
}

void StartCycles() {
    // Claimed from the click until the start has ended, shared with the
    // recovery's start: a second click meanwhile starts nothing.
    if (ClaimCycleStart() == 0) {
        return;
    }
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        // No cycles run in STATE_READY: a new start begins a new run control.
        Measure.runControl = RUN_ACTIVE;
    }
    Measure.wake.Notify();
    const int started = StartButtonThread([] {
        StartMeasurement();
        ReleaseCycleStart();
    });
    if (started == 0) {
        ReleaseCycleStart();
    }
}

// The restart of stopped cycles (run button) and the continue of paused ones
// (pause button): the pressed button's running look, STATE_RUNNING.
void ResumeCycles(int button) {
    const bool restart = button == PICTUREBUTTON_RUN;
    SetMain(button, CtrlAttr::Dimmed, 1);
    SetMain(TIMER_RESUME, CtrlAttr::Enabled, 0);
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        SetCtrlVal(Gui.mainPanel, NUMERICSLIDE_RESUME, 0.0);
        if (Measure.runControl == RUN_TERMINATE) {
            // The cycles are ending: nothing left to resume.
            return;
        }
        Measure.runControl = RUN_ACTIVE;
        if (Io.loggingEnabled != 0) {
            SetMeasurementResultsGreyState(0);
        }
    }
    Measure.wake.Notify();
    if (restart) {
        SetCtrlBitmap(Gui.mainPanel, PICTUREBUTTON_RUN, Gui.pictures.stopPicture);
        SetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_RUN, CtrlAttr::LabelText, "Stop cycles");
    } else {
        SetCtrlBitmap(Gui.mainPanel, PICTUREBUTTON_PAUSE, Gui.pictures.pausePicture);
        SetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_PAUSE, CtrlAttr::LabelText, "Pause cycles");
    }
    Main.state = STATE_RUNNING;
    SetQvxRegistryOrvaneStatus(1);
    const int first = restart ? PICTUREBUTTON_RUN : PICTUREBUTTON_PAUSE;
    const int second = restart ? PICTUREBUTTON_PAUSE : PICTUREBUTTON_RUN;
    SetMain(first, CtrlAttr::Dimmed, 0);
    SetMain(second, CtrlAttr::Dimmed, 0);
    SetMain(RING_RESUME, CtrlAttr::Dimmed, 0);
    MeasureSetRecoverAfterRebootStatus(RECOVER_STATUS_RUNNING);
    ProcessDrawEvents();
    StartSnmpResponseTimer();
}

// The connection fields: what the field shows goes into its record field.
int ConnectionField(int panel, int control, int event, int eventData1,
                    void (*store)(const std::string&)) {
    switch (event) {
        case EVENT_VAL_CHANGED: {
            std::string text;
            GetCtrlVal(panel, control, text);
            if (text.size() > kConnectionFieldLength) {
                text.resize(kConnectionFieldLength);
            }
            store(text);
            if (Main.offlineMode != 0) {
                SetMain(PICTUREBUTTON_SAVE, CtrlAttr::Dimmed, 1);
                SetCtrlAttribute(panel, control, CtrlAttr::TextBgColor, kEditedFieldColour);
                SetWantToSave();
            }
            break;
        }
        case EVENT_KEYPRESS:
            if (eventData1 != KEY_ENTER) {
                break;
            }
            if (Main.offlineMode != 0) {
                CheckTable();
            } else {
                StartActivateConfigurationTable(1);
            }
            break;
        case EVENT_LOST_FOCUS:
            if (Main.offlineMode != 0) {
                CheckTable();
            }
            break;
        default:
            break;
    }
    return 0;
}

// A pending period change of the editor becomes one undo step first.
void RecordPendingApeChange() {
    if (Ape.modified != 0) {
        TableAddUndoRedoStep(1);
        Ape.modified = 0;
    }
}

int UndoOrRedo(int panel, int control, int event, void (*step)()) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    SetCtrlAttribute(panel, control, CtrlAttr::Dimmed, 1);
    WaitForApeDraw();
    RecordPendingApeChange();
    // The step decides the dimming of both buttons again.
    step();
    return 0;
}

// The settings that a commit takes as they stand: the control's value, or
// for a ring of texts the index of its item, goes into its record field, and
// the settings are to be saved.
enum class SettingRead { Value, ItemIndex };

int TakeSetting(int panel, int control, int event, SettingRead read, void (*store)(int)) {
    if (event == EVENT_COMMIT) {
        int value = 0;
        if (read == SettingRead::ItemIndex) {
            GetCtrlIndex(panel, control, value);
        } else {
            GetCtrlVal(panel, control, value);
        }
        store(value);
        SetWantToSave();
    }
    return 0;
}

// Analyzer (0-based) and port (1-based) of a PICTURE_PORT_nm; false for any
// other control.
bool PortOfPicture(int control, int& analyzer, int& port) {
    for (int a = 0; a < kMaxAnalyzers; ++a) {
        for (int p = 0; p < kMaxPorts; ++p) {
            int picture = 0;
            AnalyzerPortToCtrlIds(a, p, nullptr, nullptr, &picture, nullptr);
            if (picture == control) {
                analyzer = a;
                port = p + 1;
                return true;
            }
        }
    }
    return false;
}

void SizePanel(int panel) {
    Rect rect;
    if (GetPanelSizingRect(rect) < 0) {
        return;
    }
    rect.width = kPanelWidth;
    rect.height = std::clamp(
        rect.height, panel == Gui.apePanel ? kApeMinimumHeight : kPanelMinimumHeight, kPanelHeight);
    KeepLowerPartAtBottom(panel, rect.height);
    SetPanelSizingRect(rect);
}

}  // namespace

// 1. Registering, the end of the session -------------------------------------

void RegisterMainPanelCallbacks() {
    RegisterCtrlCallback("onRun", onRun);
    RegisterCtrlCallback("onPause", onPause);
    RegisterCtrlCallback("onConfigurationMode", onConfigurationMode);
    RegisterCtrlCallback("onErrorAbort", onErrorAbort);
    RegisterCtrlCallback("onQuit", onQuit);
    RegisterCtrlCallback("onIpChange", onIpChange);
    RegisterCtrlCallback("onCommunityChange", onCommunityChange);
    RegisterCtrlCallback("onRouterIpChange", onRouterIpChange);
    RegisterCtrlCallback("onRouterCommunityChange", onRouterCommunityChange);
    RegisterCtrlCallback("onAnalyzerMacChange", onAnalyzerMacChange);
    RegisterCtrlCallback("onFolder", onFolder);
    RegisterCtrlCallback("onFileMode", onFileMode);
    RegisterCtrlCallback("onFileLimit", onFileLimit);
    RegisterCtrlCallback("onLogging", onLogging);
    RegisterCtrlCallback("onExtraSwitchingTimeChange", onExtraSwitchingTimeChange);
    RegisterCtrlCallback("onRecoverMode", onRecoverMode);
    RegisterCtrlCallback("onAutoResume", onAutoResume);
    RegisterCtrlCallback("onLoad", onLoad);
    RegisterCtrlCallback("onSave", onSave);
    RegisterCtrlCallback("onRouter", onRouter);
    RegisterCtrlCallback("onRouterOutputChange", onRouterOutputChange);
    RegisterCtrlCallback("onPort", onPort);
    RegisterCtrlCallback("onRingIp", onRingIp);
    RegisterCtrlCallback("onUndoTable", onUndoTable);
    RegisterCtrlCallback("onRedoTable", onRedoTable);
    RegisterCtrlCallback("onNewTable", onNewTable);
    RegisterCtrlCallback("onTitleUpdateTimer", onTitleUpdateTimer);
    RegisterCtrlCallback("onQuitTimer", onQuitTimer);
    RegisterCtrlCallback("onResumeTimer", onResumeTimer);
    RegisterPanelCallback("onPanel", onPanel);
    MeasureHooks.pauseThread = PauseThread;
}

void EndSession() {
    // One deadline for every wait below: each takes what the ones before it
    // left, so that a thread held in one of them (a start held by a disk that
    // stopped answering is waited for by the stop and the button threads
    // both) does not keep the program for the limit again. A quit whose
    // end of the cycles ran out of its limit gave its deadline: the quit
    // and this end wait one limit together.
    const SessionEndDeadline deadline = TakeQuitDeadline().value_or(SessionEndDeadline());
    // Nobody answers a popup once the event loop has returned: the ones the
    // workers wait on, and any they ask from now on, end as their cancel or
    // No, so that every worker waited for below comes back.
    SetPopupsClosed(1);
    // The cycles end as at an abort, but the recovery state stays as it is:
    // the restart after a reboot continues them. Every retry wait, the
    // activation's too, ends within its slice.
    Measure.endingSession = 1;
    Measure.wake.Notify();
    // Each wait says whether what it waited for ended by the deadline; only
    // one that ran out may leave a thread behind. A thread that ended in
    // time, or that nothing had to wait for, leaves nothing.
    const bool activationEnded = EndDeviceActivation(deadline.LeftMs()) == 1;
    // A start that the run button asked for and that has not begun yet is
    // cancelled by the stop as well.
    if (Measure.threadCount != 0 || Measure.startRunning != 0 || Measure.teardownRunning != 0 ||
        CycleStartClaimed() != 0) {
        StopMeasurementBy(deadline);
    }
    const bool buttonThreadsEnded = WaitForButtonThreads(deadline.LeftMs()) == 1;
    const bool offlineOperationEnded = WaitForOfflineOperation(deadline.LeftMs()) == 1;
    // A row's apply outside the cycles (its retries end as the session ends).
    const bool applyEnded =
        Measure.wake.WaitUntil(deadline.LeftMs(), [] { return Table.requestedRow == 0; });
    const bool timersEnded =
        Measure.wake.WaitUntil(deadline.LeftMs(), [] { return SnmpResponseTimerThreads() == 0; });
    StopProgressIndication();
    // A thread left behind (stuck in a request or in a write to a disk that
    // stopped answering) may still come back before the process is gone:
    // for it the session is still ending, so that it keeps the recovery
    // state as it stands and gives up its requests at once. Left behind is
    // a thread waited for until the deadline that still runs; the cycles'
    // threads always count, since none may run on under a teardown.
    const bool cyclesLeft =
        Measure.threadCount != 0 || Measure.startRunning != 0 || Measure.teardownRunning != 0;
    const bool leftBehind = cyclesLeft || (!activationEnded && DeviceActivationRunning() != 0) ||
                            (!buttonThreadsEnded && ButtonThreadsRunning() != 0) ||
                            (!offlineOperationEnded && OfflineOperationRunning() != 0) ||
                            (!applyEnded && Table.requestedRow != 0) ||
                            (!timersEnded && SnmpResponseTimerThreads() != 0);
    if (!leftBehind) {
        Measure.endingSession = 0;
    }
}

// 2. Run control ----------------------------------------------------------------

int onRun(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    (void)panel;
    (void)control;
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event != EVENT_COMMIT) {
        return 0;
    }
    switch (Main.state.load()) {
        case STATE_NO_DEVICE:
            StartEnableOfflineConfiguration();
            break;
        case STATE_CONFIGURING:
            if (Main.offlineMode != 0) {
                StartBackToConfigurationErrorState();
            } else {
                ShowMessageBox(Main.windowHandle,
                               "Please correct your configuration table errors first!",
                               "Run cycles command");
            }
            break;
        case STATE_READY:
            if (Main.offlineMode != 0) {
                StartBackToConfigurationErrorState();
            } else {
                StartCycles();
            }
            break;
        case STATE_RUNNING:
            if (Administrator("Stop cycles")) {
                StartButtonThread(StopThread);
            }
            break;
        case STATE_STOPPED:
            if (Administrator("Restart cycles")) {
                ResumeCycles(PICTUREBUTTON_RUN);
            }
            break;
        default:
            break;
    }
    return 0;
}

int onPause(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    (void)panel;
    (void)control;
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event != EVENT_COMMIT) {
        return 0;
    }
    if (Main.state == STATE_RUNNING) {
        if (OperatorOrAdministrator("Pause cycles")) {
            StartButtonThread(PauseThread);
        }
    } else if (Main.state == STATE_PAUSED) {
        if (OperatorOrAdministrator("Continue cycles")) {
            ResumeCycles(PICTUREBUTTON_PAUSE);
        }
    }
    return 0;
}

int onConfigurationMode(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2) {
    (void)panel;
    (void)control;
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event != EVENT_COMMIT || !Administrator("Return to configuration table")) {
        return 0;
    }
    if (Main.state == STATE_STOPPED ||
        AskYesNo(Main.windowHandle, kEndCyclesQuestion, "Return to configuration table") == 1) {
        StartButtonThread(AbortThread);
    }
    return 0;
}

int onErrorAbort(int panel, int control, int event, void* callbackData, int eventData1,
                 int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event != EVENT_COMMIT || !Administrator("Abort retry")) {
        return 0;
    }
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        Gui.abortRequested = 1;
    }
    Measure.wake.Notify();
    SetCtrlAttribute(panel, control, CtrlAttr::Visible, 0);
    return 0;
}

int onQuit(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    (void)panel;
    (void)control;
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    // Only the commit asks: the refusal shows once per press, not once for
    // every event the button raises.
    if (event != EVENT_COMMIT || !Administrator("Quit Tarvik Orvane")) {
        return 0;
    }
    if (Gui.busyTsv.Get() != 0) {
        return 0;
    }
    StartButtonThread(QuitThread);
    return 0;
}

// 3. Connection fields --------------------------------------------------------

int onIpChange(int panel, int control, int event, void* callbackData, int eventData1,
               int eventData2) {
    (void)callbackData;
    (void)eventData2;
    return ConnectionField(panel, control, event, eventData1,
                           [](const std::string& text) { Qvx.agentAddress = text; });
}

int onCommunityChange(int panel, int control, int event, void* callbackData, int eventData1,
                      int eventData2) {
    (void)callbackData;
    (void)eventData2;
    return ConnectionField(panel, control, event, eventData1,
                           [](const std::string& text) { Qvx.community = text; });
}

int onRouterIpChange(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2) {
    (void)callbackData;
    (void)eventData2;
    return ConnectionField(panel, control, event, eventData1,
                           [](const std::string& text) { Router.address = text; });
}

int onRouterCommunityChange(int panel, int control, int event, void* callbackData, int eventData1,
                            int eventData2) {
    (void)callbackData;
    (void)eventData2;
    return ConnectionField(panel, control, event, eventData1,
                           [](const std::string& text) { Router.community = text; });
}

int onAnalyzerMacChange(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2) {
    (void)callbackData;
    (void)eventData2;
    // The MAC fields are editable only in the offline configuration; the
    // texts are read where inputs are converted.
    if (Main.offlineMode == 0) {
        return 0;
    }
    if (event == EVENT_VAL_CHANGED) {
        SetMain(PICTUREBUTTON_SAVE, CtrlAttr::Dimmed, 1);
        SetCtrlAttribute(panel, control, CtrlAttr::TextBgColor, kEditedFieldColour);
        SetWantToSave();
    } else if ((event == EVENT_KEYPRESS && eventData1 == KEY_ENTER) || event == EVENT_LOST_FOCUS) {
        CheckTable();
    }
    return 0;
}

// 4. File and run settings ----------------------------------------------------

int onFolder(int panel, int control, int event, void* callbackData, int eventData1,
             int eventData2) {
    (void)panel;
    (void)control;
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event != EVENT_COMMIT) {
        return 0;
    }
    std::string folder;
    if (DirSelectPopup(Io.measurementFolder.Get(),
                       "Please specify the location for storing the monitor files", true, true,
                       folder) != 1) {
        return 0;
    }
    // The settings file holds at most 499 characters of it: a longer folder
    // would be saved cut, and the files written elsewhere after a reload.
    if (folder.size() > kLongestMeasurementFolder) {
        ShowMessageBox(Main.windowHandle,
                       "The folder path is too long: at most 499 characters are possible.",
                       "Measurement folder");
        return 0;
    }
    SetMeasurementFolder(folder);
    SetWantToSave();
    return 0;
}

int onFileMode(int panel, int control, int event, void* callbackData, int eventData1,
               int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    return TakeSetting(panel, control, event, SettingRead::ItemIndex,
                       [](int index) { Io.fileMode = index; });
}

int onFileLimit(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    return TakeSetting(panel, control, event, SettingRead::ItemIndex,
                       [](int index) { Io.fileSizeLimit = index; });
}

int onLogging(int panel, int control, int event, void* callbackData, int eventData1,
              int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event != EVENT_COMMIT) {
        return 0;
    }
    int logging = 0;
    GetCtrlVal(panel, control, logging);
    Io.loggingEnabled = logging;
    for (const int setting : {RING_FILE_MODE, RING_FILE_LIMIT, TEXT_FOLDER, PICTUREBUTTON_FOLDER}) {
        SetMain(setting, CtrlAttr::Visible, logging == 1 ? 1 : 0);
    }
    SetWantToSave();
    return 0;
}

int onExtraSwitchingTimeChange(int panel, int control, int event, void* callbackData,
                               int eventData1, int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    return TakeSetting(panel, control, event, SettingRead::Value,
                       [](int seconds) { Measure.extraSwitchingTime = seconds; });
}

int onRecoverMode(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    return TakeSetting(panel, control, event, SettingRead::Value,
                       [](int mode) { Recover.recoverMode = mode; });
}

int onAutoResume(int panel, int control, int event, void* callbackData, int eventData1,
                 int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event != EVENT_COMMIT) {
        return 0;
    }
    if (GetQvxUserMode() >= USER_MODE_OPERATOR) {
        SetCtrlVal(panel, control, Gui.autoResumeMinutes.load());
        ShowMessageBox(Main.windowHandle, kAdministratorRequired, "Change auto resume time");
        return 0;
    }
    int minutes = 0;
    GetCtrlVal(panel, control, minutes);
    Gui.autoResumeMinutes = minutes;
    SetWantToSave();
    // The recover file carries the new time.
    MeasureSetRecoverAfterRebootStatus(RECOVER_STATUS_RUNNING);
    return 0;
}

int onLoad(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    (void)panel;
    (void)control;
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event != EVENT_COMMIT) {
        return 0;
    }
    // "Paste": a copied row does not survive the new table.
    SetCtrlMenuAttribute(Table.panel, Table.control, 2, MenuAttr::Dimmed, 1);
    if (Main.state == STATE_NO_DEVICE) {
        // It connects to the file's instrument first: not on this thread.
        StartButtonThread([] { LoadSettings(nullptr); });
    } else {
        LoadSettings(nullptr);
    }
    return 0;
}

int onSave(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    (void)panel;
    (void)control;
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event == EVENT_COMMIT) {
        SaveSettings(nullptr);
    }
    return 0;
}

// 5. Router settings, IP-to-ASI rings -----------------------------------------

int onRouter(int panel, int control, int event, void* callbackData, int eventData1,
             int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event != EVENT_COMMIT) {
        return 0;
    }
    int index = 0;
    std::string type;
    GetCtrlIndex(panel, control, index);
    GetLabelFromIndex(panel, control, index, type);
    if (type == Router.type) {
        return 0;
    }
    Router.type = type;
    const bool intern = type == ROUTER_TYPE_INTERN;
    SetMain(TEXT_ROUTER_IP, CtrlAttr::Visible, intern ? 0 : 1);
    SetMain(TEXT_ROUTER_COMMUNITY, CtrlAttr::Visible, type == ROUTER_TYPE_HALO ? 1 : 0);
    return 0;
}

int onRouterOutputChange(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    return TakeSetting(panel, control, event, SettingRead::Value,
                       [](int output) { Router.selectedOutput = output; });
}

int onPort(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    (void)panel;
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (EDITION != EDITION_TS_ROUTER || event != EVENT_LEFT_CLICK ||
        Router.type == ROUTER_TYPE_INTERN ||
        (Main.state != STATE_CONFIGURING && Main.state != STATE_READY)) {
        return 0;
    }
    int analyzer = 0;
    int port = 0;
    if (PortOfPicture(control, analyzer, port)) {
        // The instrument input into which the router output feeds.
        Router.analyzerIndex = analyzer;
        Router.portNumber = port;
    }
    ShowInputs();
    SetWantToSave();
    if (Main.offlineMode != 0) {
        CheckTable();
    }
    return 0;
}

int onRingIp(int panel, int control, int event, void* callbackData, int eventData1,
             int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event != EVENT_COMMIT) {
        return 0;
    }
    std::string text;
    GetCtrlVal(panel, control, text);
    int analyzer = -1;
    int input = -1;
    IpCtrlIdToIndices(control, &analyzer, &input);
    if (analyzer >= 0) {
        // Each of "3", "2" and "1" feeds at most one IP input of an analyzer.
        for (int k = 0; k < kMaxPorts; ++k) {
            const int ring = IpIndicesToCtrlId(analyzer, k);
            if (k == input || ring < 0) {
                continue;
            }
            int visible = 0;
            std::string other;
            GetCtrlAttribute(panel, ring, CtrlAttr::Visible, visible);
            GetCtrlVal(panel, ring, other);
            if (visible == 1 && other == text) {
                SetCtrlVal(panel, ring, std::string("X"));
            }
        }
    }
    ShowInputs();
    CheckTable();
    SetWantToSave();
    return 0;
}

// 6. Undo, redo, new table ----------------------------------------------------

int onUndoTable(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    return UndoOrRedo(panel, control, event, TableUndoStep);
}

int onRedoTable(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    return UndoOrRedo(panel, control, event, TableRedoStep);
}

int onNewTable(int panel, int control, int event, void* callbackData, int eventData1,
               int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event != EVENT_COMMIT) {
        return 0;
    }
    WaitForApeDraw();
    SetCtrlAttribute(panel, control, CtrlAttr::Dimmed, 1);
    RecordPendingApeChange();
    if (Table.rows > 0) {
        SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::Visible, 0);
        while (Table.rows > 0) {
            DeleteTableRows(Table.panel, Table.control, Table.rows, 1);
            --Table.rows;
        }
        Main.state = STATE_CONFIGURING;
        CheckTable();
        SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::Visible, 1);
        SetGuiAsMainState();
        TableAddUndoRedoStep(1);
    }
    if (Table.panel == Gui.apePanel) {
        Ape.selectedRow = 0;
        UpdateApe();
    }
    SetCtrlAttribute(panel, control, CtrlAttr::Dimmed, 0);
    return 0;
}

// 7. Timers, the panel callback -------------------------------------------------

int onTitleUpdateTimer(int panel, int control, int event, void* callbackData, int eventData1,
                       int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event == EVENT_TIMER_TICK) {
        // Off before the title is read: a thread that names the file while
        // the title is written enables the timer again for one more tick,
        // where the other order would switch its request off unseen.
        SetCtrlAttribute(panel, control, CtrlAttr::Enabled, 0);
        SetWindowTitles();
    }
    return 0;
}

int onQuitTimer(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event == EVENT_TIMER_TICK) {
        SetCtrlAttribute(panel, control, CtrlAttr::Enabled, 0);
        QuitUserInterface(0);
    }
    return 0;
}

int onResumeTimer(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event != EVENT_TIMER_TICK) {
        return 0;
    }
    bool resume = false;
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        int minutes = -1;
        GetCtrlVal(panel, RING_RESUME, minutes);
        if (minutes <= 0) {
            SetCtrlVal(panel, NUMERICSLIDE_RESUME, 0.0);
            SetCtrlAttribute(panel, control, CtrlAttr::Enabled, 0);
            return 0;
        }
        // Two ticks a minute fill the slide in m minutes. The slide holds
        // whole ticks, so the resume comes on tick 2m + 1 for every m, where
        // a sum of 50 / m would drift by its rounding.
        const int ticksToFull = 2 * minutes;
        double slide = 0.0;
        GetCtrlVal(panel, NUMERICSLIDE_RESUME, slide);
        const int ticks = static_cast<int>(slide * ticksToFull / 100.0 + 0.5) + 1;
        if (ticks > ticksToFull) {
            SetCtrlVal(panel, NUMERICSLIDE_RESUME, 0.0);
            SetCtrlAttribute(panel, control, CtrlAttr::Enabled, 0);
            resume = true;
        } else {
            SetCtrlVal(panel, NUMERICSLIDE_RESUME, 100.0 * ticks / ticksToFull);
        }
    }
    if (resume) {
        StartButtonThread(AutoResumeThread);
    }
    return 0;
}

void KeepLowerPartAtBottom(int panel, int height) {
    const int d = kPanelHeight - height;
    if (Progress.panel == panel) {
        SetCtrlAttribute(panel, Progress.textControl, CtrlAttr::Top, kStatusTextTop - d);
        SetCtrlAttribute(panel, Progress.sliderControl, CtrlAttr::Top, kProgressSlideTop - d);
    }
    if (panel == Gui.mainPanel) {
        for (const int control :
             {PICTUREBUTTON_RUN, PICTUREBUTTON_PAUSE, PICTUREBUTTON_TABLE, PICTUREBUTTON_LOAD,
              PICTUREBUTTON_SAVE, PICTUREBUTTON_SET_QVX, PICTUREBUTTON_NEW, PICTUREBUTTON_UNDO,
              PICTUREBUTTON_REDO, COMMANDBUTTON_QUIT}) {
            SetMain(control, CtrlAttr::Top, kStatusButtonsTop - d);
        }
        SetMain(SPLITTER_3, CtrlAttr::Top, kLowerSplittersTop - d);
        SetMain(SPLITTER_4, CtrlAttr::Top, kLowerSplittersTop - d);
        SetMain(BUTTON_SNMP_ERROR, CtrlAttr::Top, kErrorAbortTop - d);
        SetMain(TEXT_WAIT_THREAD_STOP, CtrlAttr::Top, kWaitTextTop - d);
        SetMain(TEXT_NO_FILE_WRITE, CtrlAttr::Top, kStatusTextTop - d);
        SetMain(RING_RESUME, CtrlAttr::Top, kResumeRingTop - d);
        SetMain(NUMERICSLIDE_RESUME, CtrlAttr::Top, kResumeSlideTop - d);
    } else if (panel == Gui.apePanel) {
        for (const int control : {ApePanel::PICTUREBUTTON_NEW, ApePanel::PICTUREBUTTON_UNDO,
                                  ApePanel::PICTUREBUTTON_REDO, ApePanel::PICTUREBUTTON_TABLE,
                                  ApePanel::COMMANDBUTTON_QUIT}) {
            SetCtrlAttribute(panel, control, CtrlAttr::Top, kStatusButtonsTop - d);
        }
    }
    if (Table.panel == panel) {
        int tableHeight = EDITION == EDITION_IP ? kIpTableHeight : kTableHeight;
        if (panel == Gui.apePanel) {
            tableHeight = kApeTableHeight;
        }
        SetCtrlAttribute(panel, Table.control, CtrlAttr::Height, tableHeight - d);
    }
}

int onPanel(int panel, int event, void* callbackData, int eventData1, int eventData2) {
    (void)callbackData;
    if (panel == Gui.apePanel && event == EVENT_GOT_FOCUS && Table.panel != Gui.apePanel) {
        HidePanel(panel);
    } else if (panel == Gui.apePanel && event == EVENT_MOUSE_POINTER_MOVE) {
        Rect graph;
        GetCtrlBoundingRect(panel, ApePanel::GRAPH, graph);
        const int y = eventData1;
        const int x = eventData2;
        const bool inside = x >= graph.left && x <= graph.left + graph.width && y >= graph.top &&
                            y <= graph.top + graph.height;
        if (inside) {
            // 0 becomes 1 and starts a capture run; 1 becomes 2 (one more
            // sample waits); 2 stays.
            int before = 0;
            Ape.captureRequests.Update([&before](int requests) {
                before = requests;
                return std::min(requests + 1, 2);
            });
            if (before == 0) {
                CaptureControl(panel, ApePanel::GRAPH);
            }
        } else if (Ape.dragMode != DRAG_NONE) {
            Ape.dragMode = DRAG_NONE;
            SetMouseCursor(POINTER_DEFAULT);
        }
    } else if (event == EVENT_PANEL_SIZING) {
        SizePanel(panel);
    }
    (void)eventData2;
    return 0;
}
