#pragma once

// The headless program for the table-event tests: started up to its event
// loop with a registry of its own, an instrument record of two analyzers as a
// connect leaves it, and a table of valid entries; helpers that click, point
// and choose menu items through the user-interface model as the window does.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ApeControl.h"
#include "CheckedTableFixture.h"
#include "CsvViewerRecord.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "IpPresets.h"
#include "MainRecord.h"
#include "MeasureRecord.h"
#include "ProgressControl.h"
#include "QvxControl.h"
#include "QvxHostSwControl.h"
#include "Registry.h"
#include "RouterControl.h"
#include "Startup.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TableEvents.h"
#include "TableUndo.h"
#include "TempFolder.h"
#include "Tools.h"
#include "UiDriver.h"
#include "UiResponder.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"
#include "ape.h"
#include "gui.h"

namespace {

// Entries that pass every check, as the table tests make them.
struct ValidEntries : CheckedTable {
    using CheckedTable::Valid;
};

constexpr int kEntries = 4;
constexpr int kCopy = 1;
constexpr int kPaste = 2;
constexpr int kPastePreset = 3;

inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class TableEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("ORVANE_REGISTRY", registry_.path().c_str(), 1);
        static char name[] = "orvane";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(StartUpProgram(1, argv), 0);
        CheckedTable::TwoAnalyzerInstrument();
        Qvx.monitorConfigurations = {{"Default", {}}, {"Strict", {}}};
        for (int a = 0; a < 8; ++a) {
            for (int p = 0; p < 4; ++p) {
                SetCtrlVal(Gui.mainPanel, IpIndicesToCtrlId(a, p), std::string("1"));
            }
        }
        Main.offlineMode = 0;
        Main.state = STATE_CONFIGURING;
        Measure.runControl = RUN_ACTIVE;
        Measure.tooltipRow = 0;
        Gui.abortRequested = 0;
        Table.activeCell = MakePoint(0, 0);
        Show(ValidEntries::Valid(kEntries));
    }

    void TearDown() override {
        // A row still being applied is given up first.
        for (int tries = 0; tries < 50 && RequestedRow() != 0; ++tries) {
            Gui.abortRequested = 1;
            WaitUntil([] { return RequestedRow() == 0; }, std::chrono::milliseconds(200));
        }
        EXPECT_EQ(RequestedRow(), 0) << "the apply thread still runs";
        {
            std::lock_guard<std::mutex> guard(CsvViewer.lock);
            CsvViewer.selectedRows.clear();
        }
        CsvViewer.viewerHandle = CSV_VIEWER_MISSING;
        StopProgressIndication();
        TableClearUndoRedoSteps();
        TearDownProgram();
        Qvx = QvxInstrument{};
        Main.state = STATE_NO_DEVICE;
        Gui.ipPresetsAvailable = 0;
        unsetenv("ORVANE_REGISTRY");
        EXPECT_EQ(responder_.Unexpected(), 0u) << "a popup that no test expected";
    }

    static void Show(const ConfigurationList& list) {
        // New rows, so that their rings offer the instrument's inputs.
        SetConfigurationListToTable({}, 0);
        SetConfigurationListToTable(list, 0);
        TableAddUndoRedoStep(0);
        CheckTable();
    }

    static int RequestedRow() {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        return Table.requestedRow;
    }

    // The configuration the undo history shows now.
    static ConfigurationList Current() {
        // Held, not lent: the fill thread may push meanwhile.
        const std::shared_ptr<const ConfigurationList> current = TableGetCurrentConfiguration();
        return current ? *current : ConfigurationList{};
    }
    static std::vector<std::string> Aliases() {
        std::vector<std::string> aliases;
        for (const ConfigurationEntry& entry : Current()) {
            aliases.push_back(entry.alias);
        }
        return aliases;
    }
    // Whether one undo step gives back exactly `before`.
    static bool OneUndoStepGivesBack(const ConfigurationList& before) {
        TableUndoStep();
        const bool back = Current() == before;
        TableRedoStep();
        return back;
    }

    static std::string Text(int row, int column) {
        std::string text;
        GetTableCellVal(Table.panel, Table.control, MakePoint(column, row), text);
        return text;
    }
    static int Picture(int row, int column) {
        int picture = 0;
        GetTableCellVal(Table.panel, Table.control, MakePoint(column, row), picture);
        return picture;
    }
    static int MenuDimmed(int item) {
        int dimmed = -1;
        GetCtrlMenuAttribute(Table.panel, Table.control, item, MenuAttr::Dimmed, dimmed);
        return dimmed;
    }
    static Rect Selection() {
        Rect selection{};
        GetTableSelection(Table.panel, Table.control, selection);
        return selection;
    }
    static std::string StatusText() {
        std::string text;
        GetCtrlVal(Progress.panel, Progress.textControl, text);
        return text;
    }
    static int AbortVisible() {
        int visible = 0;
        GetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, visible);
        return visible;
    }

    // The centre of a cell of the table in use, in its panel's pixels.
    static Point CellCentre(int row, int column) {
        Rect table{};
        GetCtrlBoundingRect(Table.panel, Table.control, table);
        int labels = 0;
        int height = 0;
        GetCtrlAttribute(Table.panel, Table.control, CtrlAttr::ColumnLabelsHeight, labels);
        GetCtrlAttribute(Table.panel, Table.control, CtrlAttr::RowHeight, height);
        int x = table.left;
        for (int c = 1; c < column; ++c) {
            int width = 0;
            GetTableColumnAttribute(Table.panel, Table.control, c, ColumnAttr::Width, width);
            x += width;
        }
        int width = 0;
        GetTableColumnAttribute(Table.panel, Table.control, column, ColumnAttr::Width, width);
        return MakePoint(x + width / 2, table.top + labels + (row - 1) * height + height / 2);
    }

    // A click on a cell that the window turns into a selection of that
    // cell, a new active cell and a commit (a picture or button cell).
    static void ClickCell(int row, int column, bool selectsCell = true) {
        if (selectsCell) {
            SetTableSelection(Table.panel, Table.control, MakeRect(row, column, 1, 1));
        }
        SetActiveTableCell(Table.panel, Table.control, MakePoint(column, row));
        PostUserEvent(Table.panel, Table.control, EVENT_ACTIVE_CELL_CHANGE, row, column);
        PostUserEvent(Table.panel, Table.control, EVENT_COMMIT, row, column);
        DispatchPending();
    }
    static void PointerEvent(int event, int row, int column) {
        const Point at = CellCentre(row, column);
        PostUserEvent(Table.panel, Table.control, event, at.y, at.x);
        DispatchPending();
    }
    static void MovePointer(int row, int column) {
        const Point at = CellCentre(row, column);
        PostPointerMove(Table.panel, Table.control, at.x, at.y, false, false);
        DispatchPending();
    }
    static void LabelClick(int column) {
        PostUserEvent(Table.panel, Table.control, EVENT_TABLE_ROW_COL_LABEL_CLICK, 0, column);
        DispatchPending();
    }
    static void Menu(int item) {
        PostMenuItemChoice(Table.panel, Table.control, item);
        DispatchPending();
    }
    // A right click on the row, then a context-menu item.
    static void RowMenu(int row, int item) {
        PointerEvent(EVENT_RIGHT_CLICK, row, 3);
        Menu(item);
    }

    // The measurement table as the cycles show it.
    static void ToMeasurementTable(ProgramState state) {
        ChangeToMeasurementTable();
        Main.state = state;
    }

    static void SetUserMode(std::uint32_t mode) {
        const std::string platform = "SOFTWARE\\Tarvik\\SoftwarePlatform\\QVX";
        RegistryWriteString(REGISTRY_LOCAL_MACHINE, platform, "MaterialNumber", "2110.0000.02");
        RegistryWriteDword(REGISTRY_LOCAL_MACHINE, platform + "\\Orvane Info", "User mode", mode);
    }

    ScriptedResponder responder_;

  private:
    TempFolder registry_;
};

}  // namespace
