#pragma once

// The X server's side of the window tests: a connection to a display, its
// top-level windows found by title, and its root window as an image, as a
// screenshot tool sees them. Only XScreen.cpp includes Xlib, whose macros
// (Bool, Status, None) clash with Qt's and GoogleTest's headers.

#include <QImage>
#include <QRect>

#include <optional>
#include <string>

struct _XDisplay;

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
    // The root window as the server holds it, or the part `area` of it;
    // null when it cannot be read.
    QImage RootShot();
    QImage RootShot(const QRect& area);

  private:
    _XDisplay* display_ = nullptr;
};
