#pragma once

// Panel resources: the program's panels as declarative tables built into the
// program, registered by name ("gui.uir") and loaded with LoadPanel. Each
// control is one row: its constant (what every call names; its id plus one),
// id, kind, the constant's name, label, default, items, callback name,
// geometry and its state at load. Tables and graphs carry their own
// definitions.
//
// Contents
//   1. Control, column, graph, panel and file definitions
//   2. Registering and finding resources
//   3. The load seam for tests

#include <functional>
#include <span>
#include <string>

#include "UiTypes.h"

// 1. Definitions -------------------------------------------------------------

// A ring or list item. A ring of texts has text values: `text`, or the label
// when `text` is null. A ring of integers has `value`.
struct ItemResource {
    const char* label = "";
    int value = 0;
    const char* text = nullptr;
};

struct ColumnResource {
    CellType cellType = CELL_STRING;
    DataType dataType = DATA_DOUBLE;
    int width = 50;
    const char* label = "";
};

struct AxisItemResource {
    const char* label = "";
    double value = 0.0;
};

struct GraphResource {
    Rect plotArea{};  // relative to the graph control's top-left corner
    double xMinimum = 0.0;
    double xMaximum = 10.0;
    double yMinimum = 0.0;
    double yMaximum = 10.0;
    const char* xTimeFormat = "";  // "%H:%M": x values are hours of the day
    std::span<const AxisItemResource> yItems{};
    int cursors = 0;
    int cursorColor = COLOR_BLACK;
};

// Fields a row does not name take these defaults. Designated initialisers
// must name the fields in this order.
struct ControlResource {
    int constant = 0;
    int id = 0;
    CtrlKind kind = CtrlKind::TextMessage;
    const char* name = "";   // the constant's name, "TEXT_QVX_IP"
    const char* label = "";  // strings, rings, numerics, buttons, checkboxes, pictures
    bool labelVisible = true;
    Rect geometry{};
    bool visible = true;
    bool dimmed = false;
    CtrlMode mode = MODE_HOT;
    const char* callback = "";  // empty: none
    // The default value: text for strings, text messages and command buttons
    // (a button's text is its label); `textFrom`, when given, supplies it at
    // load time instead (a configurable default).
    const char* text = "";
    std::string (*textFrom)() = nullptr;
    double value = 0.0;  // numerics, slides, checkboxes
    DataType dataType = DATA_INT;
    double minimum = 0.0;
    double maximum = 100.0;
    double step = 1.0;
    int precision = 2;  // decimals of a real numeric
    int padding = 0;    // digits of an integer numeric's padded display
    int maxLength = 0;  // strings: 0 no limit
    std::span<const ItemResource> items{};
    bool textItems = false;  // a ring or list of texts
    int selected = -1;       // the selected item's index, -1 none
    const char* image = "";  // pictures and picture buttons: an image file name
    int textBgColor = -1;    // -1: the kind's default
    // Text messages: the view sizes the box to its text (no narrower than
    // `geometry` allows, wider where the panel has room) and keeps it within
    // the panel, as a tool tip is drawn.
    bool sizeToText = false;
    double interval = 0.0;                      // timers: seconds
    bool enabled = false;                       // timers
    std::span<const ColumnResource> columns{};  // tables
    int columnLabelsHeight = 20;                // tables
    const GraphResource* graph = nullptr;       // graphs
};

struct PanelResource {
    int constant = 1;
    const char* name = "";  // "PANEL_MAIN"
    const char* title = "";
    Rect geometry{};
    int backColor = MakeColor(240, 240, 240);
    const char* callback = "";
    std::span<const ControlResource> controls{};
    // The control that closing the window commits (PanelAttr::CloseCtrl); 0
    // none. Designated initialisers name it after `controls`.
    int closeControl = 0;
};

struct ResourceFile {
    const char* name = "";  // "gui.uir"
    std::span<const PanelResource> panels{};
};

// 2. Registering and finding -------------------------------------------------

// Makes a resource loadable by its name. The definitions must live as long
// as the program (static tables); registering a name again replaces it.
void RegisterPanelResources(const ResourceFile& file);
const ResourceFile* FindPanelResources(const std::string& name);
// The definition of one panel of a resource, or null.
const PanelResource* FindPanelResource(const std::string& resource, int panelConstant);

// 3. The load seam -----------------------------------------------------------

// Called before each LoadPanel of a registered resource; returning true
// makes that attempt fail with UI_ERR_LOAD as an unreadable resource would.
// Tests use it to make loads fail; an empty function removes it.
using PanelLoadFault = std::function<bool(const std::string& resource, int panelConstant)>;
void SetPanelLoadFault(PanelLoadFault fault);
