// The conversion between the rows of the configuration table and
// configuration entries, and the appending of rows.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ActivePeriod.h"
#include "ApeControl.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "RouterControl.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "Tools.h"
#include "UiTable.h"
#include "UserInterface.h"

namespace {

constexpr const char* kReportHeader =
    "The following items could not be set and were replaced by default:\n\n";
constexpr const char* kFont = "NIDialog";
constexpr int kPointSize = 12;
constexpr std::size_t kRingItemTextLength = 300;
// "Router input " before the router input number.
constexpr std::size_t kRouterInputPrefixLength = 13;

Point At(int row, int column) {
    return MakePoint(column, row);
}

// A cell's text cut to a field of `length` (at most length - 1 characters).
std::string ReadText(int row, int column, std::size_t length) {
    std::string text;
    GetTableCellVal(Table.panel, Table.control, At(row, column), text);
    if (text.size() > length - 1) {
        text.resize(length - 1);
    }
    return text;
}

int ReadInteger(int row, int column) {
    int value = 0;
    GetTableCellVal(Table.panel, Table.control, At(row, column), value);
    return value;
}

double ReadNumber(int row, int column) {
    double value = 0.0;
    GetTableCellVal(Table.panel, Table.control, At(row, column), value);
    return value;
}

// A ring parameter: its text, then the index of that text in the cell's own
// items (-1 when it offers none such).
void ReadRing(int row, int column, std::string& text, int& index, std::size_t length) {
    text = ReadText(row, column, length);
    index = -1;
    GetTableCellRingIndexFromValue(Table.panel, Table.control, At(row, column), index, text);
}

void WriteText(int row, int column, const std::string& text) {
    SetTableCellVal(Table.panel, Table.control, At(row, column), text);
}
void WriteInteger(int row, int column, int value) {
    SetTableCellVal(Table.panel, Table.control, At(row, column), value);
}
void WriteNumber(int row, int column, double value) {
    SetTableCellVal(Table.panel, Table.control, At(row, column), value);
}

bool EditorHoldsTable() {
    return Gui.apePanel != 0 && Table.panel == Gui.apePanel;
}

void AppendReportLine(std::string& report, const std::string& line) {
    const std::string header = report.empty() ? kReportHeader : "";
    if (report.size() + header.size() + line.size() <= kReplacementReportLength - 1) {
        report += header;
        report += line;
    }
}

}  // namespace

void GetConfigurationFromTable(ConfigurationEntry* entry, int row) {
    entry->row = row;
    entry->alias = ReadText(row, 3, kAliasLength);
    entry->activePeriod = ReadText(row, 4, kActivePeriodLength);
    StringToAps(entry->activePeriod, &entry->aps);

    entry->monitorConfiguration = ReadText(row, 5, kMonitorConfigurationLength);
    if (Main.offlineMode == 0) {
        int index = -1;
        GetTableCellRingIndexFromValue(Table.panel, Table.control, At(row, 5), index,
                                       entry->monitorConfiguration);
        entry->monitorConfigurationIndex = index;
    }

    entry->input = ReadText(row, 6, kInputLength);
    if (EDITION == EDITION_TS_ROUTER && Router.type != ROUTER_TYPE_INTERN) {
        entry->port = entry->input.size() > kRouterInputPrefixLength
                          ? std::atoi(entry->input.c_str() + kRouterInputPrefixLength)
                          : 0;
    } else if (!InputTextToAnalyzerPort(entry->input, entry->analyzer, entry->port)) {
        entry->analyzer = -1;
        entry->port = -1;
    }

    ReadRing(row, 7, entry->inputMode, entry->inputModeIndex, kRingTextLength);
    if (EDITION == EDITION_BASIC) {
        entry->measurementTime = 60;
        entry->additionalCyclesOnError = 0;
    } else {
        entry->measurementTime = ReadInteger(row, 8);
        entry->additionalCyclesOnError = ReadInteger(row, 9);
    }

    switch (EDITION) {
        case EDITION_DVB_TH:
            entry->frequency = ReadNumber(row, 10);
            ReadRing(row, 11, entry->dvbtBandwidth, entry->dvbtBandwidthIndex, kRingTextLength);
            ReadRing(row, 12, entry->dvbtFrequencyOffset, entry->dvbtFrequencyOffsetIndex,
                     kRingTextLength);
            ReadRing(row, 13, entry->dvbtStream, entry->dvbtStreamIndex, kRingTextLength);
            ReadRing(row, 14, entry->dvbtPreselector, entry->dvbtPreselectorIndex,
                     kPreselectorLength);
            break;
        case EDITION_DVB_S:
            entry->frequency = ReadNumber(row, 10);
            entry->dvbsSymbolRate = ReadNumber(row, 11);
            ReadRing(row, 12, entry->dvbsStandard, entry->dvbsStandardIndex, kRingTextLength);
            ReadRing(row, 13, entry->dvbsLnbControl, entry->dvbsLnbControlIndex, kRingTextLength);
            ReadRing(row, 14, entry->dvbsPolarisation, entry->dvbsPolarisationIndex,
                     kRingTextLength);
            ReadRing(row, 15, entry->dvbsSatellite, entry->dvbsSatelliteIndex, kRingTextLength);
            entry->dvbsSearchRange = ReadInteger(row, 16);
            ReadRing(row, 17, entry->dvbsSpectrum, entry->dvbsSpectrumIndex, kRingTextLength);
            break;
        case EDITION_J83:
            entry->frequency = ReadNumber(row, 10);
            ReadRing(row, 11, entry->cableBandwidth, entry->cableBandwidthIndex, kRingTextLength);
            ReadRing(row, 12, entry->cableConstellation, entry->cableConstellationIndex,
                     kRingTextLength);
            entry->cableSymbolRate = ReadNumber(row, 13);
            ReadRing(row, 14, entry->cableSideband, entry->cableSidebandIndex, kRingTextLength);
            break;
        case EDITION_IP:
            entry->ipMonitorConfiguration = ReadText(row, 5, kIpMonitorConfigurationLength);
            entry->ipAddressText = ReadText(row, 10, kIpAddressTextLength);
            StringToIpAddress(entry->ipAddressText, entry->ipAddress);
            entry->ipPort = ReadInteger(row, 11);
            entry->sourceAddressText = ReadText(row, 12, kIpAddressTextLength);
            StringToIpAddress(entry->sourceAddressText, entry->sourceAddress);
            break;
        case EDITION_DVB_T2:
            entry->frequency = ReadNumber(row, 10);
            ReadRing(row, 11, entry->dvbt2Bandwidth, entry->dvbt2BandwidthIndex, kRingTextLength);
            ReadRing(row, 12, entry->dvbt2FrequencyOffset, entry->dvbt2FrequencyOffsetIndex,
                     kRingTextLength);
            entry->plpId = ReadInteger(row, 13);
            ReadRing(row, 14, entry->dvbt2Preselector, entry->dvbt2PreselectorIndex,
                     kPreselectorLength);
            break;
        default:
            break;
    }
}

