// The simulated instrument, checked with Net-SNMP's own command-line tools:
// what they read, write and are refused is what the scenario says.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProgramRun.h"
#include "QvxSim.h"
#include "TempFolder.h"

using nlohmann::json;

namespace {

const std::string BASE = ".1.3.6.1.4.1.99";

json Object(const std::string& oid, const std::string& type, const json& value,
            const std::string& access = "read-only") {
    return json{{"oid", oid}, {"type", type}, {"value", value}, {"access", access}};
}

// Objects of every type, listed out of order: the agent sorts them.
std::string TypesScenario() {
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
    objects.push_back({{"oid", BASE + ".8.0"}, {"type", "Opaque"}, {"hex", "01 ff"}});
    // Beyond the subtree: a walk of it ends here.
    objects.push_back(Object(".1.3.6.1.4.1.100.1.0", "INTEGER", 1));
    return json{{"communities", {{"read", "looker"}, {"write", "changer"}}}, {"objects", objects}}
        .dump();
}

// Net-SNMP's tools with no MIB files and a private folder for what they
// keep, so that nothing outside the test is read or written.
class NetSnmpTools {
  public:
    NetSnmpTools() {
        std::filesystem::create_directories(folder_ / "persist/cert_indexes");
        environment_ = {"MIBS=", "SNMP_PERSISTENT_DIR=" + (folder_ / "persist"),
                        "HOME=" + folder_.path(), "PATH=/usr/bin:/bin"};
    }

    ProgramOutput Run(const std::string& tool, std::vector<std::string> args) const {
        args.insert(args.begin(), {"-v1", "-On", "-t", "1", "-r", "0"});
        return RunProgramCapturing("/usr/bin/" + tool, args, environment_);
    }

  private:
    TempFolder folder_;
    std::vector<std::string> environment_;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(Qvxsim, ToolsReadEveryTypeAndWalkInOrder) {
    QvxSim sim(TypesScenario());
    NetSnmpTools tools;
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
    const ProgramOutput walk = tools.Run("snmpwalk", {"-c", "looker", sim.Address(), BASE});
    EXPECT_EQ(walk.status, 0) << walk.err;
    EXPECT_EQ(Lines(walk.out), expected);

    // One GET of several bindings answers them in request order.
    const ProgramOutput get = tools.Run(
        "snmpget", {"-c", "looker", sim.Address(), BASE + ".10.0", BASE + ".2.0", BASE + ".9.0"});
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(Lines(get.out), (std::vector<std::string>{expected[9], expected[1], expected[8]}));
}

TEST(Qvxsim, ToolsSeeTheV1ErrorsWithTheirIndex) {
    QvxSim sim(TypesScenario());
    sim.SetFault({{"oid", BASE + ".3.0"}, {"fault", "error-status"}, {"status", "genErr"}});
    sim.SetFault({{"oid", BASE + ".4.0"}, {"fault", "error-status"}, {"status", "tooBig"}});
    NetSnmpTools tools;
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        const char* reason;
        std::string failedObject;
    };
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
        args.insert(args.begin() + 2, sim.Address());
        const ProgramOutput run = tools.Run(c.tool, args);
        EXPECT_NE(run.status, 0) << c.tool << " " << c.args[2];
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Failed object: " + c.failedObject), std::string::npos) << run.err;
    }
}

