#include "SessionEnd.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include "UiView.h"

namespace {

struct Watch {
    int signalFd = -1;
    int stopFd = -1;
    std::thread thread;
};

// Never destroyed: a process that ends by exit() while the watch runs (the
// window toolkit does when its display goes away) must not abort on the
// destruction of a running thread.
Watch& watch = *new Watch;

void WatchSignals(int signalFd, int stopFd) {
    for (;;) {
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            continue;  // interrupted
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info;
            if (read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                // Nothing is asked any more: a dialog open on the main
                // thread would keep the end of the session from its loop.
                SetPopupsClosed(1);
                PostEndTask();
            }
        }
    }
}

}  // namespace

bool StartSessionEndWatch() {
    if (watch.thread.joinable()) {
        return true;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocked here, the signals reach the process only through the signal
    // descriptor, whichever thread the kernel picks.
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) {
        return false;
    }
    watch.signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
    watch.stopFd = eventfd(0, EFD_CLOEXEC);
    if (watch.signalFd < 0 || watch.stopFd < 0) {
        StopSessionEndWatch();
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        return false;
    }
    watch.thread = std::thread(WatchSignals, watch.signalFd, watch.stopFd);
    return true;
}

void StopSessionEndWatch() {
    if (watch.thread.joinable()) {
        const std::uint64_t one = 1;
        if (write(watch.stopFd, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
            // The thread cannot be told to end: it keeps its descriptors.
            watch.thread.detach();
            watch = Watch{};
            return;
        }
        watch.thread.join();
    }
    for (int* fd : {&watch.signalFd, &watch.stopFd}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}
