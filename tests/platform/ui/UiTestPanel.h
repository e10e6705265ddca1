#pragma once

// A panel with one control of every kind for the layer's own tests, and a
// recorder of the events its callbacks receive.

#include <mutex>
#include <string>
#include <vector>

#include "UiTypes.h"

enum TestControl : int {
    TEST_STRING = 2,
    TEST_MESSAGE = 3,
    TEST_INT = 4,
    TEST_REAL = 5,
    TEST_SLIDE = 6,
    TEST_CHECK = 7,
    TEST_TEXT_RING = 8,
    TEST_INT_RING = 9,
    TEST_LIST = 10,
    TEST_BUTTON = 11,
    TEST_PICTURE_BUTTON = 12,
    TEST_PICTURE = 13,
    TEST_TABLE = 14,
    TEST_GRAPH = 15,
    TEST_TIMER = 16,
    TEST_SPLITTER = 17,
    TEST_SHORT = 18,
};

struct RecordedEvent {
    int panel = 0;
    int control = 0;  // 0: the panel's callback; -1: the main callback
    int event = 0;
    int eventData1 = 0;
    int eventData2 = 0;
    int threadId = 0;
    friend bool operator==(const RecordedEvent& a, const RecordedEvent& b) {
        return a.panel == b.panel && a.control == b.control && a.event == b.event &&
               a.eventData1 == b.eventData1 && a.eventData2 == b.eventData2;
    }
};

// What the test panel's callbacks ("onTestControl", "onTestPanel") received.
class EventRecorder {
  public:
    void Add(const RecordedEvent& event);
    std::vector<RecordedEvent> Events() const;
    void Clear();

  private:
    mutable std::mutex mutex_;
    std::vector<RecordedEvent> events_;
};
EventRecorder& Recorded();

// Loads the test panel ("test.uir"); discards it at the end.
class TestPanel {
  public:
    TestPanel();
    ~TestPanel();
    TestPanel(const TestPanel&) = delete;
    TestPanel& operator=(const TestPanel&) = delete;
    int handle() const { return handle_; }

  private:
    int handle_ = 0;
};
