/*
 * Turns a JSON scenario into a ready SimMib with its communities, and turns values, objects and
 * the request log back into JSON. LoadScenarioFile reads the file and hands it to ParseScenario,
 * which builds the described instrument first, then lays the listed objects over it and finally
 * sets the faults. The entry parsers share small field readers that stop at the first mistake by
 * throwing std::runtime_error with the place in its text, so a scenario is returned whole or not
 * at all. Types go through one name table in both directions.
 */
#include "QvxsimScenario.h"

#include <arpa/inet.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>

#include "QvxsimInstrument.h"

using nlohmann::json;

namespace {

// Being noreturn, it lets ParseType and ParseStatus end in a call to it without returning a value,
// and lets callers use an iterator or optional after the test that refuses a bad one.
[[noreturn]] void Refuse(const std::string& what) {
    throw std::runtime_error(what);
}

// Refuses unknown keys so that a misspelt optional key, such as "acess", is reported and not
// silently passed over. The second list lets ParseScenario add the instrument's keys, which are
// kept in a shared constant, to its own.
void CheckKeys(const json& entry, std::initializer_list<const char*> allowed,
               const std::string& where, std::initializer_list<const char*> alsoAllowed = {}) {
    if (!entry.is_object()) {
        Refuse(where + ": expected a JSON object");
    }
    for (const auto& item : entry.items()) {
        bool known = false;
        for (const auto& keys : {allowed, alsoAllowed}) {
            for (const char* key : keys) {
                known = known || item.key() == key;
            }
        }
        if (!known) {
            Refuse(where + ": unknown key \"" + item.key() + "\"");
        }
    }
}

std::string TextField(const json& entry, const char* key, const std::string& where) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_string()) {
        Refuse(where + ": \"" + key + "\" must be a text");
    }
    return found->get<std::string>();
}

struct TypeName {
    const char* name;
    std::uint8_t type;
};

// Where two names share a type byte, the order matters: TypeText answers with the first, so an
// object given as "Unsigned32" is reported as "Gauge32" and "Integer32" as "INTEGER".
constexpr TypeName TYPE_NAMES[] = {
    {"INTEGER", SIM_INTEGER},           {"Integer32", SIM_INTEGER},
    {"OCTET STRING", SIM_OCTET_STRING}, {"OBJECT IDENTIFIER", SIM_OBJECT_IDENTIFIER},
    {"IpAddress", SIM_IP_ADDRESS},      {"Counter32", SIM_COUNTER32},
    {"Gauge32", SIM_GAUGE32},           {"Unsigned32", SIM_GAUGE32},
    {"TimeTicks", SIM_TIMETICKS},       {"Opaque", SIM_OPAQUE},
    {"Counter64", SIM_COUNTER64},       {"UInteger32", SIM_UINTEGER32},
};

std::uint8_t ParseType(const std::string& name, const std::string& where) {
    for (const TypeName& entry : TYPE_NAMES) {
        if (name == entry.name) {
            return entry.type;
        }
    }
    Refuse(where + ": unknown type \"" + name + "\"");
}

// Narrower than the function of the same name in QvxsimMib.cpp: Counter64 is left out, so
// ParseObject refuses a "range" on a Counter64 object.
bool IsNumberType(std::uint8_t type) {
    return type == SIM_INTEGER || type == SIM_COUNTER32 || type == SIM_GAUGE32 ||
           type == SIM_TIMETICKS || type == SIM_UINTEGER32;
}

std::string TypeText(std::uint8_t type) {
    for (const TypeName& entry : TYPE_NAMES) {
        if (entry.type == type) {
            return entry.name;
        }
    }
    // A type byte without a name is shown as its decimal number, so writing JSON does not fail on
    // it.
    return std::to_string(type);
}

std::string HexText(const std::string& octets) {
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : octets) {
        // Where char is signed, an octet above 127 would be negative and give a negative index
        // after the shift. As unsigned, 0xFF splits into 15 and 15 and gives "FF".
        const auto octet = static_cast<unsigned char>(c);
        if (!text.empty()) {
            text += ' ';
        }
        text += DIGITS[octet >> 4];
        text += DIGITS[octet & 15];
    }
    return text;
}

