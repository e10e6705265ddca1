#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CsvViewerControl.h"
#include "CsvViewerRecord.h"
#include "Files.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "Process.h"
#include "QvxControl.h"
#include "Startup.h"
#include "TableCells.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "TempFolder.h"
#include "UiResponder.h"
#include "UiTable.h"

namespace {

// A stand-in for the viewer: each start records its process id and its
// arguments, each ended by a NUL, in run.N of its folder (N counting the
// starts), and then waits to be ended, or ends at once while the folder
// holds a file "quit". One started while the folder holds a file "stubborn"
// notes a SIGTERM in termed.PID and runs on until the folder holds
// release.PID; its note is in place before its record says it runs, so that
// a SIGTERM right after the record cannot end it unnoted.
const char* const kStandInViewer = R"(#!/bin/sh
dir=$(dirname "$0")
stubborn=
if [ -e "$dir/stubborn" ]; then
    stubborn=1
    trap 'touch "$dir/termed.$$"' TERM
fi
n=1
while [ -e "$dir/run.$n" ]; do n=$((n + 1)); done
printf '%s\0' "$$" "$@" > "$dir/record.tmp"
mv "$dir/record.tmp" "$dir/run.$n"
[ -e "$dir/quit" ] && exit 0
if [ -n "$stubborn" ]; then
    # The trap runs at once in a wait, but only after a foreground command.
    while [ ! -e "$dir/release.$$" ]; do
        sleep 0.05 &
        wait $!
    done
    exit 0
fi
exec sleep 60
)";

bool WaitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

// Ended and reaped: no process carries the id any more.
bool ProcessGone(int pid) {
    return kill(pid, 0) != 0 && errno == ESRCH;
}

// Ended by itself and not yet reaped.
bool ProcessIsZombie(int pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(") ");
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'Z';
}

void SetMeasurementFolder(const std::string& folder) {
    Io.measurementFolder.Set(folder);
}

void Choose(const std::vector<int>& rows) {
    std::lock_guard<std::mutex> guard(CsvViewer.lock);
    CsvViewer.selectedRows = rows;
}

int MenuDimmed(int item) {
    int dimmed = -1;
    GetCtrlMenuAttribute(Table.panel, Table.control, item, MenuAttr::Dimmed, dimmed);
    return dimmed;
}

struct ViewerStart {
    int pid = 0;
    std::vector<std::string> arguments;
};

// The program started up to its event loop (with its own program folder,
// which holds no viewer); the launcher then looks in a folder of the test's.
class CsvViewerLaunch : public ::testing::Test {
  protected:
    void SetUp() override {
        // Left as start-up must not find them.
        CsvViewer.viewerHandle = CSV_VIEWER_IDLE;
        Choose({5});
        static char name[] = "orvane";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(StartUpProgram(1, argv), 0);
        started_ = true;
        ownFolder_ = Main.programDirectory;
        Qvx.siteName = "Tower";
        SetMeasurementFolder("/srv/results");
    }
    void TearDown() override {
        EndProgram(CsvViewer.viewerHandle);
        CsvViewer.viewerHandle = CSV_VIEWER_MISSING;
        Choose({});
        TableClearUndoRedoSteps();
        Main.programDirectory = ownFolder_;
        Qvx.siteName.clear();
        if (started_) {
            TearDownProgram();
        }
    }

    std::string ViewerFile() const { return program_ / kCsvViewerFileName; }

    // The stand-in viewer in the test's program folder, found there.
    void InstallViewer() {
        WriteFile(ViewerFile(), kStandInViewer, 0755);
        Main.programDirectory = program_.path();
        Init_CsvViewerControl();
        ASSERT_EQ(CsvViewer.viewerHandle, CSV_VIEWER_IDLE);
    }

    // One entry per alias, in this order, as the current configuration.
    static void SetEntries(const std::vector<std::string>& aliases) {
        for (const std::string& alias : aliases) {
            NewTableRow(0);
            SetTableCellVal(Table.panel, Table.control, TableCell(Table.rows, 3), alias);
        }
        TableAddUndoRedoStep(0);
    }

    // The record of the viewer's n-th start; no arguments when it has not
    // come.
    ViewerStart WaitForRun(int n) const {
        const std::string path = program_ / ("run." + std::to_string(n));
        ViewerStart run;
        if (!WaitUntil([&] { return FileExists(path); })) {
            ADD_FAILURE() << "the viewer did not start a " << n << ". time";
            return run;
        }
        std::vector<std::string> fields;
        std::string field;
        for (const char c : ReadFile(path)) {
            if (c == '\0') {
                fields.push_back(field);
                field.clear();
            } else {
                field += c;
            }
        }
        if (!fields.empty()) {
            run.pid = std::atoi(fields.front().c_str());
            run.arguments.assign(fields.begin() + 1, fields.end());
        }
        return run;
    }

    TempFolder program_;
    std::string ownFolder_;
    bool started_ = false;
};

}  // namespace

