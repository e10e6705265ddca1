// Port types: the input-mode table, the read, the write and the check of a
// port's type, the IP input assignment of the IP edition, and the switching
// off of ports for the TS Router edition's internal input switching.

#include <array>

#include "MeasureQvxControl.h"
#include "MeasureQvxFrame.h"
#include "qvxMib.h"

namespace {

// One column serves both directions: ReadPortTypeOnce reads it, QVX_SetAnalyzerPortType and
// QVX_DisablePort write it.
constexpr const char* kPortType = ".3.1.2.5.1.3";
// Switched off without the monitoring stop; 15 has no name.
constexpr int kPortTypeUnnamedOff = 15;

struct InputModeType {
    const char* mode;
    int type;
};

// InTable and QVX_PortTypeFromInputMode both search this table, so a mode added here can at once
// be written and is checked by QVX_VerifyAnalyzerPortType. The comparison is exact, with case:
// "ASI" is found, "asi" is not.
constexpr InputModeType kInputModeTypes[] = {
    {"ASI", PORT_TYPE_IN_ASI},   {"310M", PORT_TYPE_IN_SMPTE310M}, {"SPI", PORT_TYPE_IN_SPI},
    {"IP", PORT_TYPE_IN_IP},     {"DVBT", PORT_TYPE_IN_DVBT},      {"DVBS", PORT_TYPE_IN_DVBS},
    {"DVBC", PORT_TYPE_IN_J83A}, {"J83B", PORT_TYPE_IN_J83B},      {"J83C", PORT_TYPE_IN_J83C},
    {"ATSC", PORT_TYPE_IN_ATSC}, {"DVBT2", PORT_TYPE_IN_DVBT2},
};

// Tells an unknown mode from a known one, which the result of QVX_PortTypeFromInputMode cannot do:
// that is PORT_TYPE_OFF for a mode it does not find.
bool InTable(const std::string& mode) {
    for (const InputModeType& row : kInputModeTypes) {
        if (mode == row.mode) {
            return true;
        }
    }
    return false;
}

// One read of the port type; with a measurement thread's context it also
// brings the instrument's up-time, which the thread then compares before
// it decides whether its port needs setting up.
FunctionStatus ReadPortTypeOnce(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                                MeasureThreadContext* context, int& portType) {
    // Read into a local first, so that a failed read leaves the caller's portType as it was.
    std::int32_t type = 0;
    const FunctionStatus status =
        GetPortInteger(instrument, RouterFedPort(instrument, entry), kPortType, type, context);
    if (status.code < 0) {
        return status;
    }
    portType = type;
    return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
}

// The port type, retried with message until read (1) or given up (0).
int ReadPortType(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                 const char* message, int restorePicture, int warningPicture, int statusColumn,
                 MeasureThreadContext* context, int& type) {
    return RetryPortOperation(
        message, [&] { return ReadPortTypeOnce(instrument, entry, context, type); }, entry.row,
        restorePicture, warningPicture, statusColumn, context);
}

}  // namespace

// A mode outside the table gives PORT_TYPE_OFF, so a caller that writes the result switches the
// port off.
int QVX_PortTypeFromInputMode(const std::string& inputMode) {
    for (const InputModeType& row : kInputModeTypes) {
        if (inputMode == row.mode) {
            return row.type;
        }
    }
    return PORT_TYPE_OFF;
}

// A single attempt, without retry and without the up-time; QVX_DisablePort calls it inside a retry
// loop of its own. portType must point to an int, which is set only on success.
FunctionStatus QVX_GetAnalyzerPortType(const QvxInstrument& instrument,
                                       const ConfigurationEntry& entry, int* portType) {
    return ReadPortTypeOnce(instrument, entry, nullptr, *portType);
}

// Address and type are worked out once, before the retries, so each attempt sends the same value.
// The present type is not looked at; QVX_VerifyAnalyzerPortType does that first.
int QVX_SetAnalyzerPortType(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                            const RowStatePictures& pictures, int statusColumn,
                            MeasureThreadContext* context) {
    const PortAddress port = RouterFedPort(instrument, entry);
    const int type = QVX_PortTypeFromInputMode(entry.inputMode);
    return RetryPortOperation(
        ">>> Couldn't execute (Set analyzer port type).\n",
        [&] { return SetPortInteger(instrument, port, kPortType, type); }, entry.row,
        pictures.configurePicture, pictures.warningPicture, statusColumn, context);
}

