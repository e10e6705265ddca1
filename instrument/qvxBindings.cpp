// Binding lists and the GET, SET and GETNEXT requests that send them.

#include <new>

#include "qvx.h"

namespace {

// The size each kind counts for in a batch, by kind number.
constexpr std::int32_t KIND_SIZES[] = {4, 4, 256, 11, 64, 64, 2, 4, 18, 6, 0};

std::int32_t KindSize(ValueKind kind) {
    const auto number = static_cast<std::int32_t>(kind);
    return number >= 0 && number <= KIND_APSB ? KIND_SIZES[number] : 0;
}

FunctionStatus Status(std::int32_t code, std::int32_t detail = 0) {
    return qvx_MakeFunctionStatus(code, detail);
}

// Parses base + suffix into name; on failure empties the list, so that the
// caller that sees the status never touches it again.
bool ParseBindingOid(BindingList& list, const std::string& baseOid, const std::string& suffix,
                     AsnObjectIdentifier& name) {
    if (SnmpMgrStrToOid(qvx_IndexOid_B(baseOid, suffix), name)) {
        return true;
    }
    list.Clear();
    return false;
}

FunctionStatus AttachSet(BindingList& list, const std::string& baseOid, const std::string& suffix,
                         AsnAny value) {
    try {
        BindingItem item;
        if (!ParseBindingOid(list, baseOid, suffix, item.varBind.name)) {
            return Status(STATUS_SNMP_ATTACH_SET_UNKNOWN_OID);
        }
        item.varBind.value = std::move(value);
        list.Append(std::move(item));
        return Status(STATUS_SUCCESS);
    } catch (const std::bad_alloc&) {
        list.Clear();
        return Status(STATUS_MEMORY_ALLOCATION_ERROR);
    }
}

template <typename T>
T* DestinationAs(const BindingItem& item) {
    T* const* pointer = std::get_if<T*>(&item.destination);
    return pointer == nullptr ? nullptr : *pointer;
}

// Copies the first N octets into the integers of destination; false
// when the string is shorter.
template <std::size_t N>
bool CopyOctets(const AsnOctetString& octets, std::array<int, N>* destination) {
    if (destination == nullptr || octets.size() < N) {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        (*destination)[i] = octets[i];
    }
    return true;
}

// Decodes one reply value into its item's destination.
FunctionStatus Decode(const BindingItem& item, const AsnAny& value) {
    const ValueKind kind = item.kind;
    const FunctionStatus wrongKind = Status(STATUS_SNMP_GET_UNKNOWN_VARIABLE_TYPE, kind);
    switch (value.asnType) {
        case ASN_TYPE_INTEGER:
        case ASN_TYPE_GAUGE32:
        case ASN_TYPE_UINTEGER32:
        case ASN_TYPE_TIMETICKS: {
            const bool signedKind = kind == KIND_INT32 && (value.asnType == ASN_TYPE_INTEGER ||
                                                           value.asnType == ASN_TYPE_GAUGE32);
            const bool unsignedKind = kind == KIND_UINT32 && value.asnType != ASN_TYPE_INTEGER;
            if (signedKind) {
                std::int32_t* destination = DestinationAs<std::int32_t>(item);
                if (destination == nullptr) {
                    return wrongKind;
                }
                *destination = static_cast<std::int32_t>(value.number);
                return Status(STATUS_SUCCESS);
            }
            if (unsignedKind) {
                std::uint32_t* destination = DestinationAs<std::uint32_t>(item);
                if (destination == nullptr) {
                    return wrongKind;
                }
                *destination = static_cast<std::uint32_t>(value.number);
                return Status(STATUS_SUCCESS);
            }
            return wrongKind;
        }
        case ASN_TYPE_OCTET_STRING:
            break;
        case ASN_TYPE_IP_ADDRESS:
            return wrongKind;
        default:
            return Status(STATUS_SNMP_GET_UNKNOWN_ASN_TYPE, value.asnType);
    }
    const AsnOctetString& octets = value.octets;
    switch (kind) {
        case KIND_TEXT: {
            std::string* destination = DestinationAs<std::string>(item);
            if (destination == nullptr) {
                return wrongKind;
            }
            // A text field holds 255 characters and its NUL.
            destination->clear();
            for (std::size_t i = 0; i < octets.size() && i < 255 && octets[i] != 0; ++i) {
                destination->push_back(static_cast<char>(octets[i]));
            }
            return Status(STATUS_SUCCESS);
        }
        case KIND_DAT: {
            DateAndTime* destination = DestinationAs<DateAndTime>(item);
            return destination == nullptr ? wrongKind : qvx_OctstringToDAT(octets, *destination);
        }
        case KIND_FP: {
            double* destination = DestinationAs<double>(item);
            return destination == nullptr ? wrongKind : qvx_OctstringToFP(octets, *destination);
        }
        case KIND_MF: {
            MeasureFloat* destination = DestinationAs<MeasureFloat>(item);
            return destination == nullptr ? wrongKind : qvx_OctstringToMF(octets, *destination);
        }
        case KIND_APC: {
            PortCapability* destination = DestinationAs<PortCapability>(item);
            return destination == nullptr ? wrongKind : qvx_OctstringToAPC(octets, *destination);
        }
        case KIND_MAC_TEXT: {
            MacAddress* destination = DestinationAs<MacAddress>(item);
            return destination == nullptr ? wrongKind : qvx_OctstringToMAC(octets, *destination);
        }
        case KIND_APSB: {
            PortStateBits* destination = DestinationAs<PortStateBits>(item);
            return destination == nullptr ? wrongKind : qvx_OctstringToAPSB(octets, *destination);
        }
        // An address shorter than the kind reads is refused rather than
        // read past its end.
        case KIND_IPV4:
            return CopyOctets(octets, DestinationAs<Ipv4Address>(item)) ? Status(STATUS_SUCCESS)
                                                                        : wrongKind;
        case KIND_MAC:
            return CopyOctets(octets, DestinationAs<MacAddress>(item)) ? Status(STATUS_SUCCESS)
                                                                       : wrongKind;
        default:
            return wrongKind;
    }
}

FunctionStatus GetErrorStatus(int errorStatus, int errorIndex) {
    switch (errorStatus) {
        case 1:
            return Status(STATUS_SNMP_GET_TOO_BIG, errorIndex);
        case 2:
            return Status(STATUS_SNMP_GET_NO_SUCH_NAME, errorIndex);
        default:
            return Status(STATUS_SNMP_GET_ERROR, errorIndex);
    }
}

FunctionStatus SetErrorStatus(int errorStatus, int errorIndex) {
    switch (errorStatus) {
        case 1:
            return Status(STATUS_SNMP_SET_TOO_BIG, errorIndex);
        case 2:
            return Status(STATUS_SNMP_SET_NO_SUCH_NAME, errorIndex);
        case 3:
        case 10:  // wrongValue
            return Status(STATUS_SNMP_SET_BAD_VALUE, errorIndex);
        case 4:
            return Status(STATUS_SNMP_SET_READ_ONLY, errorIndex);
        default:
            return Status(STATUS_SNMP_SET_ERROR, errorIndex);
    }
}

// One GET request for items [first, end) and the decoding of its reply.
FunctionStatus GetBatch(SnmpSession session, std::vector<BindingItem>& items, std::size_t first,
                        std::size_t end) {
    SnmpVarBindList request;
    request.reserve(end - first);
    for (std::size_t k = first; k < end; ++k) {
        // The list is consumed anyway: its OIDs move into the request.
        request.push_back(std::move(items[k].varBind));
    }
    int errorStatus = 0;
    int errorIndex = 0;
    if (!SnmpMgrRequest(session, SNMP_REQUEST_GET, request, errorStatus, errorIndex)) {
        return Status(STATUS_SNMP_GET_WIN_ERROR, SnmpMgrLastError());
    }
    if (errorStatus != 0) {
        return GetErrorStatus(errorStatus, errorIndex);
    }
    for (std::size_t k = first; k < end; ++k) {
        const FunctionStatus decoded = Decode(items[k], request[k - first].value);
        if (decoded.code < 0) {
            return decoded;
        }
    }
    return Status(STATUS_SUCCESS);
}

}  // namespace

