// The ring items and defaults of the configuration rows: fixed lists of the
// edition, and what the instrument offers (usable ports, port capabilities,
// monitoring configurations, the external router's inputs).

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "ApeControl.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "QvxControl.h"
#include "RouterControl.h"
#include "TableControl.h"
#include "UiTable.h"
#include "UserInterface.h"

namespace {

// Default active period of a row: all seven days, from the first to the last minute.
constexpr const char* kWholeWeek = "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59";
// Counts a terminator, so 19 characters are kept; the longest text in kInputModes has 5.
constexpr std::size_t kRememberedInputModeLength = 20;

// Ties a port's capability flag to the ring text and to the port's type number. The texts are also
// compared literally in SetJ83ParameterItems, so a changed text has to be changed there too.
struct InputModeText {
    PortCapabilitySlot slot;
    const char* text;
    int portType;
};

// In ring order.
constexpr std::array<InputModeText, 11> kInputModes = {{
    {CAP_ASI, "ASI", 2},
    {CAP_310M, "310M", 3},
    {CAP_SPI, "SPI", 7},
    {CAP_DVBT, "DVBT", 5},
    {CAP_DVBS, "DVBS", 6},
    {CAP_IP, "IP", 8},
    {CAP_DVBC, "DVBC", 9},
    {CAP_J83B, "J83B", 10},
    {CAP_J83C, "J83C", 11},
    {CAP_ATSC, "ATSC", 12},
    {CAP_DVBT2, "DVBT2", 14},
}};

// Callers here name the row first, while the point carries the column as x: At(3, 7) is column 7
// of row 3.
Point At(int row, int column) {
    return MakePoint(column, row);
}

std::string CellText(int row, int column) {
    std::string text;
    GetTableCellVal(Table.panel, Table.control, At(row, column), text);
    return text;
}

int RingItemCount(int row, int column) {
    int count = 0;
    GetNumTableCellRingItems(Table.panel, Table.control, At(row, column), count);
    return count;
}

// The index starts at -1, and a negative one after the search means the ring has no such item.
bool RingOffers(int row, int column, const std::string& text) {
    int index = -1;
    GetTableCellRingIndexFromValue(Table.panel, Table.control, At(row, column), index, text);
    return index >= 0;
}

void ClearRing(int row, int column) {
    DeleteTableCellRingItems(Table.panel, Table.control, At(row, column), 0, -1);
}

// A rebuilt ring shows its remembered text when it still offers it, else its
// first item.
void ShowRememberedOrFirst(int row, int column, const std::string* remembered) {
    // A null pointer says that there was no earlier text, which is not the same as an empty text.
    if (remembered != nullptr && RingOffers(row, column, *remembered)) {
        SetTableCellVal(Table.panel, Table.control, At(row, column), *remembered);
    } else {
        SetTableCellValFromIndex(Table.panel, Table.control, At(row, column), 0);
    }
}

// Rebuilds the rings of the given columns with their new items, keeping each
// one's text where the new items still offer it.
struct RingRebuild {
    int column;
    const char* items;
};
// The list must not be empty, as its first ring decides for all of them whether there is anything
// to remember. Example: going from J83C to J83B, a row at "64QAM" keeps it, while one at "32QAM"
// falls to the first item of "64QAM|256QAM", which is "64QAM".
void RebuildRings(int row, const std::vector<RingRebuild>& rings) {
    const bool remember = RingItemCount(row, rings.front().column) > 0;
    std::vector<std::string> texts;
    for (const RingRebuild& ring : rings) {
        // All texts are read before the first ring is cleared, and an empty one is stored when
        // nothing is remembered, so that texts and rings keep the same indices.
        texts.push_back(remember ? CellText(row, ring.column) : std::string());
    }
    for (std::size_t i = 0; i < rings.size(); ++i) {
        ClearRing(row, rings[i].column);
        SetTableRingItems(row, rings[i].column, rings[i].items);
        ShowRememberedOrFirst(row, rings[i].column, remember ? &texts[i] : nullptr);
    }
}

// While this holds, a row's Input text names a router input and not a port, so the port has to
// come from the Router record.
bool RouterFeedsAllRows() {
    return EDITION == EDITION_TS_ROUTER && Router.type != ROUTER_TYPE_INTERN;
}

bool EditorHoldsTable() {
    return Gui.apePanel != 0 && Table.panel == Gui.apePanel;
}

void SetTableString(int row, int column, const std::string& text) {
    SetTableCellVal(Table.panel, Table.control, At(row, column), text);
}
void SetTableNumber(int row, int column, double value) {
    SetTableCellVal(Table.panel, Table.control, At(row, column), value);
}
// Kept apart from SetTableNumber so that counts and picture numbers are passed as int and not
// widened to double.
void SetTableInteger(int row, int column, int value) {
    SetTableCellVal(Table.panel, Table.control, At(row, column), value);
}
// Clears nothing first, so the ring should be empty; a second call on the same row would insert
// the items again.
void SetRingWithFirstShown(int row, int column, const char* items) {
    SetTableRingItems(row, column, items);
    SetTableCellValFromIndex(Table.panel, Table.control, At(row, column), 0);
}

}  // namespace

