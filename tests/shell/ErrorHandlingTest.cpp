// ErrorHandling on the headless program: what the status line, the slide,
// the Abort button and the status cell show during and after the wait, what
// an abort gives up, one error at a time from several threads in their
// order, and the two ways the cycles could get stuck or ended by mistake.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// A step as its caller's retry loop runs it: each attempt hangs until the
// test says how it ends (as a request hangs for its reply time-out), a
// failure goes through ErrorHandling, a success calls EndErrorHandling.
class RetriedStep {
  public:
    enum Outcome { kHangs, kFails, kSucceeds };

    RetriedStep(std::string text, int row, MeasureThreadContext* context, int sleepMs = 70)
        : thread_([this, text = std::move(text), row, context, sleepMs] {
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
              for (;;) {
                  ++attempts_;
                  int outcome = kHangs;
                  while ((outcome = outcome_.exchange(kHangs)) == kHangs) {
                      if (std::chrono::steady_clock::now() > deadline) {
                          result_ = -2;
                          return;
                      }
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  }
                  if (outcome == kSucceeds) {
                      EndErrorHandling();
                      result_ = 1;
                      return;
                  }
                  if (Handle(text, row, context, sleepMs) == 0) {
                      result_ = 0;
                      return;
                  }
              }
          }) {}
    ~RetriedStep() {
        if (thread_.joinable()) {
            outcome_ = kSucceeds;
            thread_.join();
        }
    }
    // Ends the attempt that hangs now (or the next one).
    void End(Outcome outcome) { outcome_ = outcome; }
    int Attempts() const { return attempts_; }
    // 1 succeeded, 0 given up, -2 the test never ended an attempt.
    int Join() {
        thread_.join();
        return result_;
    }

  private:
    std::atomic<int> outcome_{kHangs};
    std::atomic<int> attempts_{0};
    std::atomic<int> result_{-1};
    std::thread thread_;
};

constexpr const char* kTimeout = ">>> Couldn't execute (Get # loglist entries).\nTimeout";
constexpr const char* kTimeoutShown =
    ">>> Couldn't execute (Get # loglist entries).\nTimeout\nRetrying shortly...";

void ShowBefore() {
    SetCtrlVal(Gui.mainPanel, TEXT_STATUS, std::string(">>> Before"));
    SetCtrlAttribute(Gui.mainPanel, TEXT_STATUS, CtrlAttr::TextBgColor, MakeColor(1, 2, 3));
}

}  // namespace

// An instrument that stops answering holds every repeat for a whole reply
// time-out: the error, its Abort button and the row's warning picture stay
// on show through each repeat, and leave only when the step succeeds.
TEST_F(ErrorHandlingTest, TheErrorStaysThroughEveryRepeatUntilTheStepSucceeds) {
    ShowBefore();
    StartProgressIndication(">>> Working", MakeColor(220, 255, 220), 1000000);
    ASSERT_TRUE(WaitUntil([] { return StatusText() == ">>> Working"; }));

    RetriedStep step(kTimeout, 3, nullptr);
    step.End(RetriedStep::kFails);
    ASSERT_TRUE(WaitUntil([] { return AbortVisible() == 1; }));
    EXPECT_EQ(StatusText(), kTimeoutShown);
    EXPECT_EQ(CellPicture(1, 3), kWarning);
    for (int repeat = 2; repeat <= 3; ++repeat) {
        SCOPED_TRACE("repeat " + std::to_string(repeat));
        ASSERT_TRUE(WaitUntil([&] { return step.Attempts() == repeat; }));
        // The repeat hangs, as a request without an answer does.
        EXPECT_EQ(StatusText(), kTimeoutShown);
        EXPECT_EQ(StatusColour(), kYellow);
        EXPECT_EQ(AbortVisible(), 1);
        EXPECT_EQ(SlideWidth(), 270);
        EXPECT_EQ(CellPicture(1, 3), kWarning);
        EXPECT_EQ(Progress.errorShown, 1);
        EXPECT_EQ(Progress.running, 0) << "no indication may write over the error";
        step.End(repeat == 2 ? RetriedStep::kFails : RetriedStep::kSucceeds);
    }
    EXPECT_EQ(step.Join(), 1);
    EXPECT_EQ(AbortVisible(), 0);
    EXPECT_EQ(SlideWidth(), 330);
    EXPECT_EQ(CellPicture(1, 3), kRestore);
    EXPECT_EQ(Progress.errorShown, 0);
    // The indication that ran before runs again, from its start.
    EXPECT_EQ(Progress.running, 1);
    EXPECT_TRUE(WaitUntil([] { return StatusText() == ">>> Working"; }));
}

