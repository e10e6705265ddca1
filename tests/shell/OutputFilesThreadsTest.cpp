// Measurement threads write their entries' files at the same time: each file
// stays whole and its own, also for two entries of the same name.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "OutputFiles.h"
#include "OutputFilesFixture.h"

namespace {

constexpr int kMeasurements = 150;

LogEntry EntryOf(int thread, int measurement) {
    LogEntry e = SampleLogEntry();
    e.sequenceNumber = static_cast<std::uint32_t>(measurement);
    e.pid = thread;
    e.detail = "thread " + std::to_string(thread);
    return e;
}

std::string LineOf(int thread, int measurement) {
    return std::to_string(measurement) +
           ";New;10:07:09 2024-Mar-05;Warning;Monitoring stop;thread " + std::to_string(thread) +
           ";" + std::to_string(thread) + ";3\r\n";
}

}  // namespace

TEST_F(OutputFilesTest, ThreadsWritingAtOnceKeepEveryFileWholeAndItsOwn) {
    // Threads 2 and 3 measure entries of the same alias: their files share a
    // name pattern and must still not share a file.
    const std::vector<std::string> aliases = {"A", "B", "C", "C"};
    std::vector<ConfigurationEntry> entries;
    for (const std::string& alias : aliases) {
        entries.push_back(Entry(alias));
    }
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < entries.size(); ++t) {
        threads.emplace_back([&entries, t] {
            RfResults results = SampleResults();
            for (int m = 0; m < kMeasurements; ++m) {
                WriteMeasurementToFiles(entries[t], results, {EntryOf(static_cast<int>(t), m)});
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    std::map<std::string, std::size_t> owner;  // log file name -> thread
    for (std::size_t t = 0; t < entries.size(); ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_EQ(entries[t].logFile.lowDiskSpaceLogged, 0);
        const std::string logName = OutputFileName(entries[t].logFile);
        const std::string measureName = OutputFileName(entries[t].measurementFile);
        Close(entries[t]);
        EXPECT_TRUE(owner.emplace(logName, t).second) << logName << " written by two threads";
        std::string expectedLog = kExpectedHeaders[OUTPUT_FILE_LOG];
        std::string expectedMeasure = kExpectedHeaders[OUTPUT_FILE_DVBT2];
        for (int m = 0; m < kMeasurements; ++m) {
            expectedLog += LineOf(static_cast<int>(t), m);
            expectedMeasure += kExpectedSampleLines[OUTPUT_FILE_DVBT2];
        }
        EXPECT_EQ(ReadWholeFile(logName), expectedLog);
        EXPECT_EQ(ReadWholeFile(measureName), expectedMeasure);
    }
    EXPECT_EQ(FileNamesIn(temp_.path()).size(), 2 * entries.size());
}
