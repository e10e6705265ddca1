// The SNMP-response indicator on the headless program, without cycles: the
// test plays the measurement threads (the run control, the mark of the entry
// being worked on, the status line) and the operator's pointer, and watches
// what the indicator's ticks make of the status line and the slide. The
// program clock runs a hundred times faster, so a 500 ms tick lasts 5 ms.
//
// Every wait is for a state. Where the indicator must leave something alone,
// the test lets at least kQuietTicks ticks' worth of program time pass, then
// lifts the condition and waits for the indicator's answer, which shows that
// it was ticking all along.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Clock.h"
#include "GuiRecord.h"
#include "MeasureControl.h"
#include "MeasureEngine.h"
#include "MeasureRecord.h"
#include "ProgressControl.h"
#include "SnmpResponseTimerControl.h"
#include "StartedProgram.h"
#include "TableControl.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

constexpr double kTick = 0.5;  // seconds of program time
constexpr int kQuietTicks = 10;
constexpr int kCurrentRow = 2;
constexpr int kOtherRow = 3;
const std::string kStepText = ">>> Reading the measurement row...";

// The status line and the slide, read together as their writers write them.
struct Line {
    std::string text;
    double slide = -1;
    bool operator==(const Line& other) const { return text == other.text && slide == other.slide; }
};

Line Status() {
    std::lock_guard<OwnedLock> guard(Progress.lock);
    Line line;
    GetCtrlVal(Gui.mainPanel, TEXT_STATUS, line.text);
    GetCtrlVal(Gui.mainPanel, NUMERICSLIDE_PROGRESS, line.slide);
    return line;
}

class ResponseIndicator : public StartedProgramTest {
  protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        StopProgressIndication();
        Table.rows = kRows;
        alias_ = TableGetColumn("Alias");
        ASSERT_GT(alias_, 0);
        MarkCurrent(kCurrentRow);
    }
    void TearDown() override {
        SetMeasureRunControl(RUN_STOP);
        EXPECT_TRUE(WaitUntil([] { return SnmpResponseTimerThreads() == 0; }));
        {
            std::lock_guard<OwnedLock> guard(Measure.lock);
            Table.requestedRow = 0;
        }
        Progress.errorShown = 0;
        Table.rows = 0;
        StartedProgramTest::TearDown();
    }

    // The status line as a measurement thread writes it.
    static void Show(const std::string& text, double slide, int colour = kProgressColour) {
        std::lock_guard<OwnedLock> guard(Progress.lock);
        SetCtrlAttribute(Gui.mainPanel, TEXT_STATUS, CtrlAttr::TextBgColor, colour);
        SetCtrlVal(Gui.mainPanel, TEXT_STATUS, text);
        SetCtrlVal(Gui.mainPanel, NUMERICSLIDE_PROGRESS, slide);
    }
    // The entry being worked on is row's alone.
    void MarkCurrent(int row) const {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        for (int r = 1; r <= kRows; ++r) {
            SetTableCellAttribute(Gui.mainPanel, TABLE_CONFIGURATION, MakePoint(alias_, r),
                                  CellAttr::TextBgColor, r == row ? kWorkingColour : kWhiteColour);
        }
    }
    // The pointer over the alias cell of row (0: above the rows, on the
    // column labels; kRows + 1: the add row, below the entries).
    void PointAt(int row) const {
        Rect table{};
        GetCtrlBoundingRect(Gui.mainPanel, TABLE_CONFIGURATION, table);
        int labels = 0;
        int height = 0;
        GetCtrlAttribute(Gui.mainPanel, TABLE_CONFIGURATION, CtrlAttr::ColumnLabelsHeight, labels);
        GetCtrlAttribute(Gui.mainPanel, TABLE_CONFIGURATION, CtrlAttr::RowHeight, height);
        int x = table.left;
        for (int c = 1; c < alias_; ++c) {
            int width = 0;
            GetTableColumnAttribute(Gui.mainPanel, TABLE_CONFIGURATION, c, ColumnAttr::Width,
                                    width);
            x += width;
        }
        int width = 0;
        GetTableColumnAttribute(Gui.mainPanel, TABLE_CONFIGURATION, alias_, ColumnAttr::Width,
                                width);
        const Point at = MakePoint(x + width / 2,
                                   row == 0 ? table.top + labels / 2
                                            : table.top + labels + (row - 1) * height + height / 2);
        PostPointerMove(Gui.mainPanel, TABLE_CONFIGURATION, at.x, at.y, false, false);
        Point cell{-1, -1};
        GetTableCellFromPoint(Gui.mainPanel, TABLE_CONFIGURATION, at, cell);
        ASSERT_EQ(cell.y, row) << "the pointer is not where the test means it to be";
    }

    // Lets ticks' worth of program time pass; the status line and the slide
    // must stand as they were meanwhile.
    static void ExpectLeftAlone(const std::string& what) {
        const Line before = Status();
        const double until = ClockSeconds() + kQuietTicks * kTick;
        EXPECT_TRUE(WaitUntil([&] { return ClockSeconds() >= until || !(Status() == before); }));
        const Line after = Status();
        EXPECT_EQ(after.text, before.text) << what;
        EXPECT_EQ(after.slide, before.slide) << what;
    }
    static bool Shows(const std::string& text) { return Status().text == text; }

    // Each case begins with a new indicator on what the case set up, so that
    // no tick of an earlier state comes in between; it ends with a pause.
    static void Restart() {
        SetMeasureRunControl(RUN_ACTIVE);
        StartSnmpResponseTimer();
    }
    static void Pause() {
        SetMeasureRunControl(RUN_PAUSE);
        ASSERT_TRUE(WaitUntil([] { return SnmpResponseTimerThreads() == 0; }));
    }

    // The program clock's pace put back at the end of a scope.
    struct ScaleBack {
        double scale = ClockScale();
        ~ScaleBack() { SetClockScale(scale); }
    };

    int alias_ = 0;
};

}  // namespace

