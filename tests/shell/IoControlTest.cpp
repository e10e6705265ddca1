// The file-I/O module: its set-up, the input lines of the settings file, the
// port capability test, the measurement folder and the path shortening.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "Files.h"
#include "GuiRecord.h"
#include "IoControl.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "OutputFile.h"
#include "PanelResources.h"
#include "QvxControl.h"
#include "SmallDisk.h"
#include "TempFolder.h"
#include "UiResponder.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

// The index is the zero-based analyzer slot: field 0 belongs to "A1" of the input table, field 7
// to "A8". The offline tests compare slot n with field n, so the order here must follow the slots.
const int kMacFields[8] = {TEXT_ANALYZER_MAC_1, TEXT_ANALYZER_MAC_2, TEXT_ANALYZER_MAC_3,
                           TEXT_ANALYZER_MAC_4, TEXT_ANALYZER_MAC_5, TEXT_ANALYZER_MAC_6,
                           TEXT_ANALYZER_MAC_7, TEXT_ANALYZER_MAC_8};

// The tests work on the program's global records, not on objects of their own, so each test starts
// from a newly loaded main panel and a Qvx record filled from scratch. Io and
// Main.programDirectory are not set here; a test that depends on them sets them itself.
class IoControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The panel is loaded from the registered resources, so the registration comes first.
        RegisterOrvanePanelResources();
        Gui.mainPanel = LoadPanel(0, GUI_RESOURCE, PANEL_MAIN);
        // A fatal failure in SetUp keeps the test body from running, so no test reads or writes
        // fields of a panel that did not load. TearDown runs all the same.
        ASSERT_GT(Gui.mainPanel, 0);
        Main.offlineMode = 0;
        // Two analyzers: A1 with ports 1, 2 and 4 usable (3 is not), A2 with
        // two ports.
        Qvx = QvxInstrument{};
        // Online lookups must stop at this count, although the array behind it holds more entries;
        // the third analyzer below is filled to prove that.
        Qvx.analyzerCount = 2;
        Qvx.analyzers[0].mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
        Qvx.analyzers[0].portCount = 4;
        // Array indexes start at 0 and port numbers at 1, so 0, 1 and 3 mean the ports 1, 2 and 4.
        // Port 3 lies within portCount but stays unusable, which tells "exists" from "may be
        // used".
        for (int p : {0, 1, 3}) {
            Qvx.analyzers[0].ports[static_cast<std::size_t>(p)].usable = 1;
        }
        Qvx.analyzers[1].mac = {0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03};
        Qvx.analyzers[1].portCount = 2;
        Qvx.analyzers[1].ports[0].usable = 1;
        Qvx.analyzers[1].ports[1].usable = 1;
        // Behind the count: never offered.
        Qvx.analyzers[2].mac = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
        Qvx.analyzers[2].portCount = 1;
        Qvx.analyzers[2].ports[0].usable = 1;
    }
    void TearDown() override {
        Main.offlineMode = 0;
        Qvx = QvxInstrument{};
        // The MAC texts an offline test has put into the fields are dropped with the panel, so
        // they cannot fill slots for the next test.
        DiscardPanel(Gui.mainPanel);
    }

    // Takes the zero-based slot, not the number shown in "A1"; the index is not checked, so it
    // must be 0 to 7.
    static std::string MacText(int analyzer) {
        std::string text;
        GetCtrlVal(Gui.mainPanel, kMacFields[analyzer], text);
        return text;
    }
    static void SetMacText(int analyzer, const std::string& text) {
        SetCtrlVal(Gui.mainPanel, kMacFields[analyzer], text);
    }

    // GoogleTest builds a new fixture object for each test, so each has its own folder, which
    // outlives TearDown.
    TempFolder temp_;
};

// The result starts as "untouched", so a call that leaves its output unwritten fails the
// comparison, also where an empty text is expected.
std::string ShortenedTo(const std::string& text, int n) {
    std::string shortened = "untouched";
    CopyNthLastCharacters(text, n, shortened);
    return shortened;
}

}  // namespace

