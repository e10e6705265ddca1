// The sub-agent started while the system's snmpd is not there: it says so
// once, the tables work all the same, and it attaches as soon as snmpd comes;
// snmpd going away again is not reported a second time. Nothing else is
// written, and nothing of the user's is read or written.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "Edition.h"
#include "NetSnmpTools.h"
#include "SnmpAgent.h"
#include "Snmpd.h"
#include "SubAgent.h"
#include "SubAgentTables.h"
#include "TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Done>
bool WaitFor(Done done) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(SubAgentWithoutSnmpd, ReportsOnceAndAttachesWhenSnmpdComes) {
    Snmpd snmpd;
    snmpd.Stop();
    setenv("ORVANE_AGENTX_SOCKET", snmpd.AgentXSocket().c_str(), 1);
    // Settings a user may have that would make the library read MIB files or
    // configuration, or keep state.
    TempFolder home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("MIBS", "ALL", 1);
    std::filesystem::create_directories(home / ".snmp");
    std::ofstream(home / ".snmp/snmp.conf") << "this is not a configuration line\n";
    TempFolder folder;
    const std::string errorsPath = folder / "stderr";
    std::fflush(stderr);
    const int saved = dup(2);
    const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(errors, 0);
    dup2(errors, 2);
    close(errors);

    ASSERT_NE(SnmpAgent_Init(EDITION), 0);
    EXPECT_FALSE(subAgentIsConnected());
    const int row = SnmpAgent_AddAlias("early");
    const RfResults reading = ReadingFixture();
    SnmpAgent_UpdateAlias(EDITION, 1, 1, row, &reading, 3);

    snmpd.Start();
    NetSnmpTools tools;
    const std::string info = InfoOid(EDITION, 3, "early");
    EXPECT_TRUE(WaitFor([&] {
        return tools.Run("snmpget", {"-c", "public", snmpd.Address(), info}).out ==
               info + " = INTEGER: 1\n";
    }));
    EXPECT_TRUE(subAgentIsConnected());
    snmpd.Stop();
    EXPECT_TRUE(WaitFor([] { return !subAgentIsConnected(); }));
    SnmpAgent_Terminate();

    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_EQ(ReadWhole(errorsPath),
              "Tarvik Orvane: the system's snmpd does not take the SNMP "
              "sub-agent at " +
                  snmpd.AgentXSocket() + "; the results are published as soon as it does\n");
}

}  // namespace
