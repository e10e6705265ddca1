// The conversion between the rows of the configuration table and
// configuration entries, and the appending of rows.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ActivePeriod.h"
#include "ApeControl.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "RouterControl.h"
#include "TableCells.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "Tools.h"
#include "UiTable.h"
#include "UserInterface.h"

namespace {

constexpr const char* kReportHeader =
    "The following items could not be set and were replaced by default:\n\n";
// Set in NewTableRow on the cells from column 2 onwards, together with the point size below.
constexpr const char* kFont = "NIDialog";
constexpr int kPointSize = 12;
// Counts the terminating place as well, so a ring text of up to 299 characters is written as text
// by SetTableCellValFromIndexViaAttribute.
constexpr std::size_t kRingItemTextLength = 300;
// "Router input " before the router input number.
constexpr std::size_t kRouterInputPrefixLength = 13;

// A cell's text cut to a field of `length` (at most length - 1 characters).
std::string ReadText(int row, int column, std::size_t length) {
    std::string text = GetTableText(row, column);
    // With a length of 13, a text of 20 characters is cut to 12. The length must be at least 1: it
    // is unsigned, so 0 - 1 would wrap to the largest value and nothing would be cut.
    if (text.size() > length - 1) {
        text.resize(length - 1);
    }
    return text;
}

// A ring parameter: its text, then the index of that text in the cell's own
// items (-1 when it offers none such).
void ReadRing(int row, int column, std::string& text, int& index, std::size_t length) {
    text = ReadText(row, column, length);
    index = -1;
    // The lookup uses the text after the cut, so the index belongs to the text that the entry
    // really stores.
    GetTableCellRingIndexFromValue(Table.panel, Table.control, TableCell(row, column), index, text);
}

// One parameter column of an edition and the entry's field behind it; the
// row conversion reads and writes the parameters through these tables, so
// both directions always agree.
struct ParameterColumn {
    // The kind decides which member pointers below are used: RING takes both text and integer, the
    // others take one. Pointers that a kind does not use stay null and must not be applied to an
    // entry.
    enum Kind { RING, NUMBER, INTEGER, TEXT };
    int column;
    Kind kind;
    // Pointers to members name a field, not an object; entry->*p.text applies one to a given
    // entry, so one list serves all entries.
    std::string ConfigurationEntry::*text = nullptr;  // RING, TEXT
    int ConfigurationEntry::*integer = nullptr;       // RING's index, INTEGER
    double ConfigurationEntry::*number = nullptr;     // NUMBER
    // Limits the text only when a row is read; writing to the table does not use it.
    std::size_t length = kRingTextLength;             // RING, TEXT
};

using E = ConfigurationEntry;
using P = ParameterColumn;

// Builds the list for the edition that is running. The initialisers are positional (column, kind,
// text, integer, number, length), which is why a NUMBER column needs two nullptr before its field.
// A new parameter column is added here once, and both directions then handle it.
std::vector<ParameterColumn> ParameterColumns() {
    switch (EDITION) {
        case EDITION_DVB_TH:
            return {{10, P::NUMBER, nullptr, nullptr, &E::frequency},
                    {11, P::RING, &E::dvbtBandwidth, &E::dvbtBandwidthIndex},
                    {12, P::RING, &E::dvbtFrequencyOffset, &E::dvbtFrequencyOffsetIndex},
                    {13, P::RING, &E::dvbtStream, &E::dvbtStreamIndex},
                    {14, P::RING, &E::dvbtPreselector, &E::dvbtPreselectorIndex, nullptr,
                     kPreselectorLength}};
        case EDITION_DVB_S:
            return {{10, P::NUMBER, nullptr, nullptr, &E::frequency},
                    {11, P::NUMBER, nullptr, nullptr, &E::dvbsSymbolRate},
                    {12, P::RING, &E::dvbsStandard, &E::dvbsStandardIndex},
                    {13, P::RING, &E::dvbsLnbControl, &E::dvbsLnbControlIndex},
                    {14, P::RING, &E::dvbsPolarisation, &E::dvbsPolarisationIndex},
                    {15, P::RING, &E::dvbsSatellite, &E::dvbsSatelliteIndex},
                    {16, P::INTEGER, nullptr, &E::dvbsSearchRange},
                    {17, P::RING, &E::dvbsSpectrum, &E::dvbsSpectrumIndex}};
        case EDITION_J83:
            return {{10, P::NUMBER, nullptr, nullptr, &E::frequency},
                    {11, P::RING, &E::cableBandwidth, &E::cableBandwidthIndex},
                    {12, P::RING, &E::cableConstellation, &E::cableConstellationIndex},
                    {13, P::NUMBER, nullptr, nullptr, &E::cableSymbolRate},
                    {14, P::RING, &E::cableSideband, &E::cableSidebandIndex}};
        case EDITION_IP:
            // Both addresses travel as text; GetConfigurationFromTable derives their converted
            // forms after the parameter loop has filled these fields.
            return {{10, P::TEXT, &E::ipAddressText, nullptr, nullptr, kIpAddressTextLength},
                    {11, P::INTEGER, nullptr, &E::ipPort},
                    {12, P::TEXT, &E::sourceAddressText, nullptr, nullptr, kIpAddressTextLength}};
        case EDITION_DVB_T2:
            return {{10, P::NUMBER, nullptr, nullptr, &E::frequency},
                    {11, P::RING, &E::dvbt2Bandwidth, &E::dvbt2BandwidthIndex},
                    {12, P::RING, &E::dvbt2FrequencyOffset, &E::dvbt2FrequencyOffsetIndex},
                    {13, P::INTEGER, nullptr, &E::plpId},
                    {14, P::RING, &E::dvbt2Preselector, &E::dvbt2PreselectorIndex, nullptr,
                     kPreselectorLength}};
        // Other editions have no parameter columns of their own here, so the loops over the list
        // do nothing for them.
        default:
            return {};
    }
}

// Adds a line only if it fits whole, counting the header that goes before the first one. A line
// that is too long is left out, but a later, shorter one may still be added. While nothing has
// fitted, the report stays empty and the next line tries again with the header.
void AppendReportLine(std::string& report, const std::string& line) {
    const std::string header = report.empty() ? kReportHeader : "";
    if (report.size() + header.size() + line.size() <= kReplacementReportLength - 1) {
        report += header;
        report += line;
    }
}

}  // namespace

