/*
 * Keeps the published measurement results as a tree of SNMP objects and answers the sub-agent's
 * GET and GETNEXT requests from it. Writers enter through SnmpAgent_AddAlias and
 * SnmpAgent_UpdateAlias, which format values and store them with SnmpAgent_UpdateOidValue;
 * requests enter through SnmpAgent_TableHandler, which searches the same tree with
 * SnmpNode_RespondQuery. Both sides share the global SnmpAgent record and meet at its lock.
 * SnmpAgent_Init has to come first, since it makes the root and the table OIDs;
 * SnmpAgent_Terminate stops the thread, then removes the registrations, and only then frees the
 * tree.
 */
#include "SnmpAgent.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "Threads.h"

// The mutex in this record is not recursive. SnmpAgent_UpdateOidValue, SnmpAgent_DeleteOidValue
// and SnmpAgent_UpdateMeasInfoTableRow take no lock and count on their caller to hold it, while
// the functions that do take it must not be called with it held.
SnmpAgentRecord SnmpAgent;

namespace {

using Components = std::vector<std::uint32_t>;

// ---- The tree ---------------------------------------------------------------

int CompareIndexText(const std::string& text, std::span<const std::uint32_t> components) {
    // Orders an index text against OID components as if each character were one component, with no
    // length component in front. When one side is the start of the other, the shorter comes first:
    // "AB" against 65.66.67 gives -1. This is the order GETNEXT has to walk in.
    const std::size_t common = std::min(text.size(), components.size());
    for (std::size_t k = 0; k < common; ++k) {
        // Through unsigned char, as a plain char above 127 may be negative and would turn into a
        // huge component.
        const std::uint32_t code = static_cast<unsigned char>(text[k]);
        if (code != components[k]) {
            return code < components[k] ? -1 : 1;
        }
    }
    if (text.size() == components.size()) {
        return 0;
    }
    return text.size() < components.size() ? -1 : 1;
}

// Tells whether a node holds nothing that could answer a request. Slots that exist but are null
// count as empty, so a plain node or a ring whose children were all deleted is empty too.
bool IsEmpty(const SnmpNode& node) {
    if (node.valueType != 0 || (node.indexed && !node.indexed->empty()) ||
        (node.sparse && !node.sparse->empty())) {
        return false;
    }
    return std::all_of(node.children.begin(), node.children.end(),
                       [](const std::unique_ptr<SnmpNode>& child) { return child == nullptr; });
}

// The slot of subId, or -1 when it lies outside the slots' range.
std::int64_t SlotOf(const SnmpNode& node, std::uint32_t subId) {
    // Worked in 64 bits, so that neither a sub-identifier above the int range nor one below
    // firstIndex wraps. For a ring of 4 with firstIndex 10 and ringStart 1, subId 12 has offset 2
    // and slot 3, and subId 13 has offset 3 and wraps to slot 0. With no slots the range test
    // returns before the modulo by zero.
    const std::int64_t count = static_cast<std::int64_t>(node.children.size());
    const std::int64_t offset = static_cast<std::int64_t>(subId) - node.firstIndex;
    if (node.sparse || offset < 0 || offset >= count) {
        return -1;
    }
    return node.ringStart < 0 ? offset : (offset + node.ringStart) % count;
}

// A null result means either that subId is out of range or that its slot is empty; callers treat
// both as a missing child.
SnmpNode* ChildAt(const SnmpNode& node, std::uint32_t subId) {
    if (node.sparse) {
        const auto found = node.sparse->find(subId);
        return found == node.sparse->end() ? nullptr : found->second.get();
    }
    const std::int64_t slot = SlotOf(node, subId);
    return slot < 0 ? nullptr : node.children[static_cast<std::size_t>(slot)].get();
}

// The first child at or after sub-identifier `from`, in sub-identifier order
// (a ring's oldest first, whatever its slots).
const SnmpNode* NextChild(const SnmpNode& node, std::uint32_t from, std::uint32_t& subId) {
    // subId is written only when a child is found, so on a null result the caller's value is
    // unchanged.
    if (node.sparse) {
        const auto found = node.sparse->lower_bound(from);
        if (found == node.sparse->end()) {
            return nullptr;
        }
        subId = found->first;
        return found->second.get();
    }
    const std::int64_t end = node.firstIndex + static_cast<std::int64_t>(node.children.size());
    // Starts no lower than firstIndex, so a small `from` does not step through identifiers that
    // have no slot. Null slots are passed over, as gaps are normal in a grown vector.
    for (std::int64_t id = std::max<std::int64_t>(from, node.firstIndex); id < end; ++id) {
        const SnmpNode* child = ChildAt(node, static_cast<std::uint32_t>(id));
        if (child != nullptr) {
            subId = static_cast<std::uint32_t>(id);
            return child;
        }
    }
    return nullptr;
}

bool SameOid(const Components& own, const std::uint32_t* oid, int oidLength) {
    return own.size() == static_cast<std::size_t>(oidLength) &&
           std::equal(own.begin(), own.end(), oid);
}

void Answer(SubAgentVariable* binding, std::uint8_t type, const std::string& value) {
    subAgentSetVarType(binding, type, value.data(), static_cast<int>(value.size()));
}

// The objects below an indexed node, selected by the components from `level` on.
int RespondIndexed(const SnmpNode& node, SubAgentVariable* binding, const std::uint32_t* oid,
                   int oidLength, int level, int getNext) {
    // `level` is the 1-based position of the first index component, so the level - 1 components
    // before it name the node itself.
    const std::size_t prefix = static_cast<std::size_t>(level - 1);
    // An OID that ends at the node or above it leaves an empty rest, which sorts before each
    // non-empty index text; GETNEXT then begins at the first entry.
    const std::span<const std::uint32_t> rest =
        static_cast<std::size_t>(oidLength) > prefix
            ? std::span<const std::uint32_t>(oid + prefix, oid + oidLength)
            : std::span<const std::uint32_t>();
    if (getNext == 0) {
        // Searches with the components themselves. A component above 255 matches no character, so
        // such an OID is simply not found.
        const auto found = node.indexed->find(rest);
        if (found == node.indexed->end()) {
            return 2;
        }
        Answer(binding, found->second.valueType, found->second.value);
        return 0;
    }
    // upper_bound and not lower_bound: an entry equal to the one asked must not be its own
    // successor, or a walk would stay on it.
    for (auto next = node.indexed->upper_bound(rest); next != node.indexed->end(); ++next) {
        if (prefix + next->first.size() > static_cast<std::size_t>(SNMP_MAX_OID_LENGTH)) {
            continue;  // an alias too long to be named in SNMP
        }
        // The answer's name is the node's own OID followed by one component per character, so "AB"
        // adds 65 and 66. The resize pads with zeros if the OID given was shorter than the prefix.
        Components name(oid, oid + std::min(prefix, static_cast<std::size_t>(oidLength)));
        name.resize(prefix);
        for (const char character : next->first) {
            name.push_back(static_cast<unsigned char>(character));
        }
        subAgentSetVarObjId(binding, name.data(), static_cast<int>(name.size()));
        Answer(binding, next->second.valueType, next->second.value);
        return 0;
    }
    return 2;
}

// ---- Table contents ------------------------------------------------------------

std::string IntegerBytes(std::int32_t number) {
    // The bytes are in the machine's own order and always four, the form in which this code hands
    // integers to subAgentSetVarType.
    std::string bytes(sizeof number, '\0');
    std::memcpy(bytes.data(), &number, sizeof number);
    return bytes;
}

// One table cell before it goes into the tree: the column's sub-identifier, the SNMP type and the
// value's raw bytes.
struct ColumnValue {
    int column;
    std::uint8_t type;
    std::string value;
};

class Columns {
  public:
    void Integer(int column, std::int64_t value) {
        // Raw as in memory: an unsigned field above 2^31 reads negative.
        values_.push_back(
            {column, SUBAGENT_TYPE_INTEGER, IntegerBytes(static_cast<std::int32_t>(value))});
    }
    // An invalid measurement is not left out: the conversion turns it into the text "NAN", so the
    // column still exists in the row.
    void Text(int column, const MeasureFloat& value) {
        values_.push_back(
            {column, SUBAGENT_TYPE_OCTET_STRING, SnmpAgent_MeasureFloatToString(&value)});
    }
    void Nan(int column) { values_.push_back({column, SUBAGENT_TYPE_OCTET_STRING, "NAN"}); }
    const std::vector<ColumnValue>& Values() const { return values_; }

