// The whole MIB catalogue against the whole simulated instrument. The two
// were written apart from the instrument's documentation, so that one checks
// the other: every object the demo instrument serves must be a catalogued
// object with the catalogue's index form, every catalogued object must be
// served, every GET object must read through its accessor with its value
// kind, and every writable object must take a write in the catalogue's
// syntax and read back what was written. A wrong suffix, kind or index form
// on either side makes this fail.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MibTestSupport.h"
#include "QvxSim.h"
#include "qvxMib.h"

using nlohmann::json;

namespace {

constexpr FunctionStatus OK{STATUS_SUCCESS, 0};
const char* const SYSTEM_GROUP = ".1.3.6.1.2.1.1";

json DemoScenario(const char* family) {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json");
    json scenario = json::parse(file);
    scenario["family"] = family;
    return scenario;
}

std::vector<std::uint32_t> SubIdentifiers(const std::string& text) {
    std::vector<std::uint32_t> numbers;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, '.')) {
        if (!part.empty()) {
            numbers.push_back(static_cast<std::uint32_t>(std::stoul(part)));
        }
    }
    return numbers;
}

// The index values behind a served OID, or false when they do not have the
// catalogue object's form.
bool IndexFromSubIdentifiers(MibIndexForm form, const std::vector<std::uint32_t>& ids,
                             MibIndex& index) {
    const auto mac = [&](std::size_t from) {
        for (std::size_t i = 0; i < 6; ++i) {
            if (ids[from + i] > 255) {
                return false;
            }
            index.mac[i] = static_cast<int>(ids[from + i]);
        }
        return true;
    };
    switch (form) {
        case MIB_INDEX_NONE:
            return ids.empty();
        case MIB_INDEX_ZERO:
            return ids.size() == 1 && ids[0] == 0;
        case MIB_INDEX_N:
            index.analyzer = static_cast<int>(ids.size() == 1 ? ids[0] : 0);
            return ids.size() == 1;
        case MIB_INDEX_MAC:
            return ids.size() == 6 && mac(0);
        case MIB_INDEX_MAC_PORT:
            index.port = static_cast<int>(ids.size() == 7 ? ids[6] : 0);
            return ids.size() == 7 && mac(0) && index.port >= 1 && index.port <= 4;
        case MIB_INDEX_MAC_PORT_SEQ:
            if (ids.size() != 8) {
                return false;
            }
            index.port = static_cast<int>(ids[6]);
            index.sequenceNumber = ids[7];
            return mac(0) && index.port >= 1 && index.port <= 4;
        case MIB_INDEX_MAC_ROW:
            index.row = static_cast<int>(ids.size() == 7 ? ids[6] : 0);
            return ids.size() == 7 && mac(0);
        case MIB_INDEX_NAME_ID:
            if (ids.size() < 2) {
                return false;
            }
            index.name.clear();
            for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
                if (ids[i] > 255) {
                    return false;
                }
                index.name += static_cast<char>(ids[i]);
            }
            index.limitId = ids.back();
            return true;
        case MIB_INDEX_ROWS:
            return !ids.empty();
    }
    return false;
}

// The octets of a served OCTET STRING, shown as text or, when not printable,
// as hex digits.
std::string ServedOctets(const json& entry) {
    if (entry.contains("value") && entry["value"].is_string()) {
        return entry["value"].get<std::string>();
    }
    std::string octets;
    std::istringstream hex(entry.value("hex", std::string()));
    std::string pair;
    while (hex >> pair) {
        octets += static_cast<char>(std::stoi(pair, nullptr, 16));
    }
    return octets;
}

struct ServedObject {
    std::string oid;
    json entry;
    const MibObject* catalogued = nullptr;
    MibIndex index;
};

// The catalogue object a served OID belongs to: the one whose suffix is the
// longest prefix of the OID behind its base, on whole sub-identifiers.
const MibObject* CatalogueObjectOf(const std::string& oid, const std::string& base) {
    const MibObject* best = nullptr;
    std::size_t bestLength = 0;
    for (const MibObject& object : qvx_MibCatalogue()) {
        const std::string prefix = (object.standardOid ? std::string() : base) + object.suffix;
        const bool under = oid.compare(0, prefix.size(), prefix) == 0 &&
                           (oid.size() == prefix.size() || oid[prefix.size()] == '.');
        if (under && prefix.size() > bestLength) {
            best = &object;
            bestLength = prefix.size();
        }
    }
    return best;
}

