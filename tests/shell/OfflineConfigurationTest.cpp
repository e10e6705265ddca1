// The offline configuration of every edition: the eight invented analyzers
// with their editable MAC fields, every port offering every input type of
// the edition, the two undo snapshots, the fresh "unnamed.cfg"; then an
// offline table saved, loaded offline again, and loaded once more without a
// device, which connects to the simulated instrument and finds its analyzers
// by the MACs typed offline.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ActivationFixture.h"
#include "DeviceActivation.h"
#include "Edition.h"
#include "GuiControl.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "OfflineConfiguration.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "RouterControl.h"
#include "SettingsFile.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "TempFolder.h"
#include "Tools.h"
#include "UiDriver.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

constexpr const char* kEraseQuestion =
    "This will erase the cycle table you already configured.\nDo you really want to proceed?";
constexpr const char* kZeroMac = "00:00:00:00:00:00";
constexpr int kIdleGrey = 0xE0E0E0;  // MakeColor(224, 224, 224)

class OfflineTest : public ActivationTest {
  protected:
    void TearDown() override {
        WaitForOfflineOperation(EndWaitMs());
        LoadSettingsActivationHook = [] {};
        LoadSettingsShowInputsHook = [] {};
        ActivationTest::TearDown();
        Main.offlineMode = 0;
    }

    static bool StartAndWait(int (*start)()) {
        return start() == 1 && WaitUntil([] { return OfflineOperationRunning() == 0; });
    }

    static std::string Text(int control) {
        std::string text;
        GetCtrlVal(Gui.mainPanel, control, text);
        return text;
    }
    static std::string Cell(int row, int column) {
        std::string text;
        GetTableCellVal(Table.panel, Table.control, MakePoint(column, row), text);
        return text;
    }
    static std::vector<std::string> RingItems(int row, int column) {
        int count = 0;
        GetNumTableCellRingItems(Table.panel, Table.control, MakePoint(column, row), count);
        std::vector<std::string> items;
        for (int i = 0; i < count; ++i) {
            std::string item;
            GetTableCellRingValueFromIndex(Table.panel, Table.control, MakePoint(column, row), i,
                                           item);
            items.push_back(item);
        }
        return items;
    }

    TempFolder folder_;
    static int MacField(int analyzer) {
        int field = 0;
        AnalyzerPortToCtrlIds(analyzer, 0, &field, nullptr, nullptr, nullptr);
        return field;
    }
};

// What a port of the edition offers, in the ring's order.
std::vector<std::string> EditionInputModes() {
    const std::vector<std::string> all = {"ASI",  "310M", "SPI",  "DVBT", "DVBS", "IP",
                                          "DVBC", "J83B", "J83C", "ATSC", "DVBT2"};
    switch (EDITION) {
        case EDITION_DVB_T2:
            return {"DVBT2"};
        case EDITION_DVB_S:
            return {"DVBS"};
        case EDITION_DVB_TH:
            return {"DVBT"};
        case EDITION_J83:
            return {"DVBC", "J83B", "J83C", "ATSC"};
        case EDITION_IP:
            return {"IP"};
        default:
            // TS Router (its own router) and Basic: every type.
            return all;
    }
}

std::string Demo() {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A demo analyzer whose port 1 the edition can use, and its number among
// the detected analyzers (sorted by MAC: 00:03, 00:12, 00:21, 00:35, 00:48,
// 00:5A, 00:7C, 01:00).
struct DemoPort {
    const char* mac;
    const char* detectedInput;
};
DemoPort EditionDemoPort() {
    switch (EDITION) {
        case EDITION_DVB_T2:
            return {"00:0A:1B:00:00:12", "A2 P1"};
        case EDITION_DVB_S:
            return {"00:0A:1B:00:00:7C", "A7 P1"};
        case EDITION_DVB_TH:
            return {"00:0A:1B:00:00:35", "A4 P1"};
        case EDITION_J83:
            return {"00:0A:1B:00:00:03", "A1 P1"};
        case EDITION_IP:
            return {"00:0A:1B:00:00:5A", "A6 P1"};
        default:
            return {"00:0A:1B:00:00:21", "A3 P1"};
    }
}
// Port 1 of analyzer 00:48 offers every type but SPI, 310M, J83 and ATSC.
constexpr DemoPort kSharedDemoPort = {"00:0A:1B:00:00:48", "A5 P1"};

}  // namespace

