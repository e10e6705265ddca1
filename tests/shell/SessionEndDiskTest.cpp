// The end of the session while a measurement thread hangs in a write to the
// measurement folder's disk (a share that stops answering, a frozen file
// system), through the output files' seam: the program, started as its
// programs start it (headless), runs its cycles and gets SIGTERM. It ends
// within the session's limit with the recovery state kept, leaving the
// thread behind; once the write goes on, the thread ends and every
// measurement file still ends with a whole line.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Clock.h"
#include "CycleResults.h"
#include "FileFaults.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "QvxSim.h"
#include "SessionEnd.h"
#include "Startup.h"
#include "TempFolder.h"
#include "TestEdition.h"
#include "UiView.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

TEST(SessionEndDisk, SigtermWhileAWriteHangsEndsTheProgramWithinTheSessionsLimit) {
    // The session's limit in real seconds, and how long the hung write is
    // kept before the test lets it go whatever happened.
    const double limit = kEndSessionWaitMs / 1000.0 * ClockScale();
    constexpr double kReleaseAfter = 30.0;
    TempFolder registry;
    TempFolder output;
    QvxSim sim(SessionEndScenario(2));
    setenv("ORVANE_REGISTRY", registry.path().c_str(), 1);
    setenv("ORVANE_HEADLESS", "1", 1);
    setenv("ORVANE_INSTRUMENT_ADDRESS", sim.Address().c_str(), 1);
    // Blocked before the operator's thread starts, so that SIGTERM reaches
    // the program only through its watch, as in the programs.
    ASSERT_TRUE(StartSessionEndWatch());

    InjectedFaults faults;
    std::atomic<bool> returned{false};
    std::atomic<bool> hung{false};
    std::atomic<int> linesBeforeEnd{-1};
    std::atomic<double> took{-1.0};
    // The operator: connect, switch logging on, run; once both ports have
    // measured, the disk stops answering, and the session ends.
    std::thread operatorThread([&] {
        int stateAfterConnect = -1;
        linesBeforeEnd = RunCyclesWithLogging(output.path(), stateAfterConnect);
        if (linesBeforeEnd >= 2) {
            faults.Hang(FileCall::Write, "/Measure_");
            hung = faults.WaitForHanging(30000);
        }
        const auto sent = Clock::now();
        kill(getpid(), SIGTERM);
        while (!returned && SecondsSince(sent) < kReleaseAfter) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (returned) {
            took = SecondsSince(sent);
        }
        // The disk answers again.
        faults.Heal("/Measure_");
    });
    static std::string name = TestProgramName();
    static char* argv[] = {name.data(), nullptr};
    int argc = 1;
    const int result = OrvaneMain(argc, argv);
    returned = true;
    operatorThread.join();
    // The thread left behind writes its line and ends; waited for on the
    // engine's own signal, so that its last touch of Measure comes before
    // the test's end.
    const bool threadEnded =
        WaitForMeasureThreadsEnded(static_cast<int>(60000 / ClockScale())) == 1;
    MeasureHooks.setRecoverAfterRebootStatus = nullptr;
    unsetenv("ORVANE_INSTRUMENT_ADDRESS");
    unsetenv("ORVANE_HEADLESS");
    unsetenv("ORVANE_REGISTRY");

    EXPECT_EQ(result, 0);
    ASSERT_GE(linesBeforeEnd, 2);
    ASSERT_TRUE(hung) << "no write hung";
    ASSERT_GE(took, 0.0) << "the program waited for the disk";
    EXPECT_LT(took, limit + 10.0) << "the session's limit is " << limit << " s";
    EXPECT_TRUE(threadEnded);
    const CsvLines after = ReadMeasureFiles(output.path());
    EXPECT_TRUE(after.whole);
    EXPECT_GE(after.data, linesBeforeEnd.load());
    // The cycles ran (1) and nothing cleared the state (0), not even the
    // thread that came back after the end.
    const std::vector<int> statuses = RecoverStatuses();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 0), 0);
}
