// The output files: value texts, names, rotation, failures, the disk-space
// rule and a writer killed mid-run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Clock.h"
#include "FileFaults.h"
#include "Files.h"
#include "GermanLocale.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "OutputFiles.h"
#include "OutputFilesFixture.h"
#include "SmallDisk.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

// The one line a file of this type gets for these readings, header cut off.
std::string LineOf(const std::string& folder, int type, const RfResults& results) {
    // Takes the way of a real measurement: CheckFile opens the file and writes the header, WriteRf
    // adds the line, and the text is read back from the disk. The file is deleted afterwards, so
    // the next call under the same stamp finds the name free.
    OutputFile file;
    file.fileType = type;
    file.pathPrefix = folder + "/line" + std::to_string(type);
    // The text in angle brackets equals no expected line, so the caller's comparison fails and
    // shows the cause.
    if (CheckFile(file) != 1) {
        return "<no file>";
    }
    WriteRf(file, results);
    const std::string name = OutputFileName(file);
    CloseOutputFile(file);
    const std::string text = ReadWholeFile(name);
    DeleteFile(name);
    const std::string header = kExpectedHeaders[type];
    // On a wrong header the whole text is returned behind a marker, so the failure message shows
    // what was written in its place.
    return text.compare(0, header.size(), header) == 0 ? text.substr(header.size())
                                                       : "<bad header>" + text;
}

// The same way as LineOf, but for a log record. The header is cut off by its length without being
// compared, so this helper tells nothing about the header itself.
std::string LogLineOf(const std::string& folder, const LogEntry& entry) {
    OutputFile file;
    file.fileType = OUTPUT_FILE_LOG;
    file.pathPrefix = folder + "/log";
    if (CheckFile(file) != 1) {
        return "<no file>";
    }
    WriteLogs(file, {entry});
    const std::string name = OutputFileName(file);
    CloseOutputFile(file);
    const std::string text = ReadWholeFile(name);
    DeleteFile(name);
    return text.substr(std::string(kExpectedHeaders[OUTPUT_FILE_LOG]).size());
}

std::string Stem(const ConfigurationEntry& entry, const std::string& folder) {
    // The prefix has to start with the folder; the added 1 skips the slash between them.
    return entry.logFile.pathPrefix.substr(folder.size() + 1);
}

// The names of the output files in the folder, sorted.
std::vector<std::string> CsvNamesIn(const std::string& folder) {
    // Where a cut or a removal is still owed, the tests count with this list instead of
    // FileNamesIn, so that a file without the .csv ending does not disturb the count.
    std::vector<std::string> names = FileNamesIn(folder);
    std::erase_if(names, [](const std::string& name) { return !name.ends_with(".csv"); });
    return names;
}

std::size_t CountLines(const std::string& text) {
    // Counts line ends, not lines: a last line that was cut off adds nothing, and the header alone
    // counts 2 because of its blank line.
    std::size_t count = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2)) {
        ++count;
    }
    return count;
}

// The log file of an entry "Ch 5" takes lines 1 and 2; a write of line 3
// fails, and the share comes back without the end of line 2 (only its
// first five bytes). The file's name in `first`.
void LoseTheEndOfTheSecondLine(ConfigurationEntry& entry, InjectedFaults& faults,
                               std::string& first) {
    // A failed ASSERT leaves this helper alone, not the test, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    first = OutputFileName(entry.logFile);
    ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(1), NumberedEntry(2)}), 1);
    faults.Fail(FileCall::Write, "Log_Site_Ch 5[", EIO);
    EXPECT_EQ(WriteLogs(entry.logFile, {NumberedEntry(3)}), 0);
    const std::string kept = std::string(kExpectedHeaders[OUTPUT_FILE_LOG]) + NumberedLine(1) +
                             NumberedLine(2).substr(0, 5);
    std::filesystem::resize_file(first, kept.size());
    faults.Heal("Log_Site_Ch 5[");
}

}  // namespace

// ---- Value texts ----

TEST_F(OutputFilesTest, NumbersAreSevenDigitMantissasWithAnExponent) {
    // The text is value = mantissa times ten to the exponent, with the mantissa's first digit not
    // zero: 12.5 is 1250000 times ten to the power of -5. Zero has a fixed text, and NaN and
    // infinity share one.
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1.234e-5, "1234000.0E-11"},
        {12.5, "1250000.0E-5"},
        {-45.3, "-4530000.0E-5"},
        {4500000.0, "4500000.0E+0"},
        {0.0, "0000000.0E-6"},
        {1.0, "1000000.0E-6"},
        {9.99999951, "1000000.0E-5"},  // rounds up into the next exponent
        {6.02214076e23, "6022141.0E+17"},
        {-1.5e-300, "-1500000.0E-306"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "NAN"},
    };
    for (const Case& c : cases) {
        std::string text;
        FloatToCsv(c.value, text);
        EXPECT_EQ(text, c.text) << c.value;
    }

    // The braces hold the value, valid, greaterThan and lessThan in this order. The rows fix the
    // precedence: a value that is not valid is NAN whatever its marks say, and where both marks
    // are set "<" wins.
    struct MeasuredCase {
        MeasureFloat value;
        const char* text;
    };
    const MeasuredCase measured[] = {
        {{2.5e-7, 1, 1, 0}, ">2500000.0E-13"},
        {{2.5e-7, 1, 0, 1}, "<2500000.0E-13"},
        {{2.5e-7, 1, 1, 1}, "<2500000.0E-13"},
        {{2.5e-7, 1, 0, 0}, "2500000.0E-13"},
        {{2.5e-7, 0, 1, 0}, "NAN"},
        {{0.0, 1, 0, 0}, "0000000.0E-6"},
    };
    for (const MeasuredCase& c : measured) {
        std::string text;
        MeasureFloatToCsv(c.value, text);
        EXPECT_EQ(text, c.text) << c.value.value << " valid " << c.value.valid;
    }
}

TEST_F(OutputFilesTest, StatesAndEnumerationsOfEveryKindOfValue) {
    struct Case {
        int type;
        // Changes a fresh copy of the sample readings, so a row names just what differs. The whole
        // line is compared, which also catches a text that lands in the wrong column.
        std::function<void(RfResults&)> change;
        const char* line;
    };
    const Case cases[] = {
        {OUTPUT_FILE_DVBT,
         [](RfResults& r) {
             // The lock fields do not treat zero alike: a carrier of 0 or 2 is Lost, while an AGC
             // of 0 is Undefined. An FFT mode outside its table keeps its number in the text, as
             // "unknown (9)", but an MPEG lock of 7 gives plain Undefined.
             r.carrierLocked = 2;
             r.dvbtAgcLocked = 0;
             r.dvbtMpegLocked = 7;
             r.dvbtConstellation = -1;
             r.dvbtFftMode = 9;
             r.dvbtReferenceFrequencyLocked = 2;
             r.dvbtSidebandPosition = -1;
             r.dvbtTimeSlicing = 1;
             r.dvbtMpeFec = 2;
             r.dvbtIndepthInterleaver = 3;
         },
         "2024-03-05;10:07:09;Lost;Undefined;Undefined;Undefined;unknown (9);1/32;2/3;None;4660;"
         "-4530000.0E-5;3250000.0E-5;NAN;0000000.0E-6;Lost;Undefined;On;Off;Undefined;-125;3;"
         "4500000.0E+0\r\n"},
        {OUTPUT_FILE_DVBT,
         [](RfResults& r) {
             // Together with the sample's 1, the -1 above and the 5 below, this covers the
             // sideband texts: 0 Normal, 1 Inverted, -1 Undefined and 5 Unlocked.
             r.dvbtSidebandPosition = 0;
             r.dvbtReferenceFrequencyLocked = 0;
         },
         "2024-03-05;10:07:09;OK;OK;Lost;64QAM;8k;1/32;2/3;None;4660;-4530000.0E-5;3250000.0E-5;"
         "NAN;0000000.0E-6;Undefined;Normal;Off;On;Undefined;-125;3;4500000.0E+0\r\n"},
        {OUTPUT_FILE_DVBT, [](RfResults& r) { r.dvbtSidebandPosition = 5; },
         "2024-03-05;10:07:09;OK;OK;Lost;64QAM;8k;1/32;2/3;None;4660;-4530000.0E-5;3250000.0E-5;"
         "NAN;0000000.0E-6;OK;Unlocked;Off;On;Undefined;-125;3;4500000.0E+0\r\n"},
        {OUTPUT_FILE_DVBS,
         [](RfResults& r) {
             // The standard's own fields at -1 are Undefined, and a level without a valid reading
             // is NAN; neither leaves its column empty, so the later columns keep their places.
             r.carrierLocked = 0;
             r.dvbsConstellation = -1;
             r.dvbsPilots = -1;
             r.dvbsCodeRate = -1;
             r.dvbsSpectrum = -1;
             r.level = MeasureFloat{};
         },
         "2024-03-05;10:07:09;Lost;Undefined;Undefined;Undefined;Undefined;NAN;1250000.0E-5;"
         "9750000.0E-6;3250000.0E-5;1234000.0E-11;0000000.0E-6\r\n"},
        // DVB-T2 values always go through their own texts, -1 included.
        {OUTPUT_FILE_DVBT2,
         [](RfResults& r) {
             r.dvbt2AgcLocked = 2;
             r.dvbt2Fft = -1;
             r.dvbt2GuardInterval = -1;
             r.dvbt2PlpConstellation = -1;
             r.dvbt2PlpRotated = 0;
             r.dvbt2PlpCodeRate = -1;
             r.dvbt2BbFramesAfterBch = 0;
             // Above 2^31, so a signed 32-bit conversion on the way to the text would show a
             // negative number.
             r.dvbt2NetworkId = 4000000000U;
         },
         "2024-03-05;10:07:09;OK;Lost;OK;4000000000;1;Undefined;Undefined;0;1;Undefined;"
         "Undefined;Undefined;-4530000.0E-5;3250000.0E-5;1234000.0E-11;12;0000000.0E-6;"
         "Undefined;-2300;-2900000.0E-6\r\n"},
        {OUTPUT_FILE_IP, [](RfResults& r) { r.ipDataType = 0; },
         "2024-03-05;10:07:09;invalid;7;1316;3800000.0E-5;3650000.0E-5;3600000.0E-5;250;"
         "1750000.0E-6;0\r\n"},
        {OUTPUT_FILE_IP,
         [](RfResults& r) {
             r.ipDataType = 1;
             r.ipBitRate = 0;
             // Hundredths, as in the sample: -50 is -0.5, written -5000000.0E-7.
             r.ipMdiDelayFactor = -50;
         },
         "2024-03-05;10:07:09;unknown;7;1316;0000000.0E-6;3650000.0E-5;3600000.0E-5;250;"
         "-5000000.0E-7;0\r\n"},
        {OUTPUT_FILE_IP, [](RfResults& r) { r.ipDataType = 9; },
         "2024-03-05;10:07:09;Undefined;7;1316;3800000.0E-5;3650000.0E-5;3600000.0E-5;250;"
         "1750000.0E-6;0\r\n"},
        // Nothing read yet: an all-zero stamp stays as it is.
        {OUTPUT_FILE_CABLE, [](RfResults& r) { r = RfResults{}; },
         "0000-00-00;00:00:00;Lost;Undefined;NAN;NAN;NAN;NAN;NAN;NAN\r\n"},
    };
    for (const Case& c : cases) {
        RfResults results = SampleResults();
        c.change(results);
        EXPECT_EQ(LineOf(temp_.path(), c.type, results), c.line) << "type " << c.type;
    }
    // A log file takes no measurement line.
    OutputFile log;
    log.fileType = OUTPUT_FILE_LOG;
    log.pathPrefix = temp_ / "log";
    // CheckFile has already written the header, so the count must still equal the header's length
    // after the refused WriteRf. A line of another type in a log file would break its eight
    // columns.
    ASSERT_EQ(CheckFile(log), 1);
    EXPECT_EQ(WriteRf(log, SampleResults()), 0);
    const std::uint64_t headerOnly = log.bytesWritten;
    CloseOutputFile(log);
    EXPECT_EQ(headerOnly, std::string(kExpectedHeaders[OUTPUT_FILE_LOG]).size());
}

TEST_F(OutputFilesTest, SameBytesUnderAGermanLocale) {
    GermanLocale german;
    // An ASSERT and not a skip: without the German locale the comparisons would run under the
    // default one and pass without testing anything.
    ASSERT_TRUE(german.Active()) << german.Failure();
    for (int type : {OUTPUT_FILE_DVBS2, OUTPUT_FILE_DVBT, OUTPUT_FILE_CABLE, OUTPUT_FILE_IP,
                     OUTPUT_FILE_DVBT2}) {
        EXPECT_EQ(LineOf(temp_.path(), type, SampleResults()), kExpectedSampleLines[type])
            << "type " << type;
    }
    // English month names, whatever the locale says.
    LogEntry entry = SampleLogEntry();
    // December, because its short name differs between the languages, Dec against Dez.
    entry.time.month = 12;
    EXPECT_EQ(LogLineOf(temp_.path(), entry),
              "17;New;10:07:09 2024-Dec-05;Warning;Monitoring stop;TS sync lost;256;3\r\n");
}

