// The edition's tables, filled by the alias functions with a fixture reading
// and read back through the tables' handler, with no master agent attached:
// every object in OID order against the expected table, the row window of
// each alias, long aliases, the end of the cycles, and writers on several
// threads at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Edition.h"
#include "SnmpAgent.h"
#include "SubAgentTables.h"

namespace {

using Oid = std::vector<std::uint32_t>;

std::string Number(int value) {
    return std::to_string(value);
}

void AddExpected(std::vector<SubAgentObject>& objects, int aliasRow, const std::string& alias,
                 const std::vector<ExpectedMeasurement>& measurements) {
    AddExpectedObjects(objects, EDITION, aliasRow, alias, measurements);
}

void Measure(int aliasRow, bool hasW61, bool isDvbs2, int logEntryCount) {
    const RfResults reading = ReadingFixture();
    SnmpAgent_UpdateAlias(EDITION, hasW61 ? 1 : 0, isDvbs2 ? 1 : 0, aliasRow, &reading,
                          logEntryCount);
}

// The value of one object as the handler answers a GET ("" when absent).
std::string Get(const std::string& oid) {
    SubAgentVariable variable;
    variable.oid = ParseOid(oid);
    if (SnmpAgent_TableHandler(SUBAGENT_PDU_GET, &variable) != SUBAGENT_NO_ERROR) {
        return "";
    }
    std::int32_t number = 0;
    if (variable.type == SUBAGENT_TYPE_INTEGER) {
        std::memcpy(&number, variable.value.data(), sizeof number);
        return Number(number);
    }
    return std::string(variable.value.begin(), variable.value.end());
}

class SnmpAgentTables : public ::testing::Test {
  protected:
    // The master is never there (ORVANE_AGENTX_SOCKET names no socket): the
    // tables work all the same.
    void SetUp() override { ASSERT_NE(SnmpAgent_Init(EDITION), 0); }
    void TearDown() override { SnmpAgent_Terminate(); }

