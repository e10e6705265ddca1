#include "DeviceActivation.h"

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>

#include "Clock.h"
#include "Edition.h"
#include "ErrorHandling.h"
#include "GuiControl.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "MeasureRecord.h"
#include "Ping.h"
#include "ProgressControl.h"
#include "QvxControl.h"
#include "QvxHostSwControl.h"
#include "RouterControl.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "Threads.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

DeviceActivationOperationTable DeviceActivationOperations = {
    QVX_GetType,
    QVX_WriteAccessTest,
    QVX_GetSystemSiteName,
    QVX_GetCompatibleInputs,
    QVX_DeleteOrvaneIpPresets,
    QVX_AnalyzeAndConfigureIpPresets,
    QVX_GetMonitorConfigurations,
    QVX_GetLimits,
};

namespace {

// The connection fields' backgrounds, and the status line's during a step.
constexpr int kWorking = MakeColor(255, 255, 220);
constexpr int kFailed = MakeColor(255, 220, 220);
constexpr int kConfirmed = MakeColor(220, 255, 220);
// The status line while a failed step waits for its retry.
constexpr int kRetryYellow = MakeColor(255, 255, 220);
constexpr int kRetryRed = MakeColor(255, 220, 220);

constexpr int kRetrySliceMs = 70;
constexpr int kPingTimeoutMs = 2000;
constexpr int kSessionTimeoutMs = 5000;
// A read that found nothing keeps its text up a moment, so that the
// operator sees what was looked for before the error replaces it.
constexpr int kNothingFoundMs = 1000;

constexpr const char* kNoCompatibleInputs =
    ">>> No compatible inputs found: Either the instrument is not ready yet or the input "
    "configuration is wrong!";
constexpr const char* kWaitingForDevice = ">>> Waiting for valid device configuration...";

// The controls that must not change while the activation runs.
constexpr std::initializer_list<int> kLockedControls = {
    TEXT_QVX_IP,           TEXT_COMMUNITY, PICTUREBUTTON_LOAD, PICTUREBUTTON_RUN,
    PICTUREBUTTON_SET_QVX, RING_ROUTER,    TEXT_ROUTER_IP,     TEXT_ROUTER_COMMUNITY};

std::atomic<bool> running{false};
std::atomic<bool> endRequested{false};
// Read by the thread that ran the activation, after it: the settings loader.
thread_local bool endedOnRequest = false;
// Never destroyed: a detached activation may still release itself while the
// process ends.
WakeSignal& ended = *new WakeSignal;

bool TakeActivation() {
    bool expected = false;
    if (!running.compare_exchange_strong(expected, true)) {
        return false;
    }
    endRequested = false;
    return true;
}

void ReleaseActivation() {
    ended.Notify([] { running = false; });
}

void SetFieldColour(int control, int colour) {
    SetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::TextBgColor, colour);
}

void SetLocked(int dimmed) {
    for (const int control : kLockedControls) {
        SetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::Dimmed, dimmed);
    }
}

void ShowStatus(const char* text) {
    std::lock_guard<OwnedLock> guard(Progress.lock);
    if (Progress.errorShown == 0) {
        SetCtrlVal(Progress.panel, Progress.textControl, std::string(text));
    }
}

// What one attempt of a step came to.
struct Outcome {
    bool success = false;
    // The read succeeded but found nothing: the text stays up a moment.
    bool foundNothing = false;
    std::string failureText;
    int failureColour = kRetryYellow;
};

Outcome Judge(FunctionStatus status, const std::string& failureText) {
    Outcome outcome;
    // A note (a positive code) is a success like 0: the step's work is done.
    outcome.success = status.code >= 0;
    outcome.failureText = failureText;
    return outcome;
}

std::string WithStatus(const char* prefix, FunctionStatus status) {
    return QVX_FunctionStatusToS256(prefix, status);
}

// One step: the operation under its progress indication, repeated after
// each ErrorHandling wait while the operator lets it. Returns whether it
// succeeded in the end.
template <typename Attempt>
bool RunStep(const char* statusText, int durationMs, Attempt attempt) {
    for (;;) {
        StartProgressIndication(statusText, kWorking, durationMs);
        const Outcome outcome = attempt();
        if (outcome.foundNothing) {
            Sleep(kNothingFoundMs);
        }
        StopProgressIndication();
        if (outcome.success || endRequested) {
            EndErrorHandling();
            return outcome.success;
        }
        if (ErrorHandling(outcome.failureText, outcome.failureColour, kRetrySliceMs, 0, 0, 0, 0,
                          nullptr) == 0) {
            return false;
        }
        if (endRequested) {
            EndErrorHandling();
            return false;
        }
    }
}

