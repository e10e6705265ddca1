/*
 * Parses address texts and translates between analyzer and port indices and control numbers. Both
 * address parsers run the same scanner, which only counts and converts numbers, and then apply the
 * 0 to 255 test themselves. The control maps all read the constant tables below, indexed by
 * analyzer and then port, so the forward lookups and the reverse search agree as long as the
 * tables do. Results go only to the return value and the caller's variables.
 */
#include "Tools.h"

#include <cctype>
#include <climits>
#include <cstdint>

#include "gui.h"

namespace {

// Indexed from 0 while the control names count from 1: analyzer 2 has TEXT_ANALYZER_MAC_3.
constexpr int kMacFields[8] = {TEXT_ANALYZER_MAC_1, TEXT_ANALYZER_MAC_2, TEXT_ANALYZER_MAC_3,
                               TEXT_ANALYZER_MAC_4, TEXT_ANALYZER_MAC_5, TEXT_ANALYZER_MAC_6,
                               TEXT_ANALYZER_MAC_7, TEXT_ANALYZER_MAC_8};
constexpr int kLabels[8] = {TEXT_ANALYZER_LABEL_1, TEXT_ANALYZER_LABEL_2, TEXT_ANALYZER_LABEL_3,
                            TEXT_ANALYZER_LABEL_4, TEXT_ANALYZER_LABEL_5, TEXT_ANALYZER_LABEL_6,
                            TEXT_ANALYZER_LABEL_7, TEXT_ANALYZER_LABEL_8};
// Row is the analyzer and column the port, both from 0: [1][2] is PICTURE_PORT_23.
constexpr int kPortPictures[8][4] = {
    {PICTURE_PORT_11, PICTURE_PORT_12, PICTURE_PORT_13, PICTURE_PORT_14},
    {PICTURE_PORT_21, PICTURE_PORT_22, PICTURE_PORT_23, PICTURE_PORT_24},
    {PICTURE_PORT_31, PICTURE_PORT_32, PICTURE_PORT_33, PICTURE_PORT_34},
    {PICTURE_PORT_41, PICTURE_PORT_42, PICTURE_PORT_43, PICTURE_PORT_44},
    {PICTURE_PORT_51, PICTURE_PORT_52, PICTURE_PORT_53, PICTURE_PORT_54},
    {PICTURE_PORT_61, PICTURE_PORT_62, PICTURE_PORT_63, PICTURE_PORT_64},
    {PICTURE_PORT_71, PICTURE_PORT_72, PICTURE_PORT_73, PICTURE_PORT_74},
    {PICTURE_PORT_81, PICTURE_PORT_82, PICTURE_PORT_83, PICTURE_PORT_84},
};
// Also searched backwards by IpCtrlIdToIndices, so each control may appear only once.
constexpr int kIpRings[8][4] = {
    {RING_IP_11, RING_IP_12, RING_IP_13, RING_IP_14},
    {RING_IP_21, RING_IP_22, RING_IP_23, RING_IP_24},
    {RING_IP_31, RING_IP_32, RING_IP_33, RING_IP_34},
    {RING_IP_41, RING_IP_42, RING_IP_43, RING_IP_44},
    {RING_IP_51, RING_IP_52, RING_IP_53, RING_IP_54},
    {RING_IP_61, RING_IP_62, RING_IP_63, RING_IP_64},
    {RING_IP_71, RING_IP_72, RING_IP_73, RING_IP_74},
    {RING_IP_81, RING_IP_82, RING_IP_83, RING_IP_84},
};

// Reads numbers separated by one separator character, in the manner of
// formatted input ("%d.%d.%d.%d%c" or "%x:...%c"), without its undefined
// behaviour on numbers too large for an int: those saturate and so fail any
// range test. Returns the count read; the text is valid when that is `count`
// and nothing follows the last number.
template <std::size_t N>
std::size_t ScanNumbers(const std::string& text, char separator, bool hex,
                        std::array<int, N>& values, bool& trailing) {
    std::size_t at = 0;
    // Counts finished numbers. On an early return the elements before it are written, the rest are
    // untouched and trailing is still false, so a caller has to test the count as well as
    // trailing.
    std::size_t read = 0;
    trailing = false;
    const auto digit = [hex](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (hex && c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (; read < N; ++read) {
        // The separator must directly follow the last digit, while white space after it is skipped
        // below: "1. 2.3.4" reads four numbers, "1 .2.3.4" only one.
        if (read > 0) {
            if (at >= text.size() || text[at] != separator) {
                return read;
            }
            ++at;
        }
        // The cast matters because isspace is undefined for negative char values.
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            negative = text[at] == '-';
            ++at;
        }
        // The prefix is skipped only if a hex digit follows. A bare "0x" therefore reads as the
        // number 0 and stops at the x, which is then no separator or counts as trailing.
        if (hex && at + 2 < text.size() && text[at] == '0' &&
            (text[at + 1] == 'x' || text[at + 1] == 'X') && digit(text[at + 2]) >= 0) {
            at += 2;
        }
        if (at >= text.size() || digit(text[at]) < 0) {
            return read;
        }
        std::int64_t value = 0;
        while (at < text.size() && digit(text[at]) >= 0) {
            value = value * (hex ? 16 : 10) + digit(text[at]);
            // Clamping after every digit keeps the next multiplication far inside 64 bits.
            // "4294967297" ends as 2147483647 instead of wrapping round to 1, which would pass as
            // an octet.
            if (value > INT_MAX) {
                value = INT_MAX;
            }
            ++at;
        }
        // The sign is kept so that "-5" fails the callers' range test; "-0" gives 0 and passes.
        values[read] = static_cast<int>(negative ? -value : value);
    }
    // Even one space after the last number counts as trailing.
    trailing = at < text.size();
    return read;
}

}  // namespace

int MyLock(const OwnedLock& lock) {
    return lock.HeldByCurrentThread() ? 1 : 0;
}

int IsIntegerInRange(int value, int low, int high) {
    return low <= value && value <= high ? 1 : 0;
}

int MacAreEqual(const MacAddress& a, const MacAddress& b) {
    return a == b ? 1 : 0;
}

int StringToIpAddress(const std::string& text, std::array<int, 4>& octets) {
    bool trailing = false;
    if (ScanNumbers(text, '.', false, octets, trailing) != 4 || trailing) {
        return 0;
    }
    for (const int octet : octets) {
        if (!IsIntegerInRange(octet, 0, 255)) {
            return 0;
        }
    }
    return 1;
}

// Same steps as StringToIpAddress, in hexadecimal: "02:00:00:00:00:1F" gives 2, 0, 0, 0, 0, 31.
int StringToMacAddress(const std::string& text, MacAddress& mac) {
    bool trailing = false;
    if (ScanNumbers(text, ':', true, mac, trailing) != 6 || trailing) {
        return 0;
    }
    for (const int octet : mac) {
        if (!IsIntegerInRange(octet, 0, 255)) {
            return 0;
        }
    }
    return 1;
}

void AnalyzerPortToCtrlIds(int a, int p, int* macField, int* label, int* portPicture, int* ipRing) {
    // Zeros stand until a range test passes, so a = 2 with p = 5 gives the MAC field and label of
    // analyzer 2 and two zeros.
    int results[4] = {0, 0, 0, 0};
    if (IsIntegerInRange(a, 0, 7)) {
        results[0] = kMacFields[a];
        results[1] = kLabels[a];
        if (IsIntegerInRange(p, 0, 3)) {
            results[2] = kPortPictures[a][p];
            results[3] = kIpRings[a][p];
        }
    }
    // Same order as results; the loop pairs them by index.
    int* const outputs[4] = {macField, label, portPicture, ipRing};
    for (int i = 0; i < 4; ++i) {
        if (outputs[i] != nullptr) {
            *outputs[i] = results[i];
        }
    }
}

int IpIndicesToCtrlId(int a, int p) {
    // Both tests come before the table access, so no index outside the table is used.
    return IsIntegerInRange(a, 0, 7) && IsIntegerInRange(p, 0, 3) ? kIpRings[a][p] : -1;
}

// Searches the table row by row and stops at the match. Since nothing is written without one, a
// caller must preset the indices to notice that case.
void IpCtrlIdToIndices(int control, int* a, int* p) {
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (kIpRings[i][j] == control) {
                if (a != nullptr) {
                    *a = i;
                }
                if (p != nullptr) {
                    *p = j;
                }
                return;
            }
        }
    }
}

// Only the first character decides: '3' - '1' gives 2.
int IpTranscodingPresetIndex(const std::string& ringText) {
    if (ringText.empty() || ringText[0] < '1' || ringText[0] > '3') {
        return -1;
    }
    return ringText[0] - '1';
}
