/*
 * Answers popups from a queue that the test fills. Askers come in through Answer on their own
 * threads, while the test scripts, holds and inspects from its own. One mutex guards all the
 * shared state, and one condition variable signals both a new popup and the end of a hold.
 */
#include "UiResponder.h"

#include <chrono>

#include "Threads.h"

ScriptedResponder::ScriptedResponder() {
    SetPopupAnswerer([this](const PopupRequest& request) { return Answer(request); });
}

ScriptedResponder::~ScriptedResponder() {
    // Uninstalled first, so that later popups no longer come here; the release then wakes askers
    // that are still held.
    SetPopupAnswerer(nullptr);
    Release();
}

void ScriptedResponder::Accept(std::string path) {
    std::lock_guard<std::mutex> guard(mutex_);
    PopupAnswer answer;
    answer.accepted = true;
    answer.path = std::move(path);
    script_.push_back(std::move(answer));
}

void ScriptedResponder::Decline() {
    std::lock_guard<std::mutex> guard(mutex_);
    script_.push_back(PopupAnswer{});
}

void ScriptedResponder::Hold() {
    std::lock_guard<std::mutex> guard(mutex_);
    held_ = true;
}

void ScriptedResponder::Release() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

// Counts from construction, not from the last call: after two popups, waiting for 2 returns at
// once.
bool ScriptedResponder::WaitForAsked(std::size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return asked_.size() >= count; });
}

std::vector<ScriptedResponder::Asked> ScriptedResponder::AskedPopups() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return asked_;
}

std::size_t ScriptedResponder::Unexpected() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return unexpected_;
}

PopupAnswer ScriptedResponder::Answer(const PopupRequest& request) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Recorded and announced before the hold, so that a test can see a popup whose asker is still
    // blocked.
    asked_.push_back(Asked{request, CurrentThreadId()});
    changed_.notify_all();
    // The wait gives up the mutex, so answers scripted during a hold still count: the queue is
    // looked at only afterwards.
    changed_.wait(lock, [this] { return !held_; });
    if (script_.empty()) {
        ++unexpected_;
        PopupAnswer closed;
        // Closing a message counts as accepting it; closing any other kind counts as declining.
        closed.accepted = request.kind == PopupKind::Message;
        return closed;
    }
    PopupAnswer answer = script_.front();
    script_.pop_front();
    return answer;
}
