// The cut backs that torn output files are owed, and their list beside them
// (".<stem>.torn"): a list that a restart cannot read, two programs of one
// stem, the list made durable, and a disk that takes opens but neither
// writes nor removals, for hundreds of measurements.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Clock.h"
#include "FileFaults.h"
#include "IoRecord.h"
#include "OutputFiles.h"
#include "OutputFilesFixture.h"

namespace {

constexpr const char* kStem = "Log_Site_Ch 5";
constexpr const char* kAbsent = "<no list>";

std::string ListOf(const std::string& folder, const std::string& stem = kStem) {
    const std::string list = folder + "/." + stem + ".torn";
    return std::filesystem::exists(list) ? ReadWholeFile(list) : kAbsent;
}

// The names a list holds, one a line.
std::set<std::string> NamesIn(const std::string& list) {
    std::set<std::string> names;
    std::size_t at = 0;
    for (std::size_t end = list.find('\n'); end != std::string::npos;
         at = end + 1, end = list.find('\n', at)) {
        names.insert(list.substr(at, end - at));
    }
    return names;
}

std::string BaseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// The CSV files of the folder that do not end with a whole line.
std::vector<std::string> TornFilesIn(const std::string& folder) {
    std::vector<std::string> torn;
    for (const std::string& name : FileNamesIn(folder)) {
        const std::string text = ReadWholeFile(folder + "/" + name);
        if (name.ends_with(".csv") && (text.size() < 2 || !text.ends_with("\r\n"))) {
            torn.push_back(name);
        }
    }
    return torn;
}

// Runs `run` in a process of its own, as a first run of the program that
// goes (SIGTERM, a reboot) and leaves its files and lists behind. False when
// it failed itself or did not end.
bool InAProcessOfItsOwn(const std::function<void()>& run) {
    const ::testing::TestResult& result =
        *::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int parts = result.total_part_count();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        run();
        bool failed = false;
        for (int i = parts; i < result.total_part_count(); ++i) {
            failed = failed || result.GetTestPartResult(i).failed();
        }
        std::fflush(nullptr);
        _exit(failed ? 1 : 0);
    }
    return WaitForChild(child, 60000) == 0;
}

// The entry's log file takes a line, and its next record tears after 10
// bytes with its cut failing; the cut of that file keeps failing (the fault
// stays) when the entry goes on in another file. The torn file's name.
std::string TearWithTheCutFailing(ConfigurationEntry& entry, InjectedFaults& faults, int line) {
    if (CheckFile(entry.logFile) != 1) {
        ADD_FAILURE() << "no file opens";
        return {};
    }
    const std::string name = OutputFileName(entry.logFile);
    EXPECT_EQ(WriteLogs(entry.logFile, {NumberedEntry(line)}), 1);
    // The write faults by the file's whole path, its cut's by its name
    // alone: healed apart.
    faults.Shorten(FileCall::Write, name, 10);
    faults.Fail(FileCall::Write, name, EIO);
    faults.Fail(FileCall::Truncate, BaseName(name), EIO);
    EXPECT_EQ(WriteLogs(entry.logFile, {NumberedEntry(line + 1)}), 0);
    faults.Heal(name);
    return name;
}

}  // namespace

