// The event queue, the timers and the main loop: events are queued from any
// thread and dispatched on the main thread, one callback at a time, each
// without the model's lock.

#include <algorithm>
#include <cmath>
#include <limits>

#include "Clock.h"
#include "Threads.h"
#include "UiModel.h"
#include "UserInterface.h"

using namespace uimodel;

namespace {

// Counts the dispatch passes running on this thread. DispatchPass returns before it makes a
// DepthGuard when the count is above zero, so the value stays 0 or 1.
thread_local int dispatchDepth = 0;
// Points at the local rectangle in DispatchPanelEvent while a sizing callback runs on this thread.
// It is null otherwise, which is how GetPanelSizingRect and SetPanelSizingRect know to refuse.
thread_local Rect* sizingRect = nullptr;

// Ties the count to a scope, so each way out of the pass restores it. A copy would decrement
// twice, hence the deleted copy operations.
struct DepthGuard {
    DepthGuard() { ++dispatchDepth; }
    ~DepthGuard() { --dispatchDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// Input the operator could not have given: to a control hidden or dimmed
// by the time it is dispatched, or to a table that takes no input.
bool RefusesInput(const Control& c) {
    return !c.visible || c.dimmed || (c.table && c.mode == MODE_INDICATOR);
}

// Resolves a callback given by name on first use and keeps it in the control, so later events skip
// the look-up. A look-up that yields null is tried again at the next event. It writes to the
// control, so the caller must hold the model's mutex.
CtrlCallback BoundCallback(Control& c) {
    if (c.callback == nullptr && !c.callbackName.empty()) {
        c.callback = LookUpCtrlCallback(c.callbackName);
    }
    return c.callback;
}

PanelCallback BoundCallback(Panel& p) {
    if (p.callback == nullptr && !p.callbackName.empty()) {
        p.callback = LookUpPanelCallback(p.callbackName);
    }
    return p.callback;
}

void CallMainCallback(Model& model, int event) {
    MainCallback callback = nullptr;
    void* data = nullptr;
    {
        // The callback and its data are copied under the lock and called after it is released. A
        // callback that called InstallMainCallback with the lock still held would block on the
        // same mutex.
        std::lock_guard<std::mutex> guard(model.mutex);
        callback = model.mainCallback;
        data = model.mainCallbackData;
    }
    if (callback != nullptr) {
        callback(0, 0, event, data, 0, 0);
    }
}

void DispatchControlEvent(Model& model, const QueuedEvent& e) {
    CtrlCallback callback = nullptr;
    void* data = nullptr;
    bool tableRightClick = false;
    {
        std::lock_guard<std::mutex> guard(model.mutex);
        // The control is looked up by handle again because it may have gone since the event was
        // queued; the event is then dropped.
        Control* c = FindControl(model, e.panel, e.control);
        if (c == nullptr) {
            return;
        }
        if (e.kind == QueuedKind::Timer) {
            // Cleared before the enabled test and the callback. If a disabled timer kept the flag,
            // QueueDueTicks would queue no tick for it once it was enabled again.
            c->tickPending = false;
            if (!c->enabled) {
                return;
            }
        } else if (e.userInput && RefusesInput(*c)) {
            return;
        }
        callback = BoundCallback(*c);
        data = c->callbackData;
        // Worked out now because the callback may discard the control, so the pointer must not be
        // used once the lock is released.
        tableRightClick = c->table && e.event == EVENT_RIGHT_CLICK;
    }
    if (callback != nullptr) {
        callback(e.panel, e.control, e.event, data, e.eventData1, e.eventData2);
    }
    if (tableRightClick) {
        // The menu opens with the items as the callback left them.
        if (UiView* view = model.view.load(std::memory_order_acquire)) {
            view->OpenContextMenu(e.panel, e.control, e.eventData2, e.eventData1);
        }
    }
}

void DispatchPanelEvent(Model& model, const QueuedEvent& e) {
    PanelCallback callback = nullptr;
    void* data = nullptr;
    bool topLevel = false;
    int closeControl = 0;
    // A working copy that the callback can change through SetPanelSizingRect; the queued event
    // itself is const.
    Rect rect = e.rect;
    {
        std::lock_guard<std::mutex> guard(model.mutex);
        Panel* p = FindPanel(model, e.panel);
        if (p == nullptr) {
            return;
        }
        callback = BoundCallback(*p);
        data = p->callbackData;
        topLevel = p->parent == 0;
        // Read before the panel's callback runs, so a callback that changes the close control
        // affects the next close, not this one.
        closeControl = p->closeControl;
    }
    if (e.kind == QueuedKind::Sizing) {
        sizingRect = &rect;
        if (callback != nullptr) {
            callback(e.panel, EVENT_PANEL_SIZING, data, 0, 0);
        }
        sizingRect = nullptr;
        ModelChange change(model);
        // Found afresh, since the callback may have discarded the panel. The rectangle is applied
        // even when the panel has no callback.
        if (Panel* p = FindPanel(model, e.panel)) {
            // Only the size is limited: a height of -5 becomes 0, while negative top and left
            // values pass through.
            p->geometry =
                Rect{rect.top, rect.left, std::max(0, rect.height), std::max(0, rect.width)};
            ++p->sizings;
            TouchPanel(model, *p);
            change.changed = true;
        }
        return;
    }
    if (callback != nullptr) {
        callback(e.panel, e.event, data, e.eventData1, e.eventData2);
    }
    // The close box is the way to the panel's close control: it commits that
    // control as a press would, hidden or not (a close control is usually a
    // hidden button). A dimmed one takes no press, so it takes no close.
    if (e.event == EVENT_CLOSE && topLevel && closeControl > 0) {
        // userInput is not set here, unlike in PostUserEvent. If it were, RefusesInput would drop
        // the commit for a hidden close control.
        QueuedEvent commit;
        commit.kind = QueuedKind::Control;
        commit.panel = e.panel;
        commit.control = closeControl;
        commit.event = EVENT_COMMIT;
        {
            // Checked after the panel's callback, so that callback can stop the close by dimming
            // the control. The lock must end before DispatchControlEvent, which takes the same
            // mutex.
            std::lock_guard<std::mutex> guard(model.mutex);
            Control* c = FindControl(model, e.panel, closeControl);
            if (c == nullptr || c->dimmed) {
                return;
            }
        }
        // Dispatched directly rather than queued, so the commit runs ahead of events already
        // waiting behind the close.
        DispatchControlEvent(model, commit);
    }
}

void DispatchMenuEvent(Model& model, const QueuedEvent& e) {
    MenuItemCallback callback = nullptr;
    void* data = nullptr;
    {
        std::lock_guard<std::mutex> guard(model.mutex);
        Control* c = FindControl(model, e.panel, e.control);
        if (c == nullptr || !c->table || RefusesInput(*c)) {
            return;
        }
        // The item is checked at dispatch, so one dimmed or removed after the choice does nothing.
        // The scan does not stop at a match: if two usable items share an id, the later one is
        // taken.
        for (const MenuItem& item : c->table->menu) {
            if (!item.separator && item.id == e.item && !item.dimmed) {
                callback = item.callback;
                data = item.callbackData;
            }
        }
    }
    if (callback != nullptr) {
        callback(e.panel, e.control, e.item, data);
    }
}

void Dispatch(Model& model, const QueuedEvent& e) {
    switch (e.kind) {
        case QueuedKind::Control:
        case QueuedKind::Timer:
            DispatchControlEvent(model, e);
            break;
        case QueuedKind::Panel:
        case QueuedKind::Sizing:
            DispatchPanelEvent(model, e);
            break;
        case QueuedKind::Main:
            CallMainCallback(model, e.event);
            break;
        case QueuedKind::Menu:
            DispatchMenuEvent(model, e);
            break;
    }
}

// Queues a tick for every due timer; returns the earliest program time at
// which a timer is due next (infinity when none is enabled).
double QueueDueTicks(Model& model, double now) {
    double next = std::numeric_limits<double>::infinity();
    for (int handle : model.panelOrder) {
        Panel* p = FindPanel(model, handle);
        for (auto& slot : p->controls) {
            Control* c = slot.get();
            // Written as a negated comparison so that a NaN interval is skipped along with zero
            // and negative ones.
            if (c == nullptr || c->kind != CtrlKind::Timer || !c->enabled || !(c->interval > 0)) {
                continue;
            }
            if (c->due <= now) {
                // At most one tick per timer waits in the queue. While one does, the due time
                // still advances but nothing more is queued.
                if (!c->tickPending) {
                    QueuedEvent tick;
                    tick.kind = QueuedKind::Timer;
                    tick.panel = handle;
                    tick.control = c->constant;
                    tick.event = EVENT_TIMER_TICK;
                    model.queue.push_back(tick);
                    c->tickPending = true;
                }
                // A timer that fell behind ticks once and keeps its rhythm
                // from now, rather than firing a burst of late ticks.
                c->due += c->interval;
                if (c->due <= now) {
                    c->due = now + c->interval;
                }
            }
            next = std::min(next, c->due);
        }
    }
    return next;
}

// A pass's result together with the wake count at its end, which lets RunUserInterface notice a
// wake that comes before it starts to wait.
struct Pass {
    DispatchResult result;
    std::uint64_t wakesSeen = 0;
};

Pass DispatchPass(Model& model) {
    Pass pass;
    if (dispatchDepth > 0) {
        // A nested loop inside a callback (a modal dialog): callbacks never
        // run inside each other.
        std::lock_guard<std::mutex> guard(model.mutex);
        pass.result.quit = model.quitRequested;
        // Asks the outer caller to look again after 10 ms, since a nested pass works out no timer
        // times.
        pass.result.nextTimerMs = 10;
        pass.wakesSeen = model.loopWakes;
        return pass;
    }
    DepthGuard depth;
    // The main thread is whichever thread last ran a pass or entered RunUserInterface;
    // ProcessDrawEvents compares against it.
    model.mainThread.store(CurrentThreadId(), std::memory_order_release);
    // Cleared before the queue is counted. Cleared afterwards, it could wipe out a flag raised for
    // an event that this pass does not count.
    model.viewWakePending.store(false, std::memory_order_release);

    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> guard(model.mutex);
        QueueDueTicks(model, ClockSeconds());
        // Fixes how much this pass does, so callbacks that keep posting cannot hold it forever.
        // With three events queued and one more added by a callback, three are dispatched and
        // morePending reports the fourth.
        count = model.queue.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
        QueuedEvent event;
        {
            std::lock_guard<std::mutex> guard(model.mutex);
            // The lock is taken anew for each event, so a quit requested by one callback stops the
            // pass before the next event. The rest stay in the queue.
            if (model.quitRequested || model.queue.empty()) {
                break;
            }
            event = model.queue.front();
            model.queue.pop_front();
        }
        Dispatch(model, event);
    }

    double next = 0.0;
    double now = 0.0;
    {
        std::lock_guard<std::mutex> guard(model.mutex);
        now = ClockSeconds();
        // With the lowest possible time no finite due time has been reached, so this call queues
        // nothing and just finds the earliest one.
        next = QueueDueTicks(model, std::numeric_limits<double>::lowest());
        pass.result.quit = model.quitRequested;
        pass.result.morePending = !model.queue.empty();
        pass.wakesSeen = model.loopWakes;
    }
    // With no enabled timer next is infinite and nextTimerMs keeps its initial value.
    // RunUserInterface takes a negative value as a wait without a time limit.
    if (std::isfinite(next)) {
        // ClockScale turns program time into real time, and an overdue timer gives 0 rather than a
        // negative wait.
        const double realMs = std::max(0.0, (next - now) * ClockScale() * 1000.0);
        // The cap of 3600000 ms keeps the value within an int. Adding 0.999 before truncation
        // rounds up, so 2.3 becomes 3 and 5 stays 5; rounding down would wake the loop before the
        // timer is due.
        pass.result.nextTimerMs = static_cast<int>(std::min(realMs, 3600000.0) + 0.999);
    }
    return pass;
}

}  // namespace

DispatchResult DispatchUserInterfaceEvents() {
    return DispatchPass(TheModel()).result;
}

// Blocks until a quit is requested and returns its code. A view runs its own loop; without one,
// this function alternates passes and waits.
int RunUserInterface() {
    Model& model = TheModel();
    model.mainThread.store(CurrentThreadId(), std::memory_order_release);
    if (UiView* view = model.view.load(std::memory_order_acquire)) {
        view->RunLoop();
    } else {
        for (;;) {
            const Pass pass = DispatchPass(model);
            if (pass.result.quit) {
                break;
            }
            std::unique_lock<std::mutex> lock(model.mutex);
            // Tested under the lock before the wait begins, so an event or wake that arrived after
            // the pass ended starts another pass at once.
            auto woken = [&] {
                return model.quitRequested || !model.queue.empty() ||
                       model.loopWakes != pass.wakesSeen;
            };
            if (pass.result.nextTimerMs < 0) {
                model.loopCondition.wait(lock, woken);
            } else {
                // A timeout needs no handling of its own: the next pass queues the tick that has
                // come due.
                model.loopCondition.wait_for(
                    lock, std::chrono::milliseconds(pass.result.nextTimerMs), woken);
            }
        }
    }
    std::lock_guard<std::mutex> guard(model.mutex);
    // Reset so that the loop can be run again; otherwise the next run would end before dispatching
    // anything.
    model.quitRequested = false;
    return model.quitCode;
}

// Can be called from any thread or from a callback. Without a view, a quit made before
// RunUserInterface starts makes it return this code without dispatching an event.
int QuitUserInterface(int code) {
    Model& model = TheModel();
    {
        std::lock_guard<std::mutex> guard(model.mutex);
        model.quitRequested = true;
        model.quitCode = code;
        MarkLoopWake(model);
    }
    NotifyLoop(model);
    return UI_OK;
}

// Both fields change under one lock, so CallMainCallback cannot pair a new callback with old data.
// A null callback turns main events off.
int InstallMainCallback(MainCallback callback, void* callbackData) {
    Model& model = TheModel();
    std::lock_guard<std::mutex> guard(model.mutex);
    model.mainCallback = callback;
    model.mainCallbackData = callbackData;
    return UI_OK;
}

int ProcessDrawEvents() {
    Model& model = TheModel();
    UiView* view = model.view.load(std::memory_order_acquire);
    if (view == nullptr) {
        return UI_OK;
    }
    // The view is refreshed directly on the main thread; other threads go through NotifyChanged
    // instead.
    if (CurrentThreadId() == model.mainThread.load(std::memory_order_acquire)) {
        view->Refresh();
    } else {
        NotifyChanged(model);
    }
    return UI_OK;
}

int GetPanelSizingRect(Rect& rect) {
    if (sizingRect == nullptr) {
        return UI_ERR_VALUE;
    }
    rect = *sizingRect;
    return UI_OK;
}

// The new rectangle is picked up by DispatchPanelEvent when the callback returns, and becomes the
// panel's geometry once its size is limited. If set more than once, the last value stands.
int SetPanelSizingRect(const Rect& rect) {
    if (sizingRect == nullptr) {
        return UI_ERR_VALUE;
    }
    *sizingRect = rect;
    return UI_OK;
}

// Posting ----------------------------------------------------------------------

namespace {

// Handles are checked when posting, so the caller gets an error code, and again at dispatch, as
// they may be gone by then. Main events belong to no panel and skip the panel check.
int Post(const QueuedEvent& event, bool needsControl) {
    Model& model = TheModel();
    {
        std::lock_guard<std::mutex> guard(model.mutex);
        Panel* p = FindPanel(model, event.panel);
        if (event.kind != QueuedKind::Main && p == nullptr) {
            return UI_ERR_PANEL;
        }
        if (needsControl && FindControl(model, event.panel, event.control) == nullptr) {
            return UI_ERR_CONTROL;
        }
        // Focus moves as the operator moves it, before the callbacks run.
        if (event.event == EVENT_GOT_FOCUS && p != nullptr) {
            // With a control, focus moves within the panel; without one, the panel itself becomes
            // active. The change stands even if dispatch later drops the event.
            if (event.control > 0) {
                p->activeControl = event.control;
                TouchPanel(model, *p);
            } else if (model.activePanel != event.panel) {
                model.activePanel = event.panel;
                TouchGlobal(model);
            }
        }
        QueueEvent(model, event);
    }
    NotifyLoop(model);
    return UI_OK;
}

}  // namespace

// A control of zero or less addresses the panel itself. Marking the event as user input lets
// dispatch drop it if the control is hidden or dimmed by then.
int PostUserEvent(int panel, int control, int event, int eventData1, int eventData2) {
    QueuedEvent e;
    e.kind = control > 0 ? QueuedKind::Control : QueuedKind::Panel;
    e.panel = panel;
    e.control = control;
    e.event = event;
    e.eventData1 = eventData1;
    e.eventData2 = eventData2;
    e.userInput = true;
    return Post(e, control > 0);
}

int PostPointerMove(int panel, int control, int x, int y, bool leftDown, bool rightDown) {
    Model& model = TheModel();
    {
        std::lock_guard<std::mutex> guard(model.mutex);
        if (FindPanel(model, panel) == nullptr) {
            return UI_ERR_PANEL;
        }
        // The pointer state is stored at once, so it can be ahead of the move events still in the
        // queue.
        model.pointerPanel = panel;
        model.pointerX = x;
        model.pointerY = y;
        model.pointerLeft = leftDown;
        model.pointerRight = rightDown;
        QueuedEvent e;
        e.event = EVENT_MOUSE_POINTER_MOVE;
        e.panel = panel;
        // The row coordinate goes first: a move to x 30, y 12 carries 12 and then 30.
        e.eventData1 = y;
        e.eventData2 = x;
        e.userInput = true;
        // An unknown control is no error here; the move is then queued for the panel alone.
        if (control > 0 && FindControl(model, panel, control) != nullptr) {
            e.kind = QueuedKind::Control;
            e.control = control;
            QueueEvent(model, e);
        }
        // The same event is reused for the panel, so it is queued after the control's and the
        // control number must be cleared.
        e.kind = QueuedKind::Panel;
        e.control = 0;
        QueueEvent(model, e);
    }
    NotifyLoop(model);
    return UI_OK;
}

int PostPanelSizing(int panel, Rect proposed) {
    QueuedEvent e;
    e.kind = QueuedKind::Sizing;
    e.panel = panel;
    e.event = EVENT_PANEL_SIZING;
    e.rect = proposed;
    e.userInput = true;
    return Post(e, false);
}

// The control must exist now, but the item is not looked at until DispatchMenuEvent runs.
int PostMenuItemChoice(int panel, int control, int item) {
    QueuedEvent e;
    e.kind = QueuedKind::Menu;
    e.panel = panel;
    e.control = control;
    e.item = item;
    e.userInput = true;
    return Post(e, true);
}

// Does not end the loop by itself: the main callback receives the event and decides. With none
// installed, nothing happens.
int PostEndTask() {
    QueuedEvent e;
    e.kind = QueuedKind::Main;
    e.event = EVENT_END_TASK;
    return Post(e, false);
}