  private:
    std::vector<ColumnValue> values_;
};

// Columns 3 on of a measurement, in column order, by the edition's standard.
std::vector<ColumnValue> MeasColumns(Edition edition, int hasW61, int isDvbs2, const RfResults& r,
                                     int logEntryCount) {
    // Columns 3 and 4 are the same for all editions; from 5 on one number means different things
    // in different editions. An edition without a case yields just those two. Column 2, the time
    // stamp, is put in front by SnmpAgent_UpdateAlias.
    Columns c;
    c.Integer(3, logEntryCount);
    c.Integer(4, r.carrierLocked);
    switch (edition) {
        case EDITION_DVB_TH: {
            c.Integer(5, r.dvbtAgcLocked);
            c.Integer(6, r.dvbtMpegLocked);
            c.Integer(7, r.dvbtConstellation);
            c.Integer(8, r.dvbtFftMode);
            c.Integer(9, r.dvbtGuardInterval);
            c.Integer(10, r.dvbtCodeRate);
            c.Integer(11, r.dvbtHierarchy);
            c.Integer(12, r.dvbtCellId);
            c.Text(13, r.level);
            c.Text(14, r.mer);
            c.Text(15, r.dvbtBerAfterViterbi);
            c.Text(16, r.per);
            // Only a port with the W61 option measures these.
            const bool w61 = hasW61 != 0;
            // Without the option the columns are filled with 0 or "NAN", not skipped.
            // SnmpAgent_UpdateAlias deletes an old row by the columns of the new one, so the set
            // of columns must not vary between calls for one edition, or cells of dropped rows
            // would stay behind.
            c.Integer(17, w61 ? r.dvbtReferenceFrequencyLocked : 0);
            c.Integer(18, w61 ? r.dvbtSidebandPosition : 0);
            c.Integer(19, w61 ? r.dvbtTimeSlicing : 0);
            c.Integer(20, w61 ? r.dvbtMpeFec : 0);
            c.Integer(21, w61 ? r.dvbtIndepthInterleaver : 0);
            c.Integer(22, w61 ? r.dvbtFrequencyOffset : 0);
            c.Integer(23, w61 ? r.dvbtBitrateOffset : 0);
            if (w61) {
                c.Text(24, r.dvbtBerBeforeViterbi);
            } else {
                c.Nan(24);
            }
            break;
        }
        case EDITION_DVB_S:
            c.Integer(5, r.dvbsConstellation);
            c.Integer(6, r.dvbsPilots);
            c.Integer(7, r.dvbsCodeRate);
            c.Integer(8, r.dvbsSpectrum);
            c.Text(9, r.level);
            c.Text(10, r.dvbsCn);
            c.Text(11, r.dvbsEbn0);
            c.Text(12, r.mer);
            c.Text(13, r.dvbsBerFirst);
            // The second BER is after Viterbi for DVB-S, before BCH for DVB-S2.
            if (isDvbs2 != 0) {
                c.Nan(14);
                c.Text(15, r.dvbsBerSecond);
            } else {
                c.Text(14, r.dvbsBerSecond);
                c.Nan(15);
            }
            c.Text(16, r.per);
            break;
        case EDITION_J83:
            c.Integer(5, r.cableMpegLocked);
            c.Text(6, r.cableSymbolRateOffset);
            c.Text(7, r.level);
            c.Text(8, r.cableFrequencyOffset);
            c.Text(9, r.mer);
            c.Text(10, r.cableBerBeforeRs);
            c.Text(11, r.per);
            break;
        case EDITION_DVB_T2:
            c.Integer(5, r.dvbt2AgcLocked);
            c.Integer(6, r.dvbt2MpegLocked);
            c.Integer(7, r.dvbt2NetworkId);
            c.Integer(8, r.dvbt2CellId);
            c.Integer(9, r.dvbt2Fft);
            c.Integer(10, r.dvbt2GuardInterval);
            c.Integer(11, r.dvbt2PlpId);
            c.Integer(12, r.dvbt2PlpGroupId);
            c.Integer(13, r.dvbt2PlpConstellation);
            c.Integer(14, r.dvbt2PlpRotated);
            c.Integer(15, r.dvbt2PlpCodeRate);
            c.Text(16, r.level);
            c.Text(17, r.mer);
            c.Text(18, r.dvbt2BerBeforeLdpc);
            c.Integer(19, r.dvbt2LdpcIterations);
            c.Text(20, r.dvbt2BerBeforeBch);
            c.Integer(21, r.dvbt2BbFramesAfterBch);
            c.Integer(22, r.dvbt2FrequencyOffset);
            c.Integer(23, r.dvbt2BitrateOffset);
            break;
        default:
            break;
    }
    return c.Values();
}

// The OIDs of one standard's objects, below the base, and its handler names.
struct EditionTables {
    Edition edition;
    // Ends in 0, the instance of an SNMP scalar; the other OIDs name whole tables and get entry,
    // column and row added later.
    Components scalar;
    Components alias;
    Components info;
    Components meas;
    Components measCurrent;
    // In the order alias, info, meas, measCurrent. SnmpAgent_Init pairs these names by position
    // with its own list of table OIDs, so both must change together.
    const char* handlerNames[4];
};

// The alias count and Alias table lie below .1, the other three tables below .2.
// SnmpAgent_DeleteAliases empties exactly these two branches, so a table placed elsewhere would
// survive it.
const EditionTables kTables[] = {
    {EDITION_DVB_TH,
     {1, 2, 1, 0},
     {1, 2, 2},
     {2, 1, 1},
     {2, 1, 2},
     {2, 1, 20},
     {"AliasDvbtTableHandler", "InfoDvbtTableHandler", "MeasDvbtTableHandler",
      "MeasDvbtCurrentTableHandler"}},
    {EDITION_DVB_S,
     {1, 2, 3, 0},
     {1, 2, 4},
     {2, 1, 3},
     {2, 1, 4},
     {2, 1, 22},
     {"AliasDvbsTableHandler", "InfoDvbsTableHandler", "MeasDvbsTableHandler",
      "MeasDvbsCurrentTableHandler"}},
    {EDITION_J83,
     {1, 2, 5, 0},
     {1, 2, 6},
     {2, 1, 5},
     {2, 1, 6},
     {2, 1, 24},
     {"AliasDvbcTableHandler", "InfoDvbcTableHandler", "MeasDvbcTableHandler",
      "MeasDvbcCurrentTableHandler"}},
    {EDITION_DVB_T2,
     {1, 2, 7, 0},
     {1, 2, 8},
     {2, 1, 7},
     {2, 1, 8},
     {2, 1, 26},
     {"AliasDvbt2TableHandler", "InfoDvbt2TableHandler", "MeasDvbt2TableHandler",
      "MeasDvbt2CurrentTableHandler"}},
};

// Null for an edition without an entry. SnmpAgent_Init accepts that and starts with empty table
// OIDs and nothing registered.
const EditionTables* TablesOf(Edition edition) {
    for (const EditionTables& tables : kTables) {
        if (tables.edition == edition) {
            return &tables;
        }
    }
    return nullptr;
}

// Puts the agent's base OID in front. Searches and updates work on such full OIDs and skip the
// base by its length.
Components Full(const Components& tail) {
    Components name(SNMP_AGENT_BASE_OID, SNMP_AGENT_BASE_OID + SNMP_AGENT_BASE_LENGTH);
    name.insert(name.end(), tail.begin(), tail.end());
    return name;
}

Components Append(const Components& oid, std::initializer_list<std::uint32_t> tail) {
    Components name = oid;
    name.insert(name.end(), tail);
    return name;
}

template <typename Sequence>
int Length(const Sequence& sequence) {
    return static_cast<int>(sequence.size());
}

// ---- Start, stop and the report ---------------------------------------------

// The sub-agent tells once per start that it cannot publish; afterwards it
// keeps trying without a word.
std::atomic<bool> unpublishedReported{false};

void ReportOnce(const std::string& text) {
    // exchange tests and sets in one step, so two threads arriving together still print one line
    // between them. SnmpAgent_Init clears the flag for each new start.
    if (!unpublishedReported.exchange(true)) {
        std::fprintf(stderr, "Tarvik Orvane: %s\n", text.c_str());
    }
}

void ReportMasterAbsent() {
    ReportOnce("the system's snmpd does not take the SNMP sub-agent at " + subAgentMasterSocket() +
               "; the results are published as soon as it does");
}

}  // namespace

