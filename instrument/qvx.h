#pragma once

// The MIB layer's floor: the status every instrument and router operation
// returns, SNMP sessions, OID index texts, the decoders of the instrument's
// octet-string values, and the binding lists through which every read and
// write reaches the instrument.
//
// Calling pattern: make a BindingList, append bindings with the attach
// operations (an attach that fails has already emptied the list: return its
// status), then hand the list to qvx_GetAllBindings or qvx_SetAllBindings,
// which consume it whatever the outcome.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "MeasureFloat.h"
#include "SnmpManager.h"

// ---- Function status ----

struct FunctionStatus {
    std::int32_t code = 0;    // below 0 a failure, 0 success, 1 and 2 notes
    std::int32_t detail = 0;  // meaning depends on the code

    bool operator==(const FunctionStatus&) const = default;
};

inline constexpr std::int32_t STATUS_SUCCESS = 0;
inline constexpr std::int32_t STATUS_CONSTANT_NOT_KNOWN = 1;
inline constexpr std::int32_t STATUS_NO_INDEXED_OID_TO_FREE = 2;
inline constexpr std::int32_t STATUS_INVALID_AGENT_STRING = -1;
inline constexpr std::int32_t STATUS_INVALID_COMMUNITY_STRING = -2;
inline constexpr std::int32_t STATUS_SNMP_TIMEOUT_TOO_LOW = -3;
inline constexpr std::int32_t STATUS_SNMP_RETRIES_TOO_LOW = -4;
inline constexpr std::int32_t STATUS_SNMP_SESSION_OPEN_ERROR = -5;
inline constexpr std::int32_t STATUS_SNMP_NO_SESSION_TO_CLOSE = -6;
inline constexpr std::int32_t STATUS_SNMP_SESSION_CLOSE_ERROR = -7;
inline constexpr std::int32_t STATUS_MEMORY_ALLOCATION_ERROR = -8;
inline constexpr std::int32_t STATUS_SNMP_GET_ERROR = -9;
inline constexpr std::int32_t STATUS_SNMP_GET_TOO_BIG = -10;
inline constexpr std::int32_t STATUS_SNMP_GET_NO_SUCH_NAME = -11;
inline constexpr std::int32_t STATUS_SNMP_GET_UNKNOWN_VARIABLE_TYPE = -12;
inline constexpr std::int32_t STATUS_SNMP_GET_UNKNOWN_ASN_TYPE = -13;
inline constexpr std::int32_t STATUS_SNMP_SET_ERROR = -14;
inline constexpr std::int32_t STATUS_SNMP_GET_WIN_ERROR = -15;
inline constexpr std::int32_t STATUS_SNMP_SET_WIN_ERROR = -16;
inline constexpr std::int32_t STATUS_SNMP_SET_TOO_BIG = -17;
inline constexpr std::int32_t STATUS_SNMP_SET_NO_SUCH_NAME = -18;
inline constexpr std::int32_t STATUS_SNMP_SET_BAD_VALUE = -19;
inline constexpr std::int32_t STATUS_SNMP_SET_READ_ONLY = -20;
inline constexpr std::int32_t STATUS_SNMP_ATTACH_GET_UNKNOWN_OID = -21;
inline constexpr std::int32_t STATUS_SNMP_ATTACH_SET_UNKNOWN_OID = -22;
inline constexpr std::int32_t STATUS_SNMP_ATTACH_SET_UNKNOWN_OID_TO_SET = -23;
inline constexpr std::int32_t STATUS_OCTSTRING_TO_DAT_WRONG_LENGTH = -24;
inline constexpr std::int32_t STATUS_OCTSTRING_TO_MAC_WRONG_LENGTH = -25;
inline constexpr std::int32_t STATUS_OCTSTRING_TO_APC_WRONG_LENGTH = -26;
inline constexpr std::int32_t STATUS_OCTSTRING_TO_APSB_WRONG_LENGTH = -27;

FunctionStatus qvx_MakeFunctionStatus(std::int32_t code, std::int32_t detail);

// prefix, the code's text, then the platform's text for the error number in
// detail (codes -5, -7, -15, -16; "Timeout" when there is none) or detail as
// a decimal number. At most 255 characters.
std::string QVX_FunctionStatusToS256(const std::string& prefix, FunctionStatus status);

