// The rule by which a measurement thread tells a restarted instrument from
// one that was only out of reach: its up-time must have gone on as the real
// clock did between two readings, within the bounds of when each was taken.

#include <gtest/gtest.h>

#include <cstdint>

#include "MeasureQvxControl.h"

namespace {

constexpr std::uint32_t kDay = 8640000;  // hundredths of a second
constexpr std::uint32_t kWrap = 0xFFFFFFFFU;

}  // namespace

TEST(UptimeRule, OnlyAnUpTimeThatDidNotGoOnWithTheClockShowsARestart) {
    const struct {
        const char* name;
        std::uint32_t before;
        std::uint32_t now;
        double least;  // real seconds between the readings, at least
        double most;   // and at most
        bool restart;
    } cases[] = {
        {"on pace", kDay, kDay + 50, 0.49, 0.51, false},
        {"no time passed", kDay, kDay, 0.0, 0.002, false},
        {"an agent that counts coarsely, within a second", kDay, kDay + 100, 1.9, 2.0, false},
        {"back by a day: the usual restart", kDay, 300, 30.0, 30.1, true},
        {"back by a hundredth", kDay, kDay - 1, 0.0, 0.01, true},
        {"on past the wrap after 497 days", kWrap - 100, 400, 4.9, 5.1, false},
        {"a silence of ten minutes, kept", kDay, kDay + 60000, 599.0, 601.0, false},
        {"a restart early in a ten-minute outage", 30000, 50000, 599.0, 601.0, true},
        {"a restart of a young instrument that boots in 2 s", 40, 523, 7.4, 7.5, true},
        {"a week's pause, its clock 0.5% slow", kDay, kDay + 60178800, 604799.0, 604801.0, false},
        {"a week's pause, its clock 2% slow", kDay, kDay + 59270400, 604799.0, 604801.0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QVX_UptimeShowsRestart(c.before, c.now, c.least, c.most), c.restart) << c.name;
    }
}
