/*
 * Tests the text form of weekly active periods, its range check and the overlap of two periods.
 * Parsing and range checking are tested as separate steps: a text can parse in full and still hold
 * a window that is out of range. Most cases build their periods through Period.
 */
#include <gtest/gtest.h>

#include "ActivePeriod.h"

namespace {

// Drops the parser's result, so a malformed text goes unnoticed here; tests of the result call
// StringToAps themselves.
Aps Period(const char* text) {
    Aps aps;
    StringToAps(text, &aps);
    return aps;
}

}  // namespace

TEST(ActivePeriod, TextRoundTrips) {
    // The last text ends before it starts, and must still be parsed and written back unchanged.
    const char* texts[] = {
        "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59",
        "Su 06:05-07:00",
        "Mo,We,Fr 08:00-17:30",
        "Sa 23:59-00:00",
    };
    for (const char* text : texts) {
        Aps aps;
        EXPECT_EQ(StringToAps(text, &aps), 1) << text;
        EXPECT_EQ(ApsToString(aps), text);
    }
    const Aps all = Period("Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59");
    // One sum checks all seven day flags, each of which counts 1 when set.
    EXPECT_EQ(all.monday + all.tuesday + all.wednesday + all.thursday + all.friday + all.saturday +
                  all.sunday,
              7);
    EXPECT_EQ(all.fromHour, 0);
    EXPECT_EQ(all.fromMinute, 0);
    EXPECT_EQ(all.toHour, 23);
    EXPECT_EQ(all.toMinute, 59);
}

TEST(ActivePeriod, ParseSkipsWhatIsNoDayAndKeepsOutOfRangeNumbers) {
    // The unknown code sets no day and does not stop the parse: Mo and the window after it are
    // still read.
    const Aps skipped = Period("Xx,Mo 10:00-11:00");
    EXPECT_EQ(skipped.monday, 1);
    EXPECT_EQ(skipped.tuesday + skipped.sunday, 0);
    EXPECT_EQ(skipped.fromHour, 10);

    // Any separator in the fixed positions; case matters for the day codes.
    const Aps odd = Period("mo;Tu.We 08x15y09z45");
    // Lower-case "mo" matches no day, while Tu and We after it do.
    EXPECT_EQ(odd.monday, 0);
    EXPECT_EQ(odd.tuesday, 1);
    EXPECT_EQ(odd.wednesday, 1);
    EXPECT_EQ(odd.fromMinute, 15);
    EXPECT_EQ(odd.toMinute, 45);

    // Stored as read; the range check is the table's to make.
    const Aps outOfRange = Period("Mo 08:00-99:99");
    EXPECT_EQ(outOfRange.toHour, 99);
    EXPECT_EQ(outOfRange.toMinute, 99);
    EXPECT_EQ(ApsWindowInRange(outOfRange), 0);
    EXPECT_EQ(ApsWindowInRange(Period("Mo 08:00-23:59")), 1);
    // Each number fills two characters: here the hour is " 8" and the minute "-5", and the next
    // dash is the separator.
    EXPECT_EQ(Period("Mo  8:-5-10:00").fromHour, 8) << "leading blank allowed";
    EXPECT_EQ(Period("Mo  8:-5-10:00").fromMinute, -5) << "a sign is allowed";
    EXPECT_EQ(ApsWindowInRange(Period("Mo  8:-5-10:00")), 0);
}

TEST(ActivePeriod, ShortOrMalformedTextsNeverReadPastTheirEnd) {
    // Each of these lacks part of the form: the missing window numbers read
    // as -1 so that the period can never pass a range check.
    const char* texts[] = {"", "M", "Mo", "Mo,", "Mo,Tu", "Mo 08", "Mo 08:00-23", "Mo 08:00-23:5"};
    for (const char* text : texts) {
        Aps aps;
        // A valid hour is set beforehand, so a parser that returned early without marking the
        // window as missing could leave it looking usable.
        aps.fromHour = 5;
        EXPECT_EQ(StringToAps(text, &aps), 0) << text;
        EXPECT_EQ(ApsWindowInRange(aps), 0) << text;
    }
    Aps partial;
    // The end hour has one digit where two are needed, so it reads as -1, while the day and the
    // start already read are kept.
    EXPECT_EQ(StringToAps("Mo 08:30-2", &partial), 0);
    EXPECT_EQ(partial.monday, 1);
    EXPECT_EQ(partial.fromHour, 8);
    EXPECT_EQ(partial.fromMinute, 30);
    EXPECT_EQ(partial.toHour, -1);
}

TEST(ActivePeriod, NoDayWritesAFormThatParsesBackToNoDay) {
    // fromMinute is left at its default, which the expected "08:00" shows to be 0.
    Aps none;
    none.fromHour = 8;
    none.toHour = 17;
    none.toMinute = 30;
    const std::string text = ApsToString(none);
    EXPECT_EQ(text, "-- 08:00-17:30");
    Aps back;
    // Set beforehand to show that parsing clears days the text does not name.
    back.monday = 1;
    EXPECT_EQ(StringToAps(text, &back), 1);
    EXPECT_EQ(back.monday, 0);
    EXPECT_EQ(back.toMinute, 30);
}

TEST(ActivePeriod, Overlap) {
    struct Case {
        const char* a;
        const char* b;
        int overlap;
    };
    // Windows include both end minutes, so 10:00 is shared in the first case but not in the
    // second, and 12:00-12:00 still covers one minute. A window that ends before it starts, such
    // as 22:00-02:00, does not even meet 23:00-23:30 on the same day.
    const Case cases[] = {
        {"Mo 08:00-10:00", "Mo 10:00-12:00", 1},  // one shared minute
        {"Mo 08:00-09:59", "Mo 10:00-12:00", 0},
        {"Mo 08:00-10:00", "Tu 08:00-10:00", 0},  // no common day
        {"Mo,Tu 08:00-10:00", "Tu,We 09:00-09:30", 1},
        {"Su 22:00-02:00", "Su 23:00-23:30", 0},  // no wrap past midnight
        {"Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59", "Sa 12:00-12:00", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApsInSameTime(Period(c.a), Period(c.b)), c.overlap) << c.a << " / " << c.b;
        // The same pair the other way round must give the same answer.
        EXPECT_EQ(ApsInSameTime(Period(c.b), Period(c.a)), c.overlap) << "symmetric";
    }
}
