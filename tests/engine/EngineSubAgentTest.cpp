// The measurement cycles publishing through the sub-agent on the
// instrument's host computer: a real snmpd that the test starts on its own
// address and socket, the program's sub-agent attached to it, snmpwalk as the
// manager. Every table after a short run, the row window of each alias
// when one alias is measured ten times as often as another, and snmpd
// restarted while the cycles run.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Edition.h"
#include "EngineFixture.h"
#include "MeasureRecord.h"
#include "NetSnmpTools.h"
#include "Registry.h"
#include "SnmpAgent.h"
#include "Snmpd.h"
#include "SubAgent.h"
#include "SubAgentTables.h"
#include "TempFolder.h"

namespace {

const std::string kHostKey = "SOFTWARE\\Tarvik\\SoftwarePlatform\\QVX";

// What the tables hold of one alias, as a snapshot of its Info row.
struct AliasRows {
    int first = -1;
    int last = -1;
    int count = 0;
};

// The level's Meas column in each edition's standard.
int LevelColumn() {
    switch (EDITION) {
        case EDITION_DVB_T2:
            return 16;
        case EDITION_DVB_S:
            return 9;
        case EDITION_DVB_TH:
            return 13;
        default:
            return 7;
    }
}

std::map<std::string, SubAgentObject> ByOid(const std::vector<SubAgentObject>& objects) {
    std::map<std::string, SubAgentObject> byOid;
    for (const SubAgentObject& object : objects) {
        byOid[object.oid] = object;
    }
    return byOid;
}

class EngineSubAgent : public EngineTest {
  protected:
    // One snmpd for the program: the sub-agent library reads its socket once.
    static void SetUpTestSuite() {
        snmpd = new Snmpd();
        setenv("ORVANE_AGENTX_SOCKET", snmpd->AgentXSocket().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete snmpd;
        snmpd = nullptr;
    }

    void SetUp() override {
        // The host computer: the program starts its sub-agent.
        setenv("ORVANE_REGISTRY", registry_.path().c_str(), 1);
        ASSERT_EQ(
            RegistryWriteString(REGISTRY_LOCAL_MACHINE, kHostKey, "MaterialNumber", "2110.4100.02"),
            REGISTRY_OK);
        EngineTest::SetUp();
        {
            std::lock_guard<std::mutex> guard(SnmpAgent.lock);
            ASSERT_TRUE(SnmpAgent.started);
        }
        ASSERT_TRUE(WaitFor([] { return subAgentIsConnected(); }));
        attachmentsAtStart_ = subAgentAttachments();
    }
    void TearDown() override {
        EngineTest::TearDown();
        unsetenv("ORVANE_REGISTRY");
    }

    // The alias's Info row as the sub-agent keeps it (0 rows when unknown).
    static AliasRows Rows(int aliasRow) {
        std::lock_guard<std::mutex> guard(SnmpAgent.lock);
        AliasRows rows;
        if (aliasRow >= 1 && static_cast<std::size_t>(aliasRow) <= SnmpAgent.aliasList.size()) {
            const AliasItem& item = SnmpAgent.aliasList[static_cast<std::size_t>(aliasRow - 1)];
            rows = {item.firstRow, item.lastRow, item.rowCount};
        }
        return rows;
    }

    // A walk of the whole tree while no cycle writes (they write their results
    // under the measurement lock), so that it shows one moment of the tables;
    // alongside() runs under the same lock. Walked again while it is not
    // whole: a sub-agent that attaches again (after snmpd restarts, or after
    // snmpd gave up on an answer that a busy machine made late) has its
    // subtrees back one by one once it is attached, and a walk may end before
    // some of them. A healthy sub-agent shows the whole tree within a few
    // walks of an attachment; one that keeps dropping its master, or its
    // subtrees, fails here: on the walks it took since it last attached, and
    // on its attachments since the test's start. The last walk is returned,
    // for the test to fail on.
    SubAgentWalk Snapshot(const std::function<void()>& alongside = {}) const {
        SubAgentWalk walk;
        int walks = 0;
        int walksOfTheAttachment = 0;
        int attachment = subAgentAttachments();
        bool whole = false;
        const auto reattached = [this] {
            return subAgentAttachments() - attachmentsAtStart_ - masterRestarts_;
        };
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kWalkLimitMs);
        while (!whole && walksOfTheAttachment < kMostWalks && reattached() <= kMostReattachments &&
               std::chrono::steady_clock::now() < deadline) {
            if (walks > 0) {
                // The next walk once the sub-agent is attached again.
                WaitFor([] { return subAgentIsConnected(); }, kWalkLimitMs);
            }
            if (subAgentAttachments() != attachment) {
                attachment = subAgentAttachments();
                walksOfTheAttachment = 0;
            }
            std::lock_guard<OwnedLock> guard(Measure.lock);
            walk = WalkSubAgentThroughSnmpd(tools_, snmpd->Address());
            ++walks;
            ++walksOfTheAttachment;
            whole = IsWhole(walk);
            if (whole && alongside) {
                alongside();
            }
        }
        const int again = reattached();
        std::printf("[ snapshot ] %s after %d walk(s); the sub-agent attached again %d time(s)\n",
                    whole ? "whole" : "not whole", walks, again);
        EXPECT_TRUE(whole) << "the tree was not whole in " << walks << " walks";
        EXPECT_LE(again, kMostReattachments)
            << "the sub-agent keeps losing its master and registering again";
        return walk;
    }

