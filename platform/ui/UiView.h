#pragma once

// The view's side of the model: what a view (the Qt widgets, or a test
// standing in for one) implements, how it reads the model and learns what
// changed, how it posts the operator's input as events, and how it answers
// popups.
//
// How a view works with the model:
//   - It implements UiView and is attached once, before RunUserInterface.
//   - Wake() may come from any thread: something changed, an event waits or
//     a popup waits. The view only schedules a pass on its main thread. The
//     model calls Wake() at most once until the view's next
//     DispatchUserInterfaceEvents, so a burst of thousands of changes costs
//     one pass.
//   - A pass on the main thread: DispatchUserInterfaceEvents() (callbacks
//     run), ServicePopups when popups wait, then ReadViewChanges(since) and
//     update only what changed; remember the returned serial as the next
//     `since`. Schedule the next pass after the time the dispatch returned,
//     for the timers.
//   - Input: apply an edit to the model with the ordinary value calls
//     (SetCtrlVal, SetTableCellVal ...), then post the events that the edit
//     raises (PostUserEvent ...). Callbacks see the new value.
//
// Contents
//   1. The view interface and attaching it
//   2. Dispatching: the main thread's pass
//   3. Snapshots and change tracking
//   4. Posting the operator's input
//   5. Popups waiting for the view

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UiGraph.h"
#include "UiPopups.h"
#include "UiTypes.h"

// 1. The view interface ------------------------------------------------------

class UiView {
  public:
    virtual ~UiView() = default;
    // Any thread, no lock of the model held: schedule a pass on the main
    // thread and return at once.
    virtual void Wake() = 0;
    // Main thread: run the toolkit's loop, with a pass on every Wake and when
    // the time returned by the last dispatch has passed; return when a
    // dispatch reports quit.
    virtual void RunLoop() = 0;
    // Main thread: draw the model's changes now (ProcessDrawEvents).
    virtual void Refresh() = 0;
    // Main thread: show the popups that wait (TakeWaitingPopup) as dialogs and
    // answer them (AnswerPopup). Called by the model for a popup asked on the
    // main thread; the view calls it itself in its pass for the others.
    virtual void ServicePopups() = 0;
    // Main thread, after a right click on a table was dispatched: open its
    // context menu at the panel point (x, y) with the items as they are now.
    virtual void OpenContextMenu(int panel, int control, int x, int y) = 0;
};

// Attaches the view (null detaches), on the main thread, before the panels
// load. Detaching answers every waiting popup as closed; after it returns the
// view is called no more and may be destroyed.
void AttachUserInterfaceView(UiView* view);

// 2. Dispatching -------------------------------------------------------------

struct DispatchResult {
    bool quit = false;         // QuitUserInterface was called: end the loop
    int nextTimerMs = -1;      // real milliseconds until the next timer is due; -1 none
    bool morePending = false;  // events arrived during the pass: pass again soon
};
// On the main thread: queues the ticks of due timers, then dispatches the
// events queued before the pass began, one at a time, each callback without
// the model's lock. A call from inside a callback (a nested loop of a modal
// dialog) dispatches nothing, so callbacks never run inside each other.
DispatchResult DispatchUserInterfaceEvents();

// 3. Snapshots and change tracking -------------------------------------------
// Every change of the model takes the next value of a global serial, and the
// panel, control, table column, row and cell it touched keep the serial of
// their last change. ReadViewChanges(since) gives what changed after
// `since`, copied under the lock: panels whose attributes changed, controls
// whose attributes or values changed, and of a table only the cells and
// columns that changed (all of them when rows or columns were inserted or
// deleted: `full`). A first read with since 0 gives everything.

struct ItemSnapshot {
    std::string label;
    int intValue = 0;
    std::string textValue;
};

