#pragma once

// The program's SNMP sub-agent. On the instrument's own computer, in the
// DVB-T2, DVB-S/S2, DVB-T/H and cable editions, it publishes per alias of the
// running configuration its latest results and its last 100 results, below
// .1.3.6.1.4.1.4917.127.1.1.159.3 in four tables of the edition's standard
// (Alias, Info, Meas, MeasCurrent) and an alias-count scalar.
//
// The values live in an OID tree of the program's own; the sub-agent layer
// (platform/subagent) only carries the GET and GETNEXT requests that the
// system's snmpd forwards to the tree and the answers back. A thread of the
// sub-agent serves them; the measurement threads write the tables. One lock,
// `SnmpAgent.lock`, guards the tree, the alias list and the run state; it is
// the last in the program's lock order (callers may hold `Measure.lock`), and
// nothing here waits or calls out while holding it.
//
// Tables (T stands for a table's OID; alias for one sub-identifier per
// character of the alias, its code 0..255; columns by edition in the .cpp):
//   Alias        T.1.2.aliasRow           the alias text
//   Info         T.1.{1,2,3}.alias        first and last Meas row, row count
//   Meas         T.1.column.row.alias     one measurement of the alias; each
//                                         alias keeps its own last 100 rows,
//                                         numbered 0, 1, 2, ... per alias
//   MeasCurrent  T.1.column.alias         the alias's latest measurement

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Edition.h"
#include "MeasureFloat.h"
#include "RfResults.h"
#include "SubAgent.h"

// The tree's root stands for these twelve components; its children are keyed
// by the thirteenth component of an OID, theirs by the fourteenth, and so on.
inline constexpr std::uint32_t SNMP_AGENT_BASE_OID[] = {1, 3, 6, 1, 4, 1, 4917, 127, 1, 1, 159, 3};
inline constexpr int SNMP_AGENT_BASE_LENGTH = 12;
// The longest OID that SNMP carries; deeper objects are never answered.
inline constexpr int SNMP_MAX_OID_LENGTH = 128;
// Each alias keeps this many Meas rows.
inline constexpr int SNMP_AGENT_MEAS_ROWS = 100;

// ringSize of a node whose children are kept by sub-identifier without slots
// (the Meas rows, whose numbers run apart from alias to alias).
inline constexpr int SNMP_NODE_SPARSE = -1;

// Orders index texts as the OIDs they stand for: character by character, as
// unsigned codes, a text before the texts it begins. Also compares a text
// with the components of an OID.
struct SnmpIndexTextOrder {
    using is_transparent = void;
    bool operator()(const std::string& a, const std::string& b) const { return a < b; }
    bool operator()(const std::string& a, std::span<const std::uint32_t> b) const;
    bool operator()(std::span<const std::uint32_t> a, const std::string& b) const;
};

struct SnmpIndexedValue {
    std::uint8_t valueType = 0;
    std::string value;  // the bytes
};

// One node of the OID tree, owned by its parent (the root by SnmpAgent.root).
// A node holds a value when valueType is not 0, and may hold children at the
// same time (an alias that begins another alias). Its children are either in
// slots (a growable array, or a ring of fixed size), or sparse by
// sub-identifier, or values by index text: the objects below the node whose
// remaining components are one per character of the text (the tables'
// aliases), kept whole rather than one node per character.
struct SnmpNode {
    std::uint8_t valueType = 0;  // 2 INTEGER (4 bytes of an int32 as in memory), 4 OCTET STRING
    std::string value;           // the bytes; valueLength is value.size()
    std::vector<std::unique_ptr<SnmpNode>> children;  // the slots; childCount is children.size()
    // The sub-identifier of the lowest slot position: slot = subId - firstIndex
    // in an array; in a ring, the window's oldest sub-identifier.
    int firstIndex = 0;
    int ringStart = -1;  // -1 a growable array; else a ring and the slot of firstIndex
    std::unique_ptr<std::map<std::uint32_t, std::unique_ptr<SnmpNode>>> sparse;
    std::unique_ptr<std::map<std::string, SnmpIndexedValue, SnmpIndexTextOrder>> indexed;
};

// A new node (null when memory runs out): with valueLength > 0 it holds a
// copy of the value; ringSize > 0 makes a ring of that many empty slots,
// SNMP_NODE_SPARSE a sparse node, anything else an empty growable array.
std::unique_ptr<SnmpNode> SnmpNode_Create(int ringSize, int valueLength, std::uint8_t valueType,
                                          const void* value);
// Frees the node with its whole subtree; a null node is ignored.
void SnmpNode_Delete(std::unique_ptr<SnmpNode>& node);
// 1 and the slot when subId lies in the slots' range; otherwise 0 and how far
// outside: subId - firstIndex below it, subId - (firstIndex + childCount) + 1
// above it. A null or sparse node returns 0 and writes nothing.
int SnmpNode_GetIndexPosition(const SnmpNode* node, std::uint32_t subId, std::int64_t* slot);
// Deletes the child at subId with its subtree (an array's slot stays, empty).
// 0 when there is none to delete there.
int SnmpNode_DeleteIndex(SnmpNode* node, std::uint32_t subId);
// Puts child at subId of parent, replacing what was there. An array grows to
// take it; a ring takes only the sub-identifier just above its window,
// dropping its oldest child. Returns parent, or null (child freed) when a
// ring refuses or memory runs out.
SnmpNode* SnmpNode_UpdateChildOfParentIndex(std::unique_ptr<SnmpNode> child, SnmpNode* parent,
                                            std::uint32_t subId);
