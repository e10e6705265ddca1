// The MIB catalogue against the simulated instrument: every catalogued
// object that the scenario serves is read through its enumerated accessor
// under both base OIDs, every writable object is written and read back, the
// walked columns are walked, and the event log is read as the downloader
// reads it. A wrong suffix, kind or index form in the catalogue makes a read
// fail (no such name, or a value of the wrong type).
//
// The scenario is written out here, object by object, apart from the
// catalogue: it serves a few objects of every table and every writable one.
// Once the simulator serves the whole catalogue on its own, SERVED and the
// scenario give way to it and the same loops cover every object.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MibTestSupport.h"
#include "QvxSim.h"
#include "SnmpTools.h"
#include "qvxMib.h"

using nlohmann::json;

namespace {

constexpr FunctionStatus OK{STATUS_SUCCESS, 0};
// The loops below run over this list, so each object is exercised once per family. The scenario
// document holds a separate copy of every instrument object under each of them.
const std::vector<std::string> BASES = {QVX_BASE_OID, QVXS_BASE_OID};

// The index every served row has: analyzer 02:00:00:01:02:0A, its port 2,
// IP preset row 5, event-log entry 3000000000, the RF limit 8011 of the
// monitoring configuration "My" followed by octet 252.
const std::string MAC = ".2.0.0.1.2.10";
// These strings build on one another and are initialised from top to bottom, so MAC has to stay
// above them. PORT becomes ".2.0.0.1.2.10.2".
const std::string PORT = MAC + ".2";
const std::string ROW = MAC + ".5";
// The sequence number is above 2147483647, so an index that passed through a signed 32-bit integer
// would not find this row.
const std::string SEQ = PORT + ".3000000000";

// The same index in typed form, from which the catalogue builds its suffixes. It must agree with
// the strings above: they place the objects in the simulator, and this value looks for them. All
// parts are filled in at once, and each object's index form takes the ones it needs.
MibIndex ServedIndex() {
    MibIndex index;
    index.analyzer = 1;
    index.mac = {2, 0, 0, 1, 2, 10};
    index.port = 2;
    index.sequenceNumber = 3000000000U;
    index.row = 5;
    // The last character lies above 127 and is negative where char is signed. The index must still
    // carry 252, as in the served OID ".77.121.252.8011", where 77 and 121 are 'M' and 'y'.
    index.name = "My\xFC";
    index.limitId = 8011;
    return index;
}

// One object of the scenario: its OID behind the base (the whole OID for the
// MIB-II objects), its SNMP type and value, and what reading it through the
// catalogue gives.
struct Served {
    // Ties the row to the catalogue and to WRITES. The loops look rows up by this name and pass
    // over catalogue objects that have none, so it has to match exactly.
    const char* name;  // catalogue name
    std::string oid;
    const char* type;
    json value;  // "value", or "hex" when hex is set
    bool hex = false;
    bool writable = false;
    // Left empty where no value is compared: for an object that is not read by GET or by a walk
    // that checks its value, and for one whose read is refused.
    std::string expected;  // the destination as MibTestSlots::Text shows it
    // The outcome a GET must have. Anything but OK means that the refusal itself is expected, with
    // the read kind in the second field.
    FunctionStatus status = OK;
};

// Longer than the 255 characters that a log detail keeps, so that the row below proves the cut.
const std::string LONG_DETAIL(300, 'd');

// Integers as the instrument's writers send them; the cable bandwidth and
// symbol rate hold INTEGERs, which their read kinds refuse.
std::vector<Served> Scenario() {
    // The expected texts show the value after decoding. The capability "84 04" sets slots 0, 4 and
    // 11 and reads "100010000001"; the state bits "A0 00" read "10100000", highest bit first. In
    // the analyzer time 07 D9 is 2009, 0E is 14 and 2B is the '+' of the offset, whereas the log
    // entry's time has eight octets and so a zero offset. Numbers above 2147483647 stand in
    // several Gauge32 rows to catch a signed reading, and "1.9999E-7" and "-3.1111" carry the
    // marks of a measured value.
    return {
        {"qvx_AttachGetSystemDescription", ".1.3.6.1.2.1.1.1.0", "OCTET STRING", "QVX under test",
         false, false, "QVX under test"},
        {"qvx_AttachGetSystemUptime", ".1.3.6.1.2.1.1.3.0", "TimeTicks", 12345, false, false,
         "12345"},
        {"qvx_AttachGetSystemSiteName", ".3.1.1.1.0", "OCTET STRING", "Hall 7", false, false,
         "Hall 7"},
        {"qvx_AttachGetSystemAnalyzerCount", ".3.1.2.1.0", "Gauge32", 2, false, false, "2"},
        {"qvx_AttachGetMacAddress", ".3.1.2.2.1.50.1", "OCTET STRING", "02 00 00 01 02 0A", true,
         false, "02:00:00:01:02:0A"},
        {"qvx_AttachGetAnalyzerIpAddress", ".3.1.2.3.1.3" + MAC, "OCTET STRING", "0A 01 02 03",
         true, false, "10.1.2.3"},
        {"qvx_AttachGetAnalyzerTime", ".3.1.2.3.1.5" + MAC, "OCTET STRING",
         "07 D9 06 05 0E 03 07 04 2B 02 00", true, false, "2009-6-5 14:3:7.4 +2:0"},
        {"qvx_AttachGetAnalyzerBordTemp", ".3.1.2.3.1.14" + MAC, "OCTET STRING", "41.5", false,
         false, "41.5"},
        {"qvx_AttachGetAnalyzerMainMemorySize", ".3.1.2.3.1.15" + MAC, "Gauge32", 4000000000U,
         false, false, "4000000000"},
        {"qvx_AttachGetAnalyzerNTPSyncState", ".3.1.2.3.1.22" + MAC, "INTEGER", -3, false, false,
         "-3"},
        {"PortTableFirstColumn", ".3.1.2.5.1.1" + PORT, "INTEGER", 2, false, false, ""},
        {"qvx_AttachGetAnalyzerPortCapability", ".3.1.2.5.1.2" + PORT, "OCTET STRING", "84 04",
         true, false, "100010000001"},
        {"qvx_AttachGetAnalyzerPortType", ".3.1.2.5.1.3" + PORT, "INTEGER", 5, false, true, "5"},
        {"qvx_AttachGetAnalyzerPortMonitoringConfigIndex", ".3.1.2.5.1.4" + PORT, "Gauge32", 3,
         false, false, "3"},
        {"qvx_AttachGetAnalyzerPortInputName", ".3.1.2.5.1.5" + PORT, "OCTET STRING", "In 2", false,
         true, "In 2"},
        {"qvx_AttachGetAnalyzerPortUserText1", ".3.1.2.5.1.10" + PORT, "OCTET STRING", "Site",
         false, true, "Site"},
        {"qvx_AttachGetAnalyzerPortUserText2", ".3.1.2.5.1.11" + PORT, "OCTET STRING", "Alias",
         false, true, "Alias"},
        {"qvx_AttachGetAnalyzerPortLedState", ".3.1.2.5.1.20" + PORT, "INTEGER", 4, false, false,
         "4"},
        {"qvx_AttachGetAnalyzerPortStateBits", ".3.1.2.5.1.21" + PORT, "OCTET STRING", "A0 00",
         true, false, "10100000"},
        {"qvx_AttachGetAnalyzerPortMonitoringConfigName", ".3.1.2.5.1.25" + PORT, "OCTET STRING",
         "Default", false, true, "Default"},
        {"MonitoringConfigurationName", ".3.1.3.2.1.3.1", "OCTET STRING", "Default", false, false,
         "Default"},
        {"MonitoringConfigurationRfLimit", ".3.1.3.3.1.3.77.121.252.8011", "OCTET STRING", "-60.5",
         false, false, "-60.5"},
        {"PortMonitoringControl", ".3.1.3.9.1.1" + PORT, "INTEGER", 2, false, true, ""},
        {"PortClearEventLog", ".3.1.3.9.1.2" + PORT, "INTEGER", 0, false, true, ""},
        {"WriteAccessTest", ".5.3.4.1.0", "Gauge32", 0, false, true, ""},
        {"qvx_AttachGetAnalyzerPortDvbtCenterFrequency", ".3.1.5.5.1.5" + PORT, "OCTET STRING",
         "474.000000", false, true, "474"},
        {"qvx_AttachGetAnalyzerPortDvbtChannelBandwidth", ".3.1.5.5.1.6" + PORT, "Gauge32", 8,
         false, true, "8"},
        {"qvx_AttachGetAnalyzerPortDvbtFrequencyOffset", ".3.1.5.5.1.7" + PORT, "INTEGER", 2, false,
         true, "2"},
        {"qvx_AttachGetAnalyzerPortDvbtStream", ".3.1.5.5.1.8" + PORT, "INTEGER", 1, false, true,
         "1"},
        {"AnalyzerPortDvbtPreselector", ".3.1.5.5.1.10" + PORT, "INTEGER", 1, false, true, "1"},
        {"qvx_AttachGetAnalyzerPortDvbsCenterFrequency", ".3.1.5.10.1.5" + PORT, "OCTET STRING",
         "11494.000000", false, true, "11494"},
        {"qvx_AttachGetAnalyzerPortDvbsSymbolRate", ".3.1.5.10.1.6" + PORT, "INTEGER", 27500000,
         false, true, "27500000"},
        {"qvx_AttachGetAnalyzerPortDvbsStandard", ".3.1.5.10.1.7" + PORT, "INTEGER", 0, false, true,
         "0"},
        {"qvx_AttachGetAnalyzerPortDvbsLNBControl", ".3.1.5.10.1.8" + PORT, "INTEGER", 1, false,
         true, "1"},
        {"qvx_AttachGetAnalyzerPortDvbsPolarisation", ".3.1.5.10.1.9" + PORT, "INTEGER", 0, false,
         true, "0"},
        {"qvx_AttachGetAnalyzerPortDvbsSatellite", ".3.1.5.10.1.10" + PORT, "INTEGER", 1, false,
         true, "1"},
        {"qvx_AttachGetAnalyzerPortDvbsFrequencySearchRange", ".3.1.5.10.1.11" + PORT, "INTEGER",
         10, false, true, "10"},
        {"qvx_AttachGetAnalyzerPortDvbsSpectrum", ".3.1.5.10.1.12" + PORT, "INTEGER", 0, false,
         true, "0"},
        {"qvx_AttachGetAnalyzerPortDvbcCenterFrequency", ".3.1.5.15.1.5" + PORT, "OCTET STRING",
         "394.000000", false, true, "394"},
        {"qvx_AttachGetAnalyzerPortDvbcChannelBandwidth", ".3.1.5.15.1.6" + PORT, "INTEGER", 8,
         false, true, "", FunctionStatus{STATUS_SNMP_GET_UNKNOWN_VARIABLE_TYPE, KIND_UINT32}},
        {"qvx_AttachGetAnalyzerPortDvbcConstellation", ".3.1.5.15.1.7" + PORT, "INTEGER", 3, false,
         true, "3"},
        {"qvx_AttachGetAnalyzerPortDvbcSymbolRate", ".3.1.5.15.1.8" + PORT, "INTEGER", 6900000,
         false, true, "", FunctionStatus{STATUS_SNMP_GET_UNKNOWN_VARIABLE_TYPE, KIND_FP}},
        {"qvx_AttachGetAnalyzerPortDvbcSidebandPosition", ".3.1.5.15.1.9" + PORT, "INTEGER", 0,
         false, true, "0"},
        {"AnalyzerPortDvbt2CenterFrequency", ".3.1.5.25.1.5" + PORT, "OCTET STRING", "474.000000",
         false, true, ""},
        {"AnalyzerPortDvbt2ChannelBandwidth", ".3.1.5.25.1.6" + PORT, "Gauge32", 8, false, true,
         ""},
        {"AnalyzerPortDvbt2FrequencyOffset", ".3.1.5.25.1.7" + PORT, "INTEGER", 2, false, true, ""},
        {"AnalyzerPortDvbt2PlpId", ".3.1.5.25.1.8" + PORT, "INTEGER", 0, false, true, ""},
        {"AnalyzerPortDvbt2Preselector", ".3.1.5.25.1.10" + PORT, "INTEGER", 1, false, true, ""},
        {"IpPresetActivation", ".3.1.5.20.1.2" + ROW, "INTEGER", 2, false, true, ""},
        {"IpPresetName", ".3.1.5.20.1.3" + ROW, "OCTET STRING", "Preset A", false, true,
         "Preset A"},
        {"IpPresetDestinationAddress", ".3.1.5.20.1.4" + ROW, "OCTET STRING", "EF 01 02 03", true,
         true, "239.1.2.3"},
        {"IpPresetDestinationPort", ".3.1.5.20.1.5" + ROW, "INTEGER", 5000, false, true, "5000"},
        {"IpPresetSourceAddress", ".3.1.5.20.1.6" + ROW, "OCTET STRING", "0A 00 00 01", true, true,
         "10.0.0.1"},
        {"IpPresetMonitoringConfigName", ".3.1.5.20.1.7" + ROW, "OCTET STRING", "Default", false,
         true, "Default"},
        {"IpPresetOwnRow1", ".3.1.5.20.1.8" + ROW, "INTEGER", 0, false, true, ""},
        {"IpPresetOwnRow2", ".3.1.5.20.1.9" + ROW, "INTEGER", 0, false, true, ""},
        {"IpPresetOwnRow3", ".3.1.5.20.1.10" + ROW, "INTEGER", 0, false, true, ""},
        {"IpPresetRowStatus", ".3.1.5.20.1.11" + ROW, "INTEGER", 1, false, true, ""},
        {"qvx_AttachGetAnalyzerPortDvbtMeasurementLevelValue", ".3.2.1.1.1.7" + PORT,
         "OCTET STRING", "-45.2 dBm", false, false, "-45.2 valid=1 gt=0 lt=0"},
        {"qvx_AttachGetAnalyzerPortDvbtMeasurementCellId", ".3.2.1.1.1.23" + PORT, "Gauge32",
         4294967295U, false, false, "4294967295"},
        {"qvx_AttachGetAnalyzerPortDvbtMeasurementIndepthInterleaverOn", ".3.2.1.1.1.37" + PORT,
         "INTEGER", 1, false, false, "1"},
        {"qvx_AttachGetAnalyzerPortDvbsMeasurementCarrierLocked", ".3.2.1.2.1.24" + PORT, "INTEGER",
         1, false, false, "1"},
        {"qvx_AttachGetAnalyzerPortDvbsMeasurementBERbeforeLDPCValue", ".3.2.1.2.1.33" + PORT,
         "OCTET STRING", "1.9999E-7", false, false, "1e-07 valid=1 gt=1 lt=0"},
        {"qvx_AttachGetAnalyzerPortDvbcMeasurementMERValue", ".3.2.1.3.1.12" + PORT, "OCTET STRING",
         "NAN", false, false, "nan valid=0 gt=0 lt=0"},
        {"qvx_AttachGetAnalyzerPortDvbcMeasurementFrequencyOffset", ".3.2.1.3.1.8" + PORT,
         "OCTET STRING", "-3.1111", false, false, "-2 valid=1 gt=0 lt=1"},
        {"qvx_AttachGetAnalyzerPortDvbt2MeasurementFft", ".3.2.1.6.1.45" + PORT, "INTEGER", -1,
         false, false, "-1"},
        {"qvx_AttachGetAnalyzerPortDvbt2MeasurementPlpId", ".3.2.1.6.1.70" + PORT, "UInteger32", 7,
         false, false, "7"},
        {"IpMeasurementIpBitRate", ".3.2.1.5.1.4" + ROW, "Gauge32", 3000000000U, false, false,
         "3000000000"},
        {"IpMeasurementDataType", ".3.2.1.5.1.12" + ROW, "Gauge32", 2, false, false, "2"},
        {"qvx_AttachGetLogInfoSequenceNumberMin", ".3.13.2.1.1" + PORT, "Gauge32", 3999999990U,
         false, false, "3999999990"},
        {"qvx_AttachGetLogInfoSequenceNumberMax", ".3.13.2.1.2" + PORT, "Gauge32", 5, false, false,
         "5"},
        {"qvx_AttachGetLogInfoEntryCount", ".3.13.2.1.3" + PORT, "Gauge32", 15, false, false, "15"},
        {"qvx_AttachGetLogEntryTime", ".3.13.3.1.2" + SEQ, "OCTET STRING",
         "07 E8 02 1D 17 3B 3B 09", true, false, "2024-2-29 23:59:59.9 00:0"},
        {"qvx_AttachGetLogEntryClass", ".3.13.3.1.3" + SEQ, "INTEGER", 1, false, false, "1"},
        {"qvx_AttachGetLogEntryState", ".3.13.3.1.4" + SEQ, "INTEGER", 3, false, false, "3"},
        {"qvx_AttachGetLogEntryEvent", ".3.13.3.1.5" + SEQ, "INTEGER", 407, false, false, "407"},
        {"qvx_AttachGetLogEntryDetail", ".3.13.3.1.6" + SEQ, "OCTET STRING", LONG_DETAIL, false,
         false, std::string(255, 'd')},
        {"qvx_AttachGetLogEntryPid", ".3.13.3.1.7" + SEQ, "INTEGER", 8191, false, false, "8191"},
        {"qvx_AttachGetLogEntryService", ".3.13.3.1.8" + SEQ, "Gauge32", 3000000001U, false, false,
         "3000000001"},
        {"qvx_AttachGetLogEntryDuration", ".3.13.3.1.9" + SEQ, "Gauge32", 12, false, false, "12"},
    };
}

// What the write test writes into each writable object of the catalogue and
// reads back: a value the instrument takes for that object.
struct Write {
    // The JSON type has to suit the object's set kind, because the write test converts it without
    // asking: a number for integers, gauges and frequencies, a string for octet strings, and an
    // array for an IPv4 address.
    json value;  // a number, a text, or four octets
    // What the read after the write must show. It is empty where the object is not read by GET or
    // its read is refused.
    std::string expected;
    FunctionStatus status = OK;
};

const std::map<std::string, Write> WRITES = {
    {"qvx_AttachGetAnalyzerPortType", {8, "8"}},
    {"qvx_AttachGetAnalyzerPortInputName", {"Input two", "Input two"}},
    {"qvx_AttachGetAnalyzerPortUserText1", {"Transmitter hall 7", "Transmitter hall 7"}},
    {"qvx_AttachGetAnalyzerPortUserText2", {"News HD", "News HD"}},
    {"qvx_AttachGetAnalyzerPortMonitoringConfigName", {"Strict", "Strict"}},
    {"PortMonitoringControl", {1, ""}},
    {"PortClearEventLog", {1, ""}},
    {"WriteAccessTest", {1, ""}},
    {"qvx_AttachGetAnalyzerPortDvbtCenterFrequency", {474.25, "474.25"}},
    {"qvx_AttachGetAnalyzerPortDvbtChannelBandwidth", {7, "7"}},
    {"qvx_AttachGetAnalyzerPortDvbtFrequencyOffset", {4, "4"}},
    {"qvx_AttachGetAnalyzerPortDvbtStream", {0, "0"}},
    {"AnalyzerPortDvbtPreselector", {2, "2"}},
    {"qvx_AttachGetAnalyzerPortDvbsCenterFrequency", {12551.5, "12551.5"}},
    {"qvx_AttachGetAnalyzerPortDvbsSymbolRate", {4100000, "4100000"}},
    {"qvx_AttachGetAnalyzerPortDvbsStandard", {1, "1"}},
    {"qvx_AttachGetAnalyzerPortDvbsLNBControl", {3, "3"}},
    {"qvx_AttachGetAnalyzerPortDvbsPolarisation", {3, "3"}},
    {"qvx_AttachGetAnalyzerPortDvbsSatellite", {4, "4"}},
    {"qvx_AttachGetAnalyzerPortDvbsFrequencySearchRange", {50, "50"}},
    {"qvx_AttachGetAnalyzerPortDvbsSpectrum", {2, "2"}},
    {"qvx_AttachGetAnalyzerPortDvbcCenterFrequency", {113, "113"}},
    {"qvx_AttachGetAnalyzerPortDvbcChannelBandwidth",
     {6, "", FunctionStatus{STATUS_SNMP_GET_UNKNOWN_VARIABLE_TYPE, KIND_UINT32}}},
    {"qvx_AttachGetAnalyzerPortDvbcConstellation", {5, "5"}},
    {"qvx_AttachGetAnalyzerPortDvbcSymbolRate",
     {4100000, "", FunctionStatus{STATUS_SNMP_GET_UNKNOWN_VARIABLE_TYPE, KIND_FP}}},
    {"qvx_AttachGetAnalyzerPortDvbcSidebandPosition", {2, "2"}},
    {"AnalyzerPortDvbt2CenterFrequency", {602, ""}},
    {"AnalyzerPortDvbt2ChannelBandwidth", {5, ""}},
    {"AnalyzerPortDvbt2FrequencyOffset", {3, ""}},
    {"AnalyzerPortDvbt2PlpId", {4, ""}},
    {"AnalyzerPortDvbt2Preselector", {2, ""}},
    {"IpPresetActivation", {1, ""}},
    {"IpPresetName", {"QVX_ORVANE_1", ""}},
    {"IpPresetDestinationAddress", {json::array({239, 1, 1, 7}), "239.1.1.7"}},
    {"IpPresetDestinationPort", {1234, "1234"}},
    {"IpPresetSourceAddress", {json::array({192, 168, 0, 255}), "192.168.0.255"}},
    {"IpPresetMonitoringConfigName", {"Strict", "Strict"}},
    {"IpPresetOwnRow1", {1, ""}},
    {"IpPresetOwnRow2", {1, ""}},
    {"IpPresetOwnRow3", {1, ""}},
    {"IpPresetRowStatus", {6, ""}},
};

// Turns each row into one simulator object per base, so that both families hold the same values at
// independent places.
json ScenarioDocument() {
    json objects = json::array();
    for (const Served& served : Scenario()) {
        // A MIB-II row already carries its whole OID. The dot at the end of the prefix keeps a
        // neighbouring branch such as ".1.3.6.1.2.10" from matching.
        const bool standard = served.oid.starts_with(".1.3.6.1.2.1.");
        for (const std::string& base : BASES) {
            // The flag picks the key under which the value is stored: octets given as hexadecimal
            // text go under "hex", everything else under "value".
            json object = {{"oid", (standard ? "" : base) + served.oid},
                           {"type", served.type},
                           {served.hex ? "hex" : "value", served.value},
                           {"access", served.writable ? "read-write" : "read-only"}};
            objects.push_back(object);
            // A standard object is the same under both families, so it is added once; going on
            // would put the same OID into the document twice.
            if (standard) {
                break;
            }
        }
    }
    // The fixture opens its session with "private", the write community, and uses that one session
    // for the reads as well.
    return json{{"communities", {{"read", "public"}, {"write", "private"}}}, {"objects", objects}};
}

// Searches the catalogue in order and returns null for an unknown name, so callers test the result
// before using it. The pointer refers to the catalogue's own element, which means that
// qvx_MibCatalogue has to hand out a lasting container and not a temporary copy.
const MibObject* Find(const std::string& name) {
    for (const MibObject& object : qvx_MibCatalogue()) {
        if (object.name == name) {
            return &object;
        }
    }
    return nullptr;
}

// The scenario's objects by catalogue name.
std::map<std::string, Served> ServedObjects() {
    std::map<std::string, Served> served;
    for (const Served& object : Scenario()) {
        // emplace keeps the first row of a name and drops later ones, so a name may stand only
        // once in the scenario for all its rows to be tested.
        served.emplace(object.name, object);
    }
    return served;
}

// The standard objects hold their complete OID in the catalogue, so they get an empty base; any
// prefix would make the name wrong.
std::string BaseFor(const MibObject& object, const std::string& family) {
    return object.standardOid ? std::string() : family;
}

// Gives each test a simulator of its own with the untouched scenario, so that values written by
// one test cannot reach another. The tests share the session and the reading helpers.
class MibAgainstSim : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_ = std::make_unique<QvxSim>(ScenarioDocument().dump());
        // A failure here ends the set-up and keeps the test body from running, since without a
        // session every request would fail for the same reason.
        ASSERT_EQ(QVX_NewSession(sim_->Address(), "private", 5000, 0, session_), OK);
    }
    void TearDown() override {
        // The session is closed while the simulator still exists; only then is the simulator
        // destroyed.
        EXPECT_EQ(QVX_CloseSession(session_), OK);
        sim_.reset();
    }

    // Reads one object through its enumerated attach.
    FunctionStatus Read(const MibObject& object, const std::string& family, MibTestSlots& slots) {
        // Attaching only records where the value is to go. The slots are filled when the request
        // runs, so the caller's slots must outlive this call.
        BindingList list;
        const FunctionStatus attached =
            object.attach(list, BaseFor(object, family), ServedIndex(), slots.For(*object.kind));
        // A negative code is a failure. It is returned before anything is sent, so a wrong base or
        // index shows as an attach error and not as the answer of the instrument.
        if (attached.code < 0) {
            return attached;
        }
        // The list is given up with the request; each read builds a new one.
        return qvx_GetAllBindings(session_, std::move(list));
    }

    // Reads one object and checks the status and, on success, the value.
    void ExpectRead(const MibObject& object, const std::string& family, FunctionStatus status,
                    const std::string& expected) {
        MibTestSlots slots;
        const FunctionStatus read = Read(object, family, slots);
        EXPECT_EQ(read, status) << object.name << " under " << family;
        // After a refused read the slots hold no decoded value to compare. If a read succeeds
        // against expectation, the status check above has already reported it.
        if (read == OK) {
            EXPECT_EQ(slots.Text(*object.kind), expected) << object.name << " under " << family;
        }
    }

    std::unique_ptr<QvxSim> sim_;
    SnmpSession session_ = 0;
};

