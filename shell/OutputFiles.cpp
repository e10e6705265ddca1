#include "OutputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "Clock.h"
#include "Edition.h"
#include "Files.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "QvxLogEntryTexts.h"
#include "UserInterface.h"
#include "gui.h"
#include "qvxTexts.h"

namespace {

// A file name holds at most 255 bytes; the stamp and sequence part after the
// stem takes up to 29 ("[YYYY-MM-DD HH-MM][NNNNN].csv").
constexpr std::size_t kNameLimit = 255;
constexpr std::size_t kStampPartLength = 29;
// How far an open looks for a free sequence number before it gives up.
constexpr int kSequenceTries = 100000;
// No header is longer (the DVB-T/H one has some 420 bytes).
constexpr std::size_t kLongestHeader = 1024;
// The longest list of files owed a cut back that a start reads.
constexpr std::size_t kKeptListLimit = 16 * 1024 * 1024;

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

std::atomic<FreeDiskSpaceQuery> freeDiskSpaceQuery{nullptr};
std::atomic<FileFaultQuery> fileFaultQuery{nullptr};
// The last number given to a file (OutputFile.id).
std::atomic<std::uint64_t> lastFileId{0};

// The main panel's TEXT_NO_FILE_WRITE tells of a short disk or of the files
// that cannot be written. The mutex keeps the test of the message and its
// change together when several threads write at once, and guards the state
// below.
std::mutex messageMutex;
// The last free-space check found the disk short.
bool diskShort = false;
struct LostFile {
    std::uint64_t id = 0;
    int error = 0;
};
// The files of the cycles that are shut by a failure or could not be opened,
// in the order they failed, each with its latest error.
std::vector<LostFile> lostFiles;
// A file wrote again since the message was last brought up to date.
bool messageStale = false;
// What the visible message shows: its text, the time it first appeared,
// and whether it tells of the short disk.
std::string shownText;
std::string shownStamp;
bool shownTellsOfDisk = false;

// ---- Time stamps ----

struct Stamp {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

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
    if (s.month < 1 || s.month > 12) {
        return s;
    }
    while (s.day > DaysInMonth(s.year, s.month)) {
        s.day -= DaysInMonth(s.year, s.month);
        if (++s.month > 12) {
            s.month = 1;
            ++s.year;
        }
    }
    return s;
}

// value with at least width digits, zeros in front ("%.Nd").
std::string Padded(int value, int width) {
    const std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    const std::string zeros(digits.size() < static_cast<std::size_t>(width)
                                ? static_cast<std::size_t>(width) - digits.size()
                                : 0,
                            '0');
    return (value < 0 ? "-" : "") + zeros + digits;
}

std::string DateText(int year, int month, int day) {
    return Padded(year, 4) + "-" + Padded(month, 2) + "-" + Padded(day, 2);
}

std::string ClockText(int hour, int minute, int second) {
    return Padded(hour, 2) + ":" + Padded(minute, 2) + ":" + Padded(second, 2);
}

// ---- Value texts ----

std::string MeasuredText(const MeasureFloat& value) {
    std::string text;
    MeasureFloatToCsv(value, text);
    return text;
}

std::string LockText(int value) {
    return value == 1 ? "OK" : value == 2 ? "Lost" : "Undefined";
}

std::string OnOffText(int value) {
    return value == 1 ? "On" : value == 2 ? "Off" : "Undefined";
}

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
    const double seconds = std::isfinite(r.seconds) ? std::floor(r.seconds) : 0.0;
    const Stamp s = Carried({r.year, r.month, r.day, r.hour, r.minute,
                             seconds > 0 && seconds < 1e6 ? static_cast<int>(seconds) : 0});
    values.push_back(DateText(s.year, s.month, s.day));
    values.push_back(ClockText(s.hour, s.minute, s.second));
}

std::string CarrierText(const RfResults& r) {
    return r.carrierLocked == 1 ? "OK" : "Lost";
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
            v.push_back(FloatText(r.ipBitRate / 1000000.0));
            v.push_back(FloatText(r.ipTsBitRate / 1000000.0));
            v.push_back(FloatText(r.ipNominalTsBitRate / 1000000.0));
            v.push_back(std::to_string(r.ipInterarrivalJitter));
            v.push_back(FloatText(r.ipMdiDelayFactor / 100.0));
            v.push_back(std::to_string(r.ipMdiMediaLossRate));
            break;
        case OUTPUT_FILE_DVBT2:
            v.push_back(CarrierText(r));
            v.push_back(LockText(r.dvbt2AgcLocked));
            v.push_back(LockText(r.dvbt2MpegLocked));
            v.push_back(std::to_string(r.dvbt2NetworkId));
            v.push_back(std::to_string(r.dvbt2CellId));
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
            return {};
    }
    return Line(v);
}

// "%H:%M:%S %Y-%b-%d" with English month names in every locale.
std::string LogTimeText(const DateAndTime& time) {
    const Stamp s = Carried({time.year, time.month, time.day, time.hour, time.minute, time.second});
    const std::string month =
        s.month >= 1 && s.month <= 12 ? kMonths[s.month - 1] : Padded(s.month, 2);
    return ClockText(s.hour, s.minute, s.second) + " " + std::to_string(s.year) + "-" + month +
           "-" + Padded(s.day, 2);
}

