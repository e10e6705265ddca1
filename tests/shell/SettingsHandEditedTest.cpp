// A copy of the edition's demo settings file edited by hand, as a newcomer
// edits one in a text editor, loaded against the demo instrument through
// the program's two ways in: the Load button of the program connected with
// the demo's table, and the file named at start (ORVANE_SETTINGS_FILE), as
// scripts/demo starts the program. A file is loaded whole or refused with
// its reason: an entry count that does not count the file's entry blocks, a
// file that ends early, and a number that is not wholly a number of its
// kind each refuse the load with a message naming the line, and leave the
// table and every setting as they were (the program saves the same file
// before and after); a header number beyond its control names the value
// taken instead; the demo file itself loads without a word and saves to the
// same bytes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ButtonThreads.h"
#include "ConfigurationEntry.h"
#include "DemoProgram.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "MeasureRecord.h"
#include "QvxSim.h"
#include "SettingsFile.h"
#include "SettingsFixture.h"
#include "Startup.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "TempFolder.h"
#include "UiDriver.h"
#include "UiResponder.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

using FileLines = std::vector<std::string>;

const std::string kNotLoaded =
    "\nThe file is not loaded: the table and the settings stay as they were.";

std::string Blocks(int blocks) {
    return blocks == 0   ? "no entry block"
           : blocks == 1 ? "1 entry block"
                         : std::to_string(blocks) + " entry blocks";
}

std::string CountRefused(const std::string& count, std::size_t line, int blocks) {
    return "The entry count \"" + count + "\" in line " + std::to_string(line) +
           " does not match the file, which holds " + Blocks(blocks) + "." + kNotLoaded;
}

std::string NumberRefused(const std::string& value, std::size_t line, const std::string& where,
                          const std::string& reason) {
    return "The value \"" + value + "\" in line " + std::to_string(line) + " (" + where +
           ") cannot be read.\n" + reason + kNotLoaded;
}

std::string EndsEarly(std::size_t line, const std::string& what) {
    return "The file structure is corrupt. It ends after line " + std::to_string(line) +
           ", where " + what + " should follow." + kNotLoaded;
}

std::string Unsupported(const std::string& what, const std::string& value,
                        const std::string& fallback) {
    return "The " + what + " \"" + value + "\" is not supported.\nThe default setting \"" +
           fallback + "\" will be used instead.";
}

std::size_t IndexOf(const FileLines& lines, const std::string& line) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == line) {
            return i;
        }
    }
    ADD_FAILURE() << "no line " << line;
    return 0;
}

int EntryBlocks(const FileLines& lines) {
    int blocks = 0;
    for (const std::string& line : lines) {
        blocks += line.rfind("# Entry number: ", 0) == 0 ? 1 : 0;
    }
    return blocks;
}

// The field lines of an entry block: alias, period, monitor configuration,
// input, input mode, then the numbers and the edition's parameters.
int EntryFields() {
    switch (EDITION) {
        case EDITION_BASIC:
            return 5;
        case EDITION_TS_ROUTER:
            return 7;
        case EDITION_DVB_S:
            return 15;
        case EDITION_IP:
            return 10;
        default:
            return 12;
    }
}

// A number line of the file: a header block's value, or a field of entry 2.
struct NumberLine {
    std::string label;  // the header label, or empty for an entry field
    int field = 0;      // the entry's field line, 1 the alias
    bool integer = true;
};

// Every number the edition's file holds: the entry's reals and integers
// first, then the header's.
std::vector<NumberLine> EditionNumberLines() {
    std::vector<NumberLine> lines;
    switch (EDITION) {
        case EDITION_DVB_T2:
            lines = {{"", 8, false}, {"", 11, true}};
            break;
        case EDITION_DVB_S:
            lines = {{"", 8, false}, {"", 9, false}, {"", 14, true}};
            break;
        case EDITION_DVB_TH:
            lines = {{"", 8, false}};
            break;
        case EDITION_J83:
            lines = {{"", 8, false}, {"", 11, false}};
            break;
        case EDITION_IP:
            lines = {{"", 9, true}};
            break;
        default:
            break;
    }
    if (EDITION != EDITION_BASIC) {
        lines.push_back({"", 6, true});
        lines.push_back({"", 7, true});
    }
    for (const char* label :
         {"# Auto resume time", "# Recover mode", "# Extra switching time", "# Enable logging"}) {
        lines.push_back({label, 0, true});
    }
    return lines;
}

