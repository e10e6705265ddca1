// Binding lists and the GET, SET and GETNEXT requests that send them.

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "qvx.h"

namespace {

// Each thread sends on its own sessions; see qvx_LastRequestAnswered.
thread_local bool lastRequestAnswered = true;

// The size each kind counts for in a batch, by kind number.
constexpr std::int32_t KIND_SIZES[] = {4, 4, 256, 11, 64, 64, 2, 4, 18, 6, 0};

// KIND_SIZES is read by kind number, so its entries must stay in the order of ValueKind, and
// KIND_APSB must remain the last kind for the range check to hold. A number outside the range
// counts as 0 instead of reading past the table.
std::int32_t KindSize(ValueKind kind) {
    const auto number = static_cast<std::int32_t>(kind);
    return number >= 0 && number <= KIND_APSB ? KIND_SIZES[number] : 0;
}

FunctionStatus Status(std::int32_t code, std::int32_t detail = 0) {
    return qvx_MakeFunctionStatus(code, detail);
}

// Parses base + suffix (qvx_IndexOid_B's text, read without joining the
// two) and the index numbers after them into name; on failure empties the
// list, so that the caller that sees the status never touches it again.
bool ParseBindingOid(BindingList& list, const std::string& baseOid, std::string_view suffix,
                     AsnObjectIdentifier& name, std::span<const std::uint32_t> index = {}) {
    if (SnmpMgrStrToOid(baseOid, suffix, index, name)) {
        return true;
    }
    // For AttachGet, name lies inside list, so this destroys it; neither caller touches name after
    // a false.
    list.Clear();
    return false;
}

// Adds the item first and fills it in place, which lets AppendNew supply recycled storage for the
// OID. Until the fields are set the list holds an unfinished item, so each failure here empties
// the whole list rather than leave that item to be sent.
FunctionStatus AttachGet(BindingList& list, const std::string& baseOid, std::string_view suffix,
                         std::span<const std::uint32_t> index, ValueKind kind,
                         BindingDestination destination) {
    try {
        // Parsed straight into its place at the end of the list: a failure
        // empties the list anyway.
        BindingItem& item = list.AppendNew();
        if (!ParseBindingOid(list, baseOid, suffix, item.varBind.name, index)) {
            return Status(STATUS_SNMP_ATTACH_GET_UNKNOWN_OID);
        }
        item.varBind.value.asnType = ASN_TYPE_NULL;
        item.kind = kind;
        item.destination = destination;
        // The size can only be counted now that the OID is parsed: twelve sub-identifiers and a
        // KIND_TEXT value give 12 + 256 = 268.
        item.size = static_cast<std::int32_t>(item.varBind.name.size()) + KindSize(kind);
        return Status(STATUS_SUCCESS);
    } catch (const std::bad_alloc&) {
        list.Clear();
        return Status(STATUS_MEMORY_ALLOCATION_ERROR);
    }
}

// Builds the item apart from the list and moves it in when complete. Its kind, destination and
// size keep their defaults, because qvx_SetAllBindings sends everything in one request and decodes
// nothing.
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

// Gives null both when the variant holds another pointer type or nothing and when the stored
// pointer is itself null, so one test by the caller covers every case.
template <typename T>
T* DestinationAs(const BindingItem& item) {
    T* const* pointer = std::get_if<T*>(&item.destination);
    return pointer == nullptr ? nullptr : *pointer;
}

// Copies the first N octets into the integers of destination; false
// when the string is shorter.
template <std::size_t N>
bool CopyOctets(std::span<const std::uint8_t> octets, std::array<int, N>* destination) {
    // The null test serves Decode, which passes the result of DestinationAs on unchecked. Octets
    // beyond N are ignored: an eight-octet value read as KIND_MAC yields its first six. Both tests
    // come before the first write, so a refusal leaves the destination as it was.
    if (destination == nullptr || octets.size() < N) {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        (*destination)[i] = octets[i];
    }
    return true;
}

// Decodes one reply value into its item's destination.
FunctionStatus Decode(const BindingItem& item, const AsnValueView& value) {
    const ValueKind kind = item.kind;
    // The detail is the number of the kind that was asked for, so an INTEGER reply to a
    // KIND_UINT32 binding returns -12 with detail 1.
    const FunctionStatus wrongKind = Status(STATUS_SNMP_GET_UNKNOWN_VARIABLE_TYPE, kind);
    switch (value.asnType) {
        case ASN_TYPE_INTEGER:
        case ASN_TYPE_GAUGE32:
        case ASN_TYPE_UINTEGER32:
        case ASN_TYPE_TIMETICKS: {
            // Gauge32 suits both number kinds; INTEGER goes only to the signed one, UInteger32 and
            // TimeTicks only to the unsigned one. Any other kind sets neither flag and is refused
            // below.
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
    const std::span<const std::uint8_t> octets = value.octets;
    switch (kind) {
        case KIND_TEXT: {
            std::string* destination = DestinationAs<std::string>(item);
            if (destination == nullptr) {
                return wrongKind;
            }
            // A text field holds 255 characters and its NUL.
            const std::size_t limit = std::min<std::size_t>(octets.size(), 255);
            const auto* text = reinterpret_cast<const char*>(octets.data());
            // The octets A, B, 0, C give the text "AB"; without a NUL in the first 255 octets the
            // text ends at the limit. An empty value skips memchr, which needs a valid pointer
            // even for length 0.
            const void* nul = limit == 0 ? nullptr : std::memchr(text, 0, limit);
            destination->assign(text, nul == nullptr ? limit
                                                     : static_cast<std::size_t>(
                                                           static_cast<const char*>(nul) - text));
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

// Maps SNMP's error-status numbers: 1 is tooBig, 2 is noSuchName, and the others share the general
// code. errorIndex refers to the request that was sent, so in a batched read it counts within the
// failing batch, not within the caller's list.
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

// Adds to the cases of GetErrorStatus those that concern writing: 3 is badValue and 4 is readOnly.
// A genErr, 5, falls to the general code.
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

// Items [first, end) as the bindings of one GET request: each reply value
// is decoded where the reply holds it, straight into its item's destination.
class Batch final : public SnmpGetBindings {
  public:
    // Keeps a reference to the caller's items, so that vector must neither change size nor end
    // before the request is finished. For first 4 and end 7 the batch counts 3, and its binding 0
    // is item 4.
    Batch(const std::vector<BindingItem>& items, std::size_t first, std::size_t end)
        : items_(items), first_(first), count_(end - first) {}

    std::size_t Count() const override { return count_; }
    const AsnObjectIdentifier& Name(std::size_t k) const override {
        return items_[first_ + k].varBind.name;
    }
    // The bool cannot say what went wrong, so the decoder's status stays in failure_ until
    // GetBatch asks for it. Values taken before the failing one are already in their destinations.
    bool Take(std::size_t k, const AsnValueView& value) override {
        const FunctionStatus decoded = Decode(items_[first_ + k], value);
        if (decoded.code < 0) {
            failure_ = decoded;
            return false;
        }
        return true;
    }
    // The first value that did not decode, or success.
    FunctionStatus Outcome() const { return failure_; }

  private:
    const std::vector<BindingItem>& items_;
    std::size_t first_;
    std::size_t count_;
    FunctionStatus failure_ = Status(STATUS_SUCCESS);
};

// One GET request for items [first, end) and the decoding of its reply.
FunctionStatus GetBatch(SnmpSession session, const std::vector<BindingItem>& items,
                        std::size_t first, std::size_t end) {
    Batch batch(items, first, end);
    int errorStatus = 0;
    int errorIndex = 0;
    // Set before the error status is judged: an agent that answers with an error has still
    // answered.
    lastRequestAnswered = SnmpMgrGet(session, batch, errorStatus, errorIndex);
    if (!lastRequestAnswered) {
        return Status(STATUS_SNMP_GET_WIN_ERROR, SnmpMgrLastError());
    }
    if (errorStatus != 0) {
        return GetErrorStatus(errorStatus, errorIndex);
    }
    return batch.Outcome();
}

// What sent lists leave behind for the next lists of their thread: an items
// array and the OIDs' arrays, emptied but with their room. A measurement
// thread reads the same rows again and again; with these its reads do not
// allocate for every binding.
struct Leftovers {
    std::vector<BindingItem> items;  // always empty
    std::vector<AsnObjectIdentifier> names;
};
// One per thread, so no lock is needed, and a list recycled on one thread serves only that
// thread's later lists.
thread_local Leftovers leftovers;
// Room for the lists the readers send; larger ones are freed as usual.
constexpr std::size_t KEPT_ITEMS = 256;
constexpr std::size_t KEPT_NAMES = 256;

// Runs from a destructor and is noexcept, so a failure of the one allocation it may need, the
// reserve, is caught below. With that room made ahead, push_back never allocates while the names
// are moved out.
void Recycle(std::vector<BindingItem>& items) noexcept {
    try {
        leftovers.names.reserve(KEPT_NAMES);
        for (BindingItem& item : items) {
            AsnObjectIdentifier& name = item.varBind.name;
            if (leftovers.names.size() == KEPT_NAMES) {
                break;
            }
            if (name.capacity() != 0) {
                name.clear();
                leftovers.names.push_back(std::move(name));
            }
        }
        items.clear();
        // Keeps the larger array: one with room for 16 replaces a kept one for 8, which then goes
        // into the sent list and is freed with it. Room for 300 is above KEPT_ITEMS and is not
        // kept.
        if (items.capacity() <= KEPT_ITEMS && items.capacity() > leftovers.items.capacity()) {
            leftovers.items.swap(items);
        }
    } catch (const std::bad_alloc&) {
        // Nothing more is kept: the next lists allocate as they would anyway.
    }
}

// Hands a sent list's storage on, however the sending ended.
class RecycleAtEnd {
  public:
    explicit RecycleAtEnd(BindingList& list) : list_(list) {}
    // Runs on every way out of the scope, the early return for a failed batch included. The list
    // must be declared before this object, so that it still exists here.
    ~RecycleAtEnd() { Recycle(list_.Items()); }
    RecycleAtEnd(const RecycleAtEnd&) = delete;
    RecycleAtEnd& operator=(const RecycleAtEnd&) = delete;

  private:
    BindingList& list_;
};

}  // namespace

void BindingList::Append(BindingItem item) {
    if (items_.capacity() == 0) {
        items_.reserve(8);
    }
    items_.push_back(std::move(item));
}

// The reference holds only until the next append, which may move the items.
BindingItem& BindingList::AppendNew() {
    if (items_.capacity() == 0) {
        // The swap takes the kept array and leaves an empty one behind, so two lists being filled
        // at the same time cannot share storage.
        items_.swap(leftovers.items);
        // Most lists hold a log entry's eight columns or a few values more.
        if (items_.capacity() == 0) {
            items_.reserve(8);
        }
    }
    BindingItem& item = items_.emplace_back();
    // The new item gets a cleared OID with capacity from an earlier list; the moved-from entry is
    // popped so that it is not handed out again.
    if (!leftovers.names.empty()) {
        item.varBind.name = std::move(leftovers.names.back());
        leftovers.names.pop_back();
    }
    return item;
}

BindingList::BindingList(BindingList&& other) noexcept : items_(std::move(other.items_)) {
    other.items_.clear();
}

BindingList& BindingList::operator=(BindingList&& other) noexcept {
    // Without this test a self-assignment would reach the clear and lose the items.
    if (this != &other) {
        items_ = std::move(other.items_);
        // After a move assignment a vector is only promised to be valid, so the clear makes sure
        // the source counts as empty.
        other.items_.clear();
    }
    return *this;
}

FunctionStatus qvx_AttachGetBinding(BindingList& list, const std::string& baseOid,
                                    const std::string& suffix, ValueKind kind,
                                    BindingDestination destination) {
    return AttachGet(list, baseOid, suffix, {}, kind, destination);
}

FunctionStatus qvx_AttachGetIndexedBinding(BindingList& list, const std::string& baseOid,
                                           std::string_view suffix,
                                           std::span<const std::uint32_t> index, ValueKind kind,
                                           BindingDestination destination) {
    return AttachGet(list, baseOid, suffix, index, kind, destination);
}

// The number attachers differ in the type tag they put on the value. An SNMP agent checks that
// tag, so the choice must match the object's declared syntax.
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
    // The octets are copied before AttachSet's own try begins, so an allocation failure here needs
    // its own handler with the same result.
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
    // The value is parsed before the target OID, so when both are bad the caller sees -23 and not
    // -22.
    if (!SnmpMgrStrToOid(value, any.oid)) {
        list.Clear();
        return Status(STATUS_SNMP_ATTACH_SET_UNKNOWN_OID_TO_SET);
    }
    return AttachSet(list, baseOid, suffix, std::move(any));
}

FunctionStatus qvx_GetAllBindings(SnmpSession session, BindingList list) {
    const RecycleAtEnd recycle(list);
    try {
        std::vector<BindingItem>& items = list.Items();
        std::size_t first = 0;
        while (first < items.size()) {
            // The first binding always goes, so that one whose size alone
            // reaches the limit is sent on its own instead of never.
            std::size_t end = first + 1;
            std::int32_t sum = items[first].size;
            // Five bindings of size 268 go as four and one: 4 * 268 = 1072 stays below 1100, and a
            // fifth would make 1340. A sum of exactly 1100 is already too much.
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

// SNMP treats one SET request as a unit, so the list is not split as reads are: with two requests
// the first could be written and the second fail. An empty list still makes a request.
FunctionStatus qvx_SetAllBindings(SnmpSession session, BindingList list) {
    try {
        SnmpVarBindList request;
        request.reserve(list.Count());
        for (BindingItem& item : list.Items()) {
            request.push_back(std::move(item.varBind));
        }
        int errorStatus = 0;
        int errorIndex = 0;
        lastRequestAnswered =
            SnmpMgrRequest(session, SNMP_REQUEST_SET, request, errorStatus, errorIndex);
        if (!lastRequestAnswered) {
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

// A table walk can call this repeatedly with the same bindings, each call starting from the OIDs
// the last one stored. SNMPv1 reports the end of the MIB as noSuchName, which comes out here as
// -11.
FunctionStatus qvx_GetNext(SnmpSession session, SnmpVarBindList& bindings) {
    try {
        int errorStatus = 0;
        int errorIndex = 0;
        lastRequestAnswered =
            SnmpMgrRequest(session, SNMP_REQUEST_GETNEXT, bindings, errorStatus, errorIndex);
        if (!lastRequestAnswered) {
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

// Reads the calling thread's own flag, so ask on the thread that sent the request and before it
// sends another.
bool qvx_LastRequestAnswered() {
    return lastRequestAnswered;
}
