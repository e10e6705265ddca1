// The text-interface router's size request against the simulated router in
// each of its modes: the counts, and an answer within the receive attempts
// whatever the router does.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "RouterControl.h"
#include "VikinxSim.h"

namespace {

using Clock = std::chrono::steady_clock;

// Four receive attempts of a second each, and room for a loaded machine.
constexpr auto kLongestFailure = std::chrono::milliseconds(4 * 1000 + 1500);
constexpr auto kQuick = std::chrono::milliseconds(1000);

TEST(VikinxRouter, TheSizeIsReadFromTheListReply) {
    struct Case {
        const char* reply;
        int inputs;
        int outputs;
    };
    const Case cases[] = {
        {"? \"llist\"\n16x16\n", 16, 16},
        {"? \"llist\"\n8x8\n", 8, 8},
        {"? \"llist\"\n128x 64 ports", 128, 64},
        {"? \"llist\"\n4x-3", 4, 0},
        {"? \"llist\"\n4x+3", 4, 3},
        {"? \"llist\"\nsize x12", 0, 12},
        {"? \"llist\"\n12xyz", 12, 0},
        {"? \"llist\"\n99999999999x99999999999", 2147483647, 2147483647},
        {"? \"llist\"\nno size", -1, -1},  // no 'x': both stay
    };
    for (const Case& c : cases) {
        int inputs = -1;
        int outputs = -1;
        RouterReadVikinxSize(c.reply, inputs, outputs);
        EXPECT_EQ(inputs, c.inputs) << c.reply;
        EXPECT_EQ(outputs, c.outputs) << c.reply;
    }
}

TEST(VikinxRouter, CountsInEveryModeOfTheRouter) {
    struct Case {
        const char* mode;
        int inputs;
        int outputs;
        int result;
        int expectedInputs;
        int expectedOutputs;
        bool asked;  // the request went out, after the prompt
        std::chrono::milliseconds within;
    };
    const std::vector<Case> cases = {
        {"normal", 16, 16, 1, 16, 16, true, kQuick},
        {"normal", 8, 12, 1, 8, 12, true, kQuick},
        {"normal", 0, 16, 0, 0, 16, true, kQuick},
        // The prompt and the reply each come in two segments, cut inside
        // the text waited for.
        {"split", 16, 16, 1, 16, 16, true, kLongestFailure},
        {"close", 16, 16, 0, 0, 0, false, kQuick},
        {"close-midway", 16, 16, 0, 0, 0, true, kQuick},
        {"no-prompt", 16, 16, 0, 0, 0, false, kLongestFailure},
        {"garbage", 16, 16, 0, 0, 0, false, kLongestFailure},
        {"silent", 16, 16, 0, 0, 0, false, kLongestFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.inputs) + "x" +
                     std::to_string(c.outputs));
        VikinxSim router(c.mode, c.inputs, c.outputs);
        Init_RouterControl();
        Router.type = ROUTER_TYPE_VIKINX;
        Router.address = router.Address();
        const auto start = Clock::now();
        EXPECT_EQ(RouterGetInputs(), c.result);
        EXPECT_LT(Clock::now() - start, c.within);
        EXPECT_EQ(Router.inputCount, c.expectedInputs);
        EXPECT_EQ(Router.outputCount, c.expectedOutputs);
        // One connection, and the request only after the prompt.
        const std::vector<std::string> asked = {"connect", "llist"};
        const std::vector<std::string> notAsked = {"connect"};
        EXPECT_EQ(router.Log(), c.asked ? asked : notAsked);
    }
    Init_RouterControl();
}

TEST(VikinxRouter, NoRouterAtTheAddress) {
    Init_RouterControl();
    Router.type = ROUTER_TYPE_VIKINX;
    {
        VikinxSim router("normal", 16, 16);
        Router.address = router.Address();
    }
    EXPECT_EQ(RouterGetInputs(), 0);
    EXPECT_EQ(RouterSelectInput(1), 0);
    // Dotted decimal only: no name is looked up.
    Router.address = "localhost";
    EXPECT_EQ(RouterGetInputs(), 0);
    Init_RouterControl();
}

TEST(VikinxRouter, ARouterThatHasGoneRefusesAtOnceWhereItClosedAConnection) {
    // A router that closes its end first keeps the connection in TIME_WAIT
    // on its port: the address held for a router that has gone must still
    // refuse at once, not wait for an answer.
    Init_RouterControl();
    VikinxSim router("close", 16, 16);
    Router.type = ROUTER_TYPE_VIKINX;
    Router.address = router.Address();
    EXPECT_EQ(RouterGetInputs(), 0);
    ASSERT_EQ(router.Log(), std::vector<std::string>{"connect"});
    router.Refuse();
    Router.address = router.Address();
    const auto start = Clock::now();
    EXPECT_EQ(RouterGetInputs(), 0);
    EXPECT_LT(Clock::now() - start, kQuick) << "refused, not timed out";
    Init_RouterControl();
}

}  // namespace
