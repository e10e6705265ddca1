// The view's core: the passes on the main thread (dispatch, popups,
// refresh), waking from other threads, the panels and their controls kept in
// step with the model, and the operator's pointer and focus turned into
// model events.

#include "QtView.h"

#include <malloc.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "QtViewGraph.h"
#include "QtViewInternal.h"
#include "QtViewTable.h"
#include "UiPopups.h"
#include "UiView.h"
#include "UserInterface.h"

namespace qtview {

namespace {

// At most one refresh per frame, so a worker writing thousands of cells
// costs a refresh per frame rather than one per write.
constexpr int kRefreshIntervalMs = 15;

// The style's pixmap cache, in kB: none (see the view's constructor).
constexpr int kPixmapCacheKb = 0;

// How often the heap's free pages go back to the system.
constexpr int kHeapTrimIntervalMs = 10000;

// The panels' rings are narrow (a ring of one digit is 24 pixels wide): their
// arrow takes a narrow strip so that the text keeps its room.
class CompactStyle : public QProxyStyle {
  public:
    explicit CompactStyle(QStyle* base) : QProxyStyle(base) {}

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        if (control != CC_ComboBox || option == nullptr) {
            return QProxyStyle::subControlRect(control, option, part, widget);
        }
        const QRect r = option->rect;
        const int arrow = r.width() < 40 ? 10 : 14;
        switch (part) {
            case SC_ComboBoxArrow:
                return QRect(r.right() - arrow + 1, r.top(), arrow, r.height());
            case SC_ComboBoxEditField:
                return QRect(r.left() + 3, r.top() + 1, r.width() - arrow - 4, r.height() - 2);
            default:
                return QProxyStyle::subControlRect(control, option, part, widget);
        }
    }
};

struct Target {
    int panel = 0;
    int control = 0;
};

struct PanelView {
    int handle = 0;
    int parent = 0;
    QPointer<qtview::PanelWidget> widget;
    std::map<int, std::unique_ptr<ControlView>> controls;
    PanelSnapshot last;
    bool applied = false;
};

}  // namespace

class ViewCore : public QObject {
  public:
    ViewCore(int& argc, char** argv);
    ~ViewCore() override;
    ViewCore(const ViewCore&) = delete;
    ViewCore& operator=(const ViewCore&) = delete;

    void Wake();
    void RunLoop();
    void Refresh();
    void ServicePopups();
    void OpenContextMenu(int panel, int control, int x, int y);
    QWidget* PanelWidgetOf(int panel) const;
    QWidget* ControlWidgetOf(int panel, int control) const;
    QWidget* ControlLabelOf(int panel, int control) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Pass();
    void RefreshSoon();
    void Apply(ViewChanges& changes);
    void ApplyPanel(PanelSnapshot& snapshot);
    void ApplyGlobal(const ViewChanges& changes);
    void RemovePanel(int handle);
    void RemoveControl(PanelView& panel, int control);
    Target TargetOf(QWidget* widget) const;
    void FocusChanged(QWidget* old, QWidget* now);
    void PointerEvent(qtview::PanelWidget* window, QMouseEvent* event);
    void PointerLeft(const Target& now, QPoint global);
    QWidget* OwnerWindow(int panel) const;
    const PanelView* FindPanelView(int panel) const;

    std::unique_ptr<QApplication> app_;
    int wakeFd_ = -1;
    QSocketNotifier* wakeNotifier_ = nullptr;
    QTimer passTimer_;
    QTimer refreshTimer_;
    QTimer trimTimer_;
    QElapsedTimer sinceRefresh_;
    std::uint64_t since_ = 0;
    std::map<int, std::unique_ptr<PanelView>> panels_;
    QHash<QWidget*, Target> controlOf_;
    QHash<QObject*, QPointer<qtview::PanelWidget>> windows_;
    bool quit_ = false;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    // A panel's window was mapped or raised by the last changes applied.
    bool restacked_ = false;
    int activePanel_ = -1;
    // The left button went down on a graph's label and is still held.
    bool labelPressed_ = false;
    // The control the last pointer event of a window lay over (0: none).
    Target pointedAt_;
    PointerShape shape_ = POINTER_DEFAULT;
    std::string taskbarText_;
};

