// Texts of the instrument's values.

#include "qvxTexts.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <span>

#include "Clock.h"

namespace {

// Turns values read from an instrument into the text written to files and shown to the operator,
// one converter per kind of value. Each converter replaces the caller's string completely and
// returns a status. Coded values go through a constant table of number and name pairs that
// Enumerate searches, and a code missing from its table is the one case that returns something
// other than success. Both date converters build a weekday and calendar fields first and then
// share DateText, so their layouts cannot drift apart. The code keeps no changing state of its
// own, so the converters can be called in any order.
struct EnumText {
    // The code is stored with its name rather than taken from the position in the table, because
    // the tables start at different numbers: -1, 0, 1 or 2.
    std::int32_t value;
    const char* text;
};

// The second field is 0 here; Enumerate puts the offending value in the same place when a code is
// not known.
FunctionStatus Success() {
    return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
}

// A linear search in which the first matching entry wins. The span takes its length from the array
// passed in, so a new entry in a table needs no count changed elsewhere.
FunctionStatus Enumerate(std::span<const EnumText> table, std::int32_t value, std::string& text) {
    for (const EnumText& entry : table) {
        if (entry.value == value) {
            text = entry.text;
            return Success();
        }
    }
    // The text is set on this path too, so a caller that ignores the status still has something to
    // write: LED state 9 gives "unknown (9)".
    text = "unknown (" + std::to_string(value) + ")";
    return qvx_MakeFunctionStatus(STATUS_CONSTANT_NOT_KNOWN, value);
}

// English names whatever the locale: the files that carry them are read by
// programs that expect these words.
constexpr const char* WEEKDAYS[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};
// Indexed from 0 while callers count months from 1, so DateText subtracts one: month 6 reads entry
// 5, "June".
constexpr const char* MONTHS[] = {"January",   "February", "March",    "April",
                                  "May",       "June",     "July",     "August",
                                  "September", "October",  "November", "December"};

// An index outside the names gives an empty string instead of a read past the array: month 0
// arrives as index -1 and leaves the month's place in the date blank.
const char* NameOf(std::span<const char* const> names, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < names.size()
               ? names[static_cast<std::size_t>(index)]
               : "";
}

// Two is the least width, not the greatest: 5 gives "05" and 123 stays "123". The longest int
// takes 11 characters and a NUL, which the 16 bytes hold.
std::string TwoDigits(int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", number);
    return digits;
}

// "%A, %d. %B %Y - %H:%M:%S" with weekday 0 Sunday and month 1 January.
std::string DateText(int weekday, int year, int month, int day, int hour, int minute, int second) {
    // The first name is made a std::string because two plain character pointers cannot be joined
    // with +; everything after it then appends to a string.
    return std::string(NameOf(WEEKDAYS, weekday)) + ", " + TwoDigits(day) + ". " +
           NameOf(MONTHS, month - 1) + " " + std::to_string(year) + " - " + TwoDigits(hour) + ":" +
           TwoDigits(minute) + ":" + TwoDigits(second);
}

constexpr EnumText PORT_TYPES[] = {
    {1, "off"},    {2, "inASI"},   {3, "inSMPTE310M"}, {4, "outLoopThrough"},
    {5, "inDVBT"}, {6, "inDVBS"},  {7, "inSPI"},       {8, "inIP"},
    {9, "inJ83A"}, {10, "inJ83B"}, {11, "inJ83C"},     {12, "inATSC"},
};
constexpr EnumText CAPTURE_BUFFER_STATES[] = {
    {1, "off"},
    {2, "waitingData"},
    {3, "waitingPretrigger"},
    {4, "waitingTrigger"},
    {5, "capturing"},
    {6, "storing"},
    {7, "ready"},
};
constexpr EnumText LOG_CLASSES[] = {{1, "Alarm"}, {2, "Warning"}, {3, "Info"}, {4, "System"}};
constexpr EnumText LOG_STATES[] = {{1, "New"}, {2, "Continued"}, {3, "Disappeared"}, {4, "System"}};
constexpr EnumText LED_STATES[] = {
    {0, "Grey"}, {1, "Green"}, {2, "Yellow"}, {3, "Red"}, {4, "LOS"},
};
// Codes start at 2, so 0 and 1 are reported as unknown.
constexpr EnumText DVBT_FREQUENCY_OFFSETS[] = {
    {2, "NoOffset"}, {3, "NegativeOffset"}, {4, "PositiveOffset"}};
constexpr EnumText DVBT_STREAMS[] = {{0, "LowPriority"}, {1, "HighPriority"}};
constexpr EnumText DVBS_STANDARDS[] = {{0, "Dvbs"}, {1, "Dvbs2"}, {2, "DirecTV"}};
// "Invalid" is a listed name like the others: code 2 returns success, while code 4 gives "unknown
// (4)" and the not-known status.
constexpr EnumText DVBS_LNB_CONTROLS[] = {
    {0, "Off"}, {1, "Universal"}, {2, "Invalid"}, {3, "DiSEqC"}};
constexpr EnumText DVBS_POLARISATIONS[] = {
    {0, "HorizontalLow"}, {1, "HorizontalHigh"}, {2, "VerticalLow"}, {3, "VerticalHigh"}};
constexpr EnumText DVBS_SATELLITES[] = {{1, "Sat1"}, {2, "Sat2"}, {3, "Sat3"}, {4, "Sat4"}};
constexpr EnumText DVBS_SPECTRA[] = {{0, "Auto"}, {1, "Normal"}, {2, "Inverted"}};
// The same code means another mode in the DVB-T2 table: 0 is "2k" here and "1k" there, so the two
// converters are not interchangeable.
constexpr EnumText DVBT_FFT_MODES[] = {{0, "2k"}, {1, "4k"}, {2, "8k"}};
constexpr EnumText DVBT_CONSTELLATIONS[] = {{0, "QPSK"}, {1, "16QAM"}, {2, "64QAM"}};
constexpr EnumText DVBT_GUARD_INTERVALS[] = {{0, "1/32"}, {1, "1/16"}, {2, "1/8"}, {3, "1/4"}};
// The name is not the code: code 3 reads "4".
constexpr EnumText DVBT_HIERARCHIES[] = {{0, "None"}, {1, "1"}, {2, "2"}, {3, "4"}};
constexpr EnumText DVBT_CODE_RATES[] = {{0, "1/2"}, {1, "2/3"}, {2, "3/4"}, {3, "5/6"}, {4, "7/8"}};
constexpr EnumText DVBS_CONSTELLATIONS[] = {{0, "QPSK"}, {1, "8PSK"}, {2, "16APSK"}, {3, "32APSK"}};
// The codes do not follow the size of the rate: 3 is 2/3, 4 is 2/5 and 5 is 3/4. They also differ
// from both terrestrial tables, where code 1 is 2/3 or 3/5 rather than 1/3.
constexpr EnumText DVBS_CODE_RATES[] = {
    {0, "1/2"}, {1, "1/3"}, {2, "1/4"}, {3, "2/3"}, {4, "2/5"},  {5, "3/4"},
    {6, "3/5"}, {7, "4/5"}, {8, "5/6"}, {9, "7/8"}, {10, "8/9"}, {11, "9/10"},
};
constexpr EnumText DVBS_PILOTS[] = {{0, "Off"}, {1, "On"}};
constexpr EnumText DVBT2_FFT_MODES[] = {
    {-1, "Undefined"}, {0, "1k"}, {1, "2k"}, {2, "4k"}, {3, "8k"}, {4, "16k"}, {5, "32k"},
};
constexpr EnumText DVBT2_GUARD_INTERVALS[] = {
    {-1, "Undefined"}, {0, "1/32"},  {1, "1/16"},   {2, "1/8"},
    {3, "1/4"},        {4, "1/128"}, {5, "19/128"}, {6, "19/256"},
};
constexpr EnumText DVBT2_CONSTELLATIONS[] = {
    {-1, "Undefined"}, {0, "QPSK"}, {1, "16QAM"}, {2, "64QAM"}, {3, "256QAM"},
};
// Not a boolean: 0 is "Undefined" and 2 is "No", so QVX_BoolToS256 would lose the difference
// between them. The other DVB-T2 tables, except the one for BB frames, use -1 for "Undefined".
constexpr EnumText DVBT2_ROTATIONS[] = {{0, "Undefined"}, {1, "Yes"}, {2, "No"}};
constexpr EnumText DVBT2_FEC_TYPES[] = {{-1, "Undefined"}, {0, "16k LDPC"}, {1, "64k LDPC"}};
constexpr EnumText DVBT2_CODE_RATES[] = {
    {-1, "Undefined"}, {0, "1/2"}, {1, "3/5"}, {2, "2/3"}, {3, "3/4"}, {4, "4/5"}, {5, "5/6"},
};
constexpr EnumText DVBT2_BB_FRAMES[] = {{0, "Undefined"}, {1, "Errored"}, {2, "Ok"}};

// A text field holds 255 characters and its NUL.
constexpr std::size_t TEXT_LIMIT = 255;

}  // namespace

