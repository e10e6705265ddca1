/*
 * Helpers that drive the headless program through measurement cycles and read back what it left.
 * RunCyclesWithLogging plays the operator by posting events to the main panel and polling shared
 * records such as Main and Io, and it judges progress by rereading the output folder with
 * ReadMeasureFiles. The recovery statuses pass through one vector under a mutex, since the hook
 * may be called on another thread than the one that reads them. HeadlessRun sets the environment
 * before the program starts and removes it afterwards.
 */
#include "CycleResults.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "DeviceActivation.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "MeasureHooks.h"
#include "SessionEnd.h"
#include "UiView.h"
#include "UserInterface.h"
#include "Waiting.h"
#include "gui.h"

namespace {

std::mutex recoverMutex;
std::vector<int> recoverStatuses;

}  // namespace

void RecordRecoverStatus(int status) {
    std::lock_guard<std::mutex> guard(recoverMutex);
    recoverStatuses.push_back(status);
}

// Returns a copy made under the lock, so the caller can go through it while further statuses are
// recorded.
std::vector<int> RecoverStatuses() {
    std::lock_guard<std::mutex> guard(recoverMutex);
    return recoverStatuses;
}

void ClearRecoverStatuses() {
    std::lock_guard<std::mutex> guard(recoverMutex);
    recoverStatuses.clear();
}

CsvLines ReadMeasureFiles(const std::string& folder) {
    CsvLines lines;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().filename().string().rfind("Measure_", 0) != 0) {
            continue;
        }
        std::ifstream in(file.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        // The size test comes first: with fewer than two characters, size() - 2 would wrap round
        // and compare would throw.
        if (all.size() < 2 || all.compare(all.size() - 2, 2, "\r\n") != 0) {
            lines.whole = false;
        }
        int count = 0;
        // Counts line ends, stepping over the two characters of each one found, so a last line
        // that is still being written does not count.
        for (std::size_t at = all.find("\r\n"); at != std::string::npos;
             at = all.find("\r\n", at + 2)) {
            ++count;
        }
        // The headers are taken off per file: five line ends give 3 data lines, and a file with
        // only its headers, or less, gives 0 and not a negative number.
        lines.data += count > 2 ? count - 2 : 0;
    }
    return lines;
}

int RunCyclesWithLogging(const std::string& output, int& stateAfterConnect) {
    stateAfterConnect = -1;
    if (!WaitFor([] { return Main.windowHandle != 0; })) {
        return -1;
    }
    Io.measurementFolder.Set(output);
    PostUserEvent(Gui.mainPanel, PICTUREBUTTON_SET_QVX, EVENT_COMMIT);
    WaitFor([] {
        return DeviceActivationRunning() == 0 &&
               (Main.state == STATE_READY || Main.state == STATE_CONFIGURING);
    });
    stateAfterConnect = Main.state;
    MeasureHooks.setRecoverAfterRebootStatus = RecordRecoverStatus;
    // The box is set before its event is posted, so that a handler reading the control finds it
    // checked.
    SetCtrlVal(Gui.mainPanel, CHECK_LOGGING, 1);
    PostUserEvent(Gui.mainPanel, CHECK_LOGGING, EVENT_COMMIT);
    WaitFor([] { return Io.loggingEnabled == 1; });
    PostUserEvent(Gui.mainPanel, PICTUREBUTTON_RUN, EVENT_COMMIT);
    if (!WaitFor([&] { return ReadMeasureFiles(output).data >= 2; })) {
        return -1;
    }
    // Reads the files again, so the number returned can be higher than the 2 that ended the wait.
    return ReadMeasureFiles(output).data;
}

HeadlessRun::HeadlessRun(const std::string& address) {
    setenv("ORVANE_REGISTRY", registry_.path().c_str(), 1);
    setenv("ORVANE_HEADLESS", "1", 1);
    setenv("ORVANE_INSTRUMENT_ADDRESS", address.c_str(), 1);
    ClearRecoverStatuses();
    // The operator waits for this run's window, not the last one's.
    Main.windowHandle = 0;
    watching_ = StartSessionEndWatch();
}

// registry_ is destroyed after this body, so the environment stops naming the folder before the
// folder object goes.
HeadlessRun::~HeadlessRun() {
    unsetenv("ORVANE_INSTRUMENT_ADDRESS");
    unsetenv("ORVANE_HEADLESS");
    unsetenv("ORVANE_REGISTRY");
}

std::string SessionEndScenario(int ports) {
    using nlohmann::json;
    const json port = {{"capability", {"DVBT2"}}, {"behaviour", {{"ledDelay", 0}}}};
    // An explicit array, so that zero ports give an empty list and not a JSON null.
    json list = json::array();
    for (int i = 0; i < ports; ++i) {
        list.push_back(port);
    }
    const json scenario = {{"analyzers", json::array({{{"ports", list}}})},
                           {"monitoringConfigurations", json::array({{{"name", "Default"}}})}};
    return scenario.dump();
}
