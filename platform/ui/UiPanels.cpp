// Panels: loading from the built-in resources, duplicating, showing, hiding,
// discarding, their attributes; the pointer and the system attributes.

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "UiModel.h"
#include "UserInterface.h"

using namespace uimodel;

namespace {

// Kept under a mutex of its own, apart from the model's; LoadPanel has let go of it before it
// locks the model. An empty fault means that no load is made to fail.
struct ResourceRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, ResourceFile> files;
    PanelLoadFault fault;
};

// Created on first use and never deleted, so it can be used from static initialisers and is still
// there while other statics are destroyed at exit.
ResourceRegistry& Resources() {
    static ResourceRegistry* registry = new ResourceRegistry;
    return *registry;
}

// Needs the model's lock. The handle is the index in model.panels, which only grows: the first
// panel gets 1, and a discarded panel leaves a null slot behind. An old handle therefore finds
// nothing instead of a newer panel.
int AddPanel(Model& model, std::unique_ptr<Panel> panel) {
    if (model.panels.empty()) {
        model.panels.emplace_back();  // handle 0 is never a panel
    }
    const int handle = static_cast<int>(model.panels.size());
    panel->handle = handle;
    model.panelOrder.push_back(handle);
    model.panels.push_back(std::move(panel));
    Panel& added = *model.panels.back();
    TouchPanel(model, added);
    // Everything on a new panel is new to a view, whatever serials a copy
    // carried over from its source.
    const std::uint64_t serial = added.changed;
    for (auto& control : added.controls) {
        if (!control) {
            continue;
        }
        control->changed = serial;
        if (control->table) {
            control->table->structureChanged = serial;
            control->table->cellsChanged = serial;
            control->table->stateChanged = serial;
        }
        if (control->graph) {
            control->graph->changed = serial;
        }
    }
    added.controlSetChanged = serial;
    model.panelSetChanged = serial;
    return handle;
}

// Removes a panel and its children, recursively.
void RemovePanel(Model& model, int handle) {
    // The loop runs over a copy because the recursive call erases from panelOrder. The copy can
    // name panels that are already gone: if 2 is a child of 1 and 3 a child of 2, removing 1
    // removes 2 and with it 3, and the loop then still reaches 3. The null test covers that.
    for (int child : std::vector<int>(model.panelOrder)) {
        Panel* p = FindPanel(model, child);
        if (p != nullptr && p->parent == handle) {
            RemovePanel(model, child);
        }
    }
    // The slot is emptied, not erased, since erasing it would shift the handles of later panels.
    model.panels[static_cast<std::size_t>(handle)].reset();
    model.panelOrder.erase(std::remove(model.panelOrder.begin(), model.panelOrder.end(), handle),
                           model.panelOrder.end());
    // Neither the active panel nor the pointer's panel may go on naming a discarded one; 0 stands
    // for none.
    if (model.activePanel == handle) {
        model.activePanel = 0;
    }
    if (model.pointerPanel == handle) {
        model.pointerPanel = 0;
    }
}

// A panel's top-left corner on the screen: a child's place is in its parent.
Point ScreenOrigin(Model& model, int handle) {
    Point origin;
    // Adds up the places from the panel to its outermost parent: a child at left 30 in a parent at
    // left 100 is at 130. The walk ends at parent 0, and the limit of 64 steps ends it even if the
    // parents formed a ring.
    for (int depth = 0; depth < 64; ++depth) {
        Panel* p = FindPanel(model, handle);
        if (p == nullptr) {
            break;
        }
        origin.x += p->geometry.left;
        origin.y += p->geometry.top;
        handle = p->parent;
    }
    return origin;
}

}  // namespace

void RegisterPanelResources(const ResourceFile& file) {
    ResourceRegistry& registry = Resources();
    std::lock_guard<std::mutex> guard(registry.mutex);
    // Registering a second file under the same name replaces the first.
    registry.files[file.name] = file;
}

const ResourceFile* FindPanelResources(const std::string& name) {
    ResourceRegistry& registry = Resources();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto found = registry.files.find(name);
    return found == registry.files.end() ? nullptr : &found->second;
}

// Null covers both an unknown file and a constant the file does not have, so LoadPanel answers
// UI_ERR_RESOURCE for either.
const PanelResource* FindPanelResource(const std::string& resource, int panelConstant) {
    const ResourceFile* file = FindPanelResources(resource);
    if (file == nullptr) {
        return nullptr;
    }
    for (const PanelResource& panel : file->panels) {
        if (panel.constant == panelConstant) {
            return &panel;
        }
    }
    return nullptr;
}