// The result has at most n - 1 characters, and a text is kept whole only up to n - 2. With n = 40,
// 38 characters stay, while 39 already become three dots and the last 36, again 39 in all. With n
// = 3 only two places are left, so "abcdef" shrinks to two dots; n = 0 gives an empty text.
TEST(CopyNthLastCharacters, KeepsShortTextsAndCutsLongOnesFromTheFront) {
    const std::string digits = "0123456789012345678901234567890123456789012345678901234567890123";
    struct Case {
        std::string text;
        int n;
        std::string shortened;
    };
    const Case cases[] = {
        {digits.substr(0, 38), 40, digits.substr(0, 38)},
        {digits.substr(0, 39), 40, "..." + digits.substr(3, 36)},
        {digits.substr(0, 64), 40, "..." + digits.substr(28, 36)},
        {"", 40, ""},
        {digits.substr(0, 58), 60, digits.substr(0, 58)},
        {digits.substr(0, 59), 60, "..." + digits.substr(3, 56)},
        {"abcdef", 3, ".."},
        {"a", 3, "a"},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        const std::string result = ShortenedTo(c.text, c.n);
        EXPECT_EQ(result, c.shortened) << c.text.size() << " characters, n " << c.n;
        // Zero is handled apart because n - 1 would be -1, which turns into a huge value as a
        // size_t and would let a result of any length pass.
        EXPECT_LE(result.size(), static_cast<std::size_t>(c.n > 0 ? c.n - 1 : 0));
    }
}

// Covers both ways to write a line: from the table's text, with both numbers counted from 1, and
// from a pair of numbers, where only the port counts from 1. So "A2 P2" and the pair 1, 2 give the
// same line.
TEST_F(IoControlTest, OnlineInputLinesNameTheAnalyzerByItsMac) {
    struct Case {
        const char* input;
        const char* line;
    };
    const Case cases[] = {
        {"A1 P1", "Analyzer 00:1A:2B:3C:4D:5E Port 1"},
        {"A1 P4", "Analyzer 00:1A:2B:3C:4D:5E Port 4"},
        {"A2 P2", "Analyzer AB:CD:EF:01:02:03 Port 2"},
        // No analyzer port: a line that no load matches.
        {"A9 P1", UNASSIGNED_INPUT_LINE},
        {"A0 P1", UNASSIGNED_INPUT_LINE},
        {"A1 P5", UNASSIGNED_INPUT_LINE},
        {"A1 P12", UNASSIGNED_INPUT_LINE},
        {"A1P1", UNASSIGNED_INPUT_LINE},
        {"", UNASSIGNED_INPUT_LINE},
    };
    for (const Case& c : cases) {
        std::string line;
        InputStringToMacAndPort(c.input, line);
        EXPECT_EQ(line, c.line) << c.input;
    }

    struct RouterCase {
        int analyzer;
        int port;
        const char* line;
    };
    // Only the ranges count here, analyzer 0 to 7 and port 1 to 4, not analyzerCount or the usable
    // flag: slot 7 is unfilled and still gives a line, with a MAC of zeros.
    const RouterCase routerCases[] = {
        {0, 1, "Analyzer 00:1A:2B:3C:4D:5E Port 1"},
        {1, 2, "Analyzer AB:CD:EF:01:02:03 Port 2"},
        {7, 4, "Analyzer 00:00:00:00:00:00 Port 4"},
        {-1, 1, UNASSIGNED_INPUT_LINE},  // the router feeds no input
        {-1, -1, UNASSIGNED_INPUT_LINE},
        {8, 1, UNASSIGNED_INPUT_LINE},
        {0, 0, UNASSIGNED_INPUT_LINE},
        {0, 5, UNASSIGNED_INPUT_LINE},
    };
    // The pair of numbers takes its MAC from the Qvx record in both modes, so the same
    // expectations hold offline, where the MAC fields of the panel play no part.
    for (const bool offline : {false, true}) {
        Main.offlineMode = offline ? 1 : 0;
        for (const RouterCase& c : routerCases) {
            std::string line;
            InputToMacAndPort(c.analyzer, c.port, line);
            EXPECT_EQ(line, c.line) << c.analyzer << " " << c.port << (offline ? " offline" : "");
        }
    }
}

