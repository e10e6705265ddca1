// The demo as a newcomer runs it: the edition's demo settings file against
// the demo instrument, one click on Run, then an hour of the program's time
// with nobody at the window. The cycles must go on by themselves the whole
// hour: errors may show in the table, but nothing pauses the cycles, every
// entry that is active in that hour is measured again and again, and every
// measurement reaches the CSV files.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Clock.h"
#include "DemoProgram.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "OutputFiles.h"
#include "QvxSim.h"
#include "TableUndo.h"
#include "TempFolder.h"
#include "UiResponder.h"
#include "UiView.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

constexpr double kHourSeconds = 3600.0;
// Each active entry at least this often in the hour.
constexpr int kMeasurementsPerEntry = 3;

std::mutex countMutex;
std::map<std::string, int> measurementsByAlias;
int logEntriesWritten = 0;

void CountMeasurement(ConfigurationEntry& entry, const RfResults& results,
                      const std::vector<LogEntry>& logEntries) {
    WriteMeasurementToFiles(entry, results, logEntries);
    std::lock_guard<std::mutex> guard(countMutex);
    ++measurementsByAlias[entry.alias];
    logEntriesWritten += static_cast<int>(logEntries.size());
}

// Whether the entry's active period holds the whole hour from now on (the
// demo's periods never end before midnight on a day they name).
bool ActiveAllHour(const Aps& aps, const DateTime& now) {
    const int days[] = {aps.sunday,   aps.monday, aps.tuesday, aps.wednesday,
                        aps.thursday, aps.friday, aps.saturday};
    const int from = aps.fromHour * 60 + aps.fromMinute;
    const int to = aps.toHour * 60 + aps.toMinute;
    const int start = now.hour * 60 + now.minute;
    return days[now.weekday] != 0 && from <= start && to >= start + 60;
}

struct Deviation {
    double at = 0;  // program seconds after Run
    int state = 0;
    int runControl = 0;
};

}  // namespace

TEST(DemoHour, TheDemoRunsAnHourByItselfAndEveryActiveEntryIsMeasured) {
    TempFolder temp;
    QvxSim sim(DemoSource("sim/scenarios/demo.json"));
    const std::string out = temp / "out";
    std::filesystem::create_directories(out);
    const std::string path = temp / "demo.cfg";
    {
        std::ofstream file(path, std::ios::binary);
        file << DemoSettingsFile(sim.Address(), out);
    }
    ScriptedResponder responder;
    {
        std::lock_guard<std::mutex> guard(countMutex);
        measurementsByAlias.clear();
        logEntriesWritten = 0;
    }

    int stateAfterLoad = -1;
    std::vector<std::string> activeAliases;
    bool hourDone = false;
    std::vector<Deviation> deviations;
    const int result = RunDemoProgram(path, temp / "registry", [&](int state) {
        stateAfterLoad = state;
        if (state != STATE_READY) {
            return;
        }
        const DateTime now = GetCurrentDateTime();
        for (const ConfigurationEntry& entry : *TableGetLastUndoRedoStep()) {
            if (ActiveAllHour(entry.aps, now)) {
                activeAliases.push_back(entry.alias);
            }
        }
        MeasureHooks.writeMeasurementToFiles = CountMeasurement;
        PostUserEvent(Gui.mainPanel, PICTUREBUTTON_RUN, EVENT_COMMIT);
        if (!WaitFor([] { return Main.state == STATE_RUNNING; })) {
            return;
        }
        // The program's hour, watched for anything but running cycles: a
        // pause lasts until someone continues it (or the auto resume, half
        // an hour later), so a watch this close cannot miss one.
        const double start = ClockSeconds();
        hourDone = WaitFor(
            [&] {
                const int programState = Main.state;
                const int runControl = Measure.runControl;
                if ((programState != STATE_RUNNING || runControl != RUN_ACTIVE) &&
                    (deviations.empty() || deviations.back().state != programState ||
                     deviations.back().runControl != runControl)) {
                    deviations.push_back({ClockSeconds() - start, programState, runControl});
                }
                return ClockSeconds() - start >= kHourSeconds;
            },
            static_cast<int>(kHourSeconds * ClockScale() * 1000.0) + 60000);
    });
    MeasureHooks.writeMeasurementToFiles = nullptr;

    EXPECT_EQ(result, 0);
    ASSERT_EQ(stateAfterLoad, STATE_READY) << "the start did not load the demo file";
    EXPECT_EQ(responder.AskedPopups().size(), 0u) << responder.AskedPopups().front().request.text;
    ASSERT_TRUE(hourDone) << "the cycles never ran, or the hour did not pass";
    for (const Deviation& d : deviations) {
        ADD_FAILURE() << "at " << d.at << " s of the hour: program state " << d.state
                      << ", run control " << d.runControl;
    }
    ASSERT_FALSE(activeAliases.empty());
    std::lock_guard<std::mutex> guard(countMutex);
    int measurements = 0;
    for (const auto& [alias, count] : measurementsByAlias) {
        measurements += count;
    }
    for (const std::string& alias : activeAliases) {
        EXPECT_GE(measurementsByAlias[alias], kMeasurementsPerEntry) << alias;
    }
    if (EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC) {
        EXPECT_EQ(CsvDataLines(out, "Measure_"), measurements);
    } else {
        // These editions keep no measurement file.
        EXPECT_EQ(CsvDataLines(out, "Measure_"), 0);
    }
    EXPECT_EQ(CsvDataLines(out, "Log_"), logEntriesWritten);
}
