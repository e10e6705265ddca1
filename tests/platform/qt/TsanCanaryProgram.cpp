// A data race planted on purpose, for the test that ThreadSanitizer, under
// the suppressions of the test run, still reports a race between a worker
// thread and a callback that the window's event loop runs: a worker writes
// a plain int, with nothing ordering it, while the main callback, dispatched
// by the Qt view's loop as every callback of the programs is, reads it.
// Without the sanitizer it prints the line below and exits 0.

#include <QTimer>

#include <cstdio>
#include <thread>

#include "QtView.h"
#include "UiView.h"
#include "UserInterface.h"

namespace {

// The racing object: no lock, no atomic.
int planted = 0;
std::thread worker;

// The post of the end-task event is the worker's last synchronisation with
// the main thread; the write after it is ordered with nothing the callback
// does.
void WritePlanted() {
    PostEndTask();
    planted = 42;
}

int ReadPlanted(int /*panel*/, int /*control*/, int event, void* /*data*/, int /*data1*/,
                int /*data2*/) {
    if (event == EVENT_END_TASK) {
        std::printf("planted race ran: %d\n", planted);
        QuitUserInterface(0);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QtView view(argc, argv);
    AttachUserInterfaceView(&view);
    InstallMainCallback(ReadPlanted, nullptr);
    // Started from inside the Qt loop, so that the callback runs below the
    // loop's own frames: the view's first pass runs before the loop does.
    QTimer::singleShot(0, [] { worker = std::thread(WritePlanted); });
    const int code = RunUserInterface();
    worker.join();
    AttachUserInterfaceView(nullptr);
    return code;
}
