// The measurement folder's disk running short under running cycles and
// getting room again, twice: every entry's log file takes one line that
// writing stopped and one that it resumed, nothing is written in between
// although the cycles go on measuring, and the main panel's message comes and
// goes. The disk is a small file system of the test's own, filled and emptied
// by the test; where none can be mounted, the free-space question is answered
// by the test instead.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MeasureRecord.h"
#include "OutputFile.h"
#include "OutputFiles.h"
#include "SmallDisk.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

using Clock = std::chrono::steady_clock;

// Atomic because the test flips it while the running engine may be asking StandInFreeSpace from
// another thread.
std::atomic<bool> standInShort{false};

// Answers one byte below the limit or exactly at it, so the tests also hold the program to the
// edge: a free space equal to the limit counts as room. The path is ignored, so every folder gets
// the same answer.
std::optional<std::uint64_t> StandInFreeSpace(const std::string&) {
    return standInShort ? LOW_DISK_SPACE_LIMIT - 1 : LOW_DISK_SPACE_LIMIT;
}

// Binary mode keeps each CR LF as it stands, which Lines and the checks of the file ends depend
// on. A file that cannot be opened reads as empty text.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits at CR LF only and drops the line ends: "a\r\n\r\nb" gives "a", "" and "b", while a CR LF
// at the very end adds no empty line. An unfinished tail still counts as a line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));  // no line end: shows as a fault below
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Separators plus one, so "1;New;x" has three fields and an empty line has one. Quoting is not
// considered.
std::size_t Fields(const std::string& line) {
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), ';')) + 1;
}

// The one file of each kind and alias in the folder ("Measure_<site>_<alias>...").
std::string FileOf(const std::string& folder, const std::string& kind, const std::string& alias) {
    // Stays empty when nothing matches, which the polling callers take as "not there yet".
    std::string found;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        const std::string name = file.path().filename().string();
        // The prefix test fixes the kind, and the "[" after the alias keeps one alias from
        // matching a longer one that begins with it.
        if (name.rfind(kind + "_", 0) == 0 && name.find("_" + alias + "[") != std::string::npos) {
            EXPECT_TRUE(found.empty()) << "more than one file: " << found << ", " << name;
            found = file.path().string();
        }
    }
    return found;
}

bool MessageVisible() {
    // Starts at a value that is neither shown nor hidden, so an attribute that was not filled in
    // does not pass for a visible message.
    int visible = -1;
    GetCtrlAttribute(Gui.mainPanel, TEXT_NO_FILE_WRITE, CtrlAttr::Visible, visible);
    return visible == 1;
}

class LowDiskCycles : public EngineTest {
  protected:
    void TearDown() override {
        EngineTest::TearDown();
        SetFreeDiskSpaceQuery(nullptr);
    }
};

