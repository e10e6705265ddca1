// Decoders of the instrument's octet-string values.

#include <locale.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "qvx.h"

namespace {

// The instrument writes its numbers with a decimal point whatever the locale
// of the computer that reads them.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// The octets as a C text would hold them: up to the first NUL.
std::string TextOf(AsnOctets octets) {
    const auto* text = reinterpret_cast<const char*>(octets.data());
    const void* nul = octets.empty() ? nullptr : std::memchr(text, 0, octets.size());
    return std::string(text, nul == nullptr
                                 ? octets.size()
                                 : static_cast<std::size_t>(static_cast<const char*>(nul) - text));
}

// A short plain decimal (a minus at most, digits, a point and digits, then
// anything but an exponent) whose digits make an integer of at most 2^53,
// with at most 22 of them after the point, into number: the integer and
// the power of ten are then both exact doubles, and one division rounds
// their quotient correctly, to the double the C library reads. False for any
// other text.
bool ReadShortDecimal(const char* text, const char* end, double& number) {
    const bool negative = text != end && *text == '-';
    const char* position = negative ? text + 1 : text;
    constexpr std::uint64_t EXACT = std::uint64_t{1} << 53;
    std::uint64_t digits = 0;
    int fraction = -1;  // digits after the point; -1 before a point
    bool any = false;
    for (; position != end; ++position) {
        const unsigned digit = static_cast<unsigned char>(*position) - unsigned{'0'};
        if (digit <= 9) {
            digits = digits * 10 + digit;
            if (digits > EXACT) {
                return false;
            }
            any = true;
            fraction += fraction >= 0 ? 1 : 0;
        } else if (*position == '.' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    if (!any || fraction > 22 || (position != end && (*position == 'e' || *position == 'E'))) {
        return false;
    }
    static constexpr double POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const double quotient = static_cast<double>(digits) / POWERS[fraction < 0 ? 0 : fraction];
    number = negative ? -quotient : quotient;
    return true;
}

// What atof reads in the C locale from a text with its NUL at length:
// blanks, a sign, digits, a point and an exponent, up to the first character
// that does not fit; 0 without a number.
// The instrument's numbers are plain decimals (a minus at most, then a
// digit): those from_chars reads too, to the same correctly rounded double
// at a fraction of the cost, and the short ones are read faster still. What
// neither reads alike (blanks, a plus, hexadecimal, numbers out of range)
// goes to the C library.
double ReadNumber(const char* text, std::size_t length) {
    const char* const end = text + length;
    const char* const digits = text != end && *text == '-' ? text + 1 : text;
    const bool plain = digits != end && *digits >= '0' && *digits <= '9' &&
                       !(digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'));
    if (plain) {
        double number = 0;
        if (ReadShortDecimal(text, end, number) ||
            std::from_chars(text, end, number).ec == std::errc()) {
            return number;
        }
    }
    return strtod_l(text, nullptr, CLocale());
}

// What atoi reads: blanks, a sign and digits; 0 without digits.
long long ReadInteger(const std::string& text) {
    return strtoll_l(text.c_str(), nullptr, 10, CLocale());
}

bool ContainsNanWithoutCase(std::string_view text) {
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

std::int32_t LengthOf(AsnOctets octets) {
    return static_cast<std::int32_t>(octets.size());
}

}  // namespace

FunctionStatus qvx_OctstringToDAT(AsnOctets octets, DateAndTime& time) {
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

FunctionStatus qvx_OctstringToMAC(AsnOctets octets, MacAddress& mac) {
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

FunctionStatus qvx_OctstringToFP(AsnOctets octets, double& number) {
    const std::string text = TextOf(octets);
    number = ReadNumber(text.c_str(), text.size());
    return Success();
}

FunctionStatus qvx_OctstringToMF(AsnOctets octets, MeasureFloat& measured) {
    // The text up to the first NUL, without its blanks: on the stack for
    // every value the instrument writes, in a string for a longer one.
    char small[64];
    std::string large;
    char* text = small;
    if (octets.size() >= sizeof small) {
        large.resize(octets.size());
        text = large.data();
    }
    std::size_t length = 0;
    for (const std::uint8_t octet : octets) {
        if (octet == 0) {
            break;
        }
        text[length] = static_cast<char>(octet);
        length += octet != ' ' ? 1 : 0;
    }
    text[length] = '\0';
    measured.valid = ContainsNanWithoutCase({text, length}) ? 0 : 1;
    // ".9999" marks a value above the number: it stands for ".0".
    const std::size_t above = std::string_view(text, length).find(".9999");
    measured.greaterThan = above == std::string_view::npos ? 0 : 1;
    if (above != std::string_view::npos) {
        text[above + 1] = '0';
        std::memmove(text + above + 2, text + above + 5, length - above - 5 + 1);
        length -= 3;
    }
    // ".1111" marks a value below the number; the integer before it is one
    // too low.
    const std::size_t below = std::string_view(text, length).find(".1111");
    measured.lessThan = below == std::string_view::npos ? 0 : 1;
    if (below != std::string_view::npos) {
        const std::string marked = std::string(text, length);
        // An integer too long for 64 bits reads as the largest, which the
        // added one would overflow; at that size the one is lost anyway.
        const long long integer = ReadInteger(marked.substr(0, below));
        const long long corrected = integer < LLONG_MAX ? integer + 1 : integer;
        const std::string raised = std::to_string(corrected) + ".0" + marked.substr(below + 5);
        measured.value = ReadNumber(raised.c_str(), raised.size());
        return Success();
    }
    measured.value = ReadNumber(text, length);
    return Success();
}

FunctionStatus qvx_OctstringToAPC(AsnOctets octets, PortCapability& slots) {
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

FunctionStatus qvx_OctstringToAPSB(AsnOctets octets, PortStateBits& bits) {
    if (octets.size() != 2) {
        return qvx_MakeFunctionStatus(STATUS_OCTSTRING_TO_APSB_WRONG_LENGTH, LengthOf(octets));
    }
    for (std::size_t i = 0; i < bits.size(); ++i) {
        bits[i] = (octets[0] & (0x80 >> i)) ? 1 : 0;
    }
    return Success();
}