// A value the instrument accepts for the object, chosen from its write rule
// as the simulator states it, and the text the object then shows.
bool ValueToWrite(const MibObject& object, const json& served, json& value) {
    if (!served.contains("set") || served["set"].value("refuseAll", false)) {
        return false;
    }
    const json& rule = served["set"];
    switch (object.set) {
        case MIB_SET_INTEGER:
        case MIB_SET_GAUGE32:
            if (rule.contains("values")) {
                value = rule["values"].back();
            } else if (rule.contains("range")) {
                const double low = rule["range"][0].get<double>();
                const double high = rule["range"][1].get<double>();
                value = static_cast<std::int64_t>(low + (high - low) / 2);
            } else {
                value = 1;
            }
            return true;
        case MIB_SET_FREQUENCY: {
            const double low = rule.contains("range") ? rule["range"][0].get<double>() : 0.0;
            const double high = rule.contains("range") ? rule["range"][1].get<double>() : 1000.0;
            value = low + (high - low) / 3;
            return true;
        }
        case MIB_SET_OCTET_STRING:
            if (rule.contains("namesIn")) {
                value = ServedOctets(served);  // an existing name
            } else if (rule.value("numberText", false)) {
                value = "12.5";
            } else {
                value = "Orvane wrote this";
            }
            return true;
        case MIB_SET_IPV4_OCTETS:
            value = json::array({10, 20, 30, 40});
            return true;
        case MIB_SET_NONE:
            break;
    }
    return false;
}

FunctionStatus Write(SnmpSession session, const std::string& base, const MibObject& object,
                     const MibIndex& index, const json& value) {
    const std::string suffix = qvx_MibObjectSuffix(object, index);
    BindingList list;
    FunctionStatus attached = OK;
    switch (object.set) {
        case MIB_SET_INTEGER:
            attached = qvx_AttachInt32SetBinding(list, base, suffix, value.get<std::int32_t>());
            break;
        case MIB_SET_GAUGE32:
            attached = qvx_AttachGauge32SetBinding(list, base, suffix, value.get<std::uint32_t>());
            break;
        case MIB_SET_OCTET_STRING:
            attached = qvx_AttachOctstringSetBinding(list, base, suffix, value.get<std::string>());
            break;
        case MIB_SET_FREQUENCY:
            attached = qvx_AttachOctstringSetBinding(list, base, suffix,
                                                     qvx_CenterFrequencyText(value.get<double>()));
            break;
        case MIB_SET_IPV4_OCTETS: {
            std::string octets;
            for (const json& octet : value) {
                octets += static_cast<char>(octet.get<int>());
            }
            attached = qvx_AttachOctstringSetBinding(list, base, suffix, octets);
            break;
        }
        case MIB_SET_NONE:
            break;
    }
    if (attached.code < 0) {
        return attached;
    }
    return qvx_SetAllBindings(session, std::move(list));
}

class WholeInstrument : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(WholeInstrument, CatalogueAndInstrumentAgreeOnEveryObject) {
    const std::string family = GetParam();
    const std::string base = family == "QVX" ? QVX_BASE_OID : QVXS_BASE_OID;
    QvxSim sim(DemoScenario(family.c_str()).dump());
    SnmpSession session = 0;
    ASSERT_EQ(QVX_NewSession(sim.Address(), "private", 5000, 0, session), OK);

    std::vector<ServedObject> served;
    for (const std::string& under : {base, std::string(SYSTEM_GROUP)}) {
        const json reply = sim.Command({{"command", "list-objects"}, {"oid", under}});
        for (const json& entry : reply["objects"]) {
            ServedObject object;
            object.oid = entry["oid"].get<std::string>();
            object.entry = entry;
            served.push_back(object);
        }
    }
    ASSERT_GT(served.size(), 1000u) << "the demo is a whole instrument";

    // Every served object is catalogued, with the catalogue's index form.
    std::set<std::string> servedNames;
    for (ServedObject& object : served) {
        object.catalogued = CatalogueObjectOf(object.oid, base);
        if (object.catalogued == nullptr) {
            if (object.oid.rfind(SYSTEM_GROUP, 0) != 0) {
                ADD_FAILURE() << "served but not catalogued: " << object.oid;
            }
            continue;
        }
        const std::string prefix =
            (object.catalogued->standardOid ? std::string() : base) + object.catalogued->suffix;
        const bool fits =
            IndexFromSubIdentifiers(object.catalogued->index,
                                    SubIdentifiers(object.oid.substr(prefix.size())), object.index);
        EXPECT_TRUE(fits) << object.oid << " does not have the index form of "
                          << object.catalogued->name;
        if (fits) {
            servedNames.insert(object.catalogued->name);
        }
    }

