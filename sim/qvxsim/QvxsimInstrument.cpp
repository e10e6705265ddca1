/*
 * Turns a scenario's JSON document into the objects of a SimMib, checking and encoding the given
 * values on the way and throwing std::runtime_error with the place of the first error.
 * BuildInstrument chooses the family and runs one Builder, which adds the system group, the site
 * and the monitoring configurations, then each analyzer with its ports, logs and IP presets. The
 * configurations must come before the analyzers, because ports and presets take the first
 * configuration's name as their default. Table rows go through AddRow, which picks each column's
 * value and attaches its write rule. What changes at run time is left behind as callbacks in the
 * MIB; these hold copies or shared data, not the Builder.
 */
#include "QvxsimInstrument.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>
#include <tuple>

#include "QvxsimBehaviour.h"
#include "QvxsimCatalogue.h"
#include "QvxsimScenario.h"

using nlohmann::json;

namespace {

// Event-log sequence numbers count modulo this.
constexpr std::uint64_t SEQUENCE_RANGE = 4000000000U;
// The agent library handles OIDs of up to 128 sub-identifiers.
constexpr std::size_t OID_LIMIT = 128;
// An analyzer without a "ports" key gets this many ports, each built from an empty JSON object and
// so entirely from defaults.
constexpr int DEFAULT_PORTS = 4;
// The preset rows an analyzer with an IP input holds unless the scenario
// says otherwise; one without takes none.
constexpr std::uint64_t DEFAULT_PRESET_LIMIT = 100;
// The row status that deletes an IP preset row.
constexpr std::int64_t ROW_DESTROY = 6;
constexpr std::uint32_t PRESET_NAME_COLUMN = 3;
constexpr std::uint32_t PRESET_ROW_STATUS_COLUMN = 11;

// Being noreturn, it lets the callers go on after a failed check without an else, and lets Encode
// end without a return value.
[[noreturn]] void Refuse(const std::string& what) {
    throw std::runtime_error(what);
}

// The suffix must be valid OID text, since the parse result is used unchecked; it is meant for the
// catalogue's constants. A base ending in .157 with ".3.1.2.1.0" gives an OID ending in
// .157.3.1.2.1.0.
SimOid Below(const SimOid& base, const char* suffix) {
    SimOid oid = base;
    const std::optional<SimOid> tail = ParseSimOid(suffix);
    oid.insert(oid.end(), tail->begin(), tail->end());
    return oid;
}

// Takes oid by value, so the caller's prefix stays as it is and can be joined with the next index.
SimOid Join(SimOid oid, const SimOid& tail) {
    oid.insert(oid.end(), tail.begin(), tail.end());
    return oid;
}

// Null when the key is absent, and also when the value is no JSON object. The pointer leads into
// the given document and is good only as long as that lives.
const json* Find(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Replaces each '#' and continues the search behind the digits just inserted: "A#-#" with serial
// 12 becomes "A12-12".
std::string WithSerial(std::string text, int serial) {
    for (std::size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at)) {
        const std::string number = std::to_string(serial);
        text.replace(at, 1, number);
        at += number.size();
    }
    return text;
}

SimValue Number(std::uint8_t type, std::int64_t number) {
    SimValue value;
    value.type = type;
    value.number = number;
    return value;
}

SimValue Octets(std::string octets) {
    SimValue value;
    value.type = SIM_OCTET_STRING;
    value.octets = std::move(octets);
    return value;
}

// The type an object is stored with and also the first type its SET rule accepts. The default
// covers the codecs that store octets; a new codec with a numeric value needs a case here, or its
// objects would be typed as octet strings.
std::uint8_t StoredType(SimCodec codec) {
    switch (codec) {
        case SimCodec::Integer:
        case SimCodec::PortType:
        case SimCodec::LogClass:
        case SimCodec::LogState:
            return SIM_INTEGER;
        case SimCodec::Unsigned:
            return SIM_GAUGE32;
        case SimCodec::Ticks:
            return SIM_TIMETICKS;
        default:
            return SIM_OCTET_STRING;
    }
}

// The number 0.00000015 with one decimal gives "1.5E-07" with exponent and "0.0" without, so very
// small defaults need the exponent form.
std::string FormatNumber(double number, int decimals, bool exponent) {
    char text[64];
    if (exponent) {
        std::snprintf(text, sizeof(text), "%.*E", decimals, number);
    } else {
        std::snprintf(text, sizeof(text), "%.*f", decimals, number);
    }
    return text;
}

// Whole numbers do not pass through double, which would lose digits above 2^53: 9007199254740993
// would come out ending in 2. The unsigned test comes first because the library also counts
// unsigned numbers as integers, and those above the signed 64-bit range would turn negative. For
// the rest to_chars writes the shortest text that reads back as the same double, such as "0.1".
std::string JsonNumberText(const json& number) {
    if (number.is_number_unsigned()) {
        return std::to_string(number.get<std::uint64_t>());
    }
    if (number.is_number_integer()) {
        return std::to_string(number.get<std::int64_t>());
    }
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), number.get<double>());
    return std::string(text, result.ptr);
}

// Reads exactly count decimal digits, "07" as 7, and gives -1 when one is missing or is another
// character. Signs and blanks are refused too, so a caller needs only a range test to catch bad
// input.
int Digits(const std::string& text, std::size_t at, std::size_t count) {
    int number = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            return -1;
        }
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

