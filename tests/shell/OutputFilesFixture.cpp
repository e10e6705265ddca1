/*
 * Gives the output-file tests known input, the exact bytes that input must become, and a program
 * state in which names and stamps can be foretold. SetUp loads the main panel, points the global
 * Io record at the test's folder, slows and sets the clock, and puts a settable number in place of
 * the free-space query; TearDown takes the panel, the texts, the clock scale and the query back. A
 * test then makes entries with Entry, writes through them, and compares the folder, the file
 * contents and the panel's message with the tables here. The sample functions and the tables
 * belong together: a changed reading needs its changed line.
 */
#include "OutputFilesFixture.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Clock.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "OutputFiles.h"
#include "PanelResources.h"
#include "QvxLogEntryTexts.h"
#include "UserInterface.h"
#include "gui.h"

// Each header ends with two line ends, so a blank line parts it from the first record, and tests
// that count line ends or bytes have to include both. The \xB5 is one byte in the file, not a
// two-byte UTF-8 character.
const char* const kExpectedHeaders[8] = {
    "Date;Time;Carrier;Constellation;Pilots;Code Rate;Spectrum;Level [dBm];c2n Value [dB];"
    "ebN0 Value [dB];MER [dB];BER before Viterbi;Erroneous packets/s\r\n\r\n",
    "Date;Time;Carrier;Constellation;Pilots;Code Rate;Spectrum;Level [dBm];c2n Value [dB];"
    "ebN0 Value [dB];MER [dB];BER before LDPC;BER before BCH;Erroneous packets/s\r\n\r\n",
    "Date;Time;Carrier;AGC;MPEG;Constellation;FFT Mode;Guard Interval;Code Rate;Hierarchy;"
    "Cell ID;Level [dBm];MER [dB];BER after Viterbi;Erroneous packets/s;"
    "Reference frequency locked;Sideband position;Time slicing;MPE FEC;In depth interleaver;"
    "Frequency offset [Hz];Bitrate offset [ppm];BER before Viterbi\r\n\r\n",
    "Date;Time;Carrier;MPEG;Symbol Rate Offset [MSymb/s];Level [dBm];Frequency Offset [Hz];"
    "MER [dB];BER before RS;Erroneous packets/s\r\n\r\n",
    "Date;Time;Data Type;TS Packets In IP Packet;Data Length [Bytes];IP Bit Rate [Mbit/s];"
    "TS Bit Rate [Mbit/s];Nominal TS Bit Rate [Mbit/s];Interarrival Jitter [\xB5s];"
    "MDI Delay Factor [ms];MDI Media Loss Rate [TS-Pkt/s]\r\n\r\n",
    "No;State;Date/Time;Class;Event;Detail;Pid;Service\r\n\r\n",
    "Date;Time;Carrier;AGC;MPEG;Network ID;Cell ID;FFT;Guard Interval;PLP ID;PLP Group ID;"
    "PLP Constellation;PLP Rotated;PLP Code Rate;Level [dBm];MER [dB];BER before LDPC;"
    "LDPC Iterations;BER before BCH;BB Frames after BCH;Frequency Offset [Hz];"
    "Bitrate Offset [ppm]\r\n\r\n",
    "Date;Time;Carrier;Constellation;Pilots;Code Rate;Spectrum;Level [dBm];c2n Value [dB];"
    "ebN0 Value [dB];MER [dB];BER before Viterbi;BER before BCH;Erroneous packets/s\r\n\r\n",
};

// In the order of the headers above. The numbers are seven-digit mantissas with an exponent: the
// level -45.3 becomes -4530000.0E-5, which is -4530000 times ten to the power of -5.
const char* const kExpectedSampleLines[8] = {
    "2024-03-05;10:07:09;OK;8PSK;On;3/4;Normal;-4530000.0E-5;1250000.0E-5;9750000.0E-6;"
    "3250000.0E-5;1234000.0E-11;0000000.0E-6\r\n",
    "2024-03-05;10:07:09;OK;8PSK;On;3/4;Normal;-4530000.0E-5;1250000.0E-5;9750000.0E-6;"
    "3250000.0E-5;1234000.0E-11;>2500000.0E-13;0000000.0E-6\r\n",
    "2024-03-05;10:07:09;OK;OK;Lost;64QAM;8k;1/32;2/3;None;4660;-4530000.0E-5;3250000.0E-5;"
    "NAN;0000000.0E-6;OK;Inverted;Off;On;Undefined;-125;3;4500000.0E+0\r\n",
    "2024-03-05;10:07:09;OK;OK;1250000.0E-8;-4530000.0E-5;<-1500000.0E-3;3250000.0E-5;"
    "3300000.0E-15;0000000.0E-6\r\n",
    "2024-03-05;10:07:09;mpeg2TsUdpRtp;7;1316;3800000.0E-5;3650000.0E-5;3600000.0E-5;250;"
    "1750000.0E-6;0\r\n",
    "17;New;10:07:09 2024-Mar-05;Warning;Monitoring stop;TS sync lost;256;3\r\n",
    "2024-03-05;10:07:09;OK;OK;OK;12290;1;8k;19/128;0;1;256QAM;Yes;3/4;-4530000.0E-5;"
    "3250000.0E-5;1234000.0E-11;12;0000000.0E-6;Ok;-2300;-2900000.0E-6\r\n",
    "2024-03-05;10:07:09;OK;8PSK;On;3/4;Normal;-4530000.0E-5;1250000.0E-5;9750000.0E-6;"
    "3250000.0E-5;1234000.0E-11;>2500000.0E-13;0000000.0E-6\r\n",
};

