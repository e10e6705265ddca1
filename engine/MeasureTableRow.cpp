// The measurement table row of a measured entry: the count of its log
// entries coloured by their worst class, the lock state, and every result
// value of the edition's standard with its limit or change colouring.
//
// Limits: a limit that is not a finite number marks every value as beyond
// it; a configuration whose limits the thread does not know colours no value
// for a limit. The IP limits are in the units the instrument delivers its readings
// in (bit/s, hundredths of a millisecond), as the repetition test compares
// them; the row shows Mbit/s and ms and converts the limits with the values.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "Edition.h"
#include "MeasureControl.h"
#include "MeasureEngine.h"
#include "TableControl.h"
#include "TableWriters.h"
#include "UserInterface.h"

namespace {

// Fills the table row of one measured entry from the results, log list and worst log class that
// the measurement left in the thread context. MeasureThreadWriteToTable hides the table, writes
// the row and shows the table again. The router and basic editions get only the log counts; the
// others get a count, a lock cell and then either dashes or the values from the one writer that
// fits the edition. Limits travel from the instrument's record through Limits and Limit, which
// scale them and replace broken ones, to the cell writers as pointers, where null means no bound.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// What a broken limit is replaced by: every number lies below +inf as a
// minimum's test sees it, and above -inf as a maximum's does.
constexpr double kBrokenMinimum = kInfinity;
constexpr double kBrokenMaximum = -kInfinity;
// Divides both a reading and its limits, so the comparison stays in one unit.
constexpr double kMega = 1000000.0;
constexpr double kHundred = 100.0;

// The table row being written, with columns found by their titles. The titles are lookup keys, so
// their odd spaces and hyphens belong to them: DVB-T uses "Erroneous packets /s", DVB-S and cable
// "Erroneous packets/s".
struct Row {
    int row = 0;
    int Column(const char* title) const { return TableGetColumn(title); }
};

// Limits as the cell writers take them, each kept for the length of the
// row update; none (no bound for the writer) where the thread knows no
// limits for the configuration in use.
struct Limit {
    bool set = false;
    double value = 0.0;
    // The pointer leads into this object, so a Limit has to outlive the writer call that uses it.
    // That is why the row writers keep their limits in named locals.
    const double* get() const { return set ? &value : nullptr; }
};

// The limits of the configuration in use, or none.
struct Limits {
    // Null when no limits are known; Bound then returns an unset Limit for each field asked for.
    const RfLimits* known = nullptr;

    // The field in the row's units (the field divided by scale).
    Limit Min(double RfLimits::*field, double scale = 1.0) const {
        return Bound(field, kBrokenMinimum, scale);
    }
    Limit Max(double RfLimits::*field, double scale = 1.0) const {
        return Bound(field, kBrokenMaximum, scale);
    }
    // The lower bound of a limit on the absolute value.
    Limit NegatedMin(double RfLimits::*field) const { return Bound(field, kBrokenMinimum, -1.0); }

