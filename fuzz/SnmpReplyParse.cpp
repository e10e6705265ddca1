/*
 * Runs raw octets through net-snmp's own PDU parser, so that a caller can compare or use the
 * library's reading; a PDU that is returned belongs to the caller until FreeReplyPdu.
 */
#include "SnmpReplyParse.h"

#include <cstdlib>

#include "SnmpManager.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

void StartSnmpLibrary() {
    const SnmpSession session = SnmpMgrOpen("127.0.0.1", "public", 100, 0);
    if (session == 0 || !SnmpMgrClose(session)) {
        std::abort();
    }
}

snmp_pdu* ParseReplyPdu(std::vector<std::uint8_t> octets) {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_RESPONSE);
    if (pdu == nullptr) {
        std::abort();
    }
    pdu->version = SNMP_VERSION_1;
    std::size_t length = octets.size();
    // Empty input is refused before the parser sees it, since an empty vector's data pointer may
    // be null.
    if (octets.empty() || snmp_pdu_parse(pdu, octets.data(), &length) != 0) {
        snmp_free_pdu(pdu);
        return nullptr;
    }
    return pdu;
}

void FreeReplyPdu(snmp_pdu* pdu) {
    snmp_free_pdu(pdu);
}
