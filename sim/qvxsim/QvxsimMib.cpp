/*
 * Keeps the simulator's objects in an ordered map and decides what reads and SETs do to them. A
 * SET takes two calls: CheckSet returns a status and changes nothing, then ApplySet stores the
 * value without checking it again, so it must follow a CheckSet that gave SIM_NO_ERROR. Row
 * creators step in where no object exists, and an object's own functions compute its value or
 * react to a write. Fault expiry runs on program time, which is the clock divided by the time
 * scale; the clock stands still while a SimRequestMoment exists.
 */
#include "QvxsimMib.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

const auto clockStart = std::chrono::steady_clock::now();
// The simulator answers one request at a time, on its one thread.
std::optional<double> requestMoment;

bool IsNumberType(std::uint8_t type) {
    switch (type) {
        case SIM_INTEGER:
        case SIM_COUNTER32:
        case SIM_GAUGE32:
        case SIM_TIMETICKS:
        case SIM_COUNTER64:
        case SIM_UINTEGER32:
            return true;
        default:
            return false;
    }
}

bool IsOctetsType(std::uint8_t type) {
    return type == SIM_OCTET_STRING || type == SIM_OPAQUE || type == SIM_IP_ADDRESS;
}

// The SNMP type's own bounds, before any rule of the object.
bool FitsType(const SimValue& value) {
    switch (value.type) {
        case SIM_INTEGER:
            return value.number >= INT32_MIN && value.number <= INT32_MAX;
        case SIM_COUNTER64:
            // The number field holds the 64 bits as signed, so a large counter looks negative here
            // and no bound can be tested.
            return true;
        case SIM_IP_ADDRESS:
            return value.octets.size() == 4;
        default:
            return !IsNumberType(value.type) || (value.number >= 0 && value.number <= UINT32_MAX);
    }
}

bool InRange(const SimSetRule& rule, double number) {
    // Both ends belong to the range unless lowOpen is set: with low 0, high 10 and lowOpen, 0 is
    // refused while 0.5 and 10 pass.
    if (rule.hasRange &&
        (number > rule.high || number < rule.low || (rule.lowOpen && number == rule.low))) {
        return false;
    }
    // A mask of 5 (bits 0 and 2) admits 0 and 2, refuses 1, and refuses 2.5 because it is not
    // whole. The test for 0 to 31 must come before the shift, which is undefined for 32 and above.
    if (rule.allowed != 0) {
        const double whole = std::floor(number);
        return whole == number && number >= 0 && number < 32 &&
               (rule.allowed & (1U << static_cast<unsigned>(number))) != 0;
    }
    return true;
}

// Tests run from the general to the particular: type, refuseAll and the type's bounds first, then
// the range for numbers, or length, number text and name for octets. An empty type list means the
// object's own type.
int CheckRule(const SimMib& mib, const SimObject& object, const SimSetRule& rule,
              const SimValue& value) {
    const bool typeAccepted = rule.types.empty() ? value.type == object.value.type
                                                 : std::find(rule.types.begin(), rule.types.end(),
                                                             value.type) != rule.types.end();
    if (!typeAccepted || rule.refuseAll || !FitsType(value)) {
        return SIM_BAD_VALUE;
    }
    if (IsNumberType(value.type)) {
        // An INTEGER of -1 passes FitsType, but ApplySet would copy it into an unsigned object as
        // it is, so it is refused here.
        const bool storedUnsigned =
            IsNumberType(object.value.type) && object.value.type != SIM_INTEGER;
        if (storedUnsigned && value.number < 0) {
            return SIM_BAD_VALUE;
        }
        return InRange(rule, static_cast<double>(value.number)) ? SIM_NO_ERROR : SIM_BAD_VALUE;
    }
    if (!IsOctetsType(value.type)) {
        return SIM_NO_ERROR;
    }
    if (value.octets.size() < rule.minLength || value.octets.size() > rule.maxLength) {
        return SIM_BAD_VALUE;
    }
    // The text is judged by the number it holds: "12.5" passes a range of 0 to 20, while "12.5 "
    // fails because ParseNumberText wants the whole text.
    if (rule.numberText) {
        const std::optional<double> number = ParseNumberText(value.octets);
        if (!number || !InRange(rule, *number)) {
            return SIM_BAD_VALUE;
        }
    }
    // Walks the column in OID order, starting after the column itself and stopping at the first
    // OID that lacks its prefix. A column without rows therefore refuses every name.
    if (!rule.nameColumn.empty()) {
        const std::size_t depth = rule.nameColumn.size();
        for (const auto* next = mib.Next(rule.nameColumn, false);
             next != nullptr && next->first.size() > depth &&
             std::equal(rule.nameColumn.begin(), rule.nameColumn.end(), next->first.begin());
             next = mib.Next(next->first, false)) {
            // Objects more than one level below the column are passed over. ValueOf is used so
            // that a computed name compares as a read would show it.
            if (next->first.size() == depth + 1 &&
                mib.ValueOf(next->first, next->second).octets == value.octets) {
                return SIM_NO_ERROR;
            }
        }
        return SIM_BAD_VALUE;
    }
    return SIM_NO_ERROR;
}

}  // namespace