// The instrument's detail text goes into the file unquoted: a line break
// would split the record and a ';' would add a column, and the viewer reads
// neither back. Each run of line breaks becomes one blank, each ';' a ','.
std::string DetailText(const std::string& detail) {
    std::string text;
    text.reserve(detail.size());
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

std::string LogLine(const LogEntry& entry) {
    // The instrument numbers its entries up to 3,999,999,999: written
    // unsigned, as are the service numbers.
    return Line({std::to_string(entry.sequenceNumber), ConvertedText(QVX_LESToS256, entry.state),
                 LogTimeText(entry.time), ConvertedText(QVX_LECToS256, entry.logClass),
                 QvxLogEntryTexts_Translate(entry.event), DetailText(entry.detail),
                 std::to_string(entry.pid), std::to_string(entry.service)});
}

// ---- Writing ----

std::string StampText(const DateTime& now) {
    return Padded(now.month, 2) + "-" + Padded(now.day, 2) + "-" + Padded(now.year, 4) + ", " +
           ClockText(now.hour, now.minute, now.second);
}

std::string ReasonText(int error) {
    const char* reason = strerrordesc_np(error);
    return reason != nullptr ? reason : "error " + std::to_string(error);
}

// "Writing failed: <reason>." for one file; for several, how many and each
// reason once, in the order the files failed.
std::string LostFilesText() {
    std::string text = "File io stopped.\nWriting failed";
    if (lostFiles.size() > 1) {
        text += " for " + std::to_string(lostFiles.size()) + " files";
    }
    std::vector<int> errors;
    for (const LostFile& lost : lostFiles) {
        if (std::find(errors.begin(), errors.end(), lost.error) == errors.end()) {
            errors.push_back(lost.error);
        }
    }
    for (std::size_t i = 0; i < errors.size(); ++i) {
        text += (i == 0 ? ": " : "; ") + ReasonText(errors[i]);
    }
    return text + ".";
}

// Brings TEXT_NO_FILE_WRITE in line with the disk and the files: the
// low-disk text while the disk is short, unless files were lost before;
// then, while any file is lost, the text of the lost files; else hidden. A
// message that stays visible keeps the time it first appeared. Called with
// messageMutex held.
void ShowMessageLocked() {
    messageStale = false;
    int visible = 0;
    GetCtrlAttribute(Gui.mainPanel, TEXT_NO_FILE_WRITE, CtrlAttr::Visible, visible);
    if (visible && shownTellsOfDisk && diskShort) {
        return;
    }
    if (lostFiles.empty() && !diskShort) {
        if (visible) {
            SetCtrlAttribute(Gui.mainPanel, TEXT_NO_FILE_WRITE, CtrlAttr::Visible, 0);
        }
        return;
    }
    const bool tellsOfDisk = lostFiles.empty();
    const std::string text =
        tellsOfDisk ? "File io stopped.\nDisk free space is below 500 MB." : LostFilesText();
    if (!visible) {
        shownStamp = StampText(GetCurrentDateTime());
    } else if (text == shownText) {
        return;
    }
    shownText = text;
    shownTellsOfDisk = tellsOfDisk;
    SetCtrlVal(Gui.mainPanel, TEXT_NO_FILE_WRITE, shownStamp + ":\n" + text);
    if (!visible) {
        SetCtrlAttribute(Gui.mainPanel, TEXT_NO_FILE_WRITE, CtrlAttr::Visible, 1);
    }
}

// The file is shut, or could not be opened, for this reason: the operator
// is told at once.
void NoteFileLost(OutputFile& file, int error) {
    file.writeError = error;
    if (file.id == 0) {
        file.id = ++lastFileId;
    }
    std::lock_guard<std::mutex> guard(messageMutex);
    const auto lost = std::find_if(lostFiles.begin(), lostFiles.end(),
                                   [&](const LostFile& f) { return f.id == file.id; });
    if (lost != lostFiles.end()) {
        lost->error = error;
    } else {
        lostFiles.push_back({file.id, error});
    }
    ShowMessageLocked();
}

// A file that was lost has taken a whole write again (opened again, it may
// still refuse every write: a quota, or a share that takes opens but not
// writes). The message follows at the end of the measurement (or the next
// free-space check), so that a file that fails again at its next write
// leaves the message standing with its first time.
void NoteFileWrites(OutputFile& file) {
    if (file.writeError == 0) {
        return;
    }
    file.writeError = 0;
    std::lock_guard<std::mutex> guard(messageMutex);
    std::erase_if(lostFiles, [&](const LostFile& f) { return f.id == file.id; });
    messageStale = true;
}

// The file's system calls, through the test's fault where one is installed.
int InjectedFault(FileCall call, const std::string& path, std::size_t& bytes) {
    const FileFaultQuery query = fileFaultQuery.load();
    return query != nullptr ? query(call, path, bytes) : 0;
}

int OpenFile(const std::string& path, int flags) {
    std::size_t none = 0;
    if (const int error = InjectedFault(FileCall::Open, path, none); error != 0) {
        errno = error;
        return -1;
    }
    return open(path.c_str(), flags, 0666);
}

ssize_t WriteSome(const OutputFile& file, const char* data, std::size_t size) {
    if (fileFaultQuery.load() != nullptr) {
        if (const int error = InjectedFault(FileCall::Write, OutputFileName(file), size);
            error != 0) {
            errno = error;
            return -1;
        }
    }
    return write(file.handle, data, size);
}

ssize_t ReadAt(const std::string& name, int fd, char* data, std::size_t size, std::uint64_t at) {
    if (fileFaultQuery.load() != nullptr) {
        if (const int error = InjectedFault(FileCall::Read, name, size); error != 0) {
            errno = error;
            return -1;
        }
    }
    return pread(fd, data, size, static_cast<off_t>(at));
}

int RemoveFile(const std::string& name) {
    if (fileFaultQuery.load() != nullptr) {
        std::size_t none = 0;
        if (const int error = InjectedFault(FileCall::Remove, name, none); error != 0) {
            errno = error;
            return -1;
        }
    }
    return unlink(name.c_str());
}

int TruncateFile(const std::string& name, int fd, std::uint64_t size) {
    if (fileFaultQuery.load() != nullptr) {
        std::size_t none = 0;
        if (const int error = InjectedFault(FileCall::Truncate, name, none); error != 0) {
            errno = error;
            return -1;
        }
    }
    return ftruncate(fd, static_cast<off_t>(size));
}

void KeepForCutBack(const std::string& name, const std::string& pathPrefix);

// Writes all of text or closes the file. A record that did not fit whole is
// cut off again, so that the file ends with its last whole line for the
// viewer; only bytes that stay in the file are counted. A file left with
// nothing in it (its header found no room) is removed. The failure shuts the
// file (OutputFile.writeError) and is shown to the operator; a whole write
// tells that the file writes again.
int WriteText(OutputFile& file, const std::string& text) {
    if (file.handle < 0) {
        return 0;
    }
    const std::uint64_t before = file.bytesWritten;
    std::size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        const ssize_t n = WriteSome(file, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (done < text.size()) {
        // Each file is ours alone from its first byte (opened exclusively),
        // so what it held before this record is exactly what was counted.
        // Where the cut fails, the count still ends at the last whole line:
        // the file is cut back to it when it opens again, when another file
        // takes over from it, when the cycles park or end, and by the next
        // start should the process go first.
        const std::string name = OutputFileName(file);
        if (done > 0 && TruncateFile(name, file.handle, before) != 0) {
            KeepForCutBack(name, file.pathPrefix);
        }
        // Nothing counted: the file is one this measurement opened, and its
        // header tore; it goes whether or not the cut worked, so that an
        // attempt that fails leaves no file behind. Where the removal fails
        // too (a share that dropped out), it goes once the disk takes it.
        struct stat info {};
        if (before == 0 || (fstat(file.handle, &info) == 0 && info.st_size == 0)) {
            if (RemoveFile(name) != 0 && errno != ENOENT) {
                KeepForCutBack(name, file.pathPrefix);
            }
        }
        CloseOutputFile(file);
        NoteFileLost(file, error);
        return 0;
    }
    file.bytesWritten = before + done;
    NoteFileWrites(file);
    return 1;
}

// Opens the first free name from the file's sequence number on. Never
// truncates: a name that exists belongs to an earlier run or another entry.
// A failure leaves no file of ours under the name (bytesWritten 0).
int OpenFreeSequenceNumber(OutputFile& file) {
    int error = EEXIST;
    for (int tries = 0; tries < kSequenceTries; ++tries) {
        const int fd = OpenFile(OutputFileName(file), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
        if (fd >= 0) {
            file.handle = fd;
            if (LabelCsvFileColumns(file) == 0) {
                return 0;
            }
            file.stampInUse = 1;
            return 1;
        }
        error = errno;
        if (error != EEXIST) {
            break;
        }
        ++file.sequenceNumber;
    }
    file.handle = -1;
    file.bytesWritten = 0;
    NoteFileLost(file, error);
    return 0;
}

// The length of the file up to the end of its last line (0 where it holds
// none); nothing where it cannot be read whole, a read that fails or comes
// short, so that nothing is cut on a guess. The files' lines end with CR LF,
// and no field holds a line feed.
std::optional<std::uint64_t> LastLineEnd(const std::string& name, int fd, std::uint64_t size) {
    char block[4096];
    std::uint64_t end = size;
    while (end > 0) {
        const std::uint64_t start = end > sizeof block ? end - sizeof block : 0;
        const auto count = static_cast<std::size_t>(end - start);
        if (ReadAt(name, fd, block, count, start) != static_cast<ssize_t>(count)) {
            return std::nullopt;
        }
        for (std::size_t i = count; i > 0; --i) {
            if (block[i - 1] == '\n') {
                return start + i;
            }
        }
        end = start;
    }
    return 0;
}

// Whether the first `end` bytes of the file hold a whole header: every
// header ends with the one blank line of the file. Nothing where they cannot
// be read.
std::optional<bool> HoldsWholeHeader(const std::string& name, int fd, std::uint64_t end) {
    if (end > kLongestHeader) {
        return true;
    }
    char block[kLongestHeader];
    const auto count = static_cast<std::size_t>(end);
    if (ReadAt(name, fd, block, count, 0) != static_cast<ssize_t>(count)) {
        return std::nullopt;
    }
    return std::string_view(block, count).find("\r\n\r\n") != std::string_view::npos;
}

// Cuts what follows the last line end of the file (size bytes long). A file
// with no whole line left, or with no whole header, is removed, as a header
// that tore is. Returns 0 or the error; a file that cannot be read is left
// as it is.
int CutAfterLastLineEnd(const std::string& name, int fd, std::uint64_t size) {
    const std::optional<std::uint64_t> end = LastLineEnd(name, fd, size);
    if (!end) {
        return EIO;
    }
    const std::optional<bool> header = *end == 0 ? false : HoldsWholeHeader(name, fd, *end);
    if (!header) {
        return EIO;
    }
    if (!*header) {
        return RemoveFile(name) == 0 || errno == ENOENT ? 0 : errno;
    }
    if (*end == size) {
        return 0;
    }
    return TruncateFile(name, fd, *end) == 0 ? 0 : errno;
}

// What a failure left in the file of the file's current name, cut back to
// its last whole line: a torn record after the whole lines counted, or,
// where lines counted as written were lost with the failure (a disk or a
// share that failed before they reached it), whatever follows the last line
// end, since the count no longer tells where the lines end.
struct CutBack {
    bool lostLines = false;
    int error = 0;  // the cut, or the look at the file, failed
};

CutBack CutBackFile(const OutputFile& file, int fd) {
    const std::string name = OutputFileName(file);
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return {false, errno};
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size < file.bytesWritten) {
        return {true, CutAfterLastLineEnd(name, fd, size)};
    }
    if (size > file.bytesWritten && TruncateFile(name, fd, file.bytesWritten) != 0) {
        return {false, errno};
    }
    return {};
}

// Files that a failure left ending inside a line, whose cut failed too when
// they tore, when their entry went on in another file or their cycles
// paused, stopped or ended: each is cut back as soon as it can be, at the
// next look at a file of the same name (the entry's next measurement, a
// parked thread's retry, the end of its cycles) or the next start of
// cycles. The mutex guards the lists only; the cuts and the lists' files are
// made without it.
//
// What is owed outlives the process (SIGTERM, the X server, a reboot): the
// names of a stem's kept files are listed beside them, one a line, in
// "<folder>/.<stem>.torn", which a start reads (CutBackFilesOfEarlierCycles)
// and which goes once nothing of its stem is owed. A list that cannot be
// written is written again at the next look at a file of its stem; a list
// that names a file that is whole by now costs a look at it.
struct KeptFile {
    std::string name;
    std::string pathPrefix;
};
// The list file of a stem: one writer at a time, the others leaving it to
// write again; saved is false after a failed write.
struct KeptList {
    bool writing = false;
    bool again = false;
    bool saved = true;
};
std::mutex keptMutex;
std::vector<KeptFile> keptFiles;
std::map<std::string, KeptList> keptLists;  // by pathPrefix

std::string KeptListName(const std::string& pathPrefix) {
    const std::size_t slash = pathPrefix.rfind('/') + 1;  // npos + 1: no folder
    return pathPrefix.substr(0, slash) + "." + pathPrefix.substr(slash) + ".torn";
}

std::string BaseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

bool WriteAll(const std::string& name, int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t size = text.size() - done;
        if (const int error = InjectedFault(FileCall::Write, name, size); error != 0) {
            errno = error;
            return false;
        }
        const ssize_t n = write(fd, text.data() + done, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces the list file of the stem with these names (none: removes it),
// through a file of its own that takes its place whole, so that a process
// that goes in the middle leaves the old list or the new one.
bool WriteKeptList(const std::string& pathPrefix, const std::vector<std::string>& names) {
    const std::string list = KeptListName(pathPrefix);
    if (names.empty()) {
        return RemoveFile(list) == 0 || errno == ENOENT;
    }
    std::string text;
    for (const std::string& name : names) {
        text += BaseName(name) + "\n";
    }
    const std::string temporary = list + ".new";
    const int fd = OpenFile(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = WriteAll(temporary, fd, text) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (written && closed && rename(temporary.c_str(), list.c_str()) == 0) {
        return true;
    }
    // Where even this fails, the next write of the list replaces the file.
    RemoveFile(temporary);
    return false;
}

// Brings the stem's list file in line with its kept files.
void SaveKeptList(const std::string& pathPrefix) {
    std::unique_lock<std::mutex> guard(keptMutex);
    KeptList& list = keptLists[pathPrefix];
    if (list.writing) {
        list.again = true;
        return;
    }
    list.writing = true;
    for (;;) {
        list.again = false;
        std::vector<std::string> names;
        for (const KeptFile& kept : keptFiles) {
            if (kept.pathPrefix == pathPrefix) {
                names.push_back(kept.name);
            }
        }
        guard.unlock();
        const bool saved = WriteKeptList(pathPrefix, names);
        guard.lock();
        if (!list.again) {
            list.saved = saved;
            list.writing = false;
            return;
        }
    }
}

// Adds the file to the kept files without writing the list (true when it
// was not kept yet).
bool AddKeptFile(const std::string& name, const std::string& pathPrefix) {
    std::lock_guard<std::mutex> guard(keptMutex);
    if (std::any_of(keptFiles.begin(), keptFiles.end(),
                    [&](const KeptFile& kept) { return kept.name == name; })) {
        return false;
    }
    keptFiles.push_back({name, pathPrefix});
    return true;
}

void KeepForCutBack(const std::string& name, const std::string& pathPrefix) {
    if (AddKeptFile(name, pathPrefix)) {
        SaveKeptList(pathPrefix);
    }
}

// The file of this name cut back to its last whole line; true when it ends
// with one now (or is gone).
bool CutBackNamedFile(const std::string& name) {
    const int fd = OpenFile(name, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT;
    }
    struct stat info {};
    const bool whole = fstat(fd, &info) == 0 &&
                       CutAfterLastLineEnd(name, fd, static_cast<std::uint64_t>(info.st_size)) == 0;
    return close(fd) == 0 && whole;
}

// Tries the kept files of this name stem (nothing: every one), and writes
// the lists that changed or could not be written before.
void CutBackKeptFiles(const std::string* pathPrefix) {
    const auto ours = [&](const std::string& prefix) {
        return pathPrefix == nullptr || prefix == *pathPrefix;
    };
    std::vector<KeptFile> mine;
    std::vector<std::string> lists;
    {
        std::lock_guard<std::mutex> guard(keptMutex);
        for (const KeptFile& kept : keptFiles) {
            if (ours(kept.pathPrefix)) {
                mine.push_back(kept);
            }
        }
        for (const auto& [prefix, list] : keptLists) {
            if (!list.saved && ours(prefix)) {
                lists.push_back(prefix);
            }
        }
    }
    // Taken off the list only once cut: a list written meanwhile still
    // names them.
    std::vector<KeptFile> whole;
    for (const KeptFile& kept : mine) {
        if (CutBackNamedFile(kept.name)) {
            whole.push_back(kept);
        }
    }
    if (!whole.empty()) {
        std::lock_guard<std::mutex> guard(keptMutex);
        std::erase_if(keptFiles, [&](const KeptFile& kept) {
            return std::any_of(whole.begin(), whole.end(),
                               [&](const KeptFile& done) { return done.name == kept.name; });
        });
    }
    for (const KeptFile& done : whole) {
        if (std::find(lists.begin(), lists.end(), done.pathPrefix) == lists.end()) {
            lists.push_back(done.pathPrefix);
        }
    }
    for (const std::string& prefix : lists) {
        SaveKeptList(prefix);
    }
}

// Whether a cut back of this name stem is still owed.
bool KeptFilesOf(const std::string& pathPrefix) {
    std::lock_guard<std::mutex> guard(keptMutex);
    return std::any_of(keptFiles.begin(), keptFiles.end(),
                       [&](const KeptFile& kept) { return kept.pathPrefix == pathPrefix; });
}

// A shut file that the cycles leave (another file takes over from it, they
// park or they end) keeps its last whole line: its torn record may not have
// been cut back when it tore, or it may have lost lines already counted.
// Where the cut fails again, the file is kept for it.
void LeaveShutFile(const OutputFile& file) {
    if (file.bytesWritten == 0) {
        // Nothing of ours counted: a header that tore, which WriteText
        // removed or kept.
        return;
    }
    const std::string name = OutputFileName(file);
    const int fd = OpenFile(name, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            KeepForCutBack(name, file.pathPrefix);
        }
        return;
    }
    const CutBack cut = CutBackFile(file, fd);
    if (close(fd) != 0 || cut.error != 0) {
        KeepForCutBack(name, file.pathPrefix);
    }
}

// Opens the file of the current name again after a failure, to go on after
// its last whole line; where it is gone, the stamp's next number takes its
// place. It counts as writing again only once a write reaches it whole.
int AppendAgain(OutputFile& file) {
    const std::string name = OutputFileName(file);
    const int fd = OpenFile(name, O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return CreateFileWithNewSequenceNumber(file);
        }
        NoteFileLost(file, error);
        return 0;
    }
    const CutBack cut = CutBackFile(file, fd);
    if (cut.lostLines) {
        // Appended to, it would glue the next line to a half line. Where it
        // could not be read or cut, it stays as it is for now.
        close(fd);
        if (cut.error != 0) {
            KeepForCutBack(name, file.pathPrefix);
        }
        return CreateFileWithNewSequenceNumber(file);
    }
    if (cut.error != 0) {
        close(fd);
        NoteFileLost(file, cut.error);
        return 0;
    }
    file.handle = fd;
    return 1;
}

// The file reached the largest size that its file system or the process's
// file-size limit allows (EFBIG): appended again, it would fail again at
// every measurement for the rest of the run. It keeps its last whole line,
// and the stamp's next number goes on with a header, as after the size
// limit. A file that took no line after its header is appended again
// instead: every new file would reach that size with its header alone,
// one more file at each measurement.
int GoOnAfterTheLargestSize(OutputFile& file) {
    const int type = file.fileType;
    const std::uint64_t header =
        type >= 0 && type < static_cast<int>(std::size(kHeaders)) ? std::strlen(kHeaders[type]) : 0;
    if (file.bytesWritten <= header) {
        return AppendAgain(file);
    }
    // Cutting back needs no room: a file at its largest size can still
    // lose its torn record.
    LeaveShutFile(file);
    return CreateFileWithNewSequenceNumber(file);
}

// The open file's name was removed (by hand, or with its folder): what is
// written to it reaches nobody.
bool WasRemoved(const OutputFile& file) {
    struct stat info {};
    return fstat(file.handle, &info) == 0 && info.st_nlink == 0;
}

std::optional<std::uint32_t> SizeLimitBytes(int limit) {
    switch (limit) {
        case FILE_LIMIT_4GB:
            return 4000000000U;
        case FILE_LIMIT_2GB:
            return 2000000000U;
        case FILE_LIMIT_1GB:
            return 1000000000U;
        case FILE_LIMIT_100MB:
            return 100000000U;
        case FILE_LIMIT_10MB:
            return 10000000U;
        case FILE_LIMIT_1MB:
            return 1000000U;
        default:
            return std::nullopt;
    }
}

bool TimeElementChanged(const OutputFile& file, const DateTime& now) {
    switch (Io.fileMode.load()) {
        case FILE_MODE_EVERY_DAY:
            return now.day != file.day;
        case FILE_MODE_EVERY_HOUR:
            return now.hour != file.hour;
        case FILE_MODE_EVERY_MINUTE:
            return now.minute != file.minute;
        default:
            return false;
    }
}

bool SizeLimitReached(const OutputFile& file) {
    const std::optional<std::uint32_t> limit = SizeLimitBytes(Io.fileSizeLimit.load());
    return limit && file.bytesWritten >= *limit;
}

// A file name of ours split into its stem and its stamp and number, to find
// the newest file of a stem: the stamps order as texts, the numbers as
// numbers (four digits past 999).
struct NewestFile {
    std::string name;  // empty: none found
    std::string stamp;
    long long sequenceNumber = -1;
    bool operator<(const NewestFile& other) const {
        return stamp != other.stamp ? stamp < other.stamp : sequenceNumber < other.sequenceNumber;
    }
};

// "<stem>[YYYY-MM-DD HH-MM][NNN].csv", with at least three digits of
// sequence number; false for any other name.
bool SplitFileName(const std::string& name, std::string& stem, NewestFile& file) {
    constexpr std::string_view kEnd = "].csv";
    constexpr std::size_t kStampLength = 18;  // "[YYYY-MM-DD HH-MM]"
    if (name.size() <= kEnd.size() ||
        name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
        return false;
    }
    const std::size_t open = name.rfind('[');
    if (open == std::string::npos || open < kStampLength) {
        return false;
    }
    const std::size_t digits = name.size() - kEnd.size() - (open + 1);
    if (digits < 3 || digits > 9) {
        return false;
    }
    long long number = 0;
    for (std::size_t i = open + 1; i < open + 1 + digits; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
        number = number * 10 + (name[i] - '0');
    }
    const std::string stamp = name.substr(open - kStampLength, kStampLength);
    static constexpr std::string_view kPattern = "[dddd-dd-dd dd-dd]";
    for (std::size_t i = 0; i < kStampLength; ++i) {
        const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
        if (kPattern[i] == 'd' ? !digit : stamp[i] != kPattern[i]) {
            return false;
        }
    }
    stem = name.substr(0, open - kStampLength);
    file = {name, stamp, number};
    return true;
}

// Takes the files that the stem's list file names as kept (each of the
// stem's own names in the folder, nothing else), to be written again after
// the cut whatever it held.
void LoadKeptList(const std::string& pathPrefix, const std::string& folder,
                  const std::string& stem) {
    const std::string list = KeptListName(pathPrefix);
    const int fd = OpenFile(list, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // None (nothing owed), or none to be read now: the newest file of
        // the stem is still looked at.
        return;
    }
    std::string text;
    char block[4096];
    bool whole = false;
    while (text.size() < kKeptListLimit) {
        const ssize_t n = ReadAt(list, fd, block, sizeof block, text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        text.append(block, static_cast<std::size_t>(n));
    }
    if (close(fd) != 0) {
        whole = false;
    }
    std::size_t at = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         at = end + 1, end = text.find('\n', at)) {
        const std::string name = text.substr(at, end - at);
        std::string itsStem;
        NewestFile file;
        if (name.find('/') == std::string::npos && SplitFileName(name, itsStem, file) &&
            itsStem == stem) {
            AddKeptFile(folder + "/" + name, pathPrefix);
        }
    }
    // Written again after the cut, which takes off what is whole by now. A
    // list that could not be read whole stays as it is unless this run
    // keeps a file of the stem too, whose list then names only what was
    // read.
    if (whole) {
        std::lock_guard<std::mutex> guard(keptMutex);
        keptLists[pathPrefix].saved = false;
    }
}

std::string Prefix(const char* kind, const std::string& folder, const std::string& siteName,
                   const std::string& alias) {
    std::string stem =
        std::string(kind) + "_" + OutputFileNamePart(siteName) + "_" + OutputFileNamePart(alias);
    stem.resize(std::min(stem.size(), kNameLimit - kStampPartLength));
    std::string prefix = folder + "/" + stem;
    prefix.resize(std::min(prefix.size(), OutputFile::kPathPrefixLength - 1));
    return prefix;
}

}  // namespace

// 1. Names and the set-up at cycle start -------------------------------------

std::string OutputFileNamePart(const std::string& text) {
    if (text == ".") {
        return "_";
    }
    if (text == "..") {
        return "__";
    }
    std::string part = text;
    for (char& c : part) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) {
            c = '_';
        }
    }
    return part;
}

