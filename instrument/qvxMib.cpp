// The instrument's MIB catalogue, its accessors, the event-log info read and
// the value encodings of the configuration tables.

#include "qvxMib.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <string_view>

#include "SnmpTools.h"

namespace {

FunctionStatus Success() {
    return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
}

// Every accessor's one step after forming its suffix and index: a failed
// attach has already emptied the list and its status goes back unchanged.
FunctionStatus AttachObject(BindingList& list, const std::string& baseOid,
                            const std::string& suffix, ValueKind kind,
                            BindingDestination destination) {
    // Only a negative code counts as failure. Zero and positive codes alike come back as a fresh
    // STATUS_SUCCESS with 0, so callers need to test the sign alone.
    const FunctionStatus status = qvx_AttachGetBinding(list, baseOid, suffix, kind, destination);
    if (status.code < 0) {
        return status;
    }
    return Success();
}

// The conversion wraps modulo 2^32 instead of rejecting a negative: -1 becomes the index number
// 4294967295.
std::uint32_t Unsigned(int number) {
    return static_cast<std::uint32_t>(number);
}

// Builds the index as text for the DIRECT rows and for qvx_MibObjectSuffix. The forms that
// ObjectIndex also covers must give the same numbers in the same order here, or an accessor and
// the catalogue would name different instances.
std::string IndexedSuffix(const char* suffix, MibIndexForm form, const MibIndex& index) {
    switch (form) {
        case MIB_INDEX_N:
            return qvx_IndexOid_I(suffix, Unsigned(index.analyzer));
        case MIB_INDEX_MAC:
            return qvx_IndexOid_M(suffix, index.mac);
        case MIB_INDEX_MAC_PORT:
            return qvx_IndexOid_M_I(suffix, index.mac, Unsigned(index.port));
        case MIB_INDEX_MAC_PORT_SEQ:
            return qvx_IndexOid_M_I_I(suffix, index.mac, Unsigned(index.port),
                                      index.sequenceNumber);
        case MIB_INDEX_MAC_ROW:
            return qvx_IndexOid_M_I(suffix, index.mac, Unsigned(index.row));
        // No point is written between the name and the limit id here, so the one separating them
        // has to end the text of StrToOid.
        case MIB_INDEX_NAME_ID:
            // The name's octets with no length in front, then the limit id.
            return std::string(suffix) + "." + StrToOid(index.name) + std::to_string(index.limitId);
        // SNMP addresses a scalar object by the single instance number 0.
        case MIB_INDEX_ZERO:
            return qvx_IndexOid_I(suffix, 0);
        case MIB_INDEX_NONE:
        case MIB_INDEX_ROWS:
            break;
    }
    // Forms without an index of their own give the bare suffix, and whatever the caller put in
    // index is ignored.
    return suffix;
}

// The destination an enumerated attach passes on: the pointer of the kind's
// type, or a null one of that type when the caller gave another.
template <ValueKind K>
QvxKindDestination<K>* DestinationOf(BindingDestination destination) {
    // get_if yields null when the variant holds another pointer type, so a mismatch becomes a null
    // destination and not an exception.
    QvxKindDestination<K>** pointer = std::get_if<QvxKindDestination<K>*>(&destination);
    return pointer == nullptr ? nullptr : *pointer;
}

// The index numbers of an accessor's form, which follow its suffix each as
// a point and its decimal digits: the numbers of the qvx_IndexOid_ texts.
class ObjectIndex {
  public:
    // numbers_ stays uninitialised here; with count_ at 0, Numbers() is an empty span and none of
    // it is read.
    ObjectIndex() = default;
    explicit ObjectIndex(std::uint32_t number) { Add(number); }
    explicit ObjectIndex(const MacAddress& mac) { AddMac(mac); }
    // The order of the Add calls is the order of the numbers in the OID: the six of the MAC first,
    // then the port.
    ObjectIndex(const MacAddress& mac, std::uint32_t port) {
        AddMac(mac);
        Add(port);
    }
    ObjectIndex(const MacAddress& mac, std::uint32_t port, std::uint32_t sequence) {
        AddMac(mac);
        Add(port);
        Add(sequence);
    }
    // The span points into this object, so it must not outlive it. The temporary an accessor
    // creates lives until its AttachIndexedObject call has returned.
    std::span<const std::uint32_t> Numbers() const { return {numbers_, count_}; }

  private:
    void Add(std::uint32_t number) { numbers_[count_++] = number; }
    void AddMac(const MacAddress& mac) {
        // Each octet becomes a number of its own: 0x1A is later the index part 26.
        for (const int octet : mac) {
            Add(static_cast<unsigned>(octet));
        }
    }