namespace {

double ScaleFromEnvironment() {
    const char* text = std::getenv("ORVANE_TIME_SCALE");
    if (text == nullptr || *text == '\0') {
        return 1.0;
    }
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Unset, empty, "2x", "0", "-1" and "inf" all fall back to a scale of 1: the whole text must
    // be a finite number above zero.
    if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0.0) {
        return 1.0;
    }
    return value;
}

double timeScale = ScaleFromEnvironment();

}  // namespace

double SimTimeScale() {
    return timeScale;
}

// Takes the scale unchecked; it must be positive, since SimProgramSeconds divides by it. The whole
// elapsed time is rescaled, so at clock second 60 a change from 1 to 2 moves program time from 60
// to 30.
void SetSimTimeScale(double scale) {
    timeScale = scale;
}

// At scale 2, clock second 30 is program second 15, so a delay of 5 program seconds takes 10 on
// the clock.
double SimProgramSeconds() {
    return SimClockSeconds() / timeScale;
}

double SimClockSeconds() {
    if (requestMoment) {
        return *requestMoment;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - clockStart).count();
}

SimRequestMoment::SimRequestMoment(double clockSeconds) {
    requestMoment = clockSeconds;
}

// Clears the moment instead of restoring an earlier one, so two of these objects must not overlap.
SimRequestMoment::~SimRequestMoment() {
    requestMoment.reset();
}

