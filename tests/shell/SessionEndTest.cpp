// The end of the session during running cycles: the program, started as its
// programs start it (headless), connects to the instrument that its
// connection field names from the environment, runs the cycles, and gets
// SIGTERM. Every CSV line written before stays whole, the recovery state
// that a restart after a reboot needs is not cleared, and with no thread left
// behind the program is torn down.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CycleResults.h"
#include "MainRecord.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "QvxSim.h"
#include "SessionEnd.h"
#include "Startup.h"
#include "TempFolder.h"
#include "TestEdition.h"
#include "UiView.h"

TEST(SessionEnd, SigtermDuringTheCyclesKeepsTheLinesAndTheRecoveryState) {
    TempFolder registry;
    TempFolder output;
    QvxSim sim(SessionEndScenario(1));
    setenv("ORVANE_REGISTRY", registry.path().c_str(), 1);
    setenv("ORVANE_HEADLESS", "1", 1);
    setenv("ORVANE_INSTRUMENT_ADDRESS", sim.Address().c_str(), 1);
    // Blocked before the operator's thread starts, so that SIGTERM reaches
    // the program only through its watch, as in the programs.
    ASSERT_TRUE(StartSessionEndWatch());

    std::atomic<int> linesBeforeEnd{-1};
    std::atomic<int> stateAfterConnect{-1};
    // The operator: connect, switch logging on, run, and after two passes
    // the end of the session.
    std::thread operatorThread([&] {
        int state = -1;
        linesBeforeEnd = RunCyclesWithLogging(output.path(), state);
        stateAfterConnect = state;
        kill(getpid(), SIGTERM);
    });
    static std::string name = TestProgramName();
    static char* argv[] = {name.data(), nullptr};
    int argc = 1;
    const int result = OrvaneMain(argc, argv);
    operatorThread.join();
    MeasureHooks.setRecoverAfterRebootStatus = nullptr;
    unsetenv("ORVANE_INSTRUMENT_ADDRESS");
    unsetenv("ORVANE_HEADLESS");
    unsetenv("ORVANE_REGISTRY");

    EXPECT_EQ(result, 0);
    EXPECT_EQ(stateAfterConnect, STATE_READY);
    ASSERT_GE(linesBeforeEnd, 2);
    EXPECT_EQ(Measure.threadCount, 0);
    // Every thread ended in time (the response indicator's too): the
    // teardown freed the program's records, none was kept for a thread.
    EXPECT_FALSE(ThreadsLeftBehind()) << "a healthy end counted a thread as left behind";
    const CsvLines after = ReadMeasureFiles(output.path());
    EXPECT_TRUE(after.whole);
    EXPECT_GE(after.data, linesBeforeEnd.load());
    // The cycles ran (1) and nothing cleared the state (0) at the end.
    const std::vector<int> statuses = RecoverStatuses();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 0), 0);
}
