// The sub-agent layer between a real snmpd and a handler of the test's own:
// requests come in through the master, the handler answers from a small
// fixture, the answers go back out, checked with Net-SNMP's own tools.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetSnmpTools.h"
#include "Snmpd.h"
#include "SubAgent.h"

namespace {

using Oid = std::vector<std::uint32_t>;
using Clock = std::chrono::steady_clock;

// Below the program's subtree: two registered subtrees and a scalar.
const Oid kBase = {1, 3, 6, 1, 4, 1, 4917, 127, 1, 1, 159, 3, 9};

// kBase has 13 components, so Below({1}) has 14 and Below({0, 0}) has 15. The registration calls
// in SetUpTestSuite pass these lengths as literals, so a change to the length of kBase must change
// them too.
Oid Below(std::initializer_list<std::uint32_t> tail) {
    Oid name = kBase;
    name.insert(name.end(), tail);
    return name;
}

// Each component gets a dot in front, the first included: {1, 3} becomes ".1.3". The tests use
// this text both as an argument for the tools and in the output they expect.
std::string Text(const Oid& name) {
    std::string text;
    for (const std::uint32_t component : name) {
        text += "." + std::to_string(component);
    }
    return text;
}

struct Value {
    std::uint8_t type;
    std::vector<std::uint8_t> bytes;
};

// The four bytes are a plain copy of the number, so they stand in the byte order of this machine.
Value Integer(std::int32_t number) {
    std::vector<std::uint8_t> bytes(sizeof number);
    std::memcpy(bytes.data(), &number, sizeof number);
    return {SUBAGENT_TYPE_INTEGER, bytes};
}

Value String(const std::string& text) {
    return {SUBAGENT_TYPE_OCTET_STRING, std::vector<std::uint8_t>(text.begin(), text.end())};
}

// The objects the handler serves, in OID order. The first subtree's last
// object is followed by the second subtree's first, so a walk crosses from
// one registration to the next.
const std::map<Oid, Value>& Objects() {
    // Vectors compare component by component and a prefix sorts first, so {2, 1} comes before {2,
    // 1, 4}, and that before {2, 30, 255}. The GETNEXT search relies on this order. Being static,
    // the map keeps its names and bytes in place while requests are served.
    static const std::map<Oid, Value> objects = {
        {Below({1, 1}), Integer(42)},         {Below({1, 2, 7}), Integer(-5)},
        {Below({1, 3}), String("35.200000")}, {Below({2, 1}), String("")},
        {Below({2, 1, 4}), String("NAN")},    {Below({2, 30, 255}), Integer(2147483647)},
    };
    return objects;
}

std::atomic<int> handlerCalls{0};
std::atomic<int> scalar{0};

// Serves both registrations from the one map and does not look at which subtree was asked. A
// GETNEXT after {1, 3} therefore finds {2, 1}, although that lies in the second subtree.
int FixtureHandler(int pduType, SubAgentVariable* variables) {
    ++handlerCalls;
    int result = SUBAGENT_NO_ERROR;
    const std::map<Oid, Value>& objects = Objects();
    for (SubAgentVariable* variable = variables; variable != nullptr; variable = variable->next) {
        auto found = objects.end();
        if (pduType == SUBAGENT_PDU_GET) {
            found = objects.find(variable->oid);
        } else {
            // The search is for a strictly greater name, which need not start from an existing
            // object: {1, 2} leads to {1, 2, 7}, while {2, 30, 255} leads to the end of the map.
            found = objects.upper_bound(variable->oid);
        }
        if (found == objects.end()) {
            if (pduType == SUBAGENT_PDU_GET) {
                // A missing name sets the result for the whole request, but the loop goes on and
                // still fills the variables after it.
                result = SUBAGENT_NO_SUCH_NAME;
            } else {
                // Running off the end is marked on the variable itself and leaves the result at no
                // error, so other variables of the same GETNEXT keep their answers.
                subAgentSetVarEndOfView(variable);
            }
            continue;
        }
        // A GETNEXT answer carries the name of the object found, while a GET keeps the name it was
        // asked for.
        if (pduType == SUBAGENT_PDU_GETNEXT) {
            subAgentSetVarObjId(variable, found->first.data(),
                                static_cast<int>(found->first.size()));
        }
        subAgentSetVarType(variable, found->second.type, found->second.bytes.data(),
                           static_cast<int>(found->second.bytes.size()));
    }
    return result;
}

// Waits up to limit for done() to hold, testing it every few milliseconds.
template <typename Done>
bool WaitFor(Done done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = Clock::now() + limit;
    // The condition is tested before the clock, so it runs at least once, and a slow done() can
    // carry the wait past the limit.
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// One snmpd, one registered sub-agent and one processing thread serve all the tests of the suite,
// which is why they are static. The handler counter and the scalar also carry over from test to
// test, so a test sets or samples them itself.
class SubAgentThroughSnmpd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        snmpd = new Snmpd({Text(kBase)});
        // The socket path comes from the Snmpd object, so the daemon is created first, and the
        // variable is set before any sub-agent call.
        setenv("ORVANE_AGENTX_SOCKET", snmpd->AgentXSocket().c_str(), 1);
        ASSERT_EQ(subAgentInit(), 1);
        const Oid scalarOid = Below({0, 0});
        const Oid first = Below({1});
        const Oid second = Below({2});
        ASSERT_EQ(subAgentAddScalarObject(&scalar, scalarOid.data(), 15), 1);
        ASSERT_EQ(subAgentRegisterHandler("FirstTestHandler", FixtureHandler, first.data(), 14), 1);
        ASSERT_EQ(subAgentRegisterHandler("SecondTestHandler", FixtureHandler, second.data(), 14),
                  1);
        ASSERT_EQ(subAgentInitSNMP("subagent-test"), 1);
        EXPECT_TRUE(subAgentIsConnected());
        EXPECT_EQ(subAgentMasterSocket(), snmpd->AgentXSocket());
        // Reset before the thread starts, because the loop reads the flag at once and would end if
        // it were still true from an earlier teardown.
        stopping = false;
        loop = new std::thread([] {
            while (!stopping.load()) {
                subAgentCheckAndProcess(1);
            }
        });
    }
    static void TearDownTestSuite() {
        // The flag is set before the wake. The other way round, the loop could wake, still read
        // false and enter another subAgentCheckAndProcess(1).
        stopping = true;
        subAgentWake();
        // Joining first means that the loop no longer processes requests while the handlers are
        // unregistered and the daemon is deleted.
        loop->join();
        delete loop;
        subAgentUnregisterAll();
        delete snmpd;
    }

