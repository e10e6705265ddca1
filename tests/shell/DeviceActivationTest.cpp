// The device activation of every edition against the simulated instrument:
// a connect to the demo instrument, the QVXS refused by the IP edition only,
// and an instrument with no input the edition can use, retried until
// "Abort".

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "ActivationFixture.h"
#include "DeviceActivation.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "RouterControl.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "UiDriver.h"
#include "UserInterface.h"
#include "gui.h"

using nlohmann::json;

namespace {

// Parsed and not kept as text, so that a test can change a single entry, such as the family,
// before the simulator gets it.
json Demo() {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json");
    return json::parse(file);
}

// Follows the control's bitmap to the name of its image, so that pictures are compared by name and
// not by bitmap number.
std::string ImageOf(int control) {
    int bitmap = 0;
    GetCtrlBitmap(Gui.mainPanel, control, bitmap);
    return GetBitmapImageName(bitmap);
}

std::string Label(int control) {
    std::string text;
    GetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::LabelText, text);
    return text;
}

// Counts over the simulator's whole log, so the result stands for one activation only if the
// simulator has served just one.
int SetRequests(QvxSim& sim) {
    int sets = 0;
    for (const QvxSimRequest& request : sim.RequestLog()) {
        sets += request.pdu == "set" ? 1 : 0;
    }
    return sets;
}

}  // namespace

// Each case gets a new simulator, but the program's records and the window carry over from one
// case to the next. The order of the cases therefore matters, and what the checks look for is
// reset at the end of the loop.
TEST_F(ActivationTest, ConnectsToTheDemoInstrumentWithAFreshTable) {
    struct Case {
        const char* name;
        bool connectButton;  // else as the settings loader: in its thread, no row
        int rows;
    };
    // The loader connects with the rows it has loaded: here the row that the
    // connect button's case left.
    for (const Case c : {Case{"connect button", true, 1}, Case{"settings loader", false, 1}}) {
        SCOPED_TRACE(c.name);
        QvxSim sim(Demo().dump());
        Target(sim.Address(), "private");
        Main.state = STATE_NO_DEVICE;
        if (c.connectButton) {
            ASSERT_EQ(Press(Gui.mainPanel, PICTUREBUTTON_SET_QVX), UI_OK);
            // The button's callback has to run before the wait, since it is what starts the
            // activation whose end is waited for.
            DispatchPending();
            ASSERT_TRUE(WaitForEnd());
        } else {
            // Runs in the test's own thread, so it has ended on return and needs no wait. With 0
            // it adds no row: the table keeps the 1 row of the first case, where another 1 would
            // be expected to start from an empty table.
            ActivateConfigurationTable(0);
        }

        // Read once, so that the check and the choice of the expected picture go by the same
        // value. Either state is a good end: ready goes with the OK picture, configuring with the
        // error picture.
        const ProgramState state = Main.state;
        ASSERT_TRUE(state == STATE_CONFIGURING || state == STATE_READY) << state;
        EXPECT_EQ(ImageOf(PICTUREBUTTON_RUN),
                  GetBitmapImageName(state == STATE_READY ? Gui.pictures.tableOkPicture
                                                          : Gui.pictures.tableErrorPicture));
        EXPECT_EQ(Table.rows, c.rows);
        // The activation has to leave an undo step that holds one entry for each row. The pointer
        // is asserted because the next line reads through it.
        ASSERT_NE(TableGetLastUndoRedoStep(), nullptr);
        EXPECT_EQ(TableGetLastUndoRedoStep()->size(), static_cast<std::size_t>(c.rows));
        EXPECT_EQ(Gui.settingsFileName.Get(), "unnamed.cfg");
        EXPECT_EQ(Gui.settingsChanged, 1);
        EXPECT_EQ(Attribute(TIMER_TITLE_UPDATE, CtrlAttr::Enabled), 1);
        EXPECT_EQ(Qvx.session, 0) << "the activation's session is closed";

        // What the instrument reported has to be in the record although the session is closed by
        // now. These values follow the demo scenario, so a change there can need one here.
        EXPECT_EQ(Qvx.siteName, "Demo site");
        EXPECT_GT(Qvx.analyzerCount, 0);
        EXPECT_EQ(Qvx.monitorConfigurations.size(), 5u);
        EXPECT_EQ(Attribute(TEXT_NO_RF, CtrlAttr::Visible), 0);
        EXPECT_EQ(Attribute(TEXT_ANALYZER_LABEL_1, CtrlAttr::Visible), 1);
        std::string device;
        GetCtrlVal(Gui.mainPanel, TEXT_DEVICE, device);
        EXPECT_EQ(device, "Demo site");
        EXPECT_EQ(Attribute(TEXT_NO_DEVICE, CtrlAttr::Visible), 0) << "\"Not connected\"";

        // The router's fields turn confirmed along with the instrument's, even though no router is
        // asked in this test.
        for (const int field :
             {TEXT_QVX_IP, TEXT_COMMUNITY, TEXT_ROUTER_IP, TEXT_ROUTER_COMMUNITY}) {
            EXPECT_EQ(FieldColour(field), kConfirmed) << "field " << field;
        }
        // Unlocked, and in the configuring look: the connection is fixed.
        EXPECT_EQ(Label(PICTUREBUTTON_SET_QVX), "Disconnect");
        EXPECT_EQ(Attribute(PICTUREBUTTON_SET_QVX, CtrlAttr::Dimmed), 0);
        EXPECT_EQ(Attribute(PICTUREBUTTON_LOAD, CtrlAttr::Dimmed), 0);
        EXPECT_EQ(Attribute(PICTUREBUTTON_RUN, CtrlAttr::Dimmed), 0);
        EXPECT_EQ(Attribute(TEXT_QVX_IP, CtrlAttr::Dimmed), 1);
        EXPECT_EQ(Attribute(BUTTON_SNMP_ERROR, CtrlAttr::Visible), 0);
        // The TS Router edition with its own ports asks no router.
        EXPECT_EQ(Router.inputCount, 0);
        EXPECT_EQ(Attribute(NUMERIC_ROUTER_OUTPUT, CtrlAttr::Visible), 0);

        // The next connect starts from no device, as a disconnect leaves it.
        Main.state = STATE_NO_DEVICE;
        // Name and change flag are cleared too; otherwise the second case would pass on the values
        // left by the first.
        Gui.settingsFileName.Set("");
        Gui.settingsChanged = 0;
    }
}