// Each round takes the room away, waits for every log to tell of it, compares the files before and
// after further readings, then gives the room back. The content of the files is checked only after
// the cycles have stopped.
TEST_F(LowDiskCycles, WritingStopsAndResumesWithOneLineEachWhileTheCyclesGoOn) {
    // Just over the limit, so that a little ballast takes the disk below it.
    constexpr std::uint64_t kDiskBytes = LOW_DISK_SPACE_LIMIT + 4 * 1024 * 1024;
    SmallDisk disk(kDiskBytes);
    const std::string ballast = disk / "ballast";
    // One switch for both ways of running short, so the rounds below need not know which is in
    // use. An ASSERT inside it leaves only the lambda, not the test, which then goes on to its
    // next wait.
    std::function<void(bool)> makeShort;
    std::string folder;
    if (disk.Mounted()) {
        folder = disk / "out";
        std::filesystem::create_directory(folder);
        makeShort = [&](bool tight) {
            if (!tight) {
                // The ballast's descriptor was closed after filling, so removing the name gives
                // its blocks back at once.
                ASSERT_EQ(unlink(ballast.c_str()), 0);
                return;
            }
            struct statvfs info {};
            ASSERT_EQ(statvfs(disk.path().c_str(), &info), 0);
            // Asked anew in each round, because the log and measurement files have taken some of
            // the room since. f_bavail counts in units of f_frsize.
            const std::uint64_t free = std::uint64_t{info.f_bavail} * info.f_frsize;
            ASSERT_GE(free, LOW_DISK_SPACE_LIMIT);
            const int fd = open(ballast.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            // Leaves about 64 KiB less than the limit: with 3 MiB free above it, the ballast takes
            // 3 MiB and 64 KiB. posix_fallocate reserves real blocks, where a sparse file would
            // leave the free space unchanged, and it returns its error instead of setting errno.
            ASSERT_EQ(
                posix_fallocate(fd, 0, static_cast<off_t>(free - LOW_DISK_SPACE_LIMIT) + 64 * 1024),
                0);
            close(fd);
        };
    } else {
        std::cerr << "No disk of its own (" << disk.Failure() << "): the test answers.\n";
        RecordProperty("disk", "stand-in");
        folder = folder_.path();
        SetFreeDiskSpaceQuery(StandInFreeSpace);
        makeShort = [](bool tight) { standInShort = tight; };
    }
    // Both ways write to a folder of the test's own. FileOf expects one file per kind and alias
    // there for the whole run, so a setting that began further files would fail it.
    Io.measurementFolder.Set(folder);
    Io.fileMode = FILE_MODE_NO_SCHEDULING;
    Io.fileSizeLimit = FILE_LIMIT_NONE;

    StartInstrument(1, 2, {{"stopEventDelay", 0.05}});
    const std::vector<std::string> aliases = {"north", "south", "east", "west"};
    // Two entries on each port, so that every cycle retunes it and the
    // instrument logs its monitoring stops.
    SetConfiguration({Entry(0, 1, aliases[0]), Entry(0, 2, aliases[1]), Entry(0, 1, aliases[2]),
                      Entry(0, 2, aliases[3])});
    Start();

    // Counts the header and the empty line as well as the readings, and gives 0 while the file
    // does not exist, so that a wait can poll it from the start.
    const auto measureLines = [&](const std::string& alias) {
        const std::string path = FileOf(folder, "Measure", alias);
        return path.empty() ? std::size_t{0} : Lines(ReadText(path)).size();
    };
    const auto logText = [&](const std::string& alias) {
        const std::string path = FileOf(folder, "Log", alias);
        return path.empty() ? std::string() : ReadText(path);
    };
    // Counts occurrences in the whole text, not lines; this is the number of low disk lines as
    // long as each holds the detail once.
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    const auto allHave = [&](const std::function<bool(const std::string&)>& holds) {
        for (const std::string& alias : aliases) {
            if (!holds(alias)) {
                return false;
            }
        }
        return true;
    };
    // Header, empty line and two readings in every measurement file.
    ASSERT_TRUE(WaitFor([&] { return allHave([&](auto& a) { return measureLines(a) >= 4; }); }));

    std::vector<double> stopMs;
    std::vector<double> resumeMs;
    int droppedMeasurements = 0;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Taken before the switch, so the printed time includes filling the disk.
        const auto shortAt = Clock::now();
        makeShort(true);
        // Stop and resume lines carry the same detail text, so the total is odd while short: 1 in
        // the first round, 3 in the second. The equality also rejects a stop line written twice.
        const auto stopped = [&](const std::string& alias) {
            return count(logText(alias), LOW_DISK_SPACE_DETAIL) ==
                   static_cast<std::size_t>(2 * round - 1);
        };
        ASSERT_TRUE(WaitFor([&] { return allHave(stopped); })) << "no stop line";
        stopMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - shortAt).count());
        EXPECT_TRUE(MessageVisible());

        // Every entry measured twice more while short: nothing reaches the files.
        std::map<std::string, std::pair<std::size_t, std::string>> before;
        for (const std::string& alias : aliases) {
            // Taken only after every log has its stop line; an earlier snapshot could catch a file
            // that was still to be written.
            before[alias] = {measureLines(alias), logText(alias)};
        }
        // One total for all entries: from 100 readings, the wait with four aliases ends at 108 or
        // later.
        const int reads = MeasurementReads();
        ASSERT_TRUE(WaitFor([&] {
            return MeasurementReads() >= reads + 2 * static_cast<int>(aliases.size());
        })) << "the cycles stopped measuring";
        // Asks the counter again, so readings that came in after the wait ended are included.
        droppedMeasurements += MeasurementReads() - reads;
        for (const std::string& alias : aliases) {
            EXPECT_EQ(measureLines(alias), before[alias].first) << alias;
            EXPECT_EQ(logText(alias), before[alias].second) << alias;
        }
        EXPECT_TRUE(MessageVisible());

        const auto roomAt = Clock::now();
        makeShort(false);
        // The resume line makes the total even, 2 and then 4. The log alone would not show that
        // readings reach the disk again, so the measurement file must have grown past its snapshot
        // too.
        const auto resumed = [&](const std::string& alias) {
            return count(logText(alias), LOW_DISK_SPACE_DETAIL) ==
                       static_cast<std::size_t>(2 * round) &&
                   measureLines(alias) > before[alias].first;
        };
        ASSERT_TRUE(WaitFor([&] { return allHave(resumed); })) << "no resume";
        resumeMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - roomAt).count());
        // Checked without a wait of its own: the message has to be gone by the time the last entry
        // has written its reading.
        EXPECT_FALSE(MessageVisible());
    }
    // Ends the writing before the files are read for good; a line still being written would look
    // like a broken one.
    Stop();

    // The files as the viewer reads them: the stop and resume lines in
    // order, each pair of them once per round, every line whole.
    const std::string lowDiskTail =
        std::string(";Alarm;Log overflow;") + LOW_DISK_SPACE_DETAIL + ";-1;0";
    std::size_t linesChecked = 0;
    for (const std::string& alias : aliases) {
        SCOPED_TRACE(alias);
        const std::string measure = ReadText(FileOf(folder, "Measure", alias));
        const std::vector<std::string> measureLinesAll = Lines(measure);
        // Guards the indexes 0 and 1 below. Two lines also mean at least one CR LF, so taking the
        // last two bytes stays within the text.
        ASSERT_GE(measureLinesAll.size(), 2u);
        EXPECT_TRUE(measureLinesAll[1].empty());
        // Lines returns an unfinished tail like any other line, so a cut last line shows only here
        // or by its field count.
        EXPECT_EQ(measure.substr(measure.size() - 2), "\r\n");
        for (std::size_t i = 2; i < measureLinesAll.size(); ++i) {
            EXPECT_EQ(Fields(measureLinesAll[i]), Fields(measureLinesAll[0])) << measureLinesAll[i];
            ++linesChecked;
        }

        const std::string log = logText(alias);
        const std::vector<std::string> logLines = Lines(log);
        ASSERT_GE(logLines.size(), 2u);
        EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
        std::vector<std::string> states;
        for (std::size_t i = 2; i < logLines.size(); ++i) {
            const std::string& line = logLines[i];
            // Of the eight fields, lowDiskTail covers the last five and the number and state are
            // the first two, which leaves only the third unchecked in a low disk line.
            EXPECT_EQ(Fields(line), 8u) << line;
            ++linesChecked;
            if (line.find(LOW_DISK_SPACE_DETAIL) != std::string::npos) {
                const std::size_t state = line.find(';');
                // Cuts before the second separator: "1;New;..." becomes "1;New".
                states.push_back(line.substr(0, line.find(';', state + 1)));
                EXPECT_EQ(line.substr(line.size() - lowDiskTail.size()), lowDiskTail) << line;
            }
        }
        const std::vector<std::string> expected = {"1;New", "1;Disappeared", "1;New",
                                                   "1;Disappeared"};
        // Compares the whole sequence, so a missing, doubled or swapped line in either round
        // fails, as does a number other than 1.
        EXPECT_EQ(states, expected);
    }

    // The times are printed for information and have no limit of their own beyond that of the
    // waits.
    std::cout << "low disk: stop line after";
    for (double ms : stopMs) {
        std::cout << " " << ms << " ms";
    }
    std::cout << ", resume line and reading after";
    for (double ms : resumeMs) {
        std::cout << " " << ms << " ms";
    }
    std::cout << "; " << droppedMeasurements << " measurements dropped while short, "
              << linesChecked << " lines checked\n";
    RecordProperty("dropped_measurements", droppedMeasurements);
}

