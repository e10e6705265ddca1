// The device activation's failures, retries and ends against the simulated
// instrument, in one edition: each step's failure retried until "Abort" with
// the field it marks, an empty address, a step that fails for a while, a
// note taken for success, two quick clicks on Connect, and the end of the
// session during a retry.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ActivationFixture.h"
#include "DeviceActivation.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "PanelCallbacks.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "TableControl.h"
#include "TablePanel.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"
#include "qvxMib.h"

using nlohmann::json;

namespace {

constexpr const char* kWaiting = ">>> Waiting for valid device configuration...";

// An instrument with ports of this edition (DVB-T2).
const json kInstrument = {{"analyzers", {{{"ports", {{{"capability", {"DVBT2"}}}}}}}}};

json WithoutConfigurations() {
    json scenario = kInstrument;
    scenario["monitoringConfigurations"] = json::array();
    return scenario;
}

// The text the session step shows for what opening a session with these
// arguments returns.
std::string SessionFailureText(const std::string& address, const std::string& community) {
    SnmpSession session = 0;
    const FunctionStatus status = QVX_NewSession(address, community, 5000, 0, session);
    return QVX_FunctionStatusToS256(">>> Couldn't execute (New SNMP session).\n", status);
}

bool Connected() {
    return Main.state == STATE_CONFIGURING || Main.state == STATE_READY;
}

}  // namespace

TEST_F(ActivationTest, AFailingStepIsRetriedUntilAbortAndMarksItsField) {
    const int untouched = FieldColour(TEXT_COMMUNITY);
    struct Case {
        const char* name;
        json scenario;
        const char* address;  // nullptr: the simulator's
        std::string community;
        std::string text;
        int colour;
        int addressField;
        int communityField;
    };
    const std::vector<Case> cases = {
        {"address that is no address", kInstrument, "127.0.0.256", "private",
         ">>> Instrument not found.", kFailed, kFailed, untouched},
        {"no session without a community", kInstrument, nullptr, "",
         SessionFailureText("127.0.0.1", ""), kWorking, kFailed, kWorking},
        {"no write access", kInstrument, nullptr, "public",
         ">>> SNMP write access failed: Either the instrument is not ready yet or the community "
         "string is wrong.",
         kWorking, kConfirmed, kFailed},
        {"no monitoring configuration", WithoutConfigurations(), nullptr, "private",
         ">>> No monitor configuration has been found.", kFailed, kConfirmed, kConfirmed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QvxSim sim(c.scenario.dump());
        Target(c.address != nullptr ? c.address : sim.Address(), c.community);
        SetCtrlAttribute(Gui.mainPanel, TEXT_COMMUNITY, CtrlAttr::TextBgColor, untouched);
        ASSERT_EQ(StartActivateConfigurationTable(1), 1);

        ASSERT_TRUE(WaitForError(c.text)) << StatusText();
        EXPECT_EQ(StatusColour(), c.colour);
        // Locked while it runs.
        EXPECT_EQ(Attribute(PICTUREBUTTON_SET_QVX, CtrlAttr::Dimmed), 1);
        EXPECT_EQ(Attribute(TEXT_QVX_IP, CtrlAttr::Dimmed), 1);
        EXPECT_TRUE(WaitForRetry(c.text));
        ASSERT_TRUE(AbortError(c.text));

        EXPECT_EQ(Main.state, STATE_NO_DEVICE);
        EXPECT_EQ(StatusText(), kWaiting);
        EXPECT_EQ(FieldColour(TEXT_QVX_IP), c.addressField);
        EXPECT_EQ(FieldColour(TEXT_COMMUNITY), c.communityField);
        EXPECT_EQ(Qvx.session, 0);
        EXPECT_EQ(Attribute(BUTTON_SNMP_ERROR, CtrlAttr::Visible), 0);
        EXPECT_EQ(Attribute(PICTUREBUTTON_SET_QVX, CtrlAttr::Dimmed), 0);
        EXPECT_EQ(Attribute(TEXT_QVX_IP, CtrlAttr::Dimmed), 0);
        EXPECT_EQ(Gui.settingsFileName.Get(), "");
    }
}

TEST_F(ActivationTest, AnEmptyAddressEndsAtOnceWithoutAMessage) {
    Target("", "private");
    ASSERT_EQ(StartActivateConfigurationTable(1), 1);
    // Any retry would need an Abort that this test never presses.
    ASSERT_TRUE(WaitForEnd(std::chrono::seconds(10)));
    EXPECT_EQ(Main.state, STATE_NO_DEVICE);
    EXPECT_EQ(FieldColour(TEXT_QVX_IP), kFailed);
    EXPECT_EQ(StatusText(), kWaiting);
    EXPECT_TRUE(responder_.AskedPopups().empty());
}

TEST_F(ActivationTest, AStepThatFailsForAWhileIsRepeatedUntilItSucceeds) {
    QvxSim sim(kInstrument.dump());
    // The write test fails for a few retry waits, then works again.
    sim.SetFault({{"oid", std::string(QVX_BASE_OID) + ".5.3.4.1.0"},
                  {"fault", "error-status"},
                  {"status", "genErr"},
                  {"requests", {"set"}},
                  {"for", 8}});
    Target(sim.Address(), "private");
    ASSERT_EQ(StartActivateConfigurationTable(1), 1);
    EXPECT_TRUE(WaitForError(
        ">>> SNMP write access failed: Either the instrument is not ready yet or the community "
        "string is wrong."));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(Connected());
    EXPECT_EQ(FieldColour(TEXT_COMMUNITY), kConfirmed);
    EXPECT_EQ(Table.rows, 1);
}

namespace {

// The operation in place of the real one: the real one's work, then a note.
template <FunctionStatus (*Real)(QvxInstrument*)>
FunctionStatus WithNote(QvxInstrument* record) {
    const FunctionStatus status = Real(record);
    return status.code == STATUS_SUCCESS ? FunctionStatus{STATUS_CONSTANT_NOT_KNOWN, 7} : status;
}

}  // namespace

TEST_F(ActivationTest, ANoteFromAStepCountsAsSuccessAndTheActivationGoesOn) {
    struct Case {
        const char* name;
        FunctionStatus (*DeviceActivationOperationTable::*operation)(QvxInstrument*);
        FunctionStatus (*noting)(QvxInstrument*);
    };
    const Case cases[] = {
        {"family", &DeviceActivationOperationTable::getType, WithNote<QVX_GetType>},
        {"site name", &DeviceActivationOperationTable::getSystemSiteName,
         WithNote<QVX_GetSystemSiteName>},
        {"inputs", &DeviceActivationOperationTable::getCompatibleInputs,
         WithNote<QVX_GetCompatibleInputs>},
        {"monitoring configurations", &DeviceActivationOperationTable::getMonitorConfigurations,
         WithNote<QVX_GetMonitorConfigurations>},
        {"limits", &DeviceActivationOperationTable::getLimits, WithNote<QVX_GetLimits>},
    };
    QvxSim sim(kInstrument.dump());
    Target(sim.Address(), "private");
    const DeviceActivationOperationTable real = DeviceActivationOperations;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceActivationOperations = real;
        DeviceActivationOperations.*c.operation = c.noting;
        Main.state = STATE_NO_DEVICE;
        ActivateConfigurationTable(1);
        EXPECT_TRUE(Connected());
        EXPECT_EQ(Table.rows, 1);
        EXPECT_EQ(Gui.settingsFileName.Get(), "unnamed.cfg");
        // The next case starts without a device and without rows.
        Main.state = STATE_NO_DEVICE;
        SetGuiAsMainState();
        DeleteTableRows(Table.panel, Table.control, 1, Table.rows);
        Table.rows = 0;
    }
    DeviceActivationOperations = real;
}

