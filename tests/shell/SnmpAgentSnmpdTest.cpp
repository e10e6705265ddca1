// The sub-agent's tables through a real snmpd, with Net-SNMP's snmpwalk,
// snmpget and snmpgetnext as the manager: the whole walk against the
// expected table, the end of the view, the row window of each alias, and
// snmpd restarted under the running sub-agent. The tables are filled by the
// alias functions with the fixture reading, as the cycles would.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Edition.h"
#include "NetSnmpTools.h"
#include "SnmpAgent.h"
#include "Snmpd.h"
#include "SubAgent.h"
#include "SubAgentTables.h"

namespace {

using Clock = std::chrono::steady_clock;

// Feeds one fixture reading into the alias's row. The reading is the same on each call, so only
// the two variant flags and logEntryCount tell measurements apart; the tests pass a running number
// as the count to recognise rows later.
void Measure(int aliasRow, bool hasW61, bool isDvbs2, int logEntryCount) {
    const RfResults reading = ReadingFixture();
    SnmpAgent_UpdateAlias(EDITION, hasW61 ? 1 : 0, isDvbs2 ? 1 : 0, aliasRow, &reading,
                          logEntryCount);
}

// Polls done every 10 ms and gives up after about 20 s. The condition is tested before the
// deadline, so one that already holds returns at once; a single slow call of done can overrun the
// limit.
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

class SnmpAgentThroughSnmpd : public ::testing::Test {
  protected:
    // One snmpd for the program: the sub-agent library reads its socket once.
    static void SetUpTestSuite() {
        // The socket path has to be in the environment before the first SnmpAgent_Init in SetUp,
        // hence here and not per test.
        snmpd = new Snmpd();
        setenv("ORVANE_AGENTX_SOCKET", snmpd->AgentXSocket().c_str(), 1);
    }
    static void TearDownTestSuite() { delete snmpd; }

    void SetUp() override {
        ASSERT_NE(SnmpAgent_Init(EDITION), 0);
        // The sub-agent attaches on its own time. A count of "0" read through snmpd shows both
        // that it is attached and that no alias is left from the test before.
        ASSERT_TRUE(WaitFor([this] { return AliasCount() == "0"; }));
    }
    void TearDown() override { SnmpAgent_Terminate(); }

    // Cuts the number out of a line such as "<oid> = INTEGER: 3" and drops the final newline,
    // giving "3". Any other answer, such as an error while nothing is attached, gives "", so that
    // WaitFor callers simply poll again.
    std::string AliasCount() const {
        const std::string oid = SubAgentTableOid(EDITION, SubAgentTable::AliasCount);
        const std::string out = Tool("snmpget", {oid}).out;
        const std::string prefix = oid + " = INTEGER: ";
        return out.rfind(prefix, 0) == 0 ? out.substr(prefix.size(), out.size() - prefix.size() - 1)
                                         : "";
    }
    // Puts the community and the address ahead of the caller's arguments, so tests pass only OIDs.
    ProgramOutput Tool(const std::string& tool, std::vector<std::string> args) const {
        args.insert(args.begin(), {"-c", "public", snmpd->Address()});
        return tools_.Run(tool, args);
    }
    SubAgentWalk Walk(const std::string& oid = SUBAGENT_BASE_OID) const {
        return WalkSubAgentThroughSnmpd(tools_, snmpd->Address(), oid);
    }

