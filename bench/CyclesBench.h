#pragma once

// What the benchmarks of long measurement cycles share: the DVB-T2 edition's
// headless program in a folder of its own, a simulated instrument of 32
// inputs (eight analyzers of four ports) detected as the program detects it,
// a table of 10 entries per input, and the count of the entries measured.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

class QvxSim;

namespace cyclesbench {

inline constexpr int kAnalyzers = 8;
inline constexpr int kPorts = 4;
inline constexpr int kInputs = kAnalyzers * kPorts;
inline constexpr int kEntriesPerInput = 10;

// Polls done() every few milliseconds until it holds (true) or limitSeconds
// have passed (false).
template <typename Done>
bool WaitFor(Done done, double limitSeconds) {
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::duration<double>(limitSeconds);
    while (!done()) {
        if (Steady::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The entries measured so far, counted on their way to the files once
// PrepareRun has run.
extern std::atomic<long> measured;
// The fewest entries measured so far by one input.
long FewestMeasuredOfAnInput();

// One port of the scenario: DVB-T2, its LED at once, and its signal lost for
// signalLostSeconds after every retune.
nlohmann::json ScenarioPort(double signalLostSeconds);
// The scenario of kAnalyzers analyzers of kPorts such ports each, with the
// one monitoring configuration "Default".
std::string Scenario(const nlohmann::json& port);

// Checks the edition, detects the simulated instrument as the program's
// detection does, and points the measurement files at folder with the given
// file mode, counting every entry measured. False, said on stderr, when the
// program is not the DVB-T2 edition or the detection failed.
bool PrepareRun(QvxSim& sim, const std::string& folder, int fileMode);

// Fills the table with kEntriesPerInput entries for each input, measured
// measurementSeconds each and active all week, and makes the program ready.
void SetConfiguration(int measurementSeconds);
// Starts the cycles as the Run button does, and returns when they run.
void StartCycles();

// The resident memory of this process.
long ResidentKilobytes();

// Starts the program headless as `name`, its registry, autostart entries and
// measurement files in a temporary folder, runs run(the measurement folder)
// and ends the program. beforeStart, when given, runs once the program's
// registry is in place and before the program starts (what the start-up
// reads there). Returns what run returned, or 2 when the program did not
// start or run threw.
int RunProgram(const char* name, const std::function<int(const std::string& folder)>& run,
               const std::function<void()>& beforeStart = {});

}  // namespace cyclesbench