  private:
    // The fallback is returned undivided, so its sign survives a scale of -1. An infinite limit
    // counts as broken as well: a maximum of +inf becomes -inf and marks every value instead of
    // allowing every value. With a scale of 1000000 a finite limit of 5000000 becomes 5.
    Limit Bound(double RfLimits::*field, double broken, double scale) const {
        if (known == nullptr) {
            return {};
        }
        const double limit = known->*field;
        return {true, std::isfinite(limit) ? limit / scale : broken};
    }
};

// Two cases end as a null bound for the writer: a null Limit pointer, where the quantity has no
// bound on that side, and an unset Limit, where no limits are known.
void MeasureCell(const Row& r, const char* title, const Limit* low, const Limit* high,
                 const MeasureFloat& value, int decimals) {
    SetTableMeasureFloat(r.Column(title), r.row, low != nullptr ? low->get() : nullptr,
                         high != nullptr ? high->get() : nullptr, value, decimals);
}

// Shifts a result that counts from 0 to a ring index that counts from 1, so 0 is passed as 1.
// Values that are already ring indexes go straight to SetTableRing instead.
void Ring(const Row& r, const char* title, int value) {
    SetTableRing(r.Column(title), r.row, value + 1);
}

void Truth(const Row& r, const char* title, int value) {
    SetTableTruthValue(r.Column(title), r.row, value);
}

void Integer(const Row& r, const char* title, std::int32_t value) {
    SetTableInt32(r.Column(title), r.row, nullptr, nullptr, value);
}

// Makes the cell a string cell before the dashes go in, and sets it to white so that no colour
// from an earlier pass remains. The next locked pass turns string cells back to numeric before its
// values are written.
void NoValue(const Row& r, int column) {
    SetCellColour(column, r.row, kWhiteColour);
    SetTableCellAttribute(Table.panel, Table.control, EngineCell(column, r.row), CellAttr::CellType,
                          CELL_STRING);
    SetTableCellVal(Table.panel, Table.control, EngineCell(column, r.row), std::string("---"));
}

// Packs three settings into one ring index. A 0 in one of them gives index 0; otherwise the index
// runs from 1 to 8, with each setting that equals 1 adding its own weight.
int TimesliceIndex(const RfResults& v) {
    if (v.dvbtTimeSlicing == 0 || v.dvbtMpeFec == 0 || v.dvbtIndepthInterleaver == 0) {
        return 0;
    }
    // Time slicing 1, MPE-FEC 2 and in-depth interleaver 1 give 1 + 1 + 0 + 4 = 6.
    return 1 + (v.dvbtTimeSlicing == 1 ? 1 : 0) + (v.dvbtMpeFec == 1 ? 2 : 0) +
           (v.dvbtIndepthInterleaver == 1 ? 4 : 0);
}

// Writes the DVB-T values. The last six cells are filled only when hasW61 is set and show dashes
// otherwise.
void WriteDvbt(const Row& r, const RfResults& v, const Limits& l, bool hasW61) {
    Truth(r, "AGC", v.dvbtAgcLocked);
    Truth(r, "MPEG", v.dvbtMpegLocked);
    Ring(r, "Constel- lation", v.dvbtConstellation);
    Ring(r, "FFT", v.dvbtFftMode);
    Ring(r, "Guard intervall", v.dvbtGuardInterval);
    Ring(r, "Code- rate", v.dvbtCodeRate);
    Ring(r, "Hie- rarchy", v.dvbtHierarchy);
    SetTableUint32(r.Column("Cell ID"), r.row, v.dvbtCellId);
    const Limit levelMin = l.Min(&RfLimits::levelMin), levelMax = l.Max(&RfLimits::levelMax),
                merMin = l.Min(&RfLimits::merMin);
    MeasureCell(r, "Level [dBm]", &levelMin, &levelMax, v.level, 2);
    MeasureCell(r, "MER [dB]", &merMin, nullptr, v.mer, 2);
    const Limit berMax = l.Max(&RfLimits::dvbtBerAfterViterbiMax);
    MeasureCell(r, "BER after Viterbi", nullptr, &berMax, v.dvbtBerAfterViterbi, 8);
    const Limit perMax = l.Max(&RfLimits::perMax);
    MeasureCell(r, "Erroneous packets /s", nullptr, &perMax, v.per, 0);
    if (!hasW61) {
        // These columns are addressed by position, not by title. The six numbers stand for the six
        // cells written after this block, so a column added or moved before them means changing
        // this range too.
        for (int column = 17; column <= 22; ++column) {
            NoValue(r, column);
        }
        return;
    }
    Truth(r, "Ref freq", v.dvbtReferenceFrequencyLocked);
    Ring(r, "Side- band position", v.dvbtSidebandPosition);
    // TimesliceIndex already returns the final index, so Ring with its added 1 is bypassed.
    SetTableRing(r.Column("Timeslice MPE FEC In depth"), r.row, TimesliceIndex(v));
    Integer(r, "Freq. offset [Hz]", v.dvbtFrequencyOffset);
    Integer(r, "Bitrate offset [ppm]", v.dvbtBitrateOffset);
    const Limit beforeMax = l.Max(&RfLimits::dvbtBerBeforeViterbiMax);
    MeasureCell(r, "BER  before Viterbi", nullptr, &beforeMax, v.dvbtBerBeforeViterbi, 8);
}

// Writes the DVB-S values. C/N, EBN0 and MER have only a lower bound, error rates and packet
// errors only an upper one, and the level has both.
void WriteDvbs(const Row& r, const RfResults& v, const Limits& l, bool secondBer) {
    Ring(r, "Constellation", v.dvbsConstellation);
    Ring(r, "Pilots", v.dvbsPilots);
    Ring(r, "Coderate", v.dvbsCodeRate);
    Ring(r, "Spectrum", v.dvbsSpectrum);
    const Limit levelMin = l.Min(&RfLimits::levelMin), levelMax = l.Max(&RfLimits::levelMax);
    MeasureCell(r, "Level [dBm]", &levelMin, &levelMax, v.level, 2);
    const Limit cnMin = l.Min(&RfLimits::dvbsCnMin), ebn0Min = l.Min(&RfLimits::dvbsEbn0Min),
                merMin = l.Min(&RfLimits::merMin);
    MeasureCell(r, "C/N [dB]", &cnMin, nullptr, v.dvbsCn, 2);
    MeasureCell(r, "EBN0 [dB]", &ebn0Min, nullptr, v.dvbsEbn0, 2);
    MeasureCell(r, "MER [dB]", &merMin, nullptr, v.mer, 2);
    const Limit firstMax = l.Max(&RfLimits::dvbsBerFirstMax);
    MeasureCell(r, "BER before LDPC / Viterbi", nullptr, &firstMax, v.dvbsBerFirst, 8);
    // The caller decides from the entry's standard and the instrument whether there is a second
    // error rate. Without it the cell must still be overwritten, or the value of an earlier pass
    // would stay.
    if (secondBer) {
        const Limit secondMax = l.Max(&RfLimits::dvbsBerSecondMax);
        MeasureCell(r, "BER before BCH", nullptr, &secondMax, v.dvbsBerSecond, 8);
    } else {
        NoValue(r, r.Column("BER before BCH"));
    }
    const Limit perMax = l.Max(&RfLimits::perMax);
    MeasureCell(r, "Erroneous packets/s", nullptr, &perMax, v.per, 0);
}

// Writes the cable values. Both offsets are shown without bounds, so no limit colours them.
void WriteCable(const Row& r, const RfResults& v, const Limits& l) {
    Truth(r, "MPEG", v.cableMpegLocked);
    MeasureCell(r, "Symbolrate offset [MSymb/s]", nullptr, nullptr, v.cableSymbolRateOffset, 6);
    const Limit levelMin = l.Min(&RfLimits::levelMin), levelMax = l.Max(&RfLimits::levelMax),
                merMin = l.Min(&RfLimits::merMin);
    MeasureCell(r, "Level [dBm]", &levelMin, &levelMax, v.level, 2);
    MeasureCell(r, "Frequency offset [Hz]", nullptr, nullptr, v.cableFrequencyOffset, 1);
    MeasureCell(r, "MER [dB]", &merMin, nullptr, v.mer, 2);
    const Limit berMax = l.Max(&RfLimits::cableBerBeforeRsMax), perMax = l.Max(&RfLimits::perMax);
    MeasureCell(r, "BER before RS", nullptr, &berMax, v.cableBerBeforeRs, 8);
    MeasureCell(r, "Erroneous packets/s", nullptr, &perMax, v.per, 0);
}

// Counterpart of MeasureCell for readings held as plain doubles, with the same meaning of null
// bounds and no choice of decimals.
void IpFloat(const Row& r, const char* title, const Limit* low, const Limit* high, double value) {
    SetTableFloat(r.Column(title), r.row, low != nullptr ? low->get() : nullptr,
                  high != nullptr ? high->get() : nullptr, value);
}

void WriteIp(const Row& r, const RfResults& v, const Limits& l) {
    Integer(r, "TS packets in IP packet", v.ipTsPacketsPerIpPacket);
    const Limit lengthMin = l.Min(&RfLimits::ipDataLengthMin),
                lengthMax = l.Max(&RfLimits::ipDataLengthMax);
    IpFloat(r, "Data length [Bytes]", &lengthMin, &lengthMax, v.ipDataLength);
    // Limit and reading are divided by the same factor: a maximum of 38000000 bit/s becomes 38,
    // and a reading of 40000000 becomes 40 and lies beyond it.
    const Limit ipMin = l.Min(&RfLimits::ipBitRateMin, kMega),
                ipMax = l.Max(&RfLimits::ipBitRateMax, kMega);
    IpFloat(r, "IP bitrate [Mbit/s]", &ipMin, &ipMax, v.ipBitRate / kMega);
    const Limit tsMin = l.Min(&RfLimits::ipTsBitRateMin, kMega),
                tsMax = l.Max(&RfLimits::ipTsBitRateMax, kMega);
    IpFloat(r, "TS bitrate [Mbit/s]", &tsMin, &tsMax, v.ipTsBitRate / kMega);
    const Limit nominalMin = l.Min(&RfLimits::ipNominalTsBitRateMin, kMega);
    const Limit nominalMax = l.Max(&RfLimits::ipNominalTsBitRateMax, kMega);
    IpFloat(r, "Nominal TS bitrate [Mbit/s]", &nominalMin, &nominalMax,
            v.ipNominalTsBitRate / kMega);
    Integer(r, TITLE_INTERARRIVAL_JITTER, v.ipInterarrivalJitter);
    // Hundredths of a millisecond become milliseconds on both sides, so a limit of 900 is compared
    // as 9.
    const Limit delayMax = l.Max(&RfLimits::ipLimit8310, kHundred);
    IpFloat(r, "MDI delay factor [ms]", nullptr, &delayMax, v.ipMdiDelayFactor / kHundred);
    const Limit lossMax = l.Max(&RfLimits::ipLimit8320);
    IpFloat(r, "MDI media loss rate [TS-Pkt/s]", nullptr, &lossMax, v.ipMdiMediaLossRate);
}

// The integer bound of the frequency offset: the limit truncated toward
// zero, without converting a value that no int holds.
void FrequencyOffsetBounds(double limit, std::int32_t& low, std::int32_t& high) {
    // The largest 32-bit integer is exact as a double. Clamping to plus and minus this value
    // leaves out the one integer whose negation would overflow.
    constexpr double kLargest = std::numeric_limits<std::int32_t>::max();
    // Must come before the clamp and the cast, since converting NaN to an integer is undefined.
    if (!std::isfinite(limit)) {
        // Every value beyond: the minimum above the maximum.
        low = std::numeric_limits<std::int32_t>::max();
        high = std::numeric_limits<std::int32_t>::min();
        return;
    }
    // A limit of 1500.9 gives the range -1500 to 1500, and 3e10 is held at 2147483647. A negative
    // limit such as -5 gives a low of 5 and a high of -5, which every value violates.
    const double bound = std::clamp(std::trunc(limit), -kLargest, kLargest);
    high = static_cast<std::int32_t>(bound);
    low = -high;
}

// Writes the DVB-T2 values. The frequency offset is an integer cell and needs integer bounds,
// while the bitrate offset takes its two-sided bound from Limits.
void WriteDvbt2(const Row& r, const RfResults& v, const Limits& l) {
    Truth(r, "AGC", v.dvbt2AgcLocked);
    Truth(r, "MPEG", v.dvbt2MpegLocked);
    SetTableUint32(r.Column("Net- work ID"), r.row, v.dvbt2NetworkId);
    SetTableUint32(r.Column("Cell ID"), r.row, v.dvbt2CellId);
    Ring(r, "FFT", v.dvbt2Fft);
    Ring(r, "Guard Inter- val", v.dvbt2GuardInterval);
    SetTableUint32(r.Column("PLP ID"), r.row, v.dvbt2PlpId);
    SetTableUint32(r.Column("PLP Group ID"), r.row, v.dvbt2PlpGroupId);
    Ring(r, "PLP Constel- lation", v.dvbt2PlpConstellation);
    // Passed without the shift of Ring, as are the BB frames below.
    SetTableRing(r.Column("PLP Ro- tated"), r.row, v.dvbt2PlpRotated);
    Ring(r, "PLP Code- rate", v.dvbt2PlpCodeRate);
    const Limit levelMin = l.Min(&RfLimits::levelMin), levelMax = l.Max(&RfLimits::levelMax),
                merMin = l.Min(&RfLimits::merMin);
    MeasureCell(r, "Level [dBm]", &levelMin, &levelMax, v.level, 2);
    MeasureCell(r, "MER [dB]", &merMin, nullptr, v.mer, 2);
    const Limit ldpcMax = l.Max(&RfLimits::dvbt2BerBeforeLdpcMax),
                bchMax = l.Max(&RfLimits::dvbt2BerBeforeBchMax);
    MeasureCell(r, "BER  before LDPC", nullptr, &ldpcMax, v.dvbt2BerBeforeLdpc, 8);
    Integer(r, "LDPC Itera- tions", v.dvbt2LdpcIterations);
    MeasureCell(r, "BER  before BCH", nullptr, &bchMax, v.dvbt2BerBeforeBch, 8);
    SetTableRing(r.Column("BB Frames after BCH"), r.row, v.dvbt2BbFramesAfterBch);
    std::int32_t low = 0;
    std::int32_t high = 0;
    // Without known limits both bounds go out as null, not as the zeros above, which would mark
    // every offset except 0.
    const bool bounded = l.known != nullptr;
    if (bounded) {
        FrequencyOffsetBounds(l.known->dvbt2FrequencyOffsetMax, low, high);
    }
    SetTableInt32(r.Column("Freq. Offset [Hz]"), r.row, bounded ? &low : nullptr,
                  bounded ? &high : nullptr, v.dvbt2FrequencyOffset);
    // One limit on the absolute value serves both sides: 2.5 gives -2.5 to 2.5. If it is broken,
    // the minimum becomes +inf and the maximum -inf, so every value is marked.
    const Limit ppmMin = l.NegatedMin(&RfLimits::dvbt2BitrateOffsetMax),
                ppmMax = l.Max(&RfLimits::dvbt2BitrateOffsetMax);
    MeasureCell(r, "Bitrate Offset [ppm]", &ppmMin, &ppmMax, v.dvbt2BitrateOffsetPpm, 2);
}

// The title of the lock column differs between editions. The column found with it also marks where
// the result cells begin, as everything to its right is turned to dashes when there is no lock.
const char* LockColumnTitle() {
    switch (EDITION) {
        case EDITION_DVB_T2:
        case EDITION_DVB_TH:
            return "Car- rier";
        case EDITION_IP:
            return "Data type";
        default:
            return "Carrier";
    }
}

// Adds this cycle's log count to the running total in the context's current entry, so a second
// call for the same cycle would count its logs twice.
void WriteCounts(MeasureThreadContext* context, const Row& r) {
    ConfigurationEntry& entry = context->currentEntry;
    const int count = static_cast<int>(context->logList.size());
    const int current = r.Column("# error logs current cycle");
    SetTableCellVal(Table.panel, Table.control, EngineCell(current, r.row), count);
    MeasureThreadSetLogClassColor(r.row, current, context->worstLogClass);
    const int sinceStart = r.Column("# error logs since start");
    entry.errorLogsSinceStart += count;
    SetTableCellVal(Table.panel, Table.control, EngineCell(sinceStart, r.row),
                    entry.errorLogsSinceStart);
    // A smaller class number is worse. With 3 as the worst so far, a cycle with 2 lowers it and
    // recolours the total, while a cycle with 4 leaves both alone.
    if (context->worstLogClass < entry.worstLogClassSinceStart) {
        entry.worstLogClassSinceStart = context->worstLogClass;
        MeasureThreadSetLogClassColor(r.row, sinceStart, context->worstLogClass);
    }
}

}  // namespace

