/*
 * Turns OIDs and index octets into dotted decimal text.
 */
#include "SnmpTools.h"

std::string QVX_OidToStr(const AsnObjectIdentifier& oid) {
    std::string text;
    for (const std::uint32_t sub : oid) {
        text += '.';
        text += std::to_string(sub);
    }
    return text;
}

std::string StrToOid(std::string_view text) {
    std::string index;
    for (const char c : text) {
        // The cast keeps octets above 127 positive where char is signed: 0xE9 gives 233.
        index += std::to_string(static_cast<unsigned char>(c));
        index += '.';
    }
    return index;
}
