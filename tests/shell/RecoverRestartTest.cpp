// The restart after a reboot, end to end: the program runs its cycles
// against the simulated instrument, dies (SIGKILL, or SIGTERM as at the end
// of the session), and is started again exactly as its autostart entry says;
// after the grace period the cycles go on, running or paused as the recover
// mode of the file says.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "QvxSim.h"
#include "TempFolder.h"

extern char** environ;

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The Exec line of a desktop entry split as a desktop session splits it: the
// entry file's string escapes, then the quoted arguments with their
// backslash escapes, then "%%" as one '%'.
std::vector<std::string> ExecArguments(const std::string& entry) {
    std::istringstream in(ReadText(entry));
    std::string line;
    std::string exec;
    while (std::getline(in, line)) {
        if (line.rfind("Exec=", 0) == 0) {
            exec = line.substr(5);
        }
    }
    std::string value;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\') {
            ++i;
        }
        value += exec[i];
    }
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false;
    bool any = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted && c == '\\' && i + 1 < value.size()) {
            current += value[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any || !current.empty()) {
                arguments.push_back(current);
            }
            current.clear();
            any = false;
        } else if (c == '%' && i + 1 < value.size() && value[i + 1] == '%') {
            current += value[++i];
        } else {
            current += c;
        }
    }
    if (any || !current.empty()) {
        arguments.push_back(current);
    }
    return arguments;
}

// Waits for cond, checking every 20 ms, at most limitMs real milliseconds
// (generous: the programs start under the sanitizers on a loaded machine).
bool WaitFor(const std::function<bool()>& cond, int limitMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
}

class RecoverRestartTest : public ::testing::TestWithParam<std::tuple<int, const char*>> {
  protected:
    void SetUp() override {
        program_ = temp_ / "orvane-dvbt2";
        // The program folder is the executable's: a link of the build's
        // program in the test's folder keeps the recover files here.
        if (link(ORVANE_PROGRAM_PATH, program_.c_str()) != 0) {
            std::filesystem::copy_file(ORVANE_PROGRAM_PATH, program_);
        }
        std::filesystem::create_directories(temp_ / "out");
        // A Tuesday morning: the file's entries are active on weekdays from
        // 06:00 to 22:30, whatever the time the test runs at.
        environment_ = {"ORVANE_HEADLESS=1",
                        "ORVANE_TIME_SCALE=0.02",
                        "ORVANE_START_TIME=2009-03-10 10:00:00",
                        "ORVANE_REGISTRY=" + (temp_ / "registry"),
                        "XDG_CONFIG_HOME=" + (temp_ / "config"),
                        "HOME=" + temp_.path()};
        for (const char* keep :
             {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char* value = std::getenv(keep)) {
                environment_.push_back(std::string(keep) + "=" + value);
            }
        }
    }
    void TearDown() override {
        if (pid_ > 0) {
            EndChild(pid_);
        }
    }

    void Start(const std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : environment_) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        // What the program says goes to a log that a failure shows.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = temp_ / "program.log";
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int started =
            posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(started, 0);
    }

    std::string Entry() const {
        const std::string folder = temp_ / "config/autostart";
        if (!std::filesystem::is_directory(folder)) {
            return "";
        }
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            if (file.path().extension() == ".desktop") {
                return file.path().string();
            }
        }
        return "";
    }

    static ino_t Inode(const std::string& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    }

    // A few requests of the cycles since the log was cleared.
    static bool Requests(QvxSim& sim) { return sim.RequestLog().size() >= 5; }

    TempFolder temp_;
    std::string program_;
    std::vector<std::string> environment_;
    pid_t pid_ = -1;
};

