#pragma once

// A small file system of its own for one test: a tmpfs of a given size on a
// private folder, unmounted and removed at the end, so that a test can fill a
// disk or make one read-only without touching the machine's. Mounting needs
// root (CAP_SYS_ADMIN); where it is refused, Mounted() is false and Failure()
// says why, and the test falls back to what it can do without.

#include <cstdint>
#include <string>

#include "TempFolder.h"

class SmallDisk {
  public:
    // bytes: the size (rounded up to whole pages); flags: mount flags such as
    // MS_RDONLY; options: further tmpfs options ("nr_inodes=2").
    explicit SmallDisk(std::uint64_t bytes, unsigned long flags = 0,
                       const std::string& options = "");
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Grows (or shrinks, down to what it holds) the mounted disk in place,
    // its files kept: a full disk given room again. False when refused.
    bool Resize(std::uint64_t bytes);
    // Remounts the disk read-only or writable, its files kept. The system
    // refuses read-only while a file on it is open for writing. False when
    // refused.
    bool SetReadOnly(bool readOnly);

    bool Mounted() const { return mounted_; }
    const std::string& Failure() const { return failure_; }
    const std::string& path() const { return folder_.path(); }
    std::string operator/(const std::string& name) const { return folder_ / name; }

  private:
    bool Remount(unsigned long flags, std::uint64_t bytes);

    TempFolder folder_;
    unsigned long flags_ = 0;
    std::uint64_t bytes_ = 0;
    std::string options_;
    bool mounted_ = false;
    std::string failure_;
};