    ProgramOutput Tool(const std::string& tool, std::vector<std::string> args) const {
        // The common arguments go in front, so that the object names, and the type and value of a
        // set, follow the address.
        args.insert(args.begin(), {"-c", "public", snmpd->Address()});
        return tools_.Run(tool, args);
    }

    static Snmpd* snmpd;
    static std::thread* loop;
    static std::atomic<bool> stopping;
    NetSnmpTools tools_;
};

Snmpd* SubAgentThroughSnmpd::snmpd = nullptr;
std::thread* SubAgentThroughSnmpd::loop = nullptr;
std::atomic<bool> SubAgentThroughSnmpd::stopping{false};

TEST_F(SubAgentThroughSnmpd, WalkVisitsEveryObjectInOrderAndEnds) {
    scalar = 3;
    const ProgramOutput walk = Tool("snmpwalk", {Text(kBase)});
    EXPECT_EQ(walk.status, 0) << walk.err;
    const std::vector<std::string> expected = {
        Text(Below({0, 0})) + " = INTEGER: 3",
        Text(Below({1, 1})) + " = INTEGER: 42",
        Text(Below({1, 2, 7})) + " = INTEGER: -5",
        Text(Below({1, 3})) + " = STRING: \"35.200000\"",
        Text(Below({2, 1})) + " = \"\"",
        Text(Below({2, 1, 4})) + " = STRING: \"NAN\"",
        Text(Below({2, 30, 255})) + " = INTEGER: 2147483647",
        // The view ends here: the walk's last GETNEXT answered end of view.
        "End of MIB",
    };
    EXPECT_EQ(Lines(walk.out), expected);
}