void SetUpOutputFiles(ConfigurationEntry& entry, const QvxInstrument& instrument) {
    const std::string folder = Io.measurementFolder.Get();
    OutputFile& measurement = entry.measurementFile;
    measurement.handle = -1;
    measurement.writeError = 0;
    measurement.stampInUse = 0;
    measurement.id = ++lastFileId;
    switch (EDITION) {
        case EDITION_DVB_T2:
            measurement.fileType = OUTPUT_FILE_DVBT2;
            break;
        case EDITION_DVB_S:
            measurement.fileType = entry.dvbsStandardIndex == 1 ? OUTPUT_FILE_DVBS2
                                   : instrument.isQvxs          ? OUTPUT_FILE_DVBS_W61
                                                                : OUTPUT_FILE_DVBS;
            break;
        case EDITION_DVB_TH:
            measurement.fileType = OUTPUT_FILE_DVBT;
            break;
        case EDITION_J83:
            measurement.fileType = OUTPUT_FILE_CABLE;
            break;
        case EDITION_IP:
            measurement.fileType = OUTPUT_FILE_IP;
            break;
        default:
            // The TS Router and Basic editions write no measurement file.
            break;
    }
    measurement.pathPrefix = Prefix("Measure", folder, instrument.siteName, entry.alias);

    OutputFile& log = entry.logFile;
    log.handle = -1;
    log.writeError = 0;
    log.stampInUse = 0;
    log.id = ++lastFileId;
    log.fileType = OUTPUT_FILE_LOG;
    log.lowDiskSpaceLogged = 0;
    log.pathPrefix = Prefix("Log", folder, instrument.siteName, entry.alias);

    // The files of earlier cycles are done with: all entries are set up
    // before the first of the new cycles is measured.
    std::lock_guard<std::mutex> guard(messageMutex);
    lostFiles.clear();
}

