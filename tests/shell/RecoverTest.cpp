// The restart after a reboot, headless: the names of the recover file, the
// Run value and the autostart entry; the status written and removed; what a
// failed save, foreign registry data and a foreign command line may not do;
// the recovery thread's loads, grace period and run controls.

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Clock.h"
#include "Files.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "MeasureRecord.h"
#include "QvxControl.h"
#include "RecoverControl.h"
#include "RecoverRecord.h"
#include "Registry.h"
#include "SettingsFile.h"
#include "SettingsFixture.h"
#include "TableControl.h"
#include "UiResponder.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

// The first 19 characters are date and time to the second; the last three digits follow the
// seconds with no separator. SetUp puts this stamp into the session, so file, value and entry
// names can be compared as whole strings.
constexpr const char* kStamp = "2009-03-14_06-05-07123";
constexpr const char* kQuestion =
    "You aborted an automatic recovery procedure. Do you want to disable this one in future "
    "startups?";

// Any failed read gives the marker, so a removed value can be compared like a text; a missing
// value and another registry error look the same here.
std::string RunValue(const std::string& name) {
    std::string data;
    return RegistryReadString(REGISTRY_LOCAL_MACHINE, kRunKey, name, data) == REGISTRY_OK
               ? data
               : std::string("<none>");
}

// An entry that cannot be opened gives the marker too, because the first getline already fails.
// Only the first Exec line counts.
std::string ExecLine(const std::string& entry) {
    std::ifstream in(entry);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Exec=", 0) == 0) {
            return line.substr(5);
        }
    }
    return "<none>";
}

}  // namespace

// Each test gets a program folder of its own below the temporary folder, a fixed stamp, and a hook
// in place of the real start of the cycles. The hook records what the recovery had set up at the
// moment it would have started them.
class RecoverTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // Autostart entries then land below the temporary folder and not in the desktop
        // configuration of whoever runs the tests.
        setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
        folder_ = temp_ / "program";
        MakeFolder(folder_);
        Main.programDirectory = folder_;
        Recover.programPath.Set("orvane-dvbt2");
        Recover.sessionStamp.Set(kStamp);
        Recover.recoverStatus = RECOVER_STATUS_OFF;
        starts_ = 0;
        // The value -1 means that the hook never ran; 0 would not do, since 0 is the expected
        // result of the claim inside the hook.
        runControl_ = -1;
        claimedDuringStart_ = -1;
        start_ = RecoverStartCyclesHook;
        // The hook captures this fixture, so it must not outlive it: TearDown puts the saved one
        // back. The claim is tried inside the hook because only there does it show whether the
        // recovery holds the cycle start while it starts.
        RecoverStartCyclesHook = [this] {
            ++starts_;
            runControl_ = Measure.runControl;
            claimedDuringStart_ = ClaimCycleStart();
        };
    }
    void TearDown() override {
        RecoverStartCyclesHook = start_;
        // The measurement record is global and a recovery may have left it on pause, which the
        // next test would inherit.
        Measure.runControl = RUN_ACTIVE;
        unsetenv("XDG_CONFIG_HOME");
        SettingsTest::TearDown();
    }

    // The edition's first fixture as the recover file of this run.
    std::string RecoverFileFromFixture(const std::string& recoverMode) {
        std::string bytes = ReadBytes(FixturePath(EditionFixtures()[0]));
        const std::size_t label = bytes.find("# Recover mode\r\n");
        EXPECT_NE(label, std::string::npos);
        // The label with its line end is 16 characters long, 14 of text and 2 for CR LF, so this
        // is the start of the value line. The replacement runs to the next line end and so fits an
        // old value of whatever length.
        const std::size_t value = label + 16;
        bytes.replace(value, bytes.find("\r\n", value) - value, recoverMode);
        // The address is set only while the path is formed, because the file name carries it.
        // Afterwards it is empty again, so the recovery begins without an address in the record.
        Qvx.agentAddress = "192.168.1.20";
        const std::string path = RecoverFilePath();
        WriteBytes(path, bytes);
        Qvx.agentAddress = "";
        return path;
    }

    // The thread function is called directly, so this returns only when the recovery has ended. A
    // test that must act during the grace period needs a second thread for it.
    void RunRecovery(const std::string& file, int status) {
        Recover.recoverFile.Set(file);
        Recover.recoverStatus = status;
        InstallActivation(true);
        RecoverThread();
    }

    std::string folder_;
    std::function<void()> start_;
    int starts_ = 0;
    int runControl_ = -1;
    int claimedDuringStart_ = -1;
};

