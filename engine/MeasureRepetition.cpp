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

bool LevelsBad(const RfResults& r, const RfLimits& l, bool withPer) {
    bool bad = r.carrierLocked != 1;
    bad |= Outside(r.level.value, l.levelMin, l.levelMax);
    bad |= Outside(r.mer.value, l.merMin, kMillion);
    if (withPer) {
        bad |= Outside(r.per.value, 0.0, l.perMax);
    }
    return bad;
}

}  // namespace

bool MeasureEntryHasError(const RfResults& r, const ConfigurationEntry& entry,
                          const QvxInstrument& instrument, int worstLogClass) {
    const RfLimits& l = instrument.currentLimits;
    bool error = worstLogClass < 4;
    switch (EDITION) {
        case EDITION_DVB_TH: {
            error |= LevelsBad(r, l, true);
            error |= r.dvbtAgcLocked != 1 || r.dvbtMpegLocked != 1;
            error |= Outside(r.dvbtBerAfterViterbi.value, 0.0, l.dvbtBerAfterViterbiMax);
            const AnalyzerPort* port = EntryPortRecord(instrument, entry);
            if (port != nullptr && port->hasW61 != 0) {
                error |= Outside(r.dvbtBerBeforeViterbi.value, 0.0, l.dvbtBerBeforeViterbiMax);
            }
            break;
        }
        case EDITION_DVB_S:
            error |= LevelsBad(r, l, true);
            error |= Outside(r.dvbsCn.value, l.dvbsCnMin, kMillion);
            error |= Outside(r.dvbsEbn0.value, l.dvbsEbn0Min, kMillion);
            error |= Outside(r.dvbsBerFirst.value, 0.0, l.dvbsBerFirstMax);
            if (entry.dvbsStandardIndex == 1 || instrument.isQvxs != 0) {
                error |= Outside(r.dvbsBerSecond.value, 0.0, l.dvbsBerSecondMax);
            }
            break;
        case EDITION_J83:
            error |= LevelsBad(r, l, true);
            error |= r.cableMpegLocked != 1;
            error |= Outside(r.cableBerBeforeRs.value, 0.0, l.cableBerBeforeRsMax);
            break;
        case EDITION_DVB_T2:
            error |= LevelsBad(r, l, false);
            error |= r.dvbt2AgcLocked != 1 || r.dvbt2MpegLocked != 1;
            error |= Outside(r.dvbt2BerBeforeLdpc.value, 0.0, l.dvbt2BerBeforeLdpcMax);
            error |= Outside(r.dvbt2BerBeforeBch.value, 0.0, l.dvbt2BerBeforeBchMax);
            error |= Above(std::fabs(static_cast<double>(r.dvbt2FrequencyOffset)),
                           l.dvbt2FrequencyOffsetMax);
            error |= Above(std::trunc(std::fabs(r.dvbt2BitrateOffsetPpm.value)),
                           l.dvbt2BitrateOffsetMax);
            break;
        case EDITION_IP:
            error |= r.ipDataType != 2;
            error |= Outside(r.ipDataLength, l.ipDataLengthMin, l.ipDataLengthMax);
            error |= Outside(r.ipBitRate, l.ipBitRateMin, l.ipBitRateMax);
            error |= Outside(r.ipTsBitRate, l.ipTsBitRateMin, l.ipTsBitRateMax);
            error |=
                Outside(r.ipNominalTsBitRate, l.ipNominalTsBitRateMin, l.ipNominalTsBitRateMax);
            error |= Outside(r.ipMdiDelayFactor, 0.0, l.ipLimit8310);
            error |= Outside(r.ipMdiMediaLossRate, 0.0, l.ipLimit8320);
            break;
        default:
            break;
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