std::string OutputFileName(const OutputFile& file) {
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d-%02d][%03d].csv", file.year,
                  file.month, file.day, file.hour, file.minute, file.sequenceNumber);
    return file.pathPrefix + stamp;
}

void CutBackFilesOfEarlierCycles(const std::vector<ConfigurationEntry>& entries,
                                 const QvxInstrument& instrument) {
    // What earlier runs still owed, from the lists beside the files, and
    // what this run owes; the newest file of each name stem is the one its
    // entry wrote last: where a run ended while that file was shut, or the
    // process went in the middle of a write, its torn line is there. Nothing
    // else in the folder is touched.
    const std::string folder = Io.measurementFolder.Get();
    std::map<std::string, NewestFile> newest;
    const bool measurementFiles = EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC;
    for (const ConfigurationEntry& entry : entries) {
        for (const char* kind : {"Log", "Measure"}) {
            if (kind[0] == 'M' && !measurementFiles) {
                continue;
            }
            const std::string prefix = Prefix(kind, folder, instrument.siteName, entry.alias);
            const std::string stem = prefix.substr(std::min(prefix.size(), folder.size() + 1));
            if (newest.emplace(stem, NewestFile{}).second) {
                LoadKeptList(prefix, folder, stem);
            }
        }
    }
    CutBackKeptFiles(nullptr);
    if (newest.empty()) {
        return;
    }
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::string stem;
        NewestFile file;
        std::error_code kind;
        if (!SplitFileName(name, stem, file) || !it->is_regular_file(kind)) {
            continue;
        }
        const auto found = newest.find(stem);
        if (found != newest.end() && found->second < file) {
            found->second = file;
        }
    }
    for (const auto& [stem, file] : newest) {
        if (file.name.empty()) {
            continue;
        }
        const std::string name = folder + "/" + file.name;
        if (!CutBackNamedFile(name)) {
            KeepForCutBack(name, folder + "/" + stem);
        }
    }
}