TEST_F(OutputFilesTest, ARestartThatCannotReadTheListMergesItLaterAndNeverReplacesIt) {
    // A first run tears its 10-07 file with the cut failing, goes on in the
    // 10-08 file and goes; its list names the 10-07 file. The restart
    // finds the folder failing: a share whose reads fail, or one that comes
    // up after the computer and fails the opens. The list is unknown, not
    // empty: it stays as it is until it can be read, and then what it names
    // is cut back too.
    struct Case {
        const char* what;
        FileCall failing;
    };
    const Case cases[] = {
        {"reads fail", FileCall::Read},
        {"opens fail", FileCall::Open},
    };
    const std::string header = kExpectedHeaders[OUTPUT_FILE_LOG];
    Io.fileMode = FILE_MODE_EVERY_MINUTE;
    const std::string folder = temp_ / "out";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        Io.measurementFolder.Set(folder);
        ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 7, 30));
        const std::string first = folder + "/Log_Site_Ch 5[2024-03-05 10-07][000].csv";
        ASSERT_TRUE(InAProcessOfItsOwn([&] {
            ConfigurationEntry entry = Entry("Ch 5");
            InjectedFaults faults;
            EXPECT_EQ(TearWithTheCutFailing(entry, faults, 1), first);
            ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 8, 30));
            ASSERT_EQ(CheckFile(entry.logFile), 1);
            ASSERT_EQ(WriteLogs(entry.logFile, {NumberedEntry(3)}), 1);
            EndOutputFile(entry.measurementFile);
            EndOutputFile(entry.logFile);
        })) << "the first process failed";
        ASSERT_EQ(ListOf(folder), BaseName(first) + "\n");

        ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 9, 30));
        QvxInstrument instrument;
        instrument.siteName = "Site";
        std::vector<ConfigurationEntry> entries = {Entry("Ch 5")};
        {
            InjectedFaults faults;
            faults.Fail(c.failing, kStem, EIO);
            CutBackFilesOfEarlierCycles(entries, instrument);
            for (int m = 0; m < 3; ++m) {
                CheckFile(entries[0].logFile);
                WriteLogs(entries[0].logFile, {NumberedEntry(10 + m)});
            }
            EXPECT_TRUE(NamesIn(ListOf(folder)).contains(BaseName(first)))
                << "the list was replaced: " << ListOf(folder);
        }
        for (int m = 0; m < 3; ++m) {
            ASSERT_EQ(CheckFile(entries[0].logFile), 1);
            ASSERT_EQ(WriteLogs(entries[0].logFile, {NumberedEntry(20 + m)}), 1);
        }
        Close(entries[0]);
        EXPECT_EQ(ReadWholeFile(first), header + NumberedLine(1));
        EXPECT_EQ(TornFilesIn(folder), std::vector<std::string>{});
        EXPECT_EQ(ListOf(folder), kAbsent) << "nothing is owed any more";
    }
    std::filesystem::remove_all(folder);
}

TEST_F(OutputFilesTest, TwoProgramsOfOneStemKeepEachOthersOwedCutsInTheirList) {
    // Two instruments of one site write to one share, their entries of one
    // alias: two programs whose files share a stem, and so a list. Each
    // tears file after file with the cut failing, at the same time as the
    // other, and goes; the list names what both owe, and the next start
    // cuts it all back.
    constexpr int kTears = 12;
    Io.fileMode = FILE_MODE_EVERY_MINUTE;
    const std::string folder = temp_ / "out";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    Io.measurementFolder.Set(folder);
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    const auto program = [&] {
        ConfigurationEntry entry = Entry("Ch 5");
        InjectedFaults faults;
        char go = 0;
        ASSERT_EQ(read(start[0], &go, 1), 1);
        for (int i = 0; i < kTears; ++i) {
            ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, i, 30));
            ASSERT_FALSE(TearWithTheCutFailing(entry, faults, 1).empty());
        }
        EndOutputFile(entry.measurementFile);
        EndOutputFile(entry.logFile);
    };
    std::fflush(nullptr);
    bool ended = true;
    {
        // Both wait for the same start, so that their lists are written at
        // the same time.
        std::vector<pid_t> children;
        for (int p = 0; p < 2; ++p) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const ::testing::TestResult& result =
                    *::testing::UnitTest::GetInstance()->current_test_info()->result();
                const int parts = result.total_part_count();
                program();
                bool failed = false;
                for (int i = parts; i < result.total_part_count(); ++i) {
                    failed = failed || result.GetTestPartResult(i).failed();
                }
                std::fflush(nullptr);
                _exit(failed ? 1 : 0);
            }
            children.push_back(child);
        }
        ASSERT_EQ(write(start[1], "gg", 2), 2);
        for (const pid_t child : children) {
            ended = WaitForChild(child, 60000) == 0 && ended;
        }
    }
    close(start[0]);
    close(start[1]);
    ASSERT_TRUE(ended) << "a program failed";
    const std::vector<std::string> torn = TornFilesIn(folder);
    ASSERT_EQ(torn.size(), 2u * kTears);
    const std::set<std::string> owed(torn.begin(), torn.end());
    EXPECT_EQ(NamesIn(ListOf(folder)), owed);
    for (const std::string& name : FileNamesIn(folder)) {
        EXPECT_TRUE(name.ends_with(".csv") || name == std::string(".") + kStem + ".torn")
            << "left behind: " << name;
    }

    // A writer killed between its temporary list's create and its rename
    // leaves that file behind; one whose writer still runs is in the middle.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const auto temporary = [&](pid_t pid) {
        return folder + "/." + kStem + ".torn." + host + "-" + std::to_string(pid) + ".new";
    };
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) {
        _exit(0);
    }
    ASSERT_EQ(WaitForChild(gone, 60000), 0);
    for (const pid_t pid : {gone, getpid()}) {
        std::FILE* file = std::fopen(temporary(pid).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }

    QvxInstrument instrument;
    instrument.siteName = "Site";
    CutBackFilesOfEarlierCycles({Entry("Ch 5")}, instrument);
    EXPECT_EQ(TornFilesIn(folder), std::vector<std::string>{});
    EXPECT_EQ(ListOf(folder), kAbsent);
    EXPECT_FALSE(std::filesystem::exists(temporary(gone))) << "the killed writer's file stays";
    EXPECT_TRUE(std::filesystem::exists(temporary(getpid()))) << "a running writer's file went";
    std::filesystem::remove_all(folder);
}

