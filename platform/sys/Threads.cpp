/*
 * Gives threads small ids, starts detached threads, and implements the locks and locked values
 * built on them. OwnedLock stores the holder's id beside its mutex, and ScopedOwnedLock reads it
 * to decide whether to lock at all. LockedInt and IntQueue take their own mutex in each operation.
 */
#include "Threads.h"

#include <future>
#include <system_error>
#include <thread>

int CurrentThreadId() {
    static std::atomic<int> next{1};
    // Drawn once per thread, on its first call here.
    thread_local const int id = next.fetch_add(1, std::memory_order_relaxed);
    return id;
}

int StartDetachedThread(std::function<void()> fn) {
    if (!fn) {
        return 0;
    }
    // The new thread reports its id before it starts the work, so the caller
    // gets the id of the thread that runs fn, whatever fn then does.
    std::promise<int> started;
    std::future<int> id = started.get_future();
    try {
        std::thread t([started = std::move(started), fn = std::move(fn)]() mutable {
            started.set_value(CurrentThreadId());
            fn();
        });
        t.detach();
    } catch (const std::system_error&) {
        return 0;
    }
    // Blocks until the new thread has reported its id, but not until fn ends.
    return id.get();
}

void OwnedLock::lock() {
    mutex_.lock();
    owner_.store(CurrentThreadId(), std::memory_order_release);
}

bool OwnedLock::try_lock() {
    if (!mutex_.try_lock()) {
        return false;
    }
    owner_.store(CurrentThreadId(), std::memory_order_release);
    return true;
}

void OwnedLock::unlock() {
    // The owner is cleared while the mutex is still held; clearing it later could erase the id of
    // the next holder.
    owner_.store(0, std::memory_order_release);
    mutex_.unlock();
}

// The decision is kept in taken_, so a nested scope leaves the lock to the outer one.
ScopedOwnedLock::ScopedOwnedLock(OwnedLock& lock)
    : lock_(lock), taken_(!lock.HeldByCurrentThread()) {
    if (taken_) {
        lock_.lock();
    }
}

ScopedOwnedLock::~ScopedOwnedLock() {
    if (taken_) {
        lock_.unlock();
    }
}

int LockedInt::Get() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return value_;
}

void LockedInt::Set(int value) {
    std::lock_guard<std::mutex> guard(mutex_);
    value_ = value;
}

// fn runs with the mutex held, so it must not call back into the same LockedInt.
int LockedInt::Update(const std::function<int(int)>& fn) {
    std::lock_guard<std::mutex> guard(mutex_);
    value_ = fn(value_);
    return value_;
}

IntQueue::IntQueue(std::size_t capacity, bool growable)
    : capacity_(capacity), growable_(growable) {}

bool IntQueue::Write(int value) {
    std::lock_guard<std::mutex> guard(mutex_);
    // The capacity limits only a queue that may not grow.
    if (!growable_ && items_.size() >= capacity_) {
        return false;
    }
    items_.push_back(value);
    return true;
}

bool IntQueue::Peek(int& value) const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (items_.empty()) {
        return false;
    }
    value = items_.front();
    return true;
}

bool IntQueue::Read(int& value) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (items_.empty()) {
        return false;
    }
    value = items_.front();
    items_.pop_front();
    return true;
}

std::size_t IntQueue::Count() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return items_.size();
}
