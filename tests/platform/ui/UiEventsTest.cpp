#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Threads.h"
#include "UiDriver.h"
#include "UiResource.h"
#include "UiResponder.h"
#include "UiTable.h"
#include "UiTestPanel.h"
#include "UiView.h"
#include "UserInterface.h"

namespace {

std::atomic<int> mainCalls{0};

int OnMain(int, int, int event, void*, int, int) {
    if (event == EVENT_END_TASK) {
        ++mainCalls;
    }
    return 0;
}

}  // namespace

// Events reach their callbacks on the dispatching thread, in the order they
// were posted, with the panel, the control and their data; input to a
// hidden or dimmed control is dropped as the operator could not give it.
TEST(UiEvents, DispatchedInOrderWithTheirData) {
    TestPanel panel;
    const int p = panel.handle();
    SetCtrlAttribute(p, TEST_CHECK, CtrlAttr::Dimmed, 1);
    ASSERT_EQ(TypeText(p, TEST_STRING, "192.168.0.10"), UI_OK);
    PostUserEvent(p, TEST_STRING, EVENT_KEYPRESS, KEY_ENTER, 0);
    PostUserEvent(p, TEST_CHECK, EVENT_COMMIT);  // dimmed: dropped
    PostUserEvent(p, TEST_TABLE, EVENT_ACTIVE_CELL_CHANGE, 3, 2);
    PostUserEvent(p, TEST_TABLE, EVENT_TABLE_ROW_COL_LABEL_CLICK, 0, 4);
    PostUserEvent(p, TEST_STRING, EVENT_LOST_FOCUS);
    PostUserEvent(p, 0, EVENT_GOT_FOCUS);
    EXPECT_EQ(PostUserEvent(p, 99, EVENT_COMMIT), UI_ERR_CONTROL);
    EXPECT_TRUE(Recorded().Events().empty());  // nothing runs before dispatching
    DispatchPending();

    const std::vector<RecordedEvent> expected = {
        {p, TEST_STRING, EVENT_VAL_CHANGED, 0, 0},
        {p, TEST_STRING, EVENT_COMMIT, 0, 0},
        {p, TEST_STRING, EVENT_KEYPRESS, KEY_ENTER, 0},
        {p, TEST_TABLE, EVENT_ACTIVE_CELL_CHANGE, 3, 2},
        {p, TEST_TABLE, EVENT_TABLE_ROW_COL_LABEL_CLICK, 0, 4},
        {p, TEST_STRING, EVENT_LOST_FOCUS, 0, 0},
        {p, 0, EVENT_GOT_FOCUS, 0, 0},
    };
    const std::vector<RecordedEvent> events = Recorded().Events();
    EXPECT_EQ(events, expected);
    for (const RecordedEvent& e : events) {
        EXPECT_EQ(e.threadId, CurrentThreadId());
    }
    std::string text;
    GetCtrlVal(p, TEST_STRING, text);
    EXPECT_EQ(text, "192.168.0.10");
    EXPECT_EQ(GetActivePanel(), p);

    // A table that takes no input gets no clicks while it stays visible.
    Recorded().Clear();
    SetCtrlAttribute(p, TEST_TABLE, CtrlAttr::CtrlMode, MODE_INDICATOR);
    PostUserEvent(p, TEST_TABLE, EVENT_LEFT_CLICK, 150, 60);
    SetCtrlAttribute(p, TEST_STRING, CtrlAttr::Visible, 0);
    PostUserEvent(p, TEST_STRING, EVENT_COMMIT);
    DispatchPending();
    EXPECT_TRUE(Recorded().Events().empty());
}

// A callback bound by a name that was registered after the panel loaded is
// found when its first event arrives.
TEST(UiEvents, LateRegisteredCallbackIsBoundAtItsFirstEvent) {
    static const ControlResource controls[] = {{.constant = 2,
                                                .id = 1,
                                                .kind = CtrlKind::CommandButton,
                                                .name = "LATE_BUTTON",
                                                .callback = "onLateButton"}};
    static const PanelResource panels[] = {{.constant = 1, .controls = controls}};
    RegisterPanelResources(ResourceFile{.name = "late.uir", .panels = panels});
    const int p = LoadPanel(0, "late.uir", 1);
    ASSERT_GT(p, 0);
    static std::atomic<int> calls{0};
    Press(p, 2);
    DispatchPending();
    EXPECT_EQ(calls, 0);
    RegisterCtrlCallback("onLateButton", [](int, int, int event, void*, int, int) {
        calls += event == EVENT_COMMIT ? 1 : 0;
        return 0;
    });
    Press(p, 2);
    DispatchPending();
    EXPECT_EQ(calls, 1);
    std::string name;
    GetCtrlCallbackName(p, 2, name);
    EXPECT_EQ(name, "onLateButton");
    DiscardPanel(p);
}