// Writes only on a difference, so a port already in the right type gets no write. A mode outside
// the table is left alone: it would compare as PORT_TYPE_OFF and switch off a port that is in use.
int QVX_VerifyAnalyzerPortType(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                               const RowStatePictures& pictures, int statusColumn,
                               MeasureThreadContext* context) {
    int current = 0;
    if (ReadPortType(instrument, entry, ">>> Couldn't execute (Get port type).\n",
                     pictures.configurePicture, pictures.warningPicture, statusColumn, context,
                     current) == 0) {
        return 0;
    }
    // Every mode of the table is compared, "DVBT2" with type 14 as well, so
    // that a DVB-T2 port in another type is corrected like any other.
    if (InTable(entry.inputMode) && current != QVX_PortTypeFromInputMode(entry.inputMode)) {
        return QVX_SetAnalyzerPortType(instrument, entry, pictures, statusColumn, context);
    }
    return 1;
}

// Settles one IP input per analyzer and rewrites each entry's mode to "IP" or "ASI" to match.
// Example: analyzer 0 has no IP port and the list names its ports 1 and 2. The first entry makes
// port 1 the IP input; the second finds 1 remembered, becomes "ASI" and has its port checked.
// After a return of 0 the entries already handled keep their new modes, the rest their old ones.
int QVX_CheckAsiViaIpSetting(const QvxInstrument& instrument, ConfigurationList& list) {
    // Without a session nothing can be assigned, and nothing is: the callers
    // treat that like a given-up assignment.
    if (instrument.session == 0) {
        return 0;
    }
    const RowStatePictures pictures = Gui.pictures;
    // The IP port found or chosen for each analyzer; 0 means not settled yet, which is free
    // because ports count from 1.
    std::array<int, kMaxAnalyzers> ipPorts{};
    for (std::size_t i = 0; i < list.size(); ++i) {
        ConfigurationEntry copy = list[i];
        // List rows count from 1, so the requests below run with a row that belongs to no entry;
        // the real row is set before the copy is stored.
        copy.row = 0;
        const int analyzer = copy.analyzer;
        int unusable = 0;
        // An analyzer number out of range works on a throwaway zero instead of indexing past the
        // array, so nothing is remembered for it.
        int& ipPort = analyzer >= 0 && analyzer < kMaxAnalyzers
                          ? ipPorts[static_cast<std::size_t>(analyzer)]
                          : unusable;
        if (ipPort == 0) {
            const int ownPort = copy.port;
            const int portCount =
                analyzer >= 0 && analyzer < kMaxAnalyzers
                    ? instrument.analyzers[static_cast<std::size_t>(analyzer)].portCount
                    : 0;
            // Stops at the first port already in IP type, so the lowest numbered one wins.
            for (int p = 1; p <= portCount && ipPort == 0; ++p) {
                copy.port = p;
                int type = 0;
                if (ReadPortType(instrument, copy, ">>> Couldn't execute (Get port type).\n", 0, 0,
                                 0, nullptr, type) == 0) {
                    return 0;
                }
                if (type == PORT_TYPE_IN_IP) {
                    ipPort = p;
                }
            }
            // The scan moved copy.port along; the write and the comparison below need the entry's
            // own port again.
            copy.port = ownPort;
            if (ipPort == 0) {
                ipPort = ownPort;
                copy.inputMode = "IP";
                if (QVX_SetAnalyzerPortType(instrument, copy, pictures, 0, nullptr) == 0) {
                    return 0;
                }
            }
        }
        // The IP port needs no request here: it was either read as IP or has just been written.
        if (copy.port == ipPort) {
            copy.inputMode = "IP";
        } else {
            copy.inputMode = "ASI";
            if (QVX_VerifyAnalyzerPortType(instrument, copy, pictures, 0, nullptr) == 0) {
                return 0;
            }
        }
        copy.row = static_cast<int>(i + 1);
        list[i] = copy;
    }
    return 1;
}

