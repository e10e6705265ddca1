#pragma once

// The undo history of the configuration table: at most 100 snapshots of the
// whole table, newest first. The snapshot at Table.undoPosition is the
// configuration of the system.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ConfigurationEntry.h"

// Snapshots the table and pushes the snapshot (newer snapshots dropped
// first); markChanged non-zero also marks the settings as changed. With the
// active-period editor open the snapshot is the whole configuration: the
// editor's entries merged with the other inputs' entries of the snapshot
// shown before.
void TableAddUndoRedoStep(int markChanged);
// Show the next older or newer snapshot in the table; nothing happens when
// there is none.
void TableUndoStep();
void TableRedoStep();
void TableClearUndoRedoSteps();
// The snapshot at the current position, lent: null while the history is
// empty; valid until the next push, undo, redo or emptying. A user that keeps
// entries beyond that copies them.
const ConfigurationList* TableGetLastUndoRedoStep();

// The editor refreshes itself after an undo or redo, and mirrors the main
// panel's undo and redo buttons on its own; until it installs its own,
// nothing is refreshed or mirrored.
extern std::function<void()> TableUpdateApeHook;
extern std::function<void()> TableApeCopyUndoRedoButtonStateHook;

inline constexpr int kUndoHistoryLength = 100;

// The history itself, apart from the table. Snapshots are whole
// configuration lists to their users; inside, an entry that an edit left as
// it was is shared with the snapshot before rather than copied again, so a
// hundred snapshots of a long table cost little more than one. Safe on any
// thread.
class ConfigurationHistory {
  public:
    // Drops the snapshots newer than the one shown, then puts `list` in
    // front as the one shown (position 1), numbered 1..N in list order;
    // beyond kUndoHistoryLength the oldest is dropped.
    void Push(ConfigurationList list);
    // Drops the snapshots newer than the one shown, which becomes position 1.
    void DropNewer();
    // One step to an older (larger) or newer position; false and no change
    // at the end of the history.
    bool StepOlder();
    bool StepNewer();
    void Clear();

    int Position() const;  // 1 the newest; 0 empty
    int Count() const;
    // The snapshot at the position, whole; null when empty.
    std::shared_ptr<const ConfigurationList> Current() const;
    // The number of distinct entries held by all snapshots together.
    std::size_t StoredEntries() const;

  private:
    using Snapshot = std::vector<std::shared_ptr<const ConfigurationEntry>>;
    void DropNewerLocked();

    mutable std::mutex mutex_;
    std::deque<Snapshot> snapshots_;  // newest first
    int position_ = 0;
    // The snapshot at position_ as a list, built when first asked for.
    mutable std::shared_ptr<const ConfigurationList> current_;
};
