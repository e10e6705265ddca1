// The table's callback, its context menu and the IP presets panel copies.
// Everything here runs on the user-interface thread; the long work (filling
// a column, applying a row) goes to threads of the table and analyzer
// modules.

#include "TableEvents.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "ApeControl.h"
#include "ApeEditor.h"
#include "ApeGraph.h"
#include "ConfigurationEntry.h"
#include "CsvViewerControl.h"
#include "CsvViewerRecord.h"
#include "Edition.h"
#include "FillColumn.h"
#include "GuiRecord.h"
#include "IpPresets.h"
#include "MainPanelCallbacks.h"
#include "MainRecord.h"
#include "MeasureRecord.h"
#include "PanelLayout.h"
#include "QvxControl.h"
#include "QvxHostSwControl.h"
#include "TableCells.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TableSetConfiguration.h"
#include "TableUndo.h"
#include "Threads.h"
#include "UiPopups.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

constexpr int kMenuCopy = 1;
constexpr int kMenuPaste = 2;
// Columns 1 and 2 hold a row's add-or-delete and status pictures, which stay
// with their row; the entry itself starts at column 3.
constexpr int kMarkerColumn = 1;
constexpr int kStatusColumn = 2;
constexpr int kFirstEntryColumn = 3;
// The tool tip sits beside the pointer, not under it.
constexpr int kTooltipOffset = 20;

constexpr const char* kRightsText =
    "You need to be an operator or an administrator to execute this command!";
constexpr const char* kRightsCaption = "Manual configuration change";
constexpr const char* kConfigurationChangeCaption = "Configuration change";
// Any text makes the fill thread tell the operator to pick a single value.
constexpr const char* kFillRefused = "Error";

// The table a "Copy" was made in. A row number means something only in the
// table it was taken from: the editor's copy of the table numbers one
// input's entries its own way.
struct CopiedFrom {
    int panel = 0;
    int control = 0;
};
CopiedFrom copiedFrom;

bool Configuring() {
    const ProgramState state = Main.state;
    return state == STATE_CONFIGURING || state == STATE_READY;
}

bool CyclesExist() {
    const ProgramState state = Main.state;
    return state == STATE_RUNNING || state == STATE_PAUSED || state == STATE_STOPPED;
}

bool CyclesParked() {
    const ProgramState state = Main.state;
    return state == STATE_PAUSED || state == STATE_STOPPED;
}

bool IsEntryRow(int row) {
    return row >= 1 && row <= Table.rows;
}

bool ShowsTooltips() {
    return EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC;
}

void DimMenuItem(int panel, int control, int item, int dimmed) {
    SetCtrlMenuAttribute(panel, control, item, MenuAttr::Dimmed, dimmed);
}

void SelectFirstCell(int panel, int control) {
    SetTableSelection(panel, control, MakeRect(1, 1, 1, 1));
}

// Nothing is copied any more: "Paste" waits for the next "Copy".
void ForgetCopiedRow(int panel, int control) {
    Table.copiedRow = 0;
    copiedFrom = CopiedFrom{};
    DimMenuItem(panel, control, kMenuPaste, 1);
}

// The cell under the pointer of a pointer event (y, x in the event data).
Point CellUnderPointer(int panel, int control, int eventData1, int eventData2) {
    Point cell{0, 0};
    GetTableCellFromPoint(panel, control, MakePoint(eventData2, eventData1), cell);
    return cell;
}

std::atomic<int> fillsRunning{0};

void StartFillColumn(const char* arg) {
    ++fillsRunning;
    if (StartDetachedThread([arg] {
            FillAllInColumnThread(arg);
            --fillsRunning;
        }) == 0) {
        --fillsRunning;
    }
}

// ---- The configuration layout ----

void OnLabelClick(int panel, int control, int column) {
    const Point active = Table.activeCell;
    if (active.x > kFirstEntryColumn && IsEntryRow(active.y)) {
        StartFillColumn(column == active.x ? nullptr : kFillRefused);
    } else if (Table.rows > 0) {
        SelectFirstCell(panel, control);
    }
}

