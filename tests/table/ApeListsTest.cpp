/*
 * Checks the list operations behind the active-period editor without loading any panel: taking one
 * input's entries out of the configuration, merging them back, sorting, and sharing the current
 * list as a snapshot. The input serves as the key for filtering and merging, and input followed by
 * alias as the sort order. Every operation that returns a list numbers its rows again from 1. The
 * selected row and the snapshot live in the global Ape, so the fixture resets it before each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApeControl.h"
#include "UiTypes.h"

namespace {

ConfigurationEntry Entry(const char* input, const char* alias, int row) {
    ConfigurationEntry entry;
    entry.input = input;
    entry.alias = alias;
    entry.row = row;
    return entry;
}

std::vector<std::string> Aliases(const ConfigurationList& list) {
    std::vector<std::string> aliases;
    for (const ConfigurationEntry& entry : list) {
        // Joins alias and row, as in "zeta@2", so one comparison covers both the order and the
        // renumbering.
        aliases.push_back(entry.alias + "@" + std::to_string(entry.row));
    }
    return aliases;
}

class ApeLists : public ::testing::Test {
  protected:
    void SetUp() override { Init_ApeControl(); }
};

}  // namespace

TEST_F(ApeLists, FilterTakesOneInputOrderedByAliasAndLeavesTheSourceAlone) {
    const ConfigurationList source = {Entry("A1 P1", "zeta", 1), Entry("A2 P1", "beta", 2),
                                      Entry("A1 P1", "alpha", 3)};
    // The old content must disappear: filtering replaces the target list instead of adding to it.
    ConfigurationList subset = {Entry("old", "gone", 9)};
    FilterConfigurationList("A1 P1", source, subset);
    EXPECT_EQ(Aliases(subset), (std::vector<std::string>{"alpha@1", "zeta@2"}));
    EXPECT_EQ(Aliases(source), (std::vector<std::string>{"zeta@1", "beta@2", "alpha@3"}));

    // An empty filter takes all inputs. The order is then by input first, so zeta on A1 P1 comes
    // before beta on A2 P1.
    FilterConfigurationList("", source, subset);
    EXPECT_EQ(Aliases(subset), (std::vector<std::string>{"alpha@1", "zeta@2", "beta@3"}));
}

TEST_F(ApeLists, MergeAddsTheOtherInputsAndRenumbers) {
    const ConfigurationList whole = {Entry("A1 P1", "one", 1), Entry("A2 P1", "two", 2),
                                     Entry("A1 P1", "three", 3)};
    ConfigurationList subset = {Entry("A2 P1", "edited", 1)};
    // The entries of A2 P1 in the whole list give way to the edited subset, so "two" is gone;
    // "one" and "three" are taken over from the other input.
    MergeConfigurationLists("A2 P1", whole, subset);
    EXPECT_EQ(Aliases(subset), (std::vector<std::string>{"one@1", "three@2", "edited@3"}));
    ConfigurationList unchanged = {Entry("A2 P1", "x", 1)};
    MergeConfigurationLists("", whole, unchanged);
    EXPECT_EQ(unchanged.size(), 1u) << "an empty filter adds nothing";
    // Merging a list into itself reads a copy of it: the other inputs once more.
    ConfigurationList self = whole;
    MergeConfigurationLists("A2 P1", self, self);
    // The three entries stay and the two of A1 P1 are added again, which makes 5.
    EXPECT_EQ(self.size(), 5u);
}

TEST_F(ApeLists, SelectedRowFollowsItsEntryOnlyWhenAsked) {
    ConfigurationList list = {Entry("A2 P1", "b", 1), Entry("A1 P1", "a", 2),
                              Entry("A1 P1", "c", 3)};
    Ape.selectedRow = 1;  // "b"
    // With 1 as the second argument the selection moves along: "b" is on A2 P1 and sorts behind
    // both A1 P1 entries, from row 1 to row 3.
    EXPECT_EQ(SortConfigurationList(list, 1), 3);
    EXPECT_EQ(Ape.selectedRow, 3);
    EXPECT_EQ(list[2].alias, "b");

    ConfigurationList again = {Entry("A2 P1", "b", 1), Entry("A1 P1", "a", 2)};
    Ape.selectedRow = 1;
    // With 0 the number stays 1, although that row now holds "a".
    EXPECT_EQ(SortConfigurationList(again, 0), 1);
}

TEST_F(ApeLists, EqualInputAndAliasKeepTheirOrder) {
    // Stable: entries that compare equal keep the operator's order, told
    // apart here by their measurement time.
    ConfigurationList list;
    for (int i = 0; i < 50; ++i) {
        // Alternating inputs force the sort to move entries, while the rising measurement time
        // records the original order within each input.
        ConfigurationEntry entry = Entry(i % 2 == 0 ? "A1 P1" : "A1 P2", "same", i + 1);
        entry.measurementTime = i;
        list.push_back(entry);
    }
    SortConfigurationList(list, 0);
    for (std::size_t i = 1; i < list.size(); ++i) {
        // The one pair where the input changes is skipped, since the times start again from a low
        // value there.
        if (list[i].input == list[i - 1].input) {
            EXPECT_LT(list[i - 1].measurementTime, list[i].measurementTime);
        }
    }
}

TEST_F(ApeLists, ComparatorIsBytewise) {
    // The input decides before the alias, so "z" on P1 comes before "a" on P2.
    EXPECT_LT(SortAfterInputAndAps(Entry("A1 P1", "z", 0), Entry("A1 P2", "a", 0)), 0);
    EXPECT_GT(SortAfterInputAndAps(Entry("A1 P1", "b", 0), Entry("A1 P1", "a", 0)), 0);
    EXPECT_EQ(SortAfterInputAndAps(Entry("A1 P1", "a", 0), Entry("A1 P1", "a", 0)), 0);
    // Bytes above 127 sort after ASCII, as unsigned bytes.
    EXPECT_LT(SortAfterInputAndAps(Entry("A1 P1", "z", 0), Entry("A1 P1", "\xB5", 0)), 0);
    // Upper case comes before lower case, as in ASCII, so the order does not depend on a locale.
    EXPECT_LT(SortAfterInputAndAps(Entry("A1 P1", "B", 0), Entry("A1 P1", "a", 0)), 0);
}

TEST_F(ApeLists, EntryListSnapshotOutlivesItsReplacement) {
    Ape.list.Set({Entry("A1 P1", "first", 1)});
    // Get hands out shared ownership of the list as it is now. Set installs a new list and does
    // not alter the old one, so a reader on another thread can finish with what it holds.
    const auto held = Ape.list.Get();
    Ape.list.Set({Entry("A1 P1", "second", 1), Entry("A1 P1", "third", 2)});
    ASSERT_EQ(held->size(), 1u);
    EXPECT_EQ(held->front().alias, "first");
    EXPECT_EQ(Ape.list.Get()->size(), 2u);
    Init_ApeControl();
    EXPECT_EQ(Ape.list.Get(), nullptr);
    EXPECT_EQ(Ape.colorMap[0].colour, MakeColor(210, 230, 255));
    EXPECT_EQ(Ape.colorMap[8].colour, MakeColor(225, 150, 0));
}
