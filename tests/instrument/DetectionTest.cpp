// The first steps of device detection against the simulated instrument: the
// family and its base OID, the write-access test, the site name, the port
// walks, the analyzers' order, and the reads of QVX_GetCompatibleInputs,
// each with the requests it sends. Linked with the Basic edition, which
// takes every input type but DVB-T2.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DetectionSupport.h"
#include "GuiRecord.h"
#include "PanelResources.h"
#include "UserInterface.h"
#include "gui.h"

using nlohmann::json;

namespace {

// Runs Init_QvxControl twice on one record: first with the texts the panel starts with, then with
// texts the test has set.
TEST(Detection, InitTakesTheConnectionFromTheMainPanel) {
    RegisterOrvanePanelResources();
    Gui.mainPanel = LoadPanel(0, GUI_RESOURCE, PANEL_MAIN);
    ASSERT_GT(Gui.mainPanel, 0);
    QvxInstrument record;
    // Values a new record would not have, so that the checks for 0 and empty below show a real
    // reset.
    record.analyzerCount = 5;
    record.session = 77;
    record.monitorConfigurations.resize(2);
    Init_QvxControl(&record);
    EXPECT_EQ(record.agentAddress, "127.0.0.1");
    EXPECT_EQ(record.community, DefaultInstrumentCommunity());
    EXPECT_EQ(record.analyzerCount, 0);
    EXPECT_EQ(record.session, 0);
    EXPECT_TRUE(record.monitorConfigurations.empty());

    // Texts longer than the record holds are cut to 49 characters.
    SetCtrlVal(Gui.mainPanel, TEXT_QVX_IP, std::string(60, '1'));
    // Short enough to arrive whole, beside the address of 60 characters, of which 49 remain.
    SetCtrlVal(Gui.mainPanel, TEXT_COMMUNITY, std::string("operators"));
    Init_QvxControl(&record);
    EXPECT_EQ(record.agentAddress, std::string(49, '1'));
    EXPECT_EQ(record.community, "operators");
    DiscardPanel(Gui.mainPanel);
    Gui.mainPanel = 0;
}

// Runs QVX_GetType against each family and against an instrument that answers under neither base,
// and checks the requests as well as the result.
TEST(Detection, TypeTriesTheQvxBaseFirstThenTheQvxsBase) {
    const std::string site = ".3.1.1.1.0";
    // The list of OIDs also gives the number of requests: one when the QVX base answers, two when
    // the QVXS base has to be tried.
    struct Case {
        const char* family;
        int isQvxs;
        std::string base;
        std::int32_t code;
        std::vector<std::string> oids;
    };
    const std::vector<Case> cases = {
        {"QVX", 0, QVX, STATUS_SUCCESS, {QVX + site}},
        {"QVXS", 1, QVXS, STATUS_SUCCESS, {QVX + site, QVXS + site}},
        // Neither answers: the second read's status, and the QVXS base stays.
        {"none", 1, QVXS, STATUS_SNMP_GET_NO_SUCH_NAME, {QVX + site, QVXS + site}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        QvxSim sim(json{{"family", c.family}}.dump());
        Connected qvx(sim);
        // A mark to show that the type check leaves the site name in the record alone.
        qvx.record.siteName = "untouched";
        // After the first call a QVXS record already holds the QVXS base. Were the second call to
        // begin from it, the log would show one GET instead of two.
        for (int call = 0; call < 2; ++call) {
            // A second call starts again from the QVX base.
            sim.ClearLog();
            EXPECT_EQ(QVX_GetType(&qvx.record).code, c.code);
            EXPECT_EQ(qvx.record.isQvxs, c.isQvxs);
            EXPECT_EQ(qvx.record.baseOid, c.base);
            const std::vector<QvxSimRequest> log = sim.RequestLog();
            EXPECT_EQ(Pdus(log), c.oids.size() == 1 ? "get" : "get get");
            EXPECT_EQ(Oids(log), c.oids);
        }
        EXPECT_EQ(qvx.record.siteName, "untouched");
    }
}

TEST(Detection, WriteAccessIsOneSetThatOnlyTheWriteCommunityMayMake) {
    // Two communities are set up so that the same request can be made once with the right to write
    // and once without.
    QvxSim sim(R"({"communities": {"read": "public", "write": "private"}})");
    {
        Connected writer(sim, "private");
        EXPECT_EQ(QVX_WriteAccessTest(&writer.record), OK);
        const std::vector<QvxSimRequest> log = sim.RequestLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].pdu, "set");
        EXPECT_EQ(log[0].oids, (std::vector<std::string>{QVX + ".5.3.4.1.0"}));
        // The test is a real write, so the type and value sent are checked too, not just the OID.
        EXPECT_EQ(log[0].values, json::parse(R"([{"type": "Gauge32", "value": 1}])"));
    }
    // The log belongs to the simulator, not to the session, so the writer's SET would otherwise
    // still be in it.
    sim.ClearLog();
    Connected reader(sim, "public");
    // The agent answers the read community with a refusal, which has its own status, apart from
    // the one for no answer further down. One SET is enough to learn it.
    EXPECT_EQ(QVX_WriteAccessTest(&reader.record).code, STATUS_SNMP_SET_NO_SUCH_NAME);
    EXPECT_EQ(Pdus(sim.RequestLog()), "set");