// Reads the digits at positions 1 and 4: "A3 P2" gives analyzer 2, an index from 0, and port 2,
// which callers reduce by 1 before indexing. "Router input 012" fails on its second character. On
// false both outputs keep their values.
bool InputTextToAnalyzerPort(const std::string& input, int& analyzer, int& port) {
    if (input.size() < 5 || input[1] < '1' || input[1] > '8' || input[4] < '1' || input[4] > '4') {
        return false;
    }
    analyzer = input[1] - '1';
    port = input[4] - '0';
    return true;
}

// Inserts from position 0, ahead of any items already there, so callers that rebuild a ring clear
// it first. "Off|Auto On" gives items 0 and 1, and an empty text still gives one empty item.
void SetTableRingItems(int row, int column, const std::string& items) {
    std::size_t start = 0;
    for (int position = 0;; ++position) {
        const std::size_t bar = items.find('|', start);
        const std::string item =
            items.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        InsertTableCellRingItem(Table.panel, Table.control, At(row, column), position, item);
        if (bar == std::string::npos) {
            return;
        }
        start = bar + 1;
    }
}

void SetTableAPSItem(int row, int column) {
    const Point cell = At(row, column);
    SetTableCellAttribute(Table.panel, Table.control, cell, CellAttr::CellMode, MODE_HOT);
    SetTableCellAttribute(Table.panel, Table.control, cell, CellAttr::CmdButtonColor,
                          MakeColor(230, 230, 230));
    SetTableCellVal(Table.panel, Table.control, cell, std::string(kWholeWeek));
}

// Fills the ring from one of three sources: the editor's filter as the single item, the external
// router's inputs, or the usable ports of the instrument. Nothing is cleared or selected here.
void SetTableInputItems(int row, int column) {
    const Point cell = At(row, column);
    if (EDITION != EDITION_TS_ROUTER && EditorHoldsTable()) {
        InsertTableCellRingItem(Table.panel, Table.control, cell, 0, Ape.filter.Get());
        return;
    }
    if (RouterFeedsAllRows()) {
        for (int input = 1; input <= Router.inputCount; ++input) {
            char text[32];
            // Counted from 1 and padded to three digits, so input 7 reads "Router input 007";
            // position -1 appends.
            std::snprintf(text, sizeof text, "Router input %03d", input);
            InsertTableCellRingItem(Table.panel, Table.control, cell, -1, text);
        }
        return;
    }
    // Both counts are limited to the sizes of the arrays they index.
    const int analyzers = std::min(Qvx.analyzerCount, kMaxAnalyzers);
    for (int a = 0; a < analyzers; ++a) {
        const Analyzer& analyzer = Qvx.analyzers[static_cast<std::size_t>(a)];
        const int ports = std::min(analyzer.portCount, kMaxPorts);
        for (int p = 0; p < ports; ++p) {
            if (analyzer.ports[static_cast<std::size_t>(p)].usable != 0) {
                // Names count from 1, so a = 0 and p = 1 give "A1 P2", the form
                // InputTextToAnalyzerPort takes apart again. Unusable ports are left out, so an
                // item's position does not tell its port.
                const std::string text = "A" + std::to_string(a + 1) + " P" + std::to_string(p + 1);
                InsertTableCellRingItem(Table.panel, Table.control, cell, -1, text);
            }
        }
    }
}

