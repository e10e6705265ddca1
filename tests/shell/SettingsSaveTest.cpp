// Saving settings: a failed save keeps the old file and the marks, a crash
// in the middle of a write leaves the old file whole, a save under a name
// changes no mark, the numbers are the C locale's in any locale, an empty
// configuration ends with its count, and a MAC typed offline in lower case
// finds its analyzer again online.

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "GermanLocale.h"
#include "GuiRecord.h"
#include "IoControl.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "RecoverRecord.h"
#include "Registry.h"
#include "SettingsFile.h"
#include "SettingsFixture.h"
#include "SettingsMark.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "UiResponder.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

const std::string kPlatform = "SOFTWARE\\Tarvik\\SoftwarePlatform\\";
const std::string kStamp = "2009-03-14_06-05-07123";

std::string InstanceKey() {
    return kPlatform + "QVX\\Orvane Info\\U_" + kStamp;
}

std::string RegisteredFile() {
    std::string name = "<none>";
    RegistryReadString(REGISTRY_LOCAL_MACHINE, InstanceKey(), "Config File", name);
    return name;
}

// The names in a folder that a save left behind beside its target.
std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind(".orvane-save-", 0) == 0) {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

}  // namespace

class SettingsSaveTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // On the instrument's host computer, where a save also names the
        // file in the host software's registry.
        Recover.sessionStamp.Set(kStamp);
        ASSERT_EQ(RegistryWriteString(REGISTRY_LOCAL_MACHINE, kPlatform + "QVX", "MaterialNumber",
                                      "2110.4100.02"),
                  REGISTRY_OK);
        Connect();
    }

    // The fixture loaded, then saved to `saved` from the dialog.
    void LoadFixtureAndSaveAs(const std::string& saved) {
        ScriptedResponder responder;
        responder.Accept(FixturePath("dvbt2.cfg"));
        responder.Accept(saved);
        ASSERT_EQ(LoadSettings(nullptr), 1);
        ASSERT_EQ(SaveSettings(nullptr), 1);
        ASSERT_EQ(responder.Unexpected(), 0u);
    }
};

TEST_F(SettingsSaveTest, AFailedSaveSaysWhyAndLeavesTheOldFileTheMarksAndTheRegistry) {
    const std::string old = temp_ / "night.cfg";
    LoadFixtureAndSaveAs(old);
    const std::string before = ReadBytes(old);
    std::string shown;
    CopyNthLastCharacters(old, 60, shown);
    ASSERT_EQ(Gui.settingsFileName.Get(), shown);
    ASSERT_EQ(RegisteredFile(), shown);
    SetWantToSave();
    ASSERT_EQ(mkdir((temp_ / "a folder.cfg").c_str(), 0700), 0);

    struct Failure {
        std::string target;
        const char* reason;
    };
    const Failure failures[] = {
        {temp_ / "missing/night.cfg", "No such file or directory"},
        {temp_ / "a folder.cfg", "Is a directory"},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.target);
        ScriptedResponder responder;
        responder.Accept(failure.target);
        responder.Accept();
        EXPECT_EQ(SaveSettings(nullptr), 0);
        const std::vector<ScriptedResponder::Asked> asked = responder.AskedPopups();
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1].request.kind, PopupKind::Message);
        EXPECT_EQ(asked[1].request.caption, "Save settings");
        EXPECT_EQ(asked[1].request.text, "The settings could not be saved in \"" + failure.target +
                                             "\".\n\nReason: " + failure.reason + ".");
        EXPECT_EQ(Gui.settingsChanged, 1);
        EXPECT_EQ(Io.wantToSave, 1);
        EXPECT_EQ(Gui.settingsFileName.Get(), shown);
        EXPECT_EQ(RegisteredFile(), shown);
        EXPECT_EQ(Io.settingsFileHandle, -1);
    }
    EXPECT_EQ(ReadBytes(old), before);
    EXPECT_TRUE(Leftovers(temp_.path()).empty());
    struct stat status {};
    ASSERT_EQ(stat((temp_ / "a folder.cfg").c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));

    // Cancelled: nothing asked further, nothing changed.
    ScriptedResponder responder;
    responder.Decline();
    EXPECT_EQ(SaveSettings(nullptr), 0);
    EXPECT_EQ(responder.AskedPopups().size(), 1u);
    EXPECT_EQ(Gui.settingsChanged, 1);
}

// The program is killed by the file-size limit in the middle of writing the
// new file: the old one is still whole, only a temporary file stays behind.
TEST_F(SettingsSaveTest, ACrashInTheMiddleOfTheWriteLeavesTheOldFileWhole) {
    const std::string old = temp_ / "Recover_DvbT2.cfg";
    LoadFixtureAndSaveAs(old);
    const std::string before = ReadBytes(old);
    ASSERT_GT(before.size(), 600u);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const rlimit small{512, 512};
        setrlimit(RLIMIT_FSIZE, &small);
        signal(SIGXFSZ, SIG_DFL);
        SaveSettings(old.c_str());
        _exit(42);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadBytes(old), before);
    const std::vector<std::string> left = Leftovers(temp_.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(ReadBytes(temp_ / left[0]).size(), 512u) << "cut where the limit was";

    // The next save replaces the old file as usual.
    Qvx.community = "public";
    ASSERT_EQ(SaveSettings(old.c_str()), 1);
    EXPECT_NE(ReadBytes(old).find("\r\npublic\r\n"), std::string::npos);
}

