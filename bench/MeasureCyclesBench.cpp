// The measurement cycles of the DVB-T2 edition on the headless program
// against the simulated instrument on loopback: 32 inputs (eight analyzers of
// four ports) of 10 entries each, one thread per input. Prints, in one run:
// - the overhead per entry: the time a thread spends on one entry beyond the
//   waits the cycle itself prescribes (the stop event's first poll, the
//   settling of a signal lost for a moment after the retune, the LED's first
//   poll and the measurement time), between the 1,000th and the 10,000th
//   measured entry;
// - the resident memory after 1,000 and after 10,000 measured entries;
// - the CPU the program uses while all 32 threads wait their measurement
//   time, at real time (each thread then downloads its port's log every
//   500 ms).
// Exits 1 when a figure misses its target (overhead under 50 ms, CPU under
// 1% of one core, the second memory figure within 5% of the first), 2 when
// the run itself fails.

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "Clock.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "OutputFile.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "Startup.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "TempFolder.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

using nlohmann::json;
using Steady = std::chrono::steady_clock;

namespace {

constexpr double kScale = 0.01;  // program seconds run 100 times faster
constexpr int kAnalyzers = 8;
constexpr int kPorts = 4;
constexpr int kInputs = kAnalyzers * kPorts;
constexpr int kEntriesPerInput = 10;
constexpr int kMeasurementSeconds = 1;
constexpr long kFirstMark = 1000;
constexpr long kSecondMark = 10000;
// The waits of one entry in program seconds: the first 100 ms pass of the
// stop watch (the stop event is logged at once), the settling (the signal
// is lost for 0.3 s after the retune, then must stay valid for 2 s), the
// 500 ms before the LED's first read, and the measurement time.
constexpr double kSignalLostSeconds = 0.3;
constexpr double kWaitsPerEntry = 0.1 + kSignalLostSeconds + 2.0 + 0.5 + kMeasurementSeconds;

constexpr double kOverheadTargetMs = 50.0;
constexpr double kCpuTargetPercent = 1.0;
constexpr double kMemoryTargetRatio = 1.05;
constexpr double kCpuWindowSeconds = 5.0;

std::atomic<long> measured{0};
void (*shellWrite)(ConfigurationEntry&, const RfResults&, const std::vector<LogEntry>&) = nullptr;

// Counts every measured entry on its way to the files.
void CountingWrite(ConfigurationEntry& entry, const RfResults& results,
                   const std::vector<LogEntry>& logEntries) {
    if (shellWrite != nullptr) {
        shellWrite(entry, results, logEntries);
    }
    ++measured;
}

long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

template <typename Done>
bool WaitFor(Done done, double limitSeconds) {
    const auto deadline = Steady::now() + std::chrono::duration<double>(limitSeconds);
    while (!done()) {
        if (Steady::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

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

void SetConfiguration(int measurementSeconds) {
    ConfigurationList list;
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

void Start() {
    SetMeasureRunControl(RUN_ACTIVE);
    std::thread start(StartMeasurement);
    start.join();
}

// Rows whose status cell shows the wait's picture: threads in their
// measurement time.
int RowsWaiting() {
    int logging = 0;
    GetCtrlBitmap(Gui.mainPanel, PICTURE_LOGGING, logging);
    int waiting = 0;
    for (int row = 1; row <= Table.rows; ++row) {
        int picture = 0;
        GetTableCellVal(Table.panel, Table.control, MakePoint(1, row), picture);
        waiting += picture == logging;
    }
    return waiting;
}

int Run(const std::string& folder) {
    if (EDITION != EDITION_DVB_T2) {
        std::fprintf(stderr, "built for the DVB-T2 edition only\n");
        return 2;
    }
    json port = {
        {"capability", {"DVBT2"}},
        {"behaviour",
         {{"ledDelay", 0}, {"nanAfterRetune", {{"after", 0}, {"for", kSignalLostSeconds}}}}}};
    json analyzer = {{"ports", json::array({port, port, port, port})}};
    json scenario = {{"analyzers", json::array()},
                     {"monitoringConfigurations", json::array({{{"name", "Default"}}})}};
    for (int a = 0; a < kAnalyzers; ++a) {
        scenario["analyzers"].push_back(analyzer);
    }
    QvxSim sim(scenario.dump());
    if (!Detect(sim) || Qvx.analyzerCount != kAnalyzers) {
        std::fprintf(stderr, "the detection of the simulated instrument failed\n");
        return 2;
    }
    Io.measurementFolder.Set(folder);
    Io.loggingEnabled = 1;
    // The compressed clock would cross midnight and rotate files that an
    // operator's run keeps for a day.
    Io.fileMode = FILE_MODE_NO_SCHEDULING;
    shellWrite = MeasureHooks.writeMeasurementToFiles;
    MeasureHooks.writeMeasurementToFiles = CountingWrite;

    // Cycles of short entries: the overhead and the memory.
    SetConfiguration(kMeasurementSeconds);
    Start();
    if (Measure.threadCount != kInputs) {
        std::fprintf(stderr, "%d threads instead of %d\n", Measure.threadCount.load(), kInputs);
        return 2;
    }
    if (!WaitFor([] { return measured >= kFirstMark; }, 600)) {
        std::fprintf(stderr, "no %ld measurements in time\n", kFirstMark);
        return 2;
    }
    const long firstCount = measured;
    const auto firstTime = Steady::now();
    const long firstMemory = ResidentKilobytes();
    if (!WaitFor([] { return measured >= kSecondMark; }, 1200)) {
        std::fprintf(stderr, "no %ld measurements in time\n", kSecondMark);
        return 2;
    }
    const long secondCount = measured;
    const auto secondTime = Steady::now();
    const long secondMemory = ResidentKilobytes();
    StopMeasurement();

    const double seconds = std::chrono::duration<double>(secondTime - firstTime).count();
    const double perEntryMs =
        1000.0 * seconds * kInputs / static_cast<double>(secondCount - firstCount);
    const double waitsMs = 1000.0 * kWaitsPerEntry * kScale;
    const double overheadMs = perEntryMs - waitsMs;
    const double memoryRatio = static_cast<double>(secondMemory) / static_cast<double>(firstMemory);

    // Long entries: every thread in its measurement time, at real time.
    SetConfiguration(3600);
    Start();
    if (!WaitFor([] { return RowsWaiting() == kInputs; }, 120)) {
        std::fprintf(stderr, "the threads did not all reach their measurement time\n");
        return 2;
    }
    SetClockScale(1.0);
    // The steps begun at the compressed scale end first.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double cpuBefore = CpuSeconds();
    const auto realBefore = Steady::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kCpuWindowSeconds));
    const double cpuPercent = 100.0 * (CpuSeconds() - cpuBefore) /
                              std::chrono::duration<double>(Steady::now() - realBefore).count();
    const bool stillWaiting = RowsWaiting() == kInputs;
    SetClockScale(kScale);
    StopMeasurement();

    std::printf("measurement cycles, %d inputs of %d entries, time scale %g\n", kInputs,
                kEntriesPerInput, kScale);
    std::printf("  per entry: %.2f ms, of which the cycle's own waits %.2f ms\n", perEntryMs,
                waitsMs);
    std::printf("  overhead per entry: %.2f ms (target under %.0f ms)\n", overheadMs,
                kOverheadTargetMs);
    std::printf("  CPU while all threads wait: %.3f%% of one core (target under %.0f%%)\n",
                cpuPercent, kCpuTargetPercent);
    std::printf(
        "  resident memory after %ld entries: %ld kB, after %ld: %ld kB (%+.2f%%, target "
        "within %.0f%%)\n",
        firstCount, firstMemory, secondCount, secondMemory, 100.0 * (memoryRatio - 1.0),
        100.0 * (kMemoryTargetRatio - 1.0));
    if (!stillWaiting) {
        std::fprintf(stderr, "a thread left its measurement time during the CPU window\n");
        return 2;
    }
    const bool met = overheadMs < kOverheadTargetMs && cpuPercent < kCpuTargetPercent &&
                     memoryRatio <= kMemoryTargetRatio;
    std::printf("%s\n", met ? "all targets met" : "a target was missed");
    return met ? 0 : 1;
}

}  // namespace

int main() {
    TempFolder folder;
    const std::string registry = folder / "registry";
    const std::string output = folder / "Output";
    setenv("ORVANE_REGISTRY", registry.c_str(), 1);
    setenv("ORVANE_HEADLESS", "1", 1);
    // The simulator takes the program's scale from the environment.
    setenv("ORVANE_TIME_SCALE", std::to_string(kScale).c_str(), 1);
    SetClockScale(kScale);
    static char name[] = "measure_cycles_bench";
    static char* argv[] = {name, nullptr};
    if (StartUpProgram(1, argv) != 0) {
        std::fprintf(stderr, "the program did not start\n");
        return 2;
    }
    std::filesystem::create_directories(output);
    int result = 2;
    try {
        result = Run(output);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    TearDownProgram();
    return result;
}
