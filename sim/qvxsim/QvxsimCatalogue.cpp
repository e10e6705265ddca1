/*
 * Holds the simulated instrument's object tree as constant data: which tables it has, their
 * columns, the value each starts with and the rule for writing it. Small constexpr makers build
 * the columns, the columns form the tables, and TABLES ties each table to a key, an OID suffix, a
 * kind of row and the port capability it needs. The functions at the end hand these out as views
 * or look them up by name. QvxsimBehaviour.cpp finds tables by key and columns by name, number or
 * codec, so a change to one of these reaches further than the table itself. Nothing here changes
 * at run time, so the functions may be called in any order.
 */
#include "QvxsimCatalogue.h"

namespace {

using enum SimCodec;

// Column makers, so that each table below reads one column per line.

constexpr SimColumn Int(const char* name, std::uint32_t number, double value, bool steps = false,
                        SimWrite write = {}) {
    // The write rule is passed on as given; a column made without one carries a default SimWrite.
    return {name, number, Integer, {.number = value, .steps = steps}, write};
}

constexpr SimColumn Gauge(const char* name, std::uint32_t number, double value, bool steps = false,
                          SimWrite write = {}) {
    return {name, number, Unsigned, {.number = value, .steps = steps}, write};
}

constexpr SimColumn Str(const char* name, std::uint32_t number, const char* value,
                        SimWrite write = {}) {
    return {name, number, Text, {.text = value}, write};
}

// A number as the instrument writes it in text, with a unit after it.
constexpr SimColumn Measured(const char* name, std::uint32_t number, double value, int decimals,
                             const char* unit = "") {
    // The text field holds the unit here, not a value. The codec matters beyond the format: in the
    // receivers' measurement tables, NumberText columns are the ones that answer NAN after a
    // retune.
    return {name,
            number,
            NumberText,
            {.number = value, .text = unit, .decimals = decimals, .steps = true}};
}

// A small number, such as a bit error ratio, in the exponent form.
constexpr SimColumn Ratio(const char* name, std::uint32_t number, double value) {
    // Also a NumberText column, so it takes part in the NAN window as the measured values do.
    return {name,
            number,
            NumberText,
            {.number = value, .decimals = 3, .exponent = true, .steps = true}};
}

// A centre frequency in MHz, written with six decimals.
constexpr SimColumn Frequency(std::uint32_t number, double value, double high) {
    // The name is fixed because each receiver table calls its frequency column the same; only the
    // column number, the start value and the upper limit differ. The lower bound is open, so 0
    // itself is outside the range.
    return {"centerFrequency",
            number,
            NumberText,
            {.number = value, .decimals = 6, .steps = true},
            {.check = SimCheck::Range, .low = 0, .high = high, .lowOpen = true}};
}

// Marks a copy of a finished column, so it can be put around any of the makers above.
constexpr SimColumn W61(SimColumn column) {
    column.w61 = true;
    return column;
}

// alsoType names a further SNMP type that a write may carry, for columns that are read as one type
// and written as another.
constexpr SimWrite Range(double low, double high, std::uint8_t alsoType = 0) {
    return {.check = SimCheck::Range, .low = low, .high = high, .alsoType = alsoType};
}

// Packs the allowed numbers into a bit mask: 0, 1 and 3 give 1 + 2 + 8 = 11. The numbers must lie
// from 0 to 31; in these constexpr tables a larger one would not compile.
constexpr SimWrite Values(std::initializer_list<int> values) {
    std::uint32_t bits = 0;
    for (const int value : values) {
        bits |= 1U << value;
    }
    return {.check = SimCheck::Values, .values = bits};
}

// Checks keep their SimCheck prefix because the codecs are in scope unqualified and share names
// with them, such as Text and Address.
constexpr SimWrite TEXT{.check = SimCheck::Text};
// The tag of INTEGER in SNMP's encoding.
constexpr std::uint8_t INTEGER_TYPE = 0x02;

// The last number of each row is the port type that PORT_TYPES lists for that input, for example 5
// for DVBT and inDVBT. DVBC goes with inJ83A, 9. The two lists must be changed together.
constexpr SimInputType INPUT_TYPES[] = {
    {"ASI", SIM_CAP_ASI, 2},    {"310M", SIM_CAP_310M, 3},    {"SPI", SIM_CAP_SPI, 7},
    {"DVBT", SIM_CAP_DVBT, 5},  {"DVBS", SIM_CAP_DVBS, 6},    {"IP", SIM_CAP_IP, 8},
    {"DVBC", SIM_CAP_DVBC, 9},  {"J83B", SIM_CAP_J83B, 10},   {"J83C", SIM_CAP_J83C, 11},
    {"ATSC", SIM_CAP_ATSC, 12}, {"DVBT2", SIM_CAP_DVBT2, 14},
};

// "off" and "outLoopThrough" are no inputs and so have no row in INPUT_TYPES. The number 13 is not
// used, and the write rule of the port's type column leaves it out too.
constexpr SimNamedValue PORT_TYPES[] = {
    {"off", 1},     {"inASI", 2},   {"inSMPTE310M", 3}, {"outLoopThrough", 4}, {"inDVBT", 5},
    {"inDVBS", 6},  {"inSPI", 7},   {"inIP", 8},        {"inJ83A", 9},         {"inJ83B", 10},
    {"inJ83C", 11}, {"inATSC", 12}, {"inDVBT2", 14},
};

// Info is the number that QvxsimBehaviour.cpp gives its own log entries as CLASS_INFO.
constexpr SimNamedValue LOG_CLASSES[] = {{"Alarm", 1}, {"Warning", 2}, {"Info", 3}, {"System", 4}};

// System, 4, is the state of the monitoring and clearing events that the simulator logs itself.
constexpr SimNamedValue LOG_STATES[] = {
    {"New", 1}, {"Continued", 2}, {"Disappeared", 3}, {"System", 4}};

// The numbers are those of the standard SNMP system group. Time ticks are hundredths of a second,
// so the start value of 360000 is one hour.
constexpr SimColumn SYSTEM[] = {
    Str("description", 1, "QVX broadcast monitoring instrument (simulated)"),
    {"upTime", 3, Ticks, {.number = 360000}},
    Str("contact", 4, "operator@example.invalid", TEXT),
    Str("name", 5, "qvx-sim", TEXT),
    Str("location", 6, "Transmitter hall", TEXT),
};

constexpr SimColumn SITE[] = {
    Str("name", 1, "QVX site"),        Str("firmwareVersion", 5, "4.2.1"),
    Str("imageVersion", 6, "4.2.1-7"), Str("stockNumber", 7, "2110.4000.02"),
    Str("serialNumber", 8, "100123"),
};

constexpr SimColumn ANALYZER[] = {
    {"ipAddress", 3, Address, {.text = "192.168.10.#"}},
    Str("state", 4, "running"),
    {"time", 5, DateTime, {.text = "2024-03-11 09:30:00.0 +01:00", .steps = true}},
    Int("externalClock", 6, 0),
    Int("indicateAnalyzer", 7, 2),
    Str("serialNumber", 9, "1004#"),
    Str("stockNumber", 10, "2110.4100.#"),
    Str("firmwareVersion", 11, "4.2.#"),
    Measured("boardTemperature", 14, 41.5, 1),
    Gauge("mainMemorySize", 15, 536870912),
    Int("mainMemoryState", 16, 1),
    Gauge("tsMemorySize", 17, 1073741824),
    Int("tsMemoryState", 18, 1),
    Int("nvMemoryState", 19, 1),
    Int("realTimeClockState", 20, 1),
    Int("batteryState", 21, 1),
    Int("ntpSyncState", 22, 1),
};

// The type and the monitoring configuration name are set up by the builder,
// which knows the port's capability and the configurations. Every port type
// the instrument names may be written to any port: the IP edition switches
// ports to IP and ASI whatever they report to offer.
constexpr SimColumn PORT[] = {
    {"capability", 2, Capability, {}},
    {"type", 3, PortType, {.number = 1}, Values({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14})},
    Gauge("monitoringConfigIndex", 4, 0),
    Str("inputName", 5, "Input #", TEXT),
    Str("folderName", 6, "Folder #"),
    Str("diagnosticState", 7, "OK"),
    Str("userText1", 10, "Site #", TEXT),
    Str("userText2", 11, "Alias #", TEXT),
    Str("userText3", 12, "Note #"),
    Int("selectInput", 13, 1),
    Str("goldenStreamExportFileName", 14, "golden_#.ts"),
    Str("tsCaptureFileName", 15, "capture_#.ts"),
    Int("tsCaptureEnable", 16, 0),
    Int("tsCaptureBufferStatus", 17, 1),
    Int("ledState", 20, 1),
    {"stateBits", 21, Bits, {.text = "80 00"}},
    Str("monitoringConfigName", 25, "", {.check = SimCheck::ConfigurationName}),
    Int("decoderSelect", 30, 0),
};

// Monitoring control of a port: 1 starts and 2 stops monitoring; 1 clears
// the event log.
constexpr SimColumn CONTROL[] = {
    Int("monitoringControl", 1, 2, false, Values({1, 2})),
    Int("clearLog", 2, 2, false, Values({1})),
};

// A write to any column of this table counts as a retune, as it does for the DVBS, cable and
// DVB-T2 tables, so a column added here gets that hook as well. Bandwidth and preselector have
// checks of their own, where the DVB-T2 table does with a plain range and a list.
constexpr SimColumn DVBT[] = {
    Frequency(5, 474.0, 2000.0),
    Gauge("channelBandwidth", 6, 8, false, {.check = SimCheck::Bandwidth, .low = 5, .high = 8}),
    Int("frequencyOffset", 7, 2, false, Range(2, 4)),
    Int("stream", 8, 1, false, Range(0, 1)),
    Int("preselector", 10, 1, false, {.check = SimCheck::Preselector}),
};

// lnbControl needs a list because 2 is not allowed; a range from 0 to 3 would let it through.
constexpr SimColumn DVBS[] = {
    Frequency(5, 1550.0, 3000.0),
    Int("symbolRate", 6, 27500000, false, Range(1, 100000000)),
    Int("standard", 7, 1, false, Range(0, 2)),
    Int("lnbControl", 8, 1, false, Values({0, 1, 3})),
    Int("polarisation", 9, 2, false, Range(0, 3)),
    Int("satellite", 10, 1, false, Range(1, 4)),
    Int("frequencySearchRange", 11, 5, false, Range(0, 50)),
    Int("spectrum", 12, 0, false, Range(0, 2)),
};

// The bandwidth is read as an unsigned number and the symbol rate as a
// number text, yet both are written as INTEGER: the instrument takes either.
constexpr SimColumn CABLE[] = {
    Frequency(5, 346.0, 2000.0),
    Gauge("channelBandwidth", 6, 8, false, Range(6, 8, INTEGER_TYPE)),
    Int("constellation", 7, 3, false, Range(0, 5)),
    {"symbolRate", 8, NumberText, {.number = 6900000}, Range(1, 100000000, INTEGER_TYPE)},
    Int("sidebandPosition", 9, 0, false, Range(0, 2)),
};

// The rows belong to presets, not ports, and a write here does not count as a retune. The six
// values of rowStatus are those of the standard RowStatus type, from 1, active, to 6, destroy.
constexpr SimColumn IP_PRESET[] = {
    Int("state", 2, 1, false, Values({1, 2})),
    Str("name", 3, "Preset #", TEXT),
    {"destinationAddress", 4, Address, {.text = "239.1.1.#"}, {.check = SimCheck::Address}},
    Int("destinationPort", 5, 1234, true, Range(1, 65535)),
    {"sourceAddress", 6, Address, {.text = "10.0.0.#"}, {.check = SimCheck::Address}},
    Str("monitoringConfiguration", 7, "", {.check = SimCheck::ConfigurationName}),
    Int("use1", 8, 2, false, Values({1, 2})),
    Int("use2", 9, 2, false, Values({1, 2})),
    Int("use3", 10, 2, false, Values({1, 2})),
    Int("rowStatus", 11, 1, false, Range(1, 6)),
};

// Its column numbers follow the DVB-T table for frequency, bandwidth, offset and preselector;
// column 8 is the plpId here and the stream there.
constexpr SimColumn DVBT2[] = {
    Frequency(5, 554.0, 2000.0),
    Gauge("channelBandwidth", 6, 8, false, Range(5, 8)),
    Int("frequencyOffset", 7, 2, false, Range(2, 4)),
    Int("plpId", 8, 0, false, Range(0, 255)),
    Int("preselector", 10, 1, false, Values({1, 2})),
};

// The start values keep each reading between its minimum and maximum, such as -44.1, -42.5 and
// -41.3 dBm for the level; new values should do the same. The name carrierLocked is what the
// behaviour looks for when it unlocks the carrier.
constexpr SimColumn DVBT_MEASUREMENT[] = {
    Measured("levelMin", 5, -44.1, 1, " dBm"),
    Measured("levelMax", 6, -41.3, 1, " dBm"),
    Measured("levelValue", 7, -42.5, 1, " dBm"),
    Measured("merMin", 8, 30.2, 1, " dB"),
    Measured("merMax", 9, 33.8, 1, " dB"),
    Measured("merValue", 10, 32.4, 1, " dB"),
    Ratio("berMax", 11, 3.2e-7),
    Ratio("berAfterValue", 12, 1.1e-8),
    Measured("perMax", 13, 2.0, 1),
    Measured("perValue", 14, 0.2, 1),
    Int("agcLocked", 15, 1),
    Int("carrierLocked", 16, 1),
    Int("mpegLocked", 17, 1),
    Int("fftTps", 18, 2),
    Int("constellationTps", 19, 2),
    Int("guardIntervalTps", 20, 3),
    Int("hierarchyTps", 21, 0),
    Int("codeRateTps", 22, 1),
    Gauge("cellId", 23, 1001, true),
    W61(Ratio("berBeforeValue", 25, 2.4e-4)),
    W61(Int("frequencyOffsetValue", 28, 120, true)),
    W61(Int("bitrateOffsetValue", 31, -3, true)),
    W61(Int("sidebandPosition", 33, 0)),
    W61(Int("referenceFrequencyLocked", 34, 1)),
    W61(Int("timeSlicingOn", 35, 0)),
    W61(Int("mpeFecOn", 36, 0)),
    W61(Int("indepthInterleaverOn", 37, 0)),
};

// frequencyOffset and symbolRateOffset are integers here, so they keep their numbers while the
// readings in text answer NAN.
constexpr SimColumn DVBS_MEASUREMENT[] = {
    Measured("levelMin", 5, -52.0, 1, " dBm"),
    Measured("levelMax", 6, -49.6, 1, " dBm"),
    Measured("levelValue", 7, -50.8, 1, " dBm"),
    Int("frequencyOffset", 8, 250, true),
    Measured("cnMin", 9, 11.2, 1, " dB"),
    Measured("cnMax", 10, 12.9, 1, " dB"),
    Measured("cnValue", 11, 12.1, 1, " dB"),
    Measured("ebn0Min", 12, 8.4, 1, " dB"),
    Measured("ebn0Max", 13, 10.1, 1, " dB"),
    Measured("ebn0Value", 14, 9.3, 1, " dB"),
    Measured("merMin", 15, 11.0, 1, " dB"),
    Measured("merMax", 16, 12.7, 1, " dB"),
    Measured("merValue", 17, 11.8, 1, " dB"),
    Ratio("berBeforeViterbiMax", 18, 4.5e-4),
    Ratio("berBeforeViterbiValue", 19, 2.1e-4),
    Ratio("berAfterViterbiMax", 20, 3.0e-8),
    Ratio("berAfterViterbiValue", 21, 1.2e-9),
    Measured("perMax", 22, 1.0, 1),
    Measured("perValue", 23, 0.1, 1),
    Int("carrierLocked", 24, 1),
    Int("constellationTps", 25, 1),
    Int("codeRateTps", 26, 5),
    Int("spectrum", 27, 1),
    Int("symbolRateOffset", 28, -12, true),
    Int("pilots", 29, 1),
    Ratio("berBeforeBchMax", 30, 2.0e-7),
    Ratio("berBeforeBchValue", 31, 6.5e-8),
    Ratio("berBeforeLdpcMax", 32, 3.3e-3),
    Ratio("berBeforeLdpcValue", 33, 1.7e-3),
};

// Here the two offsets are texts with a unit, so unlike their DVBS namesakes they do answer NAN
// after a retune. The levels are in dBuV and therefore positive, where the other receivers give
// negative dBm.
constexpr SimColumn CABLE_MEASUREMENT[] = {
    Measured("levelMin", 5, 62.0, 1, " dBuV"),
    Measured("levelMax", 6, 64.8, 1, " dBuV"),
    Measured("levelValue", 7, 63.5, 1, " dBuV"),
    Measured("frequencyOffset", 8, 12.5, 1, " kHz"),
    Measured("symbolRateOffset", 9, -0.8, 1, " ppm"),
    Measured("merMin", 10, 36.1, 1, " dB"),
    Measured("merMax", 11, 38.9, 1, " dB"),
    Measured("merValue", 12, 37.6, 1, " dB"),
    Ratio("berBeforeRsMax", 13, 5.0e-6),
    Ratio("berBeforeRsValue", 14, 8.2e-7),
    Measured("perMax", 15, 0.5, 1),
    Measured("perValue", 16, 0.1, 1),
    Int("carrierLocked", 17, 1),
    Int("mpegLocked", 18, 1),
};

// The figures fit together: 7 transport stream packets of 188 bytes make the 1316 bytes of data in
// an IP packet, and the IP bit rate lies above that of the stream it carries. The port behaviour
// leaves this table alone, so a retune does not disturb it.
constexpr SimColumn IP_MEASUREMENT[] = {
    Gauge("tsPacketsPerIpPacket", 2, 7),
    Gauge("ipDataLength", 3, 1316),
    Gauge("ipBitRate", 4, 15200000, true),
    Gauge("tsBitRate", 5, 14800000, true),
    Gauge("nominalTsBitRate", 6, 14750000, true),
    Gauge("interarrivalJitter", 7, 120, true),
    Gauge("mdiDelayFactor", 8, 18, true),
    Gauge("mdiMediaLossRate", 10, 0),
    Gauge("dataType", 12, 2),
};

// Has no minimum or maximum columns. The error ratio falls along the decoding chain, from 4.1e-4
// before LDPC to 3.0e-9 before BCH.
constexpr SimColumn DVBT2_MEASUREMENT[] = {
    Measured("levelValue", 7, -45.6, 1, " dBm"),
    Measured("merValue", 10, 28.7, 1, " dB"),
    Ratio("berBeforeLdpcValue", 12, 4.1e-4),
    Int("bbFramesAfterBch", 14, 2),
    Int("agcLocked", 15, 1),
    Int("carrierLocked", 16, 1),
    Int("mpegLocked", 17, 1),
    Ratio("berBeforeBchValue", 19, 3.0e-9),
    Int("frequencyOffsetValue", 22, 85, true),
    Int("bitrateOffsetValue", 25, 2, true),
    Int("ldpcIterations", 29, 8, true),
    Int("fft", 45, 5),
    Int("guardInterval", 47, 4),
    Gauge("cellId", 56, 2001, true),
    Gauge("networkId", 57, 12289, true),
    Gauge("plpId", 70, 0),
    Gauge("plpGroupId", 76, 1),
    Int("plpCodeRate", 77, 2),
    Int("plpConstellation", 78, 3),
    Int("plpRotated", 79, 1),
    Int("plpFecType", 80, 1),
};

// Append writes columns 2 to 9 by number and EntryColumns removes the same ones. A column added
// here needs both changed, or new entries would lack it and removed entries would leave it behind.
constexpr SimColumn LOG_ENTRY[] = {
    {"time", 2, DateTime, {.text = "2024-03-11 09:30:00.0 +01:00", .steps = true}},
    {"class", 3, LogClass, {.number = 3}},
    {"state", 4, LogState, {.number = 1}},
    Int("event", 5, 101),
    Str("detail", 6, "Detail #"),
    Int("pid", 7, 256, true),
    Gauge("service", 8, 1, true),
    Gauge("duration", 9, 10, true),
};

// Kept out of TABLES, so neither SimCatalogue nor FindSimTable returns it; callers get it from
// SimSystemGroup.
constexpr SimTable SYSTEM_GROUP = {"system", "", SimRows::Scalars, 0, SYSTEM};

// A capability of 0 stands where a table is not tied to one kind of receiver. AttachPortBehaviour
// uses the eight receiver keys without testing for a missing table, so a key renamed here must be
// renamed there. It also reaches into "port", "control" and "logEntry" by OID suffix and column
// number, which must stay as they are or be changed in both places.
constexpr SimTable TABLES[] = {
    {"site", ".3.1.1", SimRows::Scalars, 0, SITE},
    {"analyzer", ".3.1.2.3.1", SimRows::Analyzers, 0, ANALYZER},
    {"port", ".3.1.2.5.1", SimRows::Ports, 0, PORT},
    {"control", ".3.1.3.9.1", SimRows::Ports, 0, CONTROL},
    {"dvbt", ".3.1.5.5.1", SimRows::Ports, SIM_CAP_DVBT, DVBT},
    {"dvbs", ".3.1.5.10.1", SimRows::Ports, SIM_CAP_DVBS, DVBS},
    {"cable", ".3.1.5.15.1", SimRows::Ports, SIM_CAP_CABLE, CABLE},
    {"ipPreset", ".3.1.5.20.1", SimRows::Presets, 0, IP_PRESET},
    {"dvbt2", ".3.1.5.25.1", SimRows::Ports, SIM_CAP_DVBT2, DVBT2},
    {"dvbtMeasurement", ".3.2.1.1.1", SimRows::Ports, SIM_CAP_DVBT, DVBT_MEASUREMENT},
    {"dvbsMeasurement", ".3.2.1.2.1", SimRows::Ports, SIM_CAP_DVBS, DVBS_MEASUREMENT},
    {"cableMeasurement", ".3.2.1.3.1", SimRows::Ports, SIM_CAP_CABLE, CABLE_MEASUREMENT},
    {"ipMeasurement", ".3.2.1.5.1", SimRows::Presets, 0, IP_MEASUREMENT},
    {"dvbt2Measurement", ".3.2.1.6.1", SimRows::Ports, SIM_CAP_DVBT2, DVBT2_MEASUREMENT},
    {"logEntry", ".3.13.3.1", SimRows::LogEntries, 0, LOG_ENTRY},
};

// Every limit id that some edition reads, with a value a healthy signal keeps.
constexpr SimLimit DEFAULT_LIMITS[] = {
    {8011, "-65.0"},     {8012, "-20.0"},   {8021, "24.0"},     {8031, "2.0E-4"},
    {8032, "1.0E-2"},    {8041, "10"},      {8111, "-70.0"},    {8112, "-25.0"},
    {8121, "8.0"},       {8122, "6.0"},     {8124, "4.5"},      {8132, "2.0E-2"},
    {8133, "2.0E-4"},    {8141, "10"},      {8211, "45.0"},     {8212, "80.0"},
    {8221, "28.0"},      {8231, "1.0E-4"},  {8241, "10"},       {8310, "50"},
    {8320, "5"},         {8334, "188"},     {8335, "1500"},     {8336, "1000000"},
    {8337, "100000000"}, {8338, "1000000"}, {8339, "90000000"}, {8340, "1000000"},
    {8341, "90000000"},  {8411, "-70.0"},   {8412, "-20.0"},    {8421, "20.0"},
    {8431, "1.0E-2"},    {8432, "1.0E-7"},  {8472, "50000"},    {8474, "100"},
};

}  // namespace

