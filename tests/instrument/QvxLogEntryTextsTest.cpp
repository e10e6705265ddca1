/*
 * Checks the table that turns event numbers into event-log texts, which lives in one global object
 * shared by all tests here. The fixture fills it before each of its tests and empties it
 * afterwards, so the test that expects an empty table holds in whatever order they run. An event
 * number is the index of its row, and a number outside the rows yields a text that names the
 * number.
 */
#include <gtest/gtest.h>

#include <string>

#include "QvxLogEntryTexts.h"

namespace {

class EventTexts : public ::testing::Test {
  protected:
    void SetUp() override { QvxLogEntryTexts_Init(); }
    void TearDown() override { QvxLogEntryTexts_Terminate(); }
};

}  // namespace

TEST_F(EventTexts, RowsByEventNumber) {
    struct Case {
        int event;
        const char* text;
    };
    // Both ends are covered: 899 is the last row, while 900 and the negative numbers have none.
    // The lowest int guards the range check and the printing of its sign.
    const Case cases[] = {
        {0, "*0*"},
        {1, "---"},
        {3, "TS Sync - No transport stream"},
        {61, "CRC - Error in EIT-k  "},  // two trailing blanks kept
        {62, "CRC - Error in ETT-k  "},
        {64, "CRC - Error in DET-k  "},
        {68, "* 68*"},  // the placeholders with a blank
        {89, "* 89*"},
        {90, "SI Repetition - Interval between PAT sections too short"},
        {407, "Monitoring stop"},
        {421, "---"},
        {631, "RF Echo SFN - No echo inside specified limit"},
        {646, "RF Echo SFN - No echo inside specified limit"},
        {899, "*899*"},
        {-1, "Unknown (-1)"},
        {900, "Unknown (900)"},
        {-2147483647 - 1, "Unknown (-2147483648)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QvxLogEntryTexts_Translate(c.event), c.text) << c.event;
    }
}

TEST_F(EventTexts, TableShape) {
    ASSERT_EQ(QvxLogEntryTexts.count, 900);
    ASSERT_EQ(QvxLogEntryTexts.rows.size(), 900u);
    // The two placeholder forms are counted apart: 235 rows like "*0*" and 12 like "* 68*".
    int placeholders = 0;
    int withBlank = 0;
    std::size_t longest = 0;
    for (int n = 0; n < 900; ++n) {
        const std::string& row = QvxLogEntryTexts.rows[static_cast<std::size_t>(n)];
        longest = std::max(longest, row.size());
        if (row == "*" + std::to_string(n) + "*") {
            ++placeholders;
        } else if (row == "* " + std::to_string(n) + "*") {
            ++withBlank;
        }
        for (const char c : row) {
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "event " << n;
        }
    }
    EXPECT_EQ(placeholders + withBlank, 247);
    EXPECT_EQ(withBlank, 12);
    EXPECT_EQ(longest, 78u) << "the event-log writer's buffer is sized for 78 characters";
    // A second Init does not append another 900 rows.
    QvxLogEntryTexts_Init();
    EXPECT_EQ(QvxLogEntryTexts.count, 900);
}

TEST(EventTextsEmpty, UnknownBeforeInitAndAfterTerminate) {
    EXPECT_EQ(QvxLogEntryTexts.count, 0);
    EXPECT_EQ(QvxLogEntryTexts_Translate(0), "Unknown (0)");
    QvxLogEntryTexts_Init();
    EXPECT_EQ(QvxLogEntryTexts_Translate(0), "*0*");
    QvxLogEntryTexts_Terminate();
    EXPECT_EQ(QvxLogEntryTexts.count, 0);
    EXPECT_TRUE(QvxLogEntryTexts.rows.empty());
    EXPECT_EQ(QvxLogEntryTexts_Translate(0), "Unknown (0)");
    // Adding needs no Init before it: the row goes to the end of the empty table and so answers to
    // event 0. The Terminate below removes it again for the other tests.
    QvxLogEntryTexts_Add("first");
    EXPECT_EQ(QvxLogEntryTexts_Translate(0), "first");
    QvxLogEntryTexts_Terminate();
}
