/*
 * Turns the program state into the look of the main panel: which buttons, fields, pictures and
 * port rows show, are dimmed or can be operated. PresentMainState reads Main.state and hands over
 * to one presenter, which writes control attributes from the shared Gui, Qvx, Router and Main
 * records. Init_GuiControl has to run first, because the presenters take their button pictures
 * from the Gui.pictures it fills. The input rows follow a path of their own: the no-device look
 * hides them through HideInputs, while no presenter calls ShowInputs, so showing them is a
 * separate step once Qvx holds the analyzers. ShowInputs may also change the router record, not
 * just the display.
 */
#include "GuiControl.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "PanelResources.h"
#include "ProgressControl.h"
#include "QvxControl.h"
#include "RouterControl.h"
#include "TableAppliedMark.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "Tools.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"
#include "qvxTexts.h"

namespace {

// Status field background without a device and while configuring; the green below belongs to
// running cycles.
constexpr int kLightRed = MakeColor(255, 220, 220);
constexpr int kLightGreen = MakeColor(220, 255, 220);
// The port and analyzer that the TS router feeds.
constexpr int kRouterGreen = MakeColor(0, 255, 33);
// IP edition: a usable port with no IP input transcoded to it, and one with.
constexpr int kIpUnassignedYellow = MakeColor(255, 255, 100);
constexpr int kIpAssignedGreen = MakeColor(100, 255, 100);

constexpr const char* kRunningStatus = ">>> Select table entry for details...";

// Reaches controls of the main panel only. The status field can sit on another panel, so
// SetStatusField addresses it through Progress.panel instead.
void Set(int control, CtrlAttr attribute, int value) {
    SetCtrlAttribute(Gui.mainPanel, control, attribute, value);
}

void SetAll(std::initializer_list<int> controls, CtrlAttr attribute, int value) {
    for (const int control : controls) {
        Set(control, attribute, value);
    }
}

void SetLabel(int control, const char* label) {
    SetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::LabelText, std::string(label));
}

// The status field of the panel that shows it (the main panel, or the
// active-period editor while it is open). An error on show owns it.
void SetStatusField(int colour, const char* text) {
    // ErrorHandling sets this flag with its first error and clears it when the last one is gone.
    // Writing here in between would replace the error text and its colour while the "Abort" button
    // still shows.
    if (Progress.errorShown != 0) {
        return;
    }
    SetCtrlAttribute(Progress.panel, Progress.textControl, CtrlAttr::TextBgColor, colour);
    // A null text changes the colour alone and keeps the words that stand in the field.
    if (text != nullptr) {
        SetCtrlVal(Progress.panel, Progress.textControl, std::string(text));
    }
}

// Switches the IP rings between operable (MODE_HOT) and display only (MODE_INDICATOR). It covers
// the full analyzer and port range, not just what the connected instrument has, so hidden rings
// are in the right mode when ShowInputs reveals them.
void SetIpRingsMode(int mode) {
    if (EDITION != EDITION_IP) {
        return;
    }
    for (int a = 0; a < kMaxAnalyzers; ++a) {
        for (int p = 0; p < kMaxPorts; ++p) {
            Set(IpIndicesToCtrlId(a, p), CtrlAttr::CtrlMode, mode);
        }
    }
}

constexpr std::initializer_list<int> kConnectionFields = {TEXT_QVX_IP, TEXT_COMMUNITY,
                                                          TEXT_ROUTER_IP, TEXT_ROUTER_COMMUNITY};
constexpr std::initializer_list<int> kTableButtons = {PICTUREBUTTON_NEW, PICTUREBUTTON_UNDO,
                                                      PICTUREBUTTON_REDO};
constexpr std::initializer_list<int> kFileSettings = {TEXT_FOLDER,       PICTUREBUTTON_FOLDER,
                                                      RING_FILE_MODE,    RING_FILE_LIMIT,
                                                      RING_RECOVER_MODE, CHECK_LOGGING};
constexpr std::initializer_list<int> kResumeFrame = {NUMERICSLIDE_RESUME, SPLITTER_3, SPLITTER_4};