// 2. Opening, rotation and closing -------------------------------------------

int CheckFile(OutputFile& file) {
    // Earlier files of the entry that a failure left ending inside a line.
    CutBackKeptFiles(&file.pathPrefix);
    const DateTime now = GetCurrentDateTime();
    if (file.handle < 0) {
        if (file.writeError == 0 || file.stampInUse == 0) {
            return CreateFileWithNewTimestamp(file);
        }
        if (TimeElementChanged(file, now)) {
            LeaveShutFile(file);
            return CreateFileWithNewTimestamp(file);
        }
        // Lost within its stamp: the same file again where it holds lines
        // of ours, else the first free number of the stamp.
        if (file.bytesWritten == 0) {
            return OpenFreeSequenceNumber(file);
        }
        if (SizeLimitReached(file)) {
            LeaveShutFile(file);
            return CreateFileWithNewSequenceNumber(file);
        }
        if (file.writeError == EFBIG) {
            return GoOnAfterTheLargestSize(file);
        }
        return AppendAgain(file);
    }
    // A new period first: a file removed at its period's end is followed by
    // the new period's file, not by a number of the old stamp.
    if (TimeElementChanged(file, now)) {
        return CreateFileWithNewTimestamp(file);
    }
    if (WasRemoved(file)) {
        return CreateFileWithNewSequenceNumber(file);
    }
    if (SizeLimitReached(file)) {
        return CreateFileWithNewSequenceNumber(file);
    }
    return 1;
}