TEST(UiEvents, PointerMovesAreKeptAndQueued) {
    TestPanel panel;
    const int p = panel.handle();
    ASSERT_EQ(PostPointerMove(p, TEST_TABLE, 120, 160, true, false), UI_OK);
    int x = 0;
    int y = 0;
    int left = 0;
    int right = 1;
    // The position is known at once, before anything is dispatched.
    ASSERT_EQ(GetRelativeMouseState(p, x, y, left, right), UI_OK);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 160);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 0);
    // Relative to a child panel placed at (308, 179) in it.
    const int child = DuplicatePanel(p, p, 179, 308);
    GetRelativeMouseState(child, x, y, left, right);
    EXPECT_EQ(x, 120 - 308);
    EXPECT_EQ(y, 160 - 179);
    DiscardPanel(child);

    DispatchPending();
    const std::vector<RecordedEvent> expected = {
        {p, TEST_TABLE, EVENT_MOUSE_POINTER_MOVE, 160, 120},
        {p, 0, EVENT_MOUSE_POINTER_MOVE, 160, 120},
    };
    EXPECT_EQ(Recorded().Events(), expected);
    EXPECT_EQ(SetMouseCursor(POINTER_RESIZE), UI_OK);
    EXPECT_EQ(GetMouseCursor(), POINTER_RESIZE);
    SetMouseCursor(POINTER_DEFAULT);
}

namespace {

int OnSizing(int, int event, void*, int, int) {
    if (event == EVENT_PANEL_SIZING) {
        Rect rect;
        GetPanelSizingRect(rect);
        rect.width = 1008;
        rect.height = std::min(744, std::max(427, rect.height));
        SetPanelSizingRect(rect);
    }
    return 0;
}

}  // namespace

TEST(UiEvents, PanelSizingTakesTheRectangleTheCallbackLeaves) {
    TestPanel panel;
    const int p = panel.handle();
    InstallPanelCallback(p, OnSizing, nullptr);
    PostPanelSizing(p, MakeRect(10, 20, 900, 700));
    DispatchPending();
    int width = 0;
    int height = 0;
    GetPanelAttribute(p, PanelAttr::Width, width);
    GetPanelAttribute(p, PanelAttr::Height, height);
    EXPECT_EQ(width, 1008);
    EXPECT_EQ(height, 744);
    Rect rect;
    EXPECT_EQ(GetPanelSizingRect(rect), UI_ERR_VALUE);  // only inside the callback
}

