/*
 * Steps through an agent's table with GETNEXT requests, each asking from the OID answered last.
 * qvx_WalkRows drives the walk: Begin parses start and prefix, then each Step sends one request
 * and decides whether the answer is still a row. bindings_ holds both the position and the latest
 * answer, so onRow sees a row's OID and value only until the next Step.
 */
#include "QvxWalk.h"

#include <algorithm>

namespace {

constexpr std::size_t kTextLimit = 255;

// The size test comes first to keep std::equal from reading past the end of oid. Being strict, it
// also rejects the prefix itself, which has no index after it.
bool Below(const AsnObjectIdentifier& oid, const AsnObjectIdentifier& prefix) {
    return oid.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

}  // namespace

FunctionStatus QvxWalk::Begin(const std::string& start, const std::string& prefix) {
    try {
        bindings_.assign(1, SnmpVarBind{});
        if (!SnmpMgrStrToOid(start, bindings_[0].name) || !SnmpMgrStrToOid(prefix, prefix_)) {
            return qvx_MakeFunctionStatus(STATUS_SNMP_ATTACH_GET_UNKNOWN_OID, 0);
        }
        return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
    } catch (const std::bad_alloc&) {
        return qvx_MakeFunctionStatus(STATUS_MEMORY_ALLOCATION_ERROR, 0);
    }
}

FunctionStatus QvxWalk::Step(SnmpSession session, bool& row) {
    row = false;
    if (bindings_.empty()) {
        return qvx_MakeFunctionStatus(STATUS_SNMP_ATTACH_GET_UNKNOWN_OID, 0);
    }
    try {
        // Copied because the request replaces the binding's name with the answer, and the check
        // below needs both.
        const AsnObjectIdentifier from = bindings_[0].name;
        const FunctionStatus status = qvx_GetNext(session, bindings_);
        if (status.code < 0) {
            return status;
        }
        // An agent that answers the same OID again (or an earlier one) would
        // keep the walk going for ever.
        if (!std::lexicographical_compare(from.begin(), from.end(), Oid().begin(), Oid().end())) {
            return qvx_MakeFunctionStatus(STATUS_SNMP_GET_ERROR, 1);
        }
        row = Below(Oid(), prefix_);
        return status;
    } catch (const std::bad_alloc&) {
        return qvx_MakeFunctionStatus(STATUS_MEMORY_ALLOCATION_ERROR, 0);
    }
}

FunctionStatus qvx_WalkRows(SnmpSession session, const std::string& start,
                            const std::string& prefix,
                            const std::function<FunctionStatus(const QvxWalk& walk)>& onRow) {
    QvxWalk walk;
    FunctionStatus status = walk.Begin(start, prefix);
    while (status.code >= 0) {
        bool row = false;
        status = walk.Step(session, row);
        // An answer beyond the rows is the normal end, and status is then still Step's success.
        if (status.code < 0 || !row) {
            break;
        }
        status = onRow(walk);
    }
    return status;
}

std::string qvx_WalkValueText(const AsnAny& value) {
    const auto end = std::find(value.octets.begin(), value.octets.end(), 0);
    std::string text(value.octets.begin(), end);
    if (text.size() > kTextLimit) {
        text.resize(kTextLimit);
    }
    return text;
}