TEST_F(ActivationTest, AQvxsIsRefusedByTheIpEditionAloneAndWithoutRetry) {
    json scenario = Demo();
    scenario["family"] = "QVXS";
    QvxSim sim(scenario.dump());
    Target(sim.Address(), "private");
    // The answer has to be lined up before the call: the activation runs in this thread, so the
    // test could not answer once the message is up. The other editions expect no message and line
    // up none.
    if (EDITION == EDITION_IP) {
        responder_.Accept();
    }
    ActivateConfigurationTable(1);

    // The other editions take the instrument like any other and only note its kind in the record;
    // their part of the test ends here.
    if (EDITION != EDITION_IP) {
        EXPECT_TRUE(Main.state == STATE_CONFIGURING || Main.state == STATE_READY);
        EXPECT_EQ(Qvx.isQvxs, 1);
        EXPECT_EQ(FieldColour(TEXT_QVX_IP), kConfirmed);
        EXPECT_TRUE(responder_.AskedPopups().empty());
        return;
    }
    const auto asked = responder_.AskedPopups();
    // Exactly one message shows that the refusal is not retried. It is an assertion because the
    // lines below read the first entry.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.kind, PopupKind::Message);
    EXPECT_EQ(asked[0].request.caption, "Device detection");
    EXPECT_EQ(asked[0].request.text,
              "The Orvane's IP Edition currently only supports the Tarvik QVX series, but not "
              "the Tarvik QVXS.");
    EXPECT_EQ(Main.state, STATE_NO_DEVICE);
    EXPECT_EQ(FieldColour(TEXT_QVX_IP), kFailed);
    // The write test is a SET request, so a count of 0 shows that the activation stopped before
    // reaching it.
    EXPECT_EQ(SetRequests(sim), 0) << "nothing after the family was tried";
    EXPECT_EQ(StatusText(), ">>> Waiting for valid device configuration...");
    EXPECT_EQ(Qvx.session, 0);
}

TEST_F(ActivationTest, AnInstrumentWithoutUsableInputsIsRetriedUntilAbort) {
    json analyzer;
    if (EDITION == EDITION_IP) {
        // Every port takes IP, but the analyzer refuses the presets.
        analyzer = {{"ports", {{{"capability", {"IP"}}}}}, {"ipPresetLimit", 0}};
    } else {
        // A capability that the edition cannot use, so each edition needs one that is not its own.
        // DVBT serves those the switch does not name; DVB-T2, for example, gets ASI instead.
        const char* other = "DVBT";
        switch (EDITION) {
            case EDITION_DVB_T2:
                other = "ASI";
                break;
            case EDITION_DVB_TH:
                other = "DVBS";
                break;
            case EDITION_TS_ROUTER:
            case EDITION_BASIC:
                other = "DVBT2";
                break;
            default:
                break;
        }
        // Both ports carry the same unusable capability, so the search finds nothing on either of
        // them.
        analyzer = {{"ports", {{{"capability", {other}}}, {{"capability", {other}}}}}};
    }
    QvxSim sim(json{{"analyzers", {analyzer}}}.dump());
    Target(sim.Address(), "private");
    // Started in a thread of its own, unlike in the test above, because it goes on retrying until
    // this test presses "Abort".
    ASSERT_EQ(StartActivateConfigurationTable(1), 1);

    const std::string text =
        ">>> No compatible inputs found: Either the instrument is not ready yet or the input "
        "configuration is wrong!";
    ASSERT_TRUE(WaitForError(text));
    EXPECT_EQ(StatusColour(), kFailed);
    // Seeing the error once is not enough: the same text has to come from a further attempt before
    // the abort.
    EXPECT_TRUE(WaitForRetry(text));
    ASSERT_TRUE(AbortError(text));

    EXPECT_EQ(Main.state, STATE_NO_DEVICE);
    EXPECT_EQ(StatusText(), ">>> Waiting for valid device configuration...");
    // Address and community stay confirmed, since the instrument answered and took the write;
    // missing inputs are not charged to either field.
    EXPECT_EQ(FieldColour(TEXT_QVX_IP), kConfirmed);
    EXPECT_EQ(FieldColour(TEXT_COMMUNITY), kConfirmed);
    EXPECT_EQ(Qvx.session, 0);
    // A start with 1 adds its row only when the activation succeeds, so an aborted one leaves the
    // table empty and the settings unnamed.
    EXPECT_EQ(Table.rows, 0);
    EXPECT_EQ(Gui.settingsFileName.Get(), "");
    EXPECT_EQ(Label(PICTUREBUTTON_SET_QVX), "Connect");
    // The abort has to undo the lock as well, so that the operator can correct the address and
    // connect again.
    EXPECT_EQ(Attribute(PICTUREBUTTON_SET_QVX, CtrlAttr::Dimmed), 0);
    EXPECT_EQ(Attribute(TEXT_QVX_IP, CtrlAttr::Dimmed), 0);
    EXPECT_EQ(Attribute(TEXT_NO_RF, CtrlAttr::Visible), 1);
}
