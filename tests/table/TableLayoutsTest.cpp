/*
 * Drives ChangeToMeasurementTable and ChangeToConfigurationTable over two rows and checks what
 * each switch does to the cells, the menu, the tooltips and the log viewer. The fixture reads the
 * rows into a list, renames them there and puts the list in CurrentSnapshot, which
 * TableGetLastUndoRedoStep lends to the table code. The tests do not type the names north and
 * south into the table, so finding them in a cell shows that the switch wrote the rows from the
 * snapshot. CsvViewer, Measure and Gui are global records, so values set for one test are put back
 * or set again for the next.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "CsvViewerRecord.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MeasureRecord.h"
#include "Process.h"
#include "TableControl.h"
#include "TableNeighbours.h"
#include "TablePanelFixture.h"
#include "UiResponder.h"
#include "UiTable.h"
#include "UserInterface.h"

namespace {

class TableLayouts : public TablePanel {
  protected:
    // The base set-up comes first because it builds the table and empties CurrentSnapshot. The
    // rows must exist before the list is read from them, or list[0] and list[1] would have nothing
    // to refer to.
    void SetUp() override {
        TablePanel::SetUp();
        CsvViewer.viewerHandle = CSV_VIEWER_IDLE;
        // The leftover tip lets the tooltip test see that the switch replaces or empties the list.
        Measure.tooltipList = {"left over"};
        NewTableRow(0);
        NewTableRow(0);
        ConfigurationList list;
        GetConfigurationListFromTable(&list);
        list[0].alias = "north";
        list[1].alias = "south";
        CurrentSnapshot = list;
    }
    // CsvViewer outlives the test, so its handle is put back before the panel goes.
    void TearDown() override {
        CsvViewer.viewerHandle = CSV_VIEWER_MISSING;
        TablePanel::TearDown();
    }

    static std::string MenuName(int item) {
        std::string name;
        GetCtrlMenuAttribute(Table.panel, Table.control, item, MenuAttr::ItemName, name);
        return name;
    }
    static int MenuDimmed(int item) {
        int dimmed = -1;
        GetCtrlMenuAttribute(Table.panel, Table.control, item, MenuAttr::Dimmed, dimmed);
        return dimmed;
    }
};

// False for the two editions whose measurement layout shows the configuration and the error log
// counts in place of "---" result cells.
bool HasResultColumns() {
    return EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC;
}

}  // namespace

// The control holds 2 rows in the measurement layout and 3 in the configuration layout, where the
// add row returns, while Table.rows stays 2. The alias moves from column 2 to column 3.
TEST_F(TableLayouts, SwitchingToMeasurementAndBackKeepsTheRowsAndRewritesTheSnapshot) {
    ChangeToMeasurementTable();
    EXPECT_EQ(Table.rows, 2);
    EXPECT_EQ(TableRows(), 2);
    EXPECT_EQ(Text(1, 2), "north");
    EXPECT_EQ(Text(2, 2), "south");
    EXPECT_EQ(MenuName(1), "Show log view");
    EXPECT_EQ(MenuName(2), "Add to log view");
    EXPECT_EQ(MenuDimmed(1), 0);
    EXPECT_EQ(MenuDimmed(2), 0);
    if (EDITION == EDITION_IP) {
        EXPECT_EQ(MenuDimmed(3), 1);
    }

    // Cells edited in the measurement rows do not come back.
    SetText(1, 2, "scribbled");
    // Set before the switch because the third menu item of EDITION_IP is expected to be usable
    // right after it.
    Gui.ipPresetsAvailable = 1;
    // Created before the switch so that a popup raised during it would show up in AskedPopups.
    ScriptedResponder responder;
    ChangeToConfigurationTable();
    Gui.ipPresetsAvailable = 0;
    EXPECT_EQ(Table.rows, 2);
    EXPECT_EQ(TableRows(), 3);
    EXPECT_EQ(Text(1, 3), "north");
    EXPECT_EQ(Text(2, 3), "south");
    int picture = 0;
    GetTableCellVal(Table.panel, Table.control, MakePoint(1, 3), picture);
    EXPECT_EQ(picture, Gui.pictures.addPicture);
    EXPECT_EQ(CellInt(1, 1, CellAttr::Dimmed), 0);
    EXPECT_EQ(CellInt(2, 3, CellAttr::Dimmed), 0);
    EXPECT_EQ(MenuName(1), "Copy");
    EXPECT_EQ(MenuName(2), "Paste");
    EXPECT_EQ(MenuDimmed(1), 0);
    // Paste stays dimmed because nothing has been copied in this test.
    EXPECT_EQ(MenuDimmed(2), 1);
    if (EDITION == EDITION_IP) {
        EXPECT_EQ(MenuDimmed(3), 0);
    }
    EXPECT_TRUE(responder.AskedPopups().empty());
    int visible = 0;
    GetCtrlAttribute(Table.panel, Table.control, CtrlAttr::Visible, visible);
    EXPECT_EQ(visible, 1);
}

TEST_F(TableLayouts, ClearingResetsEveryResultCell) {
    ChangeToMeasurementTable();
    if (!HasResultColumns()) {
        const int current = TableGetColumn("# error logs current cycle");
        SetNumber(1, current, 7);
        // A copy, so the clear changes this list and leaves the snapshot alone.
        ConfigurationList list = *CurrentSnapshot;
        list[0].errorLogsSinceStart = 12;
        list[0].worstLogClassSinceStart = 1;
        // With 1 as the second argument the clear also writes to the list: the count goes from 12
        // to 0 and the worst class from 1 to 5.
        ClearMeasurementTable(list, 1);
        EXPECT_EQ(Number(1, current), 0);
        EXPECT_EQ(Number(1, current + 1), 0);
        EXPECT_EQ(list[0].errorLogsSinceStart, 0);
        EXPECT_EQ(list[0].worstLogClassSinceStart, 5);
        return;
    }
    const int errorLogs = TableGetColumn("Error logs");
    EXPECT_EQ(errorLogs, 3);
    for (int row = 1; row <= 2; ++row) {
        EXPECT_EQ(Number(row, errorLogs), 0);
        for (int column = errorLogs + 1; column <= TableColumns(); ++column) {
            EXPECT_EQ(Text(row, column), "---") << column;
            EXPECT_EQ(CellInt(row, column, CellAttr::TextBgColor), COLOR_WHITE) << column;
            EXPECT_NE(CellInt(row, column, CellAttr::CellType), CELL_NUMERIC) << column;
        }
    }
    // The identifiers' "no previous value" mark survives the string cells:
    // turned back into numbers they read it again.
    std::vector<std::string> identifiers;
    if (EDITION == EDITION_DVB_T2) {
        identifiers = {"Net- work ID", "Cell ID", "PLP ID", "PLP Group ID"};
    } else if (EDITION == EDITION_DVB_TH) {
        identifiers = {"Cell ID"};
    }
    for (const std::string& title : identifiers) {
        const int column = TableGetColumn(title);
        // Number starts from -12345, so the 100000 expected next can only come from the cell.
        TableChangeCellTypeFromTo(1, column, column, CELL_STRING, CELL_NUMERIC);
        EXPECT_EQ(Number(1, column), 100000) << title;
    }
    // A ring stays a ring whatever the change asks of numeric cells.
    TableChangeCellTypeFromTo(1, errorLogs + 1, TableColumns(), CELL_RING, CELL_NUMERIC);
    // Gives the second clear something to undo: column 4 is numeric after this and must be a
    // string cell with "---" again afterwards.
    TableChangeCellTypeFromTo(1, errorLogs + 1, TableColumns(), CELL_STRING, CELL_NUMERIC);
    EXPECT_EQ(CellInt(1, 4, CellAttr::CellType), CELL_NUMERIC);
    ConfigurationList list = *CurrentSnapshot;
    ClearMeasurementTable(list, 0);
    EXPECT_EQ(CellInt(1, 4, CellAttr::CellType), CELL_STRING);
    EXPECT_EQ(Text(1, 4), "---");
}

TEST_F(TableLayouts, ToolTipsDescribeEachEntryAndAreCutToTheirItem) {
    ConfigurationList list = *CurrentSnapshot;
    // Each edition prints only some of these values, with fixed decimals: 474.0 becomes "474.000",
    // 27.5 becomes "27.50" and 6.9 becomes "6.90".
    list[0].frequency = 474.0;
    list[0].plpId = 3;
    list[0].dvbsSymbolRate = 27.5;
    list[0].cableSymbolRate = 6.9;
    // The alias opens the tip, so 400 letters fill it past the limit and the cut text consists of
    // that letter alone.
    list[1].alias = std::string(400, 'L');
    CurrentSnapshot = list;
    ChangeToMeasurementTable();
    std::vector<std::string> tips;
    {
        // The list is copied under its lock in a scope of its own, so the checks below run without
        // holding it.
        std::lock_guard<OwnedLock> guard(Measure.lock);
        tips = Measure.tooltipList;
    }
    if (!HasResultColumns()) {
        EXPECT_TRUE(tips.empty());
        EXPECT_EQ(Text(1, 3), list[0].activePeriod);
        EXPECT_EQ(Text(1, 4), "Default");
        EXPECT_EQ(Text(1, 5), list[0].input);
        EXPECT_EQ(Text(1, 6), list[0].inputMode);
        return;
    }
    ASSERT_EQ(tips.size(), 2u);
    const ConfigurationEntry& e = list[0];
    // The two spaces after "10 s" and the closing line break are part of the expected text. The 10
    // and the 0 are the values a new row starts with.
    const std::string first = "north: " + e.activePeriod + " | " + e.input + " | " + e.inputMode +
                              " | Meas. time: 10 s  | Add. Cycles on error: 0\n";
    struct Case {
        Edition edition;
        std::string secondLine;
    };
    for (const Case& c : std::vector<Case>{
             {EDITION_DVB_T2, "Default | 474.000 MHz | 5 MHz | No offset | PLP 3 | Off"},
             {EDITION_DVB_TH, "Default | 474.000 MHz | 5 MHz | No offset | Low priority | Off"},
             {EDITION_DVB_S,
              "Default | 474.000 MHz | 27.50 MSymb/s | S | Off | hLow | 1 | 10 MHz | Auto"},
             {EDITION_J83, "Default | 474.000 MHz | " + e.cableBandwidth + " | " +
                               e.cableConstellation + " | 6.90 MSymb/s | " + e.cableSideband},
             {EDITION_IP, "Default | 192.168.0.1 | 1234 | 0.0.0.0"}}) {
        if (c.edition == EDITION) {
            EXPECT_EQ(tips[0], first + c.secondLine);
        }
    }
    // The longest tip is one character shorter than kTooltipLength.
    EXPECT_EQ(tips[1], std::string(kTooltipLength - 1, 'L'));
}

// The log items are usable only while the viewer is idle. Switching back ends a running viewer and
// sets its handle to idle, while a missing viewer stays missing. The selected rows are emptied for
// handles of 0 and above, here the process id and 0 itself.
TEST_F(TableLayouts, BackInTheConfigurationTheViewerEnds) {
    struct Case {
        int handle;       // as the launcher left it
        int menuDimmed;   // in the measurement layout
        int handleAfter;  // after the switch back
    };
    // A real process plays the viewer, so the test can check that it was ended. It would stop by
    // itself after 30 seconds.
    const int viewer = StartProgram("/bin/sleep", {"30"});
    ASSERT_GT(viewer, 0);
    for (const Case& c : std::vector<Case>{{CSV_VIEWER_MISSING, 1, CSV_VIEWER_MISSING},
                                           {CSV_VIEWER_IDLE, 0, CSV_VIEWER_IDLE},
                                           {viewer, 1, CSV_VIEWER_IDLE},
                                           {0, 1, CSV_VIEWER_IDLE}}) {
        CsvViewer.viewerHandle = c.handle;
        {
            // Held only for this write, because a std::mutex cannot be locked twice by one thread
            // and the switches below must run without it.
            std::lock_guard<std::mutex> guard(CsvViewer.lock);
            CsvViewer.selectedRows = {2};
        }
        ChangeToMeasurementTable();
        EXPECT_EQ(MenuDimmed(1), c.menuDimmed) << c.handle;
        EXPECT_EQ(MenuDimmed(2), c.menuDimmed) << c.handle;
        ChangeToConfigurationTable();
        EXPECT_EQ(CsvViewer.viewerHandle, c.handleAfter) << c.handle;
        std::lock_guard<std::mutex> guard(CsvViewer.lock);
        EXPECT_EQ(CsvViewer.selectedRows.empty(), c.handle >= 0) << c.handle;
    }
    // The state is kept before the clean-up, so a process that survived is ended and the test
    // still fails.
    const bool stillRunning = ProgramIsRunning(viewer);
    if (stillRunning) {
        EndProgram(viewer);
    }
    EXPECT_FALSE(stillRunning);
}
