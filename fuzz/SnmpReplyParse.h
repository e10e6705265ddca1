#pragma once

// The SNMP library's own reading of a reply PDU, kept apart from the fuzz
// target's source because the library's headers define words (READ, TRUE,
// ...) that the program's headers use.

#include <cstdint>
#include <vector>

struct snmp_pdu;

// Starts the library quietly (through a session opened and closed again).
void StartSnmpLibrary();
// The PDU that the library reads from these octets (from the PDU's tag on),
// or nullptr when it refuses them, as it drops such a reply on the wire.
snmp_pdu* ParseReplyPdu(std::vector<std::uint8_t> octets);
void FreeReplyPdu(snmp_pdu* pdu);