// Like the other spans returned below, a view of a constant array that stays valid for the whole
// run.
std::span<const SimInputType> SimInputTypes() {
    return INPUT_TYPES;
}

std::span<const SimNamedValue> SimPortTypeNames() {
    return PORT_TYPES;
}

std::span<const SimNamedValue> SimLogClassNames() {
    return LOG_CLASSES;
}

std::span<const SimNamedValue> SimLogStateNames() {
    return LOG_STATES;
}

const SimTable& SimSystemGroup() {
    return SYSTEM_GROUP;
}

std::span<const SimTable> SimCatalogue() {
    return TABLES;
}

// Compares the whole key, case included, and returns null when nothing matches. "system" is not
// found this way either.
const SimTable* FindSimTable(std::string_view key) {
    for (const SimTable& table : TABLES) {
        if (key == table.key) {
            return &table;
        }
    }
    return nullptr;
}

// A name is unique only within its table: carrierLocked is column 16 for DVB-T, 24 for DVBS and 17
// for cable. A number found in one table must not be used in another.
const SimColumn* FindSimColumn(const SimTable& table, std::string_view name) {
    for (const SimColumn& column : table.columns) {
        if (name == column.name) {
            return &column;
        }
    }
    return nullptr;
}

// The values are texts, so forms such as "2.0E-4" and "-65.0" are kept just as they are written
// above.
std::span<const SimLimit> SimDefaultLimits() {
    return DEFAULT_LIMITS;
}
