// The end of the session while a thread of the program is held: a
// measurement thread or a start in a call to the measurement folder's disk
// (a share that stops answering, a frozen file system), through the output
// files' seam, or a row's apply in a request that gets no answer. The
// program, started as its programs start it (headless), runs its cycles and
// gets SIGTERM. It ends within the session's limit (one limit for the whole
// end, however many of its waits the held thread keeps) with the recovery
// state kept, leaving the thread behind and nothing freed under it; once the
// call goes on, the thread ends, its lines whole and its texts intact.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ButtonThreads.h"
#include "Clock.h"
#include "CycleResults.h"
#include "FileFaults.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "QvxLogEntryTexts.h"
#include "QvxSim.h"
#include "Startup.h"
#include "TableControl.h"
#include "TableSetConfiguration.h"
#include "TempFolder.h"
#include "TestEdition.h"
#include "UiView.h"
#include "UserInterface.h"
#include "Waiting.h"
#include "gui.h"
#include "qvxMib.h"

namespace {

using Clock = std::chrono::steady_clock;

// The event whose text the log lines written after the end must hold.
constexpr int kEvent = 101;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file of the folder whose name begins with prefix, one after another.
std::string FilesText(const std::string& folder, const std::string& prefix) {
    std::string all;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().filename().string().rfind(prefix, 0) == 0) {
            all += ReadAll(file.path());
        }
    }
    return all;
}

// The operator's stop of the running cycles, back in the configuration
// table.
bool StopCycles() {
    StopMeasurement();
    return WaitFor([] { return Main.state == STATE_READY; });
}

// What each case holds once the cycles have run; true when it is held.
struct Held {
    QvxSim& sim;
    InjectedFaults& faults;
    const std::string& output;
    std::string& eventText;
};

const struct Case {
    const char* name;
    std::function<bool(Held&)> hold;
    // The log lines that the thread writes after the end hold the event's
    // text.
    bool logTexts;
} kCases[] = {
    {"a measurement file's write",
     [](Held& h) {
         h.faults.Hang(FileCall::Write, "/Measure_");
         return h.faults.WaitForHanging(30000);
     },
     false},
    // The stop waits for the start, and so does the wait for the button
    // threads (the run button's start is one): the end must not wait twice.
    {"the cut back of a torn line by the next start",
     [](Held& h) {
         if (!StopCycles()) {
             return false;
         }
         for (const auto& file : std::filesystem::directory_iterator(h.output)) {
             if (file.path().filename().string().rfind("Measure_", 0) == 0) {
                 std::ofstream(file.path(), std::ios::binary | std::ios::app) << "7;torn";
             }
         }
         h.faults.Hang(FileCall::Truncate, "/Measure_");
         PostUserEvent(Gui.mainPanel, PICTUREBUTTON_RUN, EVENT_COMMIT);
         return h.faults.WaitForHanging(30000);
     },
     false},
    // The texts are read for each line as it is written: the lines after the
    // held one read them after the end.
    {"a log file's write, more log lines after it",
     [](Held& h) {
         h.eventText = QvxLogEntryTexts_Translate(kEvent);
         h.faults.Hang(FileCall::Write, "/Log_");
         h.sim.AppendLog(1, 1, 3, {{"event", kEvent}});
         return h.faults.WaitForHanging(30000);
     },
     true},
    // A detached thread of its own that writes the table and the records.
    {"a row's apply whose port type read gets no answer",
     [](Held& h) {
         if (!StopCycles()) {
             return false;
         }
         const std::string oid = std::string(QVX_BASE_OID) + ".3.1.2.5.1.3.2.0.0.0.0.1.1";
         h.sim.ClearLog();
         h.sim.SetFault({{"oid", oid}, {"fault", "no-answer"}});
         if (TableStartSetConfiguration(1, SET_CONFIGURATION_FROM_CONFIGURATION_TABLE) != 1) {
             return false;
         }
         return WaitFor([&] {
             for (const QvxSimRequest& request : h.sim.RequestLog()) {
                 if (request.oids.size() == 1 && request.oids[0] == oid) {
                     return true;
                 }
             }
             return false;
         });
     },
     false},
};

}  // namespace