    static bool Publishes() { return SnmpAgent_EditionPublishes(EDITION); }
};

TEST_F(SnmpAgentTables, HoldEveryObjectOfTheMeasurementsInOidOrder) {
    // A dot and a blank index like any other character.
    const std::string first = "Ch 21.a";
    const std::string second = "B";
    const std::string third = "unmeasured";
    EXPECT_EQ(SnmpAgent_AddAlias(first), 1);
    EXPECT_EQ(SnmpAgent_AddAlias(second), 2);
    EXPECT_EQ(SnmpAgent_AddAlias(third), 3);
    EXPECT_EQ(SnmpAgent.aliasCount.load(), 3);
    // The second alias in the other variant of its standard (a port without
    // W61, a DVB-S entry).
    Measure(1, true, true, 5);
    Measure(2, false, false, 0);
    Measure(2, false, false, 12);

    std::vector<SubAgentObject> expected;
    AddExpected(expected, 1, first, {{0, true, true, 5}});
    AddExpected(expected, 2, second, {{0, false, false, 0}, {1, false, false, 12}});
    AddExpected(expected, 3, third, {});
    SortByOid(expected);
    const std::vector<SubAgentObject> walked = WalkSubAgentTree();
    EXPECT_EQ(walked, expected);
    if (Publishes()) {
        EXPECT_GT(walked.size(), 40u);
    } else {
        EXPECT_TRUE(walked.empty());
    }
    // Every object answers a GET with what the walk found.
    for (const SubAgentObject& object : walked) {
        EXPECT_EQ(Get(object.oid), object.value) << object.oid;
    }
}

TEST_F(SnmpAgentTables, EachAliasKeepsItsOwnLastHundredRows) {
    if (!Publishes()) {
        GTEST_SKIP() << "this edition has no tables";
    }
    // One alias measured ten times as often as the other.
    const int fast = SnmpAgent_AddAlias("fast");
    const int slow = SnmpAgent_AddAlias("slow");
    int fastCount = 0;
    int slowCount = 0;
    for (int round = 0; round < 101; ++round) {
        for (int k = 0; k < 10; ++k) {
            Measure(fast, true, true, fastCount++);
        }
        Measure(slow, true, true, slowCount++);
    }
    const Edition e = EDITION;
    const std::vector<SubAgentObject> walked = WalkSubAgentTree();
    const struct {
        std::string alias;
        int first;
        int last;
    } windows[] = {{"fast", 910, 1009}, {"slow", 1, 100}};
    for (const auto& w : windows) {
        EXPECT_EQ(Get(InfoOid(e, 1, w.alias)), Number(w.first)) << w.alias;
        EXPECT_EQ(Get(InfoOid(e, 2, w.alias)), Number(w.last)) << w.alias;
        EXPECT_EQ(Get(InfoOid(e, 3, w.alias)), "100") << w.alias;
        EXPECT_EQ(Get(MeasCurrentOid(e, 3, w.alias)), Number(w.last)) << w.alias;
        // Column 3 holds the log-entry count, here the measurement's number:
        // exactly the alias's rows first .. last, each with its own value.
        std::vector<SubAgentObject> rows;
        for (int row = w.first; row <= w.last; ++row) {
            rows.push_back({MeasOid(e, 3, row, w.alias), "INTEGER", Number(row)});
        }
        std::vector<SubAgentObject> found;
        for (const SubAgentObject& object :
             ObjectsBelow(walked, SubAgentTableOid(e, SubAgentTable::Meas) + ".1.3")) {
            if (object.oid.size() > IndexOfText(w.alias).size() &&
                object.oid.ends_with(IndexOfText(w.alias))) {
                found.push_back(object);
            }
        }
        EXPECT_EQ(found, rows) << w.alias;
    }
    // Every Meas column holds the same 200 rows.
    const std::size_t columns = ExpectedColumns(e, true, true, 0).size() + 1;
    EXPECT_EQ(ObjectsBelow(walked, SubAgentTableOid(e, SubAgentTable::Meas)).size(),
              200u * columns);
}

TEST_F(SnmpAgentTables, AliasesSharingTheirFirst199CharactersDoNotCollide) {
    if (!Publishes()) {
        GTEST_SKIP() << "this edition has no tables";
    }
    const std::string north = std::string(199, 'x') + "-north";
    const std::string south = std::string(199, 'x') + "-south";
    const int northRow = SnmpAgent_AddAlias(north);
    const int southRow = SnmpAgent_AddAlias(south);
    Measure(northRow, true, true, 1);
    Measure(southRow, true, true, 2);
    Measure(southRow, true, true, 3);
    const Edition e = EDITION;
    EXPECT_EQ(Get(AliasRowOid(e, northRow)), north);
    EXPECT_EQ(Get(AliasRowOid(e, southRow)), south);
    EXPECT_EQ(Get(InfoOid(e, 3, north)), "1");
    EXPECT_EQ(Get(InfoOid(e, 3, south)), "2");
    EXPECT_EQ(Get(MeasCurrentOid(e, 3, north)), "1");
    EXPECT_EQ(Get(MeasCurrentOid(e, 3, south)), "3");
    EXPECT_EQ(Get(MeasOid(e, 3, 0, north)), "1");
    EXPECT_EQ(Get(MeasOid(e, 3, 1, south)), "3");
    EXPECT_EQ(Get(MeasOid(e, 3, 1, north)), "");
}

TEST_F(SnmpAgentTables, EndOfTheCyclesEmptiesTheTablesAndNumbersAfreshAfterwards) {
    SnmpAgent_AddAlias("one");
    SnmpAgent_AddAlias("two");
    Measure(2, true, true, 4);
    Measure(2, true, true, 5);
    SnmpAgent_DeleteAliases();
    EXPECT_EQ(SnmpAgent.aliasCount.load(), 0);
    EXPECT_TRUE(WalkSubAgentTree().empty());

    EXPECT_EQ(SnmpAgent_AddAlias("two"), 1);
    Measure(1, true, true, 6);
    std::vector<SubAgentObject> expected;
    AddExpected(expected, 1, "two", {{0, true, true, 6}});
    SortByOid(expected);
    EXPECT_EQ(WalkSubAgentTree(), expected);
}

TEST_F(SnmpAgentTables, AMeasurementOfAnUnknownRowChangesNothing) {
    SnmpAgent_AddAlias("only");
    Measure(1, true, true, 1);
    const std::vector<SubAgentObject> before = WalkSubAgentTree();
    for (const int row : {0, -1, 2, 1000}) {
        Measure(row, true, true, 99);
    }
    SnmpAgent_UpdateAlias(EDITION, 1, 1, 1, nullptr, 99);
    EXPECT_EQ(WalkSubAgentTree(), before);
}

TEST_F(SnmpAgentTables, AliasFunctionsDoNothingOnceStopped) {
    SnmpAgent_AddAlias("kept");
    SnmpAgent_Terminate();
    EXPECT_FALSE(SnmpAgent.started);
    EXPECT_EQ(SnmpAgent_AddAlias("late"), 0);
    Measure(1, true, true, 1);
    SnmpAgent_DeleteAliases();
    SnmpAgent_Terminate();  // a second stop does nothing
    EXPECT_EQ(SnmpAgent.root, nullptr);
    ASSERT_NE(SnmpAgent_Init(EDITION), 0);  // for TearDown
    EXPECT_EQ(SnmpAgent.aliasCount.load(), 0);
}

TEST_F(SnmpAgentTables, MeasurementThreadsWriteWhileRequestsAreAnswered) {
    // Several measurement threads at once, as the cycles call them, while
    // a manager walks the tables.
    constexpr int kThreads = 8;
    constexpr int kMeasurements = 150;
    std::vector<int> rows;
    for (int k = 0; k < kThreads; ++k) {
        rows.push_back(SnmpAgent_AddAlias("input " + Number(k)));
    }
    std::atomic<int> writing{kThreads};
    std::vector<std::thread> writers;
    for (int k = 0; k < kThreads; ++k) {
        writers.emplace_back([&writing, row = rows[k]] {
            for (int n = 0; n < kMeasurements; ++n) {
                Measure(row, true, true, n);
            }
            --writing;
        });
    }
    std::thread walker([&writing] {
        int walks = 0;
        while (writing.load() > 0 && walks < 1000) {
            WalkSubAgentTree(5000);
            ++walks;
        }
    });
    for (std::thread& writer : writers) {
        writer.join();
    }
    walker.join();
    const Edition e = EDITION;
    for (int k = 0; k < kThreads && Publishes(); ++k) {
        const std::string alias = "input " + Number(k);
        EXPECT_EQ(Get(InfoOid(e, 1, alias)), Number(kMeasurements - 100));
        EXPECT_EQ(Get(InfoOid(e, 2, alias)), Number(kMeasurements - 1));
        EXPECT_EQ(Get(InfoOid(e, 3, alias)), "100");
    }
}

}  // namespace
