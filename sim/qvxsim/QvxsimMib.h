#pragma once

// The simulated instrument's objects, the faults injected on them and the log
// of the requests it received. Plain data and the SNMPv1 rules for GET,
// GETNEXT and SET on it; the agent glue turns requests into these calls.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

using SimOid = std::vector<std::uint32_t>;

// SMI type bytes as they go on the wire.
inline constexpr std::uint8_t SIM_INTEGER = 0x02;
inline constexpr std::uint8_t SIM_OCTET_STRING = 0x04;
inline constexpr std::uint8_t SIM_OBJECT_IDENTIFIER = 0x06;
inline constexpr std::uint8_t SIM_IP_ADDRESS = 0x40;
inline constexpr std::uint8_t SIM_COUNTER32 = 0x41;
inline constexpr std::uint8_t SIM_GAUGE32 = 0x42;
inline constexpr std::uint8_t SIM_TIMETICKS = 0x43;
inline constexpr std::uint8_t SIM_OPAQUE = 0x44;
inline constexpr std::uint8_t SIM_COUNTER64 = 0x46;
inline constexpr std::uint8_t SIM_UINTEGER32 = 0x47;

// SNMPv1 error statuses.
inline constexpr int SIM_NO_ERROR = 0;
inline constexpr int SIM_TOO_BIG = 1;
inline constexpr int SIM_NO_SUCH_NAME = 2;
inline constexpr int SIM_BAD_VALUE = 3;
inline constexpr int SIM_READ_ONLY = 4;
inline constexpr int SIM_GEN_ERR = 5;

// A typed value: number for the integer types (Counter64 as its 64 bits),
// octets for OCTET STRING, Opaque and IpAddress (4 octets), oid for OBJECT
// IDENTIFIER.
struct SimValue {
    std::uint8_t type = SIM_INTEGER;
    std::int64_t number = 0;
    std::string octets;
    SimOid oid;

    bool operator==(const SimValue&) const = default;
};

enum class SimAccess { ReadOnly, ReadWrite };

struct SimObject {
    SimValue value;
    SimAccess access = SimAccess::ReadOnly;
};

enum class SimRequestType { Get, GetNext, Set };

enum class SimFaultKind {
    NoAnswer,      // the whole request goes unanswered
    ErrorStatus,   // the reply carries errorStatus, its index at this binding
    WrongType,     // GET/GETNEXT: the value goes out as replacement instead
    WrongLength,   // GET/GETNEXT: an octet string cut or zero-padded to length
    WrongOid,      // GET/GETNEXT: the reply names another OID for this binding
    ExtraBinding,  // GET/GETNEXT: the reply carries one binding more than asked
};

struct SimFault {
    SimFaultKind kind = SimFaultKind::NoAnswer;
    int errorStatus = SIM_GEN_ERR;
    SimValue replacement;
    std::size_t length = 0;
    // The request types the fault applies to.
    bool onGet = true;
    bool onGetNext = true;
    bool onSet = true;

    bool AppliesTo(SimRequestType type) const;
};

struct SimRequestRecord {
    double time = 0;  // seconds since the simulator started
    SimRequestType type = SimRequestType::Get;
    std::string community;
    std::vector<SimOid> oids;
    std::vector<SimValue> values;  // SET only: what was to be written
};

class SimMib {
  public:
    void SetObject(const SimOid& oid, const SimObject& object) { objects_[oid] = object; }
    bool RemoveObject(const SimOid& oid) { return objects_.erase(oid) > 0; }
    const SimObject* Find(const SimOid& oid) const;
    // The first object after oid in lexicographic order (at or after it when
    // inclusive), or none past the end.
    const std::pair<const SimOid, SimObject>* Next(const SimOid& oid, bool inclusive) const;
    std::size_t ObjectCount() const { return objects_.size(); }

    // The SNMPv1 error status a SET of value at oid gets, SIM_NO_ERROR when
    // it may be written.
    int CheckSet(const SimOid& oid, const SimValue& value) const;
    // Writes a value that CheckSet allowed.
    void ApplySet(const SimOid& oid, const SimValue& value);

    void SetFault(const SimOid& oid, const SimFault& fault) { faults_[oid] = fault; }
    bool ClearFault(const SimOid& oid) { return faults_.erase(oid) > 0; }
    void ClearFaults() { faults_.clear(); }
    const SimFault* FaultFor(const SimOid& oid, SimRequestType type) const;

    // The log keeps the latest requests; a simulator left running for days
    // must not grow without bound.
    static constexpr std::size_t LOG_LIMIT = 100000;
    void Log(SimRequestRecord record);
    const std::deque<SimRequestRecord>& RequestLog() const { return log_; }
    void ClearLog() { log_.clear(); }

  private:
    std::map<SimOid, SimObject> objects_;
    std::map<SimOid, SimFault> faults_;
    std::deque<SimRequestRecord> log_;
};

// ".1.3.6" and back. ParseSimOid accepts an optional leading point and
// refuses empty parts and sub-identifiers above 4294967295.
std::optional<SimOid> ParseSimOid(const std::string& text);
std::string SimOidText(const SimOid& oid);
