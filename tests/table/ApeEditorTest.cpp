// The active-period editor driven as the operator drives it: opened on one
// input, periods edited through the editing row and by pointer gestures on
// the week graph, the Input filter, the return to the main panel, the
// coalesced graph redraws and the fill-column thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "ActivePeriod.h"
#include "ApeControl.h"
#include "ApeEditor.h"
#include "ApeEditorPanels.h"
#include "ApeGraph.h"
#include "FillColumn.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "PanelResources.h"
#include "ProgressControl.h"
#include "QvxControl.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "UiDriver.h"
#include "UiGraph.h"
#include "UiResponder.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"
#include "ape.h"
#include "gui.h"

namespace {

using namespace ApePanel;

// Builds an entry whose period text and parsed form agree, because the text is parsed into aps
// here. The entries share 20 s and 474 MHz, so a later value other than these shows that a test or
// the code under test changed it.
ConfigurationEntry Entry(const std::string& alias, const std::string& input,
                         const std::string& period) {
    ConfigurationEntry entry;
    entry.alias = alias;
    entry.input = input;
    entry.activePeriod = period;
    StringToAps(period, &entry.aps);
    entry.measurementTime = 20;
    entry.frequency = 474.0;
    return entry;
}

// The editor panel's callback as the shell installs it: pointer moves go to
// the graph's sampling.
int ForwardPointerMoves(int panel, int event, void*, int eventData1, int eventData2) {
    // The data words are handed on in reverse order. The mouse events posted by the helpers below
    // carry y in the first word and x in the second, while the graph's function is given the
    // second word first.
    if (event == EVENT_MOUSE_POINTER_MOVE && panel == Gui.apePanel) {
        ApePanelPointerMove(panel, eventData2, eventData1);
    }
    return 0;
}

// Each test starts from four entries on two inputs, with both panels loaded and one step in the
// undo history. The tests then act through controls, posted events and the global records Ape,
// Table, Gui and Progress. Events are only queued when posted: DispatchPending runs their handlers
// and WaitForApeDraw waits for the redraws they ask for, so both come before a result is read.
class ApeEditor : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterOrvanePanelResources();
        RegisterPanelCallback("onPanel", ForwardPointerMoves);
        LoadApeEditorPanels(2);
        // A fatal assertion inside a called function returns only from that function, so SetUp has
        // to stop here itself. Otherwise it would go on to fill a table on panels that may not
        // have loaded.
        if (HasFatalFailure()) {
            return;
        }
        // The order is deliberately unsorted. Sorted by input and then alias it becomes alpha,
        // zulu, bravo, charlie, so a test can tell whether a list went through the editor's sort
        // or was left as it was.
        Load({Entry("zulu", "A1 P1", "Mo,Tu 09:00-12:00"),
              Entry("bravo", "A2 P1", "Mo 08:00-10:00"), Entry("alpha", "A1 P1", "Mo 11:00-14:00"),
              Entry("charlie", "A2 P1", "We 10:00-11:00")});
    }

    void TearDown() override {
        // The wait comes first because a redraw still running may use both the hook and the panel
        // that the following lines take away.
        WaitForApeDraw();
        SetApeRedrawHook({});
        TableClearUndoRedoSteps();
        DiscardPanel(Gui.apePanel);
        DiscardPanel(Gui.mainPanel);
        Gui.apePanel = Gui.mainPanel = 0;
        Qvx = QvxInstrument{};
    }

    static void Load(ConfigurationList entries) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Rows count from 1, as table rows do; row 0 stands for no selection in
            // Ape.selectedRow.
            entries[i].row = static_cast<int>(i) + 1;
        }
        // The step recorded after the table is filled is the baseline at which UndoSteps stops, so
        // a test that changes nothing counts 0 steps.
        SetConfigurationListToTable(entries, 0);
        TableAddUndoRedoStep(0);
    }

    // What the table callback does on a commit of an "Active period" cell.
    static void Open(int row) {
        // The row must be set before StartApe, which takes the input to show from the clicked
        // entry. StartApe may also change the row, since the editor's table is sorted: zulu is row
        // 1 in the main table and row 2 in the editor. The wait at the end leaves the cursors
        // drawn before a test reads or drags them.
        Ape.selectedRow = row;
        StartApe();
        SetApeRow();
        WaitForApeDraw();
    }

    // Reads whichever table Table currently points at: the editor's own while it is open, the main
    // panel's before and after. The column is looked up by title on every call, so the same helper
    // serves both tables.
    static std::vector<std::string> Column(const std::string& title) {
        std::vector<std::string> texts;
        const int column = TableGetColumn(title);
        for (int row = 1; row <= Table.rows; ++row) {
            std::string text;
            GetTableCellVal(Table.panel, Table.control, MakePoint(column, row), text);
            texts.push_back(text);
        }
        return texts;
    }

    // Follows Ape.selectedRow, so the helper means something only while an entry is selected.
    static std::string SelectedPeriod() {
        std::string text;
        GetTableCellVal(Table.panel, Table.control,
                        MakePoint(TableGetColumn("Active period"), Ape.selectedRow), text);
        return text;
    }

    // Counts by really undoing back to the baseline, which rewinds the table; tests therefore call
    // it after their other checks of the contents. The loop ends when an undo no longer moves the
    // position, and the limit of 200 keeps a faulty history from hanging the test.
    static int UndoSteps() {
        int steps = 0;
        while (Table.undoPosition > 0 && steps < 200) {
            const int before = Table.undoPosition;
            TableUndoStep();
            if (Table.undoPosition == before) {
                break;
            }
            ++steps;
        }
        return steps;
    }

    static int Value(int control) {
        int value = 0;
        GetCtrlVal(Gui.apePanel, control, value);
        return value;
    }

    // The panel pixel of a time of day on the graph's plot area, at the
    // height of a day (1 Sunday .. 7 Monday).
    static Point Pixel(int minute, double day) {
        // The plot spans 1440 minutes across and the days 0.5 to 7.5 from bottom to top, so each
        // day is a band one unit high with its number in the middle. Noon lies at half the width.
        // Monday, 7, lies at 0.5/7 of the height below the top edge. The plot area's offsets are
        // relative to the graph, hence the added position of the graph itself.
        Rect graph;
        GetCtrlBoundingRect(Gui.apePanel, GRAPH, graph);
        int top = 0;
        int left = 0;
        int height = 0;
        int width = 0;
        GetCtrlAttribute(Gui.apePanel, GRAPH, CtrlAttr::PlotAreaTop, top);
        GetCtrlAttribute(Gui.apePanel, GRAPH, CtrlAttr::PlotAreaLeft, left);
        GetCtrlAttribute(Gui.apePanel, GRAPH, CtrlAttr::PlotAreaHeight, height);
        GetCtrlAttribute(Gui.apePanel, GRAPH, CtrlAttr::PlotAreaWidth, width);
        return MakePoint(
            graph.left + left + static_cast<int>(std::lround(minute / 1440.0 * width)),
            graph.top + top + static_cast<int>(std::lround((7.5 - day) / 7.0 * height)));
    }
    // The minute the graph reads at a pixel, rounded as a drag rounds it.
    static int MinuteAt(Point p) {
        // The x axis is in hours, so the coordinate is multiplied by 60. Since a pixel can cover
        // more than one minute, the minute read back may differ from the one given to Pixel, and
        // drag tests compare with this value.
        double x = 0.0;
        double y = 0.0;
        GetGraphCoordsFromPoint(Gui.apePanel, GRAPH, p, x, y);
        return static_cast<int>(std::lround(x * 60.0));
    }
    // With left false the pointer only hovers, which chooses what a drag would take hold of; with
    // left true the same call drags it. A move can start a redraw, so the helper waits for it.
    static void Move(Point p, bool left) {
        PostPointerMove(Gui.apePanel, GRAPH, p.x, p.y, left, false);
        DispatchPending();
        WaitForApeDraw();
    }
    static void Release(Point p) {
        PostUserEvent(Gui.apePanel, GRAPH, EVENT_LEFT_CLICK_UP, p.y, p.x);
        DispatchPending();
        WaitForApeDraw();
    }
    // The press stays in the queue until Release dispatches both events together, so hardly any
    // time passes between them and the pair counts as a short click.
    static void Click(Point p) {
        PostUserEvent(Gui.apePanel, GRAPH, EVENT_LEFT_CLICK, p.y, p.x);
        Release(p);
    }
    // The end of a drag that took longer than a click.
    static void EndDrag(Point p) {
        // Setting the press time back by one second replaces a real wait. Without it the quick
        // release could be taken for a click and select another entry.
        Ape.lastClickTime = UiTimerSeconds() - 1.0;
        Release(p);
    }
    static std::string Hhmm(int minute) {
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d", minute / 60, minute % 60);
        return text;
    }
};