TEST_F(OutputFilesTest, TimeStampsCarryInsteadOfShowingSixtySeconds) {
    // The seconds are cut to whole ones first: 59.999 stays at 59, 60.0 carries. The carry runs
    // through minute, hour, day, month and year, and knows leap years: after 28 February comes the
    // 29th in 2024 but 1 March in 2023.
    struct RfCase {
        int year, month, day, hour, minute;
        double seconds;
        const char* dateAndTime;
    };
    const RfCase rfCases[] = {
        {2024, 3, 5, 10, 7, 59.999, "2024-03-05;10:07:59"},
        {2024, 3, 5, 10, 7, 60.0, "2024-03-05;10:08:00"},
        {2024, 3, 5, 10, 59, 60.5, "2024-03-05;11:00:00"},
        {2024, 2, 28, 23, 59, 60.0, "2024-02-29;00:00:00"},
        {2023, 2, 28, 23, 59, 60.0, "2023-03-01;00:00:00"},
        {2024, 12, 31, 23, 59, 60.0, "2025-01-01;00:00:00"},
    };
    for (const RfCase& c : rfCases) {
        RfResults results = SampleResults();
        results.year = c.year;
        results.month = c.month;
        results.day = c.day;
        results.hour = c.hour;
        results.minute = c.minute;
        results.seconds = c.seconds;
        const std::string line = LineOf(temp_.path(), OUTPUT_FILE_IP, results);
        // Date, semicolon and time take 10 + 1 + 8 = 19 characters.
        EXPECT_EQ(line.substr(0, 19), c.dateAndTime) << line;
    }
    // The instrument's own stamps allow a leap second.
    LogEntry entry = SampleLogEntry();
    // The 60 is the leap second. The time carries from 23:59:60 to 00:00:00 of the next year,
    // while the trailing '+', 1 and 0 do not move the hour that is written.
    entry.time = {2024, 12, 31, 23, 59, 60, 5, '+', 1, 0};
    EXPECT_EQ(LogLineOf(temp_.path(), entry),
              "17;New;00:00:00 2025-Jan-01;Warning;Monitoring stop;TS sync lost;256;3\r\n");
}

TEST_F(OutputFilesTest, EveryEventStaysOneRecordOfEightColumns) {
    // The detail is free text from the instrument, and the file has no quoting: a line break in it
    // would split the record and a semicolon would add a ninth column. A run of line breaks
    // becomes one blank, a semicolon a comma.
    struct Case {
        const char* detail;
        const char* column;
    };
    const Case cases[] = {
        {"PID 0x100 missing", "PID 0x100 missing"},
        {"first\r\nsecond", "first second"},
        {"first\nsecond\rthird", "first second third"},
        {"a\n\n\nb", "a b"},
        {"\r\nleading and trailing\n", " leading and trailing "},
        {"limit; actual 3", "limit, actual 3"},
        {"", ""},
    };
    for (const Case& c : cases) {
        LogEntry entry = SampleLogEntry();
        entry.detail = c.detail;
        EXPECT_EQ(LogLineOf(temp_.path(), entry),
                  std::string("17;New;10:07:09 2024-Mar-05;Warning;Monitoring stop;") + c.column +
                      ";256;3\r\n");
    }
    // Sequence and service numbers past 2^31 are written as the instrument
    // counts them, not as negative numbers; an unknown event has its text.
    LogEntry entry = SampleLogEntry();
    // The two numbers lie above 2^31 and stay positive, while the Pid is signed and keeps its -1.
    // An event without a text of its own shows its number in brackets.
    entry.sequenceNumber = 3999999999U;
    entry.service = 4294967295U;
    entry.event = 950;
    entry.pid = -1;
    EXPECT_EQ(LogLineOf(temp_.path(), entry),
              "3999999999;New;10:07:09 2024-Mar-05;Warning;Unknown (950);TS sync lost;-1;"
              "4294967295\r\n");
}

// ---- Names ----

TEST_F(OutputFilesTest, HostileSiteNamesAndAliasesStayInTheFolder) {
    // Site name and alias both come into the file name. Slashes, backslashes and control
    // characters turn into underscores, and a name made of dots alone loses the dots: ".." and
    // ".." give two underscores each, with the joining one between them five. A byte like \xFC
    // stays as it is.
    struct Case {
        std::string site;
        std::string alias;
        std::string stem;  // after "Log_"
    };
    // Long enough to force the cut. The prefix's name part ends at 226 bytes; the stamp (18), the
    // number (5) and ".csv" (4) bring it to 253, below the 255 bytes a file name may have. The two
    // spare bytes leave room for a number of five digits.
    const std::string longAlias(400, 'x');
    const Case cases[] = {
        {"Tower/North", "Ch 5", "Tower_North_Ch 5"},
        {"../../etc", "passwd", ".._.._etc_passwd"},
        {"..", "..", "_____"},
        {".", "a\\b", "__a_b"},
        {"", "", "_"},
        {"", "Ch\r\n1\t\x7f", "_Ch__1__"},
        {"M\xFCnchen", "Kanal 5.1", "M\xFCnchen_Kanal 5.1"},
        {"Site", longAlias, ("Site_" + longAlias).substr(0, 226 - 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site + " / " + c.alias.substr(0, 20));
        // One level below the test's folder, so that a file that slipped out through ".." would
        // show up beside "out" in the last check.
        const std::string folder = temp_ / "out";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        Io.measurementFolder.Set(folder);
        ConfigurationEntry entry = Entry(c.alias, c.site);
        EXPECT_EQ(Stem(entry, folder), "Log_" + c.stem);
        // The cut applies to the whole name part. "Measure_" is four bytes longer than "Log_", so
        // the long alias loses four more characters here.
        EXPECT_EQ(entry.measurementFile.pathPrefix,
                  folder + "/" + ("Measure_" + c.stem).substr(0, 226));
        ASSERT_EQ(CheckFile(entry.logFile), 1);
        Close(entry);
        const std::vector<std::string> names = FileNamesIn(folder);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0], "Log_" + c.stem + "[2024-03-05 10-07][000].csv");
        EXPECT_LE(names[0].size(), 255u);
        EXPECT_EQ(FileNamesIn(temp_.path()), std::vector<std::string>{"out"});
        std::filesystem::remove_all(folder);
    }
}

// ---- Rotation ----

TEST_F(OutputFilesTest, RotationByTheFileModesElementOfTheTime) {
    struct Case {
        int mode;
        // Day 36 is turned into 5 April below (36 - 31), which has the same day number as the
        // first line.
        int day, hour, minute, second;  // later in March 2024 or, as day 36, in April
        bool newFile;
        const char* what;
    };
    const Case cases[] = {
        {FILE_MODE_EVERY_DAY, 5, 23, 59, 0, false, "later the same day"},
        {FILE_MODE_EVERY_DAY, 6, 0, 0, 30, true, "the next day"},
        {FILE_MODE_EVERY_DAY, 36, 10, 7, 30, false, "the same day of the next month"},
        {FILE_MODE_EVERY_HOUR, 5, 10, 59, 0, false, "later in the hour"},
        {FILE_MODE_EVERY_HOUR, 5, 11, 0, 30, true, "the next hour"},
        {FILE_MODE_EVERY_HOUR, 6, 10, 30, 0, false, "the same hour of the next day"},
        {FILE_MODE_EVERY_MINUTE, 5, 10, 7, 55, false, "later in the minute"},
        {FILE_MODE_EVERY_MINUTE, 5, 10, 8, 5, true, "the next minute"},
        {FILE_MODE_EVERY_MINUTE, 5, 11, 7, 40, false, "the same minute of the next hour"},
        {FILE_MODE_NO_SCHEDULING, 6, 11, 8, 0, false, "a day, an hour and a minute later"},
    };
    const std::string header = kExpectedHeaders[OUTPUT_FILE_LOG];
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + ": " + c.what);
        const std::string folder = temp_ / "out";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        Io.measurementFolder.Set(folder);
        Io.fileMode = c.mode;
        // Set before the entry is made, because the case before has moved the clock; the first
        // file's name depends on it.
        ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 7, 30));
        ConfigurationEntry entry = Entry("Ch 5");
        ASSERT_EQ(CheckFile(entry.logFile), 1);
        WriteLogs(entry.logFile, {NumberedEntry(1)});

        ASSERT_TRUE(c.day <= 31
                        ? SetClockStartTime(2024, 3, c.day, c.hour, c.minute, c.second)
                        : SetClockStartTime(2024, 4, c.day - 31, c.hour, c.minute, c.second));
        // The rotation is decided here, not in WriteLogs, which adds to whatever file is open. A
        // caller that left out the check would go on in the old file past the end of its period.
        ASSERT_EQ(CheckFile(entry.logFile), 1);
        WriteLogs(entry.logFile, {NumberedEntry(2)});
        Close(entry);

        const std::string first = "Log_Site_Ch 5[2024-03-05 10-07][000].csv";
        if (c.newFile) {
            // The new file is named after the time at which it was opened, not after the start of
            // its period: for 11:00:30 the stamp is 11-00. Its number starts at 000 again.
            char second[64];
            std::snprintf(second, sizeof second, "Log_Site_Ch 5[2024-03-%02d %02d-%02d][000].csv",
                          c.day, c.hour, c.minute);
            EXPECT_EQ(FileNamesIn(folder), (std::vector<std::string>{first, second}));
            EXPECT_EQ(ReadWholeFile(folder + "/" + first), header + NumberedLine(1));
            EXPECT_EQ(ReadWholeFile(folder + "/" + second), header + NumberedLine(2));
        } else {
            EXPECT_EQ(FileNamesIn(folder), std::vector<std::string>{first});
            EXPECT_EQ(ReadWholeFile(folder + "/" + first),
                      header + NumberedLine(1) + NumberedLine(2));
        }
        std::filesystem::remove_all(folder);
    }
}

TEST_F(OutputFilesTest, AStepBackOfTheClockBehindTheLastLineOpensTheNewTimesFile) {
    // Lines written at 10:07:30, at a second time and after the clock was set
    // to a third (all on 2024-03-05); each file's lines keep their order,
    // and no file is opened again or overwritten.
    struct Time {
        int hour, minute, second;
    };
    struct Case {
        int mode;
        Time second, third;
        // A stamp such as "10-07][000" is the middle of a name: the loop puts the date in front
        // and "].csv" behind it. The files have to be listed in name order, because the list is
        // compared with the sorted one of the folder.
        std::vector<std::pair<const char*, std::vector<int>>> files;  // stamp and number, lines
        const char* what;
    };
    const Case cases[] = {
        {FILE_MODE_EVERY_HOUR,
         {10, 40, 0},
         {10, 20, 0},
         {{"10-07][000", {1, 2}}, {"10-20][000", {3}}},
         "back within the hour"},
        {FILE_MODE_EVERY_HOUR,
         {11, 0, 30},
         {10, 7, 40},
         {{"10-07][000", {1}}, {"10-07][001", {3}}, {"11-00][000", {2}}},
         "back to the hour of an earlier file, within its minute"},
        {FILE_MODE_EVERY_MINUTE,
         {10, 7, 50},
         {10, 7, 35},
         {{"10-07][000", {1, 2}}, {"10-07][001", {3}}},
         "back within the minute"},
        {FILE_MODE_EVERY_DAY,
         {10, 7, 40},
         {9, 0, 0},
         {{"09-00][000", {3}}, {"10-07][000", {1, 2}}},
         "back within the day"},
        {FILE_MODE_NO_SCHEDULING,
         {10, 7, 40},
         {9, 0, 0},
         {{"10-07][000", {1, 2, 3}}},
         "back with no file scheduling: the one file goes on"},
    };
    const std::string header = kExpectedHeaders[OUTPUT_FILE_LOG];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = temp_ / "out";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        Io.measurementFolder.Set(folder);
        Io.fileMode = c.mode;
        ConfigurationEntry entry = Entry("Ch 5");
        const Time times[] = {{10, 7, 30}, c.second, c.third};
        for (int line = 1; line <= 3; ++line) {
            const Time& t = times[line - 1];
            // Set before CheckFile, which compares this time with that of the entry's last line.
            // In the second row 10:07:40 is later than the line in the first file but earlier than
            // the last one at 11:00:30, so the name 10-07 is wanted again and takes number 001.
            ASSERT_TRUE(SetClockStartTime(2024, 3, 5, t.hour, t.minute, t.second));
            ASSERT_EQ(CheckFile(entry.logFile), 1);
            ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(line)}), 1);
        }
        Close(entry);

        std::vector<std::string> names;
        for (const auto& [stamp, lines] : c.files) {
            const std::string name = "Log_Site_Ch 5[2024-03-05 " + std::string(stamp) + "].csv";
            names.push_back(name);
            std::string expected = header;
            for (const int line : lines) {
                expected += NumberedLine(line);
            }
            EXPECT_EQ(ReadWholeFile(folder + "/" + name), expected) << name;
        }
        EXPECT_EQ(FileNamesIn(folder), names);
        std::filesystem::remove_all(folder);
    }
}

