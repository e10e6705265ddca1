#pragma once

// OID text helpers of the instrument access.

#include <string>
#include <string_view>

#include "SnmpManager.h"

// ".1.3.6.1": a point before every sub-identifier, each unsigned decimal; the
// empty text for an OID without sub-identifiers. Walks compare the OID a
// reply returns with the column they walk by this text.
std::string QVX_OidToStr(const AsnObjectIdentifier& oid);

// The octets of text as an OID index: each octet's value, 0 to 255, followed
// by a point ("ab" gives "97.98."), so that the caller appends the next
// sub-identifier directly. No length sub-identifier comes first.
std::string StrToOid(std::string_view text);