// "YYYY-MM-DD HH:MM:SS", then optionally ".D" (tenths) and " +HH:MM": the
// 7-, 8- or 11-octet form. later moves the time on by that many seconds.
std::optional<std::string> DateTimeOctets(const std::string& text, long later) {
    // 19 characters for the plain form, 2 more for tenths and 7 more for a zone give 21, 26 and
    // 28. The length is tested first so that the fixed positions read after it exist.
    const std::size_t length = text.size();
    if ((length != 19 && length != 21 && length != 26 && length != 28) || text[4] != '-' ||
        text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    std::tm time{};
    // A part that is not all digits shows as -1 from Digits, which gives year -1901 or month -2
    // here; the range test below refuses it. Year "0000" gives -1900 and passes.
    time.tm_year = Digits(text, 0, 4) - 1900;
    time.tm_mon = Digits(text, 5, 2) - 1;
    time.tm_mday = Digits(text, 8, 2);
    time.tm_hour = Digits(text, 11, 2);
    time.tm_min = Digits(text, 14, 2);
    time.tm_sec = Digits(text, 17, 2);
    const bool tenths = length == 21 || length == 28;
    const int deciSeconds = tenths ? Digits(text, 20, 1) : 0;
    if (tenths && text[19] != '.') {
        return std::nullopt;
    }
    // Position of the blank before the zone's sign. Only the lengths 26 and 28 exceed 21, so those
    // are the forms with a zone.
    const std::size_t zone = tenths ? 21 : 19;
    const bool hasZone = length > 21;
    if (time.tm_year < -1900 || time.tm_mon < 0 || time.tm_mon > 11 || time.tm_mday < 1 ||
        time.tm_mday > 31 || time.tm_hour < 0 || time.tm_hour > 23 || time.tm_min < 0 ||
        time.tm_min > 59 || time.tm_sec < 0 || time.tm_sec > 59 || deciSeconds < 0) {
        return std::nullopt;
    }
    int zoneHours = 0;
    int zoneMinutes = 0;
    if (hasZone) {
        // Counted from the blank, the sign is at 1, the hours at 2, the colon at 4 and the minutes
        // at 5. In the form of 26 characters the blank is at 19 and the minutes end the text at 24
        // and 25.
        zoneHours = Digits(text, zone + 2, 2);
        zoneMinutes = Digits(text, zone + 5, 2);
        if (text[zone] != ' ' || (text[zone + 1] != '+' && text[zone + 1] != '-') ||
            text[zone + 4] != ':' || zoneHours < 0 || zoneHours > 13 || zoneMinutes < 0 ||
            zoneMinutes > 59) {
            return std::nullopt;
        }
    }
    if (later != 0) {
        // timegm reads the fields as UTC, so the time zone and daylight saving of the host do not
        // shift the result. The zone in the text stays untouched, only the clock moves: 23:59:59
        // moved by 1 becomes 00:00:00 of the next day, with month and year carried on.
        const std::time_t moved = timegm(&time) + later;
        gmtime_r(&moved, &time);
    }
    // Computed after the move, since that can change the year. The two octets hold it high part
    // first: 2024 is 7 * 256 + 232, so 7 and 232.
    const int year = time.tm_year + 1900;
    if (year < 0 || year > 65535) {
        return std::nullopt;
    }
    std::string octets = {static_cast<char>(year >> 8),       static_cast<char>(year & 255),
                          static_cast<char>(time.tm_mon + 1), static_cast<char>(time.tm_mday),
                          static_cast<char>(time.tm_hour),    static_cast<char>(time.tm_min),
                          static_cast<char>(time.tm_sec)};
    // The zone octets stand behind the tenths octet, so a zone without tenths still needs a 0
    // there. "2024-03-11 09:30:00 +01:00" gives 7, 232, 3, 11, 9, 30, 0, 0, '+', 1, 0: eleven
    // octets.
    if (tenths || hasZone) {
        octets += static_cast<char>(deciSeconds);
    }
    if (hasZone) {
        octets += text[zone + 1];
        octets += static_cast<char>(zoneHours);
        octets += static_cast<char>(zoneMinutes);
    }
    return octets;
}

// Accepts six pairs of hex digits parted by colons, in upper or lower case; the result is the six
// raw octets.
std::optional<std::string> MacOctets(const std::string& text) {
    if (text.size() != 17) {
        return std::nullopt;
    }
    std::string octets;
    for (std::size_t i = 0; i < 17; i += 3) {
        // The last pair starts at 15 and has no colon behind it, which is what the bound of 17
        // leaves out.
        if (i + 2 < 17 && text[i + 2] != ':') {
            return std::nullopt;
        }
        unsigned octet = 0;
        // from_chars stops without an error at the first character that is no hex digit, so "1G"
        // would pass as 1 if the end pointer were not compared.
        const auto result = std::from_chars(text.data() + i, text.data() + i + 2, octet, 16);
        if (result.ec != std::errc() || result.ptr != text.data() + i + 2) {
            return std::nullopt;
        }
        octets += static_cast<char>(octet);
    }
    return octets;
}

std::optional<std::string> AddressOctets(const std::string& text) {
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(&address), 4);
}

std::string CapabilityOctets(std::uint16_t bits) {
    // High octet first, matching the order in which the SIM_CAP_ bits are defined: ASI alone,
    // 0x8000, becomes 80 00.
    return {static_cast<char>(bits >> 8), static_cast<char>(bits & 255)};
}

// A number is taken as it stands even when none of the names has it, so a scenario can use values
// without a name. Texts must match a name exactly, including case; what fits neither gives nullopt
// and leaves the error message to the caller.
std::optional<int> NamedValue(const json& given, std::span<const SimNamedValue> names) {
    if (given.is_number_integer() && given.get<std::int64_t>() >= INT32_MIN &&
        given.get<std::int64_t>() <= INT32_MAX) {
        return static_cast<int>(given.get<std::int64_t>());
    }
    if (given.is_string()) {
        for (const SimNamedValue& name : names) {
            if (given.get<std::string>() == name.name) {
                return name.value;
            }
        }
    }
    return std::nullopt;
}

std::string NameList(std::span<const SimNamedValue> names) {
    std::string list;
    for (const SimNamedValue& name : names) {
        list += (list.empty() ? "" : ", ") + std::string(name.name);
    }
    return list;
}

// The capability bits of a list of input type names, and the port type of
// the first of them (off for an empty list).
std::pair<std::uint16_t, int> ParseCapability(const json& given, const std::string& where) {
    if (!given.is_array()) {
        Refuse(where + ": \"capability\" must be a list of input types");
    }
    std::uint16_t bits = 0;
    // Stays as it is only for an empty list; otherwise the first entry replaces it.
    int firstType = 1;
    for (const json& name : given) {
        const SimInputType* found = nullptr;
        for (const SimInputType& type : SimInputTypes()) {
            if (name.is_string() && name.get<std::string>() == type.name) {
                found = &type;
            }
        }
        if (found == nullptr) {
            Refuse(where + ": unknown input type " + name.dump() +
                   " (ASI, 310M, SPI, DVBT, DVBS, IP, DVBC, J83B, J83C, ATSC, DVBT2)");
        }
        // bits is still 0 only for the first entry, so later ones do not change the port type.
        // ["IP", "ASI"] gives the bits 0x8100 and the port type of IP.
        if (bits == 0) {
            firstType = found->portType;
        }
        bits |= found->bit;
    }
    return {bits, firstType};
}