void GetConfigurationListFromTable(ConfigurationList* list) {
    list->clear();
    list->reserve(static_cast<std::size_t>(std::max(Table.rows, 0)));
    for (int row = 1; row <= Table.rows; ++row) {
        ConfigurationEntry entry;
        GetConfigurationFromTable(&entry, row);
        entry.userTextVariant = 0;
        list->push_back(std::move(entry));
    }
}

void SetConfigurationToTable(ConfigurationEntry* entry, std::string& report) {
    const int row = entry->row;
    WriteText(row, 3, entry->alias);
    WriteText(row, 4, entry->activePeriod);
    if (Main.offlineMode != 0) {
        WriteText(row, 5, entry->monitorConfiguration);
    } else {
        CheckAndSetRingItem(
            row, 5,
            EDITION == EDITION_IP ? entry->ipMonitorConfiguration : entry->monitorConfiguration,
            report);
    }
    // The order matters: the Input mode ring follows the Input written
    // before it, and the parameter rings follow both.
    CheckAndSetRingItem(row, 6, entry->input, report);
    SetTablePortCapabilityItems(row, 7);
    CheckAndSetRingItem(row, 7, entry->inputMode, report);
    SetJ83ParameterItems(row);
    SetDvbTParameterItems(row);
    if (EDITION != EDITION_BASIC) {
        WriteInteger(row, 8, entry->measurementTime);
        WriteInteger(row, 9, entry->additionalCyclesOnError);
    }

    switch (EDITION) {
        case EDITION_DVB_TH:
            WriteNumber(row, 10, entry->frequency);
            CheckAndSetRingItem(row, 11, entry->dvbtBandwidth, report);
            CheckAndSetRingItem(row, 12, entry->dvbtFrequencyOffset, report);
            CheckAndSetRingItem(row, 13, entry->dvbtStream, report);
            CheckAndSetRingItem(row, 14, entry->dvbtPreselector, report);
            break;
        case EDITION_DVB_S:
            WriteNumber(row, 10, entry->frequency);
            WriteNumber(row, 11, entry->dvbsSymbolRate);
            CheckAndSetRingItem(row, 12, entry->dvbsStandard, report);
            CheckAndSetRingItem(row, 13, entry->dvbsLnbControl, report);
            CheckAndSetRingItem(row, 14, entry->dvbsPolarisation, report);
            CheckAndSetRingItem(row, 15, entry->dvbsSatellite, report);
            WriteInteger(row, 16, entry->dvbsSearchRange);
            CheckAndSetRingItem(row, 17, entry->dvbsSpectrum, report);
            break;
        case EDITION_J83:
            WriteNumber(row, 10, entry->frequency);
            CheckAndSetRingItem(row, 11, entry->cableBandwidth, report);
            CheckAndSetRingItem(row, 12, entry->cableConstellation, report);
            WriteNumber(row, 13, entry->cableSymbolRate);
            CheckAndSetRingItem(row, 14, entry->cableSideband, report);
            break;
        case EDITION_IP:
            WriteText(row, 10, entry->ipAddressText);
            WriteInteger(row, 11, entry->ipPort);
            WriteText(row, 12, entry->sourceAddressText);
            break;
        case EDITION_DVB_T2:
            WriteNumber(row, 10, entry->frequency);
            CheckAndSetRingItem(row, 11, entry->dvbt2Bandwidth, report);
            CheckAndSetRingItem(row, 12, entry->dvbt2FrequencyOffset, report);
            WriteInteger(row, 13, entry->plpId);
            CheckAndSetRingItem(row, 14, entry->dvbt2Preselector, report);
            break;
        default:
            break;
    }
}

