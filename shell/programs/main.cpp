#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "QtView.h"
#include "Startup.h"

namespace {

std::atomic<bool> mainReturned{false};

constexpr int kMallocArenas = 2;

// An exit while the program still runs is the toolkit's: it ends the process
// when its display goes (the X server ends or crashes with the desktop
// session). The cycles' threads still run then, and the records that the
// exit would destroy must not go under them: the process ends at once, as
// the end of a session ends it, with the recovery state kept.
void EndAtOnceUnlessMainReturned() {
    if (!mainReturned.load()) {
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Every thread that allocates gets an arena of its own from the C
    // library, up to eight a core, and the cycles, the file chooser and the
    // dialogs start threads all the time: what their arenas kept after a
    // free grew the heap with the operator's actions, by megabytes a day.
    // Two arenas keep the heap as large as what it holds; our threads spend
    // their time on the instrument and the disk, not in the allocator.
    mallopt(M_ARENA_MAX, kMallocArenas);
    // Before any of the records that an exit destroys is made by a call: the
    // handler then runs before their destructors.
    std::atexit(EndAtOnceUnlessMainReturned);
    // The window: the Qt view of the user-interface model, made after the
    // session-end signals are blocked (ORVANE_HEADLESS runs without it).
    const int result =
        OrvaneMain(argc, argv, [](int& count, char** arguments) -> std::unique_ptr<UiView> {
            return std::make_unique<QtView>(count, arguments);
        });
    mainReturned = true;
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
