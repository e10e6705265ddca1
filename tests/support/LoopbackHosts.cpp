/*
 * Spreads simulated peers over the hosts 10 to 239 and turns waitpid statuses into plain numbers.
 */
#include "LoopbackHosts.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

int FirstLoopbackHost() {
    static std::atomic<int> started{0};
    return static_cast<int>((static_cast<unsigned>(getpid()) * 7U +
                             static_cast<unsigned>(started.fetch_add(1)) * 13U) %
                            230U) +
           10;
}

std::string LoopbackHostAddress(int first, int attempt) {
    // Wraps after the last host: first 239 with attempt 1 gives 230 % 230 + 10, so 10.
    return "127.0.0." + std::to_string((first - 10 + attempt) % 230 + 10);
}

int ExitStatusOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}