// Rebuilds the input mode ring from the port's capabilities, keeps the shown mode if the port
// still offers it, and then renews the rings that depend on mode or port. Call it again whenever
// the row's Input changes.
void SetTablePortCapabilityItems(int row, int column) {
    // The port: the one the router feeds, for every row alike, or the one the
    // row's Input names. A text that names no port (an empty cell, no
    // router-fed port) offers nothing rather than indexing past the record.
    int analyzer = -1;
    int port = -1;
    bool known = false;
    if (RouterFeedsAllRows()) {
        known = RouterFeedsInstrumentPort(Router);
        analyzer = Router.analyzerIndex;
        port = Router.portNumber;
    } else {
        // The Input cell is expected directly left of the mode column and has to be filled before
        // this call.
        known = InputTextToAnalyzerPort(CellText(row, column - 1), analyzer, port);
    }

    const bool hadItems = RingItemCount(row, column) > 0;
    std::string remembered;
    if (hadItems) {
        // Must be read before the ring is cleared and filled with the new port's items.
        remembered = CellText(row, column).substr(0, kRememberedInputModeLength - 1);
    }
    ClearRing(row, column);

    std::string items;
    // Stays 0 when no port is known; no entry of kInputModes has that type, so the ring then falls
    // back to its first item.
    int portType = 0;
    if (known) {
        const AnalyzerPort& p = Qvx.analyzers[static_cast<std::size_t>(analyzer)]
                                    .ports[static_cast<std::size_t>(port - 1)];
        portType = p.type;
        for (const InputModeText& mode : kInputModes) {
            if (p.capability[static_cast<std::size_t>(mode.slot)] != 0) {
                items += mode.text;
                items += '|';
            }
        }
        if (!items.empty()) {
            // Drops the bar after the last mode, turning "ASI|IP|" into "ASI|IP"; otherwise
            // SetTableRingItems would add an empty item at the end.
            items.pop_back();
        }
    }
    SetTableRingItems(row, column, items);

    if (hadItems && RingOffers(row, column, remembered)) {
        SetTableString(row, column, remembered);
    } else {
        // The text of the port's current type, or the first item when the
        // type has no text or is not offered.
        std::string current;
        for (const InputModeText& mode : kInputModes) {
            if (mode.portType == portType) {
                current = mode.text;
            }
        }
        ShowRememberedOrFirst(row, column, &current);
    }

    // These come last because they read the mode just chosen or the row's port. Each returns at
    // once in an edition it is not for.
    SetJ83ParameterItems(row);
    SetDvbTParameterItems(row);
}

void SetJ83ParameterItems(int row) {
    if (EDITION != EDITION_J83) {
        return;
    }
    // Column 7 holds the input mode, so its ring must have been set before.
    const std::string mode = CellText(row, 7);
    if (mode == "DVBC" || mode == "J83C") {
        RebuildRings(row, {{11, "6 MHz|7 MHz|8 MHz"},
                           {12, "4QAM|16QAM|32QAM|64QAM|128QAM|256QAM"},
                           {14, "normal|inverted|auto"}});
    } else if (mode == "J83B") {
        RebuildRings(
            row, {{11, "6 MHz|7 MHz|8 MHz"}, {12, "64QAM|256QAM"}, {14, "normal|inverted|auto"}});
    } else {
        // Takes every other mode, such as ATSC, and also an empty cell.
        RebuildRings(row, {{11, "6 MHz"}, {12, "8VSB"}, {14, "normal|inverted"}});
    }
}

// Chooses between two sets of rings by offline mode or by the port named in column 6. A row that
// names no port gets the second set, unless the program is offline.
void SetDvbTParameterItems(int row) {
    if (EDITION != EDITION_DVB_TH) {
        return;
    }
    bool wideChoice = Main.offlineMode != 0;
    int analyzer = 0;
    int port = 0;
    if (!wideChoice && InputTextToAnalyzerPort(CellText(row, 6), analyzer, port)) {
        wideChoice = Qvx.analyzers[static_cast<std::size_t>(analyzer)]
                         .ports[static_cast<std::size_t>(port - 1)]
                         .hasW61 != 0;
    }
    if (wideChoice) {
        // This set lacks 5 MHz but offers "Auto On". A row at "5 MHz" that comes here changes to
        // "6 MHz", the first item, while one at "8 MHz" keeps its value.
        RebuildRings(row, {{11, "6 MHz|7 MHz|8 MHz"}, {14, "Off|Auto On"}});
    } else {
        RebuildRings(row, {{11, "5 MHz|6 MHz|7 MHz|8 MHz"}, {14, "Off"}});
    }
}