// Turns a scenario's value into the stored form its codec asks for. A value that does not fit ends
// in Refuse, with a message that names the place, the column and what was expected.
SimValue Encode(const SimColumn& column, const json& given, const std::string& where) {
    const std::string what = where + ": \"" + column.name + "\" must be ";
    const std::uint8_t type = StoredType(column.codec);
    switch (column.codec) {
        case SimCodec::Integer:
            if (!given.is_number_integer() || given.get<std::int64_t>() < INT32_MIN ||
                given.get<std::int64_t>() > INT32_MAX) {
                Refuse(what + "a number from -2147483648 to 2147483647");
            }
            return Number(type, given.get<std::int64_t>());
        case SimCodec::Unsigned:
        case SimCodec::Ticks:
            // The JSON parser keeps a whole number from 0 up as unsigned, so this one test refuses
            // -1 as well as 1.5. The upper bound is that of the 32-bit wire types.
            if (!given.is_number_unsigned() || given.get<std::uint64_t>() > UINT32_MAX) {
                Refuse(what + "a number from 0 to 4294967295");
            }
            return Number(type, static_cast<std::int64_t>(given.get<std::uint64_t>()));
        case SimCodec::Text:
            if (!given.is_string()) {
                Refuse(what + "a text");
            }
            return Octets(given.get<std::string>());
        case SimCodec::NumberText:
            // A number is written in its shortest form, 2.50 as "2.5". A text is kept character
            // for character, so a scenario that needs trailing zeros or a unit gives the text.
            if (given.is_number()) {
                return Octets(JsonNumberText(given));
            }
            if (!given.is_string()) {
                Refuse(what + "a number or its text");
            }
            return Octets(given.get<std::string>());
        case SimCodec::Address: {
            const auto octets =
                given.is_string() ? AddressOctets(given.get<std::string>()) : std::nullopt;
            if (!octets) {
                Refuse(what + "an IPv4 address text");
            }
            return Octets(*octets);
        }
        case SimCodec::DateTime: {
            const auto octets =
                given.is_string() ? DateTimeOctets(given.get<std::string>(), 0) : std::nullopt;
            if (!octets) {
                Refuse(what + "a date and time \"YYYY-MM-DD HH:MM:SS[.D][ +HH:MM]\"");
            }
            return Octets(*octets);
        }
        case SimCodec::Capability:
            // Only the bits matter here; AddPort parses the same list by itself to get the port
            // type as well.
            return Octets(CapabilityOctets(ParseCapability(given, where).first));
        case SimCodec::Bits:
            if (!given.is_string()) {
                Refuse(what + "a hex text");
            }
            return Octets(ParseHexOctets(given.get<std::string>(), where));
        case SimCodec::PortType:
        case SimCodec::LogClass:
        case SimCodec::LogState: {
            const auto names = column.codec == SimCodec::PortType   ? SimPortTypeNames()
                               : column.codec == SimCodec::LogClass ? SimLogClassNames()
                                                                    : SimLogStateNames();
            const std::optional<int> number = NamedValue(given, names);
            if (!number) {
                Refuse(what + "a number or one of " + NameList(names));
            }
            return Number(type, *number);
        }
    }
    // Reached only by a codec without a case above; without it the function could end with no
    // value.
    Refuse(what + "something else");
}

// serial counts from 1, so the first row shows the plain default and row n of a stepping column
// lies n - 1 steps further. The default texts come from the catalogue and must be valid for their
// codec, since the address and date results are used unchecked.
SimValue Initial(const SimColumn& column, int serial) {
    const SimInitial& initial = column.initial;
    const int step = initial.steps ? serial - 1 : 0;
    switch (column.codec) {
        case SimCodec::Text:
            return Octets(WithSerial(initial.text, serial));
        case SimCodec::NumberText:
            // A step is a hundredth of the default, not of the row before: 200 is 200 in row 1,
            // 202 in row 2 and 204 in row 3. The unit text follows the number directly.
            return Octets(FormatNumber(initial.number * (1 + step / 100.0), initial.decimals,
                                       initial.exponent) +
                          initial.text);
        case SimCodec::Address:
            // Keeps the number that replaces '#' from 1 to 254, so the address stays valid however
            // many rows there are: serial 254 gives 254 and serial 255 gives 1 again.
            return Octets(*AddressOctets(WithSerial(initial.text, (serial - 1) % 254 + 1)));
        case SimCodec::DateTime:
            return Octets(*DateTimeOctets(initial.text, step));
        case SimCodec::Bits:
            return Octets(ParseHexOctets(initial.text, column.name));
        case SimCodec::Capability:
            // Ports do not show this 0, because AddPort passes the capability it worked out as an
            // initial value.
            return Octets(CapabilityOctets(0));
        default:
            // The default is held as a double and cut to a whole number before the step is added.
            return Number(StoredType(column.codec),
                          static_cast<std::int64_t>(initial.number) + step);
    }
}

// What the builder knows of the port a row belongs to.
struct PortFacts {
    std::uint16_t capability = 0;
    bool w61 = false;
};

// Serves for one instrument: the names, addresses and serial numbers it gathers span the whole
// document and are not reset between analyzers. Build sets the order in which the other methods
// may run.
class Builder {
  public:
    Builder(SimMib& mib, SimOid base, bool qvxs) : mib_(mib), base_(std::move(base)), qvxs_(qvxs) {}

    void Build(const json& document);

  private:
    using Initials = std::map<std::string_view, SimValue>;

    void AddSystemGroup(const json* system);
    void AddConfigurations(const json* configurations);
    void AddAnalyzer(const json& analyzer, int number);
    // Returns the port's capability bits.
    std::uint16_t AddPort(const json& port, const SimOid& mac, int analyzer, int number,
                          const std::string& where);
    void AddPresets(const json* presets, const SimOid& mac, std::uint64_t limit,
                    const std::string& where);
    void AddLog(const json& log, const SimOid& index, const std::string& where);
    // One row of table at entry + column + index: the values given in
    // values (a JSON object whose keys the caller has checked, or null),
    // else initials, else the column's default.
    // Into the instrument, or into `into` when given.
    void AddRow(const SimTable& table, const SimOid& entry, const SimOid& index, const json* values,
                int serial, const PortFacts& port, const std::string& where,
                const Initials& initials = {}, SimMib* into = nullptr);
    std::shared_ptr<const SimSetRule> RuleFor(const SimColumn& column, const PortFacts& port);
    void CheckKeys(const json& object, const std::string& where,
                   std::initializer_list<const SimTable*> tables,
                   std::initializer_list<const char*> others) const;
    SimOid EntryOf(const SimTable& table) const { return Below(base_, table.entry); }

