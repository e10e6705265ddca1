/*
 * Wraps POSIX calls to test, delete, create and flush paths, measure free space and locate the
 * executable's folder. No state is kept between calls. Deletion and folder creation can also pass
 * the errno text to an optional string.
 */
#include "Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

void SetReason(std::string* reason, int error) {
    if (reason != nullptr) {
        *reason = std::strerror(error);
    }
}

}  // namespace

// stat follows symbolic links, so a link to a regular file counts; any stat failure reads as
// false.
bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FolderExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool DeleteFile(const std::string& path, std::string* reason) {
    if (unlink(path.c_str()) != 0) {
        SetReason(reason, errno);
        return false;
    }
    return true;
}

bool MakeFolder(const std::string& path, std::string* reason, int* error) {
    if (mkdir(path.c_str(), 0777) == 0) {
        return true;
    }
    // Saved first, because the stat inside FolderExists may overwrite errno.
    const int code = errno;
    // EEXIST also comes when a plain file holds the name, which stays a failure.
    if (code == EEXIST && FolderExists(path)) {
        return true;
    }
    SetReason(reason, code);
    if (error != nullptr) {
        *error = code;
    }
    return false;
}

// Flushes the folder's own entries, such as a new or renamed name; failures are ignored.
void SyncFolder(const std::string& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        fsync(descriptor);
        close(descriptor);
    }
}

std::optional<std::uint64_t> FreeDiskSpace(const std::string& path) {
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // Blocks open to unprivileged users, widened before multiplying: 1000 of 4096 bytes give
    // 4096000.
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

std::string ProgramFolder() {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return ".";
    }
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // "/opt/app/run" gives "/opt/app"; "/run" gives "/", not an empty string.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
