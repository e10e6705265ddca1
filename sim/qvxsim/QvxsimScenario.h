#pragma once

// Scenario files and control commands of the simulated instrument, in JSON.
//
// A scenario describes an instrument and names only what differs from the
// defaults; its "objects" and "faults" then replace, add or upset single
// objects. "{}" is a QVX with one analyzer of four ASI ports. For example:
//   {
//     "family": "QVX",           QVX (default) or QVXS: the base OID of every
//                                object; none: no instrument, only "objects"
//     "communities": { "read": "public", "write": "private" },
//     "system": { "description", "upTime" (hundredths, counting on from the
//                 start), "contact", "name", "location" },
//     "site": { "name", "firmwareVersion", "imageVersion", "stockNumber",
//               "serialNumber" },
//     "monitoringConfigurations": [        default: one, "Default"
//       { "name": "Strict", "limits": { "8011": "-55.0", "8021": 28 } }
//     ],                                   every limit id has a default
//     "analyzers": [                       default: one; numbered in this order
//       { "mac": "00:0A:1B:00:00:35",      default 02:00:00:00:00:<number>
//         "firmwareVersion": "4.2.7",      any column of the analyzer table
//         "ports": [                       default: four
//           { "capability": ["DVBT", "DVBT2"],  default ["ASI"]
//             "type": "inDVBT2",           default: the first input type's
//             "w61": true,                 DVB-T ports; always on a QVXS
//             "ledState": 1,               any column of the port table and
//             "monitoringControl": 1,      of the monitoring control table
//             "dvbt": { "preselector": 2 },    a table of an input the port
//             "dvbt2Measurement": { "merValue": "NAN" },  has, by its key
//             "log": { "first": 3999999998,
//                      "entries": [ { "class": "Alarm", "state": "New",
//                                     "event": 604, "detail": "Level" } ] },
//             "behaviour": { ... } }       what the port does by itself, below
//         ],
//         "ipPresets": [ { "name": "Feed", "destinationAddress": "239.1.1.1",
//                          "row": 4,           default: the row after the one before
//                          "measurement": { "dataType": 0 } } ],
//         "ipPresetLimit": 3 }               the most preset rows it holds; default
//                                            100 with an IP port, 0 without
//     ],
//     "objects": [
//       { "oid": ".1.3.6.1.2.1.1.5.0", "type": "OCTET STRING", "value": "QVX",
//         "access": "read-write" },
//       { "oid": "...", "type": "OCTET STRING", "hex": "07 D9 0C 1F 17 3B 3B 00" },
//       { "oid": "...", "type": "INTEGER", "value": -3 },
//       { "oid": "...", "type": "INTEGER", "value": 1, "access": "read-write",
//         "range": [1, 16] }
//     ],
//     "faults": [
//       { "oid": "...", "fault": "error-status", "status": "genErr", "requests": ["set"] }
//     ]
//   }
//
// The instrument (QvxsimCatalogue.cpp holds every table and column name):
// per port, rows of the port and monitoring control tables, the
// configuration and measurement tables of the inputs it has (the tables of
// "dvbt", "dvbs", "cable" for DVBC, J83B, J83C or ATSC, "dvbt2"; the DVB-T
// measurement columns of the W61 option on ports with it), its event-log
// info and one entry per log entry, numbered from "first" modulo 4000000000
// (an empty log reports "first" as lowest and the number before it as
// highest); per analyzer its MAC row, its analyzer row and a preset and an
// IP measurement row per IP preset (a SET of a name at a row that does not
// exist creates both rows while the analyzer holds fewer than its limit, and
// badValue refuses it beyond; a row status of 6 deletes them); the names and limits of the
// monitoring configurations (indexed by the name's octets, then the limit id); the analyzer count
// and the write test. Columns a scenario leaves out take defaults that differ from row to row.
// Column values: numbers for INTEGER and Gauge32 columns; texts; number texts as a JSON number or
// the text itself ("-45.2 dBm", "1.9999E-7", "0.1111E-9", "NAN"); addresses "10.0.0.1"; dates
// "YYYY-MM-DD HH:MM:SS" (7 octets), with ".D" (8), with " +HH:MM" (11); the state bits in hex; port
// types, log classes and states by number or name. Writable columns take a SET of their type (and a
// few of INTEGER as well) in their range; badValue for the rest.
//
// A port's "behaviour" (QvxsimBehaviour.h; also the control command
// set-behaviour), every time in seconds of program time:
//   "ledDelay": 0.8          the LED leaves "Grey" (0) that long after a monitoring
//                            start and turns grey again at the stop; negative: never
//                            lights. Without it the LED answers its stored value.
//   "ledLit": 1              the LED state once lit (default 1 "Green")
//   "tsSyncLoss": true       the LED answers 4 ("LOS") while monitoring (always,
//                            without "ledDelay")
//   "stopEventDelay": 0.3    a monitoring stop logs event 407 that much later
//                            (default 0: at once; negative: never). A start logs
//                            406 and a log clear 408 at once.
//   "clearRestartsAt": 1     a log clear restarts the numbering there (default:
//                            it goes on from the highest number)
//   "logCapacity": 1000      the most entries the log holds; the oldest go first
//   "vanishAfterInfoRead": 2 that many oldest entries vanish right after each read
//                            of the log's info row
//   "nanAfterRetune": { "after": 0.2, "for": 1.5 }   after a write of a tuning
//                            parameter every measured-value text answers "NAN"
//                            and the carrier reads unlocked (2) in that stretch
//   "locked": false          the carrier lock columns answer 1 (true) or 2 (false)
//   "refuseInputName": 2     the next that many SETs of the input name get badValue
//   "acceptedTypes": [1, 2, 4, 15]   the port types a SET may write
//   "appendEntries": 2500    that many entries are added to the log (a burst)
// A fault takes "for": seconds, after which it ends by itself (a port operation
// that fails for a while, then succeeds).
//
// Objects: types INTEGER (Integer32), OCTET STRING, OBJECT IDENTIFIER,
// IpAddress, Counter32, Gauge32 (Unsigned32), TimeTicks, Opaque, Counter64,
// UInteger32. Octet strings take "value" (text) or "hex" (pairs of hex
// digits, blanks and colons between them allowed); IpAddress and OBJECT
// IDENTIFIER take their dotted text; numbers take a JSON number. "access" is
// "read-only" (default) or "read-write"; a listed object replaces the
// instrument's at its OID, with its checks and any value worked out on
// reading, and takes a SET of any value of its own type ("range": only the
// numbers from low to high, badValue for the rest). Every object lies under .1.3. SNMPv1 has
// no Counter64: the agent passes such objects over in walks and a GET of one fails. Faults:
// "no-answer"; "no-advance" (a GETNEXT answers the OID it named instead of the next one);
// "error-status" with "status" (tooBig, noSuchName, badValue, readOnly, genErr or a
// number); "wrong-type" with "type" and optionally "value"/"hex" (else an empty or zero value of
// that type); "wrong-length" with "length"; "wrong-oid"; "extra-binding"; "missing-binding" (the
// reply lacks its last binding). A SET is carried out whatever its reply's bindings say.
// "requests" limits a fault to some of "get", "getnext", "set" (default: all);
// "writes" with a number to the SETs that write that INTEGER (a SET of another
// value at the OID goes through unharmed).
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
// Pairs of hex digits, blanks and colons between them allowed.
std::string ParseHexOctets(const std::string& text, const std::string& where);

// An object as the control commands show it, with the value a read answers
// and, for a writable one, what a SET may write.
nlohmann::json ObjectToJson(const SimMib& mib, const SimOid& oid, const SimObject& object);
// Every object at or below under, in OID order.
nlohmann::json ObjectsToJson(const SimMib& mib, const SimOid& under);
nlohmann::json ValueToJson(const SimValue& value);
nlohmann::json RequestLogToJson(const SimMib& mib);
