#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "UiTable.h"
#include "UiTestPanel.h"
#include "UiView.h"
#include "UserInterface.h"

namespace {

int Rows(int p) {
    int rows = -1;
    GetNumTableRows(p, TEST_TABLE, rows);
    return rows;
}

int Columns(int p) {
    int columns = -1;
    GetNumTableColumns(p, TEST_TABLE, columns);
    return columns;
}

std::string Text(int p, Point cell) {
    std::string text = "<none>";
    GetTableCellVal(p, TEST_TABLE, cell, text);
    return text;
}

}  // namespace

TEST(UiTable, RowsAndColumnsTakeTheirColumnsTypes) {
    TestPanel panel;
    const int p = panel.handle();
    EXPECT_EQ(Columns(p), 3);
    EXPECT_EQ(Rows(p), 0);
    ASSERT_EQ(InsertTableRows(p, TEST_TABLE, -1, 3), UI_OK);
    EXPECT_EQ(Rows(p), 3);
    int type = -1;
    GetTableCellAttribute(p, TEST_TABLE, MakePoint(1, 2), CellAttr::CellType, type);
    EXPECT_EQ(type, CELL_NUMERIC);
    GetTableCellAttribute(p, TEST_TABLE, MakePoint(3, 3), CellAttr::CellType, type);
    EXPECT_EQ(type, CELL_RING);
    GetTableCellAttribute(p, TEST_TABLE, MakePoint(1, 1), CellAttr::DataType, type);
    EXPECT_EQ(type, DATA_INT);

    // Columns inserted before column 2 shift the others; their cells take
    // the inserted type in every existing row.
    ASSERT_EQ(InsertTableColumns(p, TEST_TABLE, 2, 2, CELL_BUTTON), UI_OK);
    EXPECT_EQ(Columns(p), 5);
    GetTableCellAttribute(p, TEST_TABLE, MakePoint(3, 3), CellAttr::CellType, type);
    EXPECT_EQ(type, CELL_BUTTON);
    std::string label;
    GetTableColumnAttribute(p, TEST_TABLE, 4, ColumnAttr::LabelText, label);
    EXPECT_EQ(label, "Text");
    // A row added later takes the column's type, which may be changed.
    SetTableColumnAttribute(p, TEST_TABLE, 2, ColumnAttr::CellType, CELL_PICTURE);
    InsertTableRows(p, TEST_TABLE, 1, 1);
    GetTableCellAttribute(p, TEST_TABLE, MakePoint(2, 1), CellAttr::CellType, type);
    EXPECT_EQ(type, CELL_PICTURE);
    GetTableCellAttribute(p, TEST_TABLE, MakePoint(2, 2), CellAttr::CellType, type);
    EXPECT_EQ(type, CELL_BUTTON);

    // Deleting from column 2 to the end keeps column 1; rows from the top.
    EXPECT_EQ(DeleteTableColumns(p, TEST_TABLE, 2, -1), UI_OK);
    EXPECT_EQ(Columns(p), 1);
    EXPECT_EQ(DeleteTableRows(p, TEST_TABLE, 1, 2), UI_OK);
    EXPECT_EQ(Rows(p), 2);

    // Byte-exact titles: two blanks and a micro sign stay as they are.
    InsertTableColumns(p, TEST_TABLE, -1, 1, CELL_NUMERIC);
    const std::string title = "BER  before LDPC \xB5s";
    SetTableColumnAttribute(p, TEST_TABLE, 2, ColumnAttr::LabelText, title);
    GetTableColumnAttribute(p, TEST_TABLE, 2, ColumnAttr::LabelText, label);
    EXPECT_EQ(label, title);
}

