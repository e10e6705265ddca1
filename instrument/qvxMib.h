#pragma once

// The instrument's MIB as this program uses it: the two base OIDs, the
// catalogue of objects (suffix, index form, value kind, how each is read and
// written), one accessor per readable object, the event-log record and the
// value encodings of the configuration tables.
//
// An instrument OID is the base OID text, the object's suffix and the row's
// index text. An accessor appends exactly one GET binding of its object to a
// list and sends nothing: the destination receives the value only when the
// list is sent with qvx_GetAllBindings, so it must stay valid until then. An
// accessor that fails has emptied the list (qvx_AttachGetBinding's rule).
//
//   BindingList list;
//   std::int32_t type = 0;
//   FunctionStatus s = qvx_AttachGetAnalyzerPortType(list, Qvx.baseOid, mac, 2, &type);
//   if (s.code < 0) return s;
//   s = qvx_GetAllBindings(session, std::move(list));

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qvx.h"

// ---- Base OIDs: every instrument object lies under the base of its family ----

inline constexpr const char* QVX_BASE_OID = ".1.3.6.1.4.1.4917.127.1.1.157";
inline constexpr const char* QVXS_BASE_OID = ".1.3.6.1.4.1.4917.127.1.1.152";

// ---- Coded values of the catalogue ----

// Port table column 3: the port's current input type.
enum PortType : std::int32_t {
    PORT_TYPE_OFF = 1,
    PORT_TYPE_IN_ASI = 2,
    PORT_TYPE_IN_SMPTE310M = 3,
    PORT_TYPE_OUT_LOOP_THROUGH = 4,
    PORT_TYPE_IN_DVBT = 5,
    PORT_TYPE_IN_DVBS = 6,
    PORT_TYPE_IN_SPI = 7,
    PORT_TYPE_IN_IP = 8,
    PORT_TYPE_IN_J83A = 9,  // the program's DVB-C
    PORT_TYPE_IN_J83B = 10,
    PORT_TYPE_IN_J83C = 11,
    PORT_TYPE_IN_ATSC = 12,
    PORT_TYPE_IN_DVBT2 = 14,
    // 15 has no name; like 4 it is switched off without stopping monitoring.
};

// Event-log entry column 3.
enum LogClass : std::int32_t {
    LOG_CLASS_ALARM = 1,
    LOG_CLASS_WARNING = 2,
    LOG_CLASS_INFO = 3,
    LOG_CLASS_SYSTEM = 4,
};

// Event-log entry column 4.
enum LogState : std::int32_t {
    LOG_STATE_NEW = 1,
    LOG_STATE_CONTINUED = 2,
    LOG_STATE_DISAPPEARED = 3,
    LOG_STATE_SYSTEM = 4,
};

// ---- Event log ----

// The instrument numbers a port's log entries modulo this: after a wrap the
// highest number held can be below the lowest.
inline constexpr std::uint32_t LOG_SEQUENCE_MODULUS = 4000000000U;
// Outside every sequence number: a reader's last-read number before it has
// read any entry.
inline constexpr std::uint32_t LOG_SEQUENCE_NONE_READ = 4200000000U;
// The event that confirms that a port's monitoring has stopped.
inline constexpr std::int32_t LOG_EVENT_MONITORING_STOP = 407;

// One downloaded entry of a port's event log. The downloader sets
// sequenceNumber (the seq of the row's index); every other field is the
// destination of one entry-table accessor.
struct LogEntry {
    std::uint32_t sequenceNumber = 0;
    DateAndTime time;
    std::int32_t logClass = 0;  // a LogClass
    std::int32_t state = 0;     // a LogState
    std::int32_t event = 0;     // event number, texts in QvxLogEntryTexts
    std::string detail;         // at most 255 characters
    std::int32_t pid = 0;
    std::uint32_t service = 0;
    std::uint32_t duration = 0;
};