BindingList::BindingList(BindingList&& other) noexcept : items_(std::move(other.items_)) {
    other.items_.clear();
}

BindingList& BindingList::operator=(BindingList&& other) noexcept {
    if (this != &other) {
        items_ = std::move(other.items_);
        other.items_.clear();
    }
    return *this;
}

FunctionStatus qvx_AttachGetBinding(BindingList& list, const std::string& baseOid,
                                    const std::string& suffix, ValueKind kind,
                                    BindingDestination destination) {
    try {
        BindingItem item;
        if (!ParseBindingOid(list, baseOid, suffix, item.varBind.name)) {
            return Status(STATUS_SNMP_ATTACH_GET_UNKNOWN_OID);
        }
        item.varBind.value.asnType = ASN_TYPE_NULL;
        item.kind = kind;
        item.destination = destination;
        item.size = static_cast<std::int32_t>(item.varBind.name.size()) + KindSize(kind);
        list.Append(std::move(item));
        return Status(STATUS_SUCCESS);
    } catch (const std::bad_alloc&) {
        list.Clear();
        return Status(STATUS_MEMORY_ALLOCATION_ERROR);
    }
}

FunctionStatus qvx_AttachInt32SetBinding(BindingList& list, const std::string& baseOid,
                                         const std::string& suffix, std::int32_t value) {
    AsnAny any;
    any.asnType = ASN_TYPE_INTEGER;
    any.number = value;
    return AttachSet(list, baseOid, suffix, std::move(any));
}

