// The requests of the writers, the user texts, the readers with the lock
// test and the port-type operations, as the simulated instrument received
// them, in every edition.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnalyzerFixture.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MeasureQvxControl.h"
#include "RouterControl.h"
#include "qvxMib.h"

using nlohmann::json;

namespace {

// The index that the expected OIDs carry after their column: six numbers for the analyzer,
// followed by a port number, or by a preset row for the IP objects. ".3.1.5.20.1.5" + kMac + ".6"
// is thus column 5 of preset row 6.
const std::string kMac = ".2.0.0.0.0.1";

// Fixture whose four ports differ so that each test can pick by number the one it needs: port 1
// takes the RF standards as well as ASI, port 2 starts as type 2, port 3 offers IP and starts as
// type 8, port 4 starts as type 15. The tests change port types on the simulator, so a new step
// has to allow for what the steps before it in the same test left behind.
class PortRequests : public AnalyzerTest {
  protected:
    void SetUp() override {
        AnalyzerTest::SetUp();
        StartInstrument({{"analyzers",
                          {{{"ports",
                             {{{"capability", {"ASI", "DVBT", "DVBS", "DVBC", "DVBT2"}}},
                              {{"capability", {"ASI"}}, {"type", 2}},
                              {{"capability", {"ASI", "IP"}}, {"type", 8}},
                              {{"capability", {"ASI"}},
                               {"type", 15},
                               {"behaviour", {{"acceptedTypes", {1, 2, 4, 15}}}}}}},
                            {"ipPresets", {{{"row", 4}}, {{"row", 5}}, {{"row", 6}}}}}}}});
        // The same rows as the ipPresets handed to the simulator above; the two lists have to be
        // changed together.
        instrument_.analyzers[0].ownPresetRows = {4, 5, 6};
    }
    // The one SET since the last call: its OIDs below the base and values.
    std::vector<std::pair<std::string, json>> OneSet() {
        // Bindings stay in the order sent, and the callers compare them as a vector, so a writer
        // that reorders its objects fails too.
        std::vector<std::pair<std::string, json>> bindings;
        int sets = 0;
        for (const QvxSimRequest& request : Requests()) {
            // Reads that a writer makes around its SET are passed over; they neither count nor add
            // bindings.
            if (request.pdu != "set") {
                continue;
            }
            ++sets;
            for (std::size_t i = 0; i < request.oids.size(); ++i) {
                // The base is cut off so that expectations can start at ".3.". The name at index i
                // belongs to the value at index i.
                bindings.emplace_back(request.oids[i].substr(kQvxBase.size()), request.values[i]);
            }
        }
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. With two SETs the bindings of both come back joined, so the caller's comparison
        // shows what was sent.
        EXPECT_EQ(sets, 1);
        return bindings;
    }
};

json Int(int value) {
    return {{"type", "INTEGER"}, {"value", value}};
}
// Kept apart from Int because the comparison covers the whole JSON object: the same number sent as
// INTEGER instead of Gauge32 is a failure.
json Gauge(int value) {
    return {{"type", "Gauge32"}, {"value", value}};
}
json Text(const std::string& text) {
    return {{"type", "OCTET STRING"}, {"value", text}};
}

}  // namespace

