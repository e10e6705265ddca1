// The commands that end or park the cycles while a thread of the cycles is
// held by the measurement folder's disk (a share that stops answering): an
// open that hangs, through the output files' seam, of a running thread's
// next file or of a parked thread's retry of an owed cut back. The program,
// started as its programs start it (headless), runs its cycles; each
// command keeps the window answering, says on the status line that it waits
// for the measurement folder, and ends or parks within the session's limit,
// leaving behind only the held thread; a quit keeps the recovery state, and
// once the disk answers again the held thread ends its work whole.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ButtonThreads.h"
#include "Clock.h"
#include "CycleResults.h"
#include "FileFaults.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "QvxSim.h"
#include "RecoverRecord.h"
#include "Startup.h"
#include "TempFolder.h"
#include "TestEdition.h"
#include "UiResponder.h"
#include "UiView.h"
#include "UserInterface.h"
#include "Waiting.h"
#include "gui.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kWaitingText = ">>> Waiting for the measurement folder...";
// A command that has not ended after this many real seconds is taken as
// hung: the disk is let go, so that the session can end.
constexpr double kHungAfter = 15.0;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string StatusLine() {
    std::string text;
    GetCtrlVal(Gui.mainPanel, TEXT_STATUS, text);
    return text;
}

int Dimmed(int control) {
    int dimmed = -1;
    GetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::Dimmed, dimmed);
    return dimmed;
}

void Press(int control) {
    PostUserEvent(Gui.mainPanel, control, EVENT_COMMIT);
}

// A command that runs on a button thread of its own, begun.
bool PressCommand(int control) {
    Press(control);
    return WaitFor([] { return ButtonThreadsRunning() > 0; });
}

bool CommandsDone() {
    return ButtonThreadsRunning() == 0 && Gui.busyTsv.Get() == 0;
}

// The recovery statuses set from `from` on hold no "off": a quit that left a
// thread behind keeps the recovery state as the end of a session does.
void ExpectRecoveryKeptSince(std::size_t from) {
    const std::vector<int> statuses = RecoverStatuses();
    EXPECT_EQ(
        std::count(statuses.begin() + static_cast<std::ptrdiff_t>(std::min(from, statuses.size())),
                   statuses.end(), RECOVER_STATUS_OFF),
        0);
}

// The operator at the program's window, from a thread of its own.
struct Operator {
    QvxSim& sim;
    InjectedFaults& faults;
    const std::string output;
    ScriptedResponder& responder;
    std::atomic<bool>& returned;
    // The recovery statuses before a quit that left the held thread behind.
    std::optional<std::size_t> quitAt{};
    // The session's limit in real seconds; the margin is for a loaded
    // machine, and twice the limit breaks it.
    const double limit = kEndSessionWaitMs / 1000.0 * ClockScale();
    const double margin = limit / 2;

    // A running thread's next open hangs: the measurement files go from
    // under the cycles, whose next measurement opens a new one.
    bool HoldARunningThread() {
        faults.Hang(FileCall::Open, "/Measure_");
        for (const auto& file : std::filesystem::directory_iterator(output)) {
            if (file.path().filename().string().rfind("Measure_", 0) == 0) {
                std::filesystem::remove(file.path());
            }
        }
        return faults.WaitForHanging(30000);
    }

    // A measurement file tears, its cut failing; the parked cycles (after
    // `park`, the pause or the stop button) retry the cut, and that retry's
    // open hangs.
    bool HoldAParkedThread(int park, ProgramState parked) {
        faults.Fail(FileCall::Truncate, "Measure_", EIO);
        faults.Shorten(FileCall::Write, "/Measure_", 10);
        faults.Fail(FileCall::Write, "/Measure_", ENOSPC);
        if (!WaitFor([&] { return faults.Calls(FileCall::Truncate, "Measure_") > 0; })) {
            return false;
        }
        faults.Heal("/Measure_");
        Press(park);
        if (!WaitFor([&] { return Main.state == parked && CommandsDone(); })) {
            return false;
        }
        faults.Hang(FileCall::Open, "/Measure_");
        return faults.WaitForHanging(30000);
    }