// Here the writes themselves fail for lack of room, not just the free-space question. The disk is
// filled before the start and enlarged while the cycles run, and the files are then checked for
// what each could keep.
TEST_F(LowDiskCycles, AFullDiskTakesNoNewFilesUntilItHasRoomAgain) {
    // Full but for one block: the first log file opened keeps its header
    // and the line of the stop there, the other finds no room even for a
    // header and would stay empty.
    SmallDisk disk(64 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "no disk of its own to fill: " << disk.Failure();
    }
    const std::string folder = disk.path();
    {
        struct statvfs info {};
        ASSERT_EQ(statvfs(folder.c_str(), &info), 0);
        const int fd = open((disk / "ballast").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // With 16 blocks free, 15 are taken.
        ASSERT_EQ(posix_fallocate(fd, 0, static_cast<off_t>((info.f_bavail - 1) * info.f_frsize)),
                  0);
        close(fd);
        ASSERT_EQ(statvfs(folder.c_str(), &info), 0);
        // Asked again because the ballast file may cost the file system blocks of its own; the
        // expectations below hold only with exactly one block left.
        ASSERT_EQ(info.f_bavail, 1u);
    }
    Io.measurementFolder.Set(folder);
    Io.fileMode = FILE_MODE_NO_SCHEDULING;
    Io.fileSizeLimit = FILE_LIMIT_NONE;

    StartInstrument(1, 2);
    const std::vector<std::string> aliases = {"north", "south"};
    SetConfiguration({Entry(0, 1, aliases[0]), Entry(0, 2, aliases[1])});
    Start();
    const auto files = [&] {
        std::vector<std::string> names;
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            if (file.path().filename() != "ballast") {
                names.push_back(file.path().filename().string());
            }
        }
        return names;
    };
    // Many cycles over two entries, so that files created on a later attempt would show as well.
    ASSERT_TRUE(WaitFor([&] { return MeasurementReads() >= 50; }))
        << "the cycles stopped measuring";
    const std::vector<std::string> whileFull = files();
    EXPECT_EQ(whileFull.size(), 1u) << "the log file that found room, and no other";
    for (const std::string& name : whileFull) {
        EXPECT_EQ(name.rfind("Log_", 0), 0u) << name;
        // A file that was created but got no header would have size 0.
        EXPECT_GT(std::filesystem::file_size(folder + "/" + name), 0u) << "empty: " << name;
    }
    EXPECT_TRUE(MessageVisible());

    // The ballast stays in place; the 4 MiB above the limit more than make up for it.
    ASSERT_TRUE(disk.Resize(LOW_DISK_SPACE_LIMIT + 4 * 1024 * 1024)) << disk.Failure();
    const auto resumed = [&](const std::string& alias) {
        const std::string log = FileOf(folder, "Log", alias);
        const std::string measure = FileOf(folder, "Measure", alias);
        // Three lines are the header, the empty line and a first reading.
        return !log.empty() && !measure.empty() &&
               ReadText(log).find("1;Disappeared;") != std::string::npos &&
               Lines(ReadText(measure)).size() >= 3;
    };
    ASSERT_TRUE(WaitFor([&] { return resumed(aliases[0]) && resumed(aliases[1]); })) << "no resume";
    EXPECT_FALSE(MessageVisible());
    Stop();
    for (const std::string& alias : aliases) {
        SCOPED_TRACE(alias);
        const std::vector<std::string> log = Lines(ReadText(FileOf(folder, "Log", alias)));
        // The stop where its line found room, then the resumption first.
        const bool kept =
            !whileFull.empty() && FileOf(folder, "Log", alias).ends_with("/" + whileFull[0]);
        // Index of the first line after the header and the empty line. In the log that was kept,
        // the stop stands at 2 and the resumption at 3; in the other, the resumption is at 2.
        std::size_t at = 2;
        if (kept) {
            ASSERT_GE(log.size(), at + 1);
            EXPECT_EQ(log[at].rfind("1;New;", 0), 0u) << log[at];
            ++at;
        }
        ASSERT_GE(log.size(), at + 1);
        EXPECT_EQ(log[at].rfind("1;Disappeared;", 0), 0u) << "the resumption comes first";
        // After the resumption no further low disk line may follow, neither a late stop nor a
        // second resumption.
        for (std::size_t i = at + 1; i < log.size(); ++i) {
            EXPECT_EQ(log[i].find(LOW_DISK_SPACE_DETAIL), std::string::npos) << log[i];
        }
    }
}

