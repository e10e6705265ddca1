#pragma once

// The configuration table: the module record `Table`, the two column layouts
// of every edition, the ring items and row defaults, and the conversion
// between table rows and configuration entries. Every operation acts on the
// table in use (Table.panel, Table.control): the main panel's configuration
// table, or the active-period editor's copy of it while the editor is open.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "ConfigurationEntry.h"
#include "UiTypes.h"

struct TableRecord {
    // Entry rows shown; the add row is not counted. Atomic, like activeCell:
    // the cycles' threads switch the layouts and read them too.
    std::atomic<int> rows{0};
    std::atomic<Point> activeCell{
        Point{0, 0}};    // last active cell right of column 3: the fill source
    int contextRow = 0;  // row of the last right click; 0 none
    // Row whose status picture was clicked, 0 none: set under Measure.lock,
    // and cleared by its apply as that thread's last step under
    // Measure.wake, so that the end of the session may wait for it; atomic,
    // so that the wait may read it without the lock.
    std::atomic<int> requestedRow{0};
    int copiedRow = 0;     // row that "Copy" remembered; 0 none
    int undoPosition = 0;  // 1-based position in the undo history; 0 empty
    int control = 0;       // the table in use
    int panel = 0;
};

extern TableRecord Table;

// The one title that holds a byte outside ASCII: the micro sign as the
// settings file and the CSV headers write it, one byte (0xB5). Titles are
// compared byte for byte, so every writer names the column by this constant.
inline constexpr const char* TITLE_INTERARRIVAL_JITTER = "Interarrival jitter [\xB5s]";

// Column set-up and lookup.
void Init_TableControl();
// Inserts column `column` (1-based) of cellType (CELL_NUMERIC ...). cellMode
// 1 hot, 0 indicator; precision -1 not set; ringItems "a|b|c" or null. Cell
// mode, precision and font reach only the existing entry rows.
void InsertColumn(int column, int cellType, int width, const std::string& title, int cellMode,
                  int integerData, int precision, int hideRingArrow, const char* ringItems);
void SetupConfigurationColumns();
void SetupMeasurementColumns();
// The first column of the table in use whose title is exactly title; -1 none.
int TableGetColumn(const std::string& title);

// The analyzer (0-based) and port (1-based) of an Input text "A%d P%d" with
// analyzer 1..8 and port 1..4; false for any other text (an empty cell, a
// router input), which then names no port.
bool InputTextToAnalyzerPort(const std::string& input, int& analyzer, int& port);

// Ring items and row defaults (row first, column second).
void SetTableRingItems(int row, int column, const std::string& items);
void SetTableAPSItem(int row, int column);
void SetTableInputItems(int row, int column);
void SetTablePortCapabilityItems(int row, int column);
void SetJ83ParameterItems(int row);
void SetDvbTParameterItems(int row);
void SetTableMonitorConfigurationItems(int row, int column);
void SetConfigTableItems(int row);

// Rows and entries. The replacement report collects the ring texts that a
// row did not offer and that item 0 replaced; it holds at most
// kReplacementReportLength - 1 characters, and a line that would not fit
// whole is left out. A row whose Input text names no port reads analyzer and
// port -1. Cell texts are cut to the lengths of the entry's fields.
inline constexpr std::size_t kReplacementReportLength = 10000;
void GetConfigurationFromTable(ConfigurationEntry* entry, int row);
void GetConfigurationListFromTable(ConfigurationList* list);
void SetConfigurationToTable(ConfigurationEntry* entry, std::string& report);
void CheckAndSetRingItem(int row, int column, const std::string& text, std::string& report);
void SetTableCellValFromIndexViaAttribute(int panel, int control, Point cell, int index);
void SetConfigurationListToTable(const ConfigurationList& list, int hideTable);
void NewTableRow(int mode);

// The two layouts of the table.
void ChangeToConfigurationTable();
void ChangeToMeasurementTable();
void ClearMeasurementTable(ConfigurationList& list, int hideTable);
void CreateTooltipList(std::vector<std::string>* list);
// Gives every cell of the row from firstColumn to lastColumn whose type is
// oldType the type newType; a cell keeps its number and its text across the
// change, so a result cell turned back to numeric shows its last number.
void TableChangeCellTypeFromTo(int row, int firstColumn, int lastColumn, int oldType, int newType);
