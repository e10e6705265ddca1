// Loads on a worker thread, as the load button starts one without a device
// and as the recovery loads its file: the dialogs and the panel are reached
// from the worker while the main thread goes on, and a load with a file name
// starts again while an entry's analyzer has not logged on, until it has or
// the operator aborts the countdown.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "GuiRecord.h"
#include "MainRecord.h"
#include "ProgressControl.h"
#include "SettingsFile.h"
#include "SettingsFixture.h"
#include "Threads.h"
#include "UiDriver.h"
#include "UiResponder.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

constexpr const char* kRepeatText =
    ">>> Load procedure has to be repeated:\nReferenced analyzer(s) have not logged on yet."
    "\nRetrying shortly...";

// A load on a thread of its own; its result is -1 until it has returned.
class LoadingThread {
  public:
    explicit LoadingThread(const std::string& path = {}) : path_(path) {
        thread_ = std::thread([this] {
            id_ = CurrentThreadId();
            result_ = LoadSettings(path_.empty() ? nullptr : path_.c_str());
        });
    }
    ~LoadingThread() { thread_.join(); }
    LoadingThread(const LoadingThread&) = delete;
    LoadingThread& operator=(const LoadingThread&) = delete;

    int Result() const { return result_; }
    int Id() const { return id_; }

    // Runs step on the calling thread until the load has returned, at most
    // a generous while of real time; false when it has not.
    bool WaitWhile(const std::function<void()>& step) {
        return StepUntil([this] { return result_ != -1; }, step);
    }

    // Runs step on the calling thread until done() holds, at most a generous
    // while of real time; false when it does not.
    static bool StepUntil(const std::function<bool()>& done, const std::function<void()>& step) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

  private:
    std::string path_;
    std::atomic<int> result_{-1};
    std::atomic<int> id_{0};
    std::thread thread_;
};

}  // namespace

TEST_F(SettingsTest, ALoadOnAWorkerAsksItsDialogsThereWhileTheMainThreadGoesOn) {
    InstallActivation(true);
    ScriptedResponder responder;
    responder.Accept(FixturePath("dvbt2.cfg"));
    // The operator leaves the file chooser open until the main thread has
    // dispatched and read the panel while it shows: the main thread goes on
    // whatever the scheduler runs first.
    responder.Hold();
    const auto step = [] {
        DispatchPending();
        Cell(1, 3);
        ControlText(TEXT_QVX_IP);
    };
    LoadingThread load;
    // An assertion that gives up lets the load go on, so that it can be joined.
    struct ReleaseAtEnd {
        ScriptedResponder& responder;
        ~ReleaseAtEnd() { responder.Release(); }
    } releaseAtEnd{responder};
    ASSERT_TRUE(
        LoadingThread::StepUntil([&responder] { return !responder.AskedPopups().empty(); }, step));
    step();
    EXPECT_EQ(load.Result(), -1) << "the load went on past its open dialog";
    responder.Release();
    ASSERT_TRUE(load.WaitWhile(step));
    EXPECT_EQ(load.Result(), 1);
    const std::vector<ScriptedResponder::Asked> asked = responder.AskedPopups();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].threadId, load.Id());
    EXPECT_NE(asked[0].threadId, CurrentThreadId());
    EXPECT_EQ(Main.state, STATE_READY);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(ControlText(TEXT_QVX_IP), "192.168.1.20");
}

// The recovery's load: the first activation finds only analyzer A1, so the
// second entry (on 00:0A:1B:00:01:7F) cannot be placed; after the countdown
// the load starts again, connects again and finds both.
TEST_F(SettingsTest, ALoadWithAFileNameStartsAgainUntilTheAnalyzersHaveLoggedOn) {
    std::atomic<int> activations{0};
    LoadSettingsActivationHook = [&activations] {
        FillInstrument();
        if (++activations == 1) {
            Qvx.analyzerCount = 1;
        }
        Main.state = STATE_CONFIGURING;
    };
    LoadingThread load(FixturePath("dvbt2.cfg"));
    std::string shown;
    ASSERT_TRUE(load.WaitWhile([&shown] {
        std::lock_guard<OwnedLock> guard(Progress.lock);
        int visible = 0;
        GetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, visible);
        if (visible == 1) {
            shown = ControlText(TEXT_STATUS);
        }
    }));
    EXPECT_EQ(load.Result(), 1);
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(Main.state, STATE_READY);
    EXPECT_EQ(Cell(2, 6), "A2 P2");
    EXPECT_EQ(Gui.settingsFileName.Get().substr(Gui.settingsFileName.Get().size() - 9),
              "dvbt2.cfg");
    // Seen only when the main thread looked during the short countdown.
    if (!shown.empty()) {
        EXPECT_EQ(shown, kRepeatText);
    }
}

TEST_F(SettingsTest, AnAbortedCountdownEndsTheLoadInTheConfiguringState) {
    std::atomic<int> activations{0};
    LoadSettingsActivationHook = [&activations] {
        ++activations;
        FillInstrument();
        Qvx.analyzerCount = 1;  // A2 never logs on
        Main.state = STATE_CONFIGURING;
    };
    LoadingThread load(FixturePath("dvbt2.cfg"));
    std::string shown;
    // The operator presses Abort whenever the button shows, until the load
    // has given up.
    ASSERT_TRUE(load.WaitWhile([&shown] {
        std::lock_guard<OwnedLock> guard(Progress.lock);
        int visible = 0;
        GetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, visible);
        if (visible == 1) {
            shown = ControlText(TEXT_STATUS);
            Gui.abortRequested = 1;
        }
    }));
    EXPECT_EQ(load.Result(), 0);
    EXPECT_GE(activations, 1);
    EXPECT_EQ(shown, kRepeatText);
    EXPECT_EQ(Main.state, STATE_CONFIGURING);
    EXPECT_EQ(Rows(), 0) << "the table as the activation left it";
    EXPECT_EQ(Gui.settingsFileName.Get(), "");
}
