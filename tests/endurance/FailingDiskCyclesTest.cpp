// The cycles on a disk that fails a write in the middle of a record and then
// the cut-back of the torn record too (a file-size ceiling, a share that
// drops out), through the output files' seam: the file is shut with a half
// line, and the cycles end, stop or pause before its entry is measured
// again. The pause, the stop, the return to the configuration table, the end
// of the session and the next start of the cycles each leave it with its
// last whole line, which is what the viewer and the operator's tools read;
// a parked thread whose cut fails tries again until the disk takes it.

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ButtonThreads.h"
#include "EngineFixture.h"
#include "FileFaults.h"
#include "IoRecord.h"
#include "MainPanelCallbacks.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureRecord.h"
#include "OutputFile.h"
#include "OutputFiles.h"
#include "QvxControl.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The files in the folder whose names begin with stem, in name order.
std::vector<std::string> FilesOf(const std::string& folder, const std::string& stem) {
    std::vector<std::string> found;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        if (item.path().filename().string().rfind(stem + "[", 0) == 0) {
            found.push_back(item.path().string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

class FailingDiskCycles : public EngineTest {};

TEST_F(FailingDiskCycles, ATornLineWhoseCutFailedIsCutBackWhenTheCyclesPauseStopOrEnd) {
    const auto stop = [] {
        StartButtonThread(StopThread);
        ASSERT_TRUE(WaitFor([] { return Main.state == STATE_STOPPED; }));
    };
    const auto pause = [] {
        ASSERT_EQ(SetMeasureRunControl(RUN_PAUSE), RUN_PAUSE);
        // Program time: at the test's scale some 30 s.
        ASSERT_EQ(WaitForParkedMeasureThreads(3000000), 1);
    };
    const auto configuration = [] {
        onConfigurationMode(Gui.mainPanel, PICTUREBUTTON_TABLE, EVENT_COMMIT, nullptr, 0, 0);
        ASSERT_TRUE(WaitFor([] { return Main.state == STATE_READY && Measure.threadCount == 0; }));
    };
    std::unique_ptr<InjectedFaults> faults;
    std::string stem;  // the torn file's name up to its stamp
    struct Case {
        const char* what;
        // Stops or ends the cycles; the faults are healed where it says.
        std::function<void()> end;
        // The cut fails at the end too: the next start of the cycles cuts.
        bool nextStart;
    };
    const Case cases[] = {
        {"Stop",
         [&] {
             faults.reset();
             stop();
         },
         false},
        {"Stop, whose cut fails too, then \"Configuration\"",
         [&] {
             stop();
             // Healed once the stopped thread has tried; the stop itself
             // never waits for the disk.
             WaitFor([&] { return faults->Calls(FileCall::Truncate, stem) >= 2; }, 5000);
             faults.reset();
             configuration();
         },
         false},
        {"Pause",
         [&] {
             faults.reset();
             pause();
         },
         false},
        {"Pause (which may last for days), whose cut fails until the disk takes it again",
         [&] {
             pause();
             ASSERT_TRUE(WaitFor([&] { return faults->Calls(FileCall::Truncate, stem) >= 2; }))
                 << "the paused thread does not try";
             faults.reset();
         },
         false},
        {"Stop, whose open fails until the disk takes it again",
         [&] {
             faults->Fail(FileCall::Open, stem, EIO);
             const std::size_t opens = faults->Calls(FileCall::Open, stem);
             stop();
             ASSERT_TRUE(WaitFor([&] { return faults->Calls(FileCall::Open, stem) > opens; }))
                 << "the stopped thread does not try";
             faults.reset();
         },
         false},
        {"the end of the session",
         [&] {
             faults.reset();
             EndSession();
         },
         false},
        {"the end of the session, whose cut fails too, then the next start", [] { EndSession(); },
         true},
    };
    Io.fileMode = FILE_MODE_NO_SCHEDULING;
    const std::string folder = folder_ / "out";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        Io.measurementFolder.Set(folder);
        StartInstrument(1, 1);
        // The entry whose file tears is measured once; the next one waits
        // ten program hours, so that nothing but the stop or the end of the
        // cycles looks at the torn file again.
        ConfigurationEntry waits = Entry(0, 1, "waits");
        waits.measurementTime = 36000;
        SetConfiguration({Entry(0, 1, "torn"), waits});
        stem = "Measure_" + OutputFileNamePart(Qvx.siteName) + "_torn";

        // The header goes through; the line after it tears after 10 bytes,
        // and its cut fails.
        faults = std::make_unique<InjectedFaults>();
        faults->Shorten(FileCall::Write, stem, 10, 1, 1);
        faults->Fail(FileCall::Write, stem, EIO);
        faults->Fail(FileCall::Truncate, stem, EIO);
        Start();
        ASSERT_TRUE(WaitFor([&] { return faults->Calls(FileCall::Truncate, stem) >= 1; }))
            << "no torn line";
        const std::vector<std::string> files = FilesOf(folder, stem);
        ASSERT_EQ(files.size(), 1u);
        const std::string torn = ReadText(files[0]);
        const std::size_t headerEnd = torn.find("\r\n\r\n");
        ASSERT_NE(headerEnd, std::string::npos);
        const std::string whole = torn.substr(0, headerEnd + 4);
        ASSERT_EQ(torn.size(), whole.size() + 10) << "torn after 10 bytes";

        c.end();
        if (c.nextStart) {
            ASSERT_EQ(Measure.threadCount, 0);
            EXPECT_EQ(ReadText(files[0]), torn) << "the cut failed at the end too";
            faults.reset();
            ReadyForNewStart();
            Start();
            // The torn file is whole before the entry's first new file opens.
            ASSERT_TRUE(WaitFor([&] { return FilesOf(folder, stem).size() >= 2; }))
                << "no new file";
            EXPECT_EQ(ReadText(files[0]), whole);
        } else {
            EXPECT_TRUE(WaitFor([&] { return ReadText(files[0]) == whole; }, 10000))
                << ReadText(files[0]);
            EXPECT_NE(Measure.runControl, RUN_ACTIVE) << "cut back before the cycles go on";
        }
        if (Measure.threadCount != 0) {
            Stop();
        }
        faults.reset();
        ReadyForNewStart();
        sim_.reset();
    }
}

}  // namespace