std::optional<double> ParseNumberText(const std::string& text) {
    double number = 0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and skips no blanks. It stops at the first character it cannot
    // use, hence the comparison with end, and it does read "nan" and "inf", hence isfinite.
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

// Looks at the request type alone; FaultFor adds the expiry, and neither tests the writes
// condition, which is left to the caller.
bool SimFault::AppliesTo(SimRequestType type) const {
    switch (type) {
        case SimRequestType::Get:
            return onGet;
        case SimRequestType::GetNext:
            return onGetNext;
        case SimRequestType::Set:
            return onSet;
    }
    return false;
}

const SimObject* SimMib::Find(const SimOid& oid) const {
    const auto found = objects_.find(oid);
    return found == objects_.end() ? nullptr : &found->second;
}

// Vectors compare the way SNMP orders OIDs: by sub-identifier, with a prefix before its
// extensions, so .1.3 comes before .1.3.1. The pointer stays valid until that object is removed.
const std::pair<const SimOid, SimObject>* SimMib::Next(const SimOid& oid, bool inclusive) const {
    const auto next = inclusive ? objects_.lower_bound(oid) : objects_.upper_bound(oid);
    return next == objects_.end() ? nullptr : &*next;
}

SimValue SimMib::ValueOf(const SimOid& oid, const SimObject& object) const {
    return object.compute ? object.compute(*this, oid) : object.value;
}

const SimRowCreator* SimMib::CreatorFor(const SimOid& oid) const {
    if (oid.empty()) {
        return nullptr;
    }
    // Drops the last sub-identifier to get the column, so a row created this way has an index of
    // exactly one number: .1.3.5.7 looks for a creator at .1.3.5.
    const auto found = creators_.find(SimOid(oid.begin(), oid.end() - 1));
    return found == creators_.end() ? nullptr : &found->second;
}

int SimMib::CheckSet(const SimOid& oid, const SimValue& value) const {
    const SimObject* object = Find(oid);
    if (object == nullptr) {
        const SimRowCreator* creator = CreatorFor(oid);
        return creator != nullptr ? creator->check(*this, oid, value) : SIM_NO_SUCH_NAME;
    }
    if (object->access != SimAccess::ReadWrite) {
        return SIM_READ_ONLY;
    }
    // A rule replaces the checks below altogether; CheckRule tests the type's bounds itself.
    if (object->rule != nullptr) {
        return CheckRule(*this, *object, *object->rule, value);
    }
    if (value.type != object->value.type) {
        return SIM_BAD_VALUE;
    }
    if (value.type == SIM_IP_ADDRESS && value.octets.size() != 4) {
        return SIM_BAD_VALUE;
    }
    if (value.type == SIM_INTEGER && (value.number < INT32_MIN || value.number > INT32_MAX)) {
        return SIM_BAD_VALUE;
    }
    if (IsNumberType(value.type) && value.type != SIM_INTEGER && value.type != SIM_COUNTER64 &&
        (value.number < 0 || value.number > UINT32_MAX)) {
        return SIM_BAD_VALUE;
    }
    return SIM_NO_ERROR;
}

void SimMib::ApplySet(const SimOid& oid, const SimValue& value) {
    const auto found = objects_.find(oid);
    if (found == objects_.end()) {
        if (const SimRowCreator* creator = CreatorFor(oid); creator != nullptr) {
            // Runs from a copy, so the function stays alive even if it changes the table of
            // creators.
            const auto create = creator->create;
            create(*this, oid, value);
        }
        return;
    }
    SimValue& stored = found->second.value;
    // A value of the same type, or one that is not a number, replaces the stored value together
    // with its type. Other numbers keep the stored type: INTEGER 5 becomes Gauge32 5 in a Gauge32
    // object and the text "5" in an octet string.
    if (value.type == stored.type || !IsNumberType(value.type)) {
        stored = value;
    } else if (IsNumberType(stored.type)) {
        stored.number = value.number;
    } else {
        stored.octets = std::to_string(value.number);
    }
    // The hook may remove the object it belongs to: it runs from a copy.
    if (const SimAfterSet afterSet = found->second.afterSet; afterSet) {
        afterSet(*this, oid, value);
    }
}

const SimFault* SimMib::FaultFor(const SimOid& oid, SimRequestType type) const {
    const auto found = faults_.find(oid);
    if (found == faults_.end() || !found->second.AppliesTo(type)) {
        return nullptr;
    }
    // A fault with until 10 still applies at 9.9 and no longer at 10. It stays in the table,
    // merely ignored, until it is cleared or replaced.
    if (found->second.until >= 0 && SimProgramSeconds() >= found->second.until) {
        return nullptr;
    }
    return &found->second;
}

void SimMib::Log(SimRequestRecord record) {
    // The request type is the index, so the order of SimRequestType and the size of counts_ must
    // stay in step.
    ++counts_[static_cast<std::size_t>(record.type)];
    if (log_.size() == LOG_LIMIT) {
        log_.pop_front();
    }
    log_.push_back(std::move(record));
}

// "1.3" and ".1.3" give the same OID. A trailing point fails like a doubled one, because the next
// round finds no digits.
std::optional<SimOid> ParseSimOid(const std::string& text) {
    SimOid oid;
    std::size_t position = !text.empty() && text[0] == '.' ? 1 : 0;
    if (position >= text.size()) {
        return std::nullopt;
    }
    while (true) {
        std::uint64_t number = 0;
        std::size_t digits = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            number = number * 10 + static_cast<std::uint64_t>(text[position] - '0');
            // Testing after each digit keeps number small enough that the next multiplication
            // cannot overflow its 64 bits.
            if (number > UINT32_MAX) {
                return std::nullopt;
            }
            ++position;
            ++digits;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        oid.push_back(static_cast<std::uint32_t>(number));
        if (position == text.size()) {
            return oid;
        }
        if (text[position] != '.') {
            return std::nullopt;
        }
        ++position;
    }
}

std::string SimOidText(const SimOid& oid) {
    std::string text;
    for (const std::uint32_t sub : oid) {
        text += '.';
        text += std::to_string(sub);
    }
    return text;
}