// Opens the connection fields and the router choice for the operator, takes away what needs an
// instrument, and drops the data, undo steps and applied-entry mark that belong to the last one.
void PresentNoDevice() {
    const RowStatePictures& pictures = Gui.pictures;
    SetLabel(PICTUREBUTTON_RUN, "Offline configuration");
    UnsetQvxButtonToSetQvxButton();
    Set(PICTUREBUTTON_SAVE, CtrlAttr::Visible, 0);
    Set(PICTUREBUTTON_SAVE, CtrlAttr::Dimmed, 1);
    SetAll(kTableButtons, CtrlAttr::Visible, 0);
    SetAll(kConnectionFields, CtrlAttr::Dimmed, 0);
    Set(RING_ROUTER, CtrlAttr::Dimmed, 0);
    SetCtrlVal(Gui.mainPanel, TEXT_DEVICE, std::string());
    Set(TEXT_NO_DEVICE, CtrlAttr::Visible, 1);
    SetStatusField(kLightRed, nullptr);
    // The configuring and ready looks do not touch these menu items, so nothing in the presenters
    // undims them again.
    SetCtrlMenuAttribute(Table.panel, Table.control, 1, MenuAttr::Dimmed, 1);
    SetCtrlMenuAttribute(Table.panel, Table.control, 2, MenuAttr::Dimmed, 1);
    if (EDITION == EDITION_IP) {
        SetCtrlMenuAttribute(Table.panel, Table.control, 3, MenuAttr::Dimmed, 1);
    }
    SetIpRingsMode(MODE_INDICATOR);
    // The add-row cell of the empty table: no rows without a device.
    SetTableCellAttribute(Gui.mainPanel, TABLE_CONFIGURATION, MakePoint(1, 1), CellAttr::Dimmed, 1);
    HideInputs();
    // Without a device nothing of the last instrument's data may be used.
    Qvx.monitorConfigurations.clear();
    TableClearUndoRedoSteps();
    TableForgetAppliedEntry();
    SetCtrlBitmap(Gui.mainPanel, PICTUREBUTTON_RUN, pictures.offlineSetPicture);
}

// The configuring and the ready looks share most of their controls.
void PresentConfiguringOrReady(bool ready) {
    const RowStatePictures& pictures = Gui.pictures;
    const bool offline = Main.offlineMode != 0;
    SetLabel(PICTUREBUTTON_RUN, offline ? "End offline configuration" : "Run cycles");
    SetQvxButtonToUnsetQvxButton();
    Set(PICTUREBUTTON_SAVE, CtrlAttr::Visible, 1);
    // Saving is offered from the ready state on; while configuring, the button is visible but
    // dimmed.
    Set(PICTUREBUTTON_SAVE, CtrlAttr::Dimmed, ready ? 0 : 1);
    SetAll(kTableButtons, CtrlAttr::Visible, 1);
    // Offline there is no connection that an edit could contradict, so the fields stay open; with
    // a connected instrument they are locked until it is disconnected.
    SetAll(kConnectionFields, CtrlAttr::Dimmed, offline ? 0 : 1);
    Set(RING_ROUTER, CtrlAttr::Dimmed, 1);
    SetIpRingsMode(MODE_HOT);
    // The ready look also follows a run, so this branch takes back what PresentRunning did to the
    // pause, table and load buttons, the file settings and the resume controls. The save, connect
    // and table buttons that a run hides are brought back by the shared part above.
    if (ready) {
        Set(PICTUREBUTTON_RUN, CtrlAttr::Dimmed, 0);
        Set(PICTUREBUTTON_PAUSE, CtrlAttr::Visible, 0);
        SetCtrlBitmap(Gui.mainPanel, PICTUREBUTTON_PAUSE, pictures.pausePicture);
        Set(PICTUREBUTTON_TABLE, CtrlAttr::Visible, 0);
        Set(PICTUREBUTTON_LOAD, CtrlAttr::Visible, 1);
        SetAll({NUMERIC_ROUTER_OUTPUT, NUMERIC_EXTRA_S_TIME}, CtrlAttr::Dimmed, 0);
        SetAll(kFileSettings, CtrlAttr::Dimmed, 0);
        Set(TEXT_NO_FILE_WRITE, CtrlAttr::Visible, 0);
        Set(RING_RESUME, CtrlAttr::Visible, 0);
        SetAll(kResumeFrame, CtrlAttr::Visible, 0);
    } else {
        // The site name and the hidden no-device text are set in the configuring look alone; the
        // ready look keeps what that one left.
        SetCtrlVal(Gui.mainPanel, TEXT_DEVICE, Qvx.siteName);
        Set(TEXT_NO_DEVICE, CtrlAttr::Visible, 0);
        SetStatusField(kLightRed, nullptr);
    }
    // Offline mode decides the picture first, whatever the table check found. With an instrument,
    // the picture tells whether the table is ready or still has errors.
    int image = pictures.offlineUnsetPicture;
    if (!offline) {
        image = ready ? pictures.tableOkPicture : pictures.tableErrorPicture;
    }
    SetCtrlBitmap(Gui.mainPanel, PICTUREBUTTON_RUN, image);
}

