// The instrument's address and community in Qvx while a connect runs: the
// user-interface thread's field callbacks store what the fields show while
// the activation's thread pings the address and opens its session with
// both. Under ThreadSanitizer neither side may meet the other's access
// unordered, and the connect goes through with the texts the fields show.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

#include "ActivationFixture.h"
#include "DeviceActivation.h"
#include "GuiRecord.h"
#include "MainPanelCallbacks.h"
#include "MainRecord.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

std::string DemoScenario() {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The activation analyses the instrument only once the operator has edited
// the fields while it ran, so that the edits meet a running connect whatever
// the scheduler runs first.
std::mutex gateMutex;
std::condition_variable gateChanged;
bool edited = false;
bool editedBeforeAnalysis = false;
FunctionStatus (*realGetType)(QvxInstrument*) = nullptr;

FunctionStatus GetTypeAfterAnEdit(QvxInstrument* record) {
    {
        std::unique_lock<std::mutex> lock(gateMutex);
        editedBeforeAnalysis =
            gateChanged.wait_for(lock, std::chrono::seconds(60), [] { return edited; });
    }
    return realGetType(record);
}

void OpenGate() {
    {
        std::lock_guard<std::mutex> guard(gateMutex);
        edited = true;
    }
    gateChanged.notify_all();
}

}  // namespace

TEST_F(ActivationTest, TheFieldsStoreTheirTextsWhileAConnectReadsThem) {
    QvxSim sim(DemoScenario());
    SetCtrlVal(Gui.mainPanel, TEXT_QVX_IP, sim.Address());
    SetCtrlVal(Gui.mainPanel, TEXT_COMMUNITY, std::string("private"));
    Target(sim.Address(), "private");
    Main.state = STATE_NO_DEVICE;
    {
        std::lock_guard<std::mutex> guard(gateMutex);
        edited = false;
    }
    realGetType = DeviceActivationOperations.getType;
    DeviceActivationOperations.getType = GetTypeAfterAnEdit;
    struct Restore {
        ~Restore() { DeviceActivationOperations.getType = realGetType; }
    } restore;
    ASSERT_EQ(StartActivateConfigurationTable(1), 1);
    // The operator's edits reach the callbacks on the user-interface thread
    // while the activation's steps run, bounded in time should it hang.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int edits = 0;
    while (DeviceActivationRunning() == 1 && std::chrono::steady_clock::now() < limit) {
        onIpChange(Gui.mainPanel, TEXT_QVX_IP, EVENT_VAL_CHANGED, nullptr, 0, 0);
        onCommunityChange(Gui.mainPanel, TEXT_COMMUNITY, EVENT_VAL_CHANGED, nullptr, 0, 0);
        ++edits;
        OpenGate();
    }
    ASSERT_TRUE(WaitForEnd());
    EXPECT_GT(edits, 0);
    EXPECT_TRUE(editedBeforeAnalysis);
    EXPECT_NE(Main.state, STATE_NO_DEVICE) << StatusText();
    EXPECT_EQ(Qvx.agentAddress, sim.Address());
    EXPECT_EQ(Qvx.community, "private");
}