// The input A1 P1 has two entries, alpha and zulu, and opening on zulu has to keep zulu selected
// although the sort moves it from row 1 to row 2.
TEST_F(ApeEditor, OpensOnTheClickedEntrysInputWithItsOwnTableAndStatus) {
    Open(1);  // zulu on A1 P1
    EXPECT_EQ(Table.panel, Gui.apePanel);
    EXPECT_NE(Table.control, TABLE_CONFIGURATION);
    EXPECT_EQ(Column("Alias"), (std::vector<std::string>{"alpha", "zulu"}));
    EXPECT_EQ(Ape.selectedRow, 2) << "the clicked entry stays selected after the sort";
    EXPECT_EQ(Ape.filter.Get(), "A1 P1");
    EXPECT_EQ(Progress.panel, Gui.apePanel);
    EXPECT_NE(Progress.textControl, TEXT_STATUS);
    EXPECT_EQ(GetActivePanel(), Gui.apePanel);

    int items = 0;
    GetNumListItems(Gui.apePanel, RING, items);
    EXPECT_EQ(items, 2) << "one item per usable port";
    std::string ring;
    GetCtrlVal(Gui.apePanel, RING, ring);
    EXPECT_EQ(ring, "A1 P1");

    // The editing row shows zulu's period, the green cursors its window.
    EXPECT_EQ(Value(CHECKBOX_MO), 1);
    EXPECT_EQ(Value(CHECKBOX_WE), 0);
    EXPECT_EQ(Value(NUMERIC_FROM_HOUR), 9);
    EXPECT_EQ(Value(NUMERIC_TO_HOUR), 12);
    EXPECT_EQ(GetCursorTime(1), 9 * 60);
    EXPECT_EQ(GetCursorTime(2), 12 * 60);
    int count = 0;
    GetCtrlAttribute(Gui.apePanel, GRAPH, CtrlAttr::NumCursors, count);
    // Two cursors for each of the two shown entries: 1 and 2 belong to the selected entry, 3 and 4
    // to alpha.
    EXPECT_EQ(count, 4);
    int colour = 0;
    GetCursorAttribute(Gui.apePanel, GRAPH, 3, CursorAttr::Color, colour);
    EXPECT_EQ(colour, MakeColor(0, 0, 200)) << "alpha's From cursor";
    EXPECT_EQ(GetCursorTime(3), 11 * 60);
    GetNumGraphPlots(Gui.apePanel, GRAPH, count);
    EXPECT_EQ(count, 7);
}