// Reads a port's info row (lowest and highest sequence number, entry count)
// in one GET request. A failed attach or request returns its status unchanged.
FunctionStatus qvx_GetLogInfoTable(SnmpSession session, const std::string& baseOid,
                                   std::uint32_t& lowest, std::uint32_t& highest,
                                   std::uint32_t& count, const MacAddress& mac, int port);

// ---- Value encodings of the configuration tables ----

// The centre frequency column holds MHz as the text "%f" writes (six
// decimals: 474 MHz is "474.000000"), with a decimal point in every locale.
std::string qvx_CenterFrequencyText(double megahertz);

// Symbol rates go to the instrument as whole symbols per second: the MSymb/s
// value times 1000000, rounded to the nearest integer. Cutting the fraction
// off would send 4.1 MSymb/s as 4099999, because 4.1 has no exact binary
// form. Values beyond the INTEGER range are held at its ends, NaN sends 0.
std::int32_t qvx_SymbolRateToInstrument(double megasymbolsPerSecond);

// ---- The catalogue ----

// The destination type of each value kind, as the binding layer decodes it.
template <ValueKind K>
struct QvxKindDestinationOf;
template <>
struct QvxKindDestinationOf<KIND_INT32> {
    using type = std::int32_t;
};
template <>
struct QvxKindDestinationOf<KIND_UINT32> {
    using type = std::uint32_t;
};
template <>
struct QvxKindDestinationOf<KIND_TEXT> {
    using type = std::string;
};
template <>
struct QvxKindDestinationOf<KIND_DAT> {
    using type = DateAndTime;
};
template <>
struct QvxKindDestinationOf<KIND_FP> {
    using type = double;
};
template <>
struct QvxKindDestinationOf<KIND_MF> {
    using type = MeasureFloat;
};
template <>
struct QvxKindDestinationOf<KIND_APC> {
    using type = PortCapability;
};
template <>
struct QvxKindDestinationOf<KIND_IPV4> {
    using type = Ipv4Address;
};
template <>
struct QvxKindDestinationOf<KIND_MAC_TEXT> {
    using type = MacAddress;
};
template <>
struct QvxKindDestinationOf<KIND_MAC> {
    using type = MacAddress;
};
template <>
struct QvxKindDestinationOf<KIND_APSB> {
    using type = PortStateBits;
};
template <ValueKind K>
using QvxKindDestination = typename QvxKindDestinationOf<K>::type;

// What follows an object's suffix in its OID; every number in decimal after
// a point.
enum MibIndexForm : int {
    MIB_INDEX_NONE,          // scalars: the suffix ends in ".0"
    MIB_INDEX_N,             // analyzer number, 1 to the analyzer count
    MIB_INDEX_MAC,           // the analyzer's six MAC octets
    MIB_INDEX_MAC_PORT,      // MAC, then the port 1 to 4
    MIB_INDEX_MAC_PORT_SEQ,  // MAC.port, then an event-log sequence number, unsigned
    MIB_INDEX_MAC_ROW,       // MAC, then an IP preset row
    MIB_INDEX_NAME_ID,       // one sub-identifier per octet of a name, then a limit id
    MIB_INDEX_ROWS,          // the rows of a column, found by a GETNEXT walk
    MIB_INDEX_ZERO,          // the number 0
};

// How the program reads an object.
enum MibRead : int {
    MIB_READ_NONE,           // written only
    MIB_READ_GET,            // GET, with its value kind
    MIB_READ_GETNEXT_START,  // where a GETNEXT walk over the table's rows starts
    MIB_READ_GETNEXT_WALK,   // its rows' octet strings, read by a GETNEXT walk
};

// How the program writes an object.
enum MibSetSyntax : int {
    MIB_SET_NONE,
    MIB_SET_INTEGER,
    MIB_SET_GAUGE32,
    MIB_SET_OCTET_STRING,  // a text, without a terminating NUL
    MIB_SET_FREQUENCY,     // OCTET STRING of qvx_CenterFrequencyText
    MIB_SET_IPV4_OCTETS,   // OCTET STRING of the 4 address octets, first octet first
};

