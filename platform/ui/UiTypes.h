#pragma once

// The vocabulary of the user-interface layer: status codes, events, kinds,
// attributes, colours, points and rectangles, and the callback forms. Every
// other header of the layer builds on this one.
//
// Contents
//   1. Status codes
//   2. Events and key codes
//   3. Control, cell and data kinds; modes; pointer shapes
//   4. Attributes (panels, controls, table columns and cells, menu items,
//      graph cursors and annotations, the system)
//   5. Colours
//   6. Points and rectangles
//   7. Callback forms

#include <cstdint>

// 1. Status codes ------------------------------------------------------------
// Every call returns UI_OK (0) or a negative code; a read that fails leaves
// its output as it was, so a caller that ignores the code reads its own
// default.
enum UiStatus : int {
    UI_OK = 0,
    UI_ERR_PANEL = -1,      // no such panel handle
    UI_ERR_CONTROL = -2,    // no such control on the panel
    UI_ERR_ATTRIBUTE = -3,  // the attribute does not apply to this kind
    UI_ERR_VALUE = -4,      // a value of the wrong type, or one the control does not hold
    UI_ERR_INDEX = -5,      // an item, row, column, cursor or annotation outside the control
    UI_ERR_RESOURCE = -6,   // no such resource, or no such panel in it
    UI_ERR_LOAD = -7,       // the resource was found but could not be loaded
    UI_ERR_KIND = -8,       // the call does not apply to this kind of control
};

// 2. Events and key codes ----------------------------------------------------
// What a callback receives as its event, and what eventData1 and eventData2
// hold with it:
//   EVENT_COMMIT             controls: 0, 0; tables: row, column of the
//                            active cell; graphs: 0, the item acted on
//                            (cursors 1..n first, then annotations n+1..)
//   EVENT_VAL_CHANGED        controls: 0, 0; tables: row, column
//   EVENT_LEFT_CLICK, EVENT_LEFT_CLICK_UP, EVENT_LEFT_DOUBLE_CLICK,
//   EVENT_RIGHT_CLICK, EVENT_MOUSE_POINTER_MOVE
//                            y, x of the pointer in the panel
//   EVENT_KEYPRESS           the key code (KEY_ENTER ...), 0
//   EVENT_ACTIVE_CELL_CHANGE row, column of the new active cell
//   EVENT_TABLE_ROW_COL_LABEL_CLICK
//                            0, the label's column (0 for a row label)
//   EVENT_PANEL_SIZING       0, 0; the proposed rectangle is read and changed
//                            with GetPanelSizingRect / SetPanelSizingRect
//   EVENT_TIMER_TICK, EVENT_GOT_FOCUS, EVENT_LOST_FOCUS, EVENT_CLOSE,
//   EVENT_END_TASK           0, 0
enum UiEvent : int {
    EVENT_NONE = 0,
    EVENT_COMMIT,
    EVENT_VAL_CHANGED,
    EVENT_LEFT_CLICK,
    EVENT_LEFT_CLICK_UP,
    EVENT_LEFT_DOUBLE_CLICK,
    EVENT_RIGHT_CLICK,
    EVENT_KEYPRESS,
    EVENT_GOT_FOCUS,
    EVENT_LOST_FOCUS,
    EVENT_TIMER_TICK,
    EVENT_MOUSE_POINTER_MOVE,
    EVENT_PANEL_SIZING,
    EVENT_CLOSE,
    EVENT_ACTIVE_CELL_CHANGE,
    EVENT_TABLE_ROW_COL_LABEL_CLICK,
    EVENT_END_TASK,
};

inline constexpr int KEY_ENTER = 0x0D;
inline constexpr int KEY_ESCAPE = 0x1B;