TEST_F(RecoverTest, NamesFollowTheEditionTheAddressAndTheStamp) {
    Qvx.agentAddress = "192.168.1.20";
    const std::string word = RecoverEditionWord();
    // Each part of the address is padded to three digits and joined by dashes: 1 becomes 001 and
    // 20 becomes 020.
    const std::string file =
        folder_ + "/Recover_" + word + "_192-168-001-020_2009-03-14_06-05-07123.cfg";
    const std::string name = "Tarvik Orvane " + word + " (192-168-001-020) 2009-03-14_06-05-07123";
    EXPECT_EQ(RecoverFilePath(), file);
    EXPECT_EQ(RecoverValueName(), name);
    EXPECT_EQ(RecoverCommandLine(2), "\"" + folder_ + "/orvane-dvbt2\" \"" + file + "\" 2");
    EXPECT_EQ(RecoverFileOfCommandLine(RecoverCommandLine(1)), file);
    // The entry's file name is the value name with the leading words in lower case, and with
    // blanks and parentheses turned into single dashes; the edition word keeps its capitals.
    EXPECT_EQ(AutostartEntryPath(name),
              temp_ / ("config/autostart/tarvik-orvane-" + word +
                       "-192-168-001-020-2009-03-14_06-05-07123.desktop"));
    if (EDITION == EDITION_DVB_T2) {
        EXPECT_EQ(word, "DvbT2");
    }

    // Whatever the address field holds, nothing of it reaches a name.
    for (const char* address :
         {"", "../../etc/passwd", "192.168.1.20/../../x", "256.1.1.1", "1.2.3.4 5", "localhost"}) {
        SCOPED_TRACE(address);
        // The cases are an empty field, a path, a valid address with a path behind it, a part
        // above 255, trailing text and a host name. Each one falls back to zeros as a whole; no
        // valid beginning is kept.
        Qvx.agentAddress = address;
        EXPECT_EQ(RecoverFilePath(),
                  folder_ + "/Recover_" + word + "_000-000-000-000_2009-03-14_06-05-07123.cfg");
        EXPECT_EQ(RecoverValueName(),
                  "Tarvik Orvane " + word + " (000-000-000-000) 2009-03-14_06-05-07123");
    }
    // Names this program does not form have no autostart entry.
    for (const char* other : {"Tarvik Orvane DvbT2 (192-168-001-020) 2009-03-14_06-05-07123x",
                              "Tarvik Orvane ../../x (192-168-001-020) 2009-03-14_06-05-07123",
                              "Tarvik Orvane DvbT2 (192-168-0/1-020) 2009-03-14_06-05-07123",
                              "Other DvbT2 (192-168-001-020) 2009-03-14_06-05-07123"}) {
        // Each name misses the form in one place: a character after the stamp, a path as the
        // edition word, a slash within the address, another leading word. An empty path means that
        // there is no entry to write or remove.
        EXPECT_EQ(AutostartEntryPath(other), "") << other;
    }
    // Without a second quoted argument there is no file, and a second quote that is never closed
    // counts as none.
    EXPECT_EQ(RecoverFileOfCommandLine("\"/p/orvane\""), "");
    EXPECT_EQ(RecoverFileOfCommandLine("\"/p/orvane\" \"1"), "");

    // With the clock set, the first 19 characters of the new stamp are known; the three digits
    // after them are checked for their form only.
    ASSERT_TRUE(SetClockStartTime(2009, 3, 14, 6, 5, 7));
    Init_RecoverControl();
    const std::string stamp = Recover.sessionStamp.Get();
    EXPECT_TRUE(IsSessionStamp(stamp)) << stamp;
    EXPECT_EQ(stamp.substr(0, 19), "2009-03-14_06-05-07");
    EXPECT_EQ(Recover.recoverMode, RECOVER_RESTORE_LAST_STATE);
    // One digit too few at the end, a dash where the underscore belongs, slashes in the date, and
    // dots in the year.
    for (const char* bad : {"2009-03-14_06-05-0712", "2009-03-14-06-05-07123",
                            "2009/03/14_06-05-07123", "..09-03-14_06-05-07123"}) {
        EXPECT_FALSE(IsSessionStamp(bad)) << bad;
    }
}

