/*
 * Holds the editor's shared state and the operations that cut a subset out of the entries, put the
 * others back and renumber the rows. Filtering and merging both end in the sort, which assigns the
 * row numbers and settles the selection. The sort finds the selected entry by its old row number,
 * so those numbers must still match Ape.selectedRow when filtering starts.
 */
#include "ApeControl.h"

#include <algorithm>

#include "UiTypes.h"

ApeRecord Ape;

std::shared_ptr<const ConfigurationList> ApeEntryList::Get() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return list_;
}

void ApeEntryList::Set(ConfigurationList list) {
    // Built before the lock is taken, so readers are not held up while the list is moved and
    // allocated.
    auto fresh = std::make_shared<const ConfigurationList>(std::move(list));
    std::lock_guard<std::mutex> guard(mutex_);
    list_ = std::move(fresh);
}

void ApeEntryList::Clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Readers that already hold a snapshot keep it; from now on Get returns a null pointer until
    // the next Set.
    list_.reset();
}

void Init_ApeControl() {
    Ape.selectedRow = 0;
    Ape.filter.Set("");
    Ape.list.Clear();
    Ape.modified = 0;
    Ape.leftButtonDown = 0;
    Ape.dragMode = DRAG_NONE;
    Ape.lastClickTime = 0.0;
    Ape.drawRequests.Set(0);
    Ape.captureRequests.Set(0);
    Ape.graphEventGuard.Set(0);
    static constexpr int colours[9] = {
        MakeColor(210, 230, 255), MakeColor(255, 255, 255), MakeColor(0, 0, 0),
        MakeColor(255, 220, 220), MakeColor(150, 0, 0),     MakeColor(220, 255, 220),
        MakeColor(0, 150, 0),     MakeColor(255, 220, 150), MakeColor(225, 150, 0),
    };
    for (int i = 0; i < 9; ++i) {
        // Only the colours are final here. The values are placeholders until a redraw computes
        // them from its grid.
        Ape.colorMap[i] = {0.0, colours[i]};
    }
}

int SortAfterInputAndAps(const ConfigurationEntry& a, const ConfigurationEntry& b) {
    // std::string compares its bytes as unsigned chars, as memcmp does.
    const int input = a.input.compare(b.input);
    if (input != 0) {
        return input < 0 ? -1 : 1;
    }
    const int alias = a.alias.compare(b.alias);
    return alias < 0 ? -1 : (alias > 0 ? 1 : 0);
}

int SortConfigurationList(ConfigurationList& list, int keepSelection) {
    // Stable, so that entries with the same Input and Alias keep the order
    // the operator gave them.
    std::stable_sort(list.begin(), list.end(),
                     [](const ConfigurationEntry& a, const ConfigurationEntry& b) {
                         return SortAfterInputAndAps(a, b) < 0;
                     });
    int selected = Ape.selectedRow;
    bool followed = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int position = static_cast<int>(i) + 1;
        // Compares the entry's old row number, so it has to run before that number is overwritten
        // below. If row 3 is selected and its entry sorts to the front, the selection becomes 1.
        // Should two entries carry the number, the first one wins; if none does, the selection
        // stays as it was.
        if (keepSelection == 1 && !followed && list[i].row == Ape.selectedRow) {
            selected = position;
            followed = true;
        }
        list[i].row = position;
    }
    Ape.selectedRow = selected;
    return selected;
}

int FilterConfigurationList(const std::string& filter, const ConfigurationList& source,
                            ConfigurationList& destination) {
    // Collected apart from destination, so source and destination may be the same list.
    ConfigurationList subset;
    for (const ConfigurationEntry& entry : source) {
        if (filter.empty() || entry.input == filter) {
            subset.push_back(entry);
        }
    }
    destination = std::move(subset);
    return SortConfigurationList(destination, 1);
}

int MergeConfigurationLists(const std::string& filter, const ConfigurationList& source,
                            ConfigurationList& destination) {
    // With an empty filter the subset was already the whole list, and appending would duplicate
    // its entries.
    if (!filter.empty()) {
        const ConfigurationList others = source;  // source may be destination itself
        for (const ConfigurationEntry& entry : others) {
            if (entry.input != filter) {
                destination.push_back(entry);
            }
        }
    }
    return SortConfigurationList(destination, 0);
}