    // Whether the walk ended normally and holds every table of each alias it
    // counts: its Alias and Info rows and, once measured, its newest Meas row
    // and its MeasCurrent row.
    static bool IsWhole(const SubAgentWalk& walk) {
        if (walk.status != 0 || !walk.ended) {
            return false;
        }
        const std::map<std::string, SubAgentObject> objects = ByOid(walk.objects);
        const auto count = objects.find(SubAgentTableOid(EDITION, SubAgentTable::AliasCount));
        if (count == objects.end()) {
            return false;
        }
        for (int row = 1; row <= std::atoi(count->second.value.c_str()); ++row) {
            const auto alias = objects.find(AliasRowOid(EDITION, row));
            if (alias == objects.end()) {
                return false;
            }
            const std::string& name = alias->second.value;
            const auto last = objects.find(InfoOid(EDITION, 2, name));
            const auto measured = objects.find(InfoOid(EDITION, 3, name));
            if (objects.count(InfoOid(EDITION, 1, name)) == 0 || last == objects.end() ||
                measured == objects.end()) {
                return false;
            }
            if (std::atoi(measured->second.value.c_str()) > 0 &&
                (objects.count(MeasOid(EDITION, 2, std::atoi(last->second.value.c_str()), name)) ==
                     0 ||
                 objects.count(MeasCurrentOid(EDITION, LevelColumn(), name)) == 0)) {
                return false;
            }
        }
        return true;
    }

    // A walk finds the whole tree at once when the sub-agent has long been
    // attached, and at the second or third when it has just attached and
    // its subtrees are still coming back. snmpd drops a sub-agent that a busy
    // machine kept from answering for five seconds (its agentXTimeout), and
    // it attaches again: the margin takes two such drops in a test.
    static constexpr int kMostWalks = 4;
    static constexpr int kMostReattachments = 2;
    // Each walk takes at most the tools' wait per request; a sub-agent that
    // lost its master is back within a few seconds.
    static constexpr int kWalkLimitMs = 60000;

