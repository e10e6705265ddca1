// The instrument input in use in the record Router while the TS Router
// edition's cycles run without an external router: the measurement thread
// moves it with every entry it applies while the user-interface thread draws
// the input overview from it. Under ThreadSanitizer neither side may meet the
// other's access unordered, and the overview never moves the port back.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "AnalyzerFixture.h"
#include "GuiControl.h"
#include "GuiRecord.h"
#include "MeasureQvxControl.h"
#include "MeasureThreadContext.h"
#include "QvxControl.h"
#include "RouterControl.h"

using nlohmann::json;

namespace {

constexpr int kApplies = 6;

class RouterPortThreads : public AnalyzerTest {
  protected:
    void SetUp() override {
        AnalyzerTest::SetUp();
        const json asi = {{"capability", {"ASI"}}};
        StartInstrument({{"analyzers", {{{"ports", {asi, asi, asi, asi}}}}}});
        Router.type = ROUTER_TYPE_INTERN;
        // The overview draws the detected instrument: both ports usable.
        Qvx.analyzerCount = 1;
        Qvx.analyzers[0] = instrument_.analyzers[0];
        Qvx.analyzers[0].ports[0].usable = 1;
        Qvx.analyzers[0].ports[1].usable = 1;
        instrument_.analyzers[0].ports = Qvx.analyzers[0].ports;
        for (int port = 1; port <= 2; ++port) {
            ConfigurationEntry entry = Entry(0, port, port);
            entry.inputMode = "ASI";
            entry.monitorConfiguration = "Default";
            context_.entries.push_back(entry);
        }
        instrument_.monitorConfigurations = {{"Default", RfLimits{}}};
        context_.instrument = instrument_;
        context_.pictures = Gui.pictures;
        context_.lastMonitorConfiguration = -1;
    }

    void TearDown() override {
        Qvx.analyzerCount = 0;
        Qvx.analyzers = {};
        AnalyzerTest::TearDown();
    }

    MeasureThreadContext context_;
};

}  // namespace

TEST_F(RouterPortThreads, TheCyclesMoveThePortWhileTheOverviewReadsIt) {
    std::atomic<int> applied{0};
    std::atomic<bool> done{false};
    // Halfway through, the cycles wait until the overview has been drawn
    // since their first apply, so that a redraw falls among the applies
    // whatever the scheduler runs first.
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    int redraws = 0;
    bool redrawnAmongTheApplies = false;
    std::thread cycles([&] {
        int redrawsAtFirstApply = 0;
        // As the measurement thread steps through its two entries.
        for (int k = 0; k < kApplies; ++k) {
            if (k == 1) {
                std::lock_guard<std::mutex> guard(gateMutex);
                redrawsAtFirstApply = redraws;
            }
            if (k == kApplies / 2) {
                std::unique_lock<std::mutex> lock(gateMutex);
                redrawnAmongTheApplies = gateChanged.wait_for(
                    lock, std::chrono::seconds(60), [&] { return redraws > redrawsAtFirstApply; });
            }
            const int index = k % 2 + 1;
            context_.currentIndex = index;
            context_.currentEntry = context_.entries[static_cast<std::size_t>(index - 1)];
            applied += QVX_ChangeConfiguration(context_.instrument, 0, 0, context_.pictures, 1,
                                               &context_, context_.entries, index);
        }
        done = true;
    });
    // The user-interface thread redraws the overview meanwhile, bounded
    // in time should the cycles hang.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < limit) {
        ShowInputs();
        {
            std::lock_guard<std::mutex> guard(gateMutex);
            ++redraws;
        }
        gateChanged.notify_all();
    }
    cycles.join();
    EXPECT_EQ(applied, kApplies);
    EXPECT_TRUE(redrawnAmongTheApplies);
    EXPECT_TRUE(ShownErrors().empty());
    // The last entry applied was the one on port 2.
    EXPECT_EQ(Router.analyzerIndex, 0);
    EXPECT_EQ(Router.portNumber, 2);
}
