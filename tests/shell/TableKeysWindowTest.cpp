// The table's keys and clicks through the real window (the Qt view
// offscreen, keys and clicks through the window system), in every edition,
// on the edition's demo table connected to the demo instrument: a key that
// moves the cursor onto or across the pictures of columns 1 and 2 adds,
// deletes and sends nothing, while a click on a picture does what it shows,
// and the highlight follows the active cell the click leaves below the
// entries.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QTableView>

#include <ostream>
#include <string>
#include <vector>

#include "DemoWindow.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "TableControl.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

// A cell as the failures name it.
void PrintTo(const Point& cell, std::ostream* out) {
    *out << "row " << cell.y << ", column " << cell.x;
}

namespace {

constexpr int kMarker = 1;
constexpr int kStatus = 2;

// A walk of the cursor: from a cell, these keys, to the cell where the
// walk ends. Cells 1-based; row 0 names the last entry, -1 the trailing
// row below the entries, -2 any row below the start (a page further down,
// wherever the window's height puts it).
struct Step {
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
struct Walk {
    const char* name;
    int row;
    std::vector<Step> keys;
    int endRow;
    int endColumn;  // 0: the last column
};

const std::vector<Walk> kWalks = {
    // Along a row to read it and on to the next: the next entry's delete
    // picture, then its status picture.
    {"Tab from a row's last cell", 2, {{Qt::Key_End}, {Qt::Key_Tab}}, 3, kMarker},
    {"Tab on across the pictures", 2, {{Qt::Key_End}, {Qt::Key_Tab}, {Qt::Key_Tab}}, 3, kStatus},
    {"Left onto the status picture", 3, {{Qt::Key_Left}}, 3, kStatus},
    {"Left onto the delete picture", 3, {{Qt::Key_Left}, {Qt::Key_Left}}, 3, kMarker},
    {"Shift+Tab back over them", 3, {{Qt::Key_Backtab}, {Qt::Key_Backtab}}, 3, kMarker},
    {"Home", 2, {{Qt::Key_Home}}, 2, kMarker},
    {"Down the delete pictures", 1, {{Qt::Key_Home}, {Qt::Key_Down}, {Qt::Key_Down}}, 3, kMarker},
    {"Up the status pictures", 3, {{Qt::Key_Left}, {Qt::Key_Up}, {Qt::Key_Up}}, 1, kStatus},
    {"Page Down in column 1", 1, {{Qt::Key_Home}, {Qt::Key_PageDown}}, -2, kMarker},
    {"Return and Space on a picture",
     2,
     {{Qt::Key_Home}, {Qt::Key_Return}, {Qt::Key_Space}},
     2,
     kMarker},
    // The last entry and below it: the add picture of the trailing row.
    {"Down and Left to the add picture",
     0,
     {{Qt::Key_Down}, {Qt::Key_Left}, {Qt::Key_Left}},
     -1,
     kMarker},
    {"End of the table",
     0,
     {{Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_End, Qt::ControlModifier}},
     -1,
     0},
};

class TableKeysWindow : public DemoWindow {
  protected:
    // The row a walk names, in a table of these many entries.
    static int RowOf(int row, int entries) {
        return row == 0 ? entries : row == -1 ? entries + 1 : row;
    }
    static Point Current() {
        const QModelIndex current = Table()->currentIndex();
        return MakePoint(current.column() + 1, current.row() + 1);
    }
    static std::vector<Point> Highlighted() {
        std::vector<Point> cells;
        for (const QModelIndex& index : Table()->selectionModel()->selectedIndexes()) {
            cells.push_back(MakePoint(index.column() + 1, index.row() + 1));
        }
        return cells;
    }
};

}  // namespace

TEST_F(TableKeysWindow, AKeyThatMovesTheCursorPressesNoPicture) {
    const int alias = ColumnOf("Alias");
    ASSERT_GT(alias, kStatus);
    int columns = 0;
    GetNumTableColumns(::Table.panel, ::Table.control, columns);
    for (const Walk& walk : kWalks) {
        SCOPED_TRACE(walk.name);
        const int entries = ::Table.rows;
        ASSERT_GE(entries, 4);
        const int start = RowOf(walk.row, entries);
        const auto cells = Cells();
        const std::string configuration = ConfigurationText();
        const int sets = Sets();
        const int undoDimmed = [] {
            int dimmed = -1;
            GetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_UNDO, CtrlAttr::Dimmed, dimmed);
            return dimmed;
        }();

        ClickCell(start, alias);
        Settle();
        for (const Step& step : walk.keys) {
            Key(TableWindow(), step.key, step.modifiers);
            Settle();
        }
        const Point end = MakePoint(walk.endColumn == 0 ? columns : walk.endColumn,
                                    walk.endRow == -2 ? Current().y : RowOf(walk.endRow, entries));
        EXPECT_EQ(Current(), end) << "the keys did not take the cursor there";
        EXPECT_TRUE(walk.endRow != -2 || Current().y > start) << "the page went nowhere";
        EXPECT_EQ(::Table.rows, entries) << "an entry was added or deleted";
        EXPECT_EQ(Cells(), cells) << "the table changed";
        EXPECT_EQ(ConfigurationText(), configuration);
        EXPECT_EQ(Sets(), sets) << "a row went to the instrument";
        int dimmed = -1;
        GetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_UNDO, CtrlAttr::Dimmed, dimmed);
        EXPECT_EQ(dimmed, undoDimmed) << "an undo step for nothing";
    }
}

