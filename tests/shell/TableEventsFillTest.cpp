// The column labels of the table on the headless program: a label fills
// the active cell's column after a question, another column's label asks for
// a single value first. Apart from the other table events, because the fill
// thread is detached: its program is not started again in the same process
// while the thread may still be ending.

#include "TableEventsFixture.h"

namespace {

// ---- Filling a column ----

TEST_F(TableEvents, AColumnLabelFillsTheActiveCellsColumn) {
    const int configuration = TableGetColumn("Monitor configuration");
    // Without an active cell right of column 3 a label only resets the
    // selection.
    SetTableSelection(Table.panel, Table.control, MakeRect(2, 3, 2, 2));
    LabelClick(configuration);
    EXPECT_EQ(Selection(), MakeRect(1, 1, 1, 1));

    SetTableCellVal(Table.panel, Table.control, MakePoint(configuration, 2), std::string("Strict"));
    ClickCell(2, configuration);
    ASSERT_EQ(Table.activeCell.load(), MakePoint(configuration, 2));

    // Another column's label: the fill thread asks for a single value.
    responder_.Accept();
    LabelClick(configuration + 1);
    ASSERT_TRUE(responder_.WaitForAsked(1));
    EXPECT_EQ(responder_.AskedPopups()[0].request.text,
              "You have to select a single value first, before you can apply it to the whole "
              "column.");

    const ConfigurationList before = Current();
    responder_.Accept();
    LabelClick(configuration);
    ASSERT_TRUE(responder_.WaitForAsked(2));
    EXPECT_EQ(responder_.AskedPopups()[1].request.text,
              "This will overwrite all marked values to:\n\n Strict \n\nDo you want to continue?");
    ASSERT_TRUE(WaitUntil([&] { return Current() != before; }));
    for (const ConfigurationEntry& entry : Current()) {
        EXPECT_EQ(entry.monitorConfiguration, "Strict") << entry.alias;
    }
    EXPECT_TRUE(OneUndoStepGivesBack(before));
}

}  // namespace