// A commit on an "Active period" cell edits that entry's period in the
// editor, opening the editor first when the table is still the main one.
// The commit names its cell: an edit ended by a key that moved the active
// cell onto a period commits the edited cell, not the period.
void OnActivePeriodCommit(Point cell) {
    if (cell.x != TableGetColumn("Active period") || !IsEntryRow(cell.y)) {
        return;
    }
    Ape.selectedRow = cell.y;
    if (Table.panel == Gui.mainPanel) {
        // A copied row names a row of the main table; the editor's copy of
        // the table takes the menu as it is, "Paste" dimmed.
        ForgetCopiedRow(Table.panel, Table.control);
        StartApe();
        // The editor's window keeps the size the operator gave it.
        int height = kPanelHeight;
        GetPanelAttribute(Gui.apePanel, PanelAttr::Height, height);
        KeepLowerPartAtBottom(Gui.apePanel, height);
    }
    SetApeRow();
}

void DeleteEntryRow(int row) {
    DeleteTableRows(Table.panel, Table.control, row, 1);
    Table.rows = Table.rows - 1;
    if (Table.contextRow == row || Table.contextRow > Table.rows) {
        DimMenuItem(Table.panel, Table.control, kMenuPaste, 1);
    }
    // The copied row follows its entry; once the entry is gone there is
    // nothing left to paste.
    if (Table.copiedRow == row) {
        ForgetCopiedRow(Table.panel, Table.control);
    } else if (Table.copiedRow > row) {
        Table.copiedRow = Table.copiedRow - 1;
    }
    const int selected = Ape.selectedRow;
    if (selected == row) {
        Ape.selectedRow = 0;
    } else if (selected > row) {
        Ape.selectedRow = selected - 1;
    }
}

// Off the pictures, so that nothing more is added, deleted or applied by
// the commit that follows the click; the highlight goes with it, or it
// would show the picture that took the clicked one's place.
void MoveActiveCellBelowEntries() {
    const Point below = MakePoint(kStatusColumn, Table.rows + 1);
    SetActiveTableCell(Table.panel, Table.control, below);
    SetTableSelection(Table.panel, Table.control, MakeRect(below.y, below.x, 1, 1));
}

bool SelectsOneCell(int panel, int control) {
    Rect selection{};
    GetTableSelection(panel, control, selection);
    return selection.height <= 1 && selection.width <= 1;
}

// The active cell moved, by a click or a key: a cell right of column 3 is
// the one a column fill takes its value from. Moving onto the pictures of
// columns 1 and 2 presses none of them: a key that moves the cursor along
// a row to read it must not delete the next entry or send a row to the
// instrument.
void OnActiveCellChange(int panel, int control) {
    // A commit that opened the editor leaves the main table behind: its
    // cells name rows of a table no longer in use.
    if (panel != Table.panel || control != Table.control || !SelectsOneCell(panel, control)) {
        return;
    }
    Point active{0, 0};
    GetActiveTableCell(panel, control, active);
    if (active.x > kFirstEntryColumn && IsEntryRow(active.y)) {
        Table.activeCell = active;
    }
}

// A click on a picture of columns 1 and 2 commits that cell: the add or
// delete picture adds or deletes its entry, the status picture applies its
// row once. An edit's commit names the edited cell, right of them.
void OnPictureCommit(int panel, int control, Point cell) {
    if (panel != Table.panel || control != Table.control || !SelectsOneCell(panel, control)) {
        return;
    }
    const int c = cell.x;
    const int r = cell.y;
    if (c == kMarkerColumn) {
        if (r >= 1 && r <= Table.rows + 1) {
            if (r == Table.rows + 1) {
                NewTableRow(0);
                // The operator asked for a row: it shows, and the add row
                // below it for the next one.
                ShowTableCell(Table.panel, Table.control, MakePoint(kStatusColumn, Table.rows + 1));
                if (EditorHoldsTable()) {
                    Ape.selectedRow = Table.rows.load();
                    SetApeRow();
                }
            } else {
                DeleteEntryRow(r);
            }
            CheckTable();
            TableAddUndoRedoStep(1);
            if (EditorHoldsTable()) {
                UpdateApe();
            }
        }
        MoveActiveCellBelowEntries();
    }
    if (c == kStatusColumn && IsEntryRow(r) && Main.offlineMode == 0) {
        TableStartSetConfiguration(r, SET_CONFIGURATION_FROM_CONFIGURATION_TABLE);
        MoveActiveCellBelowEntries();
    }
}