// Over the entry being worked on, a status line that stands still for four
// ticks after the tick that first saw it (two seconds) turns into the
// waiting text, at once when it shows the idle text; the slide then starts
// from 0 and moves 2 a tick up to its end, 100, where it stays, until a
// measurement thread writes the line again. Over any other entry the line is
// the idle text with the slide at 0.
TEST_F(ResponseIndicator, ATickOverARow) {
    struct Case {
        const char* what;
        int row;
        std::string text;
        double slide;
        std::string shows;  // the text the indicator puts up
        int stillTicks;     // ticks after the first before it does
    };
    const std::vector<Case> cases{
        {"the current row, a step's text", kCurrentRow, kStepText, 30.0, kWaitingForResponseText,
         4},
        {"the current row, the idle text", kCurrentRow, kIdleEntryText, 0.0,
         kWaitingForResponseText, 0},
        {"another row", kOtherRow, kStepText, 40.0, kIdleEntryText, 0},
    };
    for (const Case& c : cases) {
        // Every tick waits a tick's worth of program time at least, however
        // late it comes, so the bounds from here on are lower ones. An answer
        // due at the first tick, which comes as the indicator starts, must
        // come before the second: that is looked at in real time (a test held
        // up for half a second cannot tell, and looks again, at most five
        // times; a late answer is late in every attempt). The clock only ever
        // speeds up during a tick, which keeps the lower bounds.
        double shown = 0;
        for (int attempt = 1;; ++attempt) {
            PointAt(c.row);
            Show(c.text, c.slide);
            ScaleBack scaleBack;
            if (c.stillTicks == 0) {
                SetClockScale(1.0);
            }
            shown = ClockSeconds();
            Restart();
            ASSERT_TRUE(WaitUntil([&] { return Shows(c.shows); })) << c.what;
            const double took = ClockSeconds() - shown;
            EXPECT_GE(took, c.stillTicks * kTick - 1e-3) << c.what;
            if (c.stillTicks > 0 || took < kTick) {
                break;
            }
            Pause();
            ASSERT_LT(attempt, 5) << c.what << ": answered after " << took << " s";
        }
        if (c.shows == kIdleEntryText) {
            EXPECT_TRUE(WaitUntil([] { return Status().slide == 0.0; })) << c.what;
            Pause();
            continue;
        }
        // The slide from 0 up in steps of 2: fifty ticks to its end.
        bool steps = true;
        std::vector<double> seen;
        ASSERT_TRUE(WaitUntil([&] {
            const Line line = Status();
            if (seen.empty() || seen.back() != line.slide) {
                steps = steps && line.text == kWaitingForResponseText && line.slide <= 100.0 &&
                        line.slide == 2.0 * static_cast<int>(line.slide / 2.0) &&
                        (seen.empty() || line.slide > seen.back());
                seen.push_back(line.slide);
            }
            return line.slide >= 100.0;
        })) << c.what;
        EXPECT_TRUE(steps) << c.what << ": " << testing::PrintToString(seen);
        EXPECT_EQ(seen.back(), 100.0) << c.what;
        EXPECT_GE(ClockSeconds() - shown, (c.stillTicks + 50) * kTick - 1e-3) << c.what;
        ExpectLeftAlone(std::string(c.what) + ": at the slide's end");

        // The next write of a measurement thread replaces both, and the
        // count starts again from it.
        const double written = ClockSeconds();
        Show(kStepText, 55.0);
        Line line;
        ASSERT_TRUE(WaitUntil([&] {
            line = Status();
            return line.text == kWaitingForResponseText;
        })) << c.what;
        EXPECT_GE(ClockSeconds() - written, 4 * kTick - 1e-3) << c.what;
        // Counted from 0 again: even, where a count from 55 would be odd.
        EXPECT_EQ(line.slide, 2.0 * static_cast<int>(line.slide / 2.0)) << c.what;
        Pause();
    }
}