// ---- Sessions ----

// Checks in this order: agent address, community, time-out (10 ms and up),
// retries (0 and up); then opens the session. session is 0 on every failure.
FunctionStatus QVX_NewSession(const std::string& agentAddress, const std::string& community,
                              int timeoutMs, int retries, SnmpSession& session);
FunctionStatus QVX_CloseSession(SnmpSession session);

// ---- OID index texts: prefix, then each index number after a point ----

using MacAddress = std::array<int, 6>;  // first octet first, each 0 to 255

std::string qvx_IndexOid_B(const std::string& prefix, const std::string& suffix);
std::string qvx_IndexOid_I(const std::string& prefix, std::uint32_t index);
std::string qvx_IndexOid_I_I(const std::string& prefix, std::uint32_t first, std::uint32_t second);
std::string qvx_IndexOid_M(const std::string& prefix, const MacAddress& mac);
std::string qvx_IndexOid_M_I(const std::string& prefix, const MacAddress& mac, std::uint32_t port);
std::string qvx_IndexOid_M_I_I(const std::string& prefix, const MacAddress& mac, std::uint32_t port,
                               std::uint32_t sequence);

// ---- Value decoders ----

struct DateAndTime {
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t deciSeconds = 0;
    std::int32_t utcDirection = 0;  // '+' or '-', 0 without a time zone
    std::int32_t utcHours = 0;
    std::int32_t utcMinutes = 0;

    bool operator==(const DateAndTime&) const = default;
};

// The input types a port offers, one flag per slot.
enum PortCapabilitySlot : int {
    CAP_ASI = 0,
    CAP_310M = 1,
    CAP_SPI = 2,
    // slot 3 has no input type
    CAP_DVBT = 4,
    CAP_DVBS = 5,
    CAP_IP = 6,
    CAP_DVBC = 7,
    CAP_J83B = 8,
    CAP_J83C = 9,
    CAP_ATSC = 10,
    CAP_DVBT2 = 11,
};
inline constexpr int PORT_CAPABILITY_SLOTS = 12;
using PortCapability = std::array<int, PORT_CAPABILITY_SLOTS>;
using PortStateBits = std::array<int, 8>;
using Ipv4Address = std::array<int, 4>;

// Each refuses a wrong length with its status (detail: the length) and then
// writes nothing; otherwise STATUS_SUCCESS. Number texts read in the C locale.
// They read the octets where they lie: an AsnOctetString, or a reply value
// in place.
using AsnOctets = std::span<const std::uint8_t>;
FunctionStatus qvx_OctstringToDAT(AsnOctets octets, DateAndTime& time);  // 7, 8, 11
FunctionStatus qvx_OctstringToMAC(AsnOctets octets, MacAddress& mac);    // 17
FunctionStatus qvx_OctstringToFP(AsnOctets octets, double& number);
FunctionStatus qvx_OctstringToMF(AsnOctets octets, MeasureFloat& measured);
FunctionStatus qvx_OctstringToAPC(AsnOctets octets, PortCapability& slots);  // 1, 2
FunctionStatus qvx_OctstringToAPSB(AsnOctets octets, PortStateBits& bits);   // 2

// ---- Binding lists ----

// How a GET reply value is decoded, and the size a binding counts for it.
enum ValueKind : std::int32_t {
    KIND_INT32 = 0,     // std::int32_t: INTEGER, Gauge32
    KIND_UINT32 = 1,    // std::uint32_t: Gauge32, UInteger32, TimeTicks
    KIND_TEXT = 2,      // std::string: at most 255 octets, up to a NUL
    KIND_DAT = 3,       // DateAndTime
    KIND_FP = 4,        // double from a number text
    KIND_MF = 5,        // MeasureFloat from a measured-value text
    KIND_APC = 6,       // PortCapability
    KIND_IPV4 = 7,      // Ipv4Address: the first four octets
    KIND_MAC_TEXT = 8,  // MacAddress from "00:1A:2B:3C:4D:5E"
    KIND_MAC = 9,       // MacAddress: the first six octets
    KIND_APSB = 10,     // PortStateBits
};

// Where a GET binding's value goes; the pointer's type must be the one its
// kind names, otherwise the reply is refused like a value of the wrong type.
using BindingDestination =
    std::variant<std::monostate, std::int32_t*, std::uint32_t*, std::string*, DateAndTime*, double*,
                 MeasureFloat*, PortCapability*, Ipv4Address*, MacAddress*, PortStateBits*>;

