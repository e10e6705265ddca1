/*
 * Runs the real program inside the benchmark's own process and counts what its measurement threads
 * deliver. RunProgram starts the program and hands control to the caller's function, which calls
 * PrepareRun, then SetConfiguration and StartCycles for each stretch of cycles. PrepareRun puts
 * CountingWrite in front of the program's own file writer, and from then on the measurement
 * threads raise the atomic counters that the benchmark's thread polls. The counters are never
 * reset, so a figure for one stretch is a difference between two readings.
 */
#include "CyclesBench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "Edition.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "Startup.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "TempFolder.h"
#include "UiTable.h"
#include "UserInterface.h"

using nlohmann::json;

namespace cyclesbench {

std::atomic<long> measured{0};

namespace {

// The entries measured by each input (analyzer by analyzer, port by port).
std::atomic<long> measuredByInput[kInputs];

// The writer that was installed before CountingWrite. PrepareRun may store it just once per
// process: a second call would save CountingWrite itself, which would then call itself without
// end.
void (*shellWrite)(ConfigurationEntry&, const RfResults&, const std::vector<LogEntry>&) = nullptr;

// Counts every measured entry on its way to the files.
void CountingWrite(ConfigurationEntry& entry, const RfResults& results,
                   const std::vector<LogEntry>& logEntries) {
    if (shellWrite != nullptr) {
        shellWrite(entry, results, logEntries);
    }
    // Analyzers count from 0 and ports from 1: analyzer 2, port 3 gives 2 * 4 + 3 - 1 = 10.
    const int input = entry.analyzer * kPorts + entry.port - 1;
    if (input >= 0 && input < kInputs) {
        ++measuredByInput[input];
    }
    // Raised after the input's own counter, so whoever sees the new total also finds the entry
    // under its input.
    ++measured;
}

// Works on the global Qvx record, which the cycles use later. The steps stop at the first failure,
// yet the session is closed and zeroed either way.
bool Detect(QvxSim& sim) {
    Qvx.agentAddress = sim.Address();
    Qvx.community = "private";
    const bool done =
        QVX_NewSession(Qvx.agentAddress, Qvx.community, 5000, 0, Qvx.session).code == 0 &&
        QVX_GetType(&Qvx).code >= 0 && QVX_GetSystemSiteName(&Qvx).code >= 0 &&
        QVX_GetCompatibleInputs(&Qvx).code >= 0 && QVX_GetMonitorConfigurations(&Qvx).code >= 0 &&
        QVX_GetLimits(&Qvx).code >= 0;
    QVX_CloseSession(Qvx.session);
    Qvx.session = 0;
    return done;
}

}  // namespace

long FewestMeasuredOfAnInput() {
    // The threads may go on counting during this loop. Since counts only grow, the result can lag
    // behind the true minimum but not exceed it.
    long fewest = measuredByInput[0];
    for (const std::atomic<long>& count : measuredByInput) {
        fewest = std::min(fewest, count.load());
    }
    return fewest;
}

json ScenarioPort(double signalLostSeconds) {
    return {{"capability", {"DVBT2"}},
            {"behaviour",
             {{"ledDelay", 0}, {"nanAfterRetune", {{"after", 0}, {"for", signalLostSeconds}}}}}};
}

std::string Scenario(const json& port) {
    // The ports are written out four times, so a change of kPorts has to be made here too.
    json analyzer = {{"ports", json::array({port, port, port, port})}};
    json scenario = {{"analyzers", json::array()},
                     {"monitoringConfigurations", json::array({{{"name", "Default"}}})}};
    for (int a = 0; a < kAnalyzers; ++a) {
        scenario["analyzers"].push_back(analyzer);
    }
    return scenario.dump();
}

bool PrepareRun(QvxSim& sim, const std::string& folder, int fileMode) {
    if (EDITION != EDITION_DVB_T2) {
        std::fprintf(stderr, "built for the DVB-T2 edition only\n");
        return false;
    }
    if (!Detect(sim) || Qvx.analyzerCount != kAnalyzers) {
        std::fprintf(stderr, "the detection of the simulated instrument failed\n");
        return false;
    }
    Io.measurementFolder.Set(folder);
    Io.loggingEnabled = 1;
    Io.fileMode = fileMode;
    shellWrite = MeasureHooks.writeMeasurementToFiles;
    MeasureHooks.writeMeasurementToFiles = CountingWrite;
    return true;
}

void SetConfiguration(int measurementSeconds) {
    ConfigurationList list;
    // The entry number is the outermost loop, so rows 1 to 32 hold the first entry of each input
    // and row 33 is E11-2.
    for (int k = 0; k < kEntriesPerInput; ++k) {
        for (int a = 0; a < kAnalyzers; ++a) {
            for (int p = 1; p <= kPorts; ++p) {
                ConfigurationEntry entry;
                entry.alias =
                    "E" + std::to_string(a + 1) + std::to_string(p) + "-" + std::to_string(k + 1);
                entry.activePeriod = "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59";
                entry.aps = Aps{1, 1, 1, 1, 1, 1, 1, 0, 0, 23, 59};
                entry.input = "A" + std::to_string(a + 1) + " P" + std::to_string(p);
                entry.analyzer = a;
                entry.port = p;
                entry.inputMode = "DVBT2";
                entry.measurementTime = measurementSeconds;
                entry.monitorConfiguration = "Default";
                entry.frequency = 474.0;
                // Taken before the push, hence the + 1: with five entries in the list, E22-1 gets
                // row 6.
                entry.row = static_cast<int>(list.size() + 1);
                list.push_back(entry);
            }
        }
    }
    DeleteTableRows(Table.panel, Table.control, 1, -1);
    Table.rows = 0;
    NewTableRow(1);
    SetConfigurationListToTable(list, 0);
    TableAddUndoRedoStep(0);
    Main.state = STATE_READY;
}

void StartCycles() {
    SetMeasureRunControl(RUN_ACTIVE);
    std::thread start(StartMeasurement);
    start.join();
}

long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // For "VmRSS:   51234 kB" the number is read from behind the six-character label, and
        // strtol skips the blanks and stops at the unit.
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

int RunProgram(const char* name, const std::function<int(const std::string& folder)>& run,
               const std::function<void()>& beforeStart) {
    TempFolder folder;
    const std::string registry = folder / "registry";
    const std::string output = folder / "Output";
    setenv("ORVANE_REGISTRY", registry.c_str(), 1);
    // The recovery's autostart entry of the run stays in the run's folder,
    // never in the desktop session of whoever runs the benchmark.
    const std::string config = folder / "config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("ORVANE_HEADLESS", "1", 1);
    if (beforeStart) {
        beforeStart();
    }
    std::string programName = name;
    char* argv[] = {programName.data(), nullptr};
    if (StartUpProgram(1, argv) != 0) {
        std::fprintf(stderr, "the program did not start\n");
        return 2;
    }
    std::filesystem::create_directories(output);
    // Stays 2 when run throws; the exception is caught here so that the program is still torn down
    // while the folder object exists.
    int result = 2;
    try {
        result = run(output);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    TearDownProgram();
    return result;
}

}  // namespace cyclesbench
