/*
 * Stresses the user-interface layer from several threads at once. Writer threads fill table rows
 * and set attributes, a clicker thread posts commits, the main thread dispatches them to a
 * callback that checks the rows, and a reader collects view changes by serial number. A row's
 * texts and colours encode its writer and round, so the callback and the final loop can both
 * recompute what a cell must hold. The clicker ends the event loop; then clicker, writers and
 * reader are joined in that order before the last values are compared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "UiTable.h"
#include "UiTestPanel.h"
#include "UiView.h"
#include "UserInterface.h"

namespace {

constexpr int kWriters = 4;
constexpr int kRows = 120;
// Must stay at or below 1000, because the callback recovers the round from a cell's number with %
// 1000.
constexpr int kRounds = 40;
constexpr int kClicks = 40;

// Stands for the measurement lock: writers hold it while they write a row,
// and the click callback takes it on the main thread.
std::mutex resultsLock;
std::atomic<int> clicksHandled{0};
std::atomic<int> tornRows{0};

std::string RowText(int writer, int round) {
    return "w" + std::to_string(writer) + "-" + std::to_string(round);
}

// Runs on the main thread from within RunUserInterface and calls into the layer while it holds
// resultsLock, as the writers do. A layer that kept a lock of its own during the callback, one the
// setters also need, would deadlock here against a writer.
int OnClick(int panel, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(resultsLock);
    // A row is written whole under the lock: its number and text agree.
    for (int row = 1; row <= kRows; ++row) {
        int number = 0;
        std::string text;
        GetTableCellVal(panel, TEST_TABLE, MakePoint(1, row), number);
        GetTableCellVal(panel, TEST_TABLE, MakePoint(2, row), text);
        // A number is row * 1000 + round: row 7 in round 12 holds 7012, which gives round 12 and
        // writer (7 - 1) % 4 = 2, so the text must be "w2-12". A number of 0 is a row not written
        // yet and is passed over.
        const int round = number % 1000;
        if (number != 0 && text != RowText((row - 1) % kWriters, round)) {
            ++tornRows;
        }
    }
    SetCtrlVal(panel, TEST_MESSAGE, std::string("clicked"));
    ++clicksHandled;
    return 0;
}

struct SeenCell {
    double number = 0;
    std::string text;
    int bgColor = 0;
};

}  // namespace

// Several threads write cells and attributes while the main thread
// dispatches events whose callback takes a lock the writers hold, and a
// reader follows the changes as a view would: no deadlock, no race, and the
// reader ends up with every last write.
TEST(UiThreads, WritersDispatchAndAViewReaderAgree) {
    TestPanel panel;
    const int p = panel.handle();
    ASSERT_EQ(InsertTableRows(p, TEST_TABLE, -1, kRows), UI_OK);
    InstallCtrlCallback(p, TEST_BUTTON, OnClick, nullptr);
    // The counters outlive one run of the test, so a repeated run must start them from zero.
    clicksHandled = 0;
    tornRows = 0;

    std::atomic<bool> writing{true};
    std::map<std::pair<int, int>, SeenCell> seen;
    std::uint64_t since = 0;
    // Uses since and seen without a lock: only the reader thread calls it while that thread runs,
    // and the main thread calls it only after the join.
    auto readChanges = [&] {
        ViewChanges changes;
        ReadViewChanges(since, changes);
        since = changes.serial;
        for (const PanelSnapshot& ps : changes.changedPanels) {
            for (const ControlSnapshot& c : ps.changedControls) {
                if (ps.panel != p || !c.table) {
                    continue;
                }
                for (const CellSnapshot& cell : c.table->cells) {
                    SeenCell& s = seen[{cell.row, cell.column}];
                    s.number = cell.number;
                    s.text = cell.text;
                    s.bgColor = cell.bgColor;
                }
            }
        }
    };
    std::thread reader([&] {
        while (writing) {
            readChanges();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([p, w] {
            for (int round = 0; round < kRounds; ++round) {
                // Each writer has its own rows: writer 1 takes 2, 6, 10 and so on up to 118. As no
                // two writers share a row, the last value of every cell is known in advance.
                for (int row = w + 1; row <= kRows; row += kWriters) {
                    {
                        std::lock_guard<std::mutex> guard(resultsLock);
                        SetTableCellVal(p, TEST_TABLE, MakePoint(1, row), row * 1000 + round);
                        SetTableCellVal(p, TEST_TABLE, MakePoint(2, row), RowText(w, round));
                    }
                    // Single marks go without the lock.
                    SetTableCellAttribute(p, TEST_TABLE, MakePoint(2, row), CellAttr::TextBgColor,
                                          MakeColor(w, round, row % 256));
                }
                // These controls are shared by all writers, so here the setters compete for the
                // same target.
                SetCtrlVal(p, TEST_SLIDE, 100.0 * round / kRounds);
                SetCtrlAttribute(p, TEST_STRING, CtrlAttr::Dimmed, round % 2);
                SetCtrlAttribute(p, TEST_STRING, CtrlAttr::TextBgColor, MakeColor(w, round, 0));
            }
        });
    }
    std::thread clicker([p] {
        for (int i = 0; i < kClicks; ++i) {
            PostUserEvent(p, TEST_BUTTON, EVENT_COMMIT);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        // Bounds the wait to 20000 sleeps, at least 20 seconds, so a lost click ends in a failed
        // count and not in a hanging test.
        for (int i = 0; i < 20000 && clicksHandled < kClicks; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QuitUserInterface(0);
    });

    RunUserInterface();
    clicker.join();
    for (std::thread& t : writers) {
        t.join();
    }
    // Cleared only after the writers are joined, so the reader polls for as long as they write.
    // The extra read after its join fetches what changed since its last poll.
    writing = false;
    reader.join();
    readChanges();

    EXPECT_EQ(clicksHandled, kClicks);
    EXPECT_EQ(tornRows, 0);
    const int lastRound = kRounds - 1;
    for (int row = 1; row <= kRows; ++row) {
        // Reverses the writers' row pattern. Row 7 belongs to writer 2 and must end as 7039 and
        // "w2-39".
        const int writer = (row - 1) % kWriters;
        int number = 0;
        std::string text;
        int color = 0;
        GetTableCellVal(p, TEST_TABLE, MakePoint(1, row), number);
        GetTableCellVal(p, TEST_TABLE, MakePoint(2, row), text);
        GetTableCellAttribute(p, TEST_TABLE, MakePoint(2, row), CellAttr::TextBgColor, color);
        ASSERT_EQ(number, row * 1000 + lastRound) << row;
        ASSERT_EQ(text, RowText(writer, lastRound)) << row;
        ASSERT_EQ(color, MakeColor(writer, lastRound, row % 256)) << row;
        // The reader saw the last write of every cell.
        const SeenCell& s1 = seen[{row, 1}];
        const SeenCell& s2 = seen[{row, 2}];
        ASSERT_EQ(s1.number, number) << row;
        ASSERT_EQ(s2.text, text) << row;
        ASSERT_EQ(s2.bgColor, color) << row;
    }
    std::string message;
    GetCtrlVal(p, TEST_MESSAGE, message);
    EXPECT_EQ(message, "clicked");
}
