#include "QvxsimMib.h"

namespace {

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

}  // namespace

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

const std::pair<const SimOid, SimObject>* SimMib::Next(const SimOid& oid, bool inclusive) const {
    const auto next = inclusive ? objects_.lower_bound(oid) : objects_.upper_bound(oid);
    return next == objects_.end() ? nullptr : &*next;
}

int SimMib::CheckSet(const SimOid& oid, const SimValue& value) const {
    const SimObject* object = Find(oid);
    if (object == nullptr) {
        return SIM_NO_SUCH_NAME;
    }
    if (object->access != SimAccess::ReadWrite) {
        return SIM_READ_ONLY;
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
    if (found != objects_.end()) {
        found->second.value = value;
    }
}

const SimFault* SimMib::FaultFor(const SimOid& oid, SimRequestType type) const {
    const auto found = faults_.find(oid);
    if (found == faults_.end() || !found->second.AppliesTo(type)) {
        return nullptr;
    }
    return &found->second;
}

void SimMib::Log(SimRequestRecord record) {
    if (log_.size() == LOG_LIMIT) {
        log_.pop_front();
    }
    log_.push_back(std::move(record));
}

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
