#pragma once

// The control channel of the simulated instrument: a Unix-domain stream
// socket on which tests send one JSON command per line and get one JSON
// reply per line, {"ok": true, ...} or {"ok": false, "error": "..."}.
//
//   {"command": "ping"}
//   {"command": "set-object", "object": {oid, type, value|hex, access}}
//   {"command": "get-object", "oid": ".1.3..."}        -> "object": {...}
//   {"command": "list-objects", "oid": ".1.3..."}      -> "objects": [{...}, ...]
//   {"command": "remove-object", "oid": ".1.3..."}
//   {"command": "set-fault", "fault": {oid, fault, ...}}
//   {"command": "clear-faults"}  or with "oid": only that OID's fault
//   {"command": "log"}         -> "requests": [{"time", "pdu", "community", "oids", "values"}]
//   {"command": "clear-log"}
//   {"command": "counters"}    -> "get", "getnext", "set": requests since the start
//   {"command": "set-behaviour", "analyzer": 1, "port": 2, "behaviour": {...}}
//                        changes the keys given (QvxsimScenario.h)
//   {"command": "append-log", "analyzer": 1, "port": 2, "count": 2500,
//    "event": 604, "class": 1, "state": 1, "detail": "..."}  a burst of entries
//   {"command": "clear-port-log", "analyzer": 1, "port": 2, "restart": 1}
//                        the instrument clears the port's log by itself (a
//                        reboot); with "restart" the numbering starts there
//
// Objects and faults take the scenario file's form (QvxsimScenario.h); an
// object read back shows the value a GET answers now, and a writable one
// what a SET may write: "set": {"types", "range" (with "lowOpen" when its
// low end is refused), "values", "length", "numberText", "namesIn" (the
// column whose values it must be one of), "refuseAll"}. list-objects gives
// every object at or below the OID (all without one), in OID order. The
// log lists every request the agent handled, oldest first, with its time in
// seconds since the simulator started, its PDU ("get", "getnext", "set"),
// its OIDs and, for a SET, the values to be written.

#include <string>

#include <nlohmann/json.hpp>

#include "QvxsimScenario.h"

// Listens on path (a stale socket there is replaced) inside the agent's
// event loop. Returns false with a message when it cannot.
bool OpenControlChannel(const std::string& path, SimScenario& scenario, std::string& error);
void CloseControlChannel();

// One command to its reply; what the channel runs for each line.
nlohmann::json RunControlCommand(SimScenario& scenario, const nlohmann::json& command);