TEST_F(RecoverTest, TheStatusWritesTheFileTheValueAndTheEntryAndRemovesThem) {
    Connect();
    NewTableRow(0);
    const std::string file = RecoverFilePath();
    const std::string name = RecoverValueName();
    const std::string entry = AutostartEntryPath(name);
    // Set beforehand, so that a save which cleared the mark of unsaved changes would show below.
    Gui.settingsChanged = 1;

    SetRecoverAfterRebootStatus(RECOVER_STATUS_RUNNING);
    ASSERT_TRUE(FileExists(file));
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file holds the communities";
    EXPECT_NE(ReadBytes(file).find("192.168.1.20\r\n"), std::string::npos);
    EXPECT_EQ(Gui.settingsChanged, 1) << "the recover file is no save of the operator's";
    EXPECT_EQ(RunValue(name), RecoverCommandLine(1));
    EXPECT_EQ(ExecLine(entry), "\"" + folder_ + "/orvane-dvbt2\" \"" + file + "\" 1");

    // The second status goes to the same names: the value and the entry are replaced, and their
    // last argument changes from 1 to 2.
    SetRecoverAfterRebootStatus(RECOVER_STATUS_PAUSED);
    EXPECT_EQ(RunValue(name), RecoverCommandLine(2));
    EXPECT_EQ(ExecLine(entry).back(), '2');

    SetRecoverAfterRebootStatus(RECOVER_STATUS_OFF);
    EXPECT_FALSE(FileExists(file));
    EXPECT_FALSE(FileExists(entry));
    EXPECT_EQ(RunValue(name), "<none>");
}

// A program folder with characters that the Exec line reserves still gives
// a command line that a desktop session splits back into the two paths.
TEST_F(RecoverTest, TheAutostartEntryQuotesWhatItsExecLineReserves) {
    folder_ = temp_ / "a \"b\" $c `d` 100% e\\f";
    MakeFolder(folder_);
    Main.programDirectory = folder_;
    Connect();
    NewTableRow(0);
    SetRecoverAfterRebootStatus(RECOVER_STATUS_RUNNING);
    const std::string exec = ExecLine(AutostartEntryPath(RecoverValueName()));
    // Two layers of escaping apply. Quoting the argument puts a backslash before a quote, dollar
    // sign, backquote or backslash, and the string rules of the entry file then double every
    // backslash. A quote thus ends up behind two backslashes, and a single backslash becomes four.
    // The percent sign is doubled, since a single one begins a field code.
    const std::string quoted = temp_ / "a \\\\\"b\\\\\" \\\\$c \\\\`d\\\\` 100%% e\\\\\\\\f";
    // The compared part is the opening quote and the folder; the extra 1 is for that quote.
    EXPECT_EQ(exec.substr(0, quoted.size() + 1), "\"" + quoted) << exec;
    SetRecoverAfterRebootStatus(RECOVER_STATUS_OFF);
}

TEST_F(RecoverTest, AFailedSaveLeavesTheValueUnwritten) {
    Connect();
    NewTableRow(0);
    const std::string name = RecoverValueName();
    // A good save comes first, so that there is a value which the failed one has to take away.
    // Left in place, it would send the next start to a file that is gone.
    SetRecoverAfterRebootStatus(RECOVER_STATUS_RUNNING);
    ASSERT_NE(RunValue(name), "<none>");

    // The folder is gone: the new file cannot be written.
    const std::string file = RecoverFilePath();
    DeleteFile(file);
    // rmdir removes only an empty folder, which is why the recover file is deleted first.
    ASSERT_EQ(rmdir(folder_.c_str()), 0);
    SetRecoverAfterRebootStatus(RECOVER_STATUS_PAUSED);
    EXPECT_EQ(RunValue(name), "<none>");
    EXPECT_FALSE(FileExists(AutostartEntryPath(name)));
}