ViewCore::ViewCore(int& argc, char** argv) {
    // The application object puts the C library under the user's locale
    // (setlocale(LC_ALL, "")); the program's numbers, files and day names
    // stay in the locale it had, whatever the user's is.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    app_ = std::make_unique<QApplication>(argc, argv);
    std::setlocale(LC_ALL, locale.c_str());
    QApplication::setStyle(new CompactStyle(QStyleFactory::create("Fusion")));
    // The style keeps what it draws (a header, a cell's bevel) in the pixmap
    // cache under a key that holds the widget's palette, and every control
    // has a palette of its own: each table the program makes anew (the
    // editor's copy, a loaded file's) draws its pictures anew, and the cache
    // grew by them to its default 10 MB, a heap that grew with the
    // operator's actions for a day. A cache of 1 MB, full, dropped pictures
    // and drew new ones all the time, and the heap kept the holes they left
    // (Basic and IP on Release, 100 rounds of the operator's actions,
    // trimmed: +13 and +7 kB a round; without the cache +3 and +8 kB, 2 MB
    // less). Its pictures are small and quick to draw again: drawing them
    // every time took 1% more of the program's time in those rounds than
    // with a cache of 256 kB.
    QPixmapCache::setCacheLimit(kPixmapCacheKb);
    // The C library gives pages back to the system only from the top of its
    // heap, and what the dialogs, the file chooser and each new table
    // allocate and free leaves free pages below pages still in use: they go
    // back now and then (Basic, 100 rounds of the operator's actions: 17.7
    // MB, +7.8 kB a round; trimmed every 10 s, 12.4 MB).
    QObject::connect(&trimTimer_, &QTimer::timeout, this, [] { malloc_trim(0); });
    trimTimer_.start(kHeapTrimIntervalMs);
    QApplication::setApplicationName("Tarvik Orvane");
    QApplication::setQuitOnLastWindowClosed(false);
    // Pixel sizes: the panels are laid out in pixels, whatever the screen's
    // resolution. The condensed face keeps the panels' narrow fields (a MAC
    // address in 103 pixels) readable in full.
    QFont font("DejaVu Sans Condensed");
    font.setPixelSize(11);
    QApplication::setFont(font);

    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ >= 0) {
        wakeNotifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
        QObject::connect(wakeNotifier_, &QSocketNotifier::activated, this, [this] {
            std::uint64_t count = 0;
            while (read(wakeFd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
            }
            Pass();
        });
    }
    passTimer_.setSingleShot(true);
    QObject::connect(&passTimer_, &QTimer::timeout, this, [this] { Pass(); });
    refreshTimer_.setSingleShot(true);
    QObject::connect(&refreshTimer_, &QTimer::timeout, this, [this] { Refresh(); });
    QObject::connect(app_.get(), &QApplication::focusChanged, this,
                     [this](QWidget* old, QWidget* now) { FocusChanged(old, now); });
    // Before the windows' own filters, which post the pointer's events.
    app_->installEventFilter(MakeRefusalGuard(this));
}

ViewCore::~ViewCore() {
    const Applying applying;
    CloseOpenPopups();
    while (!panels_.empty()) {
        RemovePanel(panels_.rbegin()->first);
    }
    if (shape_ != POINTER_DEFAULT) {
        QGuiApplication::restoreOverrideCursor();
    }
    delete wakeNotifier_;
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
}

// Any thread. An eventfd needs no allocation and no lock, and wakes the
// main thread's loop through its socket notifier.
void ViewCore::Wake() {
    if (wakeFd_ < 0) {
        return;
    }
    const std::uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
        // The counter is full: a pass is due anyway.
    }
}

void ViewCore::RunLoop() {
    quit_ = false;
    Pass();
    if (!quit_) {
        QApplication::exec();
    }
    quit_ = false;
    passTimer_.stop();
}