// The steps, each with what a failure paints. False when the activation
// ends without a device.
bool RunSteps() {
    const DeviceActivationOperationTable& op = DeviceActivationOperations;

    // An empty address is no instrument: nothing to ping, nothing to say.
    if (Qvx.agentAddress.empty()) {
        SetFieldColour(TEXT_QVX_IP, kFailed);
        return false;
    }
    if (!RunStep(">>> Checking instruments IP address...", 2000, [] {
            Outcome outcome;
            outcome.success = PingHost(Qvx.agentAddress, kPingTimeoutMs) == PING_REPLY;
            outcome.failureText = ">>> Instrument not found.";
            outcome.failureColour = kRetryRed;
            return outcome;
        })) {
        SetFieldColour(TEXT_QVX_IP, kFailed);
        return false;
    }

    SetFieldColour(TEXT_COMMUNITY, kWorking);
    if (!RunStep(">>> Initializing SNMP session...", 10000, [] {
            const FunctionStatus status =
                QVX_NewSession(Qvx.agentAddress, Qvx.community, kSessionTimeoutMs, 0, Qvx.session);
            return Judge(status, WithStatus(">>> Couldn't execute (New SNMP session).\n", status));
        })) {
        SetFieldColour(TEXT_QVX_IP, kFailed);
        return false;
    }

    if (!RunStep(">>> Analyzing instrument...", 20000, [&op] {
            return Judge(op.getType(&Qvx),
                         ">>> Instrument analysis failed: Either the instrument is not ready yet "
                         "or the community string is wrong.");
        })) {
        SetFieldColour(TEXT_QVX_IP, kFailed);
        return false;
    }
    if (EDITION == EDITION_IP && Qvx.isQvxs != 0) {
        SetFieldColour(TEXT_QVX_IP, kFailed);
        ShowMessageBox(Main.windowHandle,
                       "The Orvane's IP Edition currently only supports the Tarvik QVX series, "
                       "but not the Tarvik QVXS.",
                       "Device detection");
        return false;
    }
    SetFieldColour(TEXT_QVX_IP, kConfirmed);

    if (!RunStep(">>> Checking SNMP communication...", 10000, [&op] {
            return Judge(op.writeAccessTest(&Qvx),
                         ">>> SNMP write access failed: Either the instrument is not ready yet or "
                         "the community string is wrong.");
        })) {
        SetFieldColour(TEXT_COMMUNITY, kFailed);
        return false;
    }
    SetFieldColour(TEXT_COMMUNITY, kConfirmed);

    if (!RunStep(">>> Receiving device name...", 10000, [&op] {
            const FunctionStatus status = op.getSystemSiteName(&Qvx);
            return Judge(status, WithStatus(">>> Couldn't execute (Get device name).\n", status));
        })) {
        return false;
    }

    if (!RunStep(">>> Searching for compatible input ports...", 20000, [&op] {
            const FunctionStatus status = op.getCompatibleInputs(&Qvx);
            if (status.code < 0) {
                return Judge(status,
                             WithStatus(">>> Couldn't execute (Get compatible inputs).\n", status));
            }
            Outcome outcome;
            outcome.success = Qvx.analyzerCount > 0;
            outcome.foundNothing = !outcome.success;
            outcome.failureText = kNoCompatibleInputs;
            outcome.failureColour = kRetryRed;
            return outcome;
        })) {
        return false;
    }

    if (EDITION == EDITION_IP && !RunStep(">>> Receiving ip preset table...", 20000, [&op] {
            FunctionStatus status = op.deleteOrvaneIpPresets(&Qvx);
            if (status.code >= 0) {
                status = op.analyzeAndConfigureIpPresets(&Qvx);
            }
            if (status.code == STATUS_SNMP_SET_BAD_VALUE) {
                Outcome outcome;
                outcome.failureText = kNoCompatibleInputs;
                outcome.failureColour = kRetryRed;
                return outcome;
            }
            return Judge(status,
                         WithStatus(">>> Couldn't execute (Analyze ip preset table).\n", status));
        })) {
        return false;
    }

    ShowInputs();

    if (!RunStep(">>> Collecting monitor configuration descriptors...", 20000, [&op] {
            const FunctionStatus status = op.getMonitorConfigurations(&Qvx);
            if (status.code < 0) {
                return Judge(status, WithStatus(">>> Couldn't execute (Get monitor "
                                                "configurations).\n",
                                                status));
            }
            Outcome outcome;
            outcome.success = !Qvx.monitorConfigurations.empty();
            outcome.foundNothing = !outcome.success;
            outcome.failureText = ">>> No monitor configuration has been found.";
            outcome.failureColour = kRetryRed;
            return outcome;
        })) {
        return false;
    }

    const bool readsLimits = EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC;
    if (readsLimits && !RunStep(">>> Updating Rf limits...", 20000, [&op] {
            const FunctionStatus status = op.getLimits(&Qvx);
            return Judge(status, WithStatus(">>> Couldn't execute (Get rf limits).\n", status));
        })) {
        return false;
    }

    const bool externalRouter = EDITION == EDITION_TS_ROUTER && Router.type != ROUTER_TYPE_INTERN;
    if (externalRouter && !RunStep(">>> Analysing TS router...", 10000, [] {
            Outcome outcome;
            outcome.success = RouterGetInputs() != 0;
            outcome.failureText =
                ">>> Couldn't execute (Get TS router inputs).\nTS router communication error.";
            return outcome;
        })) {
        SetFieldColour(TEXT_ROUTER_IP, kFailed);
        SetFieldColour(TEXT_ROUTER_COMMUNITY, kFailed);
        return false;
    }
    return true;
}

