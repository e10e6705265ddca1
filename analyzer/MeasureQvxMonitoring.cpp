// Monitoring on one port: start (with the wait for the LED), stop (with the
// wait for the stop event in the log), the monitoring configuration, the log
// clearing and the TS sync loss check.

#include "Clock.h"
#include "MeasureQvxControl.h"
#include "MeasureQvxFrame.h"
#include "qvxMib.h"

namespace {

constexpr const char* kMonitoringControl = ".3.1.3.9.1.1";
constexpr const char* kLogClear = ".3.1.3.9.1.2";
constexpr const char* kMonitoringConfigurationName = ".3.1.2.5.1.25";
constexpr const char* kLedState = ".3.1.2.5.1.20";

constexpr int kMonitoringOn = 1;
constexpr int kMonitoringOff = 2;
constexpr int kLedGrey = 0;
constexpr int kLedLos = 4;

constexpr int kLedPolls = 20;
constexpr int kLedPollMs = 500;
constexpr int kStopPasses = 100;
constexpr int kStopPassMs = 100;

int Retry(const char* message, const std::function<FunctionStatus()>& attempt,
          const ConfigurationEntry& entry, const RowStatePictures& pictures, int statusColumn,
          MeasureThreadContext* context) {
    return RetryPortOperation(message, attempt, entry.row, pictures.configurePicture,
                              pictures.warningPicture, statusColumn, context);
}

// The LED state, retried until read (1) or given up (0); with uptimeOf the
// read carries the instrument's up-time (GetPortInteger).
int ReadLed(const QvxInstrument& instrument, const PortAddress& port, const char* message,
            const ConfigurationEntry& entry, const RowStatePictures& pictures, int statusColumn,
            MeasureThreadContext* context, std::int32_t& led,
            MeasureThreadContext* uptimeOf = nullptr) {
    return Retry(
        message, [&] { return GetPortInteger(instrument, port, kLedState, led, uptimeOf); }, entry,
        pictures, statusColumn, context);
}

}  // namespace

int QVX_MonitorStart(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                     const RowStatePictures& pictures, int statusColumn,
                     MeasureThreadContext* context) {
    const PortAddress port = RouterFedPort(instrument, entry);
    if (Retry(
            ">>> Couldn't execute (Monitor start).\n",
            [&] { return SetPortInteger(instrument, port, kMonitoringControl, kMonitoringOn); },
            entry, pictures, statusColumn, context) == 0) {
        return 0;
    }
    return QVX_CheckForMonitoringStart(instrument, entry, pictures, statusColumn, context);
}

int QVX_CheckForMonitoringStart(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                                const RowStatePictures& pictures, int statusColumn,
                                MeasureThreadContext* context) {
    const PortAddress port = RouterFedPort(instrument, entry);
    for (int polls = 0; polls < kLedPolls; ++polls) {
        if (!PauseUnlessCyclesEnd(kLedPollMs, context)) {
            return 0;
        }
        // A failed read that is retried goes out again at once and is not
        // counted: the pause belongs to the poll, not to the retry.
        std::int32_t led = kLedGrey;
        if (ReadLed(instrument, port, ">>> Couldn't execute (Check for monitoring start).\n", entry,
                    pictures, statusColumn, context, led) == 0) {
            return 0;
        }
        if (led != kLedGrey) {
            return 1;
        }
    }
    // A port whose LED stays grey counts as started all the same.
    return 1;
}

int QVX_MonitorStop(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                    const RowStatePictures& pictures, int statusColumn,
                    MeasureThreadContext* context) {
    const PortAddress port = RouterFedPort(instrument, entry);
    return Retry(
        ">>> Couldn't execute (Monitor stop).\n",
        [&] { return SetPortInteger(instrument, port, kMonitoringControl, kMonitoringOff); }, entry,
        pictures, statusColumn, context);
}