void OnValueChanged(int row, int column) {
    if (column == TableGetColumn("Input")) {
        SetTablePortCapabilityItems(row, TableGetColumn("Input mode"));
    } else if (column == TableGetColumn("Input mode")) {
        SetJ83ParameterItems(row);
    }
    CheckTable();
    TableAddUndoRedoStep(1);
}

void ConfigurationEvent(int panel, int control, int event, int eventData1, int eventData2) {
    switch (event) {
        case EVENT_TABLE_ROW_COL_LABEL_CLICK:
            OnLabelClick(panel, control, eventData2);
            break;
        case EVENT_COMMIT: {
            const Point cell = MakePoint(eventData2, eventData1);
            OnActivePeriodCommit(cell);
            OnActiveCellChange(panel, control);
            OnPictureCommit(panel, control, cell);
            break;
        }
        case EVENT_ACTIVE_CELL_CHANGE:
            OnActiveCellChange(panel, control);
            break;
        case EVENT_VAL_CHANGED:
            OnValueChanged(eventData1, eventData2);
            break;
        case EVENT_RIGHT_CLICK: {
            const Point cell = CellUnderPointer(panel, control, eventData1, eventData2);
            if (IsEntryRow(cell.y)) {
                SetTableSelection(panel, control, MakeRect(cell.y, kFirstEntryColumn, 1, TO_EDGE));
                ProcessDrawEvents();
                Table.contextRow = cell.y;
            }
            break;
        }
        default:
            break;
    }
}

// ---- The measurement layout ----

std::string TooltipText(int row) {
    std::lock_guard<OwnedLock> guard(Measure.lock);
    const std::vector<std::string>& list = Measure.tooltipList;
    return row >= 1 && static_cast<std::size_t>(row) <= list.size()
               ? list[static_cast<std::size_t>(row) - 1]
               : std::string();
}

// The tool tip of the alias under the pointer. false when a tool tip was
// just hidden: the pointer left the aliases, and nothing else follows.
bool ShowTooltip(int panel, Point cell, int x, int y) {
    const int shown = Measure.tooltipRow;
    if (cell.y == 0 || cell.x != TableGetColumn("Alias")) {
        if (shown != 0) {
            SetCtrlAttribute(panel, TEXTMSG_TOOLTIP, CtrlAttr::Visible, 0);
            Measure.tooltipRow = 0;
            return false;
        }
        return true;
    }
    if (cell.y != shown) {
        if (shown == 0) {
            SetCtrlAttribute(panel, TEXTMSG_TOOLTIP, CtrlAttr::Visible, 1);
        }
        SetCtrlVal(panel, TEXTMSG_TOOLTIP, TooltipText(cell.y));
        Measure.tooltipRow = cell.y;
    } else {
        SetCtrlAttribute(panel, TEXTMSG_TOOLTIP, CtrlAttr::Left, x + kTooltipOffset);
        SetCtrlAttribute(panel, TEXTMSG_TOOLTIP, CtrlAttr::Top, y - kTooltipOffset);
    }
    return true;
}

// "Add to log view" offers only a row the running viewer does not show yet.
void OfferAddToLogView(int panel, int control, int row) {
    bool offered = false;
    if (CsvViewer.viewerHandle >= 0) {
        std::lock_guard<std::mutex> guard(CsvViewer.lock);
        const std::vector<int>& rows = CsvViewer.selectedRows;
        offered = std::find(rows.begin(), rows.end(), row) == rows.end();
    }
    DimMenuItem(panel, control, kMenuPaste, offered ? 0 : 1);
}

void MeasurementEvent(int panel, int control, int event, int eventData1, int eventData2) {
    const Point cell = CellUnderPointer(panel, control, eventData1, eventData2);
    if (event == EVENT_MOUSE_POINTER_MOVE) {
        if (ShowsTooltips() && !ShowTooltip(panel, cell, eventData2, eventData1)) {
            return;
        }
        OfferAddToLogView(panel, control, cell.y);
    } else if (event == EVENT_RIGHT_CLICK && IsEntryRow(cell.y)) {
        SetTableSelection(panel, control, MakeRect(cell.y, kStatusColumn, 1, TO_EDGE));
        ProcessDrawEvents();
        Table.contextRow = cell.y;
    }
}