    // A command (`what`, begun just before) ends when done() holds: within
    // the limit, the window answering and the status line telling the wait
    // meanwhile (`waits`; a command that does not wait need not tell). One
    // that takes past kHungAfter fails, and the disk is let go.
    bool EndsWithinTheLimit(const char* what, const std::function<bool()>& done,
                            bool waits = true) {
        const auto start = Clock::now();
        bool told = false;
        // The window answers: the tick of its title timer, which the event
        // loop runs and which switches the timer off, comes.
        SetCtrlAttribute(Gui.mainPanel, TIMER_TITLE_UPDATE, CtrlAttr::Enabled, 1);
        bool answered = !waits;
        while (!done() && SecondsSince(start) < kHungAfter) {
            told = told || StatusLine() == kWaitingText;
            int ticking = 1;
            GetCtrlAttribute(Gui.mainPanel, TIMER_TITLE_UPDATE, CtrlAttr::Enabled, ticking);
            answered = answered || ticking == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const double took = SecondsSince(start);
        if (!done()) {
            ADD_FAILURE() << what << " had not ended after " << took
                          << " s; the disk is let go (the session's limit is " << limit << " s)";
            faults.Heal("/Measure_");
            return WaitFor(done);
        }
        EXPECT_LT(took, limit + margin)
            << what << " took " << took << " s; the session's limit is " << limit << " s";
        EXPECT_TRUE(told || !waits)
            << what << ": the status line never said \"" << kWaitingText << "\"";
        EXPECT_TRUE(answered) << what << ": the window did not answer meanwhile";
        return true;
    }

    // The window's close box, Yes to its question: the program ends within
    // the limit, leaving the held thread behind with the recovery state
    // kept, also once that thread comes back (RunSession looks).
    void QuitByTheCloseBox() {
        quitAt = RecoverStatuses().size();
        responder.Accept();  // "This will end the cycles. Are you sure?"
        PostUserEvent(Gui.mainPanel, 0, EVENT_CLOSE);
        EndsWithinTheLimit("the close box's quit", [&] { return returned.load(); });
        EXPECT_TRUE(ThreadsLeftBehind());
    }
};

// Runs the program as its programs run it (headless) against a simulated
// instrument of two ports, the operator's steps on a thread of their own
// once the cycles log; the steps end the program (a quit, or SIGTERM). What
// the end left behind is let go afterwards and freed for the next session;
// then every measurement file ends with a whole line.
void RunSession(const std::function<void(Operator&)>& steps) {
    TempFolder output;
    QvxSim sim(SessionEndScenario(2));
    const HeadlessRun run(sim.Address());
    ASSERT_TRUE(run.Watching());

    InjectedFaults faults;
    ScriptedResponder responder;
    std::atomic<bool> returned{false};
    Operator op{sim, faults, output.path(), responder, returned};
    std::thread operatorThread([&] {
        int stateAfterConnect = -1;
        if (RunCyclesWithLogging(output.path(), stateAfterConnect) >= 2) {
            steps(op);
        } else {
            ADD_FAILURE() << "no cycles ran; state after the connect " << stateAfterConnect;
        }
        // Steps that stopped short end the program as the session's end.
        if (!WaitFor([&] { return returned.load(); }, 30000)) {
            faults.Heal("/Measure_");
            kill(getpid(), SIGTERM);
        }
    });
    static std::string name = TestProgramName();
    static char* argv[] = {name.data(), nullptr};
    int argc = 1;
    EXPECT_EQ(OrvaneMain(argc, argv), 0);
    returned = true;
    operatorThread.join();

    const bool leftBehind = ThreadsLeftBehind();
    // The cuts first: the held open then goes on to a cut that works.
    faults.Heal("Measure_");
    faults.Heal("/Measure_");
    const int minute = static_cast<int>(60000 / ClockScale());
    EXPECT_EQ(WaitForMeasureThreadsEnded(minute), 1);
    EXPECT_EQ(WaitForButtonThreads(minute), 1);
    if (op.quitAt) {
        ExpectRecoveryKeptSince(*op.quitAt);
    }
    MeasureHooks.setRecoverAfterRebootStatus = nullptr;
    if (leftBehind) {
        TearDownProgram();
    }
    EXPECT_TRUE(ReadMeasureFiles(output.path()).whole);
}

}  // namespace

