// The demo settings file of each edition, loaded against the demo instrument
// as a newcomer's first start does: every entry finds its input, and the
// table is ready to run; and the demo's start itself, which loads the file
// that ORVANE_SETTINGS_FILE names, after which one click on Run measures.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "ButtonThreads.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "OutputFiles.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "SettingsFile.h"
#include "SettingsFixture.h"
#include "Startup.h"
#include "TempFolder.h"
#include "UiResponder.h"
#include "UiView.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

std::string Source(const std::string& path) {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void ReplaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The edition's demo file with the address of this test's instrument (and,
// when folder is given, the measurement folder).
std::string DemoFile(const std::string& address, const std::string& folder = "") {
    std::string file =
        Source(std::string("sim/scenarios/demo-settings/") + ORVANE_TEST_PROGRAM + ".cfg");
    ReplaceOnce(file, "# QVX ip address\r\n127.0.0.1\r\n",
                "# QVX ip address\r\n" + address + "\r\n");
    if (!folder.empty()) {
        ReplaceOnce(file, "# Measurement folder\r\n/tmp\r\n",
                    "# Measurement folder\r\n" + folder + "\r\n");
    }
    return file;
}

bool WaitFor(const std::function<bool()>& done, int limitMs = 60000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::atomic<int> measurementsWritten{0};

void CountMeasurement(ConfigurationEntry& entry, const RfResults& results,
                      const std::vector<LogEntry>& logEntries) {
    WriteMeasurementToFiles(entry, results, logEntries);
    ++measurementsWritten;
}

// The data lines (after the two header lines) of the Measure_ files.
int MeasureLines(const std::string& folder) {
    int lines = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().filename().string().rfind("Measure_", 0) != 0) {
            continue;
        }
        std::ifstream in(file.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        int count = 0;
        for (std::size_t at = all.find("\r\n"); at != std::string::npos;
             at = all.find("\r\n", at + 2)) {
            ++count;
        }
        lines += count > 2 ? count - 2 : 0;
    }
    return lines;
}

}  // namespace

TEST_F(SettingsTest, TheDemoFileOpensWithItsTableReady) {
    QvxSim sim(Source("sim/scenarios/demo.json"));
    LoadSettingsActivationHook = activation_;
    const std::string file = DemoFile(sim.Address());
    const std::string count = "# Measurement table entry count\r\n";
    const std::size_t at = file.find(count);
    ASSERT_NE(at, std::string::npos);
    const int entries = std::stoi(file.substr(at + count.size()));
    ASSERT_GE(entries, 2);
    const std::string path = temp_ / "demo.cfg";
    WriteBytes(path, file);

    ScriptedResponder responder;
    responder.Accept(path);
    ASSERT_EQ(LoadSettings(nullptr), 1) << ControlText(TEXT_STATUS);
    EXPECT_EQ(responder.AskedPopups().size(), 1u) << responder.AskedPopups().back().request.text;
    EXPECT_EQ(Main.state, STATE_READY) << ControlText(TEXT_STATUS);
    EXPECT_EQ(Rows(), entries);
    for (int row = 1; row <= Rows(); ++row) {
        EXPECT_EQ(Cell(row, 6).rfind("A", 0), 0u) << "row " << row << ": " << Cell(row, 6);
    }
}

// The demo's start: the program, as its programs start it (headless here),
// loads the file that ORVANE_SETTINGS_FILE names, connecting to the file's
// instrument; the operator clicks Run and the measurements reach the files.
TEST(SettingsDemoStart, TheStartLoadsTheFileAndRunMeasures) {
    TempFolder temp;
    QvxSim sim(Source("sim/scenarios/demo.json"));
    std::filesystem::create_directories(temp / "out");
    const std::string path = temp / "demo.cfg";
    SettingsTest::WriteBytes(path, DemoFile(sim.Address(), temp / "out"));
    setenv("ORVANE_SETTINGS_FILE", path.c_str(), 1);
    setenv("ORVANE_REGISTRY", (temp / "registry").c_str(), 1);
    setenv("ORVANE_HEADLESS", "1", 1);
    ScriptedResponder responder;
    measurementsWritten = 0;
    // What an earlier start in this process left: the operator below waits
    // for this start's window and load.
    Main.windowHandle = 0;
    Gui.settingsFileName.Set("");

    std::atomic<int> stateAfterLoad{-1};
    std::atomic<int> written{-1};
    std::thread operatorThread([&] {
        if (WaitFor([] { return Main.windowHandle != 0; }) && WaitFor([] {
                return Gui.settingsFileName.Get() != "" && ButtonThreadsRunning() == 0;
            })) {
            stateAfterLoad = Main.state;
            // The recovery state stays out of the user's registry and
            // autostart folder; the measurements are counted on their way
            // to the files.
            MeasureHooks.setRecoverAfterRebootStatus = [](int) {};
            MeasureHooks.writeMeasurementToFiles = CountMeasurement;
            PostUserEvent(Gui.mainPanel, PICTUREBUTTON_RUN, EVENT_COMMIT);
            if (WaitFor([] { return measurementsWritten >= 2; })) {
                written = measurementsWritten.load();
            }
        }
        PostEndTask();
    });
    static char name[] = ORVANE_TEST_PROGRAM;
    static char* argv[] = {name, nullptr};
    int argc = 1;
    const int result = OrvaneMain(argc, argv);
    operatorThread.join();
    MeasureHooks.setRecoverAfterRebootStatus = nullptr;
    MeasureHooks.writeMeasurementToFiles = nullptr;
    unsetenv("ORVANE_SETTINGS_FILE");
    unsetenv("ORVANE_HEADLESS");
    unsetenv("ORVANE_REGISTRY");
    Main.state = STATE_NO_DEVICE;

    EXPECT_EQ(result, 0);
    ASSERT_EQ(stateAfterLoad, STATE_READY) << "the start did not load the file";
    EXPECT_EQ(responder.AskedPopups().size(), 0u) << responder.AskedPopups().front().request.text;
    ASSERT_GE(written, 2) << "no measurements after Run";
    EXPECT_EQ(Measure.threadCount, 0);
    if (EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC) {
        EXPECT_GE(MeasureLines(temp / "out"), 1);
    }
}
