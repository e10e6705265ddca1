// The switches between the configuration and the measurement layout of the
// table, the reset of the measurement rows, their tool tips, and the change
// of result cells between numbers and texts.

#include <charconv>
#include <mutex>
#include <string>
#include <vector>

#include "CsvViewerRecord.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MeasureRecord.h"
#include "Process.h"
#include "TableAppliedMark.h"
#include "TableCells.h"
#include "TableControl.h"
#include "UiTable.h"
#include "UserInterface.h"

// Lent by the undo history: the configuration the rest of the program uses.
const ConfigurationList* TableGetLastUndoRedoStep();

namespace {

// Stored as the number of an identifier cell during a reset, just before the cell is turned to
// text; it stays behind the "---" and is what the cell holds if it is made numeric again.
constexpr int kUnsignedNoPreviousValue = 100000;
// Start value of worstLogClassSinceStart, written at each reset in the editions without result
// columns.
constexpr int kNoLogClass = 5;

// A copy of the current configuration; empty before the first undo step.
ConfigurationList CurrentConfiguration() {
    // The history only lends its list and gives null before the first step. The copy lets a caller
    // walk or change the entries without touching the history.
    const ConfigurationList* current = TableGetLastUndoRedoStep();
    return current != nullptr ? *current : ConfigurationList{};
}

// Chooses the branch in both ClearMeasurementTable and CreateTooltipList, so it has to agree with
// the columns that SetupMeasurementColumns inserts for the edition.
bool HasResultColumns() {
    return EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC;
}

void ShowTable(int visible) {
    SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::Visible, visible);
}

void DeleteLayoutColumns() {
    // Starts at 0, so a query that yields nothing deletes nothing.
    int columns = 0;
    GetNumTableColumns(Table.panel, Table.control, columns);
    // Column 1 is common to both layouts and survives every switch, so its cells must be reset by
    // hand; with that column alone there is nothing from column 2 on to delete.
    if (columns > 1) {
        DeleteTableColumns(Table.panel, Table.control, 2, -1);
    }
}

// A null name leaves the item's text as it is and changes only whether it is dimmed.
void SetMenuItem(int item, const char* name, int dimmed) {
    if (name != nullptr) {
        SetCtrlMenuAttribute(Table.panel, Table.control, item, MenuAttr::ItemName, name);
    }
    SetCtrlMenuAttribute(Table.panel, Table.control, item, MenuAttr::Dimmed, dimmed);
}

// Fixed-point text in the C locale whatever the program's locale, as the
// tool tips have always shown numbers.
std::string Fixed(double value, int decimals) {
    // Ample for ordinary frequencies and rates: Fixed(27.5, 2) gives "27.50". A huge value whose
    // digits do not fit makes to_chars report an error, and the tool tip then shows "?".
    char text[64];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (written.ec != std::errc()) {
        return "?";
    }
    return std::string(text, written.ptr);
}

// Builds the part common to all editions first, with one line break before the monitoring
// configuration, then appends the reception parameters of the running edition.
std::string TooltipText(const ConfigurationEntry& e) {
    std::string text = e.alias + ": " + e.activePeriod + " | " + e.input + " | " + e.inputMode +
                       " | Meas. time: " + std::to_string(e.measurementTime) +
                       " s  | Add. Cycles on error: " + std::to_string(e.additionalCyclesOnError) +
                       "\n" + e.monitorConfiguration + " | ";
    switch (EDITION) {
        case EDITION_DVB_TH:
            text += Fixed(e.frequency, 3) + " MHz | " + e.dvbtBandwidth + " | " +
                    e.dvbtFrequencyOffset + " | " + e.dvbtStream + " | " + e.dvbtPreselector;
            break;
        case EDITION_DVB_S:
            text += Fixed(e.frequency, 3) + " MHz | " + Fixed(e.dvbsSymbolRate, 2) + " MSymb/s | " +
                    e.dvbsStandard + " | " + e.dvbsLnbControl + " | " + e.dvbsPolarisation + " | " +
                    e.dvbsSatellite + " | " + std::to_string(e.dvbsSearchRange) + " MHz | " +
                    e.dvbsSpectrum;
            break;
        case EDITION_J83:
            text += Fixed(e.frequency, 3) + " MHz | " + e.cableBandwidth + " | " +
                    e.cableConstellation + " | " + Fixed(e.cableSymbolRate, 2) + " MSymb/s | " +
                    e.cableSideband;
            break;
        case EDITION_IP:
            text +=
                e.ipAddressText + " | " + std::to_string(e.ipPort) + " | " + e.sourceAddressText;
            break;
        case EDITION_DVB_T2:
            text += Fixed(e.frequency, 3) + " MHz | " + e.dvbt2Bandwidth + " | " +
                    e.dvbt2FrequencyOffset + " | PLP " + std::to_string(e.plpId) + " | " +
                    e.dvbt2Preselector;
            break;
        default:
            break;
    }
    // Long aliases and names would overrun the shell's tool-tip item.
    if (text.size() > kTooltipLength - 1) {
        text.resize(kTooltipLength - 1);
    }
    return text;
}

