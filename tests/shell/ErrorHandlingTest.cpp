// ErrorHandling on the headless program: what the status line, the slide,
// the Abort button and the status cell show during and after the wait, what
// an abort gives up, one error at a time from several threads in their
// order, and the two ways the cycles could get stuck or ended by mistake.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ErrorHandling.h"
#include "GuiRecord.h"
#include "MeasureControl.h"
#include "MeasureRecord.h"
#include "MeasureThreadContext.h"
#include "ProgressControl.h"
#include "StartedProgram.h"
#include "UiTypes.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

constexpr int kYellow = MakeColor(255, 255, 220);
constexpr int kRestore = 61;
constexpr int kWarning = 36;

class ErrorHandlingTest : public StartedProgramTest {};

int Handle(const std::string& text, int row, MeasureThreadContext* context, int sleepMs = 70) {
    return ErrorHandling(text, kYellow, sleepMs, row, kRestore, kWarning, 1, context);
}

}  // namespace

TEST_F(ErrorHandlingTest, ShowsTheErrorDuringTheWaitAndRestoresEverythingAfterIt) {
    SetCtrlVal(Gui.mainPanel, TEXT_STATUS, std::string(">>> Before"));
    SetCtrlAttribute(Gui.mainPanel, TEXT_STATUS, CtrlAttr::TextBgColor, MakeColor(1, 2, 3));
    StartProgressIndication(">>> Working", MakeColor(220, 255, 220), 1000000);
    ASSERT_TRUE(WaitUntil([] { return StatusText() == ">>> Working"; }));

    std::atomic<int> result{-1};
    std::thread caller(
        [&] { result = Handle(">>> Couldn't execute (Clear log).\nX", 3, nullptr); });
    ASSERT_TRUE(WaitUntil([] { return AbortVisible() == 1; }));
    EXPECT_EQ(StatusText(), ">>> Couldn't execute (Clear log).\nX\nRetrying shortly...");
    EXPECT_EQ(StatusColour(), kYellow);
    EXPECT_EQ(SlideWidth(), 270);
    EXPECT_EQ(CellPicture(1, 3), kWarning);
    caller.join();

    EXPECT_EQ(result, 1);
    EXPECT_EQ(AbortVisible(), 0);
    EXPECT_EQ(SlideWidth(), 330);
    EXPECT_EQ(CellPicture(1, 3), kRestore);
    // The indication that ran before runs again, from its start.
    EXPECT_EQ(Progress.running, 1);
    EXPECT_TRUE(WaitUntil([] { return StatusText() == ">>> Working"; }));
}

TEST_F(ErrorHandlingTest, AbortGivesUpTheRetryAndEndsTheCyclesOnlyInsideAMeasurementThread) {
    struct Case {
        bool measurementThread;
        int runControlAfter;
    };
    for (const Case c : {Case{false, RUN_ACTIVE}, Case{true, RUN_TERMINATE}}) {
        SCOPED_TRACE(c.measurementThread ? "measurement thread" : "other thread");
        Measure.runControl = RUN_ACTIVE;
        MeasureThreadContext context;
        const int before = CellPicture(1, 2);
        std::atomic<int> result{-1};
        std::thread caller([&] {
            result = Handle(">>> Couldn't execute (Monitor stop).\n", 0,
                            c.measurementThread ? &context : nullptr, 700);
        });
        ASSERT_TRUE(WaitUntil([] { return AbortVisible() == 1; }));
        Gui.abortRequested = 1;
        caller.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Gui.abortRequested, 0);
        EXPECT_EQ(Measure.runControl, c.runControlAfter);
        EXPECT_EQ(CellPicture(1, 2), before) << "row 0 marks no cell";
        EXPECT_EQ(AbortVisible(), 0);
    }
}

