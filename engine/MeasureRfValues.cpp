// The RF values of a measured entry: the lock state, the edition's
// measurement row in one batched read, the plausibility of the reading, the
// clearing of what is not valid, and the time stamp.
//
// Every range test compares floating-point values as they are: a huge
// value, an infinity or a NaN is never converted to an integer, and a
// comparison with a NaN fails the test.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "Edition.h"
#include "GuiRecord.h"
#include "MeasureControl.h"
#include "MeasureEngine.h"
#include "MeasureQvxControl.h"
#include "MeasureRecord.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

// Serves both as the bound of the plausibility tests and as the divisor that turns symbols per
// second into MSymb/s.
constexpr double kMillion = 1000000.0;
constexpr double kStuckBer = 0.002;
constexpr const char* kGetMeasurementText = ">>> Couldn't execute (Get measurement).\n";

// Invalid, or its absolute value, truncated toward zero, above a million.
bool BeyondMillion(const MeasureFloat& value) {
    // The negated comparison makes a NaN count as beyond. Truncation lets the fraction above the
    // bound pass: 1000000.9 becomes 1000000 and is accepted, 1000001.0 is not.
    return value.valid == 0 || !(std::trunc(std::fabs(value.value)) <= kMillion);
}

// Unlike BeyondMillion this does not truncate, so 1000000.5 is bad here. A negative value is bad
// as well, and so is a NaN, because the range test is negated.
bool BadPer(const MeasureFloat& value) {
    return value.valid == 0 || !(value.value >= 0.0 && value.value <= kMillion);
}

// Both ends are allowed: a BER of exactly 0 or exactly 1 is plausible.
bool BadBer(const MeasureFloat& value) {
    return value.valid == 0 || !(value.value >= 0.0 && value.value <= 1.0);
}

// An enumerated value shown as ring item v + 1 of a ring of n items.
bool BadRing(int value, int items) {
    // Value -1 is ring item 0. With 5 items the values -1 to 3 pass, which are items 0 to 4. With
    // 0 items no value can pass.
    return value < -1 || value > items - 2;
}

// The bounds are inclusive. The 64-bit parameters take signed and unsigned 32-bit fields alike
// without changing their value.
bool Outside(std::int64_t value, std::int64_t low, std::int64_t high) {
    return value < low || value > high;
}

// Fills the list with the bindings of the running edition's measurement row; nothing is requested
// from the instrument until the caller hands the list to qvx_GetAllBindings. An edition without
// such a row leaves the list empty.
FunctionStatus AttachMeasurement(BindingList& list, MeasureThreadContext* context) {
    switch (EDITION) {
        case EDITION_DVB_TH:
            return QVX_AttachDvbTMeasurement(list, context);
        case EDITION_DVB_S:
            return QVX_AttachDvbSMeasurement(list, context);
        case EDITION_J83:
            return QVX_AttachDvbCMeasurement(list, context);
        case EDITION_IP:
            return QVX_AttachIpMeasurement(list, context);
        case EDITION_DVB_T2:
            return QVX_AttachDvbT2Measurement(list, context);
        default:
            return FunctionStatus{};
    }
}

// A BER that the instrument reports only as a lower bound is kept as 0.002
// with its mark, so that displays still show it as a bound.
void StuckBer(MeasureFloat& value) {
    // The mark itself stays set. Since 0.002 lies between 0 and 1, a valid bound then passes
    // BadBer whatever number came with it, and the limit test on error compares 0.002 with the
    // limit.
    if (value.greaterThan != 0) {
        value.value = kStuckBer;
    }
}

void ApplyGreaterThanRule(RfResults& r) {
    switch (EDITION) {
        case EDITION_DVB_TH:
            StuckBer(r.dvbtBerAfterViterbi);
            StuckBer(r.dvbtBerBeforeViterbi);
            break;
        case EDITION_DVB_S:
            StuckBer(r.dvbsBerFirst);
            StuckBer(r.dvbsBerSecond);
            break;
        case EDITION_J83:
            StuckBer(r.cableBerBeforeRs);
            break;
        case EDITION_DVB_T2:
            StuckBer(r.dvbt2BerBeforeLdpc);
            StuckBer(r.dvbt2BerBeforeBch);
            break;
        default:
            break;
    }
}

// Shared by the editions that measure level and MER. DVB-T2 passes false because its row is judged
// without a PER.
bool CommonLevelsBad(const RfResults& r, bool withPer) {
    bool bad = BeyondMillion(r.level);
    bad |= BeyondMillion(r.mer);
    if (withPer) {
        bad |= BadPer(r.per);
    }
    return bad;
}

