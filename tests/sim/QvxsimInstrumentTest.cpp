// The instrument that qvxsim builds from a scenario's description, checked
// with Net-SNMP's own tools: the rows a description gives, the defaults, the
// SET checks of the writable objects, and the walk of the whole base.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "NetSnmpTools.h"
#include "ProgramRun.h"
#include "QvxSim.h"
#include "TempFolder.h"

using nlohmann::json;

namespace {

// Each test starts its own simulator from a JSON description, runs the Net-SNMP command line tools
// against its address and compares the text they print. Two of the tests also ask the simulator
// directly for the objects it holds, which gives a second view to set beside the one over SNMP.
// Because expected values are matched as printed, type name and trailing blanks included, the
// helpers below only cut lines apart and do not interpret values. Nothing is shared between tests,
// but within one a SET stays in force for the reads that follow, so the order of steps matters.
// The last test starts the program itself, as there it is expected to exit.
const std::string QVX = ".1.3.6.1.4.1.4917.127.1.1.157";
// Differs from QVX in its last number only, so the same column suffix can be tried under either
// base.
const std::string QVXS = ".1.3.6.1.4.1.4917.127.1.1.152";

// Reads the scenario from the source tree and returns a fresh value, which a test may change
// before it starts a simulator. A missing or malformed file makes the parser throw, so the test
// fails instead of running on an empty description.
json DemoScenario() {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json");
    return json::parse(file);
}

// Turns an OID's text into numbers so that two of them compare in SNMP order. As text ".1.10"
// sorts before ".1.9"; as {1, 10} and {1, 9} the vectors compare number by number and 9 comes
// first. Reading stops where no dot follows, so an empty text gives an empty vector.
std::vector<std::uint32_t> OidNumbers(const std::string& text) {
    std::vector<std::uint32_t> numbers;
    std::size_t at = 0;
    while (at < text.size() && text[at] == '.') {
        const std::size_t end = text.find('.', at + 1);
        // For ".1.3" the first round has at = 0 and end = 2 and cuts out one character, "1". The
        // second has at = 2 and no further dot, so the count stays npos and the rest, "3", is
        // taken. A part that is no number makes stoul throw.
        numbers.push_back(static_cast<std::uint32_t>(
            std::stoul(text.substr(at + 1, end == std::string::npos ? end : end - at - 1))));
        at = end == std::string::npos ? text.size() : end;
    }
    return numbers;
}

// The OIDs a walk printed, and whether it ran to the end of the agent's MIB.
struct Walk {
    std::vector<std::string> oids;
    bool endOfMib = false;
    // Tells a walk that merely contains the end line from one that finishes with it: set when an
    // OID line comes after "End of MIB".
    bool somethingAfterTheEnd = false;
};

// Keeps the OIDs in the order printed, which the ordering check relies on. Only lines that start
// with a dot count as objects, so the tool has to print OIDs in numeric form. Other lines, such as
// messages or the continuation of a long value, are passed over.
Walk ParseWalk(const std::string& out) {
    Walk walk;
    for (const std::string& line : Lines(out)) {
        if (line == "End of MIB") {
            walk.endOfMib = true;
        } else if (!line.empty() && line[0] == '.') {
            // Stays true once set; an OID line seen before the end line leaves it false.
            walk.somethingAfterTheEnd = walk.somethingAfterTheEnd || walk.endOfMib;
            // Without " = " in the line, find gives npos and the whole line is kept, so an oddly
            // printed object shows up in the comparison instead of being lost.
            walk.oids.push_back(line.substr(0, line.find(" = ")));
        }
    }
    return walk;
}

// Asks the simulator over its command channel, not over SNMP, so the result can be held against a
// walk. The order of the reply is kept, and a reply without "objects" throws instead of passing
// for an empty list.
std::vector<std::string> ListedOids(QvxSim& sim, const std::string& under) {
    std::vector<std::string> oids;
    const json reply = sim.Command({{"command", "list-objects"}, {"oid", under}});
    for (const json& object : reply.at("objects")) {
        oids.push_back(object.at("oid").get<std::string>());
    }
    return oids;
}

// The value part of a tool's "OID = TYPE: value" line.
std::string ValueOf(const ProgramOutput& get) {
    const std::size_t at = get.out.find(" = ");
    // For ".1.5 = INTEGER: 7" and a newline, " = " is at 4 and the newline at 17, so 17 - 4 - 3 =
    // 10 characters are taken from position 7: "INTEGER: 7". A blank at the end stays, as in
    // "Hex-STRING: EF 01 02 03 ", and expected values must carry it. Output without " = ", as
    // after an error, gives an empty text that equals none of them.
    return at == std::string::npos ? "" : get.out.substr(at + 3, get.out.find('\n') - at - 3);
}

// Builds the same demo once under each family and checks the walk from several sides: its order,
// the simulator's own list, a minimum size, and fixed first and last objects. The base of the
// family not chosen must yield nothing.
TEST(QvxsimInstrument, DemoWalksInIncreasingOrderToTheEndUnderItsFamilysBaseOnly) {
    struct Case {
        const char* family;
        std::string base;
        std::string otherBase;
    };
    for (const Case& c : {Case{"QVX", QVX, QVXS}, Case{"QVXS", QVXS, QVX}}) {
        json scenario = DemoScenario();
        // Replaces only the family; the rest of the demo has to be valid for both, or the
        // simulator would not serve the second round.
        scenario["family"] = c.family;
        QvxSim sim(scenario.dump());
        NetSnmpTools tools;
        const ProgramOutput run = tools.Run("snmpwalk", {"-c", "public", sim.Address(), c.base});
        EXPECT_EQ(run.status, 0) << c.family << run.err;
        EXPECT_EQ(run.err, "") << c.family;
        const Walk walk = ParseWalk(run.out);
        EXPECT_TRUE(walk.endOfMib) << c.family;
        EXPECT_FALSE(walk.somethingAfterTheEnd) << c.family;
        // Compares neighbours, starting from the second OID. The comparison is strict, so an
        // object returned twice in a row fails as well as one out of order.
        for (std::size_t i = 1; i < walk.oids.size(); ++i) {
            EXPECT_LT(OidNumbers(walk.oids[i - 1]), OidNumbers(walk.oids[i]))
                << c.family << " " << walk.oids[i];
        }
        // Every object the simulator holds below the base, none skipped.
        EXPECT_EQ(walk.oids, ListedOids(sim, c.base)) << c.family;
        // Two empty or badly shortened lists would also be equal; the minimum size rules that out.
        EXPECT_GT(walk.oids.size(), 1000u) << c.family;
        // front() and back() below are undefined on an empty vector, so the test must stop here
        // and not just record a failure.
        ASSERT_FALSE(walk.oids.empty());
        EXPECT_EQ(walk.oids.front(), c.base + ".3.1.1.1.0");
        EXPECT_EQ(walk.oids.back(), c.base + ".5.3.4.1.0");

        // Only the absence of OID lines is checked here; how the tool words an empty walk, or what
        // status it exits with, is left open.
        const ProgramOutput other =
            tools.Run("snmpwalk", {"-c", "public", sim.Address(), c.otherBase});
        EXPECT_TRUE(ParseWalk(other.out).oids.empty()) << c.family << other.out;
    }
}

// The demo is a whole instrument: every edition finds its inputs in it.
TEST(QvxsimInstrument, DemoOffersEveryInputTypeAndTheVariantsDetectionMeets) {
    QvxSim sim(DemoScenario().dump());
    std::set<std::string> macs;
    // Keeps the listing order and any repeats, which the set drops. Eight entries in both together
    // mean eight different addresses.
    std::vector<std::string> macOrder;
    // Collects the capabilities of the listed ports with OR, so it does not matter which port
    // offers an input. The mask 0xD7F4 below has eleven bits, one for each input named there;
    // further bits may be set without failing the test.
    unsigned capabilityBits = 0;
    std::set<long> preselectors;
    int refusedPreselectors = 0;
    int w61Rows = 0;
    int logEntries = 0;
    int presets = 0;
    int configurations = 0;
    const std::string portCapability = QVX + ".3.1.2.5.1.2.";
    const json reply = sim.Command({{"command", "list-objects"}, {"oid", QVX}});
    for (const json& object : reply.at("objects")) {
        const std::string oid = object.at("oid").get<std::string>();
        // Looking backwards from position 0 can only match at the start, so this is a prefix test.
        // The suffixes passed in end with a dot, which keeps ".50." from also matching a column
        // 500.
        const auto under = [&](const std::string& suffix) {
            return oid.rfind(QVX + suffix, 0) == 0;
        };
        if (under(".3.1.2.2.1.50.")) {
            macOrder.push_back(object.at("hex").get<std::string>());
            macs.insert(macOrder.back());
        } else if (oid.rfind(portCapability, 0) == 0) {
            const std::string hex = object.at("hex").get<std::string>();
            // The hex text holds two bytes with one character between them, hence positions 0 and
            // 3. "02 04" gives 0x02 << 8 | 0x04 = 0x0204. The first byte printed is the high one.
            capabilityBits |= static_cast<unsigned>(std::stoul(hex.substr(0, 2), nullptr, 16))
                                  << 8 |
                              static_cast<unsigned>(std::stoul(hex.substr(3, 2), nullptr, 16));
        } else if (under(".3.1.5.5.1.10.")) {
            preselectors.insert(object.at("value").get<long>());
            // The value alone cannot tell a port that has the option switched off from one without
            // it, since both read 2. Refusing each SET marks the latter; an object whose "set"
            // part lacks the key counts as not refusing.
            refusedPreselectors += object.at("set").value("refuseAll", false) ? 1 : 0;
        } else if (under(".3.2.1.1.1.25.")) {
            ++w61Rows;
        } else if (under(".3.13.3.1.5.")) {
            ++logEntries;
        } else if (under(".3.1.5.20.1.3.")) {
            ++presets;
        } else if (under(".3.1.3.2.1.3.")) {
            ++configurations;
        }
    }
    EXPECT_EQ(macOrder.size(), 8u);
    EXPECT_EQ(macs.size(), 8u);
    // The analyzer table is numbered by row while port rows are indexed by MAC address. With the
    // addresses out of order the two sequences differ, so a program that mixes them up cannot get
    // by on this demo.
    EXPECT_FALSE(std::is_sorted(macOrder.begin(), macOrder.end()));
    // ASI, 310M, SPI, DVBT, DVBS, IP; DVBC, J83B, J83C, ATSC, DVBT2.
    EXPECT_EQ(capabilityBits & 0xD7F4U, 0xD7F4U) << std::hex << capabilityBits;
    // W61 ports reading auto and off, and ports without the option.
    EXPECT_EQ(preselectors, (std::set<long>{1, 2}));
    EXPECT_GT(refusedPreselectors, 0);
    EXPECT_GT(w61Rows, 0);
    EXPECT_GT(logEntries, 0);
    EXPECT_GT(presets, 0);
    EXPECT_GE(configurations, 3);
}

// Expands a short description and checks both sides of it: the rows that must exist, with their
// defaults, and those that must not. The analyzer listed first has the higher MAC address, so row
// numbers have to follow the description and not the address order.
TEST(QvxsimInstrument, ADescriptionOfAFewLinesGivesItsRows) {
    QvxSim sim(R"({
        "site": {"name": "Hill top"},
        "monitoringConfigurations": [{"name": "AB", "limits": {"8411": "-61.5"}}],
        "analyzers": [
            {"mac": "00:0A:00:00:00:02",
             "ports": [{"capability": ["DVBT"], "w61": true}, {"capability": ["DVBS", "DVBT2"]},
                       {"capability": ["DVBT"]}]},
            {"mac": "00:09:FF:FF:FF:FF",
             "ports": [{"capability": ["IP"],
                        "log": {"first": 3999999999, "entries": [{"event": 407}, {}]}}],
             "ipPresets": [{"name": "Feed", "destinationAddress": "239.1.2.3"}]}]})");
    NetSnmpTools tools;
    // A MAC address becomes six decimal index numbers: 00:0A:00:00:00:02 gives .0.10.0.0.0.2, and
    // FF gives 255. The port or preset row number is appended after it.
    const std::string mac1 = ".0.10.0.0.0.2";
    const std::string mac2 = ".0.9.255.255.255.255";
    const std::vector<std::pair<std::string, std::string>> present = {
        {QVX + ".3.1.1.1.0", "STRING: \"Hill top\""},
        {QVX + ".3.1.2.1.0", "Gauge32: 2"},
        {QVX + ".3.1.2.2.1.50.1", "Hex-STRING: 00 0A 00 00 00 02 "},
        {QVX + ".3.1.2.2.1.50.2", "Hex-STRING: 00 09 FF FF FF FF "},
        {QVX + ".3.1.2.5.1.2" + mac1 + ".1", "Hex-STRING: 04 00 "},
        {QVX + ".3.1.2.5.1.2" + mac1 + ".2", "Hex-STRING: 02 04 "},
        {QVX + ".3.1.2.5.1.2" + mac2 + ".1", "Hex-STRING: 01 00 "},
        // The port type follows the first input type listed.
        {QVX + ".3.1.2.5.1.3" + mac1 + ".1", "INTEGER: 5"},
        {QVX + ".3.1.2.5.1.3" + mac1 + ".2", "INTEGER: 6"},
        {QVX + ".3.1.2.5.1.3" + mac2 + ".1", "INTEGER: 8"},
        {QVX + ".3.1.2.5.1.4" + mac1 + ".1", "Gauge32: 1"},
        {QVX + ".3.1.5.5.1.10" + mac1 + ".1", "INTEGER: 1"},
        {QVX + ".3.1.5.5.1.10" + mac1 + ".3", "INTEGER: 2"},  // without the option: off
        {QVX + ".3.2.1.1.1.37" + mac1 + ".1", "INTEGER: 0"},
        {QVX + ".3.1.5.10.1.7" + mac1 + ".2", "INTEGER: 1"},
        {QVX + ".3.2.1.6.1.16" + mac1 + ".2", "INTEGER: 1"},
        {QVX + ".3.1.3.2.1.3.1", "STRING: \"AB\""},
        {QVX + ".3.1.3.3.1.3.65.66.8411", "STRING: \"-61.5\""},
        // A log that wraps: 3999999999, then 0.
        {QVX + ".3.13.2.1.1" + mac2 + ".1", "Gauge32: 3999999999"},
        {QVX + ".3.13.2.1.2" + mac2 + ".1", "Gauge32: 0"},
        {QVX + ".3.13.2.1.3" + mac2 + ".1", "Gauge32: 2"},
        {QVX + ".3.13.3.1.5" + mac2 + ".1.3999999999", "INTEGER: 407"},
        {QVX + ".3.13.3.1.3" + mac2 + ".1.0", "INTEGER: 3"},
        {QVX + ".3.1.5.20.1.3" + mac2 + ".1", "STRING: \"Feed\""},
        {QVX + ".3.1.5.20.1.4" + mac2 + ".1", "Hex-STRING: EF 01 02 03 "},
        {QVX + ".3.1.5.20.1.7" + mac2 + ".1", "STRING: \"AB\""},
        {QVX + ".3.2.1.5.1.12" + mac2 + ".1", "Gauge32: 2"},
    };
    for (const auto& [oid, expected] : present) {
        // One request for each object, so a missing row shows up by itself and does not disturb
        // the other answers.
        const ProgramOutput get = tools.Run("snmpget", {"-c", "public", sim.Address(), oid});
        EXPECT_EQ(get.out, oid + " = " + expected + "\n") << get.err;
    }
    // Rows of inputs the port lacks, of the option it lacks, of rows beyond
    // the description: none.
    for (const std::string& oid : {
             QVX + ".3.1.5.5.1.5" + mac1 + ".2",   // DVB-T on the DVB-S/DVB-T2 port
             QVX + ".3.2.1.3.1.7" + mac1 + ".2",   // cable measurement likewise
             QVX + ".3.1.5.10.1.5" + mac1 + ".1",  // DVB-S on the DVB-T port
             QVX + ".3.1.2.5.1.2" + mac2 + ".2",   // a second port
             QVX + ".3.1.3.2.1.3.2",               // a second configuration
             QVX + ".3.13.3.1.5" + mac2 + ".1.1",  // past the log's newest entry
             QVX + ".3.1.5.20.1.3" + mac1 + ".1",  // a preset of the first analyzer
             QVX + ".3.1.2.5.1.1" + mac1 + ".1",   // the port table's index column
             QVXS + ".3.1.1.1.0",                  // the other family's base
         }) {
        const ProgramOutput get = tools.Run("snmpget", {"-c", "public", sim.Address(), oid});
        // The reason noSuchName is how SNMPv1 reports an absent object; under v2c the tool would
        // print a "No Such" text in place of the value, and this check would no longer match.
        EXPECT_NE(get.err.find("(noSuchName)"), std::string::npos) << oid << get.out;
    }
    // The W61 columns of the DVB-T table are on the port with the option only.
    const ProgramOutput w61 =
        tools.Run("snmpwalk", {"-c", "public", sim.Address(), QVX + ".3.2.1.1.1.25"});
    // Compares the whole list, so the row of port 3, which has DVB-T without the option, would
    // fail the test if it appeared.
    EXPECT_EQ(ParseWalk(w61.out).oids,
              (std::vector<std::string>{QVX + ".3.2.1.1.1.25" + mac1 + ".1"}));
}

