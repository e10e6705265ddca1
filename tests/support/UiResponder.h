#pragma once

// The scripted responder: answers the user-interface layer's popups in
// tests, as an operator would, on the thread that asked. Answers are used in
// the order they were scripted; a popup with no answer left is answered as a
// closed dialog and counted as unexpected. Holding the answers makes every
// asker wait, so a test can see that only the asker is blocked.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "UiPopups.h"

class ScriptedResponder {
  public:
    // Installs itself as the popup answerer; the destructor removes it.
    ScriptedResponder();
    ~ScriptedResponder();
    ScriptedResponder(const ScriptedResponder&) = delete;
    ScriptedResponder& operator=(const ScriptedResponder&) = delete;

    // OK, Yes, or a chooser's path.
    void Accept(std::string path = {});
    // No, or a cancelled chooser.
    void Decline();

    void Hold();
    void Release();

    // Waits until `count` popups have been asked, at most timeoutMs.
    bool WaitForAsked(std::size_t count, int timeoutMs = 5000);

    struct Asked {
        PopupRequest request;
        int threadId = 0;  // CurrentThreadId of the asker
    };
    std::vector<Asked> AskedPopups() const;
    std::size_t Unexpected() const;

  private:
    PopupAnswer Answer(const PopupRequest& request);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PopupAnswer> script_;
    std::vector<Asked> asked_;
    std::size_t unexpected_ = 0;
    bool held_ = false;
};
