// The instrument gone for ten minutes of program time in the middle of a
// run (its simulator ended, then started again on the same address): every
// measurement thread reports the loss through ErrorHandling, repeats its
// step for as long as the instrument is away, and measures again once it is
// back; the process then holds the threads, descriptors and sockets it held
// before.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "Clock.h"
#include "EngineFixture.h"
#include "FaultsSupport.h"
#include "MeasureRecord.h"

namespace {

constexpr double kOutageSeconds = 600;  // of program time

class Outage : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        RecordErrorHandling();
    }

    // The measurement rows read per port ("analyzer.port"), in the log of
    // the simulator as it runs now.
    std::map<std::string, int> RowsPerPort() {
        std::map<std::string, int> rows;
        for (const PortRequest& r : Classify(Requests())) {
            if (r.kind == RequestKind::MeasurementRow) {
                ++rows[std::to_string(r.analyzer) + "." + std::to_string(r.port)];
            }
        }
        return rows;
    }

    bool EveryPortRead(int atLeast) {
        const std::map<std::string, int> rows = RowsPerPort();
        return rows.size() == kPorts &&
               std::all_of(rows.begin(), rows.end(),
                           [atLeast](const auto& port) { return port.second >= atLeast; });
    }

    static constexpr std::size_t kPorts = 4;
};

}  // namespace

TEST_F(Outage, EveryThreadRetriesThroughTheOutageAndResumesWithNothingLeftOver) {
    StartInstrument(2, 2);
    SetConfiguration(
        {Entry(0, 1, "a1p1"), Entry(0, 2, "a1p2"), Entry(1, 1, "a2p1"), Entry(1, 2, "a2p2")});
    Start();
    ASSERT_EQ(Measure.threadCount, static_cast<int>(kPorts));
    ASSERT_TRUE(WaitFor([&] { return EveryPortRead(2); }));
    ASSERT_TRUE(RecordedErrors().empty());
    const ProcessResources before = CountProcessResources();

    sim_->Silence();  // gone, and its address kept from other tests' simulators
    const double downAt = ClockSeconds();
    ASSERT_TRUE(WaitFor([&] { return ClockSeconds() - downAt >= kOutageSeconds; }, 120000));
    const std::vector<ShownError> during = RecordedErrors();

    const double upAt = ClockSeconds();
    sim_->Restart();
    ASSERT_TRUE(WaitFor([&] { return EveryPortRead(2); }, 60000));
    // Program seconds from the restart to the first measurement row of the
    // last port to measure again (the simulator's clock starts at its start).
    double resumedAfter = 0;
    std::set<std::string> seen;
    for (const PortRequest& r : Classify(Requests())) {
        const std::string port = std::to_string(r.analyzer) + "." + std::to_string(r.port);
        if (r.kind == RequestKind::MeasurementRow && seen.insert(port).second) {
            resumedAfter = std::max(resumedAfter, r.time);
        }
    }

    // Every thread told the operator, each through its own measurement
    // context, and repeated its step until the instrument came back.
    std::map<int, int> retriesPerThread;
    for (const ShownError& error : during) {
        EXPECT_TRUE(error.measurement) << error.text;
        EXPECT_EQ(error.text.rfind(">>> Couldn't execute (", 0), 0u) << error.text;
        ++retriesPerThread[error.thread];
    }
    EXPECT_EQ(retriesPerThread.size(), kPorts);
    const std::vector<ShownError> all = RecordedErrors();
    for (const ShownError& error : all) {
        EXPECT_NE(error.result, 0) << "no step was given up: " << error.text;
    }

    // The retries are over once the instrument answers again; the
    // threads, descriptors and sockets are those of before the outage.
    ProcessResources after;
    EXPECT_TRUE(WaitFor(
        [&] {
            after = CountProcessResources();
            return after == before;
        },
        20000))
        << "before: " << ToText(before) << "; after: " << ToText(after);
    Stop();

    int fewest = 0;
    int most = 0;
    for (const auto& [thread, count] : retriesPerThread) {
        fewest = fewest == 0 ? count : std::min(fewest, count);
        most = std::max(most, count);
    }
    std::printf(
        "outage of %.0f s of program time (%.1f s real): %zu errors shown, %d to %d per "
        "thread; measuring again %.1f s of program time (%.2f s real) after the restart; "
        "before: %s; after: %s\n",
        upAt - downAt, (upAt - downAt) * ClockScale(), all.size(), fewest, most, resumedAfter,
        resumedAfter * ClockScale(), ToText(before).c_str(), ToText(after).c_str());
    RecordProperty("errors_shown", static_cast<int>(all.size()));
    RecordProperty("resumed_after_program_seconds", std::to_string(resumedAfter));
}