// Registry data and the command line come from outside: neither may name a
// file that the recovery removes.
TEST_F(RecoverTest, OnlyThisRunsRecoverFileIsEverRemoved) {
    Connect();
    const std::string name = RecoverValueName();
    const std::string victim = temp_ / "victim.cfg";
    const std::string foreign = temp_ / "Recover_elsewhere.cfg";
    WriteBytes(victim, "keep");
    WriteBytes(foreign, "keep");
    // The value bears this run's own name but names another file. Switching the status off must
    // therefore not take the file to delete from the value's command line.
    RegistryWriteString(REGISTRY_LOCAL_MACHINE, kRunKey, name,
                        "\"/x/orvane\" \"" + victim + "\" 1");
    SetRecoverAfterRebootStatus(RECOVER_STATUS_OFF);
    EXPECT_TRUE(FileExists(victim));
    EXPECT_EQ(RunValue(name), "<none>") << "the value itself goes";

    // Declined after a failed recovery from a file outside the program
    // folder: the value goes, the file stays.
    RegistryWriteString(REGISTRY_LOCAL_MACHINE, kRunKey, name,
                        "\"/x/orvane\" \"" + foreign + "\" 1");
    ScriptedResponder yes;
    yes.Accept();
    CheckRelatedRegValue(foreign);
    ASSERT_EQ(yes.AskedPopups().size(), 1u);
    EXPECT_EQ(yes.AskedPopups()[0].request.text, kQuestion);
    EXPECT_EQ(yes.AskedPopups()[0].request.caption, "Recover from file");
    EXPECT_EQ(RunValue(name), "<none>");
    EXPECT_TRUE(FileExists(foreign));
}

// The value is found by the file it names exactly, not by a part of it.
TEST_F(RecoverTest, TheRelatedValueNamesExactlyTheFile) {
    const std::string file = folder_ + "/Recover_a.cfg";
    const std::string other = "Tarvik Orvane DvbT2 (192-168-001-021) 2009-03-14_06-05-07123";
    const std::string mine = "Tarvik Orvane DvbT2 (192-168-001-020) 2009-03-14_06-05-07123";
    WriteBytes(file, "x");
    // Two near misses: a value with a well-formed name whose file merely begins with the wanted
    // path, and a foreign name with exactly the wanted path. Neither may lead to a question.
    RegistryWriteString(REGISTRY_LOCAL_MACHINE, kRunKey, other,
                        "\"/x/orvane\" \"" + file + ".old\" 1");
    RegistryWriteString(REGISTRY_LOCAL_MACHINE, kRunKey, "Someone else",
                        "\"/x/other\" \"" + file + "\" 1");
    {
        ScriptedResponder none;
        CheckRelatedRegValue(file);
        EXPECT_TRUE(none.AskedPopups().empty());
    }
    RegistryWriteString(REGISTRY_LOCAL_MACHINE, kRunKey, mine, "\"/x/orvane\" \"" + file + "\" 2");
    ScriptedResponder no;
    no.Decline();
    CheckRelatedRegValue(file);
    EXPECT_EQ(no.AskedPopups().size(), 1u);
    EXPECT_NE(RunValue(mine), "<none>") << "No keeps the value";
    ScriptedResponder yes;
    yes.Accept();
    CheckRelatedRegValue(file);
    EXPECT_EQ(RunValue(mine), "<none>");
    EXPECT_FALSE(FileExists(file)) << "a recover file of the program folder goes";
    EXPECT_NE(RunValue(other), "<none>");
}