struct CellSnapshot {
    int row = 0;
    int column = 0;
    CellType type = CELL_STRING;
    DataType dataType = DATA_DOUBLE;
    int precision = -1;
    CtrlMode mode = MODE_HOT;
    std::string font;
    int pointSize = 0;  // 0: the table's default
    bool dimmed = false;
    int bgColor = COLOR_WHITE;
    int textColor = COLOR_BLACK;
    int buttonColor = COLOR_DEFAULT_BUTTON;
    bool hideRingArrow = false;
    double number = 0.0;
    std::string text;  // string cells, button labels, the ring's selected text
    int image = 0;
    std::string imageName;
    std::shared_ptr<const std::vector<std::string>> ringItems;  // never null
    int ringIndex = -1;
};

struct ColumnSnapshot {
    int column = 0;
    CellType cellType = CELL_STRING;
    DataType dataType = DATA_DOUBLE;
    int width = 50;
    std::string label;
    bool labelWrap = false;
    bool labelCentred = false;
    std::string labelFont;
    int labelPointSize = 0;
    bool hideRingArrow = false;
};

struct MenuItemSnapshot {
    int id = 0;  // 0 for a separator
    bool separator = false;
    std::string name;
    bool dimmed = false;
};

struct TableSnapshot {
    bool full = false;  // rows or columns changed: `cells` holds every cell
    int rows = 0;
    int columns = 0;
    int columnLabelsHeight = 20;
    bool rowLabelsVisible = true;
    int rowLabelsWidth = 40;
    int rowHeight = 20;
    std::vector<ColumnSnapshot> changedColumns;  // every column when full
    std::vector<CellSnapshot> cells;             // the changed cells, row by row
    Rect selection{};
    Point activeCell{};
    // The cell the program last asked to bring into view, and the serial of
    // that request (a newer one is a new request); 0 when none was made.
    Point shownCell{};
    std::uint64_t showRequest = 0;
    bool builtInMenuHidden = false;
    std::vector<MenuItemSnapshot> menu;
};

struct CursorSnapshot {
    double x = 0.0;
    double y = 0.0;
    int color = COLOR_BLACK;
    int pointStyle = 0;
    CursorStyle style = CURSOR_VERTICAL_LINE;
    bool movable = false;
};

struct AxisSnapshot {
    double minimum = 0.0;
    double maximum = 10.0;
    std::string timeFormat;
    std::vector<std::pair<std::string, double>> items;  // label, value
};

struct IntensityPlotSnapshot {
    int handle = 0;
    std::shared_ptr<const std::vector<double>> values;
    int xPoints = 0;
    int yPoints = 0;
    double xGain = 1.0;
    double xOffset = 0.0;
    double yGain = 1.0;
    double yOffset = 0.0;
    std::vector<ColorMapEntry> colorMap;
    int aboveColor = COLOR_BLACK;
    bool interpolateColors = false;
    bool interpolatePixels = false;
};

struct AnnotationSnapshot {
    double x = 0.0;
    double y = 0.0;
    std::string caption;
    int captionColor = COLOR_BLACK;
    int captionBgColor = COLOR_WHITE;
    int glyphColor = COLOR_BLACK;
    AnnotationOffsetMode offsetMode = OFFSET_FROM_POINT;
    int xOffset = 0;
    int yOffset = 0;
};

struct GraphSnapshot {
    Rect plotArea{};  // relative to the control
    AxisSnapshot xAxis;
    AxisSnapshot yAxis;
    std::vector<CursorSnapshot> cursors;  // cursor n is element n-1
    std::vector<IntensityPlotSnapshot> plots;
    std::vector<AnnotationSnapshot> annotations;  // annotation n is element n-1
};

