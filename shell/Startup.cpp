#include "Startup.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "ApeControl.h"
#include "ApeEditor.h"
#include "ButtonThreads.h"
#include "Clock.h"
#include "CsvViewerControl.h"
#include "Edition.h"
#include "ErrorHandling.h"
#include "Files.h"
#include "GuiControl.h"
#include "GuiRecord.h"
#include "IoControl.h"
#include "IpPresets.h"
#include "MainPanelCallbacks.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "MeasureThreadContext.h"
#include "OutputFiles.h"
#include "PanelCallbacks.h"
#include "PanelResources.h"
#include "ProgressControl.h"
#include "QvxControl.h"
#include "QvxHostSwControl.h"
#include "QvxLogEntryTexts.h"
#include "RecoverControl.h"
#include "RouterControl.h"
#include "SessionEnd.h"
#include "SettingsFile.h"
#include "SnmpAgent.h"
#include "TableControl.h"
#include "TableEvents.h"
#include "TablePanel.h"
#include "UiView.h"
#include "UserInterface.h"
#include "ape.h"
#include "gui.h"

namespace {

// Every entry keeps its measurement and log files open while its cycles run,
// and a table holds as many entries as the operator makes: the soft limit of
// open files that a desktop session gives (1024, often) would fail the opens
// of a few hundred entries' files, and their lines would be lost. The program
// takes what the hard limit allows, up to a bound: the programs it starts
// inherit it.
constexpr rlim_t kOpenFileLimit = 65536;

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    const rlim_t wanted = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > kOpenFileLimit
                              ? kOpenFileLimit
                              : limit.rlim_max;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) {
        return;
    }
    limit.rlim_cur = wanted;
    // Where it is refused, the program runs on with the limit it was given.
    setrlimit(RLIMIT_NOFILE, &limit);
}

// A panel that does not load is tried again every 200 ms, five times.
constexpr int kLoadRetries = 5;
constexpr int kLoadRetryMs = 200;

int LoadPanelWithRetries(const char* resource, int panel) {
    int handle = LoadPanel(0, resource, panel);
    for (int retry = 0; handle < 0 && retry < kLoadRetries; ++retry) {
        Sleep(kLoadRetryMs);
        handle = LoadPanel(0, resource, panel);
    }
    return handle;
}

const char* WindowTitleFormat(Edition edition) {
    switch (edition) {
        case EDITION_TS_ROUTER:
            return "Tarvik Orvane - Version %s (TS Router Edition)";
        case EDITION_DVB_T2:
            return "Tarvik Orvane - Version %s (DVB-T2 Edition)";
        case EDITION_DVB_S:
            return "Tarvik Orvane - Version %s (DVB-S/S2 Edition)";
        case EDITION_DVB_TH:
            return "Tarvik Orvane - Version %s (DVB-T/H Edition)";
        case EDITION_J83:
            return "Tarvik Orvane - Version %s (DVB-C,J83B,J83C,ATSC Edition)";
        case EDITION_IP:
            return "Tarvik Orvane - Version %s (IP Edition)";
        case EDITION_BASIC:
        default:
            return "Tarvik Orvane - Version %s (Basic Edition)";
    }
}

// The edition's format with the version in place of its %s.
std::string WindowTitle() {
    std::string title = WindowTitleFormat(EDITION);
    title.replace(title.find("%s"), 2, ORVANE_VERSION);
    return title;
}

// The few panel attributes that differ between the editions.
void SetEditionPanelAttributes() {
    switch (EDITION) {
        case EDITION_TS_ROUTER:
            SetCtrlAttribute(Gui.mainPanel, RING_ROUTER, CtrlAttr::Visible, 1);
            break;
        case EDITION_IP:
            // Room for the row of IP-to-ASI rings above the table.
            SetCtrlAttribute(Gui.mainPanel, TABLE_CONFIGURATION, CtrlAttr::Top, 206);
            SetCtrlAttribute(Gui.mainPanel, TABLE_CONFIGURATION, CtrlAttr::Height, kIpTableHeight);
            break;
        case EDITION_BASIC:
            SetCtrlAttribute(Gui.apePanel, ApePanel::RING, CtrlAttr::Left, 580);
            break;
        default:
            break;
    }
}

// What the measurement cycles call in the shell.
void InstallMeasureHooks() {
    MeasureHooks.cutBackFilesOfEarlierCycles = CutBackFilesOfEarlierCycles;
    MeasureHooks.setUpOutputFiles = SetUpOutputFiles;
    MeasureHooks.writeMeasurementToFiles = WriteMeasurementToFiles;
    MeasureHooks.cutBackStoppedFile = CutBackStoppedFile;
    MeasureHooks.endOutputFile = EndOutputFile;
    MeasureHooks.outputFileCallHeld = OutputFileCallHeld;
    MeasureHooks.setRecoverAfterRebootStatus = SetRecoverAfterRebootStatus;
    MeasureHooks.setMeasurementResultsGreyState = SetMeasurementResultsGreyState;
    // They do nothing while the sub-agent is not started.
    MeasureHooks.snmpAgentAddAlias = SnmpAgent_AddAlias;
    MeasureHooks.snmpAgentUpdateAlias = SnmpAgent_UpdateAlias;
    MeasureHooks.snmpAgentDeleteAliases = SnmpAgent_DeleteAliases;
}

