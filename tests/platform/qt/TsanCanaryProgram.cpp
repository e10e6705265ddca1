// Data races planted on purpose, for the tests of what ThreadSanitizer sees
// in the test runs (TsanCanaryTest.cpp). Without the sanitizer each case
// prints its line and exits 0.
//
// No argument: a worker writes a plain int, with nothing ordering it, while
// the main callback, dispatched by the Qt view's loop as every callback of
// the programs is, reads it. The suppressions of the test run must not hide
// it.
//
// "kept-text": a worker reads a string's characters through the pointer that
// QString::constData() gave it, while the main callback appends to that
// string, so that Qt grows its buffer out of line (realloc, called inside
// Qt Core). Qt's part of that race is what the suppressions leave out, so
// only a run without them reports it: it shows what they cannot see.

#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "QtView.h"
#include "UiView.h"
#include "UserInterface.h"

namespace {

std::thread worker;

// The racing object of the first case: no lock, no atomic.
int planted = 0;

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

// The second case's string, the main thread's own; the worker keeps only
// the pointer into its buffer.
QString kept;
// The worker's word that it has read. Relaxed on the reading side, so that
// it orders nothing for the sanitizer, yet the callback appends only after
// the reads have really happened: the program never reads freed memory,
// under AddressSanitizer either.
std::atomic<bool> keptRead{false};
std::atomic<int> keptSum{0};

void ReadKeptText(const QChar* text, qsizetype length) {
    PostEndTask();
    int sum = 0;
    for (qsizetype i = 0; i < length; ++i) {
        sum += text[i].unicode();
    }
    keptSum.store(sum, std::memory_order_relaxed);
    keptRead.store(true, std::memory_order_release);
}

int AppendToKept(int /*panel*/, int /*control*/, int event, void* /*data*/, int /*data1*/,
                 int /*data2*/) {
    if (event != EVENT_END_TASK) {
        return 0;
    }
    // A loaded machine under the sanitizer can keep the worker from running
    // for seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!keptRead.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!keptRead.load(std::memory_order_relaxed)) {
        std::printf("the worker never read the kept text\n");
        QuitUserInterface(1);
        return 0;
    }
    // Far more than the buffer holds: Qt reallocates it.
    kept.append(QString(4096, u'y'));
    std::printf("kept text race ran: %d, %lld characters\n",
                keptSum.load(std::memory_order_relaxed), static_cast<long long>(kept.size()));
    QuitUserInterface(0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool keptText = argc > 1 && std::strcmp(argv[1], "kept-text") == 0;
    QtView view(argc, argv);
    AttachUserInterfaceView(&view);
    InstallMainCallback(keptText ? AppendToKept : ReadPlanted, nullptr);
    // Started from inside the Qt loop, so that the callback runs below the
    // loop's own frames: the view's first pass runs before the loop does.
    QTimer::singleShot(0, [keptText] {
        if (keptText) {
            kept = QString(64, u'x');
            worker = std::thread(ReadKeptText, kept.constData(), kept.size());
        } else {
            worker = std::thread(WritePlanted);
        }
    });
    const int code = RunUserInterface();
    worker.join();
    AttachUserInterfaceView(nullptr);
    return code;
}