struct ControlSnapshot {
    int control = 0;  // the constant
    CtrlKind kind = CtrlKind::TextMessage;
    std::string name;  // the constant's name in the resource ("" for a duplicate's)
    std::string label;
    bool labelVisible = true;
    Rect geometry{};
    bool visible = true;
    bool dimmed = false;
    CtrlMode mode = MODE_HOT;
    int textBgColor = COLOR_WHITE;
    int textColor = COLOR_BLACK;
    bool frameVisible = false;
    int frameColor = COLOR_BLACK;
    int cmdButtonColor = COLOR_DEFAULT_BUTTON;
    bool sizeToText = false;  // text messages: the view sizes the box to the text
    std::string toolTip;
    // Values
    double number = 0.0;  // numerics, slides, checkboxes
    std::string text;     // strings, text messages, command buttons
    DataType dataType = DATA_INT;
    double minimum = 0.0;
    double maximum = 100.0;
    double step = 1.0;
    int precision = 2;
    int padding = 0;
    int maxLength = 0;
    std::vector<ItemSnapshot> items;  // rings, list boxes
    bool textItems = false;
    int index = -1;
    int image = 0;
    std::string imageName;
    double interval = 0.0;  // timers
    bool enabled = false;
    // Present for every table and graph: a table's cells as TableSnapshot
    // says, a graph whole.
    std::optional<TableSnapshot> table;
    std::optional<GraphSnapshot> graph;
};

struct PanelSnapshot {
    int panel = 0;
    int parent = 0;
    std::string name;  // the resource panel's name ("PANEL_MAIN")
    std::string title;
    Rect geometry{};
    int backColor = COLOR_WHITE;
    bool visible = false;
    int activeControl = 0;
    // Counts the sizings of the window that the program answered: after
    // each the window takes the geometry answered, also where that is the
    // geometry before (a size the program held to its limits).
    int sizings = 0;
    bool attributesChanged = false;  // the fields above changed after `since`
    // Every control of the panel, in order of the constants, when controls
    // were added or removed after `since`; else empty.
    std::vector<int> controls;
    bool controlSetChanged = false;
    std::vector<ControlSnapshot> changedControls;
};

struct ViewChanges {
    std::uint64_t serial = 0;  // pass it as `since` next time
    std::vector<int> panels;   // every live panel, oldest first (absent ones are gone)
    std::vector<PanelSnapshot> changedPanels;
    int activePanel = 0;
    PointerShape pointerShape = POINTER_DEFAULT;
    std::string taskbarText;
};

void ReadViewChanges(std::uint64_t since, ViewChanges& changes);
// The serial of the last change.
std::uint64_t GetChangeSerial();

// The view reports how far a table is scrolled (pixels), so that pointer
// positions map to cells as the operator sees them.
int SetTableScrollOffset(int panel, int control, int x, int y);

// 4. Posting the operator's input --------------------------------------------
// Each call queues an event for the main thread and returns; a control of 0
// addresses the panel's callback. Input to a control that is hidden or
// dimmed, or to a table in indicator mode, is dropped when it is dispatched,
// as the operator could not have given it.

int PostUserEvent(int panel, int control, int event, int eventData1 = 0, int eventData2 = 0);
// The pointer moved to (x, y) of the panel with these buttons held: the
// model keeps the position for GetRelativeMouseState and queues
// EVENT_MOUSE_POINTER_MOVE (y, x) for the control under it, when it has a
// callback (control 0: none), and for the panel.
int PostPointerMove(int panel, int control, int x, int y, bool leftDown, bool rightDown);
// The operator resizes the panel: its callback gets EVENT_PANEL_SIZING with
// the proposed rectangle, and the panel then takes the rectangle the callback
// left.
int PostPanelSizing(int panel, Rect proposed);
// The operator chose a context-menu item of a table.
int PostMenuItemChoice(int panel, int control, int item);
// The session ends (SIGTERM, SIGINT): EVENT_END_TASK for the main callback.
// Closing a top-level window is PostUserEvent(panel, 0, EVENT_CLOSE), which
// gives the panel its EVENT_CLOSE and then the panel's close control
// (PanelAttr::CloseCtrl), when it has one, EVENT_COMMIT; it does not end the
// session.
int PostEndTask();

// 5. Popups waiting for the view ---------------------------------------------

// The oldest popup waiting to be shown, removed from the queue; false when
// none waits. The view shows it and answers it by its id.
bool TakeWaitingPopup(PopupRequest& request);
void AnswerPopup(int id, const PopupAnswer& answer);
