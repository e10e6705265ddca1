// The table's apply-one-row thread. It lives with the port operations rather
// than in the table module because it runs the whole port reconfiguration,
// which sits above the table.

#include "TableSetConfiguration.h"

#include <memory>
#include <mutex>
#include <string>

#include "ApeControl.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "MeasureQvxControl.h"
#include "MeasureRecord.h"
#include "ProgressControl.h"
#include "QvxControl.h"
#include "RouterControl.h"
#include "TableAppliedMark.h"
#include "TableCells.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TablePanel.h"
#include "TableUndo.h"
#include "Threads.h"
#include "Tools.h"
#include "UiPopups.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

constexpr const char* kCaption = "Set configuration";
constexpr const char* kAbortShown =
    "Setting a configuration is only possible when there is no abort button in the status bar.";
constexpr const char* kNoTranscoding =
    "Setting an ip configuration requires previous IP->ASI transcoding setup.";
constexpr const char* kNewSessionFailed = ">>> Couldn't execute (New SNMP session).\n";
constexpr int kSessionTimeoutMs = 5000;
constexpr int kExpectedDurationMs = 30000;
// The status pictures of the configuration table.
constexpr int kStatusColumn = 2;

int RequestedRow() {
    std::lock_guard<OwnedLock> guard(Measure.lock);
    return Table.requestedRow;
}

// The thread's last touch of anything: a waiter that sees the request gone
// (the end of the session) finds the thread done with the signal too, and
// may let the program end at once. Without Measure.lock, which the thread
// would otherwise still be releasing: the one who clears is the one thread
// that applies, and a click that reads the request under the lock sees it
// either still set (and starts nothing) or gone.
void ClearRequest() {
    Measure.wake.Notify([] { Table.requestedRow = 0; });
}

// Whether two entries are the same configuration apart from where they
// stand and the input-name prefix: an apply writes a rotated prefix back
// into the whole configuration but not into the editor's own list.
bool SameConfiguration(ConfigurationEntry wanted, const ConfigurationEntry& other) {
    wanted.row = other.row;
    wanted.userTextVariant = other.userTextVariant;
    return wanted == other;
}

// The place in the whole configuration of the entry shown in row `row` of
// the table in use. While the editor is open its table holds one input's
// entries in an order of its own, so its row number says nothing about the
// whole: the entry is found by what it holds (the k-th of several equal
// entries for the k-th of them in the editor). 0 when there is none.
int ConfigurationIndexOfRow(const ConfigurationList& whole, int row) {
    if (!EditorHoldsTable()) {
        return static_cast<std::size_t>(row) <= whole.size() ? row : 0;
    }
    const std::shared_ptr<const ConfigurationList> shown = Ape.list.Get();
    if (!shown || static_cast<std::size_t>(row) > shown->size()) {
        return 0;
    }
    const ConfigurationEntry& wanted = (*shown)[static_cast<std::size_t>(row - 1)];
    int equalBefore = 0;
    for (int r = 1; r < row; ++r) {
        equalBefore += SameConfiguration(wanted, (*shown)[static_cast<std::size_t>(r - 1)]) ? 1 : 0;
    }
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (SameConfiguration(wanted, whole[i]) && equalBefore-- == 0) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

// IP edition: the own preset row that the port's IP-to-ASI transcoding ring
// names; -1 while it names none ("X").
int TranscodingPresetRow(const ConfigurationEntry& entry) {
    const int ring = IpIndicesToCtrlId(entry.analyzer, entry.port - 1);
    std::string text;
    if (ring < 0 || GetCtrlVal(Gui.mainPanel, ring, text) != UI_OK) {
        return -1;
    }
    const int preset = IpTranscodingPresetIndex(text);
    if (preset < 0 || entry.analyzer < 0 || entry.analyzer >= kMaxAnalyzers) {
        return -1;
    }
    return Qvx.analyzers[static_cast<std::size_t>(entry.analyzer)]
        .ownPresetRows[static_cast<std::size_t>(preset)];
}

void SetStatusCell(int column, int row, int picture) {
    SetTableCellVal(Table.panel, Table.control, MakePoint(column, row), picture);
}

void SetAllStatusCells(int picture) {
    if (Table.rows > 0) {
        FillTableCellRange(Table.panel, Table.control, MakeRect(1, kStatusColumn, Table.rows, 1),
                           picture);
    }
}

// The port's type made to fit the entry before it is applied; with "Intern"
// the reconfiguration sets the type itself.
int PreparePort(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                const RowStatePictures& pictures, int statusColumn) {
    if (EDITION == EDITION_IP) {
        // The assignment works on a list of its own; what it writes into the
        // entry is not kept.
        ConfigurationList one{entry};
        return QVX_CheckAsiViaIpSetting(instrument, one);
    }
    if (EDITION == EDITION_TS_ROUTER && Router.type == ROUTER_TYPE_INTERN) {
        return 1;
    }
    return QVX_VerifyAnalyzerPortType(instrument, entry, pictures, statusColumn, nullptr);
}

// Session, port check and reconfiguration; 1 when the entry was applied.
// The session is opened into a copy of the instrument record, so that no
// other thread sees the global record change under it.
int ApplyEntry(ConfigurationList& working, int index, int ipIndex, int statusColumn) {
    const RowStatePictures pictures = Gui.pictures;
    const ConfigurationEntry& entry = working[static_cast<std::size_t>(index - 1)];
    QvxInstrument instrument = Qvx;
    instrument.session = 0;
    for (;;) {
        const FunctionStatus status = QVX_NewSession(instrument.agentAddress, instrument.community,
                                                     kSessionTimeoutMs, 0, instrument.session);
        if (status.code >= 0) {
            break;
        }
        instrument.session = 0;
        if (CallErrorHandling(QVX_FunctionStatusToS256(kNewSessionFailed, status), kRetryColour,
                              kRetrySleepMs, entry.row, pictures.configurePicture,
                              pictures.warningPicture, statusColumn, nullptr) == 0) {
            return 0;
        }
    }
    CallEndErrorHandling();
    int applied = 0;
    if (PreparePort(instrument, entry, pictures, statusColumn) != 0) {
        applied = QVX_ChangeConfiguration(instrument, ipIndex, 0, pictures, statusColumn, nullptr,
                                          working, index);
    }
    QVX_CloseSession(instrument.session);
    return applied;
}

}  // namespace