    SimMib& mib_;
    SimOid base_;
    bool qvxs_;
    // In row order. Used to refuse a repeated name and to supply the first name as default; it
    // stays empty when the scenario gives an empty list.
    std::vector<std::string> configurations_;
    std::map<std::string, int> macs_;  // MAC octets to analyzer number
    // Rows share one rule per column, and the shared pointers keep the rules alive in the objects
    // after the Builder is gone. The key is the column's address, so the catalogue's columns must
    // stay where they are while building.
    std::map<const SimColumn*, std::shared_ptr<const SimSetRule>> rules_;
    // The serials run on across analyzers, so that default values differ between them too: with
    // four ports each, port 1 of analyzer 2 has serial 5.
    int portSerial_ = 0;
    int presetSerial_ = 0;
    int entrySerial_ = 0;
};

// A key passes when it is a column of one of the tables or one of the others. Refusing the rest
// catches a misspelt key, which would otherwise leave the column at its default without a word. It
// also proves that the value is an object, so AddRow can look up columns in it.
void Builder::CheckKeys(const json& object, const std::string& where,
                        std::initializer_list<const SimTable*> tables,
                        std::initializer_list<const char*> others) const {
    if (!object.is_object()) {
        Refuse(where + ": expected a JSON object");
    }
    for (const auto& item : object.items()) {
        bool known = false;
        for (const SimTable* table : tables) {
            known = known || FindSimColumn(*table, item.key()) != nullptr;
        }
        for (const char* other : others) {
            known = known || item.key() == other;
        }
        if (!known) {
            Refuse(where + ": unknown key \"" + item.key() + "\"");
        }
    }
}

std::shared_ptr<const SimSetRule> Builder::RuleFor(const SimColumn& column, const PortFacts& port) {
    const SimWrite& write = column.write;
    // These two checks depend on the port's W61 option. Were they cached by column, the first
    // port's rule would apply to the ports after it.
    const bool perPort = write.check == SimCheck::Bandwidth || write.check == SimCheck::Preselector;
    if (!perPort) {
        const auto cached = rules_.find(&column);
        if (cached != rules_.end()) {
            return cached->second;
        }
    }
    auto rule = std::make_shared<SimSetRule>();
    rule->types = {StoredType(column.codec)};
    if (write.alsoType != 0) {
        rule->types.push_back(write.alsoType);
    }
    switch (write.check) {
        // Nothing is added to the accepted types here. AddRow does not ask for the rule of a
        // read-only column.
        case SimCheck::ReadOnly:
        case SimCheck::Text:
            break;
        case SimCheck::Range:
        case SimCheck::Bandwidth:
            rule->hasRange = true;
            // The choice hangs on both conditions together: 6 only for a bandwidth on a port with
            // the option, else the column's own low end.
            rule->low = write.check == SimCheck::Bandwidth && port.w61 ? 6 : write.low;
            rule->high = write.high;
            rule->lowOpen = write.lowOpen;
            rule->numberText = column.codec == SimCodec::NumberText;
            break;
        case SimCheck::Values:
            // Bit v stands for value v, so the mask 6, binary 110, allows 1 and 2; the preselector
            // case below builds that same mask by hand.
            rule->allowed = write.values;
            break;
        case SimCheck::Address:
            // Equal lower and upper lengths demand exactly four octets.
            rule->minLength = rule->maxLength = 4;
            break;
        case SimCheck::ConfigurationName:
            // The rule carries the OID of the names column and not the names, so it does not
            // depend on which configurations the scenario has.
            rule->nameColumn = Below(base_, SIM_CONFIGURATION_NAME);
            break;
        case SimCheck::Preselector:
            rule->allowed = (1U << 1) | (1U << 2);
            // refuseAll is what a port without the option gets, whatever the mask above would
            // allow.
            rule->refuseAll = !port.w61;
            break;
    }
    if (!perPort) {
        rules_[&column] = rule;
    }
    return rule;
}

void Builder::AddRow(const SimTable& table, const SimOid& entry, const SimOid& index,
                     const json* values, int serial, const PortFacts& port,
                     const std::string& where, const Initials& initials, SimMib* into) {
    // AddPresets passes a scratch MIB here to build a model row that must not show up in the
    // instrument.
    SimMib& mib = into != nullptr ? *into : mib_;
    for (const SimColumn& column : table.columns) {
        const json* given = values != nullptr ? Find(*values, column.name) : nullptr;
        // Without the option the column has no object at all on this port. A value given for it is
        // refused, since it would otherwise be dropped unseen.
        if (column.w61 && !port.w61) {
            if (given != nullptr) {
                Refuse(where + ": \"" + column.name + "\" is for ports with the W61 option");
            }
            continue;
        }
        SimObject object;
        if (given != nullptr) {
            object.value = Encode(column, *given, where);
        } else if (const auto initial = initials.find(column.name); initial != initials.end()) {
            object.value = initial->second;
        } else {
            object.value = Initial(column, serial);
        }
        // A read-only column keeps the access a new SimObject starts with and gets no rule.
        if (column.write.check != SimCheck::ReadOnly) {
            object.access = SimAccess::ReadWrite;
            object.rule = RuleFor(column, port);
        }
        // The column number goes between entry and index: for port 2 the OID is the entry, the
        // column, the six MAC octets and then 2.
        SimOid oid = entry;
        oid.push_back(column.number);
        mib.SetObject(Join(oid, index), object);
    }
}

void Builder::AddSystemGroup(const json* system) {
    const SimTable& group = SimSystemGroup();
    Initials initials;
    if (qvxs_) {
        // Used only when the scenario gives no description, because AddRow looks at the given
        // values first.
        initials.emplace("description", Octets("QVXS broadcast monitoring instrument (simulated)"));
    }
    const SimOid entry = *ParseSimOid(SIM_SYSTEM_GROUP);
    if (system != nullptr) {
        CheckKeys(*system, "system", {&group}, {});
    }
    AddRow(group, entry, {0}, system, 1, {}, "system", initials);
    // The up-time counts on from the scenario's value, in hundredths.
    const SimOid upTime = Join(entry, {3, 0});
    // The row must have been added before, as the result of Find is used unchecked. The object is
    // copied, extended and set again, so it keeps the type and start value it got from AddRow.
    SimObject object = *mib_.Find(upTime);
    const auto start = static_cast<std::uint64_t>(object.value.number);
    object.compute = [start](const SimMib&, const SimOid&) {
        // The clock gives seconds and the ticks are hundredths: a start of 500 reads as 750 after
        // 2.5 seconds.
        const auto now = start + static_cast<std::uint64_t>(SimClockSeconds() * 100);
        // The mask lets the count wrap to 0 after 4294967295, as 32-bit TimeTicks do after about
        // 497 days.
        return Number(SIM_TIMETICKS, static_cast<std::int64_t>(now & 0xffffffffU));
    };
    mib_.SetObject(upTime, object);
}