// Every module's initialiser, in this order: progress and the editor read
// the main panel, the file-I/O module needs the program folder, the GUI
// module the main panel's pictures. The modules not built yet take their
// places here as they come.
void InitialiseModules() {
    Init_ProgressControl();
    ErrorHandlingHook = ErrorHandling;
    EndErrorHandlingHook = EndErrorHandling;
    Init_ApeControl();
    InstallApeEditor();
    Init_QvxControl(&Qvx);
    Init_RouterControl();
    Init_IoControl();
    Init_GuiControl();
    SetGuiAsMainStateHook = PresentMainState;
    ShowInputsHook = ShowInputs;
    TableCopyMenuHook = onTableCopy;
    TablePasteMenuHook = onTablePaste;
    TablePastePresetMenuHook = onTablePastePreset;
    Init_MeasureControl();
    InstallMeasureHooks();
    Init_CsvViewerControl();
    Init_TableControl();
    Init_RecoverControl();
    QvxLogEntryTexts_Init();
}

// The settings file that ORVANE_SETTINGS_FILE names, loaded once at start as
// the Load button would load it, without the dialog: without an instrument
// the load connects to the file's own. Set before the loading thread starts
// and not changed while it runs.
std::string startupSettingsFile;

void StartLoadFromEnvironment() {
    const char* file = std::getenv("ORVANE_SETTINGS_FILE");
    if (file == nullptr || *file == '\0') {
        return;
    }
    startupSettingsFile = file;
    // A button thread: the end of the session and the quit wait for it.
    StartButtonThread([] { LoadSettings(startupSettingsFile.c_str()); });
}

bool Headless() {
    const char* value = std::getenv("ORVANE_HEADLESS");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

}  // namespace

int StartUpProgram(int argc, char** argv) {
    // Whatever the end of an earlier session closed is asked again.
    SetPopupsClosed(0);
    Measure.endingSession = 0;
    RegisterOrvanePanelResources();
    RegisterPanelCallbacks();
    // The callbacks of the panels are bound by name as they load: the
    // modules that own them register them before this point (or in their
    // initialisers, which binds them at their first event).

    Gui.mainPanel = LoadPanelWithRetries(GUI_RESOURCE, PANEL_MAIN);
    if (Gui.mainPanel < 0) {
        return -1;
    }
    DisplayPanel(Gui.mainPanel);
    Gui.apePanel = LoadPanelWithRetries(APE_RESOURCE, PANEL_APE);
    if (Gui.apePanel < 0) {
        return -1;
    }
    Gui.ipPresetsPanel = LoadPanelWithRetries(IP_PRESETS_RESOURCE, PANEL_IP_P);
    if (Gui.ipPresetsPanel < 0) {
        return -1;
    }

    Gui.settingsFileName.Set("");
    Gui.windowTitle = WindowTitle();
    SetEditionPanelAttributes();
    SetWindowTitles();
    if (EDITION == EDITION_TS_ROUTER) {
        // The TS Router edition's editor shows all entries: no Input filter.
        SetCtrlAttribute(Gui.apePanel, ApePanel::RING, CtrlAttr::Visible, 0);
    }

    Main.programDirectory = ProgramFolder();
    Main.state = STATE_NO_DEVICE;
    Main.offlineMode = 0;
    InitialiseModules();
    // The sub-agent publishes the results on the instrument's own computer,
    // in the editions whose standard has its tables.
    if (SnmpAgent_EditionPublishes(EDITION) && RunningOnWhichQvx() == 1) {
        SnmpAgent_Init(EDITION);
    }

    SetTablePanelTopmost();

    InstallMainCallback(onWindowsShutdown, nullptr);
    // A restart with its recover file loads that file, nothing else.
    if (StartRecoveryFromCommandLine(argc, argv) == 0) {
        StartLoadFromEnvironment();
    }
    return 0;
}

void TearDownProgram() {
    EndSession();
    // A thread left behind comes back into the panels, the event texts and
    // the sub-agent's tree when its request or write returns: nothing of
    // them is freed under it. The process ends without them, its recovery
    // state kept for the next start.
    if (ThreadsLeftBehind()) {
        return;
    }
    DiscardPanel(Gui.mainPanel);
    DiscardPanel(Gui.apePanel);
    DiscardPanel(Gui.ipPresetsPanel);
    QvxLogEntryTexts_Terminate();
    // Stops the sub-agent when start-up started it, whatever the registry
    // says by now.
    SnmpAgent_Terminate();
    InstallMainCallback(nullptr, nullptr);
}

bool ThreadsLeftBehind() {
    // The end of the session stays set only while it has left threads.
    return Measure.endingSession != 0;
}

int OrvaneMain(int& argc, char** argv, const ViewFactory& makeView) {
    // A write past the process's file-size limit would end the program
    // (SIGXFSZ) in the middle of its cycles; ignored, the write fails with
    // EFBIG, which every file of ours is ready for. Set before any thread
    // starts; the programs it starts get every signal at its default.
    std::signal(SIGXFSZ, SIG_IGN);
    RaiseOpenFileLimit();
    StartSessionEndWatch();
    std::unique_ptr<UiView> view;
    if (makeView && !Headless()) {
        view = makeView(argc, argv);
        AttachUserInterfaceView(view.get());
    }
    int result = StartUpProgram(argc, argv);
    if (result == 0) {
        RunUserInterface();
        TearDownProgram();
    }
    AttachUserInterfaceView(nullptr);
    view.reset();
    StopSessionEndWatch();
    return result;
}