TEST(Qvxsim, SetWritesWithTheWriteCommunityAndOtherCommunitiesGetNoAnswer) {
    QvxSim sim(TypesScenario());
    NetSnmpTools tools;
    const ProgramOutput set = tools.Run("snmpset", {"-c", "changer", sim.Address(), BASE + ".1.0",
                                                    "s", "new site", BASE + ".9.0", "i", "17"});
    EXPECT_EQ(set.status, 0) << set.err;
    const ProgramOutput get =
        tools.Run("snmpget", {"-c", "looker", sim.Address(), BASE + ".1.0", BASE + ".9.0"});
    EXPECT_EQ(Lines(get.out), (std::vector<std::string>{BASE + ".1.0 = STRING: \"new site\"",
                                                        BASE + ".9.0 = INTEGER: 17"}));
    EXPECT_EQ(sim.Command({{"command", "get-object"}, {"oid", BASE + ".9.0"}})["object"]["value"],
              17);

    const ProgramOutput stranger =
        tools.Run("snmpget", {"-c", "stranger", sim.Address(), BASE + ".1.0"});
    EXPECT_NE(stranger.status, 0);
    EXPECT_NE(stranger.err.find("Timeout"), std::string::npos) << stranger.err;
    // The log shows every request that arrived, the unanswered one too.
    const std::vector<QvxSimRequest> log = sim.RequestLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].pdu, "set");
    EXPECT_EQ(log[0].oids, (std::vector<std::string>{BASE + ".1.0", BASE + ".9.0"}));
    EXPECT_EQ(log[0].values, json::parse(R"([{"type": "OCTET STRING", "value": "new site"},
                                             {"type": "INTEGER", "value": 17}])"));
    EXPECT_EQ(log[1].pdu, "get");
    EXPECT_EQ(log[2].community, "stranger");
    EXPECT_LE(log[0].time, log[2].time);
}

TEST(Qvxsim, FaultsSetAtRunTimeChangeTheRepliesUntilCleared) {
    QvxSim sim(TypesScenario());
    NetSnmpTools tools;
    struct Case {
        json fault;
        std::string expected;  // stdout of snmpget, or text on stderr when it fails
    };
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
        json fault = c.fault;
        fault["oid"] = BASE + ".1.0";
        sim.SetFault(fault);
        const ProgramOutput run =
            tools.Run("snmpget", {"-c", "looker", sim.Address(), BASE + ".1.0"});
        if (run.status == 0) {
            EXPECT_EQ(run.out, c.expected) << fault.dump();
        } else {
            EXPECT_NE(run.err.find(c.expected), std::string::npos) << fault.dump() << run.err;
        }
        sim.ClearFaults();
        const ProgramOutput clean =
            tools.Run("snmpget", {"-c", "looker", sim.Address(), BASE + ".1.0"});
        EXPECT_EQ(clean.out, BASE + ".1.0 = STRING: \"site\"\n") << fault.dump();
    }
}

TEST(Qvxsim, ControlChannelChangesObjectsAndRefusesBadCommands) {
    QvxSim sim(TypesScenario());
    NetSnmpTools tools;
    sim.SetObject({{"oid", BASE + ".50.0"}, {"type", "OCTET STRING"}, {"hex", "07 d9 0c"}});
    const ProgramOutput added =
        tools.Run("snmpget", {"-c", "looker", sim.Address(), BASE + ".50.0"});
    EXPECT_EQ(added.out, BASE + ".50.0 = Hex-STRING: 07 D9 0C \n");
    sim.Command({{"command", "remove-object"}, {"oid", BASE + ".50.0"}});
    const ProgramOutput removed =
        tools.Run("snmpget", {"-c", "looker", sim.Address(), BASE + ".50.0"});
    EXPECT_NE(removed.err.find("(noSuchName)"), std::string::npos) << removed.err;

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

TEST(Qvxsim, RefusesBadScenariosAndCommandLines) {
    TempFolder folder;
    const std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
    struct Case {
        std::string scenario;
        std::string message;
    };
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
        std::ofstream(path) << c.scenario;
        const ProgramOutput run = RunProgramCapturing(
            QvxSimProgram(), {"--listen", "127.0.0.9:16161", path}, environment);
        EXPECT_EQ(run.status, 3) << c.scenario;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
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
    const ProgramOutput writeTest = tools.Run(
        "snmpset",
        {"-c", "private", sim.Address(), ".1.3.6.1.4.1.4917.127.1.1.157.5.3.4.1.0", "u", "1"});
    EXPECT_EQ(writeTest.status, 0) << writeTest.err;
}

}  // namespace