void SetPanelLoadFault(PanelLoadFault fault) {
    ResourceRegistry& registry = Resources();
    std::lock_guard<std::mutex> guard(registry.mutex);
    registry.fault = std::move(fault);
}

int LoadPanel(int parent, const std::string& resource, int panelConstant) {
    const PanelResource* definition = FindPanelResource(resource, panelConstant);
    if (definition == nullptr) {
        return UI_ERR_RESOURCE;
    }
    // The fault function is copied under the registry's lock and called without it. The mutex is
    // not recursive, so a fault function that used the registry would otherwise block on it.
    PanelLoadFault fault;
    {
        ResourceRegistry& registry = Resources();
        std::lock_guard<std::mutex> guard(registry.mutex);
        fault = registry.fault;
    }
    if (fault && fault(resource, panelConstant)) {
        return UI_ERR_LOAD;
    }

    // The panel is built before the model's lock is taken: binding names and
    // images take locks of their own.
    auto panel = std::make_unique<Panel>();
    panel->name = definition->name;
    panel->title = definition->title;
    panel->geometry = definition->geometry;
    panel->backColor = definition->backColor;
    panel->callbackName = definition->callback;
    panel->callback = LookUpPanelCallback(panel->callbackName);
    panel->closeControl = definition->closeControl;
    // Controls are indexed by their constant, so the largest one sets the size. Constants 2 and 5
    // give six slots, with 0, 1, 3 and 4 null, and nextConstant becomes 6.
    int highest = 0;
    for (const ControlResource& row : definition->controls) {
        highest = std::max(highest, row.constant);
    }
    panel->controls.resize(static_cast<std::size_t>(highest) + 1);
    for (const ControlResource& row : definition->controls) {
        // Constants start at 1; a row with 0 or less gets no control, and slot 0 stays null.
        if (row.constant > 0) {
            panel->controls[static_cast<std::size_t>(row.constant)] = BuildControl(row);
        }
    }
    panel->nextConstant = highest + 1;

    Model& model = TheModel();
    ModelChange change(model);
    // The parent can only be checked under the model's lock, hence this late. On failure the
    // finished panel is freed by its unique_ptr, the model is as it was, and the flags of `change`
    // are still false, so nobody is woken.
    if (parent != 0 && FindPanel(model, parent) == nullptr) {
        return UI_ERR_PANEL;
    }
    panel->parent = parent;
    MarkLoopWake(model);  // its timers
    change.changed = true;
    change.loop = true;
    // The return value is computed before `change` is destroyed, so AddPanel still runs under the
    // lock and the view and loop are told only after it is released.
    return AddPanel(model, std::move(panel));
}

// Copies one panel with its controls, but not its child panels. The copy starts hidden and without
// an active control, because those fields keep their defaults, and it shares the source's callback
// and callbackData pointer.
int DuplicatePanel(int destParent, int panel, int top, int left) {
    Model& model = TheModel();
    ModelChange change(model);
    Panel* source = FindPanel(model, panel);
    if (source == nullptr || (destParent != 0 && FindPanel(model, destParent) == nullptr)) {
        return UI_ERR_PANEL;
    }
    auto copy = std::make_unique<Panel>();
    copy->parent = destParent;
    copy->name = source->name;
    copy->title = source->title;
    copy->geometry = source->geometry;
    copy->geometry.top = top;
    copy->geometry.left = left;
    copy->backColor = source->backColor;
    copy->callback = source->callback;
    copy->callbackData = source->callbackData;
    copy->callbackName = source->callbackName;
    copy->closeControl = source->closeControl;
    copy->nextConstant = source->nextConstant;
    copy->controls.resize(source->controls.size());
    for (std::size_t i = 0; i < source->controls.size(); ++i) {
        if (source->controls[i]) {
            // Copying a Control also clones its table and graph through DeepCopied, so edits to
            // one panel do not reach the other. Ring item lists stay shared, which is harmless as
            // they are const.
            copy->controls[i] = std::make_unique<Control>(*source->controls[i]);
            // Queued ticks carry the handle of the source panel. A copied flag would claim a
            // waiting tick that the queue does not hold for this panel.
            copy->controls[i]->tickPending = false;
        }
    }
    MarkLoopWake(model);
    change.changed = true;
    change.loop = true;
    return AddPanel(model, std::move(copy));
}

