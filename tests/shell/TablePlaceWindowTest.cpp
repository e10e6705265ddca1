// The table keeps the operator's place through the real window (the Qt
// view offscreen, connected to the simulated instrument): a table of 40
// entries, narrower than its columns, scrolled to its top and then to its
// middle, keeps its first visible row and its horizontal offset while a
// row is applied from either layout, while the panel is dimmed and its
// status column rewritten, through the table check, an undo and a redo, and
// the cycles' switch to the measurement layout and back. A row the operator adds is
// brought into view, and no further. The green mark of an applied row stays
// with its entry when the rows are sorted, undone, redone and pasted over.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ApeControl.h"
#include "CheckedTableFixture.h"
#include "DeviceActivation.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "MeasureRecord.h"
#include "QtView.h"
#include "QtViewTable.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "Startup.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TablePanel.h"
#include "TableUndo.h"
#include "TempFolder.h"
#include "TestEdition.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"
#include "WindowEvidence.h"
#include "WindowSuite.h"
#include "ape.h"
#include "gui.h"

namespace {

constexpr int kEntries = 40;
constexpr int kStatusColumn = 2;
constexpr int kAliasColumn = 3;
// Narrower than the configuration layout's columns, so that it scrolls
// across as well as down.
constexpr int kTableWidth = 600;

struct ValidEntries : CheckedTable {
    using CheckedTable::Valid;
};

// Two analyzers of four DVB-T2 ports.
std::string Scenario() {
    using nlohmann::json;
    json port = {{"capability", {"DVBT2"}}, {"behaviour", {{"ledDelay", 0}}}};
    json analyzer = {{"ports", json::array({port, port, port, port})}};
    json scenario = {{"analyzers", json::array({analyzer, analyzer})},
                     {"monitoringConfigurations", json::array({{{"name", "Default"}}})}};
    return scenario.dump();
}

ConfigurationList Entries(int count = kEntries) {
    ConfigurationList list = ValidEntries::Valid(count);
    for (ConfigurationEntry& entry : list) {
        entry.inputMode = "DVBT2";
    }
    return list;
}

int RequestedRow() {
    std::lock_guard<OwnedLock> guard(Measure.lock);
    return Table.requestedRow;
}

// The operator's place: the first row the view shows and how far it is
// scrolled across.
struct Place {
    int firstRow = 0;
    int across = 0;
    bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Place& place) {
    return out << "first row " << place.firstRow << ", " << place.across << " px across";
}

class TablePlace : public WindowSuite {
  protected:
    static void SetUpTestSuite() {
        sim_ = std::make_unique<QvxSim>(Scenario());
        setenv("ORVANE_INSTRUMENT_ADDRESS", sim_->Address().c_str(), 1);
        WindowSuite::SetUpTestSuite();
        ASSERT_EQ(StartUpProgram(ProgramArgc(), ProgramArgv()), 0);
        view_->Refresh();
        ASSERT_TRUE(WaitForWindowExposed(Window()));
        QTest::mouseClick(view_->ControlWidget(Gui.mainPanel, PICTUREBUTTON_SET_QVX),
                          Qt::LeftButton);
        ASSERT_TRUE(WaitForState(
            [] { return DeviceActivationRunning() == 0 && Main.state != STATE_NO_DEVICE; }, 60000));
        SetCtrlAttribute(Gui.mainPanel, TABLE_CONFIGURATION, CtrlAttr::Width, kTableWidth);
    }

    static void TearDownTestSuite() {
        TableClearUndoRedoSteps();
        TearDownProgram();
        view_->Refresh();
        Qvx = QvxInstrument{};
        Main.state = STATE_NO_DEVICE;
        WindowSuite::TearDownTestSuite();
        unsetenv("ORVANE_INSTRUMENT_ADDRESS");
        sim_.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(view_);
        SetConfigurationListToTable({}, 0);
        SetConfigurationListToTable(Entries(), 0);
        TableAddUndoRedoStep(0);
        CheckTable();
        ASSERT_EQ(Main.state, STATE_READY);
        Settle();
    }