TEST_F(SubAgentThroughSnmpd, GetNextPastTheLastObjectAnswersNoSuchName) {
    const ProgramOutput next = Tool("snmpgetnext", {Text(Below({2, 30, 255}))});
    EXPECT_NE(next.status, 0);
    EXPECT_NE(next.err.find("There is no such variable name in this MIB"), std::string::npos)
        << next.out << next.err;
    EXPECT_EQ(next.out.find(Text(Below({2, 30, 255})) + " ="), std::string::npos) << next.out;
}

TEST_F(SubAgentThroughSnmpd, GetAnswersAllItsVariablesInOneHandlerCall) {
    // The counter runs on through the whole suite, so only the difference counts. Both names lie
    // under {1}, hence one registration and one call.
    const int before = handlerCalls.load();
    const ProgramOutput get = Tool("snmpget", {Text(Below({1, 1})), Text(Below({1, 3}))});
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(Lines(get.out), (std::vector<std::string>{
                                  Text(Below({1, 1})) + " = INTEGER: 42",
                                  Text(Below({1, 3})) + " = STRING: \"35.200000\"",
                              }));
    EXPECT_EQ(handlerCalls.load() - before, 1);
}

TEST_F(SubAgentThroughSnmpd, GetOfAMissingObjectAnswersNoSuchName) {
    // Three ways to miss: {1, 2} has only an object below it, {1, 9} lies past the subtree's last
    // object, and {1, 1, 0} lies below an object. Each is asked together with the existing {1, 1},
    // so the error must name the right one.
    for (const Oid& missing : {Below({1, 2}), Below({1, 9}), Below({1, 1, 0})}) {
        const ProgramOutput get = Tool("snmpget", {Text(Below({1, 1})), Text(missing)});
        EXPECT_NE(get.status, 0) << Text(missing);
        EXPECT_NE(get.err.find("There is no such variable name in this MIB"), std::string::npos)
            << get.err;
        EXPECT_NE(get.err.find("Failed object: " + Text(missing)), std::string::npos) << get.err;
    }
}

TEST_F(SubAgentThroughSnmpd, ScalarReadsItsVariableWhenAsked) {
    // The variable changes between requests without a new registration, so a value remembered from
    // an earlier request would show.
    for (const int count : {0, 7, 312}) {
        scalar = count;
        const ProgramOutput get = Tool("snmpget", {Text(Below({0, 0}))});
        EXPECT_EQ(get.out, Text(Below({0, 0})) + " = INTEGER: " + std::to_string(count) + "\n")
            << get.err;
    }
}

TEST_F(SubAgentThroughSnmpd, SetIsRefused) {
    const ProgramOutput set = Tool("snmpset", {Text(Below({1, 1})), "i", "1"});
    EXPECT_NE(set.status, 0);
    const ProgramOutput get = Tool("snmpget", {Text(Below({1, 1}))});
    EXPECT_EQ(get.out, Text(Below({1, 1})) + " = INTEGER: 42\n");
}

TEST_F(SubAgentThroughSnmpd, AttachesAgainAfterSnmpdRestarts) {
    snmpd->Stop();
    // The loss must be seen before the daemon starts again; otherwise the checks below could pass
    // over a connection that was never noticed as broken.
    EXPECT_TRUE(WaitFor([] { return !subAgentIsConnected(); }));
    snmpd->Start();
    // Attaching again takes a while, so the GET is repeated: a run that fails merely prints
    // something else and is tried again.
    EXPECT_TRUE(WaitFor([this] {
        return Tool("snmpget", {Text(Below({1, 1}))}).out ==
               Text(Below({1, 1})) + " = INTEGER: 42\n";
    }));
    EXPECT_TRUE(subAgentIsConnected());
    const ProgramOutput walk = Tool("snmpwalk", {Text(kBase)});
    // Seven objects and the "End of MIB" line. Only the count is compared, since the scalar holds
    // whatever the last test left in it.
    EXPECT_EQ(Lines(walk.out).size(), 8u) << walk.out;
}

}  // namespace