TEST_F(OfflineTest, PreparesATableForEightAnalyzersOfFourPorts) {
    ASSERT_TRUE(StartAndWait(StartEnableOfflineConfiguration));

    EXPECT_EQ(Main.offlineMode, 1);
    // The default entry on A1 P1 is ready to save, but in the IP edition
    // only once an IP transcoding port is chosen for it.
    const bool ip = EDITION == EDITION_IP;
    EXPECT_EQ(Main.state, ip ? STATE_CONFIGURING : STATE_READY) << StatusText();
    EXPECT_EQ(Text(TEXT_DEVICE), "*Offline mode*");
    std::string label;
    GetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_RUN, CtrlAttr::LabelText, label);
    EXPECT_EQ(label, "End offline configuration");
    EXPECT_EQ(Attribute(PICTUREBUTTON_SET_QVX, CtrlAttr::Visible), 0);
    for (const int field : {TEXT_QVX_IP, TEXT_COMMUNITY, TEXT_ROUTER_IP, TEXT_ROUTER_COMMUNITY}) {
        EXPECT_EQ(Attribute(field, CtrlAttr::Dimmed), 0) << field;
    }

    // The overview: A1..A8 with editable zero MACs, and their 32 ports.
    for (int a = 0; a < 8; ++a) {
        int macField = 0;
        int analyzerLabel = 0;
        AnalyzerPortToCtrlIds(a, 0, &macField, &analyzerLabel, nullptr, nullptr);
        EXPECT_EQ(Text(analyzerLabel), "A" + std::to_string(a + 1));
        EXPECT_EQ(Attribute(analyzerLabel, CtrlAttr::Visible), 1) << a;
        EXPECT_EQ(Text(macField), kZeroMac) << a;
        EXPECT_EQ(Attribute(macField, CtrlAttr::Visible), 1) << a;
        EXPECT_EQ(Attribute(macField, CtrlAttr::CtrlMode), MODE_HOT) << a;
        // Painted for input, then by a table check that came as far as
        // the MACs: the entry's analyzer confirmed, the others idle.
        EXPECT_EQ(FieldColour(macField), ip ? kWorking : a == 0 ? kConfirmed : kIdleGrey) << a;
        for (int p = 0; p < 4; ++p) {
            int picture = 0;
            AnalyzerPortToCtrlIds(a, p, nullptr, nullptr, &picture, nullptr);
            EXPECT_EQ(Attribute(picture, CtrlAttr::Visible), 1) << a << p;
            EXPECT_EQ(Attribute(picture, CtrlAttr::Dimmed), 0) << a << p;
        }
    }
    if (EDITION == EDITION_TS_ROUTER) {
        EXPECT_EQ(Router.inputCount, 128);
        EXPECT_EQ(Router.outputCount, 128);
        EXPECT_EQ(Router.selectedOutput, 1);
    }
    double maximum = 0;
    GetCtrlAttribute(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, CtrlAttr::MaxValue, maximum);
    EXPECT_EQ(maximum, 128);
    int output = 0;
    GetCtrlVal(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, output);
    EXPECT_EQ(output, 1);

    // A fresh, changed "unnamed.cfg", written into the title on the main
    // thread (here the test's).
    EXPECT_EQ(Gui.settingsFileName.Get(), "unnamed.cfg");
    EXPECT_EQ(Attribute(TIMER_TITLE_UPDATE, CtrlAttr::Enabled), 1);
    SetWindowTitles();
    std::string title;
    GetPanelAttribute(Gui.mainPanel, PanelAttr::Title, title);
    EXPECT_TRUE(title.ends_with("  [unnamed.cfg*]")) << title;

    // One default entry, its monitoring configuration typed, not chosen.
    ASSERT_EQ(Table.rows, 1);
    int type = -1;
    GetTableCellAttribute(Table.panel, Table.control, MakePoint(5, 1), CellAttr::CellType, type);
    EXPECT_EQ(type, CELL_STRING);

    // Two snapshots: the one-entry table shown, the empty one before it.
    ASSERT_NE(TableGetLastUndoRedoStep(), nullptr);
    EXPECT_EQ(TableGetLastUndoRedoStep()->size(), 1u);
    TableUndoStep();
    EXPECT_EQ(Table.rows, 0);
    EXPECT_EQ(Table.undoPosition, 2);
    TableUndoStep();
    EXPECT_EQ(Table.undoPosition, 2) << "no third snapshot";
    TableRedoStep();
    ASSERT_EQ(Table.rows, 1);

    // Every port offers every input type of the edition.
    std::vector<std::string> ports;
    for (int a = 1; a <= 8; ++a) {
        for (int p = 1; p <= 4; ++p) {
            ports.push_back("A" + std::to_string(a) + " P" + std::to_string(p));
        }
    }
    EXPECT_EQ(RingItems(1, 6), ports);
    for (const std::string& port : ports) {
        SetTableCellVal(Table.panel, Table.control, MakePoint(6, 1), port);
        SetTablePortCapabilityItems(1, 7);
        EXPECT_EQ(RingItems(1, 7), EditionInputModes()) << port;
    }
}