// The index of a number line's value in the file.
std::size_t ValueIndex(const FileLines& lines, const NumberLine& number) {
    if (number.label.empty()) {
        return IndexOf(lines, "# Entry number: 2") + static_cast<std::size_t>(number.field);
    }
    return IndexOf(lines, number.label) + 1;
}

// A number written as the table would refuse it typed, and the reason.
struct Fault {
    std::string (*text)(const std::string& value, bool integer);
    std::string (*reason)(bool integer);
};

const Fault kFaults[] = {
    // A decimal comma.
    {[](const std::string& value, bool integer) {
         if (integer) {
             return value + ",5";
         }
         std::string text = value;
         text[text.find('.')] = ',';
         return text;
     },
     [](bool integer) {
         return std::string(integer ? "The line takes whole numbers only."
                                    : "Decimals take a point, not a comma.");
     }},
    // Letters after the digits, as "6.9abc".
    {[](const std::string& value, bool) { return value + "abc"; },
     [](bool) { return std::string("This is no number."); }},
    // A blank inside.
    {[](const std::string& value, bool) { return "1 " + value; },
     [](bool) { return std::string("A number has no blanks inside."); }},
    // Emptied.
    {[](const std::string&, bool) { return std::string(); },
     [](bool) { return std::string("The line needs a number."); }},
    // Beyond what the number's kind holds.
    {[](const std::string&, bool integer) {
         return std::string(integer ? "99999999999" : "1e999");
     },
     [](bool integer) {
         return std::string(integer ? "The line takes whole numbers from -2147483648 to 2147483647."
                                    : "The number is too large for the line.");
     }},
};

struct Case {
    std::string name;
    // Edits the file; returns the message the load shows ("" for none).
    std::function<std::string(FileLines&)> edit;
    bool refused = true;
    // After the load, when it is not refused.
    std::function<void()> check = nullptr;
    int state = STATE_READY;
};

// The blocks of a header that every edited file changes too, so that a
// load that applies any of it before it refuses the file shows.
void ChangeHeader(FileLines& lines, const std::string& folder) {
    lines[IndexOf(lines, "# Measurement folder") + 1] = folder;
    std::string& mode = lines[IndexOf(lines, "# File mode") + 1];
    mode = mode == "Create every minute" ? "Create every hour" : "Create every minute";
    std::string& limit = lines[IndexOf(lines, "# File size limit") + 1];
    limit = limit == "Max file size 1 MB" ? "Max file size 10 MB" : "Max file size 1 MB";
}

const ConfigurationEntry& LoadedEntry(std::size_t index) {
    static const ConfigurationEntry none;
    const ConfigurationList* list = TableGetLastUndoRedoStep();
    return list != nullptr && index < list->size() ? (*list)[index] : none;
}