TEST_F(OutputFilesTest, RotationBySizeKeepsTheTimeStamp) {
    // The limits are decimal: a megabyte here is 1000000 bytes, not 1048576.
    struct Case {
        int limit;
        std::uint32_t bytes;
    };
    const Case cases[] = {
        {FILE_LIMIT_4GB, 4000000000U}, {FILE_LIMIT_2GB, 2000000000U},
        {FILE_LIMIT_1GB, 1000000000U}, {FILE_LIMIT_100MB, 100000000U},
        {FILE_LIMIT_10MB, 10000000U},  {FILE_LIMIT_1MB, 1000000U},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        Io.fileSizeLimit = c.limit;
        // A name of its own for each limit, so that the numbers start at 000 without removing the
        // files of the limit before.
        ConfigurationEntry entry = Entry("Size " + std::to_string(c.limit));
        ASSERT_EQ(CheckFile(entry.logFile), 1);
        // The count stands for bytes written; reaching the limit is what
        // counts, not how it was reached.
        entry.logFile.bytesWritten = c.bytes - 1;
        // The size is compared before the next line is written, and the limit itself already
        // counts as full: 999999 bytes go on under the 1 MB limit, 1000000 do not.
        ASSERT_EQ(CheckFile(entry.logFile), 1);
        EXPECT_EQ(entry.logFile.sequenceNumber, 0) << "one byte below the limit";
        entry.logFile.bytesWritten = c.bytes;
        ASSERT_EQ(CheckFile(entry.logFile), 1);
        EXPECT_EQ(entry.logFile.sequenceNumber, 1) << "at the limit";
        EXPECT_EQ(OutputFileName(entry.logFile),
                  entry.logFile.pathPrefix + "[2024-03-05 10-07][001].csv");
        // The new file's count starts with its own header, not at zero and not where the old one
        // stopped.
        EXPECT_EQ(entry.logFile.bytesWritten, std::string(kExpectedHeaders[5]).size());
        Close(entry);
    }
    Io.fileSizeLimit = FILE_LIMIT_NONE;
    ConfigurationEntry entry = Entry("No limit");
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    // The largest count that fits in 32 bits, above the 4 GB limit of the first row. Without a
    // limit it causes no rotation.
    entry.logFile.bytesWritten = 0xFFFFFFFFU;
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    EXPECT_EQ(entry.logFile.sequenceNumber, 0);

    // Past 999 the number takes four digits.
    entry.logFile.sequenceNumber = 999;
    // Called directly, since a thousand real rotations are not needed to get from 999 to 1000. The
    // three digits are a least width, so nothing is cut off.
    ASSERT_EQ(CreateFileWithNewSequenceNumber(entry.logFile), 1);
    EXPECT_EQ(OutputFileName(entry.logFile),
              entry.logFile.pathPrefix + "[2024-03-05 10-07][1000].csv");
    Close(entry);
}

TEST_F(OutputFilesTest, AOneMegabyteFileEndsWithTheFirstLineAtTheLimit) {
    Io.fileSizeLimit = FILE_LIMIT_1MB;
    ConfigurationEntry entry = Entry("Full");
    LogEntry longEntry = NumberedEntry(1);
    longEntry.detail = std::string(200, 'd');
    int lines = 0;
    std::string firstName;
    std::size_t lineLength = 0;
    while (entry.logFile.sequenceNumber == 0 && lines < 20000) {
        // In the round in which the file is full this call opens the second file, so the name is
        // taken in the first round and the loop is left before a line goes into the new one.
        ASSERT_EQ(CheckFile(entry.logFile), 1);
        if (firstName.empty()) {
            firstName = OutputFileName(entry.logFile);
        }
        if (entry.logFile.sequenceNumber != 0) {
            break;
        }
        const std::uint64_t before = entry.logFile.bytesWritten;
        ASSERT_EQ(WriteLogs(entry.logFile, {longEntry}), 1);
        // The growth of the count is the length of one record; the bound below uses it.
        lineLength = entry.logFile.bytesWritten - before;
        ++lines;
    }
    ASSERT_EQ(entry.logFile.sequenceNumber, 1);
    const std::string secondName = OutputFileName(entry.logFile);
    ASSERT_EQ(WriteLogs(entry.logFile, {longEntry}), 1);
    const std::uint64_t secondCount = entry.logFile.bytesWritten;
    Close(entry);

    const std::uint64_t firstSize = std::filesystem::file_size(firstName);
    // The line that reaches the limit is still written whole, so the file ends at the limit or
    // less than one line above it.
    EXPECT_GE(firstSize, 1000000u);
    EXPECT_LT(firstSize, 1000000u + lineLength);
    // The count is what is on the disk, carriage returns included.
    EXPECT_EQ(std::filesystem::file_size(secondName), secondCount);
    EXPECT_EQ(ReadWholeFile(secondName).substr(0, std::string(kExpectedHeaders[5]).size()),
              kExpectedHeaders[5]);
}

TEST_F(OutputFilesTest, AnOpenNeverOverwritesAnEarlierFile) {
    const std::string header = kExpectedHeaders[OUTPUT_FILE_LOG];
    // The cycles started twice within the same minute.
    ConfigurationEntry first = Entry("Ch 5");
    ASSERT_EQ(CheckFile(first.logFile), 1);
    WriteLogs(first.logFile, {NumberedEntry(1)});
    Close(first);
    // A new set-up knows nothing of the first one's number. The name [000] is free for it until
    // CheckFile finds the file on the disk and steps on to [001].
    ConfigurationEntry second = Entry("Ch 5");
    ASSERT_EQ(CheckFile(second.logFile), 1);
    WriteLogs(second.logFile, {NumberedEntry(2)});
    EXPECT_EQ(second.logFile.sequenceNumber, 1);

    // A size rotation steps over a name that is taken too.
    const std::string taken = second.logFile.pathPrefix + "[2024-03-05 10-07][002].csv";
    { std::ofstream(taken, std::ios::binary) << "keep"; }
    // Steps from 001 over the taken 002 to 003. The foreign file has to keep its content, which
    // the check of "keep" below makes sure of.
    ASSERT_EQ(CreateFileWithNewSequenceNumber(second.logFile), 1);
    EXPECT_EQ(second.logFile.sequenceNumber, 3);
    WriteLogs(second.logFile, {NumberedEntry(3)});
    Close(second);

    const std::string prefix = first.logFile.pathPrefix + "[2024-03-05 10-07]";
    EXPECT_EQ(ReadWholeFile(prefix + "[000].csv"), header + NumberedLine(1));
    EXPECT_EQ(ReadWholeFile(prefix + "[001].csv"), header + NumberedLine(2));
    EXPECT_EQ(ReadWholeFile(prefix + "[002].csv"), "keep");
    EXPECT_EQ(ReadWholeFile(prefix + "[003].csv"), header + NumberedLine(3));
}

// ---- Failures ----

namespace {

// Lets the process write no file beyond `bytes`, as a full disk would stop
// it, and undoes that at the end.
class FileSizeCeiling {
  public:
    // Lowers the soft limit alone. The hard limit stays, so the destructor may raise the soft one
    // again without special rights. The limit holds for the whole process, the test's own files
    // included, so an object should live no longer than the writes it is meant to stop.
    explicit FileSizeCeiling(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail with
        // EFBIG instead, so this has to come before the limit is lowered.
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        // A constructor cannot return the outcome, so it is kept for Set(), which a test has to
        // assert before it relies on failing writes.
        set_ = setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    ~FileSizeCeiling() {
        // The limit goes up first, while the signal is still ignored.
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }
    // A copy would put the old limit and handler back a second time, possibly in the middle of
    // another object's life.
    FileSizeCeiling(const FileSizeCeiling&) = delete;
    FileSizeCeiling& operator=(const FileSizeCeiling&) = delete;
    bool Set() const { return set_; }

  private:
    rlimit old_{};
    sighandler_t oldHandler_ = SIG_DFL;
    bool set_ = false;
};

}  // namespace

TEST_F(OutputFilesTest, AFailedWriteClosesTheFileAndLeavesItsLastWholeLine) {
    const std::string header = kExpectedHeaders[OUTPUT_FILE_LOG];
    const std::string line = NumberedLine(1);
    ConfigurationEntry entry = Entry("Ch 5");
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    const std::string firstName = OutputFileName(entry.logFile);
    {
        // Room for the header, one line and ten bytes of the next.
        FileSizeCeiling ceiling(header.size() + line.size() + 10);
        // The ceiling is 53 + 63 + 10 = 126 bytes. The first line brings the file to 116; of the
        // next one ten bytes fit, and then the write fails. These ten have to be cut off again,
        // and entry 2 of the same call is lost with it.
        ASSERT_TRUE(ceiling.Set());
        EXPECT_EQ(WriteLogs(entry.logFile, {NumberedEntry(1)}), 1);
        EXPECT_EQ(WriteLogs(entry.logFile, {NumberedEntry(1), NumberedEntry(2)}), 0);
        EXPECT_EQ(entry.logFile.handle, -1) << "closed, as a file that did not open";
        EXPECT_EQ(entry.logFile.bytesWritten, header.size() + line.size())
            << "the torn record is cut off and not counted";
        // The handle stays at -1 until the next CheckFile: WriteLogs does not open a file by
        // itself and keeps no line for later, so entry 3 appears nowhere.
        EXPECT_EQ(WriteLogs(entry.logFile, {NumberedEntry(3)}), 0) << "no file to write to";
        EXPECT_EQ(WriteRf(entry.logFile, SampleResults()), 0);
    }
    EXPECT_EQ(ReadWholeFile(firstName), header + line);
    EXPECT_EQ(std::filesystem::file_size(firstName), entry.logFile.bytesWritten);

    // Opened again at the next check: the file reached the largest size it
    // may have, so the stamp's next number goes on, with its header.
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    const std::string secondName = OutputFileName(entry.logFile);
    EXPECT_EQ(secondName, entry.logFile.pathPrefix + "[2024-03-05 10-07][001].csv");
    ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(4)}), 1);
    EXPECT_EQ(ReadWholeFile(secondName), header + NumberedLine(4));
    EXPECT_EQ(ReadWholeFile(firstName), header + line);

    // Shut again, and opened again in the next file period: a new file.
    {
        FileSizeCeiling ceiling(0);
        ASSERT_TRUE(ceiling.Set());
        EXPECT_EQ(WriteLogs(entry.logFile, {NumberedEntry(5)}), 0);
    }
    ASSERT_TRUE(SetClockStartTime(2024, 3, 6, 0, 0, 30));
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    WriteLogs(entry.logFile, {NumberedEntry(6)});
    const std::string thirdName = OutputFileName(entry.logFile);
    EXPECT_EQ(thirdName, entry.logFile.pathPrefix + "[2024-03-06 00-00][000].csv");

    // Shut again, and opened again after the clock was set back behind its
    // last line: not the same file again, whose lines would go back in time,
    // but the next number of the stamp of that time.
    {
        InjectedFaults faults;
        faults.Fail(FileCall::Write, "[2024-03-06 00-00][000]", EIO);
        EXPECT_EQ(WriteLogs(entry.logFile, {NumberedEntry(7)}), 0);
    }
    ASSERT_TRUE(SetClockStartTime(2024, 3, 6, 0, 0, 10));
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    WriteLogs(entry.logFile, {NumberedEntry(8)});
    Close(entry);
    EXPECT_EQ(OutputFileName(entry.logFile),
              entry.logFile.pathPrefix + "[2024-03-06 00-00][001].csv");
    EXPECT_EQ(ReadWholeFile(OutputFileName(entry.logFile)), header + NumberedLine(8));
    EXPECT_EQ(ReadWholeFile(thirdName), header + NumberedLine(6));
    EXPECT_EQ(ReadWholeFile(secondName), header + NumberedLine(4));
    EXPECT_EQ(ReadWholeFile(firstName), header + line);
}

TEST_F(OutputFilesTest, AFileThatCannotBeOpenedLosesItsLinesUntilItCan) {
    // The folder does not exist yet. The entry can still be set up, since that only builds the
    // paths.
    const std::string folder = temp_ / "later";
    Io.measurementFolder.Set(folder);
    ConfigurationEntry entry = Entry("Ch 5");
    EXPECT_EQ(CheckFile(entry.logFile), 0);
    EXPECT_EQ(entry.logFile.handle, -1);
    EXPECT_EQ(WriteLogs(entry.logFile, {NumberedEntry(1)}), 0);
    EXPECT_EQ(CheckFile(entry.measurementFile), 0);
    EXPECT_EQ(WriteRf(entry.measurementFile, SampleResults()), 0);

    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The file is named after the time of the open that worked, 10-09, not after the first attempt
    // at 10-07.
    ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 9, 0));
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    WriteLogs(entry.logFile, {NumberedEntry(2)});
    Close(entry);
    EXPECT_EQ(FileNamesIn(folder),
              std::vector<std::string>{"Log_Site_Ch 5[2024-03-05 10-09][000].csv"});
    EXPECT_EQ(ReadWholeFile(OutputFileName(entry.logFile)),
              std::string(kExpectedHeaders[OUTPUT_FILE_LOG]) + NumberedLine(2));
}

