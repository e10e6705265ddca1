#pragma once

// The X server's side of the window tests: an X server of the test's own
// (Xvfb), a connection to a display, its top-level windows found by title
// and in their stacking order, and its root window as an image, as a
// screenshot tool sees them. Only XScreen.cpp includes Xlib, whose macros
// (Bool, Status, None) clash with Qt's and GoogleTest's headers.

#include <sys/types.h>

#include <QImage>
#include <QRect>

#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

// Starts a program with exactly this environment, its output appended to
// `log`; its pid, or -1.
pid_t SpawnLogged(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, const std::string& log);

// An X server of the test's own: Xvfb picks a free display and tells its
// number (-displayfd), so tests running side by side never collide. No
// window manager runs on it: windows stack in the order the program maps
// and raises them.
class VirtualDisplay {
  public:
    // The server's output goes to `log`.
    explicit VirtualDisplay(const std::string& log);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    // ":N", empty when the server did not start.
    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// A viewable top-level window of the server.
struct XTopWindow {
    unsigned long id = 0;
    std::string title;
    QRect rect;
};

class XScreen {
  public:
    // display: ":N".
    explicit XScreen(const std::string& display);
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool Connected() const { return display_ != nullptr; }
    // Where the viewable top-level window whose title holds titlePart
    // stands on the root window (there is no window manager to move it).
    std::optional<QRect> FindWindow(const std::string& titlePart);
    // The viewable top-level windows as the server stacks them, the
    // bottom one first: what lies later in the list covers what lies
    // earlier where they overlap.
    std::vector<XTopWindow> StackingOrder();
    // The root window as the server holds it, or the part `area` of it;
    // null when it cannot be read.
    QImage RootShot();
    QImage RootShot(const QRect& area);

  private:
    _XDisplay* display_ = nullptr;
};
