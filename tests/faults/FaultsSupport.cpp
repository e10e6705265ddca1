/*
 * Counts the process's threads, descriptors and sockets from /proc, and keeps a list of the calls
 * that reach ErrorHandling through its hook. RecordErrorHandling empties the list and installs the
 * hook; from then on each call is entered first, passed on, and given its result when it returns.
 * recordMutex guards the list and the thread numbers, and readers get a copy.
 */
#include "FaultsSupport.h"

#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "ErrorHandling.h"
#include "MeasureThreadContext.h"

namespace {

std::mutex recordMutex;
std::vector<ShownError> recorded;
std::map<std::thread::id, int> threadNumbers;

int RecordingErrorHandling(const std::string& text, int colour, int sleepMs, int row,
                           int restorePicture, int warningPicture, int statusColumn,
                           MeasureThreadContext* context) {
    std::size_t index = 0;
    {
        std::lock_guard<std::mutex> guard(recordMutex);
        // emplace leaves a known thread's number alone; a new thread gets the map's size plus one,
        // so the first is 1 and the second 2.
        const int number =
            threadNumbers
                .emplace(std::this_thread::get_id(), static_cast<int>(threadNumbers.size()) + 1)
                .first->second;
        recorded.push_back(ShownError{text, number, context != nullptr, -1});
        index = recorded.size() - 1;
    }
    // Runs without recordMutex, so that other threads can record and read while this call lasts.
    const int result = ErrorHandling(text, colour, sleepMs, row, restorePicture, warningPicture,
                                     statusColumn, context);
    {
        std::lock_guard<std::mutex> guard(recordMutex);
        // A forget in between leaves nothing to mark.
        if (index < recorded.size() && recorded[index].text == text) {
            recorded[index].result = result;
        }
    }
    return result;
}

}  // namespace

ProcessResources CountProcessResources() {
    ProcessResources counted;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        (void)task;
        ++counted.threads;
    }
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        ++counted.fds;
        std::error_code linkError;
        // A descriptor closed since it was listed gives an empty target: counted in fds, but not
        // as a socket.
        const std::string target = std::filesystem::read_symlink(fd.path(), linkError).string();
        counted.sockets += target.rfind("socket:", 0) == 0;
    }
    // The listing's own descriptor was open while it was read.
    --counted.fds;
    return counted;
}

std::string ToText(const ProcessResources& r) {
    return std::to_string(r.threads) + " threads, " + std::to_string(r.fds) + " fds, " +
           std::to_string(r.sockets) + " sockets";
}

void RecordErrorHandling() {
    ForgetRecordedErrors();
    ErrorHandlingHook = RecordingErrorHandling;
}

std::vector<ShownError> RecordedErrors() {
    std::lock_guard<std::mutex> guard(recordMutex);
    return recorded;
}

void ForgetRecordedErrors() {
    std::lock_guard<std::mutex> guard(recordMutex);
    // threadNumbers stays, so a thread keeps its number across a forget.
    recorded.clear();
}