std::vector<Case> Cases(int blocks) {
    std::vector<Case> cases;
    const auto count = [](const std::string& value) {
        return [value](FileLines& l) {
            const std::size_t at = IndexOf(l, "# Measurement table entry count") + 1;
            l[at] = value;
            return CountRefused(value, at + 1, EntryBlocks(l));
        };
    };
    cases.push_back({"a count of no number", count("ten")});
    cases.push_back({"a count with a letter inside", count("1O")});
    cases.push_back({"a count lower than the blocks", count(std::to_string(blocks - 1))});
    cases.push_back({"a count higher than the blocks", count(std::to_string(blocks + 26))});
    cases.push_back({"a count of zero with blocks", count("0")});
    cases.push_back({"a negative count", count("-1")});
    cases.push_back({"a file cut after an entry's label", [](FileLines& l) {
                         const std::size_t label =
                             IndexOf(l, "# Entry number: " + std::to_string(EntryBlocks(l)));
                         l.resize(label + 1);
                         return EndsEarly(label + 1,
                                          "line 1 of entry " + std::to_string(EntryBlocks(l)));
                     }});
    cases.push_back({"a file without its last line", [](FileLines& l) {
                         l.pop_back();
                         if (EDITION == EDITION_IP) {
                             return EndsEarly(l.size(),
                                              "the value of \"# IP to ASI transcoding "
                                              "for analyzer 8\"");
                         }
                         return EndsEarly(l.size(), "line " + std::to_string(EntryFields()) +
                                                        " of entry " +
                                                        std::to_string(EntryBlocks(l)));
                     }});

    const std::vector<NumberLine> numbers = EditionNumberLines();
    const std::size_t faults = std::size(kFaults);
    for (std::size_t i = 0; i < std::max(numbers.size(), faults); ++i) {
        const NumberLine number = numbers[i % numbers.size()];
        const Fault fault = kFaults[i % faults];
        cases.push_back(
            {"a number refused: " +
                 (number.label.empty() ? "field " + std::to_string(number.field) : number.label) +
                 " fault " + std::to_string(i % faults),
             [number, fault](FileLines& l) {
                 const std::size_t at = ValueIndex(l, number);
                 l[at] = fault.text(l[at], number.integer);
                 return NumberRefused(l[at], at + 1,
                                      number.label.empty() ? "entry 2" : "\"" + number.label + "\"",
                                      fault.reason(number.integer));
             }});
    }

    // What the table takes typed, the file gives it too: blanks around a
    // number, and a number beyond the column's range, which the table's
    // check then marks.
    if (EDITION != EDITION_BASIC) {
        cases.push_back({"blanks around a number",
                         [](FileLines& l) {
                             l[IndexOf(l, "# Entry number: 2") + 6] = "  12 ";
                             return std::string();
                         },
                         false, [] { EXPECT_EQ(LoadedEntry(1).measurementTime, 12); }});
        cases.push_back({"a measurement time below the table's",
                         [](FileLines& l) {
                             l[IndexOf(l, "# Entry number: 2") + 6] = "1";
                             return std::string();
                         },
                         false,
                         [] {
                             EXPECT_EQ(LoadedEntry(1).measurementTime, 1);
                             EXPECT_EQ(SettingsTest::ControlText(TEXT_STATUS),
                                       ">>> The minimum meas. time is 3 seconds...");
                         },
                         STATE_CONFIGURING});
    } else {
        cases.push_back({"blanks around a number",
                         [](FileLines& l) {
                             l[IndexOf(l, "# Auto resume time") + 1] = " 10  ";
                             return std::string();
                         },
                         false, [] { EXPECT_EQ(SettingsTest::ControlInt(RING_RESUME), 10); }});
    }
    cases.push_back({"an extra switching time beyond its field",
                     [](FileLines& l) {
                         l[IndexOf(l, "# Extra switching time") + 1] = "99";
                         return Unsupported("extra switching time", "99", "0");
                     },
                     false,
                     [] {
                         EXPECT_EQ(SettingsTest::ControlInt(NUMERIC_EXTRA_S_TIME), 0);
                         EXPECT_EQ(Measure.extraSwitchingTime, 0);
                     }});
    cases.push_back({"a logging switch beyond its box",
                     [](FileLines& l) {
                         l[IndexOf(l, "# Enable logging") + 1] = "2";
                         return Unsupported("logging switch", "2", "1");
                     },
                     false, [] { EXPECT_EQ(Io.loggingEnabled, 1); }});
    return cases;
}

