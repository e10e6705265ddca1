// The measurement thread: its start, its loop over the entries and its end.

#include <mutex>

#include "Edition.h"
#include "GuiRecord.h"
#include "MeasureControl.h"
#include "MeasureEngine.h"
#include "MeasureHooks.h"
#include "MeasureQvxControl.h"
#include "MeasureRecord.h"
#include "ProgressControl.h"
#include "QvxHostSwControl.h"
#include "RouterControl.h"
#include "UserInterface.h"
#include "gui.h"
#include "pal.h"

namespace {

constexpr int kNewSessionTimeoutMs = 5000;
constexpr const char* kNewSessionText = ">>> Couldn't execute (New SNMP session).\n";

bool RouterIsIntern() {
    return EDITION == EDITION_TS_ROUTER && Router.type == ROUTER_TYPE_INTERN;
}

bool ReadsRfValues() {
    return EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC;
}

bool AgentEdition() {
    return EDITION == EDITION_DVB_T2 || EDITION == EDITION_DVB_S || EDITION == EDITION_DVB_TH ||
           EDITION == EDITION_J83;
}

// The thread's own copies of the row-state images, from the main panel's
// hidden pictures.
void LoadPictures(RowStatePictures& pictures) {
    const int panel = Gui.mainPanel;
    GetCtrlBitmap(panel, PICTURE_CLOCK, pictures.clockPicture);
    GetCtrlBitmap(panel, PICTURE_MEASURE, pictures.measurePicture);
    GetCtrlBitmap(panel, PICTURE_LOGGING, pictures.loggingPicture);
    GetCtrlBitmap(panel, PICTURE_SAVING, pictures.savingPicture);
    GetCtrlBitmap(panel, PICTURE_CHECK, pictures.checkPicture);
    GetCtrlBitmap(panel, PICTURE_SLEEPING, pictures.sleepingPicture);
    GetCtrlBitmap(panel, PICTURE_WARNING, pictures.warningPicture);
    GetCtrlBitmap(panel, PICTURE_CONFIGURE, pictures.configurePicture);
    GetCtrlBitmap(panel, PICTURE_WHITE, pictures.whitePicture);
    GetCtrlBitmap(panel, PICTURE_ERROR, pictures.errorPicture);
}

// Results and the sub-agent row of one measured entry, written one thread
// at a time; then its files. The files stay outside Measure.lock: a write,
// an open or the free-space question on a disk that stops answering would
// hold every thread's results and every stop with it. They need no lock of
// the cycles: an entry belongs to this thread alone, whose measurements
// come one after the other, so its lines keep their order and their file.
void WriteResults(MeasureThreadContext* context) {
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        Pal_GetStepProcessingTime(7);
        MeasureThreadWriteToTable(context);
        Pal_GetStepProcessingTime(8);
        if (AgentEdition() && RunningOnWhichQvx() == 1) {
            const ConfigurationEntry& entry = context->currentEntry;
            const AnalyzerPort* port = EntryPortRecord(context->instrument, entry);
            MeasureSnmpAgentUpdateAlias(
                EDITION, port != nullptr ? port->hasW61 : 0, entry.dvbsStandardIndex == 1 ? 1 : 0,
                entry.agentAliasRow, &context->results, static_cast<int>(context->logList.size()));
        }
        Pal_GetStepProcessingTime(12);
    }
    MeasureThreadWriteToFile(context);
    Pal_GetStepProcessingTime(13);
}