// A cell named by row or column -1 (a title no column bears), 0 or beyond
// the table is left alone by every call.
TEST(UiTable, CallsOutsideTheTableDoNothing) {
    TestPanel panel;
    const int p = panel.handle();
    InsertTableRows(p, TEST_TABLE, -1, 2);
    const std::uint64_t before = GetChangeSerial();
    std::string text;
    int number = 0;
    const Point outside[] = {{-1, 1}, {1, -1}, {0, 1}, {1, 0}, {4, 1}, {1, 3}};
    for (Point cell : outside) {
        EXPECT_EQ(SetTableCellVal(p, TEST_TABLE, cell, 5), UI_ERR_INDEX);
        EXPECT_EQ(SetTableCellAttribute(p, TEST_TABLE, cell, CellAttr::Dimmed, 1), UI_ERR_INDEX);
        EXPECT_EQ(InsertTableCellRingItem(p, TEST_TABLE, cell, -1, "x"), UI_ERR_INDEX);
        EXPECT_EQ(GetTableCellVal(p, TEST_TABLE, cell, number), UI_ERR_INDEX);
        EXPECT_EQ(SetActiveTableCell(p, TEST_TABLE, cell), UI_ERR_INDEX);
    }
    EXPECT_EQ(
        SetTableCellRangeAttribute(p, TEST_TABLE, MakeRect(1, -1, 2, 1), CellAttr::TextBgColor, 0),
        UI_ERR_INDEX);
    EXPECT_EQ(FillTableCellRange(p, TEST_TABLE, MakeRect(-1, 1, 1, 1), 3), UI_ERR_INDEX);
    EXPECT_EQ(DeleteTableRows(p, TEST_TABLE, -1, 1), UI_ERR_INDEX);
    EXPECT_EQ(DeleteTableColumns(p, TEST_TABLE, -1, 1), UI_ERR_INDEX);
    EXPECT_EQ(InsertTableRows(p, TEST_TABLE, 0, 1), UI_ERR_INDEX);
    EXPECT_EQ(GetChangeSerial(), before);
    EXPECT_EQ(Rows(p), 2);
    EXPECT_EQ(Columns(p), 3);
}

TEST(UiTable, CellValuesByTypeSurviveTypeChanges) {
    TestPanel panel;
    const int p = panel.handle();
    InsertTableRows(p, TEST_TABLE, -1, 1);
    const Point number = MakePoint(1, 1);
    const Point text = MakePoint(2, 1);

    // An integer cell rounds; it refuses a text and a string cell a number.
    EXPECT_EQ(SetTableCellVal(p, TEST_TABLE, number, 2.6), UI_OK);
    double value = 0;
    GetTableCellVal(p, TEST_TABLE, number, value);
    EXPECT_DOUBLE_EQ(value, 3.0);
    EXPECT_EQ(SetTableCellVal(p, TEST_TABLE, number, std::string("x")), UI_ERR_VALUE);
    EXPECT_EQ(SetTableCellVal(p, TEST_TABLE, text, 1.5), UI_ERR_VALUE);
    SetTableCellAttribute(p, TEST_TABLE, number, CellAttr::DataType, DATA_DOUBLE);
    SetTableCellVal(p, TEST_TABLE, number, 100000.0);

    // A result cell turned into a string to show "---" gives its number
    // back when it becomes numeric again.
    SetTableCellAttribute(p, TEST_TABLE, number, CellAttr::CellType, CELL_STRING);
    EXPECT_EQ(SetTableCellVal(p, TEST_TABLE, number, std::string("---")), UI_OK);
    EXPECT_EQ(Text(p, number), "---");
    SetTableCellAttribute(p, TEST_TABLE, number, CellAttr::CellType, CELL_NUMERIC);
    GetTableCellVal(p, TEST_TABLE, number, value);
    EXPECT_DOUBLE_EQ(value, 100000.0);

    // Picture cells hold bitmap ids; button cells a label.
    SetTableCellAttribute(p, TEST_TABLE, text, CellAttr::CellType, CELL_PICTURE);
    const int image = GetImageBitmap("white.png");
    EXPECT_EQ(SetTableCellVal(p, TEST_TABLE, text, image), UI_OK);
    int shown = 0;
    GetTableCellVal(p, TEST_TABLE, text, shown);
    EXPECT_EQ(shown, image);
    SetTableCellAttribute(p, TEST_TABLE, text, CellAttr::CellType, CELL_BUTTON);
    SetTableCellVal(p, TEST_TABLE, text, std::string("Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59"));
    EXPECT_EQ(Text(p, text), "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59");

    struct Attribute {
        CellAttr attribute;
        int value;
    };
    const Attribute attributes[] = {
        {CellAttr::Dimmed, 1},
        {CellAttr::TextBgColor, MakeColor(255, 50, 50)},
        {CellAttr::CmdButtonColor, MakeColor(49, 106, 197)},
        {CellAttr::CellMode, MODE_INDICATOR},
        {CellAttr::Precision, 8},
        {CellAttr::TextPointSize, 12},
        {CellAttr::HideRingArrow, 1},
    };
    for (const Attribute& a : attributes) {
        EXPECT_EQ(SetTableCellAttribute(p, TEST_TABLE, text, a.attribute, a.value), UI_OK);
        int read = -1;
        GetTableCellAttribute(p, TEST_TABLE, text, a.attribute, read);
        EXPECT_EQ(read, a.value) << static_cast<int>(a.attribute);
    }
    SetTableCellAttribute(p, TEST_TABLE, text, CellAttr::TextFont, std::string("NIDialog"));
    std::string font;
    GetTableCellAttribute(p, TEST_TABLE, text, CellAttr::TextFont, font);
    EXPECT_EQ(font, "NIDialog");
}

