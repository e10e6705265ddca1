// The files each edition writes after a measurement: which types, under
// which names, byte for byte.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Clock.h"
#include "Edition.h"
#include "FileFaults.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "OutputFiles.h"
#include "OutputFilesFixture.h"
#include "TestEdition.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

// A row pairs an edition with the entry and instrument settings that choose its measurement file
// type. A run uses just the rows whose edition equals EDITION and passes over the rest.
struct EditionCase {
    Edition edition;
    // Goes into the entry, and isQvxs into the instrument, before the set-up. The four
    // EDITION_DVB_S rows show how the two act together: with index 1 the type is OUTPUT_FILE_DVBS2
    // whatever isQvxs says, with index 0 isQvxs chooses between OUTPUT_FILE_DVBS and
    // OUTPUT_FILE_DVBS_W61.
    int dvbsStandardIndex;
    int isQvxs;
    int measurementType;  // -1: the edition writes no measurement file
};

const EditionCase kCases[] = {
    {EDITION_DVB_T2, 0, 0, OUTPUT_FILE_DVBT2},
    {EDITION_DVB_S, 0, 0, OUTPUT_FILE_DVBS},
    {EDITION_DVB_S, 1, 0, OUTPUT_FILE_DVBS2},
    {EDITION_DVB_S, 0, 1, OUTPUT_FILE_DVBS_W61},
    {EDITION_DVB_S, 1, 1, OUTPUT_FILE_DVBS2},
    {EDITION_DVB_TH, 0, 0, OUTPUT_FILE_DVBT},
    {EDITION_J83, 0, 0, OUTPUT_FILE_CABLE},
    {EDITION_IP, 0, 0, OUTPUT_FILE_IP},
    {EDITION_TS_ROUTER, 0, 0, -1},
    {EDITION_BASIC, 0, 0, -1},
};

}  // namespace

TEST_F(OutputFilesTest, EditionWritesItsFileTypesByteForByte) {
    // Stops a test program of another edition from passing on the wrong rows.
    ASSERT_EQ(EDITION, ExpectedTestEdition());
    int cases = 0;
    for (const EditionCase& c : kCases) {
        if (c.edition != EDITION) {
            continue;
        }
        ++cases;
        SCOPED_TRACE("standard " + std::to_string(c.dvbsStandardIndex) + ", QVXS " +
                     std::to_string(c.isQvxs));
        // A folder of its own for each row, because the clock stands nearly still: a second row's
        // files in the same folder would find their [000] names taken.
        const std::string folder = temp_ / ("case" + std::to_string(cases));
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        Io.measurementFolder.Set(folder);

        QvxInstrument instrument;
        instrument.siteName = "Tower North";
        instrument.isQvxs = c.isQvxs;
        ConfigurationEntry entry;
        entry.alias = "Ch 5";
        entry.dvbsStandardIndex = c.dvbsStandardIndex;
        entry.measurementFile.handle = 99;  // left over from an earlier run
        entry.logFile.lowDiskSpaceLogged = 1;
        // The set-up has to turn the stale handle into -1 and the set flag into 0, or a used entry
        // would pass for one with an open file that has already logged its stop.
        SetUpOutputFiles(entry, instrument);
        EXPECT_EQ(entry.measurementFile.handle, -1);
        EXPECT_EQ(entry.measurementFile.pathPrefix, folder + "/Measure_Tower North_Ch 5");
        EXPECT_EQ(entry.logFile.handle, -1);
        EXPECT_EQ(entry.logFile.fileType, OUTPUT_FILE_LOG);
        EXPECT_EQ(entry.logFile.lowDiskSpaceLogged, 0);
        EXPECT_EQ(entry.logFile.pathPrefix, folder + "/Log_Tower North_Ch 5");
        if (c.measurementType >= 0) {
            EXPECT_EQ(entry.measurementFile.fileType, c.measurementType);
        }

        WriteMeasurementToFiles(entry, SampleResults(), {SampleLogEntry()});
        Close(entry);

        std::vector<std::string> expected = {"Log_Tower North_Ch 5[2024-03-05 10-07][000].csv"};
        if (c.measurementType >= 0) {
            expected.push_back("Measure_Tower North_Ch 5[2024-03-05 10-07][000].csv");
        }
        // FileNamesIn sorts, and Log_ comes before Measure_, so expected[0] is the log file and
        // expected[1], where there is one, the measurement file.
        ASSERT_EQ(FileNamesIn(folder), expected);
        EXPECT_EQ(
            ReadWholeFile(folder + "/" + expected[0]),
            std::string(kExpectedHeaders[OUTPUT_FILE_LOG]) + kExpectedSampleLines[OUTPUT_FILE_LOG]);
        if (c.measurementType >= 0) {
            EXPECT_EQ(ReadWholeFile(folder + "/" + expected[1]),
                      std::string(kExpectedHeaders[c.measurementType]) +
                          kExpectedSampleLines[c.measurementType]);
        }
    }
    // Fails for an edition without a row in kCases, where the loop would have checked nothing.
    EXPECT_GT(cases, 0);
}