// The way back from a line to an input, online. A match gives the table's text, the zero-based
// analyzer and the port; a miss returns 0, hands the line back as the text and sets both numbers
// to -1.
TEST_F(IoControlTest, OnlineLinesMatchUsablePortsByTheMacsOctets) {
    struct Case {
        const char* line;
        int result;
        const char* input;
        int analyzer;
        int port;
    };
    // Octets are compared as hexadecimal numbers, so case and leading zeros do not matter, but the
    // rest of the line must fit exactly, down to "Port 02" being refused. The octet 103 is one to
    // keep: cut to eight bits it would be 03 and match analyzer 2 wrongly.
    const Case cases[] = {
        {"Analyzer 00:1A:2B:3C:4D:5E Port 1", 1, "A1 P1", 0, 1},
        {"Analyzer 00:1A:2B:3C:4D:5E Port 4", 1, "A1 P4", 0, 4},
        {"Analyzer AB:CD:EF:01:02:03 Port 2", 1, "A2 P2", 1, 2},
        {"Analyzer 00:1A:2B:3C:4D:5E Port 3", 0, nullptr, -1, -1},  // not usable
        // The MAC by its octets, as an operator may have typed it offline.
        {"Analyzer ab:cd:ef:01:02:03 Port 2", 1, "A2 P2", 1, 2},
        {"Analyzer AB:CD:EF:1:2:3 Port 2", 1, "A2 P2", 1, 2},
        {"Analyzer 0:1a:2b:3c:4d:5e Port 4", 1, "A1 P4", 0, 4},
        {"Analyzer AB:CD:EF:01:02 Port 2", 0, nullptr, -1, -1},
        {"Analyzer AB:CD:EF:01:02:03:04 Port 2", 0, nullptr, -1, -1},
        {"Analyzer AB:CD:EF:01:02:103 Port 2", 0, nullptr, -1, -1},
        {"Analyzer AB:CD:EF:01:02:03 Port 2 ", 0, nullptr, -1, -1},
        {"analyzer AB:CD:EF:01:02:03 Port 2", 0, nullptr, -1, -1},
        {"Analyzer AB:CD:EF:01:02:03 Port 02", 0, nullptr, -1, -1},
        {"Analyzer AB:CD:EF:01:02:03 Port 3", 0, nullptr, -1, -1},  // no such port
        {"Analyzer 11:22:33:44:55:66 Port 1", 0, nullptr, -1, -1},  // behind the count
        {UNASSIGNED_INPUT_LINE, 0, nullptr, -1, -1},
        {"", 0, nullptr, -1, -1},
    };
    for (const Case& c : cases) {
        std::string input;
        // 99 is neither a valid result nor the -1 of a miss, so an output that was never written
        // shows up in both kinds of case.
        int analyzer = 99;
        int port = 99;
        EXPECT_EQ(StringToInput(c.line, input, &analyzer, &port), c.result) << c.line;
        // A case without an input expects the line itself back, so an unmatched text is not lost.
        EXPECT_EQ(input, c.input != nullptr ? c.input : c.line);
        EXPECT_EQ(analyzer, c.analyzer) << c.line;
        EXPECT_EQ(port, c.port) << c.line;
    }
    // A router input keeps its text and leaves the caller's numbers alone.
    std::string input;
    // Values other than -1 and 0, so that a router line that resets the numbers would be noticed.
    int analyzer = 5;
    int port = 3;
    EXPECT_EQ(StringToInput("Router input 007", input, &analyzer, &port), 1);
    EXPECT_EQ(input, "Router input 007");
    EXPECT_EQ(analyzer, 5);
    EXPECT_EQ(port, 3);
    EXPECT_EQ(StringToInput("Analyzer 00:1A:2B:3C:4D:5E Port 1", input), 1) << "no outputs";

    // Every usable port survives the way through the file.
    for (const char* table : {"A1 P1", "A1 P2", "A1 P4", "A2 P1", "A2 P2"}) {
        // These five are the usable ports of the fixture. Writing and reading must agree on the
        // form of the line, or a saved input would come back as unassigned.
        std::string line;
        InputStringToMacAndPort(table, line);
        EXPECT_EQ(StringToInput(line, input), 1) << line;
        EXPECT_EQ(input, table);
    }
}