// Hides or dims what could change the connection, the table or the file settings during the
// cycles, and offers stop, pause and resume instead. The pause button's picture is not set here:
// it is the one the ready look gave it.
void PresentRunning() {
    SetLabel(PICTUREBUTTON_RUN, "Stop cycles");
    Set(PICTUREBUTTON_PAUSE, CtrlAttr::Visible, 1);
    Set(PICTUREBUTTON_PAUSE, CtrlAttr::Dimmed, 0);
    SetLabel(PICTUREBUTTON_PAUSE, "Pause cycles");
    Set(PICTUREBUTTON_TABLE, CtrlAttr::Visible, 1);
    Set(PICTUREBUTTON_TABLE, CtrlAttr::Dimmed, 0);
    SetAll({PICTUREBUTTON_SET_QVX, PICTUREBUTTON_LOAD, PICTUREBUTTON_SAVE}, CtrlAttr::Visible, 0);
    SetAll(kTableButtons, CtrlAttr::Visible, 0);
    SetAll({NUMERIC_ROUTER_OUTPUT, NUMERIC_EXTRA_S_TIME}, CtrlAttr::Dimmed, 1);
    SetAll(kFileSettings, CtrlAttr::Dimmed, 1);
    Set(RING_RESUME, CtrlAttr::Visible, 1);
    Set(RING_RESUME, CtrlAttr::Dimmed, 0);
    SetAll(kResumeFrame, CtrlAttr::Visible, 1);
    SetStatusField(kLightGreen, kRunningStatus);
    SetIpRingsMode(MODE_INDICATOR);
    SetCtrlBitmap(Gui.mainPanel, PICTUREBUTTON_RUN, Gui.pictures.stopPicture);
}

// False in all editions but TS Router, whatever Router.type holds, so callers need no edition
// check of their own.
bool ExternalRouter() {
    return EDITION == EDITION_TS_ROUTER && Router.type != ROUTER_TYPE_INTERN;
}

// Whether the router record names a port of Qvx that the edition can use.
bool RouterPortUsable() {
    // The analyzer index counts from 0 and the port number from 1: index 0 with port 1 means
    // analyzers[0].ports[0]. The range checks come before the access, so the "none" value of -1 in
    // both fields ends here as not usable.
    const int a = Router.analyzerIndex;
    const int p = Router.portNumber;
    if (a < 0 || p < 1 || a >= Qvx.analyzerCount || a >= kMaxAnalyzers || p > kMaxPorts) {
        return false;
    }
    return Qvx.analyzers[static_cast<std::size_t>(a)]
               .ports[static_cast<std::size_t>(p - 1)]
               .usable != 0;
}

int Bitmap(int control) {
    int bitmap = 0;
    GetCtrlBitmap(Gui.mainPanel, control, bitmap);
    return bitmap;
}

}  // namespace

