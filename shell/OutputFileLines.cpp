/*
 * Turns readings, event-log entries and single numbers into the fixed text of the CSV output
 * files. RfLine collects one text per column and LogLine does the same for a log entry; both hand
 * the list to Line, which joins it. The order of the columns has to match the header in kHeaders
 * for the same file type, as nothing in the code ties the two together. Measured values go through
 * MeasureFloatToCsv, which builds on FloatToCsv, and times pass through Carried before they are
 * printed. The functions keep no results between calls.
 */
#include "OutputFileLines.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "OutputFiles.h"
#include "QvxLogEntryTexts.h"
#include "qvxTexts.h"

namespace outputfiles {

namespace {

// HeaderOf indexes this table with the file type, so an entry's position is its type and entries
// must not be reordered. Each text closes with two line ends, the second making the blank line
// under the header. In the IP header the \xB5 escape stops at the following s because that is no
// hex digit.
constexpr const char* kHeaders[] = {
    // 0 DVB-S on a QVX
    "Date;Time;Carrier;Constellation;Pilots;Code Rate;Spectrum;Level [dBm];c2n Value [dB];ebN0 "
    "Value [dB];MER [dB];BER before Viterbi;Erroneous packets/s\r\n\r\n",
    // 1 DVB-S2
    "Date;Time;Carrier;Constellation;Pilots;Code Rate;Spectrum;Level [dBm];c2n Value [dB];ebN0 "
    "Value [dB];MER [dB];BER before LDPC;BER before BCH;Erroneous packets/s\r\n\r\n",
    // 2 DVB-T/H
    "Date;Time;Carrier;AGC;MPEG;Constellation;FFT Mode;Guard Interval;Code Rate;Hierarchy;Cell "
    "ID;Level [dBm];MER [dB];BER after Viterbi;Erroneous packets/s;Reference frequency "
    "locked;Sideband position;Time slicing;MPE FEC;In depth interleaver;Frequency offset "
    "[Hz];Bitrate offset [ppm];BER before Viterbi\r\n\r\n",
    // 3 cable
    "Date;Time;Carrier;MPEG;Symbol Rate Offset [MSymb/s];Level [dBm];Frequency Offset [Hz];MER "
    "[dB];BER before RS;Erroneous packets/s\r\n\r\n",
    // 4 IP; the micro sign is the one byte 0xB5
    "Date;Time;Data Type;TS Packets In IP Packet;Data Length [Bytes];IP Bit Rate [Mbit/s];TS Bit "
    "Rate [Mbit/s];Nominal TS Bit Rate [Mbit/s];Interarrival Jitter [\xB5s];MDI Delay Factor "
    "[ms];MDI Media Loss Rate [TS-Pkt/s]\r\n\r\n",
    // 5 event log
    "No;State;Date/Time;Class;Event;Detail;Pid;Service\r\n\r\n",
    // 6 DVB-T2
    "Date;Time;Carrier;AGC;MPEG;Network ID;Cell ID;FFT;Guard Interval;PLP ID;PLP Group ID;PLP "
    "Constellation;PLP Rotated;PLP Code Rate;Level [dBm];MER [dB];BER before LDPC;LDPC "
    "Iterations;BER before BCH;BB Frames after BCH;Frequency Offset [Hz];Bitrate Offset "
    "[ppm]\r\n\r\n",
    // 7 DVB-S on a QVXS
    "Date;Time;Carrier;Constellation;Pilots;Code Rate;Spectrum;Level [dBm];c2n Value [dB];ebN0 "
    "Value [dB];MER [dB];BER before Viterbi;BER before BCH;Erroneous packets/s\r\n\r\n",
};

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// ---- Time stamps ----

struct Stamp {
    // Carried's callers fill a Stamp by position, so the order from year down to second must stay.
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Century years count only when divisible by 400: 2000 and 2024 are leap years, 1900 is not.
bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since month - 1 indexes kDays; Carried checks this before it asks.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// A reading at 59.6 s rounded up, or the instrument's leap second, would
// show ":60": the minute (and what follows) takes the carry instead. Only a
// carry is normalised, so an unset stamp (all zero) stays as it is.
Stamp Carried(Stamp s) {
    if (s.second < 60) {
        return s;
    }
    // Each unit passes its overflow up: 2023-12-31 23:59:60 becomes minute 60, then hour 24, then
    // day 32, which the loop below turns into 2024-01-01 00:00:00.
    s.minute += s.second / 60;
    s.second %= 60;
    if (s.minute < 60) {
        return s;
    }
    s.hour += s.minute / 60;
    s.minute %= 60;
    if (s.hour < 24) {
        return s;
    }
    s.day += s.hour / 24;
    s.hour %= 24;
    // A month outside 1 to 12 has no length to look up, so the carried day is left as it is.
    if (s.month < 1 || s.month > 12) {
        return s;
    }
    // The old month's length is taken off before the month moves on; the other way round, the
    // wrong length would be subtracted.
    while (s.day > DaysInMonth(s.year, s.month)) {
        s.day -= DaysInMonth(s.year, s.month);
        if (++s.month > 12) {
            s.month = 1;
            ++s.year;
        }
    }
    return s;
}

// An unset stamp comes out as "0000-00-00", so the column keeps its width.
std::string DateText(int year, int month, int day) {
    return Padded(year, 4) + "-" + Padded(month, 2) + "-" + Padded(day, 2);
}

// ---- Value texts ----

std::string MeasuredText(const MeasureFloat& value) {
    std::string text;
    MeasureFloatToCsv(value, text);
    return text;
}

// Any value other than 1 and 2, zero included, reads "Undefined".
std::string LockText(int value) {
    return value == 1 ? "OK" : value == 2 ? "Lost" : "Undefined";
}

std::string OnOffText(int value) {
    return value == 1 ? "On" : value == 2 ? "Off" : "Undefined";
}

// Only -1 is "Undefined" here; a number other than -1, 0 and 1 reads "Unlocked", unlike in
// OnOffText, where the unexpected gives "Undefined".
std::string SidebandText(int value) {
    switch (value) {
        case -1:
            return "Undefined";
        case 0:
            return "Normal";
        case 1:
            return "Inverted";
        default:
            return "Unlocked";
    }
}

using Converter = FunctionStatus (*)(std::int32_t, std::string&);

// The status is not looked at: the column takes whatever the converter left in text, which starts
// empty. An empty text still holds its place in the line.
std::string ConvertedText(Converter convert, std::int32_t value) {
    std::string text;
    convert(value, text);
    return text;
}

// The DVB-T and DVB-S columns write -1 as "Undefined" before asking the
// converter.
std::string EnumerationText(Converter convert, std::int32_t value) {
    return value == -1 ? "Undefined" : ConvertedText(convert, value);
}

std::string IpDataTypeText(std::uint32_t value) {
    switch (value) {
        case 0:
            return "invalid";
        case 1:
            return "unknown";
        case 2:
            return "mpeg2TsUdpRtp";
        default:
            return "Undefined";
    }
}

std::string FloatText(double value) {
    std::string text;
    FloatToCsv(value, text);
    return text;
}

// Values joined by ';', the last followed by the line end.
std::string Line(const std::vector<std::string>& values) {
    // Empty values keep their separators, so later columns do not shift: "a", "" and "b" give
    // "a;;b" and the line end.
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            line += ';';
        }
        line += values[i];
    }
    line += "\r\n";
    return line;
}

void AddDateAndTime(std::vector<std::string>& values, const RfResults& r) {
    // The fraction is dropped, not rounded: 59.6 gives 59, while 60.2 gives 60 and Carried makes
    // it the next minute. NaN and infinity count as 0.
    const double seconds = std::isfinite(r.seconds) ? std::floor(r.seconds) : 0.0;
    // The range is tested before the cast, because converting a double that does not fit an int is
    // undefined. Negative seconds and those from 1e6 up become 0.
    const Stamp s = Carried({r.year, r.month, r.day, r.hour, r.minute,
                             seconds > 0 && seconds < 1e6 ? static_cast<int>(seconds) : 0});
    values.push_back(DateText(s.year, s.month, s.day));
    values.push_back(ClockText(s.hour, s.minute, s.second));
}

// There is no third word as in LockText: whatever is not 1 reads "Lost".
std::string CarrierText(const RfResults& r) {
    return r.carrierLocked == 1 ? "OK" : "Lost";
}

// "%H:%M:%S %Y-%b-%d" with English month names in every locale.
std::string LogTimeText(const DateAndTime& time) {
    const Stamp s = Carried({time.year, time.month, time.day, time.hour, time.minute, time.second});
    // The range test keeps the index inside kMonths; an unset month 0 is written as "00" instead
    // of a name.
    const std::string month =
        s.month >= 1 && s.month <= 12 ? kMonths[s.month - 1] : Padded(s.month, 2);
    // The time comes first and the year is not padded: 9:05:00 on 7 March 2024 gives "09:05:00
    // 2024-Mar-07".
    return ClockText(s.hour, s.minute, s.second) + " " + std::to_string(s.year) + "-" + month +
           "-" + Padded(s.day, 2);
}

// The instrument's detail text goes into the file unquoted: a line break
// would split the record and a ';' would add a column, and the viewer reads
// neither back. Each run of line breaks becomes one blank, each ';' a ','.
std::string DetailText(const std::string& detail) {
    std::string text;
    text.reserve(detail.size());
    // True while the last character read was part of a line break, so that "a\r\n\r\nb;c" becomes
    // "a b,c" with a single blank.
    bool inBreak = false;
    for (const char c : detail) {
        if (c == '\r' || c == '\n') {
            if (!inBreak) {
                text += ' ';
            }
            inBreak = true;
            continue;
        }
        inBreak = false;
        text += c == ';' ? ',' : c;
    }
    return text;
}

}  // namespace

