/*
 * Keeps the snapshots as lists of shared pointers to entries, so that neighbouring snapshots can
 * point to the same unchanged entry. Push compares a new list with the snapshot shown and stores
 * only the entries that differ. Current turns the pointers back into a complete, numbered list and
 * keeps it in current_ until the position changes. Every public method takes mutex_, which guards
 * the snapshots, the position and both kinds of kept list.
 */
#include <unordered_set>

#include "TableUndo.h"

namespace {

// Entries are stored with row 0: the row is the entry's place in its
// snapshot, so that an entry that only moved (a row deleted above it) is
// still shared.
std::shared_ptr<const ConfigurationEntry> SharedOrNew(
    const std::vector<std::shared_ptr<const ConfigurationEntry>>* previous, std::size_t index,
    std::ptrdiff_t shift, const ConfigurationEntry& entry) {
    if (previous != nullptr) {
        // The same place, then the place it had if rows were added or
        // deleted above it in one go.
        const std::ptrdiff_t candidates[2] = {static_cast<std::ptrdiff_t>(index),
                                              static_cast<std::ptrdiff_t>(index) + shift};
        // Without a shift both candidates are the same place, so one comparison is enough.
        for (int c = 0; c < (shift == 0 ? 1 : 2); ++c) {
            const std::ptrdiff_t at = candidates[c];
            // The shift is negative when rows were added, so the place can fall before the start
            // as well as past the end.
            if (at >= 0 && at < static_cast<std::ptrdiff_t>(previous->size()) &&
                *(*previous)[static_cast<std::size_t>(at)] == entry) {
                return (*previous)[static_cast<std::size_t>(at)];
            }
        }
    }
    return std::make_shared<const ConfigurationEntry>(entry);
}

}  // namespace

// The caller must hold mutex_. At position 3 of 5, two snapshots go and the one shown becomes
// position 1 of 3; current_ stays valid because the snapshot shown is still the same.
void ConfigurationHistory::DropNewerLocked() {
    while (position_ > 1) {
        snapshots_.pop_front();
        --position_;
    }
}

void ConfigurationHistory::DropNewer() {
    std::lock_guard<std::mutex> guard(mutex_);
    DropNewerLocked();
}

void ConfigurationHistory::Push(ConfigurationList list) {
    std::lock_guard<std::mutex> guard(mutex_);
    // The locked form is used because std::mutex cannot be taken twice by the same thread.
    DropNewerLocked();
    const Snapshot* previous = snapshots_.empty() ? nullptr : &snapshots_.front();
    // Old size minus new size: deleting row 2 of 5 gives 1, so the entry now at index 2 is also
    // looked for at its former index 3.
    const std::ptrdiff_t shift = previous == nullptr
                                     ? 0
                                     : static_cast<std::ptrdiff_t>(previous->size()) -
                                           static_cast<std::ptrdiff_t>(list.size());
    Snapshot fresh;
    fresh.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Stored entries have row 0, so the new one needs it too for the comparison. The real
        // number is put back afterwards, because the list itself becomes current_.
        list[i].row = 0;
        fresh.push_back(SharedOrNew(previous, i, shift, list[i]));
        list[i].row = static_cast<int>(i) + 1;
    }
    snapshots_.push_front(std::move(fresh));
    position_ = 1;
    replaced_.clear();
    while (snapshots_.size() > static_cast<std::size_t>(kUndoHistoryLength)) {
        snapshots_.pop_back();
    }
    current_ = std::make_shared<const ConfigurationList>(std::move(list));
}

bool ConfigurationHistory::StepOlder() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (position_ < 1 || position_ >= static_cast<int>(snapshots_.size())) {
        return false;
    }
    ++position_;
    // The cached list belongs to the old position; Current builds the new one on demand.
    current_.reset();
    replaced_.clear();
    return true;
}

bool ConfigurationHistory::StepNewer() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (position_ <= 1) {
        return false;
    }
    --position_;
    current_.reset();
    replaced_.clear();
    return true;
}

void ConfigurationHistory::Clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    snapshots_.clear();
    position_ = 0;
    current_.reset();
    replaced_.clear();
}

bool ConfigurationHistory::ReplaceShownEntry(const std::shared_ptr<const ConfigurationList>& shown,
                                             std::size_t index, const ConfigurationEntry& entry) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Compares pointers, not contents: an equal list obtained before a step does not count as the
    // one shown. The test also fails while no list has been built for this position.
    if (position_ == 0 || !shown || current_ != shown || index >= shown->size()) {
        return false;
    }
    ConfigurationEntry stored = entry;
    stored.row = 0;
    // A new entry rather than a change of the old one: the older snapshots
    // may share it.
    snapshots_[static_cast<std::size_t>(position_ - 1)][index] =
        std::make_shared<const ConfigurationEntry>(stored);
    // A changed copy replaces the list, so a thread that still holds the old one sees no change.
    auto list = std::make_shared<ConfigurationList>(*current_);
    stored.row = static_cast<int>(index) + 1;
    (*list)[index] = stored;
    // The old list is kept because TableGetLastUndoRedoStep lends a raw pointer that does not keep
    // it alive.
    replaced_.push_back(current_);
    current_ = std::move(list);
    return true;
}

int ConfigurationHistory::Position() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return position_;
}

int ConfigurationHistory::Count() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int>(snapshots_.size());
}

std::shared_ptr<const ConfigurationList> ConfigurationHistory::Current() const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (position_ == 0) {
        return nullptr;
    }
    // Built at most once per position; the size after each push_back is the entry's 1-based row.
    if (!current_) {
        const Snapshot& snapshot = snapshots_[static_cast<std::size_t>(position_ - 1)];
        ConfigurationList list;
        list.reserve(snapshot.size());
        for (const auto& entry : snapshot) {
            list.push_back(*entry);
            list.back().row = static_cast<int>(list.size());
        }
        current_ = std::make_shared<const ConfigurationList>(std::move(list));
    }
    return current_;
}

std::size_t ConfigurationHistory::StoredEntries() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Counts by address, so equal entries stored separately count separately.
    std::unordered_set<const ConfigurationEntry*> distinct;
    for (const Snapshot& snapshot : snapshots_) {
        for (const auto& entry : snapshot) {
            distinct.insert(entry.get());
        }
    }
    return distinct.size();
}