std::string Join(const FileLines& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

class SettingsHandEditedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("ORVANE_REGISTRY", (temp_ / "registry").c_str(), 1);
        demo_ = DemoSettingsFile(sim_.Address());
        demoPath_ = temp_ / "demo.cfg";
        SettingsTest::WriteBytes(demoPath_, demo_);
        editedFolder_ = temp_ / "edited-out";
    }
    void TearDown() override { unsetenv("ORVANE_REGISTRY"); }

    static void Start() {
        static char name[] = "orvane";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(StartUpProgram(1, argv), 0);
    }

    // Waits for a load that runs on a button thread, then lets the main
    // thread take what the load left for it.
    static void Settle() {
        EXPECT_EQ(WaitForButtonThreads(60000), 1) << "the load did not end";
        DispatchPending();
    }

    // The settings and the configuration as the program saves them now.
    std::string Saved() {
        const std::string path = temp_ / "saved.cfg";
        EXPECT_EQ(SaveSettings(path.c_str()), 1);
        return SettingsTest::ReadBytes(path);
    }

    // The case's file, written where the operator keeps it.
    std::string Write(const Case& c, std::string& message) {
        FileLines lines = SettingsTest::Lines(demo_);
        ChangeHeader(lines, editedFolder_);
        message = c.edit(lines);
        const std::string path = temp_ / "edited.cfg";
        SettingsTest::WriteBytes(path, Join(lines));
        return path;
    }

    // The load's popups after the file dialog: the one message expected.
    static void ExpectMessages(const std::vector<ScriptedResponder::Asked>& asked,
                               const std::string& message) {
        std::vector<std::string> texts;
        for (const ScriptedResponder::Asked& a : asked) {
            if (a.request.kind == PopupKind::Message) {
                texts.push_back(a.request.text);
                EXPECT_EQ(a.request.caption, "Load configuration");
            }
        }
        const std::vector<std::string> expected =
            message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message};
        EXPECT_EQ(texts, expected);
    }

    // Presses Load and chooses path, then waits for the load to end.
    void PressLoad(const std::string& path, const std::string& message) {
        ScriptedResponder responder;
        responder.Accept(path);
        responder.Accept();
        ASSERT_EQ(Press(Gui.mainPanel, PICTUREBUTTON_LOAD), 0);
        DispatchPending();
        Settle();
        std::vector<ScriptedResponder::Asked> asked = responder.AskedPopups();
        ASSERT_FALSE(asked.empty()) << "the Load button opened no file dialog";
        EXPECT_EQ(asked[0].request.kind, PopupKind::FileOpen);
        ExpectMessages(asked, message);
    }

    void ExpectAccepted(const Case& c) {
        EXPECT_EQ(Main.state, c.state) << SettingsTest::ControlText(TEXT_STATUS);
        EXPECT_EQ(SettingsTest::Rows(), blocks_);
        EXPECT_EQ(Io.measurementFolder.Get(), editedFolder_);
        if (c.check) {
            c.check();
        }
    }

    QvxSim sim_{DemoSource("sim/scenarios/demo.json")};
    TempFolder temp_;
    std::string demo_;
    std::string demoPath_;
    std::string editedFolder_;
    int blocks_ = EntryBlocks(SettingsTest::Lines(DemoSettingsFile("127.0.0.1")));
};

TEST_F(SettingsHandEditedTest, TheLoadButtonLoadsAFileWholeOrRefusesItAndChangesNothing) {
    Start();
    PressLoad(demoPath_, "");
    ASSERT_EQ(Main.state, STATE_READY) << SettingsTest::ControlText(TEXT_STATUS);
    ASSERT_EQ(SettingsTest::Rows(), blocks_);
    // What the program wrote loads as it was: saved, it is the same file.
    EXPECT_EQ(Saved(), demo_);

    for (const Case& c : Cases(blocks_)) {
        SCOPED_TRACE(c.name);
        const std::string before = Saved();
        const std::string title = Gui.settingsFileName.Get();
        std::string message;
        const std::string path = Write(c, message);
        PressLoad(path, message);
        if (c.refused) {
            EXPECT_EQ(Main.state, STATE_READY);
            EXPECT_EQ(SettingsTest::Rows(), blocks_);
            EXPECT_EQ(Saved(), before) << "the table or a setting changed";
            EXPECT_EQ(Gui.settingsFileName.Get(), title);
            EXPECT_FALSE(std::filesystem::exists(editedFolder_)) << "the file's folder was made";
            continue;
        }
        ExpectAccepted(c);
        // Back to the demo's table and settings for the next case.
        PressLoad(demoPath_, "");
        std::filesystem::remove_all(editedFolder_);
    }
    TearDownProgram();
}

TEST_F(SettingsHandEditedTest, AFileNamedAtStartIsLoadedWholeOrRefusedAndChangesNothing) {
    // What a program shows that loaded nothing.
    Start();
    const std::string fresh = Saved();
    TearDownProgram();

    for (const Case& c : Cases(blocks_)) {
        SCOPED_TRACE(c.name);
        std::string message;
        const std::string path = Write(c, message);
        setenv("ORVANE_SETTINGS_FILE", path.c_str(), 1);
        {
            ScriptedResponder responder;
            responder.Accept();
            Start();
            Settle();
            ExpectMessages(responder.AskedPopups(), message);
        }
        unsetenv("ORVANE_SETTINGS_FILE");
        if (c.refused) {
            EXPECT_EQ(Main.state, STATE_NO_DEVICE) << "connected to the file's instrument";
            EXPECT_EQ(SettingsTest::Rows(), 0);
            EXPECT_EQ(Saved(), fresh) << "the table or a setting changed";
            EXPECT_EQ(Gui.settingsFileName.Get(), "");
            EXPECT_FALSE(std::filesystem::exists(editedFolder_)) << "the file's folder was made";
        } else {
            ExpectAccepted(c);
            std::filesystem::remove_all(editedFolder_);
        }
        TearDownProgram();
    }
}

}  // namespace