int QVX_SetMonitorConfiguration(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                                const RowStatePictures& pictures, int statusColumn,
                                MeasureThreadContext* context) {
    const PortAddress port = RouterFedPort(instrument, entry);
    // The entry's field holds at most 299 characters; the name goes as it
    // stands, without a terminating NUL.
    const std::string name = CutText(entry.monitorConfiguration, kMonitorConfigurationLength - 1);
    return Retry(
        ">>> Couldn't execute (Set monitor configuration).\n",
        [&] {
            if (!port.valid) {
                return UnaddressableSet();
            }
            BindingList list;
            const FunctionStatus attached = qvx_AttachOctstringSetBinding(
                list, instrument.baseOid, PortIndexOid(kMonitoringConfigurationName, port), name);
            if (attached.code < 0) {
                return attached;
            }
            return qvx_SetAllBindings(instrument.session, std::move(list));
        },
        entry, pictures, statusColumn, context);
}

int QVX_ClearLog(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                 const RowStatePictures& pictures, int statusColumn,
                 MeasureThreadContext* context) {
    const PortAddress port = RouterFedPort(instrument, entry);
    return Retry(
        ">>> Couldn't execute (Clear log).\n",
        [&] { return SetPortInteger(instrument, port, kLogClear, 1); }, entry, pictures,
        statusColumn, context);
}

int QVX_GetMonitorConfigurationLimits(const QvxInstrument& instrument, int index,
                                      RfLimits& limits) {
    if (index < 0 || static_cast<std::size_t>(index) >= instrument.monitorConfigurations.size()) {
        return 0;
    }
    limits = instrument.monitorConfigurations[static_cast<std::size_t>(index)].limits;
    return 1;
}

int QVX_CheckForMonitoringStopLog(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                                  const RowStatePictures& pictures, int statusColumn,
                                  MeasureThreadContext* context) {
    const PortAddress port = RouterFedPort(instrument, entry);
    if (QVX_MonitorStop(instrument, entry, pictures, statusColumn, context) == 0) {
        return 0;
    }
    if (!port.valid) {
        return 1;
    }
    // Looks at the newest entry first and walks back one entry per pass
    // while nothing new arrives; a new entry sends it back to the newest.
    // Failed reads only use up their pass, but a read that finds no answer
    // ends the watch: its passes would each wait out the reply time-out,
    // 100 of them in silence while the window read as running normally, and
    // the next step's request shows the outage through ErrorHandling.
    bool haveNewest = false;
    std::uint32_t newest = 0;
    std::uint32_t cursor = 0;
    for (int pass = 0; pass < kStopPasses; ++pass) {
        if (!PauseUnlessCyclesEnd(kStopPassMs, context)) {
            return 0;
        }
        std::uint32_t highest = 0;
        BindingList info;
        if (qvx_AttachGetLogInfoSequenceNumberMax(info, instrument.baseOid, port.mac, port.port,
                                                  &highest)
                .code < 0) {
            continue;
        }
        const FunctionStatus infoRead = qvx_GetAllBindings(instrument.session, std::move(info));
        if (NoAnswer(infoRead)) {
            return 1;
        }
        if (infoRead.code < 0) {
            continue;
        }
        if (!haveNewest || highest != newest || cursor == 0) {
            haveNewest = true;
            newest = highest;
            cursor = highest;
        } else {
            --cursor;
        }
        std::int32_t event = 0;
        BindingList read;
        if (qvx_AttachGetLogEntryEvent(read, instrument.baseOid, port.mac, port.port, cursor,
                                       &event)
                .code < 0) {
            continue;
        }
        const FunctionStatus eventRead = qvx_GetAllBindings(instrument.session, std::move(read));
        if (NoAnswer(eventRead)) {
            return 1;
        }
        if (eventRead.code < 0) {
            continue;
        }
        if (event == LOG_EVENT_MONITORING_STOP) {
            return 1;
        }
    }
    return 1;
}

int QVX_CheckForTsSyncLoss(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                           const RowStatePictures& pictures, int statusColumn,
                           MeasureThreadContext* context) {
    const PortAddress port = RouterFedPort(instrument, entry);
    std::int32_t led = kLedGrey;
    // The read of a port that stays set up carries the instrument's up-time:
    // in the TS Router edition without a router it is the only read there.
    if (ReadLed(instrument, port, ">>> Couldn't execute (Check for TS sync loss).\n", entry,
                pictures, statusColumn, context, led, context) == 0) {
        return -1;
    }
    return led == kLedLos ? 1 : 0;
}