void Builder::AddConfigurations(const json* configurations) {
    // Stands in only when the key is absent; an empty list is taken at its word and leaves the
    // instrument without configurations.
    const json defaults = json::array({json{{"name", "Default"}}});
    const json& list = configurations != nullptr ? *configurations : defaults;
    if (!list.is_array()) {
        Refuse("scenario: \"monitoringConfigurations\" must be a list");
    }
    const SimOid names = Below(base_, SIM_CONFIGURATION_NAME);
    const SimOid limits = Below(base_, SIM_CONFIGURATION_LIMIT);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& configuration = list[i];
        const std::string where = "monitoring configuration " + std::to_string(i + 1);
        if (!configuration.is_object()) {
            Refuse(where + ": expected a JSON object");
        }
        for (const auto& item : configuration.items()) {
            if (item.key() != "name" && item.key() != "limits") {
                Refuse(where + ": unknown key \"" + item.key() + "\"");
            }
        }
        const json* name = Find(configuration, "name");
        if (name == nullptr || !name->is_string() || name->get<std::string>().empty()) {
            Refuse(where + ": \"name\" must be a text of one character or more");
        }
        const std::string text = name->get<std::string>();
        // Each octet of the name is one sub-identifier of its limits' index.
        if (limits.size() + text.size() + 1 > OID_LIMIT) {
            // The 1 in the sum is the limit id at the end. With 11 sub-identifiers in the base and
            // 6 in the limits column, names of up to 110 octets fit.
            Refuse(where + ": the name is too long to index its limits");
        }
        // Names must differ because they index the limits: two equal ones would write to the same
        // OIDs. The lookup of a port's configuration number also relies on a name standing for one
        // row.
        for (const std::string& earlier : configurations_) {
            if (earlier == text) {
                Refuse(where + ": the name \"" + text + "\" is given twice");
            }
        }
        configurations_.push_back(text);
        // Rows count from 1, which leaves 0 free for a port whose name matches no configuration.
        mib_.SetObject(Join(names, {static_cast<std::uint32_t>(i + 1)}), {Octets(text)});

        std::map<std::uint32_t, std::string> values;
        // Begins with the default limits; those in the scenario then replace a value with the same
        // id or add a new one, so a scenario lists only what differs.
        for (const SimLimit& limit : SimDefaultLimits()) {
            values[limit.id] = limit.text;
        }
        if (const json* given = Find(configuration, "limits"); given != nullptr) {
            if (!given->is_object()) {
                Refuse(where + ": \"limits\" must map limit ids to values");
            }
            for (const auto& item : given->items()) {
                std::uint32_t id = 0;
                const std::string& key = item.key();
                // JSON keys are texts, so the id is parsed here. The whole key must be used up,
                // which refuses "12a", and an id above 4294967295 fails with a range error.
                const auto result = std::from_chars(key.data(), key.data() + key.size(), id);
                if (key.empty() || result.ec != std::errc() ||
                    result.ptr != key.data() + key.size()) {
                    Refuse(where + ": limit id \"" + key + "\" is no number");
                }
                if (!item.value().is_number() && !item.value().is_string()) {
                    Refuse(where + ": limit " + key + " must be a number or its text");
                }
                values[id] = item.value().is_number() ? JsonNumberText(item.value())
                                                      : item.value().get<std::string>();
            }
        }
        SimOid index = limits;
        for (const char octet : text) {
            // Where char is signed, the octet 0xE9 would become the sub-identifier 4294967273
            // instead of 233 without this cast.
            index.push_back(static_cast<unsigned char>(octet));
        }
        for (const auto& [id, value] : values) {
            // No length stands before the name: limit 7 of the configuration "Ab" ends in
            // .65.98.7.
            mib_.SetObject(Join(index, {id}), {Octets(value)});
        }
    }
}

// Adds a port's log entries and the three values that describe the log as a whole. index is the
// MAC and the port number; the sequence number completes it for an entry.
void Builder::AddLog(const json& log, const SimOid& index, const std::string& where) {
    if (!log.is_object()) {
        Refuse(where + ": expected a JSON object");
    }
    for (const auto& item : log.items()) {
        if (item.key() != "first" && item.key() != "entries") {
            Refuse(where + ": unknown key \"" + item.key() + "\"");
        }
    }
    std::uint64_t first = 1;
    if (const json* given = Find(log, "first"); given != nullptr) {
        if (!given->is_number_unsigned() || given->get<std::uint64_t>() >= SEQUENCE_RANGE) {
            Refuse(where + ": \"first\" must be a sequence number from 0 to 3999999999");
        }
        first = given->get<std::uint64_t>();
    }
    const json empty = json::array();
    const json* entries = Find(log, "entries");
    if (entries != nullptr && !entries->is_array()) {
        Refuse(where + ": \"entries\" must be a list");
    }
    const json& list = entries != nullptr ? *entries : empty;
    const SimTable& table = *FindSimTable("logEntry");
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The numbers wrap within the range: with first at 3999999999 the second entry gets 0. The
        // sum is made in 64 bits, so it cannot overflow before the remainder is taken.
        const auto sequence = static_cast<std::uint32_t>((first + i) % SEQUENCE_RANGE);
        const std::string at = where + " entry " + std::to_string(i + 1);
        CheckKeys(list[i], at, {&table}, {});
        // The serial runs on over the logs of all ports, while the sequence number starts anew
        // with each log.
        AddRow(table, EntryOf(table), Join(index, {sequence}), &list[i], ++entrySerial_, {}, at);
    }
    // An empty log reports the number its next entry will take as lowest and
    // the one before it as highest.
    const std::uint64_t count = list.size();
    // The range is added before 1 is taken away, so the unsigned sum cannot drop below 0. With
    // first 10 and three entries the highest is 12; with first 0 and none it is 3999999999.
    const std::uint64_t highest = (first + SEQUENCE_RANGE + count - 1) % SEQUENCE_RANGE;
    const SimOid info = Below(base_, SIM_LOG_INFO);
    const std::uint64_t columns[] = {first, highest, count};
    // Columns 1, 2 and 3 hold the lowest number, the highest and the count, each at the port's
    // index. A port without entries has them too.
    for (std::uint32_t column = 1; column <= 3; ++column) {
        mib_.SetObject(Join(Join(info, {column}), index),
                       {Number(SIM_GAUGE32, static_cast<std::int64_t>(columns[column - 1]))});
    }
}