// Closing a top-level window is the panel's close: the panel hears of it,
// then its close control, hidden or not, gets the commit a press would give
// it. Nothing else ends the session from a window; the end of the session
// (SIGTERM) is the main callback's alone.
TEST(UiEvents, ClosingAWindowCommitsItsCloseControl) {
    TestPanel panel;
    const int p = panel.handle();
    InstallMainCallback(OnMain, nullptr);
    mainCalls = 0;
    struct Case {
        const char* what;
        int closeControl;
        bool hidden;
        bool dimmed;
        std::vector<RecordedEvent> expected;
    };
    const Case cases[] = {
        {"no close control", 0, false, false, {{p, 0, EVENT_CLOSE, 0, 0}}},
        {"a hidden button",
         TEST_BUTTON,
         true,
         false,
         {{p, 0, EVENT_CLOSE, 0, 0}, {p, TEST_BUTTON, EVENT_COMMIT, 0, 0}}},
        {"a dimmed button", TEST_BUTTON, false, true, {{p, 0, EVENT_CLOSE, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorded().Clear();
        ASSERT_EQ(SetPanelAttribute(p, PanelAttr::CloseCtrl, c.closeControl), UI_OK);
        int closeControl = -1;
        GetPanelAttribute(p, PanelAttr::CloseCtrl, closeControl);
        EXPECT_EQ(closeControl, c.closeControl);
        SetCtrlAttribute(p, TEST_BUTTON, CtrlAttr::Visible, c.hidden ? 0 : 1);
        SetCtrlAttribute(p, TEST_BUTTON, CtrlAttr::Dimmed, c.dimmed ? 1 : 0);
        PostUserEvent(p, 0, EVENT_CLOSE);
        DispatchPending();
        EXPECT_EQ(Recorded().Events(), c.expected);
    }
    EXPECT_EQ(mainCalls, 0);

    // A child panel has no window to close: its copy of the close control
    // is not committed.
    Recorded().Clear();
    SetCtrlAttribute(p, TEST_BUTTON, CtrlAttr::Dimmed, 0);
    SetPanelAttribute(p, PanelAttr::CloseCtrl, TEST_BUTTON);
    const int child = DuplicatePanel(p, p, 0, 0);
    PostUserEvent(child, 0, EVENT_CLOSE);
    DispatchPending();
    EXPECT_EQ(Recorded().Events(), (std::vector<RecordedEvent>{{child, 0, EVENT_CLOSE, 0, 0}}));
    PostEndTask();
    DispatchPending();
    EXPECT_EQ(mainCalls, 1);
    InstallMainCallback(nullptr, nullptr);
    SetCtrlAttribute(p, TEST_BUTTON, CtrlAttr::Visible, 1);
}

TEST(UiEvents, QuitEndsTheLoopWithItsCode) {
    // Asked for before the loop runs, the quit ends it at once.
    QuitUserInterface(3);
    EXPECT_EQ(RunUserInterface(), 3);
    // From another thread while the loop waits.
    std::thread quitter([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QuitUserInterface(0);
    });
    EXPECT_EQ(RunUserInterface(), 0);
    quitter.join();
}

namespace {

std::atomic<int> ticks{0};
std::atomic<int> tickThread{0};

int OnTick(int panel, int control, int event, void*, int, int) {
    if (event == EVENT_TIMER_TICK) {
        SetCtrlAttribute(panel, control, CtrlAttr::Enabled, 0);
        tickThread = CurrentThreadId();
        ++ticks;
    }
    return 0;
}

}  // namespace

// A worker asks for work on the main thread by enabling a 1 ms timer: the
// callback runs there once and disables its timer.
TEST(UiEvents, OneMillisecondTimerTicksOnceOnTheMainThread) {
    TestPanel panel;
    const int p = panel.handle();
    InstallCtrlCallback(p, TEST_TIMER, OnTick, nullptr);
    ticks = 0;
    tickThread = 0;
    std::thread worker([p] {
        SetCtrlAttribute(p, TEST_TIMER, CtrlAttr::Enabled, 1);
        // Give a second tick every chance to happen, then end the loop.
        for (int i = 0; i < 500 && ticks == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        QuitUserInterface(0);
    });
    RunUserInterface();
    worker.join();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(tickThread, CurrentThreadId());
    int enabled = 1;
    GetCtrlAttribute(p, TEST_TIMER, CtrlAttr::Enabled, enabled);
    EXPECT_EQ(enabled, 0);
}

// A popup blocks only its caller: while a worker waits for the answer, the
// main thread goes on dispatching.
TEST(UiEvents, PopupFromAWorkerIsAnsweredByTheResponder) {
    TestPanel panel;
    const int p = panel.handle();
    ScriptedResponder responder;
    responder.Accept();
    responder.Accept("/tmp/settings.cfg");
    responder.Hold();
    std::atomic<int> answer{-1};
    std::atomic<int> chosen{-1};
    std::string path;
    const int workerId = StartDetachedThread([&] {
        answer = AskYesNo(p, "This will end the cycles. Are you sure?", "Quit program");
        chosen = FileSelectPopup("/tmp", "", "*.cfg", "Load configuration", FILE_SELECT_OPEN, path);
        QuitUserInterface(0);
    });
    ASSERT_TRUE(responder.WaitForAsked(1));
    Press(p, TEST_BUTTON);
    // The main thread dispatches while the worker is held.
    while (Recorded().Events().empty()) {
        DispatchUserInterfaceEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(answer, -1);
    responder.Release();
    RunUserInterface();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(path, "/tmp/settings.cfg");
    const auto asked = responder.AskedPopups();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].request.kind, PopupKind::YesNo);
    EXPECT_EQ(asked[0].request.caption, "Quit program");
    EXPECT_EQ(asked[0].request.text, "This will end the cycles. Are you sure?");
    EXPECT_EQ(asked[0].request.ownerPanel, p);
    EXPECT_EQ(asked[0].threadId, workerId);
    EXPECT_EQ(asked[1].request.kind, PopupKind::FileOpen);
    EXPECT_EQ(asked[1].request.filter, "*.cfg");
    EXPECT_EQ(responder.Unexpected(), 0u);

    // Unscripted popups are answered as closed dialogs.
    EXPECT_EQ(AskYesNo(p, "again?", "Caption"), 0);
    EXPECT_EQ(DirSelectPopup("/tmp", "Folder", true, true, path), 0);
    EXPECT_EQ(responder.Unexpected(), 2u);
}

namespace {

// A view as the Qt widgets are one: it counts wakes and answers popups on
// the main thread.
class FakeView : public UiView {
  public:
    void Wake() override { ++wakes; }
    void RunLoop() override {
        for (;;) {
            const DispatchResult result = DispatchUserInterfaceEvents();
            ServicePopups();
            if (result.quit) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Refresh() override { ++refreshes; }
    void ServicePopups() override {
        PopupRequest request;
        while (TakeWaitingPopup(request)) {
            shownOnThread = CurrentThreadId();
            PopupAnswer answer;
            answer.accepted = true;
            answer.path = "/chosen/" + request.caption;
            AnswerPopup(request.id, answer);
        }
    }
    void OpenContextMenu(int panel, int control, int x, int y) override {
        menus.push_back({panel, control, 0, y, x});
    }

    std::atomic<int> wakes{0};
    std::atomic<int> refreshes{0};
    std::atomic<int> shownOnThread{0};
    std::vector<RecordedEvent> menus;
};

}  // namespace

TEST(UiView, BurstOfChangesWakesTheViewOncePerPass) {
    TestPanel panel;
    const int p = panel.handle();
    InsertTableRows(p, TEST_TABLE, -1, 100);
    FakeView view;
    AttachUserInterfaceView(&view);
    DispatchUserInterfaceEvents();
    view.wakes = 0;
    std::thread writer([p] {
        for (int row = 1; row <= 100; ++row) {
            SetTableCellVal(p, TEST_TABLE, MakePoint(1, row), row);
        }
    });
    writer.join();
    EXPECT_EQ(view.wakes, 1);
    DispatchUserInterfaceEvents();  // the view's pass
    SetTableCellVal(p, TEST_TABLE, MakePoint(1, 1), 5);
    EXPECT_EQ(view.wakes, 2);
    // ProcessDrawEvents on the main thread refreshes at once.
    ProcessDrawEvents();
    EXPECT_EQ(view.refreshes, 1);
    AttachUserInterfaceView(nullptr);
}

TEST(UiView, PopupsAreShownByTheViewOnTheMainThread) {
    TestPanel panel;
    const int p = panel.handle();
    FakeView view;
    AttachUserInterfaceView(&view);
    std::string path;
    std::atomic<int> chosen{-1};
    std::thread worker([&] {
        chosen = DirSelectPopup("/tmp", "Folder", true, true, path);
        QuitUserInterface(0);
    });
    RunUserInterface();
    worker.join();
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(path, "/chosen/Folder");
    EXPECT_EQ(view.shownOnThread, CurrentThreadId());
    // Asked on the main thread itself, the view shows it at once.
    view.shownOnThread = 0;
    EXPECT_EQ(AskYesNo(p, "Sure?", "Caption"), 1);
    EXPECT_EQ(view.shownOnThread, CurrentThreadId());

    // A right click on a table opens its menu after the callback ran.
    PostUserEvent(p, TEST_TABLE, EVENT_RIGHT_CLICK, 140, 60);
    DispatchPending();
    ASSERT_EQ(view.menus.size(), 1u);
    EXPECT_EQ(view.menus[0], (RecordedEvent{p, TEST_TABLE, 0, 140, 60}));
    EXPECT_EQ(Recorded().Events().back().event, EVENT_RIGHT_CLICK);

    // A worker waiting when the view goes away gets a closed dialog.
    DispatchUserInterfaceEvents();
    view.wakes = 0;
    std::atomic<int> answer{-1};
    std::thread waiting([&] { answer = AskYesNo(p, "Still there?", "Caption"); });
    for (int i = 0; i < 5000 && view.wakes == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(answer, -1);  // queued for the view, which shows nothing here
    AttachUserInterfaceView(nullptr);
    waiting.join();
    EXPECT_EQ(answer, 0);
}

// The thread that attaches the view is the main thread from then on: a
// popup it asks during start-up, before any loop runs, is shown at once.
TEST(UiView, PopupDuringStartUpIsShownAtOnce) {
    std::atomic<int> answer{-1};
    std::atomic<int> shownOn{0};
    std::atomic<int> startUpThread{0};
    std::thread startUp([&] {
        startUpThread = CurrentThreadId();
        FakeView view;
        AttachUserInterfaceView(&view);
        answer = AskYesNo(0, "Program initialisation", "Caption");
        shownOn = view.shownOnThread.load();
        AttachUserInterfaceView(nullptr);
    });
    startUp.join();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(shownOn, startUpThread);
}

// What changed after a serial is all a view reads: the cells written, not
// the table around them; and everything after rows or columns changed.
TEST(UiView, ChangesSinceASerialHoldOnlyWhatChanged) {
    TestPanel panel;
    const int p = panel.handle();
    InsertTableRows(p, TEST_TABLE, -1, 50);
    ViewChanges all;
    ReadViewChanges(0, all);
    const std::uint64_t since = all.serial;
    ASSERT_GT(since, 0u);

    for (int row = 10; row <= 12; ++row) {
        SetTableCellVal(p, TEST_TABLE, MakePoint(2, row), std::string("r") + std::to_string(row));
    }
    SetCtrlVal(p, TEST_MESSAGE, std::string("status"));
    ViewChanges changes;
    ReadViewChanges(since, changes);
    ASSERT_EQ(changes.changedPanels.size(), 1u);
    const PanelSnapshot& ps = changes.changedPanels[0];
    EXPECT_EQ(ps.panel, p);
    EXPECT_FALSE(ps.attributesChanged);
    EXPECT_FALSE(ps.controlSetChanged);
    ASSERT_EQ(ps.changedControls.size(), 2u);
    EXPECT_EQ(ps.changedControls[0].control, TEST_MESSAGE);
    EXPECT_EQ(ps.changedControls[0].text, "status");
    const TableSnapshot& table = *ps.changedControls[1].table;
    EXPECT_FALSE(table.full);
    ASSERT_EQ(table.cells.size(), 3u);
    EXPECT_EQ(table.cells[0].row, 10);
    EXPECT_EQ(table.cells[0].column, 2);
    EXPECT_EQ(table.cells[2].text, "r12");
    EXPECT_TRUE(table.changedColumns.empty());

    // Nothing after the last serial.
    ReadViewChanges(changes.serial, changes);
    EXPECT_TRUE(changes.changedPanels.empty());

    const std::uint64_t before = GetChangeSerial();
    DeleteTableRows(p, TEST_TABLE, 1, 1);
    ReadViewChanges(before, changes);
    const TableSnapshot& full = *changes.changedPanels[0].changedControls[0].table;
    EXPECT_TRUE(full.full);
    EXPECT_EQ(full.cells.size(), 49u * 3u);
    EXPECT_EQ(full.changedColumns.size(), 3u);

    // A panel made after a read comes whole with the next one, its copied
    // controls included; a discarded panel is absent from the live panels.
    const std::uint64_t beforeCopy = GetChangeSerial();
    const int copy = DuplicatePanel(0, p, 0, 0);
    ReadViewChanges(beforeCopy, changes);
    EXPECT_NE(std::find(changes.panels.begin(), changes.panels.end(), copy), changes.panels.end());
    ASSERT_EQ(changes.changedPanels.size(), 1u);
    EXPECT_TRUE(changes.changedPanels[0].controlSetChanged);
    EXPECT_EQ(changes.changedPanels[0].changedControls.size(),
              changes.changedPanels[0].controls.size());
    EXPECT_EQ(changes.changedPanels[0].controls.size(), 17u);
    DiscardPanel(copy);
    ReadViewChanges(0, changes);
    EXPECT_EQ(std::find(changes.panels.begin(), changes.panels.end(), copy), changes.panels.end());
}
