// The numbers the operator types, read whole or not at all.

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>

#include "QtViewInternal.h"

namespace qtview {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Moves past the digits at `at`; false when there are none.
bool SkipDigits(const std::string& text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at])) {
        ++at;
    }
    return at > start;
}

// The text is one number and nothing else: a sign, digits, for a real also
// a point with decimals and an exponent.
bool WhollyANumber(const std::string& text, bool integer) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    const bool whole = SkipDigits(text, at);
    if (integer) {
        return whole && at == text.size();
    }
    bool decimals = false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        decimals = SkipDigits(text, at);
    }
    if (!whole && !decimals) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        if (!SkipDigits(text, at)) {
            return false;
        }
    }
    return at == text.size();
}

}  // namespace

std::optional<double> ReadTypedNumber(const QString& typed, bool integer) {
    std::string text = typed.trimmed().toStdString();
    if (!WhollyANumber(text, integer)) {
        return std::nullopt;
    }
    // The reader takes a minus but no plus.
    if (text[0] == '+') {
        text.erase(0, 1);
    }
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (integer) {
        long long value = 0;
        const std::from_chars_result read = std::from_chars(begin, end, value);
        if (read.ec != std::errc() || read.ptr != end || value < INT_MIN || value > INT_MAX) {
            return std::nullopt;
        }
        return static_cast<double>(value);
    }
    double value = 0.0;
    const std::from_chars_result read =
        std::from_chars(begin, end, value, std::chars_format::general);
    if (read.ec != std::errc() || read.ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool IsNumberText(const QString& text, bool integer) {
    return WhollyANumber(text.trimmed().toStdString(), integer);
}

bool KeepsDecimals(double number, int decimals) {
    char text[400];
    const int length = std::snprintf(text, sizeof text, "%.*f", decimals, number);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) {
        return false;
    }
    double back = 0.0;
    const std::from_chars_result read = std::from_chars(text, text + length, back);
    return read.ec == std::errc() && back == number;
}

}  // namespace qtview