// Adds what belongs to one port: its rows in the port and control tables, a row in each table its
// inputs call for, its log and its behaviour. number counts from 1 within the analyzer.
std::uint16_t Builder::AddPort(const json& port, const SimOid& mac, int analyzer, int number,
                               const std::string& where) {
    const SimTable& portTable = *FindSimTable("port");
    const SimTable& control = *FindSimTable("control");
    CheckKeys(port, where, {&portTable, &control},
              {"w61", "log", "behaviour", "dvbt", "dvbs", "cable", "dvbt2", "dvbtMeasurement",
               "dvbsMeasurement", "cableMeasurement", "dvbt2Measurement"});
    // This column is computed from the name further down, so a value given for it could never be
    // read back.
    if (Find(port, "monitoringConfigIndex") != nullptr) {
        Refuse(where + ": \"monitoringConfigIndex\" follows \"monitoringConfigName\"");
    }
    // One serial for the port's rows in its tables, so their stepping defaults move together.
    const int serial = ++portSerial_;
    PortFacts facts;
    int defaultType = SimInputTypes()[0].portType;
    // A port that names no capability is an ASI input and takes the port type of the first entry
    // of SimInputTypes.
    facts.capability = SIM_CAP_ASI;
    if (const json* capability = Find(port, "capability"); capability != nullptr) {
        std::tie(facts.capability, defaultType) = ParseCapability(*capability, where);
    }
    const bool dvbt = (facts.capability & SIM_CAP_DVBT) != 0;
    // On a QVXS a DVB-T input brings the option with it; on a QVX the scenario must ask for it
    // with "w61".
    facts.w61 = dvbt && qvxs_;
    if (const json* w61 = Find(port, "w61"); w61 != nullptr) {
        if (!w61->is_boolean()) {
            Refuse(where + ": \"w61\" must be true or false");
        }
        if (w61->get<bool>() && !dvbt) {
            Refuse(where + ": the W61 option is one of DVB-T ports");
        }
        // The program takes every DVB-T port of a QVXS for one with the
        // option, without asking.
        if (!w61->get<bool>() && qvxs_) {
            Refuse(where + ": every DVB-T port of a QVXS has the W61 option");
        }
        facts.w61 = w61->get<bool>();
    }

    const SimOid index = Join(mac, {static_cast<std::uint32_t>(number)});
    const SimOid portEntry = EntryOf(portTable);
    Initials initials;
    // These apply only where the port's JSON lacks the key. A given "type" may therefore differ
    // from the one its first input type would select.
    initials.emplace("capability", Octets(CapabilityOctets(facts.capability)));
    initials.emplace("type", Number(SIM_INTEGER, defaultType));
    initials.emplace("monitoringConfigName",
                     Octets(configurations_.empty() ? "" : configurations_.front()));
    AddRow(portTable, portEntry, index, &port, serial, facts, where, initials);

    // The configuration number follows the name the port uses: its row in
    // the names column, 0 for a name that is none of them.
    const SimOid indexOid = Join(Join(portEntry, {4}), index);
    // Columns 4 and 25 of the port table hold the configuration's number and name. AddRow must
    // have put both in place, as the number's object is used unchecked.
    SimObject numberObject = *mib_.Find(indexOid);
    const SimOid nameOid = Join(Join(portEntry, {25}), index);
    const SimOid names = Below(base_, SIM_CONFIGURATION_NAME);
    // Worked out at each read, so the number follows a SET of the name with nothing else to
    // update. The OIDs are captured by value because the function outlives this call.
    numberObject.compute = [nameOid, names](const SimMib& mib, const SimOid&) {
        SimValue row = Number(SIM_GAUGE32, 0);
        const SimObject* name = mib.Find(nameOid);
        if (name == nullptr) {
            return row;
        }
        const std::string wanted = mib.ValueOf(nameOid, *name).octets;
        // Walks the names column until an OID no longer has its prefix with one sub-identifier
        // behind it. The length is compared first, since std::equal relies on the second sequence
        // being long enough. A match at the third row gives 3.
        for (const auto* next = mib.Next(names, false);
             next != nullptr && next->first.size() == names.size() + 1 &&
             std::equal(names.begin(), names.end(), next->first.begin());
             next = mib.Next(next->first, false)) {
            if (mib.ValueOf(next->first, next->second).octets == wanted) {
                row.number = next->first.back();
                break;
            }
        }
        return row;
    };
    mib_.SetObject(indexOid, numberObject);

    AddRow(control, EntryOf(control), index, &port, serial, facts, where);
    // Only port tables that depend on an input are handled here; the port and control rows have
    // been added by now.
    for (const SimTable& table : SimCatalogue()) {
        if (table.rows != SimRows::Ports || table.needs == 0) {
            continue;
        }
        const json* values = Find(port, table.key);
        if ((facts.capability & table.needs) == 0) {
            // Settings for an input the port lacks are refused, as they would have no row to go
            // to.
            if (values != nullptr) {
                Refuse(where + ": the port has no input for \"" + table.key + "\"");
            }
            continue;
        }
        const std::string at = where + " " + table.key;
        if (values != nullptr) {
            CheckKeys(*values, at, {&table}, {});
        }
        Initials tableInitials;
        if (std::string_view(table.key) == "dvbt") {
            // A port without the option reads its preselector as off.
            tableInitials.emplace("preselector", Number(SIM_INTEGER, facts.w61 ? 1 : 2));
        }
        AddRow(table, EntryOf(table), index, values, serial, facts, at, tableInitials);
    }
    const json empty = json::object();
    const json* log = Find(port, "log");
    // Called even without a "log" key, because an empty log still has its lowest, highest and
    // count values.
    AddLog(log != nullptr ? *log : empty, index, where + " log");
    AttachPortBehaviour(mib_, base_, index, analyzer, number, Find(port, "behaviour"), where);
    // AddAnalyzer needs the bits to learn whether one of its ports has an IP input.
    return facts.capability;
}

