#pragma once

// The active-period editor's state, and the list operations that keep the
// editor's subset of entries and the whole configuration consistent: sort by
// Input then Alias, filter down to one Input, merge the other Inputs back.
// The table code consults this state whether the editor is open or not.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "ConfigurationEntry.h"
#include "LockedString.h"
#include "Threads.h"

enum ApeDragMode { DRAG_NONE = 0, DRAG_FROM = 1, DRAG_TO = 2, DRAG_WINDOW = 3 };

struct ApeColorMapEntry {
    double value = 0.0;
    int colour = 0;
};

// The entries shown in the editor's table. A graph redraw on one thread
// replaces it while another thread reads it, so it is handed out as a
// snapshot that stays valid for as long as its reader holds it.
class ApeEntryList {
  public:
    std::shared_ptr<const ConfigurationList> Get() const;
    void Set(ConfigurationList list);
    void Clear();

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const ConfigurationList> list_;
};

struct ApeRecord {
    ApeEntryList list;
    LockedString filter;              // the Input text shown, "A%d P%d"; empty: all entries
    std::atomic<int> selectedRow{0};  // 1..rows of the editor's table; 0 none
    std::atomic<int> modified{0};     // a period change not yet recorded as an undo step
    LockedInt drawRequests;           // pending graph redraws, 0..2
    ApeColorMapEntry colorMap[9];
    std::atomic<int> dragMode{DRAG_NONE};
    std::atomic<int> leftButtonDown{0};
    std::atomic<int> lastMouseX{0};
    LockedInt captureRequests;  // pending pointer samples, 0..2
    LockedInt graphEventGuard;  // 1 while a click on the graph is handled
    std::atomic<double> lastClickTime{0.0};
};

extern ApeRecord Ape;

// Sets up Ape: nothing selected, no filter, no list, the colours of the
// week graph's colour map.
void Init_ApeControl();

// Orders entries by Input, then by Alias, byte by byte: negative, 0 or
// positive.
int SortAfterInputAndAps(const ConfigurationEntry& a, const ConfigurationEntry& b);

// Sorts the list by Input, then Alias, keeping entries that compare equal in
// their order, and renumbers the rows 1..N. With keepSelection 1 the
// selected row follows its entry. Returns the final Ape.selectedRow.
int SortConfigurationList(ConfigurationList& list, int keepSelection);

// destination := the entries of source whose Input is filter (all entries
// for an empty filter), sorted with keepSelection 1. Returns the final
// Ape.selectedRow.
int FilterConfigurationList(const std::string& filter, const ConfigurationList& source,
                            ConfigurationList& destination);

// Appends to destination the entries of source whose Input differs from a
// non-empty filter, then sorts destination with keepSelection 0. Returns the
// final Ape.selectedRow.
int MergeConfigurationLists(const std::string& filter, const ConfigurationList& source,
                            ConfigurationList& destination);
