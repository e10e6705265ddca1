#include <cstdio>
#include <cstdlib>
#include <memory>

#include "QtView.h"
#include "Startup.h"

int main(int argc, char** argv) {
    // The window: the Qt view of the user-interface model, made after the
    // session-end signals are blocked (ORVANE_HEADLESS runs without it).
    const int result =
        OrvaneMain(argc, argv, [](int& count, char** arguments) -> std::unique_ptr<UiView> {
            return std::make_unique<QtView>(count, arguments);
        });
    // A thread that the end of the session left behind must not come back
    // into records that the exit destroys under it, nor keep anything of
    // the exit waiting: the process ends here, and is gone the moment that
    // thread's call returns.
    if (ThreadsLeftBehind()) {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