void Builder::AddAnalyzer(const json& analyzer, int number) {
    const std::string where = "analyzer " + std::to_string(number);
    const SimTable& table = *FindSimTable("analyzer");
    CheckKeys(analyzer, where, {&table}, {"mac", "ports", "ipPresets", "ipPresetLimit"});
    // Default addresses count up from 02:00:00:00:00:01. The 2 in the first octet marks a locally
    // administered address, and the number fills the last two octets, so analyzer 300 ends in
    // 01:2C.
    std::string macOctets = {
        2, 0, 0, 0, static_cast<char>(number >> 8), static_cast<char>(number & 255)};
    if (const json* mac = Find(analyzer, "mac"); mac != nullptr) {
        const auto octets = mac->is_string() ? MacOctets(mac->get<std::string>()) : std::nullopt;
        if (!octets) {
            Refuse(where + ": \"mac\" must be a MAC address \"00:0A:1B:2C:3D:4E\"");
        }
        macOctets = *octets;
    }
    SimOid mac;
    // The six octets become six sub-identifiers, the start of the index of the analyzer's rows.
    // The cast keeps octets from 128 up from turning into huge numbers where char is signed.
    for (const char octet : macOctets) {
        mac.push_back(static_cast<unsigned char>(octet));
    }
    // The address is the index, so two analyzers sharing one would overwrite each other's rows.
    // Octets are compared, not texts, so "0A" and "0a" count as the same.
    if (const auto [earlier, added] = macs_.emplace(macOctets, number); !added) {
        Refuse(where + ": its MAC address is that of analyzer " + std::to_string(earlier->second));
    }
    // Leads from the analyzer's number to its address, which the other tables use as index.
    mib_.SetObject(Join(Below(base_, SIM_ANALYZER_MAC), {static_cast<std::uint32_t>(number)}),
                   {Octets(macOctets)});
    AddRow(table, EntryOf(table), mac, &analyzer, number, {}, where, {});

    const json* ports = Find(analyzer, "ports");
    if (ports != nullptr && !ports->is_array()) {
        Refuse(where + ": \"ports\" must be a list");
    }
    json defaultPorts = json::array();
    for (int p = 0; p < DEFAULT_PORTS; ++p) {
        defaultPorts.push_back(json::object());
    }
    // An empty list is kept and gives an analyzer without ports; the default ports are for a
    // missing key only.
    const json& portList = ports != nullptr ? *ports : defaultPorts;
    bool ipInput = false;
    for (std::size_t p = 0; p < portList.size(); ++p) {
        const std::uint16_t capability = AddPort(portList[p], mac, number, static_cast<int>(p + 1),
                                                 where + " port " + std::to_string(p + 1));
        ipInput = ipInput || (capability & SIM_CAP_IP) != 0;
    }

    // The limit governs rows created later by a SET. Rows listed in the scenario are added
    // regardless, but they count towards it afterwards.
    std::uint64_t limit = ipInput ? DEFAULT_PRESET_LIMIT : 0;
    if (const json* given = Find(analyzer, "ipPresetLimit"); given != nullptr) {
        if (!given->is_number_unsigned()) {
            Refuse(where + ": \"ipPresetLimit\" must be a number from 0");
        }
        limit = given->get<std::uint64_t>();
    }
    AddPresets(Find(analyzer, "ipPresets"), mac, limit, where);
}

