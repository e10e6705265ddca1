#pragma once

// One GETNEXT walk over the rows below an OID prefix, as detection walks the
// instrument's tables: a row is an answer whose OID begins with the prefix as
// whole sub-identifiers (".1.2.1" is not below ".1.2.10"), and an answer that
// does not lie past the position asked from fails the walk rather than
// walking in a circle.

#include <functional>
#include <string>

#include "SnmpManager.h"
#include "qvx.h"

class QvxWalk {
  public:
    // The walk starts after `start`; rows lie below `prefix`. Either text not
    // being an OID gives STATUS_SNMP_ATTACH_GET_UNKNOWN_OID, no memory for
    // the binding STATUS_MEMORY_ALLOCATION_ERROR. Call before anything else.
    FunctionStatus Begin(const std::string& start, const std::string& prefix);
    // One GETNEXT from the current position, which then moves to the answer.
    // On success `row` tells whether the answer is a row. A failed request
    // returns its status; an answer not past the position returns
    // {STATUS_SNMP_GET_ERROR, 1}.
    FunctionStatus Step(SnmpSession session, bool& row);

    const AsnObjectIdentifier& Oid() const { return bindings_[0].name; }
    const AsnAny& Value() const { return bindings_[0].value; }
    // The prefix's length in sub-identifiers: Oid()[PrefixLength()] is the
    // first index number after it in a row.
    std::size_t PrefixLength() const { return prefix_.size(); }

  private:
    SnmpVarBindList bindings_;  // the one binding, made by Begin
    AsnObjectIdentifier prefix_;
};

// Walks from start over every row below prefix, calling onRow for each. The
// first failure, of a request or returned by onRow, ends the walk and is
// returned; success once an answer lies beyond the rows.
FunctionStatus qvx_WalkRows(SnmpSession session, const std::string& start,
                            const std::string& prefix,
                            const std::function<FunctionStatus(const QvxWalk& walk)>& onRow);

// The octets of an OCTET STRING answer as text: up to the first NUL, at most
// 255 characters.
std::string qvx_WalkValueText(const AsnAny& value);