    static QWidget* Window() { return view_->PanelWidget(Gui.mainPanel); }
    static QTableView* View() {
        return qobject_cast<QTableView*>(view_->ControlWidget(Gui.mainPanel, TABLE_CONFIGURATION));
    }
    // The window has taken every change of the model so far.
    static void Settle() {
        view_->Refresh();
        QCoreApplication::processEvents();
    }
    static Place Shown() {
        Settle();
        QTableView* view = View();
        return {view->rowAt(0) + 1, view->horizontalScrollBar()->value()};
    }

    // Scrolls down to the top or the middle of the table, and across as far
    // as `across` allows, as the operator drags the scroll bars.
    static Place ScrollTo(bool middle, int across) {
        Settle();
        QTableView* view = View();
        QScrollBar* down = view->verticalScrollBar();
        QScrollBar* side = view->horizontalScrollBar();
        EXPECT_GT(down->maximum(), 0) << "the table shows all its rows";
        EXPECT_GT(side->maximum(), 0) << "the table shows all its columns";
        down->setValue(middle ? down->maximum() / 2 : 0);
        side->setValue(std::min(across, side->maximum()));
        return Shown();
    }

    // Both places, each with `action` run on it.
    static void AtTopAndMiddle(int across, const std::function<void(const Place&)>& action) {
        for (const bool middle : {false, true}) {
            SCOPED_TRACE(middle ? "scrolled to the middle" : "scrolled to the top");
            action(ScrollTo(middle, across));
        }
    }

    // The middle row of those shown whole, 1-based.
    static int VisibleRow() {
        QTableView* view = View();
        return view->rowAt(view->viewport()->height() / 2) + 1;
    }
    static bool RowShownWhole(int row, int column) {
        QTableView* view = View();
        const QRect cell = view->visualRect(view->model()->index(row - 1, column - 1));
        return view->viewport()->rect().contains(cell);
    }
    // The picture the view draws in the cell.
    static std::string ShownImage(int row, int column) {
        auto* mirror = dynamic_cast<qtview::TableMirror*>(View()->model());
        const CellSnapshot* cell =
            mirror != nullptr ? mirror->CellAt(row - 1, column - 1) : nullptr;
        return cell != nullptr ? cell->imageName : std::string();
    }
    static int Picture(int row, int column) {
        int picture = 0;
        GetTableCellVal(Gui.mainPanel, TABLE_CONFIGURATION, MakePoint(column, row), picture);
        return picture;
    }

    static std::string Alias(int row) {
        std::string alias;
        GetTableCellVal(Gui.mainPanel, TABLE_CONFIGURATION, MakePoint(kAliasColumn, row), alias);
        return alias;
    }
    // A left click on a control of a panel's window, as the window system
    // gives it.
    static void ClickOn(int panel, int control) {
        Settle();
        QWidget* window = view_->PanelWidget(panel);
        QWidget* widget = view_->ControlWidget(panel, control);
        ASSERT_NE(widget, nullptr) << control;
        ASSERT_TRUE(widget->isVisible() && widget->isEnabled()) << control;
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(window, widget->rect().center()));
    }
    // An item of the row's context menu, opened by a right click on its
    // alias.
    static void Choose(int row, const QString& item) {
        QTableView* view = View();
        const QPoint centre =
            view->visualRect(view->model()->index(row - 1, kAliasColumn - 1)).center();
        QTest::mouseClick(Window()->windowHandle(), Qt::RightButton, {},
                          view->viewport()->mapTo(Window(), centre));
        QMenu* menu = nullptr;
        ASSERT_TRUE(WaitForState(
            [&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu != nullptr && Table.contextRow == row;
            },
            10000))
            << "no menu for row " << row;
        for (QAction* action : menu->actions()) {
            if (action->text() == item) {
                ASSERT_TRUE(action->isEnabled()) << item.toStdString();
                action->trigger();
            }
        }
        menu->close();
        Settle();
    }