void ViewCore::Pass() {
    const DispatchResult result = DispatchUserInterfaceEvents();
    if (result.quit) {
        quit_ = true;
        QCoreApplication::exit(0);
        return;
    }
    // The session ends: the dialogs on screen go, and with them the loop of
    // one that the main thread waits in.
    if (PopupsClosed() != 0) {
        CloseOpenPopups();
    }
    // Popups of other threads open as dialogs that answer when closed, so
    // the loop keeps running for the panels meanwhile. They open over the
    // windows as the program left them before it asked: a panel it showed
    // just before would otherwise be mapped over the dialog afterwards.
    PopupRequest request;
    bool refreshed = false;
    while (TakeWaitingPopup(request)) {
        if (!refreshed) {
            Refresh();
            refreshed = true;
        }
        OpenPopup(request, OwnerWindow(request.ownerPanel));
    }
    RefreshSoon();
    if (result.morePending) {
        passTimer_.start(0);
    } else if (result.nextTimerMs >= 0) {
        passTimer_.start(result.nextTimerMs);
    } else {
        passTimer_.stop();
    }
}

void ViewCore::RefreshSoon() {
    if (!sinceRefresh_.isValid() || sinceRefresh_.elapsed() >= kRefreshIntervalMs) {
        Refresh();
    } else if (!refreshTimer_.isActive()) {
        refreshTimer_.start(kRefreshIntervalMs - static_cast<int>(sinceRefresh_.elapsed()));
    }
}

void ViewCore::Refresh() {
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    do {
        refreshAgain_ = false;
        ViewChanges changes;
        ReadViewChanges(since_, changes);
        since_ = changes.serial;
        const Applying applying;
        Apply(changes);
        if (restacked_) {
            restacked_ = false;
            RaiseOpenPopups();
        }
    } while (refreshAgain_);
    refreshing_ = false;
    refreshTimer_.stop();
    sinceRefresh_.start();
}

void ViewCore::ServicePopups() {
    // The operator answers with the window as the program left it.
    Refresh();
    PopupRequest request;
    while (TakeWaitingPopup(request)) {
        ShowPopupNow(request, OwnerWindow(request.ownerPanel));
    }
}

void ViewCore::Apply(ViewChanges& changes) {
    const std::set<int> live(changes.panels.begin(), changes.panels.end());
    std::vector<int> gone;
    for (const auto& [handle, view] : panels_) {
        if (live.count(handle) == 0) {
            gone.push_back(handle);
        }
    }
    // Newer panels first: a child is always newer than its parent.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
        RemovePanel(*it);
    }
    for (PanelSnapshot& panel : changes.changedPanels) {
        ApplyPanel(panel);
    }
    ApplyGlobal(changes);
}