TEST(QvxsimInstrument, AnEmptyScenarioIsAQvxWithOneAnalyzerOfFourAsiPorts) {
    QvxSim sim("{}");
    NetSnmpTools tools;
    // The address the simulator gives an analyzer that is described without one,
    // 02:00:00:00:00:01, in its index form.
    const std::string mac = ".2.0.0.0.0.1";
    const ProgramOutput get = tools.Run(
        "snmpget", {"-c", "public", sim.Address(), QVX + ".3.1.2.1.0", QVX + ".3.1.2.2.1.50.1",
                    QVX + ".3.1.3.2.1.3.1", QVX + ".3.1.2.5.1.25" + mac + ".4",
                    QVX + ".3.13.2.1.3" + mac + ".1", ".1.3.6.1.2.1.1.3.0"});
    const std::vector<std::string> lines = Lines(get.out);
    // The lines are indexed up to 5 below, so a shorter answer must end the test here. The last
    // one is matched by its first digits only: an hour is 360000 hundredths of a second, and "(36"
    // still fits up to 369999, which leaves the read about 100 s after the start.
    ASSERT_EQ(lines.size(), 6u) << get.err;
    EXPECT_EQ(lines[0], QVX + ".3.1.2.1.0 = Gauge32: 1");
    EXPECT_EQ(lines[1], QVX + ".3.1.2.2.1.50.1 = Hex-STRING: 02 00 00 00 00 01 ");
    EXPECT_EQ(lines[2], QVX + ".3.1.3.2.1.3.1 = STRING: \"Default\"");
    EXPECT_EQ(lines[3], QVX + ".3.1.2.5.1.25" + mac + ".4 = STRING: \"Default\"");
    EXPECT_EQ(lines[4], QVX + ".3.13.2.1.3" + mac + ".1 = Gauge32: 0");
    // The up-time counts on from an hour.
    EXPECT_NE(lines[5].find("Timeticks: (36"), std::string::npos) << lines[5];

    const ProgramOutput ports =
        tools.Run("snmpwalk", {"-c", "public", sim.Address(), QVX + ".3.1.2.5.1.2"});
    std::vector<std::string> expected;
    for (int port = 1; port <= 4; ++port) {
        expected.push_back(QVX + ".3.1.2.5.1.2" + mac + "." + std::to_string(port) +
                           " = Hex-STRING: 80 00 ");
    }
    // Equality of the full lists also shows that there is no fifth port.
    EXPECT_EQ(Lines(ports.out), expected);

    // The family none is no instrument: only the objects listed.
    QvxSim bare(R"({"family": "none",
                    "objects": [{"oid": ".1.3.6.1.4.1.99.1.0", "type": "INTEGER", "value": 1}]})");
    // Listing from ".1" takes in the standard system objects too, so an up-time or system name
    // still present under this family would appear beside the one object described.
    EXPECT_EQ(ListedOids(bare, ".1"), (std::vector<std::string>{".1.3.6.1.4.1.99.1.0"}));
}