// Every ring cell has its own items; the selection follows its item through
// inserts and deletes, and a text selects only an item the cell offers.
TEST(UiTable, RingCellsHaveTheirOwnItems) {
    TestPanel panel;
    const int p = panel.handle();
    InsertTableRows(p, TEST_TABLE, -1, 3);
    const Rect column = MakeRect(1, 3, TO_EDGE, 1);
    for (const char* item : {"---", "Lost", "Ok"}) {
        ASSERT_EQ(InsertTableCellRangeRingItem(p, TEST_TABLE, column, -1, item), UI_OK);
    }
    const Point first = MakePoint(3, 1);
    const Point second = MakePoint(3, 2);
    EXPECT_EQ(Text(p, first), "---");  // the first item inserted is selected
    EXPECT_EQ(SetTableCellVal(p, TEST_TABLE, second, std::string("Ok")), UI_OK);
    EXPECT_EQ(SetTableCellVal(p, TEST_TABLE, second, std::string("Missing")), UI_ERR_VALUE);
    EXPECT_EQ(Text(p, second), "Ok");

    // One cell's list changes alone.
    DeleteTableCellRingItems(p, TEST_TABLE, first, 0, -1);
    InsertTableCellRingItem(p, TEST_TABLE, first, -1, "A2 P1");
    int count = 0;
    GetNumTableCellRingItems(p, TEST_TABLE, first, count);
    EXPECT_EQ(count, 1);
    GetNumTableCellRingItems(p, TEST_TABLE, second, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Text(p, first), "A2 P1");

    int index = 5;
    GetTableCellRingIndexFromValue(p, TEST_TABLE, second, index, "Lost");
    EXPECT_EQ(index, 1);
    GetTableCellRingIndexFromValue(p, TEST_TABLE, second, index, "lost");
    EXPECT_EQ(index, -1);
    std::string item;
    GetTableCellRingValueFromIndex(p, TEST_TABLE, second, 2, item);
    EXPECT_EQ(item, "Ok");
    EXPECT_EQ(GetTableCellRingValueFromIndex(p, TEST_TABLE, second, 3, item), UI_ERR_INDEX);

    // Inserting before the selected item keeps it selected; deleting it
    // selects item 0.
    InsertTableCellRingItem(p, TEST_TABLE, second, 0, "Unknown");
    EXPECT_EQ(Text(p, second), "Ok");
    DeleteTableCellRingItems(p, TEST_TABLE, second, 3, 1);
    EXPECT_EQ(Text(p, second), "Unknown");
    EXPECT_EQ(SetTableCellValFromIndex(p, TEST_TABLE, second, 1), UI_OK);
    EXPECT_EQ(Text(p, second), "---");
    EXPECT_EQ(InsertTableCellRingItem(p, TEST_TABLE, MakePoint(2, 1), -1, "x"), UI_ERR_KIND);
    // Deleting every item of an empty ring is harmless.
    DeleteTableCellRingItems(p, TEST_TABLE, first, 0, -1);
    EXPECT_EQ(DeleteTableCellRingItems(p, TEST_TABLE, first, 0, -1), UI_OK);
    EXPECT_EQ(Text(p, first), "");
}