// A manual configuration change while the cycles are parked: a click on an
// alias applies that row once.
void ParkedEvent(int panel, int control, int event, int eventData1, int eventData2) {
    if (event != EVENT_LEFT_CLICK) {
        return;
    }
    if (GetQvxUserMode() > USER_MODE_OPERATOR) {
        ShowMessageBox(Main.windowHandle, kRightsText, kRightsCaption);
        return;
    }
    const Point cell = CellUnderPointer(panel, control, eventData1, eventData2);
    if (cell.x == kStatusColumn && IsEntryRow(cell.y)) {
        // Refuses silently while a row is still being applied, and with a
        // message while an instrument step retries (the Abort button shows).
        TableStartSetConfiguration(cell.y, SET_CONFIGURATION_FROM_MEASUREMENT_TABLE);
    }
}

// ---- IP presets ----

// The preset that a list value names: its position in the analyzer's list
// times 10 plus the analyzer's index. Null when the value names none (the
// lists were refilled since the panel copy was made).
const IpPreset* PresetOfListValue(int value) {
    const int analyzer = value % 10;
    const int position = value / 10;
    if (value < 0 || analyzer >= kMaxAnalyzers) {
        return nullptr;
    }
    const std::vector<IpPreset>& presets =
        Qvx.analyzers[static_cast<std::size_t>(analyzer)].foreignPresets;
    if (position < 1 || static_cast<std::size_t>(position) > presets.size()) {
        return nullptr;
    }
    return &presets[static_cast<std::size_t>(position) - 1];
}

std::string Bounded(const std::string& text, std::size_t length) {
    return text.substr(0, length - 1);
}

// The preset's settings into the entry's IP fields, each cut to what its
// field holds. The entry keeps no preset name.
void CopyPresetIntoEntry(const IpPreset& preset, ConfigurationEntry& entry) {
    entry.ipAddress = preset.address;
    entry.ipAddressText = Bounded(preset.addressText, kIpAddressTextLength);
    entry.ipMonitorConfiguration =
        Bounded(preset.monitoringConfiguration, kIpMonitorConfigurationLength);
    entry.ipPort = preset.port;
    entry.sourceAddress = preset.sourceAddress;
    entry.sourceAddressText = Bounded(preset.sourceAddressText, kIpAddressTextLength);
}

// The copied row into the target row, columns 3 on. A row's rings follow
// its Input and its Input mode, so the copy is written as any entry is
// written into a row: the Input, then the Input mode ring filled for it,
// the parameter rings for both, and only then the values that choose from
// them. Pasted cell by cell instead, the target kept the Input mode of its
// old port whenever the pasted port did not offer it. A text that the
// filled ring still does not offer is replaced by the ring's first item and
// reported, as in every rebuild of the table.
void PasteRow(int from, int to) {
    ConfigurationEntry entry;
    GetConfigurationFromTable(&entry, from);
    entry.row = to;
    std::string report;
    SetConfigurationToTable(&entry, report);
    if (!report.empty()) {
        ShowMessageBox(Main.windowHandle, report, kConfigurationChangeCaption);
    }
}

void ClosePresetsPanel(int panel) {
    onIpPresetsQuit(panel, IpPresetsPanel::PICTUREBUTTON_QUIT, EVENT_COMMIT, nullptr, 0, 0);
}

}  // namespace

int onTableChange(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2) {
    (void)callbackData;
    // A redraw of the editor's graph reads the table that this event may
    // change.
    WaitForApeDraw();
    if (Configuring()) {
        ConfigurationEvent(panel, control, event, eventData1, eventData2);
    }
    if (CyclesExist()) {
        MeasurementEvent(panel, control, event, eventData1, eventData2);
    }
    if (CyclesParked()) {
        ParkedEvent(panel, control, event, eventData1, eventData2);
    }
    return 0;
}

int FillColumnRunning() {
    return fillsRunning.load();
}