// Marks the value as measured; a MeasureFloat left at its defaults is written as NAN instead.
MeasureFloat Valid(double value) {
    MeasureFloat f;
    f.value = value;
    f.valid = 1;
    return f;
}

RfResults SampleResults() {
    RfResults r;
    r.year = 2024;
    r.month = 3;
    r.day = 5;
    r.hour = 10;
    r.minute = 7;
    // Written as 09: the fraction is cut off, not rounded up to 10.
    r.seconds = 9.75;
    r.carrierLocked = 1;
    r.level = Valid(-45.3);
    r.mer = Valid(32.5);
    r.per = Valid(0.0);

    r.dvbsConstellation = 1;
    r.dvbsPilots = 1;
    r.dvbsCodeRate = 5;
    r.dvbsSpectrum = 1;
    r.dvbsCn = Valid(12.5);
    r.dvbsEbn0 = Valid(9.75);
    r.dvbsBerFirst = Valid(1.234e-5);
    r.dvbsBerSecond = Valid(2.5e-7);
    // Puts the ">" in front of 2500000.0E-13 in the lines that carry this reading.
    r.dvbsBerSecond.greaterThan = 1;

    r.dvbtAgcLocked = 1;
    r.dvbtMpegLocked = 2;
    r.dvbtConstellation = 2;
    r.dvbtFftMode = 2;
    r.dvbtGuardInterval = 0;
    r.dvbtCodeRate = 1;
    r.dvbtHierarchy = 0;
    r.dvbtCellId = 4660;
    r.dvbtBerAfterViterbi = MeasureFloat{};  // not reported
    r.dvbtReferenceFrequencyLocked = 1;
    r.dvbtSidebandPosition = 1;
    r.dvbtTimeSlicing = 2;
    r.dvbtMpeFec = 1;
    r.dvbtIndepthInterleaver = 0;
    r.dvbtFrequencyOffset = -125;
    r.dvbtBitrateOffset = 3;
    r.dvbtBerBeforeViterbi = Valid(4500000.0);

    r.cableMpegLocked = 1;
    r.cableSymbolRateOffset = Valid(0.0125);
    r.cableFrequencyOffset = Valid(-1500.0);
    r.cableFrequencyOffset.lessThan = 1;
    r.cableBerBeforeRs = Valid(3.3e-9);

    r.ipDataType = 2;
    r.ipTsPacketsPerIpPacket = 7;
    r.ipDataLength = 1316;
    r.ipBitRate = 38000000;
    r.ipTsBitRate = 36500000;
    r.ipNominalTsBitRate = 36000000;
    r.ipInterarrivalJitter = 250;
    // The column is in ms and shows 1.75 (1750000.0E-6), so the field counts hundredths.
    r.ipMdiDelayFactor = 175;
    r.ipMdiMediaLossRate = 0;

    r.dvbt2AgcLocked = 1;
    r.dvbt2MpegLocked = 1;
    r.dvbt2NetworkId = 12290;
    r.dvbt2CellId = 1;
    // 3 stands for 8k here, while dvbtFftMode above needs 2 for the same text: the two standards
    // have separate tables.
    r.dvbt2Fft = 3;
    r.dvbt2GuardInterval = 5;
    r.dvbt2PlpId = 0;
    r.dvbt2PlpGroupId = 1;
    r.dvbt2PlpConstellation = 3;
    r.dvbt2PlpRotated = 1;
    r.dvbt2PlpCodeRate = 3;
    r.dvbt2BerBeforeLdpc = Valid(1.234e-5);
    r.dvbt2LdpcIterations = 12;
    r.dvbt2BerBeforeBch = Valid(0.0);
    r.dvbt2BbFramesAfterBch = 2;
    r.dvbt2FrequencyOffset = -2300;
    r.dvbt2BitrateOffsetPpm = Valid(-2.9);
    return r;
}