// Runs corrections of the editing row as a table of cases. What is stored and what the controls
// show are checked apart, because they can differ: an inverted 18:00 to 06:00 is stored as the
// whole day while the controls keep 18 and 6.
TEST_F(ApeEditor, EditingRowCorrectsPeriodsAndCarriesMinutes) {
    Open(1);
    struct Case {
        const char* what;
        int control;  // the control changed last, whose event is posted
        std::vector<std::pair<int, int>> set;
        const char* stored;
        std::vector<std::pair<int, int>> shown;  // the controls afterwards
    };
    // The minute fields accept one step beyond their range so that stepping carries over. 05:-1
    // becomes 04:59 and 07:60 becomes 08:00, but 00:-1 stops at 00:00 and 23:60 at 23:59, since a
    // period cannot leave its day.
    const Case cases[] = {
        {"from minute below 0 borrows an hour",
         NUMERIC_FROM_MINUTE,
         {{NUMERIC_FROM_HOUR, 5}, {NUMERIC_FROM_MINUTE, -1}},
         "Mo,Tu 04:59-12:00",
         {{NUMERIC_FROM_HOUR, 4}, {NUMERIC_FROM_MINUTE, 59}}},
        {"and stops at midnight",
         NUMERIC_FROM_MINUTE,
         {{NUMERIC_FROM_HOUR, 0}, {NUMERIC_FROM_MINUTE, -1}},
         "Mo,Tu 00:00-12:00",
         {{NUMERIC_FROM_HOUR, 0}, {NUMERIC_FROM_MINUTE, 0}}},
        {"to minute 60 carries an hour",
         NUMERIC_TO_MINUTE,
         {{NUMERIC_FROM_HOUR, 5}, {NUMERIC_TO_HOUR, 7}, {NUMERIC_TO_MINUTE, 60}},
         "Mo,Tu 05:00-08:00",
         {{NUMERIC_TO_HOUR, 8}, {NUMERIC_TO_MINUTE, 0}}},
        {"and stops at the end of the day",
         NUMERIC_TO_MINUTE,
         {{NUMERIC_TO_HOUR, 23}, {NUMERIC_TO_MINUTE, 60}},
         "Mo,Tu 09:00-23:59",
         {{NUMERIC_TO_HOUR, 23}, {NUMERIC_TO_MINUTE, 59}}},
        {"no day means every day; the boxes stay clear",
         CHECKBOX_TU,
         {{CHECKBOX_MO, 0}, {CHECKBOX_TU, 0}},
         "Mo,Tu,We,Th,Fr,Sa,Su 09:00-12:00",
         {{CHECKBOX_MO, 0}, {CHECKBOX_TU, 0}}},
        {"an inverted window is the whole day",
         NUMERIC_TO_HOUR,
         {{NUMERIC_FROM_HOUR, 18}, {NUMERIC_TO_HOUR, 6}},
         "Mo,Tu 00:00-23:59",
         {{NUMERIC_FROM_HOUR, 18}, {NUMERIC_TO_HOUR, 6}}},
        {"a one-minute window stays",
         NUMERIC_TO_MINUTE,
         {{NUMERIC_FROM_HOUR, 12},
          {NUMERIC_FROM_MINUTE, 30},
          {NUMERIC_TO_HOUR, 12},
          {NUMERIC_TO_MINUTE, 30}},
         "Mo,Tu 12:30-12:30",
         {}},
    };
    Aps start;
    StringToAps("Mo,Tu 09:00-12:00", &start);
    for (const Case& c : cases) {
        // Every case starts again from Monday and Tuesday 09:00-12:00, so a control the case does
        // not set keeps that value. The end-of-day case sets only the To pair and therefore stores
        // 09:00-23:59.
        SetApsToPanel(start);
        for (const auto& [control, value] : c.set) {
            SetCtrlVal(Gui.apePanel, control, value);
        }
        // One event is enough although several controls were set, because its handler reads the
        // whole editing row.
        PostUserEvent(Gui.apePanel, c.control, EVENT_VAL_CHANGED);
        DispatchPending();
        WaitForApeDraw();
        EXPECT_EQ(SelectedPeriod(), c.stored) << c.what;
        for (const auto& [control, value] : c.shown) {
            EXPECT_EQ(Value(control), value) << c.what;
        }
    }
    // The cases were all stored in the table, yet the flag is still set: edits through the row are
    // collected until the operator leaves or changes the input.
    EXPECT_EQ(Ape.modified, 1) << "the edits wait to become one undo step";
}

