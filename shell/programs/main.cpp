#include <memory>

#include "QtView.h"
#include "Startup.h"

int main(int argc, char** argv) {
    // The window: the Qt view of the user-interface model, made after the
    // session-end signals are blocked (ORVANE_HEADLESS runs without it).
    return OrvaneMain(argc, argv, [](int& count, char** arguments) -> std::unique_ptr<UiView> {
        return std::make_unique<QtView>(count, arguments);
    });
}