// Lets the index map be searched with a span of OID components, without building a string for
// every request. The two overloads have to describe the same order, or find and upper_bound would
// miss entries.
bool SnmpIndexTextOrder::operator()(const std::string& a, std::span<const std::uint32_t> b) const {
    return CompareIndexText(a, b) < 0;
}

// The operands change places to fit CompareIndexText, so the sign turns as well: a comes before b
// when b compares greater.
bool SnmpIndexTextOrder::operator()(std::span<const std::uint32_t> a, const std::string& b) const {
    return CompareIndexText(b, a) > 0;
}

// Makes a node in one of three shapes: a positive ringSize gives a ring with that many slots,
// SNMP_NODE_SPARSE a map by sub-identifier, and other values a plain vector that grows as children
// arrive. A value is stored only if it has at least one byte. Returns null when memory runs out.
std::unique_ptr<SnmpNode> SnmpNode_Create(int ringSize, int valueLength, std::uint8_t valueType,
                                          const void* value) {
    try {
        auto node = std::make_unique<SnmpNode>();
        if (valueLength > 0 && value != nullptr) {
            node->valueType = valueType;
            node->value.assign(static_cast<const char*>(value),
                               static_cast<std::size_t>(valueLength));
        }
        if (ringSize > 0) {
            node->children.resize(static_cast<std::size_t>(ringSize));
            // A ringStart of 0 or more is what marks a ring; it is the slot of the oldest child,
            // whose sub-identifier is firstIndex.
            node->ringStart = 0;
        } else if (ringSize == SNMP_NODE_SPARSE) {
            node->sparse = std::make_unique<std::map<std::uint32_t, std::unique_ptr<SnmpNode>>>();
        }
        return node;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Takes the owning pointer by reference, so it is null afterwards; the functions that test
// SnmpAgent.root rely on that once the agent has stopped. The children are owned by the node and
// go with it.
void SnmpNode_Delete(std::unique_ptr<SnmpNode>& node) {
    node.reset();
}

// Returns 1 and the slot when subId is in range. Otherwise returns 0 and leaves in slot how far
// outside it lies: with sub-identifiers 5 to 7 present, 9 gives 2 and 3 gives -2. For a null or
// sparse node slot is not written, so it must not be read then.
int SnmpNode_GetIndexPosition(const SnmpNode* node, std::uint32_t subId, std::int64_t* slot) {
    if (node == nullptr || node->sparse) {
        return 0;
    }
    const std::int64_t position = SlotOf(*node, subId);
    if (position >= 0) {
        if (slot != nullptr) {
            *slot = position;
        }
        return 1;
    }
    if (slot != nullptr) {
        const std::int64_t id = subId;
        *slot =
            id < node->firstIndex
                ? id - node->firstIndex
                : id - (node->firstIndex + static_cast<std::int64_t>(node->children.size())) + 1;
    }
    return 0;
}

// Removes the child and all below it. In a sparse node the entry itself disappears; in a vector or
// ring only the slot is emptied, so range and neighbours stay in place, and the result is 1 even
// if the slot was already empty.
int SnmpNode_DeleteIndex(SnmpNode* node, std::uint32_t subId) {
    if (node == nullptr) {
        return 0;
    }
    if (node->sparse) {
        return node->sparse->erase(subId) > 0 ? 1 : 0;
    }
    std::int64_t slot = 0;
    if (SnmpNode_GetIndexPosition(node, subId, &slot) == 0) {
        return 0;
    }
    node->children[static_cast<std::size_t>(slot)].reset();
    return 1;
}

// Puts child at subId, widening the parent's range when needed, and returns the parent, or null on
// failure. The child is owned here from the call on: it is destroyed if it cannot be placed, and a
// child already at subId is destroyed when replaced.
SnmpNode* SnmpNode_UpdateChildOfParentIndex(std::unique_ptr<SnmpNode> child, SnmpNode* parent,
                                            std::uint32_t subId) {
    if (parent == nullptr) {
        return nullptr;
    }
    try {
        if (parent->sparse) {
            (*parent->sparse)[subId] = std::move(child);
            return parent;
        }
        std::int64_t slot = 0;
        if (SnmpNode_GetIndexPosition(parent, subId, &slot) == 0) {
            const std::int64_t distance = slot;
            auto& slots = parent->children;
            if (parent->ringStart >= 0) {
                // A ring moves its window up by one only.
                if (distance != 1) {
                    return nullptr;
                }
                // The oldest slot is reused for the new highest identifier. In a ring of 3 holding
                // 10 to 12 with ringStart 0, adding 13 makes firstIndex 11, puts the child in slot
                // 0 in place of 10 and moves ringStart to 1; SlotOf(13) is then (2 + 1) % 3 = 0.
                parent->firstIndex += 1;
                slot = parent->ringStart;
                parent->ringStart = (parent->ringStart + 1) % static_cast<int>(slots.size());
            } else if (slots.empty()) {
                // firstIndex is an int, so a larger first identifier could not be kept in it.
                if (subId > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
                    return nullptr;
                }
                // The range begins at the first identifier stored, so a table that starts at 1 or
                // at 1000 needs no slots for the numbers below.
                parent->firstIndex = static_cast<int>(subId);
                slots.resize(1);
                slot = 0;
            } else if (distance > 0) {
                // Grows just far enough for subId to be the last slot: with 5 to 7 present, 9 is
                // at distance 2, the size becomes 5 and the slot 4. The slots between stay null.
                slots.resize(slots.size() + static_cast<std::size_t>(distance));
                slot = static_cast<std::int64_t>(slots.size()) - 1;
            } else {
                // Growing downwards shifts the children up: with 5 to 7 present, adding 3 needs
                // two new slots, and the child of 5 moves from slot 0 to 2. firstIndex has to drop
                // by the same amount, or each child would answer under a wrong identifier.
                const std::size_t added = static_cast<std::size_t>(-distance);
                std::vector<std::unique_ptr<SnmpNode>> grown(slots.size() + added);
                std::move(slots.begin(), slots.end(), grown.begin() + static_cast<long>(added));
                slots.swap(grown);
                parent->firstIndex = static_cast<int>(subId);
                slot = 0;
            }
        }
        parent->children[static_cast<std::size_t>(slot)] = std::move(child);
        return parent;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Searches this node and below, returning 0 once the binding is answered and 2 when nothing fits.
// `level` is the 1-based position of the component that selects among this node's children, so the
// node's own OID has level - 1 components, and level == oidLength + 1 means the OID ends right
// here.
int SnmpNode_RespondQuery(const SnmpNode* node, SubAgentVariable* binding, const std::uint32_t* oid,
                          int oidLength, int level, int getNext) {
    if (node == nullptr || binding == nullptr || level < 1 || oidLength < 0) {
        return 2;
    }
    if (node->valueType != 0 && level == oidLength + 1) {
        if (getNext == 0) {
            Answer(binding, node->valueType, node->value);
            return 0;
        }
        // Only an OID after the one asked answers a GETNEXT.
        if (!SameOid(binding->oid, oid, oidLength)) {
            subAgentSetVarObjId(binding, oid, oidLength);
            Answer(binding, node->valueType, node->value);
            return 0;
        }
    }
    if (getNext == 0 && oidLength < level) {
        return 2;  // the OID ends at this node, which has no value
    }
    if (node->indexed) {
        return RespondIndexed(*node, binding, oid, oidLength, level, getNext);
    }
    if (level > SNMP_MAX_OID_LENGTH) {
        return 2;  // below here no OID can be named in SNMP
    }
    // GETNEXT may come with an OID that ends at this node; padding it with 0 makes the search
    // begin at the lowest possible child. A GET of that kind has already returned above.
    Components copy(oid, oid + oidLength);
    if (copy.size() < static_cast<std::size_t>(level)) {
        copy.resize(static_cast<std::size_t>(level), 0);
    }
    const std::uint32_t asked = copy[static_cast<std::size_t>(level - 1)];
    if (getNext == 0) {
        const SnmpNode* child = ChildAt(*node, asked);
        return child == nullptr
                   ? 2
                   : SnmpNode_RespondQuery(child, binding, copy.data(), oidLength, level + 1, 0);
    }
    std::uint32_t subId = asked;
    // A child at the asked position may hold nothing after the OID, so the search moves on to its
    // later siblings. Asked for the last object below .1, child 1 returns 2, and child 2 is then
    // searched from its start.
    for (const SnmpNode* child = NextChild(*node, subId, subId); child != nullptr;
         child = NextChild(*node, subId, subId)) {
        if (subId != copy[static_cast<std::size_t>(level - 1)]) {
            // A later child: searched from its first descendant.
            copy.resize(static_cast<std::size_t>(level));
            copy[static_cast<std::size_t>(level - 1)] = subId;
        }
        if (SnmpNode_RespondQuery(child, binding, copy.data(), Length(copy), level + 1, 1) == 0) {
            return 0;
        }
        // One more step would wrap subId to 0 and start the children over again, without end.
        if (subId == std::numeric_limits<std::uint32_t>::max()) {
            break;
        }
        ++subId;
    }
    return 2;
}

// Stores a value at oid.subId, or below it under indexText, making missing nodes on the way. The
// oid must be longer than the agent's base. Returns 1 when stored and 0 otherwise; nodes made
// before a failure remain, but hold no value and so answer nothing. An existing value is
// overwritten.
int SnmpAgent_UpdateOidValue(const std::uint32_t* oid, int oidLength, std::uint32_t subId,
                             int ringSize, std::string_view indexText, std::uint8_t valueType,
                             const void* value, int valueLength) {
    if (oid == nullptr || oidLength <= SNMP_AGENT_BASE_LENGTH || !SnmpAgent.root ||
        valueLength < 0 || (value == nullptr && valueLength > 0)) {
        return 0;
    }
    try {
        // Descends to the child at component, making it when it is missing.
        const auto descend = [](SnmpNode* node, std::uint32_t component,
                                int childRing) -> SnmpNode* {
            if (node->indexed) {
                return nullptr;  // its objects are named by index texts only
            }
            SnmpNode* child = ChildAt(*node, component);
            if (child != nullptr) {
                return child;
            }
            std::unique_ptr<SnmpNode> made = SnmpNode_Create(childRing, 0, 0, nullptr);
            if (!made) {
                return nullptr;
            }
            // The plain pointer is taken before the move, since `made` is empty afterwards.
            child = made.get();
            return SnmpNode_UpdateChildOfParentIndex(std::move(made), node, component) != nullptr
                       ? child
                       : nullptr;
        };
        SnmpNode* node = SnmpAgent.root.get();
        for (int position = SNMP_AGENT_BASE_LENGTH + 1; position <= oidLength && node != nullptr;
             ++position) {
            // Only the last component's node, the one that has subId as a child, gets the
            // requested shape, and only if it is made now; an existing node keeps the shape it
            // has.
            node = descend(node, oid[position - 1], position == oidLength ? ringSize : 0);
        }
        if (node != nullptr) {
            node = descend(node, subId, 0);
        }
        if (node == nullptr) {
            return 0;
        }
        const char* bytes = static_cast<const char*>(value);
        // Without an index text the value belongs to the node itself; with one, it is an entry in
        // the node's map, and the node needs no value of its own.
        if (indexText.empty()) {
            node->valueType = valueType;
            node->value.assign(bytes, bytes + valueLength);
            return 1;
        }
        // A node has either children or index texts, never both from here. SnmpNode_RespondQuery
        // depends on it: once `indexed` is set it does not look at children.
        if (node->sparse || !node->children.empty()) {
            return 0;  // its objects are named by sub-identifiers
        }
        if (!node->indexed) {
            node->indexed =
                std::make_unique<std::map<std::string, SnmpIndexedValue, SnmpIndexTextOrder>>();
        }
        SnmpIndexedValue& stored = (*node->indexed)[std::string(indexText)];
        stored.valueType = valueType;
        stored.value.assign(bytes, bytes + valueLength);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void SnmpAgent_DeleteOidValue(const std::uint32_t* oid, int oidLength, std::uint32_t subId,
                              std::string_view indexText) {
    if (oid == nullptr || oidLength <= SNMP_AGENT_BASE_LENGTH || !SnmpAgent.root) {
        return;
    }
    // Walks down with ChildAt and not the way the update does, so deleting something absent
    // creates no nodes.
    SnmpNode* parent = SnmpAgent.root.get();
    for (int position = SNMP_AGENT_BASE_LENGTH + 1; position <= oidLength && parent != nullptr;
         ++position) {
        parent = ChildAt(*parent, oid[position - 1]);
    }
    SnmpNode* node = parent == nullptr ? nullptr : ChildAt(*parent, subId);
    if (node == nullptr) {
        return;
    }
    if (indexText.empty()) {
        node->valueType = 0;
        node->value.clear();
    } else if (node->indexed) {
        const auto found = node->indexed->find(std::string(indexText));
        if (found != node->indexed->end()) {
            node->indexed->erase(found);
        }
    }
    // The node goes only when nothing else is left in it: a measurement row shared by several
    // aliases stays until the last has been removed. In a sparse parent this also frees the map
    // entry, so dropped rows do not pile up.
    if (IsEmpty(*node)) {
        SnmpNode_DeleteIndex(parent, subId);
    }
}

// Appends the numbers of a dotted text to an OID. Each character that is not a digit counts as one
// separator, and an empty place reads as 0: "10.20" adds 10 and 20, "1..2" adds 1, 0 and 2, while
// "1." adds only 1. A null oid or text contributes nothing.
std::vector<std::uint32_t> SnmpAgent_IndexOid(const std::uint32_t* oid, int oidLength,
                                              const char* dottedText) {
    Components name;
    if (oid != nullptr && oidLength > 0) {
        name.assign(oid, oid + oidLength);
    }
    for (const char* position = dottedText; position != nullptr && *position != '\0';) {
        std::uint64_t number = 0;
        while (*position >= '0' && *position <= '9') {
            // Held at the largest 32-bit number after every digit, so a long run of digits cannot
            // overflow the 64-bit sum.
            number = std::min<std::uint64_t>(number * 10 + static_cast<unsigned>(*position - '0'),
                                             std::numeric_limits<std::uint32_t>::max());
            ++position;
        }
        name.push_back(static_cast<std::uint32_t>(number));
        if (*position != '\0') {
            ++position;  // one separator
        }
    }
    return name;
}

std::string SnmpAgent_MeasureFloatToString(const MeasureFloat* value) {
    if (value == nullptr || value->valid == 0) {
        return "NAN";
    }
    // Fixed notation of the largest doubles takes 309 digits and the decimals.
    char buffer[400];
    // A value beyond the measuring limit is printed without decimals, and the ending tells the
    // direction: 12.3 becomes "12.9999" when greater and "12.1111" when less. An unmarked 12.3
    // reads "12.300000". The whole number is rounded, so 12.7 greater gives "13.9999". If both
    // marks are set, greater wins.
    const bool marked = value->greaterThan != 0 || value->lessThan != 0;
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value->value,
                                                       std::chars_format::fixed, marked ? 0 : 6);
    if (written.ec != std::errc()) {
        return "NAN";
    }
    std::string text(buffer, written.ptr);
    if (value->greaterThan != 0) {
        text += ".9999";
    } else if (value->lessThan != 0) {
        text += ".1111";
    }
    return text;
}

std::string SnmpAgent_TimeStamp(const RfResults& results) {
    int year = results.year;
    int month = results.month;
    int day = results.day;
    int hour = results.hour;
    int minute = results.minute;
    // 59.5 s and more round to the next minute (an unreadable number to 0).
    int second = 0;
    // Compared before rounding, so a huge number never reaches lround; below 59.5 the result is at
    // most 59.
    if (results.seconds >= 59.5) {
        second = 60;
    } else if (results.seconds > 0) {
        second = static_cast<int>(std::lround(results.seconds));
    }
    // A full minute is carried as far as needed: 31 December 23:59:59.7 becomes 1 January of the
    // next year, 00:00:00. Only local copies change, not the results.
    if (second == 60) {
        second = 0;
        if (++minute == 60) {
            minute = 0;
            if (++hour == 24) {
                hour = 0;
                static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
                const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
                // A month outside 1 to 12 is taken to have 31 days, so kDays is not read past its
                // ends.
                const int days = month >= 1 && month <= 12
                                     ? kDays[month - 1] + (month == 2 && leap ? 1 : 0)
                                     : 31;
                if (++day > days) {
                    day = 1;
                    if (++month > 12) {
                        month = 1;
                        ++year;
                    }
                }
            }
        }
    }
    // Nine bytes: the year with its high byte first, then the other fields, one byte each, and two
    // zeros. The year 2024 gives 0x07 and 0xE8.
    const int fields[] = {(year >> 8) & 0xFF, year & 0xFF, month, day, hour, minute, second, 0, 0};
    std::string stamp;
    for (const int field : fields) {
        stamp.push_back(static_cast<char>(static_cast<unsigned char>(field)));
    }
    return stamp;
}

bool SnmpAgent_EditionPublishes(Edition edition) {
    return TablesOf(edition) != nullptr;
}

// Serves all the registered tables alike: the search goes by the full OID from the root, so it
// does not matter which registration a request came through. Requests other than GET and GETNEXT
// are refused.
int SnmpAgent_TableHandler(int pduType, SubAgentVariable* variableList) {
    if (pduType != SUBAGENT_PDU_GET && pduType != SUBAGENT_PDU_GETNEXT) {
        return SUBAGENT_NO_SUCH_NAME;
    }
    const int getNext = pduType == SUBAGENT_PDU_GETNEXT ? 1 : 0;
    std::lock_guard<std::mutex> guard(SnmpAgent.lock);
    int result = SUBAGENT_NO_ERROR;
    // A binding without an answer does not end the loop; those after it are still filled in, and
    // for a GET the error is returned at the end.
    for (SubAgentVariable* variable = variableList; variable != nullptr;
         variable = variable->next) {
        // The answer of a GETNEXT replaces the binding's OID: search on a copy.
        const Components asked = variable->oid;
        // The root stands for the base OID, so the first component looked at is the one after it.
        // A null root yields 2, which makes a request after the tree is gone an ordinary miss.
        const int found = SnmpNode_RespondQuery(SnmpAgent.root.get(), variable, asked.data(),
                                                Length(asked), SNMP_AGENT_BASE_LENGTH + 1, getNext);
        if (found == 0) {
            continue;
        }
        if (getNext != 0) {
            // Past the end of the tree: end of view, never the asked OID again.
            subAgentSetVarEndOfView(variable);
        } else {
            result = SUBAGENT_NO_SUCH_NAME;
        }
    }
    return result;
}

// runFlag is 1 while this thread is to run, -1 once SnmpAgent_Terminate wants it to stop, and 0
// when there is no thread.
void SnmpAgent_Thread() {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(SnmpAgent.lock);
            if (SnmpAgent.runFlag == -1) {
                break;
            }
        }
        // Waits for a request (or a due retry, or the stop) without the
        // lock; the handler takes it while it answers.
        subAgentCheckAndProcess(1);
        if (!subAgentIsConnected()) {
            ReportMasterAbsent();
        }
    }
    // The break has already released the loop's guard, so the mutex can be taken again here.
    // Setting 0 is the thread's last act on the record: it is detached and cannot be joined, so
    // SnmpAgent_Terminate waits for this value.
    std::lock_guard<std::mutex> guard(SnmpAgent.lock);
    SnmpAgent.runFlag = 0;
    SnmpAgent.runFlagChanged.notify_all();
}

// Returns 0 when already started, when the library does not run or when no thread could be made.
// In the last two cases `started` stays true: values are still stored in the tree, and
// SnmpAgent_Terminate is needed before another start.
int SnmpAgent_Init(Edition edition) {
    const EditionTables* tables = TablesOf(edition);
    {
        std::lock_guard<std::mutex> guard(SnmpAgent.lock);
        if (SnmpAgent.started) {
            return 0;
        }
        SnmpAgent.aliasList.clear();
        SnmpAgent.aliasCount = 0;
        SnmpAgent.root = SnmpNode_Create(0, 0, 0, nullptr);
        SnmpAgent.aliasTableOid = tables != nullptr ? Full(tables->alias) : Components();
        SnmpAgent.infoTableOid = tables != nullptr ? Full(tables->info) : Components();
        SnmpAgent.measTableOid = tables != nullptr ? Full(tables->meas) : Components();
        SnmpAgent.measCurrentTableOid =
            tables != nullptr ? Full(tables->measCurrent) : Components();
        SnmpAgent.started = true;
    }
    unpublishedReported = false;
    // Registering may exchange messages with the master, which may forward a
    // request at once: the handler takes the lock, so it is not held here.
    const bool libraryRuns = subAgentInit() == 1;
    if (tables != nullptr) {
        const Components scalar = Full(tables->scalar);
        // The library gets the counter's address, not a copy. SnmpAgent is global, so the address
        // stays valid after this function returns.
        subAgentAddScalarObject(&SnmpAgent.aliasCount, scalar.data(), Length(scalar));
        const Components* tableOids[] = {&SnmpAgent.aliasTableOid, &SnmpAgent.infoTableOid,
                                         &SnmpAgent.measTableOid, &SnmpAgent.measCurrentTableOid};
        for (int k = 0; k < 4; ++k) {
            subAgentRegisterHandler(tables->handlerNames[k], SnmpAgent_TableHandler,
                                    tableOids[k]->data(), Length(*tableOids[k]));
        }
    }
    // subAgentInitSNMP stands first in the condition, so it is called even if the library failed
    // to start. Its own failure is reported but does not end the start.
    if (subAgentInitSNMP("example-daemon") != 1 || !libraryRuns) {
        ReportOnce("the SNMP sub-agent cannot start; the results are not published");
    } else if (!subAgentIsConnected()) {
        ReportMasterAbsent();
    }
    // Without the library the sub-agent stays off: its thread would have
    // nothing to serve, and without the wake pipe nothing to wait on either,
    // so that its loop would spin.
    if (!libraryRuns) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(SnmpAgent.lock);
        // Set before the thread exists; set afterwards, it could overwrite what the thread or
        // SnmpAgent_Terminate had already written.
        SnmpAgent.runFlag = 1;
    }
    const int thread = StartDetachedThread(SnmpAgent_Thread);
    if (thread == 0) {
        // Taken back when there is no thread, or SnmpAgent_Terminate would wait forever for
        // someone to set 0.
        std::lock_guard<std::mutex> guard(SnmpAgent.lock);
        SnmpAgent.runFlag = 0;
    }
    return thread;
}

void SnmpAgent_Terminate() {
    {
        std::unique_lock<std::mutex> guard(SnmpAgent.lock);
        if (!SnmpAgent.started) {
            return;
        }
        // Only a running thread is asked to stop. If the flag is 0 it stays so, and the wait below
        // returns at once.
        if (SnmpAgent.runFlag == 1) {
            SnmpAgent.runFlag = -1;
        }
    }
    // Called after the flag is set, so that the woken thread finds -1 when it looks.
    subAgentWake();
    {
        std::unique_lock<std::mutex> guard(SnmpAgent.lock);
        // wait gives up the lock while it sleeps; the thread needs it to read the flag and to
        // report its end.
        SnmpAgent.runFlagChanged.wait(guard, [] { return SnmpAgent.runFlag == 0; });
    }
    // The master forwards nothing more once the registrations are gone; the
    // tree goes after them.
    subAgentUnregisterAll();
    // Takes the lock itself, so it has to come before the guard on the next line.
    SnmpAgent_DeleteAliases();
    std::lock_guard<std::mutex> guard(SnmpAgent.lock);
    SnmpAgent.aliasTableOid.clear();
    SnmpAgent.infoTableOid.clear();
    SnmpAgent.measTableOid.clear();
    SnmpAgent.measCurrentTableOid.clear();
    SnmpNode_Delete(SnmpAgent.root);
    SnmpAgent.started = false;
}

void SnmpAgent_UpdateMeasInfoTableRow(const AliasItem* item) {
    if (item == nullptr) {
        return;
    }
    // Columns 1 to 3 below the entry hold first row, last row and row count, each keyed by the
    // alias text. They are overwritten in place, so an alias has one info row.
    const Components column = Append(SnmpAgent.infoTableOid, {1});
    const int values[] = {item->firstRow, item->lastRow, item->rowCount};
    for (std::uint32_t c = 1; c <= 3; ++c) {
        const std::string bytes = IntegerBytes(values[c - 1]);
        SnmpAgent_UpdateOidValue(column.data(), Length(column), c, 0, item->alias,
                                 SUBAGENT_TYPE_INTEGER, bytes.data(), Length(bytes));
    }
}

// Returns the alias's row, counted from 1, which the caller passes to SnmpAgent_UpdateAlias, or 0
// when the agent is not started. The info and measurement objects are keyed by the alias text, so
// equal aliases would write to the same objects.
int SnmpAgent_AddAlias(const std::string& alias) {
    std::lock_guard<std::mutex> guard(SnmpAgent.lock);
    if (!SnmpAgent.started) {
        return 0;
    }
    const int row = SnmpAgent.aliasCount.load() + 1;
    AliasItem item;
    item.alias = alias;
    const Components rows = Append(SnmpAgent.aliasTableOid, {1, 2});
    SnmpAgent_UpdateOidValue(rows.data(), Length(rows), static_cast<std::uint32_t>(row), 0, {},
                             SUBAGENT_TYPE_OCTET_STRING, alias.data(), Length(alias));
    SnmpAgent_UpdateMeasInfoTableRow(&item);
    SnmpAgent.aliasList.push_back(std::move(item));
    // Raised only after the row is in the tree, so the published count does not run ahead of the
    // table.
    SnmpAgent.aliasCount = row;
    return row;
}

void SnmpAgent_UpdateAlias(Edition edition, int hasW61, int isDvbs2, int aliasRow,
                           const RfResults* results, int logEntryCount) {
    if (results == nullptr) {
        return;
    }
    // The values are formatted before the lock is taken: 32 inputs write at
    // once, and the sub-agent's answers wait for the lock, not for printing.
    std::vector<ColumnValue> columns =
        MeasColumns(edition, hasW61, isDvbs2, *results, logEntryCount);
    columns.insert(columns.begin(), {2, SUBAGENT_TYPE_OCTET_STRING, SnmpAgent_TimeStamp(*results)});
    std::lock_guard<std::mutex> guard(SnmpAgent.lock);
    // Rows count from 1. A row handed out before SnmpAgent_DeleteAliases is ignored here while the
    // new list is shorter than that.
    if (!SnmpAgent.started || aliasRow < 1 ||
        static_cast<std::size_t>(aliasRow) > SnmpAgent.aliasList.size()) {
        return;
    }
    AliasItem& item = SnmpAgent.aliasList[static_cast<std::size_t>(aliasRow - 1)];
    // Each alias keeps its own last rows: the oldest leaves only the alias's
    // own objects, so an alias measured less often keeps all of its rows.
    int dropped = -1;
    // Row numbers start at 0 and only climb, with rowCount = lastRow - firstRow + 1. If the limit
    // were 3, the fourth measurement would become row 3, drop row 0 and leave firstRow 1 and
    // rowCount 3.
    if (item.rowCount == 0) {
        item.firstRow = 0;
        item.lastRow = 0;
        item.rowCount = 1;
    } else {
        item.lastRow += 1;
        item.rowCount += 1;
        if (item.rowCount > SNMP_AGENT_MEAS_ROWS) {
            dropped = item.firstRow;
            item.firstRow += 1;
            item.rowCount = SNMP_AGENT_MEAS_ROWS;
        }
    }
    // Written under the same lock as the rows, so no request sees a row range that the table does
    // not yet match.
    SnmpAgent_UpdateMeasInfoTableRow(&item);

    const std::uint32_t row = static_cast<std::uint32_t>(item.lastRow);
    const Components current = Append(SnmpAgent.measCurrentTableOid, {1});
    for (const ColumnValue& value : columns) {
        const Components column =
            Append(SnmpAgent.measTableOid, {1, static_cast<std::uint32_t>(value.column)});
        if (dropped >= 0) {
            SnmpAgent_DeleteOidValue(column.data(), Length(column),
                                     static_cast<std::uint32_t>(dropped), item.alias);
        }
        // The rows of a column are sparse because aliases advance at their own pace: one may be at
        // row 5000 while another still holds row 0. A ring would push out the slower alias's rows,
        // and a vector would keep a slot for every number between.
        SnmpAgent_UpdateOidValue(column.data(), Length(column), row, SNMP_NODE_SPARSE, item.alias,
                                 value.type, value.value.data(),
                                 static_cast<int>(value.value.size()));
        // The current table has no row number: its objects are column and alias, overwritten by
        // each measurement. The time stamp in column 2 is left out of it.
        if (value.column >= 3) {
            SnmpAgent_UpdateOidValue(
                current.data(), Length(current), static_cast<std::uint32_t>(value.column), 0,
                item.alias, value.type, value.value.data(), static_cast<int>(value.value.size()));
        }
    }
}

// Forgets the aliases and their rows but leaves the agent started, so SnmpAgent_AddAlias can fill
// the list again from row 1.
void SnmpAgent_DeleteAliases() {
    std::lock_guard<std::mutex> guard(SnmpAgent.lock);
    SnmpAgent.aliasList.clear();
    SnmpAgent.aliasCount = 0;
    // The Alias table lies below .1, the Info, Meas and MeasCurrent tables
    // below .2.
    SnmpNode_DeleteIndex(SnmpAgent.root.get(), 1);
    // Does nothing when the root is null or has no such child. Only the root's slots are emptied;
    // the next update makes the branches anew.
    SnmpNode_DeleteIndex(SnmpAgent.root.get(), 2);
}