TEST_F(ApeEditor, LeavingAfterAChangeRecordsOneStepAndShowsTheWholeConfiguration) {
    Open(2);  // bravo on A2 P1
    // Both events wait in the queue until DispatchPending, when the control already reads 6, so
    // the stored period begins at 06:00.
    SetCtrlVal(Gui.apePanel, NUMERIC_FROM_HOUR, 7);
    PostUserEvent(Gui.apePanel, NUMERIC_FROM_HOUR, EVENT_VAL_CHANGED);
    SetCtrlVal(Gui.apePanel, NUMERIC_FROM_HOUR, 6);
    PostUserEvent(Gui.apePanel, NUMERIC_FROM_HOUR, EVENT_VAL_CHANGED);
    DispatchPending();
    EXPECT_EQ(Ape.modified, 1);
    Press(Gui.apePanel, ApePanel::PICTUREBUTTON_TABLE);
    DispatchPending();

    EXPECT_EQ(Table.panel, Gui.mainPanel);
    EXPECT_EQ(Table.control, TABLE_CONFIGURATION);
    EXPECT_EQ(Progress.panel, Gui.mainPanel);
    EXPECT_EQ(Progress.textControl, TEXT_STATUS);
    EXPECT_EQ(Progress.sliderControl, NUMERICSLIDE_PROGRESS);
    EXPECT_EQ(GetActivePanel(), Gui.mainPanel);
    EXPECT_EQ(Ape.modified, 0);
    EXPECT_EQ(Ape.selectedRow, 0);
    // The merged list comes back sorted, because a change was made. That puts bravo in row 3,
    // which is index 2 in the next check.
    EXPECT_EQ(Column("Alias"), (std::vector<std::string>{"alpha", "zulu", "bravo", "charlie"}));
    EXPECT_EQ(Column("Active period")[2], "Mo 06:00-10:00");
    // The editor's table exists only while the editor is open; after leaving, looking it up by
    // name finds nothing.
    EXPECT_EQ(FindControlByName(Gui.apePanel, "TABLE_CONFIGURATION"), 0);
    EXPECT_EQ(UndoSteps(), 1) << "the two edits are one undo step";
}

// Counterpart of the previous test: with nothing modified, the sorted and merged list is not
// written back, so the main table keeps the order in which it was loaded and no undo step is
// added.
TEST_F(ApeEditor, LeavingWithoutAChangeKeepsTheOldOrder) {
    Open(2);
    Press(Gui.apePanel, ApePanel::PICTUREBUTTON_TABLE);
    DispatchPending();
    EXPECT_EQ(Column("Alias"), (std::vector<std::string>{"zulu", "bravo", "alpha", "charlie"}));
    EXPECT_EQ(UndoSteps(), 0);
}