// Negative types are caught before the table is indexed. Callers have to expect nullptr for a type
// outside it.
const char* HeaderOf(int fileType) {
    return fileType >= 0 && fileType < static_cast<int>(std::size(kHeaders)) ? kHeaders[fileType]
                                                                             : nullptr;
}

std::string Padded(int value, int width) {
    // Widened to long long before the sign is turned, since the smallest int has no positive
    // counterpart in int.
    const std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    // The lengths are compared first because the unsigned subtraction would wrap for a number
    // longer than width. The sign is not counted: -5 at width 2 gives "-05", and 123 stays "123".
    // The width must not be negative.
    const std::string zeros(digits.size() < static_cast<std::size_t>(width)
                                ? static_cast<std::size_t>(width) - digits.size()
                                : 0,
                            '0');
    return (value < 0 ? "-" : "") + zeros + digits;
}

// Nothing is carried here, so a second of 60 would print as ":60"; the callers in this file run
// Carried first.
std::string ClockText(int hour, int minute, int second) {
    return Padded(hour, 2) + ":" + Padded(minute, 2) + ":" + Padded(second, 2);
}

std::string RfLine(int fileType, const RfResults& r) {
    std::vector<std::string> v;
    AddDateAndTime(v, r);
    switch (fileType) {
        case OUTPUT_FILE_DVBS:
        case OUTPUT_FILE_DVBS2:
        case OUTPUT_FILE_DVBS_W61:
            v.push_back(CarrierText(r));
            v.push_back(EnumerationText(QVX_RFSCToS256, r.dvbsConstellation));
            v.push_back(EnumerationText(QVX_RFSPToS256, r.dvbsPilots));
            v.push_back(EnumerationText(QVX_RFSCRToS256, r.dvbsCodeRate));
            v.push_back(EnumerationText(QVX_RFSSMToS256, r.dvbsSpectrum));
            v.push_back(MeasuredText(r.level));
            v.push_back(MeasuredText(r.dvbsCn));
            v.push_back(MeasuredText(r.dvbsEbn0));
            v.push_back(MeasuredText(r.mer));
            v.push_back(MeasuredText(r.dvbsBerFirst));
            // The three satellite types share all columns but this one: the plain DVB-S header has
            // a single BER column, the other two have a second before the packet errors.
            if (fileType != OUTPUT_FILE_DVBS) {
                v.push_back(MeasuredText(r.dvbsBerSecond));
            }
            v.push_back(MeasuredText(r.per));
            break;
        case OUTPUT_FILE_DVBT:
            v.push_back(CarrierText(r));
            v.push_back(LockText(r.dvbtAgcLocked));
            v.push_back(LockText(r.dvbtMpegLocked));
            v.push_back(EnumerationText(QVX_RFTCToS256, r.dvbtConstellation));
            v.push_back(EnumerationText(QVX_RFTFMToS256, r.dvbtFftMode));
            v.push_back(EnumerationText(QVX_RFTGIToS256, r.dvbtGuardInterval));
            v.push_back(EnumerationText(QVX_RFTCRToS256, r.dvbtCodeRate));
            v.push_back(EnumerationText(QVX_RFTHToS256, r.dvbtHierarchy));
            v.push_back(std::to_string(r.dvbtCellId));
            v.push_back(MeasuredText(r.level));
            v.push_back(MeasuredText(r.mer));
            v.push_back(MeasuredText(r.dvbtBerAfterViterbi));
            v.push_back(MeasuredText(r.per));
            v.push_back(LockText(r.dvbtReferenceFrequencyLocked));
            v.push_back(SidebandText(r.dvbtSidebandPosition));
            v.push_back(OnOffText(r.dvbtTimeSlicing));
            v.push_back(OnOffText(r.dvbtMpeFec));
            v.push_back(OnOffText(r.dvbtIndepthInterleaver));
            v.push_back(std::to_string(r.dvbtFrequencyOffset));
            v.push_back(std::to_string(r.dvbtBitrateOffset));
            // This BER stands last, apart from the one after Viterbi, because the header has it
            // there.
            v.push_back(MeasuredText(r.dvbtBerBeforeViterbi));
            break;
        case OUTPUT_FILE_CABLE:
            v.push_back(CarrierText(r));
            v.push_back(LockText(r.cableMpegLocked));
            v.push_back(MeasuredText(r.cableSymbolRateOffset));
            v.push_back(MeasuredText(r.level));
            v.push_back(MeasuredText(r.cableFrequencyOffset));
            v.push_back(MeasuredText(r.mer));
            v.push_back(MeasuredText(r.cableBerBeforeRs));
            v.push_back(MeasuredText(r.per));
            break;
        case OUTPUT_FILE_IP:
            v.push_back(IpDataTypeText(r.ipDataType));
            v.push_back(std::to_string(r.ipTsPacketsPerIpPacket));
            v.push_back(std::to_string(r.ipDataLength));
            // Dividing by a double keeps the fraction and brings the rate to the header's Mbit/s:
            // 38000000 becomes 38, written as "3800000.0E-5".
            v.push_back(FloatText(r.ipBitRate / 1000000.0));
            v.push_back(FloatText(r.ipTsBitRate / 1000000.0));
            v.push_back(FloatText(r.ipNominalTsBitRate / 1000000.0));
            v.push_back(std::to_string(r.ipInterarrivalJitter));
            // The value counts hundredths of the header's millisecond: 250 becomes 2.5, written as
            // "2500000.0E-6".
            v.push_back(FloatText(r.ipMdiDelayFactor / 100.0));
            v.push_back(std::to_string(r.ipMdiMediaLossRate));
            break;
        case OUTPUT_FILE_DVBT2:
            v.push_back(CarrierText(r));
            v.push_back(LockText(r.dvbt2AgcLocked));
            v.push_back(LockText(r.dvbt2MpegLocked));
            v.push_back(std::to_string(r.dvbt2NetworkId));
            v.push_back(std::to_string(r.dvbt2CellId));
            // The DVB-T2 columns call the converter directly, so -1 reaches it too instead of
            // becoming "Undefined" beforehand.
            v.push_back(ConvertedText(QVX_RFT2FMToS256, r.dvbt2Fft));
            v.push_back(ConvertedText(QVX_RFT2GIToS256, r.dvbt2GuardInterval));
            v.push_back(std::to_string(r.dvbt2PlpId));
            v.push_back(std::to_string(r.dvbt2PlpGroupId));
            v.push_back(ConvertedText(QVX_RFT2CToS256, r.dvbt2PlpConstellation));
            v.push_back(ConvertedText(QVX_RFT2PRToS256, r.dvbt2PlpRotated));
            v.push_back(ConvertedText(QVX_RFT2PCRToS256, r.dvbt2PlpCodeRate));
            v.push_back(MeasuredText(r.level));
            v.push_back(MeasuredText(r.mer));
            v.push_back(MeasuredText(r.dvbt2BerBeforeLdpc));
            v.push_back(std::to_string(r.dvbt2LdpcIterations));
            v.push_back(MeasuredText(r.dvbt2BerBeforeBch));
            v.push_back(ConvertedText(QVX_RFT2PBFABToS256, r.dvbt2BbFramesAfterBch));
            v.push_back(std::to_string(r.dvbt2FrequencyOffset));
            v.push_back(MeasuredText(r.dvbt2BitrateOffsetPpm));
            break;
        default:
            // The date and time already collected are dropped. Empty is a clear sign to the
            // caller, as Line returns at least a line end.
            return {};
    }
    return Line(v);
}