// Adds the listed presets, then sets up creation and deletion of rows at run time. A preset has a
// row in two tables, the preset and its measurement, which are made and removed together.
void Builder::AddPresets(const json* presets, const SimOid& mac, std::uint64_t limit,
                         const std::string& where) {
    if (presets != nullptr && !presets->is_array()) {
        Refuse(where + ": \"ipPresets\" must be a list");
    }
    const SimTable& presetTable = *FindSimTable("ipPreset");
    const SimTable& measurement = *FindSimTable("ipMeasurement");
    const Initials presetInitials = {
        {"monitoringConfiguration",
         Octets(configurations_.empty() ? "" : configurations_.front())}};

    // One row of both tables at an empty index: what a created row starts
    // from, and the columns a deleted row leaves.
    SimMib blank;
    // With an empty index each object sits at entry and column alone, so joining its OID with an
    // index later gives the real place. presetSerial_ is read but not advanced, so the listed rows
    // are numbered as if this one did not exist.
    AddRow(presetTable, EntryOf(presetTable), {}, nullptr, presetSerial_ + 1, {}, where,
           presetInitials, &blank);
    AddRow(measurement, EntryOf(measurement), {}, nullptr, presetSerial_ + 1, {}, where, {},
           &blank);
    // Shared, because a copy of deleteRow goes into the status object of each row and all copies
    // use the same list.
    auto columns = std::make_shared<std::vector<SimOid>>();
    for (const auto& [column, object] : blank.Objects()) {
        columns->push_back(column);
    }
    // The length of the first column's OID serves for the row status column as well: what lies
    // beyond it in a written OID is the row's index.
    const std::size_t columnLength = columns->front().size();
    const SimAfterSet deleteRow = [columns, columnLength](SimMib& mib, const SimOid& oid,
                                                          const SimValue& value) {
        // Other status values leave the row alone, and so does an OID with nothing behind the
        // column, which names no row.
        if (value.number != ROW_DESTROY || oid.size() <= columnLength) {
            return;
        }
        const SimOid index(oid.begin() + static_cast<std::ptrdiff_t>(columnLength), oid.end());
        // The list holds the columns of both tables, so the measurement row goes with its preset.
        for (const SimOid& column : *columns) {
            mib.RemoveObject(Join(column, index));
        }
    };
    const SimOid rowStatus = Join(EntryOf(presetTable), {PRESET_ROW_STATUS_COLUMN});
    // Copies the blank row into shared storage, because blank ends with this method while the row
    // creator still needs it. The status column gets deleteRow here, so that a row made by a SET
    // can be deleted as well.
    auto row = std::make_shared<std::vector<std::pair<SimOid, SimObject>>>();
    for (const auto& [column, object] : blank.Objects()) {
        row->emplace_back(column, object);
        if (column == rowStatus) {
            row->back().second.afterSet = deleteRow;
        }
    }

    const json none = json::array();
    const json& list = presets != nullptr ? *presets : none;
    std::set<std::uint32_t> listed;
    std::uint32_t number = 0;
    for (std::size_t r = 0; r < list.size(); ++r) {
        const json& preset = list[r];
        const std::string at = where + " IP preset " + std::to_string(r + 1);
        CheckKeys(preset, at, {&presetTable}, {"measurement", "row"});
        // Rows follow each other unless the scenario numbers them.
        if (const json* given = Find(preset, "row"); given != nullptr) {
            if (!given->is_number_unsigned() || given->get<std::uint64_t>() == 0 ||
                given->get<std::uint64_t>() > UINT32_MAX) {
                Refuse(at + ": \"row\" must be a number from 1 to 4294967295");
            }
            // Later rows without a number count on from here: presets without number, with row 10
            // and without number get 1, 10 and 11.
            number = static_cast<std::uint32_t>(given->get<std::uint64_t>());
        } else if (number == UINT32_MAX) {
            Refuse(at + ": no row is left after the one before it");
        } else {
            ++number;
        }
        // A given number can go back to one already used, for example row 1 after two unnumbered
        // presets; the second would overwrite the first.
        if (!listed.insert(number).second) {
            Refuse(at + ": row " + std::to_string(number) + " is given twice");
        }
        const int serial = ++presetSerial_;
        const SimOid index = Join(mac, {number});
        AddRow(presetTable, EntryOf(presetTable), index, &preset, serial, {}, at, presetInitials);
        const json* values = Find(preset, "measurement");
        if (values != nullptr) {
            CheckKeys(*values, at + " measurement", {&measurement}, {});
        }
        AddRow(measurement, EntryOf(measurement), index, values, serial, {}, at + " measurement");
        // The row has just been added, so the lookup finds it. The status object is copied and set
        // again with the delete action, which AddRow does not know about.
        SimObject status = *mib_.Find(Join(rowStatus, index));
        status.afterSet = deleteRow;
        mib_.SetObject(Join(rowStatus, index), status);
    }

    // Writing the name of a row that does not exist creates it, while the
    // analyzer holds fewer rows than its limit.
    const SimOid names = Join(Join(EntryOf(presetTable), {PRESET_NAME_COLUMN}), mac);
    SimRowCreator creator;
    // Decides only whether the row may come into being; the MIB is const here and changes in
    // create alone. names ends with the analyzer's MAC, so other analyzers' rows are not counted.
    creator.check = [names, limit](const SimMib& mib, const SimOid& oid, const SimValue& value) {
        // Row 0 is refused here just as in the scenario, where rows start at 1.
        if (value.type != SIM_OCTET_STRING || value.octets.size() > 255 || oid.back() == 0) {
            return SIM_BAD_VALUE;
        }
        std::uint64_t rows = 0;
        for (const auto* next = mib.Next(names, false);
             next != nullptr && next->first.size() == names.size() + 1 &&
             std::equal(names.begin(), names.end(), next->first.begin());
             next = mib.Next(next->first, false)) {
            ++rows;
        }
        // Counted before the new row exists: with a limit of 2 the second row is allowed and the
        // third refused, and a limit of 0 lets none be created.
        return rows < limit ? SIM_NO_ERROR : SIM_BAD_VALUE;
    };
    creator.create = [row, mac](SimMib& mib, const SimOid& oid, const SimValue& value) {
        const SimOid index = Join(mac, {oid.back()});
        // Each stored OID is a column, so adding the MAC and the row number places the new row's
        // objects in both tables, with default values.
        for (const auto& [column, object] : *row) {
            mib.SetObject(Join(column, index), object);
        }
        // Comes after the loop, so the written name replaces the default that the loop has just
        // put there.
        mib.ApplySet(oid, value);
    };
    mib_.SetRowCreator(names, std::move(creator));
}

// The values are checked section by section while objects are being added, so an error thrown
// midway leaves the MIB partly filled.
void Builder::Build(const json& document) {
    AddSystemGroup(Find(document, "system"));
    const SimTable& site = *FindSimTable("site");
    if (const json* values = Find(document, "site"); values != nullptr) {
        CheckKeys(*values, "site", {&site}, {});
    }
    // Without a "site" key the values are null and the row consists of defaults.
    AddRow(site, EntryOf(site), {0}, Find(document, "site"), 1, {}, "site");
    AddConfigurations(Find(document, "monitoringConfigurations"));

    const json* analyzers = Find(document, "analyzers");
    if (analyzers != nullptr && !analyzers->is_array()) {
        Refuse("scenario: \"analyzers\" must be a list");
    }
    // A scenario without analyzers still gets one, with default ports; an empty list gives none
    // and a count of 0.
    const json defaults = json::array({json::object()});
    const json& list = analyzers != nullptr ? *analyzers : defaults;
    for (std::size_t n = 0; n < list.size(); ++n) {
        AddAnalyzer(list[n], static_cast<int>(n + 1));
    }
    mib_.SetObject(Below(base_, SIM_ANALYZER_COUNT),
                   {Number(SIM_GAUGE32, static_cast<std::int64_t>(list.size()))});
    // Any Gauge32 may be written: the write itself is the test.
    mib_.SetObject(Below(base_, SIM_WRITE_TEST), {Number(SIM_GAUGE32, 0), SimAccess::ReadWrite});
}

}  // namespace

void BuildInstrument(const json& document, SimMib& mib) {
    // Must come before the build, in which AddPort attaches new behaviours, and it also runs for
    // the family none.
    ResetBehaviours();
    std::string family = "QVX";
    if (const json* given = Find(document, "family"); given != nullptr) {
        // A value that is no text becomes the empty text, which the check below refuses like an
        // unknown name.
        family = given->is_string() ? given->get<std::string>() : "";
        if (family != "QVX" && family != "QVXS" && family != "none") {
            Refuse("scenario: \"family\" must be QVX, QVXS or none");
        }
    }
    if (family == "none") {
        // This family builds no objects, so a description key beside it would have no effect and
        // is refused.
        for (const char* key : SIM_DESCRIPTION_KEYS) {
            if (std::string_view(key) != "family" && document.contains(key)) {
                Refuse(std::string("scenario: the family none has no \"") + key + "\"");
            }
        }
        return;
    }
    const bool qvxs = family == "QVXS";
    // The Builder lives for this statement only, which is why its callbacks must not refer to its
    // members.
    Builder(mib, *ParseSimOid(qvxs ? SIM_QVXS_BASE : SIM_QVX_BASE), qvxs).Build(document);
}
