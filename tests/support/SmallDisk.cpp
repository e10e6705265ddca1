#include "SmallDisk.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

SmallDisk::SmallDisk(std::uint64_t bytes, unsigned long flags, const std::string& options) {
    std::string data = "size=" + std::to_string(bytes) + ",mode=0700";
    if (!options.empty()) {
        data += "," + options;
    }
    if (mount("tmpfs", folder_.path().c_str(), "tmpfs", flags, data.c_str()) != 0) {
        failure_ = std::string("mount tmpfs: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    if (mounted_) {
        // Detached, so that a file a failed test left open cannot keep the
        // mount alive.
        umount2(folder_.path().c_str(), MNT_DETACH);
    }
}
