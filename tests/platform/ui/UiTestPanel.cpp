/*
 * Builds the panel that the user interface tests work on and records the events its callbacks
 * receive. Constant tables describe the panel and its controls; TestPanel registers them together
 * with two callbacks, then loads the panel. Both callbacks append to the one recorder returned by
 * Recorded(), which guards its list with a mutex. As each TestPanel clears that shared recorder
 * when it is made and when it goes, two alive at once would wipe each other's events.
 */
#include "UiTestPanel.h"

#include "Threads.h"
#include "UiResource.h"
#include "UiView.h"
#include "UserInterface.h"

namespace {

// Keeps the id of the thread it runs on, so a test can check where a callback was called.
int OnTestControl(int panel, int control, int event, void*, int eventData1, int eventData2) {
    Recorded().Add({panel, control, event, eventData1, eventData2, CurrentThreadId()});
    return 0;
}

// Has no control to report, so it records 0 in that place.
int OnTestPanel(int panel, int event, void*, int eventData1, int eventData2) {
    Recorded().Add({panel, 0, event, eventData1, eventData2, CurrentThreadId()});
    return 0;
}

constexpr ItemResource kLetters[] = {{"a"}, {"b"}, {"c"}};
// Value and index differ for each item: index 0 bears 1, index 1 bears 2 and index 2 bears -1. A
// mix-up of the two therefore shows in a test.
constexpr ItemResource kNumbers[] = {{"one", 1}, {"two", 2}, {"minus", -1}};
// The table tests count on these widths. The table's left edge is 10 and its row labels take 40,
// so the columns start at x 50, 90 and 150 and the last ends before 200.
constexpr ColumnResource kColumns[] = {
    {.cellType = CELL_NUMERIC, .dataType = DATA_INT, .width = 40, .label = "Number"},
    {.cellType = CELL_STRING, .width = 60, .label = "Text"},
    {.cellType = CELL_RING, .width = 50, .label = "Choice"},
};
// plotArea is top, left, height and width, measured from the graph's own corner. The point
// conversion test depends on it and on the axis limits.
constexpr GraphResource kGraph = {.plotArea = {20, 50, 150, 200},
                                  .xMinimum = 0,
                                  .xMaximum = 24,
                                  .yMinimum = 0,
                                  .yMaximum = 10,
                                  .cursors = 2,
                                  .cursorColor = MakeColor(255, 0, 0)};

// Must equal the name passed to RegisterCtrlCallback in the TestPanel constructor, as the controls
// refer to their callback by name.
constexpr const char* kCallback = "onTestControl";

// Geometry is top, left, height, width. Entries that leave out the callback, such as TEST_REAL,
// are not tied to OnTestControl. TEST_SHORT is given eight characters of text against a maxLength
// of 5. Designated initializers have to follow the order in which the fields are declared.
const ControlResource kControls[] = {
    {.constant = TEST_STRING,
     .id = 1,
     .kind = CtrlKind::String,
     .name = "TEST_STRING",
     .label = "Name",
     .geometry = {10, 10, 20, 100},
     .callback = kCallback,
     .text = "abc"},
    {.constant = TEST_MESSAGE,
     .id = 2,
     .kind = CtrlKind::TextMessage,
     .name = "TEST_MESSAGE",
     .geometry = {40, 10, 20, 100},
     .text = "hello"},
    {.constant = TEST_INT,
     .id = 3,
     .kind = CtrlKind::Numeric,
     .name = "TEST_INT",
     .geometry = {70, 10, 20, 50},
     .callback = kCallback,
     .value = 3,
     .dataType = DATA_INT,
     .minimum = 0,
     .maximum = 10},
    {.constant = TEST_REAL,
     .id = 4,
     .kind = CtrlKind::Numeric,
     .name = "TEST_REAL",
     .geometry = {70, 70, 20, 50},
     .value = 0.5,
     .dataType = DATA_DOUBLE,
     .minimum = -1,
     .maximum = 1,
     .precision = 3},
    {.constant = TEST_SLIDE,
     .id = 5,
     .kind = CtrlKind::NumericSlide,
     .name = "TEST_SLIDE",
     .geometry = {70, 130, 20, 100},
     .mode = MODE_INDICATOR,
     .dataType = DATA_DOUBLE},
    {.constant = TEST_CHECK,
     .id = 6,
     .kind = CtrlKind::Checkbox,
     .name = "TEST_CHECK",
     .geometry = {70, 240, 16, 60},
     .callback = kCallback},
    {.constant = TEST_TEXT_RING,
     .id = 7,
     .kind = CtrlKind::Ring,
     .name = "TEST_TEXT_RING",
     .geometry = {40, 120, 20, 60},
     .callback = kCallback,
     .items = kLetters,
     .textItems = true,
     .selected = 1},
    {.constant = TEST_INT_RING,
     .id = 8,
     .kind = CtrlKind::Ring,
     .name = "TEST_INT_RING",
     .geometry = {40, 190, 20, 60},
     .items = kNumbers,
     .selected = 0},
    {.constant = TEST_LIST,
     .id = 9,
     .kind = CtrlKind::ListBox,
     .name = "TEST_LIST",
     .geometry = {10, 320, 80, 100},
     .callback = kCallback},
    {.constant = TEST_BUTTON,
     .id = 10,
     .kind = CtrlKind::CommandButton,
     .name = "TEST_BUTTON",
     .label = "Go",
     .geometry = {10, 120, 20, 40},
     .callback = kCallback},
    {.constant = TEST_PICTURE_BUTTON,
     .id = 11,
     .kind = CtrlKind::PictureButton,
     .name = "TEST_PICTURE_BUTTON",
     .geometry = {10, 170, 30, 30},
     .callback = kCallback,
     .image = "one.png"},
    {.constant = TEST_PICTURE,
     .id = 12,
     .kind = CtrlKind::Picture,
     .name = "TEST_PICTURE",
     .geometry = {10, 210, 30, 30},
     .visible = false,
     .image = "two.png"},
    {.constant = TEST_TABLE,
     .id = 13,
     .kind = CtrlKind::Table,
     .name = "TEST_TABLE",
     .geometry = {100, 10, 300, 400},
     .callback = kCallback,
     .columns = kColumns,
     .columnLabelsHeight = 30},
    {.constant = TEST_GRAPH,
     .id = 14,
     .kind = CtrlKind::Graph,
     .name = "TEST_GRAPH",
     .geometry = {10, 500, 200, 300},
     .callback = kCallback,
     .graph = &kGraph},
    {.constant = TEST_TIMER,
     .id = 15,
     .kind = CtrlKind::Timer,
     .name = "TEST_TIMER",
     .callback = kCallback,
     .interval = 0.001},
    {.constant = TEST_SPLITTER,
     .id = 16,
     .kind = CtrlKind::Splitter,
     .name = "TEST_SPLITTER",
     .geometry = {95, 0, 2, 800}},
    {.constant = TEST_SHORT,
     .id = 17,
     .kind = CtrlKind::String,
     .name = "TEST_SHORT",
     .geometry = {40, 260, 20, 50},
     .text = "12345678",
     .maxLength = 5},
};

// The constant 1 is the number the constructor passes to LoadPanel, and the callback name must
// match the one it registers.
const PanelResource kPanels[] = {{.constant = 1,
                                  .name = "PANEL_TEST",
                                  .title = "Test",
                                  .geometry = {50, 60, 420, 820},
                                  .callback = "onTestPanel",
                                  .controls = kControls}};

}  // namespace

void EventRecorder::Add(const RecordedEvent& event) {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back(event);
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on adding
// events.
std::vector<RecordedEvent> EventRecorder::Events() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return events_;
}

void EventRecorder::Clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.clear();
}

// The local static is built on first use, and the language makes that safe when several threads
// arrive together.
EventRecorder& Recorded() {
    static EventRecorder recorder;
    return recorder;
}

// Resources and callbacks are registered first, so their names are known when the panel loads. The
// recorder is cleared before LoadPanel, not after, so events recorded during loading are kept.
TestPanel::TestPanel() {
    RegisterPanelResources(ResourceFile{.name = "test.uir", .panels = kPanels});
    RegisterCtrlCallback("onTestControl", OnTestControl);
    RegisterPanelCallback("onTestPanel", OnTestPanel);
    Recorded().Clear();
    handle_ = LoadPanel(0, "test.uir", 1);
}

// The panel is discarded before the dispatch, or its queued events would still reach the
// callbacks. Clearing comes last to remove whatever these two steps record.
TestPanel::~TestPanel() {
    DiscardPanel(handle_);
    DispatchUserInterfaceEvents();  // drops what was queued for the panel
    Recorded().Clear();
}
