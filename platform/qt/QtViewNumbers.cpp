// The numbers the operator types, read whole or not at all.

#include <charconv>
#include <cstdio>
#include <string>
#include <system_error>

#include "QtViewInternal.h"
#include "UiNumbers.h"

namespace qtview {

std::optional<double> ReadTypedNumber(const QString& typed, bool integer) {
    double value = 0.0;
    if (ReadNumberText(typed.trimmed().toStdString(), integer, value) !=
        NumberRefusal::NUMBER_TAKEN) {
        return std::nullopt;
    }
    return value;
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
