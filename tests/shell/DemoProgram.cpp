/*
 * Prepares an edition's demo settings and runs the whole program in the test's process. The
 * settings text comes from the source tree and has its values replaced by label before a test
 * writes it to a file. RunDemoProgram keeps the calling thread for the program's event loop and
 * gives the test's steps to a second thread, which waits for the load, operates and then asks the
 * loop to end. The two meet again at the join, after which the shared records and hooks are put
 * back for the next run.
 */
#include "DemoProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ButtonThreads.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "Startup.h"
#include "UiView.h"
#include "Waiting.h"

// A file that cannot be opened gives an empty text and no error here; for a settings file,
// SetSettingsValue then reports the missing label.
std::string DemoSource(const std::string& path) {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string DemoProgramName() {
    switch (EDITION) {
        case EDITION_TS_ROUTER:
            return "orvane-tsrouter";
        case EDITION_DVB_T2:
            return "orvane-dvbt2";
        case EDITION_DVB_S:
            return "orvane-dvbs";
        case EDITION_DVB_TH:
            return "orvane-dvbt";
        case EDITION_J83:
            return "orvane-cable";
        case EDITION_IP:
            return "orvane-ip";
        default:
            return "orvane-basic";
    }
}

// Finds the first place where the label ends a line and replaces the line after it. With "# Enable
// logging" at position 0, the label and its line end take 18 characters, so a value "0" at 18 to
// 19 is replaced. A value of another length is fine, as the rest of the text moves along.
void SetSettingsValue(std::string& file, const std::string& label, const std::string& value) {
    const std::string line = label + "\r\n";
    const std::size_t at = file.find(line);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << label;
        return;
    }
    const std::size_t start = at + line.size();
    // Without a further line end this is npos, and replace then stops at the end of the text.
    const std::size_t end = file.find("\r\n", start);
    file.replace(start, end - start, value);
}

std::string DemoSettingsFile(const std::string& address, const std::string& folder) {
    std::string file = DemoSource("sim/scenarios/demo-settings/" + DemoProgramName() + ".cfg");
    SetSettingsValue(file, "# QVX ip address", address);
    if (!folder.empty()) {
        SetSettingsValue(file, "# Measurement folder", folder);
    }
    return file;
}

int CsvDataLines(const std::string& folder, const std::string& prefix) {
    int lines = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().filename().string().rfind(prefix, 0) != 0) {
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
        // Each file loses its own two header lines: files with 5 and 2 line ends add 3 and 0.
        lines += count > 2 ? count - 2 : 0;
    }
    return lines;
}

int RunDemoProgram(const std::string& settingsPath, const std::string& registryFolder,
                   const std::function<void(int stateAfterLoad)>& operate) {
    setenv("ORVANE_SETTINGS_FILE", settingsPath.c_str(), 1);
    setenv("ORVANE_REGISTRY", registryFolder.c_str(), 1);
    setenv("ORVANE_HEADLESS", "1", 1);
    // What an earlier start in this process left: the operator below waits
    // for this start's window and load.
    Main.windowHandle = 0;
    Gui.settingsFileName.Set("");

    // Started before OrvaneMain, which holds this thread until the session ends.
    std::thread operatorThread([&] {
        // Stays -1 when the window or the load does not come in time. operate() is called even
        // then, so it must check the state, and the end is still posted so that OrvaneMain can
        // return.
        int state = -1;
        if (WaitFor([] { return Main.windowHandle != 0; }) && WaitFor([] {
                return Gui.settingsFileName.Get() != "" && ButtonThreadsRunning() == 0;
            })) {
            state = Main.state;
            MeasureHooks.setRecoverAfterRebootStatus = [](int) {};
        }
        operate(state);
        PostEndTask();
    });
    // The argument array needs writable characters, which a string literal is not, and a null
    // pointer after the last one.
    static char name[] = "orvane";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    const int result = OrvaneMain(argc, argv);
    // The operator thread uses this function's parameters by reference, so it has to end before
    // the return.
    operatorThread.join();
    // The end of the session leaves a thread behind once its limit (program
    // time, short at the tests' scale) has passed; here the process goes on,
    // so the caller's records and hooks are touched only once it is out.
    EXPECT_TRUE(WaitFor([] {
        return Measure.threadCount == 0 && Measure.teardownRunning == 0 &&
               ButtonThreadsRunning() == 0;
    })) << "a thread of the cycles was still running a minute after the program ended";
    MeasureHooks.setRecoverAfterRebootStatus = nullptr;
    unsetenv("ORVANE_SETTINGS_FILE");
    unsetenv("ORVANE_HEADLESS");
    unsetenv("ORVANE_REGISTRY");
    // Keeps a later run in this process from taking this run's state for its own.
    Main.state = STATE_NO_DEVICE;
    return result;
}
