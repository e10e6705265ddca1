// The disconnect button: connected to the simulated instrument or offline,
// with entries (asked, and "No" keeps everything), with an empty table and
// nothing unsaved (not asked), and with an empty table but unsaved settings
// (offered to save first; a cancelled save keeps everything).

#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>

#include "ActivationFixture.h"
#include "DeviceActivation.h"
#include "GuiControl.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainPanelCallbacks.h"
#include "MainRecord.h"
#include "OfflineConfiguration.h"
#include "ProgressControl.h"
#include "QvxSim.h"
#include "RouterControl.h"
#include "SettingsMark.h"
#include "TableControl.h"
#include "TempFolder.h"
#include "Tools.h"
#include "UiDriver.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

constexpr const char* kEraseQuestion =
    "This will erase the cycle table you already configured.\nDo you really want to proceed?";
constexpr const char* kSaveQuestion = "Do you want to save your settings?";
constexpr const char* kCaption = "Change device";
constexpr int kGreyed = 0xE0E0E0;  // MakeColor(224, 224, 224)

std::string Demo() {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class DisconnectTest : public ActivationTest {
  protected:
    void TearDown() override {
        WaitForOfflineOperation(EndWaitMs());
        ActivationTest::TearDown();
        Main.offlineMode = 0;
    }

    // Connected to the simulated instrument, with the connect button's one
    // default entry or, as the settings loader connects, with none.
    void Connect(int addRow) {
        Target(sim_.Address(), "private");
        ASSERT_EQ(StartActivateConfigurationTable(addRow), 1);
        ASSERT_TRUE(WaitForEnd());
        ASSERT_NE(Main.state, STATE_NO_DEVICE);
        ASSERT_EQ(Table.rows, addRow);
    }

    // The operator presses "Disconnect"; returns once its thread has ended.
    static bool PressDisconnect() {
        if (Press(Gui.mainPanel, PICTUREBUTTON_SET_QVX) != UI_OK) {
            return false;
        }
        DispatchPending();
        return WaitUntil([] { return OfflineOperationRunning() == 0; });
    }

    static int Columns() {
        int columns = 0;
        GetNumTableColumns(Table.panel, Table.control, columns);
        return columns;
    }
    static int CellType(int column) {
        int type = -1;
        GetTableCellAttribute(Table.panel, Table.control, MakePoint(column, 1), CellAttr::CellType,
                              type);
        return type;
    }
    static int MacField(int analyzer) {
        int field = 0;
        AnalyzerPortToCtrlIds(analyzer, 0, &field, nullptr, nullptr, nullptr);
        return field;
    }
    static std::string Title() {
        SetWindowTitles();
        std::string title;
        GetPanelAttribute(Gui.mainPanel, PanelAttr::Title, title);
        return title;
    }

    // What every disconnect leaves: no device, nothing to save, no settings
    // file, the fields waiting for a new connection.
    static void ExpectNoDevice() {
        EXPECT_EQ(Main.state, STATE_NO_DEVICE);
        EXPECT_EQ(Main.offlineMode, 0);
        EXPECT_EQ(Table.rows, 0);
        EXPECT_EQ(Io.wantToSave, 0) << "quitting would offer to save";
        EXPECT_EQ(Gui.settingsFileName.Get(), "");
        EXPECT_EQ(Title().find('['), std::string::npos) << Title();
        EXPECT_EQ(StatusText(), ">>> Waiting for valid device configuration...");
        for (const int field :
             {TEXT_QVX_IP, TEXT_COMMUNITY, TEXT_ROUTER_IP, TEXT_ROUTER_COMMUNITY}) {
            EXPECT_EQ(FieldColour(field), kWorking) << field;
        }
        EXPECT_EQ(Router.analyzerIndex, -1);
        EXPECT_EQ(Router.portNumber, -1);
        std::string label;
        GetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_SET_QVX, CtrlAttr::LabelText, label);
        EXPECT_EQ(label, "Connect");
        // Only the add row is left, and it adds nothing without a device.
        int rows = 0;
        GetNumTableRows(Table.panel, Table.control, rows);
        EXPECT_EQ(rows, 1);
        int dimmed = 0;
        GetTableCellAttribute(Table.panel, Table.control, MakePoint(1, 1), CellAttr::Dimmed,
                              dimmed);
        EXPECT_EQ(dimmed, 1);
    }

    QvxSim sim_{Demo()};
    TempFolder folder_;
};

}  // namespace