    // An agent that does not answer: the request's own failure.
    sim.SetFault({{"oid", QVX + ".5.3.4.1.0"}, {"fault", "no-answer"}});
    // This request has to run into its timeout, so 50 ms replaces the default of 5000 to keep the
    // test short.
    Connected quick(sim, "private", 50);
    EXPECT_EQ(QVX_WriteAccessTest(&quick.record).code, STATUS_SNMP_SET_WIN_ERROR);
}

// The name is 300 characters long, so the last 45 must be missing from the record.
TEST(Detection, SiteNameIsReadUnderTheChosenBaseAndCutTo255Characters) {
    for (const std::string family : {"QVX", "QVXS"}) {
        const std::string name(300, 'h');
        QvxSim sim(json{{"family", family}, {"site", {{"name", name}}}}.dump());
        // QVX_GetType is not called here, so the base is handed to the record directly. Reading
        // under the other family's base would not find the name.
        Connected qvx(sim, "private", 5000, family == "QVX" ? QVX : QVXS);
        EXPECT_EQ(QVX_GetSystemSiteName(&qvx.record), OK);
        EXPECT_EQ(qvx.record.siteName, name.substr(0, 255)) << family;
    }
}

// A walk that fails after more rows than an analyzer has ports leaves a count
// the port array can take.
TEST(Detection, AFailedPortWalkKeepsTheCountWithinThePorts) {
    // The analyzer has six port rows and the GETNEXT that would return row 6 fails. Five rows have
    // been read by then, one more than the array holds, so the count has to be limited on the
    // error path as well as at the normal end.
    const std::string mac = "00:0A:00:00:00:01";
    QvxSim sim(
        json{{"analyzers",
              json::array({{{"mac", mac}, {"ports", json(std::vector<json>(6, json::object()))}}})}}
            .dump());
    sim.SetFault({{"oid", QVX + ".3.1.2.5.1.2.0.10.0.0.0.1.6"},
                  {"fault", "error-status"},
                  {"status", "genErr"},
                  {"requests", {"getnext"}}});
    Connected qvx(sim);
    // QVX_GetAnalyzerPortCount works from the analyzers already in the record, so their number and
    // MACs must be set before the call.
    qvx.record.analyzerCount = 1;
    qvx.record.analyzers[0].mac = Mac(mac);
    // Failure codes are negative; which one it is does not matter here.
    EXPECT_LT(QVX_GetAnalyzerPortCount(&qvx.record).code, 0);
    EXPECT_EQ(qvx.record.analyzers[0].portCount, kMaxPorts);
}