// Fills the eight columns of the event-log header in their order. Only the detail has its
// separators replaced; a ';' in one of the other texts would add a column.
std::string LogLine(const LogEntry& entry) {
    // The instrument numbers its entries up to 3,999,999,999: written
    // unsigned, as are the service numbers.
    return Line({std::to_string(entry.sequenceNumber), ConvertedText(QVX_LESToS256, entry.state),
                 LogTimeText(entry.time), ConvertedText(QVX_LECToS256, entry.logClass),
                 QvxLogEntryTexts_Translate(entry.event), DetailText(entry.detail),
                 std::to_string(entry.pid), std::to_string(entry.service)});
}

}  // namespace outputfiles

using namespace outputfiles;

void FloatToCsv(double value, std::string& text) {
    // Infinity and NaN have to leave here: their texts hold no 'e', which the code below searches
    // for to part digits and exponent.
    if (!std::isfinite(value)) {
        text = "NAN";
        return;
    }
    // d.dddddde±x in the C locale, whatever the operator's locale.
    char buffer[64];
    // Precision 6 gives one digit before the point and six after it; the 6 taken off the exponent
    // below depends on this.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 6);
    if (error != std::errc()) {
        text = "NAN";
        return;
    }
    // std::to_chars writes no terminating zero; the string adds the one std::atoi needs.
    const std::string scientific(buffer, end);
    const std::size_t mark = scientific.find('e');
    std::string digits;
    // Stops at the 'e', so a minus kept here is the value's own and not the exponent's. The point
    // is left out.
    for (std::size_t i = 0; i < mark; ++i) {
        const char c = scientific[i];
        if (c == '-' || (c >= '0' && c <= '9')) {
            digits += c;
        }
    }
    // Dropping the point multiplies the digits by a million, which the 6 takes back. std::atoi
    // reads the sign and leading zeros, as in "-03".
    const int exponent = std::atoi(scientific.c_str() + mark + 1) - 6;
    // The exponent has its sign but no padding: a million gives "1000000.0E+0", and zero gives
    // "0000000.0E-6".
    text = digits + ".0E" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
}

void MeasureFloatToCsv(MeasureFloat value, std::string& text) {
    // Validity is tested first, so an invalid reading gives a bare "NAN" whatever its other flags
    // say.
    if (value.valid == 0) {
        text = "NAN";
        return;
    }
    FloatToCsv(value.value, text);
    // The mark goes before the finished number, sign included: 1e-8 with lessThan gives
    // "<1000000.0E-14". If both flags are set, lessThan wins.
    if (value.lessThan) {
        text = "<" + text;
    } else if (value.greaterThan) {
        text = ">" + text;
    }
}