int CreateFileWithNewTimestamp(OutputFile& file) {
    CloseOutputFile(file);
    const DateTime now = GetCurrentDateTime();
    file.hour = now.hour;
    file.minute = now.minute;
    file.day = now.day;
    file.month = now.month;
    file.year = now.year;
    file.sequenceNumber = 0;
    file.stampInUse = 0;
    return OpenFreeSequenceNumber(file);
}

int CreateFileWithNewSequenceNumber(OutputFile& file) {
    CloseOutputFile(file);
    ++file.sequenceNumber;
    return OpenFreeSequenceNumber(file);
}

int LabelCsvFileColumns(OutputFile& file) {
    file.bytesWritten = 0;
    const int type = file.fileType;
    if (type < 0 || type >= static_cast<int>(std::size(kHeaders))) {
        return file.handle >= 0 ? 1 : 0;
    }
    return WriteText(file, kHeaders[type]);
}

int CloseOutputFile(OutputFile& file) {
    if (file.handle < 0) {
        return 1;
    }
    const int result = close(file.handle);
    file.handle = -1;
    return result == 0 ? 1 : 0;
}

int EndOutputFile(OutputFile& file) {
    if (file.handle >= 0) {
        return CloseOutputFile(file);
    }
    // Nothing looks at a shut file after its cycles: its torn line would stay
    // for the viewer and the operator's tools to read.
    if (file.writeError != 0) {
        LeaveShutFile(file);
    }
    CutBackKeptFiles(&file.pathPrefix);
    return 1;
}

