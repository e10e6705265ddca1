// The monitoring configurations and the RF limits each edition reads from
// them, against the simulated instrument; linked once per edition.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DetectionSupport.h"

using nlohmann::json;

namespace {

// Checks that the configuration names are read from the instrument in its order and that each
// configuration's limits then land in the right fields. The names must be read before the limits,
// because a name is part of the OID under which its limits are found. EditionLimits gives the
// expected ids and fields for the edition linked in, and the tests derive both the expected
// requests and the expected values from it. An edition without limits gets an empty list and must
// send nothing.
const std::string NAMES = QVX + ".3.1.3.2.1.3";
const std::string LIMITS = QVX + ".3.1.3.3.1.3";

// Zeta before Alpha shows that the names are not sorted, and the umlaut that octets beyond ASCII
// come through unchanged.
TEST(MonitorConfigurations, AreTheNameColumnInTheInstrumentsOrder) {
    struct Case {
        const char* what;
        json scenario;
        std::vector<std::string> names;
    };
    const std::string longName(300, 'n');
    const std::vector<Case> cases = {
        {"none", json::parse(R"({"monitoringConfigurations": []})"), {}},
        {"three",
         json::parse(R"({"monitoringConfigurations": [{"name": "Zeta"}, {"name": "Alpha"},
                                                      {"name": "IP Prüfung"}]})"),
         {"Zeta", "Alpha", "IP Prüfung"}},
        // Too long for the instrument to index its limits, so served as an
        // object; the item keeps its first 255 characters.
        {"a name of 300 octets",
         {{"monitoringConfigurations", {{{"name", "A"}}}},
          {"objects", {{{"oid", NAMES + ".2"}, {"type", "OCTET STRING"}, {"value", longName}}}}},
         {"A", longName.substr(0, 255)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QvxSim sim(c.scenario.dump());
        Connected qvx(sim);
        // Four stale items, one with a limit set, are more than any case serves; the read must
        // replace them all and start each with default limits.
        qvx.record.monitorConfigurations.resize(4);
        qvx.record.monitorConfigurations[0].limits.levelMax = 1;
        ASSERT_EQ(QVX_GetMonitorConfigurations(&qvx.record), OK);
        std::vector<std::string> names;
        for (const MonitorConfiguration& item : qvx.record.monitorConfigurations) {
            names.push_back(item.name);
            EXPECT_EQ(item.limits, RfLimits{});
        }
        EXPECT_EQ(names, c.names);
        // One GETNEXT per configuration and one past the last.
        const std::vector<QvxSimRequest> log = sim.RequestLog();
        EXPECT_EQ(log.size(), c.names.size() + 1);
        // The walk starts at the column itself, without an index, so that the first row is not
        // missed.
        EXPECT_EQ(log.at(0).oids.at(0), NAMES);
    }
}

// The edition's limit ids in the order they are read, with the field each
// fills.
struct Limit {
    int id;
    // A pointer to member, so that one loop can fill or check whichever field belongs to an id.
    double RfLimits::*field;
};

// The order counts, because the request's OIDs are compared as a list. It is not purely ascending:
// the first edition reads 8041 before 8032, and the second reads 8122 and 8124 before 8121.
std::vector<Limit> EditionLimits() {
    switch (EDITION) {
        case EDITION_DVB_TH:
            return {{8011, &RfLimits::levelMin}, {8012, &RfLimits::levelMax},
                    {8021, &RfLimits::merMin},   {8031, &RfLimits::dvbtBerAfterViterbiMax},
                    {8041, &RfLimits::perMax},   {8032, &RfLimits::dvbtBerBeforeViterbiMax}};
        case EDITION_DVB_S:
            return {{8111, &RfLimits::levelMin},         {8112, &RfLimits::levelMax},
                    {8122, &RfLimits::dvbsCnMin},        {8124, &RfLimits::dvbsEbn0Min},
                    {8121, &RfLimits::merMin},           {8132, &RfLimits::dvbsBerFirstMax},
                    {8133, &RfLimits::dvbsBerSecondMax}, {8141, &RfLimits::perMax}};
        case EDITION_J83:
            return {{8211, &RfLimits::levelMin},
                    {8212, &RfLimits::levelMax},
                    {8221, &RfLimits::merMin},
                    {8231, &RfLimits::cableBerBeforeRsMax},
                    {8241, &RfLimits::perMax}};
        case EDITION_IP:
            return {
                {8310, &RfLimits::ipLimit8310},           {8320, &RfLimits::ipLimit8320},
                {8334, &RfLimits::ipDataLengthMin},       {8335, &RfLimits::ipDataLengthMax},
                {8336, &RfLimits::ipBitRateMin},          {8337, &RfLimits::ipBitRateMax},
                {8338, &RfLimits::ipTsBitRateMin},        {8339, &RfLimits::ipTsBitRateMax},
                {8340, &RfLimits::ipNominalTsBitRateMin}, {8341, &RfLimits::ipNominalTsBitRateMax}};
        case EDITION_DVB_T2:
            return {{8411, &RfLimits::levelMin},
                    {8412, &RfLimits::levelMax},
                    {8421, &RfLimits::merMin},
                    {8431, &RfLimits::dvbt2BerBeforeLdpcMax},
                    {8432, &RfLimits::dvbt2BerBeforeBchMax},
                    {8472, &RfLimits::dvbt2FrequencyOffsetMax},
                    {8474, &RfLimits::dvbt2BitrateOffsetMax}};
        default:
            // The remaining editions read no limits; the tests take the empty list as their sign
            // for that.
            return {};
    }
}

// Every limit id any edition reads, each with a value of its own: 1000
// times the id plus the configuration's number, as a number text.
json ConfigurationsWithLimits(const std::vector<std::string>& names) {
    // Each configuration carries the ids of all editions, so an id read by mistake gets an answer
    // with a telling value instead of an error.
    const int ids[] = {8011, 8012, 8021, 8031, 8032, 8041, 8111, 8112, 8121, 8122, 8124, 8132,
                       8133, 8141, 8211, 8212, 8221, 8231, 8241, 8310, 8320, 8334, 8335, 8336,
                       8337, 8338, 8339, 8340, 8341, 8411, 8412, 8421, 8431, 8432, 8472, 8474};
    json configurations = json::array();
    for (std::size_t n = 0; n < names.size(); ++n) {
        json limits = json::object();
        for (const int id : ids) {
            // Id 8011 gives 8011001 in the first configuration and 8011002 in the second, so a
            // value put in the wrong field or the wrong configuration is recognised.
            limits[std::to_string(id)] = std::to_string(id * 1000 + static_cast<int>(n) + 1);
        }
        configurations.push_back({{"name", names[n]}, {"limits", limits}});
    }
    return configurations;
}

TEST(MonitorConfigurations, LimitsAreTheEditionsIdsOneRequestPerConfiguration) {
    QvxSim sim(
        json{{"monitoringConfigurations", ConfigurationsWithLimits({"AB", "Strict"})}}.dump());
    Connected qvx(sim);
    ASSERT_EQ(QVX_GetMonitorConfigurations(&qvx.record), OK);
    // Removes the requests that read the names, leaving those for the limits to be counted.
    sim.ClearLog();
    ASSERT_EQ(QVX_GetLimits(&qvx.record), OK);

    const std::vector<Limit> limits = EditionLimits();
    const std::vector<QvxSimRequest> log = sim.RequestLog();
    // The TS Router and Basic editions read none and send nothing.
    ASSERT_EQ(log.size(), limits.empty() ? 0u : 2u);
    // The index is the name octet by octet: "AB" becomes 65 and 66, "Strict" the six numbers after
    // it.
    const std::vector<std::string> indexes = {".65.66", ".83.116.114.105.99.116"};
    for (std::size_t k = 0; k < log.size(); ++k) {
        EXPECT_EQ(log[k].pdu, "get");
        std::vector<std::string> expected;
        for (const Limit& limit : limits) {
            expected.push_back(LIMITS + indexes[k] + "." + std::to_string(limit.id));
        }
        EXPECT_EQ(log[k].oids, expected) << k;
    }
    // Runs over both configurations even if no request was sent, so an edition without limits is
    // checked for untouched defaults.
    for (std::size_t k = 0; k < 2; ++k) {
        // Starts from the defaults and sets just the edition's fields; comparing the whole record
        // then also catches a field that should not have been filled.
        RfLimits wanted;
        for (const Limit& limit : limits) {
            wanted.*limit.field = limit.id * 1000.0 + static_cast<double>(k) + 1;
        }
        EXPECT_EQ(qvx.record.monitorConfigurations[k].limits, wanted) << k;
    }
}

TEST(MonitorConfigurations, AFailedReadKeepsTheLaterItemsAsTheyWere) {
    const std::vector<Limit> limits = EditionLimits();
    if (limits.empty()) {
        GTEST_SKIP() << "this edition reads no limits";
    }
    QvxSim sim(
        json{{"monitoringConfigurations", ConfigurationsWithLimits({"A", "B", "C"})}}.dump());
    // 66 is the octet of "B", so the fault hits the second of three configurations, at the first
    // limit id the edition asks for.
    sim.SetFault({{"oid", LIMITS + ".66." + std::to_string(limits[0].id)},
                  {"fault", "error-status"},
                  {"status", "genErr"}});
    Connected qvx(sim);
    ASSERT_EQ(QVX_GetMonitorConfigurations(&qvx.record), OK);
    // A mark that neither the defaults nor the served values are expected to hold; if it is still
    // there at the end, the third item was neither read nor reset.
    qvx.record.monitorConfigurations[2].limits.levelMax = -1;
    EXPECT_EQ(QVX_GetLimits(&qvx.record).code, STATUS_SNMP_GET_ERROR);
    // What was read before the failure is kept.
    EXPECT_EQ(qvx.record.monitorConfigurations[0].limits.*limits[0].field,
              limits[0].id * 1000.0 + 1);
    // The failed request leaves none of its limits behind in this item.
    EXPECT_EQ(qvx.record.monitorConfigurations[1].limits, RfLimits{});
    EXPECT_EQ(qvx.record.monitorConfigurations[2].limits.levelMax, -1);
}

// 111 octets and more take an OID past 128 sub-identifiers.
TEST(MonitorConfigurations, ANameTooLongForAnOidIsRefusedWithoutARequest) {
    const std::vector<Limit> limits = EditionLimits();
    // 110 is the last length still sent and 111 the first refused; 255 is the longest name an item
    // keeps.
    for (const std::size_t length : {110, 111, 255}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'L');
        QvxSim sim(
            json{{"monitoringConfigurations", {{{"name", "First"}}}},
                 {"objects", {{{"oid", NAMES + ".2"}, {"type", "OCTET STRING"}, {"value", name}}}}}
                .dump());
        Connected qvx(sim);
        ASSERT_EQ(QVX_GetMonitorConfigurations(&qvx.record), OK);
        // Both names must be in the record, since the limits of "First" are what shows that the
        // loop got as far as the long name.
        ASSERT_EQ(qvx.record.monitorConfigurations.size(), 2u);
        sim.ClearLog();
        const FunctionStatus status = QVX_GetLimits(&qvx.record);
        const bool fits = length <= 110;
        if (limits.empty()) {
            EXPECT_EQ(status, OK);
            EXPECT_TRUE(sim.RequestLog().empty());
        } else if (fits) {
            // The instrument has no limits under this name.
            EXPECT_EQ(status.code, STATUS_SNMP_GET_NO_SUCH_NAME);
            // One request for "First" and one for the long name, which the instrument answered
            // with an error.
            EXPECT_EQ(sim.RequestLog().size(), 2u);
        } else {
            // The detail is 0 as well; the refusal comes while the request is being put together.
            EXPECT_EQ(status, (FunctionStatus{STATUS_SNMP_ATTACH_GET_UNKNOWN_OID, 0}));
            // The first configuration was read; nothing was sent for this one.
            EXPECT_EQ(sim.RequestLog().size(), 1u);
        }
    }
}

}  // namespace