TEST_F(OutputFilesTest, AFilePastFourGibibytesKeepsItsLinesWhenARecordTears) {
    // The file is grown to just below 4 GiB by a hole, which takes no room
    // on a file system that keeps sparse files (the test's own tmpfs does).
    SmallDisk disk(1024 * 1024);
    // Without a disk of its own the test uses its ordinary folder, provided the probe finds that
    // it keeps sparse files.
    const std::string folder = disk.Mounted() ? disk.path() : temp_.path();
    {
        const std::string probe = folder + "/probe";
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        struct stat info {};
        const bool sparse =
            ftruncate(fd, 64 << 20) == 0 && fstat(fd, &info) == 0 && info.st_blocks < 1024;
        close(fd);
        DeleteFile(probe);
        if (!sparse) {
            GTEST_SKIP() << "the folder's file system keeps no sparse files";
        }
    }
    Io.measurementFolder.Set(folder);
    // With a limit of 4 GB or less the next CheckFile would rotate and the large file would not be
    // reached.
    Io.fileSizeLimit = FILE_LIMIT_NONE;
    const std::string header = kExpectedHeaders[OUTPUT_FILE_LOG];
    const std::string line = NumberedLine(2);
    // The sums below take the two lines as equally long.
    ASSERT_EQ(line.size(), NumberedLine(3).size());
    ConfigurationEntry entry = Entry("Ch 5");
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    const std::string name = OutputFileName(entry.logFile);
    ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(1)}), 1);

    // Line 3 crosses the 4 GiB mark, line 4 tears.
    const std::uint64_t start = (std::uint64_t{1} << 32) - line.size() - 10;
    ASSERT_EQ(ftruncate(entry.logFile.handle, static_cast<off_t>(start)), 0);
    ASSERT_EQ(lseek(entry.logFile.handle, static_cast<off_t>(start), SEEK_SET),
              static_cast<off_t>(start));
    entry.logFile.bytesWritten = start;
    ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(2), NumberedEntry(3)}), 1);
    const std::uint64_t whole = start + 2 * line.size();
    EXPECT_EQ(entry.logFile.bytesWritten, whole);
    {
        FileSizeCeiling ceiling(whole + 10);
        ASSERT_TRUE(ceiling.Set());
        EXPECT_EQ(WriteLogs(entry.logFile, {NumberedEntry(4)}), 0);
    }
    EXPECT_EQ(entry.logFile.handle, -1);

    EXPECT_EQ(std::filesystem::file_size(name), whole) << "cut back to the last whole line";
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Reads small pieces at a position, since reading the whole file would take more than 4 GiB of
    // memory. A short read gives a shorter text, so the comparison fails instead of seeing
    // padding.
    const auto bytesAt = [fd](std::uint64_t at, std::size_t count) {
        std::string text(count, '\0');
        const ssize_t n = pread(fd, text.data(), count, static_cast<off_t>(at));
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return text;
    };
    const std::string head = header + NumberedLine(1);
    EXPECT_EQ(bytesAt(0, head.size()), head);
    EXPECT_EQ(bytesAt(start, 2 * line.size() + 10), NumberedLine(2) + NumberedLine(3));
    close(fd);
    DeleteFile(name);
}

// ---- Disk space ----

TEST_F(OutputFilesTest, FiveHundredMillionBytesFreeIsEnough) {
    struct Case {
        // No value stands for a query without an answer. It counts as room, because an unknown
        // number must not stop the writing.
        std::optional<std::uint64_t> free;
        int room;
    };
    // The limit is 500000000 bytes and included. 524288000 is 500 times 1048576, so 499999999
    // against 500000000 is the pair that shows that the megabytes are decimal.
    const Case cases[] = {
        {500000000, 1}, {499999999, 0},
        {0, 0},         {std::nullopt, 1},  // cannot be told: the open decides
        {524288000, 1}, {std::uint64_t{1} << 40, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free ? std::to_string(*c.free) : "unknown");
        SetStandInFreeSpace(c.free);
        EXPECT_EQ(CheckDiskSpace(), c.room);
        EXPECT_EQ(MessageVisible(), c.room == 0);
    }

    // The message keeps the time it first appeared until there is room again.
    SetStandInFreeSpace(1000);
    // The last row above had room, so the message was hidden and this shortage begins anew, with a
    // stamp of its own.
    EXPECT_EQ(CheckDiskSpace(), 0);
    const std::string stamped =
        "03-05-2024, 10:07:30:\nFile io stopped.\nDisk free space is below 500 MB.";
    EXPECT_EQ(MessageText(), stamped);
    ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 9, 15));
    EXPECT_EQ(CheckDiskSpace(), 0);
    EXPECT_EQ(MessageText(), stamped);
    // Room in between ends the first shortage. The next one is stamped 10:09:15, the time of its
    // own start, although the text is otherwise the same.
    SetStandInFreeSpace(600000000);
    EXPECT_EQ(CheckDiskSpace(), 1);
    EXPECT_FALSE(MessageVisible());
    SetStandInFreeSpace(1000);
    EXPECT_EQ(CheckDiskSpace(), 0);
    EXPECT_EQ(MessageText(),
              "03-05-2024, 10:09:15:\nFile io stopped.\nDisk free space is below 500 MB.");
}