// The index values an enumerated object is attached with; each form takes
// the fields it names.
struct MibIndex {
    int analyzer = 1;                  // n
    MacAddress mac{};                  // MAC...
    int port = 1;                      // MAC.port...
    std::uint32_t sequenceNumber = 0;  // MAC.port.seq
    int row = 1;                       // MAC.row
    std::string name;                  // name.id
    std::uint32_t limitId = 0;         // name.id
};

// Appends the object's one GET binding at the given index, as its accessor
// does (a destination of another type than the kind's is passed on as a null
// destination of the kind's type, which the reply then cannot be stored in).
using MibAttach = FunctionStatus (*)(BindingList& list, const std::string& baseOid,
                                     const MibIndex& index, BindingDestination destination);

// One object of the catalogue.
struct MibObject {
    const char* name;    // the accessor's name, or the object's own name without one
    bool hasAccessor;    // a function of that name exists
    const char* suffix;  // behind the base OID; a column or a scalar ending in ".0"
    bool standardOid;    // the suffix is a whole MIB-II OID: read it with an empty base
    MibIndexForm index;
    MibRead read;
    std::optional<ValueKind> kind;  // for MIB_READ_GET
    MibSetSyntax set;
    MibAttach attach;  // for MIB_READ_GET; nullptr otherwise
};

// Every object of the catalogue, in table order.
std::span<const MibObject> qvx_MibCatalogue();

// The object's suffix followed by the index text of its form (the column
// alone for MIB_INDEX_ROWS).
std::string qvx_MibObjectSuffix(const MibObject& object, const MibIndex& index);

