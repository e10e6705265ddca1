/*
 * Checks the panel and control calls by writing a value, reading it back through the matching
 * getter and comparing both the status code and the result. Each test works on one or more
 * TestPanel objects and hands their handle to the calls. Output variables often start at a value
 * the correct answer cannot have, so that a getter which writes nothing is noticed. Most tests
 * keep one panel from start to end, so later checks see what earlier ones left, and moving a step
 * can change what the following ones should expect.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "UiResource.h"
#include "UiTable.h"
#include "UiTestPanel.h"
#include "UserInterface.h"

// Each control kind holds the value type it shows and refuses the others
// without changing what it holds.
TEST(UiControls, ValuesByKind) {
    TestPanel panel;
    const int p = panel.handle();
    // The handle also carries a failed load, as an error code in place of a positive number, so
    // the test stops here instead of running every check against no panel.
    ASSERT_GT(p, 0);

    struct TextCase {
        int control;
        const char* initial;
        const char* set;
        const char* expected;
    };
    const TextCase texts[] = {
        {TEST_STRING, "abc", "new text", "new text"},
        {TEST_MESSAGE, "hello", "status", "status"},
        {TEST_SHORT, "12345", "abcdefgh", "abcde"},  // cut to the entry length
        {TEST_TEXT_RING, "b", "c", "c"},
    };
    // The initial text is read before anything is written, so a control may appear only once in
    // the table: a second row for it would find the first row's text.
    for (const TextCase& c : texts) {
        std::string value;
        ASSERT_EQ(GetCtrlVal(p, c.control, value), UI_OK) << c.control;
        EXPECT_EQ(value, c.initial) << c.control;
        EXPECT_EQ(SetCtrlVal(p, c.control, std::string(c.set)), UI_OK) << c.control;
        GetCtrlVal(p, c.control, value);
        EXPECT_EQ(value, c.expected) << c.control;
        // A refused read must leave the caller's variable alone, which 77 surviving the call
        // proves.
        int number = 77;
        EXPECT_EQ(GetCtrlVal(p, c.control, number), UI_ERR_VALUE) << c.control;
        EXPECT_EQ(number, 77);
    }

    struct NumberCase {
        int control;
        double set;
        double expected;  // kept within the range, rounded for integers
    };
    // Rows for one control run in sequence on the same panel. TEST_INT goes 7, then 12 held to 10,
    // then -3 raised to 0, then 4.6 rounded to 5, and all four sets report UI_OK: a value out of
    // range is adjusted, not refused.
    const NumberCase numbers[] = {
        {TEST_INT, 7, 7},          {TEST_INT, 12, 10},       {TEST_INT, -3, 0},  {TEST_INT, 4.6, 5},
        {TEST_REAL, 0.125, 0.125}, {TEST_REAL, 3.0, 1.0},    {TEST_CHECK, 1, 1}, {TEST_CHECK, 5, 1},
        {TEST_CHECK, 0, 0},        {TEST_SLIDE, 42.5, 42.5},
    };
    for (const NumberCase& c : numbers) {
        EXPECT_EQ(SetCtrlVal(p, c.control, c.set), UI_OK) << c.control;
        double value = -100;
        EXPECT_EQ(GetCtrlVal(p, c.control, value), UI_OK);
        EXPECT_DOUBLE_EQ(value, c.expected) << c.control << " set " << c.set;
        // Text is refused by kind, even where it would read as a number.
        EXPECT_EQ(SetCtrlVal(p, c.control, std::string("1")), UI_ERR_VALUE) << c.control;
    }

    // A ring of integers selects by value and refuses an absent one.
    int value = 0;
    EXPECT_EQ(GetCtrlVal(p, TEST_INT_RING, value), UI_OK);
    EXPECT_EQ(value, 1);
    // Here -1 is the value of an item in the ring, not an index or an error code.
    EXPECT_EQ(SetCtrlVal(p, TEST_INT_RING, -1), UI_OK);
    GetCtrlVal(p, TEST_INT_RING, value);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(SetCtrlVal(p, TEST_INT_RING, 3), UI_ERR_VALUE);
    GetCtrlVal(p, TEST_INT_RING, value);
    EXPECT_EQ(value, -1);

    // Kinds without a value.
    for (int control : {TEST_BUTTON, TEST_PICTURE, TEST_TABLE, TEST_GRAPH, TEST_TIMER}) {
        EXPECT_EQ(SetCtrlVal(p, control, 1), UI_ERR_KIND) << control;
    }
    // An unknown control and an unknown panel give different codes. The second call names a
    // control that does exist on the test panel, so only the handle can be at fault.
    EXPECT_EQ(SetCtrlVal(p, 99, 1), UI_ERR_CONTROL);
    EXPECT_EQ(SetCtrlVal(p + 1000, TEST_INT, 1), UI_ERR_PANEL);
}

TEST(UiControls, RangeChangesKeepTheValueInside) {
    TestPanel panel;
    const int p = panel.handle();
    // 8 lies within the initial range of 0 to 10. Lowering the maximum to 5 must pull the held
    // value down by itself, with no further SetCtrlVal.
    SetCtrlVal(p, TEST_INT, 8);
    EXPECT_EQ(SetCtrlAttribute(p, TEST_INT, CtrlAttr::MaxValue, 5), UI_OK);
    int value = 0;
    GetCtrlVal(p, TEST_INT, value);
    EXPECT_EQ(value, 5);
    double maximum = 0;
    GetCtrlAttribute(p, TEST_INT, CtrlAttr::MaxValue, maximum);
    EXPECT_DOUBLE_EQ(maximum, 5);
    // A real numeric turned integer rounds what it holds.
    SetCtrlVal(p, TEST_REAL, 0.75);
    EXPECT_EQ(SetCtrlAttribute(p, TEST_REAL, CtrlAttr::DataType, DATA_INT), UI_OK);
    double real = 0;
    GetCtrlVal(p, TEST_REAL, real);
    EXPECT_DOUBLE_EQ(real, 1.0);
    // A text control has no numeric range, so the attribute itself is refused, whatever its value.
    EXPECT_EQ(SetCtrlAttribute(p, TEST_STRING, CtrlAttr::MaxValue, 5), UI_ERR_ATTRIBUTE);
}

TEST(UiControls, AttributesRoundTrip) {
    TestPanel panel;
    const int p = panel.handle();
    struct Case {
        int control;
        CtrlAttr attribute;
        int value;
    };
    // The rows share one panel, and some of what they leave is relied on below: the table's Top of
    // 206 and Height of 410 return in the bounding rectangle, and the timer stays enabled until it
    // is switched off after the loop.
    const Case cases[] = {
        {TEST_STRING, CtrlAttr::Visible, 0},
        {TEST_STRING, CtrlAttr::Dimmed, 1},
        {TEST_STRING, CtrlAttr::TextBgColor, MakeColor(255, 255, 220)},
        {TEST_PICTURE, CtrlAttr::FrameVisible, 1},
        {TEST_PICTURE, CtrlAttr::FrameColor, COLOR_TRANSPARENT},
        {TEST_TABLE, CtrlAttr::Top, 206},
        {TEST_TABLE, CtrlAttr::Height, 410},
        {TEST_BUTTON, CtrlAttr::Left, 580},
        {TEST_BUTTON, CtrlAttr::Width, 33},
        {TEST_STRING, CtrlAttr::CtrlMode, MODE_INDICATOR},
        {TEST_TIMER, CtrlAttr::Enabled, 1},
        {TEST_TABLE, CtrlAttr::ColumnLabelsHeight, 50},
        {TEST_TABLE, CtrlAttr::RowLabelsVisible, 0},
        {TEST_GRAPH, CtrlAttr::NumCursors, 6},
        {TEST_INT, CtrlAttr::Padding, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetCtrlAttribute(p, c.control, c.attribute, c.value), UI_OK)
            << static_cast<int>(c.attribute);
        int value = -12345;
        EXPECT_EQ(GetCtrlAttribute(p, c.control, c.attribute, value), UI_OK);
        EXPECT_EQ(value, c.value) << static_cast<int>(c.attribute);
    }
    SetCtrlAttribute(p, TEST_TIMER, CtrlAttr::Enabled, 0);

    // Attributes that do not apply to a kind are refused.
    EXPECT_EQ(SetCtrlAttribute(p, TEST_STRING, CtrlAttr::Enabled, 1), UI_ERR_ATTRIBUTE);
    EXPECT_EQ(SetCtrlAttribute(p, TEST_STRING, CtrlAttr::NumCursors, 1), UI_ERR_ATTRIBUTE);
    EXPECT_EQ(SetCtrlAttribute(p, TEST_GRAPH, CtrlAttr::RowHeight, 1), UI_ERR_ATTRIBUTE);
    // A timer is never shown.
    SetCtrlAttribute(p, TEST_TIMER, CtrlAttr::Visible, 1);
    // Starts at the value that was asked for, so the 0 expected below has to come from the getter.
    int visible = 1;
    GetCtrlAttribute(p, TEST_TIMER, CtrlAttr::Visible, visible);
    EXPECT_EQ(visible, 0);

    EXPECT_EQ(SetCtrlAttribute(p, TEST_BUTTON, CtrlAttr::LabelText, std::string("Stop cycles")),
              UI_OK);
    EXPECT_EQ(SetCtrlAttribute(p, TEST_STRING, CtrlAttr::ToolTipText, std::string("'x' is")),
              UI_OK);
    std::string text;
    GetCtrlAttribute(p, TEST_BUTTON, CtrlAttr::LabelText, text);
    EXPECT_EQ(text, "Stop cycles");
    GetCtrlAttribute(p, TEST_STRING, CtrlAttr::ToolTipText, text);
    EXPECT_EQ(text, "'x' is");

    Rect bounds;
    EXPECT_EQ(GetCtrlBoundingRect(p, TEST_TABLE, bounds), UI_OK);
    // The members run top, left, height, width: 206 and 410 come from the rows above, while 10 and
    // 400 were not changed by this test. The parentheses keep the macro from splitting the braces
    // at their commas.
    EXPECT_EQ(bounds, (Rect{206, 10, 410, 400}));

    double interval = 0;
    GetCtrlAttribute(p, TEST_TIMER, CtrlAttr::Interval, interval);
    // The interval is in seconds, so this is a 1 ms timer. Zero is refused below.
    EXPECT_DOUBLE_EQ(interval, 0.001);
    EXPECT_EQ(SetCtrlAttribute(p, TEST_TIMER, CtrlAttr::Interval, 0.0), UI_ERR_ATTRIBUTE);
}

// Ring and list items keep the selected item across inserts and deletes,
// and every lookup answers by value, by index or by label.
TEST(UiControls, ItemsAndSelection) {
    TestPanel panel;
    const int p = panel.handle();
    // The text ring holds a, b, c with b selected.
    const std::string z = "z";
    const std::string d = "d";
    const std::string port = "A1 P1";
    // The calls are stored as functions so that they run inside the loop, each on the list the
    // previous step left.
    struct Step {
        const char* what;
        std::function<int()> apply;
        int index;  // selected afterwards
        int count;
    };
    // From a, b, c with b selected: z in front moves b to index 2, d at the end leaves it there,
    // and deleting z brings it back to 1. Deleting two items from index 1 removes b and c, and the
    // selection falls to a at 0. An insert index of -1 appends, and a delete count of -1 runs to
    // the end. An emptied ring reports index -1, and the first item put into it becomes selected.
    const Step steps[] = {
        {"insert z at 0", [&] { return InsertListItem(p, TEST_TEXT_RING, 0, z, z); }, 2, 4},
        {"append d", [&] { return InsertListItem(p, TEST_TEXT_RING, -1, d, d); }, 2, 5},
        {"delete z", [&] { return DeleteListItem(p, TEST_TEXT_RING, 0, 1); }, 1, 4},
        {"delete selected b and c", [&] { return DeleteListItem(p, TEST_TEXT_RING, 1, 2); }, 0, 2},
        {"delete to the end", [&] { return DeleteListItem(p, TEST_TEXT_RING, 0, -1); }, -1, 0},
        {"first into empty", [&] { return InsertListItem(p, TEST_TEXT_RING, -1, port, port); }, 0,
         1},
    };
    // -9 rather than -1, because -1 is a real answer here: nothing selected.
    int index = -9;
    int count = -9;
    for (const Step& s : steps) {
        EXPECT_EQ(s.apply(), UI_OK) << s.what;
        GetCtrlIndex(p, TEST_TEXT_RING, index);
        GetNumListItems(p, TEST_TEXT_RING, count);
        EXPECT_EQ(index, s.index) << s.what;
        EXPECT_EQ(count, s.count) << s.what;
    }
    EXPECT_EQ(InsertListItem(p, TEST_TEXT_RING, -1, "int", 5), UI_ERR_VALUE);  // one kind of value
    // The ring holds one item by now, so index 7 is past its end. It is refused, not turned into
    // an append.
    EXPECT_EQ(InsertListItem(p, TEST_TEXT_RING, 7, "far", std::string("far")), UI_ERR_INDEX);

    // The list box takes integer values (preset number * 10 + analyzer).
    EXPECT_EQ(InsertListItem(p, TEST_LIST, -1, "Preset one on A1", 10), UI_OK);
    // By the rule above, 22 is preset 2 with analyzer 2, the one labelled A3: analyzers count from
    // 0 in the value and from 1 in the label.
    EXPECT_EQ(InsertListItem(p, TEST_LIST, -1, "Preset two on A3", 22), UI_OK);
    SetCtrlIndex(p, TEST_LIST, 1);
    int value = 0;
    GetCtrlVal(p, TEST_LIST, value);
    EXPECT_EQ(value, 22);
    GetIndexFromValue(p, TEST_LIST, index, 10);
    EXPECT_EQ(index, 0);
    // A value no item holds yields index -1, which must replace the 0 left by the lookup before.
    GetIndexFromValue(p, TEST_LIST, index, 99);
    EXPECT_EQ(index, -1);
    std::string label;
    GetLabelFromIndex(p, TEST_LIST, 0, label);
    EXPECT_EQ(label, "Preset one on A1");
    GetValueFromIndex(p, TEST_LIST, 1, value);
    EXPECT_EQ(value, 22);
    EXPECT_EQ(GetValueFromIndex(p, TEST_LIST, 2, value), UI_ERR_INDEX);
    EXPECT_EQ(SelectListItemByLabel(p, TEST_LIST, "Preset one on A1"), UI_OK);
    GetCtrlIndex(p, TEST_LIST, index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(SelectListItemByLabel(p, TEST_LIST, "none"), UI_ERR_VALUE);
    EXPECT_EQ(ClearListCtrl(p, TEST_LIST), UI_OK);
    // An empty list has no selected item to take a value from, so the read fails with an index
    // error.
    EXPECT_EQ(GetCtrlVal(p, TEST_LIST, value), UI_ERR_INDEX);
    EXPECT_EQ(InsertListItem(p, TEST_STRING, 0, "x", 1), UI_ERR_KIND);
}

TEST(UiControls, ImagesCopyBetweenControlsByBitmap) {
    TestPanel panel;
    const int p = panel.handle();
    int one = 0;
    int two = 0;
    ASSERT_EQ(GetCtrlBitmap(p, TEST_PICTURE_BUTTON, one), UI_OK);
    ASSERT_EQ(GetCtrlBitmap(p, TEST_PICTURE, two), UI_OK);
    EXPECT_GT(one, 0);
    EXPECT_NE(one, two);
    EXPECT_EQ(GetBitmapImageName(one), "one.png");
    EXPECT_EQ(GetImageBitmap("two.png"), two);
    // Only the bitmap number is passed on. The button then reports the same number as the picture.
    EXPECT_EQ(SetCtrlBitmap(p, TEST_PICTURE_BUTTON, two), UI_OK);
    int copied = 0;
    GetCtrlBitmap(p, TEST_PICTURE_BUTTON, copied);
    EXPECT_EQ(copied, two);
    EXPECT_EQ(SetCtrlBitmap(p, TEST_PICTURE, 1 << 20), UI_ERR_VALUE);  // no such image
    EXPECT_EQ(GetCtrlBitmap(p, TEST_STRING, copied), UI_ERR_KIND);
    EXPECT_EQ(GetImageBitmap(""), 0);
    EXPECT_EQ(GetBitmapImageName(0), "");
}

TEST(UiControls, DuplicatesCarryValuesItemsCellsAndCallback) {
    TestPanel panel;
    const int p = panel.handle();
    TestPanel other;
    const int q = other.handle();
    SetCtrlVal(p, TEST_STRING, std::string("copied"));
    // The row index -1 appends. The two rows must exist before the cell at column 2, row 2 can be
    // written, as MakePoint takes the column first.
    InsertTableRows(p, TEST_TABLE, -1, 2);
    SetTableCellVal(p, TEST_TABLE, MakePoint(2, 2), std::string("cell"));

    const int string = DuplicateCtrl(p, TEST_STRING, q, 300, 5);
    const int table = DuplicateCtrl(p, TEST_TABLE, q, 300, 5);
    // DuplicateCtrl returns the constant of the copy on the target panel. Constants grow with each
    // copy, and the last check of this test relies on that order.
    ASSERT_GT(string, TEST_SHORT);
    ASSERT_GT(table, string);
    std::string text;
    GetCtrlVal(q, string, text);
    EXPECT_EQ(text, "copied");
    Rect bounds;
    GetCtrlBoundingRect(q, table, bounds);
    EXPECT_EQ(bounds.top, 300);
    EXPECT_EQ(bounds.left, 5);
    GetTableCellVal(q, table, MakePoint(2, 2), text);
    EXPECT_EQ(text, "cell");
    // The copy is a copy: the source's table does not change with it.
    SetTableCellVal(q, table, MakePoint(2, 2), std::string("changed"));
    // Reads the source on panel p, after the copy on q was changed.
    GetTableCellVal(p, TEST_TABLE, MakePoint(2, 2), text);
    EXPECT_EQ(text, "cell");
    std::string callback;
    GetCtrlCallbackName(q, table, callback);
    EXPECT_EQ(callback, "onTestControl");

    EXPECT_EQ(DiscardCtrl(q, table), UI_OK);
    // The panel is still valid, so the error names the control.
    EXPECT_EQ(GetTableCellVal(q, table, MakePoint(2, 2), text), UI_ERR_CONTROL);
    // A later copy never takes the constant of a discarded one.
    EXPECT_GT(DuplicateCtrl(p, TEST_TABLE, q, 0, 0), table);
}

TEST(UiPanels, LoadDisplayHideDuplicateDiscard) {
    EXPECT_EQ(LoadPanel(0, "missing.uir", 1), UI_ERR_RESOURCE);
    TestPanel panel;
    const int p = panel.handle();
    // The resource file is known but holds no panel 7, which gives the same code as a missing
    // file.
    EXPECT_EQ(LoadPanel(0, "test.uir", 7), UI_ERR_RESOURCE);
    EXPECT_EQ(LoadPanel(p + 1000, "test.uir", 1), UI_ERR_PANEL);

    int visible = 1;
    GetPanelAttribute(p, PanelAttr::Visible, visible);
    EXPECT_EQ(visible, 0);  // loaded hidden
    EXPECT_EQ(DisplayPanel(p), UI_OK);
    EXPECT_EQ(GetActivePanel(), p);
    GetPanelAttribute(p, PanelAttr::Visible, visible);
    EXPECT_EQ(visible, 1);

    EXPECT_EQ(SetPanelAttribute(p, PanelAttr::Title, std::string("Title  [a.cfg*]")), UI_OK);
    std::string title;
    GetPanelAttribute(p, PanelAttr::Title, title);
    EXPECT_EQ(title, "Title  [a.cfg*]");
    EXPECT_EQ(SetPanelAttribute(p, PanelAttr::Height, 600), UI_OK);
    int height = 0;
    GetPanelAttribute(p, PanelAttr::Height, height);
    EXPECT_EQ(height, 600);
    // The parent can be read, as below, but is fixed once the panel exists.
    EXPECT_EQ(SetPanelAttribute(p, PanelAttr::Parent, 3), UI_ERR_ATTRIBUTE);

    // A copy as a child keeps the title and the callback, at its own place.
    const int child = DuplicatePanel(p, p, 179, 308);
    ASSERT_GT(child, p);
    int parent = 0;
    GetPanelAttribute(child, PanelAttr::Parent, parent);
    EXPECT_EQ(parent, p);
    GetPanelAttribute(child, PanelAttr::Title, title);
    EXPECT_EQ(title, "Title  [a.cfg*]");
    int top = 0;
    // DuplicatePanel takes the new parent, the source, then top and left, so 179 is the top.
    GetPanelAttribute(child, PanelAttr::Top, top);
    EXPECT_EQ(top, 179);
    std::string callback;
    GetPanelCallbackName(child, callback);
    EXPECT_EQ(callback, "onTestPanel");

    EXPECT_EQ(HidePanel(p), UI_OK);
    // Hiding the active panel leaves none active, reported as 0.
    EXPECT_EQ(GetActivePanel(), 0);
    // Discarding a panel discards its children.
    const int grandchild = DuplicatePanel(child, p, 0, 0);
    EXPECT_EQ(DiscardPanel(child), UI_OK);
    // The grandchild was never discarded by name. Its handle dies with the child's, which shows
    // that the discard goes down through every level.
    EXPECT_EQ(GetPanelAttribute(child, PanelAttr::Top, top), UI_ERR_PANEL);
    EXPECT_EQ(GetPanelAttribute(grandchild, PanelAttr::Top, top), UI_ERR_PANEL);
    EXPECT_EQ(DiscardPanel(child), UI_ERR_PANEL);
}

TEST(UiPanels, LoadFaultFailsTheAttemptsItIsAskedTo) {
    int attempts = 0;
    // The name is compared first, so a load of another resource neither fails nor counts. For
    // test.uir the count goes 1, 2, 3, and the hook returns true, failing the load, for the first
    // two.
    SetPanelLoadFault([&attempts](const std::string& resource, int) {
        return resource == "test.uir" && ++attempts <= 2;
    });
    TestPanel first;
    // These checks are EXPECT, not ASSERT, because a return from here would skip the reset below
    // and leave the hook installed for later tests, holding a reference to a local that is gone.
    EXPECT_EQ(first.handle(), UI_ERR_LOAD);
    TestPanel second;
    EXPECT_EQ(second.handle(), UI_ERR_LOAD);
    TestPanel third;
    EXPECT_GT(third.handle(), 0);
    SetPanelLoadFault(nullptr);
    // Three panels made three attempts, so a TestPanel does not try again after a failed load.
    EXPECT_EQ(attempts, 3);
}