bool IsPrintable(const std::string& octets) {
    for (const char c : octets) {
        // Octets above 0x7e fail whether char is signed or not: they are either negative, so below
        // 0x20, or above the upper bound. An empty string counts as printable.
        if (c < 0x20 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

// Reads "value" or "hex" of entry as a value of the given type; with neither
// present and mayBeEmpty, the type's empty or zero value.
SimValue ParseValue(const json& entry, std::uint8_t type, bool mayBeEmpty,
                    const std::string& where) {
    SimValue value;
    value.type = type;
    const auto text = entry.find("value");
    const auto hex = entry.find("hex");
    const bool isOctets = type == SIM_OCTET_STRING || type == SIM_OPAQUE;
    if (hex != entry.end()) {
        // "hex" and "value" exclude each other, since otherwise one of them would be dropped
        // without notice.
        if (!isOctets || text != entry.end() || !hex->is_string()) {
            Refuse(where + ": \"hex\" is for one octet-string value, given as a text");
        }
        value.octets = ParseHexOctets(hex->get<std::string>(), where);
        return value;
    }
    if (text == entry.end()) {
        if (!mayBeEmpty) {
            Refuse(where + ": \"value\" is missing");
        }
        // The default SimValue already serves as zero or empty text for the other types. An
        // IpAddress needs its four octets and an OBJECT IDENTIFIER at least two sub-identifiers,
        // so these two are filled in.
        if (type == SIM_IP_ADDRESS) {
            value.octets = std::string(4, '\0');
        } else if (type == SIM_OBJECT_IDENTIFIER) {
            value.oid = {0, 0};
        }
        return value;
    }
    switch (type) {
        case SIM_OCTET_STRING:
        case SIM_OPAQUE:
            if (!text->is_string()) {
                Refuse(where + ": \"value\" must be a text");
            }
            value.octets = text->get<std::string>();
            break;
        case SIM_IP_ADDRESS: {
            in_addr address{};
            if (!text->is_string() ||
                inet_pton(AF_INET, text->get<std::string>().c_str(), &address) != 1) {
                Refuse(where + ": \"value\" must be an IPv4 address text");
            }
            value.octets.assign(reinterpret_cast<const char*>(&address), 4);
            break;
        }
        case SIM_OBJECT_IDENTIFIER: {
            const auto oid =
                text->is_string() ? ParseSimOid(text->get<std::string>()) : std::nullopt;
            // An OBJECT IDENTIFIER is encoded with its first two sub-identifiers joined in one, so
            // a single number such as "1" cannot be sent.
            if (!oid || oid->size() < 2) {
                Refuse(where + ": \"value\" must be an OID text");
            }
            value.oid = *oid;
            break;
        }
        case SIM_COUNTER64:
            if (!text->is_number_unsigned()) {
                Refuse(where + ": \"value\" must be a number from 0 to 18446744073709551615");
            }
            // The upper half of the range wraps to negative numbers here: 18446744073709551615 is
            // kept as -1. ValueToJson casts it back, so the value survives the round trip.
            value.number = static_cast<std::int64_t>(text->get<std::uint64_t>());
            break;
        case SIM_INTEGER:
            if (!text->is_number_integer() || text->get<std::int64_t>() < INT32_MIN ||
                text->get<std::int64_t>() > INT32_MAX) {
                Refuse(where + ": \"value\" must be a number from -2147483648 to 2147483647");
            }
            value.number = text->get<std::int64_t>();
            break;
        default:
            // The JSON parser holds a whole number without a minus sign as unsigned, so the first
            // test turns away -1, 1.5 and texts before the number is read.
            if (!text->is_number_unsigned() || text->get<std::uint64_t>() > UINT32_MAX) {
                Refuse(where + ": \"value\" must be a number from 0 to 4294967295");
            }
            value.number = static_cast<std::int64_t>(text->get<std::uint64_t>());
            break;
    }
    return value;
}

struct StatusName {
    const char* name;
    int status;
};

constexpr StatusName STATUS_NAMES[] = {
    {"tooBig", SIM_TOO_BIG},     {"noSuchName", SIM_NO_SUCH_NAME}, {"badValue", SIM_BAD_VALUE},
    {"readOnly", SIM_READ_ONLY}, {"genErr", SIM_GEN_ERR},
};

int ParseStatus(const json& status, const std::string& where) {
    // 0 is left out because it means no error. Any other number up to 255 is taken, even without a
    // name in SNMPv1, so that a fault can send a status the protocol does not define.
    if (status.is_number_unsigned() && status.get<std::uint64_t>() >= 1 &&
        status.get<std::uint64_t>() <= 255) {
        return static_cast<int>(status.get<std::uint64_t>());
    }
    if (status.is_string()) {
        for (const StatusName& entry : STATUS_NAMES) {
            if (status.get<std::string>() == entry.name) {
                return entry.status;
            }
        }
    }
    Refuse(where +
           ": \"status\" must be tooBig, noSuchName, badValue, readOnly, genErr or a "
           "number from 1 to 255");
}

struct FaultName {
    const char* name;
    SimFaultKind kind;
};

constexpr FaultName FAULT_NAMES[] = {
    {"no-answer", SimFaultKind::NoAnswer},
    {"no-advance", SimFaultKind::NoAdvance},
    {"error-status", SimFaultKind::ErrorStatus},
    {"wrong-type", SimFaultKind::WrongType},
    {"wrong-length", SimFaultKind::WrongLength},
    {"wrong-oid", SimFaultKind::WrongOid},
    {"extra-binding", SimFaultKind::ExtraBinding},
    {"missing-binding", SimFaultKind::MissingBinding},
};

// Called before the entry has been checked, so it must cope with anything: an entry that is no
// object, or has no text under "oid", yields just the word given. Otherwise the result reads like
// "fault .1.3.6.1".
std::string Where(const json& entry, const char* what) {
    const auto oid = entry.is_object() ? entry.find("oid") : entry.end();
    if (entry.is_object() && oid != entry.end() && oid->is_string()) {
        return std::string(what) + " " + oid->get<std::string>();
    }
    return what;
}

const char* RequestTypeText(SimRequestType type) {
    switch (type) {
        case SimRequestType::Get:
            return "get";
        case SimRequestType::GetNext:
            return "getnext";
        case SimRequestType::Set:
            return "set";
    }
    return "?";
}

// Writes the parts of the rule that restrict something and leaves out those at rest, so a missing
// key means no such limit. An empty "types" list stands for the object's own type, as in
// CheckRule.
json RuleToJson(const SimSetRule& rule) {
    json result;
    json types = json::array();
    for (const std::uint8_t type : rule.types) {
        types.push_back(TypeText(type));
    }
    result["types"] = types;
    if (rule.refuseAll) {
        result["refuseAll"] = true;
    }
    if (rule.hasRange) {
        result["range"] = json::array({rule.low, rule.high});
        if (rule.lowOpen) {
            result["lowOpen"] = true;
        }
    }
    if (rule.allowed != 0) {
        json values = json::array();
        // Turns the bit mask back into the numbers it admits: 6 has bits 1 and 2 set and gives [1,
        // 2].
        for (int v = 0; v < 32; ++v) {
            if ((rule.allowed & (1U << v)) != 0) {
                values.push_back(v);
            }
        }
        result["values"] = values;
    }
    if (rule.numberText) {
        result["numberText"] = true;
    }
    // The length limits are shown when the rule names OCTET STRING among its types, since they
    // have no bearing on numbers.
    if (std::find(rule.types.begin(), rule.types.end(), SIM_OCTET_STRING) != rule.types.end()) {
        result["length"] = json::array({rule.minLength, rule.maxLength});
    }
    if (!rule.nameColumn.empty()) {
        result["namesIn"] = SimOidText(rule.nameColumn);
    }
    return result;
}

}  // namespace

std::string ParseHexOctets(const std::string& text, const std::string& where) {
    std::string octets;
    // Holds the first digit of a pair until the second arrives; -1 means that no pair is open. For
    // "0a:FF", 0 waits, a completes 0 * 16 + 10 = 10, the colon is skipped, and FF gives 255.
    int high = -1;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if ((c == ' ' || c == ':') && high < 0) {
            // Separators are skipped between pairs but not inside one: "0A FF" is read, "0 A" is
            // refused. An empty text gives no octets and is not an error.
            continue;
        } else {
            Refuse(where + ": \"hex\" holds something other than pairs of hex digits");
        }
        if (high < 0) {
            high = digit;
        } else {
            octets += static_cast<char>(high * 16 + digit);
            high = -1;
        }
    }
    if (high >= 0) {
        Refuse(where + ": \"hex\" ends in half an octet");
    }
    return octets;
}

// The OID must reach below .1.3 itself, hence at least three sub-identifiers. The leading point is
// optional, as ParseSimOid allows.
SimOid ParseOidField(const json& entry) {
    const std::string where = Where(entry, "entry");
    const std::string text = TextField(entry, "oid", where);
    const auto oid = ParseSimOid(text);
    // One handler serves the subtree .1.3, where every real object lies (the
    // library keeps .1 itself for a placeholder).
    if (!oid || oid->size() < 3 || (*oid)[0] != 1 || (*oid)[1] != 3) {
        Refuse(where + ": \"oid\" must be an OID text under .1.3");
    }
    return *oid;
}

// Fills object and returns the OID it belongs at; adding it to the mib is left to the caller. When
// it throws, object may be half filled and must be discarded.
SimOid ParseObject(const json& entry, SimObject& object) {
    const std::string where = Where(entry, "object");
    CheckKeys(entry, {"oid", "type", "value", "hex", "access", "range"}, where);
    const SimOid oid = ParseOidField(entry);
    const std::uint8_t type = ParseType(TextField(entry, "type", where), where);
    // An object must state its value, unlike the replacement of a wrong-type fault, where a
    // missing value means empty or zero.
    object.value = ParseValue(entry, type, false, where);
    object.access = SimAccess::ReadOnly;
    if (entry.contains("access")) {
        const std::string access = TextField(entry, "access", where);
        if (access == "read-write") {
            object.access = SimAccess::ReadWrite;
        } else if (access != "read-only") {
            Refuse(where + ": \"access\" must be read-only or read-write");
        }
    }
    if (entry.contains("range")) {
        // The numbers a SET may write, both ends included; badValue beyond.
        const json& range = entry["range"];
        // The order of the tests matters: range is known to be an array of two before its elements
        // are looked at, and both are known to be numbers before they are compared. Equal ends are
        // allowed and leave one writable value.
        if (object.access != SimAccess::ReadWrite || !IsNumberType(type) || !range.is_array() ||
            range.size() != 2 || !range[0].is_number() || !range[1].is_number() ||
            range[0].get<double>() > range[1].get<double>()) {
            Refuse(where + ": \"range\" is [low, high] of a number object with access read-write");
        }
        auto rule = std::make_shared<SimSetRule>();
        // An empty list would accept the same type, but naming it lets RuleToJson report it.
        rule->types = {type};
        rule->hasRange = true;
        rule->low = range[0].get<double>();
        rule->high = range[1].get<double>();
        object.rule = rule;
    }
    return oid;
}

// Fills fault and returns the OID it sits on. No object has to exist there, and a key that the
// chosen kind does not read, such as "length" with no-answer, is accepted without effect.
SimOid ParseFault(const json& entry, SimFault& fault) {
    const std::string where = Where(entry, "fault");
    CheckKeys(
        entry,
        {"oid", "fault", "status", "type", "value", "hex", "length", "requests", "for", "writes"},
        where);
    const SimOid oid = ParseOidField(entry);
    const std::string name = TextField(entry, "fault", where);
    // Starts from the defaults whatever the caller passed in: the fault applies to the three
    // request types and does not end by itself. The optional keys below narrow this.
    fault = SimFault{};
    bool known = false;
    for (const FaultName& candidate : FAULT_NAMES) {
        if (name == candidate.name) {
            fault.kind = candidate.kind;
            known = true;
        }
    }
    if (!known) {
        Refuse(where + ": unknown fault \"" + name + "\"");
    }
    // Only these three kinds need details; the others are complete with their name.
    switch (fault.kind) {
        case SimFaultKind::ErrorStatus:
            if (!entry.contains("status")) {
                Refuse(where + ": \"status\" is missing");
            }
            fault.errorStatus = ParseStatus(entry["status"], where);
            break;
        case SimFaultKind::WrongType: {
            const std::uint8_t type = ParseType(TextField(entry, "type", where), where);
            // With a type alone, the replacement is that type's empty or zero value: "INTEGER"
            // without "value" sends 0.
            fault.replacement = ParseValue(entry, type, true, where);
            break;
        }
        case SimFaultKind::WrongLength:
            if (!entry.contains("length") || !entry["length"].is_number_unsigned() ||
                entry["length"].get<std::uint64_t>() > 65535) {
                Refuse(where + ": \"length\" must be a number from 0 to 65535");
            }
            fault.length = entry["length"].get<std::size_t>();
            break;
        default:
            break;
    }
    if (entry.contains("for")) {
        if (!entry["for"].is_number() || entry["for"].get<double>() < 0) {
            Refuse(where + ": \"for\" must be a number of seconds from 0");
        }
        // The duration counts from the moment of parsing, in program seconds: read at second 12
        // with "for" 5, the fault ends at 17, and at time scale 2 those five take ten seconds of
        // clock time. With "for" 0 it is over at once, since FaultFor ends it on reaching until.
        fault.until = SimProgramSeconds() + entry["for"].get<double>();
    }
    if (entry.contains("requests")) {
        const json& requests = entry["requests"];
        if (!requests.is_array() || requests.empty()) {
            Refuse(where + ": \"requests\" must be a list of get, getnext and set");
        }
        // A list replaces the default of applying to each type, so the flags are cleared first and
        // then set one by one. An empty list is refused above because the fault could never apply.
        fault.onGet = fault.onGetNext = fault.onSet = false;
        for (const json& request : requests) {
            // An element that is not a text becomes an empty one, which matches no name and so
            // meets the same refusal as a wrong word.
            const std::string type = request.is_string() ? request.get<std::string>() : "";
            if (type == "get") {
                fault.onGet = true;
            } else if (type == "getnext") {
                fault.onGetNext = true;
            } else if (type == "set") {
                fault.onSet = true;
            } else {
                Refuse(where + ": \"requests\" must be a list of get, getnext and set");
            }
        }
    }
    if (entry.contains("writes")) {
        if (!entry["writes"].is_number_integer()) {
            Refuse(where + ": \"writes\" must be a whole number");
        }
        fault.writes = entry["writes"].get<std::int64_t>();
    }
    return oid;
}

// Reads sections in a fixed order, whatever their order in the document. Communities that are not
// given keep the defaults of SimScenario.
SimScenario ParseScenario(const json& document) {
    CheckKeys(document, {"communities", "objects", "faults"}, "scenario", SIM_DESCRIPTION_KEYS);
    SimScenario scenario;
    // Must come before the listed objects, as SetObject overwrites: built later, the instrument
    // would undo the scenario's own entries.
    BuildInstrument(document, scenario.mib);
    if (document.contains("communities")) {
        const json& communities = document["communities"];
        CheckKeys(communities, {"read", "write"}, "communities");
        if (communities.contains("read")) {
            scenario.readCommunity = TextField(communities, "read", "communities");
        }
        if (communities.contains("write")) {
            scenario.writeCommunity = TextField(communities, "write", "communities");
        }
        // The agent reads communities as configuration words.
        for (const std::string* community : {&scenario.readCommunity, &scenario.writeCommunity}) {
            // Both communities are tested, including one that kept its default. A blank or quote
            // would change how the configuration splits into words, so these characters are
            // refused here, while the message can still name the cause.
            if (community->empty() || !IsPrintable(*community) ||
                community->find_first_of(" \"'#\\") != std::string::npos) {
                Refuse("communities: a community is one word of printable characters");
            }
        }
    }
    for (const char* section : {"objects", "faults"}) {
        // Checked before the loops below, because iterating over a JSON object would quietly visit
        // its values as if they were list entries.
        if (document.contains(section) && !document[section].is_array()) {
            Refuse(std::string("scenario: \"") + section + "\" must be a list");
        }
    }
    if (document.contains("objects")) {
        // An object listed replaces the instrument's own at its OID.
        std::set<SimOid> listed;
        for (const json& entry : document["objects"]) {
            SimObject object;
            const SimOid oid = ParseObject(entry, object);
            if (!listed.insert(oid).second) {
                Refuse(Where(entry, "object") + ": listed twice");
            }
            // The whole object is replaced, including any rule, computed value or after-SET
            // function the instrument gave it: a listed object answers with its plain stored
            // value.
            scenario.mib.SetObject(oid, object);
        }
    }
    if (document.contains("faults")) {
        for (const json& entry : document["faults"]) {
            SimFault fault;
            const SimOid oid = ParseFault(entry, fault);
            // There is one fault for each OID, so of two entries with the same OID the later one
            // stays.
            scenario.mib.SetFault(oid, fault);
        }
    }
    return scenario;
}

SimScenario LoadScenarioFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        Refuse("cannot read scenario " + path);
    }
    json document;
    try {
        document = json::parse(file);
    } catch (const json::exception& e) {
        // Only syntax errors gain the path here. ParseScenario runs outside the try, so its
        // refusals reach the caller with their own text.
        Refuse("scenario " + path + " is not valid JSON: " + e.what());
    }
    return ParseScenario(document);
}