LogEntry SampleLogEntry() {
    LogEntry e;
    e.sequenceNumber = 17;
    e.time.year = 2024;
    e.time.month = 3;
    e.time.day = 5;
    e.time.hour = 10;
    e.time.minute = 7;
    e.time.second = 9;
    e.time.deciSeconds = 8;
    e.logClass = 2;
    e.state = 1;
    e.event = 407;
    e.detail = "TS sync lost";
    e.pid = 256;
    e.service = 3;
    return e;
}

// The number goes into the sequence number, the detail and the Pid, so a line that lost or mixed
// up a part matches no NumberedLine. A line grows by three bytes with each further digit of i: 63
// bytes for 9, 66 for 10.
LogEntry NumberedEntry(int i) {
    LogEntry e = SampleLogEntry();
    e.sequenceNumber = static_cast<std::uint32_t>(i);
    e.logClass = 3;
    e.state = 2;
    e.event = 4;
    e.detail = "line " + std::to_string(i);
    e.pid = i;
    e.service = 7;
    return e;
}

std::string NumberedLine(int i) {
    const std::string n = std::to_string(i);
    return n + ";Continued;10:07:09 2024-Mar-05;Info;TS Sync - OK;line " + n + ";" + n + ";7\r\n";
}

bool MessageVisible() {
    // Starts as neither shown nor hidden, so a query that sets nothing counts as not visible.
    int visible = -1;
    GetCtrlAttribute(Gui.mainPanel, TEXT_NO_FILE_WRITE, CtrlAttr::Visible, visible);
    return visible == 1;
}

std::string MessageText() {
    std::string text;
    GetCtrlVal(Gui.mainPanel, TEXT_NO_FILE_WRITE, text);
    return text;
}

std::string ReadWholeFile(const std::string& path) {
    // Binary, so the carriage returns are compared as well. A file that cannot be opened reads as
    // an empty text.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code a folder that does not exist gives an empty list instead of an
    // exception. Subfolders are listed too.
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Stands for "no answer" inside the one atomic number; zero could not, because it means a full
// disk.
constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
std::atomic<std::uint64_t> standInFree{kUnknown};

std::optional<std::uint64_t> StandInFreeSpace(const std::string&) {
    const std::uint64_t bytes = standInFree.load();
    if (bytes == kUnknown) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

void SetStandInFreeSpace(std::optional<std::uint64_t> bytes) {
    standInFree = bytes ? *bytes : kUnknown;
}

void UseStandInFreeSpace() {
    SetFreeDiskSpaceQuery(StandInFreeSpace);
}

void OutputFilesTest::SetUp() {
    RegisterOrvanePanelResources();
    Gui.mainPanel = LoadPanel(0, GUI_RESOURCE, PANEL_MAIN);
    ASSERT_GT(Gui.mainPanel, 0);
    QvxLogEntryTexts_Init();
    Io.measurementFolder.Set(temp_.path());
    Io.fileMode = FILE_MODE_EVERY_DAY;
    Io.fileSizeLimit = FILE_LIMIT_100MB;
    // The time of day stands nearly still (a program second lasts a real
    // thousand), so names and stamps are known.
    SetClockScale(1000.0);
    // Gives the stamp [2024-03-05 10-07] in file names and "03-05-2024, 10:07:30" in the message.
    ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 7, 30));
    SetStandInFreeSpace(std::uint64_t{1} << 40);
    UseStandInFreeSpace();
    // As at a start of the cycles: files that an earlier test left shut no
    // longer count for the message.
    Entry("");
}

void OutputFilesTest::TearDown() {
    SetFreeDiskSpaceQuery(nullptr);
    QvxLogEntryTexts_Terminate();
    DiscardPanel(Gui.mainPanel);
    SetClockScale(1.0);
}

ConfigurationEntry OutputFilesTest::Entry(const std::string& alias, const std::string& site) {
    // The paths are built here from Io.measurementFolder, so a test that wants another folder has
    // to set it before this call. No file is opened yet; CheckFile does that.
    QvxInstrument instrument;
    instrument.siteName = site;
    ConfigurationEntry entry;
    entry.alias = alias;
    SetUpOutputFiles(entry, instrument);
    return entry;
}

void OutputFilesTest::Close(ConfigurationEntry& entry) {
    CloseOutputFile(entry.measurementFile);
    CloseOutputFile(entry.logFile);
}
