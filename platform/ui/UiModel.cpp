/*
 * Holds the single shared model behind the control layer and the helpers that find, mark and build
 * its parts. A change is recorded by a Touch function, which stamps the altered object and its
 * panel with a new value of one rising serial; the Notify functions then wake the view or the
 * event loop. The Touch, Find and queue helpers take no lock themselves, so their callers must
 * hold the model's lock. Callback and image names live in two registries with mutexes of their
 * own, and BuildControl draws on both when it turns a resource into a Control.
 */
#include "UiModel.h"

#include <chrono>
#include <cmath>
#include <unordered_map>

#include "Clock.h"
#include "UserInterface.h"

namespace uimodel {

// One shared empty list, so code can hold a RingItems that is never null without allocating a new
// one each time.
const RingItems& EmptyRingItems() {
    static const RingItems empty = std::make_shared<const std::vector<std::string>>();
    return empty;
}

Model& TheModel() {
    // Never destroyed: detached threads may still call the layer while the
    // process ends.
    static Model* model = new Model;
    return *model;
}

// Ids are indexes into model.panels, and slot 0 is never handed out: with 4 slots, ids 1 to 3 can
// match. A slot whose pointer is empty gives nullptr as well, so callers must test the result even
// for an id within range.
Panel* FindPanel(Model& model, int panel) {
    if (panel <= 0 || panel >= static_cast<int>(model.panels.size())) {
        return nullptr;
    }
    return model.panels[static_cast<std::size_t>(panel)].get();
}

Control* FindControl(Model& model, int panel, int control) {
    Panel* p = FindPanel(model, panel);
    if (p == nullptr || control <= 0 || control >= static_cast<int>(p->controls.size())) {
        return nullptr;
    }
    return p->controls[static_cast<std::size_t>(control)].get();
}

// Both marks get the same serial, so a reader that remembers the last serial it saw can check
// panel.contentChanged first and look into the controls only when that is newer.
void TouchControl(Model& model, Panel& panel, Control& control) {
    const std::uint64_t serial = ++model.serial;
    control.changed = serial;
    panel.contentChanged = serial;
}

// For a change of the panel itself. The marks of its controls stay as they are.
void TouchPanel(Model& model, Panel& panel) {
    const std::uint64_t serial = ++model.serial;
    panel.changed = serial;
    panel.contentChanged = serial;
}

// Stamps each level from the cell up to the panel, so that a changed cell can be found by
// following the newer serials down. Leaving out one level would hide the change from a reader that
// stops there.
void TouchCell(Model& model, Panel& panel, Table& table, Row& row, Cell& cell) {
    const std::uint64_t serial = ++model.serial;
    cell.changed = serial;
    row.changed = serial;
    table.cellsChanged = serial;
    panel.contentChanged = serial;
}

// A new structure also counts as new cell contents, hence cellsChanged is stamped too.
void TouchTableStructure(Model& model, Panel& panel, Table& table) {
    const std::uint64_t serial = ++model.serial;
    table.structureChanged = serial;
    table.cellsChanged = serial;
    panel.contentChanged = serial;
}

void TouchTableState(Model& model, Panel& panel, Table& table) {
    const std::uint64_t serial = ++model.serial;
    table.stateChanged = serial;
    panel.contentChanged = serial;
}

void TouchGraph(Model& model, Panel& panel, Graph& graph) {
    const std::uint64_t serial = ++model.serial;
    graph.changed = serial;
    panel.contentChanged = serial;
}

void TouchGlobal(Model& model) {
    model.globalChanged = ++model.serial;
}

// Only queues the event and counts the wake; a waiting loop is not notified until NotifyLoop is
// called.
void QueueEvent(Model& model, const QueuedEvent& event) {
    model.queue.push_back(event);
    ++model.loopWakes;
}

void MarkLoopWake(Model& model) {
    ++model.loopWakes;
}

namespace {

void WakeView(Model& model) {
    if (model.view.load(std::memory_order_acquire) == nullptr) {
        return;
    }
    // One wake per pass of the view: the flag is cleared when the view
    // dispatches, so a burst of changes schedules a single pass.
    if (model.viewWakePending.load(std::memory_order_relaxed) ||
        model.viewWakePending.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    // The pointer is read again under viewMutex, because the view may have gone since the unlocked
    // test at the top.
    std::lock_guard<std::mutex> guard(model.viewMutex);
    if (UiView* view = model.view.load(std::memory_order_acquire)) {
        view->Wake();
    }
}

}  // namespace

void NotifyChanged(Model& model) {
    WakeView(model);
}

// Wakes every thread waiting on loopCondition and the view as well; NotifyChanged wakes the view
// alone.
void NotifyLoop(Model& model) {
    model.loopCondition.notify_all();
    WakeView(model);
}

bool HasTextValue(CtrlKind kind) {
    return kind == CtrlKind::String || kind == CtrlKind::TextMessage;
}

bool HasNumberValue(CtrlKind kind) {
    return kind == CtrlKind::Numeric || kind == CtrlKind::NumericSlide ||
           kind == CtrlKind::Checkbox;
}

bool HasItems(CtrlKind kind) {
    return kind == CtrlKind::Ring || kind == CtrlKind::ListBox;
}

bool HasImage(CtrlKind kind) {
    return kind == CtrlKind::Picture || kind == CtrlKind::PictureButton;
}

// Every non-finite value becomes the minimum, plus infinity included, because NaN would slip
// through both comparisons below. Kind, limits and dataType must be set before the call. For an
// int control from 0 to 10, 7.5 becomes 8 and 12.3 becomes 10.
double CoerceNumber(const Control& control, double value) {
    if (!std::isfinite(value)) {
        value = control.minimum;
    }
    if (control.kind == CtrlKind::Checkbox) {
        return value != 0.0 ? 1.0 : 0.0;
    }
    if (value < control.minimum) {
        value = control.minimum;
    }
    if (value > control.maximum) {
        value = control.maximum;
    }
    if (control.dataType == DATA_INT) {
        value = std::round(value);
    }
    return value;
}

namespace {

// Controls and panels have separate maps, so the same name may stand for one callback of each
// type.
struct CallbackRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, CtrlCallback> controls;
    std::unordered_map<std::string, PanelCallback> panels;
};

CallbackRegistry& Callbacks() {
    static CallbackRegistry* registry = new CallbackRegistry;
    return *registry;
}

struct ImageRegistry {
    std::mutex mutex;
    // The empty name fills slot 0, so real images start at id 1 and 0 can mean no image.
    std::vector<std::string> names{""};  // bitmap id n is names[n]
    std::unordered_map<std::string, int> ids;
};

ImageRegistry& Images() {
    static ImageRegistry* registry = new ImageRegistry;
    return *registry;
}

}  // namespace

// Returns nullptr both for an empty name and for one that is not registered.
CtrlCallback LookUpCtrlCallback(const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    CallbackRegistry& registry = Callbacks();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto found = registry.controls.find(name);
    return found == registry.controls.end() ? nullptr : found->second;
}

PanelCallback LookUpPanelCallback(const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    CallbackRegistry& registry = Callbacks();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto found = registry.panels.find(name);
    return found == registry.panels.end() ? nullptr : found->second;
}

// Builds a control on its own, without touching the model; the caller owns it and has to place it
// in a panel. Fields that later steps depend on, such as kind and limits, are set first.
std::unique_ptr<Control> BuildControl(const ControlResource& resource) {
    auto control = std::make_unique<Control>();
    Control& c = *control;
    c.constant = resource.constant;
    c.kind = resource.kind;
    c.name = resource.name;
    c.label = resource.label;
    c.labelVisible = resource.labelVisible;
    c.geometry = resource.geometry;
    c.visible = resource.kind == CtrlKind::Timer ? false : resource.visible;
    c.dimmed = resource.dimmed;
    c.mode = resource.mode;
    c.callbackName = resource.callback;
    // Looked up once, at this point, so a callback has to be registered before the control is
    // built for this field to be filled.
    c.callback = LookUpCtrlCallback(c.callbackName);
    // A negative resource colour asks for the default of the kind: transparent for text messages,
    // white for the rest.
    c.textBgColor = resource.textBgColor >= 0                ? resource.textBgColor
                    : resource.kind == CtrlKind::TextMessage ? COLOR_TRANSPARENT
                                                             : COLOR_WHITE;
    c.sizeToText = resource.kind == CtrlKind::TextMessage && resource.sizeToText;
    c.dataType = resource.dataType;
    c.minimum = resource.minimum;
    c.maximum = resource.maximum;
    c.step = resource.step;
    c.precision = resource.precision;
    c.padding = resource.padding;
    c.maxLength = resource.maxLength;
    if (HasTextValue(c.kind)) {
        c.text = resource.textFrom != nullptr ? resource.textFrom() : std::string(resource.text);
        // A maxLength of 0 or less means no limit. The length counts bytes of the string, so a
        // limit of 5 turns "abcdefg" into "abcde".
        if (c.maxLength > 0 && c.text.size() > static_cast<std::size_t>(c.maxLength)) {
            c.text.resize(static_cast<std::size_t>(c.maxLength));
        }
    }
    // Must come before CoerceNumber, which falls back to the minimum for a non-finite value; for a
    // checkbox that has to be 0.
    if (c.kind == CtrlKind::Checkbox) {
        c.minimum = 0.0;
        c.maximum = 1.0;
    }
    if (HasNumberValue(c.kind)) {
        c.number = CoerceNumber(c, resource.value);
    }
    c.textItems = resource.textItems;
    for (const ItemResource& item : resource.items) {
        Item i;
        i.label = item.label;
        i.intValue = item.value;
        // An item without a text value of its own uses its label.
        i.textValue = item.text != nullptr ? item.text : item.label;
        c.items.push_back(std::move(i));
    }
    // A ring with items always shows one of them.
    if (c.items.empty()) {
        c.index = -1;
    } else if (resource.selected >= 0 && resource.selected < static_cast<int>(c.items.size())) {
        c.index = resource.selected;
    } else {
        // A selection outside the list falls back to the first item: with 3 items, 3 or -1 selects
        // 0.
        c.index = 0;
    }
    if (HasImage(c.kind)) {
        c.image = GetImageBitmap(resource.image);
    }
    if (c.kind == CtrlKind::Timer) {
        c.interval = resource.interval;
        c.enabled = resource.enabled;
        // The first tick is due one full interval after building, not at once.
        c.due = ClockSeconds() + c.interval;
    }
    if (c.kind == CtrlKind::Table) {
        auto table = std::make_unique<Table>();
        table->columnLabelsHeight = resource.columnLabelsHeight;
        for (const ColumnResource& column : resource.columns) {
            Column col;
            col.cellType = column.cellType;
            col.dataType = column.dataType;
            col.width = column.width;
            col.label = column.label;
            table->columns.push_back(std::move(col));
        }
        c.table = DeepCopied<Table>(std::move(table));
    }
    if (c.kind == CtrlKind::Graph) {
        auto graph = std::make_unique<Graph>();
        if (resource.graph != nullptr) {
            const GraphResource& g = *resource.graph;
            graph->plotArea = g.plotArea;
            graph->xAxis.minimum = g.xMinimum;
            graph->xAxis.maximum = g.xMaximum;
            graph->xAxis.timeFormat = g.xTimeFormat;
            graph->yAxis.minimum = g.yMinimum;
            graph->yAxis.maximum = g.yMaximum;
            for (const AxisItemResource& item : g.yItems) {
                graph->yAxis.items.emplace_back(item.label, item.value);
            }
            graph->defaultCursorColor = g.cursorColor;
            for (int i = 0; i < g.cursors; ++i) {
                Cursor cursor;
                cursor.color = g.cursorColor;
                graph->cursors.push_back(cursor);
            }
        } else {
            // Without a graph resource the plot area fills the whole control. It starts at 0, 0
            // because it is relative to the control, not to the panel.
            graph->plotArea = Rect{0, 0, resource.geometry.height, resource.geometry.width};
        }
        c.graph = DeepCopied<Graph>(std::move(graph));
    }
    return control;
}

}  // namespace uimodel

