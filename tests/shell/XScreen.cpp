/*
 * Starts child processes that write to a log, runs an Xvfb server among them, and reads windows
 * and pixels from a display through Xlib. The server reports its display number through a pipe,
 * and the name made from it has the form XOpenDisplay takes. An XScreen without a connection
 * answers its queries with empty results. The server should outlive any XScreen connected to it,
 * since Xlib by default ends the process when a connection breaks.
 */
#include "XScreen.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

#include "ChildProcess.h"

namespace {

std::string WindowName(Display* display, Window window) {
    char* name = nullptr;
    // The string belongs to Xlib, so it is copied before XFree. A window without a name counts as
    // having an empty one.
    if (XFetchName(display, window, &name) == 0 || name == nullptr) {
        return "";
    }
    std::string text = name;
    XFree(name);
    return text;
}

int MaskShift(unsigned long mask) {
    int shift = 0;
    // Counts the zero bits below the mask: 0xff00 gives 8. Without the test for 0, an empty mask
    // would loop forever.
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

pid_t SpawnLogged(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, const std::string& log) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) {
        // These pointers reach into the caller's strings, which must stay unchanged until the
        // spawn returns. The list needs at least one entry, the program to run.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order matters: output is opened on the log first, then errors are pointed at the same
    // open file, so both append to one log.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const SpawnWithNoSignalBlocked attributes;
    pid_t pid = -1;
    const int started =
        posix_spawnp(&pid, argv[0], &actions, attributes.get(), argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
}

VirtualDisplay::VirtualDisplay(const std::string& log) {
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    // A copy without close-on-exec is what the server inherits.
    const int inherited = fcntl(fds[1], F_DUPFD, 3);
    // The copy is numbered 3 or higher, clear of descriptors 1 and 2, which the child redirects to
    // its log.
    close(fds[1]);
    const char* path = std::getenv("PATH");
    // The server picks a free display number itself and writes it to the inherited descriptor, so
    // runs side by side don't collide. A failed start gives -1, which skips the reading below.
    pid_ = SpawnLogged({"Xvfb", "-displayfd", std::to_string(inherited), "-screen", "0",
                        "1280x800x24", "-nolisten", "tcp"},
                       {std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin")}, log);
    // With this copy closed, a server that dies early shows up as end of file instead of using up
    // the whole wait.
    close(inherited);
    std::string number;
    pollfd reader{fds[0], POLLIN, 0};
    // Bounded: a server that never says its number is given up.
    while (pid_ > 0 && number.find('\n') == std::string::npos && poll(&reader, 1, 60000) > 0) {
        char buffer[16];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        // The number may come in pieces: "9" and then "9\n" make ":99". Only the newline proves
        // that it is complete.
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (number.find('\n') != std::string::npos) {
        name_ = ":" + number.substr(0, number.find('\n'));
    }
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ > 0) {
        EndChild(pid_);
    }
}

XScreen::XScreen(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    // The handler is process-wide: it also covers other Xlib connections, not just this one.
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
    // Goes from the bottom of the stack up and stops at the lowest match, leaving the loop
    // normally so that the list is freed below. Only direct children of the root are looked at, so
    // their positions are screen positions.
    for (unsigned int k = 0; k < count && !found; ++k) {
        XWindowAttributes attributes{};
        // Fails for a window that closed after the list was made; it is then passed over.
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

std::vector<XTopWindow> XScreen::StackingOrder() {
    std::vector<XTopWindow> order;
    if (display_ == nullptr) {
        return order;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // The server lists a window's children from the bottom of the stack up.
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) {
        return order;
    }
    for (unsigned int k = 0; k < count; ++k) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, children[k], &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            // The topmost window ends up last. Windows without a name are kept too.
            order.push_back(
                {children[k], WindowName(display_, children[k]),
                 QRect(attributes.x, attributes.y, attributes.width, attributes.height)});
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return order;
}

QImage XScreen::RootShot() {
    if (display_ == nullptr) {
        return {};
    }
    XWindowAttributes attributes{};
    // If this fails, the size stays 0x0 and the call below returns a null image.
    XGetWindowAttributes(display_, DefaultRootWindow(display_), &attributes);
    return RootShot(QRect(0, 0, attributes.width, attributes.height));
}

QImage XScreen::RootShot(const QRect& area) {
    if (display_ == nullptr || area.isEmpty()) {
        return {};
    }
    // An area reaching beyond the screen makes the request fail, which gives a null image, not a
    // cropped one.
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
            // XGetPixel takes care of byte order and row padding. With masks 0xff0000, 0xff00 and
            // 0xff, pixel 0x336699 splits into 0x33, 0x66 and 0x99.
            const unsigned long pixel = XGetPixel(shot, x, y);
            line[x] = qRgb(static_cast<int>((pixel & shot->red_mask) >> red),
                           static_cast<int>((pixel & shot->green_mask) >> green),
                           static_cast<int>((pixel & shot->blue_mask) >> blue));
        }
    }
    XDestroyImage(shot);
    return image;
}