// Covers both outcomes of a commit on the Input ring. The pending edit must survive a commit of
// the input already shown, and must be recorded before the editor's table is refilled for another
// input.
TEST_F(ApeEditor, AnotherInputRecordsThePendingChangeAndSelectsNothing) {
    Open(1);
    SetCtrlVal(Gui.apePanel, CHECKBOX_WE, 1);
    PostUserEvent(Gui.apePanel, CHECKBOX_WE, EVENT_VAL_CHANGED);
    DispatchPending();
    // This commits the input that is already shown, as when the operator opens the ring and picks
    // the same item.
    SetCtrlVal(Gui.apePanel, RING, std::string("A1 P1"));
    PostUserEvent(Gui.apePanel, RING, EVENT_COMMIT);
    DispatchPending();
    EXPECT_EQ(Ape.modified, 1) << "the shown Input changes nothing";

    SetCtrlVal(Gui.apePanel, RING, std::string("A2 P1"));
    PostUserEvent(Gui.apePanel, RING, EVENT_COMMIT);
    DispatchPending();
    WaitForApeDraw();
    EXPECT_EQ(Ape.modified, 0);
    EXPECT_EQ(Ape.selectedRow, 0);
    EXPECT_EQ(Column("Alias"), (std::vector<std::string>{"bravo", "charlie"}));
    // Starts at 1, so a read that delivers nothing fails the check instead of passing as hidden.
    int visible = 1;
    GetCtrlAttribute(Gui.apePanel, NUMERIC_FROM_HOUR, CtrlAttr::Visible, visible);
    EXPECT_EQ(visible, 0) << "the editing row is hidden";
    // The editor showed just two entries at the time, so the step must have been merged with those
    // of the other input. Index 1 is zulu because the whole list is sorted: alpha, zulu, bravo,
    // charlie.
    const ConfigurationList* whole = TableGetLastUndoRedoStep();
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->size(), 4u) << "the undo step holds the whole configuration";
    EXPECT_EQ((*whole)[1].alias, "zulu");
    EXPECT_EQ((*whole)[1].activePeriod, "Mo,Tu,We 09:00-12:00");
    EXPECT_EQ(UndoSteps(), 1);
}

// Takes the three kinds of drag in turn, each starting from the window the one before left behind,
// so the order of the blocks matters.
TEST_F(ApeEditor, DraggingTheCursorsAndTheWindowOnTheGraph) {
    Open(1);  // zulu 09:00-12:00 on Monday and Tuesday; alpha 11:00-14:00
    const double monday = 7.0;

    // Hovering over the From cursor picks it; the press then drags it.
    Move(Pixel(9 * 60, monday), false);
    EXPECT_EQ(Ape.dragMode, DRAG_FROM);
    EXPECT_EQ(GetMouseCursor(), POINTER_RESIZE);
    // Asks for 09:40, but the pixel may stand for a neighbouring minute, so the expected text is
    // built from what the graph reads at that pixel.
    const Point to = Pixel(9 * 60 + 40, monday);
    Move(to, true);
    EXPECT_EQ(SelectedPeriod(), "Mo,Tu " + Hhmm(MinuteAt(to)) + "-12:00");
    EndDrag(to);
    EXPECT_EQ(Ape.modified, 0) << "the finished drag is an undo step";

    // The To cursor, dragged to within 20 minutes of the minute before
    // alpha's start (10:59), lands on it.
    Move(Pixel(12 * 60, monday), false);
    EXPECT_EQ(Ape.dragMode, DRAG_TO);
    // 11:10 is 11 minutes from 10:59 and so within reach of the snap. Both ends of a period count
    // as active, hence 10:59 and not 11:00 is the last minute that does not overlap alpha.
    Move(Pixel(11 * 60 + 10, monday), true);
    EXPECT_EQ(GetCursorTime(2), 10 * 60 + 59);
    EndDrag(Pixel(11 * 60 + 10, monday));

    // The band between the cursors moves the whole window; far to the left
    // it stops at midnight, keeping its length.
    const int length = GetCursorTime(2) - GetCursorTime(1);
    Move(Pixel(10 * 60, monday), false);
    EXPECT_EQ(Ape.dragMode, DRAG_WINDOW);
    EXPECT_EQ(GetMouseCursor(), POINTER_MOVE);
    // The band is grabbed at 10:00 with From about 20 minutes to its left. A pointer at 00:10
    // therefore asks for a From before midnight, and both cursors must stop together instead of
    // the window shrinking.
    Move(Pixel(10, monday), true);
    Move(Pixel(0, monday), true);
    EXPECT_EQ(GetCursorTime(1), 0);
    EXPECT_EQ(GetCursorTime(2), length);
    EndDrag(Pixel(0, monday));

    // Leaving the graph's rectangle ends a drag.
    Move(Pixel(length / 2, monday), false);
    EXPECT_EQ(Ape.dragMode, DRAG_WINDOW);
    PostPointerMove(Gui.apePanel, 0, 500, 650, false, false);
    DispatchPending();
    EXPECT_EQ(Ape.dragMode, DRAG_NONE);
    EXPECT_EQ(GetMouseCursor(), POINTER_DEFAULT);
}

