// The simulated instrument, checked with Net-SNMP's own command-line tools:
// what they read, write and are refused is what the scenario says.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "NetSnmpTools.h"
#include "ProgramRun.h"
#include "QvxSim.h"
#include "TempFolder.h"

using nlohmann::json;

namespace {

// The OIDs are written with a leading dot, as the tools print them here, so one string serves both
// as a request argument and as the start of an expected output line.
const std::string BASE = ".1.3.6.1.4.1.99";

// The value stays a JSON value, so a number reaches the scenario as a number and a text as a
// string. Without the last argument the object is read-only, which the refused SET on .2.0 relies
// on.
json Object(const std::string& oid, const std::string& type, const json& value,
            const std::string& access = "read-only") {
    return json{{"oid", oid}, {"type", type}, {"value", value}, {"access", access}};
}

// Objects of every type, listed out of order: the agent sorts them.
std::string TypesScenario() {
    // .10.0 stands before .9.0 and .1.0 on purpose. As text "10" would sort before "2", so the
    // walk, which expects .10.0 last, also shows that the parts of an OID are compared as numbers.
    json objects = json::array({
        Object(BASE + ".10.0", "OCTET STRING", "ten"),
        Object(BASE + ".9.0", "INTEGER", -42, "read-write"),
        Object(BASE + ".1.0", "OCTET STRING", "site", "read-write"),
        Object(BASE + ".2.0", "Gauge32", 4000000000U),
        Object(BASE + ".3.0", "TimeTicks", 12345),
        Object(BASE + ".4.0", "Counter32", 7),
        Object(BASE + ".5.0", "IpAddress", "10.1.2.3"),
        Object(BASE + ".6.0", "OBJECT IDENTIFIER", ".1.3.6.1.4.1.4917"),
        Object(BASE + ".7.0", "UInteger32", 8),
    });
    // Opaque gives its octets as "hex" instead of "value", so this object can't go through
    // Object(). It names no access either.
    objects.push_back({{"oid", BASE + ".8.0"}, {"type", "Opaque"}, {"hex", "01 ff"}});
    // Beyond the subtree: a walk of it ends here.
    objects.push_back(Object(".1.3.6.1.4.1.100.1.0", "INTEGER", 1));
    // In nlohmann's brace syntax a list whose elements are all pairs starting with a string
    // becomes an object, so "communities" holds the keys "read" and "write", not an array of
    // arrays.
    return json{{"communities", {{"read", "looker"}, {"write", "changer"}}}, {"objects", objects}}
        .dump();
}

// A full walk checks both the type names and the order. The TimeTicks value counts hundredths of a
// second: 12345 is 123.45 seconds, which the tool prints as 0:02:03.45.
TEST(Qvxsim, ToolsReadEveryTypeAndWalkInOrder) {
    QvxSim sim(TypesScenario());
    NetSnmpTools tools;
    // Position n holds the line of object .(n+1).0; the GET check below picks its lines by these
    // positions, so a new entry in the middle would shift them.
    const std::vector<std::string> expected = {
        BASE + ".1.0 = STRING: \"site\"",
        BASE + ".2.0 = Gauge32: 4000000000",
        BASE + ".3.0 = Timeticks: (12345) 0:02:03.45",
        BASE + ".4.0 = Counter32: 7",
        BASE + ".5.0 = IpAddress: 10.1.2.3",
        BASE + ".6.0 = OID: .1.3.6.1.4.1.4917",
        BASE + ".7.0 = 8",  // UInteger32 has no name in the tools' output
        BASE + ".8.0 = OPAQUE: 01 FF ",
        BASE + ".9.0 = INTEGER: -42",
        BASE + ".10.0 = STRING: \"ten\"",
    };
    // The walk starts at BASE and has to stop by itself at .100.1.0. The comparison is of the
    // whole list, so one line from beyond the subtree would fail it.
    const ProgramOutput walk = tools.Run("snmpwalk", {"-c", "looker", sim.Address(), BASE});
    EXPECT_EQ(walk.status, 0) << walk.err;
    EXPECT_EQ(Lines(walk.out), expected);

    // One GET of several bindings answers them in request order.
    const ProgramOutput get = tools.Run(
        "snmpget", {"-c", "looker", sim.Address(), BASE + ".10.0", BASE + ".2.0", BASE + ".9.0"});
    EXPECT_EQ(get.status, 0) << get.err;
    // Positions 9, 1 and 8 are .10.0, .2.0 and .9.0: the order of the request, which is neither
    // the agent's sorted order nor the scenario's.
    EXPECT_EQ(Lines(get.out), (std::vector<std::string>{expected[9], expected[1], expected[8]}));
}

// An SNMPv1 error reply carries a status and the index of the binding at fault. The tool turns
// that index into its "Failed object" line, so checking the name there checks the index.
TEST(Qvxsim, ToolsSeeTheV1ErrorsWithTheirIndex) {
    QvxSim sim(TypesScenario());
    // These two statuses have no natural cause in the scenario, so faults produce them. Each is
    // tied to one object, which leaves the other cases their own errors.
    sim.SetFault({{"oid", BASE + ".3.0"}, {"fault", "error-status"}, {"status", "genErr"}});
    sim.SetFault({{"oid", BASE + ".4.0"}, {"fault", "error-status"}, {"status", "tooBig"}});
    NetSnmpTools tools;
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        const char* reason;
        std::string failedObject;
    };
    // Where two objects are asked for, the failing one is second. An agent that always answered
    // index 1 would make the tool name .1.0 and fail the case. The tools spell genErr as
    // "genError", hence the different texts.
    const std::vector<Case> cases = {
        {"snmpget",
         {"-c", "looker", BASE + ".1.0", BASE + ".77.0"},
         "(noSuchName)",
         BASE + ".77.0"},
        {"snmpget", {"-c", "looker", BASE + ".1.0", BASE + ".3.0"}, "(genError)", BASE + ".3.0"},
        {"snmpget", {"-c", "looker", BASE + ".4.0"}, "(tooBig)", BASE + ".4.0"},
        {"snmpset", {"-c", "changer", BASE + ".2.0", "u", "5"}, "(readOnly)", BASE + ".2.0"},
        {"snmpset", {"-c", "changer", BASE + ".9.0", "s", "text"}, "(badValue)", BASE + ".9.0"},
        {"snmpset", {"-c", "changer", BASE + ".77.0", "i", "1"}, "(noSuchName)", BASE + ".77.0"},
        // The read community may not write.
        {"snmpset", {"-c", "looker", BASE + ".9.0", "i", "1"}, "(noSuchName)", BASE + ".9.0"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The cases leave out the address because it is known only once the simulator runs. The
        // tools want it after the options and before the OIDs: position 2, right behind "-c" and
        // the community.
        args.insert(args.begin() + 2, sim.Address());
        const ProgramOutput run = tools.Run(c.tool, args);
        // c.args is the list without the inserted address, so its element 2 is the first OID.
        EXPECT_NE(run.status, 0) << c.tool << " " << c.args[2];
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Failed object: " + c.failedObject), std::string::npos) << run.err;
    }
}

TEST(Qvxsim, SetWritesWithTheWriteCommunityAndOtherCommunitiesGetNoAnswer) {
    QvxSim sim(TypesScenario());
    NetSnmpTools tools;
    // One SET carries two objects of different types, so the log entry checked below must keep
    // both bindings in their order.
    const ProgramOutput set = tools.Run("snmpset", {"-c", "changer", sim.Address(), BASE + ".1.0",
                                                    "s", "new site", BASE + ".9.0", "i", "17"});
    EXPECT_EQ(set.status, 0) << set.err;
    const ProgramOutput get =
        tools.Run("snmpget", {"-c", "looker", sim.Address(), BASE + ".1.0", BASE + ".9.0"});
    EXPECT_EQ(Lines(get.out), (std::vector<std::string>{BASE + ".1.0 = STRING: \"new site\"",
                                                        BASE + ".9.0 = INTEGER: 17"}));
    // This reads the value over the control channel instead of SNMP. It leaves no entry in the
    // request log, which is counted below.
    EXPECT_EQ(sim.Command({{"command", "get-object"}, {"oid", BASE + ".9.0"}})["object"]["value"],
              17);

    // An unknown community is met with silence, not with an error, so the tool can only time out.
    // The one-second limit keeps that wait short.
    const ProgramOutput stranger =
        tools.Run("snmpget", {"-t", "1", "-c", "stranger", sim.Address(), BASE + ".1.0"});
    EXPECT_NE(stranger.status, 0);
    EXPECT_NE(stranger.err.find("Timeout"), std::string::npos) << stranger.err;
    // The log shows every request that arrived, the unanswered one too.
    const std::vector<QvxSimRequest> log = sim.RequestLog();
    // The three entries are the SET, the GET and the stranger's GET; a resend by the tool that
    // timed out would add a fourth. ASSERT stops the test here, since the lines below index into
    // the log.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].pdu, "set");
    EXPECT_EQ(log[0].oids, (std::vector<std::string>{BASE + ".1.0", BASE + ".9.0"}));
    EXPECT_EQ(log[0].values, json::parse(R"([{"type": "OCTET STRING", "value": "new site"},
                                             {"type": "INTEGER", "value": 17}])"));
    EXPECT_EQ(log[1].pdu, "get");
    EXPECT_EQ(log[2].community, "stranger");
    // Less-or-equal, because two requests may fall on the same tick of the clock.
    EXPECT_LE(log[0].time, log[2].time);
    // The counters go on past a clearing of the log.
    sim.ClearLog();
    // "get" is 2 because the unanswered request of the stranger counts as well.
    const json counters = sim.Command({{"command", "counters"}});
    EXPECT_EQ(counters["get"], 2);
    EXPECT_EQ(counters["getnext"], 0);
    EXPECT_EQ(counters["set"], 1);
}

TEST(Qvxsim, FaultsSetAtRunTimeChangeTheRepliesUntilCleared) {
    QvxSim sim(TypesScenario());
    NetSnmpTools tools;
    // The exit status of snmpget decides how "expected" is compared: as the whole of stdout when
    // it is 0, otherwise as a part of stderr.
    struct Case {
        json fault;
        std::string expected;  // stdout of snmpget, or text on stderr when it fails
    };
    // The object holds "site", so a length of 2 leaves "si", and the wrong OID is its own with .0
    // appended. The last fault is limited to SET requests, so the GET made here must come back
    // unchanged.
    const std::vector<Case> cases = {
        {{{"fault", "no-answer"}}, "Timeout"},
        {{{"fault", "wrong-type"}, {"type", "Counter32"}, {"value", 5}},
         BASE + ".1.0 = Counter32: 5\n"},
        {{{"fault", "wrong-length"}, {"length", 2}}, BASE + ".1.0 = STRING: \"si\"\n"},
        {{{"fault", "wrong-oid"}}, BASE + ".1.0.0 = STRING: \"site\"\n"},
        {{{"fault", "error-status"}, {"status", "badValue"}}, "(badValue)"},
        {{{"fault", "error-status"}, {"status", "genErr"}, {"requests", {"set"}}},
         BASE + ".1.0 = STRING: \"site\"\n"},
    };
    for (const Case& c : cases) {
        // The cases leave out the OID since all of them concern .1.0; it is added to a copy, as
        // the case itself is const.
        json fault = c.fault;
        fault["oid"] = BASE + ".1.0";
        sim.SetFault(fault);
        std::vector<std::string> args = {"-c", "looker", sim.Address(), BASE + ".1.0"};
        if (c.expected == "Timeout") {
            args.insert(args.begin(), {"-t", "1"});  // silence is the answer: no need to wait
        }
        const ProgramOutput run = tools.Run("snmpget", args);
        if (run.status == 0) {
            EXPECT_EQ(run.out, c.expected) << fault.dump();
        } else {
            EXPECT_NE(run.err.find(c.expected), std::string::npos) << fault.dump() << run.err;
        }
        // Reading the object again after each case shows that the fault changed the reply only,
        // not the stored value, and that nothing carries over into the next case.
        sim.ClearFaults();
        const ProgramOutput clean =
            tools.Run("snmpget", {"-c", "looker", sim.Address(), BASE + ".1.0"});
        EXPECT_EQ(clean.out, BASE + ".1.0 = STRING: \"site\"\n") << fault.dump();
    }
}

// Replies whose binding list is not the request's: on a GET and on a SET,
// which the agent still carries out. The tools print the reply as it came.
TEST(Qvxsim, ReplyListFaultsChangeTheBindingsOfGetsAndSets) {
    QvxSim sim(TypesScenario());
    NetSnmpTools tools;
    const std::string site = BASE + ".1.0 = STRING: \"site\"";
    // The value 5 is what the SETs below write. The scenario starts with -42, so this line can't
    // appear before a SET has been carried out.
    const std::string number = BASE + ".9.0 = INTEGER: 5";
    struct Case {
        const char* tool;
        const char* fault;
        std::vector<std::string> lines;
    };
    // Both objects carry the fault, yet each reply shows a single change: the .9.0 binding is
    // missing, or it comes twice, or the first binding alone has the wrong OID.
    const std::vector<Case> cases = {
        {"snmpget", "missing-binding", {site}},
        {"snmpset", "missing-binding", {site}},
        {"snmpset", "extra-binding", {site, number, number}},
        {"snmpset", "wrong-oid", {BASE + ".1.0.0 = STRING: \"site\"", number}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.fault);
        sim.SetFault({{"oid", BASE + ".9.0"}, {"fault", c.fault}});
        sim.SetFault({{"oid", BASE + ".1.0"}, {"fault", c.fault}});
        // The SET writes "site" over "site", so the line for .1.0 is the same for GETs and SETs,
        // and only .9.0 gets a new value.
        const ProgramOutput run =
            std::string(c.tool) == "snmpget"
                ? tools.Run("snmpget",
                            {"-c", "looker", sim.Address(), BASE + ".1.0", BASE + ".9.0"})
                : tools.Run("snmpset", {"-c", "changer", sim.Address(), BASE + ".1.0", "s", "site",
                                        BASE + ".9.0", "i", "5"});
        EXPECT_EQ(Lines(run.out), c.lines) << run.err;
        sim.ClearFaults();
    }
    // The SETs were carried out.
    const ProgramOutput get =
        tools.Run("snmpget", {"-c", "looker", sim.Address(), BASE + ".1.0", BASE + ".9.0"});
    EXPECT_EQ(Lines(get.out), (std::vector<std::string>{site, number}));
}

// A walk whose agent answers the OID it was asked for instead of the next
// one: the tool itself sees that the OIDs do not increase.
TEST(Qvxsim, ANoAdvanceFaultRepeatsTheOidAWalkAskedFor) {
    QvxSim sim(TypesScenario());
    // The fault sits on the object that should be the answer, not on the one the walk asks from:
    // the request after .2.0 would lead to .3.0.
    sim.SetFault({{"oid", BASE + ".3.0"}, {"fault", "no-advance"}});
    NetSnmpTools tools;
    const ProgramOutput walk = tools.Run("snmpwalk", {"-c", "looker", sim.Address(), BASE});
    // The answer after .2.0 names .2.0 again, with the value of .3.0.
    EXPECT_EQ(Lines(walk.out),
              (std::vector<std::string>{BASE + ".1.0 = STRING: \"site\"",
                                        BASE + ".2.0 = Gauge32: 4000000000",
                                        BASE + ".2.0 = Timeticks: (12345) 0:02:03.45"}));
    EXPECT_NE(walk.err.find("OID not increasing"), std::string::npos) << walk.err;
    // A GET of the object itself is as before.
    const ProgramOutput get = tools.Run("snmpget", {"-c", "looker", sim.Address(), BASE + ".3.0"});
    EXPECT_EQ(get.out, BASE + ".3.0 = Timeticks: (12345) 0:02:03.45\n");
}

// The TS router on SNMP of sim/scenarios/halo-router.json: its two counts,
// and crosspoints that take a source from 1 to 16 only.
TEST(Qvxsim, TheRouterScenarioTakesSourcesInItsRange) {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/halo-router.json");
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of a string.
    const std::string scenario((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    QvxSim sim(scenario);
    NetSnmpTools tools;
    const std::string router = ".1.3.6.1.4.1.6419.1.2.1.6";
    const ProgramOutput counts =
        tools.Run("snmpget", {"-c", "public", sim.Address(), router + ".3.0", router + ".2.0"});
    EXPECT_EQ(Lines(counts.out), (std::vector<std::string>{router + ".3.0 = INTEGER: 16",
                                                           router + ".2.0 = INTEGER: 8"}));
    // 16 is the upper bound and must be accepted; 17 and 0 lie just outside on either side. The
    // accepted value comes first, so reading 16 afterwards shows that the refused SETs changed
    // nothing.
    for (const auto& [value, refused] :
         std::vector<std::pair<std::string, bool>>{{"16", false}, {"17", true}, {"0", true}}) {
        const ProgramOutput set =
            tools.Run("snmpset", {"-c", "lobster", sim.Address(), router + ".4.1.2.8", "i", value});
        // Comparing with "refused" checks both ways: the error must be there for 17 and 0, and
        // must be absent for 16.
        EXPECT_EQ(set.err.find("(badValue)") != std::string::npos, refused) << value << set.err;
    }
    const ProgramOutput after =
        tools.Run("snmpget", {"-c", "public", sim.Address(), router + ".4.1.2.8"});
    EXPECT_EQ(after.out, router + ".4.1.2.8 = INTEGER: 16\n");
    // Only a writable number object takes a range.
    QvxSim plain(TypesScenario());
    // The object is writable, so its string type is what makes the range unacceptable.
    EXPECT_THROW(plain.SetObject({{"oid", BASE + ".20.0"},
                                  {"type", "OCTET STRING"},
                                  {"value", "x"},
                                  {"access", "read-write"},
                                  {"range", {1, 2}}}),
                 std::runtime_error);
}

TEST(Qvxsim, ControlChannelChangesObjectsAndRefusesBadCommands) {
    QvxSim sim(TypesScenario());
    NetSnmpTools tools;
    // An OID the scenario doesn't have is added by this. Its octets aren't printable text, so the
    // tool shows them as Hex-STRING.
    sim.SetObject({{"oid", BASE + ".50.0"}, {"type", "OCTET STRING"}, {"hex", "07 d9 0c"}});
    const ProgramOutput added =
        tools.Run("snmpget", {"-c", "looker", sim.Address(), BASE + ".50.0"});
    EXPECT_EQ(added.out, BASE + ".50.0 = Hex-STRING: 07 D9 0C \n");
    sim.Command({{"command", "remove-object"}, {"oid", BASE + ".50.0"}});
    const ProgramOutput removed =
        tools.Run("snmpget", {"-c", "looker", sim.Address(), BASE + ".50.0"});
    EXPECT_NE(removed.err.find("(noSuchName)"), std::string::npos) << removed.err;

    // In turn: an unknown command, a command without its OID, an OID with a part that is no
    // number, and an unknown kind of fault.
    for (const json& bad : {json{{"command", "dance"}}, json{{"command", "get-object"}},
                            json{{"command", "set-object"}, {"object", {{"oid", "1.3.x"}}}},
                            json{{"command", "set-fault"},
                                 {"fault", {{"oid", BASE + ".1.0"}, {"fault", "sometimes"}}}}}) {
        EXPECT_THROW(sim.Command(bad), std::runtime_error) << bad.dump();
    }
    // The channel is still there after refusals.
    EXPECT_TRUE(sim.Command({{"command", "ping"}})["ok"].get<bool>());
}

TEST(Qvxsim, EndsCleanlyOnSigterm) {
    QvxSim sim(TypesScenario());
    EXPECT_EQ(sim.Stop(), 0);
}

// The exit status tells the causes apart: 3 for a scenario that can't be used, 2 for a wrong
// command line. The test for an address in use expects 4.
TEST(Qvxsim, RefusesBadScenariosAndCommandLines) {
    TempFolder folder;
    const std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
    struct Case {
        std::string scenario;
        std::string message;
    };
    // Each message has to point at what is wrong, by the key, the type or the OID, so a bare "bad
    // scenario" would not pass.
    const std::vector<Case> cases = {
        {"{", "not valid JSON"},
        {R"({"objekts": []})", "unknown key \"objekts\""},
        {R"({"objects": [{"oid": ".1.3.6.1.1.0", "type": "INTEGER", "value": "x"}]})",
         "object .1.3.6.1.1.0: \"value\" must be a number"},
        {R"({"objects": [{"oid": ".1.3.6.1.1.0", "type": "Float", "value": 1}]})",
         "unknown type \"Float\""},
        {R"({"objects": [{"oid": ".2.1", "type": "INTEGER", "value": 1}]})", "under .1.3"},
        {R"({"objects": [{"oid": ".1.3.6.1.1.0", "type": "OCTET STRING", "hex": "0"}]})",
         "half an octet"},
        {R"({"communities": {"read": "two words"}})", "one word"},
        {R"({"faults": [{"oid": ".1.3.6.1.1.0", "fault": "error-status", "status": "huge"}]})",
         "\"status\" must be"},
    };
    for (const Case& c : cases) {
        const std::string path = folder / "bad.json";
        // The unnamed stream is destroyed at the end of the statement, which writes out and closes
        // the file before the program reads it. Opening it again truncates the text of the
        // previous case.
        std::ofstream(path) << c.scenario;
        const ProgramOutput run = RunProgramCapturing(
            QvxSimProgram(), {"--listen", "127.0.0.9:16161", path}, environment);
        EXPECT_EQ(run.status, 3) << c.scenario;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // No arguments at all, an address without a port, a port above 65535, and no scenario path.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"--listen", "localhost", "x.json"},
                                               {"--listen", "127.0.0.1:99999", "x.json"},
                                               {"--listen", "127.0.0.9"}}) {
        EXPECT_EQ(RunProgramCapturing(QvxSimProgram(), args, environment).status, 2);
    }
}

TEST(Qvxsim, AddressInUseIsReportedApart) {
    QvxSim sim(TypesScenario());
    TempFolder folder;
    const std::string path = folder / "empty.json";
    std::ofstream(path) << "{}";
    // The scenario "{}" is acceptable, so the address held by the first simulator is the only
    // thing that can stop the second.
    const ProgramOutput second = RunProgramCapturing(
        QvxSimProgram(), {"--listen", sim.Address(), path}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(second.status, 4) << second.err;
}

TEST(Qvxsim, DemoScenarioServesTheInstrument) {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json");
    const std::string demo((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    QvxSim sim(demo);
    NetSnmpTools tools;
    const ProgramOutput site = tools.Run(
        "snmpget", {"-c", "public", sim.Address(), ".1.3.6.1.4.1.4917.127.1.1.157.3.1.1.1.0"});
    EXPECT_EQ(site.out, ".1.3.6.1.4.1.4917.127.1.1.157.3.1.1.1.0 = STRING: \"Demo site\"\n");
    // Writing needs the other community, "private". Only the acceptance of the SET is checked; the
    // value isn't read back.
    const ProgramOutput writeTest = tools.Run(
        "snmpset",
        {"-c", "private", sim.Address(), ".1.3.6.1.4.1.4917.127.1.1.157.5.3.4.1.0", "u", "1"});
    EXPECT_EQ(writeTest.status, 0) << writeTest.err;
}

}  // namespace