    // Shared by the tests of the suite: one that stops snmpd must start it again, or the next
    // SetUp waits in vain for the count.
    static Snmpd* snmpd;
    NetSnmpTools tools_;
};

Snmpd* SnmpAgentThroughSnmpd::snmpd = nullptr;

TEST_F(SnmpAgentThroughSnmpd, WholeWalkShowsTheTablesInOrderAndEnds) {
    const Edition e = EDITION;
    // An OID holds at most 128 sub-identifiers and a text index spends one per character, so 120
    // characters leave too few for the table's prefix. The alias still counts: the alias count
    // below is 3.
    const std::string longAlias(120, 'L');  // too long to be named in SNMP
    ASSERT_EQ(SnmpAgent_AddAlias("Ch 21.a"), 1);
    ASSERT_EQ(SnmpAgent_AddAlias("B"), 2);
    ASSERT_EQ(SnmpAgent_AddAlias(longAlias), 3);
    Measure(1, true, true, 5);
    Measure(2, false, false, 0);
    // A second measurement of the same alias gets row 1, after row 0; the expected list names
    // both.
    Measure(2, false, false, 12);
    Measure(3, true, true, 1);

    std::vector<SubAgentObject> expected;
    AddExpectedObjects(expected, e, 1, "Ch 21.a", {{0, true, true, 5}});
    AddExpectedObjects(expected, e, 2, "B", {{0, false, false, 0}, {1, false, false, 12}});
    AddExpectedObjects(expected, e, 3, longAlias, {{0, true, true, 1}}, false);
    expected.push_back({SubAgentTableOid(e, SubAgentTable::AliasCount), "INTEGER", "3"});
    SortByOid(expected);

    const SubAgentWalk walk = Walk();
    EXPECT_EQ(walk.status, 0) << walk.errors;
    EXPECT_TRUE(walk.ended);
    EXPECT_EQ(walk.objects, expected);
    for (std::size_t k = 1; k < walk.objects.size(); ++k) {
        // Compares sub-identifiers as numbers, so .9 comes before .10, which a text comparison
        // would reverse. Strictly less also rules out an object delivered twice.
        EXPECT_LT(ParseOid(walk.objects[k - 1].oid), ParseOid(walk.objects[k].oid));
    }
    // The tree itself holds the same: the master adds nothing and loses nothing.
    std::vector<SubAgentObject> tables = walk.objects;
    // The alias count is not among the objects WalkSubAgentTree returns, so it is taken out before
    // the comparison.
    std::erase_if(tables, [e](const SubAgentObject& object) {
        return object.oid == SubAgentTableOid(e, SubAgentTable::AliasCount);
    });
    EXPECT_EQ(WalkSubAgentTree(), tables);

    // Past the last object: noSuchName, not the same object again.
    const ProgramOutput next = Tool("snmpgetnext", {walk.objects.back().oid});
    EXPECT_NE(next.status, 0);
    EXPECT_NE(next.err.find("There is no such variable name in this MIB"), std::string::npos)
        << next.out << next.err;
    // The " =" after the OID keeps a longer OID that merely starts with the same digits from
    // matching.
    EXPECT_EQ(next.out.find(walk.objects.back().oid + " ="), std::string::npos) << next.out;
}

TEST_F(SnmpAgentThroughSnmpd, EachAliasKeepsItsOwnLastHundredRows) {
    const Edition e = EDITION;
    const int fast = SnmpAgent_AddAlias("fast");
    const int slow = SnmpAgent_AddAlias("slow");
    int fastCount = 0;
    int slowCount = 0;
    // 105 rounds take both aliases past 100 rows. Fast gets 1050 measurements, 0 .. 1049, and
    // keeps 950 .. 1049; slow gets 105, 0 .. 104, and keeps 5 .. 104. A window shared by both
    // would have pushed out nearly all of slow's rows.
    for (int round = 0; round < 105; ++round) {
        for (int k = 0; k < 10; ++k) {
            Measure(fast, true, true, fastCount++);
        }
        Measure(slow, true, true, slowCount++);
    }
    const SubAgentWalk info = Walk(SubAgentTableOid(e, SubAgentTable::Info));
    // Column 1 is the first row kept, column 2 the last and column 3 how many. A walk goes column
    // by column, and by alias within each.
    EXPECT_EQ(info.objects, (std::vector<SubAgentObject>{
                                {InfoOid(e, 1, "fast"), "INTEGER", "950"},
                                {InfoOid(e, 1, "slow"), "INTEGER", "5"},
                                {InfoOid(e, 2, "fast"), "INTEGER", "1049"},
                                {InfoOid(e, 2, "slow"), "INTEGER", "104"},
                                {InfoOid(e, 3, "fast"), "INTEGER", "100"},
                                {InfoOid(e, 3, "slow"), "INTEGER", "100"},
                            }));
    // Column 3 holds each measurement's number: the slow alias's rows 5 ..
    // 104 come first (their row numbers are lower), then the fast one's.
    std::vector<SubAgentObject> rows;
    for (int row = 5; row <= 104; ++row) {
        rows.push_back({MeasOid(e, 3, row, "slow"), "INTEGER", std::to_string(row)});
    }
    for (int row = 950; row <= 1049; ++row) {
        rows.push_back({MeasOid(e, 3, row, "fast"), "INTEGER", std::to_string(row)});
    }
    const SubAgentWalk column = Walk(SubAgentTableOid(e, SubAgentTable::Meas) + ".1.3");
    EXPECT_EQ(column.status, 0) << column.errors;
    EXPECT_EQ(column.objects, rows);
}

TEST_F(SnmpAgentThroughSnmpd, TablesAreEmptyBeforeTheCyclesAndAfterThem) {
    const Edition e = EDITION;
    // Empty tables still answer with one object, the alias count at 0.
    const std::vector<SubAgentObject> empty = {
        {SubAgentTableOid(e, SubAgentTable::AliasCount), "INTEGER", "0"}};
    EXPECT_EQ(Walk().objects, empty);
    SnmpAgent_AddAlias("one");
    Measure(1, true, true, 1);
    // Shows the alias really was published, so that the empty walk after the deletion means
    // something.
    EXPECT_EQ(AliasCount(), "1");
    SnmpAgent_DeleteAliases();
    EXPECT_EQ(Walk().objects, empty);
}

TEST_F(SnmpAgentThroughSnmpd, SubAgentReattachesWhenSnmpdRestarts) {
    const Edition e = EDITION;
    SnmpAgent_AddAlias("before");
    Measure(1, true, true, 1);
    snmpd->Stop();
    // The loss of snmpd is noticed with a delay. Without this wait "during" could be added while
    // the sub-agent still counts as connected, and the detached case would go untested.
    ASSERT_TRUE(WaitFor([] { return !subAgentIsConnected(); }));
    // The cycles go on meanwhile.
    SnmpAgent_AddAlias("during");
    Measure(2, true, true, 2);
    snmpd->Start();
    // A count of 2 needs both the alias from before the stop and the one added while detached, so
    // the tables outlived the lost connection. Walking sooner could meet an snmpd the sub-agent
    // has not rejoined yet.
    ASSERT_TRUE(WaitFor([this] { return AliasCount() == "2"; }));
    EXPECT_TRUE(subAgentIsConnected());
    std::vector<SubAgentObject> expected;
    AddExpectedObjects(expected, e, 1, "before", {{0, true, true, 1}});
    AddExpectedObjects(expected, e, 2, "during", {{0, true, true, 2}});
    expected.push_back({SubAgentTableOid(e, SubAgentTable::AliasCount), "INTEGER", "2"});
    SortByOid(expected);
    const SubAgentWalk walk = Walk();
    EXPECT_TRUE(walk.ended);
    EXPECT_EQ(walk.objects, expected);
}

}  // namespace
