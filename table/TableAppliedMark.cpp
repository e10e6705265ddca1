#include "TableAppliedMark.h"

#include <mutex>
#include <vector>

#include "TableCells.h"
#include "TableControl.h"

namespace {

constexpr int kStatusColumn = 2;

struct AppliedEntry {
    bool known = false;
    ConfigurationEntry entry;
    int picture = 0;
};

// The apply thread writes it, the threads that check the table read it.
std::mutex appliedMutex;
AppliedEntry applied;

AppliedEntry Applied() {
    std::lock_guard<std::mutex> guard(appliedMutex);
    return applied;
}

// The same entry wherever it stands.
bool SameEntry(ConfigurationEntry a, const ConfigurationEntry& b) {
    a.row = b.row;
    a.userTextVariant = b.userTextVariant;
    return a == b;
}

bool IsMark(int picture) {
    const RowStatePictures& pictures = Gui.pictures;
    return picture != pictures.configurePicture &&
           (picture == pictures.configureGreenPicture || picture == pictures.configureRedPicture);
}

}  // namespace

void TableRememberAppliedRow(int row, int picture) {
    ConfigurationEntry entry;
    GetConfigurationFromTable(&entry, row);
    std::lock_guard<std::mutex> guard(appliedMutex);
    applied = {true, std::move(entry), picture};
}

void TableForgetAppliedEntry() {
    std::lock_guard<std::mutex> guard(appliedMutex);
    applied = AppliedEntry{};
}

void TableShowAppliedMark(const ConfigurationList& rows) {
    const AppliedEntry mark = Applied();
    // Whatever forgets the entry leaves no mark behind: an apply whites the
    // column first, the cycles and the loss of the instrument rebuild or
    // empty the table.
    if (!mark.known) {
        return;
    }
    const int n = static_cast<int>(rows.size());
    std::vector<int> shown(static_cast<std::size_t>(n), 0);
    int holder = 0;
    for (int row = 1; row <= n; ++row) {
        shown[static_cast<std::size_t>(row - 1)] = GetTableInteger(row, kStatusColumn);
        if (!SameEntry(mark.entry, rows[static_cast<std::size_t>(row - 1)])) {
            continue;
        }
        // Of equal entries the one that shows the mark keeps it.
        if (holder == 0 || shown[static_cast<std::size_t>(row - 1)] == mark.picture) {
            holder = row;
        }
    }
    for (int row = 1; row <= n; ++row) {
        const int picture = shown[static_cast<std::size_t>(row - 1)];
        if (row == holder) {
            if (picture != mark.picture) {
                SetTableInteger(row, kStatusColumn, mark.picture);
            }
        } else if (IsMark(picture)) {
            SetTableInteger(row, kStatusColumn, Gui.pictures.configurePicture);
        }
    }
}