TEST_F(OutputFilesTest, ShortOfDiskSpaceAnEntryLogsOneStopAndOneResumeLine) {
    // A disk just over the limit, filled and emptied by the test; where no
    // file system can be mounted, the stand-in plays the disk.
    constexpr std::uint64_t kDiskBytes = LOW_DISK_SPACE_LIMIT + 256 * 1024;
    // The disk is 262144 bytes larger than the limit and the ballast takes 1000000, so laying it
    // down brings the free space below the limit and deleting it brings it back.
    SmallDisk disk(kDiskBytes);
    const std::string ballast = disk / "ballast";
    std::function<void(bool)> makeRoom;
    if (disk.Mounted()) {
        SetFreeDiskSpaceQuery(nullptr);
        Io.measurementFolder.Set(disk.path());
        makeRoom = [&](bool room) {
            if (room) {
                ASSERT_TRUE(DeleteFile(ballast));
            } else {
                const int fd = open(ballast.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                ASSERT_GE(fd, 0);
                // Really reserves the blocks; a file that was only made longer could be a hole and
                // leave the free space as it was.
                ASSERT_EQ(posix_fallocate(fd, 0, 1000000), 0);
                close(fd);
            }
            ASSERT_EQ(CheckDiskSpace(), room ? 1 : 0);
        };
    } else {
        std::cerr << "No disk of its own (" << disk.Failure() << "): the stand-in plays it.\n";
        RecordProperty("disk", "stand-in");
        makeRoom = [](bool room) {
            // The two sides of the limit: exactly the limit is enough, one byte less is not.
            SetStandInFreeSpace(room ? LOW_DISK_SPACE_LIMIT : LOW_DISK_SPACE_LIMIT - 1);
        };
    }
    ConfigurationEntry entry = Entry("Ch 5");

    RfResults results = SampleResults();
    WriteMeasurementToFiles(entry, results, {NumberedEntry(1)});
    makeRoom(false);
    // Each measurement has its own number of LDPC iterations, so a line that was written while the
    // disk was short could be told from the others.
    results.dvbt2LdpcIterations = 2;
    // The first measurement that finds the disk short writes the stop line in place of its own
    // lines, so entry 2 is lost. The flag then keeps measurement 3 from writing a second one.
    WriteMeasurementToFiles(entry, results, {NumberedEntry(2)});
    EXPECT_EQ(entry.logFile.lowDiskSpaceLogged, 1);
    EXPECT_TRUE(MessageVisible());
    const std::uint64_t logBytes = entry.logFile.bytesWritten;
    const std::uint64_t measureBytes = entry.measurementFile.bytesWritten;
    results.dvbt2LdpcIterations = 3;
    WriteMeasurementToFiles(entry, results, {NumberedEntry(3)});
    EXPECT_EQ(entry.logFile.bytesWritten, logBytes) << "nothing more while short";
    EXPECT_EQ(entry.measurementFile.bytesWritten, measureBytes);
    makeRoom(true);
    results.dvbt2LdpcIterations = 4;
    // The resume line comes first, then the lines of this same measurement, so nothing more is
    // lost once there is room.
    WriteMeasurementToFiles(entry, results, {NumberedEntry(4)});
    EXPECT_EQ(entry.logFile.lowDiskSpaceLogged, 0);
    EXPECT_FALSE(MessageVisible());
    Close(entry);

    // What the stop and the resume line share. They differ in their state, New against
    // Disappeared, and both carry number 1, Pid -1 and service 0, since they come from the program
    // and not from an instrument's log.
    const std::string lowDisk =
        ";10:07:30 2024-Mar-05;Alarm;Log overflow;Tarvik Orvane Suite stopped logging due to "
        "insufficient free disk space (<500MB);-1;0\r\n";
    EXPECT_EQ(ReadWholeFile(OutputFileName(entry.logFile)),
              std::string(kExpectedHeaders[OUTPUT_FILE_LOG]) + NumberedLine(1) + "1;New" + lowDisk +
                  "1;Disappeared" + lowDisk + NumberedLine(4));
    std::string line4 = kExpectedSampleLines[OUTPUT_FILE_DVBT2];
    // Turns the sample line, with 12 iterations, into that of measurement 4. The file holds the
    // lines of measurements 1 and 4 and no trace of 2 and 3.
    line4.replace(line4.find(";12;"), 4, ";4;");
    EXPECT_EQ(ReadWholeFile(OutputFileName(entry.measurementFile)),
              std::string(kExpectedHeaders[OUTPUT_FILE_DVBT2]) +
                  kExpectedSampleLines[OUTPUT_FILE_DVBT2] + line4);
}

TEST_F(OutputFilesTest, TheLowDiskLineRoundsIntoTheNextMinute) {
    // A second before the new year, once the clock is past its half second,
    // and then nearly still, so the line is written before the second ends.
    // A machine too busy to catch the half second tries again.
    DateTime now;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // At real speed, or the half second waited for below would last 500 s.
        SetClockScale(1.0);
        ASSERT_TRUE(SetClockStartTime(2024, 12, 31, 23, 59, 59));
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (GetCurrentDateTime().second == 59 && GetCurrentDateTime().millisecond < 500 &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Slowed once the half second is reached, so that the remaining part of the second lasts
        // for minutes.
        SetClockScale(1000.0);
        now = GetCurrentDateTime();
        // Looked at again after the change of speed: if the machine was held up, the new year may
        // have begun meanwhile, and the attempt is repeated.
        if (now.second == 59 && now.millisecond >= 500) {
            break;
        }
    }
    ASSERT_EQ(now.second, 59);
    ASSERT_GE(now.millisecond, 500);

    ConfigurationEntry entry = Entry("Ch 5");
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    ASSERT_EQ(WriteLowDiskSpaceStatusLog(entry.logFile, 1), 1);
    EXPECT_EQ(entry.logFile.lowDiskSpaceLogged, 1);
    Close(entry);
    const std::string text = ReadWholeFile(OutputFileName(entry.logFile));
    // The stamp is rounded to the nearest second: 23:59:59 and at least 500 ms becomes 00:00:00,
    // and date and year have to follow. A measurement's stamp is cut instead.
    EXPECT_NE(text.find("1;New;00:00:00 2025-Jan-01;Alarm;"), std::string::npos) << text;
}

// ---- Writes that keep failing ----

namespace {

// The names of the files of one kind ("Log", "Measure") and alias in folder.
std::vector<std::string> FilesOf(const std::string& folder, const std::string& kind,
                                 const std::string& alias) {
    std::vector<std::string> found;
    for (const std::string& name : FileNamesIn(folder)) {
        // A search at position 0 alone, so it asks whether the name starts with this text. The
        // bracket closes the alias: "north" does not match a file of "north2".
        if (name.rfind(kind + "_Site_" + alias + "[", 0) == 0) {
            found.push_back(name);
        }
    }
    return found;
}

std::vector<std::string> EmptyFilesIn(const std::string& folder) {
    std::vector<std::string> empty;
    for (const std::string& name : FileNamesIn(folder)) {
        if (std::filesystem::file_size(folder + "/" + name) == 0) {
            empty.push_back(name);
        }
    }
    return empty;
}

// The files of one kind that one line a measurement should leave under a
// file-size ceiling: each file its header and the whole lines below the
// ceiling. The line that reaches past it is lost, and the next measurement
// starts the stamp's next file, unless the full file took no line after its
// header: that one is tried again itself. No file where not even the header
// fits.
class FilesUnderACeiling {
  public:
    explicit FilesUnderACeiling(std::string header) : header_(std::move(header)) {}

    // Foretells the outcome of one measurement and has to be called once for each, in the same
    // order as the program writes. With a 53-byte header, 66-byte lines and a ceiling of 261 a
    // file holds three lines: 10, 11 and 12 go into the first, 13 is lost, 14 starts the second.
    void Measure(const std::string& line, std::size_t ceiling) {
        if (!open_ && !retriedItself_) {
            // Not even the header fits, so no file is added and the next call tries again from the
            // start.
            if (header_.size() > ceiling) {
                shut_ = true;
                return;
            }
            files_.push_back(header_);
        }
        // There is a last file at this point: either one was just added, or open_ or
        // retriedItself_ is set, and both are set only after a file was added.
        if (files_.back().size() + line.size() > ceiling) {
            // A file that still equals its header took no line. It is tried again itself, so a
            // ceiling of header plus ten bytes leaves one file however many measurements follow.
            retriedItself_ = files_.back() == header_;
            open_ = false;
            shut_ = true;
            return;
        }
        files_.back() += line;
        open_ = true;
        shut_ = false;
        retriedItself_ = false;
    }
    // In name order.
    const std::vector<std::string>& Files() const { return files_; }
    // The last line was lost.
    bool Shut() const { return shut_; }

  private:
    std::string header_;
    std::vector<std::string> files_;
    // The last file takes further lines; false before the first file and after a lost line.
    bool open_ = false;
    bool shut_ = false;
    // The last file holds its header alone and is to be tried again, so no new one is added
    // although open_ is false.
    bool retriedItself_ = false;
};

void ExpectFiles(const std::string& folder, const std::vector<std::string>& names,
                 const std::vector<std::string>& texts) {
    // Stops on a different number of files, since the loop uses one index for both lists. The
    // names come sorted, which is the order of the files' numbers up to 999.
    ASSERT_EQ(names.size(), texts.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(ReadWholeFile(folder + "/" + names[i]), texts[i]) << names[i];
    }
}

}  // namespace

TEST_F(OutputFilesTest, OnAFullDiskFiftyMeasurementsMakeNoNewFiles) {
    SmallDisk disk(64 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "no disk of its own to fill: " << disk.Failure();
    }
    // The real query, so the program itself sees the shortage: the whole disk of 64 KiB is far
    // below the limit.
    SetFreeDiskSpaceQuery(nullptr);
    Io.measurementFolder.Set(disk.path());
    {
        struct statvfs info {};
        ASSERT_EQ(statvfs(disk.path().c_str(), &info), 0);
        const int fd = open((disk / "ballast").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // The free blocks times their size are the bytes that are left; they are reserved to the
        // last one, and the second statvfs proves it.
        ASSERT_EQ(posix_fallocate(fd, 0, static_cast<off_t>(info.f_bavail * info.f_frsize)), 0);
        close(fd);
        ASSERT_EQ(statvfs(disk.path().c_str(), &info), 0);
        ASSERT_EQ(info.f_bavail, 0u) << "the disk is full";
    }
    const std::vector<std::string> aliases = {"north", "south"};
    std::vector<ConfigurationEntry> entries;
    for (const std::string& alias : aliases) {
        entries.push_back(Entry(alias));
    }

    RfResults results = SampleResults();
    // A hundred calls in all, each of which finds the disk short. Without a memory of the stop,
    // each could leave a file behind.
    for (int m = 1; m <= 50; ++m) {
        for (ConfigurationEntry& entry : entries) {
            WriteMeasurementToFiles(entry, results, {NumberedEntry(m)});
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(aliases[i]);
        // At most one and not exactly one: the attempt to write the stop line may have made a log
        // file. Measurement files are not attempted while the disk is short, so there are none.
        EXPECT_LE(FilesOf(disk.path(), "Log", aliases[i]).size(), 1u);
        EXPECT_EQ(FilesOf(disk.path(), "Measure", aliases[i]).size(), 0u);
        EXPECT_EQ(entries[i].logFile.lowDiskSpaceLogged, 1)
            << "stopped, though the line of the stop found no room";
    }
    EXPECT_EQ(EmptyFilesIn(disk.path()), std::vector<std::string>{});
    EXPECT_TRUE(MessageVisible());
    EXPECT_NE(MessageText().find("File io stopped.\nDisk free space is below 500 MB."),
              std::string::npos)
        << MessageText();

    // Room again: the line of the resumption, then the measurements.
    ASSERT_TRUE(disk.Resize(LOW_DISK_SPACE_LIMIT + 1024 * 1024)) << disk.Failure();
    results.dvbt2LdpcIterations = 4;
    for (ConfigurationEntry& entry : entries) {
        WriteMeasurementToFiles(entry, results, {NumberedEntry(51)});
        EXPECT_EQ(entry.logFile.lowDiskSpaceLogged, 0);
        Close(entry);
    }
    EXPECT_FALSE(MessageVisible());
    std::string line4 = kExpectedSampleLines[OUTPUT_FILE_DVBT2];
    line4.replace(line4.find(";12;"), 4, ";4;");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(aliases[i]);
        // The log begins with the resume line. Its stop line found no room and is not made up for
        // later, so there is no "1;New" in front of it.
        EXPECT_EQ(ReadWholeFile(OutputFileName(entries[i].logFile)),
                  std::string(kExpectedHeaders[OUTPUT_FILE_LOG]) +
                      "1;Disappeared;10:07:30 2024-Mar-05;Alarm;Log overflow;" +
                      LOW_DISK_SPACE_DETAIL + ";-1;0\r\n" + NumberedLine(51));
        EXPECT_EQ(ReadWholeFile(OutputFileName(entries[i].measurementFile)),
                  std::string(kExpectedHeaders[OUTPUT_FILE_DVBT2]) + line4);
        EXPECT_EQ(FilesOf(disk.path(), "Log", aliases[i]).size(), 1u);
        EXPECT_EQ(FilesOf(disk.path(), "Measure", aliases[i]).size(), 1u);
    }
}

TEST_F(OutputFilesTest, UnderAFileSizeCeilingNoFileIsMadeAndEachGoesOnOnceItIsLifted) {
    // The disk has room; only the files may not grow. The ceiling either
    // leaves no room for a header, so that no file is made, or tears a line
    // of a file, which then goes on in the stamp's next number until that
    // one tears in turn: each file keeps the whole lines that fit. A file
    // that takes its header but no line stays the only one.
    const std::string logHeader = kExpectedHeaders[OUTPUT_FILE_LOG];
    // The four ceilings give four outcomes: 0 lets no file be made, header plus ten bytes leaves a
    // log file with its header alone, the third fits three log lines to a file and the fourth two
    // measurement lines. The ten extra bytes make sure that a line is torn and not just refused at
    // its start.
    const std::string rfHeader = kExpectedHeaders[OUTPUT_FILE_DVBT2];
    const std::string rfLine = kExpectedSampleLines[OUTPUT_FILE_DVBT2];
    const std::size_t ceilings[] = {0, logHeader.size() + 10,
                                    logHeader.size() + 3 * NumberedLine(10).size() + 10,
                                    rfHeader.size() + 2 * rfLine.size() + 10};
    for (const std::size_t ceiling : ceilings) {
        SCOPED_TRACE("ceiling " + std::to_string(ceiling));
        const std::string folder = temp_ / "out";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 7, 30));
        // Hides by hand what the ceiling before may have left, so each ceiling starts without a
        // message.
        SetCtrlAttribute(Gui.mainPanel, TEXT_NO_FILE_WRITE, CtrlAttr::Visible, 0);
        const std::vector<std::string> aliases = {"north", "south"};
        std::vector<ConfigurationEntry> entries;
        Io.measurementFolder.Set(folder);
        for (const std::string& alias : aliases) {
            entries.push_back(Entry(alias));
        }
        // One model for each kind of file serves both entries, as they get the same lines in the
        // same order.
        FilesUnderACeiling logs(logHeader);
        FilesUnderACeiling rfs(rfHeader);
        bool told = false;
        {
            FileSizeCeiling limit(ceiling);
            ASSERT_TRUE(limit.Set());
            // From 10 to 59 the numbers have two digits, so all log lines have the same length and
            // the third ceiling holds exactly three of them.
            for (int m = 10; m < 60; ++m) {
                SCOPED_TRACE("measurement " + std::to_string(m));
                // The model moves on before the program writes, so its Shut() already speaks of
                // this measurement when the message is compared below.
                logs.Measure(NumberedLine(m), ceiling);
                rfs.Measure(rfLine, ceiling);
                for (ConfigurationEntry& entry : entries) {
                    WriteMeasurementToFiles(entry, SampleResults(), {NumberedEntry(m)});
                }
                // The operator is told while a line of the measurement was
                // lost, of the files that lost it.
                const int shut = static_cast<int>(aliases.size()) * (logs.Shut() + rfs.Shut());
                EXPECT_EQ(MessageVisible(), shut > 0) << MessageText();
                if (shut > 0) {
                    told = true;
                    EXPECT_NE(MessageText().find("File io stopped.\nWriting failed for " +
                                                 std::to_string(shut) + " files: File too large."),
                              std::string::npos)
                        << MessageText();
                }
            }
        }
        // Makes sure that the ceiling caused a failure at all; without one the checks of the
        // message text would not have run.
        EXPECT_TRUE(told);
        EXPECT_EQ(EmptyFilesIn(folder), std::vector<std::string>{});
        for (ConfigurationEntry& entry : entries) {
            SCOPED_TRACE(entry.alias);
            EXPECT_EQ(entry.logFile.lowDiskSpaceLogged, 0) << "the disk has room";
            ExpectFiles(folder, FilesOf(folder, "Log", entry.alias), logs.Files());
            ExpectFiles(folder, FilesOf(folder, "Measure", entry.alias), rfs.Files());
        }

        // The ceiling lifted: the next measurement goes on in the open
        // files, in the next number after a file that the ceiling tore, or
        // in the first where none could be kept.
        logs.Measure(NumberedLine(60), std::numeric_limits<std::size_t>::max());
        rfs.Measure(rfLine, std::numeric_limits<std::size_t>::max());
        for (ConfigurationEntry& entry : entries) {
            WriteMeasurementToFiles(entry, SampleResults(), {NumberedEntry(60)});
            Close(entry);
            SCOPED_TRACE(entry.alias);
            ExpectFiles(folder, FilesOf(folder, "Log", entry.alias), logs.Files());
            ExpectFiles(folder, FilesOf(folder, "Measure", entry.alias), rfs.Files());
        }
        EXPECT_FALSE(MessageVisible()) << "writing resumed";
        std::filesystem::remove_all(folder);
    }
}

// ---- Files that come back by themselves ----

namespace {

// Readings whose line tells the measurement by its LDPC iterations.
RfResults ResultsOf(int m) {
    // Belongs together with RfLineOf: this sets the number in the readings, the other in the
    // expected line. The two must stay in step with the 12 iterations of SampleResults.
    RfResults results = SampleResults();
    results.dvbt2LdpcIterations = m;
    return results;
}

std::string RfLineOf(int m) {
    std::string line = kExpectedSampleLines[OUTPUT_FILE_DVBT2];
    // The semicolons on both sides keep the search from stopping at the 12290 earlier in the line.
    line.replace(line.find(";12;"), 4, ";" + std::to_string(m) + ";");
    return line;
}

void MeasureAll(std::vector<ConfigurationEntry>& entries, int m) {
    for (ConfigurationEntry& entry : entries) {
        WriteMeasurementToFiles(entry, ResultsOf(m), {NumberedEntry(m)});
    }
}

std::string StoppedText(const std::string& stamp, const std::string& failed) {
    // The second part brings its own beginning: " for 2 files: reason" for several files, ":
    // reason" for one.
    return stamp + ":\nFile io stopped.\nWriting failed" + failed + ".";
}

}  // namespace

