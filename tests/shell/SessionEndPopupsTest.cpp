// SIGTERM while a worker (or the main thread) waits for the operator's
// answer in a dialog, or while the connect retries: the program, started as
// a process of its own with its window (offscreen) and an operator inside
// (DrivenProgram.cpp), ends within 5 s with status 0, and leaves the
// recovery state as the end of the session leaves it: with cycles, the
// recover file and the autostart entry as they were; without, none.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "Edition.h"
#include "QvxSim.h"
#include "SpawnedProgram.h"

namespace {

// The bound the end of the session keeps after SIGTERM, and the longest any
// state before it may take to come (the program starts under the sanitizers
// on a loaded machine; a silent instrument answers a connect after 5 s).
constexpr double kEndLimitSeconds = 5.0;
constexpr int kStateLimitMs = 60000;

std::string Scenario(const char* family) {
    using nlohmann::json;
    json port = {{"capability", {"DVBT2"}}, {"behaviour", {{"ledDelay", 0}}}};
    json scenario = {{"family", family},
                     {"analyzers", json::array({{{"ports", json::array({port, port})}}})},
                     {"monitoringConfigurations", json::array({{{"name", "Default"}}})}};
    return scenario.dump();
}

struct Case {
    const char* name;
    const char* script;   // DrivenProgram's
    const char* family;   // the instrument's; "" none that answers
    const char* awaited;  // the mark after which SIGTERM comes
    bool cycles;          // cycles exist at the end
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class SessionEndPopupsTest : public SpawnedProgramTest, public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        SpawnedProgramTest::SetUp();
        // The window, offscreen, instead of the headless start.
        std::erase(environment_, std::string("ORVANE_HEADLESS=1"));
        const std::string runtime = temp_ / "runtime";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        environment_.push_back("QT_QPA_PLATFORM=offscreen");
        environment_.push_back("XDG_RUNTIME_DIR=" + runtime);
        environment_.push_back("ORVANE_TEST_MARKS=" + marks_);
    }

    // The program noted this line.
    bool Marked(const std::string& line) const {
        return ("\n" + ReadText(marks_)).find("\n" + line + "\n") != std::string::npos;
    }
    // The program's folder holds a recover file.
    bool RecoverFileThere() const {
        for (const auto& item : std::filesystem::directory_iterator(temp_.path())) {
            if (item.path().filename().string().rfind("Recover_", 0) == 0) {
                return true;
            }
        }
        return false;
    }

    const std::string marks_ = temp_ / "marks";
};

TEST_P(SessionEndPopupsTest, SigtermEndsTheProgramWithinFiveSeconds) {
    const Case& c = GetParam();
    QvxSim sim(Scenario(*c.family != '\0' ? c.family : "QVX"));
    if (*c.family == '\0') {
        sim.Silence();  // an address that answers nothing
    }
    environment_.push_back("ORVANE_INSTRUMENT_ADDRESS=" + sim.Address());
    environment_.push_back(std::string("ORVANE_TEST_OPERATOR=") + c.script);
    Start({program_});
    ASSERT_TRUE(WaitFor([&] { return Marked(c.awaited); }, kStateLimitMs))
        << "never came: " << c.awaited << "\nmarks:\n"
        << ReadText(marks_) << "\nprogram:\n"
        << ReadText(temp_ / "program.log");
    std::string entry;
    std::string entryText;
    if (c.cycles) {
        ASSERT_TRUE(WaitFor([&] { return !Entry().empty(); }, kStateLimitMs)) << "no recovery";
        entry = Entry();
        entryText = ReadText(entry);
        ASSERT_TRUE(RecoverFileThere());
    }

    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    const int status = WaitForChild(pid_, 60000);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    pid_ = -1;
    EXPECT_LT(seconds, kEndLimitSeconds) << "marks:\n" << ReadText(marks_);
    EXPECT_EQ(status, 0) << ReadText(temp_ / "program.log");
    EXPECT_TRUE(Marked("exit 0"));
    if (c.cycles) {
        EXPECT_EQ(Entry(), entry);
        EXPECT_EQ(ReadText(entry), entryText) << "the end of the session keeps the recovery";
        EXPECT_TRUE(RecoverFileThere());
    } else {
        EXPECT_EQ(Entry(), "");
        EXPECT_FALSE(RecoverFileThere());
    }
}

std::vector<Case> Cases() {
    if (EDITION == EDITION_IP) {
        return {{"QvxsMessage", "connect", "QVXS",
                 "dialog Device detection: The Orvane's IP Edition currently only supports the "
                 "Tarvik QVX series, but not the Tarvik QVXS.",
                 false}};
    }
    return {
        {"DisconnectQuestion", "disconnect", "QVX",
         "dialog Change device: This will erase the cycle table you already configured. Do you "
         "really want to proceed?",
         false},
        {"DisconnectSaveDialog", "disconnect-save", "QVX",
         "dialog Please specify the file for saving the data: ", false},
        {"LoadFileDialog", "load", "QVX",
         "dialog Please specify the file for loading the data: ", false},
        {"ConnectRetry", "connect", "", "retry", false},
        {"QuitQuestionWhileRunning", "quit-running", "QVX",
         "dialog Quit program: This will end the cycles. Are you sure?", true},
        {"MainThreadQuestionWhileRunning", "configuration-running", "QVX",
         "dialog Return to configuration table: This will end the cycles. Are you sure?", true},
    };
}

INSTANTIATE_TEST_SUITE_P(Popups, SessionEndPopupsTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