TEST_P(RecoverRestartTest, TheCyclesGoOnAfterTheRestart) {
    const int signal = std::get<0>(GetParam());
    const std::string mode = std::get<1>(GetParam());
    QvxSim sim(ReadText(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json"));

    // The first run is itself a recovery of a file with "Run last settings".
    std::string file = ReadText(std::string(ORVANE_SOURCE_DIR) + "/tests/shell/settings/dvbt2.cfg");
    Replace(file, "192.168.1.20", sim.Address());
    Replace(file, "# Measurement folder\r\n/tmp", "# Measurement folder\r\n" + (temp_ / "out"));
    Replace(file, "# Recover mode\r\n2", "# Recover mode\r\n1");
    Replace(file, "Analyzer 00:0A:1B:00:00:35 Port 1", "Analyzer 00:0A:1B:00:00:12 Port 2");
    Replace(file, "Analyzer 00:0A:1B:00:01:7F Port 2", "Analyzer 00:0A:1B:00:01:00 Port 4");
    const std::string first = temp_ / "Recover_first_2009-03-14_06-05-07123.cfg";
    {
        std::ofstream out(first, std::ios::binary);
        out << file;
    }
    Start({program_, first, "1"});
    ASSERT_TRUE(WaitFor([&] { return !Entry().empty(); })) << "no autostart entry";
    // The entry is written as the cycles start: what the instrument hears
    // from now on are the cycles.
    sim.ClearLog();
    ASSERT_TRUE(WaitFor([&] { return Requests(sim); })) << "no cycles\n"
                                                        << ReadText(temp_ / "program.log");
    const std::string entry = Entry();
    std::vector<std::string> arguments = ExecArguments(entry);
    ASSERT_EQ(arguments.size(), 3u) << ReadText(entry);
    EXPECT_EQ(arguments[0], program_);
    EXPECT_EQ(arguments[2], "1");
    const std::string recover = arguments[1];
    EXPECT_EQ(recover.rfind(temp_ / "Recover_DvbT2_", 0), 0u) << recover;
    EXPECT_NE(recover.find("_2009-03-14_06-05-07123.cfg"), std::string::npos)
        << "the run goes on with the stamp of the file it was started with";

    ASSERT_EQ(kill(pid_, signal), 0);
    const int status = WaitForChild(pid_, 60000);
    pid_ = -1;
    if (signal == SIGTERM) {
        // The end of the session: the program ends its cycles and itself.
        EXPECT_EQ(status, 0) << ReadText(temp_ / "program.log");
    }
    ASSERT_EQ(Entry(), entry) << "the entry survives the end of the program";
    ASSERT_TRUE(std::filesystem::exists(recover));
    // Still the running state of the cycles: the end did not record them as
    // stopped or paused.
    EXPECT_EQ(ExecArguments(entry), arguments);
    if (mode != "1") {
        std::string saved = ReadText(recover);
        Replace(saved, "# Recover mode\r\n1", "# Recover mode\r\n" + mode);
        std::ofstream(recover, std::ios::binary) << saved;
    }

    // The reboot: the session starts what the entry says.
    const ino_t before = Inode(entry);
    sim.ClearLog();
    Start(arguments);
    ASSERT_TRUE(WaitFor([&] { return Inode(entry) != 0 && Inode(entry) != before; }))
        << "the restarted cycles do not write their state\n"
        << ReadText(temp_ / "program.log");
    const std::vector<std::string> again = ExecArguments(entry);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[1], recover) << "the same file and entry are replaced";
    // One entry (a replacement of it may be on its way as a temporary file).
    int entries = 0;
    for (const auto& item : std::filesystem::directory_iterator(temp_ / "config/autostart")) {
        entries += item.path().extension() == ".desktop" ? 1 : 0;
    }
    EXPECT_EQ(entries, 1);
    if (mode == "2") {
        // The start writes its running state before the pause that follows.
        EXPECT_TRUE(WaitFor([&] {
            const std::vector<std::string> now = ExecArguments(entry);
            return now.size() == 3 && now[2] == "2";
        })) << "paused by the recover mode";
    } else {
        EXPECT_EQ(again[2], "1");
        sim.ClearLog();
        EXPECT_TRUE(WaitFor([&] { return Requests(sim); })) << "the cycles do not run";
    }
}

// Killed, or ended with the session (SIGTERM); then restarted with "Run
// last settings" (1), "Pause last settings" (2), or "Restore last state" (0),
// which runs them again because they were running.
INSTANTIATE_TEST_SUITE_P(Signals, RecoverRestartTest,
                         ::testing::Values(std::make_tuple(SIGKILL, "1"),
                                           std::make_tuple(SIGKILL, "2"),
                                           std::make_tuple(SIGTERM, "1"),
                                           std::make_tuple(SIGTERM, "2"),
                                           std::make_tuple(SIGTERM, "0")));

}  // namespace