// Fills the entry from the cells of one table row. Fields that belong to other editions, and
// userTextVariant, are not written and keep what the caller had in them.
void GetConfigurationFromTable(ConfigurationEntry* entry, int row) {
    entry->row = row;
    entry->alias = ReadText(row, 3, kAliasLength);
    entry->activePeriod = ReadText(row, 4, kActivePeriodLength);
    // Derived from the stored text after the cut, so both fields describe the same period.
    StringToAps(entry->activePeriod, &entry->aps);

    entry->monitorConfiguration = ReadText(row, 5, kMonitorConfigurationLength);
    // Offline the column is treated as plain text, here and in SetConfigurationToTable: no ring
    // item is looked up and the index keeps its earlier value.
    if (Main.offlineMode == 0) {
        int index = -1;
        GetTableCellRingIndexFromValue(Table.panel, Table.control, TableCell(row, 5), index,
                                       entry->monitorConfiguration);
        entry->monitorConfigurationIndex = index;
    }

    entry->input = ReadText(row, 6, kInputLength);
    if (EDITION == EDITION_TS_ROUTER && Router.type != ROUTER_TYPE_INTERN) {
        // The number is whatever follows the first 13 characters: "Router input 12" has 15, so
        // atoi reads "12" and the port is 12. A text with nothing after the prefix gives 0. The
        // prefix itself is not compared, and analyzer is not set on this path.
        entry->port = entry->input.size() > kRouterInputPrefixLength
                          ? std::atoi(entry->input.c_str() + kRouterInputPrefixLength)
                          : 0;
    } else if (!InputTextToAnalyzerPort(entry->input, entry->analyzer, entry->port)) {
        // Both are set to -1 when the text names no analyzer port, whatever the failed conversion
        // may have left in them.
        entry->analyzer = -1;
        entry->port = -1;
    }

    ReadRing(row, 7, entry->inputMode, entry->inputModeIndex, kRingTextLength);
    // This edition uses fixed values and does not read columns 8 and 9; SetConfigurationToTable
    // leaves the same two columns alone.
    if (EDITION == EDITION_BASIC) {
        entry->measurementTime = 60;
        entry->additionalCyclesOnError = 0;
    } else {
        entry->measurementTime = GetTableInteger(row, 8);
        entry->additionalCyclesOnError = GetTableInteger(row, 9);
    }

    // Columns 10 and up, as far as this edition has them. The text fields filled here are needed
    // by the address conversion below.
    for (const ParameterColumn& p : ParameterColumns()) {
        switch (p.kind) {
            case P::RING:
                ReadRing(row, p.column, entry->*p.text, entry->*p.integer, p.length);
                break;
            case P::NUMBER:
                entry->*p.number = GetTableNumber(row, p.column);
                break;
            case P::INTEGER:
                entry->*p.integer = GetTableInteger(row, p.column);
                break;
            case P::TEXT:
                entry->*p.text = ReadText(row, p.column, p.length);
                break;
        }
    }
    // The copy is read from the same cell as monitorConfiguration but has its own length limit. It
    // is also the text that SetConfigurationToTable writes back in this edition.
    if (EDITION == EDITION_IP) {
        // The IP input settings and the online ring check use this copy.
        entry->ipMonitorConfiguration = ReadText(row, 5, kIpMonitorConfigurationLength);
        StringToIpAddress(entry->ipAddressText, entry->ipAddress);
        StringToIpAddress(entry->sourceAddressText, entry->sourceAddress);
    }
}