TEST_F(SettingsSaveTest, ASaveUnderANameChangesNoMarkAndSaysNothingWhenItFails) {
    const std::string current = temp_ / "current.cfg";
    LoadFixtureAndSaveAs(current);
    SetWantToSave();
    const std::string shown = Gui.settingsFileName.Get();

    ScriptedResponder responder;
    const std::string recover = temp_ / "recover.cfg";
    EXPECT_EQ(SaveSettings(recover.c_str()), 1);
    EXPECT_EQ(ReadBytes(recover), ReadBytes(current));
    struct stat status {};
    ASSERT_EQ(stat(recover.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(SaveSettings((temp_ / "missing/recover.cfg").c_str()), 0);
    EXPECT_TRUE(responder.AskedPopups().empty());
    EXPECT_EQ(Gui.settingsChanged, 1);
    EXPECT_EQ(Io.wantToSave, 1);
    EXPECT_EQ(Gui.settingsFileName.Get(), shown);
    EXPECT_EQ(RegisteredFile(), shown);
}

TEST_F(SettingsSaveTest, NumbersAreWrittenAndReadInTheCLocaleWhateverTheProgramsLocale) {
    GermanLocale german;
    ASSERT_TRUE(german.Active()) << german.Failure();
    const std::string saved = temp_ / "saved.cfg";
    LoadFixtureAndSaveAs(saved);
    EXPECT_EQ(ReadBytes(saved), ReadBytes(FixturePath("dvbt2.cfg")));
}

TEST_F(SettingsSaveTest, AnEmptyConfigurationEndsWithItsCount) {
    const std::string saved = temp_ / "saved.cfg";
    LoadFixtureAndSaveAs(saved);
    TableClearUndoRedoSteps();
    ASSERT_EQ(SaveSettings(saved.c_str()), 1);
    const std::vector<std::string> lines = Lines(ReadBytes(FixturePath("dvbt2.cfg")));
    std::string expected;
    for (std::size_t i = 0; i < 33; ++i) {
        expected += lines[i] + "\r\n";
    }
    ASSERT_EQ(lines[32], "# Measurement table entry count");
    EXPECT_EQ(ReadBytes(saved), expected + "0\r\n");
}

// Offline the operator types an analyzer's MAC in lower case: the file keeps
// it as typed, and online the entry still finds that analyzer.
TEST_F(SettingsSaveTest, AMacTypedOfflineInLowerCaseFindsItsAnalyzerOnline) {
    Main.offlineMode = 1;
    Qvx.analyzerCount = 8;
    for (Analyzer& analyzer : Qvx.analyzers) {
        analyzer.portCount = 4;
        for (AnalyzerPort& port : analyzer.ports) {
            port.capability.fill(1);
            AdjustPortCapability(port.capability);
            port.usable = 1;
        }
    }
    // Offline the MAC fields fill in the order the file's MACs appear.
    std::string file = ReadBytes(FixturePath("dvbt2.cfg"));
    const std::string first = "Analyzer 00:0A:1B:00:00:35 Port 1";
    const std::string second = "Analyzer 00:0A:1B:00:01:7F Port 2";
    file.replace(file.find(first), first.size(), "Analyzer 00:0A:1B:00:01:7F Port 1");
    file.replace(file.find(second), second.size(), "Analyzer 00:0A:1B:00:00:35 Port 2");
    WriteBytes(temp_ / "offline.cfg", file);
    {
        ScriptedResponder responder;
        responder.Accept(temp_ / "offline.cfg");
        ASSERT_EQ(LoadSettings(nullptr), 1);
        EXPECT_EQ(responder.AskedPopups().size(), 1u)
            << responder.AskedPopups().back().request.text;
    }
    EXPECT_EQ(ControlText(TEXT_ANALYZER_MAC_1), "00:0A:1B:00:01:7F");
    EXPECT_EQ(ControlText(TEXT_ANALYZER_MAC_2), "00:0A:1B:00:00:35");
    EXPECT_EQ(ControlText(TEXT_ANALYZER_MAC_3), "00:00:00:00:00:00");
    EXPECT_EQ(Cell(1, 6), "A1 P1");
    EXPECT_EQ(Cell(2, 6), "A2 P2");

    SetCtrlVal(Gui.mainPanel, TEXT_ANALYZER_MAC_1, std::string("00:0a:1b:00:01:7f"));
    const std::string saved = temp_ / "typed.cfg";
    ASSERT_EQ(SaveSettings(saved.c_str()), 1);
    EXPECT_NE(ReadBytes(saved).find("\r\nAnalyzer 00:0a:1b:00:01:7f Port 1\r\n"), std::string::npos)
        << "as typed";

    Main.offlineMode = 0;
    Connect();
    ScriptedResponder responder;
    responder.Accept(saved);
    ASSERT_EQ(LoadSettings(nullptr), 1);
    EXPECT_EQ(responder.AskedPopups().size(), 1u) << responder.AskedPopups().back().request.text;
    EXPECT_EQ(Cell(1, 6), "A2 P1");
    EXPECT_EQ(Cell(2, 6), "A1 P2");
    EXPECT_EQ(Main.state, STATE_READY);
}
