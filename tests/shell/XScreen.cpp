#include "XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

std::string WindowName(Display* display, Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) {
        return "";
    }
    std::string text = name;
    XFree(name);
    return text;
}

int MaskShift(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1UL) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Xlib's own handler ends the process on any error; a request that fails
// (a window gone meanwhile, an area off the screen) answers nothing instead.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

XScreen::XScreen(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    XSetErrorHandler(IgnoreError);
}

XScreen::~XScreen() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

std::optional<QRect> XScreen::FindWindow(const std::string& titlePart) {
    if (display_ == nullptr) {
        return std::nullopt;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) {
        return std::nullopt;
    }
    std::optional<QRect> found;
    for (unsigned int k = 0; k < count && !found; ++k) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, children[k], &attributes) != 0 &&
            attributes.map_state == IsViewable &&
            WindowName(display_, children[k]).find(titlePart) != std::string::npos) {
            found = QRect(attributes.x, attributes.y, attributes.width, attributes.height);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

QImage XScreen::RootShot() {
    if (display_ == nullptr) {
        return {};
    }
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, DefaultRootWindow(display_), &attributes);
    return RootShot(QRect(0, 0, attributes.width, attributes.height));
}

QImage XScreen::RootShot(const QRect& area) {
    if (display_ == nullptr || area.isEmpty()) {
        return {};
    }
    XImage* shot = XGetImage(display_, DefaultRootWindow(display_), area.x(), area.y(),
                             static_cast<unsigned>(area.width()),
                             static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    if (shot == nullptr) {
        return {};
    }
    QImage image(shot->width, shot->height, QImage::Format_RGB32);
    const int red = MaskShift(shot->red_mask);
    const int green = MaskShift(shot->green_mask);
    const int blue = MaskShift(shot->blue_mask);
    for (int y = 0; y < shot->height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < shot->width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            line[x] = qRgb(static_cast<int>((pixel & shot->red_mask) >> red),
                           static_cast<int>((pixel & shot->green_mask) >> green),
                           static_cast<int>((pixel & shot->blue_mask) >> blue));
        }
    }
    XDestroyImage(shot);
    return image;
}