TEST_F(OutputFilesTest, TheListsFolderIsSyncedAfterItsRenameAndAfterItsRemoval) {
    // A power cut soon after a tear must not lose the list's new name: once
    // the folder is synced the list is what it names, and so is its absence.
    const std::string folder = temp_.path();
    InjectedFaults faults;
    std::vector<std::string> seen;
    faults.Watch(FileCall::SyncFolder, folder, [&] { seen.push_back(ListOf(folder)); });
    ConfigurationEntry entry = Entry("Ch 5");
    const std::string torn = TearWithTheCutFailing(entry, faults, 1);
    ASSERT_FALSE(torn.empty());
    ASSERT_EQ(ListOf(folder), BaseName(torn) + "\n");
    EXPECT_EQ(seen, std::vector<std::string>{BaseName(torn) + "\n"}) << "after the rename";

    faults.Heal(BaseName(torn));
    seen.clear();
    ASSERT_EQ(CheckFile(entry.logFile), 1);
    Close(entry);
    ASSERT_EQ(ListOf(folder), kAbsent);
    EXPECT_EQ(seen, std::vector<std::string>{kAbsent}) << "after the removal";
}

TEST_F(OutputFilesTest, TornHeadersWhoseRemovalFailsMakeNoNewFileAtEachMeasurement) {
    // A share that takes creates but neither writes (it is full) nor
    // removals, from the start of the cycles: each header tears and its file
    // cannot go. For 300 measurements the entry's files stay bounded, and so
    // do the opens of each measurement; the message says what fails; once
    // writes work again the entry writes, and once removals work nothing is
    // owed.
    constexpr int kMeasurements = 300;
    Io.fileMode = FILE_MODE_NO_SCHEDULING;
    const std::string folder = temp_.path();
    std::vector<ConfigurationEntry> entries = {Entry("Ch 5")};
    InjectedFaults faults;
    faults.Fail(FileCall::Write, "Site_Ch 5", ENOSPC);
    faults.Fail(FileCall::Remove, "Site_Ch 5", EACCES);
    std::vector<std::size_t> opens;  // after each measurement
    for (int m = 1; m <= kMeasurements; ++m) {
        WriteMeasurementToFiles(entries[0], SampleResults(), {NumberedEntry(m)});
        opens.push_back(faults.Calls(FileCall::Open, "Site_Ch 5"));
    }
    const auto csvFiles = [&] {
        std::vector<std::string> names = FileNamesIn(folder);
        std::erase_if(names, [](const std::string& name) { return !name.ends_with(".csv"); });
        return names;
    };
    EXPECT_LE(csvFiles().size(), 4u) << "at most two files of each stem";
    const std::size_t first100 = opens[99];
    const std::size_t last100 = opens[kMeasurements - 1] - opens[kMeasurements - 101];
    EXPECT_LE(last100, 100u * 12) << "opens of the last 100 measurements";
    EXPECT_LE(last100, first100 + 20) << "the opens of a measurement grow";
    EXPECT_EQ(MessageText(),
              "03-05-2024, 10:07:30:\nFile io stopped.\nWriting failed for 2 "
              "files: No space left on device.");

    faults.Heal("Site_Ch 5");
    faults.Fail(FileCall::Remove, "Site_Ch 5", EACCES);
    WriteMeasurementToFiles(entries[0], SampleResults(), {NumberedEntry(kMeasurements + 1)});
    EXPECT_FALSE(MessageVisible()) << MessageText();
    faults.Heal("Site_Ch 5");
    WriteMeasurementToFiles(entries[0], SampleResults(), {NumberedEntry(kMeasurements + 2)});
    WriteMeasurementToFiles(entries[0], SampleResults(), {NumberedEntry(kMeasurements + 3)});
    Close(entries[0]);
    EXPECT_EQ(csvFiles().size(), 2u) << "the files that never took a header went";
    EXPECT_EQ(FileNamesIn(folder).size(), 2u) << "and so did the lists";
    EXPECT_EQ(ReadWholeFile(OutputFileName(entries[0].logFile)),
              std::string(kExpectedHeaders[OUTPUT_FILE_LOG]) + NumberedLine(kMeasurements + 1) +
                  NumberedLine(kMeasurements + 2) + NumberedLine(kMeasurements + 3));
}