// The viewer shows the rows of one run; back in the configuration it ends.
// The launcher starts a viewer under the same launch lock, so that a viewer
// started during the switch cannot outlive it; the menus' lock is free while
// the old viewer is waited for.
void EndCsvViewer() {
    std::lock_guard<std::mutex> launch(CsvViewer.launchLock);
    const int handle = CsvViewer.viewerHandle;
    if (handle <= CSV_VIEWER_IDLE) {
        return;
    }
    {
        // Held for this inner block only, so that it is released before EndProgram below.
        std::lock_guard<std::mutex> guard(CsvViewer.lock);
        CsvViewer.selectedRows.clear();
    }
    EndProgram(handle);
    // Set back only after EndProgram has returned and still under launchLock, so a launcher that
    // gets the lock next finds the idle state and not the old handle.
    CsvViewer.viewerHandle = CSV_VIEWER_IDLE;
}

}  // namespace

// Rebuilds the columns in place while the entry rows stay. The order matters: columns first, then
// each row's ring items and defaults, then the stored entries, because a ring text can only be set
// where the row already offers it.
void ChangeToConfigurationTable() {
    ShowTable(0);
    DeleteLayoutColumns();
    SetupConfigurationColumns();
    // The columns were inserted anew, so their cells have neither ring items nor defaults until
    // this loop has run.
    for (int row = 1; row <= Table.rows; ++row) {
        SetConfigTableItems(row);
    }
    if (Table.rows > 0) {
        // The rectangle is given as first row, first column, number of rows, number of columns:
        // with 4 rows this covers rows 1 to 4 of column 1. The test above keeps a table without
        // entries from forming an empty range.
        const Rect markers = MakeRect(1, 1, Table.rows, 1);
        SetTableCellRangeAttribute(Table.panel, Table.control, MakeRect(1, 3, Table.rows, 1),
                                   CellAttr::TextBgColor, COLOR_WHITE);
        FillTableCellRange(Table.panel, Table.control, markers, Gui.pictures.deletePicture);
        SetTableCellRangeAttribute(Table.panel, Table.control, markers, CellAttr::Dimmed, 0);
        SetTableCellRangeAttribute(Table.panel, Table.control, markers, CellAttr::CellMode,
                                   MODE_HOT);
    }
    NewTableRow(1);
    SetConfigurationListToTable(CurrentConfiguration(), 0);

    SetMenuItem(1, "Copy", 0);
    SetMenuItem(2, "Paste", 1);
    if (EDITION == EDITION_IP) {
        SetMenuItem(3, nullptr, Gui.ipPresetsAvailable != 0 ? 0 : 1);
    }
    EndCsvViewer();
    ShowTable(1);
}

// Looks up nothing by title until SetupMeasurementColumns has run, since the reset finds its
// columns that way; the tool tips come last because they also write the aliases and, in some
// editions, the configuration cells.
void ChangeToMeasurementTable() {
    // The cycles reconfigure the ports: no entry stays applied as it was.
    TableForgetAppliedEntry();
    ShowTable(0);
    // The add row stands directly below the counted rows. It goes before the columns change, so
    // that the measurement layout holds entry rows alone.
    DeleteTableRows(Table.panel, Table.control, Table.rows + 1, 1);
    DeleteLayoutColumns();
    SetupMeasurementColumns();
    ConfigurationList current = CurrentConfiguration();
    // Passes 0 because the table is already hidden here; 1 would show it again before the tool
    // tips and the menu are ready.
    ClearMeasurementTable(current, 0);
    CreateTooltipList(&Measure.tooltipList);

    // Read once, so that both log view items get the same state.
    const int viewerDimmed = CsvViewer.viewerHandle == CSV_VIEWER_IDLE ? 0 : 1;
    SetMenuItem(1, "Show log view", viewerDimmed);
    SetMenuItem(2, "Add to log view", viewerDimmed);
    if (EDITION == EDITION_IP) {
        SetMenuItem(3, nullptr, 1);
    }
    ShowTable(1);
}