// Guards the other tests, which walk the catalogue and silently skip objects without a scenario
// row. A misspelled name would otherwise just leave its object untested.
TEST_F(MibAgainstSim, TheScenarioNamesOnlyCatalogueObjects) {
    for (const Served& served : Scenario()) {
        EXPECT_NE(Find(served.name), nullptr) << served.name;
    }
    for (const auto& [name, write] : WRITES) {
        const MibObject* object = Find(name);
        // Fatal, because the next line dereferences the pointer.
        ASSERT_NE(object, nullptr) << name;
        // A value to write for an object that cannot be set would never be used by the write loop.
        EXPECT_NE(object->set, MIB_SET_NONE) << name;
    }
}

// Reads through the catalogue's own accessor at the place where the scenario put the value, so
// suffix, index form and type must all agree for the expected text to come out.
TEST_F(MibAgainstSim, EveryServedObjectReadsThroughItsAccessorUnderBothBases) {
    const std::map<std::string, Served> served = ServedObjects();
    int read = 0;
    for (const std::string& family : BASES) {
        for (const MibObject& object : qvx_MibCatalogue()) {
            const auto found = served.find(object.name);
            // Walked and write-only objects have no GET to test and are left to the tests below.
            if (object.read != MIB_READ_GET || found == served.end()) {
                continue;
            }
            // The status is passed along, because some rows expect their read to be refused; these
            // count as read too.
            ExpectRead(object, family, found->second.status, found->second.expected);
            ++read;
        }
    }
    // Every GET object of the scenario was met in the catalogue, twice.
    int servedByGet = 0;
    for (const auto& [name, object] : served) {
        const MibObject* catalogued = Find(name);
        // Counted from the scenario's side, independently of the loop above.
        servedByGet += catalogued != nullptr && catalogued->read == MIB_READ_GET ? 1 : 0;
    }
    // The factor is the number of families in BASES and has to change with it. Without this check
    // the loop would also pass if it had skipped everything.
    EXPECT_EQ(read, 2 * servedByGet);
}