TEST_F(RecoverTest, OnlyTwoArgumentsStartTheRecovery) {
    char program[] = "/opt/orvane/bin/orvane-dvbt2";
    char file[] = "/nowhere/Recover_x.cfg";
    char status[] = "1";
    char extra[] = "x";
    char* one[] = {program, nullptr};
    char* two[] = {program, file, nullptr};
    // Counting the program itself, these are one, two and four arguments; the form that starts a
    // recovery has three: program, file and status.
    char* four[] = {program, file, status, extra, nullptr};
    EXPECT_EQ(StartRecoveryFromCommandLine(1, one), 0);
    EXPECT_EQ(StartRecoveryFromCommandLine(2, two), 0);
    EXPECT_EQ(StartRecoveryFromCommandLine(4, four), 0);
    EXPECT_EQ(Recover.programPath.Get(), "orvane-dvbt2");
    EXPECT_EQ(Recover.recoverFile.Get(), "");
}

// The run control the restarted cycles get, by the file's recover mode and
// the recorded status; the run takes over the file's stamp.
TEST_F(RecoverTest, TheRecoveryStartsTheCyclesAsTheModeSays) {
    struct Case {
        const char* mode;
        int status;
        int runControl;
    };
    // Mode 0 follows the recorded status, so it appears with both. Modes 1 and 2 are paired with
    // the status that contradicts them, which shows that the mode decides: 1 runs although paused
    // was recorded, 2 pauses although running was.
    const Case cases[] = {
        {"0", RECOVER_STATUS_RUNNING, RUN_ACTIVE},
        {"0", RECOVER_STATUS_PAUSED, RUN_PAUSE},
        {"1", RECOVER_STATUS_PAUSED, RUN_ACTIVE},
        {"2", RECOVER_STATUS_RUNNING, RUN_PAUSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mode ") + c.mode + ", status " + std::to_string(c.status));
        // A recovery leaves a loaded table and changed records behind, so each case gets a fresh
        // fixture. The first pass undoes the framework's own SetUp, and the last SetUp is undone
        // by the framework's TearDown.
        TearDown();
        SetUp();
        const std::string file = RecoverFileFromFixture(c.mode);
        // Changed only after the file was named with the fixed stamp; otherwise the check that the
        // run takes over the file's stamp would pass without any takeover.
        Recover.sessionStamp.Set("2020-01-01_00-00-00000");
        ScriptedResponder responder;
        RunRecovery(file, c.status);
        EXPECT_EQ(starts_, 1);
        EXPECT_EQ(runControl_, c.runControl);
        EXPECT_EQ(claimedDuringStart_, 0) << "the run button cannot start cycles meanwhile";
        EXPECT_EQ(ClaimCycleStart(), 1) << "released after the start";
        // The check above took the claim itself, so it has to be given back before the next case.
        ReleaseCycleStart();
        EXPECT_EQ(Recover.sessionStamp.Get(), kStamp);
        EXPECT_EQ(Main.state, STATE_READY);
        int dimmed = -1;
        GetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_RUN, CtrlAttr::Dimmed, dimmed);
        EXPECT_EQ(dimmed, 0);
        int visible = -1;
        GetCtrlAttribute(Gui.mainPanel, TEXTMSG_RECOVER, CtrlAttr::Visible, visible);
        EXPECT_EQ(visible, 0);
        EXPECT_TRUE(responder.AskedPopups().empty());
    }
}

