/*
 * Polls a condition against a steady-clock deadline, sleeping between tries.
 */
#include "Waiting.h"

#include <chrono>
#include <thread>

bool WaitFor(const std::function<bool()>& done, int limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A last look catches a condition met during the final sleep, and gives a limit of 0 one
    // check.
    return done();
}