// A value on the wire as the simulator logged it: a number or a text.
json LoggedValue(const json& value) {
    // An entry without a "value" key carries its octets as hexadecimal text under "hex", which is
    // how the raw IPv4 octets are compared.
    return value.contains("value") ? value["value"] : value["hex"];
}

// For each settable object the test builds a set request of the catalogued kind, sends it,
// compares the value that arrived and then reads it back. Checking both ends tells a wrong
// encoding from a wrong decoding.
TEST_F(MibAgainstSim, EveryWritableObjectIsWrittenAndReadBack) {
    const std::map<std::string, Served> served = ServedObjects();
    for (const std::string& family : BASES) {
        for (const MibObject& object : qvx_MibCatalogue()) {
            if (object.set == MIB_SET_NONE) {
                continue;
            }
            // Every writable object has a value to write, so that the test
            // covers each one as soon as the simulator serves it.
            const auto write = WRITES.find(object.name);
            // Stands before the check for a scenario row on purpose: a settable object that is new
            // in the catalogue fails here even while the scenario does not serve it.
            ASSERT_NE(write, WRITES.end()) << object.name << " has no value to write";
            if (served.find(object.name) == served.end()) {
                continue;
            }
            const std::string base = BaseFor(object, family);
            // The suffix comes from the catalogue and not from the scenario's row, so a wrong one
            // addresses an object that the simulator does not have and the set fails.
            const std::string suffix = qvx_MibObjectSuffix(object, ServedIndex());
            const json& value = write->second.value;
            BindingList list;
            FunctionStatus attached = OK;
            // Holds the value in the form the simulator logs it, which for frequencies and
            // addresses is not the form in which WRITES gives it.
            json onTheWire;
            // The set kind decides both the SNMP type that is sent and the C++ type taken from the
            // JSON value. A mismatch between the two makes the conversion throw and the test fail.
            switch (object.set) {
                case MIB_SET_INTEGER:
                    attached =
                        qvx_AttachInt32SetBinding(list, base, suffix, value.get<std::int32_t>());
                    onTheWire = value;
                    break;
                case MIB_SET_GAUGE32:
                    attached =
                        qvx_AttachGauge32SetBinding(list, base, suffix, value.get<std::uint32_t>());
                    onTheWire = value;
                    break;
                case MIB_SET_OCTET_STRING:
                    attached =
                        qvx_AttachOctstringSetBinding(list, base, suffix, value.get<std::string>());
                    onTheWire = value;
                    break;
                // A frequency is given as a number but travels as text. The log is compared with
                // the converted text, and the read afterwards shows the number again, for example
                // 474.25.
                case MIB_SET_FREQUENCY: {
                    const std::string text = qvx_CenterFrequencyText(value.get<double>());
                    attached = qvx_AttachOctstringSetBinding(list, base, suffix, text);
                    onTheWire = text;
                    break;
                }
                case MIB_SET_IPV4_OCTETS: {
                    std::string octets;
                    // Room for two digits and the terminator; an octet of at most 255 never needs
                    // more.
                    char hex[4];
                    std::string hexText;
                    for (const json& octet : value) {
                        // Appended one at a time, so that a zero octet becomes part of the string
                        // and does not end it.
                        octets += static_cast<char>(octet.get<int>());
                        std::snprintf(hex, sizeof hex, "%02X", octet.get<int>());
                        hexText += (hexText.empty() ? "" : " ") + std::string(hex);
                    }
                    attached = qvx_AttachOctstringSetBinding(list, base, suffix, octets);
                    onTheWire = hexText;
                    break;
                }
                // Skipped at the top of the loop; the case only completes the switch over the set
                // kinds.
                case MIB_SET_NONE:
                    break;
            }
            ASSERT_EQ(attached, OK) << object.name;
            // Emptied just before the set, so that the log holds this one request and its size can
            // be checked.
            sim_->ClearLog();
            EXPECT_EQ(qvx_SetAllBindings(session_, std::move(list)), OK)
                << object.name << " under " << family;
            // The bytes the instrument received.
            const std::vector<QvxSimRequest> log = sim_->RequestLog();
            // Fatal, as are the checks on its values, because the first element is used right
            // after them.
            ASSERT_EQ(log.size(), 1U) << object.name;
            ASSERT_EQ(log[0].values.size(), 1U) << object.name;
            EXPECT_EQ(LoggedValue(log[0].values[0]), onTheWire) << object.name;

            // For walked and write-only objects the comparison with the log is the only proof that
            // the value arrived.
            if (object.read != MIB_READ_GET) {
                continue;
            }
            // Done last, since the read is a request of its own and would otherwise stand in the
            // log examined above.
            ExpectRead(object, family, write->second.status, write->second.expected);
        }
    }
}