    // Eight is the longest index: six MAC octets, a port and a sequence number. Add does not check
    // the bound, so a longer form needs a larger array.
    std::uint32_t numbers_[8];
    std::size_t count_ = 0;
};

// Counterpart of AttachObject for an index held as numbers, with the same folding of every
// non-negative code into success.
FunctionStatus AttachIndexedObject(BindingList& list, const std::string& baseOid,
                                   std::string_view suffix, const ObjectIndex& index,
                                   ValueKind kind, BindingDestination destination) {
    const FunctionStatus status =
        qvx_AttachGetIndexedBinding(list, baseOid, suffix, index.Numbers(), kind, destination);
    if (status.code < 0) {
        return status;
    }
    return Success();
}

// The point at the end keeps the match to whole numbers: ".1.3.6.1.2.1.2" matches,
// ".1.3.6.1.2.10.2" does not. It is constexpr because the constexpr catalogue table calls it.
constexpr bool IsStandardOid(std::string_view suffix) {
    return suffix.starts_with(".1.3.6.1.2.1.");
}

}  // namespace

// ---- The accessors ----

// The accessors attach the suffix and index text of their form
// (qvx_IndexOid_I, _M, _M_I, _M_I_I) without writing the numbers as text
// only to read them back.
#define QVX_MIB_INDEX_OF_NONE ObjectIndex()
// These expand inside an accessor's body, so analyzer, mac, port and sequenceNumber must be the
// parameter names that QVX_MIB_INDEX_PARAMS_ declares for the same form.
#define QVX_MIB_INDEX_OF_N ObjectIndex(Unsigned(analyzer))
#define QVX_MIB_INDEX_OF_MAC ObjectIndex(mac)
#define QVX_MIB_INDEX_OF_MAC_PORT ObjectIndex(mac, Unsigned(port))
#define QVX_MIB_INDEX_OF_MAC_PORT_SEQ ObjectIndex(mac, Unsigned(port), sequenceNumber)

// No comma stands between the index parameters and destination, so each QVX_MIB_INDEX_PARAMS_ text
// has to bring its own. The kind sets the pointer type, so a destination of another type fails to
// compile.
#define QVX_MIB_DEFINE_ACCESSOR(name, suffix, form, kind)                                    \
    FunctionStatus name(BindingList& list, const std::string& baseOid,                       \
                        QVX_MIB_INDEX_PARAMS_##form QvxKindDestination<kind>* destination) { \
        return AttachIndexedObject(list, baseOid, suffix, QVX_MIB_INDEX_OF_##form, kind,     \
                                   destination);                                             \
    }
// Shapes without an accessor still need a macro, as QVX_MIB_DEFINE pastes every row's shape into a
// macro name.
#define QVX_MIB_DEFINE_DIRECT(name, suffix, form, kind)
#define QVX_MIB_DEFINE_WALK_START(name, suffix, form, kind)
#define QVX_MIB_DEFINE_WALK(name, suffix, form, kind)
#define QVX_MIB_DEFINE_SET_ONLY(name, suffix, form, kind)
#define QVX_MIB_DEFINE(shape, name, suffix, form, kind, set) \
    QVX_MIB_DEFINE_##shape(name, suffix, form, kind)

QVX_MIB_CATALOGUE(QVX_MIB_DEFINE)

// ---- The enumeration: one attach per GET row, through the accessor where
// the row has one ----