void Init_GuiControl() {
    Gui.busyTsv.Set(0);

    // The order of the slots is the order of RowStatePictures; the slots a
    // measurement thread fills for itself (8-11, 13-15) stay 0 here.
    const int panel = Gui.mainPanel;
    RowStatePictures pictures;
    GetCtrlBitmap(panel, PICTURE_DELETE, pictures.deletePicture);
    GetCtrlBitmap(panel, PICTURE_ADD, pictures.addPicture);
    GetCtrlBitmap(panel, PICTURE_TABLE_ERROR, pictures.tableErrorPicture);
    GetCtrlBitmap(panel, PICTURE_TABLE_OK, pictures.tableOkPicture);
    GetCtrlBitmap(panel, PICTURE_STOP, pictures.stopPicture);
    GetCtrlBitmap(panel, PICTURE_PAUSE, pictures.pausePicture);
    GetCtrlBitmap(panel, PICTURE_CONTINUE, pictures.continuePicture);
    GetCtrlBitmap(panel, PICTURE_WHITE, pictures.whitePicture);
    GetCtrlBitmap(panel, PICTURE_CONFIGURE, pictures.configurePicture);
    GetCtrlBitmap(panel, PICTURE_CONFIGURE_G, pictures.configureGreenPicture);
    GetCtrlBitmap(panel, PICTURE_CONFIGURE_R, pictures.configureRedPicture);
    GetCtrlBitmap(panel, PICTURE_WARNING, pictures.warningPicture);
    GetCtrlBitmap(panel, PICTURE_SET_QVX, pictures.setQvxPicture);
    GetCtrlBitmap(panel, PICTURE_UNSET_QVX, pictures.unsetQvxPicture);
    GetCtrlBitmap(panel, PICTURE_OFFLINE_SET, pictures.offlineSetPicture);
    GetCtrlBitmap(panel, PICTURE_OFFLINE_UNSET, pictures.offlineUnsetPicture);
    // Assigned as a whole after all pictures are fetched, so slots not fetched above go back to
    // their defaults on each call.
    Gui.pictures = pictures;

    Gui.ipPresetsAvailable = 0;
    SetCtrlAttribute(panel, PICTUREBUTTON_SET_QVX, CtrlAttr::LabelText, "Connect");
    SetCtrlAttribute(panel, TEXT_QVX_IP, CtrlAttr::ToolTipText,
                     "Use '127.0.0.1' to connect to local instrument");
    SetCtrlAttribute(panel, TEXT_COMMUNITY, CtrlAttr::ToolTipText,
                     "'" + DefaultInstrumentCommunity() + "' is default for write access");

    // The queue lives as long as the record; a start begins with it empty.
    int id = 0;
    // A thread id left over would block the measurement threads: WaitForTurn goes on only when the
    // thread's own id is at the head, and an ended thread never removes its entry.
    while (Gui.errorQueue.Read(id)) {
    }
}

// The state is read once, so one look is chosen even if another thread changes it meanwhile. The
// presenters set fixed values rather than toggling, so presenting the same state again does no
// harm.
void PresentMainState() {
    switch (Main.state.load()) {
        case STATE_NO_DEVICE:
            PresentNoDevice();
            break;
        case STATE_CONFIGURING:
            PresentConfiguringOrReady(false);
            break;
        case STATE_READY:
            PresentConfiguringOrReady(true);
            break;
        case STATE_RUNNING:
            PresentRunning();
            break;
        default:
            // Paused and stopped are presented by the threads that enter them.
            break;
    }
}