// A pointer beyond the plot area has no valid time, so the result depends on how near the grabbed
// cursor already was to that end of the day: 30 minutes is near enough, 120 minutes is not.
TEST_F(ApeEditor, DraggingOutOfThePlotAreaSetsTheEndOfTheDayOrEndsTheDrag) {
    Open(1);
    const double monday = 7.0;
    struct Case {
        const char* what;
        const char* period;
        int grab;      // the minute of the cursor grabbed
        int outsideX;  // a pixel left or right of the plot area
        const char* stored;
    };
    const Point leftEdge = Pixel(0, monday);
    const Point rightEdge = Pixel(1439, monday);
    const Case cases[] = {
        {"From near midnight goes to 00:00", "Mo,Tu 00:30-12:00", 30, leftEdge.x - 5,
         "Mo,Tu 00:00-12:00"},
        {"From further away stays", "Mo,Tu 02:00-12:00", 120, leftEdge.x - 5, "Mo,Tu 02:00-12:00"},
        {"To near the end of the day goes to 23:59", "Mo,Tu 09:00-23:30", 23 * 60 + 30,
         rightEdge.x + 5, "Mo,Tu 09:00-23:59"},
    };
    for (const Case& c : cases) {
        Aps aps;
        StringToAps(c.period, &aps);
        SetApsToPanel(aps);
        // SetApsToPanel fills only the controls; UpdateApe carries them to the table and the
        // graph. After the wait the cursors stand at the case's times, where the hover below has
        // to find them.
        UpdateApe();
        WaitForApeDraw();
        Move(Pixel(c.grab, monday), false);
        // Without this check the case in which From stays would also pass if no cursor had been
        // grabbed at all.
        ASSERT_NE(Ape.dragMode, DRAG_NONE) << c.what;
        // The height stays in Monday's band, so it is the x position alone that leaves the plot
        // area.
        Move(MakePoint(c.outsideX, Pixel(0, monday).y), true);
        EXPECT_EQ(SelectedPeriod(), c.stored) << c.what;
        EndDrag(MakePoint(c.outsideX, Pixel(0, monday).y));
    }
}

// Hovers over the very pixel that picks the From cursor in the drag test. With row 0 selected
// there is no window to edit, so neither the hover nor the move with the button down may change
// zulu's period in row 2.
TEST_F(ApeEditor, WithNothingSelectedTheGraphStartsNoDrag) {
    Open(1);
    Ape.selectedRow = 0;
    UpdateApe();
    WaitForApeDraw();
    Move(Pixel(9 * 60, 7.0), false);
    EXPECT_EQ(Ape.dragMode, DRAG_NONE);
    EXPECT_EQ(GetMouseCursor(), POINTER_DEFAULT);
    Move(Pixel(10 * 60, 7.0), true);
    EXPECT_EQ(Column("Active period")[1], "Mo,Tu 09:00-12:00");
}

// Sorting gives A, AX and B the rows 1, 2 and 3. At Wednesday 10:30 only A and B are active; AX
// has the same hours as A but on Monday, so it must be skipped.
TEST_F(ApeEditor, ShortClicksSelectTheEntriesUnderThePointerInTurn) {
    Load({Entry("A", "A1 P1", "We 10:00-11:00"), Entry("AX", "A1 P1", "Mo 10:00-11:00"),
          Entry("B", "A1 P1", "We 10:15-10:45")});
    Open(3);  // B
    const Point wednesday1030 = Pixel(10 * 60 + 30, 5.0);
    Click(wednesday1030);
    // The search starts after the selected row 3 and wraps round to row 1; the next click then
    // passes over row 2 and reaches B again.
    EXPECT_EQ(Ape.selectedRow, 1);
    Click(wednesday1030);
    EXPECT_EQ(Ape.selectedRow, 3);

    // A press held for longer is no click.
    PostUserEvent(Gui.apePanel, GRAPH, EVENT_LEFT_CLICK, wednesday1030.y, wednesday1030.x);
    DispatchPending();
    // Half a second already counts as held. Had it been taken for a click, the selection would
    // have moved on from row 3 to row 1.
    Ape.lastClickTime = UiTimerSeconds() - 0.5;
    Release(wednesday1030);
    EXPECT_EQ(Ape.selectedRow, 3);
}

