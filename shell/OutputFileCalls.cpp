/*
 * Carries out the disk calls of the output files and keeps track of how long each has been
 * running. A wrapper first builds a FileCallUnderWay, which puts the start time in a shared slot,
 * then asks the installed fault query, and makes the system call only if that returns 0. The slot
 * is freed as the wrapper returns. OutputFileCallHeld reads the same slots without a lock, so it
 * can answer while another thread is stuck in a call.
 */
#include "OutputFileCalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "Clock.h"
#include "Files.h"

namespace outputfiles {

namespace {

std::atomic<FreeDiskSpaceQuery> freeDiskSpaceQuery{nullptr};
std::atomic<FileFaultQuery> fileFaultQuery{nullptr};

// Longer than this under way, a call is held.
constexpr double kHeldCallSeconds = 1.0;
// When each call under way began (program seconds), in slots that the
// calling threads take; -1: free. A call that finds none free (more threads
// than the cycles ever run) goes uncounted.
constexpr double kFreeSlot = -1.0;
constexpr std::size_t kCallSlots = 64;
struct CallsUnderWay {
    CallsUnderWay() {
        // The claim in FileCallUnderWay succeeds only on a slot equal to kFreeSlot, so one left at
        // another value could never be taken.
        for (std::atomic<double>& begun : slots) {
            begun.store(kFreeSlot);
        }
    }
    std::array<std::atomic<double>, kCallSlots> slots;
};
CallsUnderWay& calls = *new CallsUnderWay;  // a detached thread may still call

}  // namespace

FileCallUnderWay::FileCallUnderWay() {
    const double now = ClockSeconds();
    for (std::atomic<double>& begun : calls.slots) {
        // Set anew for each slot, because a failed exchange overwrites it with the start time
        // found there.
        double free = kFreeSlot;
        if (begun.compare_exchange_strong(free, now)) {
            slot_ = &begun;
            return;
        }
    }
}

FileCallUnderWay::~FileCallUnderWay() {
    if (slot_ != nullptr) {
        slot_->store(kFreeSlot);
    }
}

int InjectedFault(FileCall call, const std::string& path, std::size_t& bytes) {
    // Loaded once, so that the null test and the call use the same pointer even if
    // SetFileFaultQuery clears it in between.
    const FileFaultQuery query = fileFaultQuery.load();
    return query != nullptr ? query(call, path, bytes) : 0;
}

int OpenFile(const std::string& path, int flags) {
    // Declared first, so that time spent in the fault query counts too. Its destructor only stores
    // to an atomic, which leaves errno as the call set it.
    const FileCallUnderWay call;
    std::size_t none = 0;
    if (const int error = InjectedFault(FileCall::Open, path, none); error != 0) {
        errno = error;
        return -1;
    }
    return open(path.c_str(), flags, 0666);
}

ssize_t WriteSome(const OutputFile& file, const char* data, std::size_t size) {
    const FileCallUnderWay call;
    // Spares working out the name when no query is installed. The query may lower size: 100
    // lowered to 40 writes 40 bytes, and the caller sees a short write.
    if (fileFaultQuery.load() != nullptr) {
        if (const int error = InjectedFault(FileCall::Write, OutputFileName(file), size);
            error != 0) {
            errno = error;
            return -1;
        }
    }
    return write(file.handle, data, size);
}

ssize_t ReadAt(const std::string& name, int fd, char* data, std::size_t size, std::uint64_t at) {
    const FileCallUnderWay call;
    if (fileFaultQuery.load() != nullptr) {
        if (const int error = InjectedFault(FileCall::Read, name, size); error != 0) {
            errno = error;
            return -1;
        }
    }
    return pread(fd, data, size, static_cast<off_t>(at));
}

int RemoveFile(const std::string& name) {
    const FileCallUnderWay call;
    if (fileFaultQuery.load() != nullptr) {
        std::size_t none = 0;
        if (const int error = InjectedFault(FileCall::Remove, name, none); error != 0) {
            errno = error;
            return -1;
        }
    }
    return unlink(name.c_str());
}

int TruncateFile(const std::string& name, int fd, std::uint64_t size) {
    const FileCallUnderWay call;
    if (fileFaultQuery.load() != nullptr) {
        std::size_t none = 0;
        if (const int error = InjectedFault(FileCall::Truncate, name, none); error != 0) {
            errno = error;
            return -1;
        }
    }
    return ftruncate(fd, static_cast<off_t>(size));
}

// One slot covers the whole loop, so many brief writes can together count as held. Empty text
// succeeds without a write or a query.
bool WriteAll(const std::string& name, int fd, const std::string& text) {
    const FileCallUnderWay call;
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t size = text.size() - done;
        // Asked again each round: 100 bytes lowered to 40 leave 60 for the next.
        if (const int error = InjectedFault(FileCall::Write, name, size); error != 0) {
            errno = error;
            return false;
        }
        const ssize_t n = write(fd, text.data() + done, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero ends the loop too, since done would never advance.
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void SyncFolderOf(const std::string& folder) {
    const FileCallUnderWay call;
    std::size_t none = 0;
    if (InjectedFault(FileCall::SyncFolder, folder, none) == 0) {
        SyncFolder(folder);
    }
}

std::optional<std::uint64_t> AskFreeDiskSpace(const std::string& folder) {
    const FileCallUnderWay call;
    const FreeDiskSpaceQuery query = freeDiskSpaceQuery.load();
    return query ? query(folder) : FreeDiskSpace(folder);
}

}  // namespace outputfiles

using namespace outputfiles;

void SetFreeDiskSpaceQuery(FreeDiskSpaceQuery query) {
    freeDiskSpaceQuery.store(query);
}

void SetFileFaultQuery(FileFaultQuery query) {
    fileFaultQuery.store(query);
}

int OutputFileCallHeld() {
    const double now = ClockSeconds();
    for (const std::atomic<double>& begun : calls.slots) {
        const double since = begun.load();
        // The free test comes first: at 5 seconds, a free slot's -1 would look like a call 6
        // seconds old.
        if (since != kFreeSlot && now - since > kHeldCallSeconds) {
            return 1;
        }
    }
    return 0;
}
