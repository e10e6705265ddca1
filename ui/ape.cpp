// The active-period editor's panel "ape.uir": the week graph, the editing
// row of day check boxes and From/To times, the Input filter and the table
// buttons. The configuration table, status field and progress slide are
// copies that the editor places on the panel while it is open.

#include "ape.h"
#include "PanelLayout.h"
#include "PanelResourceTables.h"

namespace {

using namespace ApePanel;

// The row lies inside the band of the empty TEXTMSG, which runs from 205 to 256; the tallest
// fields here, 21 high, end at 246.
constexpr int kRowTop = 225;  // the editing row

// The y axis grows upwards, so Monday needs the highest number: a day's value is 8 minus its place
// in the week, as in Wednesday, 8 - 3 = 5. Each day is the middle of a band one unit high,
// Wednesday's from 4.5 to 5.5, which is why the graph's y range is 0.5 to 7.5.
constexpr AxisItemResource kWeekdays[] = {
    {"Monday", 7}, {"Tuesday", 6},  {"Wednesday", 5}, {"Thursday", 4},
    {"Friday", 3}, {"Saturday", 2}, {"Sunday", 1},
};

// x is the time of day in hours, y the day (Monday on top).
constexpr GraphResource kWeekGraph = {.plotArea = {13, 79, 156, 901},
                                      .xMinimum = 0.0,
                                      .xMaximum = 24.0,
                                      .yMinimum = 0.5,
                                      .yMaximum = 7.5,
                                      .xTimeFormat = "%H:%M",
                                      .yItems = kWeekdays,
                                      .cursors = 2,
                                      .cursorColor = MakeColor(0, 200, 0)};

// The id follows from the constant here and in Time and Button, while the entries written out in
// kApeControls carry their own. A renumbered constant can therefore give an id that is already
// used there, for example 14 gives 13, the id of TEXTMSG_FROM. The boxes stand 100 apart and are
// 90 wide; Sunday's ends at 710, where "From" begins.
constexpr ControlResource Day(int constant, const char* name, const char* label, int left) {
    return {.constant = constant,
            .id = constant - 1,
            .kind = CtrlKind::Checkbox,
            .name = name,
            .label = label,
            .geometry = {kRowTop, left, 16, 90},
            .callback = "onApeLine",
            .value = 0};
}

// The step of 1 takes a minute field from 59 to 60 or from 0 to -1, so its range has to reach one
// past 0 to 59 at both ends for the callback to see the overrun. The hour fields get 0 to 23,
// without that room.
constexpr ControlResource Time(int constant, const char* name, const char* label, int left,
                               double minimum, double maximum) {
    return {.constant = constant,
            .id = constant - 1,
            .kind = CtrlKind::Numeric,
            .name = name,
            .label = label,
            .geometry = {kRowTop, left, 21, 41},
            .callback = "onApeLine",
            .value = 0,
            .dataType = DATA_INT,
            .minimum = minimum,
            .maximum = maximum,
            .step = 1,
            .padding = 2};
}

// The top comes from the layout shared with the main panel, so a change there moves this row too.
// At 51 high the buttons end at 676, 34 above the bottom edge of the 710 high panel. A dimmed
// button, as Undo and Redo are at load, stays so until other code enables it.
constexpr ControlResource Button(int constant, const char* name, const char* label, int left,
                                 int height, const char* image, const char* callback, bool dimmed) {
    return {.constant = constant,
            .id = constant - 1,
            .kind = CtrlKind::PictureButton,
            .name = name,
            .label = label,
            .labelVisible = false,
            .geometry = {kStatusButtonsTop, left, height, 51},
            .dimmed = dimmed,
            .callback = callback,
            .image = image};
}

// PanelImageNames walks this table in order, so moving entries can change the order of the images
// it returns. The filter ring loads with no items and nothing selected (-1); its entries have to
// be filled in at run time.
const ControlResource kApeControls[] = {
    {.constant = GRAPH,
     .id = 1,
     .kind = CtrlKind::Graph,
     .name = "GRAPH",
     .labelVisible = false,
     .geometry = {5, 6, 191, 990},
     .callback = "onApeGraph",
     .graph = &kWeekGraph},
    {.constant = TEXTMSG,
     .id = 20,
     .kind = CtrlKind::TextMessage,
     .name = "TEXTMSG",
     .geometry = {205, 5, 51, 991},
     .text = ""},
    Day(CHECKBOX_MO, "CHECKBOX_MO", "Monday", 20),
    Day(CHECKBOX_TU, "CHECKBOX_TU", "Tuesday", 120),
    Day(CHECKBOX_WE, "CHECKBOX_WE", "Wednesday", 220),
    Day(CHECKBOX_TH, "CHECKBOX_TH", "Thursday", 320),
    Day(CHECKBOX_FR, "CHECKBOX_FR", "Friday", 420),
    Day(CHECKBOX_SA, "CHECKBOX_SA", "Saturday", 520),
    Day(CHECKBOX_SU, "CHECKBOX_SU", "Sunday", 620),
    {.constant = TEXTMSG_FROM,
     .id = 13,
     .kind = CtrlKind::TextMessage,
     .name = "TEXTMSG_FROM",
     .geometry = {kRowTop, 710, 16, 32},
     .text = "From"},
    // The minute fields take -1 and 60 for a moment: the callback turns them
    // into a borrow from or a carry into the hour.
    Time(NUMERIC_FROM_HOUR, "NUMERIC_FROM_HOUR", "Hour", 745, 0, 23),
    Time(NUMERIC_FROM_MINUTE, "NUMERIC_FROM_MINUTE", "Minute", 795, -1, 60),
    {.constant = TEXTMSG_TO,
     .id = 14,
     .kind = CtrlKind::TextMessage,
     .name = "TEXTMSG_TO",
     .geometry = {kRowTop, 860, 16, 22},
     .text = "To"},
    Time(NUMERIC_TO_HOUR, "NUMERIC_TO_HOUR", "Hour", 885, 0, 23),
    Time(NUMERIC_TO_MINUTE, "NUMERIC_TO_MINUTE", "Minute", 935, -1, 60),
    {.constant = RING,
     .id = 21,
     .kind = CtrlKind::Ring,
     .name = "RING",
     .labelVisible = false,
     .geometry = {275, 385, 19, 61},
     .callback = "onApeFilter",
     .textItems = true,
     .selected = -1},
    Button(PICTUREBUTTON_NEW, "PICTUREBUTTON_NEW", "Create new table", 9, 51, "new.png",
           "onNewTable", false),
    Button(PICTUREBUTTON_UNDO, "PICTUREBUTTON_UNDO", "Undo last table action", 109, 51, "undo.png",
           "onUndoTable", true),
    Button(PICTUREBUTTON_REDO, "PICTUREBUTTON_REDO", "Redo last table action", 179, 51, "redo.png",
           "onRedoTable", true),
    Button(PICTUREBUTTON_TABLE, "PICTUREBUTTON_TABLE", "Back to configuration", 915, 50, "back.png",
           "onApeQuit", false),
    {.constant = COMMANDBUTTON_QUIT,
     .id = 11,
     .kind = CtrlKind::CommandButton,
     .name = "COMMANDBUTTON_QUIT",
     .label = "",
     .geometry = {kStatusButtonsTop, 975, 21, 21},
     .visible = false,
     .callback = "onQuit"},
};

// The geometry is top, left, height, width, so the height comes before the width. The hidden quit
// button must stay in the table although nobody sees it, since closeControl refers to it. It leads
// to onQuit, whereas the visible back button calls onApeQuit.
const PanelResource kApePanels[] = {{.constant = PANEL_APE,
                                     .name = "PANEL_APE",
                                     .title = "Tarvik Active period editor",
                                     .geometry = {30, 10, kPanelHeight, kPanelWidth},
                                     .backColor = MakeColor(210, 230, 255),
                                     .callback = "onPanel",
                                     .controls = kApeControls,
                                     // The close box is the hidden quit button.
                                     .closeControl = COMMANDBUTTON_QUIT}};

}  // namespace

// Built at the first call and kept for the rest of the run, so the registration and the image list
// work from the same object and the reference stays valid.
const ResourceFile& ApeResourceFile() {
    static const ResourceFile file{.name = APE_RESOURCE, .panels = kApePanels};
    return file;
}