// The port walks: each analyzer from its own rows, whatever the order of the
// analyzers and whatever their MAC texts have in common.
TEST(Detection, EachAnalyzersPortsAreCountedFromItsOwnRows) {
    // Each case lists the analyzers in the instrument's order and the count expected for each, in
    // that same order.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> analyzers;  // MAC, ports
        std::vector<int> counts;
    };
    // In the case of the shared text start, comparing texts without regard to where a number ends
    // would give the first analyzer 1 + 3 = 4 ports instead of 1.
    const std::vector<Case> cases = {
        {"in MAC order", {{"00:0A:00:00:00:01", 4}, {"00:0A:00:00:00:02", 2}}, {4, 2}},
        {"out of MAC order", {{"00:0A:00:00:00:02", 4}, {"00:0A:00:00:00:01", 2}}, {4, 2}},
        // ".0.0.0.0.0.1" is the start of the text ".0.0.0.0.0.10.1".
        {"a MAC whose text starts another's",
         {{"00:00:00:00:00:01", 1}, {"00:00:00:00:00:0A", 3}},
         {1, 3}},
        {"more rows than ports", {{"00:0A:00:00:00:01", 5}}, {4}},
        {"no rows", {{"00:0A:00:00:00:01", 0}, {"00:0A:00:00:00:02", 3}}, {0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json analyzers = json::array();
        int rows = 0;
        for (const auto& [mac, ports] : c.analyzers) {
            // Only the number of rows matters to this walk, so the ports are empty objects with
            // the simulator's defaults.
            analyzers.push_back({{"mac", mac},
                                 {"ports", json(std::vector<json>(static_cast<std::size_t>(ports),
                                                                  json::object()))}});
            rows += ports;
        }
        QvxSim sim(json{{"analyzers", analyzers}}.dump());
        Connected qvx(sim);
        qvx.record.analyzerCount = static_cast<int>(c.analyzers.size());
        for (std::size_t i = 0; i < c.analyzers.size(); ++i) {
            qvx.record.analyzers[i].mac = Mac(c.analyzers[i].first);
            // A value that no case expects. It shows that the count is set and not added to, and
            // that an analyzer without rows gets 0 rather than keeping what was there.
            qvx.record.analyzers[i].portCount = 9;
        }
        sim.ClearLog();
        ASSERT_EQ(QVX_GetAnalyzerPortCount(&qvx.record), OK);
        for (std::size_t i = 0; i < c.counts.size(); ++i) {
            EXPECT_EQ(qvx.record.analyzers[i].portCount, c.counts[i]) << i;
        }
        // One GETNEXT per row and one per analyzer, each walk from its own
        // analyzer's rows of the capability column.
        const std::vector<QvxSimRequest> log = sim.RequestLog();
        // The walk goes on to the end of the rows even when the count is already full: five rows
        // take six requests although only four ports are counted.
        EXPECT_EQ(log.size(), static_cast<std::size_t>(rows) + c.analyzers.size());
        // Position in the log where the next analyzer's walk begins. With 4 and 2 ports the walks
        // start at 0 and 5, and the log has 8 entries.
        std::size_t at = 0;
        for (const auto& [mac, ports] : c.analyzers) {
            ASSERT_LT(at, log.size());
            EXPECT_EQ(log[at].pdu, "getnext");
            EXPECT_EQ(log[at].oids.at(0), QVX + ".3.1.2.5.1.2" + MacIndex(mac));
            at += static_cast<std::size_t>(ports) + 1;
        }
    }
}

// The same fault is put into three different walks, since each has to notice for itself that the
// OID has not moved on.
TEST(Detection, EveryWalkFailsWhenTheAgentDoesNotAdvance) {
    const std::string mac = ".2.0.0.0.0.1";
    struct Case {
        const char* what;
        std::string stuckAt;  // the second row of the walked column
        std::function<FunctionStatus(QvxInstrument*)> run;
    };
    // All three functions take just the record, so one loop can run them. The ports and the
    // presets are walked below an analyzer's MAC; the monitoring configurations are not.
    const std::vector<Case> cases = {
        {"ports", QVX + ".3.1.2.5.1.2" + mac + ".2", QVX_GetAnalyzerPortCount},
        {"monitoring configurations", QVX + ".3.1.3.2.1.3.2", QVX_GetMonitorConfigurations},
        {"IP presets", QVX + ".3.1.5.20.1.3" + mac + ".2", QVX_DeleteOrvaneIpPresets},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QvxSim sim(R"({"monitoringConfigurations": [{"name": "A"}, {"name": "B"}],
                       "analyzers": [{"ipPresets": [{"name": "P1"}, {"name": "P2"}]}]})");
        sim.SetFault({{"oid", c.stuckAt}, {"fault", "no-advance"}});
        Connected qvx(sim);
        qvx.record.analyzerCount = 1;
        // The scenario names no MAC, and this is the one the simulator gives its first analyzer.
        // It has to agree with the index text in the OIDs above.
        qvx.record.analyzers[0].mac = {2, 0, 0, 0, 0, 1};
        // Both fields of the status are compared. Without a check for progress the walk would ask
        // for the same row again and again and never end.
        EXPECT_EQ(c.run(&qvx.record), (FunctionStatus{STATUS_SNMP_GET_ERROR, 1}));
        // The first row, then the answer that repeats it.
        EXPECT_EQ(Pdus(sim.RequestLog()), "getnext getnext");
    }
}