// A SET the instrument refuses changes nothing; one it takes reads back.
TEST(QvxsimInstrument, WritableObjectsCheckTypeAndRange) {
    // Ports 1 and 2 differ only in the W61 option, so the same SET can be taken on one and refused
    // on the other. Port 3 brings the satellite, cable and DVB-T2 columns. Two configurations are
    // needed so that a port can move to another valid name.
    QvxSim sim(R"({
        "monitoringConfigurations": [{"name": "Default"}, {"name": "Strict"}],
        "analyzers": [{"mac": "00:0A:00:00:00:01",
                       "ports": [{"capability": ["DVBT"], "w61": true},
                                 {"capability": ["DVBT"]},
                                 {"capability": ["DVBS", "DVBC", "DVBT2"]}],
                       "ipPresets": [{"name": "Feed"}]}]})");
    NetSnmpTools tools;
    // The last index number is a port in the port tables but a row in the IP preset table, so the
    // same helper serves both.
    const auto at = [](const std::string& column, int port) {
        return QVX + column + ".0.10.0.0.0.1." + std::to_string(port);
    };
    struct Case {
        std::string oid;
        // The type letter of snmpset: i for INTEGER, u for unsigned, s for a text, x for hex
        // bytes, a for an IP address.
        const char* type;
        std::string value;
        std::string outcome;  // the value read back, or the tool's reason for refusing
    };
    const std::string tooLong(256, 'x');
    // The cases run in this order on one simulator, and accepted values stay. Port 2 is left using
    // "Strict", which the check after the loop depends on, so a later case that renames its
    // configuration would break that check.
    const std::vector<Case> cases = {
        {at(".3.1.5.5.1.5", 1), "s", "474.000000", "STRING: \"474.000000\""},
        {at(".3.1.5.5.1.5", 1), "s", "2000.000001", "(badValue)"},
        {at(".3.1.5.5.1.5", 1), "s", "0", "(badValue)"},
        {at(".3.1.5.5.1.5", 1), "s", "474 MHz", "(badValue)"},
        {at(".3.1.5.5.1.5", 1), "i", "474", "(badValue)"},
        {at(".3.1.5.5.1.6", 2), "u", "5", "Gauge32: 5"},
        {at(".3.1.5.5.1.6", 1), "u", "5", "(badValue)"},  // not with the option
        {at(".3.1.5.5.1.6", 1), "u", "6", "Gauge32: 6"},
        {at(".3.1.5.5.1.6", 2), "u", "9", "(badValue)"},
        {at(".3.1.5.5.1.6", 2), "i", "8", "(badValue)"},
        {at(".3.1.5.5.1.10", 1), "i", "2", "INTEGER: 2"},
        {at(".3.1.5.5.1.10", 2), "i", "2", "(badValue)"},  // no preselector without it
        {at(".3.1.5.5.1.10", 2), "i", "1", "(badValue)"},
        {at(".3.1.5.10.1.8", 3), "i", "3", "INTEGER: 3"},
        {at(".3.1.5.10.1.8", 3), "i", "2", "(badValue)"},
        {at(".3.1.5.10.1.6", 3), "i", "100000000", "INTEGER: 100000000"},
        {at(".3.1.5.10.1.6", 3), "i", "0", "(badValue)"},
        {at(".3.1.5.10.1.11", 3), "i", "51", "(badValue)"},
        {at(".3.1.5.10.1.5", 3), "s", "2999.5", "STRING: \"2999.5\""},
        // Read as unsigned and as a number text, written as INTEGER.
        {at(".3.1.5.15.1.6", 3), "i", "7", "Gauge32: 7"},
        {at(".3.1.5.15.1.6", 3), "u", "6", "Gauge32: 6"},
        {at(".3.1.5.15.1.6", 3), "i", "-1", "(badValue)"},
        {at(".3.1.5.15.1.8", 3), "i", "6875000", "STRING: \"6875000\""},
        {at(".3.1.5.15.1.8", 3), "i", "100000001", "(badValue)"},
        {at(".3.1.5.15.1.8", 3), "s", "5360537", "STRING: \"5360537\""},
        {at(".3.1.5.25.1.8", 3), "i", "252", "INTEGER: 252"},
        {at(".3.1.5.25.1.8", 3), "i", "256", "(badValue)"},
        {at(".3.1.5.25.1.10", 3), "i", "2", "INTEGER: 2"},
        {at(".3.1.5.25.1.6", 3), "u", "4", "(badValue)"},
        // Every port type the instrument names, and no other.
        {at(".3.1.2.5.1.3", 3), "i", "9", "INTEGER: 9"},
        {at(".3.1.2.5.1.3", 1), "i", "14", "INTEGER: 14"},
        {at(".3.1.2.5.1.3", 1), "i", "13", "(badValue)"},
        {at(".3.1.2.5.1.3", 1), "i", "15", "(badValue)"},
        {at(".3.1.2.5.1.3", 1), "i", "0", "(badValue)"},
        {at(".3.1.2.5.1.3", 1), "s", "5", "(badValue)"},
        {at(".3.1.2.5.1.25", 2), "s", "Strict", "STRING: \"Strict\""},
        {at(".3.1.2.5.1.25", 2), "s", "strict", "(badValue)"},
        {at(".3.1.2.5.1.10", 2), "s", "Demo site", "STRING: \"Demo site\""},
        {at(".3.1.2.5.1.11", 2), "s", "", "\"\""},
        {at(".3.1.2.5.1.5", 2), "s", tooLong, "(badValue)"},
        {at(".3.1.3.9.1.1", 1), "i", "1", "INTEGER: 1"},
        {at(".3.1.3.9.1.1", 1), "i", "0", "(badValue)"},
        {at(".3.1.3.9.1.2", 1), "i", "2", "(badValue)"},
        {at(".3.1.5.20.1.4", 1), "x", "EF010203", "Hex-STRING: EF 01 02 03 "},
        {at(".3.1.5.20.1.4", 1), "x", "EF0102", "(badValue)"},
        {at(".3.1.5.20.1.4", 1), "a", "239.1.2.3", "(badValue)"},
        {at(".3.1.5.20.1.5", 1), "i", "65535", "INTEGER: 65535"},
        {at(".3.1.5.20.1.5", 1), "i", "0", "(badValue)"},
        {at(".3.1.5.20.1.7", 1), "s", "Nothing", "(badValue)"},
        {QVX + ".5.3.4.1.0", "u", "1", "Gauge32: 1"},
        {".1.3.6.1.2.1.1.5.0", "s", "renamed", "STRING: \"renamed\""},
        // What the instrument only reports.
        {at(".3.1.2.5.1.20", 1), "i", "0", "(readOnly)"},
        {at(".3.1.2.5.1.4", 1), "u", "2", "(readOnly)"},
        {at(".3.2.1.1.1.7", 1), "s", "-40.0", "(readOnly)"},
        {QVX + ".3.1.2.1.0", "u", "3", "(readOnly)"},
    };
    for (const Case& c : cases) {
        const ProgramOutput before = tools.Run("snmpget", {"-c", "public", sim.Address(), c.oid});
        const ProgramOutput set =
            tools.Run("snmpset", {"-c", "private", sim.Address(), c.oid, c.type, c.value});
        const ProgramOutput after = tools.Run("snmpget", {"-c", "public", sim.Address(), c.oid});
        // The first character picks the kind of case: a refusal is written in brackets as the tool
        // prints it, while a value starts with its type name or a quote. An outcome must therefore
        // not be empty.
        if (c.outcome.front() == '(') {
            EXPECT_NE(set.err.find(c.outcome), std::string::npos)
                << c.oid << " " << c.value << ": " << set.err << set.out;
            // Compares with the state just before this SET and not with the description, because
            // earlier cases may have changed the object.
            EXPECT_EQ(after.out, before.out) << c.oid << " " << c.value;
        } else {
            EXPECT_EQ(set.status, 0) << c.oid << " " << c.value << ": " << set.err;
            // The type read back may differ from the one written: an INTEGER 7 sent to the cable
            // column .3.1.5.15.1.6 reads as "Gauge32: 7".
            EXPECT_EQ(ValueOf(after), c.outcome) << c.oid << " " << c.value;
        }
    }

    // The configuration number follows the name the port uses.
    const ProgramOutput number =
        tools.Run("snmpget", {"-c", "public", sim.Address(), at(".3.1.2.5.1.4", 2)});
    // "Strict" is the second configuration described, hence 2. The refused "strict" that came
    // after it must not have changed this.
    EXPECT_EQ(ValueOf(number), "Gauge32: 2");

    // One refused binding keeps the whole request from being applied.
    const ProgramOutput both =
        tools.Run("snmpset", {"-c", "private", sim.Address(), at(".3.1.5.5.1.7", 2), "i", "3",
                              at(".3.1.5.5.1.8", 2), "i", "2"});
    EXPECT_NE(both.err.find("(badValue)"), std::string::npos) << both.err;
    // The second binding is named as the one that failed, so the first had been found acceptable.
    // Reading it back as 2 and not 3 then shows that it was held back.
    EXPECT_NE(both.err.find("Failed object: " + at(".3.1.5.5.1.8", 2)), std::string::npos);
    const ProgramOutput kept =
        tools.Run("snmpget", {"-c", "public", sim.Address(), at(".3.1.5.5.1.7", 2)});
    EXPECT_EQ(ValueOf(kept), "INTEGER: 2");
}