TEST_F(RecoverTest, ARecoveryThatEndsWithoutCyclesOffersToDisableIt) {
    // A file that is not there: the load fails, No keeps the value.
    {
        const std::string file = folder_ + "/Recover_gone.cfg";
        const std::string name = "Tarvik Orvane DvbT2 (192-168-001-020) " + std::string(kStamp);
        RegistryWriteString(REGISTRY_LOCAL_MACHINE, kRunKey, name,
                            "\"/x/orvane\" \"" + file + "\" 1");
        ScriptedResponder responder;
        responder.Accept("");  // the loader's message
        responder.Decline();
        RunRecovery(file, RECOVER_STATUS_RUNNING);
        EXPECT_EQ(starts_, 0);
        // The first popup is the loader's message about the missing file, the second the question
        // whether to disable the recovery.
        ASSERT_EQ(responder.AskedPopups().size(), 2u);
        EXPECT_EQ(responder.AskedPopups()[1].request.text, kQuestion);
        EXPECT_NE(RunValue(name), "<none>");
        RegistryDeleteValue(REGISTRY_LOCAL_MACHINE, kRunKey, name);
    }
    // Abort in the grace period, Yes: file, value and entry go.
    const std::string file = RecoverFileFromFixture("0");
    // The value name contains the address, so it has to be set while the name is formed, to match
    // the file name the fixture helper chose.
    Qvx.agentAddress = "192.168.1.20";
    const std::string name = RecoverValueName();
    Qvx.agentAddress = "";
    RegistryWriteString(REGISTRY_LOCAL_MACHINE, kRunKey, name, "\"/x/orvane\" \"" + file + "\" 1");
    ScriptedResponder responder;
    responder.Accept();
    std::atomic<bool> done{false};
    std::thread abort([&done] {
        // Press Abort once the grace period shows; bounded by a minute.
        for (int i = 0; i < 6000 && !done; ++i) {
            std::string text;
            GetCtrlVal(Gui.mainPanel, TEXTMSG_RECOVER, text);
            if (text.rfind("Executing configuration:\n", 0) == 0) {
                Gui.abortRequested = 1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    RunRecovery(file, RECOVER_STATUS_RUNNING);
    // If the grace period never showed, this ends the polling at its next round, and the join does
    // not wait out the full minute.
    done = true;
    abort.join();
    EXPECT_EQ(starts_, 0);
    ASSERT_EQ(responder.AskedPopups().size(), 1u);
    EXPECT_EQ(responder.AskedPopups()[0].request.text, kQuestion);
    EXPECT_EQ(RunValue(name), "<none>");
    EXPECT_FALSE(FileExists(file));
    EXPECT_EQ(Main.state, STATE_READY) << "the loaded table stays";
    // The claim must be free again on the abort path too, or the run button could start nothing
    // afterwards.
    EXPECT_EQ(ClaimCycleStart(), 1);
    ReleaseCycleStart();
}

// The session ends during the grace period (SIGTERM, the window closed):
// the recovery gives up at once, starts nothing, asks nothing, and leaves
// the file and the value for the next start.
TEST_F(RecoverTest, AnEndingSessionEndsTheGracePeriodAndKeepsTheRecovery) {
    const std::string file = RecoverFileFromFixture("1");
    Qvx.agentAddress = "192.168.1.20";
    const std::string name = RecoverValueName();
    Qvx.agentAddress = "";
    RegistryWriteString(REGISTRY_LOCAL_MACHINE, kRunKey, name, "\"/x/orvane\" \"" + file + "\" 1");
    ScriptedResponder responder;
    std::atomic<bool> done{false};
    std::thread end([&done] {
        for (int i = 0; i < 6000 && !done; ++i) {
            std::string text;
            GetCtrlVal(Gui.mainPanel, TEXTMSG_RECOVER, text);
            if (text.rfind("Executing configuration:\n", 0) == 0) {
                // Raised in place of an abort request: both end the grace period, but this one
                // must not lead to the question.
                Measure.endingSession = 1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    RunRecovery(file, RECOVER_STATUS_RUNNING);
    done = true;
    end.join();
    // Read and reset in one step, before the checks, so that later tests do not find a session
    // that is ending. A 1 also proves that the helper saw the grace period.
    const int ending = Measure.endingSession.exchange(0);
    EXPECT_EQ(ending, 1) << "the grace period never showed";
    EXPECT_EQ(starts_, 0);
    EXPECT_TRUE(responder.AskedPopups().empty());
    EXPECT_NE(RunValue(name), "<none>");
    EXPECT_TRUE(FileExists(file));
    // The recovery has kept the value on purpose, so the test removes it itself.
    RegistryDeleteValue(REGISTRY_LOCAL_MACHINE, kRunKey, name);
}

// The operator's start came first: the recovery starts nothing more.
TEST_F(RecoverTest, TheRecoveryStartsNothingWhileTheOperatorsStartIsOnItsWay) {
    const std::string file = RecoverFileFromFixture("1");
    // The test takes the claim in the operator's place and holds it through the whole recovery,
    // which must then leave the start hook uncalled.
    ASSERT_EQ(ClaimCycleStart(), 1);
    ScriptedResponder responder;
    RunRecovery(file, RECOVER_STATUS_RUNNING);
    EXPECT_EQ(starts_, 0);
    ReleaseCycleStart();
}