namespace {

#define QVX_MIB_INDEX_ARGS_NONE
// The comma at the end belongs to the argument list; the NONE form expands to nothing, comma
// included.
#define QVX_MIB_INDEX_ARGS_N index.analyzer,
#define QVX_MIB_INDEX_ARGS_MAC index.mac,
#define QVX_MIB_INDEX_ARGS_MAC_PORT index.mac, index.port,
#define QVX_MIB_INDEX_ARGS_MAC_PORT_SEQ index.mac, index.port, index.sequenceNumber,

// Gives accessors with different parameters one common signature, so that the table can hold their
// addresses. A row of form NONE leaves index unused.
#define QVX_MIB_ENUMERATED_ACCESSOR(name, suffix, form, kind)                                   \
    FunctionStatus Enumerated_##name(BindingList& list, const std::string& baseOid,             \
                                     [[maybe_unused]] const MibIndex& index,                    \
                                     BindingDestination destination) {                          \
        return name(list, baseOid, QVX_MIB_INDEX_ARGS_##form DestinationOf<kind>(destination)); \
    }
// With no accessor to call, the index goes through IndexedSuffix as text, and the destination is
// passed on without DestinationOf's check of its type.
#define QVX_MIB_ENUMERATED_DIRECT(name, suffix, form, kind)                                      \
    FunctionStatus Enumerated_##name(BindingList& list, const std::string& baseOid,              \
                                     const MibIndex& index, BindingDestination destination) {    \
        return AttachObject(list, baseOid, IndexedSuffix(suffix, MIB_INDEX_##form, index), kind, \
                            destination);                                                        \
    }
// Walked and set-only rows get no function, and their attach entry in the table is null; test it
// before calling.
#define QVX_MIB_ENUMERATED_WALK_START(name, suffix, form, kind)
#define QVX_MIB_ENUMERATED_WALK(name, suffix, form, kind)
#define QVX_MIB_ENUMERATED_SET_ONLY(name, suffix, form, kind)
#define QVX_MIB_ENUMERATED(shape, name, suffix, form, kind, set) \
    QVX_MIB_ENUMERATED_##shape(name, suffix, form, kind)

// Must stand before MIB_CATALOGUE, which takes the addresses of the functions generated here.
QVX_MIB_CATALOGUE(QVX_MIB_ENUMERATED)

#define QVX_MIB_HAS_ACCESSOR_ACCESSOR true
#define QVX_MIB_HAS_ACCESSOR_DIRECT false
#define QVX_MIB_HAS_ACCESSOR_WALK_START false
#define QVX_MIB_HAS_ACCESSOR_WALK false
#define QVX_MIB_HAS_ACCESSOR_SET_ONLY false

#define QVX_MIB_READ_ACCESSOR MIB_READ_GET
#define QVX_MIB_READ_DIRECT MIB_READ_GET
#define QVX_MIB_READ_WALK_START MIB_READ_GETNEXT_START
#define QVX_MIB_READ_WALK MIB_READ_GETNEXT_WALK
#define QVX_MIB_READ_SET_ONLY MIB_READ_NONE

#define QVX_MIB_KIND_ACCESSOR(kind) std::optional<ValueKind>(kind)
#define QVX_MIB_KIND_DIRECT(kind) std::optional<ValueKind>(kind)
#define QVX_MIB_KIND_WALK_START(kind) std::nullopt
#define QVX_MIB_KIND_WALK(kind) std::nullopt
#define QVX_MIB_KIND_SET_ONLY(kind) std::nullopt

#define QVX_MIB_ATTACH_ACCESSOR(name) &Enumerated_##name
#define QVX_MIB_ATTACH_DIRECT(name) &Enumerated_##name
#define QVX_MIB_ATTACH_WALK_START(name) nullptr
#define QVX_MIB_ATTACH_WALK(name) nullptr
#define QVX_MIB_ATTACH_SET_ONLY(name) nullptr

#define QVX_MIB_OBJECT(shape, name, suffix, form, kind, set) \
    MibObject{#name,                                         \
              QVX_MIB_HAS_ACCESSOR_##shape,                  \
              suffix,                                        \
              IsStandardOid(suffix),                         \
              MIB_INDEX_##form,                              \
              QVX_MIB_READ_##shape,                          \
              QVX_MIB_KIND_##shape(kind),                    \
              MIB_##set,                                     \
              QVX_MIB_ATTACH_##shape(name)},

constexpr MibObject MIB_CATALOGUE[] = {QVX_MIB_CATALOGUE(QVX_MIB_OBJECT)};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const MibObject> qvx_MibCatalogue() {
    return MIB_CATALOGUE;
}

std::string qvx_MibObjectSuffix(const MibObject& object, const MibIndex& index) {
    return IndexedSuffix(object.suffix, object.index, index);
}

// ---- Event log ----

FunctionStatus qvx_GetLogInfoTable(SnmpSession session, const std::string& baseOid,
                                   std::uint32_t& lowest, std::uint32_t& highest,
                                   std::uint32_t& count, const MacAddress& mac, int port) {
    // The three attaches only collect bindings, so one qvx_GetAllBindings call serves them all,
    // and a failed attach returns before that call. The list holds pointers to the caller's
    // variables, which must exist until then.
    BindingList list;
    FunctionStatus status =
        qvx_AttachGetLogInfoSequenceNumberMin(list, baseOid, mac, port, &lowest);
    if (status.code < 0) {
        return status;
    }
    status = qvx_AttachGetLogInfoSequenceNumberMax(list, baseOid, mac, port, &highest);
    if (status.code < 0) {
        return status;
    }
    status = qvx_AttachGetLogInfoEntryCount(list, baseOid, mac, port, &count);
    if (status.code < 0) {
        return status;
    }
    // The list is given up here and must not be used afterwards.
    status = qvx_GetAllBindings(session, std::move(list));
    if (status.code < 0) {
        return status;
    }
    return Success();
}

// ---- Value encodings ----

std::string qvx_CenterFrequencyText(double megahertz) {
    // to_chars writes what printf does in the C locale, whatever the
    // program's locale; the largest double in "%f" form fits 330 characters.
    char text[330];
    // Six decimals are always written: 474 gives "474.000000". The error code needs no test
    // because the buffer holds the longest result.
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, megahertz, std::chars_format::fixed, 6);
    // to_chars writes no NUL, so the end of the text comes from written.ptr.
    return std::string(text, written.ptr);
}

std::int32_t qvx_SymbolRateToInstrument(double megasymbolsPerSecond) {
    // Rounding comes before the cast, which would cut off the fraction: a product just under
    // 6900000 must not become 6899999. 6.875 gives 6875000.
    const double symbols = std::round(megasymbolsPerSecond * 1000000.0);
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(symbols)) {
        return 0;
    }
    constexpr double LOWEST = std::numeric_limits<std::int32_t>::min();
    constexpr double HIGHEST = std::numeric_limits<std::int32_t>::max();
    // Out-of-range values, infinities included, are clamped because casting them is undefined.
    // 3000.0 makes 3000000000 symbols and returns 2147483647.
    if (symbols <= LOWEST) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (symbols >= HIGHEST) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(symbols);
}