TEST_F(OutputFilesTest, AFolderThatTakesNoFileIsReportedAndWrittenOnceItCan) {
    // Root writes through mode bits, so the folders are made unwritable by
    // the file system itself, or by the stand-in where it cannot be.
    SmallDisk readOnly(1 << 20, MS_RDONLY);
    // A file system with three inodes: the root folder has one, and two ballast files use up the
    // rest. Space is left, yet no file can be made.
    SmallDisk noInodes(1 << 20, 0, "nr_inodes=3");
    InjectedFaults faults;
    const std::string missing = temp_ / "later";
    const std::string closed = temp_ / "closed";
    ASSERT_EQ(mkdir(closed.c_str(), 0700), 0);
    struct Case {
        const char* what;
        // A case whose disk could not be mounted is passed over with a note, so the other cases
        // still run.
        const SmallDisk* disk;  // must be mounted; nothing: no disk needed
        std::string folder;
        // Brings the fault about just before the case is measured; heal takes it away. Where the
        // fault is there from the start, make does nothing.
        std::function<void()> make;
        std::function<void()> heal;
        const char* reason;
    };
    const Case cases[] = {
        {"read-only", &readOnly, readOnly.path(), [] {},
         [&] { ASSERT_TRUE(readOnly.SetReadOnly(false)) << readOnly.Failure(); },
         "Read-only file system"},
        {"no free inodes", &noInodes, noInodes.path(),
         [&] {
             // The folder takes one inode, the two ballast files the others.
             for (const char* name : {"ballast1", "ballast2"}) {
                 const int fd =
                     open((noInodes / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                 ASSERT_GE(fd, 0) << name;
                 close(fd);
             }
             // Proves that the next file really fails, and for want of inodes. errno is read
             // directly after the open, before another call can change it.
             ASSERT_LT(open((noInodes / "probe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600), 0);
             ASSERT_EQ(errno, ENOSPC);
         },
         [&] {
             ASSERT_TRUE(DeleteFile(noInodes / "ballast1"));
             ASSERT_TRUE(DeleteFile(noInodes / "ballast2"));
         },
         "No space left on device"},
        {"missing", nullptr, missing, [] {}, [&] { ASSERT_EQ(mkdir(missing.c_str(), 0700), 0); },
         "No such file or directory"},
        {"no write permission", nullptr, closed,
         [&] { faults.Fail(FileCall::Open, closed + "/", EACCES); },
         [&] { faults.Heal(closed + "/"); }, "Permission denied"},
    };
    // With no periods the passing of time alone opens no new file, so the resumption has to come
    // from the retry at each measurement.
    Io.fileMode = FILE_MODE_NO_SCHEDULING;
    const std::string logName = "Log_Site_Ch 5[2024-03-05 10-09][000].csv";
    const std::string rfName = "Measure_Site_Ch 5[2024-03-05 10-09][000].csv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.disk != nullptr && !c.disk->Mounted()) {
            std::cerr << "No disk of its own for " << c.what << ": " << c.disk->Failure() << "\n";
            continue;
        }
        c.make();
        Io.measurementFolder.Set(c.folder);
        ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 7, 30));
        std::vector<ConfigurationEntry> entries = {Entry("Ch 5")};
        for (int m = 1; m <= 3; ++m) {
            MeasureAll(entries, m);
            // From the second measurement on it is 10:08:00. The message must still say 10:07:30,
            // the time of the first failure.
            ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 8, 0));
        }
        EXPECT_EQ(FilesOf(c.folder, "Log", "Ch 5"), std::vector<std::string>{});
        EXPECT_EQ(FilesOf(c.folder, "Measure", "Ch 5"), std::vector<std::string>{});
        EXPECT_TRUE(MessageVisible());
        EXPECT_EQ(MessageText(),
                  StoppedText("03-05-2024, 10:07:30", std::string(" for 2 files: ") + c.reason))
            << "told once, at the first failure";

        c.heal();
        ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 9, 0));
        MeasureAll(entries, 4);
        EXPECT_FALSE(MessageVisible()) << MessageText();
        Close(entries[0]);
        EXPECT_EQ(ReadWholeFile(c.folder + "/" + logName),
                  std::string(kExpectedHeaders[OUTPUT_FILE_LOG]) + NumberedLine(4));
        EXPECT_EQ(ReadWholeFile(c.folder + "/" + rfName),
                  std::string(kExpectedHeaders[OUTPUT_FILE_DVBT2]) + RfLineOf(4));
    }
}

TEST_F(OutputFilesTest, AFolderRemovedUnderOpenFilesIsReportedAndWrittenAgainOnceMadeAgain) {
    const std::string folder = temp_ / "out";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    Io.measurementFolder.Set(folder);
    Io.fileMode = FILE_MODE_NO_SCHEDULING;
    std::vector<ConfigurationEntry> entries = {Entry("Ch 5")};
    MeasureAll(entries, 1);
    EXPECT_EQ(FileNamesIn(folder).size(), 2u);

    // The files are still open. On Linux a write to a removed file succeeds and its data go
    // nowhere, so failing writes alone would not reveal this; measurement 2 has to report it all
    // the same.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 8, 0));
    MeasureAll(entries, 2);
    ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 8, 30));
    MeasureAll(entries, 3);
    EXPECT_TRUE(MessageVisible());
    EXPECT_EQ(MessageText(),
              StoppedText("03-05-2024, 10:08:00", " for 2 files: No such file or directory"));

    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    MeasureAll(entries, 4);
    EXPECT_FALSE(MessageVisible()) << MessageText();
    Close(entries[0]);
    // The next number of the same stamp, as after a file that was removed.
    EXPECT_EQ(FileNamesIn(folder),
              (std::vector<std::string>{"Log_Site_Ch 5[2024-03-05 10-07][001].csv",
                                        "Measure_Site_Ch 5[2024-03-05 10-07][001].csv"}));
    EXPECT_EQ(ReadWholeFile(OutputFileName(entries[0].logFile)),
              std::string(kExpectedHeaders[OUTPUT_FILE_LOG]) + NumberedLine(4));
    EXPECT_EQ(ReadWholeFile(OutputFileName(entries[0].measurementFile)),
              std::string(kExpectedHeaders[OUTPUT_FILE_DVBT2]) + RfLineOf(4));
}

TEST_F(OutputFilesTest, AFailedWriteUnderNoSchedulingResumesAtTheNextMeasurement) {
    // A network share that drops out (EIO) or a quota (EDQUOT), before the
    // first header or after the first lines.
    struct Case {
        int error;
        const char* reason;
        bool fromTheStart;
    };
    const Case cases[] = {
        {EIO, "Input/output error", false},
        {EDQUOT, "Disk quota exceeded", false},
        {EIO, "Input/output error", true},
        {EDQUOT, "Disk quota exceeded", true},
    };
    Io.fileMode = FILE_MODE_NO_SCHEDULING;
    const std::string logHeader = kExpectedHeaders[OUTPUT_FILE_LOG];
    const std::string rfHeader = kExpectedHeaders[OUTPUT_FILE_DVBT2];
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reason) + (c.fromTheStart ? ", from the start" : ""));
        const std::string folder = temp_ / "out";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        Io.measurementFolder.Set(folder);
        ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 7, 30));
        InjectedFaults faults;
        std::vector<ConfigurationEntry> entries = {Entry("Ch 5")};
        if (!c.fromTheStart) {
            MeasureAll(entries, 1);
        }
        // The pattern leaves out the Log or Measure in front, so it hits both files of the entry.
        faults.Fail(FileCall::Write, "_Site_Ch 5[", c.error);
        MeasureAll(entries, 2);
        // Counted before measurement 3, so the difference is that measurement's attempts: two, one
        // for each shut file. More would slow every measurement down during a long outage.
        const std::size_t opens = faults.Calls(FileCall::Open, "_Site_Ch 5[");
        MeasureAll(entries, 3);
        EXPECT_EQ(faults.Calls(FileCall::Open, "_Site_Ch 5[") - opens, 2u)
            << "one attempt a file and measurement";
        EXPECT_TRUE(MessageVisible());
        EXPECT_EQ(MessageText(),
                  StoppedText("03-05-2024, 10:07:30", std::string(" for 2 files: ") + c.reason));
        EXPECT_EQ(EmptyFilesIn(folder), std::vector<std::string>{});
        EXPECT_EQ(FileNamesIn(folder).size(), c.fromTheStart ? 0u : 2u);

        faults.Heal("_Site_Ch 5[");
        MeasureAll(entries, 4);
        EXPECT_FALSE(MessageVisible()) << MessageText();
        Close(entries[0]);
        EXPECT_EQ(FileNamesIn(folder).size(), 2u) << "the same files go on";
        EXPECT_EQ(ReadWholeFile(OutputFileName(entries[0].logFile)),
                  logHeader + (c.fromTheStart ? "" : NumberedLine(1)) + NumberedLine(4));
        EXPECT_EQ(ReadWholeFile(OutputFileName(entries[0].measurementFile)),
                  rfHeader + (c.fromTheStart ? "" : RfLineOf(1)) + RfLineOf(4));
        std::filesystem::remove_all(folder);
    }
}

TEST_F(OutputFilesTest, ATornRecordWhoseCutBackFailedIsCutBackWhenTheFileOpensAgain) {
    // The ceiling lets the record's first write through in part; the next
    // write fails, with the file-size error itself or an I/O error in its
    // place, and so does the cut back. The file opens again, or the next
    // number or the next period's file takes over from it.
    struct Case {
        const char* what;
        // Decides what happens next: after an I/O error the same file may take lines again, after
        // the file-size error it may not, and the next number takes over.
        int error;  // in place of the file-size error; 0: that one
        bool newPeriod;
        const char* goesOn;  // the stamp and number of the file that goes on
    };
    const Case cases[] = {
        {"an I/O error: the same file goes on", EIO, false, "[2024-03-05 10-07][000].csv"},
        {"the largest size: the next number goes on", 0, false, "[2024-03-05 10-07][001].csv"},
        {"an I/O error, then a new period", EIO, true, "[2024-03-05 10-08][000].csv"},
    };
    const std::string header = kExpectedHeaders[OUTPUT_FILE_LOG];
    const std::string line = NumberedLine(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Io.fileMode = c.newPeriod ? FILE_MODE_EVERY_MINUTE : FILE_MODE_NO_SCHEDULING;
        ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 7, 30));
        const std::string folder = temp_ / "out";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        Io.measurementFolder.Set(folder);
        ConfigurationEntry entry = Entry("Ch 5");
        ASSERT_EQ(CheckFile(entry.logFile), 1);
        const std::string name = OutputFileName(entry.logFile);
        ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(1)}), 1);
        InjectedFaults faults;
        {
            FileSizeCeiling ceiling(header.size() + line.size() + 10);
            ASSERT_TRUE(ceiling.Set());
            // The cut back fails as well, so the ten torn bytes remain in the file.
            faults.Fail(FileCall::Truncate, "Log_Site_Ch 5[", EIO);
            if (c.error != 0) {
                // The last argument lets one write through first. The ceiling shortens that one to
                // ten bytes, and the next write then meets this error instead of the file-size
                // error.
                faults.Fail(FileCall::Write, "Log_Site_Ch 5[", c.error, 1);
            }
            EXPECT_EQ(WriteLogs(entry.logFile, {NumberedEntry(2)}), 0);
        }
        EXPECT_EQ(entry.logFile.handle, -1);
        EXPECT_EQ(entry.logFile.writeError, c.error != 0 ? c.error : EFBIG);
        // The count is 116 while the file has 126 bytes; the count holds the end of the last whole
        // line.
        EXPECT_EQ(entry.logFile.bytesWritten, header.size() + line.size())
            << "the torn bytes uncounted";
        ASSERT_EQ(ReadWholeFile(name), header + line + NumberedLine(2).substr(0, 10))
            << "still torn";

        faults.Heal("Log_Site_Ch 5[");
        if (c.newPeriod) {
            ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 8, 30));
        }
        ASSERT_EQ(CheckFile(entry.logFile), 1);
        ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(3)}), 1);
        Close(entry);
        EXPECT_EQ(OutputFileName(entry.logFile), entry.logFile.pathPrefix + c.goesOn);
        if (OutputFileName(entry.logFile) == name) {
            EXPECT_EQ(ReadWholeFile(name), header + line + NumberedLine(3));
            EXPECT_EQ(FileNamesIn(folder).size(), 1u);
        } else {
            // The old file is repaired although the entry does not go on in it.
            EXPECT_EQ(ReadWholeFile(name), header + line);
            EXPECT_EQ(ReadWholeFile(OutputFileName(entry.logFile)), header + NumberedLine(3));
            EXPECT_EQ(FileNamesIn(folder).size(), 2u);
        }
        std::filesystem::remove_all(folder);
    }
}