// All 45 entries cover Thursday 15:00, more than the graph labels at once. The aliases have two
// digits, so their sorted order is also the numeric one, and label 12, row 12 and e11 belong
// together.
TEST_F(ApeEditor, RightClickLabelsAtMostFortyAliasesAndALabelSelectsItsEntry) {
    ConfigurationList many;
    for (int i = 0; i < 45; ++i) {
        char alias[32];
        std::snprintf(alias, sizeof alias, "e%02d", i);
        many.push_back(Entry(alias, "A1 P1", "Th 06:00-18:00"));
    }
    Load(many);
    Open(1);
    const Point p = Pixel(15 * 60, 4.0);
    PostUserEvent(Gui.apePanel, GRAPH, EVENT_RIGHT_CLICK, p.y, p.x);
    DispatchPending();
    int labels = 0;
    GetNumGraphAnnotations(Gui.apePanel, GRAPH, labels);
    EXPECT_EQ(labels, 40);
    int mode = -1;
    GetAnnotationAttribute(Gui.apePanel, GRAPH, 12, AnnotationAttr::OffsetMode, mode);
    EXPECT_EQ(mode, OFFSET_FROM_PLOT_AREA);
    int xOffset = 0;
    GetAnnotationAttribute(Gui.apePanel, GRAPH, 12, AnnotationAttr::XOffset, xOffset);
    EXPECT_EQ(xOffset, p.x - 200 - 100) << "afternoon: the second column left of the pointer";

    int cursors = 0;
    GetCtrlAttribute(Gui.apePanel, GRAPH, CtrlAttr::NumCursors, cursors);
    std::string caption;
    // The caption is read before the label is committed, because the redraw that follows the
    // selection deletes the labels.
    GetAnnotationAttribute(Gui.apePanel, GRAPH, 12, AnnotationAttr::Caption, caption);
    // A commit on the graph names its object by one number that counts the cursors first and the
    // labels after them, so label 12 is sent as the number of cursors plus 12.
    PostUserEvent(Gui.apePanel, GRAPH, EVENT_COMMIT, 0, cursors + 12);
    DispatchPending();
    WaitForApeDraw();
    EXPECT_EQ(caption, "e11");
    EXPECT_EQ(Ape.selectedRow, 12);
    GetNumGraphAnnotations(Gui.apePanel, GRAPH, labels);
    EXPECT_EQ(labels, 0) << "the redraw removes the labels";
}

// The hook runs inside a redraw, which lets the test place requests at exactly that moment without
// relying on timing.
TEST_F(ApeEditor, RequestsDuringARedrawGiveOneMoreRedraw) {
    Open(1);
    std::atomic<int> redraws{0};
    SetApeRedrawHook([&redraws] {
        // Only the first redraw sends requests, 4 threads with 10 each. The threads are joined
        // inside the hook, so all 40 arrive before this redraw ends, and UpdateGraph must return
        // to them without waiting for it, or the join would never finish. The 40 requests give one
        // further redraw, 2 in total.
        if (redraws.fetch_add(1) == 0) {
            // Requests from other threads while the first redraw runs.
            std::vector<std::thread> requesters;
            for (int t = 0; t < 4; ++t) {
                requesters.emplace_back([] {
                    for (int i = 0; i < 10; ++i) {
                        UpdateGraph();
                    }
                });
            }
            for (std::thread& t : requesters) {
                t.join();
            }
        }
    });
    // The calling thread draws the follow-up redraw too, so both are finished when this call
    // returns and the counters can be read at once.
    UpdateGraph();
    EXPECT_EQ(redraws.load(), 2);
    EXPECT_EQ(Ape.drawRequests.Get(), 0);

    // A waiter on another thread returns only once the redraw is done.
    redraws = 0;
    std::atomic<bool> noneRunning{false};
    std::thread waiter;
    SetApeRedrawHook([&] {
        if (redraws.fetch_add(1) == 0) {
            // The thread is started within the redraw but joined after UpdateGraph returns.
            // Joining it here would deadlock, since it waits for the redraw that is running this
            // hook.
            waiter = std::thread([&] {
                WaitForApeDraw();
                noneRunning = Ape.drawRequests.Get() == 0;
            });
        }
    });
    UpdateGraph();
    waiter.join();
    EXPECT_TRUE(noneRunning);
}

// Clicks on one thread read the entry list while another thread keeps redrawing from it.
TEST_F(ApeEditor, ClicksReadTheEntriesWhileAnotherThreadRedraws) {
    Open(1);  // zulu; alpha shares Monday 11:00-12:00 with it
    std::thread redrawer([] {
        for (int i = 0; i < 100; ++i) {
            UpdateGraph();
        }
    });
    const Point p = Pixel(11 * 60 + 30, 7.0);
    // An even number of clicks alternates between alpha and zulu and ends on zulu, row 2, where it
    // began. A single lost click would leave the selection on alpha.
    for (int i = 0; i < 40; ++i) {
        Click(p);
    }
    redrawer.join();
    WaitForApeDraw();
    EXPECT_EQ(Ape.selectedRow, 2) << "each click selects the other entry, whatever the redraws";
}

// Runs the column fill on the main table unless a test opens the editor first. Popups are answered
// from a script, which each test sets up before the fill starts.
class FillColumn : public ApeEditor {
  protected:
    static void RunFill(const char* arg) {
        // The fill runs on a thread of its own and is joined at once, so a test can check the
        // table as soon as this returns.
        std::thread fill([arg] { FillAllInColumnThread(arg); });
        fill.join();
    }
    static std::vector<double> Numbers(int column) {
        std::vector<double> numbers;
        for (int row = 1; row <= Table.rows; ++row) {
            // The start value -1 occurs in none of the test data, so a cell that could not be read
            // shows up in the comparison.
            double value = -1;
            GetTableCellVal(Table.panel, Table.control, MakePoint(column, row), value);
            numbers.push_back(value);
        }
        return numbers;
    }
};

