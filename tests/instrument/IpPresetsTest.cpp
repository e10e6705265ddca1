// The IP edition's presets against the simulated instrument: the own
// presets removed and made anew, the foreign ones listed for the operator.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DetectionSupport.h"
#include "GuiRecord.h"
#include "IpPresets.h"
#include "PanelResources.h"
#include "UserInterface.h"

using nlohmann::json;

namespace {

// Checks how the preset functions change the simulated instrument's preset table, what they store
// in the analyzer records and what they put in the panel's list box. A test describes analyzers
// and presets as JSON, connects, runs detection and then calls the delete or the configure
// function. Detection must come first, since both functions work on the analyzers it enters in the
// record. Results are checked from three sides: the request log, the rows the simulator holds
// afterwards, and the record with the global panel state. The constants are table columns; a cell
// adds the analyzer's address index and the row number.
const std::string NAME = QVX + ".3.1.5.20.1.3";
const std::string STATE = QVX + ".3.1.5.20.1.2";
const std::string ROW_STATUS = QVX + ".3.1.5.20.1.11";
const std::string MAC1 = "00:0A:00:00:00:01";
const std::string MAC2 = "00:0A:00:00:00:02";

// One entry of the list box, its text with the value behind it. The defaulted comparison lets
// whole lists be compared in one expectation.
struct Line {
    std::string label;
    int value = 0;
    bool operator==(const Line&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Line.
void PrintTo(const Line& line, std::ostream* out) {
    *out << line.value << " \"" << line.label << "\"";
}

class IpPresets : public ::testing::Test {
  protected:
    // The panel starts with a stale list entry and a stale availability of 7, so a test fails if
    // the configure function adds to the old state instead of replacing it.
    void SetUp() override {
        RegisterOrvanePanelResources();
        Gui.ipPresetsPanel = LoadPanel(0, IP_PRESETS_RESOURCE, PANEL_IP_P);
        ASSERT_GT(Gui.ipPresetsPanel, 0);
        InsertListItem(Gui.ipPresetsPanel, IpPresetsPanel::LISTBOX, -1, "left over", 99);
        Gui.ipPresetsAvailable = 7;
    }
    // The handle is global, so it is set to 0 once the panel is gone and cannot be mistaken for a
    // loaded one.
    void TearDown() override {
        DiscardPanel(Gui.ipPresetsPanel);
        Gui.ipPresetsPanel = 0;
    }

    static std::vector<Line> Lines() {
        int count = 0;
        GetNumListItems(Gui.ipPresetsPanel, IpPresetsPanel::LISTBOX, count);
        std::vector<Line> lines(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            GetLabelFromIndex(Gui.ipPresetsPanel, IpPresetsPanel::LISTBOX, i,
                              lines[static_cast<std::size_t>(i)].label);
            GetValueFromIndex(Gui.ipPresetsPanel, IpPresetsPanel::LISTBOX, i,
                              lines[static_cast<std::size_t>(i)].value);
        }
        return lines;
    }
};

// The names of the analyzer's preset rows as the instrument holds them now:
// row number and name.
std::vector<std::pair<std::uint32_t, std::string>> Rows(QvxSim& sim, const std::string& mac) {
    // The simulator is asked directly by command, so the answer does not depend on the preset
    // functions being tested.
    std::vector<std::pair<std::uint32_t, std::string>> rows;
    const std::string column = NAME + MacIndex(mac);
    const json reply = sim.Command({{"command", "list-objects"}, {"oid", column}});
    for (const json& object : reply.at("objects")) {
        const std::string oid = object.at("oid").get<std::string>();
        // What follows the column and one dot is the row number: an OID ending in
        // ".0.10.0.0.0.1.3" for the first address gives row 3.
        rows.emplace_back(static_cast<std::uint32_t>(std::stoul(oid.substr(column.size() + 1))),
                          object.at("value").get<std::string>());
    }
    return rows;
}

// A detected instrument: its analyzers read as detection reads them.
void Detect(Connected& qvx) {
    // A failed ASSERT returns from this helper alone; the test goes on with whatever was read.
    ASSERT_EQ(QVX_GetCompatibleInputs(&qvx.record), OK);
}

TEST_F(IpPresets, OwnPresetsAreDeletedLastRowFirstAndByTheirExactPrefix) {
    QvxSim sim(json{{"analyzers",
                     {{{"mac", MAC1},
                       {"ports", {{{"capability", {"IP"}}}}},
                       {"ipPresets",
                        {{{"name", "QVX_ORVANE_1"}},
                         {{"name", "QVX_ORVANE_2"}},
                         {{"name", "Feed"}},
                         {{"name", "qvx_orvane_3"}}}}}}}}
                   .dump());
    Connected qvx(sim);
    Detect(qvx);
    // Drops the requests of detection, so that the indexes into the log below count from the
    // deletion's first request.
    sim.ClearLog();
    ASSERT_EQ(QVX_DeleteOrvaneIpPresets(&qvx.record), OK);
    const std::vector<QvxSimRequest> log = sim.RequestLog();
    // Four names and one step past the last make five GETNEXT. The deletions come after the whole
    // column was read, so no row vanishes while it is being walked.
    ASSERT_EQ(Pdus(log), "getnext getnext getnext getnext getnext set set");
    const std::string m = MacIndex(MAC1);
    EXPECT_EQ(log[5].oids, (std::vector<std::string>{ROW_STATUS + m + ".2"}));
    EXPECT_EQ(log[6].oids, (std::vector<std::string>{ROW_STATUS + m + ".1"}));
    // Writing 6 to the status column is what removes a row, as the remaining rows below confirm.
    EXPECT_EQ(log[5].values, json::parse(R"([{"type": "INTEGER", "value": 6}])"));
    // The lower-case name stays, so the prefix is compared with regard to case.
    EXPECT_EQ(Rows(sim, MAC1), (std::vector<std::pair<std::uint32_t, std::string>>{
                                   {3, "Feed"}, {4, "qvx_orvane_3"}}));
}

TEST_F(IpPresets, AFailedDeletionIsReportedWhicheverAnalyzerItWasOn) {
    const json ports = {{{"capability", {"IP"}}}};
    // Both analyzers get the same two own presets, so any difference afterwards comes from the
    // fault alone.
    const json own = {{{"name", "QVX_ORVANE_1"}}, {{"name", "QVX_ORVANE_2"}}};
    QvxSim sim(json{{"analyzers",
                     {{{"mac", MAC1}, {"ports", ports}, {"ipPresets", own}},
                      {{"mac", MAC2}, {"ports", ports}, {"ipPresets", own}}}}}
                   .dump());
    // The first analyzer refuses the deletion of its row 2.
    sim.SetFault({{"oid", ROW_STATUS + MacIndex(MAC1) + ".2"},
                  {"fault", "error-status"},
                  {"status", "genErr"}});
    Connected qvx(sim);
    Detect(qvx);
    // The second analyzer's deletions succeed after the failure, and that success must not
    // overwrite the error already noted.
    EXPECT_EQ(QVX_DeleteOrvaneIpPresets(&qvx.record).code, STATUS_SNMP_SET_ERROR);
    // Its row 1 stays with it; the second analyzer lost both.
    EXPECT_EQ(Rows(sim, MAC1).size(), 2u);
    // A failure on one analyzer ends the work there but not on those that follow.
    EXPECT_TRUE(Rows(sim, MAC2).empty());

    // Without analyzers nothing is sent.
    sim.ClearLog();
    // The analyzers stay in the record; the count alone decides how many are visited.
    qvx.record.analyzerCount = 0;
    EXPECT_EQ(QVX_DeleteOrvaneIpPresets(&qvx.record), OK);
    EXPECT_TRUE(sim.RequestLog().empty());
}

TEST_F(IpPresets, ForeignPresetsAreListedAndTheOwnOnesMadeBehindThem) {
    QvxSim sim(json{{"monitoringConfigurations", {{{"name", "Default"}}, {{"name", "IP"}}}},
                    {"analyzers",
                     {{{"mac", MAC1},
                       {"ports", {{{"capability", {"IP"}}}, {{"capability", {"ASI"}}}}},
                       {"ipPresets",
                        {{{"name", "Studio"},
                          {"destinationAddress", "239.10.1.1"},
                          {"destinationPort", 5000},
                          {"sourceAddress", "10.20.0.5"},
                          {"monitoringConfiguration", "IP"}},
                         {{"name", "Backup"},
                          {"destinationAddress", "239.10.1.2"},
                          {"destinationPort", 5002},
                          {"sourceAddress", "0.0.0.0"}}}}},
                      {{"mac", MAC2}, {"ports", {{{"capability", {"IP"}}}}}}}}}
                   .dump());
    Connected qvx(sim);
    Detect(qvx);
    sim.ClearLog();
    // Two foreign presets on the first analyzer and none on the second cover both starting points
    // for the own rows in one call.
    ASSERT_EQ(QVX_AnalyzeAndConfigureIpPresets(&qvx.record), OK);

    const Analyzer& first = qvx.record.analyzers[0];
    ASSERT_EQ(first.foreignPresets.size(), 2u);
    EXPECT_EQ(first.foreignPresetCount, 2);
    const IpPreset& studio = first.foreignPresets[0];
    EXPECT_EQ(studio.name, "Studio");
    EXPECT_EQ(studio.address, (Ipv4Address{239, 10, 1, 1}));
    EXPECT_EQ(studio.addressText, "239.10.1.1");
    EXPECT_EQ(studio.port, 5000);
    EXPECT_EQ(studio.sourceAddress, (Ipv4Address{10, 20, 0, 5}));
    EXPECT_EQ(studio.sourceAddressText, "10.20.0.5");
    EXPECT_EQ(studio.monitoringConfiguration, "IP");
    // The foreign presets hold rows 1 and 2, so the three own ones take the next rows. On the
    // second analyzer, without any preset, they start at row 1.
    EXPECT_EQ(first.ownPresetRows, (std::array<int, 3>{3, 4, 5}));
    const Analyzer& second = qvx.record.analyzers[1];
    EXPECT_EQ(second.foreignPresetCount, 0);
    EXPECT_EQ(second.ownPresetRows, (std::array<int, 3>{1, 2, 3}));
    // Set to 1 from the stale 7: this is a yes-or-no flag and not the number of presets, which
    // would be 2.
    EXPECT_EQ(Gui.ipPresetsAvailable, 1);

    // The gap that separates the parts of a label.
    const std::string g = "     ";
    // The value carries both preset and analyzer: ten times the preset's place plus the analyzer's
    // index gives 10 and 20 here, and 11 for the first preset of analyzer 1 in a later test. The
    // second preset names no monitoring configuration in the scenario and is shown with "Default".
    EXPECT_EQ(Lines(),
              (std::vector<Line>{
                  {"From analyzer 00:0A:00:00:00:01" + g + "-" + g + "Studio" + g + "|" + g +
                       "239.10.1.1:5000" + g + "|" + g + "10.20.0.5" + g + "|" + g + "IP",
                   10},
                  {"From analyzer 00:0A:00:00:00:01" + g + "-" + g + "Backup" + g + "|" + g +
                       "239.10.1.2:5002" + g + "|" + g + "0.0.0.0" + g + "|" + g + "Default",
                   20},
              }));

    // Per foreign row its four columns in one GET and the state 2; then the
    // own names one by one.
    const std::vector<QvxSimRequest> log = sim.RequestLog();
    // The first analyzer takes getnext, get, set for each of its two foreign rows, then a getnext
    // past the end and three sets for the own names. The second finds nothing with one getnext and
    // goes straight to its three sets.
    EXPECT_EQ(Pdus(log), "getnext get set getnext get set getnext set set set getnext set set set");
    const std::string m = MacIndex(MAC1);
    EXPECT_EQ(log[1].oids,
              (std::vector<std::string>{
                  QVX + ".3.1.5.20.1.4" + m + ".1", QVX + ".3.1.5.20.1.5" + m + ".1",
                  QVX + ".3.1.5.20.1.6" + m + ".1", QVX + ".3.1.5.20.1.7" + m + ".1"}));
    EXPECT_EQ(log[2].oids, (std::vector<std::string>{STATE + m + ".1"}));
    EXPECT_EQ(log[2].values, json::parse(R"([{"type": "INTEGER", "value": 2}])"));
    // Request 7 is the first own name: requests 0 to 5 served the two foreign rows and request 6
    // found the end of the column.
    EXPECT_EQ(log[7].oids, (std::vector<std::string>{NAME + m + ".3"}));
    EXPECT_EQ(log[7].values, json::parse(R"([{"type": "OCTET STRING", "value": "QVX_ORVANE_1"}])"));
    EXPECT_EQ(Rows(sim, MAC1),
              (std::vector<std::pair<std::uint32_t, std::string>>{{1, "Studio"},
                                                                  {2, "Backup"},
                                                                  {3, "QVX_ORVANE_1"},
                                                                  {4, "QVX_ORVANE_2"},
                                                                  {5, "QVX_ORVANE_3"}}));

    // The next detection deletes the own presets and makes them anew in the
    // same rows.
    ASSERT_EQ(QVX_DeleteOrvaneIpPresets(&qvx.record), OK);
    EXPECT_EQ(Rows(sim, MAC1).size(), 2u);
    ASSERT_EQ(QVX_AnalyzeAndConfigureIpPresets(&qvx.record), OK);
    // Rows 3 to 5 were freed by the deletion, so the highest row in use is 2 again and the numbers
    // do not creep upwards from one detection to the next.
    EXPECT_EQ(qvx.record.analyzers[0].ownPresetRows, (std::array<int, 3>{3, 4, 5}));
    // Still two entries after a second run, so the list box is emptied before it is filled.
    EXPECT_EQ(Lines().size(), 2u);
}

TEST_F(IpPresets, OwnPresetsNeverTakeTheRowOfAForeignOne) {
    QvxSim sim(json{
        {"analyzers",
         {{{"mac", MAC1},
           {"ports", {{{"capability", {"IP"}}}}},
           {"ipPresets", {{{"name", "One"}}, {{"name", "Two"}}, {{"name", "Four"}, {"row", 4}}}}}}}}
                   .dump());
    Connected qvx(sim);
    Detect(qvx);
    ASSERT_EQ(QVX_AnalyzeAndConfigureIpPresets(&qvx.record), OK);
    // Counting rows would give 3 + 1 = 4, the row that "Four" already holds; the gap at row 3 is
    // left unused as well.
    EXPECT_EQ(qvx.record.analyzers[0].foreignPresetCount, 3);
    // Three rows, the highest of them 4: the own ones follow it.
    EXPECT_EQ(qvx.record.analyzers[0].ownPresetRows, (std::array<int, 3>{5, 6, 7}));
    EXPECT_EQ(Rows(sim, MAC1),
              (std::vector<std::pair<std::uint32_t, std::string>>{{1, "One"},
                                                                  {2, "Two"},
                                                                  {4, "Four"},
                                                                  {5, "QVX_ORVANE_1"},
                                                                  {6, "QVX_ORVANE_2"},
                                                                  {7, "QVX_ORVANE_3"}}));
}

TEST_F(IpPresets, AnAnalyzerThatRefusesThemLosesItsPorts) {
    struct Case {
        // Printed by SCOPED_TRACE to tell which case failed.
        const char* what;
        json firstLimit;  // the first analyzer's preset limit, or null
        json secondLimit;
        // An error is expected just when no analyzer took the presets; one that did is enough for
        // success.
        std::int32_t code;
        std::vector<int> usable;  // of each analyzer's two ports
        // A row number is noted before the instrument accepts it. With "Feed" in row 1 and a limit
        // of 1, row 2 is tried and refused, which leaves {2, 0, 0}; with a limit of 2, row 2 is
        // made and row 3 refused, which leaves {2, 3, 0}.
        std::array<int, 3> firstRows;
    };
    const std::vector<Case> cases = {
        {"the first refuses", 1, nullptr, STATUS_SUCCESS, {0, 0, 1, 1}, {2, 0, 0}},
        // Taking one own preset is not enough.
        {"the first takes one", 2, nullptr, STATUS_SUCCESS, {0, 0, 1, 1}, {2, 3, 0}},
        {"both refuse", 1, 0, STATUS_SNMP_SET_BAD_VALUE, {0, 0, 0, 0}, {2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second port is an ASI one, yet it must lose its use together with the IP port of a
        // refusing analyzer.
        const json ports = {{{"capability", {"IP"}}}, {{"capability", {"ASI"}}}};
        json first = {{"mac", MAC1}, {"ports", ports}, {"ipPresets", {{{"name", "Feed"}}}}};
        json second = {{"mac", MAC2}, {"ports", ports}};
        // For null the key is left out altogether, so the simulator applies its own limit instead
        // of reading a null.
        if (!c.firstLimit.is_null()) {
            first["ipPresetLimit"] = c.firstLimit;
        }
        if (!c.secondLimit.is_null()) {
            second["ipPresetLimit"] = c.secondLimit;
        }
        QvxSim sim(json{{"analyzers", {first, second}}}.dump());
        Connected qvx(sim);
        Detect(qvx);
        EXPECT_EQ(QVX_AnalyzeAndConfigureIpPresets(&qvx.record).code, c.code);
        std::vector<int> usable;
        for (int a = 0; a < 2; ++a) {
            for (int p = 0; p < 2; ++p) {
                // Flattened analyzer by analyzer: the first two numbers belong to the first
                // analyzer, the last two to the second.
                usable.push_back(qvx.record.analyzers[static_cast<std::size_t>(a)]
                                     .ports[static_cast<std::size_t>(p)]
                                     .usable);
            }
        }
        EXPECT_EQ(usable, c.usable);
        EXPECT_EQ(qvx.record.analyzers[0].ownPresetRows, c.firstRows);
        // The foreign "Feed" can still be pasted, whether or not the own presets were accepted.
        EXPECT_EQ(Gui.ipPresetsAvailable, 1);
    }
}

TEST_F(IpPresets, NoPresetAnywhereLeavesNothingToPaste) {
    QvxSim sim(
        json{{"analyzers", {{{"mac", MAC1}, {"ports", {{{"capability", {"IP"}}}}}}}}}.dump());
    Connected qvx(sim);
    Detect(qvx);
    ASSERT_EQ(QVX_AnalyzeAndConfigureIpPresets(&qvx.record), OK);
    EXPECT_EQ(Gui.ipPresetsAvailable, 0);
    // The entry put in by SetUp has to go even when there is nothing to list in its place.
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(qvx.record.analyzers[0].ownPresetRows, (std::array<int, 3>{1, 2, 3}));

    // No analyzers: nothing took the presets.
    qvx.record.analyzerCount = 0;
    // The same code as when every analyzer refuses, since in both cases none has the own presets.
    EXPECT_EQ(QVX_AnalyzeAndConfigureIpPresets(&qvx.record).code, STATUS_SNMP_SET_BAD_VALUE);
}

// ".0.0.0.0.0.1" is the start of the text ".0.0.0.0.0.10.1": each analyzer
// still sees only its own rows.
TEST_F(IpPresets, AnalyzersWhoseMacTextsShareAStartKeepTheirOwnRows) {
    // 0A is 10 in the OID, so a comparison of bare text without the closing dot would count the
    // second analyzer's rows as the first one's.
    const json ports = {{{"capability", {"IP"}}}};
    QvxSim sim(json{{"analyzers",
                     {{{"mac", "00:00:00:00:00:01"},
                       {"ports", ports},
                       {"ipPresets", {{{"name", "QVX_ORVANE_1"}}}}},
                      {{"mac", "00:00:00:00:00:0A"},
                       {"ports", ports},
                       {"ipPresets", {{{"name", "Ten"}}, {{"name", "QVX_ORVANE_2"}}}}}}}}
                   .dump());
    Connected qvx(sim);
    Detect(qvx);
    // Each analyzer loses one own preset: row 1 on the first, row 2 on the second. "Ten" stays in
    // row 1 there, so the new rows start at 1 and at 2.
    ASSERT_EQ(QVX_DeleteOrvaneIpPresets(&qvx.record), OK);
    ASSERT_EQ(QVX_AnalyzeAndConfigureIpPresets(&qvx.record), OK);
    EXPECT_EQ(qvx.record.analyzers[0].foreignPresetCount, 0);
    EXPECT_EQ(qvx.record.analyzers[1].foreignPresetCount, 1);
    EXPECT_EQ(qvx.record.analyzers[0].ownPresetRows, (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(qvx.record.analyzers[1].ownPresetRows, (std::array<int, 3>{2, 3, 4}));
    ASSERT_EQ(Lines().size(), 1u);
    // Preset 1 on analyzer 1: 1 * 10 + 1.
    EXPECT_EQ(Lines()[0].value, 11);
}

}  // namespace