FunctionStatus qvx_AttachGauge32SetBinding(BindingList& list, const std::string& baseOid,
                                           const std::string& suffix, std::uint32_t value) {
    AsnAny any;
    any.asnType = ASN_TYPE_GAUGE32;
    any.number = value;
    return AttachSet(list, baseOid, suffix, std::move(any));
}

FunctionStatus qvx_AttachUint32SetBinding(BindingList& list, const std::string& baseOid,
                                          const std::string& suffix, std::uint32_t value) {
    AsnAny any;
    any.asnType = ASN_TYPE_UINTEGER32;
    any.number = value;
    return AttachSet(list, baseOid, suffix, std::move(any));
}

FunctionStatus qvx_AttachOctstringSetBinding(BindingList& list, const std::string& baseOid,
                                             const std::string& suffix, std::string_view octets) {
    try {
        AsnAny any;
        any.asnType = ASN_TYPE_OCTET_STRING;
        any.octets.assign(octets.begin(), octets.end());
        return AttachSet(list, baseOid, suffix, std::move(any));
    } catch (const std::bad_alloc&) {
        list.Clear();
        return Status(STATUS_MEMORY_ALLOCATION_ERROR);
    }
}

FunctionStatus qvx_AttachIpSetBinding(BindingList& list, const std::string& baseOid,
                                      const std::string& suffix,
                                      const std::array<std::uint8_t, 4>& octets) {
    AsnAny any;
    any.asnType = ASN_TYPE_IP_ADDRESS;
    any.octets.assign(octets.begin(), octets.end());
    return AttachSet(list, baseOid, suffix, std::move(any));
}

FunctionStatus qvx_AttachOidSetBinding(BindingList& list, const std::string& baseOid,
                                       const std::string& suffix, const std::string& value) {
    AsnAny any;
    any.asnType = ASN_TYPE_OBJECT_IDENTIFIER;
    if (!SnmpMgrStrToOid(value, any.oid)) {
        list.Clear();
        return Status(STATUS_SNMP_ATTACH_SET_UNKNOWN_OID_TO_SET);
    }
    return AttachSet(list, baseOid, suffix, std::move(any));
}

FunctionStatus qvx_GetAllBindings(SnmpSession session, BindingList list) {
    try {
        std::vector<BindingItem>& items = list.Items();
        std::size_t first = 0;
        while (first < items.size()) {
            // The first binding always goes, so that one whose size alone
            // reaches the limit is sent on its own instead of never.
            std::size_t end = first + 1;
            std::int32_t sum = items[first].size;
            while (end < items.size() && sum + items[end].size < BATCH_SIZE_LIMIT) {
                sum += items[end].size;
                ++end;
            }
            const FunctionStatus status = GetBatch(session, items, first, end);
            if (status.code < 0) {
                return status;
            }
            first = end;
        }
        return Status(STATUS_SUCCESS);
    } catch (const std::bad_alloc&) {
        return Status(STATUS_MEMORY_ALLOCATION_ERROR);
    }
}

FunctionStatus qvx_SetAllBindings(SnmpSession session, BindingList list) {
    try {
        SnmpVarBindList request;
        request.reserve(list.Count());
        for (BindingItem& item : list.Items()) {
            request.push_back(std::move(item.varBind));
        }
        int errorStatus = 0;
        int errorIndex = 0;
        if (!SnmpMgrRequest(session, SNMP_REQUEST_SET, request, errorStatus, errorIndex)) {
            return Status(STATUS_SNMP_SET_WIN_ERROR, SnmpMgrLastError());
        }
        if (errorStatus != 0) {
            return SetErrorStatus(errorStatus, errorIndex);
        }
        return Status(STATUS_SUCCESS);
    } catch (const std::bad_alloc&) {
        return Status(STATUS_MEMORY_ALLOCATION_ERROR);
    }
}

FunctionStatus qvx_GetNext(SnmpSession session, SnmpVarBindList& bindings) {
    try {
        int errorStatus = 0;
        int errorIndex = 0;
        if (!SnmpMgrRequest(session, SNMP_REQUEST_GETNEXT, bindings, errorStatus, errorIndex)) {
            return Status(STATUS_SNMP_GET_WIN_ERROR, SnmpMgrLastError());
        }
        if (errorStatus != 0) {
            return GetErrorStatus(errorStatus, errorIndex);
        }
        return Status(STATUS_SUCCESS);
    } catch (const std::bad_alloc&) {
        return Status(STATUS_MEMORY_ALLOCATION_ERROR);
    }
}
