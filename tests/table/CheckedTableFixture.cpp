/*
 * Runs the real main panel headless around each test and lets the test read back what the table
 * code drew. SetUp loads the panel, puts the global records into a known state and swaps the
 * outward hooks for counters before the table is initialised; TearDown silences the hooks and
 * discards the panels. Valid builds entries, Show puts them into the table, and the small readers
 * fetch texts, colours and dimming. Readers of cells and menu items follow Table.panel and
 * Table.control, so they see whichever table is in use, while field readers stay on the main
 * panel.
 */
#include "CheckedTableFixture.h"

#include "ActivePeriod.h"
#include "ApeControl.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "PanelResources.h"
#include "ProgressControl.h"
#include "QvxControl.h"
#include "RouterControl.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TablePanel.h"
#include "TableUndo.h"
#include "Tools.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "ape.h"
#include "gui.h"

// Static, so the captureless lambdas installed as hooks can raise them; they outlive a test and
// are zeroed again in SetUp.
int CheckedTable::guiStateCalls = 0;
int CheckedTable::graphCalls = 0;
int CheckedTable::apeCalls = 0;
int CheckedTable::mirrorCalls = 0;

void CheckedTable::TwoAnalyzerInstrument() {
    Qvx.agentAddress = "127.0.0.2";
    Qvx.community = "private";
    Qvx.analyzerCount = 2;
    for (int a = 0; a < 2; ++a) {
        Analyzer& analyzer = Qvx.analyzers[static_cast<std::size_t>(a)];
        analyzer.portCount = 4;
        for (AnalyzerPort& port : analyzer.ports) {
            port.usable = 1;
            port.capability.fill(1);
            port.type = 2;
        }
    }
}

void CheckedTable::SetUp() {
    RegisterOrvanePanelResources();
    panel_ = LoadPanel(0, GUI_RESOURCE, PANEL_MAIN);
    ASSERT_GT(panel_, 0);
    Gui.mainPanel = panel_;
    Gui.apePanel = 0;
    Gui.ipPresetsAvailable = 0;
    GetCtrlBitmap(panel_, PICTURE_DELETE, Gui.pictures.deletePicture);
    GetCtrlBitmap(panel_, PICTURE_ADD, Gui.pictures.addPicture);
    GetCtrlBitmap(panel_, PICTURE_WHITE, Gui.pictures.whitePicture);
    GetCtrlBitmap(panel_, PICTURE_CONFIGURE, Gui.pictures.configurePicture);
    Main.offlineMode = 0;
    Main.state = STATE_NO_DEVICE;
    Io.wantToSave = 0;
    Init_ProgressControl();
    Init_ApeControl();
    Init_RouterControl();
    // The record is global, so it is reset first: TwoAnalyzerInstrument sets only some fields and
    // would leave an earlier test's values in the others.
    Qvx = QvxInstrument{};
    TwoAnalyzerInstrument();
    // Valid names "Default" in its entries, so a configuration of that name has to exist here.
    Qvx.monitorConfigurations = {{"Default", {}}, {"Strict", {}}};
    // Gives all 32 analyzer and port pairs a transcoding port, so no entry fails for want of one
    // until a test writes "X" into a field.
    for (int a = 0; a < 8; ++a) {
        for (int p = 0; p < 4; ++p) {
            SetCtrlVal(panel_, IpIndicesToCtrlId(a, p), std::string("1"));
        }
    }
    // Zeroed before the hooks go in; whatever Init_TableControl calls through them is therefore
    // counted from zero too.
    guiStateCalls = graphCalls = apeCalls = mirrorCalls = 0;
    SetGuiAsMainStateHook = [] { ++guiStateCalls; };
    TableUpdateGraphHook = [] { ++graphCalls; };
    TableUpdateApeHook = [] { ++apeCalls; };
    TableApeCopyUndoRedoButtonStateHook = [] { ++mirrorCalls; };
    TableClearUndoRedoSteps();
    Init_TableControl();
}

void CheckedTable::TearDown() {
    TableClearUndoRedoSteps();
    // Empty functions rather than null ones, so a late call through a hook does nothing instead of
    // throwing.
    SetGuiAsMainStateHook = [] {};
    TableUpdateGraphHook = [] {};
    TableUpdateApeHook = [] {};
    TableApeCopyUndoRedoButtonStateHook = [] {};
    if (apePanel_ > 0) {
        DiscardPanel(apePanel_);
    }
    Gui.apePanel = 0;
    DiscardPanel(panel_);
}