void onTableCopy(int panel, int control, int item, void* callbackData) {
    (void)item;
    (void)callbackData;
    if (Configuring()) {
        if (IsEntryRow(Table.contextRow)) {
            Table.copiedRow = Table.contextRow;
            copiedFrom = CopiedFrom{panel, control};
            DimMenuItem(panel, control, kMenuPaste, 0);
        }
    } else if (CyclesExist()) {
        {
            std::lock_guard<std::mutex> guard(CsvViewer.lock);
            CsvViewer.selectedRows = {Table.contextRow};
        }
        StartCsvViewer();
    }
    SelectFirstCell(panel, control);
}

void onTablePaste(int panel, int control, int item, void* callbackData) {
    (void)item;
    (void)callbackData;
    if (Configuring()) {
        // Both rows must still be entries of this very table, the one in
        // use: a row deleted since, or a copy made in the other table,
        // pastes nothing.
        const bool sameTable = copiedFrom.panel == panel && copiedFrom.control == control &&
                               panel == Table.panel && control == Table.control;
        if (IsEntryRow(Table.contextRow) && IsEntryRow(Table.copiedRow) && sameTable) {
            PasteRow(Table.copiedRow, Table.contextRow);
            CheckTable();
            TableAddUndoRedoStep(1);
            if (Table.panel == Gui.apePanel) {
                UpdateApe();
            }
        } else if (!sameTable || !IsEntryRow(Table.copiedRow)) {
            ForgetCopiedRow(panel, control);
        }
    } else if (CyclesExist()) {
        {
            std::lock_guard<std::mutex> guard(CsvViewer.lock);
            CsvViewer.selectedRows.push_back(Table.contextRow);
        }
        StartCsvViewer();
    }
    SelectFirstCell(panel, control);
}

void onTablePastePreset(int panel, int control, int item, void* callbackData) {
    (void)item;
    (void)callbackData;
    if (!Configuring()) {
        return;
    }
    Rect table{};
    GetCtrlBoundingRect(panel, control, table);
    const int copy = DuplicatePanel(panel, Gui.ipPresetsPanel, table.top + 3, 308);
    if (copy <= 0) {
        return;
    }
    SetPanelAttribute(copy, PanelAttr::Height, table.height - 6);
    SetCtrlAttribute(copy, IpPresetsPanel::LISTBOX, CtrlAttr::Height, table.height - 63);
    DisplayPanel(copy);
}

int onIpPresetsPanel(int panel, int event, void* callbackData, int eventData1, int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event == EVENT_LOST_FOCUS) {
        ClosePresetsPanel(panel);
    }
    return 0;
}

int onIpPresetsQuit(int panel, int control, int event, void* callbackData, int eventData1,
                    int eventData2) {
    (void)control;
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    // The template is never shown; only its copies close.
    if (event == EVENT_COMMIT && panel != Gui.ipPresetsPanel) {
        DiscardPanel(panel);
        SelectFirstCell(Table.panel, Table.control);
    }
    return 0;
}

int onIpPresetsList(int panel, int control, int event, void* callbackData, int eventData1,
                    int eventData2) {
    (void)callbackData;
    (void)eventData1;
    (void)eventData2;
    if (event != EVENT_LEFT_DOUBLE_CLICK) {
        return 0;
    }
    int value = -1;
    int index = -1;
    if (GetCtrlIndex(panel, control, index) != UI_OK || index < 0 ||
        GetCtrlVal(panel, control, value) != UI_OK) {
        return 0;
    }
    // The row of the context menu and the preset must both still be there:
    // the table may have lost the row, and a new connect refills the lists.
    const IpPreset* preset = PresetOfListValue(value);
    const int row = Table.contextRow;
    if (preset == nullptr || !IsEntryRow(row)) {
        ClosePresetsPanel(panel);
        return 0;
    }
    ConfigurationEntry entry;
    GetConfigurationFromTable(&entry, row);
    CopyPresetIntoEntry(*preset, entry);
    std::string report;
    SetConfigurationToTable(&entry, report);
    ClosePresetsPanel(panel);
    if (!report.empty()) {
        ShowMessageBox(Main.windowHandle, report, kConfigurationChangeCaption);
    }
    CheckTable();
    TableAddUndoRedoStep(1);
    return 0;
}