FunctionStatus QVX_MACToS256(const MacAddress& mac, std::string& text) {
    // Even six full 32-bit values of 8 hex digits each would need only 54 bytes with the colons
    // and the NUL.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02X:%02X:%02X:%02X:%02X:%02X",
                  static_cast<unsigned>(mac[0]), static_cast<unsigned>(mac[1]),
                  static_cast<unsigned>(mac[2]), static_cast<unsigned>(mac[3]),
                  static_cast<unsigned>(mac[4]), static_cast<unsigned>(mac[5]));
    text = buffer;
    return Success();
}

FunctionStatus QVX_IPAToS256(const Ipv4Address& address, std::string& text) {
    text = std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
           std::to_string(address[2]) + "." + std::to_string(address[3]);
    return Success();
}

FunctionStatus QVX_DATToS256(const DateAndTime& time, std::string& text) {
    // The weekday comes from the calendar date alone: computing it in UTC
    // keeps a local clock change (a time that does not exist on the night
    // the clocks go forward) from moving the hour the instrument reported.
    // Fields out of their range roll over into the next ones.
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0: June 2009 is stored as 109 and 5.
    parts.tm_year = time.year - 1900;
    parts.tm_mon = time.month - 1;
    parts.tm_mday = time.day;
    parts.tm_hour = time.hour;
    parts.tm_min = time.minute;
    parts.tm_sec = time.second;
    // Called for what it does to parts, not for its result: it fills in the weekday and brings the
    // fields into range. 31 April 2009 becomes 1 May with weekday 5, Friday.
    timegm(&parts);
    // Read back from parts rather than from time, so that the weekday and any rolled-over fields
    // agree; the two offsets are undone here.
    text = DateText(parts.tm_wday, parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                    parts.tm_hour, parts.tm_min, parts.tm_sec);
    // The offset is only appended as reported; it shifts neither the hour nor the weekday.
    text += time.utcDirection == '+' ? " (UTC +" : " (UTC -";
    text += TwoDigits(time.utcHours) + ":" + TwoDigits(time.utcMinutes) + ")";
    if (text.size() > TEXT_LIMIT) {
        text.resize(TEXT_LIMIT);
    }
    return Success();
}

