// The end of a measured entry: its files, and the judgement whether it is
// measured again, the thread moves on, or all cycles pause.

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "Edition.h"
#include "GuiRecord.h"
#include "MeasureControl.h"
#include "MeasureEngine.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

constexpr double kMillion = 1000000.0;

// A limit that is not a finite number holds no value within it.
bool Below(double value, double limit) {
    return !std::isfinite(limit) || !(value >= limit);
}

bool Above(double value, double limit) {
    return !std::isfinite(limit) || !(value <= limit);
}

bool Outside(double value, double low, double high) {
    return Below(value, low) || Above(value, high);
}

bool LevelsOutside(const RfResults& r, const RfLimits& l, bool withPer) {
    bool outside = Outside(r.level.value, l.levelMin, l.levelMax);
    outside |= Outside(r.mer.value, l.merMin, kMillion);
    if (withPer) {
        outside |= Outside(r.per.value, 0.0, l.perMax);
    }
    return outside;
}

// The edition's lock tests: they need no limit.
bool LockLost(const RfResults& r) {
    switch (EDITION) {
        case EDITION_DVB_TH:
            return r.carrierLocked != 1 || r.dvbtAgcLocked != 1 || r.dvbtMpegLocked != 1;
        case EDITION_DVB_S:
            return r.carrierLocked != 1;
        case EDITION_J83:
            return r.carrierLocked != 1 || r.cableMpegLocked != 1;
        case EDITION_DVB_T2:
            return r.carrierLocked != 1 || r.dvbt2AgcLocked != 1 || r.dvbt2MpegLocked != 1;
        case EDITION_IP:
            return r.ipDataType != 2;
        default:
            return false;
    }
}

// The values beyond the limits of the configuration in use, with the fixed
// bounds that go with them.
bool ValuesOutside(const RfResults& r, const ConfigurationEntry& entry,
                   const QvxInstrument& instrument, const RfLimits& l) {
    bool outside = false;
    switch (EDITION) {
        case EDITION_DVB_TH: {
            outside |= LevelsOutside(r, l, true);
            outside |= Outside(r.dvbtBerAfterViterbi.value, 0.0, l.dvbtBerAfterViterbiMax);
            const AnalyzerPort* port = EntryPortRecord(instrument, entry);
            if (port != nullptr && port->hasW61 != 0) {
                outside |= Outside(r.dvbtBerBeforeViterbi.value, 0.0, l.dvbtBerBeforeViterbiMax);
            }
            break;
        }
        case EDITION_DVB_S:
            outside |= LevelsOutside(r, l, true);
            outside |= Outside(r.dvbsCn.value, l.dvbsCnMin, kMillion);
            outside |= Outside(r.dvbsEbn0.value, l.dvbsEbn0Min, kMillion);
            outside |= Outside(r.dvbsBerFirst.value, 0.0, l.dvbsBerFirstMax);
            if (entry.dvbsStandardIndex == 1 || instrument.isQvxs != 0) {
                outside |= Outside(r.dvbsBerSecond.value, 0.0, l.dvbsBerSecondMax);
            }
            break;
        case EDITION_J83:
            outside |= LevelsOutside(r, l, true);
            outside |= Outside(r.cableBerBeforeRs.value, 0.0, l.cableBerBeforeRsMax);
            break;
        case EDITION_DVB_T2:
            outside |= LevelsOutside(r, l, false);
            outside |= Outside(r.dvbt2BerBeforeLdpc.value, 0.0, l.dvbt2BerBeforeLdpcMax);
            outside |= Outside(r.dvbt2BerBeforeBch.value, 0.0, l.dvbt2BerBeforeBchMax);
            outside |= Above(std::fabs(static_cast<double>(r.dvbt2FrequencyOffset)),
                             l.dvbt2FrequencyOffsetMax);
            outside |= Above(std::trunc(std::fabs(r.dvbt2BitrateOffsetPpm.value)),
                             l.dvbt2BitrateOffsetMax);
            break;
        case EDITION_IP:
            outside |= Outside(r.ipDataLength, l.ipDataLengthMin, l.ipDataLengthMax);
            outside |= Outside(r.ipBitRate, l.ipBitRateMin, l.ipBitRateMax);
            outside |= Outside(r.ipTsBitRate, l.ipTsBitRateMin, l.ipTsBitRateMax);
            outside |=
                Outside(r.ipNominalTsBitRate, l.ipNominalTsBitRateMin, l.ipNominalTsBitRateMax);
            outside |= Outside(r.ipMdiDelayFactor, 0.0, l.ipLimit8310);
            outside |= Outside(r.ipMdiMediaLossRate, 0.0, l.ipLimit8320);
            break;
        default:
            break;
    }
    return outside;
}

}  // namespace

bool MeasureEntryHasError(const RfResults& r, const ConfigurationEntry& entry,
                          const QvxInstrument& instrument, int worstLogClass) {
    bool error = worstLogClass < 4 || LockLost(r);
    // Without limits known for the configuration no value lies beyond one.
    if (instrument.currentLimits.has_value()) {
        error |= ValuesOutside(r, entry, instrument, *instrument.currentLimits);
    }
    return error;
}

void MeasureThreadWriteToFile(MeasureThreadContext* context) {
    ConfigurationEntry& working = context->currentEntry;
    MeasureWriteMeasurementToFiles(working, context->results, context->logList);
    context->logList.clear();
    // Only what the cycle keeps in its copy goes back: the port
    // reconfiguration writes into the list itself (the user-text variant),
    // and that must survive.
    ConfigurationEntry& stored =
        context->entries[static_cast<std::size_t>(context->currentIndex - 1)];
    stored.measurementFile = working.measurementFile;
    stored.logFile = working.logFile;
    stored.errorLogsSinceStart = working.errorLogsSinceStart;
    stored.worstLogClassSinceStart = working.worstLogClassSinceStart;
}

int MeasureThreadRepeatMeasurement(MeasureThreadContext* context) {
    if (EDITION == EDITION_BASIC) {
        return 0;
    }
    const int row = context->currentEntry.row;
    int dimmed = 0;
    GetTableCellAttribute(Table.panel, Table.control, EngineCell(1, row), CellAttr::Dimmed, dimmed);
    if (dimmed != 0) {
        context->repetitionCount = 0;
        return 0;
    }
    if (!MeasureEntryHasError(context->results, context->currentEntry, context->instrument,
                              context->worstLogClass)) {
        context->repetitionCount = 0;
        SetCellPicture(1, row, context->pictures.checkPicture);
        return 0;
    }
    ++context->repetitionCount;
    const long long cycles = context->currentEntry.additionalCyclesOnError;
    if (context->repetitionCount <= std::llabs(cycles)) {
        return 1;
    }
    if (cycles < 0) {
        // Only running cycles pause: a stop or the end of the cycles stays.
        bool paused = false;
        {
            std::lock_guard<OwnedLock> guard(Measure.lock);
            if (Measure.runControl == RUN_ACTIVE) {
                Measure.runControl = RUN_PAUSE;
                Measure.pauseOnErrorPending = 1;
                paused = true;
            }
        }
        Measure.wake.Notify();
        if (paused) {
            // The paused state shows once every thread has parked (the
            // last to park shows it); until then nothing can be pressed.
            for (const int control :
                 {PICTUREBUTTON_RUN, PICTUREBUTTON_PAUSE, PICTUREBUTTON_TABLE}) {
                SetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::Dimmed, 1);
            }
        }
    }
    context->repetitionCount = 0;
    SetCellPicture(1, row, context->pictures.errorPicture);
    return 0;
}
