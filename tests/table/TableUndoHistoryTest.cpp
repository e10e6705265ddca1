// The undo history as lists: order, the 100-snapshot bound, the redo path
// dropped by a new snapshot, and whole lists handed out although unchanged
// entries are shared inside.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TableUndo.h"

namespace {

ConfigurationList Numbered(int version, int count = 3) {
    ConfigurationList list;
    for (int i = 1; i <= count; ++i) {
        ConfigurationEntry entry;
        entry.row = i;
        entry.alias = "v" + std::to_string(version) + "e" + std::to_string(i);
        entry.input = "A1 P1";
        list.push_back(entry);
    }
    return list;
}

// The snapshot shown, as its first alias.
std::string Shown(const ConfigurationHistory& history) {
    const auto current = history.Current();
    return current && !current->empty() ? current->front().alias : "<none>";
}

TEST(UndoHistory, NewestFirstAndTheEndsHold) {
    ConfigurationHistory history;
    EXPECT_EQ(history.Current(), nullptr);
    EXPECT_FALSE(history.StepOlder());
    EXPECT_FALSE(history.StepNewer());
    for (int v = 1; v <= 3; ++v) {
        history.Push(Numbered(v));
    }
    EXPECT_EQ(history.Position(), 1);
    EXPECT_EQ(history.Count(), 3);
    EXPECT_EQ(Shown(history), "v3e1");
    EXPECT_FALSE(history.StepNewer());
    ASSERT_TRUE(history.StepOlder());
    ASSERT_TRUE(history.StepOlder());
    EXPECT_EQ(history.Position(), 3);
    EXPECT_EQ(Shown(history), "v1e1");
    EXPECT_FALSE(history.StepOlder());
    EXPECT_EQ(history.Position(), 3);
    ASSERT_TRUE(history.StepNewer());
    EXPECT_EQ(Shown(history), "v2e1");
}

TEST(UndoHistory, ANewSnapshotAfterUndoDropsTheRedoPath) {
    ConfigurationHistory history;
    for (int v = 1; v <= 3; ++v) {
        history.Push(Numbered(v));
    }
    history.StepOlder();
    history.StepOlder();
    history.Push(Numbered(4));
    EXPECT_EQ(history.Count(), 2);
    EXPECT_EQ(history.Position(), 1);
    EXPECT_EQ(Shown(history), "v4e1");
    EXPECT_FALSE(history.StepNewer());
    ASSERT_TRUE(history.StepOlder());
    EXPECT_EQ(Shown(history), "v1e1");
    EXPECT_FALSE(history.StepOlder());
}

// 150 pushes, each changing one more entry, keep the newest 100; every one
// of them comes back whole on the way down and up again.
TEST(UndoHistory, HoldsTheNewestHundredWhole) {
    ConfigurationHistory history;
    std::vector<ConfigurationList> pushed;
    ConfigurationList list = Numbered(0, 50);
    for (int v = 1; v <= 150; ++v) {
        ConfigurationEntry& entry = list[static_cast<std::size_t>(v % 50)];
        entry.alias = "changed" + std::to_string(v);
        entry.frequency = v;
        history.Push(list);
        pushed.push_back(list);
    }
    ASSERT_EQ(history.Count(), kUndoHistoryLength);
    const auto expectShown = [&] {
        return *history.Current() == pushed[static_cast<std::size_t>(150 - history.Position())];
    };
    for (int position = 1; position < kUndoHistoryLength; ++position) {
        ASSERT_TRUE(expectShown()) << "position " << position;
        ASSERT_TRUE(history.StepOlder());
    }
    ASSERT_TRUE(expectShown()) << "the oldest kept";
    ASSERT_FALSE(history.StepOlder()) << "push 50 is gone";
    for (int position = kUndoHistoryLength; position > 1; --position) {
        ASSERT_TRUE(history.StepNewer());
        ASSERT_TRUE(expectShown()) << "position " << position - 1;
    }
    EXPECT_FALSE(history.StepNewer());
    // The oldest snapshot kept holds 50 entries; each later one adds only the
    // entry it changed.
    EXPECT_EQ(history.StoredEntries(), 50u + 99u);
}

TEST(UndoHistory, EntriesThatMovedAreSharedAndRenumbered) {
    ConfigurationHistory history;
    history.Push(Numbered(1, 10));
    ConfigurationList shorter = Numbered(1, 10);
    shorter.erase(shorter.begin() + 2);  // the table renumbers what follows
    for (std::size_t i = 0; i < shorter.size(); ++i) {
        shorter[i].row = static_cast<int>(i) + 1;
    }
    history.Push(shorter);
    EXPECT_EQ(history.StoredEntries(), 10u);
    history.StepOlder();
    history.StepNewer();  // rebuilt from the stored entries
    EXPECT_EQ(*history.Current(), shorter);
}

TEST(UndoHistory, ALentSnapshotOutlivesLaterSteps) {
    ConfigurationHistory history;
    history.Push(Numbered(1));
    const auto lent = history.Current();
    history.Push(Numbered(2));
    history.Clear();
    EXPECT_EQ(history.Current(), nullptr);
    EXPECT_EQ(history.Position(), 0);
    EXPECT_EQ(history.Count(), 0);
    EXPECT_EQ(*lent, Numbered(1));
}

// The apply-one-row thread writes an entry's new prefix variant back into
// the snapshot it applied, from its own thread.
TEST(UndoHistory, AnEntryOfTheShownSnapshotIsReplacedWhileItIsStillShown) {
    ConfigurationHistory history;
    history.Push(Numbered(1));
    history.Push(Numbered(1));  // the same entries, shared by both snapshots
    const auto shown = history.Current();
    const ConfigurationList* lent = shown.get();
    ConfigurationEntry entry = (*shown)[1];
    entry.userTextVariant = 2;
    entry.row = 7;
    ASSERT_TRUE(history.ReplaceShownEntry(shown, 1, entry));
    EXPECT_EQ(history.Current()->at(1).userTextVariant, 2);
    EXPECT_EQ(history.Current()->at(1).row, 2) << "rows stay the list positions";
    EXPECT_EQ(lent->at(1).userTextVariant, 0) << "the list lent before stays as it was";
    EXPECT_EQ(history.StoredEntries(), 4u);
    // Built again from the stored entries, it keeps the replacement; the
    // older snapshot keeps its own entry.
    ASSERT_TRUE(history.StepOlder());
    EXPECT_EQ(history.Current()->at(1).userTextVariant, 0);
    ASSERT_TRUE(history.StepNewer());
    EXPECT_EQ(history.Current()->at(1).userTextVariant, 2);

    // Once the history has moved on, nothing is replaced.
    const auto before = history.Current();
    history.Push(Numbered(2));
    EXPECT_FALSE(history.ReplaceShownEntry(before, 1, entry));
    EXPECT_FALSE(history.ReplaceShownEntry(history.Current(), 3, entry));
    EXPECT_EQ(*history.Current(), Numbered(2));
}

}  // namespace
