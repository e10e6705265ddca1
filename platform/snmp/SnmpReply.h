#pragma once

// The half of a request that follows the network: what SnmpMgrRequest and
// SnmpMgrGet do with the reply the library received, read where the library
// holds it. Apart, so that replies of any shape can be handed to it without
// an agent (the binding layer's fuzz target).

#include "SnmpManager.h"

struct snmp_pdu;

// Reads the reply to a request of requestType whose bindings list holds; the
// caller keeps the reply. Returns what SnmpMgrRequest returns once a reply
// has arrived: true with the reply's errorStatus and errorIndex, and with its
// bindings in list when errorStatus is 0; false with SNMP_ERROR_REPLY_MISMATCH
// and list unchanged when its bindings do not pair up with the request's.
bool SnmpMgrTakeReply(const snmp_pdu& reply, int requestType, SnmpVarBindList& list,
                      int& errorStatus, int& errorIndex);

// The same for the reply to SnmpMgrGet's GET of bindings: the values go to
// bindings.Take, which is not called for an error reply or a refused one.
bool SnmpMgrTakeGetReply(const snmp_pdu& reply, SnmpGetBindings& bindings, int& errorStatus,
                         int& errorIndex);
