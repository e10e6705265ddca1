/*
 * Converts a weekly period between its text and its flags and numbers, and tests periods for range
 * and overlap. One table of day codes drives the writing, the parsing and the shared-day test, so
 * the three agree on the days. Parsing stores the window numbers unchecked, which is why the range
 * test is a separate call to make afterwards. No state is kept between calls.
 */
#include "ActivePeriod.h"

#include <cstdio>

namespace {

struct DayCode {
    const char* code;
    int Aps::*flag;
};

// The order here is the order in which days are written; parsing accepts them in any order.
constexpr DayCode kDays[] = {
    {"Mo", &Aps::monday}, {"Tu", &Aps::tuesday},  {"We", &Aps::wednesday}, {"Th", &Aps::thursday},
    {"Fr", &Aps::friday}, {"Sa", &Aps::saturday}, {"Su", &Aps::sunday},
};

// The decimal value of two characters as the settings files have always read
// them: leading blanks and a sign allowed, stopping at the first non-digit.
int TwoCharacterNumber(char first, char second) {
    const char digits[3] = {first, second, '\0'};
    const char* p = digits;
    while (*p == ' ') {
        ++p;
    }
    int sign = 1;
    if (*p == '+' || *p == '-') {
        sign = *p == '-' ? -1 : 1;
        ++p;
    }
    // "07" gives 7, " 7" gives 7, "-5" gives -5, and "x1" gives 0 because it has no leading digit.
    // The closing zero character ends the loops without an index check.
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        ++p;
    }
    return sign * value;
}

}  // namespace

std::string ApsToString(const Aps& aps) {
    std::string text;
    for (const DayCode& day : kDays) {
        if (aps.*day.flag) {
            text += day.code;
            text += ',';
        }
    }
    if (text.empty()) {
        text = "--,";
    }
    // The last comma becomes the blank that tells the parser where the days end: "Mo,Fr," turns
    // into "Mo,Fr ".
    text.back() = ' ';
    char window[64];
    std::snprintf(window, sizeof window, "%02d:%02d-%02d:%02d", aps.fromHour, aps.fromMinute,
                  aps.toHour, aps.toMinute);
    return text + window;
}

int StringToAps(const std::string& text, Aps* aps) {
    for (const DayCode& day : kDays) {
        aps->*day.flag = 0;
    }
    std::size_t position = 0;
    bool groupsEnded = false;
    while (position + 3 <= text.size()) {
        const std::string pair = text.substr(position, 2);
        for (const DayCode& day : kDays) {
            if (pair == day.code) {
                aps->*day.flag = 1;
            }
        }
        const char separator = text[position + 2];
        position += 3;
        if (separator == ' ') {
            groupsEnded = true;
            break;
        }
    }
    int* const window[] = {&aps->fromHour, &aps->fromMinute, &aps->toHour, &aps->toMinute};
    bool complete = groupsEnded;
    for (int i = 0; i < 4; ++i) {
        // In "Mo,Tu 08:30-17:05" the groups end at position 6, so the numbers are read at 6, 9, 12
        // and 15. The characters between them are stepped over, not compared.
        const std::size_t at = position + static_cast<std::size_t>(i) * 3;
        if (groupsEnded && at + 2 <= text.size()) {
            *window[i] = TwoCharacterNumber(text[at], text[at + 1]);
        } else {
            *window[i] = -1;
            complete = false;
        }
    }
    return complete ? 1 : 0;
}

int ApsWindowInRange(const Aps& aps) {
    return aps.fromHour >= 0 && aps.fromHour <= 23 && aps.toHour >= 0 && aps.toHour <= 23 &&
                   aps.fromMinute >= 0 && aps.fromMinute <= 59 && aps.toMinute >= 0 &&
                   aps.toMinute <= 59
               ? 1
               : 0;
}

int ApsInSameTime(const Aps& a, const Aps& b) {
    bool commonDay = false;
    for (const DayCode& day : kDays) {
        commonDay = commonDay || (a.*day.flag && b.*day.flag);
    }
    if (!commonDay) {
        return 0;
    }
    // Both ends count as part of the window: 08:00-10:00 and 10:00-12:00 share minute 600 and
    // therefore overlap.
    const int aFrom = a.fromHour * 60 + a.fromMinute;
    const int aTo = a.toHour * 60 + a.toMinute;
    const int bFrom = b.fromHour * 60 + b.fromMinute;
    const int bTo = b.toHour * 60 + b.toMinute;
    return aFrom <= bTo && bFrom <= aTo ? 1 : 0;
}