TEST_F(CsvViewerLaunch, StartUpLooksForTheViewer) {
    // The test program's own folder holds no viewer.
    EXPECT_EQ(CsvViewer.viewerHandle, CSV_VIEWER_MISSING);
    {
        std::lock_guard<std::mutex> guard(CsvViewer.lock);
        EXPECT_TRUE(CsvViewer.selectedRows.empty());
    }

    // What stands in the program folder under the viewer's name; a missing
    // viewer is not reported, it only stays missing.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        int found;  // handle after the look at start-up
        int after;  // after a request
    };
    const std::vector<Case> cases{
        {"nothing", [](const std::string&) {}, CSV_VIEWER_MISSING, CSV_VIEWER_MISSING},
        {"a folder", [](const std::string& path) { MakeFolder(path); }, CSV_VIEWER_MISSING,
         CSV_VIEWER_MISSING},
        {"a file that does not run",
         [](const std::string& path) { WriteFile(path, kStandInViewer, 0644); }, CSV_VIEWER_IDLE,
         CSV_VIEWER_IDLE},
    };
    SetEntries({"north"});
    ScriptedResponder responder;
    for (const Case& c : cases) {
        TempFolder folder;
        c.make(folder / kCsvViewerFileName);
        Main.programDirectory = folder.path();
        Init_CsvViewerControl();
        EXPECT_EQ(CsvViewer.viewerHandle, c.found) << c.what;
        Choose({1});
        StartCsvViewer();
        EXPECT_EQ(CsvViewer.viewerHandle, c.after) << c.what;
        if (c.found == CSV_VIEWER_IDLE) {
            // The failed start is tried again by the next request.
            chmod((folder / kCsvViewerFileName).c_str(), 0755);
            StartCsvViewer();
            EXPECT_GT(CsvViewer.viewerHandle, 0) << c.what;
            EndProgram(CsvViewer.viewerHandle);
        }
    }
    EXPECT_TRUE(responder.AskedPopups().empty());
}

TEST_F(CsvViewerLaunch, EveryCharacterReachesTheViewerUnchanged) {
    // Each text stands as the site name, as an alias and inside the folder;
    // each reaches the viewer as one argument, as it is.
    const std::vector<std::string> texts{
        "two words",
        "\"quoted\" and a lone \"",
        "it's 'single'",
        "$HOME ${PATH} $(touch gotcha) `touch gotcha`",
        "line one\nline two\ttab",
        "-rf",
        "--help",
        "a;b|c&d>e<f *?[x] ~ #",
        "back\\slash\\",
        "%s %n %d",
        "",
        "\xB5s caf\xE9",
    };
    InstallViewer();
    SetEntries(texts);
    int run = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        SetMeasurementFolder("/srv/" + text + "/out");
        Qvx.siteName = text;
        Choose({static_cast<int>(i) + 1});
        StartCsvViewer();
        ASSERT_GT(CsvViewer.viewerHandle, 0) << text;
        EXPECT_EQ(WaitForRun(++run).arguments,
                  (std::vector<std::string>{"/srv/" + text + "/out", text, text}))
            << text;
    }

    // The whole selection, in the order chosen.
    Choose({3, 1, 2});
    StartCsvViewer();
    EXPECT_EQ(WaitForRun(++run).arguments,
              (std::vector<std::string>{"/srv/\xB5s caf\xE9/out", "\xB5s caf\xE9", texts[2],
                                        texts[0], texts[1]}));
    EXPECT_FALSE(FileExists(program_ / "gotcha"));
    EXPECT_FALSE(FileExists("gotcha"));
}

TEST_F(CsvViewerLaunch, RowsOutsideTheConfigurationAreLeftOut) {
    InstallViewer();
    Choose({0, 2, 3, -1, 1, 99});
    // No configuration yet: the viewer gets the folder and the site alone.
    StartCsvViewer();
    EXPECT_EQ(WaitForRun(1).arguments, (std::vector<std::string>{"/srv/results", "Tower"}));

    SetEntries({"north", "south"});
    StartCsvViewer();
    EXPECT_EQ(WaitForRun(2).arguments,
              (std::vector<std::string>{"/srv/results", "Tower", "south", "north"}));
}

TEST_F(CsvViewerLaunch, EachRequestEndsTheViewerBefore) {
    InstallViewer();
    SetEntries({"north", "south", "east", "west", "centre"});
    struct Request {
        std::vector<int> rows;  // as the menu leaves them
        std::vector<std::string> aliases;
    };
    const std::vector<Request> requests{
        {{1, 2}, {"north", "south"}},
        {{3}, {"east"}},               // "Show log view" on row 3 after rows 1 and 2
        {{3, 5}, {"east", "centre"}},  // "Add to log view" on row 5
    };
    int before = 0;  // the process of the viewer before
    int handle = CSV_VIEWER_IDLE;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        Choose(requests[i].rows);
        StartCsvViewer();
        if (before != 0) {
            EXPECT_TRUE(ProcessGone(before)) << "request " << i + 1;
        }
        EXPECT_NE(CsvViewer.viewerHandle, handle);
        handle = CsvViewer.viewerHandle;
        const ViewerStart run = WaitForRun(static_cast<int>(i) + 1);
        std::vector<std::string> expected{"/srv/results", "Tower"};
        expected.insert(expected.end(), requests[i].aliases.begin(), requests[i].aliases.end());
        EXPECT_EQ(run.arguments, expected) << "request " << i + 1;
        EXPECT_TRUE(ProgramIsRunning(handle));
        before = run.pid;
    }
}

