#pragma once

// A text behind its own lock, for the record fields that one thread writes
// while another reads them (the settings-file name that a worker sets and the
// window title shows).

#include <mutex>
#include <string>

class LockedString {
  public:
    LockedString() = default;
    explicit LockedString(std::string value) : value_(std::move(value)) {}
    LockedString(const LockedString&) = delete;
    LockedString& operator=(const LockedString&) = delete;

    std::string Get() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return value_;
    }
    void Set(std::string value) {
        std::lock_guard<std::mutex> guard(mutex_);
        value_ = std::move(value);
    }

  private:
    mutable std::mutex mutex_;
    std::string value_;
};
