#pragma once

// Scenario files and control commands of the simulated instrument, in JSON.
//
// A scenario names only what differs from the defaults:
//   {
//     "communities": { "read": "public", "write": "private" },
//     "objects": [
//       { "oid": ".1.3.6.1.2.1.1.5.0", "type": "OCTET STRING", "value": "QVX",
//         "access": "read-write" },
//       { "oid": "...", "type": "OCTET STRING", "hex": "07 D9 0C 1F 17 3B 3B 00" },
//       { "oid": "...", "type": "INTEGER", "value": -3 }
//     ],
//     "faults": [
//       { "oid": "...", "fault": "error-status", "status": "genErr", "requests": ["set"] }
//     ]
//   }
// Types: INTEGER (Integer32), OCTET STRING, OBJECT IDENTIFIER, IpAddress,
// Counter32, Gauge32 (Unsigned32), TimeTicks, Opaque, Counter64, UInteger32.
// Octet strings take "value" (text) or "hex" (pairs of hex digits, blanks and
// colons between them allowed); IpAddress and OBJECT IDENTIFIER take their
// dotted text; numbers take a JSON number. "access" is "read-only" (default)
// or "read-write". Every object lies under .1.3. SNMPv1 has no Counter64:
// the agent passes such objects over in walks and a GET of one fails.
// Faults: "no-answer"; "error-status" with "status" (tooBig, noSuchName,
// badValue, readOnly, genErr or a number); "wrong-type" with "type" and
// optionally "value"/"hex" (else an empty or zero value of that type);
// "wrong-length" with "length"; "wrong-oid"; "extra-binding". "requests"
// limits a fault to some of "get", "getnext", "set" (default: all).
//
// Malformed input throws std::runtime_error with a message that says where.

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "QvxsimMib.h"

struct SimScenario {
    std::string readCommunity = "public";
    std::string writeCommunity = "private";
    SimMib mib;
};

SimScenario ParseScenario(const nlohmann::json& document);
SimScenario LoadScenarioFile(const std::string& path);

// One object or fault as the scenario and the control commands write them.
SimOid ParseObject(const nlohmann::json& entry, SimObject& object);
SimOid ParseFault(const nlohmann::json& entry, SimFault& fault);
SimOid ParseOidField(const nlohmann::json& entry);

nlohmann::json ObjectToJson(const SimOid& oid, const SimObject& object);
nlohmann::json ValueToJson(const SimValue& value);
nlohmann::json RequestLogToJson(const SimMib& mib);
