#pragma once

// The model's own records, shared by the layer's source files only; other
// modules use UserInterface.h, UiTable.h, UiGraph.h, UiView.h and
// UiResource.h.
//
// Every field below is guarded by Model::mutex unless it says otherwise.
// Change tracking: every mutation takes the next serial (Touch...), and the
// touched record keeps it in its `changed` field; the panel keeps the newest
// serial of anything on it in `contentChanged`, so a reader skips what did
// not change.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "UiGraph.h"
#include "UiPopups.h"
#include "UiResource.h"
#include "UiTypes.h"
#include "UiView.h"

namespace uimodel {

using RingItems = std::shared_ptr<const std::vector<std::string>>;

// An owned record that copies with its owner (a duplicated control gets its
// own table and graph).
template <class T>
class DeepCopied {
  public:
    DeepCopied() = default;
    explicit DeepCopied(std::unique_ptr<T> value) : value_(std::move(value)) {}
    DeepCopied(const DeepCopied& other)
        : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    DeepCopied& operator=(const DeepCopied& other) {
        value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    DeepCopied(DeepCopied&&) = default;
    DeepCopied& operator=(DeepCopied&&) = default;

    T* get() const { return value_.get(); }
    T* operator->() const { return value_.get(); }
    T& operator*() const { return *value_; }
    explicit operator bool() const { return value_ != nullptr; }

  private:
    std::unique_ptr<T> value_;
};
const RingItems& EmptyRingItems();

struct Item {
    std::string label;
    int intValue = 0;
    std::string textValue;
};

struct Cell {
    CellType type = CELL_STRING;
    DataType dataType = DATA_DOUBLE;
    int precision = -1;
    CtrlMode mode = MODE_HOT;
    std::string font;
    int pointSize = 0;
    bool dimmed = false;
    int bgColor = COLOR_WHITE;
    int textColor = COLOR_BLACK;
    int buttonColor = COLOR_DEFAULT_BUTTON;
    bool hideRingArrow = false;
    double number = 0.0;
    std::string text;
    int image = 0;
    RingItems ringItems = EmptyRingItems();
    int ringIndex = -1;
    std::uint64_t changed = 0;
};

struct Column {
    CellType cellType = CELL_STRING;
    DataType dataType = DATA_DOUBLE;
    int width = 50;
    std::string label;
    bool labelWrap = false;
    bool labelCentred = false;
    std::string labelFont;
    int labelPointSize = 0;
    bool hideRingArrow = false;
    std::uint64_t changed = 0;
};

struct Row {
    std::vector<Cell> cells;
    std::uint64_t changed = 0;  // the newest serial of its cells
};

struct MenuItem {
    int id = 0;
    bool separator = false;
    std::string name;
    bool dimmed = false;
    MenuItemCallback callback = nullptr;
    void* callbackData = nullptr;
};

// One copied cell of the clipboard.
struct ClipValue {
    bool isNumber = false;
    double number = 0.0;
    std::string text;
    int image = 0;
};

struct Table {
    std::vector<Column> columns;
    std::vector<Row> rows;
    int columnLabelsHeight = 20;
    bool rowLabelsVisible = true;
    int rowLabelsWidth = 40;
    int rowHeight = 20;
    Rect selection{};
    Point activeCell{};
    Point shownCell{};              // ShowTableCell's last cell
    std::uint64_t showRequest = 0;  // and the serial of its request
    int scrollX = 0;
    int scrollY = 0;
    bool builtInMenuHidden = false;
    std::vector<MenuItem> menu;
    int nextMenuId = 1;
    std::uint64_t structureChanged = 0;  // rows or columns inserted or deleted
    std::uint64_t cellsChanged = 0;      // the newest serial of any cell or column
    std::uint64_t stateChanged = 0;      // selection, active cell, menu, table attributes
};

struct Cursor {
    double x = 0.0;
    double y = 0.0;
    int color = COLOR_BLACK;
    int pointStyle = 0;
    CursorStyle style = CURSOR_VERTICAL_LINE;
    bool movable = false;
};

struct AxisState {
    double minimum = 0.0;
    double maximum = 10.0;
    std::string timeFormat;
    std::vector<std::pair<std::string, double>> items;
};

struct Graph {
    Rect plotArea{};
    AxisState xAxis;
    AxisState yAxis;
    int defaultCursorColor = COLOR_BLACK;
    std::vector<Cursor> cursors;
    std::vector<IntensityPlotSnapshot> plots;
    std::vector<AnnotationSnapshot> annotations;
    int nextPlotHandle = 1;
    std::uint64_t changed = 0;
};

struct Control {
    int constant = 0;
    CtrlKind kind = CtrlKind::TextMessage;
    std::string name;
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
    bool sizeToText = false;  // text messages (UiResource.h)
    std::string toolTip;
    double number = 0.0;
    std::string text;
    DataType dataType = DATA_INT;
    double minimum = 0.0;
    double maximum = 100.0;
    double step = 1.0;
    int precision = 2;
    int padding = 0;
    int maxLength = 0;
    std::vector<Item> items;
    bool textItems = false;
    int index = -1;
    int image = 0;
    double interval = 0.0;
    bool enabled = false;
    double due = 0.0;          // program seconds of the next tick
    bool tickPending = false;  // a tick waits in the queue
    CtrlCallback callback = nullptr;
    void* callbackData = nullptr;
    std::string callbackName;
    DeepCopied<Table> table;
    DeepCopied<Graph> graph;
    std::uint64_t changed = 0;  // attributes and value
};

struct Panel {
    int handle = 0;
    int parent = 0;
    std::string name;
    std::string title;
    Rect geometry{};
    int backColor = COLOR_WHITE;
    bool visible = false;
    int activeControl = 0;
    int closeControl = 0;  // PanelAttr::CloseCtrl
    int sizings = 0;       // sizings of its window that the program answered
    PanelCallback callback = nullptr;
    void* callbackData = nullptr;
    std::string callbackName;
    std::vector<std::unique_ptr<Control>> controls;  // by constant; null where none
    int nextConstant = 1;
    std::uint64_t changed = 0;            // its own attributes
    std::uint64_t contentChanged = 0;     // anything on it
    std::uint64_t controlSetChanged = 0;  // controls added or removed
};

enum class QueuedKind { Control, Panel, Main, Menu, Timer, Sizing };

struct QueuedEvent {
    QueuedKind kind = QueuedKind::Control;
    int panel = 0;
    int control = 0;
    int event = EVENT_NONE;
    int eventData1 = 0;
    int eventData2 = 0;
    int item = 0;  // menu items
    bool userInput = false;
    Rect rect{};  // sizing
};

struct WaitingPopup {
    PopupRequest request;
    bool answered = false;
    PopupAnswer answer;
};

struct Model {
    std::mutex mutex;
    std::uint64_t serial = 0;
    std::vector<std::unique_ptr<Panel>> panels;  // by handle; null where discarded
    std::vector<int> panelOrder;                 // live handles, oldest first
    int activePanel = 0;
    std::uint64_t panelSetChanged = 0;
    std::uint64_t globalChanged = 0;  // active panel, pointer shape, taskbar text