// Writes the keys that ParseValue reads, so a value shown here can be copied into a scenario.
json ValueToJson(const SimValue& value) {
    json result;
    result["type"] = TypeText(value.type);
    switch (value.type) {
        case SIM_OCTET_STRING:
        case SIM_OPAQUE:
            // One unprintable octet turns the whole string to hex: "A" followed by a line feed
            // becomes "41 0A", which ParseHexOctets reads back.
            if (IsPrintable(value.octets)) {
                result["value"] = value.octets;
            } else {
                result["hex"] = HexText(value.octets);
            }
            break;
        case SIM_IP_ADDRESS: {
            std::ostringstream text;
            for (std::size_t i = 0; i < value.octets.size(); ++i) {
                text << (i == 0 ? "" : ".")
                     << static_cast<int>(static_cast<unsigned char>(value.octets[i]));
            }
            result["value"] = text.str();
            break;
        }
        case SIM_OBJECT_IDENTIFIER:
            result["value"] = SimOidText(value.oid);
            break;
        case SIM_INTEGER:
            result["value"] = value.number;
            break;
        default:
            // Undoes the wrap of large Counter64 values: a stored -1 is written as
            // 18446744073709551615.
            result["value"] = static_cast<std::uint64_t>(value.number);
            break;
    }
    return result;
}