TEST(UiTable, RangesReachTheEdgeAndAreCutToTheTable) {
    TestPanel panel;
    const int p = panel.handle();
    InsertTableRows(p, TEST_TABLE, -1, 4);
    EXPECT_EQ(FillTableCellRange(p, TEST_TABLE, MakeRect(2, 1, TO_EDGE, 1), 10), UI_OK);
    EXPECT_EQ(
        SetTableCellRangeAttribute(p, TEST_TABLE, MakeRect(3, 1, 10, TO_EDGE), CellAttr::Dimmed, 1),
        UI_OK);
    for (int row = 1; row <= 4; ++row) {
        int value = -1;
        GetTableCellVal(p, TEST_TABLE, MakePoint(1, row), value);
        EXPECT_EQ(value, row >= 2 ? 10 : 0) << row;
        for (int column = 1; column <= 3; ++column) {
            int dimmed = -1;
            GetTableCellAttribute(p, TEST_TABLE, MakePoint(column, row), CellAttr::Dimmed, dimmed);
            EXPECT_EQ(dimmed, row >= 3 ? 1 : 0) << row << "," << column;
        }
    }
    // A fill of a mixed range writes the cells that take the value and
    // reports the others.
    EXPECT_EQ(FillTableCellRange(p, TEST_TABLE, MakeRect(1, 1, 1, 2), 7), UI_ERR_VALUE);
    int value = 0;
    GetTableCellVal(p, TEST_TABLE, MakePoint(1, 1), value);
    EXPECT_EQ(value, 7);
    // An empty range is no error and changes nothing.
    const std::uint64_t before = GetChangeSerial();
    EXPECT_EQ(FillTableCellRange(p, TEST_TABLE, MakeRect(1, 1, 0, 1), 9), UI_OK);
    EXPECT_EQ(GetChangeSerial(), before);
}

TEST(UiTable, SelectionActiveCellAndCellUnderPoint) {
    TestPanel panel;
    const int p = panel.handle();
    InsertTableRows(p, TEST_TABLE, -1, 5);
    EXPECT_EQ(SetTableSelection(p, TEST_TABLE, MakeRect(2, 2, 1, TO_EDGE)), UI_OK);
    Rect selection;
    GetTableSelection(p, TEST_TABLE, selection);
    EXPECT_EQ(selection, MakeRect(2, 2, 1, 2));
    EXPECT_EQ(SetActiveTableCell(p, TEST_TABLE, MakePoint(2, 5)), UI_OK);
    Point active;
    GetActiveTableCell(p, TEST_TABLE, active);
    EXPECT_EQ(active, MakePoint(2, 5));
    // Deleting the rows under them keeps both inside the table.
    DeleteTableRows(p, TEST_TABLE, 4, 2);
    GetActiveTableCell(p, TEST_TABLE, active);
    EXPECT_EQ(active, MakePoint(2, 3));

    // The table lies at top 100, left 10; row labels 40 wide, label band 30
    // high, rows 20 high; columns 40, 60 and 50 wide.
    struct Case {
        Point point;
        Point cell;
    };
    const Case cases[] = {
        {{5, 150}, {0, 0}},    // left of the table
        {{30, 150}, {0, 0}},   // on a row label
        {{51, 105}, {1, 0}},   // column 1's label
        {{51, 130}, {1, 1}},   // first cell: label band ends at 130
        {{89, 149}, {1, 1}},   // last pixel of cell (1, 1)
        {{90, 150}, {2, 2}},   // column 2 starts at 50 + 40
        {{199, 189}, {3, 3}},  // last pixel of the last cell
        {{199, 190}, {0, 0}},  // below the last row
        {{205, 150}, {0, 0}},  // right of the last column
    };
    for (const Case& c : cases) {
        Point cell{-1, -1};
        ASSERT_EQ(GetTableCellFromPoint(p, TEST_TABLE, c.point, cell), UI_OK);
        EXPECT_EQ(cell, c.cell) << c.point.x << "," << c.point.y;
    }
    // Scrolled by the view one row down and 40 pixels right.
    SetTableScrollOffset(p, TEST_TABLE, 40, 20);
    Point cell;
    GetTableCellFromPoint(p, TEST_TABLE, MakePoint(51, 131), cell);
    EXPECT_EQ(cell, MakePoint(2, 2));
    // Without row labels the columns start at the table's edge.
    SetTableScrollOffset(p, TEST_TABLE, 0, 0);
    SetCtrlAttribute(p, TEST_TABLE, CtrlAttr::RowLabelsVisible, 0);
    GetTableCellFromPoint(p, TEST_TABLE, MakePoint(51, 131), cell);
    EXPECT_EQ(cell, MakePoint(2, 1));
}

namespace {

std::vector<int> chosenItems;

void OnMenuItem(int, int, int item, void*) {
    chosenItems.push_back(item);
}

}  // namespace

