/*
 * Builds status values and their operator texts, opens and closes SNMP sessions, and writes the
 * index numbers of table rows as OID text. The session functions pack a failure into a
 * FunctionStatus whose detail is 0, the refused number or the platform's error number;
 * QVX_FunctionStatusToS256 later goes by the code to decide how to print that detail. The numeric
 * index functions share a local buffer class that collects the numbers first and joins them to the
 * prefix last. No state is kept here between calls.
 */
#include "qvx.h"

#include <charconv>
#include <iterator>

namespace {

// Each text ends in a blank because the detail is appended to it directly.
struct StatusText {
    std::int32_t code;
    const char* text;
};

// The texts are what the operator reads in the status line and what support
// searches for: byte for byte, blanks and all (-2 to -4 have no colon, -15
// reads like -16).
constexpr StatusText STATUS_TEXTS[] = {
    {STATUS_SUCCESS, "Success: "},
    {STATUS_CONSTANT_NOT_KNOWN, "ConstantNotKnown: "},
    {STATUS_NO_INDEXED_OID_TO_FREE, "NoIndexedOidToFree: "},
    {STATUS_INVALID_AGENT_STRING, "InvalidAgentString: "},
    {STATUS_INVALID_COMMUNITY_STRING, "InvalidCommunityString "},
    {STATUS_SNMP_TIMEOUT_TOO_LOW, "SnmpTimeoutTooLow "},
    {STATUS_SNMP_RETRIES_TOO_LOW, "SnmpRetriesTooLow "},
    {STATUS_SNMP_SESSION_OPEN_ERROR, "SnmpSessionOpenError: "},
    {STATUS_SNMP_NO_SESSION_TO_CLOSE, "SnmpNoSessionToClose: "},
    {STATUS_SNMP_SESSION_CLOSE_ERROR, "SnmpSessionCloseError: "},
    {STATUS_MEMORY_ALLOCATION_ERROR, "MemoryAllocationError: "},
    {STATUS_SNMP_GET_ERROR, "SnmpGetError: "},
    {STATUS_SNMP_GET_TOO_BIG, "SnmpGetTooBig: "},
    {STATUS_SNMP_GET_NO_SUCH_NAME, "SnmpGetNoSuchName: "},
    {STATUS_SNMP_GET_UNKNOWN_VARIABLE_TYPE, "SnmpGetUnknownVariableType: "},
    {STATUS_SNMP_GET_UNKNOWN_ASN_TYPE, "SnmpGetUnknownASNType: "},
    {STATUS_SNMP_SET_ERROR, "SnmpSetError: "},
    {STATUS_SNMP_GET_WIN_ERROR, "SnmpSetWinError: "},
    {STATUS_SNMP_SET_WIN_ERROR, "SnmpSetWinError: "},
    {STATUS_SNMP_SET_TOO_BIG, "SnmpSetTooBig: "},
    {STATUS_SNMP_SET_NO_SUCH_NAME, "SnmpSetNoSuchName: "},
    {STATUS_SNMP_SET_BAD_VALUE, "SnmpSetBadValue: "},
    {STATUS_SNMP_SET_READ_ONLY, "SnmpSetReadOnly: "},
    {STATUS_SNMP_ATTACH_GET_UNKNOWN_OID, "SnmpAttachGetUnknownOid: "},
    {STATUS_SNMP_ATTACH_SET_UNKNOWN_OID, "SnmpAttachSetUnknownOid: "},
    {STATUS_SNMP_ATTACH_SET_UNKNOWN_OID_TO_SET, "SnmpAttachSetUnknownOidToSet: "},
    {STATUS_OCTSTRING_TO_DAT_WRONG_LENGTH, "OctstringToDATWrongLength: "},
    {STATUS_OCTSTRING_TO_MAC_WRONG_LENGTH, "OctstringToMACWrongLength: "},
    {STATUS_OCTSTRING_TO_APC_WRONG_LENGTH, "OctstringToAPCWrongLength: "},
    {STATUS_OCTSTRING_TO_APSB_WRONG_LENGTH, "OctstringToAPSBWrongLength: "},
};

// The status text must fit the status line's 256-character buffer with its NUL.
constexpr std::size_t STATUS_TEXT_LIMIT = 255;
// The platform's message is read into a buffer of 200 characters.
constexpr std::size_t PLATFORM_TEXT_LIMIT = 199;

// These are the codes whose detail was taken from SnmpMgrLastError. A new code with such a detail
// must be added here, or its error number is printed as a bare decimal.
bool CarriesPlatformError(std::int32_t code) {
    return code == STATUS_SNMP_SESSION_OPEN_ERROR || code == STATUS_SNMP_SESSION_CLOSE_ERROR ||
           code == STATUS_SNMP_GET_WIN_ERROR || code == STATUS_SNMP_SET_WIN_ERROR;
}

// Every binding's OID text is built here: the index numbers are written
// into a buffer, and the text is made in one allocation.
class IndexNumbers {
  public:
    // Writes without checking for room, so one object takes at most eight numbers, the size of
    // digits_. The largest, 4294967295, fills eleven characters with its point.
    void Add(std::uint32_t number) {
        *end_++ = '.';
        end_ = std::to_chars(end_, std::end(digits_), number).ptr;
    }
    void AddMac(const MacAddress& mac) {
        for (const int octet : mac) {
            Add(static_cast<unsigned>(octet));
        }
    }
    // to_chars writes no NUL, so the length comes from end_. Reserving the full size keeps the
    // appends from allocating again.
    std::string After(const std::string& prefix) const {
        const auto length = static_cast<std::size_t>(end_ - digits_);
        std::string text;
        text.reserve(prefix.size() + length);
        text.append(prefix).append(digits_, length);
        return text;
    }