// One loop step for the current entry.
void MeasureCurrentEntry(MeasureThreadContext* context) {
    context->currentEntry = context->entries[static_cast<std::size_t>(context->currentIndex - 1)];
    const int resumes = context->resumeCount;
    if (MeasureThreadCheckButtonsAndWaitAndGetLogs(context, 0, std::string(), 0, 0) == 0) {
        return;
    }
    if (MeasureThreadCheckActivePeriod(context) == 0) {
        // Parked and resumed inside the test (a restart, or a jump chosen
        // during the pause, has set the entry to take): that entry from the
        // top, not the one after it.
        if (context->resumeCount != resumes || MeasureThreadCheckAbort(context) == 1) {
            return;
        }
        context->repetitionCount = 0;
        MeasureThreadAdvance(context);
        return;
    }
    MeasureThreadActiveCycleInitialisation(context);
    if (MeasureThreadAnalyzerInputConfigurationCheck(context) == 0) {
        return;
    }
    Pal_BeginCycle(context->currentEntry.alias);
    if (MeasureThreadConfigurationSet(context) == 0) {
        return;
    }
    if (context->loggingEnabled == 1) {
        Pal_GetStepProcessingTime(5);
        if (ReadsRfValues() && MeasureThreadGetRfValues(context) == 0) {
            return;
        }
        // A step that failed meanwhile may have failed for an instrument
        // that restarted under the entry: what was measured then belongs to
        // a port set back to its defaults, and the entry is taken again once
        // its port is set up anew.
        if (context->instrumentStepFailed == 1 && QVX_InstrumentRestarted(context) == 1) {
            return;
        }
        Pal_GetStepProcessingTime(6);
        WriteResults(context);
        Pal_GetStepProcessingTime(14);
    } else {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        SetCellPicture(1, context->currentEntry.row, context->pictures.checkPicture);
    }
    if (context->loggingEnabled == 1 && MeasureThreadRepeatMeasurement(context) == 1) {
        return;
    }
    MeasureThreadAdvance(context);
}

}  // namespace

const AnalyzerPort* EntryPortRecord(const QvxInstrument& instrument,
                                    const ConfigurationEntry& entry) {
    if (entry.analyzer < 0 || entry.analyzer >= kMaxAnalyzers || entry.port < 1 ||
        entry.port > kMaxPorts) {
        return nullptr;
    }
    return &instrument.analyzers[static_cast<std::size_t>(entry.analyzer)]
                .ports[static_cast<std::size_t>(entry.port - 1)];
}

void MeasureThreadAdvance(MeasureThreadContext* context) {
    SetCellColour(2, context->currentEntry.row, kWhiteColour);
    ++context->currentIndex;
    if (context->currentIndex > context->entryCount) {
        MeasureThreadFinishCycle(context, 0);
    }
}

void MeasureThread() {
    Measure.lock.lock();
    MeasureThreadContext* context = Measure.handover;
    Measure.handover = nullptr;
    if (MeasureThreadInit(context) == 1) {
        while (MeasureThreadCheckAbort(context) == 0) {
            MeasureCurrentEntry(context);
            Pal_GetStepProcessingTime(15);
            Pal_AppendResultsToFile();
        }
    }
    MeasureThreadTerminate(context);
    delete context;
}

