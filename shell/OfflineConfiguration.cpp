#include "OfflineConfiguration.h"

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>

#include "Clock.h"
#include "DeviceActivation.h"
#include "GuiControl.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "ProgressControl.h"
#include "QvxControl.h"
#include "QvxHostSwControl.h"
#include "RouterControl.h"
#include "SettingsFile.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TablePanel.h"
#include "TableUndo.h"
#include "Threads.h"
#include "Tools.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

// The connection and MAC fields while they wait for the operator's input,
// and the MAC fields once nothing can be typed into them.
constexpr int kEditable = MakeColor(255, 255, 220);
constexpr int kGreyed = MakeColor(224, 224, 224);

constexpr int kOfflineAnalyzers = 8;
constexpr int kOfflinePorts = 4;
constexpr int kOfflineRouterPorts = 128;

constexpr const char* kOfflineSiteName = "*Offline mode*";
constexpr const char* kUnnamed = "unnamed.cfg";
constexpr const char* kCaption = "Change device";
constexpr const char* kEraseQuestion =
    "This will erase the cycle table you already configured.\nDo you really want to proceed?";
constexpr const char* kSaveQuestion = "Do you want to save your settings?";
constexpr const char* kWaitingForDevice = ">>> Waiting for valid device configuration...";

constexpr std::initializer_list<int> kConnectionFields = {TEXT_QVX_IP, TEXT_COMMUNITY,
                                                          TEXT_ROUTER_IP, TEXT_ROUTER_COMMUNITY};

std::atomic<bool> running{false};
// Never destroyed: a detached operation may still release itself while the
// process ends.
WakeSignal& ended = *new WakeSignal;

void ReleaseOperation() {
    ended.Notify([] { running = false; });
}

bool TakeOperation() {
    bool expected = false;
    if (!running.compare_exchange_strong(expected, true)) {
        return false;
    }
    // The activation writes the same records: never both at once.
    if (DeviceActivationRunning() != 0) {
        ReleaseOperation();
        return false;
    }
    return true;
}

int StartOperation(void (*operation)()) {
    // Taken on the caller's thread, so that a second click queued before
    // the thread has run finds it taken.
    if (!TakeOperation()) {
        return 0;
    }
    if (StartDetachedThread([operation] {
            operation();
            ReleaseOperation();
        }) == 0) {
        ReleaseOperation();
        return 0;
    }
    return 1;
}

void SetFieldColour(int control, int colour) {
    SetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::TextBgColor, colour);
}

void PaintConnectionFields() {
    for (const int control : kConnectionFields) {
        SetFieldColour(control, kEditable);
    }
}

void PaintMacFields(int colour) {
    for (int a = 0; a < kOfflineAnalyzers; ++a) {
        int macField = 0;
        AnalyzerPortToCtrlIds(a, 0, &macField, nullptr, nullptr, nullptr);
        SetFieldColour(macField, colour);
    }
}

// The empty table of the configuration layout, rebuilt because the layout
// depends on offline mode (the monitoring configuration is typed offline,
// chosen from the instrument's list otherwise).
void RebuildEmptyConfigurationLayout() {
    int columns = 0;
    GetNumTableColumns(Table.panel, Table.control, columns);
    if (columns > 1) {
        DeleteTableColumns(Table.panel, Table.control, 2, -1);
    }
    SetupConfigurationColumns();
    DeleteTableRows(Table.panel, Table.control, 1, 1);
    NewTableRow(2);
}

void FillOfflineInstrument() {
    Qvx.siteName = kOfflineSiteName;
    Qvx.analyzerCount = kOfflineAnalyzers;
    for (Analyzer& analyzer : Qvx.analyzers) {
        analyzer.portCount = kOfflinePorts;
        analyzer.mac = {};
        for (AnalyzerPort& port : analyzer.ports) {
            // With offline mode set every slot the edition allows becomes 1.
            AdjustPortCapability(port.capability);
            port.usable = 1;
        }
    }
    Router.inputCount = kOfflineRouterPorts;
    Router.outputCount = kOfflineRouterPorts;
    Router.selectedOutput = 1;
}

void ShowStatus(const char* text) {
    std::lock_guard<OwnedLock> guard(Progress.lock);
    if (Progress.errorShown == 0) {
        SetCtrlVal(Progress.panel, Progress.textControl, std::string(text));
    }
}

// Whether the operator lets the disconnect go on. Entries are erased only
// when the operator agrees. An empty table erases nothing, but the settings
// beside it (folder, file choices, connections) would be dropped unsaved as
// well: then the operator may save them first, and a save cancelled or
// failed keeps everything as it is.
bool DisconnectAgreed() {
    if (Table.rows != 0) {
        return AskYesNo(Main.windowHandle, kEraseQuestion, kCaption) == 1;
    }
    if (Io.wantToSave != 0 && AskYesNo(Main.windowHandle, kSaveQuestion, kCaption) == 1) {
        return SaveSettings(nullptr) == 1;
    }
    return true;
}

}  // namespace

void EnableOfflineConfigurationThread() {
    Main.offlineMode = 1;
    Gui.ipPresetsAvailable = 0;
    RebuildEmptyConfigurationLayout();
    FillOfflineInstrument();

    SetCtrlAttribute(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, CtrlAttr::MaxValue,
                     static_cast<double>(kOfflineRouterPorts));
    SetCtrlVal(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, 1);
    ShowInputs();
    PaintConnectionFields();
    PaintMacFields(kEditable);

    Main.state = STATE_CONFIGURING;
    SetTableCellAttribute(Table.panel, Table.control, MakePoint(1, 1), CellAttr::Dimmed, 0);
    // Two snapshots: the empty table, then the table with its first entry.
    CheckTable();
    TableAddUndoRedoStep(0);
    NewTableRow(0);
    CheckTable();
    TableAddUndoRedoStep(1);

    Gui.settingsFileName.Set(kUnnamed);
    Gui.settingsChanged = 1;
    // The title is written on the main thread.
    SetCtrlAttribute(Gui.mainPanel, TIMER_TITLE_UPDATE, CtrlAttr::Enabled, 1);
    SetQvxRegistryOrvaneInfo(nullptr);
    SetGuiAsMainState();
}

void BackToConfigurationErrorState() {
    if (!DisconnectAgreed()) {
        return;
    }
    Main.state = STATE_NO_DEVICE;
    // Nothing is left to save: quitting will not offer it.
    Io.wantToSave = 0;
    Gui.settingsFileName.Set("");
    SetCtrlAttribute(Gui.mainPanel, TIMER_TITLE_UPDATE, CtrlAttr::Enabled, 1);
    PaintConnectionFields();
    Router.analyzerIndex = -1;
    Router.portNumber = -1;
    ShowStatus(kWaitingForDevice);

    const int rows = Table.rows;
    if (rows > 0) {
        DeleteTableRows(Table.panel, Table.control, 1, rows);
    }
    Table.rows = 0;
    if (Main.offlineMode != 0) {
        Main.offlineMode = 0;
        RebuildEmptyConfigurationLayout();
        PaintMacFields(kGreyed);
    }
    SetGuiAsMainState();
}

int StartEnableOfflineConfiguration() {
    return StartOperation(EnableOfflineConfigurationThread);
}

int StartBackToConfigurationErrorState() {
    return StartOperation(BackToConfigurationErrorState);
}

int OfflineOperationRunning() {
    return running ? 1 : 0;
}

int WaitForOfflineOperation(int timeoutMs) {
    return ended.WaitUntil(timeoutMs, [] { return !running.load(); }) ? 1 : 0;
}
