// The undo history over the headless table: what undo and redo put back
// into the table, the dimming of the two buttons, the settings mark, more
// steps than the history holds, and the active-period editor's subset.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApeControl.h"
#include "CheckedTableFixture.h"
#include "IoRecord.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "UiTable.h"
#include "gui.h"

namespace {

using UndoOnTable = CheckedTable;

// The operator renames the first entry and the table callback records it.
void Rename(const std::string& alias) {
    // MakePoint takes the column first, so this is column 3 of row 1, the cell the tests read back
    // as Text(1, 3). The text enters the history only with the call below, so the snapshot holds
    // the table as it is after the edit.
    SetTableCellVal(Table.panel, Table.control, MakePoint(3, 1), alias);
    TableAddUndoRedoStep(1);
}

// Turns an entry into "alias@row input", for example "c@1 A1 P1", so that one comparison covers
// the order, the row numbers and the inputs.
std::vector<std::string> Aliases(const ConfigurationList& list) {
    std::vector<std::string> aliases;
    for (const ConfigurationEntry& entry : list) {
        aliases.push_back(entry.alias + "@" + std::to_string(entry.row) + " " + entry.input);
    }
    return aliases;
}

TEST_F(UndoOnTable, StepsButtonsAndTheSettingsMark) {
    Show(Valid(2));
    Rename("first");
    Io.wantToSave = 0;
    // The argument decides about the settings mark: 0 leaves wantToSave alone, 1 sets it. A
    // snapshot is taken either way, even though the table has not changed since the last one.
    TableAddUndoRedoStep(0);  // as loading a settings file does
    EXPECT_EQ(Io.wantToSave, 0);
    EXPECT_EQ(Table.undoPosition, 1);
    EXPECT_EQ(ControlDimmed(PICTUREBUTTON_UNDO), 0);  // two snapshots now
    EXPECT_EQ(ControlDimmed(PICTUREBUTTON_REDO), 1);
    Rename("second");
    EXPECT_EQ(Io.wantToSave, 1);
    Rename("third");
    ASSERT_EQ(TableGetLastUndoRedoStep()->front().alias, "third");

    // Newest first, the history is third, second, first, first, and undoPosition counts from 1 at
    // the newest. Three undos reach position 4; the last two both show "first" because equal
    // snapshots are not merged.
    const struct {
        void (*step)();
        const char* alias;
        int position;
        int undoDimmed;
        int redoDimmed;
        int marked;
    } steps[] = {
        {TableUndoStep, "second", 2, 0, 0, 1},
        {TableUndoStep, "first", 3, 0, 0, 1},
        {TableUndoStep, "first", 4, 1, 0, 1},
        {TableUndoStep, "first", 4, 1, 0, 0},  // nothing older: nothing happens
        {TableRedoStep, "first", 3, 0, 0, 1},
        {TableRedoStep, "second", 2, 0, 0, 1},
        {TableRedoStep, "third", 1, 0, 1, 1},
        {TableRedoStep, "third", 1, 0, 1, 0},
    };
    for (const auto& s : steps) {
        // Paste and the mark are reset before every step, so that what is read afterwards comes
        // from this step. A step that has no snapshot to go to still dims Paste but leaves the
        // mark at 0.
        SetCtrlMenuAttribute(Table.panel, Table.control, 2, MenuAttr::Dimmed, 0);
        Io.wantToSave = 0;
        s.step();
        SCOPED_TRACE(s.alias);
        EXPECT_EQ(Text(1, 3), s.alias);
        EXPECT_EQ(TableGetLastUndoRedoStep()->front().alias, s.alias);
        EXPECT_EQ(Table.undoPosition, s.position);
        EXPECT_EQ(ControlDimmed(PICTUREBUTTON_UNDO), s.undoDimmed);
        EXPECT_EQ(ControlDimmed(PICTUREBUTTON_REDO), s.redoDimmed);
        EXPECT_EQ(MenuItemDimmed(2), 1) << "Paste is dimmed by every step";
        EXPECT_EQ(Io.wantToSave, s.marked);
    }
}

TEST_F(UndoOnTable, AnEditAfterUndoDropsTheRedoPath) {
    Show(Valid(1));
    Rename("a");
    Rename("b");
    Rename("c");
    // Two undos lead from c back to a. Recording d there discards b and c, so the history is a and
    // d, with d at position 1.
    TableUndoStep();
    TableUndoStep();
    Rename("d");
    EXPECT_EQ(Table.undoPosition, 1);
    EXPECT_EQ(ControlDimmed(PICTUREBUTTON_REDO), 1);
    TableUndoStep();
    EXPECT_EQ(Text(1, 3), "a");
    TableUndoStep();
    EXPECT_EQ(Text(1, 3), "a") << "only the shown snapshot and the new one are left";
    EXPECT_EQ(ControlDimmed(PICTUREBUTTON_UNDO), 1);
}

TEST_F(UndoOnTable, MoreStepsThanTheHistoryHolds) {
    Show(Valid(2));
    for (int v = 1; v <= kUndoHistoryLength + 5; ++v) {
        Rename("v" + std::to_string(v));
    }
    // The renames exceed the history by five, so v1 to v5 drop out and v6 is the oldest left. The
    // expected "v105" implies a length of 100: 99 undos lead from position 1 to position 100.
    for (int i = 1; i < kUndoHistoryLength; ++i) {
        TableUndoStep();
    }
    EXPECT_EQ(Text(1, 3), "v6");
    EXPECT_EQ(Table.undoPosition, kUndoHistoryLength);
    EXPECT_EQ(ControlDimmed(PICTUREBUTTON_UNDO), 1);
    for (int i = 1; i < kUndoHistoryLength; ++i) {
        TableRedoStep();
    }
    EXPECT_EQ(Text(1, 3), "v105");
    EXPECT_EQ(Text(2, 3), "entry2");
    EXPECT_EQ(ControlDimmed(PICTUREBUTTON_REDO), 1);
}

TEST_F(UndoOnTable, EmptyingLeavesNothingToLend) {
    Show(Valid(1));
    Rename("a");
    Rename("b");
    TableClearUndoRedoSteps();
    EXPECT_EQ(TableGetLastUndoRedoStep(), nullptr);
    // Position 0 stands for an empty history; with at least one snapshot the newest has position
    // 1.
    EXPECT_EQ(Table.undoPosition, 0);
    EXPECT_EQ(ControlDimmed(PICTUREBUTTON_UNDO), 1);
    EXPECT_EQ(ControlDimmed(PICTUREBUTTON_REDO), 1);
    TableUndoStep();
    EXPECT_EQ(Text(1, 3), "b") << "the table is left as it is";
}

// The editor shows the entries of one input; every snapshot it takes is the
// whole configuration, and undo shows it filtered again.
TEST_F(UndoOnTable, TheEditorsSubsetAndTheWholeConfiguration) {
    ConfigurationList whole = Valid(3);
    whole[0].alias = "c";
    whole[1].alias = "b";
    whole[1].input = "A2 P2";
    whole[2].alias = "a";
    whole[2].input = "A1 P1";
    Show(whole);
    TableAddUndoRedoStep(0);

    OpenEditorCopy();
    Ape.filter.Set("A1 P1");
    ConfigurationList subset;
    // The whole list is ordered c, b, a. The subset for "A1 P1" leaves out b and comes out as a,
    // c.
    FilterConfigurationList("A1 P1", *TableGetLastUndoRedoStep(), subset);
    Show(subset);
    ASSERT_EQ(Table.rows, 2);
    ASSERT_EQ(Text(1, 3), "a");
    SetText(2, 3, "c2");
    mirrorCalls = 0;
    // The edited subset is merged into the whole configuration: its entries come first, b from the
    // other input follows as row 3, and Ape.list receives the subset alone.
    TableAddUndoRedoStep(1);
    EXPECT_EQ(Aliases(*TableGetLastUndoRedoStep()),
              (std::vector<std::string>{"a@1 A1 P1", "c2@2 A1 P1", "b@3 A2 P2"}));
    EXPECT_EQ(Aliases(*Ape.list.Get()), (std::vector<std::string>{"a@1 A1 P1", "c2@2 A1 P1"}));
    EXPECT_EQ(mirrorCalls, 1);

    // A row is selected beforehand so that the reset to 0 by the undo can be seen.
    Ape.selectedRow = 2;
    apeCalls = 0;
    TableUndoStep();
    EXPECT_EQ(Table.rows, 2);
    EXPECT_EQ(Text(1, 3), "a");
    EXPECT_EQ(Text(2, 3), "c");
    EXPECT_EQ(Aliases(*Ape.list.Get()), (std::vector<std::string>{"a@1 A1 P1", "c@2 A1 P1"}));
    EXPECT_EQ(Ape.selectedRow, 0);
    EXPECT_EQ(apeCalls, 1);
    EXPECT_EQ(Aliases(*TableGetLastUndoRedoStep()),
              (std::vector<std::string>{"c@1 A1 P1", "b@2 A2 P2", "a@3 A1 P1"}))
        << "the snapshot is lent as it was taken";
}

}  // namespace