using namespace uimodel;

// Registering a name again replaces the earlier callback for later lookups; controls already built
// are not updated here.
void RegisterCtrlCallback(const std::string& name, CtrlCallback callback) {
    CallbackRegistry& registry = Callbacks();
    std::lock_guard<std::mutex> guard(registry.mutex);
    registry.controls[name] = callback;
}

void RegisterPanelCallback(const std::string& name, PanelCallback callback) {
    CallbackRegistry& registry = Callbacks();
    std::lock_guard<std::mutex> guard(registry.mutex);
    registry.panels[name] = callback;
}

// The same name gives the same id each time, and a new name gets the next free slot. Search and
// insertion share one lock, so two threads cannot give one name two ids.
int GetImageBitmap(const std::string& imageName) {
    if (imageName.empty()) {
        return 0;
    }
    ImageRegistry& registry = Images();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto found = registry.ids.find(imageName);
    if (found != registry.ids.end()) {
        return found->second;
    }
    const int id = static_cast<int>(registry.names.size());
    registry.names.push_back(imageName);
    registry.ids.emplace(imageName, id);
    return id;
}

std::string GetBitmapImageName(int bitmap) {
    ImageRegistry& registry = Images();
    std::lock_guard<std::mutex> guard(registry.mutex);
    if (bitmap <= 0 || bitmap >= static_cast<int>(registry.names.size())) {
        return {};
    }
    // Returned as a copy, since a reference could dangle once another thread adds a name and the
    // vector grows.
    return registry.names[static_cast<std::size_t>(bitmap)];
}

double UiTimerSeconds() {
    using Steady = std::chrono::steady_clock;
    // Set by the first call, which therefore returns about 0. Only differences between two results
    // are meaningful, and the steady clock keeps them unaffected by changes to the system time.
    static const Steady::time_point start = Steady::now();
    return std::chrono::duration<double>(Steady::now() - start).count();
}