// The catalogue itself, one row per object:
//   X(shape, name, suffix, index form, value kind, set syntax)
// shape: ACCESSOR (read with GET through the function of that name), DIRECT
// (read with GET through qvx_AttachGetBinding), WALK_START, WALK (read by
// GETNEXT), SET_ONLY (written only). NO_KIND where an object is not read
// with GET.
// clang-format off
#define QVX_MIB_CATALOGUE(X) \
    /* System group (MIB-II: read with an empty base), site and analyzers */ \
    X(ACCESSOR, qvx_AttachGetSystemDescription, ".1.3.6.1.2.1.1.1.0", NONE, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetSystemUptime, ".1.3.6.1.2.1.1.3.0", NONE, KIND_UINT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetSystemContact, ".1.3.6.1.2.1.1.4.0", NONE, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetSystemName, ".1.3.6.1.2.1.1.5.0", NONE, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetSystemLocation, ".1.3.6.1.2.1.1.6.0", NONE, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetSystemSiteName, ".3.1.1.1.0", NONE, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetSystemSiteControllerFirmwareVersion, ".3.1.1.5.0", NONE, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetSystemSiteControllerImageVersion, ".3.1.1.6.0", NONE, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetSystemSiteControllerStockNumber, ".3.1.1.7.0", NONE, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetSystemSiteControllerSerialNumber, ".3.1.1.8.0", NONE, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetSystemAnalyzerCount, ".3.1.2.1.0", NONE, KIND_UINT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetMacAddress, ".3.1.2.2.1.50", N, KIND_MAC, SET_NONE) \
    /* Analyzer table */ \
    X(ACCESSOR, qvx_AttachGetAnalyzerIpAddress, ".3.1.2.3.1.3", MAC, KIND_IPV4, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerState, ".3.1.2.3.1.4", MAC, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerTime, ".3.1.2.3.1.5", MAC, KIND_DAT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerExternalClock, ".3.1.2.3.1.6", MAC, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerIndicateAnalyzer, ".3.1.2.3.1.7", MAC, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerSerialNumber, ".3.1.2.3.1.9", MAC, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerStockNumber, ".3.1.2.3.1.10", MAC, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerFirmwareVersion, ".3.1.2.3.1.11", MAC, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerBordTemp, ".3.1.2.3.1.14", MAC, KIND_FP, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerMainMemorySize, ".3.1.2.3.1.15", MAC, KIND_UINT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerMainMemoryState, ".3.1.2.3.1.16", MAC, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerTsMemorySize, ".3.1.2.3.1.17", MAC, KIND_UINT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerTsMemoryState, ".3.1.2.3.1.18", MAC, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerNVMemoryState, ".3.1.2.3.1.19", MAC, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerRealTimeClockState, ".3.1.2.3.1.20", MAC, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerBatteryState, ".3.1.2.3.1.21", MAC, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerNTPSyncState, ".3.1.2.3.1.22", MAC, KIND_INT32, SET_NONE) \
    /* Port table */ \
    X(WALK_START, PortTableFirstColumn, ".3.1.2.5.1.1", MAC_PORT, NO_KIND, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortCapability, ".3.1.2.5.1.2", MAC_PORT, KIND_APC, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortType, ".3.1.2.5.1.3", MAC_PORT, KIND_INT32, SET_INTEGER) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortMonitoringConfigIndex, ".3.1.2.5.1.4", MAC_PORT, KIND_UINT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortInputName, ".3.1.2.5.1.5", MAC_PORT, KIND_TEXT, SET_OCTET_STRING) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortFolderName, ".3.1.2.5.1.6", MAC_PORT, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDiagnosticState, ".3.1.2.5.1.7", MAC_PORT, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortUserText1, ".3.1.2.5.1.10", MAC_PORT, KIND_TEXT, SET_OCTET_STRING) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortUserText2, ".3.1.2.5.1.11", MAC_PORT, KIND_TEXT, SET_OCTET_STRING) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortUserText3, ".3.1.2.5.1.12", MAC_PORT, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortSelectInput, ".3.1.2.5.1.13", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortGoldenStreamExportFileName, ".3.1.2.5.1.14", MAC_PORT, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortTsCaptureFileName, ".3.1.2.5.1.15", MAC_PORT, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortTsCaptureEnable, ".3.1.2.5.1.16", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortTsCaptureBufferStatus, ".3.1.2.5.1.17", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortLedState, ".3.1.2.5.1.20", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortStateBits, ".3.1.2.5.1.21", MAC_PORT, KIND_APSB, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortMonitoringConfigName, ".3.1.2.5.1.25", MAC_PORT, KIND_TEXT, SET_OCTET_STRING) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDecoderSelect, ".3.1.2.5.1.30", MAC_PORT, KIND_INT32, SET_NONE) \
    /* Monitoring objects and the write test */ \
    X(WALK, MonitoringConfigurationName, ".3.1.3.2.1.3", ROWS, NO_KIND, SET_NONE) \
    X(DIRECT, MonitoringConfigurationRfLimit, ".3.1.3.3.1.3", NAME_ID, KIND_FP, SET_NONE) \
    X(SET_ONLY, PortMonitoringControl, ".3.1.3.9.1.1", MAC_PORT, NO_KIND, SET_INTEGER) \
    X(SET_ONLY, PortClearEventLog, ".3.1.3.9.1.2", MAC_PORT, NO_KIND, SET_INTEGER) \
    X(SET_ONLY, WriteAccessTest, ".5.3.4.1", ZERO, NO_KIND, SET_GAUGE32) \
    /* DVB-T configuration table */ \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtCenterFrequency, ".3.1.5.5.1.5", MAC_PORT, KIND_FP, SET_FREQUENCY) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtChannelBandwidth, ".3.1.5.5.1.6", MAC_PORT, KIND_UINT32, SET_GAUGE32) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtFrequencyOffset, ".3.1.5.5.1.7", MAC_PORT, KIND_INT32, SET_INTEGER) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtStream, ".3.1.5.5.1.8", MAC_PORT, KIND_INT32, SET_INTEGER) \
    X(DIRECT, AnalyzerPortDvbtPreselector, ".3.1.5.5.1.10", MAC_PORT, KIND_INT32, SET_INTEGER) \
    /* DVB-S/S2 configuration table */ \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsCenterFrequency, ".3.1.5.10.1.5", MAC_PORT, KIND_FP, SET_FREQUENCY) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsSymbolRate, ".3.1.5.10.1.6", MAC_PORT, KIND_INT32, SET_INTEGER) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsStandard, ".3.1.5.10.1.7", MAC_PORT, KIND_INT32, SET_INTEGER) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsLNBControl, ".3.1.5.10.1.8", MAC_PORT, KIND_INT32, SET_INTEGER) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsPolarisation, ".3.1.5.10.1.9", MAC_PORT, KIND_INT32, SET_INTEGER) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsSatellite, ".3.1.5.10.1.10", MAC_PORT, KIND_INT32, SET_INTEGER) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsFrequencySearchRange, ".3.1.5.10.1.11", MAC_PORT, KIND_INT32, SET_INTEGER) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsSpectrum, ".3.1.5.10.1.12", MAC_PORT, KIND_INT32, SET_INTEGER) \
    /* Cable configuration table. Bandwidth and symbol rate go out as INTEGER, */ \
    /* which their read kinds do not accept: nothing reads them back. */ \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcCenterFrequency, ".3.1.5.15.1.5", MAC_PORT, KIND_FP, SET_FREQUENCY) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcChannelBandwidth, ".3.1.5.15.1.6", MAC_PORT, KIND_UINT32, SET_INTEGER) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcConstellation, ".3.1.5.15.1.7", MAC_PORT, KIND_INT32, SET_INTEGER) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcSymbolRate, ".3.1.5.15.1.8", MAC_PORT, KIND_FP, SET_INTEGER) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcSidebandPosition, ".3.1.5.15.1.9", MAC_PORT, KIND_INT32, SET_INTEGER) \
    /* DVB-T2 configuration table: written only */ \
    X(SET_ONLY, AnalyzerPortDvbt2CenterFrequency, ".3.1.5.25.1.5", MAC_PORT, NO_KIND, SET_FREQUENCY) \
    X(SET_ONLY, AnalyzerPortDvbt2ChannelBandwidth, ".3.1.5.25.1.6", MAC_PORT, NO_KIND, SET_GAUGE32) \
    X(SET_ONLY, AnalyzerPortDvbt2FrequencyOffset, ".3.1.5.25.1.7", MAC_PORT, NO_KIND, SET_INTEGER) \
    X(SET_ONLY, AnalyzerPortDvbt2PlpId, ".3.1.5.25.1.8", MAC_PORT, NO_KIND, SET_INTEGER) \
    X(SET_ONLY, AnalyzerPortDvbt2Preselector, ".3.1.5.25.1.10", MAC_PORT, NO_KIND, SET_INTEGER) \
    /* IP preset table */ \
    X(SET_ONLY, IpPresetActivation, ".3.1.5.20.1.2", MAC_ROW, NO_KIND, SET_INTEGER) \
    X(WALK, IpPresetName, ".3.1.5.20.1.3", MAC_ROW, NO_KIND, SET_OCTET_STRING) \
    X(DIRECT, IpPresetDestinationAddress, ".3.1.5.20.1.4", MAC_ROW, KIND_IPV4, SET_IPV4_OCTETS) \
    X(DIRECT, IpPresetDestinationPort, ".3.1.5.20.1.5", MAC_ROW, KIND_INT32, SET_INTEGER) \
    X(DIRECT, IpPresetSourceAddress, ".3.1.5.20.1.6", MAC_ROW, KIND_IPV4, SET_IPV4_OCTETS) \
    X(DIRECT, IpPresetMonitoringConfigName, ".3.1.5.20.1.7", MAC_ROW, KIND_TEXT, SET_OCTET_STRING) \
    X(SET_ONLY, IpPresetOwnRow1, ".3.1.5.20.1.8", MAC_ROW, NO_KIND, SET_INTEGER) \
    X(SET_ONLY, IpPresetOwnRow2, ".3.1.5.20.1.9", MAC_ROW, NO_KIND, SET_INTEGER) \
    X(SET_ONLY, IpPresetOwnRow3, ".3.1.5.20.1.10", MAC_ROW, NO_KIND, SET_INTEGER) \
    X(SET_ONLY, IpPresetRowStatus, ".3.1.5.20.1.11", MAC_ROW, NO_KIND, SET_INTEGER) \
    /* DVB-T measurement table */ \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementLevelMin, ".3.2.1.1.1.5", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementLevelMax, ".3.2.1.1.1.6", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementLevelValue, ".3.2.1.1.1.7", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementMERMin, ".3.2.1.1.1.8", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementMERMax, ".3.2.1.1.1.9", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementMERValue, ".3.2.1.1.1.10", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementBERMax, ".3.2.1.1.1.11", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementBERafterValue, ".3.2.1.1.1.12", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementPERMax, ".3.2.1.1.1.13", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementPERValue, ".3.2.1.1.1.14", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementAGCLocked, ".3.2.1.1.1.15", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementCarrierLocked, ".3.2.1.1.1.16", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementMPEGLocked, ".3.2.1.1.1.17", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementFFTTPS, ".3.2.1.1.1.18", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementConstellationTPS, ".3.2.1.1.1.19", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementGuardIntervalTPS, ".3.2.1.1.1.20", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementHierarchyTPS, ".3.2.1.1.1.21", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementCodeRateTPS, ".3.2.1.1.1.22", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementCellId, ".3.2.1.1.1.23", MAC_PORT, KIND_UINT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementBERbeforeValue, ".3.2.1.1.1.25", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementFrequencyOffsetValue, ".3.2.1.1.1.28", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementBitrateOffsetValue, ".3.2.1.1.1.31", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementSidebandPosition, ".3.2.1.1.1.33", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementReferenceFrequencyLocked, ".3.2.1.1.1.34", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementTimeSlicingOn, ".3.2.1.1.1.35", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementMpeFecOn, ".3.2.1.1.1.36", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbtMeasurementIndepthInterleaverOn, ".3.2.1.1.1.37", MAC_PORT, KIND_INT32, SET_NONE) \
    /* DVB-S/S2 measurement table */ \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementLevelMin, ".3.2.1.2.1.5", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementLevelMax, ".3.2.1.2.1.6", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementLevelValue, ".3.2.1.2.1.7", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementFrequencyOffset, ".3.2.1.2.1.8", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementCNMin, ".3.2.1.2.1.9", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementCNMax, ".3.2.1.2.1.10", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementCNValue, ".3.2.1.2.1.11", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementEBN0Min, ".3.2.1.2.1.12", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementEBN0Max, ".3.2.1.2.1.13", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementEBN0Value, ".3.2.1.2.1.14", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementMERMin, ".3.2.1.2.1.15", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementMERMax, ".3.2.1.2.1.16", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementMERValue, ".3.2.1.2.1.17", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementBERbeforeViterbiMax, ".3.2.1.2.1.18", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementBERbeforeViterbiValue, ".3.2.1.2.1.19", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementBERafterViterbiMax, ".3.2.1.2.1.20", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementBERafterViterbiValue, ".3.2.1.2.1.21", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementPERMax, ".3.2.1.2.1.22", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementPERValue, ".3.2.1.2.1.23", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementCarrierLocked, ".3.2.1.2.1.24", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementConstellationTPS, ".3.2.1.2.1.25", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementCodeRateTPS, ".3.2.1.2.1.26", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementSpectrum, ".3.2.1.2.1.27", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementSymbolRateOffset, ".3.2.1.2.1.28", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementPilots, ".3.2.1.2.1.29", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementBERbeforeBCHMax, ".3.2.1.2.1.30", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementBERbeforeBCHValue, ".3.2.1.2.1.31", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementBERbeforeLDPCMax, ".3.2.1.2.1.32", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbsMeasurementBERbeforeLDPCValue, ".3.2.1.2.1.33", MAC_PORT, KIND_MF, SET_NONE) \
    /* Cable measurement table */ \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcMeasurementLevelMin, ".3.2.1.3.1.5", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcMeasurementLevelMax, ".3.2.1.3.1.6", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcMeasurementLevelValue, ".3.2.1.3.1.7", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcMeasurementFrequencyOffset, ".3.2.1.3.1.8", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcMeasurementSymbolRateOffset, ".3.2.1.3.1.9", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcMeasurementMERMin, ".3.2.1.3.1.10", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcMeasurementMERMax, ".3.2.1.3.1.11", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcMeasurementMERValue, ".3.2.1.3.1.12", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcMeasurementBERbeforeRsMax, ".3.2.1.3.1.13", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcMeasurementBERbeforeRsValue, ".3.2.1.3.1.14", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcMeasurementPERMax, ".3.2.1.3.1.15", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcMeasurementPERValue, ".3.2.1.3.1.16", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcMeasurementCarrierLocked, ".3.2.1.3.1.17", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbcMeasurementMPEGLocked, ".3.2.1.3.1.18", MAC_PORT, KIND_INT32, SET_NONE) \
    /* DVB-T2 measurement table */ \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementLevelValue, ".3.2.1.6.1.7", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementMERValue, ".3.2.1.6.1.10", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementBERbeforeLDPCValue, ".3.2.1.6.1.12", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementBBFramesAfterBCH, ".3.2.1.6.1.14", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementAGCLocked, ".3.2.1.6.1.15", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementCarrierLocked, ".3.2.1.6.1.16", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementMPEGLocked, ".3.2.1.6.1.17", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementBERbeforeBCHValue, ".3.2.1.6.1.19", MAC_PORT, KIND_MF, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementFrequencyOffsetValue, ".3.2.1.6.1.22", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementBitrateOffsetValue, ".3.2.1.6.1.25", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementLDPCIterations, ".3.2.1.6.1.29", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementFft, ".3.2.1.6.1.45", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementGuardInterval, ".3.2.1.6.1.47", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementCellId, ".3.2.1.6.1.56", MAC_PORT, KIND_UINT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementNetworkId, ".3.2.1.6.1.57", MAC_PORT, KIND_UINT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementPlpId, ".3.2.1.6.1.70", MAC_PORT, KIND_UINT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementPlpGroupId, ".3.2.1.6.1.76", MAC_PORT, KIND_UINT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementPlpCodeRate, ".3.2.1.6.1.77", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementPlpConstellation, ".3.2.1.6.1.78", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementPlpRotated, ".3.2.1.6.1.79", MAC_PORT, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetAnalyzerPortDvbt2MeasurementPlpFecType, ".3.2.1.6.1.80", MAC_PORT, KIND_INT32, SET_NONE) \
    /* IP measurement table, indexed by the preset row the port uses */ \
    X(DIRECT, IpMeasurementTsPacketsPerIpPacket, ".3.2.1.5.1.2", MAC_ROW, KIND_UINT32, SET_NONE) \
    X(DIRECT, IpMeasurementIpDataLength, ".3.2.1.5.1.3", MAC_ROW, KIND_UINT32, SET_NONE) \
    X(DIRECT, IpMeasurementIpBitRate, ".3.2.1.5.1.4", MAC_ROW, KIND_UINT32, SET_NONE) \
    X(DIRECT, IpMeasurementTsBitRate, ".3.2.1.5.1.5", MAC_ROW, KIND_UINT32, SET_NONE) \
    X(DIRECT, IpMeasurementNominalTsBitRate, ".3.2.1.5.1.6", MAC_ROW, KIND_UINT32, SET_NONE) \
    X(DIRECT, IpMeasurementInterarrivalJitter, ".3.2.1.5.1.7", MAC_ROW, KIND_UINT32, SET_NONE) \
    X(DIRECT, IpMeasurementMdiDelayFactor, ".3.2.1.5.1.8", MAC_ROW, KIND_UINT32, SET_NONE) \
    X(DIRECT, IpMeasurementMdiMediaLossRate, ".3.2.1.5.1.10", MAC_ROW, KIND_UINT32, SET_NONE) \
    X(DIRECT, IpMeasurementDataType, ".3.2.1.5.1.12", MAC_ROW, KIND_UINT32, SET_NONE) \
    /* Event-log info table */ \
    X(ACCESSOR, qvx_AttachGetLogInfoSequenceNumberMin, ".3.13.2.1.1", MAC_PORT, KIND_UINT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetLogInfoSequenceNumberMax, ".3.13.2.1.2", MAC_PORT, KIND_UINT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetLogInfoEntryCount, ".3.13.2.1.3", MAC_PORT, KIND_UINT32, SET_NONE) \
    /* Event-log entry table */ \
    X(ACCESSOR, qvx_AttachGetLogEntryTime, ".3.13.3.1.2", MAC_PORT_SEQ, KIND_DAT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetLogEntryClass, ".3.13.3.1.3", MAC_PORT_SEQ, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetLogEntryState, ".3.13.3.1.4", MAC_PORT_SEQ, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetLogEntryEvent, ".3.13.3.1.5", MAC_PORT_SEQ, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetLogEntryDetail, ".3.13.3.1.6", MAC_PORT_SEQ, KIND_TEXT, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetLogEntryPid, ".3.13.3.1.7", MAC_PORT_SEQ, KIND_INT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetLogEntryService, ".3.13.3.1.8", MAC_PORT_SEQ, KIND_UINT32, SET_NONE) \
    X(ACCESSOR, qvx_AttachGetLogEntryDuration, ".3.13.3.1.9", MAC_PORT_SEQ, KIND_UINT32, SET_NONE)