// What the indicator leaves alone: an error on the status line, a pending
// entry jump, the pointer away from the entry rows. Once that is over, it
// goes on as before.
TEST_F(ResponseIndicator, WhatItLeavesAlone) {
    struct Case {
        const char* what;
        std::function<void(int)> begin;  // with the pointer's row
        std::function<void(int)> end;
    };
    const auto colour = [](int background) {
        std::lock_guard<OwnedLock> guard(Progress.lock);
        SetCtrlAttribute(Gui.mainPanel, TEXT_STATUS, CtrlAttr::TextBgColor, background);
    };
    const auto errorShown = [](int shown) {
        std::lock_guard<OwnedLock> guard(Progress.lock);
        Progress.errorShown = shown;
    };
    const auto jump = [](int row) {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        Table.requestedRow = row;
    };
    const std::vector<Case> cases{
        {"an error's colour", [&](int) { colour(kAlarmColour); },
         [&](int) { colour(kProgressColour); }},
        {"an error shown", [&](int) { errorShown(1); }, [&](int) { errorShown(0); }},
        {"an entry jump", [&](int) { jump(kOtherRow); }, [&](int) { jump(0); }},
        {"the column labels", [this](int) { PointAt(0); }, [this](int row) { PointAt(row); }},
        {"the add row", [this](int) { PointAt(kRows + 1); }, [this](int row) { PointAt(row); }},
    };
    for (const Case& c : cases) {
        // The first tick would answer this line at once over the current row
        // (the waiting text) and over any other (the slide to 0).
        for (const int row : {kCurrentRow, kOtherRow}) {
            const std::string what = std::string(c.what) + ", row " + std::to_string(row);
            PointAt(row);
            Show(kIdleEntryText, 30.0);
            c.begin(row);
            Restart();
            ExpectLeftAlone(what);
            c.end(row);
            // Over another row, the idle text with the slide at 0 stays.
            EXPECT_TRUE(WaitUntil([&] {
                const Line line = Status();
                return row == kCurrentRow ? line.text == kWaitingForResponseText
                                          : line == Line{kIdleEntryText, 0.0};
            })) << what
                << ": the indicator did not go on";
            Pause();
        }
    }
}

// The indicator ends when the run control leaves RUN_ACTIVE, and when a
// newer one starts; a new one counts from the start, so the slide it drives
// begins at 0 again.
TEST_F(ResponseIndicator, ItsThreadEndsAndANewOneCountsAfresh) {
    PointAt(kCurrentRow);
    for (const int runControl : {RUN_PAUSE, RUN_STOP, RUN_TERMINATE}) {
        Show(kStepText, 30.0);
        Restart();
        ASSERT_TRUE(WaitUntil([] { return Shows(kWaitingForResponseText); })) << runControl;
        SetMeasureRunControl(runControl);
        EXPECT_TRUE(WaitUntil([] { return SnmpResponseTimerThreads() == 0; })) << runControl;
    }

    // A start while the indicator drives the slide near its end: the older
    // indicator ends, and the newer one shows the waiting text anew, with the
    // slide from 0; one that went on from before would keep it at 90 or
    // above. Ticks ten times slower from the start on, so that the slide
    // stays below where it was for fifty of them (2.5 s), time enough to see
    // it there even on a loaded machine.
    Show(kStepText, 30.0);
    Restart();
    ASSERT_TRUE(WaitUntil([] {
        const Line line = Status();
        return line.text == kWaitingForResponseText && line.slide >= 90.0;
    }));
    ScaleBack scaleBack;
    SetClockScale(scaleBack.scale * 10);
    StartSnmpResponseTimer();
    // No tick of the older count comes after the start has returned.
    const double before = Status().slide;
    EXPECT_TRUE(WaitUntil([] { return SnmpResponseTimerThreads() == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return Status().slide < before; })) << "the count went on";
    EXPECT_EQ(Status().text, kWaitingForResponseText);
    EXPECT_EQ(SnmpResponseTimerThreads(), 1);
}

// The end of a session waits on the wake signal for the indicator's threads
// to go. A thread that sees the end at its own tick, with no one having told
// the signal, still wakes that wait as it goes, rather than leaving it to sit
// out its limit.
TEST_F(ResponseIndicator, ItsEndWakesWhoeverWaitsForIt) {
    PointAt(kCurrentRow);
    Show(kStepText, 30.0);
    Restart();
    ASSERT_TRUE(WaitUntil([] { return SnmpResponseTimerThreads() == 1; }));
    Measure.runControl = RUN_STOP;  // behind the signal's back
    // An hour of program time, 36 s of the test's: a wait that only its limit
    // ends lasts all of it, one that the thread's notice ends a tick (5 ms).
    constexpr int kLimitMs = 3600 * 1000;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(Measure.wake.WaitUntil(kLimitMs, [] { return SnmpResponseTimerThreads() == 0; }));
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_LT(waited, 0.5 * kLimitMs / 1000.0 * ClockScale()) << "the wait sat out its limit";
}