int CutBackStoppedFile(const OutputFile& file) {
    if (file.handle < 0 && file.writeError != 0) {
        // The record keeps its count: the cut leaves the file as the next
        // measurement would, which opens it again and finds nothing to cut.
        // Where it fails, the file is kept, and so tried again.
        LeaveShutFile(file);
    }
    CutBackKeptFiles(&file.pathPrefix);
    return KeptFilesOf(file.pathPrefix) ? 1 : 0;
}

// 3. Lines and value texts ---------------------------------------------------

int WriteRf(OutputFile& file, const RfResults& results) {
    const std::string line = RfLine(file.fileType, results);
    if (line.empty()) {
        return 0;
    }
    return WriteText(file, line);
}

int WriteLogs(OutputFile& file, const std::vector<LogEntry>& logEntries) {
    for (const LogEntry& entry : logEntries) {
        if (WriteText(file, LogLine(entry)) == 0) {
            return 0;
        }
    }
    return file.handle >= 0 ? 1 : 0;
}

void FloatToCsv(double value, std::string& text) {
    if (!std::isfinite(value)) {
        text = "NAN";
        return;
    }
    // d.dddddde±x in the C locale, whatever the operator's locale.
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 6);
    if (error != std::errc()) {
        text = "NAN";
        return;
    }
    const std::string scientific(buffer, end);
    const std::size_t mark = scientific.find('e');
    std::string digits;
    for (std::size_t i = 0; i < mark; ++i) {
        const char c = scientific[i];
        if (c == '-' || (c >= '0' && c <= '9')) {
            digits += c;
        }
    }
    const int exponent = std::atoi(scientific.c_str() + mark + 1) - 6;
    text = digits + ".0E" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
}