TEST_F(ErrorHandlingTest, MeasurementThreadsShowTheirErrorsOneAtATimeInTheirOrder) {
    constexpr int kThreads = 3;
    std::vector<MeasureThreadContext> contexts(kThreads);
    std::vector<std::thread> threads;
    std::vector<int> results(kThreads, -1);
    // Each error shows for 0.8 s (40 slices of 2 s at a hundredth): long
    // enough for the next threads to queue behind it and for the test to
    // see it, however slowly a busy machine starts them.
    constexpr int kSliceMs = 2000;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            results[static_cast<std::size_t>(i)] =
                Handle("error " + std::to_string(i), i + 1, &contexts[static_cast<std::size_t>(i)],
                       kSliceMs);
        });
        // Each queues before the next starts, so the order is known.
        if (!WaitUntil([&] { return Gui.errorQueue.Count() == static_cast<std::size_t>(i + 1); })) {
            ADD_FAILURE() << "thread " << i << " did not queue behind the others";
            break;
        }
    }
    std::vector<std::string> shown;
    while (shown.size() < kThreads && WaitUntil([&] {
               const std::string text = StatusText();
               return text.rfind("error ", 0) == 0 && (shown.empty() || text != shown.back());
           })) {
        shown.push_back(StatusText());
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"error 0\nRetrying shortly...",
                                               "error 1\nRetrying shortly...",
                                               "error 2\nRetrying shortly..."}));
    EXPECT_EQ(results, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(Gui.errorQueue.Count(), 0u);
}

// A pause while one thread's error shows: every thread must reach its park,
// including one that writes the status line between its checks, as every
// measurement thread does. Were the progress lock held while the erring
// thread parks, the writer would block on it and never park.
TEST_F(ErrorHandlingTest, APauseDuringAnErrorParksEveryThread) {
    MeasureThreadContext erring;
    MeasureThreadContext writing;
    std::atomic<int> result{-1};
    std::thread first([&] { result = Handle(">>> Couldn't execute (Clear log).\n", 1, &erring); });
    ASSERT_TRUE(WaitUntil([] { return AbortVisible() == 1; }));
    std::atomic<bool> writerDone{false};
    std::thread second([&] {
        for (int pass = 0; pass < 100000; ++pass) {
            {
                std::lock_guard<OwnedLock> guard(Progress.lock);
                if (Progress.errorShown == 0) {
                    SetCtrlVal(Progress.panel, Progress.textControl, std::string(">>> Writer"));
                }
            }
            if (MeasureThreadCheckButtonsAndWaitAndGetLogsHook(&writing, 0, "", 0, 0) == 0) {
                break;
            }
        }
        writerDone = true;
    });
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        Measure.runControl = RUN_PAUSE;
    }
    const bool bothParked =
        WaitUntil([] { return MeasureThreadsParked() == 2; }, std::chrono::seconds(10));
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        Measure.runControl = RUN_ACTIVE;
    }
    first.join();
    second.join();
    EXPECT_TRUE(bothParked);
    EXPECT_EQ(result, 0) << "a thread that was parked gives its step up";
    EXPECT_TRUE(writerDone);
    EXPECT_EQ(AbortVisible(), 0);
}

// While the cycles are paused, the operator aborts the retry of a thread
// outside them (the apply-one-row thread, the auto-resume countdown). That
// gives up that retry alone: the paused cycles stay paused.
TEST_F(ErrorHandlingTest, AbortingAnotherThreadsRetryLeavesPausedCyclesPaused) {
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        Measure.runControl = RUN_PAUSE;
    }
    MeasureThreadContext context;
    std::atomic<int> parkedResult{-1};
    std::thread measurement(
        [&] { parkedResult = Handle(">>> Couldn't execute (Get loglist entry).\n", 1, &context); });
    ASSERT_TRUE(WaitUntil([] { return MeasureThreadsParked() == 1; }));

    std::atomic<int> otherResult{-1};
    std::thread other([&] { otherResult = Handle(">>> Auto resuming...\n\n", 0, nullptr, 300); });
    ASSERT_TRUE(WaitUntil([] { return AbortVisible() == 1; }));
    Gui.abortRequested = 1;
    other.join();
    EXPECT_EQ(otherResult, 0);
    EXPECT_EQ(Measure.runControl, RUN_PAUSE);
    EXPECT_EQ(MeasureThreadsParked(), 1) << "the parked thread stays parked";

    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        Measure.runControl = RUN_ACTIVE;
    }
    measurement.join();
    EXPECT_EQ(parkedResult, 0);
    EXPECT_EQ(Measure.runControl, RUN_ACTIVE) << "continue resumes the cycles, nothing ended them";
}