    static Snmpd* snmpd;
    TempFolder registry_;
    NetSnmpTools tools_;
    // The sub-agent's attachments when the test began, and the restarts of
    // snmpd the test made, each of which it attaches again after.
    int attachmentsAtStart_ = 0;
    int masterRestarts_ = 0;
};

Snmpd* EngineSubAgent::snmpd = nullptr;

// The alias's Info row read from the walk; fails the test when a column is
// missing.
AliasRows InfoOf(const std::map<std::string, SubAgentObject>& objects, const std::string& alias) {
    int values[3] = {-2, -2, -2};
    for (int column = 1; column <= 3; ++column) {
        const auto found = objects.find(InfoOid(EDITION, column, alias));
        EXPECT_NE(found, objects.end()) << alias << " Info column " << column;
        if (found != objects.end()) {
            EXPECT_EQ(found->second.type, "INTEGER");
            values[column - 1] = std::atoi(found->second.value.c_str());
        }
    }
    return {values[0], values[1], values[2]};
}

// Whether the walk holds the Meas row of the alias (by its time stamp).
bool HasMeasRow(const std::map<std::string, SubAgentObject>& objects, int row,
                const std::string& alias) {
    return objects.count(MeasOid(EDITION, 2, row, alias)) != 0;
}

TEST_F(EngineSubAgent, EveryTableAfterAShortRunOfTheCycles) {
    StartInstrument(1, 2);
    const std::vector<std::string> aliases = {"north", "south"};
    SetConfiguration({Entry(0, 1, aliases[0]), Entry(0, 2, aliases[1])});
    Start();
    ASSERT_TRUE(WaitFor([] { return Rows(1).count >= 2 && Rows(2).count >= 2; }));

    const SubAgentWalk walk = Snapshot();
    ASSERT_EQ(walk.status, 0) << walk.errors;
    EXPECT_TRUE(walk.ended);
    const std::map<std::string, SubAgentObject> objects = ByOid(walk.objects);

    const auto count = objects.find(SubAgentTableOid(EDITION, SubAgentTable::AliasCount));
    ASSERT_NE(count, objects.end());
    EXPECT_EQ(count->second.value, "2");
    // The alias rows in the configuration's order.
    const std::vector<SubAgentObject> expectedAliases = {
        {AliasRowOid(EDITION, 1), "STRING", aliases[0]},
        {AliasRowOid(EDITION, 2), "STRING", aliases[1]}};
    EXPECT_EQ(ObjectsBelow(walk.objects, SubAgentTableOid(EDITION, SubAgentTable::Alias)),
              expectedAliases);

    const std::vector<ExpectedColumn> columns = ExpectedColumns(EDITION, false, false, 0);
    std::size_t measObjects = 0;
    for (std::size_t a = 0; a < aliases.size(); ++a) {
        const std::string& alias = aliases[a];
        const AliasRows info = InfoOf(objects, alias);
        // Fewer than 100 measurements: every row since the start, from 0.
        EXPECT_EQ(info.first, 0) << alias;
        EXPECT_GE(info.count, 2) << alias;
        EXPECT_EQ(info.last, info.first + info.count - 1) << alias;
        for (int row = info.first; row <= info.last; ++row) {
            const auto stamp = objects.find(MeasOid(EDITION, 2, row, alias));
            ASSERT_NE(stamp, objects.end()) << alias << " row " << row;
            ASSERT_EQ(stamp->second.value.size(), 9u);
            const auto byte = [&stamp](int k) {
                return static_cast<unsigned char>(stamp->second.value[static_cast<std::size_t>(k)]);
            };
            EXPECT_GE(byte(2), 1);
            EXPECT_LE(byte(2), 12);
            EXPECT_LE(byte(4), 23);
            EXPECT_LE(byte(5), 59);
            EXPECT_LE(byte(6), 59);
            for (const ExpectedColumn& column : columns) {
                const auto value = objects.find(MeasOid(EDITION, column.column, row, alias));
                ASSERT_NE(value, objects.end()) << alias << " row " << row << " " << column.column;
                EXPECT_EQ(value->second.type, column.type) << column.column;
            }
        }
        EXPECT_FALSE(HasMeasRow(objects, info.last + 1, alias));
        measObjects += static_cast<std::size_t>(info.count) * (columns.size() + 1);
        // MeasCurrent is the alias's newest Meas row.
        for (const ExpectedColumn& column : columns) {
            const auto current = objects.find(MeasCurrentOid(EDITION, column.column, alias));
            ASSERT_NE(current, objects.end()) << alias << " " << column.column;
            const auto newest = objects.find(MeasOid(EDITION, column.column, info.last, alias));
            ASSERT_NE(newest, objects.end());
            EXPECT_EQ(current->second.type, newest->second.type) << alias << " " << column.column;
            EXPECT_EQ(current->second.value, newest->second.value) << alias << " " << column.column;
        }
        // The newest reading's level is a number.
        const SubAgentObject& level = objects.at(MeasCurrentOid(EDITION, LevelColumn(), alias));
        char* end = nullptr;
        std::strtod(level.value.c_str(), &end);
        EXPECT_TRUE(!level.value.empty() && *end == '\0') << level.value;
    }
    // Nothing else in the tree.
    EXPECT_EQ(ObjectsBelow(walk.objects, SubAgentTableOid(EDITION, SubAgentTable::Info)).size(),
              3 * aliases.size());
    EXPECT_EQ(ObjectsBelow(walk.objects, SubAgentTableOid(EDITION, SubAgentTable::Meas)).size(),
              measObjects);
    EXPECT_EQ(
        ObjectsBelow(walk.objects, SubAgentTableOid(EDITION, SubAgentTable::MeasCurrent)).size(),
        columns.size() * aliases.size());

    // Stopped, the cycles take their aliases out of the tables.
    Stop();
    const SubAgentWalk after = Snapshot();
    ASSERT_EQ(after.status, 0) << after.errors;
    const std::vector<SubAgentObject> countAfter = {
        {SubAgentTableOid(EDITION, SubAgentTable::AliasCount), "INTEGER", "0"}};
    EXPECT_EQ(after.objects, countAfter);
}

TEST_F(EngineSubAgent, AnAliasMeasuredSeldomKeepsItsRowsBesideOneMeasuredTenTimesAsOften) {
    StartInstrument(1, 2);
    ConfigurationEntry often = Entry(0, 1, "often");
    ConfigurationEntry seldom = Entry(0, 2, "seldom");
    seldom.measurementTime = 10 * often.measurementTime;
    SetConfiguration({often, seldom});
    Start();
    // The frequent alias's window has moved on by 20 rows.
    ASSERT_TRUE(WaitFor([] { return Rows(1).first >= 20 && Rows(2).count >= 1; }, 120000));

    const SubAgentWalk walk = Snapshot();
    ASSERT_EQ(walk.status, 0) << walk.errors;
    const std::map<std::string, SubAgentObject> objects = ByOid(walk.objects);
    const AliasRows frequent = InfoOf(objects, "often");
    const AliasRows rare = InfoOf(objects, "seldom");
    // Its own last 100 rows for the frequent alias, numbered on.
    EXPECT_EQ(frequent.count, SNMP_AGENT_MEAS_ROWS);
    EXPECT_GE(frequent.first, 20);
    EXPECT_EQ(frequent.last, frequent.first + SNMP_AGENT_MEAS_ROWS - 1);
    EXPECT_FALSE(HasMeasRow(objects, frequent.first - 1, "often"));
    // Every row since the start for the other one, although more than 100
    // measurements were published since its first.
    ASSERT_LT(rare.last + 1, SNMP_AGENT_MEAS_ROWS) << "measured too often for the window to matter";
    EXPECT_EQ(rare.first, 0);
    EXPECT_EQ(rare.count, rare.last + 1);
    int rareRows = 0;
    int frequentRows = 0;
    for (int row = 0; row <= frequent.last; ++row) {
        rareRows += HasMeasRow(objects, row, "seldom") ? 1 : 0;
        frequentRows += HasMeasRow(objects, row, "often") ? 1 : 0;
    }
    EXPECT_EQ(rareRows, rare.count);
    EXPECT_EQ(frequentRows, SNMP_AGENT_MEAS_ROWS);
    EXPECT_TRUE(HasMeasRow(objects, 0, "seldom"));
}

TEST_F(EngineSubAgent, ResultsMeasuredWhileSnmpdRestartsReachTheTablesAfterIt) {
    StartInstrument(1, 2);
    const std::vector<std::string> aliases = {"north", "south"};
    ConfigurationEntry north = Entry(0, 1, aliases[0]);
    ConfigurationEntry south = Entry(0, 2, aliases[1]);
    // A few measurements a second, so that all of them stay in the row window.
    north.measurementTime = south.measurementTime = 10;
    SetConfiguration({north, south});
    Start();
    ASSERT_TRUE(WaitFor([] { return Rows(1).count >= 1 && Rows(2).count >= 1; }));

    snmpd->Stop();
    ASSERT_TRUE(WaitFor([] { return !subAgentIsConnected(); }));
    const AliasRows down[2] = {Rows(1), Rows(2)};
    // Both aliases measured twice while snmpd is away.
    ASSERT_TRUE(WaitFor(
        [&down] { return Rows(1).last >= down[0].last + 2 && Rows(2).last >= down[1].last + 2; }));
    const AliasRows away[2] = {Rows(1), Rows(2)};
    snmpd->Start();
    ++masterRestarts_;
    ASSERT_TRUE(WaitFor([] { return subAgentIsConnected(); }))
        << "the sub-agent does not come back";
    const AliasRows back[2] = {Rows(1), Rows(2)};
    ASSERT_TRUE(WaitFor(
        [&back] { return Rows(1).last >= back[0].last + 2 && Rows(2).last >= back[1].last + 2; }));

    // One moment of the tables: the walk and the sub-agent's own rows under
    // the measurement lock, which the cycles take to write their results.
    AliasRows now[2];
    const SubAgentWalk walk = Snapshot([&now] {
        now[0] = Rows(1);
        now[1] = Rows(2);
    });
    ASSERT_EQ(walk.status, 0) << walk.errors;
    EXPECT_TRUE(walk.ended);
    const std::map<std::string, SubAgentObject> objects = ByOid(walk.objects);
    for (std::size_t a = 0; a < aliases.size(); ++a) {
        const std::string& alias = aliases[a];
        SCOPED_TRACE(alias);
        const AliasRows info = InfoOf(objects, alias);
        EXPECT_EQ(info.first, now[a].first);
        EXPECT_EQ(info.last, now[a].last);
        EXPECT_EQ(info.count, now[a].count);
        ASSERT_LE(info.first, down[a].last + 1) << "the rows of the outage left the window";
        ASSERT_GE(info.last, back[a].last + 2);
        // Every row since the start: those before, during and after the outage.
        for (int row = info.first; row <= info.last; ++row) {
            EXPECT_TRUE(HasMeasRow(objects, row, alias))
                << "row " << row
                << (row > down[a].last && row <= away[a].last ? " (snmpd away)"
                    : row > back[a].last                      ? " (after)"
                                                              : "");
        }
        const auto current = objects.find(MeasCurrentOid(EDITION, LevelColumn(), alias));
        const auto newest = objects.find(MeasOid(EDITION, LevelColumn(), info.last, alias));
        ASSERT_NE(current, objects.end());
        ASSERT_NE(newest, objects.end());
        EXPECT_EQ(current->second.value, newest->second.value);
    }
    Stop();
}

}  // namespace