    // A left click on a cell, as the window system gives it: at its centre,
    // or near its right edge for a cell scrolled partly out of view.
    static void Click(int row, int column) {
        QTableView* view = View();
        const QRect cell = view->visualRect(view->model()->index(row - 1, column - 1));
        const QPoint at =
            cell.left() >= 0 ? cell.center() : QPoint(cell.right() - 2, cell.center().y());
        QTest::mouseClick(Window()->windowHandle(), Qt::LeftButton, {},
                          view->viewport()->mapTo(Window(), at));
    }

    // Applies the row shown in the middle by a click on `column`, and waits
    // until its picture in `pictureColumn` turns green.
    static void ApplyShownRow(const Place& before, int column, int pictureColumn) {
        const int row = VisibleRow();
        Click(row, column);
        ASSERT_TRUE(WaitForState([] { return RequestedRow() != 0; }, 10000))
            << "the click applied nothing";
        ASSERT_TRUE(WaitForState(
            [&] {
                return RequestedRow() == 0 &&
                       Picture(row, pictureColumn) == Gui.pictures.configureGreenPicture;
            },
            20000))
            << "row " << row << " was not applied";
        EXPECT_EQ(Shown(), before) << "applying row " << row;
        EXPECT_TRUE(RowShownWhole(row, column)) << "row " << row;
        EXPECT_EQ(ShownImage(row, pictureColumn),
                  GetBitmapImageName(Gui.pictures.configureGreenPicture))
            << "row " << row;
    }

    inline static std::unique_ptr<QvxSim> sim_;
};

}  // namespace

// The status picture is the second column: scrolled across by less than the
// first column's width, it still shows whole under the pointer.
TEST_F(TablePlace, ApplyingARowOfTheConfigurationTableMovesNothing) {
    AtTopAndMiddle(15, [](const Place& before) {
        ApplyShownRow(before, kStatusColumn, kStatusColumn);
        EXPECT_EQ(Main.state, STATE_READY);
    });
}

// The cycles keep the place the operator had in the configuration table,
// and while they are parked a click on an alias applies its row, the first
// column showing its picture; back in the configuration layout the place is
// still the same. The switches are made by worker threads, as the start of
// the cycles and their last thread make them, while the window draws the
// table as it goes: half rebuilt, with one column or no add row.
TEST_F(TablePlace, TheCyclesKeepThePlaceAndApplyingAParkedRowMovesNothing) {
    const auto onAWorker = [](void (*change)()) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            change();
            done = true;
        });
        while (!done) {
            Settle();
        }
        worker.join();
    };
    for (const bool middle : {false, true}) {
        SCOPED_TRACE(middle ? "scrolled to the middle" : "scrolled to the top");
        const Place before = ScrollTo(middle, 15);
        // Each round gives the window other moments of the rebuild to draw.
        for (int round = 0; round < 5; ++round) {
            onAWorker(ChangeToMeasurementTable);
            EXPECT_EQ(Shown(), before) << "the measurement layout, round " << round;
            if (round == 0) {
                Main.state = STATE_PAUSED;
                ApplyShownRow(before, kStatusColumn, 1);
                Main.state = STATE_READY;
            }
            onAWorker(ChangeToConfigurationTable);
            EXPECT_EQ(Shown(), before) << "the configuration layout again, round " << round;
        }
    }
}

