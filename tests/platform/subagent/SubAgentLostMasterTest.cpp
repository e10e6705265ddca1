// The master goes away while the sub-agent still has messages for it: the
// sub-agent finds the socket closed and goes on, the program with it (a
// write to a closed socket must not end the process). A program of its own,
// without a processing loop, so that nothing notices the end first.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Snmpd.h"
#include "SubAgent.h"

namespace {

std::atomic<int> scalar{0};

int NoObjects(int, SubAgentVariable* variables) {
    for (SubAgentVariable* variable = variables; variable != nullptr; variable = variable->next) {
        subAgentSetVarEndOfView(variable);
    }
    return SUBAGENT_NO_ERROR;
}

TEST(SubAgentLostMaster, UnregisteringFromAGoneMasterEndsNothing) {
    Snmpd snmpd;
    setenv("ORVANE_AGENTX_SOCKET", snmpd.AgentXSocket().c_str(), 1);
    ASSERT_EQ(subAgentInit(), 1);
    const std::vector<std::uint32_t> base = {1, 3, 6, 1, 4, 1, 4917, 127, 1, 1, 159, 3, 9};
    std::vector<std::uint32_t> count = base;
    count.insert(count.end(), {0, 0});
    ASSERT_EQ(subAgentAddScalarObject(&scalar, count.data(), 15), 1);
    ASSERT_EQ(subAgentRegisterHandler("TestHandler", NoObjects, base.data(), 13), 1);
    ASSERT_EQ(subAgentInitSNMP("lost-master-test"), 1);
    ASSERT_TRUE(subAgentIsConnected());
    snmpd.Stop();
    // The library still takes the master for attached and writes to it.
    subAgentUnregisterAll();
    for (int k = 0; k < 100 && subAgentIsConnected(); ++k) {
        subAgentCheckAndProcess(0);
    }
    EXPECT_FALSE(subAgentIsConnected());
}

}  // namespace