// A click on a picture does what it shows, each one undo step, and leaves
// the active cell on the trailing row's status column, highlighted there.
TEST_F(TableKeysWindow, AClickOnAPictureDoesWhatItShowsAndTheHighlightFollows) {
    const int entries = ::Table.rows;
    const std::string second = CellText(2, ColumnOf("Alias"));
    const std::string third = CellText(3, ColumnOf("Alias"));
    ASSERT_NE(second, third);

    ClickCell(2, kMarker);
    Settle();
    EXPECT_EQ(::Table.rows, entries - 1);
    EXPECT_EQ(CellText(2, ColumnOf("Alias")), third) << "row 2 was not the one deleted";
    EXPECT_EQ(Current(), MakePoint(kStatus, entries));
    EXPECT_EQ(Highlighted(), std::vector<Point>{MakePoint(kStatus, entries)})
        << "the highlight stayed on the next entry's delete picture";

    ClickCell(::Table.rows + 1, kMarker);
    Settle();
    EXPECT_EQ(::Table.rows, entries) << "the add picture added nothing";
    EXPECT_EQ(Current(), MakePoint(kStatus, entries + 1));
    EXPECT_EQ(Highlighted(), std::vector<Point>{MakePoint(kStatus, entries + 1)});

    const int sets = Sets();
    ClickCell(1, kStatus);
    Settle();
    EXPECT_GT(Sets(), sets) << "the status picture sent nothing";
    EXPECT_EQ(::Table.rows, entries);
    EXPECT_EQ(Current(), MakePoint(kStatus, entries + 1));
    EXPECT_EQ(Highlighted(), std::vector<Point>{MakePoint(kStatus, entries + 1)});
}

// An edit ended with Tab commits the edited cell; the cursor then lands on
// the row's "Active period" button, which the key does not press: the
// editor opens on a click only.
TEST_F(TableKeysWindow, TabOutOfAnEditOntoTheActivePeriodOpensNoEditor) {
    const int alias = ColumnOf("Alias");
    ASSERT_EQ(ColumnOf("Active period"), alias + 1);
    DoubleClickCell(2, alias);
    Settle();
    Type(TableWindow(), "x");
    Key(TableWindow(), Qt::Key_Tab);
    Settle();
    EXPECT_EQ(Current(), MakePoint(alias + 1, 2));
    EXPECT_EQ(::Table.panel, Gui.mainPanel) << "the key opened the active-period editor";
    EXPECT_EQ(CellText(2, alias).back(), 'x') << "the edit was not taken";

    ClickCell(2, alias + 1);
    Settle();
    EXPECT_EQ(::Table.panel, Gui.apePanel) << "the click opened no editor";
}

// An edit the wheel has scrolled out of sight comes back into view with the
// next key it takes: the operator sees the cell the key goes to, whether it
// types into a number's or a text's editor or chooses in a ring's.
TEST_F(TableKeysWindow, AKeyForAnEditOutOfSightBringsItsCellIntoView) {
    ShowEntries(60);
    struct Case {
        const char* name;
        const char* column;
        bool ring;
    };
    const std::vector<Case> cases = {{"a number", "Meas. time [s]", false},
                                     {"a text", "Alias", false},
                                     {"a ring", "Input", true}};
    for (const Case& c : cases) {
        const int column = ColumnOf(c.column);
        if (column <= 0) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const int row = 55;
        QTableView* table = Table();
        if (c.ring) {
            // The ring's list opens with the click; Escape closes the list
            // and leaves its editor open.
            ClickCell(row, column);
            Settle();
            QWidget* list = QApplication::activePopupWidget();
            ASSERT_NE(list, nullptr) << "the click opened no list";
            Key(list, Qt::Key_Escape);
            Settle();
            ASSERT_NE(table->viewport()->findChild<QComboBox*>(), nullptr) << "the editor closed";
        } else {
            DoubleClickCell(row, column);
        }
        Settle();
        Wheel(table->viewport(), QPoint(60, 8), 60);
        Settle();
        const QModelIndex cell = table->model()->index(row - 1, column - 1);
        ASSERT_FALSE(table->viewport()->rect().intersects(table->visualRect(cell)))
            << "the wheel left the cell in view";
        const std::string before = CellText(row, column);

        Key(TableWindow(), c.ring ? Qt::Key_Up : Qt::Key_7);
        Settle();
        EXPECT_TRUE(table->viewport()->rect().contains(table->visualRect(cell)))
            << "the key went to a cell out of sight";
        Key(TableWindow(), c.ring ? Qt::Key_Escape : Qt::Key_Return);
        Settle();
        if (c.ring) {
            EXPECT_NE(CellText(row, column), before) << "the key chose nothing";
        } else {
            EXPECT_NE(CellText(row, column).find('7'), std::string::npos)
                << "the key's 7 went elsewhere: " << CellText(row, column);
        }
    }
}

// A printable key on a cell that opens no editor for it (the active period
// opens its editor on a click) is dropped: the view would move the cursor
// to the next row whose text starts with it, and the keys after it would
// edit that row, which the operator never opened.
TEST_F(TableKeysWindow, ALetterOnACellThatTakesNoKeysLeavesTheCursorWhereItIs) {
    const int period = ColumnOf("Active period");
    ASSERT_GT(period, 0);
    ClickCell(2, period - 1);
    Settle();
    Key(TableWindow(), Qt::Key_Tab);
    Settle();
    ASSERT_EQ(Current(), MakePoint(period, 2));
    const std::string first = CellText(2, period);
    ASSERT_FALSE(first.empty());
    Type(TableWindow(), first.substr(0, 2));
    Settle();
    EXPECT_EQ(Current(), MakePoint(period, 2)) << "the letters took the cursor to another row";
    EXPECT_EQ(::Table.panel, Gui.mainPanel) << "the letters opened the active-period editor";
}