// Draws a row of port pictures for each analyzer in Qvx and marks the port the router feeds. It
// shows controls but does not hide rows left from an earlier instrument with more inputs;
// HideInputs does that.
void ShowInputs() {
    // A router port that is still usable is kept. Otherwise -1 stands for "none": it matches no
    // analyzer or port below, so nothing is marked green unless an external router gets a new port
    // in the loop.
    if (EDITION == EDITION_TS_ROUTER && !RouterPortUsable()) {
        Router.analyzerIndex = -1;
        Router.portNumber = -1;
    }
    const int panel = Gui.mainPanel;
    Set(TEXT_NO_RF, CtrlAttr::Visible, 0);
    const bool offline = Main.offlineMode != 0;
    const int middleImage = Bitmap(PICTURE_PORT_M);
    const int lastImage = Bitmap(PICTURE_PORT_14);
    // The counts come from the instrument's data, while the panel has a fixed number of controls;
    // the smaller number keeps the loops within both.
    const int count = std::min(Qvx.analyzerCount, kMaxAnalyzers);
    for (int a = 0; a < count; ++a) {
        const Analyzer& analyzer = Qvx.analyzers[static_cast<std::size_t>(a)];
        const int portCount = std::min(analyzer.portCount, kMaxPorts);
        int macField = 0;
        int label = 0;
        for (int p = 0; p < portCount; ++p) {
            const int usable = analyzer.ports[static_cast<std::size_t>(p)].usable != 0 ? 1 : 0;
            // The pick comes before the frame colour is set, so the chosen port turns green in
            // this same pass. If the first analyzer's second port is the first usable one, the
            // record becomes index 0 and port 2, and the test for -1 then fails for the ports that
            // follow.
            if (ExternalRouter() && Router.analyzerIndex == -1 && usable == 1) {
                // The first usable port in analyzer and port order.
                Router.analyzerIndex = a;
                Router.portNumber = p + 1;
            }
            int picture = 0;
            int ring = 0;
            AnalyzerPortToCtrlIds(a, p, &macField, &label, &picture, &ring);
            // With four ports, p = 1 and 2 get the middle picture and p = 3 the last one; with two
            // ports, p = 1 is already the last. Port 0 keeps the picture it has.
            if (p > 0) {
                // A row of ports reads first, middle ..., last.
                SetCtrlBitmap(panel, picture, p < portCount - 1 ? middleImage : lastImage);
            }
            // An unusable port still shows, dimmed and without a frame, so the row keeps the
            // instrument's real number of ports.
            Set(picture, CtrlAttr::Dimmed, usable == 0 ? 1 : 0);
            Set(picture, CtrlAttr::FrameVisible, usable);
            if (EDITION == EDITION_IP) {
                if (usable == 1) {
                    // The ring's text "X" means that no IP input is assigned to the port; any
                    // other text counts as an assignment.
                    std::string assigned;
                    GetCtrlVal(panel, ring, assigned);
                    Set(picture, CtrlAttr::FrameColor,
                        assigned == "X" ? kIpUnassignedYellow : kIpAssignedGreen);
                }
            } else {
                const bool routerPort = a == Router.analyzerIndex && p + 1 == Router.portNumber;
                Set(picture, CtrlAttr::FrameColor, routerPort ? kRouterGreen : COLOR_TRANSPARENT);
            }
            Set(picture, CtrlAttr::Visible, 1);
            if (EDITION == EDITION_IP && usable == 1) {
                Set(ring, CtrlAttr::Visible, 1);
            }
        }
        // Asked for again outside the port loop, so that an analyzer with no ports still gets
        // valid ids for its label and address field.
        AnalyzerPortToCtrlIds(a, 0, &macField, &label, nullptr, nullptr);
        std::string macText;
        QVX_MACToS256(analyzer.mac, macText);
        Set(label, CtrlAttr::Visible, 1);
        Set(macField, CtrlAttr::Visible, 1);
        // Offline the operator types the analyzers' addresses.
        if (!offline) {
            SetCtrlVal(panel, macField, macText);
        }
        Set(macField, CtrlAttr::CtrlMode, offline ? MODE_HOT : MODE_INDICATOR);
        // Set after the port loop, which may just have chosen this analyzer for the router;
        // earlier, the label would miss the new choice.
        Set(label, CtrlAttr::TextBgColor,
            a == Router.analyzerIndex ? kRouterGreen : COLOR_TRANSPARENT);
    }
    if (EDITION == EDITION_IP) {
        SetAll({TEXT_ASI, TEXT_IP}, CtrlAttr::Visible, 1);
    }
    if (ExternalRouter()) {
        Set(NUMERIC_ROUTER_OUTPUT, CtrlAttr::Visible, 1);
    }
}

