#pragma once

// The simulated instrument's objects, the faults injected on them and the log
// of the requests it received. Plain data and the SNMPv1 rules for GET,
// GETNEXT and SET on it; the agent glue turns requests into these calls.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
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

class SimMib;

// What a SET of a writable object may write, as the instrument checks it: a
// value it refuses gets badValue, as SNMPv1 has no finer status.
struct SimSetRule {
    // Wire types accepted; a number written to an object stored as an octet
    // string becomes its decimal text, to an unsigned object the same number.
    std::vector<std::uint8_t> types;
    // Readable, but every value is refused (a setting of an option the port
    // lacks).
    bool refuseAll = false;
    // Numbers, and the number that a number text holds: low to high, low
    // itself excluded when lowOpen.
    bool hasRange = false;
    double low = 0;
    double high = 0;
    bool lowOpen = false;
    // When not 0: only the values v from 0 to 31 whose bit (1 << v) is set.
    std::uint32_t allowed = 0;
    // An octet string must be a decimal number (in the range when given).
    bool numberText = false;
    std::size_t minLength = 0;
    std::size_t maxLength = 255;
    // When not empty: an octet string must equal the value of an object
    // directly below this column (the name of a monitoring configuration).
    SimOid nameColumn;
};

// A value worked out when it is read instead of the stored one (an up-time,
// a number that follows another object).
using SimCompute = std::function<SimValue(const SimMib& mib, const SimOid& oid)>;
// What a SET does beyond storing its value (a row status that deletes its
// row); runs after the value is stored and may remove the object itself.
using SimAfterSet = std::function<void(SimMib& mib, const SimOid& oid, const SimValue& value)>;

struct SimObject {
    SimValue value;
    SimAccess access = SimAccess::ReadOnly;
    // Without a rule a writable object takes any value of its own type.
    std::shared_ptr<const SimSetRule> rule{};
    SimCompute compute{};
    SimAfterSet afterSet{};
};

// How a SET at a missing row of a column creates the row, as the instrument's
// IP preset table does when a new row's name is written.
struct SimRowCreator {
    // The SNMPv1 error status the SET gets; SIM_NO_ERROR when it creates.
    std::function<int(const SimMib& mib, const SimOid& oid, const SimValue& value)> check;
    // Adds the row's objects, the written one with the value written.
    std::function<void(SimMib& mib, const SimOid& oid, const SimValue& value)> create;
};

enum class SimRequestType { Get, GetNext, Set };

enum class SimFaultKind {
    NoAnswer,        // the whole request goes unanswered
    NoAdvance,       // GETNEXT: the reply names the OID asked for, not the next one
    ErrorStatus,     // the reply carries errorStatus, its index at this binding
    WrongType,       // GET/GETNEXT: the value goes out as replacement instead
    WrongLength,     // GET/GETNEXT: an octet string cut or zero-padded to length
    WrongOid,        // the reply names another OID for this binding (a SET's: its first)
    ExtraBinding,    // the reply carries one binding more than asked
    MissingBinding,  // the reply lacks its last binding
};

struct SimFault {
    SimFaultKind kind = SimFaultKind::NoAnswer;
    int errorStatus = SIM_GEN_ERR;
    SimValue replacement;
    std::size_t length = 0;
    // Program seconds (SimProgramSeconds) at which the fault ends by itself;
    // negative: it stays until cleared.
    double until = -1;
    // The request types the fault applies to.
    bool onGet = true;
    bool onGetNext = true;
    bool onSet = true;
    // A SET only when it writes this INTEGER.
    std::optional<std::int64_t> writes;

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
    const std::map<SimOid, SimObject>& Objects() const { return objects_; }
    // The value that a read of the object answers.
    SimValue ValueOf(const SimOid& oid, const SimObject& object) const;

    // The SNMPv1 error status a SET of value at oid gets, SIM_NO_ERROR when
    // it may be written.
    int CheckSet(const SimOid& oid, const SimValue& value) const;
    // Writes a value that CheckSet allowed, in the object's own type, or
    // creates the row it names.
    void ApplySet(const SimOid& oid, const SimValue& value);

    // A SET at column.row where no object is creates that row.
    void SetRowCreator(const SimOid& column, SimRowCreator creator) {
        creators_[column] = std::move(creator);
    }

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
    // Every request since the start by its PDU (Get, GetNext, Set), beyond
    // the log's limit and its clearing: the request rate of a long run.
    std::uint64_t RequestCount(SimRequestType type) const {
        return counts_[static_cast<std::size_t>(type)];
    }

  private:
    const SimRowCreator* CreatorFor(const SimOid& oid) const;

    std::map<SimOid, SimObject> objects_;
    std::map<SimOid, SimRowCreator> creators_;
    std::map<SimOid, SimFault> faults_;
    std::deque<SimRequestRecord> log_;
    std::uint64_t counts_[3] = {0, 0, 0};
};

// ".1.3.6" and back. ParseSimOid accepts an optional leading point and
// refuses empty parts and sub-identifiers above 4294967295.
std::optional<SimOid> ParseSimOid(const std::string& text);
std::string SimOidText(const SimOid& oid);

// Reads a whole text as a decimal number ("474.000000", "-3", "1.5E-7");
// none for anything else, including blanks, "nan" and "inf".
std::optional<double> ParseNumberText(const std::string& text);

// Seconds since the simulator started, on a monotonic clock. While a
// request is being answered (SimRequestMoment), the moment it arrived.
double SimClockSeconds();

// The instrument judges a request as it stood when the request arrived,
// the moment its log records: a busy machine that is slow to answer (or to
// take a SET's effect) must not move the moment a delay starts or ends.
class SimRequestMoment {
  public:
    explicit SimRequestMoment(double clockSeconds);
    ~SimRequestMoment();
    SimRequestMoment(const SimRequestMoment&) = delete;
    SimRequestMoment& operator=(const SimRequestMoment&) = delete;
};

// The program's time scale, which every delay of the instrument follows: a
// delay of d seconds lasts d times the scale. Read once from
// ORVANE_TIME_SCALE (a positive number, as the program reads it) unless set.
double SimTimeScale();
void SetSimTimeScale(double scale);
// Seconds of program time since the simulator started.
double SimProgramSeconds();
