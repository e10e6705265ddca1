// The demo settings file of each edition, loaded against the demo instrument
// as a newcomer's first start does: every entry finds its input, and the
// table is ready to run; and the demo's start itself, which loads the file
// that ORVANE_SETTINGS_FILE names, after which one click on Run measures.

#include <atomic>
#include <filesystem>
#include <string>

#include "DemoProgram.h"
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
#include "TempFolder.h"
#include "UiResponder.h"
#include "UiView.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

std::atomic<int> measurementsWritten{0};

void CountMeasurement(ConfigurationEntry& entry, const RfResults& results,
                      const std::vector<LogEntry>& logEntries) {
    WriteMeasurementToFiles(entry, results, logEntries);
    ++measurementsWritten;
}

}  // namespace

TEST_F(SettingsTest, TheDemoFileOpensWithItsTableReady) {
    QvxSim sim(DemoSource("sim/scenarios/demo.json"));
    LoadSettingsActivationHook = activation_;
    const std::string file = DemoSettingsFile(sim.Address());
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
    QvxSim sim(DemoSource("sim/scenarios/demo.json"));
    std::filesystem::create_directories(temp / "out");
    const std::string path = temp / "demo.cfg";
    SettingsTest::WriteBytes(path, DemoSettingsFile(sim.Address(), temp / "out"));
    ScriptedResponder responder;
    measurementsWritten = 0;

    int stateAfterLoad = -1;
    int written = -1;
    const int result = RunDemoProgram(path, temp / "registry", [&](int state) {
        stateAfterLoad = state;
        if (state != STATE_READY) {
            return;
        }
        // The measurements are counted on their way to the files.
        MeasureHooks.writeMeasurementToFiles = CountMeasurement;
        PostUserEvent(Gui.mainPanel, PICTUREBUTTON_RUN, EVENT_COMMIT);
        if (WaitFor([] { return measurementsWritten >= 2; })) {
            written = measurementsWritten.load();
        }
    });
    MeasureHooks.writeMeasurementToFiles = nullptr;

    EXPECT_EQ(result, 0);
    ASSERT_EQ(stateAfterLoad, STATE_READY) << "the start did not load the file";
    EXPECT_EQ(responder.AskedPopups().size(), 0u) << responder.AskedPopups().front().request.text;
    ASSERT_GE(written, 2) << "no measurements after Run";
    EXPECT_EQ(Measure.threadCount, 0);
    if (EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC) {
        EXPECT_GE(CsvDataLines(temp / "out", "Measure_"), 1);
    }
}