void HideInputs() {
    // Runs over the maximum counts rather than those in Qvx, because the record may no longer
    // match the rows on display.
    for (int a = 0; a < kMaxAnalyzers; ++a) {
        int macField = 0;
        int label = 0;
        for (int p = 0; p < kMaxPorts; ++p) {
            int picture = 0;
            int ring = 0;
            AnalyzerPortToCtrlIds(a, p, &macField, &label, &picture, &ring);
            Set(picture, CtrlAttr::Visible, 0);
            Set(ring, CtrlAttr::Visible, 0);
        }
        // Both ids come from the inner loop's last call; they belong to the analyzer, not to a
        // single port.
        Set(macField, CtrlAttr::Visible, 0);
        Set(label, CtrlAttr::Visible, 0);
    }
    if (EDITION == EDITION_IP) {
        SetAll({TEXT_ASI, TEXT_IP}, CtrlAttr::Visible, 0);
    }
    Set(TEXT_NO_RF, CtrlAttr::Visible, 1);
    Set(NUMERIC_ROUTER_OUTPUT, CtrlAttr::Visible, 0);
}

void UnsetQvxButtonToSetQvxButton() {
    SetLabel(PICTUREBUTTON_SET_QVX, "Connect");
    SetCtrlBitmap(Gui.mainPanel, PICTUREBUTTON_SET_QVX, Gui.pictures.setQvxPicture);
    Set(PICTUREBUTTON_SET_QVX, CtrlAttr::Visible, 1);
}

// The label names what a press will do, not the present state. Offline the button is hidden, since
// the run button then reads "End offline configuration" and is the way out.
void SetQvxButtonToUnsetQvxButton() {
    SetLabel(PICTUREBUTTON_SET_QVX, "Disconnect");
    SetCtrlBitmap(Gui.mainPanel, PICTUREBUTTON_SET_QVX, Gui.pictures.unsetQvxPicture);
    Set(PICTUREBUTTON_SET_QVX, CtrlAttr::Visible, Main.offlineMode != 0 ? 0 : 1);
}

void SetWindowTitles() {
    std::string title = Gui.windowTitle;
    const std::string fileName = Gui.settingsFileName.Get();
    if (!fileName.empty()) {
        // With the window title "Monitor" and the file "a.cfg", the result is "Monitor  [a.cfg]",
        // or "Monitor  [a.cfg*]" while settingsChanged is set. Without a file name the title
        // stands alone.
        title += "  [" + fileName + (Gui.settingsChanged != 0 ? "*]" : "]");
    }
    SetPanelAttribute(Gui.mainPanel, PanelAttr::Title, title);
    SetPanelAttribute(Gui.apePanel, PanelAttr::Title, title);
    SetSystemAttribute(SystemAttr::TaskbarButtonText, title);
}

// Dims the result columns when grey is non-zero and undims them when it is 0, over all table rows
// at once.
void SetMeasurementResultsGreyState(int grey) {
    // The result columns of the edition's measurement layout: in the TS
    // Router and Basic editions the two error-log counts.
    int first = 0;
    int count = 0;
    switch (EDITION) {
        case EDITION_TS_ROUTER:
            first = 9;
            count = 2;
            break;
        case EDITION_DVB_T2:
            first = 3;
            count = 21;
            break;
        case EDITION_DVB_S:
            first = 3;
            count = 13;
            break;
        case EDITION_DVB_TH:
            first = 3;
            count = 20;
            break;
        case EDITION_J83:
            first = 3;
            count = 9;
            break;
        case EDITION_IP:
            first = 3;
            count = 10;
            break;
        case EDITION_BASIC:
        default:
            first = 7;
            count = 2;
            break;
    }
    const int rows = Table.rows;
    // An empty table has no result cells, and a range of zero rows is not passed on.
    if (rows <= 0) {
        return;
    }
    // The range starts at row 1 and the edition's first column. In the TS Router edition with five
    // rows it covers rows 1 to 5 of columns 9 and 10.
    SetTableCellRangeAttribute(Gui.mainPanel, TABLE_CONFIGURATION, MakeRect(1, first, rows, count),
                               CellAttr::Dimmed, grey != 0 ? 1 : 0);
}