    std::deque<QueuedEvent> queue;
    bool quitRequested = false;
    int quitCode = 0;
    std::uint64_t loopWakes = 0;  // counts reasons for the headless loop to look again
    std::condition_variable loopCondition;

    MainCallback mainCallback = nullptr;
    void* mainCallbackData = nullptr;

    PointerShape pointerShape = POINTER_DEFAULT;
    int pointerPanel = 0;
    int pointerX = 0;
    int pointerY = 0;
    bool pointerLeft = false;
    bool pointerRight = false;
    std::string taskbarText;

    std::vector<std::vector<ClipValue>> clipboard;  // rows of cells

    // Popups: guarded by popupMutex, never held with `mutex`.
    std::mutex popupMutex;
    std::condition_variable popupCondition;
    std::deque<std::shared_ptr<WaitingPopup>> waitingPopups;  // not yet shown
    std::vector<std::shared_ptr<WaitingPopup>> openPopups;    // shown or waiting
    PopupAnswerer popupAnswerer;
    int nextPopupId = 1;
    bool popupsClosed = false;  // SetPopupsClosed

    // The view. Other threads only call its Wake(), under viewMutex, so a
    // view being detached is never woken after AttachUserInterfaceView
    // returns.
    std::mutex viewMutex;
    std::atomic<UiView*> view{nullptr};
    std::atomic<bool> viewWakePending{false};
    std::atomic<int> mainThread{0};  // CurrentThreadId of the dispatching thread
};

Model& TheModel();

// Under the lock --------------------------------------------------------------
Panel* FindPanel(Model& model, int panel);
Control* FindControl(Model& model, int panel, int control);
// Takes the next serial for a change of the control (its attributes or value).
void TouchControl(Model& model, Panel& panel, Control& control);
void TouchPanel(Model& model, Panel& panel);
// A change of a table's cell: marks the cell, its row, the table and the panel.
void TouchCell(Model& model, Panel& panel, Table& table, Row& row, Cell& cell);
void TouchTableStructure(Model& model, Panel& panel, Table& table);
void TouchTableState(Model& model, Panel& panel, Table& table);
void TouchGraph(Model& model, Panel& panel, Graph& graph);
void TouchGlobal(Model& model);
// Queues an event and counts a wake for the loop.
void QueueEvent(Model& model, const QueuedEvent& event);
// Counts a reason for the headless loop to look again (a timer changed).
void MarkLoopWake(Model& model);

// Without the lock ------------------------------------------------------------
// After a change: wakes the view once per pass.
void NotifyChanged(Model& model);
// After queueing an event, changing a timer or asking to quit: wakes the
// headless loop and the view.
void NotifyLoop(Model& model);

// A scope that holds the lock and, when it ends, tells the view about the
// change it made (when `changed` was set).
class ModelChange {
  public:
    explicit ModelChange(Model& model) : model_(model), lock_(model.mutex) {}
    ~ModelChange() {
        lock_.unlock();
        if (changed) {
            NotifyChanged(model_);
        }
        if (loop) {
            NotifyLoop(model_);
        }
    }
    ModelChange(const ModelChange&) = delete;
    ModelChange& operator=(const ModelChange&) = delete;

    bool changed = false;
    bool loop = false;

  private:
    Model& model_;
    std::unique_lock<std::mutex> lock_;
};

// Kinds -------------------------------------------------------------------------
bool HasTextValue(CtrlKind kind);
bool HasNumberValue(CtrlKind kind);
bool HasItems(CtrlKind kind);
bool HasImage(CtrlKind kind);

// Builds a control from its resource row (callbacks bound by name).
std::unique_ptr<Control> BuildControl(const ControlResource& resource);
// The callback registries (own lock, taken inside the model's).
CtrlCallback LookUpCtrlCallback(const std::string& name);
PanelCallback LookUpPanelCallback(const std::string& name);

// Answers every open popup as a closed dialog (the view went away).
void CloseOpenPopups(Model& model);

// Numbers of a numeric control kept within its range and type.
double CoerceNumber(const Control& control, double value);

}  // namespace uimodel