int DisplayPanel(int panel) {
    Model& model = TheModel();
    ModelChange change(model);
    Panel* p = FindPanel(model, panel);
    if (p == nullptr) {
        return UI_ERR_PANEL;
    }
    // Showing a panel also makes it the active one, so two changes are recorded: one on the panel
    // and one on the global state.
    p->visible = true;
    model.activePanel = panel;
    TouchPanel(model, *p);
    TouchGlobal(model);
    change.changed = true;
    return UI_OK;
}

int HidePanel(int panel) {
    Model& model = TheModel();
    ModelChange change(model);
    Panel* p = FindPanel(model, panel);
    if (p == nullptr) {
        return UI_ERR_PANEL;
    }
    p->visible = false;
    // No other panel takes over when the active one is hidden. Hiding a panel that is not active
    // leaves the active one alone.
    if (model.activePanel == panel) {
        model.activePanel = 0;
        TouchGlobal(model);
    }
    TouchPanel(model, *p);
    change.changed = true;
    return UI_OK;
}

int DiscardPanel(int panel) {
    Model& model = TheModel();
    ModelChange change(model);
    // RemovePanel indexes the slot without a check of its own, so a bad handle has to be turned
    // away here.
    if (FindPanel(model, panel) == nullptr) {
        return UI_ERR_PANEL;
    }
    RemovePanel(model, panel);
    // The removed records can no longer carry a serial, so the change is marked on the set of
    // panels. One serial covers the panel and all its children.
    model.panelSetChanged = ++model.serial;
    // The removal may have cleared the active panel, which counts as global state.
    TouchGlobal(model);
    change.changed = true;
    change.loop = true;
    return UI_OK;
}

int GetActivePanel() {
    Model& model = TheModel();
    std::lock_guard<std::mutex> guard(model.mutex);
    return model.activePanel;
}

// Only moves the active mark: unlike DisplayPanel it does not make a hidden panel visible. Since 0
// is never a panel, it cannot be used to clear the mark either.
int SetActivePanel(int panel) {
    Model& model = TheModel();
    ModelChange change(model);
    if (FindPanel(model, panel) == nullptr) {
        return UI_ERR_PANEL;
    }
    model.activePanel = panel;
    TouchGlobal(model);
    change.changed = true;
    return UI_OK;
}

int SetPanelAttribute(int panel, PanelAttr attribute, int value) {
    Model& model = TheModel();
    ModelChange change(model);
    Panel* p = FindPanel(model, panel);
    if (p == nullptr) {
        return UI_ERR_PANEL;
    }
    switch (attribute) {
        case PanelAttr::Top:
            p->geometry.top = value;
            break;
        case PanelAttr::Left:
            p->geometry.left = value;
            break;
        case PanelAttr::Width:
            // A negative size is stored as 0, so -5 reads back as 0; positions are taken as given
            // and may be negative.
            p->geometry.width = std::max(0, value);
            break;
        case PanelAttr::Height:
            p->geometry.height = std::max(0, value);
            break;
        case PanelAttr::BackColor:
            p->backColor = value;
            break;
        case PanelAttr::CloseCtrl:
            p->closeControl = std::max(0, value);
            break;
        // Visible, Parent and WindowHandle can be read but not set here; visibility changes
        // through DisplayPanel and HidePanel. Returning before TouchPanel means a refused
        // attribute takes no serial and wakes nobody.
        default:
            return UI_ERR_ATTRIBUTE;
    }
    TouchPanel(model, *p);
    change.changed = true;
    return UI_OK;
}

// The overload for text attributes, of which Title is the only one; a numeric attribute passed
// with a string is refused.
int SetPanelAttribute(int panel, PanelAttr attribute, const std::string& value) {
    Model& model = TheModel();
    ModelChange change(model);
    Panel* p = FindPanel(model, panel);
    if (p == nullptr) {
        return UI_ERR_PANEL;
    }
    if (attribute != PanelAttr::Title) {
        return UI_ERR_ATTRIBUTE;
    }
    p->title = value;
    TouchPanel(model, *p);
    change.changed = true;
    return UI_OK;
}