  private:
    // A MAC and two numbers at most, each a point and up to ten digits.
    char digits_[8 * 11];
    // Points into this object's own digits_, so a copied object would write into the original's
    // buffer; keep objects local to one function.
    char* end_ = digits_;
};

}  // namespace

FunctionStatus qvx_MakeFunctionStatus(std::int32_t code, std::int32_t detail) {
    return FunctionStatus{code, detail};
}

// Code -11 with detail 3 and prefix "Read: " gives "Read: SnmpGetNoSuchName: 3". A code that is
// not in the table gets the unknown text but still shows its detail.
std::string QVX_FunctionStatusToS256(const std::string& prefix, FunctionStatus status) {
    std::string text = prefix;
    const char* codeText = "Unknown Function Status: ";
    for (const StatusText& entry : STATUS_TEXTS) {
        if (entry.code == status.code) {
            codeText = entry.text;
        }
    }
    text += codeText;
    if (CarriesPlatformError(status.code)) {
        const std::optional<std::string> message = SnmpMgrErrorText(status.detail);
        text += message ? message->substr(0, PLATFORM_TEXT_LIMIT) : std::string("Timeout");
    } else {
        text += std::to_string(status.detail);
    }
    // The cut is at the end, so a long prefix pushes out the detail first.
    if (text.size() > STATUS_TEXT_LIMIT) {
        text.resize(STATUS_TEXT_LIMIT);
    }
    return text;
}

FunctionStatus QVX_NewSession(const std::string& agentAddress, const std::string& community,
                              int timeoutMs, int retries, SnmpSession& session) {
    // Cleared first so that no early return leaves an old session in the caller's variable.
    session = 0;
    if (agentAddress.empty()) {
        return qvx_MakeFunctionStatus(STATUS_INVALID_AGENT_STRING, 0);
    }
    if (community.empty()) {
        return qvx_MakeFunctionStatus(STATUS_INVALID_COMMUNITY_STRING, 0);
    }
    if (timeoutMs < 10) {
        // The refused value is the detail, so 5 ms is reported as "SnmpTimeoutTooLow 5".
        return qvx_MakeFunctionStatus(STATUS_SNMP_TIMEOUT_TOO_LOW, timeoutMs);
    }
    if (retries < 0) {
        return qvx_MakeFunctionStatus(STATUS_SNMP_RETRIES_TOO_LOW, retries);
    }
    session = SnmpMgrOpen(agentAddress, community, timeoutMs, retries);
    if (session == 0) {
        return qvx_MakeFunctionStatus(STATUS_SNMP_SESSION_OPEN_ERROR, SnmpMgrLastError());
    }
    return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
}

FunctionStatus QVX_CloseSession(SnmpSession session) {
    if (!SnmpMgrClose(session)) {
        return qvx_MakeFunctionStatus(STATUS_SNMP_SESSION_CLOSE_ERROR, SnmpMgrLastError());
    }
    return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
}

// Adds no point itself: the suffix must bring its own, as ".2" after ".1.3".
std::string qvx_IndexOid_B(const std::string& prefix, const std::string& suffix) {
    return prefix + suffix;
}

std::string qvx_IndexOid_I(const std::string& prefix, std::uint32_t index) {
    IndexNumbers numbers;
    numbers.Add(index);
    return numbers.After(prefix);
}

std::string qvx_IndexOid_I_I(const std::string& prefix, std::uint32_t first, std::uint32_t second) {
    IndexNumbers numbers;
    numbers.Add(first);
    numbers.Add(second);
    return numbers.After(prefix);
}

// The MAC 00:1A:2B:3C:4D:5E after ".1.3" gives ".1.3.0.26.43.60.77.94": the octets go as decimal
// numbers with no length before them.
std::string qvx_IndexOid_M(const std::string& prefix, const MacAddress& mac) {
    IndexNumbers numbers;
    numbers.AddMac(mac);
    return numbers.After(prefix);
}

std::string qvx_IndexOid_M_I(const std::string& prefix, const MacAddress& mac, std::uint32_t port) {
    IndexNumbers numbers;
    numbers.AddMac(mac);
    numbers.Add(port);
    return numbers.After(prefix);
}

// Six octets, port and sequence use all eight numbers digits_ has room for; a longer index needs a
// larger buffer.
std::string qvx_IndexOid_M_I_I(const std::string& prefix, const MacAddress& mac, std::uint32_t port,
                               std::uint32_t sequence) {
    IndexNumbers numbers;
    numbers.AddMac(mac);
    numbers.Add(port);
    numbers.Add(sequence);
    return numbers.After(prefix);
}