FunctionStatus QVX_RunningSinceToS256(std::uint32_t upTime, std::string& text) {
    // Dropping the fraction here and in the up-time below keeps the difference a whole number of
    // seconds.
    const double now = std::floor(GetCurrentTimeSeconds());
    // The division is done in integers before the cast, so 12345 hundredths count as 123 seconds.
    // The largest up-time the parameter can hold reaches back about 497 days.
    const DateTime started = DateTimeFromSeconds(now - static_cast<double>(upTime / 100));
    text = DateText(started.weekday, started.year, started.month, started.day, started.hour,
                    started.minute, started.second);
    return Success();
}

// Unlike the table converters, this one never reports an unexpected value: 2 reads "No" with
// success.
FunctionStatus QVX_BoolToS256(std::int32_t value, std::string& text) {
    text = value == 1 ? "Yes" : "No";
    return Success();
}

FunctionStatus QVX_FloatToS256(double value, std::string& text) {
    // to_chars writes what printf does in the C locale. The largest doubles
    // take over 300 characters in "%.2f" form, more than a text field holds;
    // they are written with an exponent rather than cut into another number.
    char buffer[400];
    // The longest fixed form is a sign, 309 digits, the point and two decimals, 313 characters, so
    // it fits the buffer and the error code needs no check.
    std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    // 2e251 takes 255 characters and stays in fixed form; 2e252 takes 256 and becomes "2.00e+252".
    if (static_cast<std::size_t>(written.ptr - buffer) > TEXT_LIMIT) {
        written =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 2);
    }
    // to_chars writes no terminating NUL, so the end has to come from the returned pointer.
    text.assign(buffer, written.ptr);
    return Success();
}

