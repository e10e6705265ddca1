/*
 * Starts the program for each activation test, puts the global records back afterwards, and gives
 * the tests polling helpers to follow an activation while it runs. The helpers judge its progress
 * by what the main panel shows: status text, Abort button and progress slide. They all rest on
 * WaitUntil, and most also stop when the activation ends, so their callers test afterwards which
 * of the two happened.
 */
#include "ActivationFixture.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include "Clock.h"
#include "DeviceActivation.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "MeasureRecord.h"
#include "ProgressControl.h"
#include "QvxControl.h"
#include "RouterControl.h"
#include "Startup.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

constexpr const char* kRetrying = "\nRetrying shortly...";
constexpr int kAbortTries = 20;

}  // namespace

void ActivationTest::SetUp() {
    // An empty registry: not the instrument's host computer.
    setenv("ORVANE_REGISTRY", registry_.path().c_str(), 1);
    // A writable static array, since argv takes non-const characters, and the program may keep the
    // pointer after SetUp returns.
    static char name[] = "orvane";
    static char* argv[] = {name, nullptr};
    ASSERT_EQ(StartUpProgram(1, argv), 0);
    Measure.runControl = RUN_ACTIVE;
    Gui.abortRequested = 0;
}

// Dividing by the clock scale keeps the real wait the same: a scale of 1 gives 30000, a scale of
// 0.5 gives 60000.
int ActivationTest::EndWaitMs() {
    return static_cast<int>(30000 / ClockScale());
}

// The activation is ended first, as it works with the records that are reset below. The popup
// check comes last so that it also covers popups raised during the teardown.
void ActivationTest::TearDown() {
    EndDeviceActivation(EndWaitMs());
    StopProgressIndication();
    TearDownProgram();
    Qvx.analyzerCount = 0;
    Qvx.monitorConfigurations.clear();
    Router.type = ROUTER_TYPE_INTERN;
    Router.analyzerIndex = -1;
    Router.portNumber = -1;
    Main.state = STATE_NO_DEVICE;
    unsetenv("ORVANE_REGISTRY");
    EXPECT_EQ(responder_.Unexpected(), 0u) << "a popup that no test expected";
}

void ActivationTest::Target(const std::string& address, const std::string& community) {
    Qvx.agentAddress = address;
    Qvx.community = community;
}

// Tests the condition before the deadline, so even a limit of zero tests it once.
bool ActivationTest::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool ActivationTest::WaitForEnd(std::chrono::milliseconds limit) {
    return WaitUntil([] { return DeviceActivationRunning() == 0; }, limit);
}

namespace {

bool Showing(const std::string& text) {
    std::string status;
    GetCtrlVal(Gui.mainPanel, TEXT_STATUS, status);
    int visible = 0;
    GetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, visible);
    return visible == 1 && status == text + kRetrying;
}

}  // namespace

bool ActivationTest::WaitForError(const std::string& text, std::chrono::milliseconds limit) {
    // The result is dropped because an ended activation also satisfies this wait; the second look
    // at the panel decides.
    WaitUntil([&text] { return Showing(text) || DeviceActivationRunning() == 0; }, limit);
    return Showing(text);
}

bool ActivationTest::WaitForRetry(const std::string& text) {
    // The slide counts the wait's slices from 0 to 97.5: past the middle of
    // one wait, then near the start of the next.
    if (!WaitUntil([&text] {
            return (Showing(text) && SlideValue() >= 50) || DeviceActivationRunning() == 0;
        })) {
        return false;
    }
    // An activation that has ended satisfies both waits at once, and the final running test turns
    // that into false. The slide must fall from 50 or more to below 25, which a single rising wait
    // does not do.
    return WaitUntil([&text] {
               return (Showing(text) && SlideValue() < 25) || DeviceActivationRunning() == 0;
           }) &&
           DeviceActivationRunning() == 1;
}

// Each try needs the error on show, sets the abort flag and watches the button. If the button goes
// and comes back, the press fell between two waits and the step failed again, so the next try
// presses once more.
bool ActivationTest::AbortError(const std::string& text) {
    for (int tries = 0; tries < kAbortTries; ++tries) {
        if (!WaitForError(text)) {
            break;
        }
        {
            std::lock_guard<OwnedLock> guard(Measure.lock);
            Gui.abortRequested = 1;
        }
        if (WaitUntil([] { return AbortVisible() == 0 || DeviceActivationRunning() == 0; }) &&
            WaitUntil([] { return DeviceActivationRunning() == 0 || AbortVisible() == 1; })) {
            if (DeviceActivationRunning() == 0) {
                return true;
            }
        }
    }
    // With a zero limit this only asks whether the activation has ended, for instance when
    // WaitForError failed because of that.
    return WaitForEnd(std::chrono::milliseconds(0));
}

std::string ActivationTest::StatusText() {
    std::string text;
    GetCtrlVal(Gui.mainPanel, TEXT_STATUS, text);
    return text;
}

int ActivationTest::StatusColour() {
    int colour = -1;
    GetCtrlAttribute(Gui.mainPanel, TEXT_STATUS, CtrlAttr::TextBgColor, colour);
    return colour;
}

int ActivationTest::AbortVisible() {
    int visible = -1;
    GetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, visible);
    return visible;
}

double ActivationTest::SlideValue() {
    double value = -1;
    GetCtrlVal(Gui.mainPanel, NUMERICSLIDE_PROGRESS, value);
    return value;
}

int ActivationTest::FieldColour(int control) {
    int colour = -1;
    GetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::TextBgColor, colour);
    return colour;
}

int ActivationTest::Attribute(int control, CtrlAttr attribute) {
    // An unlikely start value, so a variable left unset does not pass for a real attribute value.
    int value = -12345;
    GetCtrlAttribute(Gui.mainPanel, control, attribute, value);
    return value;
}
