// The week graph's grid and the cursor capture rules, on their own: what the
// graph shows for overlapping and same-channel entries, and how a dragged
// cursor snaps to the neighbouring entries and keeps the shortest window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActivePeriod.h"
#include "ApeControl.h"
#include "ApeGraph.h"
#include "GuiRecord.h"
#include "PanelResources.h"
#include "UiGraph.h"
#include "UserInterface.h"
#include "ape.h"

namespace {

// Grid days: 1 Sunday .. 7 Monday.
constexpr int kMonday = 7;
constexpr int kTuesday = 6;

// The defaults put entries on the same input and frequency, so two of them that overlap are in
// conflict unless a case names another input.
ConfigurationEntry Entry(const std::string& period, const std::string& input = "A1 P1",
                         double frequency = 474.0) {
    ConfigurationEntry entry;
    entry.activePeriod = period;
    StringToAps(period, &entry.aps);
    entry.input = input;
    entry.frequency = frequency;
    return entry;
}

// A grid value combines three things: the number of entries active in that minute, 10000 if two of
// them share a channel, and 20000 if the selected entry is active. In the selected-entry case,
// minute 640 has both entries and a conflict, giving 30002; at minute 680 only the selected one is
// left, giving 20001.
TEST(ApeWeekGrid, CountsMarksAndConflicts) {
    struct Case {
        const char* what;
        ConfigurationList entries;
        // Row of the selected entry, counted from 1; 0 selects none.
        int selected;
        int day;
        std::vector<std::pair<int, double>> expected;  // minute, value
        // Highest number of entries active in one minute, but at least 2, even for an empty grid.
        int mostActive;
    };
    const Case cases[] = {
        {"empty", {}, 0, kMonday, {{0, 0}, {720, 0}, {1439, 0}}, 2},
        {"one window, both ends included",
         {Entry("Mo 08:00-10:00")},
         0,
         kMonday,
         {{479, 0}, {480, 1}, {600, 1}, {601, 0}},
         2},
        {"the entry's other days stay empty",
         {Entry("Mo 08:00-10:00")},
         0,
         kTuesday,
         {{500, 0}},
         2},
        {"same channel overlapping: the shared minutes conflict",
         {Entry("Tu 09:00-11:00"), Entry("Tu 10:00-12:00")},
         0,
         kTuesday,
         {{599, 1}, {600, 10002}, {660, 10002}, {661, 1}},
         2},
        {"other channel: only deeper grey",
         {Entry("Tu 09:00-11:00"), Entry("Tu 10:00-12:00", "A2 P1")},
         0,
         kTuesday,
         {{600, 2}, {660, 2}},
         2},
        {"three of one channel mark a minute once",
         {Entry("Mo 10:00-10:10"), Entry("Mo 10:05-10:20"), Entry("Mo 10:00-10:30")},
         0,
         kMonday,
         {{606, 10003}, {615, 10002}, {625, 1}},
         3},
        {"the selected entry in a conflict",
         {Entry("Mo 10:00-11:00"), Entry("Mo 10:30-11:30")},
         2,
         kMonday,
         {{620, 1}, {640, 30002}, {680, 20001}},
         2},
        {"a window outside the day or inverted adds nothing",
         {Entry("Mo 25:99-30:00"), Entry("Mo 12:00-11:00"), Entry("Mo 23:00-23:59")},
         1,
         kMonday,
         {{0, 0}, {700, 0}, {1439, 1}},
         2},
    };
    for (const Case& c : cases) {
        const ApeWeekGrid grid = BuildApeWeekGrid(c.entries, c.selected, EDITION_BASIC);
        // Fatal on purpose: the checks below index the values directly and need the full size.
        ASSERT_EQ(grid.values.size(), static_cast<std::size_t>(kApeGridRows * kApeMinutesPerDay));
        // Each day fills two rows of the plot. For Monday, day 7, the row checked directly is 2 *
        // 7 - 2 = 12.
        for (const auto& [minute, value] : c.expected) {
            EXPECT_EQ(grid.At(c.day, minute), value) << c.what << " at minute " << minute;
            // The plot's second row of the day shows the same.
            EXPECT_EQ(
                grid.values[static_cast<std::size_t>((2 * c.day - 2) * kApeMinutesPerDay + minute)],
                value)
                << c.what;
        }
        EXPECT_EQ(grid.mostActive, c.mostActive) << c.what;
    }
}

// Each case copies a complete entry and alters at most one field, so the result shows whether that
// field counts for the edition. The rule is checked directly and again through the grid.
TEST(ApeWeekGrid, SameChannelFollowsTheEdition) {
    ConfigurationEntry a = Entry("Mo 10:00-11:00");
    a.plpId = 1;
    a.ipAddressText = "239.1.1.1";
    a.ipPort = 5000;
    struct Case {
        Edition edition;
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(ConfigurationEntry&);
        bool same;
    };
    const Case cases[] = {
        {EDITION_DVB_T2, "another PLP", [](ConfigurationEntry& e) { e.plpId = 2; }, false},
        {EDITION_DVB_T2, "all equal", [](ConfigurationEntry&) {}, true},
        {EDITION_DVB_S, "another frequency", [](ConfigurationEntry& e) { e.frequency = 11000; },
         false},
        {EDITION_DVB_S, "another PLP does not count", [](ConfigurationEntry& e) { e.plpId = 2; },
         true},
        {EDITION_J83, "another input", [](ConfigurationEntry& e) { e.input = "A1 P2"; }, false},
        {EDITION_TS_ROUTER, "another frequency does not count",
         [](ConfigurationEntry& e) { e.frequency = 1; }, true},
        {EDITION_IP, "another input, same stream", [](ConfigurationEntry& e) { e.input = "A3 P1"; },
         true},
        {EDITION_IP, "another port", [](ConfigurationEntry& e) { e.ipPort = 5001; }, false},
    };
    for (const Case& c : cases) {
        ConfigurationEntry b = a;
        c.change(b);
        EXPECT_EQ(ApeSameChannel(a, b, c.edition), c.same) << c.edition << ": " << c.what;
        const ApeWeekGrid grid = BuildApeWeekGrid({a, b}, 0, c.edition);
        // Both entries cover Monday 10:30, minute 630, so the count is 2 either way and only the
        // conflict mark of 10000 differs.
        EXPECT_EQ(grid.At(kMonday, 630), c.same ? 10002 : 2) << c.edition << ": " << c.what;
    }
}

// The capture functions take the neighbours from Ape.list, the entry being edited from
// Ape.selectedRow and its window from graph cursors 1 and 2. The fixture therefore needs a loaded
// graph, but no table.
class ApeCursorCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        Init_ApeControl();
        RegisterOrvanePanelResources();
        Gui.apePanel = LoadPanel(0, APE_RESOURCE, PANEL_APE);
        ASSERT_GT(Gui.apePanel, 0);
    }
    void TearDown() override {
        DiscardPanel(Gui.apePanel);
        Gui.apePanel = 0;
        Ape.list.Clear();
    }
    // The selected entry is row 1; cursors 1 and 2 show its window.
    void Select(const ConfigurationList& entries) {
        // List, selected row and cursors have to describe the same entry, because a capture
        // compares the proposed time with the opposite cursor and with the other rows.
        Ape.list.Set(entries);
        Ape.selectedRow = 1;
        Place(1, entries[0].aps.fromHour * 60 + entries[0].aps.fromMinute);
        Place(2, entries[0].aps.toHour * 60 + entries[0].aps.toMinute);
    }
    static void Place(int cursor, int minute) {
        // The graph's x axis is in hours, so minutes are divided by 60. The height 4.0 is the
        // middle of the seven days.
        SetGraphCursor(Gui.apePanel, ApePanel::GRAPH, cursor, minute / 60.0, 4.0);
    }
};

