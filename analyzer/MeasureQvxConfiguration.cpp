// Applying one configuration entry to its analyzer port. The order is fixed
// because each step relies on the ones before it: the port must be the only
// active input before it is stopped, stopped before it is retuned, retuned
// and settled before its texts name the new signal, and its log cleared
// just before monitoring starts, so that the first log the cycle downloads
// belongs to this entry alone. A step that is given up ends the call with
// 0; nothing done before it is undone.

#include <optional>

#include "Clock.h"
#include "Edition.h"
#include "MeasureQvxControl.h"
#include "MeasureQvxFrame.h"
#include "MeasureRecord.h"
#include "RouterControl.h"
#include "qvxMib.h"

namespace {

constexpr int kPauseMs = 3000;
constexpr int kPausePerExtraSecondMs = 1000;
// Writes of the user texts in one series while the input name is refused,
// and the number of prefix variants they rotate through.
constexpr int kUserTextSeries = 4;
constexpr int kUserTextVariants = 4;

constexpr const char* kSetConfigurationFailed = ">>> Couldn't execute (Set configuration).\n";
constexpr const char* kSetUserTextsFailed = ">>> Couldn't execute (Set user texts).\n";
constexpr const char* kSelectRouterInputFailed =
    ">>> Couldn't execute (Select TS router input).\nTS router communication error.";

// What every failure of this function hands to ErrorHandling besides its
// text.
struct Report {
    int row;
    const RowStatePictures& pictures;
    int statusColumn;
    MeasureThreadContext* context;

    int Retry(const std::string& text) const {
        return CallErrorHandling(text, kRetryColour, kRetrySleepMs, row, pictures.configurePicture,
                                 pictures.warningPicture, statusColumn, context);
    }
};

bool LimitsCopied() {
    return EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC;
}

// One attempt of the edition's parameter writer; {0, 0} in the editions
// that write none.
FunctionStatus WriteParameters(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                               int ipIndex, int ipFlag) {
    switch (EDITION) {
        case EDITION_DVB_T2:
            return QVX_SetDvbT2Configuration(instrument, entry);
        case EDITION_DVB_S:
            return QVX_SetDvbSConfiguration(instrument, entry);
        case EDITION_DVB_TH:
            return QVX_SetDvbTConfiguration(instrument, entry);
        case EDITION_J83:
            return QVX_SetDvbCConfiguration(instrument, entry);
        case EDITION_IP:
            return QVX_SetIpConfiguration(instrument, entry, ipIndex, ipFlag);
        default:
            return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
    }
}

// The settling after a retune: the wait on the edition's measured value, or
// a plain pause where there is none to wait on.
void WaitForSettling(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                     const MeasureThreadContext* context) {
    const int extra = Measure.extraSwitchingTime;
    std::string column;
    int settle = 0;
    int timeout = 0;
    if (QVX_GetRfSettleParameters(entry, extra, column, settle, timeout) != 0) {
        Qvx_WaitForRfSettle(instrument, entry, column, settle, timeout, context);
    } else {
        PauseUnlessCyclesEnd(kPausePerExtraSecondMs * extra + kPauseMs, context);
    }
}

// The user texts with an external router: the instrument refuses an input
// name that another port already carries, so each refusal moves the entry to
// the next prefix and writes it back into the list at once (the variant
// belongs to the list item), up to four writes a series. Only the end of a
// series is shown; a retry starts a new series from the variant reached.
int WriteUserTextsRotating(const QvxInstrument& instrument, ConfigurationEntry& entry,
                           ConfigurationList& list, int index, const Report& report) {
    for (;;) {
        FunctionStatus status{};
        for (int tries = 1;; ++tries) {
            status = QVX_SetUserTexts(instrument, entry);
            if (status.code != STATUS_SNMP_SET_BAD_VALUE) {
                break;
            }
            entry.userTextVariant = (entry.userTextVariant + 1) % kUserTextVariants;
            list[static_cast<std::size_t>(index - 1)] = entry;
            if (tries >= kUserTextSeries) {
                break;
            }
        }
        if (status.code >= 0) {
            CallEndErrorHandling();
            return 1;
        }
        if (report.Retry(QVX_FunctionStatusToS256(kSetUserTextsFailed, status)) == 0) {
            return 0;
        }
    }
}

int WriteUserTexts(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                   const Report& report) {
    for (;;) {
        const FunctionStatus status = QVX_SetUserTexts(instrument, entry);
        if (status.code >= 0) {
            CallEndErrorHandling();
            return 1;
        }
        if (report.Retry(QVX_FunctionStatusToS256(kSetUserTextsFailed, status)) == 0) {
            return 0;
        }
    }
}

}  // namespace