void ViewCore::ApplyPanel(PanelSnapshot& s) {
    std::unique_ptr<PanelView>& slot = panels_[s.panel];
    const bool created = !slot;
    if (created) {
        QWidget* parent = nullptr;
        if (s.parent != 0) {
            auto found = panels_.find(s.parent);
            if (found == panels_.end() || !found->second->widget) {
                panels_.erase(s.panel);
                return;
            }
            parent = found->second->widget;
        }
        slot = std::make_unique<PanelView>();
        slot->handle = s.panel;
        slot->parent = s.parent;
        slot->widget = new qtview::PanelWidget(s.panel, parent);
        if (parent == nullptr) {
            (void)slot->widget->winId();
            if (QWindow* window = slot->widget->windowHandle()) {
                window->installEventFilter(this);
                windows_.insert(window, slot->widget);
            }
        }
    }
    PanelView& view = *slot;
    qtview::PanelWidget* widget = view.widget;
    if (widget == nullptr) {
        return;
    }
    const Applying applying;
    const Changes<PanelSnapshot> changed(s, view.applied ? &view.last : nullptr);
    if (s.attributesChanged || created) {
        if (changed(&PanelSnapshot::title)) {
            widget->setWindowTitle(ToQString(s.title));
        }
        if (changed(&PanelSnapshot::geometry) || changed(&PanelSnapshot::sizings)) {
            widget->SetModelGeometry(s.geometry);
            widget->setGeometry(s.geometry.left, s.geometry.top, s.geometry.width,
                                s.geometry.height);
        }
        if (changed(&PanelSnapshot::backColor)) {
            QPalette palette = widget->palette();
            palette.setColor(QPalette::Window, ToQColor(s.backColor));
            widget->setPalette(palette);
        }
    }
    if (s.controlSetChanged) {
        const std::set<int> present(s.controls.begin(), s.controls.end());
        std::vector<int> removed;
        for (const auto& [constant, control] : view.controls) {
            if (present.count(constant) == 0) {
                removed.push_back(constant);
            }
        }
        for (int constant : removed) {
            RemoveControl(view, constant);
        }
    }
    bool added = false;
    for (ControlSnapshot& c : s.changedControls) {
        std::unique_ptr<ControlView>& control = view.controls[c.control];
        if (!control) {
            control = MakeControlView(s.panel, c, widget);
            added = true;
            if (QWidget* w = control->widget()) {
                controlOf_.insert(w, Target{s.panel, c.control});
            }
        }
        control->Apply(c);
    }
    if (added) {
        // Child panels stay above the controls of their parent.
        for (const auto& [handle, child] : panels_) {
            if (child->parent == s.panel && child->widget) {
                child->widget->raise();
            }
        }
    }
    if (created && s.parent != 0) {
        widget->raise();
    }
    if (s.attributesChanged || created) {
        if (changed(&PanelSnapshot::visible)) {
            widget->setVisible(s.visible);
            restacked_ = restacked_ || (s.visible && widget->isWindow());
        }
        if (changed(&PanelSnapshot::activeControl) && s.activeControl > 0) {
            auto found = view.controls.find(s.activeControl);
            // Mostly the operator's own move, come back from the model: a
            // control that holds the focus already (a table in the editor
            // its double click opened since) keeps it where it is.
            QWidget* active = found != view.controls.end() ? found->second->widget() : nullptr;
            QWidget* focus = QApplication::focusWidget();
            if (active != nullptr && focus != active && !active->isAncestorOf(focus)) {
                active->setFocus(Qt::OtherFocusReason);
            }
        }
    }
    s.controls.clear();
    s.changedControls.clear();
    view.last = std::move(s);
    view.applied = true;
}

void ViewCore::ApplyGlobal(const ViewChanges& changes) {
    const Applying applying;
    if (changes.activePanel != activePanel_) {
        activePanel_ = changes.activePanel;
        auto found = panels_.find(activePanel_);
        if (found != panels_.end() && found->second->widget && found->second->widget->isVisible()) {
            QWidget* widget = found->second->widget;
            if (widget->isWindow()) {
                // Without a window system there is nothing to raise, and
                // the offscreen platform says so on every call.
                if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
                    widget->raise();
                    restacked_ = true;
                }
                widget->activateWindow();
            } else {
                widget->raise();
                if (!widget->isAncestorOf(QApplication::focusWidget())) {
                    widget->setFocus(Qt::OtherFocusReason);
                }
            }
        }
    }
    if (changes.pointerShape != shape_) {
        if (shape_ != POINTER_DEFAULT) {
            QGuiApplication::restoreOverrideCursor();
        }
        if (changes.pointerShape == POINTER_MOVE) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::SizeAllCursor));
        } else if (changes.pointerShape == POINTER_RESIZE) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::SizeHorCursor));
        }
        shape_ = changes.pointerShape;
    }
    if (changes.taskbarText != taskbarText_) {
        taskbarText_ = changes.taskbarText;
        for (const auto& [handle, view] : panels_) {
            if (view->widget && view->widget->isWindow()) {
                view->widget->setWindowIconText(ToQString(taskbarText_));
            }
        }
    }
}

void ViewCore::RemoveControl(PanelView& panel, int control) {
    auto found = panel.controls.find(control);
    if (found == panel.controls.end()) {
        return;
    }
    if (QWidget* w = found->second->widget()) {
        controlOf_.remove(w);
    }
    panel.controls.erase(found);
}

void ViewCore::RemovePanel(int handle) {
    auto found = panels_.find(handle);
    if (found == panels_.end()) {
        return;
    }
    PanelView& view = *found->second;
    while (!view.controls.empty()) {
        RemoveControl(view, view.controls.begin()->first);
    }
    if (view.widget) {
        if (QWindow* window = view.widget->windowHandle()) {
            windows_.remove(window);
        }
        delete view.widget;
    }
    panels_.erase(found);
}

const PanelView* ViewCore::FindPanelView(int panel) const {
    auto found = panels_.find(panel);
    return found == panels_.end() ? nullptr : found->second.get();
}