// clang-format on

// ---- The accessors, one per ACCESSOR row ----
//
// Arguments: the list, the base OID, the index values of the object's form
// (MAC accessors the analyzer's MAC address, MAC.port ones also the port
// number, MAC.port.seq ones also the sequence number;
// qvx_AttachGetMacAddress the analyzer number n), then the destination of
// the kind's type. Scalars take list, base and destination only.

#define QVX_MIB_INDEX_PARAMS_NONE
#define QVX_MIB_INDEX_PARAMS_N int analyzer,
#define QVX_MIB_INDEX_PARAMS_MAC const MacAddress &mac,
#define QVX_MIB_INDEX_PARAMS_MAC_PORT const MacAddress &mac, int port,
#define QVX_MIB_INDEX_PARAMS_MAC_PORT_SEQ \
    const MacAddress &mac, int port, std::uint32_t sequenceNumber,

#define QVX_MIB_DECLARE_ACCESSOR(name, form, kind)                     \
    FunctionStatus name(BindingList& list, const std::string& baseOid, \
                        QVX_MIB_INDEX_PARAMS_##form QvxKindDestination<kind>* destination);
#define QVX_MIB_DECLARE_DIRECT(name, form, kind)
#define QVX_MIB_DECLARE_WALK_START(name, form, kind)
#define QVX_MIB_DECLARE_WALK(name, form, kind)
#define QVX_MIB_DECLARE_SET_ONLY(name, form, kind)
#define QVX_MIB_DECLARE(shape, name, suffix, form, kind, set) \
    QVX_MIB_DECLARE_##shape(name, form, kind)

QVX_MIB_CATALOGUE(QVX_MIB_DECLARE)