// Pale tints from red for class 1 through yellow, green and blue to white for class 5. With
// another class number the cell keeps the colour it had.
void MeasureThreadSetLogClassColor(int row, int column, int logClass) {
    int colour = 0;
    switch (logClass) {
        case 1:
            colour = MakeColor(255, 220, 220);
            break;
        case 2:
            colour = MakeColor(255, 255, 220);
            break;
        case 3:
            colour = MakeColor(220, 255, 220);
            break;
        case 4:
            colour = MakeColor(220, 220, 255);
            break;
        case 5:
            colour = MakeColor(255, 255, 255);
            break;
        default:
            return;
    }
    SetCellColour(column, row, colour);
}

void MeasureThreadWriteToTable(MeasureThreadContext* context) {
    const Row r{context->currentEntry.row};
    int columns = 0;
    GetNumTableColumns(Table.panel, Table.control, columns);
    // Hidden while many cells change. Each way out of this method has to show the table again, as
    // the early return below does.
    SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::Visible, 0);
    SetCellPicture(1, r.row, context->pictures.savingPicture);

    if (EDITION == EDITION_TS_ROUTER || EDITION == EDITION_BASIC) {
        WriteCounts(context, r);
        SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::Visible, 1);
        return;
    }
    const int errorLogs = r.Column("Error logs");
    SetTableCellVal(Table.panel, Table.control, EngineCell(errorLogs, r.row),
                    static_cast<int>(context->logList.size()));
    MeasureThreadSetLogClassColor(r.row, errorLogs, context->worstLogClass);

    const RfResults& v = context->results;
    const int lock = r.Column(LockColumnTitle());
    if (EDITION == EDITION_IP) {
        // The data type counts from 0 and the cell's value index from 1.
        SetTableCellValFromIndexViaAttribute(Table.panel, Table.control, EngineCell(lock, r.row),
                                             static_cast<int>(v.ipDataType) + 1);
    } else {
        SetTableTruthValue(lock, r.row, v.carrierLocked);
    }
    // This overall verdict, not the value written in the lock cell, decides the cell's colour and
    // whether results are shown.
    const bool locked = MeasureResultsLocked(v) == 1;
    SetCellColour(lock, r.row, locked ? kProgressColour : kAlarmColour);
    if (!locked) {
        // The range starts right of the lock column and is columns - lock wide: with the lock in
        // column 5 of 20 it covers the 15 columns 6 to 20.
        SetTableCellRangeAttribute(Table.panel, Table.control,
                                   MakeRect(r.row, lock + 1, 1, columns - lock),
                                   CellAttr::TextBgColor, kEndedColour);
        // The numeric cells have to become string cells before they can take the dashes.
        TableChangeCellTypeFromTo(r.row, lock + 1, columns, CELL_NUMERIC, CELL_STRING);
        for (int column = lock + 1; column <= columns; ++column) {
            SetTableCellVal(Table.panel, Table.control, EngineCell(column, r.row),
                            std::string("---"));
        }
    } else {
        // Undoes the string type left by a pass without lock. It must run before the row writers,
        // since they put numbers into these cells and may turn single ones back to dashes.
        TableChangeCellTypeFromTo(r.row, lock + 1, columns, CELL_STRING, CELL_NUMERIC);
        const std::optional<RfLimits>& known = context->instrument.currentLimits;
        // Points into the instrument's own limits without copying them, so these must stay in
        // place until the row is written.
        const Limits l{known.has_value() ? &*known : nullptr};
        const ConfigurationEntry& entry = context->currentEntry;
        switch (EDITION) {
            case EDITION_DVB_TH: {
                // An entry without a port record is treated like a port without W61 and gets the
                // dashes.
                const AnalyzerPort* port = EntryPortRecord(context->instrument, entry);
                WriteDvbt(r, v, l, port != nullptr && port->hasW61 != 0);
                break;
            }
            case EDITION_DVB_S:
                // The second error rate is shown for a nonzero standard index, or for any entry
                // when the instrument has isQvxs set.
                WriteDvbs(r, v, l, entry.dvbsStandardIndex != 0 || context->instrument.isQvxs != 0);
                break;
            case EDITION_J83:
                WriteCable(r, v, l);
                break;
            case EDITION_IP:
                WriteIp(r, v, l);
                break;
            case EDITION_DVB_T2:
                WriteDvbt2(r, v, l);
                break;
            default:
                break;
        }
    }
    SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::Visible, 1);
}
