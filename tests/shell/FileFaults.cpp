/*
 * Decides, for each file call the seam asks about, whether it goes through, fails with an error
 * number, is cut to fewer bytes or waits. The test adds and removes faults in one list under a
 * mutex, and Answer, installed by the constructor, reads that list on the calling thread. A call
 * is logged first, then shown to watchers, then held by a matching hang, and last answered by the
 * first fault that applies. One condition variable serves both sides: a hung call tells the
 * waiting test, and healing wakes hung calls.
 */
#include "FileFaults.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace {

enum class Kind { Fail, Shorten, Hang, Watch };

struct Fault {
    Kind kind;
    FileCall call;
    std::string nameHolds;
    int error = 0;
    int passing = 0;  // calls let through untouched first
    int times = 0;    // Shorten: calls left to shorten
    std::size_t bytes = 0;
    std::function<void()> seen;  // Watch
};

// The seam is a plain function: its state is the process's.
std::mutex mutex;
std::condition_variable changed;
std::vector<Fault> faults;
std::vector<std::pair<FileCall, std::string>> calls;
std::size_t hanging = 0;

bool Matches(const Fault& f, FileCall call, const std::string& path) {
    return f.call == call && path.find(f.nameHolds) != std::string::npos;
}

// Returns 0 to let the call go on, or the error number it fails with. A shortened call also
// returns 0, with bytes lowered.
int Answer(FileCall call, const std::string& path, std::size_t& bytes) {
    std::unique_lock<std::mutex> guard(mutex);
    calls.emplace_back(call, path);
    std::vector<std::function<void()>> watchers;
    for (const Fault& f : faults) {
        if (f.kind == Kind::Watch && Matches(f, call, path)) {
            watchers.push_back(f.seen);
        }
    }
    if (!watchers.empty()) {
        // Outside the lock: a watcher may look at the files through the seam.
        guard.unlock();
        for (const auto& seen : watchers) {
            seen();
        }
        guard.lock();
    }
    for (;;) {
        // A call held by hangs on two different texts waits until both are healed. The lock is
        // kept from here to the answer, so no matching Hang entry reaches the loop below.
        const auto hang = std::find_if(faults.begin(), faults.end(), [&](const Fault& f) {
            return f.kind == Kind::Hang && Matches(f, call, path);
        });
        if (hang == faults.end()) {
            break;
        }
        ++hanging;
        changed.notify_all();
        changed.wait(guard, [&] {
            return std::none_of(faults.begin(), faults.end(), [&](const Fault& f) {
                return f.kind == Kind::Hang && Matches(f, call, path);
            });
        });
        --hanging;
    }
    for (Fault& f : faults) {
        if (f.kind == Kind::Watch || !Matches(f, call, path)) {
            continue;
        }
        if (f.kind == Kind::Shorten && f.passing == 0) {
            if (f.times == 0) {
                continue;  // used up: the next fault answers
            }
            --f.times;
            // A request for 100 bytes against a limit of 10 becomes 10; one for 4 stays 4.
            bytes = std::min(bytes, f.bytes);
            return 0;
        }
        // With passing at 2, two matching calls return 0 here and the third meets the fault. A
        // call let through ends the search, so faults later in the list do not count it.
        if (f.passing > 0) {
            --f.passing;
            return 0;
        }
        return f.error;
    }
    return 0;
}

}  // namespace

InjectedFaults::InjectedFaults() {
    SetFileFaultQuery(Answer);
}

InjectedFaults::~InjectedFaults() {
    {
        std::lock_guard<std::mutex> guard(mutex);
        faults.clear();
        calls.clear();
    }
    // Hung calls look at the list again when woken; clearing it alone would leave them waiting.
    changed.notify_all();
    SetFileFaultQuery(nullptr);
}

void InjectedFaults::Fail(FileCall call, const std::string& nameHolds, int error, int passing) {
    std::lock_guard<std::mutex> guard(mutex);
    faults.push_back({Kind::Fail, call, nameHolds, error, passing, 0, 0, {}});
}

void InjectedFaults::Shorten(FileCall call, const std::string& nameHolds, std::size_t bytes,
                             int times, int passing) {
    std::lock_guard<std::mutex> guard(mutex);
    faults.push_back({Kind::Shorten, call, nameHolds, 0, passing, times, bytes, {}});
}

void InjectedFaults::Hang(FileCall call, const std::string& nameHolds) {
    std::lock_guard<std::mutex> guard(mutex);
    faults.push_back({Kind::Hang, call, nameHolds, 0, 0, 0, 0, {}});
}

void InjectedFaults::Watch(FileCall call, const std::string& nameHolds,
                           std::function<void()> seen) {
    std::lock_guard<std::mutex> guard(mutex);
    faults.push_back({Kind::Watch, call, nameHolds, 0, 0, 0, 0, std::move(seen)});
}

void InjectedFaults::Heal(const std::string& nameHolds) {
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Compares the whole text, unlike Matches: healing "Measure" leaves a fault on "Measure_1"
        // in place.
        std::erase_if(faults, [&](const Fault& f) { return f.nameHolds == nameHolds; });
    }
    changed.notify_all();
}

std::size_t InjectedFaults::Calls(FileCall call, const std::string& nameHolds) const {
    std::lock_guard<std::mutex> guard(mutex);
    // Failed, shortened and still hung calls count too, since Answer logs a call before it
    // decides.
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](auto& c) {
        return c.first == call && c.second.find(nameHolds) != std::string::npos;
    }));
}

std::size_t InjectedFaults::Hanging() const {
    std::lock_guard<std::mutex> guard(mutex);
    return hanging;
}

bool InjectedFaults::WaitForHanging(int limitMs) const {
    std::unique_lock<std::mutex> guard(mutex);
    return changed.wait_for(guard, std::chrono::milliseconds(limitMs), [] { return hanging > 0; });
}
