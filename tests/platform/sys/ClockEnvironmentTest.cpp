/*
 * Checks that the clock takes its scale and start time from the environment, as the test calls no
 * setter.
 */
#include <gtest/gtest.h>

#include "Clock.h"

// Run with ORVANE_TIME_SCALE=0.01 and ORVANE_START_TIME=2026-03-02 07:59:00.
TEST(ClockEnvironment, ScaleAndStartTimeComeFromTheEnvironment) {
    EXPECT_DOUBLE_EQ(ClockScale(), 0.01);
    const DateTime now = GetCurrentDateTime();
    EXPECT_EQ(now.year, 2026);
    EXPECT_EQ(now.month, 3);
    EXPECT_EQ(now.day, 2);
    EXPECT_EQ(now.hour, 7);
    // At scale 0.01 this minute lasts 0.6 s of real time.
    EXPECT_GE(now.minute, 59);
    EXPECT_EQ(now.weekday, 1);  // a Monday
}