// Expects the measurement layout to be in place. Rows are addressed through each entry's row
// field, not its position in the list. A nonzero hideTable hides the table during the reset and
// shows it at the end, even if it was hidden before.
void ClearMeasurementTable(ConfigurationList& list, int hideTable) {
    if (hideTable != 0) {
        ShowTable(0);
    }
    const int panel = Table.panel;
    const int control = Table.control;
    if (HasResultColumns()) {
        const int errorLogs = TableGetColumn("Error logs");
        int columns = 0;
        GetNumTableColumns(panel, control, columns);
        std::vector<int> identifiers;
        if (EDITION == EDITION_DVB_TH) {
            identifiers = {TableGetColumn("Cell ID")};
        } else if (EDITION == EDITION_DVB_T2) {
            identifiers = {TableGetColumn("Net- work ID"), TableGetColumn("Cell ID"),
                           TableGetColumn("PLP ID"), TableGetColumn("PLP Group ID")};
        }
        for (const ConfigurationEntry& entry : list) {
            const int row = entry.row;
            // Without the column the lookup gives -1, and errorLogs + 1 would start the ranges
            // below at column 0; so no row is touched.
            if (errorLogs < 1) {
                break;
            }
            SetTableCellVal(panel, control, TableCell(row, errorLogs), 0);
            for (const int column : identifiers) {
                // The cell may still be a text cell from an earlier reset. It is made numeric
                // first so that it takes the number, and the type change below then turns it to
                // text with that number kept.
                SetTableCellAttribute(panel, control, TableCell(row, column), CellAttr::CellType,
                                      CELL_NUMERIC);
                SetTableCellVal(panel, control, TableCell(row, column), kUnsignedNoPreviousValue);
            }
            SetTableCellRangeAttribute(panel, control, MakeRect(row, errorLogs, 1, TO_EDGE),
                                       CellAttr::TextBgColor, COLOR_WHITE);
            // The error count itself stays numeric and shows 0; only the cells to its right become
            // text. With "Error logs" in column 5 of 9, columns 6 to 9 show "---".
            TableChangeCellTypeFromTo(row, errorLogs + 1, columns, CELL_NUMERIC, CELL_STRING);
            for (int column = errorLogs + 1; column <= columns; ++column) {
                SetTableCellVal(panel, control, TableCell(row, column), std::string("---"));
            }
        }
    } else {
        const int current = TableGetColumn("# error logs current cycle");
        const int sinceStart = TableGetColumn("# error logs since start");
        for (ConfigurationEntry& entry : list) {
            for (const int column : {current, sinceStart}) {
                SetTableCellVal(panel, control, TableCell(entry.row, column), 0);
                SetTableCellAttribute(panel, control, TableCell(entry.row, column),
                                      CellAttr::TextBgColor, COLOR_WHITE);
            }
            // This branch also resets the counters in the caller's list, which is why the list is
            // not const.
            entry.errorLogsSinceStart = 0;
            entry.worstLogClassSinceStart = kNoLogClass;
        }
    }
    if (hideTable != 0) {
        ShowTable(1);
    }
}

// Besides building the tool tips it fills the configuration cells of the measurement rows. Item i
// of the list belongs to entry i of the configuration; in the editions without result columns the
// list ends up empty.
void CreateTooltipList(std::vector<std::string>* list) {
    const ConfigurationList current = CurrentConfiguration();
    const int panel = Table.panel;
    const int control = Table.control;
    std::vector<std::string> texts;
    // Takes the smaller of the two, so 5 entries and 3 rows give 3. The clamp to 0 comes before
    // the cast, since a negative row count would become a huge unsigned one.
    const std::size_t count =
        std::min(current.size(), static_cast<std::size_t>(std::max(Table.rows.load(), 0)));
    for (std::size_t i = 0; i < count; ++i) {
        const ConfigurationEntry& entry = current[i];
        const int row = entry.row;
        if (HasResultColumns()) {
            texts.push_back(TooltipText(entry));
            SetTableCellVal(panel, control, TableCell(row, 2), entry.alias);
            continue;
        }
        // Without result columns the measurement rows show the
        // configuration itself.
        if (EDITION == EDITION_TS_ROUTER) {
            SetTableCellVal(panel, control, TableCell(row, 7), entry.measurementTime);
            SetTableCellVal(panel, control, TableCell(row, 8), entry.additionalCyclesOnError);
        }
        SetTableCellVal(panel, control, TableCell(row, 2), entry.alias);
        SetTableCellVal(panel, control, TableCell(row, 3), entry.activePeriod);
        SetTableCellValFromIndexViaAttribute(panel, control, TableCell(row, 4),
                                             entry.monitorConfigurationIndex);
        // Has to precede the next call, which may read the Input text from the cell left of column
        // 6 to find the port; the index set after it needs the ring items that call creates.
        SetTableCellVal(panel, control, TableCell(row, 5), entry.input);
        SetTablePortCapabilityItems(row, 6);
        SetTableCellValFromIndexViaAttribute(panel, control, TableCell(row, 6),
                                             entry.inputModeIndex);
    }
    // The shell reads the list on the main thread while this runs on the
    // thread that starts the cycles.
    ScopedOwnedLock guard(Measure.lock);
    *list = std::move(texts);
}

void TableChangeCellTypeFromTo(int row, int firstColumn, int lastColumn, int oldType, int newType) {
    // An empty range, such as an "Error logs" column that is the last one, changes nothing. A cell
    // whose type cannot be read is skipped.
    for (int column = firstColumn; column <= lastColumn; ++column) {
        int type = -1;
        if (GetTableCellAttribute(Table.panel, Table.control, TableCell(row, column),
                                  CellAttr::CellType, type) == UI_OK &&
            type == oldType) {
            SetTableCellAttribute(Table.panel, Table.control, TableCell(row, column),
                                  CellAttr::CellType, newType);
        }
    }
}