TEST(SessionEndDisk, SigtermWhileAThreadIsHeldEndsWithinTheLimitFreeingNothingUnderIt) {
    // The session's limit in real seconds; the margin is for a loaded
    // machine, and twice the limit breaks it. How long a held call is kept
    // before the test lets it go whatever happened.
    const double limit = kEndSessionWaitMs / 1000.0 * ClockScale();
    const double margin = limit / 2;
    constexpr double kReleaseAfter = 30.0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder output;
        QvxSim sim(SessionEndScenario(2));
        const HeadlessRun run(sim.Address());
        ASSERT_TRUE(run.Watching());

        InjectedFaults faults;
        std::string eventText;
        Held held{sim, faults, output.path(), eventText};
        std::atomic<bool> returned{false};
        std::atomic<bool> hung{false};
        std::atomic<int> linesBeforeEnd{-1};
        std::atomic<std::size_t> statusesBeforeEnd{0};
        std::atomic<double> took{-1.0};
        // The operator: connect, switch logging on, run; once both ports
        // have measured, the thread is held, and the session ends.
        std::thread operatorThread([&] {
            int stateAfterConnect = -1;
            linesBeforeEnd = RunCyclesWithLogging(output.path(), stateAfterConnect);
            if (linesBeforeEnd >= 2) {
                hung = c.hold(held);
            }
            statusesBeforeEnd = RecoverStatuses().size();
            const auto sent = Clock::now();
            kill(getpid(), SIGTERM);
            while (!returned && SecondsSince(sent) < kReleaseAfter) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (returned) {
                took = SecondsSince(sent);
            }
        });
        static std::string name = TestProgramName();
        static char* argv[] = {name.data(), nullptr};
        int argc = 1;
        const int result = OrvaneMain(argc, argv);
        returned = true;
        operatorThread.join();
        // Whatever the end left running may still come back: the program
        // then ends without its teardown (what main does with it).
        const bool leftBehind = ThreadsLeftBehind();
        const bool applying = Table.requestedRow != 0;
        const bool running =
            Measure.threadCount != 0 || Measure.startRunning != 0 || Measure.teardownRunning != 0;
        // The disk answers again, and so does the instrument.
        faults.Heal("/Measure_");
        faults.Heal("/Log_");
        sim.ClearFaults();
        // The thread left behind writes its lines and ends; waited for on
        // the engine's own signals, so that its last touch of Measure comes
        // before the test's end.
        const int threadsLimitMs = static_cast<int>(60000 / ClockScale());
        const bool threadEnded =
            WaitForMeasureThreadsEnded(threadsLimitMs) == 1 &&
            Measure.wake.WaitUntil(threadsLimitMs, [] { return Table.requestedRow == 0; }) &&
            WaitForButtonThreads(threadsLimitMs) == 1;
        MeasureHooks.setRecoverAfterRebootStatus = nullptr;
        // What the program left for main to skip, freed for the next case.
        if (leftBehind) {
            TearDownProgram();
        }

        EXPECT_EQ(result, 0);
        ASSERT_GE(linesBeforeEnd, 2);
        ASSERT_TRUE(hung) << "nothing was held";
        ASSERT_GE(took, 0.0) << "the program waited for the held thread";
        EXPECT_LT(took, limit + margin) << "the session's limit is " << limit << " s";
        EXPECT_TRUE(leftBehind || (!applying && !running))
            << "the program would tear down under a thread that still runs";
        EXPECT_TRUE(threadEnded);
        const CsvLines after = ReadMeasureFiles(output.path());
        EXPECT_TRUE(after.whole);
        EXPECT_GE(after.data, linesBeforeEnd.load());
        if (c.logTexts) {
            ASSERT_FALSE(eventText.empty());
            const std::string logs = FilesText(output.path(), "Log_");
            EXPECT_NE(logs.find(";" + eventText + ";"), std::string::npos) << logs;
            EXPECT_EQ(logs.find("Unknown ("), std::string::npos) << logs;
        }
        // Nothing cleared the recovery state after the end, not even the
        // thread that came back.
        const std::vector<int> statuses = RecoverStatuses();
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(std::count(statuses.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                    statusesBeforeEnd.load(), statuses.size())),
                             statuses.end(), 0),
                  0);
    }
}