    // Every catalogued object is served somewhere; a walk's start position
    // need not be an object of its own.
    for (const MibObject& object : qvx_MibCatalogue()) {
        if (object.read == MIB_READ_GETNEXT_START) {
            continue;
        }
        EXPECT_EQ(servedNames.count(object.name), 1u)
            << "catalogued but not served: " << object.name;
    }

    // Every GET object reads through its accessor with its value kind, and
    // the integers and texts read as served.
    int reads = 0;
    for (const ServedObject& object : served) {
        const MibObject* catalogued = object.catalogued;
        if (catalogued == nullptr || catalogued->read != MIB_READ_GET) {
            continue;
        }
        MibTestSlots slots;
        BindingList list;
        ASSERT_EQ(catalogued->attach(list, catalogued->standardOid ? std::string() : base,
                                     object.index, slots.For(*catalogued->kind)),
                  OK);
        ASSERT_EQ(qvx_GetAllBindings(session, std::move(list)), OK)
            << catalogued->name << " at " << object.oid;
        ++reads;
        const json& value = object.entry["value"];
        switch (*catalogued->kind) {
            case KIND_INT32:
                ASSERT_TRUE(value.is_number()) << object.oid << " serves " << object.entry.dump();
                EXPECT_EQ(slots.i32, value.get<std::int64_t>()) << object.oid;
                break;
            case KIND_UINT32:
                ASSERT_TRUE(value.is_number()) << object.oid << " serves " << object.entry.dump();
                if (object.entry.value("type", "") == "TimeTicks") {
                    EXPECT_GE(slots.u32, value.get<std::uint64_t>()) << "the up-time counts on";
                } else {
                    EXPECT_EQ(slots.u32, value.get<std::uint64_t>()) << object.oid;
                }
                break;
            case KIND_TEXT:
                EXPECT_EQ(slots.text, ServedOctets(object.entry).substr(0, 255)) << object.oid;
                break;
            default:
                break;  // decoded by kind; the decoders' own tests check the values
        }
    }
    EXPECT_GT(reads, 1000);

    // Every writable object takes a write in the catalogue's syntax; the
    // instrument then holds what was written.
    int writes = 0;
    for (const ServedObject& object : served) {
        const MibObject* catalogued = object.catalogued;
        if (catalogued == nullptr || catalogued->set == MIB_SET_NONE) {
            continue;
        }
        EXPECT_EQ(object.entry.value("access", ""), "read-write")
            << catalogued->name << " is written by the program but read-only at " << object.oid;
        json value;
        if (!ValueToWrite(*catalogued, object.entry, value)) {
            continue;
        }
        ASSERT_EQ(Write(session, base, *catalogued, object.index, value), OK)
            << catalogued->name << " := " << value.dump() << " at " << object.oid;
        ++writes;
        const json now = sim.Command({{"command", "get-object"}, {"oid", object.oid}})["object"];
        switch (catalogued->set) {
            case MIB_SET_OCTET_STRING:
                EXPECT_EQ(ServedOctets(now), value.get<std::string>()) << object.oid;
                break;
            case MIB_SET_FREQUENCY:
                EXPECT_EQ(now.value("value", json()), qvx_CenterFrequencyText(value.get<double>()))
                    << object.oid;
                break;
            case MIB_SET_INTEGER:
            case MIB_SET_GAUGE32:
                // The cable bandwidth and symbol rate are held in the type the
                // instrument reports them in; their number is what matters.
                if (now["value"].is_number()) {
                    EXPECT_EQ(now["value"].get<std::int64_t>(), value.get<std::int64_t>())
                        << object.oid;
                } else {
                    EXPECT_EQ(std::stod(now["value"].get<std::string>()), value.get<double>())
                        << object.oid;
                }
                break;
            case MIB_SET_IPV4_OCTETS:
                EXPECT_EQ(ServedOctets(now), "\x0A\x14\x1E\x28") << object.oid;
                break;
            case MIB_SET_NONE:
                break;
        }
    }
    EXPECT_GT(writes, 100);
    EXPECT_EQ(QVX_CloseSession(session), OK);
}

INSTANTIATE_TEST_SUITE_P(BothBases, WholeInstrument, ::testing::Values("QVX", "QVXS"));