// Opening the files fails here although there is room, so the message must come from the failed
// opens. Two starts check that the count of files begins anew, then the disk is made writable
// under the running cycles.
TEST_F(LowDiskCycles, AReadOnlyFolderIsToldAndWrittenOnceItIsWritableAgain) {
    // Read-only from the start, so that no file opens; the free-space
    // question finds room.
    SmallDisk disk(1024 * 1024, MS_RDONLY);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "no disk of its own to make read-only: " << disk.Failure();
    }
    const std::string folder = disk.path();
    // The disk of 1 MiB might itself count as short; with this answer the read-only state is the
    // only reason not to write.
    SetFreeDiskSpaceQuery(StandInFreeSpace);
    // Set explicitly, since a test that ended while short would leave it true for this one.
    standInShort = false;
    Io.measurementFolder.Set(folder);
    Io.fileMode = FILE_MODE_NO_SCHEDULING;
    Io.fileSizeLimit = FILE_LIMIT_NONE;
    StartInstrument(1, 2);
    const std::vector<std::string> aliases = {"north", "south"};
    SetConfiguration({Entry(0, 1, aliases[0]), Entry(0, 2, aliases[1])});
    const auto messageText = [] {
        std::string text;
        GetCtrlVal(Gui.mainPanel, TEXT_NO_FILE_WRITE, text);
        return text;
    };
    // Two entries with a log and a measurement file each make 4. A count carried over from the
    // first run would say 8 in the second and not match.
    const std::string told = "File io stopped.\nWriting failed for 4 files: Read-only file system.";

    // The first cycles end with the files still shut; the next start tells
    // of its own files only.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Measure.runControl = RUN_ACTIVE;
        Start();
        // Compared as a difference, so it does not matter whether the counter starts again with a
        // new run.
        const int reads = MeasurementReads();
        ASSERT_TRUE(WaitFor([&] {
            return MeasurementReads() >= reads + 4 && MessageVisible() &&
                   messageText().find(told) != std::string::npos;
        })) << messageText();
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        // Only the first run is stopped; the second keeps cycling, so that the same run meets the
        // disk becoming writable.
        if (run == 1) {
            Stop();
            EXPECT_FALSE(MessageVisible()) << "no cycles, no message";
        }
    }

    ASSERT_TRUE(disk.SetReadOnly(false)) << disk.Failure();
    const auto written = [&](const std::string& alias) {
        const std::string log = FileOf(folder, "Log", alias);
        const std::string measure = FileOf(folder, "Measure", alias);
        return !log.empty() && !measure.empty() && Lines(ReadText(measure)).size() >= 3;
    };
    ASSERT_TRUE(WaitFor([&] { return written(aliases[0]) && written(aliases[1]); }))
        << "not written";
    // Two more readings after both entries have written give the panel time to take the message
    // back before it is checked.
    const int reads = MeasurementReads();
    ASSERT_TRUE(WaitFor([&] { return MeasurementReads() >= reads + 2; }));
    EXPECT_FALSE(MessageVisible()) << messageText();
    Stop();
}

}  // namespace
