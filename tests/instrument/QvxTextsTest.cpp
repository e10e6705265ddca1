// Texts of the instrument's values: every enumeration text, the formats of
// addresses, dates and numbers, and the same bytes under a German locale.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Clock.h"
#include "GermanLocale.h"
#include "MibTestSupport.h"
#include "qvxMib.h"
#include "qvxTexts.h"

namespace {

// Fixes, byte for byte, the texts written for the instrument's values. A converter takes a value,
// writes into the caller's string and returns a status, so the tests check both results. One table
// drives the enumeration checks, and smaller tables cover numbers, addresses and dates. The date
// tests depend on process-wide state, namely the TZ variable and the program clock. They change it
// through local guard objects whose destructors put the zone and the clock scale back, even when a
// test ends early.
constexpr FunctionStatus OK{STATUS_SUCCESS, 0};

using Converter = FunctionStatus (*)(std::int32_t, std::string&);

// The pairs must stand in ascending order, because the test takes the value before the first pair
// and the one after the last as unknown. The first value must also lie above the smallest int, or
// that subtraction would overflow.
struct EnumCase {
    // Names the converter in failure messages, since all converters are called from the same
    // lines.
    const char* name;
    Converter convert;
    std::vector<std::pair<std::int32_t, std::string>> texts;
};

// Every value and text of every enumeration, as the instrument's objects
// name them.
const std::vector<EnumCase> ENUMERATIONS = {
    {"QVX_APTToS256",
     QVX_APTToS256,
     {{1, "off"},
      {2, "inASI"},
      {3, "inSMPTE310M"},
      {4, "outLoopThrough"},
      {5, "inDVBT"},
      {6, "inDVBS"},
      {7, "inSPI"},
      {8, "inIP"},
      {9, "inJ83A"},
      {10, "inJ83B"},
      {11, "inJ83C"},
      {12, "inATSC"}}},
    {"QVX_TCBSToS256",
     QVX_TCBSToS256,
     {{1, "off"},
      {2, "waitingData"},
      {3, "waitingPretrigger"},
      {4, "waitingTrigger"},
      {5, "capturing"},
      {6, "storing"},
      {7, "ready"}}},
    {"QVX_LECToS256", QVX_LECToS256, {{1, "Alarm"}, {2, "Warning"}, {3, "Info"}, {4, "System"}}},
    {"QVX_LESToS256",
     QVX_LESToS256,
     {{1, "New"}, {2, "Continued"}, {3, "Disappeared"}, {4, "System"}}},
    {"QVX_APLSToS256",
     QVX_APLSToS256,
     {{0, "Grey"}, {1, "Green"}, {2, "Yellow"}, {3, "Red"}, {4, "LOS"}}},
    {"QVX_RFFOToS256",
     QVX_RFFOToS256,
     {{2, "NoOffset"}, {3, "NegativeOffset"}, {4, "PositiveOffset"}}},
    {"QVX_RFSToS256", QVX_RFSToS256, {{0, "LowPriority"}, {1, "HighPriority"}}},
    {"QVX_RFSSDToS256", QVX_RFSSDToS256, {{0, "Dvbs"}, {1, "Dvbs2"}, {2, "DirecTV"}}},
    {"QVX_RFSLCToS256",
     QVX_RFSLCToS256,
     {{0, "Off"}, {1, "Universal"}, {2, "Invalid"}, {3, "DiSEqC"}}},
    {"QVX_RFSPBToS256",
     QVX_RFSPBToS256,
     {{0, "HorizontalLow"}, {1, "HorizontalHigh"}, {2, "VerticalLow"}, {3, "VerticalHigh"}}},
    {"QVX_RFSSEToS256", QVX_RFSSEToS256, {{1, "Sat1"}, {2, "Sat2"}, {3, "Sat3"}, {4, "Sat4"}}},
    {"QVX_RFSSMToS256", QVX_RFSSMToS256, {{0, "Auto"}, {1, "Normal"}, {2, "Inverted"}}},
    {"QVX_RFTFMToS256", QVX_RFTFMToS256, {{0, "2k"}, {1, "4k"}, {2, "8k"}}},
    {"QVX_RFTCToS256", QVX_RFTCToS256, {{0, "QPSK"}, {1, "16QAM"}, {2, "64QAM"}}},
    {"QVX_RFTGIToS256", QVX_RFTGIToS256, {{0, "1/32"}, {1, "1/16"}, {2, "1/8"}, {3, "1/4"}}},
    {"QVX_RFTHToS256", QVX_RFTHToS256, {{0, "None"}, {1, "1"}, {2, "2"}, {3, "4"}}},
    {"QVX_RFTCRToS256",
     QVX_RFTCRToS256,
     {{0, "1/2"}, {1, "2/3"}, {2, "3/4"}, {3, "5/6"}, {4, "7/8"}}},
    {"QVX_RFSCToS256", QVX_RFSCToS256, {{0, "QPSK"}, {1, "8PSK"}, {2, "16APSK"}, {3, "32APSK"}}},
    {"QVX_RFSCRToS256",
     QVX_RFSCRToS256,
     {{0, "1/2"},
      {1, "1/3"},
      {2, "1/4"},
      {3, "2/3"},
      {4, "2/5"},
      {5, "3/4"},
      {6, "3/5"},
      {7, "4/5"},
      {8, "5/6"},
      {9, "7/8"},
      {10, "8/9"},
      {11, "9/10"}}},
    {"QVX_RFSPToS256", QVX_RFSPToS256, {{0, "Off"}, {1, "On"}}},
    {"QVX_RFT2FMToS256",
     QVX_RFT2FMToS256,
     {{-1, "Undefined"}, {0, "1k"}, {1, "2k"}, {2, "4k"}, {3, "8k"}, {4, "16k"}, {5, "32k"}}},
    {"QVX_RFT2GIToS256",
     QVX_RFT2GIToS256,
     {{-1, "Undefined"},
      {0, "1/32"},
      {1, "1/16"},
      {2, "1/8"},
      {3, "1/4"},
      {4, "1/128"},
      {5, "19/128"},
      {6, "19/256"}}},
    {"QVX_RFT2CToS256",
     QVX_RFT2CToS256,
     {{-1, "Undefined"}, {0, "QPSK"}, {1, "16QAM"}, {2, "64QAM"}, {3, "256QAM"}}},
    {"QVX_RFT2PRToS256", QVX_RFT2PRToS256, {{0, "Undefined"}, {1, "Yes"}, {2, "No"}}},
    {"QVX_RFT2PFTToS256", QVX_RFT2PFTToS256, {{-1, "Undefined"}, {0, "16k LDPC"}, {1, "64k LDPC"}}},
    {"QVX_RFT2PCRToS256",
     QVX_RFT2PCRToS256,
     {{-1, "Undefined"}, {0, "1/2"}, {1, "3/5"}, {2, "2/3"}, {3, "3/4"}, {4, "4/5"}, {5, "5/6"}}},
    {"QVX_RFT2PBFABToS256", QVX_RFT2PBFABToS256, {{0, "Undefined"}, {1, "Errored"}, {2, "Ok"}}},
};

TEST(ValueTexts, EveryEnumerationValueHasItsTextAndNeighboursAreUnknown) {
    for (const EnumCase& c : ENUMERATIONS) {
        for (const auto& [value, expected] : c.texts) {
            // The old content shows that a converter replaces the string and does not append to
            // it.
            std::string text = "stale";
            EXPECT_EQ(c.convert(value, text), OK) << c.name << " " << value;
            EXPECT_EQ(text, expected) << c.name << " " << value;
        }
        // The values just outside each table, and the values that lie far
        // outside every table, read "unknown (%d)" and return them as a note.
        const std::vector<std::int32_t> outside = {
            c.texts.front().first - 1, c.texts.back().first + 1,
            std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
        // For a table that runs from 1 to 4, the values tried are 0, 5 and the two ends of the
        // 32-bit range.
        for (const std::int32_t value : outside) {
            std::string text;
            // The status carries the unknown value as its detail, so a caller can still report the
            // number.
            EXPECT_EQ(c.convert(value, text), (FunctionStatus{STATUS_CONSTANT_NOT_KNOWN, value}))
                << c.name << " " << value;
            EXPECT_EQ(text, "unknown (" + std::to_string(value) + ")") << c.name;
        }
    }
}

// The meaning of 0 and -1 changes from one enumeration to the next, so a shared rule for
// "undefined" would be wrong. For rotation, 0 is "Undefined" and -1 is unknown, while for the
// DVB-T2 FFT, -1 is "Undefined" and 0 is "1k".
TEST(ValueTexts, ValuesThatLookKnownButAreNot) {
    struct Case {
        // Says why the row is there, and is printed when the row fails.
        const char* what;
        Converter convert;
        std::int32_t value;
        FunctionStatus status;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"DVB-T2 port type, used by the input-mode ring",
         QVX_APTToS256,
         14,
         {1, 14},
         "unknown (14)"},
        {"port type 0", QVX_APTToS256, 0, {1, 0}, "unknown (0)"},
        {"port type 13 between the named ones", QVX_APTToS256, 13, {1, 13}, "unknown (13)"},
        {"frequency offset starts at 2", QVX_RFFOToS256, 0, {1, 0}, "unknown (0)"},
        {"frequency offset 1", QVX_RFFOToS256, 1, {1, 1}, "unknown (1)"},
        {"rotation: 0 is undefined", QVX_RFT2PRToS256, 0, OK, "Undefined"},
        {"rotation has no -1", QVX_RFT2PRToS256, -1, {1, -1}, "unknown (-1)"},
        {"BB frames: 0 is undefined", QVX_RFT2PBFABToS256, 0, OK, "Undefined"},
        {"BB frames have no -1", QVX_RFT2PBFABToS256, -1, {1, -1}, "unknown (-1)"},
        {"DVB-T2 FFT: -1 undefined", QVX_RFT2FMToS256, -1, OK, "Undefined"},
        {"DVB-T2 FFT: 0 is 1k", QVX_RFT2FMToS256, 0, OK, "1k"},
        {"LED state 0 is grey", QVX_APLSToS256, 0, OK, "Grey"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(c.convert(c.value, text), c.status) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST(ValueTexts, NumbersAndFlags) {
    struct Case {
        std::string text;
        const char* expected;
    };
    std::vector<Case> cases;
    // The text comes in by reference on purpose. In a call such as add(QVX_UintToS256(0, t), t,
    // "0") the order in which the arguments are evaluated is not fixed, so a parameter taken by
    // value could be copied before the converter had written it. The row then stores its own copy,
    // because the next call overwrites the same string.
    const auto add = [&cases](FunctionStatus status, const std::string& text,
                              const char* expected) {
        EXPECT_EQ(status, OK) << expected;
        cases.push_back({text, expected});
    };
    std::string t;
    add(QVX_UintToS256(0, t), t, "0");
    add(QVX_UintToS256(2147483648U, t), t, "2147483648");
    add(QVX_UintToS256(4294967295U, t), t, "4294967295");
    // The smallest int is written as a subtraction because its positive counterpart does not fit
    // in an int.
    add(QVX_IntToS256(-2147483647 - 1, t), t, "-2147483648");
    add(QVX_IntToS256(2147483647, t), t, "2147483647");
    add(QVX_IntToS256(0, t), t, "0");
    // Just 1 reads "Yes" here. Other nonzero values such as 2 and -1 read "No", unlike a plain C++
    // truth test.
    add(QVX_BoolToS256(1, t), t, "Yes");
    add(QVX_BoolToS256(0, t), t, "No");
    add(QVX_BoolToS256(2, t), t, "No");
    add(QVX_BoolToS256(-1, t), t, "No");
    add(QVX_FloatToS256(0, t), t, "0.00");
    add(QVX_FloatToS256(-45.2, t), t, "-45.20");
    add(QVX_FloatToS256(2.675, t), t, "2.67");  // 2.675 is just below in binary
    add(QVX_FloatToS256(0.125, t), t, "0.12");  // exact halves round to even
    add(QVX_FloatToS256(1234567.891, t), t, "1234567.89");
    // The sign stays even when the digits round to zero.
    add(QVX_FloatToS256(-0.001, t), t, "-0.00");
    // Values that are not finite are written as words, without decimals.
    add(QVX_FloatToS256(std::numeric_limits<double>::quiet_NaN(), t), t, "nan");
    add(QVX_FloatToS256(-std::numeric_limits<double>::infinity(), t), t, "-inf");
    // 1e252 would take 256 characters in "%.2f" form: one more than fits.
    add(QVX_FloatToS256(1e252, t), t, "1.00e+252");
    // Each octet becomes two uppercase hexadecimal digits: 26 is 1A and 94 is 5E. The next row
    // shows that small octets keep their leading zero.
    add(QVX_MACToS256({0, 26, 43, 60, 77, 94}, t), t, "00:1A:2B:3C:4D:5E");
    add(QVX_MACToS256({255, 254, 1, 0, 171, 16}, t), t, "FF:FE:01:00:AB:10");
    // Octets of an IP address are written in decimal and without padding.
    add(QVX_IPAToS256({10, 0, 0, 5}, t), t, "10.0.0.5");
    add(QVX_IPAToS256({255, 255, 255, 0}, t), t, "255.255.255.0");
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }

    // The widest "%.2f" text that still fits is written in full.
    std::string wide;
    // 1e251 has 252 digits before the point, and ".00" brings the text to exactly 255 characters.
    EXPECT_EQ(QVX_FloatToS256(1e251, wide), OK);
    EXPECT_EQ(wide.size(), 255U);
    // The start and the end are enough to compare. 1e251 has no exact binary form, so the digits
    // further in are not all zeros.
    EXPECT_EQ(wide.substr(0, 4), "1000");
    EXPECT_EQ(wide.substr(252), ".00");
}

// Sets TZ for one test and puts the previous zone back.
class TimeZone {
  public:
    // The old value is copied into a string, because the storage that getenv points to may change
    // with the setenv call that follows.
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        setenv("TZ", zone, 1);
        // Makes the C library take up the new zone at once.
        tzset();
    }
    // If TZ was not set before, it is removed again. Setting it to an empty text would not be the
    // same as having none.
    ~TimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // Without this call the C library could go on using the test's zone after the variable has
        // been restored.
        tzset();
    }
    // A copy would restore the zone a second time, and possibly while the original is still in
    // use.
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    // Empty when TZ was not set at all, which differs from a TZ that was set to an empty text.
    std::optional<std::string> previous_;
};

// Leaving out the last three arguments stands for a time without zone details. The direction is
// the character '+' or '-' held as a number. The seventh field is always 7 here and does not show
// in the expected texts.
DateAndTime Date(int year, int month, int day, int hour, int minute, int second, int direction = 0,
                 int utcHours = 0, int utcMinutes = 0) {
    return DateAndTime{year, month, day, hour, minute, second, 7, direction, utcHours, utcMinutes};
}

TEST(ValueTexts, DatesWithTheirZone) {
    // A zone with daylight saving time, written out so that no zone files
    // are needed: 02:30 on the last Sunday of March does not exist there.
    TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        DateAndTime time;
        const char* expected;
    };
    // The input holds no weekday, so it has to be worked out from the date. The offset is printed
    // as given and is not applied to the time: 14:03:07 stays the same with +02:00. A direction of
    // 0 prints as a minus sign.
    const std::vector<Case> cases = {
        {Date(2009, 6, 5, 14, 3, 7, '+', 2, 0), "Friday, 05. June 2009 - 14:03:07 (UTC +02:00)"},
        {Date(2009, 6, 5, 14, 3, 7), "Friday, 05. June 2009 - 14:03:07 (UTC -00:00)"},
        {Date(2009, 12, 31, 23, 59, 59, '-', 5, 30),
         "Thursday, 31. December 2009 - 23:59:59 (UTC -05:30)"},
        {Date(2024, 2, 29, 0, 0, 0, '+', 13, 45),
         "Thursday, 29. February 2024 - 00:00:00 (UTC +13:45)"},
        {Date(2000, 1, 1, 9, 5, 1, '+', 0, 0),
         "Saturday, 01. January 2000 - 09:05:01 (UTC +00:00)"},
        // The instrument's hour stands, even where the local clock skips it.
        {Date(2021, 3, 28, 2, 30, 0, '+', 1, 0), "Sunday, 28. March 2021 - 02:30:00 (UTC +01:00)"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(QVX_DATToS256(c.time, text), OK) << c.expected;
        EXPECT_EQ(text, c.expected);
    }
}

// Program time stands nearly still meanwhile, so the current second is the
// one set.
class StillClock {
  public:
    // The scale is changed before the start time is set, so that hardly any program time passes
    // between setting the time and reading it.
    StillClock(int year, int month, int day, int hour, int minute, int second) {
        SetClockScale(1e6);
        // A start time that is refused fails the test but lets it go on, since the ASSERT macros
        // cannot be used in a constructor.
        EXPECT_TRUE(SetClockStartTime(year, month, day, hour, minute, second));
    }
    // Just the scale is put back, so a test that depends on the time has to set its own.
    ~StillClock() { SetClockScale(1.0); }
    // A copy would reset the scale when it is destroyed, while the original is still in use.
    StillClock(const StillClock&) = delete;
    StillClock& operator=(const StillClock&) = delete;
};

// Up time counts hundredths of a second, and the remainder is dropped: 99 subtracts nothing, and
// 12345 subtracts 123 seconds, from 14:03:07 to 14:01:04. The largest value is 42949672 seconds,
// or 497 days, 2 hours, 27 minutes and 52 seconds, which reaches back into January 2008.
TEST(ValueTexts, RunningSinceSubtractsWholeSecondsOfUpTime) {
    // A zone without daylight saving time keeps the hour simple, as the last case goes from June
    // back to January.
    TimeZone zone("UTC0");
    StillClock clock(2009, 6, 5, 14, 3, 7);
    struct Case {
        std::uint32_t upTime;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {0, "Friday, 05. June 2009 - 14:03:07"},
        {99, "Friday, 05. June 2009 - 14:03:07"},
        {12345, "Friday, 05. June 2009 - 14:01:04"},
        {4294967295U, "Friday, 25. January 2008 - 11:35:15"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(QVX_RunningSinceToS256(c.upTime, text), OK);
        EXPECT_EQ(text, c.expected) << c.upTime;
    }
}

// An operator whose computer speaks German still gets the files' bytes.
TEST(ValueTexts, SameBytesUnderAGermanLocale) {
    TimeZone zone("UTC0");
    StillClock clock(2009, 6, 5, 14, 3, 7);
    // The results are collected inside the block and compared after it, when the German locale
    // object is gone.
    std::string number;
    std::string date;
    std::string since;
    std::string frequency;
    {
        GermanLocale german;
        // Without the locale the comparisons would pass and prove nothing, so the test stops here.
        ASSERT_TRUE(german.Active()) << german.Failure();
        // The locale is in force: the C library itself now writes a comma
        // and German names.
        char probe[64];
        std::snprintf(probe, sizeof probe, "%.2f", 1.5);
        EXPECT_STREQ(probe, "1,50");
        std::tm june{};
        // Months count from 0, so 5 is June.
        june.tm_mon = 5;
        std::strftime(probe, sizeof probe, "%B", &june);
        EXPECT_STREQ(probe, "Juni");

        EXPECT_EQ(QVX_FloatToS256(1.5, number), OK);
        EXPECT_EQ(QVX_DATToS256(Date(2009, 6, 5, 14, 3, 7, '+', 2, 0), date), OK);
        EXPECT_EQ(QVX_RunningSinceToS256(12345, since), OK);
        // This function returns its text directly, with no status, and writes six decimals.
        frequency = qvx_CenterFrequencyText(474.25);
    }
    EXPECT_EQ(number, "1.50");
    EXPECT_EQ(date, "Friday, 05. June 2009 - 14:03:07 (UTC +02:00)");
    EXPECT_EQ(since, "Friday, 05. June 2009 - 14:01:04");
    EXPECT_EQ(frequency, "474.250000");
}

}  // namespace
