#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Clock.h"
#include "GuiRecord.h"
#include "QvxLogEntryTexts.h"
#include "SessionEnd.h"
#include "Startup.h"
#include "UiResource.h"
#include "UiView.h"
#include "UserInterface.h"

namespace {

// Counts the loads of one resource and fails the first `failures` of them.
class FailingLoads {
  public:
    FailingLoads(std::string resource, int failures)
        : resource_(std::move(resource)), failures_(failures) {
        SetPanelLoadFault([this](const std::string& loading, int) {
            if (loading != resource_) {
                return false;
            }
            std::lock_guard<std::mutex> guard(mutex_);
            times_.push_back(ClockSeconds());
            return static_cast<int>(times_.size()) <= failures_;
        });
    }
    ~FailingLoads() { SetPanelLoadFault(nullptr); }
    FailingLoads(const FailingLoads&) = delete;
    FailingLoads& operator=(const FailingLoads&) = delete;

    std::vector<double> Times() {
        std::lock_guard<std::mutex> guard(mutex_);
        return times_;
    }

  private:
    std::string resource_;
    int failures_;
    std::mutex mutex_;
    std::vector<double> times_;
};

void DiscardLoadedPanels() {
    for (int panel : {Gui.mainPanel, Gui.apePanel, Gui.ipPresetsPanel}) {
        if (panel > 0) {
            DiscardPanel(panel);
        }
    }
    Gui.mainPanel = Gui.apePanel = Gui.ipPresetsPanel = 0;
}

}  // namespace

// A panel that does not load is tried again every 200 ms, five times; the
// sixth failure ends main with -1 before any module is initialised.
TEST(Startup, PanelLoadsAreRetriedEvery200Milliseconds) {
    struct Case {
        const char* resource;
        int failures;
        int result;
        std::size_t attempts;
    };
    const Case cases[] = {
        {"gui.uir", 5, 0, 6},  {"gui.uir", 6, -1, 6},       {"ape.uir", 1, 0, 2},
        {"ape.uir", 6, -1, 6}, {"IpPresets.uir", 6, -1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.resource) + " failing " + std::to_string(c.failures));
        Gui.pictures.deletePicture = -7;  // an initialised GUI module overwrites it
        FailingLoads loads(c.resource, c.failures);
        int argc = 1;
        static char name[] = "orvane";
        char* argv[] = {name, nullptr};
        int result = 0;
        if (c.result == 0) {
            result = StartUpProgram(argc, argv);
        } else {
            result = OrvaneMain(argc, argv);
        }
        EXPECT_EQ(result, c.result);
        const std::vector<double> times = loads.Times();
        ASSERT_EQ(times.size(), c.attempts);
        for (std::size_t i = 1; i < times.size(); ++i) {
            const double gap = times[i] - times[i - 1];
            EXPECT_GE(gap, 0.199) << i;
            EXPECT_LT(gap, 3.0) << i;  // generous: a loaded CI machine is slow
        }
        if (c.result == 0) {
            EXPECT_GT(Gui.pictures.deletePicture, 0);
            TearDownProgram();
        } else {
            EXPECT_EQ(Gui.pictures.deletePicture, -7);
            EXPECT_EQ(QvxLogEntryTexts.count, 0);
            DiscardLoadedPanels();
        }
    }
}

// SIGTERM, SIGINT and the window's close end the event loop (the close as
// the quit command, which asks nothing without an instrument); main tears
// down and returns 0.
TEST(Startup, SessionEndsOnSignalsAndWindowClose) {
    // Blocked before any thread starts, as main does, so the signal can only
    // reach the program's own watch.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &signals, nullptr), 0);
    for (int how : {SIGTERM, SIGINT, 0}) {
        SCOPED_TRACE(how);
        std::thread ender([how] {
            int panel = 0;
            for (int i = 0; i < 5000 && (panel = GetActivePanel()) == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (how != 0) {
                kill(getpid(), how);
            } else {
                PostUserEvent(panel, 0, EVENT_CLOSE);
            }
        });
        int argc = 1;
        static char name[] = "orvane";
        char* argv[] = {name, nullptr};
        EXPECT_EQ(OrvaneMain(argc, argv), 0);
        ender.join();
        EXPECT_EQ(GetActivePanel(), 0);  // torn down
        EXPECT_EQ(QvxLogEntryTexts.count, 0);
    }
}

// The toolkit ends the process with exit() when its display goes away; a
// watch still running must not turn that into an abort.
TEST(Startup, ExitWhileTheSessionIsWatchedKeepsItsStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StartSessionEndWatch();
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}
