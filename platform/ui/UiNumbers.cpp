/*
 * Turns typed text into a number in two stages. A hand-written shape check first decides whether
 * the trimmed text is wholly a number, and only then does std::from_chars convert it and the range
 * get tested. Text that fails the shape check goes through a chain of tests whose order picks the
 * refusal, and a separate function words that refusal for the operator. No state is kept and the
 * locale plays no part, so the point is the decimal mark on any machine.
 */
#include "UiNumbers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>
#include <system_error>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The result is a view into the caller's text, so it must not outlive that text. Blanks inside are
// kept for ReadNumberText to report.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Moves past the digits at `at`; false when there are none.
bool SkipDigits(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at])) {
        ++at;
    }
    return at > start;
}

// The text is one number and nothing else: a sign, digits, for a real also
// a point with decimals and an exponent.
bool WhollyANumber(std::string_view text, bool integer) {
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
    // One side of the point needs a digit: "5." and ".5" pass, while "." and a lone "-" do not.
    if (!whole && !decimals) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        // An exponent mark must be followed by digits, so "1e" and "1e+" are refused.
        if (!SkipDigits(text, at)) {
            return false;
        }
    }
    return at == text.size();
}

// A text that WhollyANumber accepts, read; false when it does not fit.
bool ReadWhole(std::string_view text, bool integer, double& value) {
    // The reader takes a minus but no plus.
    if (text.front() == '+') {
        text.remove_prefix(1);
    }
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (integer) {
        // Reading into a long long lets 2147483648 parse and then fail the int comparison; a text
        // too long even for a long long is caught by read.ec.
        long long whole = 0;
        const std::from_chars_result read = std::from_chars(begin, end, whole);
        if (read.ec != std::errc() || read.ptr != end || whole < INT_MIN || whole > INT_MAX) {
            return false;
        }
        value = static_cast<double>(whole);
        return true;
    }
    double real = 0.0;
    const std::from_chars_result read =
        std::from_chars(begin, end, real, std::chars_format::general);
    // "1e999" comes back with an error code, so value keeps what the caller had in it.
    if (read.ec != std::errc() || read.ptr != end || !std::isfinite(real)) {
        return false;
    }
    value = real;
    return true;
}

}  // namespace

NumberRefusal ReadNumberText(const std::string& typed, bool integer, double& value) {
    const std::string_view text = Trimmed(typed);
    if (WhollyANumber(text, integer)) {
        if (ReadWhole(text, integer, value)) {
            return NumberRefusal::NUMBER_TAKEN;
        }
        // The shape has already passed, so 3000000000 for an integer is reported as INT_RANGE and
        // not as NOT_A_NUMBER.
        return integer ? NumberRefusal::INT_RANGE : NumberRefusal::TOO_LARGE;
    }
    if (text.empty()) {
        return NumberRefusal::EMPTY;
    }
    // The first matching test wins: "1, 5" is BLANKS although it also has a comma, and "1,5" is
    // NOT_WHOLE for an integer but COMMA for a real.
    if (text.find(' ') != std::string_view::npos) {
        return NumberRefusal::BLANKS;
    }
    if (integer && text.find_first_of(".,eE") != std::string_view::npos) {
        return NumberRefusal::NOT_WHOLE;
    }
    if (text.find(',') != std::string_view::npos) {
        return NumberRefusal::COMMA;
    }
    return NumberRefusal::NOT_A_NUMBER;
}

std::string NumberRefusalReason(NumberRefusal refusal, const std::string& holder) {
    switch (refusal) {
        case NumberRefusal::NUMBER_TAKEN:
            return "";
        case NumberRefusal::EMPTY:
            return "The " + holder + " needs a number.";
        case NumberRefusal::BLANKS:
            return "A number has no blanks inside.";
        case NumberRefusal::NOT_WHOLE:
            return "The " + holder + " takes whole numbers only.";
        case NumberRefusal::COMMA:
            return "Decimals take a point, not a comma.";
        case NumberRefusal::NOT_A_NUMBER:
            return "This is no number.";
        case NumberRefusal::INT_RANGE:
            return "The " + holder + " takes whole numbers from -2147483648 to 2147483647.";
        case NumberRefusal::TOO_LARGE:
        default:
            return "The number is too large for the " + holder + ".";
    }
}
