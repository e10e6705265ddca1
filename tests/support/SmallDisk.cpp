/*
 * Mounts a tmpfs over a temporary folder and later changes it by remounting the same path. A
 * refused mount does not throw: it leaves mounted_ false, and then both remounting and unmounting
 * are skipped. The destructor's body runs before folder_ is destroyed, so the disk is detached
 * before its folder is removed.
 */
#include "SmallDisk.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace {

// With 4096 and "nr_inodes=2" this gives "size=4096,mode=0700,nr_inodes=2".
std::string MountData(std::uint64_t bytes, const std::string& options) {
    std::string data = "size=" + std::to_string(bytes) + ",mode=0700";
    if (!options.empty()) {
        data += "," + options;
    }
    return data;
}

}  // namespace

SmallDisk::SmallDisk(std::uint64_t bytes, unsigned long flags, const std::string& options)
    : flags_(flags), bytes_(bytes), options_(options) {
    if (mount("tmpfs", folder_.path().c_str(), "tmpfs", flags, MountData(bytes, options).c_str()) !=
        0) {
        failure_ = std::string("mount tmpfs: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

bool SmallDisk::Remount(unsigned long flags, std::uint64_t bytes) {
    if (!mounted_) {
        return false;
    }
    if (mount("tmpfs", folder_.path().c_str(), "tmpfs", flags | MS_REMOUNT,
              MountData(bytes, options_).c_str()) != 0) {
        failure_ = std::string("remount tmpfs: ") + std::strerror(errno);
        return false;
    }
    // Kept only after success, so that a refused change leaves the next Resize or SetReadOnly
    // building on the last accepted state.
    flags_ = flags;
    bytes_ = bytes;
    return true;
}

bool SmallDisk::Resize(std::uint64_t bytes) {
    return Remount(flags_, bytes);
}

bool SmallDisk::SetReadOnly(bool readOnly) {
    // Only the MS_RDONLY bit changes; the other mount flags are passed again as they were.
    return Remount(readOnly ? flags_ | MS_RDONLY : flags_ & ~static_cast<unsigned long>(MS_RDONLY),
                   bytes_);
}

SmallDisk::~SmallDisk() {
    if (mounted_) {
        // Detached, so that a file a failed test left open cannot keep the
        // mount alive.
        umount2(folder_.path().c_str(), MNT_DETACH);
    }
}