// Returns 1 once the port is off, 0 when given up. Each round reads the type, stops monitoring
// where needed and then writes PORT_TYPE_OFF; a failed read or write starts the round again.
int QVX_DisablePort(const QvxInstrument& instrument, int analyzer, int port,
                    const ConfigurationEntry& entry, const RowStatePictures& pictures,
                    int statusColumn, MeasureThreadContext* context) {
    ConfigurationEntry copy = entry;
    copy.analyzer = analyzer;
    copy.port = port;
    const PortAddress address = AnalyzerPortAddress(instrument, analyzer, port);
    for (;;) {
        int type = 0;
        FunctionStatus status = QVX_GetAnalyzerPortType(instrument, copy, &type);
        if (status.code >= 0) {
            if (type == PORT_TYPE_OFF) {
                CallEndErrorHandling();
                return 1;
            }
            // The stop comes before the type is changed, while the port can still log its stop
            // event. That wait also returns 1 when the event never shows, so the switching off
            // goes ahead; its pauses alone can take 100 x 100 ms = 10 s.
            if (type != PORT_TYPE_OUT_LOOP_THROUGH && type != kPortTypeUnnamedOff &&
                QVX_CheckForMonitoringStopLog(instrument, copy, pictures, statusColumn, context) ==
                    0) {
                return 0;
            }
            status = SetPortInteger(instrument, address, kPortType, PORT_TYPE_OFF);
            if (status.code >= 0) {
                CallEndErrorHandling();
                return 1;
            }
        }
        // The type is read again after the wait: a port that is off by then
        // needs nothing more.
        if (CallErrorHandling(
                QVX_FunctionStatusToS256(">>> Couldn't execute (Disable port).\n", status),
                kRetryColour, kRetrySleepMs, copy.row, pictures.configurePicture,
                pictures.warningPicture, statusColumn, context) == 0) {
            return 0;
        }
    }
}

// Switches off the ports that some list entry names, except that of the entry at index, which
// counts from 1. An empty list is a success, an index outside the list a failure.
int QVX_DisableAllPorts(const QvxInstrument& instrument, const ConfigurationList& list, int index,
                        const RowStatePictures& pictures, int statusColumn,
                        MeasureThreadContext* context) {
    if (list.empty()) {
        return 1;
    }
    if (index < 1 || static_cast<std::size_t>(index) > list.size()) {
        return 0;
    }
    const ConfigurationEntry& current = list[static_cast<std::size_t>(index - 1)];
    for (int a = 0; a < instrument.analyzerCount && a < kMaxAnalyzers; ++a) {
        const int portCount = instrument.analyzers[static_cast<std::size_t>(a)].portCount;
        for (int n = 1; n <= portCount && n <= kMaxPorts; ++n) {
            const ConfigurationEntry* named = nullptr;
            for (const ConfigurationEntry& entry : list) {
                // The input text carries the analyzer digit at position 1 and the port digit at
                // position 4: a = 0, n = 2 looks for '1' and '2' there. The size test must come
                // first, as it covers both positions. The first matching entry is taken.
                if (entry.input.size() >= 5 && entry.input[1] == static_cast<char>('1' + a) &&
                    entry.input[4] == static_cast<char>('0' + n)) {
                    named = &entry;
                    break;
                }
            }
            if (named == nullptr || (a == current.analyzer && n == current.port)) {
                continue;
            }
            if (QVX_DisablePort(instrument, named->analyzer, named->port, *named, pictures,
                                statusColumn, context) == 0) {
                return 0;
            }
        }
    }
    return 1;
}

// Selecting is just the write of the entry's port type, with the result brought to 0 or 1; other
// ports are left as they are, which is the work of QVX_DisablePort and QVX_DisableAllPorts.
int QVX_SelectPort(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                   const RowStatePictures& pictures, int statusColumn,
                   MeasureThreadContext* context) {
    return QVX_SetAnalyzerPortType(instrument, entry, pictures, statusColumn, context) != 0 ? 1 : 0;
}