// The numbers given to rings are columns of the measurement table. They must follow the table's
// layout: a moved column would judge a value against the wrong ring.
bool DvbtImplausible(const RfResults& r, bool hasW61, const std::function<int(int)>& rings) {
    bool bad = CommonLevelsBad(r, true);
    bad |= BadRing(r.dvbtConstellation, rings(7));
    bad |= BadRing(r.dvbtFftMode, rings(8));
    bad |= BadRing(r.dvbtGuardInterval, rings(9));
    bad |= BadRing(r.dvbtCodeRate, rings(10));
    bad |= BadRing(r.dvbtHierarchy, rings(11));
    bad |= r.dvbtCellId > 65535u;
    bad |= BadBer(r.dvbtBerAfterViterbi);
    // Without W61 these two values are not judged, so whatever they hold cannot unlock the
    // reading.
    if (hasW61) {
        bad |= BadRing(r.dvbtSidebandPosition, rings(18));
        bad |= BadBer(r.dvbtBerBeforeViterbi);
    }
    return bad;
}

bool DvbsImplausible(const RfResults& r, bool secondBer, const std::function<int(int)>& rings) {
    bool bad = CommonLevelsBad(r, true);
    bad |= BadRing(r.dvbsConstellation, rings(5));
    bad |= BadRing(r.dvbsPilots, rings(6));
    bad |= BadRing(r.dvbsCodeRate, rings(7));
    bad |= BadRing(r.dvbsSpectrum, rings(8));
    bad |= BeyondMillion(r.dvbsCn);
    bad |= BeyondMillion(r.dvbsEbn0);
    bad |= BadBer(r.dvbsBerFirst);
    // The caller sets secondBer by the same condition under which ValuesOutside compares this BER
    // with its limit; the two must stay in step.
    if (secondBer) {
        bad |= BadBer(r.dvbsBerSecond);
    }
    return bad;
}

// Changes the reading as well as judging it, so it may run only once per reading: a second run
// would divide the symbol rate offset again.
bool CableImplausible(RfResults& r) {
    bool bad = CommonLevelsBad(r, true);
    // The bound applies to the raw symbols per second, so the test has to come before the
    // division. An offset of 2500 passes and is kept as 0.0025; one beyond the bound stays
    // unscaled and makes the reading bad.
    if (BeyondMillion(r.cableSymbolRateOffset)) {
        bad = true;
    } else {
        // Symbols per second to MSymb/s.
        r.cableSymbolRateOffset.value /= kMillion;
    }
    bad |= BeyondMillion(r.cableFrequencyOffset);
    bad |= BadBer(r.cableBerBeforeRs);
    return bad;
}

// Besides judging the row it derives the bitrate offset in ppm, which the limit test later reads.
// That value comes from a separate raw field, so repeating the call gives the same result.
bool Dvbt2Implausible(RfResults& r, const std::function<int(int)>& rings) {
    bool bad = CommonLevelsBad(r, false);
    bad |= r.dvbt2CellId > 65535u;
    bad |= r.dvbt2NetworkId > 65535u;
    bad |= BadRing(r.dvbt2Fft, rings(9));
    bad |= BadRing(r.dvbt2GuardInterval, rings(10));
    bad |= r.dvbt2PlpId > 255u;
    bad |= r.dvbt2PlpGroupId > 255u;
    bad |= BadRing(r.dvbt2PlpConstellation, rings(13));
    // Shown as item v itself: -1 is no item.
    bad |= r.dvbt2PlpRotated < 0 || r.dvbt2PlpRotated > rings(14) - 1;
    bad |= BadRing(r.dvbt2PlpCodeRate, rings(15));
    bad |= BadBer(r.dvbt2BerBeforeLdpc);
    bad |= BadBer(r.dvbt2BerBeforeBch);
    bad |= Outside(r.dvbt2LdpcIterations, 0, 1000000);
    // Judged as an item number itself, like the rotation above: with 3 items, 0 to 2 pass and -1
    // fails.
    bad |= r.dvbt2BbFramesAfterBch < 0 || r.dvbt2BbFramesAfterBch > rings(21) - 1;
    // Widened before the absolute value is taken, because the most negative 32-bit number has no
    // positive counterpart in 32 bits.
    bad |= std::llabs(static_cast<long long>(r.dvbt2FrequencyOffset)) > 1000000;
    // The raw offset counts hundredths of a ppm: 250 becomes 2.5, and the largest accepted value
    // becomes 10000 ppm. The bound marks are cleared because the integer source carries none.
    if (std::llabs(static_cast<long long>(r.dvbt2BitrateOffset)) <= 1000000) {
        r.dvbt2BitrateOffsetPpm.valid = 1;
        r.dvbt2BitrateOffsetPpm.value = r.dvbt2BitrateOffset / 100.0;
        r.dvbt2BitrateOffsetPpm.greaterThan = 0;
        r.dvbt2BitrateOffsetPpm.lessThan = 0;
    } else {
        r.dvbt2BitrateOffsetPpm.valid = 0;
        bad = true;
    }
    return bad;
}