QWidget* ViewCore::PanelWidgetOf(int panel) const {
    const PanelView* view = FindPanelView(panel);
    return view == nullptr ? nullptr : view->widget.data();
}

QWidget* ViewCore::ControlWidgetOf(int panel, int control) const {
    const PanelView* view = FindPanelView(panel);
    if (view == nullptr) {
        return nullptr;
    }
    auto found = view->controls.find(control);
    return found == view->controls.end() ? nullptr : found->second->widget();
}

QWidget* ViewCore::ControlLabelOf(int panel, int control) const {
    const PanelView* view = FindPanelView(panel);
    if (view == nullptr) {
        return nullptr;
    }
    auto found = view->controls.find(control);
    return found == view->controls.end() ? nullptr : found->second->label();
}

QWidget* ViewCore::OwnerWindow(int panel) const {
    const PanelView* view = FindPanelView(panel > 0 ? panel : activePanel_);
    if (view == nullptr || !view->widget || !view->widget->window()->isVisible()) {
        return nullptr;
    }
    return view->widget->window();
}

Target ViewCore::TargetOf(QWidget* widget) const {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        auto found = controlOf_.find(w);
        if (found != controlOf_.end()) {
            return found.value();
        }
        if (auto* panel = dynamic_cast<qtview::PanelWidget*>(w)) {
            return Target{panel->handle(), 0};
        }
    }
    return Target{};
}

void ViewCore::FocusChanged(QWidget* old, QWidget* now) {
    if (Applying::Active()) {
        return;
    }
    const Target from = TargetOf(old);
    const Target to = TargetOf(now);
    if (from.panel == to.panel && from.control == to.control) {
        return;
    }
    if (from.control > 0) {
        PostUserEvent(from.panel, from.control, EVENT_LOST_FOCUS);
    }
    if (from.panel > 0 && from.panel != to.panel) {
        PostUserEvent(from.panel, 0, EVENT_LOST_FOCUS);
    }
    if (to.panel > 0 && from.panel != to.panel) {
        PostUserEvent(to.panel, 0, EVENT_GOT_FOCUS);
    }
    if (to.control > 0) {
        PostUserEvent(to.panel, to.control, EVENT_GOT_FOCUS);
    }
}

// The pointer is watched on the panels' windows, before any widget sees it:
// one event per move or press whatever widget lies under the pointer.
bool ViewCore::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto found = windows_.find(watched);
            if (found != windows_.end() && found.value()) {
                PointerEvent(found.value(), static_cast<QMouseEvent*>(event));
            }
            break;
        }
        case QEvent::Leave:
            // Out of the window, however fast: no move of the window tells
            // the control under the pointer that it has gone.
            if (auto found = windows_.find(watched); found != windows_.end() && found.value()) {
                const PanelView* pointed = FindPanelView(pointedAt_.panel);
                if (pointed != nullptr && pointed->widget &&
                    pointed->widget->window() == found.value()) {
                    PointerLeft(Target{}, QCursor::pos());
                }
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void ViewCore::PointerEvent(qtview::PanelWidget* window, QMouseEvent* event) {
    const QPoint inWindow = event->position().toPoint();
    QWidget* under = window->childAt(inWindow);
    const Target target = TargetOf(under != nullptr ? under : window);
    PointerLeft(target, event->globalPosition().toPoint());
    const PanelView* view = FindPanelView(target.panel);
    if (view == nullptr || !view->widget) {
        return;
    }
    const QPoint at = view->widget->mapFrom(window, inWindow);
    auto* graph = dynamic_cast<GraphWidget*>(under);
    if (event->button() == Qt::LeftButton) {
        labelPressed_ = event->type() != QEvent::MouseButtonRelease && graph != nullptr &&
                        graph->AnnotationAt(graph->mapFrom(window, inWindow));
    }
    // A press on a graph's label is the label's, as a control lying on top
    // of another takes it: the graph beneath never sees the button down, so
    // a program that drags on the graph while the button is held (and
    // redraws it, taking the labels away before the release) leaves the
    // click to the label.
    const bool left = (event->buttons() & Qt::LeftButton) != 0 && !labelPressed_;
    const bool right = (event->buttons() & Qt::RightButton) != 0;
    // The buttons' state is polled with the pointer's place: a press or a
    // release changes it as a move does.
    PostPointerMove(target.panel, target.control, at.x(), at.y(), left, right);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (target.control > 0) {
                if (event->button() == Qt::LeftButton) {
                    PostUserEvent(target.panel, target.control, EVENT_LEFT_CLICK, at.y(), at.x());
                } else if (event->button() == Qt::RightButton) {
                    PostUserEvent(target.panel, target.control, EVENT_RIGHT_CLICK, at.y(), at.x());
                }
            }
            break;
        case QEvent::MouseButtonRelease:
            if (target.control > 0 && event->button() == Qt::LeftButton) {
                // What the release acted on comes first: a click on a
                // graph's label is that label's before it is a click.
                if (graph != nullptr) {
                    graph->CommitRelease(graph->mapFrom(window, inWindow));
                }
                PostUserEvent(target.panel, target.control, EVENT_LEFT_CLICK_UP, at.y(), at.x());
            }
            break;
        case QEvent::MouseButtonDblClick:
            if (target.control > 0 && event->button() == Qt::LeftButton) {
                PostUserEvent(target.panel, target.control, EVENT_LEFT_DOUBLE_CLICK, at.y(),
                              at.x());
            }
            break;
        default:
            break;
    }
}