// Starts each walk at the column itself, without an index. GETNEXT answers with the first object
// behind that name: from ".3.1.2.5.1.1" it must arrive at ".3.1.2.5.1.1.2.0.0.1.2.10.2", the
// served row. A wrong column would lead to some other name.
TEST_F(MibAgainstSim, WalkedColumnsStartWhereTheirRowsAre) {
    const std::map<std::string, Served> served = ServedObjects();
    for (const std::string& family : BASES) {
        for (const MibObject& object : qvx_MibCatalogue()) {
            const auto found = served.find(object.name);
            if ((object.read != MIB_READ_GETNEXT_START && object.read != MIB_READ_GETNEXT_WALK) ||
                found == served.end()) {
                continue;
            }
            // The IP preset names are walked under one analyzer's MAC.
            std::string start = family + object.suffix;
            if (object.index == MIB_INDEX_MAC_ROW) {
                // With the MAC appended, the walk begins at this analyzer's rows, and the row
                // number 5 is all that the answer adds.
                start = qvx_IndexOid_M(start, ServedIndex().mac);
            }
            SnmpVarBindList bindings(1);
            ASSERT_TRUE(SnmpMgrStrToOid(start, bindings[0].name)) << object.name;
            // A GETNEXT request names an object but carries no value, so the binding goes out as
            // NULL. The reply replaces both name and value in the same list.
            bindings[0].value.asnType = ASN_TYPE_NULL;
            ASSERT_EQ(qvx_GetNext(session_, bindings), OK) << object.name;
            // The returned name is the real result of a step, because a walker takes from it the
            // row it has reached and whether it is still in its column.
            EXPECT_EQ(QVX_OidToStr(bindings[0].name), family + found->second.oid) << object.name;
            // Only columns walked for their content have a value to compare; for a starting column
            // the name is enough.
            if (object.read == MIB_READ_GETNEXT_WALK) {
                const AsnOctetString& octets = bindings[0].value.octets;
                EXPECT_EQ(std::string(octets.begin(), octets.end()), found->second.expected)
                    << object.name;
            }
        }
    }
}