int MeasureThreadInit(MeasureThreadContext* context) {
    context->lastMonitorConfiguration = -1;
    context->lastConfiguredIndex = -1;
    context->restartPending = 0;
    context->noFurtherInformation = 0;
    context->repetitionCount = 0;
    context->firstInactiveIndex = 0;
    context->logList.clear();
    context->logSequenceNumber = LOG_SEQUENCE_NONE_READ;
    context->ipInputActivated = 0;
    context->monitoringStopped = 0;
    context->results = RfResults{};
    LoadPictures(context->pictures);
    Measure.lock.unlock();

    context->currentEntry = context->entries.front();
    if (ReadsRfValues()) {
        const int index = context->currentEntry.monitorConfigurationIndex;
        const auto& configurations = context->instrument.monitorConfigurations;
        // A configuration the list does not hold has no limits to judge by.
        if (index >= 0 && static_cast<std::size_t>(index) < configurations.size()) {
            context->instrument.currentLimits =
                configurations[static_cast<std::size_t>(index)].limits;
        } else {
            context->instrument.currentLimits.reset();
        }
    }
    // The start barrier: no thread goes on before all exist and are counted.
    { std::lock_guard<OwnedLock> barrier(Measure.startLock); }

    const int row = context->currentEntry.row;
    SetCellColour(2, row, kWorkingColour);
    SetCellDimmed(1, row, 0);
    SetCellPicture(1, row, context->pictures.configurePicture);

    QvxInstrument& instrument = context->instrument;
    for (;;) {
        const FunctionStatus status = QVX_NewSession(instrument.agentAddress, instrument.community,
                                                     kNewSessionTimeoutMs, 0, instrument.session);
        if (status.code >= 0) {
            CallEndErrorHandling();
            break;
        }
        instrument.session = 0;
        // A retry given up by a pause or stop is taken up again once the
        // thread has resumed: only the end of the cycles gives up the start.
        if (CallErrorHandling(QVX_FunctionStatusToS256(kNewSessionText, status), kRetryColour,
                              kRetrySleepMs, row, context->pictures.configurePicture,
                              context->pictures.warningPicture, 1, context) == 0 &&
            MeasureThreadCheckAbort(context) == 1) {
            return 0;
        }
    }
    while (RouterIsIntern() &&
           QVX_DisableAllPorts(instrument, context->entries, context->currentIndex,
                               context->pictures, 1, context) == 0) {
        if (MeasureThreadCheckAbort(context) == 1) {
            return 0;
        }
    }
    return 1;
}

int MeasureThreadCheckAbort(MeasureThreadContext*) {
    std::lock_guard<OwnedLock> guard(Measure.lock);
    return Measure.runControl == RUN_TERMINATE ? 1 : 0;
}

void MeasureThreadFinishCycle(MeasureThreadContext* context, int withWhitePicture) {
    for (const ConfigurationEntry& entry : context->entries) {
        SetCellColour(2, entry.row, kWhiteColour);
        SetCellDimmed(1, entry.row, 1);
        if (withWhitePicture == 1) {
            SetCellPicture(1, entry.row, context->pictures.whitePicture);
        }
    }
    context->currentIndex = 1;
}

void MeasureThreadTerminate(MeasureThreadContext* context) {
    if (RouterIsIntern()) {
        Router.analyzerIndex = -1;
        Router.portNumber = -1;
        if (ShowInputsHook != nullptr) {
            ShowInputsHook();
        }
    }
    QVX_CloseSession(context->instrument.session);
    context->instrument.session = 0;
    if (Progress.lock.HeldByCurrentThread()) {
        Progress.lock.unlock();
    }
    context->logList.clear();
    // Before the thread is counted out, so that whoever sees the cycles ended
    // finds their files closed and cut back; without Measure.lock, which a
    // disk that stops answering would hold.
    for (ConfigurationEntry& entry : context->entries) {
        MeasureEndOutputFile(entry.measurementFile);
        MeasureEndOutputFile(entry.logFile);
    }

    bool last = false;
    {
        ScopedOwnedLock guard(Measure.lock);
        for (ConfigurationEntry& entry : context->entries) {
            SetCellColour(2, entry.row, kEndedColour);
        }
        // The count falls in one step with the wake-up: whoever sees the
        // thread gone finds it done with Measure (the last one's teardown
        // still counts as running).
        Measure.wake.Notify([&last] {
            --Measure.threadCount;
            last = Measure.threadCount == 0;
            if (last) {
                Measure.teardownRunning = 1;
            }
        });
    }
    if (last) {
        // Outside Measure.lock: the switch of the table writes the status
        // line, whose lock comes before the measurement lock.
        ReturnToConfigurationTable();
        // The thread's last touch of a shared record: a stop or the end of
        // the program may follow at once.
        Measure.wake.Notify([] { Measure.teardownRunning = 0; });
    }
    context->entries.clear();
    context->instrument.monitorConfigurations.clear();
}