// Two inputs fail at once: the line says so, and the first to recover
// leaves the other's error on show, with its picture and the button.
TEST_F(ErrorHandlingTest, SeveralThreadsFailingSayHowManyAndNoneHidesAnothersError) {
    ShowBefore();
    MeasureThreadContext first;
    MeasureThreadContext second;
    RetriedStep a("error A", 1, &first);
    a.End(RetriedStep::kFails);
    ASSERT_TRUE(WaitUntil([&] { return a.Attempts() == 2; }));
    RetriedStep b("error B", 2, &second);
    b.End(RetriedStep::kFails);
    ASSERT_TRUE(WaitUntil([&] { return b.Attempts() == 2; }));
    EXPECT_EQ(StatusText(), "error B\nRetrying shortly... (2 threads failing)");
    EXPECT_EQ(CellPicture(1, 1), kWarning);
    EXPECT_EQ(CellPicture(1, 2), kWarning);

    // A's repeat fails once more while B's hangs: its countdown shows its
    // own text, still counting both.
    a.End(RetriedStep::kFails);
    ASSERT_TRUE(WaitUntil([&] { return a.Attempts() == 3; }));
    EXPECT_EQ(StatusText(), "error A\nRetrying shortly... (2 threads failing)");

    a.End(RetriedStep::kSucceeds);
    EXPECT_EQ(a.Join(), 1);
    EXPECT_EQ(StatusText(), "error B\nRetrying shortly...");
    EXPECT_EQ(StatusColour(), kYellow);
    EXPECT_EQ(AbortVisible(), 1);
    EXPECT_EQ(CellPicture(1, 1), kRestore);
    EXPECT_EQ(CellPicture(1, 2), kWarning);

    b.End(RetriedStep::kSucceeds);
    EXPECT_EQ(b.Join(), 1);
    EXPECT_EQ(StatusText(), ">>> Before");
    EXPECT_EQ(StatusColour(), MakeColor(1, 2, 3));
    EXPECT_EQ(AbortVisible(), 0);
    EXPECT_EQ(CellPicture(1, 2), kRestore);
}

// Abort pressed while a repeat hangs counts once the repeat has failed;
// a repeat that succeeds first ends the error, and the press with it.
TEST_F(ErrorHandlingTest, AbortPressedDuringARepeatGivesUpTheStepWhenTheRepeatFails) {
    struct Case {
        const char* name;
        bool measurementThread;
        RetriedStep::Outcome repeat;
        int result;
        int runControlAfter;
    };
    for (const Case c : {Case{"measurement thread", true, RetriedStep::kFails, 0, RUN_TERMINATE},
                         Case{"other thread", false, RetriedStep::kFails, 0, RUN_ACTIVE},
                         Case{"repeat succeeds", true, RetriedStep::kSucceeds, 1, RUN_ACTIVE}}) {
        SCOPED_TRACE(c.name);
        Measure.runControl = RUN_ACTIVE;
        ShowBefore();
        MeasureThreadContext context;
        RetriedStep step(kTimeout, 4, c.measurementThread ? &context : nullptr);
        step.End(RetriedStep::kFails);
        ASSERT_TRUE(WaitUntil([&] { return step.Attempts() == 2; }));
        {
            std::lock_guard<OwnedLock> guard(Measure.lock);
            Gui.abortRequested = 1;
        }
        step.End(c.repeat);
        EXPECT_EQ(step.Join(), c.result);
        EXPECT_EQ(Measure.runControl, c.runControlAfter);
        EXPECT_EQ(AbortVisible(), 0);
        EXPECT_EQ(StatusText(), ">>> Before");
        EXPECT_EQ(CellPicture(1, 4), c.result == 1 ? kRestore : kWarning);
    }
}

// A thread whose error shows from its last repeat and is told to pause
// takes the error off before it parks: paused cycles do not read as an
// outage. A thread that ends without a word takes its error along.
TEST_F(ErrorHandlingTest, AShownErrorLeavesWhenItsThreadParksOrEnds) {
    ShowBefore();
    MeasureThreadContext context;
    {
        RetriedStep step(kTimeout, 2, &context);
        step.End(RetriedStep::kFails);
        ASSERT_TRUE(WaitUntil([&] { return step.Attempts() == 2; }));
        {
            std::lock_guard<OwnedLock> guard(Measure.lock);
            Measure.runControl = RUN_PAUSE;
        }
        step.End(RetriedStep::kFails);
        const bool parked = WaitUntil([] { return MeasureThreadsParked() == 1; });
        EXPECT_TRUE(parked);
        EXPECT_EQ(AbortVisible(), 0);
        EXPECT_EQ(Progress.errorShown, 0);
        // The park's own progress may write the line by now.
        EXPECT_EQ(StatusText().find("Retrying"), std::string::npos) << StatusText();
        {
            std::lock_guard<OwnedLock> guard(Measure.lock);
            Measure.runControl = RUN_ACTIVE;
        }
        EXPECT_EQ(step.Join(), 0) << "a thread that was parked gives its step up";
    }

    ShowBefore();
    std::thread ending([] { Handle(kTimeout, 0, nullptr); });
    ending.join();
    EXPECT_EQ(AbortVisible(), 0);
    EXPECT_EQ(Progress.errorShown, 0);
    EXPECT_EQ(StatusText(), ">>> Before");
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
    // Each repeats its step until all have shown their errors.
    std::atomic<bool> allShown{false};
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            results[static_cast<std::size_t>(i)] =
                Handle("error " + std::to_string(i), i + 1, &contexts[static_cast<std::size_t>(i)],
                       kSliceMs);
            WaitUntil([&] { return allShown.load(); });
            EndErrorHandling();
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
    allShown = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Each error stays on show after its countdown, until its thread ends.
    EXPECT_EQ(shown,
              (std::vector<std::string>{"error 0\nRetrying shortly...",
                                        "error 1\nRetrying shortly... (2 threads failing)",
                                        "error 2\nRetrying shortly... (3 threads failing)"}));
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