TEST_F(MibAgainstSim, LogInfoTableIsOneRequestOfItsThreeColumns) {
    const MacAddress mac = ServedIndex().mac;
    for (const std::string& family : BASES) {
        std::uint32_t lowest = 0;
        std::uint32_t highest = 0;
        std::uint32_t count = 0;
        sim_->ClearLog();
        // The port is passed as a plain number behind the MAC, and the three results come back
        // through the references.
        ASSERT_EQ(qvx_GetLogInfoTable(session_, family, lowest, highest, count, mac, 2), OK);
        // A wrapped log: the lowest number just below the modulus, the highest small.
        EXPECT_EQ(lowest, 3999999990U);
        // The highest number lies below the lowest here, so the count cannot be had by subtracting
        // one from the other; it is an object of its own.
        EXPECT_EQ(highest, 5U);
        EXPECT_EQ(count, 15U);
        const std::vector<QvxSimRequest> log = sim_->RequestLog();
        // One request for all three columns means that the values come from a single reply and
        // belong together, even if the instrument adds entries in the meantime.
        ASSERT_EQ(log.size(), 1U);
        EXPECT_EQ(log[0].pdu, "get");
        EXPECT_EQ(log[0].oids, (std::vector<std::string>{family + ".3.13.2.1.1" + PORT,
                                                         family + ".3.13.2.1.2" + PORT,
                                                         family + ".3.13.2.1.3" + PORT}));

        // A port without an info row.
        lowest = highest = count = 77;
        // Port 3 has no row in the scenario, so the simulator answers that there is no such name.
        EXPECT_EQ(qvx_GetLogInfoTable(session_, family, lowest, highest, count, mac, 3).code,
                  STATUS_SNMP_GET_NO_SUCH_NAME);
        // A failed read leaves the caller's value as it was. The caller has to look at the status
        // before using the numbers.
        EXPECT_EQ(lowest, 77U);
        // A base that is not an OID fails with the attach status, not with the answer to a
        // request.
        EXPECT_EQ(qvx_GetLogInfoTable(session_, "bad base", lowest, highest, count, mac, 2),
                  (FunctionStatus{STATUS_SNMP_ATTACH_GET_UNKNOWN_OID, 0}));
    }
}

