#pragma once

// The objects of the simulated instrument as data: for every table its entry
// below the family's base OID, what its rows are, and for every column the
// name a scenario gives it, how its value is encoded, its default and what a
// SET may write. The builder (QvxsimInstrument.h) turns these tables into
// objects; nothing else knows a column number.

#include <cstdint>
#include <span>
#include <string_view>

// Base OIDs of the two instrument families.
inline constexpr const char* SIM_QVX_BASE = ".1.3.6.1.4.1.4917.127.1.1.157";
inline constexpr const char* SIM_QVXS_BASE = ".1.3.6.1.4.1.4917.127.1.1.152";

// Objects below the base that no table describes, built one by one.
inline constexpr const char* SIM_ANALYZER_COUNT = ".3.1.2.1.0";
inline constexpr const char* SIM_ANALYZER_MAC = ".3.1.2.2.1.50";        // .n
inline constexpr const char* SIM_CONFIGURATION_NAME = ".3.1.3.2.1.3";   // .row
inline constexpr const char* SIM_CONFIGURATION_LIMIT = ".3.1.3.3.1.3";  // .name octets.id
inline constexpr const char* SIM_LOG_INFO = ".3.13.2.1";                // .1-.3 .MAC.port
inline constexpr const char* SIM_WRITE_TEST = ".5.3.4.1.0";

// Port capability bits: the two octets of the capability column read as one
// number, first octet high.
inline constexpr std::uint16_t SIM_CAP_ASI = 0x8000;
inline constexpr std::uint16_t SIM_CAP_310M = 0x4000;
inline constexpr std::uint16_t SIM_CAP_SPI = 0x1000;
inline constexpr std::uint16_t SIM_CAP_DVBT = 0x0400;
inline constexpr std::uint16_t SIM_CAP_DVBS = 0x0200;
inline constexpr std::uint16_t SIM_CAP_IP = 0x0100;
inline constexpr std::uint16_t SIM_CAP_DVBC = 0x0080;
inline constexpr std::uint16_t SIM_CAP_J83B = 0x0040;
inline constexpr std::uint16_t SIM_CAP_J83C = 0x0020;
inline constexpr std::uint16_t SIM_CAP_ATSC = 0x0010;
inline constexpr std::uint16_t SIM_CAP_DVBT2 = 0x0004;
inline constexpr std::uint16_t SIM_CAP_CABLE =
    SIM_CAP_DVBC | SIM_CAP_J83B | SIM_CAP_J83C | SIM_CAP_ATSC;

// An input type a port can take: its name in scenarios, its capability bit
// and the port type value that selects it.
struct SimInputType {
    const char* name;
    std::uint16_t bit;
    int portType;
};
std::span<const SimInputType> SimInputTypes();

// Port type values by name, as the instrument names them.
struct SimNamedValue {
    const char* name;
    int value;
};
std::span<const SimNamedValue> SimPortTypeNames();
std::span<const SimNamedValue> SimLogClassNames();
std::span<const SimNamedValue> SimLogStateNames();

// How a column's value goes on the wire and how a scenario writes it.
enum class SimCodec : std::uint8_t {
    Integer,     // INTEGER; a JSON integer
    Unsigned,    // Gauge32; a JSON number from 0
    Ticks,       // TimeTicks; a JSON number from 0
    Text,        // OCTET STRING; a JSON text
    NumberText,  // OCTET STRING holding a number as text; a JSON number or the text itself
    Address,     // OCTET STRING of 4 octets; "10.0.0.1"
    DateTime,    // OCTET STRING of 8 or 11 octets; "2024-03-11 09:30:00[.d][ +01:00]"
    Capability,  // OCTET STRING of 2 octets; a list of input type names
    Bits,        // OCTET STRING; hex text "80 00"
    PortType,    // INTEGER; a number or a port type name
    LogClass,    // INTEGER; a number or a class name
    LogState,    // INTEGER; a number or a state name
};

// A column's value in a row that the scenario leaves alone. A default that
// steps differs from row to row (so that a read of the wrong row or column
// shows): whole numbers grow by 1 per row, number texts by a hundredth of
// themselves, date and time by a second; '#' in a text stands for the row's
// serial number.
struct SimInitial {
    double number = 0;
    const char* text = "";  // texts; for number texts the unit after the number
    int decimals = 0;       // number texts: digits after the point
    bool exponent = false;  // number texts: written as 1.5E-07
    bool steps = false;
};

// What a SET of the column may write; badValue for the rest.
enum class SimCheck : std::uint8_t {
    ReadOnly,
    Text,               // any text of 0 to 255 octets
    Range,              // a number (or number text) from low to high
    Values,             // one of the values whose bit is set in values
    Address,            // 4 octets
    ConfigurationName,  // the name of one of the monitoring configurations
    Bandwidth,          // low to high MHz; 6 to high on a port with the W61 option
    Preselector,        // 1 or 2 on a port with the option; nothing without it
};

struct SimWrite {
    SimCheck check = SimCheck::ReadOnly;
    double low = 0;
    double high = 0;
    bool lowOpen = false;       // low itself is refused
    std::uint32_t values = 0;   // Values: bit v allows v
    std::uint8_t alsoType = 0;  // a wire type accepted beside the column's own
};

struct SimColumn {
    const char* name;
    std::uint32_t number;
    SimCodec codec;
    SimInitial initial{};
    SimWrite write{};
    bool w61 = false;  // only on ports with the W61 option
};

enum class SimRows : std::uint8_t {
    Scalars,     // the column number then .0
    Analyzers,   // .MAC
    Ports,       // .MAC.port
    Presets,     // .MAC.row, one per IP preset of the analyzer
    LogEntries,  // .MAC.port.seq
};

struct SimTable {
    const char* key;    // the scenario's name for it
    const char* entry;  // below the base OID
    SimRows rows;
    // Ports: a port has a row when its capability has one of these bits
    // (every port when 0).
    std::uint16_t needs;
    std::span<const SimColumn> columns;
};

// The standard system group: entry .1.3.6.1.2.1.1, outside the base.
const SimTable& SimSystemGroup();
inline constexpr const char* SIM_SYSTEM_GROUP = ".1.3.6.1.2.1.1";

// Every table below the base, in OID order of their entries.
std::span<const SimTable> SimCatalogue();

// By key; null when there is none.
const SimTable* FindSimTable(std::string_view key);
const SimColumn* FindSimColumn(const SimTable& table, std::string_view name);

// Default limits of a monitoring configuration: the limit id and its text.
struct SimLimit {
    std::uint32_t id;
    const char* text;
};
std::span<const SimLimit> SimDefaultLimits();
