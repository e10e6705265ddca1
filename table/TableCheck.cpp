/*
 * Judges the configuration table, colours what fails and sets the main state to configuring or
 * ready. CheckConfigurationList does the judging on a list and a set of inputs and returns marks
 * and one message without drawing them; CheckTable collects the inputs, clears old cell colours,
 * paints the marks and shows the message. The checks run in stages, from channel clashes over
 * aliases and entry values to the offline fields, and each later stage runs only while the message
 * is still empty. TableFitsSettingsFile is a separate, narrower test of the analyzer MAC addresses
 * alone.
 */
#include "TableCheck.h"

#include <optional>

#include "ActivePeriod.h"
#include "ApeControl.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "ProgressControl.h"
#include "QvxControl.h"
#include "RouterControl.h"
#include "TableAppliedMark.h"
#include "TableCells.h"
#include "TableControl.h"
#include "TablePanel.h"
#include "Tools.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

// Starts as a function that does nothing, because CheckTable calls it without a test. Calling an
// empty std::function throws, so an empty one must not be assigned.
std::function<void()> TableUpdateGraphHook = [] {};

namespace {

constexpr int kErrorRed = MakeColor(255, 220, 220);
constexpr int kValidGreen = MakeColor(220, 255, 220);
// Marks a MAC field that is valid but still to be compared with the others, and is also the status
// background of a notice.
constexpr int kPendingYellow = MakeColor(255, 255, 220);
constexpr int kNoticeYellow = MakeColor(255, 255, 100);
constexpr int kIdleGrey = MakeColor(224, 224, 224);

constexpr int kAliasColumn = 3;
constexpr int kPeriodColumn = 4;
constexpr int kInputColumn = 6;
constexpr int kTimeColumn = 8;
constexpr int kCyclesColumn = 9;

const char* const kEmptyTable = ">>> Expecting at least one entry in configuration list...";
const char* const kSameChannels = ">>> Same channels overlap in time...";
const char* const kNoAlias = ">>> Please enter an alias for this entry...";
const char* const kSameAlias = ">>> Please assign a different alias for each entry...";
const char* const kOnlyActive = ">>> Ignored, as this is the only active entry in period...";

// The message points at a string literal, so a Failure can be copied and returned without owning
// text.
struct Failure {
    int column;
    const char* message;
};

bool RouterIsIntern(const TableCheckInputs& inputs) {
    return inputs.routerType == ROUTER_TYPE_INTERN;
}

// Whether two entries would need the same reception, by the edition's rule; time is not considered
// here. In the TS router edition the input mode counts only with an intern router: two entries on
// one input with different modes are then distinct, while with any other router type they are the
// same channel.
bool SameChannel(const ConfigurationEntry& a, const ConfigurationEntry& b,
                 const TableCheckInputs& inputs) {
    switch (EDITION) {
        case EDITION_DVB_T2:
            return a.input == b.input && a.frequency == b.frequency && a.plpId == b.plpId;
        case EDITION_DVB_S:
            return a.input == b.input && a.frequency == b.frequency &&
                   a.dvbsPolarisationIndex == b.dvbsPolarisationIndex &&
                   a.dvbsSatelliteIndex == b.dvbsSatelliteIndex;
        case EDITION_DVB_TH:
        case EDITION_J83:
            return a.input == b.input && a.frequency == b.frequency;
        case EDITION_TS_ROUTER:
            return a.input == b.input && (!RouterIsIntern(inputs) || a.inputMode == b.inputMode);
        case EDITION_IP:
            return a.ipAddressText == b.ipAddressText && a.ipPort == b.ipPort;
        default:
            return a.input == b.input;
    }
}

// A frequency or symbol rate above 0 and at most `high`; a value that is no
// number fails.
bool InRealRange(double value, double high) {
    return value > 0.0 && value <= high;
}

// The upper limit depends on the edition and is itself allowed, as InRealRange excludes only the
// lower end: 2000.0 passes and 0.0 fails. Both failures point at column 10.
std::optional<Failure> CheckFrequency(const ConfigurationEntry& entry) {
    if (EDITION == EDITION_DVB_S) {
        if (!InRealRange(entry.frequency, 3000.0)) {
            return Failure{10, ">>> Please use values greater than 0.0 to 3000.0 for frequency..."};
        }
    } else if (!InRealRange(entry.frequency, 2000.0)) {
        return Failure{10, ">>> Please use values greater than 0.0 to 2000.0 for frequency..."};
    }
    return std::nullopt;
}

// The first failing value check of one entry, in the edition's order.
std::optional<Failure> CheckEntryValues(const ConfigurationEntry& entry,
                                        const TableCheckInputs& inputs) {
    // The basic edition has no value checks at all. Editions without a case of their own below
    // still get the measurement time check.
    if (EDITION == EDITION_BASIC) {
        return std::nullopt;
    }
    if (entry.measurementTime < 3) {
        return Failure{kTimeColumn, ">>> The minimum meas. time is 3 seconds..."};
    }
    const char* const symbolRate =
        ">>> Please use values greater than 0.0 to 100.0 for symbol rate...";
    const char* const address = ">>> Please use a valid IP address...";
    // Only there to receive the parsed address; the checks use nothing but the parser's verdict.
    std::array<int, 4> octets{};
    switch (EDITION) {
        case EDITION_DVB_T2:
            if (auto failure = CheckFrequency(entry)) {
                return failure;
            }
            if (!IsIntegerInRange(entry.plpId, 0, 252)) {
                return Failure{13, ">>> Please use values from 0 to 252 for PLP ID..."};
            }
            break;
        case EDITION_DVB_TH:
            return CheckFrequency(entry);
        case EDITION_DVB_S:
            if (auto failure = CheckFrequency(entry)) {
                return failure;
            }
            if (!InRealRange(entry.dvbsSymbolRate, 100.0)) {
                return Failure{11, symbolRate};
            }
            if (!IsIntegerInRange(entry.dvbsSearchRange, 0, 50)) {
                return Failure{16,
                               ">>> Please use values from 0 to 50 for frequency search range..."};
            }
            break;
        case EDITION_J83:
            if (auto failure = CheckFrequency(entry)) {
                return failure;
            }
            if (!InRealRange(entry.cableSymbolRate, 100.0)) {
                return Failure{13, symbolRate};
            }
            break;
        case EDITION_IP: {
            if (!StringToIpAddress(entry.ipAddressText, octets)) {
                return Failure{10, address};
            }
            if (!IsIntegerInRange(entry.ipPort, 1, 65535)) {
                return Failure{11, ">>> Please use values greater than 0 to 65535 for port..."};
            }
            if (!StringToIpAddress(entry.sourceAddressText, octets)) {
                return Failure{12, address};
            }
            // An input that names no analyzer port has no transcoding ring at
            // all, which is as unassigned as a ring that reads "X".
            const int analyzer = entry.analyzer;
            const int port = entry.port - 1;
            // The range tests have to stand before the lookup, since they keep the indices inside
            // the 8 by 4 array. The entry counts ports from 1: port 4 becomes index 3, and port 0
            // becomes -1 and fails.
            if (!IsIntegerInRange(analyzer, 0, 7) || !IsIntegerInRange(port, 0, 3) ||
                inputs.ipTranscoding[analyzer][port].starts_with('X')) {
                return Failure{kInputColumn,
                               ">>> No IP transcoding port assigned for this input..."};
            }
            break;
        }
        default:
            break;
    }
    return std::nullopt;
}

// Records a colour for a table cell; nothing is drawn yet. CheckTable paints the marks in the
// order they were added, so for the same cell or field the later mark wins.
void MarkCell(TableCheckResult& result, CheckMarkKind kind, int row, int column, int colour) {
    result.marks.push_back({.kind = kind, .row = row, .column = column, .colour = colour});
}

void MarkField(TableCheckResult& result, int control, int colour) {
    result.marks.push_back({.kind = CheckMarkKind::Field, .control = control, .colour = colour});
}

// A field check of the offline phase: green when it holds, red with the
// message when not. Returns whether it held.
bool CheckField(TableCheckResult& result, bool valid, int control, const char* message) {
    MarkField(result, control, valid ? kValidGreen : kErrorRed);
    if (!valid) {
        result.message = message;
    }
    return valid;
}

// Checks the address and community fields, then the MAC addresses of the analyzers in use, and
// stops at the first failure, so the fields after it get no mark. The router's address matters
// only with an external router, its community only with the HALO type.
void CheckOfflineFields(TableCheckResult& result, const TableCheckInputs& inputs,
                        const std::array<bool, 8>& inUse) {
    std::array<int, 4> octets{};
    if (!CheckField(result, StringToIpAddress(inputs.instrumentAddress, octets) == 1, TEXT_QVX_IP,
                    ">>> Please use a valid instrument IP address...") ||
        !CheckField(result, !inputs.instrumentCommunity.empty(), TEXT_COMMUNITY,
                    ">>> Please enter an instrument community string...")) {
        return;
    }
    const bool router = EDITION == EDITION_TS_ROUTER;
    const bool externalRouter = router && !RouterIsIntern(inputs);
    if (externalRouter &&
        !CheckField(result, StringToIpAddress(inputs.routerAddress, octets) == 1, TEXT_ROUTER_IP,
                    ">>> Please use a valid router IP address...")) {
        return;
    }
    if (router && inputs.routerType == ROUTER_TYPE_HALO &&
        !CheckField(result, !inputs.routerCommunity.empty(), TEXT_ROUTER_COMMUNITY,
                    ">>> Please enter a router community string...")) {
        return;
    }
    std::array<MacAddress, 8> macs{};
    for (int a = 0; a < 8; ++a) {
        int field = 0;
        AnalyzerPortToCtrlIds(a, 0, &field, nullptr, nullptr, nullptr);
        if (!inUse[a]) {
            MarkField(result, field, kIdleGrey);
            continue;
        }
        if (!StringToMacAddress(inputs.analyzerMacTexts[a], macs[a])) {
            MarkField(result, field, kErrorRed);
            result.message = ">>> Please use a valid analyzer MAC address...";
            return;
        }
        // With an external router this is the final colour, as the caller then puts at most the
        // router's own analyzer in use and there is nothing to compare. Otherwise the field waits
        // in yellow for the comparison below.
        MarkField(result, field, externalRouter ? kValidGreen : kPendingYellow);
    }
    if (externalRouter) {
        return;
    }
    for (int a = 0; a < 8; ++a) {
        if (!inUse[a]) {
            continue;
        }
        int field = 0;
        AnalyzerPortToCtrlIds(a, 0, &field, nullptr, nullptr, nullptr);
        // Green comes first and a match adds red after it, which wins when painted. If analyzers
        // 0, 2 and 5 are in use and 2 and 5 share an address, 0 ends green, 2 red, and 5 keeps the
        // yellow of the first loop.
        MarkField(result, field, kValidGreen);
        for (int b = a + 1; b < 8; ++b) {
            if (inUse[b] && MacAreEqual(macs[a], macs[b])) {
                MarkField(result, field, kErrorRed);
                result.message = ">>> Please assign a different MAC address for each analyzer...";
                return;
            }
        }
    }
}

// Ready: marks the entries that no other entry keeps company on their input
// in their period, unless they never repeat on error.
void MarkOnlyActive(TableCheckResult& result, const ConfigurationList& entries) {
    if (EDITION == EDITION_BASIC) {
        return;
    }
    const bool router = EDITION == EDITION_TS_ROUTER;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ConfigurationEntry& entry = entries[i];
        bool alone = true;
        for (std::size_t j = 0; j < entries.size() && alone; ++j) {
            // An entry has company when another one overlaps it in time and, outside the router
            // edition, shares its input. Two overlapping entries on inputs 1 and 2 are therefore
            // both alone in the other editions, but not in the router edition. The loop ends at
            // the first company found.
            alone = j == i || !(router || entries[j].input == entry.input) ||
                    !ApsInSameTime(entry.aps, entries[j].aps);
        }
        if (!alone || entry.additionalCyclesOnError < 0) {
            continue;
        }
        if (router) {
            MarkCell(result, CheckMarkKind::CellBackground, entry.row, kTimeColumn, kNoticeYellow);
        }
        MarkCell(result, CheckMarkKind::CellBackground, entry.row, kCyclesColumn, kNoticeYellow);
        // One text serves all marked entries. It is a notice and leaves result.error unset, so the
        // table still counts as ready.
        if (result.message.empty()) {
            result.message = kOnlyActive;
            result.notice = true;
        }
    }
}

}  // namespace