// Each block fills one entry, calls one writer and takes its SET with OneSet(). That call also
// empties the request log, so every writer has to be followed by its own OneSet() before the next
// one runs.
TEST_F(PortRequests, EachWriterSendsItsStandardsObjectsInOneSet) {
    using Bindings = std::vector<std::pair<std::string, json>>;
    const std::string p1 = kMac + ".1";

    ConfigurationEntry t = Entry(0, 1);
    t.frequency = 474;
    t.dvbtFrequencyOffsetIndex = 1;
    t.dvbtStreamIndex = 1;
    t.dvbtPreselectorIndex = 1;
    // The option is set by hand in the local record, so the same entry can go through both
    // branches. With it column 6 goes out as 6 and column 10 is sent; without it column 6 is 5 and
    // column 10 is left out.
    instrument_.analyzers[0].ports[0].hasW61 = 1;
    QVX_SetDvbTConfiguration(instrument_, t);
    EXPECT_EQ(OneSet(), (Bindings{{".3.1.5.5.1.5" + p1, Text("474.000000")},
                                  {".3.1.5.5.1.6" + p1, Gauge(6)},
                                  {".3.1.5.5.1.7" + p1, Int(3)},
                                  {".3.1.5.5.1.8" + p1, Int(1)},
                                  {".3.1.5.5.1.10" + p1, Int(1)}}));
    instrument_.analyzers[0].ports[0].hasW61 = 0;
    QVX_SetDvbTConfiguration(instrument_, t);
    EXPECT_EQ(OneSet(), (Bindings{{".3.1.5.5.1.5" + p1, Text("474.000000")},
                                  {".3.1.5.5.1.6" + p1, Gauge(5)},
                                  {".3.1.5.5.1.7" + p1, Int(3)},
                                  {".3.1.5.5.1.8" + p1, Int(1)}}));

    ConfigurationEntry s = Entry(0, 1);
    // The frequency travels as text with six decimals, so 1234.5678 must arrive as "1234.567800".
    // The symbol rate travels as an integer a million times larger: 27.5 becomes 27500000.
    s.frequency = 1234.5678;
    s.dvbsSymbolRate = 27.5;
    s.dvbsStandardIndex = 1;
    s.dvbsLnbControlIndex = 2;
    s.dvbsPolarisationIndex = 3;
    s.dvbsSearchRange = 5;
    s.dvbsSpectrumIndex = 2;
    EXPECT_EQ(QVX_SetDvbSConfiguration(instrument_, s).code, 0);
    EXPECT_EQ(OneSet(), (Bindings{{".3.1.5.10.1.5" + p1, Text("1234.567800")},
                                  {".3.1.5.10.1.6" + p1, Int(27500000)},
                                  {".3.1.5.10.1.7" + p1, Int(1)},
                                  {".3.1.5.10.1.8" + p1, Int(3)},
                                  {".3.1.5.10.1.9" + p1, Int(3)},
                                  {".3.1.5.10.1.10" + p1, Int(1)},
                                  {".3.1.5.10.1.11" + p1, Int(5)},
                                  {".3.1.5.10.1.12" + p1, Int(2)}}));

    ConfigurationEntry c = Entry(0, 1);
    c.frequency = 306;
    // A value that shows up cut-off digits: in double arithmetic 4.1 * 1e6 lands just below
    // 4100000, and truncating it would send 4099999.
    c.cableSymbolRate = 4.1;
    c.inputMode = "ATSC";
    QVX_SetDvbCConfiguration(instrument_, c);
    EXPECT_EQ(OneSet(), (Bindings{{".3.1.5.15.1.5" + p1, Text("306.000000")},
                                  {".3.1.5.15.1.8" + p1, Int(4100000)},
                                  {".3.1.5.15.1.9" + p1, Int(0)}}));
    // Unlike ATSC above, which sends three objects, this mode also sends columns 6 and 7, which
    // makes five.
    c.inputMode = "J83B";
    c.cableBandwidthIndex = 2;
    QVX_SetDvbCConfiguration(instrument_, c);
    const Bindings j83b = OneSet();
    // Has to stop the test on a mismatch, since the next lines index into the vector.
    ASSERT_EQ(j83b.size(), 5u);
    EXPECT_EQ(j83b[1], (std::pair<std::string, json>{".3.1.5.15.1.6" + p1, Int(8)}));
    EXPECT_EQ(j83b[2], (std::pair<std::string, json>{".3.1.5.15.1.7" + p1, Int(3)}));

    ConfigurationEntry t2 = Entry(0, 1);
    t2.frequency = 474;
    t2.dvbt2BandwidthIndex = 3;
    t2.plpId = 7;
    EXPECT_EQ(QVX_SetDvbT2Configuration(instrument_, t2).code, 0);
    EXPECT_EQ(OneSet(), (Bindings{{".3.1.5.25.1.5" + p1, Text("474.000000")},
                                  {".3.1.5.25.1.6" + p1, Gauge(8)},
                                  {".3.1.5.25.1.7" + p1, Int(2)},
                                  {".3.1.5.25.1.8" + p1, Int(7)},
                                  {".3.1.5.25.1.10" + p1, Int(2)}}));

    ConfigurationEntry ip = Entry(0, 3);
    ip.ipAddress = {239, 1, 2, 3};
    ip.ipPort = 5000;
    ip.ipMonitorConfiguration = "Default";
    EXPECT_EQ(QVX_SetIpConfiguration(instrument_, ip, 6, 0).code, 0);
    const std::string row = kMac + ".6";
    EXPECT_EQ(OneSet(),
              (Bindings{{".3.1.5.20.1.4" + row, {{"type", "OCTET STRING"}, {"hex", "EF 01 02 03"}}},
                        {".3.1.5.20.1.5" + row, Int(5000)},
                        {".3.1.5.20.1.6" + row, {{"type", "OCTET STRING"}, {"hex", "00 00 00 00"}}},
                        {".3.1.5.20.1.7" + row, Text("Default")},
                        {".3.1.5.20.1.10" + row, Int(1)},
                        {".3.1.5.20.1.2" + row, Int(1)}}));
    // The same entry with the last argument at 1 instead of 0 sends four objects rather than six.
    EXPECT_EQ(QVX_SetIpConfiguration(instrument_, ip, 6, 1).code, 0);
    EXPECT_EQ(OneSet().size(), 4u);
}

