// The RF settle wait on the program's monotonic clock: the loss of the old
// signal, the stable stretch of the new one, both limits, and a step of the
// wall clock in the middle; and each edition's column and limits.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "AnalyzerFixture.h"
#include "Clock.h"
#include "Edition.h"
#include "MeasureQvxControl.h"

using nlohmann::json;

namespace {

const std::string kBerBeforeBch = ".3.2.1.6.1.19";

class Settle : public AnalyzerTest {
  protected:
    void Start(const json& behaviour) {
        StartInstrument({{"analyzers",
                          {{{"ports", {{{"capability", {"DVBT2"}}, {"behaviour", behaviour}}}}}}}});
    }
    // Retunes the port, then waits as the DVB-T2 edition does with no extra
    // time; returns the wait's length in program seconds.
    double RetuneAndWait() {
        ConfigurationEntry entry = Entry(0, 1);
        entry.frequency = 474;
        EXPECT_EQ(QVX_SetDvbT2Configuration(instrument_, entry).code, 0);
        const double start = ClockSeconds();
        Qvx_WaitForRfSettle(instrument_, entry, kBerBeforeBch, 2, 12, nullptr);
        return ClockSeconds() - start;
    }
};

}  // namespace

TEST_F(Settle, WaitsForTheLossThenForAStableStretchWithinItsLimits) {
    if (EDITION != EDITION_DVB_T2) {
        GTEST_SKIP() << "the wait itself is the same in every edition";
    }
    struct Case {
        const char* name;
        json behaviour;
        double shortest, longest;
    };
    // A request takes a share of a poll, the more on a busy machine; the
    // bounds allow for it and still tell the three endings apart.
    const Case cases[] = {
        // Lost from the retune on, so that the first poll sees the loss
        // however late a loaded machine lets it come; the loss begins with
        // the retune's own request, before the wait is clocked.
        {"lost at once for 4 s, then stable for 2 s",
         {{"nanAfterRetune", {{"after", 0}, {"for", 4}}}},
         5,
         9.5},
        {"never lost: the loss limit", json::object(), 10, 11.5},
        {"never back: the whole limit", {{"nanAfterRetune", {{"for", 1000}}}}, 12, 13.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.behaviour);
        const double waited = RetuneAndWait();
        EXPECT_GE(waited, c.shortest);
        EXPECT_LE(waited, c.longest);
        sim_.reset();
        QVX_CloseSession(instrument_.session);
        instrument_.session = 0;
    }
}

TEST_F(Settle, AStepOfTheWallClockNeitherEndsNorStretchesTheWait) {
    if (EDITION != EDITION_DVB_T2) {
        GTEST_SKIP() << "the wait itself is the same in every edition";
    }
    Start(json::object());
    std::atomic<bool> waiting{true};
    std::thread stepper([&] {
        // A year ahead while the wait runs, then back again.
        Sleep(2000);
        SetClockStartTime(2031, 6, 1, 12, 0, 0);
        Sleep(2000);
        SetClockStartTime(2020, 1, 1, 0, 0, 0);
        waiting = false;
    });
    const double waited = RetuneAndWait();
    stepper.join();
    EXPECT_GE(waited, 10);
    EXPECT_LE(waited, 11.5);
}

TEST(SettleParameters, EachEditionsColumnAndLimits) {
    ConfigurationEntry entry;
    entry.dvbsStandardIndex = 1;
    std::string column;
    int settle = 0;
    int timeout = 0;
    const int waits = QVX_GetRfSettleParameters(entry, 3, column, settle, timeout);
    switch (EDITION) {
        case EDITION_DVB_T2:
            EXPECT_EQ(column, ".3.2.1.6.1.19");
            EXPECT_EQ(timeout, 15);
            break;
        case EDITION_DVB_S:
            EXPECT_EQ(column, ".3.2.1.2.1.31");
            EXPECT_EQ(timeout, 10);
            entry.dvbsStandardIndex = 0;
            QVX_GetRfSettleParameters(entry, 3, column, settle, timeout);
            EXPECT_EQ(column, ".3.2.1.2.1.21");
            break;
        default:
            EXPECT_EQ(waits, 0);
            return;
    }
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(settle, 2);
}