TEST_F(TablePlace, WhatTheProgramDoesToTheTableMovesNothing) {
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        {"dimming and undimming the panel",
         [] {
             const DimmStructure dimmed = DimmAllAvailable();
             SetCtrlAttribute(Gui.mainPanel, TABLE_CONFIGURATION, CtrlAttr::CtrlMode,
                              MODE_INDICATOR);
             Settle();
             SetCtrlAttribute(Gui.mainPanel, TABLE_CONFIGURATION, CtrlAttr::CtrlMode, MODE_HOT);
             RestoreDimmStructure(dimmed);
         }},
        {"rewriting the status column",
         [] {
             FillTableCellRange(Gui.mainPanel, TABLE_CONFIGURATION,
                                MakeRect(1, kStatusColumn, kEntries, 1), Gui.pictures.whitePicture);
             Settle();
             FillTableCellRange(Gui.mainPanel, TABLE_CONFIGURATION,
                                MakeRect(1, kStatusColumn, kEntries, 1),
                                Gui.pictures.configurePicture);
         }},
        {"the table check", [] { CheckTable(); }},
        {"the cycles' switch of layouts, drawn half done",
         [] {
             ChangeToMeasurementTable();
             Settle();
             // The switch back's first step, which the window draws before
             // the rest of the switch comes: one column left.
             DeleteTableColumns(Gui.mainPanel, TABLE_CONFIGURATION, 2, -1);
             Settle();
             ChangeToConfigurationTable();
         }},
        {"an undo and a redo", [] {
             SetTableCellVal(Gui.mainPanel, TABLE_CONFIGURATION, MakePoint(kAliasColumn, 1),
                             std::string("edited"));
             TableAddUndoRedoStep(1);
             TableUndoStep();
             Settle();
             TableRedoStep();
         }}};
    AtTopAndMiddle(INT_MAX / 2, [&](const Place& before) {
        for (const auto& [name, action] : actions) {
            action();
            EXPECT_EQ(Shown(), before) << name;
        }
    });
}

// The entry applied keeps the green mark wherever its row goes: the editor's
// change of another entry's period sorts the table by Input and Alias, and
// an undo and a redo move the rows back and forth; a row pasted over holds
// another entry, and the mark goes with the entry until an undo brings it
// back. No row but the applied entry's shows it.
TEST_F(TablePlace, TheAppliedMarkStaysWithItsEntry) {
    SetConfigurationListToTable(Entries(10), 0);
    TableAddUndoRedoStep(0);
    ASSERT_EQ(Main.state, STATE_READY);
    Settle();
    View()->horizontalScrollBar()->setValue(0);
    View()->verticalScrollBar()->setValue(0);
    Click(10, kStatusColumn);
    ASSERT_TRUE(WaitForState([] { return RequestedRow() != 0; }, 10000));
    ASSERT_TRUE(WaitForState(
        [] {
            return RequestedRow() == 0 &&
                   Picture(10, kStatusColumn) == Gui.pictures.configureGreenPicture;
        },
        20000));
    ASSERT_EQ(Alias(10), "entry10");
    const auto expectMarkOn = [](const std::string& alias, const char* when) {
        Settle();
        std::vector<std::string> marked;
        for (int row = 1; row <= Table.rows; ++row) {
            if (Picture(row, kStatusColumn) == Gui.pictures.configureGreenPicture) {
                marked.push_back(Alias(row));
            }
            EXPECT_EQ(ShownImage(row, kStatusColumn) ==
                          GetBitmapImageName(Gui.pictures.configureGreenPicture),
                      Alias(row) == alias)
                << when << ": row " << row << ", " << Alias(row);
        }
        EXPECT_EQ(marked, alias.empty() ? std::vector<std::string>{} : std::vector{alias}) << when;
    };

    // The editor opened from row 1, Sunday unticked, back to configuration;
    // the window takes input again once it has the apply's end.
    Settle();
    Click(1, TableGetColumn("Active period"));
    ASSERT_TRUE(WaitForState([] { return Table.panel == Gui.apePanel; }, 10000));
    ASSERT_TRUE(WaitForWindowExposed(view_->PanelWidget(Gui.apePanel)));
    ClickOn(Gui.apePanel, ApePanel::CHECKBOX_SU);
    ASSERT_TRUE(WaitForState([] { return Ape.modified == 1; }, 10000));
    ClickOn(Gui.apePanel, ApePanel::PICTUREBUTTON_TABLE);
    ASSERT_TRUE(WaitForState([] { return Table.panel == Gui.mainPanel; }, 10000));
    ASSERT_NE(Alias(10), "entry10") << "the rows were not sorted";
    expectMarkOn("entry10", "sorted");

    ClickOn(Gui.mainPanel, PICTUREBUTTON_UNDO);
    ASSERT_TRUE(WaitForState([] { return Alias(10) == "entry10"; }, 10000));
    expectMarkOn("entry10", "undone");
    ClickOn(Gui.mainPanel, PICTUREBUTTON_REDO);
    ASSERT_TRUE(WaitForState([] { return Alias(10) != "entry10"; }, 10000));
    expectMarkOn("entry10", "redone");

    // Another row copied over the applied entry's row through the context
    // menu.
    int applied = 0;
    for (int row = 1; row <= Table.rows; ++row) {
        applied = Alias(row) == "entry10" ? row : applied;
    }
    ASSERT_NE(applied, 0);
    const int other = applied == 1 ? 2 : 1;
    const std::string otherAlias = Alias(other);
    Choose(other, "Copy");
    ASSERT_TRUE(WaitForState([&] { return Table.copiedRow == other; }, 10000));
    Choose(applied, "Paste");
    ASSERT_TRUE(WaitForState([&] { return Alias(applied) == otherAlias; }, 10000));
    expectMarkOn("", "pasted over");
    ClickOn(Gui.mainPanel, PICTUREBUTTON_UNDO);
    ASSERT_TRUE(WaitForState([&] { return Alias(applied) == "entry10"; }, 10000));
    expectMarkOn("entry10", "the paste undone");
}