// value is written only when UI_OK is returned, so a caller's default survives an error.
int GetPanelAttribute(int panel, PanelAttr attribute, int& value) {
    Model& model = TheModel();
    std::lock_guard<std::mutex> guard(model.mutex);
    Panel* p = FindPanel(model, panel);
    if (p == nullptr) {
        return UI_ERR_PANEL;
    }
    switch (attribute) {
        case PanelAttr::Top:
            value = p->geometry.top;
            return UI_OK;
        case PanelAttr::Left:
            value = p->geometry.left;
            return UI_OK;
        case PanelAttr::Width:
            value = p->geometry.width;
            return UI_OK;
        case PanelAttr::Height:
            value = p->geometry.height;
            return UI_OK;
        case PanelAttr::BackColor:
            value = p->backColor;
            return UI_OK;
        case PanelAttr::Visible:
            value = p->visible ? 1 : 0;
            return UI_OK;
        case PanelAttr::Parent:
            value = p->parent;
            return UI_OK;
        // The answer is the model's own panel handle, not a handle of the operating system.
        case PanelAttr::WindowHandle:
            value = p->handle;
            return UI_OK;
        case PanelAttr::CloseCtrl:
            value = p->closeControl;
            return UI_OK;
        default:
            return UI_ERR_ATTRIBUTE;
    }
}

int GetPanelAttribute(int panel, PanelAttr attribute, std::string& value) {
    Model& model = TheModel();
    std::lock_guard<std::mutex> guard(model.mutex);
    Panel* p = FindPanel(model, panel);
    if (p == nullptr) {
        return UI_ERR_PANEL;
    }
    if (attribute != PanelAttr::Title) {
        return UI_ERR_ATTRIBUTE;
    }
    value = p->title;
    return UI_OK;
}

int InstallPanelCallback(int panel, PanelCallback callback, void* callbackData) {
    Model& model = TheModel();
    // A plain lock is enough, as a callback is nothing the view draws: no serial is taken and
    // nobody is woken.
    std::lock_guard<std::mutex> guard(model.mutex);
    Panel* p = FindPanel(model, panel);
    if (p == nullptr) {
        return UI_ERR_PANEL;
    }
    p->callback = callback;
    p->callbackData = callbackData;
    // The name belongs to the callback bound from the resource. Once another is installed,
    // GetPanelCallbackName must not go on reporting it, so it answers an empty name.
    p->callbackName.clear();
    return UI_OK;
}

int GetPanelCallbackName(int panel, std::string& name) {
    Model& model = TheModel();
    std::lock_guard<std::mutex> guard(model.mutex);
    Panel* p = FindPanel(model, panel);
    if (p == nullptr) {
        return UI_ERR_PANEL;
    }
    name = p->callbackName;
    return UI_OK;
}

int GetRelativeMouseState(int panel, int& x, int& y, int& leftDown, int& rightDown) {
    Model& model = TheModel();
    std::lock_guard<std::mutex> guard(model.mutex);
    if (FindPanel(model, panel) == nullptr) {
        return UI_ERR_PANEL;
    }
    // The pointer is stored relative to the panel it was last over, so it is taken to the screen
    // and from there into the asked panel. With x 10 in a panel at left 200, a panel at left 150
    // gets 10 + 200 - 150 = 60. The result may be negative or beyond the panel's size.
    const Point from = ScreenOrigin(model, model.pointerPanel);
    const Point to = ScreenOrigin(model, panel);
    x = model.pointerX + from.x - to.x;
    y = model.pointerY + from.y - to.y;
    leftDown = model.pointerLeft ? 1 : 0;
    rightDown = model.pointerRight ? 1 : 0;
    return UI_OK;
}

int SetMouseCursor(PointerShape shape) {
    Model& model = TheModel();
    ModelChange change(model);
    // Setting the shape it already has takes no serial and does not wake the view, so repeated
    // calls cost little.
    if (model.pointerShape != shape) {
        model.pointerShape = shape;
        TouchGlobal(model);
        change.changed = true;
    }
    return UI_OK;
}

PointerShape GetMouseCursor() {
    Model& model = TheModel();
    std::lock_guard<std::mutex> guard(model.mutex);
    return model.pointerShape;
}

int SetSystemAttribute(SystemAttr attribute, const std::string& value) {
    // The attribute is checked before the lock is taken, as a refusal needs nothing from the
    // model.
    if (attribute != SystemAttr::TaskbarButtonText) {
        return UI_ERR_ATTRIBUTE;
    }
    Model& model = TheModel();
    ModelChange change(model);
    model.taskbarText = value;
    TouchGlobal(model);
    change.changed = true;
    return UI_OK;
}

int GetSystemAttribute(SystemAttr attribute, std::string& value) {
    if (attribute != SystemAttr::TaskbarButtonText) {
        return UI_ERR_ATTRIBUTE;
    }
    Model& model = TheModel();
    std::lock_guard<std::mutex> guard(model.mutex);
    value = model.taskbarText;
    return UI_OK;
}