// The downloader's read of one entry: the eight entry columns into one
// LogEntry, in one list.
FunctionStatus ReadLogEntry(SnmpSession session, const std::string& base, std::uint32_t sequence,
                            LogEntry& entry) {
    const MacAddress mac = ServedIndex().mac;
    // The number is part of the index and not one of the columns read, so it is set here. It
    // therefore stands in the record even when the read fails.
    entry.sequenceNumber = sequence;
    BindingList list;
    // All eight attaches run, from left to right, before the loop looks at the first status; the
    // earliest failure is the one returned. Each attach registers the address of a field, so the
    // entry must stay in place until the request below has finished.
    for (const FunctionStatus status : {
             qvx_AttachGetLogEntryTime(list, base, mac, 2, sequence, &entry.time),
             qvx_AttachGetLogEntryClass(list, base, mac, 2, sequence, &entry.logClass),
             qvx_AttachGetLogEntryState(list, base, mac, 2, sequence, &entry.state),
             qvx_AttachGetLogEntryEvent(list, base, mac, 2, sequence, &entry.event),
             qvx_AttachGetLogEntryDetail(list, base, mac, 2, sequence, &entry.detail),
             qvx_AttachGetLogEntryPid(list, base, mac, 2, sequence, &entry.pid),
             qvx_AttachGetLogEntryService(list, base, mac, 2, sequence, &entry.service),
             qvx_AttachGetLogEntryDuration(list, base, mac, 2, sequence, &entry.duration),
         }) {
        if (status.code < 0) {
            return status;
        }
    }
    // Counted before the list is moved into the request, after which its content can no longer be
    // relied on. Eight bindings mean that no attach has dropped out silently.
    EXPECT_EQ(list.Count(), 8U);
    return qvx_GetAllBindings(session, std::move(list));
}