namespace {

LogEntry SampleEntryNumbered(int m) {
    LogEntry entry = SampleLogEntry();
    entry.sequenceNumber = static_cast<std::uint32_t>(m);
    return entry;
}

}  // namespace

// A quota (or a share that takes opens but not writes) refuses every write of
// the log files, while most measurements bring no log entries: a log file
// that opens again has not written again. The message keeps its first time
// and its count until a line reaches each file; in the TS Router and Basic
// editions the log files are all the program writes.
TEST_F(OutputFilesTest, ALogFileThatOpensButTakesNoLineStaysInTheMessage) {
    Io.fileMode = FILE_MODE_NO_SCHEDULING;
    std::vector<ConfigurationEntry> entries = {Entry("north"), Entry("south")};
    // withLogEntry[i] tells whether entry i brings a log line; the results are handed over in each
    // call either way.
    const auto measure = [&](int m, std::vector<bool> withLogEntry) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::vector<LogEntry> log;
            if (withLogEntry[i]) {
                log.push_back(SampleEntryNumbered(m));
            }
            WriteMeasurementToFiles(entries[i], SampleResults(), log);
        }
    };
    measure(1, {true, true});
    InjectedFaults faults;
    // The pattern hits the two log files and leaves the measurement files writing, so the count of
    // 2 in the message is that of the log files.
    faults.Fail(FileCall::Write, "/Log_", EDQUOT);
    measure(2, {true, true});
    const std::string both =
        "03-05-2024, 10:07:30:\nFile io stopped.\nWriting failed for 2 files: Disk quota exceeded.";
    EXPECT_EQ(MessageText(), both);

    for (int m = 3; m <= 4; ++m) {
        // The clock goes to 10:10 and 10:11, so a message stamped anew would no longer read
        // 10:07:30.
        ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 7 + m, 0));
        measure(m, {false, false});
        EXPECT_TRUE(MessageVisible()) << "measurement " << m;
        EXPECT_EQ(MessageText(), both) << "measurement " << m;
    }
    faults.Heal("/Log_");
    measure(5, {false, false});
    EXPECT_EQ(MessageText(), both) << "no line has reached them yet";
    // The line reaches north's file, so one file is left and the text drops its count. South
    // brought no line and keeps the message up until measurement 7.
    measure(6, {true, false});
    EXPECT_EQ(MessageText(),
              "03-05-2024, 10:07:30:\nFile io stopped.\nWriting failed: Disk quota exceeded.");
    measure(7, {false, true});
    EXPECT_FALSE(MessageVisible()) << MessageText();

    for (ConfigurationEntry& entry : entries) {
        Close(entry);
    }
    const std::string header = kExpectedHeaders[OUTPUT_FILE_LOG];
    const auto line = [](int m) {
        std::string text = kExpectedSampleLines[OUTPUT_FILE_LOG];
        return std::to_string(m) + text.substr(text.find(';'));
    };
    EXPECT_EQ(ReadWholeFile(OutputFileName(entries[0].logFile)), header + line(1) + line(6));
    EXPECT_EQ(ReadWholeFile(OutputFileName(entries[1].logFile)), header + line(1) + line(7));
}