struct BindingItem {
    SnmpVarBind varBind;  // OID, and for SET bindings the value to write
    ValueKind kind = KIND_INT32;
    BindingDestination destination;
    std::int32_t size = 0;  // sub-identifiers + the kind's size; what batching counts
};

// GET reads go out in consecutive batches whose sizes sum to less than this.
inline constexpr std::int32_t BATCH_SIZE_LIMIT = 1100;

// The bindings of one request, in order. Move-only: sending a list hands it
// over, so a list cannot be sent twice or used after it was sent.
class BindingList {
  public:
    BindingList() = default;
    BindingList(BindingList&& other) noexcept;
    BindingList& operator=(BindingList&& other) noexcept;
    BindingList(const BindingList&) = delete;
    BindingList& operator=(const BindingList&) = delete;
    ~BindingList() = default;

    void Append(BindingItem item);
    // A new empty item at the end, for the caller to fill in.
    BindingItem& AppendNew();
    std::size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    const std::vector<BindingItem>& Items() const { return items_; }
    std::vector<BindingItem>& Items() { return items_; }
    // Releases every item.
    void Clear() { items_.clear(); }

  private:
    std::vector<BindingItem> items_;
};

// Appends a GET binding of baseOid followed by suffix. A text that is no OID
// empties the list and returns STATUS_SNMP_ATTACH_GET_UNKNOWN_OID.
FunctionStatus qvx_AttachGetBinding(BindingList& list, const std::string& baseOid,
                                    const std::string& suffix, ValueKind kind,
                                    BindingDestination destination);

// qvx_AttachGetBinding of baseOid, suffix and the index text of the numbers
// (each a point and its decimal digits, as qvx_IndexOid_I writes them),
// without forming that text: what the catalogue's accessors attach.
FunctionStatus qvx_AttachGetIndexedBinding(BindingList& list, const std::string& baseOid,
                                           std::string_view suffix,
                                           std::span<const std::uint32_t> index, ValueKind kind,
                                           BindingDestination destination);

// Append SET bindings; a text that is no OID empties the list and returns
// STATUS_SNMP_ATTACH_SET_UNKNOWN_OID.
FunctionStatus qvx_AttachInt32SetBinding(BindingList& list, const std::string& baseOid,
                                         const std::string& suffix, std::int32_t value);
FunctionStatus qvx_AttachGauge32SetBinding(BindingList& list, const std::string& baseOid,
                                           const std::string& suffix, std::uint32_t value);
FunctionStatus qvx_AttachUint32SetBinding(BindingList& list, const std::string& baseOid,
                                          const std::string& suffix, std::uint32_t value);
// Exactly the given octets; a text goes without a terminating NUL.
FunctionStatus qvx_AttachOctstringSetBinding(BindingList& list, const std::string& baseOid,
                                             const std::string& suffix, std::string_view octets);
FunctionStatus qvx_AttachIpSetBinding(BindingList& list, const std::string& baseOid,
                                      const std::string& suffix,
                                      const std::array<std::uint8_t, 4>& octets);
// An OID text that does not parse gives STATUS_SNMP_ATTACH_SET_UNKNOWN_OID_TO_SET.
FunctionStatus qvx_AttachOidSetBinding(BindingList& list, const std::string& baseOid,
                                       const std::string& suffix, const std::string& value);

// Reads every GET binding into its destination, in consecutive batches of
// one request each (a binding that alone reaches the limit goes alone). Stops
// at the first failing batch or value: destinations decoded before it hold
// their new values, the rest keep theirs. An empty list sends nothing.
FunctionStatus qvx_GetAllBindings(SnmpSession session, BindingList list);

// Writes every SET binding in one request, however many.
FunctionStatus qvx_SetAllBindings(SnmpSession session, BindingList list);

// One GETNEXT request on the caller's bindings; on success each holds the OID
// after its previous one and that object's value.
FunctionStatus qvx_GetNext(SnmpSession session, SnmpVarBindList& bindings);

// Whether the calling thread's last request of the three above got an
// answer, whatever its error status (false: none came in time, or it could
// not be sent); true before the thread's first.
bool qvx_LastRequestAnswered();
