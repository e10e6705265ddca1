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
// The same snapshot, held: it stays valid for as long as the caller keeps
// it, whatever the history does meanwhile. For threads other than the
// user-interface thread. Null while the history is empty.
std::shared_ptr<const ConfigurationList> TableGetCurrentConfiguration();
// Gives the entry at 1-based index of the snapshot shown the user-text
// variant, while `shown` (from TableGetCurrentConfiguration) is still the
// snapshot shown. 1 when written; 0 and no change when the history has moved
// on since (a push, a step, emptying) or index names no entry.
int TableSetUserTextVariant(const std::shared_ptr<const ConfigurationList>& shown, int index,
                            int variant);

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
    // Puts entry in place of the entry at 0-based index of the snapshot
    // shown, while `shown` is still the list Current() gives for it; the
    // other snapshots keep theirs. The list lent before stays valid and as it
    // was until the next push, step or emptying. false when nothing changed.
    bool ReplaceShownEntry(const std::shared_ptr<const ConfigurationList>& shown, std::size_t index,
                           const ConfigurationEntry& entry);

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
    // Lists replaced by ReplaceShownEntry, kept until the lent one may go.
    std::vector<std::shared_ptr<const ConfigurationList>> replaced_;
};
