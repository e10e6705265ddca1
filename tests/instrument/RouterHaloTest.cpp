// The router record's start values and the SNMP router driver, against the
// simulated instrument serving a router's objects
// (sim/scenarios/halo-router.json: 16 sources, 8 destinations).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DetectionSupport.h"
#include "RouterControl.h"

using nlohmann::json;

namespace {

// Runs the router functions against a simulated router and checks both sides: the global Router
// record and the requests that arrived. The fixture points the record at the simulator before each
// test. Fetching the counts comes first, because they limit which switches are sent at all.
// Clearing the request log between steps leaves just the requests of the step under test.
const std::string BASE = ROUTER_HALO_BASE_OID;

// A file that cannot be opened gives an empty text, and nothing is reported here.
std::string RouterScenario() {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/halo-router.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The fields are first given other values, which shows that the start values really overwrite
// them. The environment is read again at each initialisation, so removing the variable brings the
// default community back.
TEST(RouterRecord, StartValuesWithTheConfiguredCommunity) {
    Router.type = "pro.bel HALO";
    Router.inputCount = 5;
    Router.analyzerIndex = 3;
    setenv("ORVANE_ROUTER_COMMUNITY", "herring", 1);
    Init_RouterControl();
    EXPECT_EQ(Router.community, "herring");
    unsetenv("ORVANE_ROUTER_COMMUNITY");
    Init_RouterControl();
    EXPECT_EQ(Router.address, "0.0.0.0");
    EXPECT_EQ(Router.community, "lobster");
    EXPECT_EQ(Router.session, 0);
    EXPECT_EQ(Router.inputCount, 0);
    EXPECT_EQ(Router.outputCount, 128);
    EXPECT_EQ(Router.selectedOutput, 1);
    EXPECT_EQ(Router.type, "Intern");
    EXPECT_EQ(Router.analyzerIndex, -1);
    EXPECT_EQ(Router.portNumber, -1);
    EXPECT_FALSE(RouterFeedsInstrumentPort(Router));
}

class HaloRouter : public ::testing::Test {
  protected:
    // The record is global and outlives a test, so it is reset first. Doing that after the
    // assignments would undo the type and the address.
    void SetUp() override {
        Init_RouterControl();
        Router.type = ROUTER_TYPE_HALO;
        Router.address = sim_.Address();
    }
    void TearDown() override { Init_RouterControl(); }

    // Asks the simulator directly and not through the driver, so the driver cannot confirm its own
    // mistake. The destination is the last number of the OID.
    int Crosspoint(int destination) {
        const json reply = sim_.Command(
            {{"command", "get-object"}, {"oid", BASE + ".4.1.2." + std::to_string(destination)}});
        return reply.at("object").at("value").get<int>();
    }

    // The test framework builds a new fixture for each test, so each one starts with a fresh
    // simulator and an empty history of switches.
    QvxSim sim_{RouterScenario()};
};

TEST_F(HaloRouter, CountsAreOneGetOfSourcesAndDestinations) {
    ASSERT_EQ(RouterGetInputs(), 1);
    EXPECT_EQ(Router.inputCount, 16);
    EXPECT_EQ(Router.outputCount, 8);
    // The session is open just for the length of the call, so the record holds none afterwards.
    EXPECT_EQ(Router.session, 0);
    const std::vector<QvxSimRequest> log = sim_.RequestLog();
    ASSERT_EQ(Pdus(log), "get");
    EXPECT_EQ(log[0].oids, (std::vector<std::string>{BASE + ".3.0", BASE + ".2.0"}));
    EXPECT_EQ(log[0].community, "lobster");

    // The counts land in the record handed over, not in a copy.
    RouterRecord other;
    // The router never reports -1, so the values checked below must come from the call.
    other.inputCount = other.outputCount = -1;
    // The driver function uses the session already in the record, so the caller opens and closes
    // it.
    ASSERT_EQ(QVX_NewSession(sim_.Address(), "lobster", 5000, 0, other.session), OK);
    EXPECT_EQ(Router_probelHALO_GetPortCounts(&other), OK);
    EXPECT_EQ(other.inputCount, 16);
    EXPECT_EQ(other.outputCount, 8);
    QVX_CloseSession(other.session);
}

TEST_F(HaloRouter, ASwitchIsOneSetOfTheSourceAtItsDestination) {
    ASSERT_EQ(RouterGetInputs(), 1);
    Router.selectedOutput = 2;
    // Removes the request for the counts, so that the switch stands alone in the log.
    sim_.ClearLog();
    ASSERT_EQ(RouterSelectInput(3), 1);
    const std::vector<QvxSimRequest> log = sim_.RequestLog();
    ASSERT_EQ(Pdus(log), "set");
    EXPECT_EQ(log[0].oids, (std::vector<std::string>{BASE + ".4.1.2.2"}));
    EXPECT_EQ(log[0].values, json::parse(R"([{"type": "INTEGER", "value": 3}])"));
    EXPECT_EQ(Crosspoint(2), 3);
    EXPECT_EQ(Router.session, 0);
}

TEST_F(HaloRouter, SwitchesOutsideTheCountsAreRefused) {
    ASSERT_EQ(RouterGetInputs(), 1);
    struct Case {
        int input;
        int output;
    };
    // With 16 sources and 8 destinations, these are the values just below and just above each
    // range.
    for (const Case c : {Case{0, 1}, Case{17, 1}, Case{1, 0}, Case{1, 9}}) {
        Router.selectedOutput = c.output;
        sim_.ClearLog();
        EXPECT_EQ(RouterSelectInput(c.input), 0) << c.input << " to " << c.output;
        // Refused before anything is sent.
        EXPECT_EQ(Pdus(sim_.RequestLog()), "") << c.input << " to " << c.output;
    }
    // Never asked: no source is in range.
    RouterRecord fresh;
    EXPECT_EQ(Router_probelHALO_SetSourceForDestinationPort(&fresh, 1, 1),
              (FunctionStatus{STATUS_SNMP_SET_BAD_VALUE, 0}));

    // Counts that are out of date: the router itself refuses the source.
    Router.inputCount = 20;
    Router.selectedOutput = 1;
    // Source 18 passes the outdated limit of 20, so the request is sent, and destination 1 keeps
    // its source.
    EXPECT_EQ(RouterSelectInput(18), 0);
    EXPECT_EQ(Pdus(sim_.RequestLog()), "set");
    EXPECT_EQ(Crosspoint(1), 1);
}

TEST_F(HaloRouter, ARouterThatDoesNotAnswerGivesNoCounts) {
    sim_.Silence();
    // An old count shows that a failed request clears the counts and does not leave them standing.
    Router.inputCount = 16;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RouterGetInputs(), 0);
    // Bounds the wait for a silent router, measured on a clock that time changes do not affect.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(7));
    EXPECT_EQ(Router.inputCount, 0);
    EXPECT_EQ(Router.outputCount, 0);
    EXPECT_EQ(Router.session, 0);
}

// The address still leads to the simulator, so the empty log shows that the type alone prevents
// any request.
TEST_F(HaloRouter, InternHasNoRouterToAsk) {
    Router.type = ROUTER_TYPE_INTERN;
    Router.inputCount = 16;
    Router.outputCount = 16;
    EXPECT_EQ(RouterGetInputs(), 0);
    EXPECT_EQ(Router.inputCount, 0);
    EXPECT_EQ(Router.outputCount, 0);
    EXPECT_EQ(RouterSelectInput(1), 0);
    EXPECT_TRUE(sim_.RequestLog().empty());
}

}  // namespace