// Items are numbered in the order they are added, whatever separators lie
// between them; a dimmed item does nothing when chosen.
TEST(UiTable, ContextMenuItems) {
    TestPanel panel;
    const int p = panel.handle();
    EXPECT_EQ(HideBuiltInCtrlMenuItems(p, TEST_TABLE), UI_OK);
    EXPECT_EQ(NewCtrlMenuItem(p, TEST_TABLE, "Copy", -1, OnMenuItem, nullptr), 1);
    EXPECT_EQ(NewCtrlMenuItem(p, TEST_TABLE, "Paste", -1, OnMenuItem, nullptr), 2);
    EXPECT_EQ(InsertSeparatorCtrlMenuItem(p, TEST_TABLE, -1), UI_OK);
    EXPECT_EQ(
        NewCtrlMenuItem(p, TEST_TABLE, "Paste preset from instrument", -1, OnMenuItem, nullptr), 3);
    EXPECT_EQ(NewCtrlMenuItem(p, TEST_TABLE, "x", 9, OnMenuItem, nullptr), UI_ERR_INDEX);
    SetCtrlMenuAttribute(p, TEST_TABLE, 2, MenuAttr::Dimmed, 1);
    SetCtrlMenuAttribute(p, TEST_TABLE, 1, MenuAttr::ItemName, std::string("Show log view"));
    std::string name;
    GetCtrlMenuAttribute(p, TEST_TABLE, 1, MenuAttr::ItemName, name);
    EXPECT_EQ(name, "Show log view");
    int dimmed = 0;
    GetCtrlMenuAttribute(p, TEST_TABLE, 2, MenuAttr::Dimmed, dimmed);
    EXPECT_EQ(dimmed, 1);

    ViewChanges changes;
    ReadViewChanges(0, changes);
    std::vector<std::string> shown;
    for (const PanelSnapshot& ps : changes.changedPanels) {
        for (const ControlSnapshot& c : ps.changedControls) {
            if (ps.panel == p && c.control == TEST_TABLE) {
                ASSERT_TRUE(c.table.has_value());
                EXPECT_TRUE(c.table->builtInMenuHidden);
                for (const MenuItemSnapshot& m : c.table->menu) {
                    shown.push_back(m.separator ? "|" : m.name);
                }
            }
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Show log view", "Paste", "|",
                                               "Paste preset from instrument"}));

    chosenItems.clear();
    for (int item : {2, 1, 3}) {
        PostMenuItemChoice(p, TEST_TABLE, item);
    }
    DispatchUserInterfaceEvents();
    EXPECT_EQ(chosenItems, (std::vector<int>{1, 3}));
}

TEST(UiTable, ClipboardCopiesARowOntoAnother) {
    TestPanel panel;
    const int p = panel.handle();
    InsertTableRows(p, TEST_TABLE, -1, 2);
    for (const char* item : {"S", "S2"}) {
        InsertTableCellRangeRingItem(p, TEST_TABLE, MakeRect(1, 3, 2, 1), -1, item);
    }
    SetTableCellVal(p, TEST_TABLE, MakePoint(1, 1), 42);
    SetTableCellVal(p, TEST_TABLE, MakePoint(2, 1), std::string("alias"));
    SetTableCellVal(p, TEST_TABLE, MakePoint(3, 1), std::string("S2"));
    ASSERT_EQ(ClipboardPutTableVals(p, TEST_TABLE, MakeRect(1, 1, 1, TO_EDGE)), UI_OK);
    ASSERT_EQ(ClipboardGetTableVals(p, TEST_TABLE, MakeRect(2, 1, 1, TO_EDGE)), UI_OK);
    int number = 0;
    GetTableCellVal(p, TEST_TABLE, MakePoint(1, 2), number);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(Text(p, MakePoint(2, 2)), "alias");
    EXPECT_EQ(Text(p, MakePoint(3, 2)), "S2");
    // A pasted text that a ring does not offer leaves the ring as it was.
    SetTableCellVal(p, TEST_TABLE, MakePoint(2, 1), std::string("Z"));
    ClipboardPutTableVals(p, TEST_TABLE, MakeRect(1, 2, 1, 1));
    ClipboardGetTableVals(p, TEST_TABLE, MakeRect(2, 3, 1, 1));
    EXPECT_EQ(Text(p, MakePoint(3, 2)), "S2");
}
