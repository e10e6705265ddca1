#pragma once

// The SNMP sub-agent library the program publishes its results through: an
// AgentX sub-agent of the system's snmpd. It only carries requests in and
// answers out. The program registers a scalar and handlers for subtrees; the
// master agent forwards the GET and GETNEXT requests for them, and each
// handler answers from the program's own data.
//
// The master's AgentX socket comes from ORVANE_AGENTX_SOCKET (a unix socket
// path, or "tcp:HOST:PORT"), read when the library starts, and defaults to
// the system snmpd's usual socket, /var/agentx/master. The library starts
// once per process, before the first SNMP manager session, quietly (no MIB,
// configuration or persistent files, nothing logged). While the master is
// away the sub-agent tries again every second and re-registers everything
// once it is back.
//
// Order of a start: subAgentInit, the registrations, subAgentInitSNMP; then
// one thread calls subAgentCheckAndProcess in a loop, which runs the handlers
// on that thread. subAgentWake ends a wait of that loop at once, from any
// thread; subAgentUnregisterAll ends the start (call it once the loop has
// stopped). A later start may follow in the same process.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Request types a handler is called with (the PDU tags).
inline constexpr int SUBAGENT_PDU_GET = 0xA0;
inline constexpr int SUBAGENT_PDU_GETNEXT = 0xA1;

// Handler results.
inline constexpr int SUBAGENT_NO_ERROR = 0;
inline constexpr int SUBAGENT_NO_SUCH_NAME = 2;

// Value types of an answer (ASN.1 tags). An INTEGER's value is the 4 bytes
// of an int32 as in memory.
inline constexpr std::uint8_t SUBAGENT_TYPE_INTEGER = 0x02;
inline constexpr std::uint8_t SUBAGENT_TYPE_OCTET_STRING = 0x04;

// One variable of a request. The handler reads `oid` (the OID asked) and
// answers only through the subAgentSetVar... calls, which copy what they are
// given, so the handler's data may change as soon as it returns.
struct SubAgentVariable {
    std::vector<std::uint32_t> oid;
    std::uint8_t type = 0;  // the answer's type; 0 while unanswered
    std::vector<std::uint8_t> value;
    bool endOfView = false;  // a GETNEXT that found nothing after oid
    SubAgentVariable* next = nullptr;
};

// Answers the variables of one request, all of them in one call, and returns
// SUBAGENT_NO_ERROR or SUBAGENT_NO_SUCH_NAME (a GET of an object that is not
// there; its variable stays unanswered).
using SubAgentHandler = int (*)(int pduType, SubAgentVariable* variables);

// Starts the library once per process. 1 when it runs, 0 when it cannot
// (it was started before without the sub-agent, or could not start).
int subAgentInit();
// Serves the INTEGER object at oid (the whole OID, instance included) from
// *variable, read whenever it is asked. 1 registered, 0 not.
int subAgentAddScalarObject(const std::atomic<int>* variable, const std::uint32_t* oid,
                            int oidLength);
// Hands the GET and GETNEXT requests below oid to handler. 1 registered, 0 not.
int subAgentRegisterHandler(const char* name, SubAgentHandler handler, const std::uint32_t* oid,
                            int oidLength);
// Attaches to the master after the registrations (at once when it is there,
// else on a later try). 1 when the library runs, 0 when it does not.
int subAgentInitSNMP(const char* name);

// Waits, when block is set, until a request, a due retry or subAgentWake
// comes (without block it only looks), then processes what came: the
// handlers run here. Returns the number of sockets that had something. The
// calling thread (one of its own: it starts no programs) has SIGPIPE blocked
// from its first call on, so that a master gone mid-write ends nothing.
int subAgentCheckAndProcess(int block);
// Ends a wait of subAgentCheckAndProcess; safe from any thread.
void subAgentWake();
// Removes everything registered since subAgentInit; the master forwards
// nothing more to this process.
void subAgentUnregisterAll();

// Whether the master has the sub-agent attached now.
bool subAgentIsConnected();
// How often the sub-agent has attached to a master since the process
// started. Every attachment registers all the subtrees again: a count that
// keeps growing is a sub-agent that keeps losing its master.
int subAgentAttachments();
// The master's socket the library uses (empty before the start).
std::string subAgentMasterSocket();

// The answers of a handler.
void subAgentSetVarObjId(SubAgentVariable* variable, const std::uint32_t* oid, int oidLength);
void subAgentSetVarType(SubAgentVariable* variable, std::uint8_t type, const void* value,
                        int length);
// A GETNEXT that has nothing after the asked OID: the master goes on with
// the next subtree, or answers end of view (noSuchName in SNMPv1).
void subAgentSetVarEndOfView(SubAgentVariable* variable);