TEST_F(ApeCursorCapture, FromSnapsToTheEndOfAnEntryOnACommonDayAndHoldsThere) {
    // Row 2 ends at 09:59 on Monday (snap point 10:00); row 3 ends at 10:29
    // only on Sunday, which the selected entry does not use.
    Select({Entry("Mo,Tu 09:00-12:00"), Entry("Mo 08:00-09:59"), Entry("Su 08:00-10:29")});
    struct Step {
        int pointer;
        int applied;  // the From cursor afterwards
    };
    // From the snap point 600, a pointer at 580 is just close enough and 579 is not; on the other
    // side 619 still holds and 620 is free. If Sunday's entry counted, its snap point 630 would
    // draw the pointer at 620 to itself.
    const Step steps[] = {
        {9 * 60 + 39, 9 * 60 + 39}, {9 * 60 + 40, 600},  {9 * 60 + 41, 600},
        {10 * 60 + 19, 600},        {10 * 60 + 20, 620},
    };
    for (const Step& s : steps) {
        int t = s.pointer;
        // A result of 1 means the time, possibly changed by the snap, may be applied. Otherwise
        // the cursor stays where the step before left it, so the steps build on one another.
        if (CaptureLeftCursor(&t) == 1) {
            Place(1, t);
        }
        EXPECT_EQ(GetCursorTime(1), s.applied) << "pointer at minute " << s.pointer;
    }
}

TEST_F(ApeCursorCapture, ToSnapsToTheStartOfTheNextEntry) {
    // Row 2 starts at 14:00 (snap point 13:59).
    Select({Entry("Mo 09:00-12:00"), Entry("Mo 14:00-15:00")});
    // 13:40 is 19 minutes before the snap point, within the capture distance.
    int t = 13 * 60 + 40;
    EXPECT_EQ(CaptureRightCursor(&t), 1);
    EXPECT_EQ(t, 13 * 60 + 59);
}

TEST_F(ApeCursorCapture, RefusesAWindowShorterThanFifteenMinutesAndTimesOutsideTheDay) {
    Select({Entry("Mo 09:00-09:20")});
    struct Case {
        bool from;
        int time;
        int result;
    };
    // The window is 09:00 to 09:20. From may go to 09:05, which leaves exactly 15 minutes, but not
    // to 09:06; To may come down to 09:15 but not to 09:14. The times -1 and 1440 lie just outside
    // the day's minutes 0 to 1439.
    const Case cases[] = {
        {true, 9 * 60 + 5, 1},   {true, 9 * 60 + 6, 0},   {true, -1, 0},
        {false, 9 * 60 + 15, 1}, {false, 9 * 60 + 14, 0}, {false, 1440, 0},
    };
    for (const Case& c : cases) {
        int t = c.time;
        const int result = c.from ? CaptureLeftCursor(&t) : CaptureRightCursor(&t);
        EXPECT_EQ(result, c.result) << (c.from ? "From " : "To ") << c.time;
        EXPECT_EQ(t, c.time) << "no snap point, so the time stays as proposed";
    }
}

}  // namespace