int QVX_ChangeConfiguration(const QvxInstrument& instrument, int ipIndex, int ipFlag,
                            const RowStatePictures& pictures, int statusColumn,
                            MeasureThreadContext* context, ConfigurationList& list, int index) {
    // Both callers name an existing item; an index that does not is refused
    // before anything reaches the port.
    if (index < 1 || static_cast<std::size_t>(index) > list.size()) {
        return 0;
    }
    ConfigurationEntry entry = list[static_cast<std::size_t>(index - 1)];
    const Report report{entry.row, pictures, statusColumn, context};
    // Taken once, so that one call does not switch between the two ways of
    // reaching a port half-way.
    const bool internalInputs = EDITION == EDITION_TS_ROUTER && Router.type == ROUTER_TYPE_INTERN;
    const bool externalRouter = EDITION == EDITION_TS_ROUTER && !internalInputs;

    // Without a router the instrument's own ports are the inputs: the
    // entry's port becomes the only one switched on.
    if (internalInputs) {
        if (QVX_DisableAllPorts(instrument, list, index, pictures, statusColumn, context) == 0 ||
            QVX_SelectPort(instrument, entry, pictures, statusColumn, context) == 0) {
            return 0;
        }
        // Only the cycles move the active input on the main panel; applying
        // one row from the table leaves it where the cycles left it.
        if (context != nullptr) {
            Router.analyzerIndex = entry.analyzer;
            Router.portNumber = entry.port;
            if (ShowInputsHook != nullptr) {
                ShowInputsHook();
            }
        }
    }

    if (QVX_CheckForMonitoringStopLog(instrument, entry, pictures, statusColumn, context) == 0) {
        return 0;
    }
    if (context != nullptr) {
        context->monitoringStopped = 1;
    }

    // A measurement thread writes the monitoring configuration only when it
    // changes; the table thread knows nothing of the port and always writes.
    if (context == nullptr ||
        context->lastMonitorConfiguration != context->currentEntry.monitorConfigurationIndex) {
        if (QVX_SetMonitorConfiguration(instrument, entry, pictures, statusColumn, context) == 0) {
            return 0;
        }
        if (context != nullptr) {
            const int configuration = context->currentEntry.monitorConfigurationIndex;
            context->lastMonitorConfiguration = configuration;
            // An index the thread's list does not hold has no limits known
            // to the thread: its readings are judged against none, never
            // against the limits of the entry configured before, nor against
            // limits of 0, which hold no level below 0 dBm and no BER above 0.
            RfLimits limits;
            if (LimitsCopied()) {
                const bool listed = QVX_GetMonitorConfigurationLimits(context->instrument,
                                                                      configuration, limits) != 0;
                context->instrument.currentLimits =
                    listed ? std::optional<RfLimits>(limits) : std::nullopt;
            }
        }
    }

    FunctionStatus status = qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
    int routerSelected = 1;
    for (;;) {
        status = WriteParameters(instrument, entry, ipIndex, ipFlag);
        if (status.code >= 0 ||
            report.Retry(QVX_FunctionStatusToS256(kSetConfigurationFailed, status)) == 0) {
            break;
        }
    }
    if (status.code >= 0) {
        CallEndErrorHandling();
    }

    if (externalRouter) {
        for (;;) {
            routerSelected = RouterSelectInput(entry.port);
            if (routerSelected != 0 || report.Retry(kSelectRouterInputFailed) == 0) {
                break;
            }
        }
        if (routerSelected != 0) {
            CallEndErrorHandling();
        }
    }

    if (status.code < 0 || routerSelected == 0) {
        return 0;
    }

    WaitForSettling(instrument, entry, context);
    // Cycles (or a session) that end meanwhile configure no further.
    if (!PauseUnlessCyclesEnd(0, context)) {
        return 0;
    }

    const int textsWritten = externalRouter
                                 ? WriteUserTextsRotating(instrument, entry, list, index, report)
                                 : WriteUserTexts(instrument, entry, report);
    if (textsWritten == 0) {
        return 0;
    }

    if (QVX_ClearLog(instrument, entry, pictures, statusColumn, context) == 0) {
        return 0;
    }
    if (context != nullptr) {
        context->logSequenceNumber = LOG_SEQUENCE_NONE_READ;
    }

    if (QVX_MonitorStart(instrument, entry, pictures, statusColumn, context) == 0) {
        return 0;
    }
    if (context != nullptr) {
        context->monitoringStopped = 0;
    }
    return 1;
}