// The instrument is there: a fresh table to configure.
void EnterConfiguring(int addRow) {
    SetFieldColour(TEXT_ROUTER_IP, kConfirmed);
    SetFieldColour(TEXT_ROUTER_COMMUNITY, kConfirmed);
    if (EDITION == EDITION_TS_ROUTER && Router.type != ROUTER_TYPE_INTERN) {
        SetCtrlAttribute(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, CtrlAttr::MaxValue,
                         static_cast<double>(Router.outputCount));
        int output = 1;
        GetCtrlVal(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, output);
        Router.selectedOutput = output;
    }
    Main.state = STATE_CONFIGURING;
    // Presented at once, as every entry into a state is: a table that the
    // check finds ready at once would otherwise keep the no-device look
    // ("Not connected", no site name) while connected.
    PresentMainState();
    SetTableCellAttribute(Table.panel, Table.control, MakePoint(1, 1), CellAttr::Dimmed, 0);
    CheckTable();
    TableAddUndoRedoStep(0);
    SetFieldColour(TEXT_COMMUNITY, kConfirmed);
    if (addRow != 0) {
        NewTableRow(0);
        CheckTable();
        TableAddUndoRedoStep(1);
    }
}

void RunActivation(int addRow) {
    PresentMainState();
    SetLocked(1);
    Main.state = STATE_NO_DEVICE;
    SetFieldColour(TEXT_QVX_IP, kWorking);

    if (RunSteps()) {
        EnterConfiguring(addRow);
    }

    if (Qvx.session != 0) {
        QVX_CloseSession(Qvx.session);
        Qvx.session = 0;
    }
    if (Main.state == STATE_NO_DEVICE) {
        ShowStatus(kWaitingForDevice);
    } else {
        Gui.settingsFileName.Set("unnamed.cfg");
        Gui.settingsChanged = 1;
        // The title is written on the main thread.
        SetCtrlAttribute(Gui.mainPanel, TIMER_TITLE_UPDATE, CtrlAttr::Enabled, 1);
        SetQvxRegistryOrvaneInfo(nullptr);
    }
    SetLocked(0);
    PresentMainState();
}

}  // namespace

void ActivateConfigurationTable(int addRow) {
    endedOnRequest = false;
    if (!TakeActivation()) {
        return;
    }
    RunActivation(addRow);
    // Read while the activation still counts as running, so that no request
    // meant for it can come after.
    endedOnRequest = endRequested;
    ReleaseActivation();
}

int StartActivateConfigurationTable(int addRow) {
    // Taken here, on the caller's thread, so that a second click queued
    // before the thread has locked the button finds it taken.
    if (!TakeActivation()) {
        return 0;
    }
    if (StartDetachedThread([addRow] {
            RunActivation(addRow);
            ReleaseActivation();
        }) == 0) {
        ReleaseActivation();
        return 0;
    }
    return 1;
}

int DeviceActivationRunning() {
    return running ? 1 : 0;
}

void AbortDeviceActivation() {
    if (!running) {
        return;
    }
    endRequested = true;
    // A retry on screen gives up within its slice, as at the Abort button.
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        Gui.abortRequested = 1;
    }
    Measure.wake.Notify();
}

int DeviceActivationEndedOnRequest() {
    return endedOnRequest ? 1 : 0;
}

int EndDeviceActivation(int timeoutMs) {
    if (!running) {
        return 1;
    }
    endRequested = true;
    return ended.WaitUntil(timeoutMs, [] { return !running.load(); }) ? 1 : 0;
}