json ObjectToJson(const SimMib& mib, const SimOid& oid, const SimObject& object) {
    // Goes through ValueOf so that a computed object shows what a read would answer at this
    // moment, not its stored value.
    json result = ValueToJson(mib.ValueOf(oid, object));
    result["oid"] = SimOidText(oid);
    result["access"] = object.access == SimAccess::ReadWrite ? "read-write" : "read-only";
    // A rule on a read-only object is not shown, because CheckSet refuses the write before it
    // looks at the rule.
    if (object.access == SimAccess::ReadWrite && object.rule != nullptr) {
        result["set"] = RuleToJson(*object.rule);
    }
    return result;
}

json ObjectsToJson(const SimMib& mib, const SimOid& under) {
    json objects = json::array();
    // An OID sorts directly before those that extend it, so a subtree is one unbroken run: for
    // .1.3.6 it starts at .1.3.6 itself, if present, and ends before .1.3.7. The size test keeps
    // std::equal from reading past a shorter OID. An empty under lists every object.
    for (auto it = mib.Objects().lower_bound(under);
         it != mib.Objects().end() && it->first.size() >= under.size() &&
         std::equal(under.begin(), under.end(), it->first.begin());
         ++it) {
        objects.push_back(ObjectToJson(mib, it->first, it->second));
    }
    return objects;
}

// Lists the requests still in the log, oldest first; those pushed out by LOG_LIMIT or removed by
// ClearLog are missing here, though RequestCount still includes them.
json RequestLogToJson(const SimMib& mib) {
    json requests = json::array();
    for (const SimRequestRecord& record : mib.RequestLog()) {
        json entry;
        entry["time"] = record.time;
        entry["pdu"] = RequestTypeText(record.type);
        entry["community"] = record.community;
        json oids = json::array();
        for (const SimOid& oid : record.oids) {
            oids.push_back(SimOidText(oid));
        }
        entry["oids"] = oids;
        // Reads have nothing to write, so "values" appears for a SET alone, even when its list is
        // empty.
        if (record.type == SimRequestType::Set) {
            json values = json::array();
            for (const SimValue& value : record.values) {
                values.push_back(ValueToJson(value));
            }
            entry["values"] = values;
        }
        requests.push_back(entry);
    }
    return requests;
}