// Offline the panel's MAC fields are the analyzer list: a line with a new MAC writes it into the
// first empty field, and the slot's number becomes the analyzer. The fields must therefore start
// out empty, and the order of the calls decides the numbers.
TEST_F(IoControlTest, OfflineLinesFillTheAnalyzerSlotsInTheOrderTheirMacsAppear) {
    Main.offlineMode = 1;
    for (int a = 0; a < 8; ++a) {
        SetMacText(a, EMPTY_MAC_TEXT);
    }
    // Builds a line whose MAC differs only in its last octet: lineOf(5, 3) ends its MAC in 05 and
    // names port 3.
    auto lineOf = [](int n, int port) {
        char line[64];
        std::snprintf(line, sizeof line, "Analyzer 02:00:00:00:00:%02X Port %d", n, port);
        return std::string(line);
    };
    // Ports run through 1 to 4 twice, so n = 5 asks for port 2 and becomes "A6 P2" with analyzer
    // 5.
    for (int n = 0; n < 8; ++n) {
        std::string input;
        int analyzer = 99;
        int port = 99;
        ASSERT_EQ(StringToInput(lineOf(n, n % 4 + 1), input, &analyzer, &port), 1);
        EXPECT_EQ(input, "A" + std::to_string(n + 1) + " P" + std::to_string(n % 4 + 1));
        EXPECT_EQ(analyzer, n);
        EXPECT_EQ(port, n % 4 + 1);
        // The MAC starts behind the nine characters of "Analyzer " and is 17 characters long, six
        // octets of two digits with five colons.
        EXPECT_EQ(MacText(n), lineOf(n, 1).substr(9, 17));
    }
    // A MAC seen before finds its slot; a ninth finds none.
    std::string input;
    EXPECT_EQ(StringToInput(lineOf(5, 3), input), 1);
    EXPECT_EQ(input, "A6 P3");
    int analyzer = 99;
    int port = 99;
    // All eight fields are taken, so the ninth MAC is treated like any line without a match: the
    // text stays and the numbers become -1.
    EXPECT_EQ(StringToInput(lineOf(8, 1), input, &analyzer, &port), 0);
    EXPECT_EQ(input, lineOf(8, 1));
    EXPECT_EQ(analyzer, -1);
    EXPECT_EQ(port, -1);

    // Written back with the fields' texts.
    std::string line;
    InputStringToMacAndPort("A6 P3", line);
    EXPECT_EQ(line, lineOf(5, 3));
}