FunctionStatus QVX_IntToS256(std::int32_t value, std::string& text) {
    text = std::to_string(value);
    return Success();
}

// Kept apart from the signed converter because the parameter's type selects the std::to_string
// overload; values above 2147483647 would come out negative there.
FunctionStatus QVX_UintToS256(std::uint32_t value, std::string& text) {
    text = std::to_string(value);
    return Success();
}

// From here on each converter only pairs a code with its table, so names and codes are changed in
// the tables alone.
FunctionStatus QVX_APTToS256(std::int32_t value, std::string& text) {
    return Enumerate(PORT_TYPES, value, text);
}
FunctionStatus QVX_TCBSToS256(std::int32_t value, std::string& text) {
    return Enumerate(CAPTURE_BUFFER_STATES, value, text);
}
FunctionStatus QVX_LECToS256(std::int32_t value, std::string& text) {
    return Enumerate(LOG_CLASSES, value, text);
}
FunctionStatus QVX_LESToS256(std::int32_t value, std::string& text) {
    return Enumerate(LOG_STATES, value, text);
}
FunctionStatus QVX_APLSToS256(std::int32_t value, std::string& text) {
    return Enumerate(LED_STATES, value, text);
}
FunctionStatus QVX_RFFOToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBT_FREQUENCY_OFFSETS, value, text);
}
FunctionStatus QVX_RFSToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBT_STREAMS, value, text);
}
FunctionStatus QVX_RFSSDToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBS_STANDARDS, value, text);
}
FunctionStatus QVX_RFSLCToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBS_LNB_CONTROLS, value, text);
}
FunctionStatus QVX_RFSPBToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBS_POLARISATIONS, value, text);
}
FunctionStatus QVX_RFSSEToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBS_SATELLITES, value, text);
}
FunctionStatus QVX_RFSSMToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBS_SPECTRA, value, text);
}
FunctionStatus QVX_RFTFMToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBT_FFT_MODES, value, text);
}
FunctionStatus QVX_RFTCToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBT_CONSTELLATIONS, value, text);
}
FunctionStatus QVX_RFTGIToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBT_GUARD_INTERVALS, value, text);
}
FunctionStatus QVX_RFTHToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBT_HIERARCHIES, value, text);
}
FunctionStatus QVX_RFTCRToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBT_CODE_RATES, value, text);
}
FunctionStatus QVX_RFSCToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBS_CONSTELLATIONS, value, text);
}
FunctionStatus QVX_RFSCRToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBS_CODE_RATES, value, text);
}
FunctionStatus QVX_RFSPToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBS_PILOTS, value, text);
}
// -1 is a listed code and reads "Undefined" with success; -2 gives "unknown (-2)" and the
// not-known status.
FunctionStatus QVX_RFT2FMToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBT2_FFT_MODES, value, text);
}
FunctionStatus QVX_RFT2GIToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBT2_GUARD_INTERVALS, value, text);
}
FunctionStatus QVX_RFT2CToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBT2_CONSTELLATIONS, value, text);
}
FunctionStatus QVX_RFT2PRToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBT2_ROTATIONS, value, text);
}
FunctionStatus QVX_RFT2PFTToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBT2_FEC_TYPES, value, text);
}
FunctionStatus QVX_RFT2PCRToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBT2_CODE_RATES, value, text);
}
// 0 is the "Undefined" code here, so -1, which has that name in several other DVB-T2 tables, is
// unknown.
FunctionStatus QVX_RFT2PBFABToS256(std::int32_t value, std::string& text) {
    return Enumerate(DVBT2_BB_FRAMES, value, text);
}