// Checks that the columns land in the right fields of one record and that a missing entry is
// reported as such.
TEST_F(MibAgainstSim, LogEntryReadsIntoItsRecord) {
    for (const std::string& family : BASES) {
        LogEntry entry;
        ASSERT_EQ(ReadLogEntry(session_, family, 3000000000U, entry), OK);
        EXPECT_EQ(entry.sequenceNumber, 3000000000U);
        // Decoded from the octets 07 E8 02 1D 17 3B 3B 09: the year is 7 * 256 + 232 = 2024 and 1D
        // is day 29. Eight octets carry no offset, so the last three fields are zero.
        EXPECT_EQ(entry.time, (DateAndTime{2024, 2, 29, 23, 59, 59, 9, 0, 0, 0}));
        // The scenario serves the plain numbers 1, 3 and 407 for class, state and event. Comparing
        // with the named constants ties these names to the numbers on the wire.
        EXPECT_EQ(entry.logClass, LOG_CLASS_ALARM);
        EXPECT_EQ(entry.state, LOG_STATE_DISAPPEARED);
        EXPECT_EQ(entry.event, LOG_EVENT_MONITORING_STOP);
        // Of the 300 characters served, the record keeps the first 255, and the read still counts
        // as a success.
        EXPECT_EQ(entry.detail, std::string(255, 'd'));
        EXPECT_EQ(entry.pid, 8191);
        EXPECT_EQ(entry.service, 3000000001U);
        EXPECT_EQ(entry.duration, 12U);

        // An entry the instrument no longer holds: the reader's end mark.
        LogEntry gone;
        // The next sequence number has no row in the scenario. One missing column is enough to
        // fail the whole list, so the caller gets a single status for the entry.
        EXPECT_EQ(ReadLogEntry(session_, family, 3000000001U, gone).code,
                  STATUS_SNMP_GET_NO_SUCH_NAME);
        // The event keeps the value of a fresh record, so nothing was stored from the failed
        // request.
        EXPECT_EQ(gone.event, 0);
    }
}

}  // namespace
