/*
 * Makes each simulated port act on its own by wrapping objects that already stand in the MIB.
 * AttachPortBehaviour hangs hooks and computed values on them; these look up the port's settings
 * and state in a shared PortBehaviour at the moment of a request. The settings come as JSON
 * through Apply, at attaching or later by command. The log has no copy here: its info row and
 * entries live in the MIB, and Append, DropOldest and Clear keep the two in step.
 * AdvanceBehaviours has to run before a request and AfterRequestBehaviours after it, since delayed
 * events and used-up faults are handled there.
 */
#include "QvxsimBehaviour.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "QvxsimCatalogue.h"

using nlohmann::json;

namespace {

// Sequence numbers run from 0 to 3999999999 and then start again at 0, so every step along the log
// is taken modulo this. The range lies below 2^32, so a number fits one OID part.
constexpr std::uint64_t SEQUENCE_RANGE = 4000000000U;

// Events the instrument logs for its own monitoring actions.
constexpr int EVENT_MONITORING_START = 406;
constexpr int EVENT_MONITORING_STOP = 407;
constexpr int EVENT_LOG_CLEARED = 408;
constexpr int CLASS_INFO = 3;
constexpr int STATE_SYSTEM = 4;

// Shown while ledDelay is set and the port is not monitoring or its delay has not run out.
constexpr int LED_GREY = 0;
constexpr int LED_LOS = 4;
constexpr int CARRIER_LOCKED = 1;
constexpr int CARRIER_UNLOCKED = 2;

// The settings and running state of one port. The map below owns it and the hooks in the MIB hold
// weak pointers to it. Its times are readings of SimProgramSeconds, not of the clock on the wall.
struct PortBehaviour {
    SimOid base;
    SimOid index;  // MAC.port
    // Put in front of the messages of Apply, so that an error names the port it belongs to.
    std::string where;

    // Settings.
    std::optional<double> ledDelay;  // negative: never lights
    // The LED value once the delay has run out; without a ledDelay it has no effect.
    int ledLit = 1;
    bool tsSyncLoss = false;
    double stopEventDelay = 0;  // negative: never logged
    // Unset, a clear goes on counting from the highest number used.
    std::optional<std::uint32_t> clearRestartsAt;
    std::uint64_t logCapacity = 0;  // 0: no limit
    // How many of the oldest entries go after a request that read the info row. It is not used up:
    // the next such request drops as many again.
    std::uint64_t vanishAfterInfoRead = 0;
    // Counted from the last retune. With nanAfter 2 and nanFor 5, readings are NAN from second 2
    // up to, but not including, second 7.
    double nanAfter = 0;
    double nanFor = 0;
    // Unset, carrierLocked keeps its stored value outside the NAN window.
    std::optional<bool> locked;
    // Refusals still to come; counted down after each request that tried to write the name.
    int refuseInputName = 0;