// A control the pointer has left hears of it as of a move to where the
// pointer is now, away from it: a program that follows the pointer over a
// control (the alias tool tip of the table) learns that it has gone,
// however it went, in one move onto another control, out of the window, or
// past the control's edge between two moves. Once the pointer has left the
// window its place counts as outside every panel, wherever the platform
// says the pointer is.
void ViewCore::PointerLeft(const Target& now, QPoint global) {
    const Target left = pointedAt_;
    pointedAt_ = now;
    if (left.control <= 0 || (left.panel == now.panel && left.control == now.control)) {
        return;
    }
    const PanelView* view = FindPanelView(left.panel);
    if (view == nullptr || !view->widget) {
        return;
    }
    QPoint at = view->widget->mapFromGlobal(global);
    if (now.panel == 0 &&
        view->widget->window()->rect().contains(view->widget->window()->mapFromGlobal(global))) {
        at = QPoint(-1, -1);
    }
    PostUserEvent(left.panel, left.control, EVENT_MOUSE_POINTER_MOVE, at.y(), at.x());
}

void ViewCore::OpenContextMenu(int panel, int control, int x, int y) {
    Refresh();
    const PanelView* view = FindPanelView(panel);
    if (view == nullptr || !view->widget) {
        return;
    }
    auto found = view->controls.find(control);
    if (found == view->controls.end()) {
        return;
    }
    auto* table = dynamic_cast<TableControlView*>(found->second.get());
    if (table == nullptr || table->Menu().empty()) {
        return;
    }
    auto* menu = new QMenu(view->widget);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuItemSnapshot& item : table->Menu()) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(ToQString(item.name));
        action->setEnabled(!item.dimmed);
        const int id = item.id;
        QObject::connect(action, &QAction::triggered, menu,
                         [panel, control, id] { PostMenuItemChoice(panel, control, id); });
    }
    menu->popup(view->widget->mapToGlobal(QPoint(x, y)));
}

}  // namespace qtview

QtView::QtView(int& argc, char** argv) : core_(std::make_unique<qtview::ViewCore>(argc, argv)) {}

QtView::~QtView() = default;

void QtView::Wake() {
    core_->Wake();
}

void QtView::RunLoop() {
    core_->RunLoop();
}

void QtView::Refresh() {
    core_->Refresh();
}

void QtView::ServicePopups() {
    core_->ServicePopups();
}

void QtView::OpenContextMenu(int panel, int control, int x, int y) {
    core_->OpenContextMenu(panel, control, x, y);
}

QWidget* QtView::PanelWidget(int panel) const {
    return core_->PanelWidgetOf(panel);
}

QWidget* QtView::ControlWidget(int panel, int control) const {
    return core_->ControlWidgetOf(panel, control);
}

QWidget* QtView::ControlLabel(int panel, int control) const {
    return core_->ControlLabelOf(panel, control);
}