TEST_F(CsvViewerLaunch, AViewerThatEndedByItselfIsReplaced) {
    InstallViewer();
    SetEntries({"north", "south"});
    WriteFile(program_ / "quit", "", 0644);
    Choose({1});
    StartCsvViewer();
    const ViewerStart closed = WaitForRun(1);
    ASSERT_GT(closed.pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return ProcessIsZombie(closed.pid); }));

    DeleteFile(program_ / "quit");
    Choose({1, 2});
    StartCsvViewer();
    EXPECT_TRUE(ProcessGone(closed.pid));
    EXPECT_GT(CsvViewer.viewerHandle, 0);
    EXPECT_EQ(WaitForRun(2).arguments,
              (std::vector<std::string>{"/srv/results", "Tower", "north", "south"}));
    EXPECT_TRUE(ProgramIsRunning(CsvViewer.viewerHandle));
}

TEST_F(CsvViewerLaunch, TheSwitchBackToTheConfigurationEndsTheViewer) {
    InstallViewer();
    SetEntries({"north", "south"});
    for (int pass = 1; pass <= 2; ++pass) {
        ChangeToMeasurementTable();
        EXPECT_EQ(MenuDimmed(1), 0) << "pass " << pass;
        EXPECT_EQ(MenuDimmed(2), 0) << "pass " << pass;
        Choose({2});
        StartCsvViewer();
        const ViewerStart run = WaitForRun(pass);
        EXPECT_EQ(run.arguments, (std::vector<std::string>{"/srv/results", "Tower", "south"}));

        ChangeToConfigurationTable();
        EXPECT_TRUE(ProcessGone(run.pid)) << "pass " << pass;
        EXPECT_EQ(CsvViewer.viewerHandle, CSV_VIEWER_IDLE);
        std::lock_guard<std::mutex> guard(CsvViewer.lock);
        EXPECT_TRUE(CsvViewer.selectedRows.empty());
    }
}

// Ending a viewer waits for it, up to its grace time; the menus' lock, which
// the table's context menu takes, must stay free meanwhile, whether the next
// request or the switch back to the configuration ends it.
TEST_F(CsvViewerLaunch, TheMenusAreFreeWhileAStubbornViewerIsEnded) {
    InstallViewer();
    SetEntries({"north"});
    struct Case {
        const char* what;
        bool inMeasurementTable;
        void (*end)();
    };
    const std::vector<Case> cases{
        {"the next request", false, [] { StartCsvViewer(); }},
        {"the switch back", true, [] { ChangeToConfigurationTable(); }},
    };
    int runs = 0;
    for (const Case& c : cases) {
        // The lock is taken while the viewer, which ignores the SIGTERM, is
        // waited for. A thread held up for the whole grace time on a loaded
        // machine looks too late, and cannot tell a free lock from a held
        // one: such an attempt is made again. A held lock is never taken in
        // time, in no attempt.
        bool free = false;
        for (int attempt = 1; attempt <= 3 && !free; ++attempt) {
            if (c.inMeasurementTable) {
                ChangeToMeasurementTable();
            }
            WriteFile(program_ / "stubborn", "", 0644);
            Choose({1});
            StartCsvViewer();
            const ViewerStart run = WaitForRun(++runs);
            ASSERT_GT(run.pid, 0) << c.what;
            // A viewer the next request starts is an ordinary one.
            DeleteFile(program_ / "stubborn");
            const std::string pid = std::to_string(run.pid);

            std::thread ender(c.end);
            const bool termed = WaitUntil([&] { return FileExists(program_ / ("termed." + pid)); });
            if (termed) {
                std::lock_guard<std::mutex> rows(CsvViewer.lock);
                // Not yet reaped: the end is still waiting for the viewer.
                free = !ProcessGone(run.pid);
            }
            WriteFile(program_ / ("release." + pid), "", 0644);
            ender.join();
            ASSERT_TRUE(termed) << c.what << ": the viewer was never asked to end";
            EXPECT_TRUE(ProcessGone(run.pid)) << c.what;
            if (c.inMeasurementTable) {
                EXPECT_EQ(CsvViewer.viewerHandle, CSV_VIEWER_IDLE) << c.what;
                std::lock_guard<std::mutex> rows(CsvViewer.lock);
                EXPECT_TRUE(CsvViewer.selectedRows.empty()) << c.what;
            } else {
                EXPECT_EQ(WaitForRun(++runs).arguments,
                          (std::vector<std::string>{"/srv/results", "Tower", "north"}))
                    << c.what;
            }
        }
        EXPECT_TRUE(free) << c.what << ": the menus' lock was held while the viewer was waited for";
    }
}