TEST_F(PortRequests, UserTextsAreCutToFitAndFollowTheRouter) {
    // Each text is one that has to be cut: the site name from 25 characters to 20, the alias from
    // 299 to 255.
    instrument_.siteName = std::string(25, 's');
    ConfigurationEntry entry = Entry(0, 2);
    entry.alias = std::string(299, 'a');
    entry.userTextVariant = 2;
    Router.type = "Vikinx sublime";
    Router.analyzerIndex = 0;
    // Differs from the entry's port 2, so the index of the SET shows which of the two was used.
    Router.portNumber = 4;
    EXPECT_EQ(QVX_SetUserTexts(instrument_, entry).code, 0);
    const auto set = OneSet();
    const bool external = EDITION == EDITION_TS_ROUTER;
    const std::string port = kMac + (external ? ".4" : ".2");
    std::vector<std::pair<std::string, json>> expected;
    if (external) {
        // The two marks count towards the limit of 255, which leaves 253 characters of the alias.
        expected.emplace_back(".3.1.2.5.1.5" + port, Text("!!" + std::string(253, 'a')));
    }
    expected.emplace_back(".3.1.2.5.1.10" + port, Text(std::string(20, 's')));
    expected.emplace_back(".3.1.2.5.1.11" + port, Text(std::string(255, 'a')));
    EXPECT_EQ(set, expected);
}

TEST_F(PortRequests, TheLockTestAndTheEditionsReaderReadTheRowInTwoGets) {
    MeasureThreadContext context;
    context.instrument = instrument_;
    // Port 3 is the fixture's port with the IP capability. The preset row read there comes from
    // ipInputIndex, and 5 differs from the port number so that the two cannot be confused.
    context.currentEntry = Entry(0, EDITION == EDITION_IP ? 3 : 1);
    context.ipInputIndex = 5;
    FunctionStatus (*reader)(BindingList&, MeasureThreadContext*) = nullptr;
    std::size_t bindings = 0;
    // The counts are the bindings each reader attaches; a value added to a reader needs its count
    // raised here.
    switch (EDITION) {
        case EDITION_DVB_TH:
            reader = QVX_AttachDvbTMeasurement;
            bindings = 12;
            break;
        case EDITION_DVB_S:
            reader = QVX_AttachDvbSMeasurement;
            bindings = 11;
            break;
        case EDITION_J83:
            reader = QVX_AttachDvbCMeasurement;
            bindings = 7;
            break;
        case EDITION_IP:
            reader = QVX_AttachIpMeasurement;
            bindings = 8;
            break;
        case EDITION_DVB_T2:
            reader = QVX_AttachDvbT2Measurement;
            bindings = 20;
            break;
        default:
            // Leaves the test at once, so the null reader is not called below.
            GTEST_SKIP() << "this edition reads no results";
    }
    ASSERT_EQ(QVX_Locked(&context), 1);
    if (EDITION == EDITION_IP) {
        EXPECT_NE(context.results.ipDataType, 0u);
    } else {
        EXPECT_EQ(context.results.carrierLocked, 1);
    }
    BindingList list;
    ASSERT_EQ(reader(list, &context).code, 0);
    // Has to come before the list is moved into the GET on the next line.
    EXPECT_EQ(list.Count(), bindings);
    EXPECT_EQ(qvx_GetAllBindings(instrument_.session, std::move(list)).code, 0);
    const auto requests = Requests();
    // The first request is the lock test's, the second carries everything the reader attached:
    // attaching sends nothing by itself.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].oids.size(), bindings);
    if (EDITION == EDITION_IP) {
        EXPECT_EQ(requests[1].oids[0], kQvxBase + ".3.2.1.5.1.2" + kMac + ".5");
        EXPECT_NE(context.results.ipBitRate, 0);
    } else {
        EXPECT_EQ(context.results.level.valid, 1);
    }
    if (EDITION == EDITION_DVB_TH) {
        EXPECT_EQ(context.results.dvbtSidebandPosition, -1) << "no W61 option";
    }
    // A failing lock test is shown and given up by Abort; the field keeps
    // what it held.
    sim_->SetFault(
        {{"oid", requests[0].oids[0]}, {"fault", "error-status"}, {"status", "noSuchName"}});
    // A marker different from the 1 checked above, so that a write by the failed lock test would
    // show.
    context.results.carrierLocked = 9;
    EXPECT_EQ(WithAbort([&] { return QVX_Locked(&context); }), 0);
    EXPECT_EQ(context.results.carrierLocked, 9);
}