TEST_F(OfflineTest, AnOfflineTableFindsTheInstrumentsAnalyzersByTheTypedMacs) {
    QvxSim sim(Demo());
    const DemoPort own = EditionDemoPort();
    const std::string path = folder_ / "offline.cfg";

    ASSERT_TRUE(StartAndWait(StartEnableOfflineConfiguration));
    // The operator types the instrument's address and two analyzers' MACs;
    // the fields' own callbacks would copy the address into the record.
    ASSERT_EQ(TypeText(Gui.mainPanel, TEXT_QVX_IP, sim.Address()), UI_OK);
    Target(sim.Address(), "private");
    ASSERT_EQ(TypeText(Gui.mainPanel, MacField(0), own.mac), UI_OK);
    ASSERT_EQ(TypeText(Gui.mainPanel, MacField(1), kSharedDemoPort.mac), UI_OK);
    DispatchPending();
    // Two entries, on port 1 of A1 and A2, checked and recorded as the
    // table's commit would.
    NewTableRow(0);
    for (int row = 1; row <= 2; ++row) {
        ASSERT_EQ(EditTableCell(Table.panel, Table.control, MakePoint(5, row), "Default"), UI_OK);
        ASSERT_EQ(EditTableCell(Table.panel, Table.control, MakePoint(6, row),
                                "A" + std::to_string(row) + " P1"),
                  UI_OK);
        SetTablePortCapabilityItems(row, 7);
    }
    DispatchPending();
    CheckTable();
    TableAddUndoRedoStep(1);

    responder_.Accept(path);
    ASSERT_EQ(SaveSettings(nullptr), 1);
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        EXPECT_NE(bytes.str().find(std::string("Analyzer ") + own.mac + " Port 1\r\n"),
                  std::string::npos);
        EXPECT_NE(bytes.str().find(std::string("Analyzer ") + kSharedDemoPort.mac + " Port 1\r\n"),
                  std::string::npos);
    }

    // Ended and begun again, the offline configuration reads the file back.
    responder_.Accept();
    ASSERT_TRUE(StartAndWait(StartBackToConfigurationErrorState));
    ASSERT_EQ(Main.state, STATE_NO_DEVICE);
    ASSERT_TRUE(StartAndWait(StartEnableOfflineConfiguration));
    responder_.Accept(path);
    ASSERT_EQ(LoadSettings(nullptr), 1);
    EXPECT_EQ(Main.offlineMode, 1);
    EXPECT_EQ(Text(MacField(0)), own.mac);
    EXPECT_EQ(Text(MacField(1)), kSharedDemoPort.mac);
    EXPECT_EQ(Text(MacField(2)), kZeroMac);
    ASSERT_EQ(Table.rows, 2);
    EXPECT_EQ(Cell(1, 6), "A1 P1");
    EXPECT_EQ(Cell(2, 6), "A2 P1");

    // Without a device the load connects to the file's instrument, whose
    // analyzers take the entries by their MACs.
    responder_.Accept();
    ASSERT_TRUE(StartAndWait(StartBackToConfigurationErrorState));
    ASSERT_EQ(Main.state, STATE_NO_DEVICE);
    Target("", "");
    LoadSettingsActivationHook = [] { ActivateConfigurationTable(0); };
    LoadSettingsShowInputsHook = ShowInputs;
    responder_.Accept(path);
    ASSERT_EQ(LoadSettings(nullptr), 1);
    EXPECT_EQ(Main.offlineMode, 0);
    EXPECT_EQ(Qvx.agentAddress, sim.Address());
    EXPECT_EQ(Text(TEXT_DEVICE), "Demo site");
    ASSERT_EQ(Table.rows, 2);
    EXPECT_EQ(Cell(1, 6), own.detectedInput);
    EXPECT_EQ(Cell(2, 6), kSharedDemoPort.detectedInput);
    EXPECT_EQ(Main.state, EDITION == EDITION_IP ? STATE_CONFIGURING : STATE_READY) << StatusText();

    const std::vector<ScriptedResponder::Asked> asked = responder_.AskedPopups();
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[1].request.text, kEraseQuestion);
    EXPECT_EQ(asked[1].request.caption, "Change device");
}