TEST_F(DisconnectTest, WithEntriesItAsksAndNoKeepsTableStateAndFields) {
    Connect(1);
    const ProgramState state = Main.state;
    const int columns = Columns();

    // While the question waits, a second click (or the run button's offline
    // configuration) starts nothing.
    responder_.Hold();
    responder_.Decline();
    ASSERT_EQ(Press(Gui.mainPanel, PICTUREBUTTON_SET_QVX), UI_OK);
    DispatchPending();
    ASSERT_TRUE(responder_.WaitForAsked(1));
    EXPECT_EQ(StartBackToConfigurationErrorState(), 0);
    EXPECT_EQ(StartEnableOfflineConfiguration(), 0);
    responder_.Release();
    ASSERT_TRUE(WaitUntil([] { return OfflineOperationRunning() == 0; }));
    ASSERT_EQ(responder_.AskedPopups().size(), 1u);
    const PopupRequest asked = responder_.AskedPopups()[0].request;
    EXPECT_EQ(asked.kind, PopupKind::YesNo);
    EXPECT_EQ(asked.text, kEraseQuestion);
    EXPECT_EQ(asked.caption, kCaption);
    EXPECT_EQ(asked.ownerPanel, Main.windowHandle);
    EXPECT_EQ(Main.state, state);
    EXPECT_EQ(Table.rows, 1);
    EXPECT_EQ(Gui.settingsFileName.Get(), "unnamed.cfg");
    EXPECT_EQ(FieldColour(TEXT_QVX_IP), kConfirmed);

    // Yes: a connected table keeps its columns and loses its rows.
    responder_.Accept();
    ASSERT_TRUE(PressDisconnect());
    EXPECT_EQ(responder_.AskedPopups().size(), 2u);
    ExpectNoDevice();
    EXPECT_EQ(Columns(), columns);
    EXPECT_EQ(CellType(5), CELL_RING);
}

TEST_F(DisconnectTest, AnEmptyTableAsksOnlyWhenSettingsAreUnsaved) {
    struct Case {
        const char* name;
        bool unsaved;
        int answers;        // 0 none, 1 No, 2 Yes with the chooser cancelled, 3 Yes and a file
        bool disconnected;  // else everything stays as it was
        bool saved;
    };
    for (const Case c : {Case{"nothing unsaved", false, 0, true, false},
                         Case{"unsaved, not saved", true, 1, true, false},
                         Case{"unsaved, save cancelled", true, 2, false, false},
                         Case{"unsaved and saved", true, 3, true, true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_ / (std::string(c.name) + ".cfg");
        Connect(0);
        const std::size_t askedBefore = responder_.AskedPopups().size();
        Io.wantToSave = 0;
        if (c.unsaved) {
            // As the callback of any setting beside the table marks it.
            SetWantToSave();
        }
        switch (c.answers) {
            case 1:
                responder_.Decline();
                break;
            case 2:
                responder_.Accept();
                responder_.Decline();
                break;
            case 3:
                responder_.Accept();
                responder_.Accept(path);
                break;
            default:
                break;
        }
        ASSERT_TRUE(PressDisconnect());

        const std::vector<ScriptedResponder::Asked> asked = responder_.AskedPopups();
        ASSERT_EQ(asked.size() - askedBefore, c.answers == 0 ? 0u : c.answers == 1 ? 1u : 2u);
        if (c.answers != 0) {
            EXPECT_EQ(asked[askedBefore].request.text, kSaveQuestion);
            EXPECT_EQ(asked[askedBefore].request.caption, kCaption);
        }
        if (c.disconnected) {
            ExpectNoDevice();
        } else {
            EXPECT_NE(Main.state, STATE_NO_DEVICE);
            EXPECT_EQ(Io.wantToSave, 1);
            EXPECT_EQ(Gui.settingsFileName.Get(), "unnamed.cfg");
        }
        EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.saved);
        if (!c.disconnected) {
            responder_.Decline();
            ASSERT_TRUE(PressDisconnect());
            ASSERT_EQ(Main.state, STATE_NO_DEVICE);
        }
    }
}

TEST_F(DisconnectTest, FromOfflineItGreysTheMacFieldsAndRebuildsTheColumns) {
    // Without a device the run button starts the offline configuration.
    ASSERT_EQ(Main.state, STATE_NO_DEVICE);
    onRun(Gui.mainPanel, PICTUREBUTTON_RUN, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_TRUE(WaitUntil([] { return OfflineOperationRunning() == 0; }));
    ASSERT_EQ(Main.offlineMode, 1);
    ASSERT_EQ(CellType(5), CELL_STRING);

    // The connect button is hidden offline; the run button ends it the same way.
    responder_.Accept();
    onRun(Gui.mainPanel, PICTUREBUTTON_RUN, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_TRUE(WaitUntil([] { return OfflineOperationRunning() == 0; }));
    ASSERT_EQ(responder_.AskedPopups().size(), 1u);
    EXPECT_EQ(responder_.AskedPopups()[0].request.text, kEraseQuestion);
    ExpectNoDevice();
    for (int a = 0; a < 8; ++a) {
        EXPECT_EQ(FieldColour(MacField(a)), kGreyed) << a;
    }
    EXPECT_EQ(CellType(5), CELL_RING) << "the monitoring configuration is chosen again";
    std::string label;
    GetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_RUN, CtrlAttr::LabelText, label);
    EXPECT_EQ(label, "Offline configuration");
}