void CheckAndSetRingItem(int row, int column, const std::string& text, std::string& report) {
    int index = -1;
    GetTableCellRingIndexFromValue(Table.panel, Table.control, At(row, column), index, text);
    if (index == -1) {
        index = 0;
        // An empty ring has no item 0: the line then names an empty text.
        std::string first;
        GetTableCellRingValueFromIndex(Table.panel, Table.control, At(row, column), 0, first);
        char number[16];
        std::snprintf(number, sizeof number, "%03d", row);
        AppendReportLine(report,
                         "Row " + std::string(number) + ":   " + text + " -> " + first + "\n");
    }
    SetTableCellValFromIndexViaAttribute(Table.panel, Table.control, At(row, column), index);
}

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

void SetConfigurationListToTable(const ConfigurationList& list, int hideTable) {
    if (hideTable != 0) {
        SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::Visible, 0);
    }
    std::string report;
    const int n = static_cast<int>(list.size());
    int tableRows = 0;
    GetNumTableRows(Table.panel, Table.control, tableRows);
    Table.rows = std::max(tableRows - 1, 0);
    while (Table.rows > n) {
        DeleteTableRows(Table.panel, Table.control, 1, 1);
        --Table.rows;
    }
    while (Table.rows < n) {
        NewTableRow(0);
    }

    const std::string filter = Ape.filter.Get();
    if (EditorHoldsTable() && !filter.empty() && Table.rows > 0) {
        const int input = TableGetColumn("Input");
        const Rect cells = MakeRect(1, input, Table.rows, 1);
        DeleteTableCellRangeRingItems(Table.panel, Table.control, cells, 0, -1);
        InsertTableCellRangeRingItem(Table.panel, Table.control, cells, 0, filter);
    }

    for (ConfigurationEntry entry : list) {
        SetConfigurationToTable(&entry, report);
    }
    CheckTable();
    if (hideTable != 0) {
        SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::Visible, 1);
    }
    if (!report.empty()) {
        ShowMessageBox(Main.windowHandle, report, "Configuration change");
    }
}

void NewTableRow(int mode) {
    const int r = Table.rows;
    const int panel = Table.panel;
    const int control = Table.control;
    InsertTableRows(panel, control, -1, 1);
    SetTableCellRangeAttribute(panel, control, MakeRect(r + 1, 2, 1, TO_EDGE), CellAttr::TextFont,
                               kFont);
    SetTableCellRangeAttribute(panel, control, MakeRect(r + 1, 2, 1, TO_EDGE),
                               CellAttr::TextPointSize, kPointSize);

    // A new row takes the table's defaults, which leave its cells usable;
    // the add row is dimmed like every row that holds no entry yet, and its
    // marker is undimmed below where the mode asks for it.
    int rows = 0;
    GetNumTableRows(panel, control, rows);
    SetTableCellRangeAttribute(panel, control, MakeRect(rows, 1, 1, TO_EDGE), CellAttr::Dimmed, 1);

    if (mode == 0) {
        Table.rows = r + 1;
        WriteInteger(Table.rows, 1, Gui.pictures.deletePicture);
        SetTableCellAttribute(panel, control, At(Table.rows, 1), CellAttr::Dimmed, 0);
        SetConfigTableItems(Table.rows);
    }
    const int addRow = Table.rows + 1;
    if (mode == 0 || mode == 1) {
        SetTableCellAttribute(panel, control, At(addRow, 1), CellAttr::Dimmed, 0);
    }
    WriteInteger(addRow, 1, Gui.pictures.addPicture);
    WriteInteger(addRow, 2, Gui.pictures.whitePicture);
    SetActiveTableCell(panel, control, At(addRow, 2));
}