TEST_F(OutputFilesTest, ManyOwedCutsAreTriedAFewAtEachMeasurementUntilAllAreMade) {
    // A restart finds 40 torn files of the entry's stem in its list, and
    // their cuts fail for a while: each measurement tries only a few of
    // them, in turn, and once the disk takes the cuts all are made within
    // a few measurements.
    constexpr int kOwed = 40;
    Io.fileMode = FILE_MODE_NO_SCHEDULING;
    const std::string folder = temp_.path();
    const std::string header = kExpectedHeaders[OUTPUT_FILE_LOG];
    std::string list;
    for (int i = 0; i < kOwed; ++i) {
        char name[96];
        std::snprintf(name, sizeof name, "Log_Site_Ch 5[2024-03-04 %02d-%02d][000].csv", i / 60,
                      i % 60);
        std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::string text = header + NumberedLine(i) + "7;Cont";
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        list += std::string(name) + "\n";
    }
    {
        std::FILE* file = std::fopen((folder + "/." + kStem + ".torn").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(list.data(), 1, list.size(), file);
        std::fclose(file);
    }
    QvxInstrument instrument;
    instrument.siteName = "Site";
    std::vector<ConfigurationEntry> entries = {Entry("Ch 5")};
    InjectedFaults faults;
    faults.Fail(FileCall::Truncate, "[2024-03-04 ", EIO);
    CutBackFilesOfEarlierCycles(entries, instrument);
    ASSERT_EQ(TornFilesIn(folder).size(), static_cast<std::size_t>(kOwed));
    for (int m = 1; m <= 10; ++m) {
        const std::size_t before = faults.Calls(FileCall::Open, "[2024-03-04 ");
        WriteMeasurementToFiles(entries[0], SampleResults(), {NumberedEntry(m)});
        EXPECT_LE(faults.Calls(FileCall::Open, "[2024-03-04 ") - before, 4u) << "measurement " << m;
    }
    faults.Heal("[2024-03-04 ");
    for (int m = 11; m <= 30 && !TornFilesIn(folder).empty(); ++m) {
        WriteMeasurementToFiles(entries[0], SampleResults(), {NumberedEntry(m)});
    }
    Close(entries[0]);
    EXPECT_EQ(TornFilesIn(folder), std::vector<std::string>{});
    EXPECT_EQ(ListOf(folder), kAbsent);
}