TEST_F(ActivationTest, TwoQuickClicksOnConnectStartOneActivation) {
    QvxSim sim(kInstrument.dump());
    Target(sim.Address(), "private");
    // The second click reaches the callback before the activation's thread
    // has locked the button: the callback is called as the event loop would
    // call it for two clicks queued one after the other.
    onSetQvx(Gui.mainPanel, PICTUREBUTTON_SET_QVX, EVENT_COMMIT, nullptr, 0, 0);
    onSetQvx(Gui.mainPanel, PICTUREBUTTON_SET_QVX, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(Connected());
    EXPECT_EQ(Table.rows, 1);
    int writeTests = 0;
    for (const QvxSimRequest& request : sim.RequestLog()) {
        writeTests += request.pdu == "set" ? 1 : 0;
    }
    EXPECT_EQ(writeTests, 1) << "one write test per activation";
}

TEST_F(ActivationTest, TheEndOfTheSessionEndsAnActivationThatRetries) {
    Target("127.0.0.256", "private");
    ASSERT_EQ(StartActivateConfigurationTable(1), 1);
    ASSERT_TRUE(WaitForError(">>> Instrument not found."));
    EXPECT_EQ(StartActivateConfigurationTable(1), 0) << "one activation at a time";
    EndDeviceActivation(EndWaitMs());
    EXPECT_EQ(DeviceActivationRunning(), 0);
    EXPECT_EQ(Main.state, STATE_NO_DEVICE);
    EXPECT_EQ(StatusText(), kWaiting);
    EXPECT_EQ(Attribute(BUTTON_SNMP_ERROR, CtrlAttr::Visible), 0);
}