// All these fields are integers, so no validity flag is tested. The bounds are inclusive: a data
// length of 2000 passes and 2001 fails, and 0 passes throughout.
bool IpImplausible(const RfResults& r) {
    bool bad = Outside(r.ipTsPacketsPerIpPacket, 0, 8);
    bad |= Outside(r.ipDataLength, 0, 2000);
    bad |= Outside(r.ipBitRate, 0, 1000000000);
    bad |= Outside(r.ipTsBitRate, 0, 500000000);
    bad |= Outside(r.ipNominalTsBitRate, 0, 500000000);
    bad |= Outside(r.ipInterarrivalJitter, 0, 1000000);
    bad |= Outside(r.ipMdiDelayFactor, 0, 1000000);
    bad |= Outside(r.ipMdiMediaLossRate, 0, 10000);
    return bad;
}

// Only the flag falls; the number and its bound marks stay as they were, so a reader has to look
// at valid before using them.
void Invalidate(MeasureFloat& value) {
    value.valid = 0;
}

void TimeStamp(RfResults& r) {
    DateTime now;
    {
        // The lock covers the clock reading and the change of the active control, and is released
        // before the thread's own results are filled in.
        std::lock_guard<OwnedLock> guard(Measure.lock);
        now = GetCurrentDateTime();
        SetActiveCtrl(Gui.mainPanel, PICTUREBUTTON_PAUSE);
    }
    r.hour = now.hour;
    r.minute = now.minute;
    // The milliseconds become the fraction: 12 s and 345 ms are stored as 12.345.
    r.seconds = now.second + now.millisecond / 1000.0;
    r.month = now.month;
    r.day = now.day;
    r.year = now.year;
}

}  // namespace

// AGC and MPEG locks do not count here. A reading with the carrier locked but MPEG lost keeps its
// values, while LockLost in the repetition step still treats it as an error.
int MeasureResultsLocked(const RfResults& results) {
    if (EDITION == EDITION_IP) {
        return results.ipDataType == 2 ? 1 : 0;
    }
    return results.carrierLocked == 1 ? 1 : 0;
}

// Meant for a fresh, locked reading, after the rule for BER bounds and before any clearing. The
// ring counts come through a function, so the tests themselves need no access to the table.
void MeasureCheckPlausibility(RfResults& results, const ConfigurationEntry& entry,
                              const QvxInstrument& instrument,
                              const std::function<int(int column)>& ringItems) {
    bool bad = false;
    switch (EDITION) {
        case EDITION_DVB_TH: {
            // An entry that names no port record is judged as one without W61.
            const AnalyzerPort* port = EntryPortRecord(instrument, entry);
            bad = DvbtImplausible(results, port != nullptr && port->hasW61 != 0, ringItems);
            break;
        }
        case EDITION_DVB_S:
            bad = DvbsImplausible(results, entry.dvbsStandardIndex == 1 || instrument.isQvxs != 0,
                                  ringItems);
            break;
        case EDITION_J83:
            bad = CableImplausible(results);
            break;
        case EDITION_DVB_T2:
            bad = Dvbt2Implausible(results, ringItems);
            break;
        case EDITION_IP:
            bad = IpImplausible(results);
            break;
        default:
            break;
    }
    // One bad value discards the whole row. A cell ID of 70000, for example, sets carrierLocked to
    // 2, the caller then clears the values, and LockLost reports an error that can lead to a
    // repetition.
    if (bad) {
        if (EDITION == EDITION_IP) {
            results.ipDataType = 0;
        } else {
            results.carrierLocked = 2;
        }
    }
}