// Calls QVX_CheckForW61 directly for one port, with the preselector answering, refusing, failing
// or keeping silent.
TEST(Detection, W61ProbeReadsThePreselectorAndSwitchesItOff) {
    // The OID ends in the MAC, .2.0.0.0.0.1, and the port number 1. Ports count from 1 on the
    // instrument and from 0 in the call.
    const std::string preselector = ".3.1.5.5.1.10.2.0.0.0.0.1.1";
    struct Case {
        const char* what;
        json port;
        json fault;  // on the preselector, or null
        std::int32_t code;
        // A 5 here is the value set before the call, so it means that the probe must not have
        // touched the field.
        int hasW61;
        const char* pdus;
    };
    // A reading of 1 settles the matter with one GET. Otherwise a SET of 2 decides: accepted means
    // the option is there, refused means it is not, and a refusal is still a success of the probe.
    // Only a failed GET or an unanswered SET gives an error.
    const std::vector<Case> cases = {
        {"reads 1", {{"capability", {"DVBT"}}, {"w61", true}}, nullptr, STATUS_SUCCESS, 1, "get"},
        {"reads 2 and takes 2",
         {{"capability", {"DVBT"}}, {"w61", true}, {"dvbt", {{"preselector", 2}}}},
         nullptr,
         STATUS_SUCCESS,
         1,
         "get set"},
        {"refuses 2", {{"capability", {"DVBT"}}}, nullptr, STATUS_SUCCESS, 0, "get set"},
        {"does not answer the SET",
         {{"capability", {"DVBT"}}},
         {{"fault", "no-answer"}, {"requests", {"set"}}},
         STATUS_SNMP_SET_WIN_ERROR,
         5,
         "get set"},
        {"fails the GET",
         {{"capability", {"DVBT"}}},
         {{"fault", "error-status"}, {"status", "genErr"}, {"requests", {"get"}}},
         STATUS_SNMP_GET_ERROR,
         5,
         "get"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QvxSim sim(json{{"analyzers", {{{"ports", {c.port}}}}}}.dump());
        if (!c.fault.is_null()) {
            json fault = c.fault;
            // The cases describe only the kind of fault; the OID is the same for all of them and
            // is added here.
            fault["oid"] = QVX + preselector;
            sim.SetFault(fault);
        }
        // One case waits for an answer that never comes, hence the short timeout.
        Connected qvx(sim, "private", 100);
        qvx.record.analyzers[0].mac = {2, 0, 0, 0, 0, 1};
        // Neither 0 nor 1, so a probe that fails can be seen to leave the field as it was.
        qvx.record.analyzers[0].ports[0].hasW61 = 5;
        EXPECT_EQ(QVX_CheckForW61(&qvx.record, 0, 0).code, c.code);
        EXPECT_EQ(qvx.record.analyzers[0].ports[0].hasW61, c.hasW61);
        const std::vector<QvxSimRequest> log = sim.RequestLog();
        EXPECT_EQ(Pdus(log), c.pdus);
        for (const QvxSimRequest& request : log) {
            EXPECT_EQ(request.oids, (std::vector<std::string>{QVX + preselector}));
        }
        // The value matters because the probe writes to the instrument: it must be 2 and nothing
        // else.
        if (std::string(c.pdus) == "get set") {
            EXPECT_EQ(log[1].values, json::parse(R"([{"type": "INTEGER", "value": 2}])"));
        }
    }
    // A QVXS has the option on every DVB-T port: nothing is asked.
    QvxSim qvxs(R"({"family": "QVXS", "analyzers": [{"ports": [{"capability": ["DVBT"]}]}]})");
    // The base also sets isQvxs in the record, through Connected.
    Connected qvx(qvxs, "private", 5000, QVXS);
    EXPECT_EQ(QVX_CheckForW61(&qvx.record, 0, 0), OK);
    EXPECT_EQ(qvx.record.analyzers[0].ports[0].hasW61, 1);
    EXPECT_TRUE(qvxs.RequestLog().empty());
}

// Gives every analyzer the same ports; a test that needs them to differ changes them afterwards.
json Analyzers(const std::vector<std::string>& macs, const json& ports) {
    json analyzers = json::array();
    for (const std::string& mac : macs) {
        analyzers.push_back({{"mac", mac}, {"ports", ports}});
    }
    return analyzers;
}

// The MACs are in descending order, 0A before 09 in the second octet, so sorting has to swap the
// two analyzers and leaving them alone can be told apart from it.
TEST(Detection, CompatibleInputsReadInTheirOrderAndSortByMac) {
    const std::vector<std::string> macs = {"00:0A:00:00:00:01", "00:09:FF:FF:FF:FF"};
    for (const std::string family : {"QVX", "QVXS"}) {
        SCOPED_TRACE(family);
        const bool qvxs = family == "QVXS";
        // The second analyzer's ports differ, so that its ports are seen to
        // move with it.
        json analyzers = Analyzers(macs, json::parse(R"([{"capability": ["ASI"]}])"));
        analyzers[1]["ports"] =
            json::parse(R"([{"capability": ["SPI"]}, {"capability": ["ASI", "310M"]}])");
        QvxSim sim(json{{"family", family}, {"analyzers", analyzers}}.dump());
        const std::string base = qvxs ? QVXS : QVX;
        Connected qvx(sim, "private", 5000, base);
        // A stale count that the number read from the instrument, 2, has to replace.
        qvx.record.analyzerCount = 7;
        ASSERT_EQ(QVX_GetCompatibleInputs(&qvx.record), OK);
        ASSERT_EQ(qvx.record.analyzerCount, 2);
        const Analyzer& first = qvx.record.analyzers[0];
        const Analyzer& second = qvx.record.analyzers[1];
        // A QVXS keeps the instrument's order; a QVX is sorted by MAC.
        EXPECT_EQ(MacText(first.mac), qvxs ? macs[0] : macs[1]);
        EXPECT_EQ(first.portCount, qvxs ? 1 : 2);
        EXPECT_EQ(second.portCount, qvxs ? 2 : 1);
        // Follows the instrument's second analyzer to where it ends up: index 1 on a QVXS, index 0
        // on a QVX after sorting.
        const Analyzer& two = qvxs ? second : first;
        EXPECT_EQ(two.ports[0].capability, (PortCapability{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(two.ports[0].type, PORT_TYPE_IN_SPI);
        // This port has two input types, so two slots are set, 0 for ASI and 1 for 310M.
        EXPECT_EQ(two.ports[1].capability, (PortCapability{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(two.ports[1].usable, 1);

        // The count, the MACs, the walks, then per analyzer the types and
        // capabilities of its ports, type first.
        const std::vector<QvxSimRequest> log = sim.RequestLog();
        // The walks take 1 + 1 and 2 + 1 GETNEXTs, five in all. With the two GETs before and the
        // two after them that makes nine requests.
        EXPECT_EQ(Pdus(log), "get get getnext getnext getnext getnext getnext get get");
        ASSERT_EQ(log.size(), 9u);
        EXPECT_EQ(log[0].oids, (std::vector<std::string>{base + ".3.1.2.1.0"}));
        EXPECT_EQ(log[1].oids,
                  (std::vector<std::string>{base + ".3.1.2.2.1.50.1", base + ".3.1.2.2.1.50.2"}));
        const std::string mac2 = MacIndex(macs[1]);
        // The last GET is for the instrument's second analyzer in both families, although a QVX
        // record shows it first. The sorting therefore comes after all the reads, and the requests
        // keep the instrument's order.
        EXPECT_EQ(log[8].oids,
                  (std::vector<std::string>{
                      base + ".3.1.2.5.1.3" + mac2 + ".1", base + ".3.1.2.5.1.2" + mac2 + ".1",
                      base + ".3.1.2.5.1.3" + mac2 + ".2", base + ".3.1.2.5.1.2" + mac2 + ".2"}));
    }
}

TEST(Detection, CompatibleInputsKeepEightAnalyzersAndNoneWithoutAUsablePort) {
    std::vector<std::string> ten;
    for (int n = 1; n <= 10; ++n) {
        // For n = 10 the digit wraps to 0, which gives a MAC ending in 00; the line after the loop
        // replaces it.
        ten.push_back("00:0A:00:00:00:0" + std::string(1, "0123456789"[n % 10]));
    }
    ten[9] = "00:0A:00:00:00:10";
    {
        QvxSim sim(json{{"analyzers", Analyzers(ten, json::parse(R"([{}])"))}}.dump());
        Connected qvx(sim);
        ASSERT_EQ(QVX_GetCompatibleInputs(&qvx.record), OK);
        EXPECT_EQ(qvx.record.analyzerCount, 8);
        const std::vector<QvxSimRequest> log = sim.RequestLog();
        ASSERT_GE(log.size(), 2u);
        // The limit is applied before the MACs are read: ten analyzers are reported, but the
        // request holds only eight OIDs.
        EXPECT_EQ(log[1].oids.size(), 8u);
        EXPECT_EQ(log[1].oids.back(), QVX + ".3.1.2.2.1.50.8");
    }
    {
        QvxSim sim(R"({"analyzers": []})");
        Connected qvx(sim);
        // Has to become 0 even though the function finds no analyzer to work on.
        qvx.record.analyzerCount = 3;
        EXPECT_EQ(QVX_GetCompatibleInputs(&qvx.record), OK);
        EXPECT_EQ(qvx.record.analyzerCount, 0);
        // No MAC to read: the count is the only request.
        EXPECT_EQ(Pdus(sim.RequestLog()), "get");
    }
    {
        // The Basic edition does not use DVB-T2: read, yet nothing usable.
        QvxSim sim(R"({"analyzers": [{"ports": [{"capability": ["DVBT2"]}]}]})");
        Connected qvx(sim);
        EXPECT_EQ(QVX_GetCompatibleInputs(&qvx.record), OK);
        // An analyzer without a usable port does not make the count zero by being unread: what was
        // read into entry 0 is still there, as the checks below show, and only the count leaves it
        // out.
        EXPECT_EQ(qvx.record.analyzerCount, 0);
        EXPECT_EQ(qvx.record.analyzers[0].portCount, 1);
        // The mask of this edition lets DVB-T2 through; it is the usable rule that turns the port
        // down.
        EXPECT_EQ(qvx.record.analyzers[0].ports[0].capability[CAP_DVBT2], 1);
        EXPECT_EQ(qvx.record.analyzers[0].ports[0].usable, 0);
    }
    {
        // A failed read stops at once; the count read so far stays.
        QvxSim sim(R"({"analyzers": [{}, {}]})");
        // This is the port type of the second analyzer's first port, with the simulator's own MAC
        // 2.0.0.0.0.2. The count, the MACs, the walks and the first analyzer's read all succeed
        // before it fails.
        sim.SetFault({{"oid", QVX + ".3.1.2.5.1.3.2.0.0.0.0.2.1"},
                      {"fault", "error-status"},
                      {"status", "genErr"}});
        Connected qvx(sim);
        EXPECT_EQ(QVX_GetCompatibleInputs(&qvx.record).code, STATUS_SNMP_GET_ERROR);
        // Analyzers without a usable port are not yet dropped when the read fails, so the number
        // is still the one from the first request.
        EXPECT_EQ(qvx.record.analyzerCount, 2);
    }
}

// Only the sign of the result counts, as in a comparison function for sorting.
TEST(Detection, AnalyzersCompareByTheirMacTexts) {
    Analyzer a;
    Analyzer b;
    a.mac = Mac("00:0A:00:00:00:01");
    // The second octet decides, 09 against 0A; the larger octets after it must not outweigh that.
    b.mac = Mac("00:09:FF:FF:FF:FF");
    EXPECT_GT(InputViaMACCompare(&a, &b), 0);
    EXPECT_LT(InputViaMACCompare(&b, &a), 0);
    EXPECT_EQ(InputViaMACCompare(&a, &a), 0);
}

}  // namespace
