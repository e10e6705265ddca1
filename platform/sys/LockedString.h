#pragma once

// A text behind its own lock, for the record fields that one thread writes
// while another reads them (the settings-file name that a worker sets and the
// window title shows; the instrument's address and community, which the
// connection fields change while an activation reads them). It is read and
// written like the std::string it stands for, each read a copy taken under
// the lock and each write a whole replacement under it; a record that holds
// one copies like any other, the text as it stands at that moment.

#include <mutex>
#include <ostream>
#include <string>

class LockedString {
  public:
    LockedString() = default;
    LockedString(std::string value) : value_(std::move(value)) {}
    LockedString(const char* value) : value_(value) {}
    LockedString(const LockedString& other) : value_(other.Get()) {}
    LockedString& operator=(const LockedString& other) {
        if (this != &other) {
            Set(other.Get());
        }
        return *this;
    }
    LockedString& operator=(std::string value) {
        Set(std::move(value));
        return *this;
    }
    LockedString& operator=(const char* value) {
        Set(value);
        return *this;
    }

    std::string Get() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return value_;
    }
    void Set(std::string value) {
        std::lock_guard<std::mutex> guard(mutex_);
        value_ = std::move(value);
    }

    operator std::string() const { return Get(); }
    bool empty() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return value_.empty();
    }
    bool operator==(const std::string& other) const { return Get() == other; }
    bool operator==(const char* other) const { return Get() == other; }
    friend std::ostream& operator<<(std::ostream& out, const LockedString& text) {
        return out << text.Get();
    }

  private:
    mutable std::mutex mutex_;
    std::string value_;
};