    // State.
    bool monitoring = false;
    // Means something only while monitoring is true; the LED delay counts from here.
    double startedAt = 0;
    // Set by a stop and emptied when the event is logged or monitoring starts again.
    std::optional<double> stopDueAt;
    std::optional<double> retunedAt;
};

// Keyed by analyzer and port number, the pair the control commands use. The lasting owner of each
// PortBehaviour: dropping an entry turns that port's hooks off.
std::map<std::pair<int, int>, std::shared_ptr<PortBehaviour>> ports;

[[noreturn]] void Refuse(const std::string& what) {
    throw std::runtime_error(what);
}

SimOid Join(SimOid oid, const SimOid& tail) {
    oid.insert(oid.end(), tail.begin(), tail.end());
    return oid;
}

// The suffix must be well-formed OID text, because the result of the parse is used without a test.
SimOid Below(const SimOid& base, const char* suffix) {
    return Join(base, *ParseSimOid(suffix));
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

// The length is compared first, so that std::equal does not run past the end of a shorter oid.
bool StartsWith(const SimOid& oid, const SimOid& prefix) {
    return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

// ---- The port's log: its info row is the truth, the entries follow it ----

struct LogInfo {
    // The count alone tells whether the log is empty. In a log with entries, highest is lowest +
    // count - 1, modulo the range.
    std::uint64_t lowest = 0;
    std::uint64_t highest = 0;
    std::uint64_t count = 0;
};

// Columns 1, 2 and 3 are lowest, highest and count, the order that ReadInfo and WriteInfo rely on.
SimOid InfoOid(const PortBehaviour& port, std::uint32_t column) {
    return Join(Join(Below(port.base, SIM_LOG_INFO), {column}), port.index);
}

// The column comes before the port index and the sequence number last, so one column's entries of
// a port share a prefix. EntryColumns makes use of that.
SimOid EntryOid(const PortBehaviour& port, std::uint32_t column, std::uint64_t sequence) {
    return Join(Join(Join(Below(port.base, ".3.13.3.1"), {column}), port.index),
                {static_cast<std::uint32_t>(sequence)});
}

LogInfo ReadInfo(const SimMib& mib, const PortBehaviour& port) {
    LogInfo info;
    std::uint64_t* fields[] = {&info.lowest, &info.highest, &info.count};
    for (std::uint32_t column = 1; column <= 3; ++column) {
        // A missing object leaves its field at 0, so a port without an info row reads as an empty
        // log.
        if (const SimObject* object = mib.Find(InfoOid(port, column)); object != nullptr) {
            *fields[column - 1] = static_cast<std::uint64_t>(object->value.number);
        }
    }
    return info;
}

void WriteInfo(SimMib& mib, const PortBehaviour& port, const LogInfo& info) {
    const std::uint64_t values[] = {info.lowest, info.highest, info.count};
    for (std::uint32_t column = 1; column <= 3; ++column) {
        mib.SetObject(InfoOid(port, column),
                      {Number(SIM_GAUGE32, static_cast<std::int64_t>(values[column - 1]))});
    }
}

// The OIDs of the entry columns 2-9 without their sequence number, made once
// for a removal of many entries: a clearing of a full log removes thousands,
// and building each OID from its text made one SET of the clearing last
// longer than a manager waits for its answer on a busy machine.
class EntryColumns {
  public:
    explicit EntryColumns(const PortBehaviour& port) {
        for (std::uint32_t column = 2; column <= 9; ++column) {
            SimOid oid = EntryOid(port, column, 0);
            // The OID was made with 0 as a placeholder sequence; taking it off leaves the prefix
            // that Remove completes.
            oid.pop_back();
            columns_.push_back(std::move(oid));
        }
    }
    // Puts the number on each prefix and takes it off again, so no OID is built anew and the
    // prefixes are ready for the next entry.
    void Remove(SimMib& mib, std::uint64_t sequence) {
        for (SimOid& oid : columns_) {
            oid.push_back(static_cast<std::uint32_t>(sequence));
            mib.RemoveObject(oid);
            oid.pop_back();
        }
    }

  private:
    std::vector<SimOid> columns_;
};

// Stops when the log is empty, so a count above the log's size just empties it. With lowest
// 3999999999 and three entries, dropping two removes 3999999999 and 0 and leaves lowest at 1. The
// highest number stays, so the numbering goes on.
void DropOldest(SimMib& mib, const PortBehaviour& port, std::uint64_t count) {
    LogInfo info = ReadInfo(mib, port);
    EntryColumns entries(port);
    for (std::uint64_t i = 0; i < count && info.count > 0; ++i) {
        entries.Remove(mib, info.lowest);
        info.lowest = (info.lowest + 1) % SEQUENCE_RANGE;
        --info.count;
    }
    WriteInfo(mib, port, info);
}

// The instrument's time of day as a DateAndTime of 8 octets.
std::string NowOctets() {
    // Wall-clock time in UTC, not scaled as SimProgramSeconds is.
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    const int year = parts.tm_year + 1900;
    // The year takes two octets, high one first: 2024 gives 7 and 232. Built from a list of
    // characters, the string keeps its full length even where an octet is 0, such as the hour at
    // midnight.
    return {static_cast<char>(year >> 8),        static_cast<char>(year & 255),
            static_cast<char>(parts.tm_mon + 1), static_cast<char>(parts.tm_mday),
            static_cast<char>(parts.tm_hour),    static_cast<char>(parts.tm_min),
            static_cast<char>(parts.tm_sec),     0};
}

// The defaults stand for every field that a caller leaves alone. An empty detail makes Append
// write "Event" and the sequence number.
struct NewEntry {
    int event = 101;
    int logClass = CLASS_INFO;
    int state = 1;
    std::string detail;
};

// Takes the next number, writes columns 2 to 9 and then the info row, and trims the log last.
// DropOldest reads the info row again, so the row must have been written before it is called.
void Append(SimMib& mib, const PortBehaviour& port, const NewEntry& entry) {
    LogInfo info = ReadInfo(mib, port);
    // An empty log reports as highest the number before its next entry's.
    const std::uint64_t sequence = (info.highest + 1) % SEQUENCE_RANGE;
    mib.SetObject(EntryOid(port, 2, sequence), {Octets(NowOctets())});
    mib.SetObject(EntryOid(port, 3, sequence), {Number(SIM_INTEGER, entry.logClass)});
    mib.SetObject(EntryOid(port, 4, sequence), {Number(SIM_INTEGER, entry.state)});
    mib.SetObject(EntryOid(port, 5, sequence), {Number(SIM_INTEGER, entry.event)});
    mib.SetObject(
        EntryOid(port, 6, sequence),
        {Octets(entry.detail.empty() ? "Event " + std::to_string(sequence) : entry.detail)});
    mib.SetObject(EntryOid(port, 7, sequence), {Number(SIM_INTEGER, 256)});
    mib.SetObject(EntryOid(port, 8, sequence), {Number(SIM_GAUGE32, 1)});
    mib.SetObject(EntryOid(port, 9, sequence), {Number(SIM_GAUGE32, 0)});
    // The first entry of an empty log also becomes its oldest, whatever lowest said before.
    if (info.count == 0) {
        info.lowest = sequence;
    }
    info.highest = sequence;
    ++info.count;
    WriteInfo(mib, port, info);
    // A capacity set below the present size takes effect here, at the next entry: with 500 entries
    // and a new capacity of 100, the count goes to 501 and 401 are dropped.
    if (port.logCapacity != 0 && info.count > port.logCapacity) {
        DropOldest(mib, port, info.count - port.logCapacity);
    }
}

// Removes every entry the info row counts, then writes an empty row that already tells the next
// number.
void Clear(SimMib& mib, const PortBehaviour& port, std::optional<std::uint32_t> restart) {
    LogInfo info = ReadInfo(mib, port);
    EntryColumns entries(port);
    for (std::uint64_t i = 0; i < info.count; ++i) {
        entries.Remove(mib, (info.lowest + i) % SEQUENCE_RANGE);
    }
    // Append takes highest + 1, so highest is set one before the restart number. A restart at 0
    // gives 3999999999, and the next entry wraps round to 0.
    if (restart) {
        info.lowest = *restart;
        info.highest = (*restart + SEQUENCE_RANGE - 1) % SEQUENCE_RANGE;
    } else {
        info.lowest = (info.highest + 1) % SEQUENCE_RANGE;
    }
    info.count = 0;
    WriteInfo(mib, port, info);
}

// The class stays at Info; only the event and the state differ from an ordinary entry.
NewEntry SystemEntry(int event) {
    NewEntry entry;
    entry.event = event;
    entry.state = STATE_SYSTEM;
    return entry;
}

// ---- Settings ----

double Seconds(const json& value, const std::string& where) {
    // Negative numbers pass, since ledDelay and stopEventDelay use them for "never".
    if (!value.is_number()) {
        Refuse(where + ": expected a number of seconds");
    }
    return value.get<double>();
}

std::uint64_t Count(const json& value, const std::string& where) {
    // Refuses -1, and also 2.0, which the JSON library holds as a floating-point number.
    if (!value.is_number_unsigned()) {
        Refuse(where + ": expected a number from 0");
    }
    return value.get<std::uint64_t>();
}

bool Flag(const json& value, const std::string& where) {
    if (!value.is_boolean()) {
        Refuse(where + ": expected true or false");
    }
    return value.get<bool>();
}

// Brings the fault into line with the counter, so it must be called after every change of
// refuseInputName.
void InstallFaultOnInputName(SimMib& mib, const PortBehaviour& port) {
    const SimOid name = Join(Below(port.base, ".3.1.2.5.1.5"), port.index);
    if (port.refuseInputName > 0) {
        SimFault fault;
        fault.kind = SimFaultKind::ErrorStatus;
        fault.errorStatus = SIM_BAD_VALUE;
        // Only writes are refused; the name can still be read in the meantime.
        fault.onGet = fault.onGetNext = false;
        mib.SetFault(name, fault);
    } else {
        mib.ClearFault(name);
    }
}

// Changes only the keys present. They are taken in alphabetical order, as the JSON library sorts
// them, so appendEntries runs before a logCapacity given along with it. A refused key throws, and
// the keys handled before it stay applied.
void Apply(SimMib& mib, PortBehaviour& port, const json& settings) {
    if (!settings.is_object()) {
        Refuse(port.where + ": \"behaviour\" must be a JSON object");
    }
    for (const auto& [key, value] : settings.items()) {
        const std::string at = port.where + " behaviour \"" + key + "\"";
        if (key == "ledDelay") {
            port.ledDelay = Seconds(value, at);
        } else if (key == "ledLit") {
            port.ledLit = static_cast<int>(Count(value, at));
        } else if (key == "tsSyncLoss") {
            port.tsSyncLoss = Flag(value, at);
        } else if (key == "stopEventDelay") {
            port.stopEventDelay = Seconds(value, at);
        } else if (key == "clearRestartsAt") {
            // A null takes the setting back, so that clears go on counting again.
            if (value.is_null()) {
                port.clearRestartsAt.reset();
            } else if (Count(value, at) >= SEQUENCE_RANGE) {
                Refuse(at + ": a sequence number from 0 to 3999999999");
            } else {
                port.clearRestartsAt = value.get<std::uint32_t>();
            }
        } else if (key == "logCapacity") {
            port.logCapacity = Count(value, at);
        } else if (key == "vanishAfterInfoRead") {
            port.vanishAfterInfoRead = Count(value, at);
        } else if (key == "nanAfterRetune") {
            if (!value.is_object()) {
                Refuse(at + ": expected {\"after\": seconds, \"for\": seconds}");
            }
            // A missing part counts as 0, and a "for" of 0 switches the window off.
            port.nanAfter = value.contains("after") ? Seconds(value["after"], at) : 0;
            port.nanFor = value.contains("for") ? Seconds(value["for"], at) : 0;
        } else if (key == "locked") {
            port.locked = Flag(value, at);
        } else if (key == "refuseInputName") {
            port.refuseInputName = static_cast<int>(Count(value, at));
            InstallFaultOnInputName(mib, port);
        } else if (key == "acceptedTypes") {
            if (!value.is_array()) {
                Refuse(at + ": expected a list of port type numbers");
            }
            auto rule = std::make_shared<SimSetRule>();
            rule->types = {SIM_INTEGER};
            for (const json& type : value) {
                // The accepted types are kept as bits of a 32-bit mask, which has no place for a
                // number above 31.
                if (!type.is_number_unsigned() || type.get<std::uint64_t>() > 31) {
                    Refuse(at + ": port types are numbers from 0 to 31");
                }
                // Types 2 and 8, for example, give 4 + 256 = 260.
                rule->allowed |= 1U << type.get<std::uint32_t>();
            }
            const SimOid typeOid = Join(Below(port.base, ".3.1.2.5.1.3"), port.index);
            if (const SimObject* object = mib.Find(typeOid); object != nullptr) {
                // Works on a copy, so the value and hooks the object already has are kept and only
                // access and rule change.
                SimObject changed = *object;
                changed.access = SimAccess::ReadWrite;
                changed.rule = rule;
                mib.SetObject(typeOid, changed);
            }
        } else if (key == "appendEntries") {
            // Acts at once instead of storing a setting: default entries go through Append one by
            // one, each with its own number in the detail.
            NewEntry entry;
            for (std::uint64_t i = 0; i < Count(value, at); ++i) {
                Append(mib, port, entry);
            }
        } else {
            Refuse(port.where + ": unknown behaviour \"" + key + "\"");
        }
    }
}

// False until the first retune, then true for a half-open span, so the reading is back at exactly
// nanAfter + nanFor.
bool InNanWindow(const PortBehaviour& port) {
    if (!port.retunedAt || port.nanFor <= 0) {
        return false;
    }
    const double since = SimProgramSeconds() - *port.retunedAt;
    return since >= port.nanAfter && since < port.nanAfter + port.nanFor;
}

// Wraps the object's value: a computed one where the behaviour says so, the
// one it had otherwise.
void Override(SimMib& mib, const SimOid& oid,
              std::function<std::optional<SimValue>(const SimValue& stored)> value) {
    // A port need not have the objects of every table, so a missing one is passed over.
    const SimObject* found = mib.Find(oid);
    if (found == nullptr) {
        return;
    }
    SimObject object = *found;
    // Keeping the earlier compute lets overrides stack: the new one gets the old one's result as
    // stored.
    const SimCompute previous = object.compute;
    object.compute = [previous, value](const SimMib& m, const SimOid& at) {
        // Looked up at each read, so a value written after the wrapping still shows through.
        const SimObject* self = m.Find(at);
        const SimValue stored =
            previous ? previous(m, at) : (self != nullptr ? self->value : SimValue{});
        return value(stored).value_or(stored);
    };
    mib.SetObject(oid, object);
}

// Adds a hook behind those already there. The earlier ones run first, and none is replaced.
void AfterSet(SimMib& mib, const SimOid& oid, SimAfterSet hook) {
    const SimObject* found = mib.Find(oid);
    if (found == nullptr) {
        return;
    }
    SimObject object = *found;
    const SimAfterSet previous = object.afterSet;
    object.afterSet = [previous, hook](SimMib& m, const SimOid& at, const SimValue& value) {
        if (previous) {
            previous(m, at, value);
        }
        hook(m, at, value);
    };
    mib.SetObject(oid, object);
}

// The reference holds only as long as the map keeps the port, so it should not be stored.
PortBehaviour& Named(int analyzer, int port) {
    const auto found = ports.find({analyzer, port});
    if (found == ports.end()) {
        Refuse("no port " + std::to_string(port) + " on analyzer " + std::to_string(analyzer));
    }
    return *found->second;
}

}  // namespace

// The port's objects must exist by now, because Override and AfterSet silently pass over missing
// ones. The settings may change later without attaching again, as the hooks read them at each
// call.
void AttachPortBehaviour(SimMib& mib, const SimOid& base, const SimOid& index, int analyzer,
                         int portNumber, const json* behaviour, const std::string& where) {
    auto port = std::make_shared<PortBehaviour>();
    port->base = base;
    port->index = index;
    port->where = where;
    // The hooks live in the MIB and may outlast the port; with a weak pointer they do nothing once
    // it is gone.
    std::weak_ptr<PortBehaviour> weak = port;

    const SimOid control = Below(base, ".3.1.3.9.1");
    AfterSet(mib, Join(Join(control, {1}), index),
             [weak](SimMib& m, const SimOid&, const SimValue& value) {
                 const auto p = weak.lock();
                 if (!p) {
                     return;
                 }
                 const double now = SimProgramSeconds();
                 if (value.number == 1) {
                     p->monitoring = true;
                     // A start while already monitoring also sets this anew, so the LED delay
                     // begins again.
                     p->startedAt = now;
                     // A new start cancels a stop event that is still waiting.
                     p->stopDueAt.reset();
                     Append(m, *p, SystemEntry(EVENT_MONITORING_START));
                 } else if (value.number == 2) {
                     p->monitoring = false;
                     // Even a delay of 0 logs nothing here: the event is then due at once, and the
                     // next AdvanceBehaviours logs it.
                     if (p->stopEventDelay >= 0) {
                         p->stopDueAt = now + p->stopEventDelay;
                     }
                 }
             });
    AfterSet(mib, Join(Join(control, {2}), index),
             [weak](SimMib& m, const SimOid&, const SimValue& value) {
                 const auto p = weak.lock();
                 if (p && value.number == 1) {
                     // The clearing is logged after the clear, so the log then holds one entry,
                     // event 408. With clearRestartsAt 0, that entry has number 0.
                     Clear(m, *p, p->clearRestartsAt);
                     Append(m, *p, SystemEntry(EVENT_LOG_CLEARED));
                 }
             });
    Override(mib, Join(Below(base, ".3.1.2.5.1.20"), index),
             [weak](const SimValue& stored) -> std::optional<SimValue> {
                 const auto p = weak.lock();
                 if (!p) {
                     return std::nullopt;
                 }
                 // Sync loss goes before the delay. With no ledDelay it shows at all times,
                 // otherwise only while monitoring.
                 if (p->tsSyncLoss && (p->monitoring || !p->ledDelay)) {
                     return Number(SIM_INTEGER, LED_LOS);
                 }
                 if (!p->ledDelay) {
                     return stored;
                 }
                 // Started at second 10 with a ledDelay of 3, the LED is grey until second 13. A
                 // negative delay keeps it grey.
                 const bool lit = p->monitoring && *p->ledDelay >= 0 &&
                                  SimProgramSeconds() - p->startedAt >= *p->ledDelay;
                 return Number(SIM_INTEGER, lit ? p->ledLit : LED_GREY);
             });

    // A write of any tuning parameter retunes the port.
    for (const char* key : {"dvbt", "dvbs", "cable", "dvbt2"}) {
        const SimTable* table = FindSimTable(key);
        for (const SimColumn& column : table->columns) {
            AfterSet(mib, Join(Join(Below(base, table->entry), {column.number}), index),
                     [weak](SimMib&, const SimOid&, const SimValue&) {
                         if (const auto p = weak.lock()) {
                             // A later write moves the start, so a window under way begins anew.
                             p->retunedAt = SimProgramSeconds();
                         }
                     });
        }
    }
    for (const char* key :
         {"dvbtMeasurement", "dvbsMeasurement", "cableMeasurement", "dvbt2Measurement"}) {
        const SimTable* table = FindSimTable(key);
        for (const SimColumn& column : table->columns) {
            const SimOid oid = Join(Join(Below(base, table->entry), {column.number}), index);
            // Compared as text; comparing two char pointers would compare addresses.
            if (std::string_view(column.name) == "carrierLocked") {
                Override(mib, oid, [weak](const SimValue&) -> std::optional<SimValue> {
                    const auto p = weak.lock();
                    if (!p || (!p->locked && !InNanWindow(*p))) {
                        return std::nullopt;
                    }
                    // Inside the window the carrier is unlocked even if "locked" is true. The
                    // default covers a window that ends between the two readings of the clock.
                    const bool locked = !InNanWindow(*p) && p->locked.value_or(true);
                    return Number(SIM_INTEGER, locked ? CARRIER_LOCKED : CARRIER_UNLOCKED);
                });
            } else if (column.codec == SimCodec::NumberText) {
                // Goes by codec, so readings kept as plain integers hold their value during the
                // window.
                Override(mib, oid, [weak](const SimValue&) -> std::optional<SimValue> {
                    const auto p = weak.lock();
                    if (!p || !InNanWindow(*p)) {
                        return std::nullopt;
                    }
                    return Octets("NAN");
                });
            }
        }
    }

    // Registered before the settings are applied. Attaching the same numbers again replaces the
    // earlier port, whose hooks then fall silent.
    ports[{analyzer, portNumber}] = port;
    if (behaviour != nullptr) {
        Apply(mib, *port, *behaviour);
    }
}

void UpdatePortBehaviour(SimMib& mib, int analyzer, int port, const json& behaviour) {
    Apply(mib, Named(analyzer, port), behaviour);
}

// Missing keys keep the defaults of NewEntry, and count defaults to 1. A key of the wrong type
// makes the JSON library throw.
void AppendPortLog(SimMib& mib, int analyzer, int port, const json& command) {
    PortBehaviour& p = Named(analyzer, port);
    NewEntry entry;
    entry.event = command.value("event", entry.event);
    entry.logClass = command.value("class", entry.logClass);
    entry.state = command.value("state", entry.state);
    entry.detail = command.value("detail", std::string());
    const std::uint64_t count = command.value("count", std::uint64_t{1});
    for (std::uint64_t i = 0; i < count; ++i) {
        Append(mib, p, entry);
    }
}

// Unlike a write of clearLog, this logs no event 408 and does not look at clearRestartsAt: without
// "restart" the numbering goes on.
void ClearPortLog(SimMib& mib, int analyzer, int port, const json& command) {
    PortBehaviour& p = Named(analyzer, port);
    std::optional<std::uint32_t> restart;
    if (command.contains("restart")) {
        const json& value = command["restart"];
        if (!value.is_number_unsigned() || value.get<std::uint64_t>() >= SEQUENCE_RANGE) {
            Refuse("\"restart\" must be a sequence number from 0 to 3999999999");
        }
        restart = value.get<std::uint32_t>();
    }
    Clear(mib, p, restart);
}

void AdvanceBehaviours(SimMib& mib) {
    const double now = SimProgramSeconds();
    for (auto& [name, port] : ports) {
        if (port->stopDueAt && now >= *port->stopDueAt) {
            // Emptied first, so the event is logged once. Its time is that of this call, which may
            // be later than the moment it fell due.
            port->stopDueAt.reset();
            Append(mib, *port, SystemEntry(EVENT_MONITORING_STOP));
        }
    }
}

void AfterRequestBehaviours(SimMib& mib, const SimRequestRecord& request) {
    for (auto& [name, port] : ports) {
        const SimOid info = Below(port->base, SIM_LOG_INFO);
        const SimOid inputName = Join(Below(port->base, ".3.1.2.5.1.5"), port->index);
        bool infoRead = false;
        bool nameWritten = false;
        for (const SimOid& oid : request.oids) {
            // Matches one column of this port's own info row: the prefix, one part for the column,
            // then the index. The length test also keeps the step back from the end inside the
            // oid.
            if (StartsWith(oid, info) && oid.size() == info.size() + 1 + port->index.size() &&
                std::equal(port->index.begin(), port->index.end(),
                           oid.end() - static_cast<std::ptrdiff_t>(port->index.size()))) {
                infoRead = true;
            }
            nameWritten = nameWritten || oid == inputName;
        }
        // Once per request, however many info columns it read.
        if (infoRead && request.type != SimRequestType::Set && port->vanishAfterInfoRead > 0) {
            DropOldest(mib, *port, port->vanishAfterInfoRead);
        }
        // With a count of 2, two write requests are refused; the second brings the count to 0 and
        // the fault is taken away, so the third goes through.
        if (nameWritten && request.type == SimRequestType::Set && port->refuseInputName > 0) {
            --port->refuseInputName;
            InstallFaultOnInputName(mib, *port);
        }
    }
}

void ResetBehaviours() {
    ports.clear();
}
