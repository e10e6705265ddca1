// The TS router failing under the running cycles (TS Router edition): the
// text router closing the connection at once or in the middle of the
// dialogue, answering garbage or nothing; the SNMP router refusing the
// switch, answering with other bindings than asked, or not at all. Each
// attempt ends within its bound, the failure is reported through
// ErrorHandling, and the switch is repeated until the router works again,
// when the cycles go on with the entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "FaultsSupport.h"
#include "MainRecord.h"
#include "MeasureRecord.h"
#include "RouterControl.h"
#include "VikinxSim.h"

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kRouterFailed =
    ">>> Couldn't execute (Select TS router input).\nTS router communication error.";
const std::string kCrosspoint = std::string(ROUTER_HALO_BASE_OID) + ".4.1.2.1";
// The longest a failed switch may take: four receive attempts of a second
// on the text router, one SNMP time-out of 5 s, and room for a loaded machine.
constexpr auto kAttemptLimit = std::chrono::milliseconds(7000);

std::string HaloScenario() {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/halo-router.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class RouterFaults : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        RecordErrorHandling();
        StartInstrument(1, 1);
        // Router input 7 on the router's output 1, which feeds port 1.
        ConfigurationEntry entry = Entry(0, 1, "one");
        entry.input = "Router input 001";
        SetConfiguration({entry});
    }

    void UseRouter(const std::string& type, const std::string& address) {
        Router.type = type;
        Router.address = address;
        Router.community = "lobster";
        Router.inputCount = 16;
        Router.outputCount = 8;
        Router.selectedOutput = 1;
        Router.analyzerIndex = 0;
        Router.portNumber = 1;
    }

    int MonitorStarts() {
        int starts = 0;
        for (const PortRequest& r : Classify(Requests())) {
            starts += r.kind == RequestKind::MonitorStart;
        }
        return starts;
    }

    // Runs the cycles against a failing router until its first report,
    // mends it, and checks that the same switch then goes through and the
    // entry is measured.
    void RunThroughFailure(const std::function<void()>& mend,
                           const std::function<bool()>& switched) {
        ForgetRecordedErrors();
        const int startsBefore = MonitorStarts();
        // A new start after the stop of the case before.
        ReadyForNewStart();
        const auto started = Clock::now();
        Start();
        ASSERT_TRUE(WaitFor([] { return !RecordedErrors().empty(); },
                            static_cast<int>(kAttemptLimit.count()) + 3000));
        const auto failedAfter = Clock::now() - started;
        mend();
        // Past the switch, the entry's port starts monitoring.
        ASSERT_TRUE(WaitFor([&] { return MonitorStarts() > startsBefore; },
                            static_cast<int>(kAttemptLimit.count()) * 2));
        EXPECT_TRUE(switched());
        Stop();
        const std::vector<ShownError> shown = RecordedErrors();
        ASSERT_FALSE(shown.empty());
        for (const ShownError& error : shown) {
            EXPECT_EQ(error.text, kRouterFailed);
            EXPECT_TRUE(error.measurement);
            EXPECT_EQ(error.result, 1) << "the switch is repeated, never given up";
        }
        std::printf("  first report after %.2f s real, %zu reports\n",
                    std::chrono::duration<double>(failedAfter).count(), shown.size());
    }
};

}  // namespace

TEST_F(RouterFaults, ATextRouterThatFailsIsRetriedUntilItWorksAgain) {
    for (const char* mode : {"close", "close-midway", "garbage", "silent"}) {
        SCOPED_TRACE(mode);
        std::printf("text router, %s:\n", mode);
        VikinxSim router(mode, 16, 16);
        UseRouter(ROUTER_TYPE_VIKINX, router.Address());
        RunThroughFailure([&] { router.Restart("normal"); },
                          [&] {
                              // Input 7 to output 1, counted from 0 on the wire.
                              const std::vector<std::string> log = router.Log();
                              return std::find(log.begin(), log.end(), "switch 0 0") != log.end();
                          });
    }
}

TEST_F(RouterFaults, AnSnmpRouterThatFailsIsRetriedUntilItAnswersProperly) {
    const json faults[] = {
        {{"fault", "error-status"}, {"status", "genErr"}},
        {{"fault", "error-status"}, {"status", "noSuchName"}},
        {{"fault", "wrong-oid"}},
        {{"fault", "extra-binding"}},
        {{"fault", "missing-binding"}},
        {{"fault", "no-answer"}},
    };
    QvxSim router(HaloScenario());
    UseRouter(ROUTER_TYPE_HALO, router.Address());
    for (json fault : faults) {
        SCOPED_TRACE(fault.dump());
        std::printf("SNMP router, %s:\n", fault.dump().c_str());
        fault["oid"] = kCrosspoint;
        router.SetFault(fault);
        router.ClearLog();
        RunThroughFailure([&] { router.ClearFaults(); },
                          [&] {
                              const std::vector<QvxSimRequest> log = router.RequestLog();
                              return !log.empty() && log.back().oids[0] == kCrosspoint &&
                                     log.back().values[0]["value"] == 1;
                          });
        // The failed switches were SETs of the same crosspoint to the same input.
        for (const QvxSimRequest& request : router.RequestLog()) {
            EXPECT_EQ(request.pdu, "set");
            EXPECT_EQ(request.oids, std::vector<std::string>{kCrosspoint});
        }
    }
}