// A row the operator adds shows with the add row below it, scrolled down no
// further than that; the place across stays.
TEST_F(TablePlace, AnAddedRowIsBroughtIntoView) {
    const Place before = ScrollTo(false, 15);
    const int addRow = kEntries + 1;
    // Scrolled down so that the add row shows only in part at the bottom.
    QScrollBar* down = View()->verticalScrollBar();
    down->setValue(down->maximum() - View()->rowHeight(addRow - 1) / 2);
    ASSERT_FALSE(RowShownWhole(addRow, kStatusColumn));
    ASSERT_TRUE(RowShownWhole(addRow - 1, kStatusColumn));
    const int firstRow = Shown().firstRow;
    Click(addRow, 1);
    ASSERT_TRUE(WaitForState([] { return Table.rows == kEntries + 1; }, 10000));
    Settle();  // the window takes the new row
    EXPECT_TRUE(RowShownWhole(addRow, kStatusColumn)) << "the new row";
    EXPECT_TRUE(RowShownWhole(addRow + 1, kStatusColumn)) << "the add row below it";
    EXPECT_LE(Shown().firstRow, firstRow + 2) << "scrolled further than the new row";
    EXPECT_EQ(Shown().across, before.across);
}

// A table that shrinks under the operator's place scrolls back within it;
// the rows under the pointer are then the rows the view shows.
TEST_F(TablePlace, AfterTheTableShrinksThePointerFindsTheRowsShown) {
    QScrollBar* down = View()->verticalScrollBar();
    ScrollTo(true, 0);
    down->setValue(down->maximum());
    SetConfigurationListToTable(Entries(10), 0);
    ASSERT_EQ(Shown().firstRow, 1) << "ten rows fit the view";
    for (const int row : {3, 7}) {
        QTableView* view = View();
        const QPoint centre =
            view->visualRect(view->model()->index(row - 1, kAliasColumn - 1)).center();
        QTest::mouseClick(Window()->windowHandle(), Qt::RightButton, {},
                          view->viewport()->mapTo(Window(), centre));
        EXPECT_TRUE(WaitForState([row] { return Table.contextRow == row; }, 10000))
            << "right click on row " << row << " reached row " << Table.contextRow;
        if (QWidget* menu = QApplication::activePopupWidget()) {
            menu->close();
        }
    }
}