void GetConfigurationListFromTable(ConfigurationList* list) {
    list->clear();
    // The row count is raised to at least 0 before the cast, as a negative count would become a
    // huge unsigned size.
    list->reserve(static_cast<std::size_t>(std::max(Table.rows.load(), 0)));
    // Rows count from 1 to Table.rows; the add row comes after them and is not read.
    for (int row = 1; row <= Table.rows; ++row) {
        ConfigurationEntry entry;
        GetConfigurationFromTable(&entry, row);
        // No cell is read for the variant, so each entry starts with 0; TableSetUserTextVariant
        // can change it later in the snapshot.
        entry.userTextVariant = 0;
        list->push_back(std::move(entry));
    }
}

// Writes the entry to the row named by its row field, which must already exist. A ring text that
// the cell does not offer changes only the table and the report, not the entry.
void SetConfigurationToTable(ConfigurationEntry* entry, std::string& report) {
    const int row = entry->row;
    SetTableText(row, 3, entry->alias);
    SetTableText(row, 4, entry->activePeriod);
    if (Main.offlineMode != 0) {
        SetTableText(row, 5, entry->monitorConfiguration);
    } else {
        // Online the text must be one of the ring's items, otherwise the first item replaces it
        // and the report gets a line.
        CheckAndSetRingItem(
            row, 5,
            EDITION == EDITION_IP ? entry->ipMonitorConfiguration : entry->monitorConfiguration,
            report);
    }
    // The order matters: the Input mode ring follows the Input written
    // before it, and the parameter rings follow both.
    CheckAndSetRingItem(row, 6, entry->input, report);
    // CheckAndSetRingItem searches the items a cell has at that moment. If the ring in column 7
    // were set before its items are renewed, a valid mode could be replaced by the first item of
    // the old ring.
    SetTablePortCapabilityItems(row, 7);
    CheckAndSetRingItem(row, 7, entry->inputMode, report);
    SetJ83ParameterItems(row);
    SetDvbTParameterItems(row);
    if (EDITION != EDITION_BASIC) {
        SetTableInteger(row, 8, entry->measurementTime);
        SetTableInteger(row, 9, entry->additionalCyclesOnError);
    }

    // Only RING columns are checked and can add to the report; numbers and texts are written as
    // they are.
    for (const ParameterColumn& p : ParameterColumns()) {
        switch (p.kind) {
            case P::RING:
                CheckAndSetRingItem(row, p.column, entry->*p.text, report);
                break;
            case P::NUMBER:
                SetTableNumber(row, p.column, entry->*p.number);
                break;
            case P::INTEGER:
                SetTableInteger(row, p.column, entry->*p.integer);
                break;
            case P::TEXT:
                SetTableText(row, p.column, entry->*p.text);
                break;
        }
    }
}

// Selects the item whose text matches, or falls back to item 0 and reports the change. For row 7,
// text "A" and first item "B" the line reads "Row 007:   A -> B".
void CheckAndSetRingItem(int row, int column, const std::string& text, std::string& report) {
    int index = -1;
    GetTableCellRingIndexFromValue(Table.panel, Table.control, TableCell(row, column), index, text);
    if (index == -1) {
        index = 0;
        // An empty ring has no item 0: the line then names an empty text.
        std::string first;
        GetTableCellRingValueFromIndex(Table.panel, Table.control, TableCell(row, column), 0,
                                       first);
        // The number is padded to three digits but not limited to them, so row 1000 prints as
        // 1000; 16 characters hold any 32-bit int.
        char number[16];
        std::snprintf(number, sizeof number, "%03d", row);
        AppendReportLine(report,
                         "Row " + std::string(number) + ":   " + text + " -> " + first + "\n");
    }
    SetTableCellValFromIndexViaAttribute(Table.panel, Table.control, TableCell(row, column), index);
}

