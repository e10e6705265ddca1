#pragma once

// The SNMP manager calls that the instrument and router access stands on:
// open a session to an agent, send one GET, GETNEXT or SET request on it,
// turn an OID text into an OID, close the session. SNMPv1 only, as the
// instrument speaks it: a missing object answers noSuchName.
//
// A session belongs to the thread that opened it; several threads, each with
// its own session, may send at the same time. Opening a session never
// contacts the agent. The SNMP library is started quietly on the first open
// (no MIB files, no configuration or persistent files read or written).
//
// Failures leave a number in SnmpMgrLastError() of the calling thread;
// SnmpMgrErrorText() gives the text for it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Session handle; 0 is none. A closed handle is never handed out again.
using SnmpSession = std::int64_t;

// An OID: its sub-identifiers in order.
using AsnObjectIdentifier = std::vector<std::uint32_t>;
// The octets of an OCTET STRING, IpAddress or Opaque value.
using AsnOctetString = std::vector<std::uint8_t>;

// ASN.1 and SMI type bytes of binding values.
inline constexpr std::uint8_t ASN_TYPE_INTEGER = 0x02;
inline constexpr std::uint8_t ASN_TYPE_OCTET_STRING = 0x04;
inline constexpr std::uint8_t ASN_TYPE_NULL = 0x05;
inline constexpr std::uint8_t ASN_TYPE_OBJECT_IDENTIFIER = 0x06;
inline constexpr std::uint8_t ASN_TYPE_IP_ADDRESS = 0x40;
inline constexpr std::uint8_t ASN_TYPE_COUNTER32 = 0x41;
inline constexpr std::uint8_t ASN_TYPE_GAUGE32 = 0x42;  // also Unsigned32
inline constexpr std::uint8_t ASN_TYPE_TIMETICKS = 0x43;
inline constexpr std::uint8_t ASN_TYPE_OPAQUE = 0x44;
inline constexpr std::uint8_t ASN_TYPE_COUNTER64 = 0x46;
inline constexpr std::uint8_t ASN_TYPE_UINTEGER32 = 0x47;

// A typed binding value. Which fields hold it follows from asnType:
// number for INTEGER (signed), Counter32, Gauge32, TimeTicks, UInteger32 and
// Counter64 (unsigned); octets for OCTET STRING, IpAddress and Opaque; oid for
// OBJECT IDENTIFIER. Types the program does not know keep only asnType.
struct AsnAny {
    std::uint8_t asnType = ASN_TYPE_NULL;
    std::int64_t number = 0;
    AsnOctetString octets;
    AsnObjectIdentifier oid;
};

struct SnmpVarBind {
    AsnObjectIdentifier name;
    AsnAny value;
};

using SnmpVarBindList = std::vector<SnmpVarBind>;

// Request types (PDU tags).
inline constexpr int SNMP_REQUEST_GET = 0xA0;
inline constexpr int SNMP_REQUEST_GETNEXT = 0xA1;
inline constexpr int SNMP_REQUEST_SET = 0xA3;

// The UDP port of the agent: the one the instrument and the routers answer on.
inline constexpr int SNMP_AGENT_PORT = 161;

// Error numbers of this layer. Failures that the system reports carry the
// system's own error number (errno) instead.
inline constexpr int SNMP_ERROR_TIMEOUT = 20001;         // no text: renders "Timeout"
inline constexpr int SNMP_ERROR_BAD_ADDRESS = 20002;     // agent address is no IPv4 address
inline constexpr int SNMP_ERROR_NO_SESSION = 20003;      // handle not open
inline constexpr int SNMP_ERROR_BAD_REQUEST = 20004;     // request cannot be encoded
inline constexpr int SNMP_ERROR_REPLY_MISMATCH = 20005;  // reply's bindings differ from request's
inline constexpr int SNMP_ERROR_LIBRARY = 20006;         // the SNMP library failed otherwise

// Opens an SNMPv1 session to agentAddress (an IPv4 address text such as
// "127.0.0.2") on port 161 with the community, a time-out per request in ms
// and a retry count. Returns the handle, or 0 with SnmpMgrLastError() set.
SnmpSession SnmpMgrOpen(const std::string& agentAddress, const std::string& community,
                        int timeoutMs, int retries);

// Sends one request of requestType on the session's own thread and waits for
// the reply. The bindings go out in list order. On true the reply has arrived:
// errorStatus and errorIndex are its own, and, when errorStatus is 0, list
// holds the reply's bindings, as many as were sent and in request order (for
// GET and SET with the same OIDs). Returns false when the request failed as
// a whole (time-out, transport, a reply that does not match the request),
// with SnmpMgrLastError() set; list is then unchanged.
bool SnmpMgrRequest(SnmpSession session, int requestType, SnmpVarBindList& list, int& errorStatus,
                    int& errorIndex);

// A reply value read where the reply holds it, for SnmpMgrGet: number and
// octets as in AsnAny (an OBJECT IDENTIFIER value keeps only its type). It
// is valid only during the call that hands it over.
struct AsnValueView {
    std::uint8_t asnType = ASN_TYPE_NULL;
    std::int64_t number = 0;
    std::span<const std::uint8_t> octets;
};

// The bindings of a GET request: their names, in order, and what becomes of
// the values of the reply.
class SnmpGetBindings {
  public:
    virtual std::size_t Count() const = 0;
    virtual const AsnObjectIdentifier& Name(std::size_t k) const = 0;
    // The value of reply binding k, for k = 0, 1, ... in order; false reads
    // no further.
    virtual bool Take(std::size_t k, const AsnValueView& value) = 0;

  protected:
    ~SnmpGetBindings() = default;
};

// A GET request as SnmpMgrRequest sends it, and the same outcome, but the
// reply's values go to bindings.Take where the reply holds them instead of
// being copied into a list. Take is called only for a reply with errorStatus
// 0 that pairs up with the request (as many bindings, the same OIDs).
bool SnmpMgrGet(SnmpSession session, SnmpGetBindings& bindings, int& errorStatus, int& errorIndex);

// Parses a dotted decimal OID text (".1.3.6.1" or "1.3.6.1") into oid.
// Returns false for text that is no OID: empty parts, characters other than
// digits and points, a sub-identifier above 4294967295, more than 128
// sub-identifiers, or fewer than two. oid is left alone on false.
bool SnmpMgrStrToOid(const std::string& text, AsnObjectIdentifier& oid);
// The same for the text of first followed by second and then, for each
// number of index, a point and its decimal digits, without forming that
// text. Made for a base OID and the suffixes and index numbers below it:
// the OID of a first and second read before on the same thread is kept and
// not read again.
bool SnmpMgrStrToOid(std::string_view first, std::string_view second,
                     std::span<const std::uint32_t> index, AsnObjectIdentifier& oid);
bool SnmpMgrStrToOid(std::string_view first, std::string_view second, AsnObjectIdentifier& oid);

// Closes the session. Returns false with SnmpMgrLastError() set when the
// handle is not open.
bool SnmpMgrClose(SnmpSession session);

// The number of the last failure of a call of this layer on this thread.
int SnmpMgrLastError();

// The text for an error number, or nothing when there is none (a time-out has
// none; callers then show "Timeout").
std::optional<std::string> SnmpMgrErrorText(int errorNumber);

// Shuts the SNMP library down at the end of the program. Refused (false)
// while any session is open. Final: the library does not start twice in one
// process, and a later open fails with SNMP_ERROR_LIBRARY.
bool SnmpMgrCleanup();
