#pragma once

// What the program knows of the connected instrument: the record `Qvx` (type
// QvxInstrument) with its analyzers, their input ports and IP presets, and
// the monitoring configurations with their RF limits. Detection fills it
// (QvxControl.h); every measurement context holds a copy, which the
// operations on one port take by value.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "LockedString.h"
#include "SnmpManager.h"
#include "qvx.h"

// The lengths the record's texts are cut to (each holds at most length - 1
// characters).
inline constexpr std::size_t kAgentAddressLength = 50;
inline constexpr std::size_t kCommunityLength = 50;
inline constexpr std::size_t kSiteNameLength = 256;
inline constexpr std::size_t kBaseOidLength = 100;
inline constexpr std::size_t kConfigurationNameLength = 256;
inline constexpr std::size_t kPresetTextLength = 256;
inline constexpr std::size_t kPresetAddressTextLength = 50;

inline constexpr int kMaxAnalyzers = 8;
inline constexpr int kMaxPorts = 4;
inline constexpr int kOwnPresets = 3;

// The limits a monitoring configuration sets for the measured RF values. Each
// edition reads its own few (QVX_GetLimits); the others stay 0.
struct RfLimits {
    double levelMax = 0;
    double levelMin = 0;
    double merMin = 0;
    double perMax = 0;
    double dvbtBerAfterViterbiMax = 0;
    double dvbtBerBeforeViterbiMax = 0;  // ports with the W61 option
    double dvbsCnMin = 0;
    double dvbsEbn0Min = 0;
    double dvbsBerFirstMax = 0;   // before Viterbi; DVB-S2: before LDPC
    double dvbsBerSecondMax = 0;  // after Viterbi; DVB-S2: before BCH
    double cableBerBeforeRsMax = 0;
    double ipLimit8310 = 0;  // MDI delay factor
    double ipLimit8320 = 0;  // MDI media loss rate
    double ipDataLengthMin = 0;
    double ipDataLengthMax = 0;
    double ipBitRateMin = 0;
    double ipBitRateMax = 0;
    double ipTsBitRateMin = 0;
    double ipTsBitRateMax = 0;
    double ipNominalTsBitRateMin = 0;
    double ipNominalTsBitRateMax = 0;
    double dvbt2BerBeforeLdpcMax = 0;
    double dvbt2BerBeforeBchMax = 0;
    double dvbt2FrequencyOffsetMax = 0;  // Hz, absolute
    double dvbt2BitrateOffsetMax = 0;    // ppm, absolute

    bool operator==(const RfLimits&) const = default;
};

// One of the instrument's named monitoring configurations. A configuration
// entry stores the 0-based position of its choice in the list.
struct MonitorConfiguration {
    std::string name;  // at most 255 characters; its octets index its limits
    RfLimits limits;
};

// One IP preset of an analyzer that the program did not create.
struct IpPreset {
    std::string name;  // at most 255 characters
    Ipv4Address address{};
    std::string addressText;              // "%d.%d.%d.%d"
    std::string monitoringConfiguration;  // at most 255 characters
    int port = 0;
    Ipv4Address sourceAddress{};
    std::string sourceAddressText;  // "%d.%d.%d.%d"
};

// One input port of an analyzer.
struct AnalyzerPort {
    // 1 when the port offers an input type of the edition.
    int usable = 0;
    // One flag per PortCapabilitySlot, masked for the edition.
    PortCapability capability{};
    int type = 0;  // the current PortType
    // 1 with the instrument's W61 option; probed in the DVB-T/H edition only.
    int hasW61 = 0;
};

struct Analyzer {
    std::array<AnalyzerPort, kMaxPorts> ports{};  // port p is entry p - 1
    int portCount = 0;                            // 0 to 4; the ports at or beyond it mean nothing
    MacAddress mac{};
    // IP edition: the rows of the program's own three presets; 0 otherwise.
    std::array<int, kOwnPresets> ownPresetRows{};
    // IP edition: the preset rows found before the own ones were made.
    int foreignPresetCount = 0;
    // IP edition: those presets in the order found; empty otherwise.
    std::vector<IpPreset> foreignPresets;
};

struct QvxInstrument {
    // The connection fields change these while an activation, a recovery or
    // a cycle start reads them.
    LockedString agentAddress;  // the SNMP agent's IPv4 address text
    LockedString community;     // for every GET and SET on the instrument
    SnmpSession session = 0;    // 0 when none is open
    std::string siteName;       // at most 255 characters
    int analyzerCount = 0;      // valid entries of analyzers, 0 to 8
    // Entry i is analyzer number i + 1 of the input texts "A%d P%d".
    std::array<Analyzer, kMaxAnalyzers> analyzers{};
    // In the order the instrument lists them.
    std::vector<MonitorConfiguration> monitorConfigurations;
    // A measurement thread's copy: the limits of the configuration in use;
    // none while the thread's list does not hold that configuration (its
    // readings are then judged against no limit). The global record never
    // fills it.
    std::optional<RfLimits> currentLimits;
    // QVX_BASE_OID or QVXS_BASE_OID: every instrument OID starts with it.
    std::string baseOid;
    int isQvxs = 0;  // 1 when the instrument answered only under the QVXS base
};