// Inserts in the order of the instrument's list, so an item's index is also the configuration's
// index there.
void SetTableMonitorConfigurationItems(int row, int column) {
    int position = 0;
    for (const MonitorConfiguration& configuration : Qvx.monitorConfigurations) {
        InsertTableCellRingItem(Table.panel, Table.control, At(row, column), position++,
                                configuration.name);
    }
}

// Expects a row whose rings are still empty, as right after the columns were inserted: only the
// mode ring and the ones that depend on it are cleared before filling. The edition decides which
// columns follow the common ones.
void SetConfigTableItems(int row) {
    SetTableInteger(
        row, 2, Main.offlineMode != 0 ? Gui.pictures.whitePicture : Gui.pictures.configurePicture);
    char alias[16];
    // Row 7 gets "007", and from row 1000 on the name simply grows longer; the buffer holds any
    // int.
    std::snprintf(alias, sizeof alias, "%03d", row);
    SetTableString(row, 3, alias);
    SetTableAPSItem(row, 4);
    SetTableMonitorConfigurationItems(row, 5);
    // Input comes before the mode in column 7, whose items follow from the port named here.
    SetTableInputItems(row, 6);
    SetTablePortCapabilityItems(row, 7);
    if (EDITION != EDITION_BASIC) {
        SetTableInteger(row, 8, 10);
        SetTableInteger(row, 9, 0);
    }

    int lastColumn = 7;
    switch (EDITION) {
        case EDITION_DVB_T2:
            lastColumn = 14;
            SetTableNumber(row, 10, 500.0);
            SetRingWithFirstShown(row, 11, "5 MHz|6 MHz|7 MHz|8 MHz");
            SetRingWithFirstShown(row, 12, "No offset|Negative offset|Positive offset");
            SetTableInteger(row, 13, 0);
            SetRingWithFirstShown(row, 14, "Off|Auto On");
            break;
        case EDITION_DVB_TH:
            lastColumn = 14;
            SetTableNumber(row, 10, 500.0);
            // Columns 11 and 14 are missing here because SetDvbTParameterItems has already filled
            // them through the call for column 7.
            SetRingWithFirstShown(row, 12, "No offset|Negative offset|Positive offset");
            SetRingWithFirstShown(row, 13, "Low priority|High priority");
            break;
        case EDITION_DVB_S:
            lastColumn = 17;
            SetTableNumber(row, 10, 1000.0);
            SetTableNumber(row, 11, 27.5);
            SetRingWithFirstShown(row, 12, "S|S2");
            SetRingWithFirstShown(row, 13, "Off|Universal|DiSEqC");
            SetRingWithFirstShown(row, 14, "hLow|hHigh|vLow|vHigh");
            SetRingWithFirstShown(row, 15, "1|2|3|4");
            SetTableInteger(row, 16, 10);
            SetRingWithFirstShown(row, 17, "Auto|Normal|Inverted");
            break;
        case EDITION_J83:
            lastColumn = 14;
            // Only the two numbers need defaults; SetJ83ParameterItems has filled the rings in
            // columns 11, 12 and 14 by now.
            SetTableNumber(row, 10, 100.0);
            SetTableNumber(row, 13, 6.9);
            break;
        case EDITION_IP:
            lastColumn = 12;
            SetTableString(row, 10, "192.168.0.1");
            SetTableInteger(row, 11, 1234);
            SetTableString(row, 12, "0.0.0.0");
            break;
        case EDITION_TS_ROUTER:
            lastColumn = 9;
            break;
        default:
            break;
    }
    // The range starts at column 2, so its width is one less than the last column: 14 gives 13
    // columns, 2 to 14. Column 1 is left to the caller.
    SetTableCellRangeAttribute(Table.panel, Table.control, MakeRect(row, 2, 1, lastColumn - 1),
                               CellAttr::Dimmed, 0);
}