// With no instrument to check against, the shape of the line is the only test before a field is
// filled, so it is strict about spaces, case, the MAC's length and the port range 1 to 4.
TEST_F(IoControlTest, OfflineLinesAreReadOnlyInTheirExactShape) {
    Main.offlineMode = 1;
    for (int a = 0; a < 8; ++a) {
        SetMacText(a, EMPTY_MAC_TEXT);
    }
    const char* const refused[] = {
        "Analyzer 00:1A:2B Port 1",              // MAC too short
        "Analyzer 00:1A:2B:3C:4D:5E:6F Port 1",  // too long
        "Analyzer 00:1A:2B:3C:4D:5E Port 0",
        "Analyzer 00:1A:2B:3C:4D:5E Port 5",
        "Analyzer 00:1A:2B:3C:4D:5E Port 12",
        "Analyzer 00:1A:2B:3C:4D:5E Port 1 ",
        "Analyzer 00:1A:2B:3C:4D:5E  Port 1",
        "analyzer 00:1A:2B:3C:4D:5E Port 1",
        "Analyzer 00:1A:2B:3C:4D:5E port 1",
        UNASSIGNED_INPUT_LINE,
        "",
    };
    for (const char* line : refused) {
        std::string input;
        int analyzer = 99;
        EXPECT_EQ(StringToInput(line, input, &analyzer), 0) << line;
        EXPECT_EQ(input, line);
        EXPECT_EQ(analyzer, -1);
    }
    // A refused line must not use up one of the eight slots, or later good lines would get other
    // numbers or find no place.
    for (int a = 0; a < 8; ++a) {
        EXPECT_EQ(MacText(a), EMPTY_MAC_TEXT) << "no slot taken";
    }
    // The operator's own text, as typed, is matched exactly.
    SetMacText(0, "00:1a:2b:3c:4d:5e");
    std::string input;
    // The text typed into field 0 is found, so the line is analyzer 1.
    EXPECT_EQ(StringToInput("Analyzer 00:1a:2b:3c:4d:5e Port 2", input), 1);
    EXPECT_EQ(input, "A1 P2");
    // Offline the MACs are compared as texts, unlike online: the upper-case spelling does not
    // match field 0 and takes the next empty slot, "A2".
    EXPECT_EQ(StringToInput("Analyzer 00:1A:2B:3C:4D:5E Port 2", input), 1);
    EXPECT_EQ(input, "A2 P2") << "another case is another MAC";
}

// Each mode name must lead to its own slot and no other, so every mode is asked while just one
// slot is set. The port used lies behind analyzer 2's portCount and is not usable, which shows
// that the answer rests on the capability slots alone.
TEST_F(IoControlTest, PortCapabilityByInputMode) {
    const std::pair<const char*, PortCapabilitySlot> modes[] = {
        {"ASI", CAP_ASI},     {"310M", CAP_310M}, {"SPI", CAP_SPI},   {"DVBT", CAP_DVBT},
        {"DVBT2", CAP_DVBT2}, {"DVBS", CAP_DVBS}, {"IP", CAP_IP},     {"DVBC", CAP_DVBC},
        {"J83B", CAP_J83B},   {"J83C", CAP_J83C}, {"ATSC", CAP_ATSC},
    };
    for (const auto& [mode, slot] : modes) {
        // Only that mode's slot is set, on port 3 of analyzer 2.
        Qvx.analyzers[1].ports[2].capability = {};
        Qvx.analyzers[1].ports[2].capability[static_cast<std::size_t>(slot)] = 1;
        for (const auto& [other, otherSlot] : modes) {
            EXPECT_EQ(CheckAnalyzerPortCapability(1, 3, other), other == mode ? 1 : 0)
                << mode << " set, " << other << " asked";
        }
        // Port 2 of the same analyzer has no capability set, so a lookup that is off by one port
        // would not go unnoticed.
        EXPECT_EQ(CheckAnalyzerPortCapability(1, 2, mode), 0) << "another port";
    }
    // With every slot set, a 0 in the cases below can only come from the check of the arguments or
    // of the mode's name.
    Qvx.analyzers[1].ports[2].capability.fill(1);
    struct Case {
        int analyzer;
        int port;
        const char* mode;
        int result;
    };
    // Port 0 is capable of whatever is asked, even an unknown mode, as long as the analyzer is 0
    // to 7. Otherwise the port must be 1 to 4 and the mode spelled exactly; numbers far outside
    // must be turned away before they index the arrays.
    const Case cases[] = {
        {1, 3, "DVBT", 1},     {1, 3, "dvbt", 0}, {1, 3, "", 0},      {1, 3, "ASI ", 0},
        {1, 0, "none", 1},     {7, 0, "IP", 1},   {-1, 3, "DVBT", 0}, {1, -1, "DVBT", 0},
        {-1, 0, "DVBT", 0},    {8, 1, "DVBT", 0}, {1, 5, "DVBT", 0},  {1, 1000, "DVBT", 0},
        {-1000, 1, "DVBT", 0}, {8, 0, "DVBT", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckAnalyzerPortCapability(c.analyzer, c.port, c.mode), c.result)
            << c.analyzer << " " << c.port << " " << c.mode;
    }
}