int TableStartSetConfiguration(int row, int statusColumn) {
    const char* arg = nullptr;
    if (statusColumn == SET_CONFIGURATION_FROM_CONFIGURATION_TABLE) {
        arg = "2";
    } else if (statusColumn == SET_CONFIGURATION_FROM_MEASUREMENT_TABLE) {
        arg = "1";
    } else {
        return 0;
    }
    bool abortShown = false;
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        if (Table.requestedRow != 0) {
            return 0;
        }
        if (statusColumn == SET_CONFIGURATION_FROM_MEASUREMENT_TABLE) {
            int visible = 0;
            GetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, visible);
            abortShown = visible != 0;
        }
        if (!abortShown) {
            Table.requestedRow = row;
            if (StartDetachedThread([arg] { TableSetConfigurationThread(arg); }) != 0) {
                return 1;
            }
            Table.requestedRow = 0;
            return 0;
        }
    }
    // Shown without the lock: the box waits for the operator.
    ShowMessageBox(Main.windowHandle, kAbortShown, kCaption);
    return 0;
}

void TableSetConfigurationThread(const char* arg) {
    const int statusColumn = arg != nullptr && arg[0] == '1' ? 1 : 2;
    const bool fromConfigurationTable = statusColumn == kStatusColumn;
    const int row = RequestedRow();
    const std::shared_ptr<const ConfigurationList> shown = TableGetCurrentConfiguration();
    const int index =
        row >= 1 && row <= Table.rows && shown ? ConfigurationIndexOfRow(*shown, row) : 0;
    if (index == 0) {
        ClearRequest();
        return;
    }
    const DimmStructure dimmed = DimmAllAvailable();

    // The reconfiguration works on a copy of the configuration. Its entry
    // carries the row it is shown in, where the failures are marked; while
    // the editor shows one input's entries the other entries are not in its
    // table and mark no cell.
    ConfigurationList working = *shown;
    if (EditorHoldsTable()) {
        for (ConfigurationEntry& entry : working) {
            entry.row = 0;
        }
    }
    working[static_cast<std::size_t>(index - 1)].row = row;
    const ConfigurationEntry entry = working[static_cast<std::size_t>(index - 1)];
    const RowStatePictures pictures = Gui.pictures;

    int ipIndex = 0;
    if (EDITION == EDITION_IP) {
        ipIndex = TranscodingPresetRow(entry);
        if (ipIndex < 0) {
            ShowMessageBox(Main.windowHandle, kNoTranscoding, kCaption);
            RestoreDimmStructure(dimmed);
            ClearRequest();
            return;
        }
    }

    if (fromConfigurationTable) {
        SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::CtrlMode, MODE_INDICATOR);
        TableForgetAppliedEntry();
        SetAllStatusCells(pictures.whitePicture);
    }
    SetStatusCell(statusColumn, row, pictures.configurePicture);
    ProcessDrawEvents();
    StartProgressIndication(">>> Setting " + entry.alias + "...", kRetryColour,
                            kExpectedDurationMs);

    const int applied = ApplyEntry(working, index, ipIndex, statusColumn);
    // A refused input name moved the entry to another prefix: the
    // configuration keeps it for the next time the entry is applied.
    const int variant = working[static_cast<std::size_t>(index - 1)].userTextVariant;
    if (variant != (*shown)[static_cast<std::size_t>(index - 1)].userTextVariant) {
        TableSetUserTextVariant(shown, index, variant);
    }

    if (fromConfigurationTable) {
        SetAllStatusCells(pictures.configurePicture);
    }
    const int mark = applied != 0 ? pictures.configureGreenPicture : pictures.configureRedPicture;
    SetStatusCell(statusColumn, row, mark);
    if (fromConfigurationTable) {
        // The mark is the entry's: it follows the entry when the rows are
        // rewritten.
        TableRememberAppliedRow(row, mark);
    }
    StopProgressIndication();
    if (fromConfigurationTable) {
        CheckTable();
        SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::CtrlMode, MODE_HOT);
    }
    RestoreDimmStructure(dimmed);
    ClearRequest();
}