// Sets the cell by value: it fetches the text of the item at the index and writes that text. If
// the item cannot be fetched, the cell keeps its content.
void SetTableCellValFromIndexViaAttribute(int panel, int control, Point cell, int index) {
    std::string text;
    if (GetTableCellRingValueFromIndex(panel, control, cell, index, text) != UI_OK) {
        return;
    }
    if (text.size() > kRingItemTextLength - 1) {
        // A text cut to fit would name no item; select the item itself.
        SetTableCellValFromIndex(panel, control, cell, index);
        return;
    }
    SetTableCellVal(panel, control, cell, text);
}

// Fits the number of rows to the list, then writes every entry. An entry goes to the row in its
// row field, not to its place in the list, so the list must be numbered 1..N.
void SetConfigurationListToTable(const ConfigurationList& list, int hideTable) {
    if (hideTable != 0) {
        SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::Visible, 0);
    }
    std::string report;
    const int n = static_cast<int>(list.size());
    int tableRows = 0;
    GetNumTableRows(Table.panel, Table.control, tableRows);
    // The control has one row more than there are entries, the add row: 5 control rows mean 4
    // entries. For a list of 3, one row is then deleted below.
    Table.rows = std::max(tableRows - 1, 0);
    // It does not matter which rows go, because the remaining ones are all overwritten; deleting
    // from the top keeps the add row last.
    while (Table.rows > n) {
        DeleteTableRows(Table.panel, Table.control, 1, 1);
        --Table.rows;
    }
    while (Table.rows < n) {
        // Mode 0 raises Table.rows by one on each call, which ends this loop.
        NewTableRow(0);
    }

    const std::string filter = Ape.filter.Get();
    // With the editor open, the filter becomes the only item of the Input cells. This must happen
    // before the entries are written, since each input is matched against the items present then.
    if (EditorHoldsTable() && !filter.empty() && Table.rows > 0) {
        const int input = TableGetColumn("Input");
        const Rect cells = MakeRect(1, input, Table.rows, 1);
        DeleteTableCellRangeRingItems(Table.panel, Table.control, cells, 0, -1);
        InsertTableCellRangeRingItem(Table.panel, Table.control, cells, 0, filter);
    }

    // The entry is copied because SetConfigurationToTable takes a non-const pointer and the list
    // is const.
    for (ConfigurationEntry entry : list) {
        SetConfigurationToTable(&entry, report);
    }
    CheckTable();
    if (hideTable != 0) {
        SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::Visible, 1);
    }
    // All replacements appear in one message, after the table is visible again.
    if (!report.empty()) {
        ShowMessageBox(Main.windowHandle, report, "Configuration change");
    }
}

// Appends a row at the end of the control. In mode 0 the former add row becomes an entry row and
// the appended row is the new add row, so an add row must already exist. In any other mode the
// appended row is just the add row, and only mode 1 undims its marker.
void NewTableRow(int mode) {
    const int r = Table.rows;
    const int panel = Table.panel;
    const int control = Table.control;
    InsertTableRows(panel, control, -1, 1);
    // Starts at column 2, as column 1 holds the add or delete picture.
    SetTableCellRangeAttribute(panel, control, MakeRect(r + 1, 2, 1, TO_EDGE), CellAttr::TextFont,
                               kFont);
    SetTableCellRangeAttribute(panel, control, MakeRect(r + 1, 2, 1, TO_EDGE),
                               CellAttr::TextPointSize, kPointSize);

    // A new row takes the table's defaults, which leave its cells usable;
    // the add row is dimmed like every row that holds no entry yet, and its
    // marker is undimmed below where the mode asks for it.
    int rows = 0;
    // Counted after the insertion, so this is the number of the appended row.
    GetNumTableRows(panel, control, rows);
    SetTableCellRangeAttribute(panel, control, MakeRect(rows, 1, 1, TO_EDGE), CellAttr::Dimmed, 1);

    if (mode == 0) {
        // Raised first, because the lines below and addRow use the new count.
        Table.rows = r + 1;
        SetTableInteger(Table.rows, 1, Gui.pictures.deletePicture);
        SetTableCellAttribute(panel, control, TableCell(Table.rows, 1), CellAttr::Dimmed, 0);
        SetConfigTableItems(Table.rows);
    }
    // With 3 entries before the call this is row 5 in mode 0, as row 4 has become an entry, and
    // row 4 in the other modes.
    const int addRow = Table.rows + 1;
    if (mode == 0 || mode == 1) {
        SetTableCellAttribute(panel, control, TableCell(addRow, 1), CellAttr::Dimmed, 0);
    }
    SetTableInteger(addRow, 1, Gui.pictures.addPicture);
    SetTableInteger(addRow, 2, Gui.pictures.whitePicture);
    SetActiveTableCell(panel, control, TableCell(addRow, 2));
}
