#pragma once

// A small ext4 file system of its own for one test, on a loop device over an
// image file, mounted on a folder the test names, that the test can freeze
// as an operator's `fsfreeze -f` does: from then on every write, open for
// writing or cut-back on it waits in the kernel, beyond the reach of any
// signal, until it is thawed. Thawed and unmounted at the end. Needs root,
// a loop device and mkfs.ext4; where any is missing, Mounted() is false and
// Failure() says why.

#include <cstdint>
#include <string>

#include "TempFolder.h"

class FreezableDisk {
  public:
    FreezableDisk(const std::string& mountPoint, std::uint64_t bytes);
    ~FreezableDisk();
    FreezableDisk(const FreezableDisk&) = delete;
    FreezableDisk& operator=(const FreezableDisk&) = delete;

    bool Freeze();
    bool Thaw();

    bool Mounted() const { return mounted_; }
    const std::string& Failure() const { return failure_; }

  private:
    TempFolder image_;
    std::string mountPoint_;
    bool mounted_ = false;
    bool frozen_ = false;
    std::string failure_;
};