// 3. Kinds and modes ---------------------------------------------------------
enum class CtrlKind : int {
    String,         // an editable line of text
    TextMessage,    // a text shown, not edited
    Numeric,        // integer or real, with range, step and padded display
    NumericSlide,   // a numeric shown as a slide
    Ring,           // one item of a list, by label; values int or text
    Checkbox,       // 0 or 1
    CommandButton,  // a button with a text
    PictureButton,  // a button with an image and a label
    Picture,        // an image
    ListBox,        // a list of items, one selected
    Table,          // columns and rows of cells (UiTable.h)
    Graph,          // axes, cursors, plots, annotations (UiGraph.h)
    Timer,          // ticks on the main thread while enabled; never shown
    Splitter,       // a line
};

// Table cell types; numeric 0 and string 1 are the numbers the table code
// passes around.
enum CellType : int {
    CELL_NUMERIC = 0,
    CELL_STRING = 1,
    CELL_PICTURE = 2,
    CELL_RING = 3,
    CELL_BUTTON = 4,
};

enum DataType : int {
    DATA_INT = 0,
    DATA_DOUBLE = 1,
};

// Hot: the operator edits or clicks it; indicator: display only. A table in
// indicator mode takes no input at all while it stays visible.
enum CtrlMode : int {
    MODE_HOT = 0,
    MODE_INDICATOR = 1,
};

enum PointerShape : int {
    POINTER_DEFAULT = 0,
    POINTER_MOVE = 1,
    POINTER_RESIZE = 2,
};

// Graph cursor styles and the annotation offset modes.
enum CursorStyle : int {
    CURSOR_CROSS = 0,
    CURSOR_VERTICAL_LINE = 1,
    CURSOR_HORIZONTAL_LINE = 2,
};
enum AnnotationOffsetMode : int {
    OFFSET_FROM_POINT = 0,      // caption offsets counted from the annotated point
    OFFSET_FROM_PLOT_AREA = 1,  // from the top-left corner of the plot area
};

enum Axis : int {
    AXIS_X = 0,
    AXIS_Y = 1,
};

// 4. Attributes --------------------------------------------------------------
// Attribute calls come in int, double and text forms; each attribute has one
// natural type (noted), and the int and double forms convert into each other.
enum class PanelAttr : int {
    Title,         // text
    Top,           // int; a top-level panel's place on the screen, a child's in its parent
    Left,          // int
    Width,         // int
    Height,        // int
    BackColor,     // int colour
    Visible,       // int 0/1 (read; DisplayPanel and HidePanel change it)
    Parent,        // int panel handle, 0 for a top-level panel (read only)
    WindowHandle,  // int: the owner that popups take (read only)
    CloseCtrl,     // int: the control whose callback gets EVENT_COMMIT when the
                   // operator closes the panel's window; 0 none
};

enum class CtrlAttr : int {
    Visible,         // int 0/1
    Dimmed,          // int 0/1
    LabelText,       // text
    LabelVisible,    // int 0/1
    TextBgColor,     // int colour
    TextColor,       // int colour
    FrameVisible,    // int 0/1
    FrameColor,      // int colour
    Top,             // int
    Left,            // int
    Width,           // int
    Height,          // int
    MinValue,        // double: numerics
    MaxValue,        // double: numerics
    IncrValue,       // double: numerics, the step
    Precision,       // int: decimals of a real numeric
    Padding,         // int: digits an integer numeric is padded to with zeros, 0 none
    DataType,        // int DataType: numerics
    CtrlMode,        // int CtrlMode
    ToolTipText,     // text
    MaxEntryLength,  // int: strings, 0 no limit; longer values are cut
    CmdButtonColor,  // int colour: command and picture buttons
    Enabled,         // int 0/1: timers
    Interval,        // double seconds: timers
    // Tables
    ColumnLabelsHeight,  // int pixels of the column-label band
    RowLabelsVisible,    // int 0/1
    RowLabelsWidth,      // int pixels
    RowHeight,           // int pixels of every row
    // Graphs
    NumCursors,      // int
    PlotAreaTop,     // int, relative to the control (read only)
    PlotAreaLeft,    // int
    PlotAreaHeight,  // int
    PlotAreaWidth,   // int
};

