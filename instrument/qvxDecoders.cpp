// Decoders of the instrument's octet-string values.

#include <locale.h>

#include <cstdlib>
#include <string>

#include "qvx.h"

namespace {

// The instrument writes its numbers with a decimal point whatever the locale
// of the computer that reads them.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The octets as a C text would hold them: up to the first NUL.
std::string TextOf(const AsnOctetString& octets) {
    std::string text;
    for (const std::uint8_t octet : octets) {
        if (octet == 0) {
            break;
        }
        text += static_cast<char>(octet);
    }
    return text;
}

// What atof reads in the C locale: blanks, a sign, digits, a point and an
// exponent, up to the first character that does not fit; 0 without a number.
double ReadNumber(const std::string& text) {
    return strtod_l(text.c_str(), nullptr, CLocale());
}

// What atoi reads: blanks, a sign and digits; 0 without digits.
long long ReadInteger(const std::string& text) {
    return strtoll_l(text.c_str(), nullptr, 10, CLocale());
}

bool ContainsNanWithoutCase(const std::string& text) {
    for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
        if ((text[i] == 'N' || text[i] == 'n') && (text[i + 1] == 'A' || text[i + 1] == 'a') &&
            (text[i + 2] == 'N' || text[i + 2] == 'n')) {
            return true;
        }
    }
    return false;
}

int HexDigit(std::uint8_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

FunctionStatus Success() {
    return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
}

std::int32_t LengthOf(const AsnOctetString& octets) {
    return static_cast<std::int32_t>(octets.size());
}

}  // namespace

FunctionStatus qvx_OctstringToDAT(const AsnOctetString& octets, DateAndTime& time) {
    const std::size_t length = octets.size();
    if (length != 7 && length != 8 && length != 11) {
        return qvx_MakeFunctionStatus(STATUS_OCTSTRING_TO_DAT_WRONG_LENGTH, LengthOf(octets));
    }
    time.year = octets[0] * 256 + octets[1];
    time.month = octets[2];
    time.day = octets[3];
    time.hour = octets[4];
    time.minute = octets[5];
    time.second = octets[6];
    time.deciSeconds = length >= 8 ? octets[7] : 0;
    time.utcDirection = length == 11 ? octets[8] : 0;
    time.utcHours = length == 11 ? octets[9] : 0;
    time.utcMinutes = length == 11 ? octets[10] : 0;
    return Success();
}

FunctionStatus qvx_OctstringToMAC(const AsnOctetString& octets, MacAddress& mac) {
    if (octets.size() != 17) {
        return qvx_MakeFunctionStatus(STATUS_OCTSTRING_TO_MAC_WRONG_LENGTH, LengthOf(octets));
    }
    // Hex digits of either case pair up into octets; anything else (the
    // colons) is passed over. Only six octets exist, so digits beyond the
    // twelfth change nothing.
    std::size_t filled = 0;
    int high = -1;
    for (const std::uint8_t c : octets) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            continue;
        }
        if (high < 0) {
            high = digit;
            continue;
        }
        mac[filled++] = high * 16 + digit;
        high = -1;
        if (filled == mac.size()) {
            break;
        }
    }
    return Success();
}

FunctionStatus qvx_OctstringToFP(const AsnOctetString& octets, double& number) {
    number = ReadNumber(TextOf(octets));
    return Success();
}

FunctionStatus qvx_OctstringToMF(const AsnOctetString& octets, MeasureFloat& measured) {
    std::string text;
    text.reserve(octets.size());
    for (const std::uint8_t octet : octets) {
        if (octet == 0) {
            break;
        }
        if (octet != ' ') {
            text += static_cast<char>(octet);
        }
    }
    measured.valid = ContainsNanWithoutCase(text) ? 0 : 1;
    // ".9999" marks a value above the number: it stands for ".0".
    const std::size_t above = text.find(".9999");
    measured.greaterThan = above == std::string::npos ? 0 : 1;
    if (above != std::string::npos) {
        text.replace(above, 5, ".0");
    }
    // ".1111" marks a value below the number; the integer before it is one
    // too low.
    const std::size_t below = text.find(".1111");
    measured.lessThan = below == std::string::npos ? 0 : 1;
    if (below != std::string::npos) {
        const long long integer = ReadInteger(text.substr(0, below));
        text = std::to_string(integer + 1) + ".0" + text.substr(below + 5);
    }
    measured.value = ReadNumber(text);
    return Success();
}

FunctionStatus qvx_OctstringToAPC(const AsnOctetString& octets, PortCapability& slots) {
    if (octets.size() != 1 && octets.size() != 2) {
        return qvx_MakeFunctionStatus(STATUS_OCTSTRING_TO_APC_WRONG_LENGTH, LengthOf(octets));
    }
    const std::uint8_t first = octets[0];
    const std::uint8_t second = octets.size() == 2 ? octets[1] : 0;
    slots[CAP_ASI] = (first & 0x80) ? 1 : 0;
    slots[CAP_310M] = (first & 0x40) ? 1 : 0;
    slots[CAP_SPI] = (first & 0x10) ? 1 : 0;
    slots[CAP_DVBT] = (first & 0x04) ? 1 : 0;
    slots[CAP_DVBS] = (first & 0x02) ? 1 : 0;
    slots[CAP_IP] = (first & 0x01) ? 1 : 0;
    slots[CAP_DVBC] = (second & 0x80) ? 1 : 0;
    slots[CAP_J83B] = (second & 0x40) ? 1 : 0;
    slots[CAP_J83C] = (second & 0x20) ? 1 : 0;
    slots[CAP_ATSC] = (second & 0x10) ? 1 : 0;
    slots[CAP_DVBT2] = (second & 0x04) ? 1 : 0;
    return Success();
}

FunctionStatus qvx_OctstringToAPSB(const AsnOctetString& octets, PortStateBits& bits) {
    if (octets.size() != 2) {
        return qvx_MakeFunctionStatus(STATUS_OCTSTRING_TO_APSB_WRONG_LENGTH, LengthOf(octets));
    }
    for (std::size_t i = 0; i < bits.size(); ++i) {
        bits[i] = (octets[0] & (0x80 >> i)) ? 1 : 0;
    }
    return Success();
}
