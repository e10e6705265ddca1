#include "FreezableDisk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ChildProcess.h"

namespace {

// Runs a system tool (from PATH, or /usr/sbin and /sbin where PATH lacks
// them) with its output discarded; its exit status, or -1.
int RunTool(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const SpawnWithNoSignalBlocked attributes;
    int status = -1;
    for (const char* folder : {"", "/usr/sbin/", "/sbin/"}) {
        const std::string program = folder + arguments[0];
        argv[0] = const_cast<char*>(program.c_str());
        pid_t pid = -1;
        if (posix_spawnp(&pid, program.c_str(), &actions, attributes.get(), argv.data(), environ) ==
            0) {
            int raw = 0;
            waitpid(pid, &raw, 0);
            status = ExitStatusOf(raw);
            if (status != 127) {
                break;
            }
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// The folder's file system asked to freeze or thaw.
bool FreezeIoctl(const std::string& folder, unsigned long request) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool done = ioctl(fd, request, 0) == 0;
    close(fd);
    return done;
}

}  // namespace

FreezableDisk::FreezableDisk(const std::string& mountPoint, std::uint64_t bytes)
    : mountPoint_(mountPoint) {
    const std::string image = image_ / "disk.img";
    const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        failure_ = std::string("image: ") + std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return;
    }
    close(fd);
    if (RunTool({"mkfs.ext4", "-q", "-F", "-m", "0", image}) != 0) {
        failure_ = "mkfs.ext4 failed or is missing";
        return;
    }
    // mount sets the loop device up and frees it again with the unmount.
    if (RunTool({"mount", "-o", "loop", image, mountPoint_}) != 0) {
        failure_ = "mount -o loop failed (no loop device, or not root)";
        return;
    }
    mounted_ = true;
}

bool FreezableDisk::Freeze() {
    frozen_ = mounted_ && FreezeIoctl(mountPoint_, FIFREEZE);
    return frozen_;
}

bool FreezableDisk::Thaw() {
    if (frozen_ && FreezeIoctl(mountPoint_, FITHAW)) {
        frozen_ = false;
    }
    return !frozen_;
}

FreezableDisk::~FreezableDisk() {
    Thaw();
    if (mounted_) {
        // Detached, so that a program of the test still holding files there
        // cannot keep the mount alive.
        umount2(mountPoint_.c_str(), MNT_DETACH);
    }
}