// IP preset rows: a SET of a name where no row is creates the row (with
// its IP measurement row) while the analyzer holds fewer rows than its
// limit; a row status of 6 deletes it again.
TEST(QvxsimInstrument, IpPresetRowsAreCreatedByTheirNameAndDeletedByTheirStatus) {
    // The preset without a row number takes row 1 and the other row 9, so with a limit of 3 there
    // is room for exactly one more. The steps below go through 1, 9; then 1, 5, 9, where row 6 is
    // refused; then 5, 9 after the deletion; and 5, 6, 9 at the end.
    QvxSim sim(R"({"analyzers": [
        {"mac": "00:0A:00:00:00:01", "ports": [{"capability": ["IP"]}],
         "ipPresets": [{"name": "Feed"}, {"name": "Far", "row": 9}], "ipPresetLimit": 3},
        {"mac": "00:0A:00:00:00:02", "ports": [{"capability": ["ASI"]}]}]})");
    NetSnmpTools tools;
    // The analyzer number is the last byte of its MAC address in the description above.
    const auto at = [](const std::string& column, int row, int analyzer = 1) {
        return QVX + column + ".0.10.0.0.0." + std::to_string(analyzer) + "." + std::to_string(row);
    };
    const std::string name = ".3.1.5.20.1.3";
    const auto set = [&](const std::string& oid, const std::string& type,
                         const std::string& value) {
        return tools.Run("snmpset", {"-c", "private", sim.Address(), oid, type, value});
    };
    const auto get = [&](const std::string& oid) {
        return tools.Run("snmpget", {"-c", "public", sim.Address(), oid});
    };
    EXPECT_EQ(ValueOf(get(at(name, 9))), "STRING: \"Far\"");
    EXPECT_NE(get(at(name, 2)).err.find("(noSuchName)"), std::string::npos);

    // The limit checks that follow need this third row, so the test stops if it was not created.
    ASSERT_EQ(set(at(name, 5), "s", "QVX_ORVANE_1").status, 0);
    EXPECT_EQ(ValueOf(get(at(name, 5))), "STRING: \"QVX_ORVANE_1\"");
    EXPECT_EQ(ValueOf(get(at(".3.1.5.20.1.11", 5))), "INTEGER: 1");
    EXPECT_EQ(get(at(".3.2.1.5.1.12", 5)).status, 0);  // its measurement row
    // The limit of three rows; a name of another type; another column; an
    // analyzer without an IP input.
    EXPECT_NE(set(at(name, 6), "s", "QVX_ORVANE_2").err.find("(badValue)"), std::string::npos);
    EXPECT_NE(set(at(name, 6), "i", "1").err.find("(badValue)"), std::string::npos);
    EXPECT_NE(set(at(".3.1.5.20.1.5", 6), "i", "1").err.find("(noSuchName)"), std::string::npos);
    EXPECT_NE(set(at(name, 1, 2), "s", "QVX_ORVANE_1").err.find("(badValue)"), std::string::npos);

    ASSERT_EQ(set(at(".3.1.5.20.1.11", 1), "i", "6").status, 0);
    // Deleting through the status column has to take the row's other columns and its measurement
    // row along, not just the name.
    for (const std::string& gone : {at(name, 1), at(".3.1.5.20.1.4", 1), at(".3.2.1.5.1.2", 1)}) {
        EXPECT_NE(get(gone).err.find("(noSuchName)"), std::string::npos) << gone;
    }
    // Room again for one row; the others stay.
    EXPECT_EQ(set(at(name, 6), "s", "QVX_ORVANE_2").status, 0);
    // The rows come back in index order, not in the order of their creation: row 9 was there
    // before rows 5 and 6.
    const ProgramOutput walk = tools.Run("snmpwalk", {"-c", "public", sim.Address(), QVX + name});
    EXPECT_EQ(ParseWalk(walk.out).oids,
              (std::vector<std::string>{at(name, 5), at(name, 6), at(name, 9)}));
}