TEST(HeldDiskCommands, TheCloseBoxInThePauseWhileTheParkedThreadsCutHangsEndsWithinTheLimit) {
    RunSession([](Operator& op) {
        ASSERT_TRUE(op.HoldAParkedThread(PICTUREBUTTON_PAUSE, STATE_PAUSED));
        op.QuitByTheCloseBox();
    });
}

TEST(HeldDiskCommands, PauseContinueStopRestartAndAbortOfARunningThreadHeldInAnOpen) {
    RunSession([](Operator& op) {
        ASSERT_TRUE(op.HoldARunningThread());
        // Each parks the cycles within the limit, the held thread still
        // active, and the same button runs them on at once.
        const struct {
            int button;
            ProgramState parked;
            const char* park;
            const char* runOn;
        } parks[] = {
            {PICTUREBUTTON_PAUSE, STATE_PAUSED, "the pause", "the continue"},
            {PICTUREBUTTON_RUN, STATE_STOPPED, "the stop", "the restart"},
        };
        for (const auto& p : parks) {
            Press(p.button);
            ASSERT_TRUE(op.EndsWithinTheLimit(
                p.park, [&] { return Main.state == p.parked && CommandsDone(); }));
            EXPECT_EQ(Dimmed(p.button), 0) << p.park << ": no " << p.runOn;
            Press(p.button);
            ASSERT_TRUE(op.EndsWithinTheLimit(
                p.runOn, [] { return Main.state == STATE_RUNNING; }, false));
        }

        // The configuration button ends the cycles; the held thread still
        // lives, so no new cycles may start under it until it ends.
        op.responder.Accept();
        ASSERT_TRUE(PressCommand(PICTUREBUTTON_TABLE));
        ASSERT_TRUE(op.EndsWithinTheLimit("the abort", [] { return CommandsDone(); }));
        EXPECT_NE(Main.state, STATE_READY);
        EXPECT_EQ(Dimmed(PICTUREBUTTON_RUN), 1);
        EXPECT_EQ(StatusLine(), kWaitingText);
        // Once the disk answers, the thread ends its cycles: ready, once its
        // teardown is through.
        op.faults.Heal("/Measure_");
        ASSERT_EQ(WaitForMeasureThreadsEnded(static_cast<int>(60000 / ClockScale())), 1);
        ASSERT_TRUE(WaitFor([] { return Main.state == STATE_READY && CommandsDone(); }));
        EXPECT_EQ(StatusLine(), ">>> Ready for cycles...");
        EXPECT_EQ(Dimmed(PICTUREBUTTON_RUN), 0);
        EXPECT_EQ(RecoverStatuses().back(), RECOVER_STATUS_OFF);
        kill(getpid(), SIGTERM);
    });
}

TEST(HeldDiskCommands, RestartAndConfigurationOfStoppedCyclesThenTheCloseBoxWhileACutHangs) {
    RunSession([](Operator& op) {
        ASSERT_TRUE(op.HoldAParkedThread(PICTUREBUTTON_RUN, STATE_STOPPED));
        Press(PICTUREBUTTON_RUN);
        ASSERT_TRUE(op.EndsWithinTheLimit(
            "the restart", [] { return Main.state == STATE_RUNNING; }, false));
        Press(PICTUREBUTTON_RUN);
        ASSERT_TRUE(op.EndsWithinTheLimit(
            "the stop", [] { return Main.state == STATE_STOPPED && CommandsDone(); }, false));

        // Stopped: the configuration button asks nothing.
        ASSERT_TRUE(PressCommand(PICTUREBUTTON_TABLE));
        ASSERT_TRUE(op.EndsWithinTheLimit("the return to the configuration table",
                                          [] { return CommandsDone(); }));
        EXPECT_EQ(Dimmed(PICTUREBUTTON_RUN), 1);
        op.QuitByTheCloseBox();
        EXPECT_EQ(op.responder.Unexpected(), 0u);
    });
}
