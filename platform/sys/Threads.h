#pragma once

// Threads, locks and thread-safe values as the program's modules use them:
// every long operation runs in a detached thread of its own, locks can say who
// holds them, and the few shared integers and queues carry their own lock.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

// A small identifier of the calling thread, unique for the life of the process
// and never 0, so that 0 can mean "nobody".
int CurrentThreadId();

// Starts fn on a new detached thread. Returns 0 when the thread could not be
// created (the caller treats that like any failed step), else the new
// thread's CurrentThreadId().
int StartDetachedThread(std::function<void()> fn);

// A mutual-exclusion lock that knows the thread holding it. Code that may be
// called with the lock already held asks HeldByCurrentThread() before taking or
// releasing it. Meets BasicLockable/Lockable, so std::lock_guard works.
class OwnedLock {
  public:
    OwnedLock() = default;
    OwnedLock(const OwnedLock&) = delete;
    OwnedLock& operator=(const OwnedLock&) = delete;

    void lock();
    bool try_lock();
    void unlock();

    // The id of the holding thread, 0 when free.
    int Owner() const { return owner_.load(std::memory_order_acquire); }
    bool HeldByCurrentThread() const { return Owner() == CurrentThreadId(); }

  private:
    std::mutex mutex_;
    std::atomic<int> owner_{0};
};

// Takes the lock unless the calling thread already holds it, and on leaving the
// scope releases it only if it was taken here.
class ScopedOwnedLock {
  public:
    explicit ScopedOwnedLock(OwnedLock& lock);
    ~ScopedOwnedLock();
    ScopedOwnedLock(const ScopedOwnedLock&) = delete;
    ScopedOwnedLock& operator=(const ScopedOwnedLock&) = delete;

  private:
    OwnedLock& lock_;
    bool taken_;
};

// An integer behind its own lock, for the places where a read and the write
// that depends on it must go together (the coalesced-request counters).
class LockedInt {
  public:
    explicit LockedInt(int value = 0) : value_(value) {}
    LockedInt(const LockedInt&) = delete;
    LockedInt& operator=(const LockedInt&) = delete;

    int Get() const;
    void Set(int value);
    // Runs fn on the value under the lock and returns what fn left in it.
    int Update(const std::function<int(int)>& fn);

  private:
    mutable std::mutex mutex_;
    int value_;
};

// An integer field of a record that is copied whole, for the fields that one
// thread writes while another reads them (the instrument port the router
// feeds, which a measurement thread moves and the input overview draws). It
// is read and written like the int it stands for, each access atomic; a copy
// takes the value as it stands.
class SharedInt {
  public:
    SharedInt(int value = 0) : value_(value) {}
    SharedInt(const SharedInt& other) : value_(other.value_.load()) {}
    SharedInt& operator=(const SharedInt& other) {
        value_.store(other.value_.load());
        return *this;
    }
    SharedInt& operator=(int value) {
        value_.store(value);
        return *this;
    }
    operator int() const { return value_.load(); }

  private:
    std::atomic<int> value_;
};

// A first-in first-out queue of integers for several threads. Nothing blocks:
// each call reports whether it moved exactly one element, and callers that
// must wait poll with a sleep between tries.
class IntQueue {
  public:
    // capacity: the room reserved at creation; growable lets the queue grow
    // beyond it, otherwise a write to a full queue fails.
    explicit IntQueue(std::size_t capacity = 1000, bool growable = true);
    IntQueue(const IntQueue&) = delete;
    IntQueue& operator=(const IntQueue&) = delete;

    bool Write(int value);
    bool Peek(int& value) const;  // the head, left in place
    bool Read(int& value);        // the head, removed
    std::size_t Count() const;

  private:
    mutable std::mutex mutex_;
    std::deque<int> items_;
    std::size_t capacity_;
    bool growable_;
};