enum class ColumnAttr : int {
    CellType,        // int CellType: the type of cells of rows added later
    DataType,        // int DataType: likewise
    Width,           // int pixels
    LabelText,       // text, kept byte for byte
    LabelWrap,       // int 0/1: the label breaks at blanks
    LabelCentred,    // int 0/1: centred horizontally and vertically
    LabelFont,       // text
    LabelPointSize,  // int
    HideRingArrow,   // int 0/1
};

enum class CellAttr : int {
    CellType,        // int CellType: may change at any time; the cell keeps its
                     // number and its text across changes
    DataType,        // int DataType
    Precision,       // int decimals, -1 not set
    CellMode,        // int CtrlMode
    TextFont,        // text
    TextPointSize,   // int
    Dimmed,          // int 0/1
    TextBgColor,     // int colour
    TextColor,       // int colour
    CmdButtonColor,  // int colour
    HideRingArrow,   // int 0/1
};

enum class MenuAttr : int {
    ItemName,  // text
    Dimmed,    // int 0/1
};

enum class CursorAttr : int {
    Color,       // int colour
    PointStyle,  // int
    Style,       // int CursorStyle
    Movable,     // int 0/1: whether the operator may drag it
};

enum class AnnotationAttr : int {
    Caption,         // text
    CaptionColor,    // int colour
    CaptionBgColor,  // int colour
    GlyphColor,      // int colour of the marker at the point
    OffsetMode,      // int AnnotationOffsetMode
    XOffset,         // int pixels
    YOffset,         // int pixels
};

enum class SystemAttr : int {
    TaskbarButtonText,  // text of the program's button in the task bar
};

// 5. Colours -----------------------------------------------------------------
// A colour is 0xRRGGBB in an int; COLOR_TRANSPARENT lies outside that range.
constexpr int MakeColor(int red, int green, int blue) {
    return ((red & 0xFF) << 16) | ((green & 0xFF) << 8) | (blue & 0xFF);
}
constexpr int ColorRed(int color) {
    return (color >> 16) & 0xFF;
}
constexpr int ColorGreen(int color) {
    return (color >> 8) & 0xFF;
}
constexpr int ColorBlue(int color) {
    return color & 0xFF;
}
inline constexpr int COLOR_TRANSPARENT = 0x1000000;
inline constexpr int COLOR_BLACK = 0x000000;
inline constexpr int COLOR_WHITE = 0xFFFFFF;
inline constexpr int COLOR_DEFAULT_BUTTON = MakeColor(230, 230, 230);

// 6. Points and rectangles ---------------------------------------------------
// A pixel point is x, y in the panel. A table cell is a point too: x the
// column, y the row, both 1-based. A range of cells is a rectangle: top the
// first row, left the first column, height rows and width columns; TO_EDGE as
// height or width reaches the last row or column.
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
struct Rect {
    int top = 0;
    int left = 0;
    int height = 0;
    int width = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};
inline constexpr int TO_EDGE = -1;

constexpr Point MakePoint(int x, int y) {
    return Point{x, y};
}
constexpr Rect MakeRect(int top, int left, int height, int width) {
    return Rect{top, left, height, width};
}

// 7. Callback forms ----------------------------------------------------------
// Every callback runs on the main thread, without the model's lock, and may
// call anything of the layer (popups included). Its result is ignored except
// where noted.
using CtrlCallback = int (*)(int panel, int control, int event, void* callbackData, int eventData1,
                             int eventData2);
using PanelCallback = int (*)(int panel, int event, void* callbackData, int eventData1,
                              int eventData2);
// The main callback has the control form; it gets EVENT_END_TASK with panel
// and control 0 when the session ends (SIGTERM, SIGINT, a window closed).
using MainCallback = CtrlCallback;
// A context-menu item of a table: the table's panel and control and the item.
using MenuItemCallback = void (*)(int panel, int control, int item, void* callbackData);