// CreateDir leaves an existing folder alone and makes a missing one, but only its last level. If
// that fails, it shows the reason, then a folder chooser, and writes the choice back through its
// parameter.
TEST_F(IoControlTest, CreateDirAsksForAnotherFolderWhenItCannotCreateOne) {
    { std::ofstream(temp_ / "plain") << "a file"; }
    ASSERT_EQ(mkdir((temp_ / "exists").c_str(), 0700), 0);
    // This folder is never made, so getting it back shows that the choice is taken as it is.
    const std::string chosen = temp_ / "chosen";
    struct Case {
        std::string folder;
        const char* reason;  // nullptr: nothing shown
        bool createdHere;
    };
    // The cases fail in different ways: a parent that is missing, a parent that is a plain file, a
    // plain file in the folder's place, and a name of 300 characters, over the usual limit of 255
    // for one name.
    const Case cases[] = {
        {temp_ / "exists", nullptr, false},
        {temp_ / "new", nullptr, true},
        {temp_ / "missing/new", "One of the path components not found.", false},
        {temp_ / "plain/new", "One of the path components not found.", false},
        {temp_ / "plain", "Invalid path.", false},
        {temp_ / std::string(300, 'n'), "Invalid path.", false},
    };
    // The message is expected to belong to this window, which the ownerPanel check below compares.
    Main.windowHandle = Gui.mainPanel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.substr(0, 80));
        // A new responder for each case keeps answers left unused by one case, as when nothing is
        // asked, from reaching the next. The answers are given in order: first the message, then
        // the chooser.
        ScriptedResponder responder;
        responder.Accept();
        responder.Accept(chosen);
        std::string folder = c.folder;
        CreateDir("Load configuration", folder);
        const std::vector<ScriptedResponder::Asked> asked = responder.AskedPopups();
        if (c.reason == nullptr) {
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(folder, c.folder);
            EXPECT_TRUE(FolderExists(folder));
            continue;
        }
        // Stops here if the count is wrong, because the checks below index both entries.
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0].request.kind, PopupKind::Message);
        EXPECT_EQ(asked[0].request.caption, "Load configuration");
        EXPECT_EQ(asked[0].request.ownerPanel, Gui.mainPanel);
        EXPECT_EQ(asked[0].request.text, std::string("The current directory is invalid.\n\n"
                                                     "Reason: ") +
                                             c.reason +
                                             "\n\nPlease choose a new one in the next dialog.");
        EXPECT_EQ(asked[1].request.kind, PopupKind::Folder);
        EXPECT_EQ(asked[1].request.caption, "Please specify where to store the log files");
        // The chooser opens at the folder that failed, not at the working directory.
        EXPECT_EQ(asked[1].request.directory, c.folder);
        EXPECT_TRUE(asked[1].request.allowCancel);
        EXPECT_TRUE(asked[1].request.allowMakeFolder);
        EXPECT_EQ(folder, chosen) << "the chosen folder, not checked again";
    }

    // A cancelled chooser leaves the working directory.
    ScriptedResponder responder;
    responder.Accept();
    responder.Decline();
    std::string folder = temp_ / "missing/again";
    CreateDir("Program initialisation", folder);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(folder, cwd);
    EXPECT_EQ(responder.Unexpected(), 0u);
}