void MeasureFloatToCsv(MeasureFloat value, std::string& text) {
    if (value.valid == 0) {
        text = "NAN";
        return;
    }
    FloatToCsv(value.value, text);
    if (value.lessThan) {
        text = "<" + text;
    } else if (value.greaterThan) {
        text = ">" + text;
    }
}

// 4. Free disk space ---------------------------------------------------------

int CheckDiskSpace() {
    const FreeDiskSpaceQuery query = freeDiskSpaceQuery.load();
    const std::string folder = Io.measurementFolder.Get();
    const std::optional<std::uint64_t> free = query ? query(folder) : FreeDiskSpace(folder);
    // A folder whose free space cannot be told is not reported as a full
    // disk: opening its files says what is wrong.
    const bool isShort = free && *free < LOW_DISK_SPACE_LIMIT;
    std::lock_guard<std::mutex> guard(messageMutex);
    diskShort = isShort;
    ShowMessageLocked();
    return isShort ? 0 : 1;
}

int WriteLowDiskSpaceStatusLog(OutputFile& logFile, int stopped) {
    LogEntry entry;
    entry.sequenceNumber = 1;
    // Rounded to the nearest second; the carry goes into the minute.
    const DateTime now = DateTimeFromSeconds(std::round(GetCurrentTimeSeconds()));
    entry.time.year = now.year;
    entry.time.month = now.month;
    entry.time.day = now.day;
    entry.time.hour = now.hour;
    entry.time.minute = now.minute;
    entry.time.second = now.second;
    entry.logClass = LOG_CLASS_ALARM;
    entry.state = stopped ? LOG_STATE_NEW : LOG_STATE_DISAPPEARED;
    entry.event = 402;
    entry.detail = LOW_DISK_SPACE_DETAIL;
    entry.pid = -1;
    entry.service = 0;
    entry.duration = 0;
    // The state is taken even when the line finds no room: tried again at
    // every measurement, it would open a new file each time.
    const int written = WriteLogs(logFile, {entry});
    logFile.lowDiskSpaceLogged = stopped;
    return written;
}

void SetFreeDiskSpaceQuery(FreeDiskSpaceQuery query) {
    freeDiskSpaceQuery.store(query);
}

void SetFileFaultQuery(FileFaultQuery query) {
    fileFaultQuery.store(query);
}

// 5. The files of one measurement --------------------------------------------

void WriteMeasurementToFiles(ConfigurationEntry& entry, const RfResults& results,
                             const std::vector<LogEntry>& logEntries) {
    OutputFile& log = entry.logFile;
    if (CheckDiskSpace()) {
        if (EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC) {
            CheckFile(entry.measurementFile);
            WriteRf(entry.measurementFile, results);
        }
        CheckFile(log);
        if (log.lowDiskSpaceLogged) {
            WriteLowDiskSpaceStatusLog(log, 0);
        }
        WriteLogs(log, logEntries);
    } else if (!log.lowDiskSpaceLogged) {
        CheckFile(log);
        WriteLowDiskSpaceStatusLog(log, 1);
    }
    std::lock_guard<std::mutex> guard(messageMutex);
    if (messageStale) {
        ShowMessageLocked();
    }
}
