#include "OutputFileCalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "Files.h"

namespace outputfiles {

namespace {

std::atomic<FreeDiskSpaceQuery> freeDiskSpaceQuery{nullptr};
std::atomic<FileFaultQuery> fileFaultQuery{nullptr};

}  // namespace

int InjectedFault(FileCall call, const std::string& path, std::size_t& bytes) {
    const FileFaultQuery query = fileFaultQuery.load();
    return query != nullptr ? query(call, path, bytes) : 0;
}

int OpenFile(const std::string& path, int flags) {
    std::size_t none = 0;
    if (const int error = InjectedFault(FileCall::Open, path, none); error != 0) {
        errno = error;
        return -1;
    }
    return open(path.c_str(), flags, 0666);
}

ssize_t WriteSome(const OutputFile& file, const char* data, std::size_t size) {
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
    if (fileFaultQuery.load() != nullptr) {
        if (const int error = InjectedFault(FileCall::Read, name, size); error != 0) {
            errno = error;
            return -1;
        }
    }
    return pread(fd, data, size, static_cast<off_t>(at));
}

int RemoveFile(const std::string& name) {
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
    if (fileFaultQuery.load() != nullptr) {
        std::size_t none = 0;
        if (const int error = InjectedFault(FileCall::Truncate, name, none); error != 0) {
            errno = error;
            return -1;
        }
    }
    return ftruncate(fd, static_cast<off_t>(size));
}

bool WriteAll(const std::string& name, int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t size = text.size() - done;
        if (const int error = InjectedFault(FileCall::Write, name, size); error != 0) {
            errno = error;
            return false;
        }
        const ssize_t n = write(fd, text.data() + done, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void SyncFolderOf(const std::string& folder) {
    std::size_t none = 0;
    if (InjectedFault(FileCall::SyncFolder, folder, none) == 0) {
        SyncFolder(folder);
    }
}

std::optional<std::uint64_t> AskFreeDiskSpace(const std::string& folder) {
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