// Each description holds one mistake, and the program must exit and name the place of it, with
// analyzers, ports and entries counted from 1.
TEST(QvxsimInstrument, RefusesDescriptionsItCannotBuild) {
    TempFolder folder;
    struct Case {
        std::string scenario;
        std::string message;
    };
    // The messages are fragments looked for in the error output. A log may start at 3999999999, as
    // used above, but not at 4000000000. A configuration name is indexed by one number per
    // character, so one of 120 characters makes 11 for the base, 6 for the column, 120 and 1 for
    // the limit id, 138 in total, where an OID may have at most 128.
    const std::vector<Case> cases = {
        {R"({"family": "QVY"})", "\"family\" must be QVX, QVXS or none"},
        {R"({"family": "none", "site": {}})", "the family none has no \"site\""},
        {R"({"site": {"name": 5}})", "site: \"name\" must be a text"},
        {R"({"system": {"upTime": -1}})", "system: \"upTime\" must be a number from 0"},
        {R"({"analyzers": [{"mac": "00:0A:00:00:00"}]})", "analyzer 1: \"mac\" must be"},
        {R"({"analyzers": [{"mac": "00:0A:00:00:00:01"}, {"mac": "00:0a:00:00:00:01"}]})",
         "analyzer 2: its MAC address is that of analyzer 1"},
        {R"({"analyzers": [{"ports": [{"capability": ["DVB-X"]}]}]})",
         "analyzer 1 port 1: unknown input type \"DVB-X\""},
        {R"({"analyzers": [{"ports": [{"levl": 1}]}]})", "port 1: unknown key \"levl\""},
        {R"({"analyzers": [{"ports": [{"capability": ["ASI"], "w61": true}]}]})",
         "the W61 option is one of DVB-T ports"},
        {R"({"analyzers": [{"ports": [{"capability": ["ASI"], "dvbt": {}}]}]})",
         "the port has no input for \"dvbt\""},
        {R"({"analyzers": [{"ports": [{"capability": ["DVBT"], "dvbt": {"preselectr": 1}}]}]})",
         "port 1 dvbt: unknown key \"preselectr\""},
        {R"({"analyzers": [{"ports": [{"capability": ["DVBT"],
                                        "dvbtMeasurement": {"mpeFecOn": 1}}]}]})",
         "\"mpeFecOn\" is for ports with the W61 option"},
        {R"({"family": "QVXS", "analyzers": [{"ports": [{"capability": ["DVBT"], "w61": false}]}]})",
         "every DVB-T port of a QVXS has the W61 option"},
        {R"({"analyzers": [{"ports": [{"type": "inDVBX"}]}]})",
         "\"type\" must be a number or one of"},
        {R"({"analyzers": [{"ports": [{"monitoringConfigIndex": 1}]}]})",
         "\"monitoringConfigIndex\" follows \"monitoringConfigName\""},
        {R"({"analyzers": [{"ports": [{"log": {"first": 4000000000}}]}]})",
         "port 1 log: \"first\" must be a sequence number"},
        {R"({"analyzers": [{"ports": [{"log": {"entries": [{"time": "2024-13-01 00:00:00"}]}}]}]})",
         "port 1 log entry 1: \"time\" must be a date and time"},
        {R"({"analyzers": [{"ipPresets": [{"destinationAddress": "239.1.2"}]}]})",
         "IP preset 1: \"destinationAddress\" must be an IPv4 address text"},
        {R"({"monitoringConfigurations": [{"name": "A"}, {"name": "A"}]})", "given twice"},
        {R"({"monitoringConfigurations": [{"name": ""}]})", "\"name\" must be a text"},
        {R"({"monitoringConfigurations": [{"name": "A", "limits": {"x1": 1}}]})",
         "limit id \"x1\" is no number"},
        {json{{"monitoringConfigurations", {{{"name", std::string(120, 'n')}}}}}.dump(),
         "too long to index its limits"},
    };
    for (const Case& c : cases) {
        const std::string path = folder / "bad.json";
        // The unnamed stream is destroyed at the end of this statement, which writes out and
        // closes the file before the program reads it. The same path is overwritten for each case.
        std::ofstream(path) << c.scenario;
        // Runs the program directly and waits for it to end, with PATH as its only environment
        // variable. A description accepted by mistake would leave it serving instead of exiting.
        const ProgramOutput run = RunProgramCapturing(
            QvxSimProgram(), {"--listen", "127.0.0.9:16161", path}, {"PATH=/usr/bin:/bin"});
        EXPECT_EQ(run.status, 3) << c.scenario;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.scenario << "\n" << run.err;
    }
}

}  // namespace