// Answers binding from the subtree of node, whose children are selected by
// component `level` (1-based) of oid: a GET of exactly oid, or a GETNEXT of
// the first object after binding's own OID (oid is the working copy of it).
// 0 answered, 2 nothing found below node.
int SnmpNode_RespondQuery(const SnmpNode* node, SubAgentVariable* binding, const std::uint32_t* oid,
                          int oidLength, int level, int getNext);

// The program's sub-agent state.
struct AliasItem {
    std::string alias;  // whole: its objects are indexed by all its characters
    int firstRow = -1;  // oldest Meas row of the alias; -1 before its first measurement
    int lastRow = -1;   // newest Meas row; -1 before its first measurement
    int rowCount = 0;   // 0 to SNMP_AGENT_MEAS_ROWS
};

struct SnmpAgentRecord {
    // Guards everything below but aliasCount (an atomic the scalar reads).
    std::mutex lock;
    std::condition_variable runFlagChanged;
    int runFlag = 0;  // 0 thread not running, 1 running, -1 stop requested
    // Set by SnmpAgent_Init and cleared by SnmpAgent_Terminate: teardown
    // stops exactly what start-up started.
    bool started = false;
    std::unique_ptr<SnmpNode> root;
    std::vector<std::uint32_t> aliasTableOid;  // 15 components each; empty when
    std::vector<std::uint32_t> infoTableOid;   // the edition publishes nothing
    std::vector<std::uint32_t> measTableOid;
    std::vector<std::uint32_t> measCurrentTableOid;
    std::atomic<int> aliasCount{0};
    std::vector<AliasItem> aliasList;  // aliasList[r - 1] is alias row r
};

extern SnmpAgentRecord SnmpAgent;

// Whether the edition publishes through the sub-agent (DVB-T2, DVB-S/S2,
// DVB-T/H, cable).
bool SnmpAgent_EditionPublishes(Edition edition);

// Start and end, on the main thread: sets up the tree and the edition's
// tables, attaches to the system's snmpd and starts the sub-agent's thread;
// returns the thread's id (0 when it could not start, and when the library
// cannot run at all, which leaves the sub-agent off). A missing or
// unreachable snmpd is reported once on the standard error and the sub-agent
// keeps trying; the program runs on either way. Terminate stops the thread,
// removes the registrations and frees everything; it does nothing when the
// sub-agent was not started.
int SnmpAgent_Init(Edition edition);
void SnmpAgent_Terminate();

// The alias functions, safe from several threads at once (they take
// SnmpAgent.lock for their whole work); they do nothing before Init and
// after Terminate.
//
// A new alias row for the alias (1 for the first after start or after
// SnmpAgent_DeleteAliases), with Info -1, -1, 0; 0 when not started.
int SnmpAgent_AddAlias(const std::string& alias);
// One measurement of the alias at aliasRow: its next Meas row (dropping its
// oldest beyond 100), MeasCurrent and Info. A row out of range changes nothing.
void SnmpAgent_UpdateAlias(Edition edition, int hasW61, int isDvbs2, int aliasRow,
                           const RfResults* results, int logEntryCount);
// Removes all aliases and all table rows; the scalar and the tables'
// registrations stay.
void SnmpAgent_DeleteAliases();

// Writes the three Info columns of the item's alias. The caller holds the lock.
void SnmpAgent_UpdateMeasInfoTableRow(const AliasItem* item);
// "NAN" when invalid; "%.0lf.9999" above range, "%.0lf.1111" below it, else
// "%lf", in the C locale whatever the user's.
std::string SnmpAgent_MeasureFloatToString(const MeasureFloat* value);
// The 9-byte time stamp of a reading: year high and low byte, month, day,
// hour, minute, seconds rounded (a reading at 59.5 s or later counts as the
// next minute, carried through the hour, day, month and year), 0, 0.
std::string SnmpAgent_TimeStamp(const RfResults& results);

// Stores a value at the node reached by components 13 .. oidLength of oid,
// then subId, then one component per character of indexText (none when it
// is empty), creating the path on the way; the node made for oid's last
// component is a ring of ringSize slots when ringSize > 0, sparse with
// SNMP_NODE_SPARSE. 1 stored; 0 stored nothing (oidLength below 13, a ring
// that refuses subId, no memory). The caller holds the lock.
int SnmpAgent_UpdateOidValue(const std::uint32_t* oid, int oidLength, std::uint32_t subId,
                             int ringSize, std::string_view indexText, std::uint8_t valueType,
                             const void* value, int valueLength);
// Removes the value stored there, and the nodes left empty on the way back up
// to subId's node (included). The caller holds the lock.
void SnmpAgent_DeleteOidValue(const std::uint32_t* oid, int oidLength, std::uint32_t subId,
                              std::string_view indexText);
// oid followed by the numbers of dottedText ("1.2" adds 1 and 2).
std::vector<std::uint32_t> SnmpAgent_IndexOid(const std::uint32_t* oid, int oidLength,
                                              const char* dottedText);

// The handler of the four tables: answers every variable of a GET or GETNEXT
// request from the tree under the lock, so a manager sees a measurement
// either not at all or with all its columns. A GET of an object that is not
// there returns SUBAGENT_NO_SUCH_NAME; a GETNEXT past the end of the tree
// answers end of view.
int SnmpAgent_TableHandler(int pduType, SubAgentVariable* variableList);
// The sub-agent's thread: serves requests until SnmpAgent_Terminate.
void SnmpAgent_Thread();