TEST_F(IoControlTest, CreateDirOnAReadOnlyOrFullDisk) {
    SmallDisk readOnly(1 << 20, MS_RDONLY);
    // On a tmpfs the root directory takes the single inode allowed, so making a folder fails for
    // lack of space although no data is stored.
    SmallDisk full(1 << 20, 0, "nr_inodes=1");
    // Mounting needs rights that a test run may not have, so the test is skipped then instead of
    // failing.
    if (!readOnly.Mounted() || !full.Mounted()) {
        GTEST_SKIP() << "no disk of its own: " << readOnly.Failure() << full.Failure();
    }
    const std::pair<std::string, const char*> cases[] = {
        {readOnly / "Output", "Access denied."},
        {full / "Output", "Disk is full."},
    };
    for (const auto& [path, reason] : cases) {
        ScriptedResponder responder;
        responder.Accept();
        responder.Accept(temp_.path());
        std::string folder = path;
        CreateDir("Program initialisation", folder);
        const std::vector<ScriptedResponder::Asked> asked = responder.AskedPopups();
        ASSERT_EQ(asked.size(), 2u) << path;
        // The line break is part of the search, so a longer reason that merely begins the same
        // does not match.
        EXPECT_NE(asked[0].request.text.find(std::string("Reason: ") + reason + "\n"),
                  std::string::npos)
            << asked[0].request.text;
        EXPECT_EQ(folder, temp_.path());
    }
}

TEST_F(IoControlTest, InitialisationMakesTheOutputFolderOfTheProgram) {
    // The two rings are set before the initialisation because it reads the file mode and the size
    // limit from them.
    SetCtrlIndex(Gui.mainPanel, RING_FILE_MODE, FILE_MODE_EVERY_MINUTE);
    SetCtrlIndex(Gui.mainPanel, RING_FILE_LIMIT, FILE_LIMIT_1MB);
    // These three start with values opposite to the expected ones, so the checks below prove that
    // the initialisation sets them.
    Io.wantToSave = 1;
    Io.loggingEnabled = 0;
    Io.settingsFileHandle = 5;
    // A program folder long enough for the field to shorten it.
    const std::string program = temp_ / "a-program-folder-with-a-long-name";
    // The program folder must exist first, since only the "Output" level below it is made.
    ASSERT_EQ(mkdir(program.c_str(), 0700), 0);
    Main.programDirectory = program;
    ScriptedResponder responder;
    Init_IoControl();
    EXPECT_TRUE(responder.AskedPopups().empty());
    EXPECT_EQ(Io.measurementFolder.Get(), program + "/Output");
    EXPECT_TRUE(FolderExists(program + "/Output"));
    std::string shown;
    GetCtrlVal(Gui.mainPanel, TEXT_FOLDER, shown);
    const std::string folder = program + "/Output";
    // Only the display is shortened, to 39 characters as with n = 40; the record checked above
    // keeps the full path.
    EXPECT_EQ(shown, "..." + folder.substr(folder.size() - 36));
    EXPECT_EQ(Io.fileMode, FILE_MODE_EVERY_MINUTE);
    EXPECT_EQ(Io.fileSizeLimit, FILE_LIMIT_1MB);
    EXPECT_EQ(Io.wantToSave, 0);
    EXPECT_EQ(Io.loggingEnabled, 1);
    EXPECT_EQ(Io.settingsFileHandle, -1);

    // A folder cut to its 499 characters.
    SetMeasurementFolder(std::string(600, 'f'));
    // A path that is too long is cut and stored rather than refused.
    EXPECT_EQ(Io.measurementFolder.Get(), std::string(499, 'f'));
}

// The program folder does not exist, so "Output" below it cannot be made and the initialisation
// goes through CreateDir's message and chooser.
TEST_F(IoControlTest, InitialisationAsksWhenTheProgramFolderCannotTakeOne) {
    Main.programDirectory = temp_ / "gone";
    const std::string chosen = temp_ / "elsewhere";
    ASSERT_EQ(mkdir(chosen.c_str(), 0700), 0);
    ScriptedResponder responder;
    responder.Accept();
    responder.Accept(chosen);
    Init_IoControl();
    const std::vector<ScriptedResponder::Asked> asked = responder.AskedPopups();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].request.caption, "Program initialisation");
    // The chosen folder is used itself, without an "Output" added below it.
    EXPECT_EQ(Io.measurementFolder.Get(), chosen);
}