ConfigurationList CheckedTable::Valid(int count) {
    ConfigurationList list;
    for (int row = 1; row <= count; ++row) {
        ConfigurationEntry entry;
        entry.row = row;
        entry.alias = "entry" + std::to_string(row);
        entry.activePeriod = "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59";
        StringToAps(entry.activePeriod, &entry.aps);
        entry.monitorConfiguration = "Default";
        entry.ipMonitorConfiguration = "Default";
        // Integer steps walk four ports, then the other analyzer: row 4 gives "A1 P4", row 5 gives
        // "A2 P1", and row 9 is back at "A1 P1".
        entry.input =
            "A" + std::to_string((row - 1) / 4 % 2 + 1) + " P" + std::to_string((row - 1) % 4 + 1);
        entry.inputMode = "ASI";
        entry.measurementTime = 60;
        // With -1 the entry does not repeat on error, which keeps the only-active notice out of a
        // valid list.
        entry.additionalCyclesOnError = -1;
        entry.frequency = 474.0 + row;
        entry.dvbt2Bandwidth = "8 MHz";
        entry.dvbt2FrequencyOffset = "No offset";
        entry.dvbt2Preselector = "Off";
        entry.dvbtBandwidth = "8 MHz";
        entry.dvbtFrequencyOffset = "No offset";
        entry.dvbtStream = "Low priority";
        entry.dvbtPreselector = "Off";
        entry.dvbsSymbolRate = 27.5;
        entry.dvbsStandard = "S";
        entry.dvbsLnbControl = "Off";
        entry.dvbsPolarisation = "hLow";
        entry.dvbsSatellite = "1";
        entry.dvbsSearchRange = 10;
        entry.dvbsSpectrum = "Auto";
        entry.cableSymbolRate = 6.9;  // an ASI input offers the ATSC rings
        entry.cableBandwidth = "6 MHz";
        entry.cableConstellation = "8VSB";
        entry.cableSideband = "normal";
        entry.ipAddressText = "239.1.1.1";
        entry.ipPort = 1000 + row;
        entry.sourceAddressText = "10.0.0.1";
        list.push_back(entry);
    }
    return list;
}

void CheckedTable::Show(const ConfigurationList& list) {
    SetConfigurationListToTable(list, 0);
}

void CheckedTable::OpenEditorCopy() {
    apePanel_ = LoadPanel(0, "ape.uir", PANEL_APE);
    ASSERT_GT(apePanel_, 0);
    const int copy = DuplicateCtrl(panel_, TABLE_CONFIGURATION, apePanel_, 0, 0);
    ASSERT_GT(copy, 0);
    // Redirected only once the copy exists. From here Text, SetText, CellColour, ButtonColour and
    // MenuItemDimmed address the copy, but FieldColour and ControlDimmed still ask the main panel.
    Gui.apePanel = apePanel_;
    Table.panel = apePanel_;
    Table.control = copy;
}

std::string CheckedTable::Text(int row, int column) {
    std::string text;
    // The point takes the column first, the reverse of this helper's own argument order.
    GetTableCellVal(Table.panel, Table.control, MakePoint(column, row), text);
    return text;
}

void CheckedTable::SetText(int row, int column, const std::string& text) {
    SetTableCellVal(Table.panel, Table.control, MakePoint(column, row), text);
}

int CheckedTable::CellColour(int row, int column) {
    // Stays -1 if the read writes nothing, which matches none of the colours the tests expect.
    int colour = -1;
    GetTableCellAttribute(Table.panel, Table.control, MakePoint(column, row), CellAttr::TextBgColor,
                          colour);
    return colour;
}

int CheckedTable::ButtonColour(int row) {
    int colour = -1;
    GetTableCellAttribute(Table.panel, Table.control, MakePoint(4, row), CellAttr::CmdButtonColor,
                          colour);
    return colour;
}

std::string CheckedTable::Status() {
    std::string text;
    GetCtrlVal(Progress.panel, Progress.textControl, text);
    return text;
}

int CheckedTable::StatusColour() {
    int colour = -1;
    GetCtrlAttribute(Progress.panel, Progress.textControl, CtrlAttr::TextBgColor, colour);
    return colour;
}

int CheckedTable::FieldColour(int control) {
    int colour = -1;
    GetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::TextBgColor, colour);
    return colour;
}

int CheckedTable::MenuItemDimmed(int item) {
    int dimmed = -1;
    GetCtrlMenuAttribute(Table.panel, Table.control, item, MenuAttr::Dimmed, dimmed);
    return dimmed;
}

int CheckedTable::ControlDimmed(int control) {
    int dimmed = -1;
    GetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::Dimmed, dimmed);
    return dimmed;
}