TEST_F(FillColumn, YesFillsTheColumnAndRecordsOneStepNoChangesNothing) {
    const int column = TableGetColumn("Meas. time [s]");
    ASSERT_GT(column, 3);
    // Row 2 gets a value unlike the 20 of the others, so a fill is visible. Writing the cell
    // directly records no undo step, which is why the test expects a single one at the end.
    SetTableCellVal(Table.panel, Table.control, MakePoint(column, 2), 10);
    Table.activeCell = MakePoint(column, 2);

    ScriptedResponder responder;
    // Answers are used in the order given: the first fill is declined, the second accepted.
    responder.Decline();
    responder.Accept();
    RunFill(nullptr);
    EXPECT_EQ(Numbers(column), (std::vector<double>{20, 10, 20, 20}));
    Rect selection;
    GetTableSelection(Table.panel, Table.control, selection);
    EXPECT_EQ(selection, MakeRect(2, column, 1, 1)) << "the active cell is selected again";

    RunFill(nullptr);
    EXPECT_EQ(Numbers(column), (std::vector<double>{10, 10, 10, 10}));
    EXPECT_EQ(UndoSteps(), 1) << "only the fill answered Yes is an undo step";

    const auto asked = responder.AskedPopups();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].request.text,
              "This will overwrite all marked values to:\n\n 10 \n\nDo you want to continue?");
    EXPECT_EQ(asked[0].request.caption, "Configuration table");
    EXPECT_EQ(responder.Unexpected(), 0u);
}

// The question shows 474.12, but the cell must receive the full value. Exact comparison is right
// here because the number is copied, not calculated, and row 4 is checked to show that the fill
// reaches the last row.
TEST_F(FillColumn, ADoubleShowsTwoDecimalsAndFillsUnrounded) {
    const int column = TableGetColumn("Frequency [MHz]");
    ASSERT_GT(column, 3);
    SetTableCellVal(Table.panel, Table.control, MakePoint(column, 1), 474.123456);
    Table.activeCell = MakePoint(column, 1);
    ScriptedResponder responder;
    responder.Accept();
    RunFill(nullptr);
    ASSERT_EQ(responder.AskedPopups().size(), 1u);
    EXPECT_NE(responder.AskedPopups()[0].request.text.find("\n\n 474.12 \n\n"), std::string::npos);
    double value = 0.0;
    GetTableCellVal(Table.panel, Table.control, MakePoint(column, 4), value);
    EXPECT_EQ(value, 474.123456);
}

// The fill was asked for by a label that does not match the active cell's column, so there is no
// value to apply. The operator gets a message, the active cell is selected again, and no step is
// recorded.
TEST_F(FillColumn, AnotherColumnsLabelAsksForASingleValueFirst) {
    const int column = TableGetColumn("Meas. time [s]");
    Table.activeCell = MakePoint(column, 3);
    ScriptedResponder responder;
    responder.Accept();
    RunFill("Error");
    ASSERT_EQ(responder.AskedPopups().size(), 1u);
    EXPECT_EQ(responder.AskedPopups()[0].request.text,
              "You have to select a single value first, before you can apply it to the whole "
              "column.");
    Rect selection;
    GetTableSelection(Table.panel, Table.control, selection);
    EXPECT_EQ(selection, MakeRect(3, column, 1, 1));
    EXPECT_EQ(UndoSteps(), 0);
}

TEST_F(FillColumn, AFillInTheEditorFillsItsEntriesAndRedrawsTheGraph) {
    Open(1);  // alpha and zulu
    const int column = TableGetColumn("Meas. time [s]");
    SetTableCellVal(Table.panel, Table.control, MakePoint(column, 1), 30);
    Table.activeCell = MakePoint(column, 1);
    std::atomic<int> redraws{0};
    // Installed after Open, so redraws from opening the editor are not counted. The check below
    // asks for more than 0 and no exact number, since requests can be merged.
    SetApeRedrawHook([&redraws] { ++redraws; });
    ScriptedResponder responder;
    responder.Accept();
    RunFill(nullptr);
    WaitForApeDraw();
    EXPECT_EQ(Numbers(column), (std::vector<double>{30, 30}));
    EXPECT_GT(redraws.load(), 0);
    Press(Gui.apePanel, ApePanel::PICTUREBUTTON_TABLE);
    DispatchPending();
    // The table changed on leaving, so the column is looked up again. The rows are now alpha,
    // zulu, bravo, charlie: the two filled entries come first because the change led to the sorted
    // list being written back.
    EXPECT_EQ(Numbers(TableGetColumn("Meas. time [s]")), (std::vector<double>{30, 30, 20, 20}))
        << "the other input's entries keep theirs";
}

}  // namespace