// Judges the entries in stages and returns at the latest after the stage that fails. On an error
// the marks show what failed; without one the result may still carry a notice from MarkOnlyActive.
TableCheckResult CheckConfigurationList(const ConfigurationList& entries,
                                        const TableCheckInputs& inputs) {
    TableCheckResult result;
    if (entries.empty()) {
        result.message = kEmptyTable;
        result.error = true;
        return result;
    }
    const std::size_t n = entries.size();

    // Same channels. A period whose window lies outside the day (typed, or
    // read from a settings file) can be judged against no other: it is
    // refused here, on the same button and with the same text as a clash.
    std::vector<char> periodRed(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!ApsWindowInRange(entries[i].aps)) {
            periodRed[i] = 1;
            result.message = kSameChannels;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            // Windows out of range were refused above, so they are left out of the comparison in
            // time.
            if (ApsWindowInRange(entries[i].aps) && ApsWindowInRange(entries[j].aps) &&
                SameChannel(entries[i], entries[j], inputs) &&
                ApsInSameTime(entries[i].aps, entries[j].aps)) {
                // Flags are collected first, so an entry that clashes with several others still
                // gets one mark. All pairs are examined, and every clashing button turns red.
                periodRed[i] = periodRed[j] = 1;
                result.message = kSameChannels;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (periodRed[i]) {
            MarkCell(result, CheckMarkKind::CellButton, entries[i].row, kPeriodColumn, kErrorRed);
        }
    }

    // Aliases: every offending cell, the last offending row's text.
    if (result.message.empty()) {
        std::vector<char> aliasRed(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            // An empty alias is reported as missing and not compared, so two empty ones do not
            // count as equal aliases.
            if (entries[i].alias.empty()) {
                aliasRed[i] = 1;
                result.message = kNoAlias;
                continue;
            }
            for (std::size_t j = i + 1; j < n; ++j) {
                if (entries[j].alias == entries[i].alias) {
                    aliasRed[i] = aliasRed[j] = 1;
                    result.message = kSameAlias;
                    // Stopping at the next equal alias still finds them all: with rows 1, 4 and 6
                    // alike, row 1 flags 1 and 4, and row 4 then flags 4 and 6.
                    break;
                }
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (aliasRed[i]) {
                MarkCell(result, CheckMarkKind::CellBackground, entries[i].row, kAliasColumn,
                         kErrorRed);
            }
        }
    }

    // Entry values: the first failing check of the first failing entry.
    std::array<bool, 8> inUse{};
    if (result.message.empty()) {
        const bool routerFeeds = EDITION == EDITION_TS_ROUTER && !RouterIsIntern(inputs);
        for (const ConfigurationEntry& entry : entries) {
            if (inputs.offlineMode) {
                // With an external router every entry is measured by the router's one analyzer,
                // whatever the entry itself names.
                const int analyzer = routerFeeds ? inputs.routerAnalyzerIndex : entry.analyzer;
                if (IsIntegerInRange(analyzer, 0, 7)) {
                    inUse[analyzer] = true;
                }
            }
            if (const auto failure = CheckEntryValues(entry, inputs)) {
                MarkCell(result, CheckMarkKind::CellBackground, entry.row, failure->column,
                         kErrorRed);
                result.message = failure->message;
                // The break can leave inUse incomplete, but the message is then set and the
                // offline stage that reads inUse does not run.
                break;
            }
        }
    }

    if (result.message.empty() && inputs.offlineMode) {
        CheckOfflineFields(result, inputs, inUse);
    }

    if (!result.message.empty()) {
        result.error = true;
        return result;
    }
    // Reached only without a failure, so a message set from here on is a notice.
    MarkOnlyActive(result, entries);
    return result;
}

namespace {

constexpr int kResetWhite = MakeColor(255, 255, 255);
constexpr int kResetButtonGrey = MakeColor(230, 230, 230);

// The one status text of the check, and its background when the check sets
// one (the error red of a failure is the state presentation's).
void ShowCheckStatus(const std::string& text, const int* colour) {
    // The lock is held over both calls, so the text and its background change together for others
    // that take it.
    ScopedOwnedLock guard(Progress.lock);
    if (colour != nullptr) {
        SetCtrlAttribute(Progress.panel, Progress.textControl, CtrlAttr::TextBgColor, *colour);
    }
    SetCtrlVal(Progress.panel, Progress.textControl, text);
}

// Reads everything the check needs besides the entries. The MAC texts are read only offline and
// the transcoding rings only in the IP edition, which are also the only cases where the check
// looks at them.
TableCheckInputs ReadCheckInputs() {
    TableCheckInputs inputs;
    inputs.offlineMode = Main.offlineMode;
    inputs.routerType = Router.type;
    inputs.routerAnalyzerIndex = Router.analyzerIndex;
    inputs.instrumentAddress = Qvx.agentAddress;
    inputs.instrumentCommunity = Qvx.community;
    inputs.routerAddress = Router.address;
    inputs.routerCommunity = Router.community;
    if (inputs.offlineMode) {
        for (int a = 0; a < 8; ++a) {
            int field = 0;
            AnalyzerPortToCtrlIds(a, 0, &field, nullptr, nullptr, nullptr);
            GetCtrlVal(Gui.mainPanel, field, inputs.analyzerMacTexts[a]);
        }
    }
    if (EDITION == EDITION_IP) {
        for (int a = 0; a < 8; ++a) {
            for (int p = 0; p < 4; ++p) {
                GetCtrlVal(Gui.mainPanel, IpIndicesToCtrlId(a, p), inputs.ipTranscoding[a][p]);
            }
        }
    }
    return inputs;
}

// Draws one mark on the table in use or on the main panel. Points take the column first, the
// reverse of the mark's row and column.
void Paint(const CheckMark& mark) {
    switch (mark.kind) {
        case CheckMarkKind::CellBackground:
            SetTableCellAttribute(Table.panel, Table.control, MakePoint(mark.column, mark.row),
                                  CellAttr::TextBgColor, mark.colour);
            break;
        case CheckMarkKind::CellButton:
            SetTableCellAttribute(Table.panel, Table.control, MakePoint(mark.column, mark.row),
                                  CellAttr::CmdButtonColor, mark.colour);
            break;
        case CheckMarkKind::Field:
            SetCtrlAttribute(Gui.mainPanel, mark.control, CtrlAttr::TextBgColor, mark.colour);
            break;
    }
}

}  // namespace

// Online there is nothing to test and the answer is true. Offline it needs a valid and distinct
// MAC address for each analyzer in use, found by the same rule as in CheckConfigurationList.
bool TableFitsSettingsFile() {
    const TableCheckInputs inputs = ReadCheckInputs();
    if (inputs.offlineMode == 0) {
        return true;
    }
    // Offline the file names an entry's analyzer by the MAC address its
    // field holds: a field in use without a valid address of its own would
    // come back as no analyzer, or as another entry's.
    ConfigurationList list;
    GetConfigurationListFromTable(&list);
    const bool routerFeeds = EDITION == EDITION_TS_ROUTER && !RouterIsIntern(inputs);
    std::array<bool, 8> inUse{};
    for (const ConfigurationEntry& entry : list) {
        const int analyzer = routerFeeds ? inputs.routerAnalyzerIndex : entry.analyzer;
        if (IsIntegerInRange(analyzer, 0, 7)) {
            inUse[static_cast<std::size_t>(analyzer)] = true;
        }
    }
    std::array<MacAddress, 8> macs{};
    for (std::size_t a = 0; a < 8; ++a) {
        if (inUse[a] && !StringToMacAddress(inputs.analyzerMacTexts[a], macs[a])) {
            return false;
        }
        for (std::size_t b = 0; b < a; ++b) {
            // An earlier analyzer in use has a parsed address by now, as the function would
            // otherwise have returned. Unused analyzers are skipped, because their addresses were
            // never parsed.
            if (inUse[a] && inUse[b] && MacAreEqual(macs[a], macs[b])) {
                return false;
            }
        }
    }
    return true;
}

// Runs the whole check on the table in use. Colours are reset first, then the editor's selected
// row is drawn, then the marks, so each layer covers the one before it. Main.state has to be set
// before SetGuiAsMainState on both ways out.
void CheckTable() {
    const int panel = Table.panel;
    const int control = Table.control;
    const int rows = Table.rows;
    if (rows == 0) {
        Main.state = STATE_CONFIGURING;
        SetCtrlMenuAttribute(panel, control, 1, MenuAttr::Dimmed, 1);
        SetCtrlMenuAttribute(panel, control, 2, MenuAttr::Dimmed, 1);
        if (EDITION == EDITION_IP) {
            SetCtrlMenuAttribute(panel, control, 3, MenuAttr::Dimmed, 1);
        }
        ShowCheckStatus(kEmptyTable, nullptr);
        SetGuiAsMainState();
        return;
    }

    // Clears the marks of the previous check. The range starts at column 3, so the background of
    // the first two columns is left alone; the period buttons have a colour attribute of their own
    // and need the second call.
    SetTableCellRangeAttribute(panel, control, MakeRect(1, 3, rows, TO_EDGE), CellAttr::TextBgColor,
                               kResetWhite);
    SetTableCellRangeAttribute(panel, control, MakeRect(1, kPeriodColumn, rows, 1),
                               CellAttr::CmdButtonColor, kResetButtonGrey);
    if (EditorHoldsTable()) {
        const int selected = Ape.selectedRow;
        // The selection can be 0 for none, or can exceed the rows of a table that has become
        // shorter; neither may be used as a cell position.
        if (IsIntegerInRange(selected, 1, rows)) {
            SetTableCellRangeAttribute(panel, control, MakeRect(selected, 3, 1, TO_EDGE),
                                       CellAttr::TextBgColor, kValidGreen);
            SetTableCellAttribute(panel, control, MakePoint(kPeriodColumn, selected),
                                  CellAttr::CmdButtonColor, kValidGreen);
        }
        TableUpdateGraphHook();
    }
    SetCtrlMenuAttribute(panel, control, 1, MenuAttr::Dimmed, 0);
    if (EDITION == EDITION_IP) {
        SetCtrlMenuAttribute(panel, control, 3, MenuAttr::Dimmed, Gui.ipPresetsAvailable ? 0 : 1);
    }

    ConfigurationList list;
    GetConfigurationListFromTable(&list);
    // Uses the same list as the check below, read in row order, since the mark's new place is
    // derived from an entry's position in it.
    TableShowAppliedMark(list);
    const TableCheckInputs inputs = ReadCheckInputs();
    const TableCheckResult result = CheckConfigurationList(list, inputs);
    // Painted after the green of the selected row, so an error in that row stays visible.
    for (const CheckMark& mark : result.marks) {
        Paint(mark);
    }
    if (result.error) {
        Main.state = STATE_CONFIGURING;
        ShowCheckStatus(result.message, nullptr);
    } else {
        Main.state = STATE_READY;
        if (result.notice) {
            ShowCheckStatus(result.message, &kPendingYellow);
        } else {
            ShowCheckStatus(inputs.offlineMode ? ">>> Ready for saving configuration..."
                                               : ">>> Ready for starting cycles...",
                            &kValidGreen);
        }
    }
    SetGuiAsMainState();
}