TEST_F(OutputFilesTest, ATornHeaderOrLostLinesLeaveNoFileThatEndsInsideALine) {
    // What a failure can leave behind besides a torn line (above): a header
    // torn in a new file, its cut failing too, and a file that lost lines
    // already counted (a disk or a share that failed before they reached it).
    const std::string header = kExpectedHeaders[OUTPUT_FILE_LOG];
    const std::string line = NumberedLine(1);
    Io.fileMode = FILE_MODE_EVERY_MINUTE;
    const std::string folder = temp_ / "out";
    // Empties the folder and sets the clock back, so that each part starts with the name [000]
    // free.
    const auto fresh = [&] {
        std::filesystem::remove_all(folder);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        Io.measurementFolder.Set(folder);
        ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 7, 30));
    };

    {
        SCOPED_TRACE("a torn header");
        fresh();
        ConfigurationEntry entry = Entry("Ch 5");
        InjectedFaults faults;
        faults.Fail(FileCall::Truncate, "Log_Site_Ch 5[", EIO);
        // Half of the 53 bytes, 26, so the header is torn inside its first line. As the cut fails
        // too, the file has to be removed; the second attempt shows that the first left nothing in
        // its way.
        FileSizeCeiling ceiling(header.size() / 2);
        ASSERT_TRUE(ceiling.Set());
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(CheckFile(entry.logFile), 0);
            EXPECT_EQ(FileNamesIn(folder), std::vector<std::string>{}) << "attempt " << attempt;
        }
    }
    // A share that dropped out under the torn header fails its removal too:
    // the file goes once the disk takes it again, and its name is free for
    // the next open. Torn inside its first line, or after it (a file that
    // ends with a line end but holds no whole header).
    for (const std::size_t kept : {header.size() / 2, header.size() - 2}) {
        SCOPED_TRACE("a torn header whose removal fails, " + std::to_string(kept) + " bytes");
        fresh();
        ConfigurationEntry entry = Entry("Ch 5");
        InjectedFaults faults;
        faults.Fail(FileCall::Truncate, "Log_Site_Ch 5[", EIO);
        faults.Fail(FileCall::Remove, "Log_Site_Ch 5[", EIO);
        {
            FileSizeCeiling ceiling(kept);
            ASSERT_TRUE(ceiling.Set());
            EXPECT_EQ(CheckFile(entry.logFile), 0);
        }
        // Counts .csv files alone, since the removal is still owed at this point.
        ASSERT_EQ(CsvNamesIn(folder).size(), 1u) << "the removal failed";
        faults.Heal("Log_Site_Ch 5[");
        // Removes the torn file first and then opens its name again, which is why the number is
        // still 000 below.
        ASSERT_EQ(CheckFile(entry.logFile), 1);
        ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(1)}), 1);
        Close(entry);
        EXPECT_EQ(FileNamesIn(folder),
                  std::vector<std::string>{"Log_Site_Ch 5[2024-03-05 10-07][000].csv"});
        EXPECT_EQ(ReadWholeFile(OutputFileName(entry.logFile)), header + line);
    }
    for (const bool newPeriod : {false, true}) {
        SCOPED_TRACE(newPeriod ? "lines lost after they were counted, then a new period"
                               : "lines lost after they were counted");
        fresh();
        ConfigurationEntry entry = Entry("Ch 5");
        InjectedFaults faults;
        std::string first;
        ASSERT_NO_FATAL_FAILURE(LoseTheEndOfTheSecondLine(entry, faults, first));
        if (newPeriod) {
            ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 8, 30));
        }
        ASSERT_EQ(CheckFile(entry.logFile), 1);
        ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(4)}), 1);
        Close(entry);
        EXPECT_EQ(ReadWholeFile(first), header + line);
        EXPECT_EQ(OutputFileName(entry.logFile),
                  entry.logFile.pathPrefix +
                      (newPeriod ? "[2024-03-05 10-08][000].csv" : "[2024-03-05 10-07][001].csv"));
        EXPECT_EQ(ReadWholeFile(OutputFileName(entry.logFile)), header + NumberedLine(4));
    }
    std::filesystem::remove_all(folder);
}

TEST_F(OutputFilesTest, AReadThatFailsWhileLostLinesAreCutBackCutsNothing) {
    // The share that lost the end of the second line fails the reads too, or
    // answers them short: the file is left as it is, the next number goes on,
    // and the file is cut back once it can be read.
    struct Case {
        const char* what;
        // Applied after the lines were lost, so that it spoils the reading needed to find the last
        // whole line.
        std::function<void(InjectedFaults&)> spoil;
    };
    const Case cases[] = {
        {"a read that fails",
         [](InjectedFaults& faults) { faults.Fail(FileCall::Read, "Log_Site_Ch 5[", EIO); }},
        {"a read that comes short",
         [](InjectedFaults& faults) { faults.Shorten(FileCall::Read, "Log_Site_Ch 5[", 3, 100); }},
    };
    const std::string header = kExpectedHeaders[OUTPUT_FILE_LOG];
    const std::string line = NumberedLine(1);
    Io.fileMode = FILE_MODE_NO_SCHEDULING;
    const std::string folder = temp_ / "out";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        Io.measurementFolder.Set(folder);
        ConfigurationEntry entry = Entry("Ch 5");
        InjectedFaults faults;
        std::string first;
        ASSERT_NO_FATAL_FAILURE(LoseTheEndOfTheSecondLine(entry, faults, first));
        const std::string lost = header + line + NumberedLine(2).substr(0, 5);
        c.spoil(faults);

        ASSERT_EQ(CheckFile(entry.logFile), 1);
        ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(4)}), 1);
        // A cut based on a failed or short read could take whole lines with it, so the file keeps
        // its torn end for now and the entry writes on in number 001.
        EXPECT_EQ(ReadWholeFile(first), lost) << "every line kept";
        EXPECT_EQ(OutputFileName(entry.logFile),
                  entry.logFile.pathPrefix + "[2024-03-05 10-07][001].csv");

        faults.Heal("Log_Site_Ch 5[");
        ASSERT_EQ(CheckFile(entry.logFile), 1);
        ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(5)}), 1);
        Close(entry);
        EXPECT_EQ(ReadWholeFile(first), header + line) << "cut back at the next look";
        EXPECT_EQ(ReadWholeFile(OutputFileName(entry.logFile)),
                  header + NumberedLine(4) + NumberedLine(5));
    }
    std::filesystem::remove_all(folder);
}

TEST_F(OutputFilesTest, ATornFileThatTheNextFileTookOverFromIsCutBackOnceItCanBe) {
    // The file tore and its cut failed, and failed again when the next
    // period's file took over from it: it is cut back at the entry's next
    // measurement that can, not left torn for good.
    Io.fileMode = FILE_MODE_EVERY_MINUTE;
    const std::string header = kExpectedHeaders[OUTPUT_FILE_LOG];
    ConfigurationEntry entry = Entry("Ch 5");
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    const std::string first = OutputFileName(entry.logFile);
    ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(1)}), 1);
    InjectedFaults faults;
    faults.Shorten(FileCall::Write, "Log_Site_Ch 5[", 10);
    faults.Fail(FileCall::Write, "Log_Site_Ch 5[", EIO);
    faults.Fail(FileCall::Truncate, "Log_Site_Ch 5[", EIO);
    EXPECT_EQ(WriteLogs(entry.logFile, {NumberedEntry(2)}), 0);
    ASSERT_EQ(ReadWholeFile(first), header + NumberedLine(1) + NumberedLine(2).substr(0, 10));

    faults.Heal("Log_Site_Ch 5[");
    // Narrowed to the stamp 10-07: the old file still cannot be cut, while the file of 10-08 works
    // normally.
    faults.Fail(FileCall::Truncate, "Log_Site_Ch 5[2024-03-05 10-07]", EIO);
    ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 8, 30));
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(3)}), 1);
    // The new file is in use, yet the old one is still torn, so the entry has to remember it
    // beyond the change of files.
    EXPECT_NE(ReadWholeFile(first), header + NumberedLine(1)) << "the cut failed again";

    faults.Heal("Log_Site_Ch 5[2024-03-05 10-07]");
    // The check alone makes up for the cut; no line has to be written for it.
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    Close(entry);
    EXPECT_EQ(ReadWholeFile(first), header + NumberedLine(1));
    EXPECT_EQ(ReadWholeFile(OutputFileName(entry.logFile)), header + NumberedLine(3));
}

TEST_F(OutputFilesTest, AFileRemovedAtItsPeriodsEndIsFollowedByTheNewPeriodsFile) {
    Io.fileMode = FILE_MODE_EVERY_MINUTE;
    ConfigurationEntry entry = Entry("Ch 5");
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(1)}), 1);
    // Removed while the entry has it open and then overtaken by the next minute. Two reasons for a
    // new file meet, and the period's one decides: a single file 10-08 with number 000, none with
    // 10-07 and the next number.
    ASSERT_EQ(unlink(OutputFileName(entry.logFile).c_str()), 0);
    ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 8, 30));
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(2)}), 1);
    Close(entry);
    EXPECT_EQ(FileNamesIn(temp_.path()),
              std::vector<std::string>{"Log_Site_Ch 5[2024-03-05 10-08][000].csv"});
}

TEST_F(OutputFilesTest, AFileAtTheLargestSizeItMayHaveGoesOnInTheNextNumber) {
    // The file system's largest file, or the process's file-size limit,
    // reached for good by files that hold lines: they take no line again,
    // new files do. Every other failure goes on in the same file (above).
    Io.fileMode = FILE_MODE_NO_SCHEDULING;
    InjectedFaults faults;
    std::vector<ConfigurationEntry> entries = {Entry("Ch 5")};
    MeasureAll(entries, 1);
    // Taken after the headers and the first lines, so that the difference below counts the refused
    // writes alone.
    const std::size_t writes = faults.Calls(FileCall::Write, "[000].csv");
    // Hits the first file of both kinds but not their successors, which end in [001].csv.
    faults.Fail(FileCall::Write, "[000].csv", EFBIG);
    MeasureAll(entries, 2);
    EXPECT_EQ(MessageText(), StoppedText("03-05-2024, 10:07:30", " for 2 files: File too large"));

    ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 8, 0));
    MeasureAll(entries, 3);
    EXPECT_FALSE(MessageVisible()) << MessageText();
    MeasureAll(entries, 4);
    Close(entries[0]);
    EXPECT_EQ(faults.Calls(FileCall::Write, "[000].csv") - writes, 2u)
        << "each full file refused one line, and was not tried again";
    const std::string folder = temp_.path();
    EXPECT_EQ(FileNamesIn(folder), (std::vector<std::string>{
                                       "Log_Site_Ch 5[2024-03-05 10-07][000].csv",
                                       "Log_Site_Ch 5[2024-03-05 10-07][001].csv",
                                       "Measure_Site_Ch 5[2024-03-05 10-07][000].csv",
                                       "Measure_Site_Ch 5[2024-03-05 10-07][001].csv",
                                   }));
    const std::string logHeader = kExpectedHeaders[OUTPUT_FILE_LOG];
    const std::string rfHeader = kExpectedHeaders[OUTPUT_FILE_DVBT2];
    ExpectFiles(folder, FilesOf(folder, "Log", "Ch 5"),
                {logHeader + NumberedLine(1), logHeader + NumberedLine(3) + NumberedLine(4)});
    ExpectFiles(folder, FilesOf(folder, "Measure", "Ch 5"),
                {rfHeader + RfLineOf(1), rfHeader + RfLineOf(3) + RfLineOf(4)});
}

TEST_F(OutputFilesTest, NoSpaceWhileTheFreeSpaceCheckReportsRoomResumesOnceThereIsRoom) {
    // The disk is full, but the free-space check (the stand-in) says there
    // is room: only the writes tell.
    SmallDisk disk(64 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "no disk of its own to fill: " << disk.Failure();
    }
    Io.measurementFolder.Set(disk.path());
    Io.fileMode = FILE_MODE_NO_SCHEDULING;
    std::vector<ConfigurationEntry> entries = {Entry("Ch 5")};
    // Before the disk is filled, so both files exist with a header and one line, and have some
    // room left in the page they already own.
    MeasureAll(entries, 1);
    {
        struct statvfs info {};
        ASSERT_EQ(statvfs(disk.path().c_str(), &info), 0);
        const int fd = open((disk / "ballast").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(posix_fallocate(fd, 0, static_cast<off_t>(info.f_bavail * info.f_frsize)), 0);
        close(fd);
    }
    // More lines than the log file's last page holds: the record that
    // reaches past it tears. All lines are of one length, so no later one
    // fits in what is left.
    std::vector<LogEntry> many;
    for (int i = 10; i < 90; ++i) {
        many.push_back(NumberedEntry(i));
    }
    WriteMeasurementToFiles(entries[0], ResultsOf(2), many);
    WriteMeasurementToFiles(entries[0], ResultsOf(3), {NumberedEntry(90)});
    EXPECT_EQ(CheckDiskSpace(), 1) << "the check sees room";
    EXPECT_TRUE(MessageVisible());
    // No count in the text, so a single file is meant: the measurement file's short lines still
    // fit in its own page.
    EXPECT_NE(MessageText().find("\nFile io stopped.\nWriting failed: No space left on device."),
              std::string::npos)
        << MessageText();

    ASSERT_TRUE(DeleteFile(disk / "ballast"));
    WriteMeasurementToFiles(entries[0], ResultsOf(4), {NumberedEntry(91)});
    EXPECT_FALSE(MessageVisible()) << MessageText();
    Close(entries[0]);
    EXPECT_EQ(FilesOf(disk.path(), "Log", "Ch 5").size(), 1u);
    const std::string log = ReadWholeFile(OutputFileName(entries[0].logFile));
    const std::string head = std::string(kExpectedHeaders[OUTPUT_FILE_LOG]) + NumberedLine(1);
    ASSERT_EQ(log.substr(0, head.size()), head);
    std::string expected = head;
    for (int i = 10; i < 90 && expected.size() + NumberedLine(91).size() < log.size(); ++i) {
        expected += NumberedLine(i);
    }
    EXPECT_EQ(log, expected + NumberedLine(91)) << "whole lines, then the first after the room";
    // Fails if all eighty lines fitted, in which case nothing would have been torn.
    EXPECT_LT(expected.size(), head.size() + 80 * NumberedLine(10).size()) << "some were lost";
}

TEST_F(OutputFilesTest, TwoFilesFailingForDifferentReasonsKeepTheMessageUntilTheSecondHeals) {
    Io.fileMode = FILE_MODE_NO_SCHEDULING;
    InjectedFaults faults;
    std::vector<ConfigurationEntry> entries = {Entry("north"), Entry("south")};
    MeasureAll(entries, 1);
    // Two files of different kinds and different entries, each with its own error; the message
    // counts them together and lists both reasons.
    faults.Fail(FileCall::Write, "Log_Site_north[", EIO);
    faults.Fail(FileCall::Write, "Measure_Site_south[", EDQUOT);
    MeasureAll(entries, 2);
    EXPECT_EQ(MessageText(), StoppedText("03-05-2024, 10:07:30",
                                         " for 2 files: Input/output error; Disk quota exceeded"));

    ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 8, 0));
    // One of the two recovers. The message loses that reason and the count but keeps its time,
    // because the other file has been failing since then.
    faults.Heal("Log_Site_north[");
    MeasureAll(entries, 3);
    EXPECT_TRUE(MessageVisible());
    EXPECT_EQ(MessageText(), StoppedText("03-05-2024, 10:07:30", ": Disk quota exceeded"));

    faults.Heal("Measure_Site_south[");
    MeasureAll(entries, 4);
    EXPECT_FALSE(MessageVisible()) << MessageText();
    for (ConfigurationEntry& entry : entries) {
        Close(entry);
    }
    EXPECT_EQ(ReadWholeFile(OutputFileName(entries[0].logFile)),
              std::string(kExpectedHeaders[OUTPUT_FILE_LOG]) + NumberedLine(1) + NumberedLine(3) +
                  NumberedLine(4));
    EXPECT_EQ(ReadWholeFile(OutputFileName(entries[1].measurementFile)),
              std::string(kExpectedHeaders[OUTPUT_FILE_DVBT2]) + RfLineOf(1) + RfLineOf(4));
    EXPECT_EQ(FileNamesIn(temp_.path()).size(), 4u);
}