TEST_F(PortRequests, PortTypesAreCheckedWrittenAndSwitchedOff) {
    struct Case {
        const char* name;
        int port;
        const char* inputMode;
        int sets;
        int result;
    };
    const Case cases[] = {
        {"already right", 2, "ASI", 0, 1},
        {"no type asked for", 2, "", 0, 1},
        {"DVBT2 compared with 14", 1, "DVBT2", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigurationEntry entry = Entry(0, c.port);
        entry.inputMode = c.inputMode;
        // Drops what was logged before, so that only the requests of the call under test are
        // counted.
        Requests();
        EXPECT_EQ(QVX_VerifyAnalyzerPortType(instrument_, entry, Gui.pictures, 1, nullptr),
                  c.result);
        int sets = 0;
        for (const QvxSimRequest& request : Requests()) {
            // The comparison adds 1 for a SET and 0 for a read; reading the present type is
            // allowed in each case.
            sets += request.pdu == "set";
        }
        EXPECT_EQ(sets, c.sets);
    }

    // Type 15 goes off without a monitoring stop; type 2 after one; off
    // stays off with one read.
    const auto disable = [&](int port) {
        Requests();
        EXPECT_EQ(QVX_DisablePort(instrument_, 0, port, Entry(0, port), Gui.pictures, 1, nullptr),
                  1);
        std::vector<std::string> sets;
        for (const QvxSimRequest& request : Requests()) {
            if (request.pdu == "set") {
                // Twelve characters are exactly a column such as ".3.1.2.5.1.3", so analyzer and
                // port drop out. Only the first binding of each SET is kept.
                sets.push_back(request.oids[0].substr(kQvxBase.size(), 12) + "=" +
                               request.values[0]["value"].dump());
            }
        }
        return sets;
    };
    EXPECT_EQ(disable(4), (std::vector<std::string>{".3.1.2.5.1.3=1"}));
    // The order matters: monitoring is stopped (2) before the type is set to off (1).
    EXPECT_EQ(disable(2), (std::vector<std::string>{".3.1.3.9.1.1=2", ".3.1.2.5.1.3=1"}));
    // Depends on the line before having switched port 2 off.
    EXPECT_TRUE(disable(2).empty());

    // Every port the list names but the current entry's goes off.
    ConfigurationList list = {Entry(0, 1, 2), Entry(0, 3, 3), Entry(0, 1, 5)};
    Requests();
    // The 2 is a position counted from 1, so the current entry is the second one, on port 3, and
    // that port is spared. Port 1 stands in the list twice but is read once.
    EXPECT_EQ(QVX_DisableAllPorts(instrument_, list, 2, Gui.pictures, 1, nullptr), 1);
    std::vector<std::string> read;
    for (const QvxSimRequest& request : Requests()) {
        if (request.pdu == "get" && request.oids[0].rfind(kQvxBase + ".3.1.2.5.1.3", 0) == 0) {
            // The last character is the whole port number only while ports have one digit.
            read.push_back(request.oids[0].substr(request.oids[0].size() - 1));
        }
    }
    EXPECT_EQ(read, (std::vector<std::string>{"1"})) << "only A1 P1 is looked at";
}

TEST_F(PortRequests, TheIpInputAssignmentFindsOrMakesEachAnalyzersIpPort) {
    // The IP-capable port stands in the middle, so the outcome cannot come from simply taking the
    // first or last entry.
    ConfigurationList list = {Entry(0, 1), Entry(0, 3), Entry(0, 2)};
    EXPECT_EQ(QVX_CheckAsiViaIpSetting(instrument_, list), 1);
    EXPECT_EQ(list[0].inputMode, "ASI");
    EXPECT_EQ(list[1].inputMode, "IP");
    EXPECT_EQ(list[2].inputMode, "ASI");
    EXPECT_EQ(list[2].row, 3);
    // Port 1 was made ASI; port 3 stays the IP input.
    int type = 0;
    // Asks the instrument instead of the list, which proves that the type was really written and
    // not just noted in the entry.
    EXPECT_EQ(QVX_GetAnalyzerPortType(instrument_, Entry(0, 1), &type).code, 0);
    EXPECT_EQ(type, PORT_TYPE_IN_ASI);

    // A copy, so that instrument_ keeps its open session. With session 0 the call must return 0
    // and leave the entry's input mode as it was.
    QvxInstrument closed = instrument_;
    closed.session = 0;
    ConfigurationList untouched = {Entry(0, 1)};
    EXPECT_EQ(QVX_CheckAsiViaIpSetting(closed, untouched), 0);
    EXPECT_EQ(untouched[0].inputMode, "");
}