// Measured values lose their valid flag, enumerations become -1 and counts or identifiers 0. The
// carrier state and the IP data type are left alone, so it can still be seen why the reading does
// not count as locked.
void MeasureClearUnlockedResults(RfResults& r) {
    if (EDITION != EDITION_IP) {
        Invalidate(r.level);
        Invalidate(r.mer);
        Invalidate(r.per);
    }
    switch (EDITION) {
        case EDITION_DVB_TH:
            r.dvbtAgcLocked = 0;
            r.dvbtMpegLocked = 0;
            // For these ring values -1 is shown as item 0, which exists in any ring that is not
            // empty.
            r.dvbtConstellation = -1;
            r.dvbtFftMode = -1;
            r.dvbtGuardInterval = -1;
            r.dvbtCodeRate = -1;
            r.dvbtHierarchy = -1;
            r.dvbtCellId = 0;
            Invalidate(r.dvbtBerAfterViterbi);
            Invalidate(r.dvbtBerBeforeViterbi);
            r.dvbtFrequencyOffset = 0;
            r.dvbtBitrateOffset = 0;
            r.dvbtSidebandPosition = -1;
            r.dvbtReferenceFrequencyLocked = 0;
            r.dvbtTimeSlicing = 0;
            r.dvbtMpeFec = 0;
            r.dvbtIndepthInterleaver = 0;
            break;
        case EDITION_DVB_S:
            r.dvbsConstellation = -1;
            r.dvbsPilots = -1;
            r.dvbsCodeRate = -1;
            r.dvbsSpectrum = -1;
            // Both BERs are cleared, whether or not the second one was judged for this entry.
            Invalidate(r.dvbsBerSecond);
            Invalidate(r.dvbsBerFirst);
            Invalidate(r.dvbsCn);
            Invalidate(r.dvbsEbn0);
            break;
        case EDITION_J83:
            r.cableMpegLocked = 0;
            Invalidate(r.cableFrequencyOffset);
            Invalidate(r.cableSymbolRateOffset);
            Invalidate(r.cableBerBeforeRs);
            break;
        case EDITION_DVB_T2:
            r.dvbt2AgcLocked = 0;
            r.dvbt2MpegLocked = 0;
            r.dvbt2NetworkId = 0;
            r.dvbt2CellId = 0;
            r.dvbt2Fft = -1;
            r.dvbt2GuardInterval = -1;
            r.dvbt2PlpId = 0;
            r.dvbt2PlpGroupId = 0;
            r.dvbt2PlpConstellation = -1;
            r.dvbt2PlpRotated = -1;
            r.dvbt2PlpFecType = -1;
            r.dvbt2PlpCodeRate = -1;
            Invalidate(r.dvbt2BerBeforeLdpc);
            r.dvbt2LdpcIterations = 0;
            Invalidate(r.dvbt2BerBeforeBch);
            r.dvbt2BbFramesAfterBch = 0;
            r.dvbt2FrequencyOffset = 0;
            Invalidate(r.dvbt2BitrateOffsetPpm);
            break;
        case EDITION_IP:
            // The IP values have no validity flag, so 0 has to stand for no value; ipDataType
            // tells such a 0 from a measured one.
            r.ipTsPacketsPerIpPacket = 0;
            r.ipDataLength = 0;
            r.ipBitRate = 0;
            r.ipTsBitRate = 0;
            r.ipNominalTsBitRate = 0;
            r.ipInterarrivalJitter = 0;
            r.ipMdiDelayFactor = 0;
            r.ipMdiMediaLossRate = 0;
            break;
        default:
            break;
    }
}

// Runs without Measure.lock, since it makes instrument requests and may wait between attempts. A
// reading without lock is a result too: it is cleared, stamped and answered with 1. The 0 means
// only that a read was given up, and then no new time stamp is set.
int MeasureThreadGetRfValues(MeasureThreadContext* context) {
    const int row = context->currentEntry.row;
    SetCellPicture(1, row, context->pictures.measurePicture);
    if (QVX_Locked(context) == 0) {
        return 0;
    }
    RfResults& results = context->results;
    // Without lock the measurement row is not requested at all.
    if (MeasureResultsLocked(results) == 1) {
        for (;;) {
            // Each attempt needs a new list, because the request below takes the old one over by
            // move.
            BindingList list;
            FunctionStatus status = AttachMeasurement(list, context);
            // A failed attach skips the request and goes through the same error handling and retry
            // as a failed request.
            if (status.code >= 0) {
                status = qvx_GetAllBindings(context->instrument.session, std::move(list));
            }
            if (status.code >= 0) {
                // A success ends the error state that earlier failed attempts may have raised, and
                // has to be reported before the loop is left.
                CallEndErrorHandling();
                ApplyGreaterThanRule(results);
                break;
            }
            // The error handling decides about the next step: 0 gives the entry up, any other
            // answer goes round the loop for another attempt.
            if (CallErrorHandling(QVX_FunctionStatusToS256(kGetMeasurementText, status),
                                  kRetryColour, kRetrySleepMs, row,
                                  context->pictures.measurePicture,
                                  context->pictures.warningPicture, 1, context) == 0) {
                return 0;
            }
        }
        // Comes after the loop, so the row is judged once, however many attempts it took.
        MeasureCheckPlausibility(results, context->currentEntry, context->instrument,
                                 [row](int column) {
                                     // A count that stays 0 makes BadRing refuse any value, so the
                                     // reading then ends as unlocked.
                                     int items = 0;
                                     GetNumTableCellRingItems(Table.panel, Table.control,
                                                              EngineCell(column, row), items);
                                     return items;
                                 });
    }
    // Asked again rather than put in an else branch, because the plausibility tests may just have
    // turned a locked reading into an unlocked one.
    if (MeasureResultsLocked(results) == 0) {
        MeasureClearUnlockedResults(results);
    }
    // Taken last, so the time is that of the finished reading and not of a first attempt that
    // failed.
    TimeStamp(results);
    return 1;
}