TEST_F(OutputFilesTest, TheLowDiskMessageGivesWayToAFileStillShutWhenRoomReturns) {
    Io.fileMode = FILE_MODE_NO_SCHEDULING;
    InjectedFaults faults;
    std::vector<ConfigurationEntry> entries = {Entry("Ch 5")};
    MeasureAll(entries, 1);
    faults.Fail(FileCall::Write, "Log_Site_Ch 5[", EIO);
    // Both troubles at once. The shortage takes the message first, and the failed write stays
    // hidden behind it.
    SetStandInFreeSpace(LOW_DISK_SPACE_LIMIT - 1);
    MeasureAll(entries, 2);
    EXPECT_EQ(MessageText(),
              "03-05-2024, 10:07:30:\nFile io stopped.\nDisk free space is below "
              "500 MB.")
        << "the line of the stop failed too";

    SetStandInFreeSpace(LOW_DISK_SPACE_LIMIT);
    // There is room again, but the file still fails. The message must change to that reason
    // instead of going away.
    MeasureAll(entries, 3);
    EXPECT_TRUE(MessageVisible());
    EXPECT_EQ(MessageText(), StoppedText("03-05-2024, 10:07:30", ": Input/output error"));

    faults.Heal("Log_Site_Ch 5[");
    MeasureAll(entries, 4);
    EXPECT_FALSE(MessageVisible()) << MessageText();
}

// ---- A writer killed mid-run ----

TEST_F(OutputFilesTest, AWriterKilledMidRunLeavesEveryCompletedLineIntact) {
    ConfigurationEntry entry = Entry("Ch 5");
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    const std::string name = OutputFileName(entry.logFile);
    // The file is open before the fork, so the child writes through its inherited handle and the
    // parent knows the name. The parent closes its own handle below and from then on just reads.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An upper end, in case the kill does not come. At most 78 bytes a line make under 16 MB,
        // so the limit of 100 MB causes no rotation and all lines are in this one file.
        for (int i = 0; i < 200000; ++i) {
            CheckFile(entry.logFile);
            WriteLogs(entry.logFile, {NumberedEntry(i)});
        }
        // Leaves without the exit handlers, so the child does not report as a second test program.
        _exit(0);
    }
    CloseOutputFile(entry.logFile);
    // Killed once it has written a good many lines, in the middle of writing.
    // The header's own line ends count apart: killed at once after the wait
    // the file holds its 2000 lines, not two fewer.
    const std::size_t wanted = 2000 + CountLines(kExpectedHeaders[OUTPUT_FILE_LOG]);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (CountLines(ReadWholeFile(name)) < wanted && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // SIGKILL cannot be caught, so the child gets no chance to write out anything it still holds.
    // What the file shows is what had already been handed to the system.
    kill(child, SIGKILL);
    // 137; a child that had finished its loop would give 0, and then nothing would have been
    // interrupted.
    EXPECT_EQ(WaitForChild(child, 10000), 128 + SIGKILL) << "killed before it was done";

    const std::string text = ReadWholeFile(name);
    const std::string header = kExpectedHeaders[OUTPUT_FILE_LOG];
    ASSERT_EQ(text.substr(0, header.size()), header);
    std::size_t at = header.size();
    int i = 0;
    // Walks through the text by the known length of each line, so a gap, a doubled line or a torn
    // one in the middle stops at its number.
    for (; at < text.size(); ++i) {
        const std::string expected = NumberedLine(i);
        if (text.size() - at < expected.size()) {
            // Only the last line may be unfinished, and only cut off.
            EXPECT_EQ(text.substr(at), expected.substr(0, text.size() - at));
            break;
        }
        ASSERT_EQ(text.substr(at, expected.size()), expected) << "line " << i;
        at += expected.size();
    }
    EXPECT_GE(i, 2000);
}

// ---- The restart after a reboot ----

TEST_F(OutputFilesTest, TheRestartCutsBackATornFileThatAnotherFileTookOverFrom) {
    // A first process leaves the entry's log file torn while the entry goes
    // on in a newer file, and its cycles end with the cut still failing; then
    // it goes, as at a reboot. The restart (this process, which never saw the
    // failure) sets the entry up anew and cuts back what earlier cycles left
    // before the first new file opens.
    struct Case {
        const char* what;
        // In the first process: tears the entry's file `first`, and makes
        // the entry go on in another with the faults still failing the cut.
        std::function<void(ConfigurationEntry&, InjectedFaults&, std::string& first)> tear;
        // True where the file holds no whole header and so nothing worth keeping.
        bool removed;  // the torn file goes (else it keeps header and line 1)
    };
    const Case cases[] = {
        {"a torn line, its cut failing, then the next period's file",
         [](ConfigurationEntry& entry, InjectedFaults& faults, std::string& first) {
             ASSERT_EQ(CheckFile(entry.logFile), 1);
             first = OutputFileName(entry.logFile);
             ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(1)}), 1);
             // The line is torn after ten bytes and cannot be cut. The fault is then narrowed to
             // the old stamp, so the file of 10-08 can be opened and written.
             faults.Shorten(FileCall::Write, "Log_Site_Ch 5[", 10);
             faults.Fail(FileCall::Write, "Log_Site_Ch 5[", EIO);
             faults.Fail(FileCall::Truncate, "Log_Site_Ch 5[", EIO);
             EXPECT_EQ(WriteLogs(entry.logFile, {NumberedEntry(2)}), 0);
             faults.Heal("Log_Site_Ch 5[");
             faults.Fail(FileCall::Truncate, "Log_Site_Ch 5[2024-03-05 10-07]", EIO);
             ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 8, 30));
             ASSERT_EQ(CheckFile(entry.logFile), 1);
             ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(3)}), 1);
         },
         false},
        {"lines lost after they were counted, reads failing, then the next number",
         [](ConfigurationEntry& entry, InjectedFaults& faults, std::string& first) {
             ASSERT_NO_FATAL_FAILURE(LoseTheEndOfTheSecondLine(entry, faults, first));
             // Without being read the shortened file cannot be cut back, so the entry goes on in
             // number 001 and leaves this one torn.
             faults.Fail(FileCall::Read, "Log_Site_Ch 5[2024-03-05 10-07][000]", EIO);
             ASSERT_EQ(CheckFile(entry.logFile), 1);
             ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(4)}), 1);
         },
         false},
        {"a torn header, its removal failing, then the next number",
         [](ConfigurationEntry& entry, InjectedFaults& faults, std::string& first) {
             faults.Fail(FileCall::Truncate, "Log_Site_Ch 5[2024-03-05 10-07][000]", EIO);
             faults.Fail(FileCall::Remove, "Log_Site_Ch 5[2024-03-05 10-07][000]", EIO);
             {
                 FileSizeCeiling ceiling(std::string(kExpectedHeaders[OUTPUT_FILE_LOG]).size() / 2);
                 ASSERT_TRUE(ceiling.Set());
                 EXPECT_EQ(CheckFile(entry.logFile), 0);
             }
             // Taken before the next check, which moves the entry on to number 001 and with it the
             // name.
             first = OutputFileName(entry.logFile);
             ASSERT_EQ(CheckFile(entry.logFile), 1);
             ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(1)}), 1);
         },
         true},
    };
    const std::string header = kExpectedHeaders[OUTPUT_FILE_LOG];
    Io.fileMode = FILE_MODE_EVERY_MINUTE;
    const std::string folder = temp_ / "out";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        Io.measurementFolder.Set(folder);
        ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 7, 30));
        const std::string first = folder + "/Log_Site_Ch 5[2024-03-05 10-07][000].csv";
        // The first process tells by its status whether it failed itself.
        const ::testing::TestResult& result =
            *::testing::UnitTest::GetInstance()->current_test_info()->result();
        // The child inherits the results so far. It looks only at those added after this number,
        // so an earlier failure is not blamed on it.
        const int parts = result.total_part_count();
        // Text still in the buffers would be copied by the fork and printed by both processes.
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ConfigurationEntry entry = Entry("Ch 5");
            {
                InjectedFaults faults;
                std::string torn;
                c.tear(entry, faults, torn);
                // A check of the case itself: the torn file must be the one the parent looks for,
                // and the entry must have left it.
                if (torn != first || OutputFileName(entry.logFile) == first) {
                    ADD_FAILURE() << "the entry did not go on in another file";
                }
                // The cycles end, the cut failing still; the process goes.
                EndOutputFile(entry.measurementFile);
                EndOutputFile(entry.logFile);
            }
            bool failed = false;
            for (int i = parts; i < result.total_part_count(); ++i) {
                failed = failed || result.GetTestPartResult(i).failed();
            }
            // _exit does not write out the buffers, so the child's failure messages would be lost
            // without this.
            std::fflush(nullptr);
            _exit(failed ? 1 : 0);
        }
        // The case has no valid starting point then, and the loop goes on with the next one.
        if (WaitForChild(child, 30000) != 0) {
            ADD_FAILURE() << "the first process failed";
            continue;
        }
        const std::vector<std::string> left = CsvNamesIn(folder);
        ASSERT_EQ(left.size(), 2u);
        // The list is sorted, and both a later stamp and a higher number come after the torn
        // file's name.
        const std::string newer = folder + "/" + left[1];
        const std::string newerText = ReadWholeFile(newer);
        const std::string torn = ReadWholeFile(first);
        // Makes sure that there is something to repair. A file that already ended with a line end
        // would let the checks below pass without a cut.
        ASSERT_TRUE(torn.size() < 2 || torn.substr(torn.size() - 2) != "\r\n")
            << "the first process left it torn: " << torn;

        QvxInstrument instrument;
        // The same site name and alias as in the first process: the earlier files are found under
        // names built from them.
        instrument.siteName = "Site";
        std::vector<ConfigurationEntry> entries = {Entry("Ch 5")};
        // Called after the set-up and before a CheckFile, so no file of this process is open yet.
        // It has to work from the disk alone, since what the first process remembered is gone.
        CutBackFilesOfEarlierCycles(entries, instrument);
        if (c.removed) {
            EXPECT_FALSE(std::filesystem::exists(first)) << ReadWholeFile(first);
        } else {
            EXPECT_EQ(ReadWholeFile(first), header + NumberedLine(1));
        }
        EXPECT_EQ(ReadWholeFile(newer), newerText) << "the newest file untouched";
        // Counts with FileNamesIn, so a leftover without the .csv ending would be noticed as well.
        EXPECT_EQ(FileNamesIn(folder).size(), c.removed ? 1u : 2u) << "nothing is owed any more";
    }
    std::filesystem::remove_all(folder);
}
