// The text-interface router's switch command against the simulated router in
// each of its modes: the command as sent, the echo waited for, and an answer
// within the receive attempts whatever the router does.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "RouterControl.h"
#include "VikinxSim.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kLongestFailure = std::chrono::milliseconds(4 * 1000 + 1500);
constexpr auto kQuick = std::chrono::milliseconds(1000);

TEST(VikinxRouter, SwitchesInEveryModeOfTheRouter) {
    struct Case {
        const char* mode;
        int input;
        int output;
        int result;
        std::vector<std::string> log;
        std::chrono::milliseconds within;
    };
    const std::vector<Case> cases = {
        {"normal", 1, 1, 1, {"connect", "x l1 0 0", "switch 0 0"}, kQuick},
        {"normal", 5, 3, 1, {"connect", "x l1 4 2", "switch 4 2"}, kQuick},
        // An input the router does not have: no echo, no switch.
        {"normal", 17, 1, 0, {"connect", "x l1 16 0"}, kLongestFailure},
        {"split", 2, 16, 1, {"connect", "x l1 1 15", "switch 1 15"}, kLongestFailure},
        {"close", 1, 1, 0, {"connect"}, kQuick},
        {"close-midway", 1, 1, 0, {"connect", "x l1 0 0"}, kQuick},
        {"no-prompt", 1, 1, 0, {"connect"}, kLongestFailure},
        {"garbage", 1, 1, 0, {"connect"}, kLongestFailure},
        {"silent", 1, 1, 0, {"connect"}, kLongestFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.input) + " to " +
                     std::to_string(c.output));
        VikinxSim router(c.mode, 16, 16);
        Init_RouterControl();
        Router.type = ROUTER_TYPE_VIKINX;
        Router.address = router.Address();
        Router.selectedOutput = c.output;
        const auto start = Clock::now();
        EXPECT_EQ(RouterSelectInput(c.input), c.result);
        EXPECT_LT(Clock::now() - start, c.within);
        EXPECT_EQ(router.Log(), c.log);
    }
    Init_RouterControl();
}

TEST(VikinxRouter, InternSwitchesNothing) {
    VikinxSim router("normal", 16, 16);
    Init_RouterControl();
    Router.address = router.Address();
    EXPECT_EQ(RouterSelectInput(1), 0);
    EXPECT_TRUE(router.Log().empty());
}

}  // namespace
