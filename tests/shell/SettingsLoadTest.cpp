// Loading a settings file: every message of the load, the version gates, the
// inputs matched to the instrument's analyzers, as a table of files made from
// the edition's fixture; and the files of the other editions.

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Edition.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "MeasureRecord.h"
#include "OutputFile.h"
#include "RecoverRecord.h"
#include "RouterControl.h"
#include "SettingsFile.h"
#include "SettingsFixture.h"
#include "TableControl.h"
#include "UiResponder.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

using FileLines = std::vector<std::string>;

// Puts CRLF between the lines and after the last one only when asked, so a fixture that ends
// without a line end is written back the same way. {"a", "b"} with false gives "a\r\nb", with true
// "a\r\nb\r\n"; an empty list gives an empty text in both cases.
std::string Join(const FileLines& lines, bool lastLineEnd) {
    std::string bytes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        bytes += lines[i];
        if (i + 1 < lines.size() || lastLineEnd) {
            bytes += "\r\n";
        }
    }
    return bytes;
}

// Compares whole lines, so "# Entry number" does not find "# Entry number: 1". An absent label
// gives lines.size(), which callers have to test before they index with the result, unless they
// know that the fixture holds the label.
std::size_t LabelAt(const FileLines& lines, const std::string& label) {
    const auto found = std::find(lines.begin(), lines.end(), label);
    return found == lines.end() ? lines.size() : static_cast<std::size_t>(found - lines.begin());
}

// A value is the single line after its label. The bound at + 1 refuses both an absent label and a
// label in the last line, which has no value. A failed assertion leaves only this helper: the
// calling edit goes on with the lines unchanged.
void SetValue(FileLines& lines, const std::string& label, const std::string& value) {
    const std::size_t at = LabelAt(lines, label);
    ASSERT_LT(at + 1, lines.size()) << label;
    lines[at + 1] = value;
}

// A block is three lines: the blank line before the label, the label and its value. With the label
// at index 10, the half-open range removes 9, 10 and 11, so the blank line of the next block
// stays. The label must not be the first line, because the range starts one before it.
void RemoveBlock(FileLines& lines, const std::string& label) {
    const std::size_t at = LabelAt(lines, label);
    ASSERT_LT(at + 1, lines.size()) << label;
    lines.erase(lines.begin() + static_cast<long>(at) - 1,
                lines.begin() + static_cast<long>(at) + 2);
}

// Removes field line `field` (1-based after the label) of every entry.
void RemoveEntryField(FileLines& lines, int field) {
    // The label stays at index i after the erase, and the scan goes on with the line behind it, so
    // the shorter list makes it skip no entry. For a label at index 20, field 5 removes index 25.
    // The field must lie inside the entry; nothing here checks it.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("# Entry number", 0) == 0) {
            lines.erase(lines.begin() + static_cast<long>(i) + field);
        }
    }
}

// The entry fields after the alias: active period, monitor configuration,
// input, input mode (line 5).
constexpr int kInputModeField = 5;
// The DVB-T/H preselector: after the five common lines, the measurement
// time and cycles, the frequency and three rings.
constexpr int kPreselectorField = 12;

// How the program stands when the load begins. Run connects for CONNECTED; for the other two it
// installs a device activation instead, which is told to succeed only for NO_DEVICE.
enum class Start { CONNECTED, NO_DEVICE, NO_DEVICE_FAILING };

// One load as a row of a table. The defaults describe an unedited fixture that loads on a
// connected instrument with result 1 and without a message, so a case names only what differs. The
// designated initializers in the tables have to follow the order of these members, so a new member
// also fixes its place in every case that uses it.
struct Case {
    const char* name = "";
    // The editions the case applies to; empty: all.
    std::string editions = {};
    // Decides more than the connection: only a connected case starts with a row in the table, and
    // only there does Run check after a refusal that this row survived.
    Start start = Start::CONNECTED;
    // Works on the fixture's lines before they are written to disk. Left null, the fixture is
    // loaded unchanged, for cases that alter only the program's state.
    std::function<void(FileLines&)> edit = nullptr;
    int result = 1;
    // The messages of the load in order; a text ending in "..." is a prefix
    // of the table's report; an empty one stands for none.
    std::vector<std::string> messages = {};
    // Runs last, after the result, the messages and the common checks, and for refused files too.
    // A wrong number of messages ends Run before it gets here.
    std::function<void()> check = nullptr;
    // Before the load, after the program is set up.
    std::function<void()> prepare = nullptr;
};

// The version here is the text as the load reports it, which for an over-long value is the part
// that fitted the field, not the whole line of the file.
std::string Newer(const std::string& version) {
    return "The file was created by a newer software version (" + version +
           ") and is not compatible with this outdated one (2.56).\nPlease update your software "
           "to the latest version.";
}

// Does not end in kNotLoaded, unlike the other refusals that are worded as a corrupt structure or
// a wrong value. Append nothing to it when comparing.
std::string Corrupt(const std::string& label) {
    return "The file structure is corrupt. Label \"" + label + "\" was not found.";
}

// Belongs to loads that go on: the value is replaced by the fallback named in the text and the
// result stays 1, so cases with this message keep the default result.
std::string Unsupported(const std::string& what, const std::string& value,
                        const std::string& fallback) {
    return "The " + what + " \"" + value + "\" is not supported.\nThe default setting \"" +
           fallback + "\" will be used instead.";
}

// The ending of refusals that promise an unchanged program. It starts with a line break because it
// is appended to a finished sentence.
const std::string kNotLoaded =
    "\nThe file is not loaded: the table and the settings stay as they were.";

// Stands for the folder chooser, answered with /tmp.
const char* const kFolderChooser = "<folder>";

// Ends in "...", so Run compares only what stands before the dots; the items listed after it
// depend on the table. The same ending makes Run expect the caption "Configuration change" instead
// of "Load configuration".
const char* const kReplaced =
    "The following items could not be set and were replaced by default:\n\n...";

// The blocks and lines that files older than gate lack.
void MakeOlder(FileLines& l, const std::string& version) {
    // Versions are compared as text here, character by character. "1.022" is below "1.25" because
    // '0' is below '2', while "1.5" is above "1.32" because '5' is above '3'. A new gate has to be
    // checked against this order, not against the numeric one.
    SetValue(l, "# Version", version);
    if (version < "1.32") {
        RemoveBlock(l, "# Enable logging");
        // Only the label line changes, its value stays. This has to come before the gate of 1.021,
        // which removes the block by this older label and would otherwise not find it.
        l[LabelAt(l, "# Recover mode")] = "# Always run last measurement after a system startup";
    }
    if (version < "1.30") {
        RemoveBlock(l, "# Extra switching time");
    }
    // Not every fixture has this block, and RemoveBlock fails the test on an absent label, so its
    // presence is tested first.
    if (version < "1.25" && LabelAt(l, "# Router active destination") < l.size()) {
        RemoveBlock(l, "# Router active destination");
    }
    if (version < "1.021") {
        RemoveBlock(l, "# Always run last measurement after a system startup");
    }
    if (version < "1.020") {
        RemoveBlock(l, "# Auto resume time");
    }
    // Field 12 is removed before field 5. The other way round, the lines behind the input mode
    // would move up by one and 12 would hit the line after the preselector.
    if (EDITION == EDITION_DVB_TH && version < "2.00") {
        RemoveEntryField(l, kPreselectorField);
    }
    // The TS Router edition with its own inputs reads them from any file.
    if (version < "1.023" && EDITION != EDITION_TS_ROUTER) {
        // For "1.022" this leaves each entry without its input mode line, which is what makes the
        // load fall back to "Unknown" for the rows.
        RemoveEntryField(l, kInputModeField);
    }
}

// Builds the cases for the edition's first fixture. Expected line numbers are taken from that same
// file, so Run has to be given the same fixture as is read here.
std::vector<Case> Cases() {
    // The TS Router files keep their input modes in MakeOlder, so their rows need no replacement.
    // The empty text then stands for no message in the cases that share this variable.
    const std::string replacedUnlessRouter = EDITION == EDITION_TS_ROUTER ? "" : kReplaced;
    const FileLines fixture = SettingsTest::Lines(
        SettingsTest::ReadBytes(SettingsTest::FixturePath(SettingsTest::EditionFixtures()[0])));
    const std::size_t countLine = LabelAt(fixture, "# Measurement table entry count") + 2;
    const std::string extraTimeLine =
        std::to_string(LabelAt(fixture, "# Extra switching time") + 2);
    return {
        {.name = "newer version",
         .edit = [](FileLines& l) { SetValue(l, "# Version", "2.57"); },
         .result = 0,
         .messages = {Newer("2.57")}},
        {.name = "outdated version",
         .edit = [](FileLines& l) { SetValue(l, "# Version", "1.016"); },
         .result = 0,
         .messages = {"The file was created by an outdated software version (1.016) and is not "
                      "compatible with this one (2.56)."}},
        {.name = "a version text cut to its field",
         .edit = [](FileLines& l) { SetValue(l, "# Version", "2.56" + std::string(100, '9')); },
         .result = 0,
         .messages = {Newer("2.56" + std::string(27, '9'))}},
        // By text, 1.5 is newer than 1.32: every block is read but the
        // DVB-T/H preselector (from 2.00).
        {.name = "version 1.5 passes the gates as text",
         .edit = [](FileLines& l) { MakeOlder(l, "1.5"); },
         .check =
             [] {
                 // Passing as text, "1.5" is below only the gate of 2.00, so in DVB-T/H files
                 // MakeOlder takes out the preselector line and nothing else.
                 EXPECT_EQ(Main.state, STATE_READY);
                 if (EDITION == EDITION_DVB_TH) {
                     EXPECT_EQ(SettingsTest::Cell(1, 14), "Off");
                 }
             }},
        {.name = "the first line in capitals",
         .edit =
             [](FileLines& l) {
                 // Only the letters a to z are changed, so the line keeps its length and its other
                 // characters. The load still has to recognize the file, which shows that the case
                 // of this line does not matter.
                 std::transform(l[0].begin(), l[0].end(), l[0].begin(), [](char c) {
                     return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
                 });
             },
         .check = [] { EXPECT_EQ(SettingsTest::Rows(), 2); }},
        {.name = "a missing label",
         .edit = [](FileLines& l) { l[LabelAt(l, "# File mode")] = "# File mod"; },
         .result = 0,
         .messages = {Corrupt("# File mode")},
         .check = [] { EXPECT_NE(Io.measurementFolder.Get(), "/tmp") << "what came before"; }},
        {.name = "an entry label",
         .edit = [](FileLines& l) { l[LabelAt(l, "# Entry number: 2")] = "# Entry 2"; },
         .result = 0,
         .messages = {Corrupt("# Entry number")}},
        {.name = "an entry label with any number",
         .edit = [](FileLines& l) { l[LabelAt(l, "# Entry number: 2")] = "# Entry number: 77"; },
         .check = [] { EXPECT_EQ(SettingsTest::Rows(), 2); }},
        {.name = "an unknown file mode",
         .edit = [](FileLines& l) { SetValue(l, "# File mode", "Create every week"); },
         .messages = {Unsupported("file mode", "Create every week", "Create every day")},
         .check =
             [] {
                 // The fallback has to reach both the record and the ring on the panel; a load
                 // that set only one of them would leave them telling different things.
                 EXPECT_EQ(Io.fileMode, FILE_MODE_EVERY_DAY);
                 EXPECT_EQ(SettingsTest::ControlText(RING_FILE_MODE), "Create every day");
             }},
        {.name = "an unknown size limit",
         .edit = [](FileLines& l) { SetValue(l, "# File size limit", "max file size 10 MB"); },
         .messages = {Unsupported("file size limit", "max file size 10 MB",
                                  "Max file size 100 MB")},
         .check = [] { EXPECT_EQ(Io.fileSizeLimit, FILE_LIMIT_100MB); }},
        {.name = "an unknown auto resume time",
         .edit = [](FileLines& l) { SetValue(l, "# Auto resume time", "20"); },
         .messages = {Unsupported("auto resume time", "20", "Off")},
         .check = [] { EXPECT_EQ(SettingsTest::ControlInt(RING_RESUME), -1); }},
        {.name = "a recover mode out of range",
         .edit = [](FileLines& l) { SetValue(l, "# Recover mode", "7"); },
         .messages = {Unsupported("recover mode", "7", "Restore last state")},
         .check =
             [] {
                 // The mode was set to another value before the load, so this default can only
                 // come from the load. Without that step, a load that left the mode untouched
                 // would pass as well.
                 EXPECT_EQ(Recover.recoverMode, RECOVER_RESTORE_LAST_STATE);
                 EXPECT_EQ(SettingsTest::ControlInt(RING_RECOVER_MODE), 0);
             },
         .prepare = [] { Recover.recoverMode = RECOVER_RUN_LAST_SETTINGS; }},
        {.name = "a negative recover mode",
         .edit = [](FileLines& l) { SetValue(l, "# Recover mode", "-1"); },
         .messages = {Unsupported("recover mode", "-1", "Restore last state")},
         .check = [] { EXPECT_EQ(Recover.recoverMode, RECOVER_RESTORE_LAST_STATE); }},
        {.name = "an extra switching time out of range",
         .edit = [](FileLines& l) { SetValue(l, "# Extra switching time", "12"); },
         .messages = {Unsupported("extra switching time", "12", "0")},
         .check =
             [] {
                 // Measure held 5 before, so 0 proves that the refused 12 was replaced and not
                 // just skipped. The highest value known to be accepted here is the 9 of the next
                 // case.
                 EXPECT_EQ(SettingsTest::ControlInt(NUMERIC_EXTRA_S_TIME), 0);
                 EXPECT_EQ(Measure.extraSwitchingTime, 0);
             },
         .prepare = [] { Measure.extraSwitchingTime = 5; }},
        {.name = "an extra switching time in range",
         .edit = [](FileLines& l) { SetValue(l, "# Extra switching time", "9"); },
         .check = [] { EXPECT_EQ(Measure.extraSwitchingTime, 9); }},
        {.name = "logging off",
         .edit = [](FileLines& l) { SetValue(l, "# Enable logging", "0"); },
         .check =
             [] {
                 EXPECT_EQ(Io.loggingEnabled, 0);
                 // Starts at -1 so that a read of the attribute that sets nothing cannot pass for
                 // a hidden ring, which is 0.
                 int visible = -1;
                 GetCtrlAttribute(Gui.mainPanel, RING_FILE_MODE, CtrlAttr::Visible, visible);
                 EXPECT_EQ(visible, 0);
                 EXPECT_EQ(Gui.settingsChanged, 0) << "cleared by the load";
             }},
        // No logging block (logging on), and the old label of the recovery
        // mode.
        {.name = "a file of version 1.31",
         .edit =
             [](FileLines& l) {
                 // The value has to be set first: MakeOlder renames the label, and SetValue would
                 // then no longer find "# Recover mode".
                 SetValue(l, "# Recover mode", "2");
                 MakeOlder(l, "1.31");
             },
         .check =
             [] {
                 // The check box was cleared before the load, so logging is on only because the
                 // load turned it on for a file without the block.
                 EXPECT_EQ(Io.loggingEnabled, 1);
                 EXPECT_EQ(SettingsTest::ControlInt(CHECK_LOGGING), 1);
                 // The mode 2 written above arrives although it now stands under the old label, so
                 // both labels lead to the same setting.
                 EXPECT_EQ(Recover.recoverMode, RECOVER_PAUSE_LAST_SETTINGS);
             },
         .prepare = [] { SetCtrlVal(Gui.mainPanel, CHECK_LOGGING, 0); }},
        // No input modes: "Unknown", which the table's rebuild replaces.
        {.name = "a file of version 1.022",
         .edit = [](FileLines& l) { MakeOlder(l, "1.022"); },
         .messages = {replacedUnlessRouter},
         .check =
             [] {
                 // A file without this block sets the time to 0 instead of keeping the 5 from
                 // before, in contrast to the resume time and the recover mode in the next case.
                 EXPECT_EQ(Measure.extraSwitchingTime, 0);
                 EXPECT_NE(SettingsTest::Cell(1, 7), "Unknown");
             },
         .prepare = [] { Measure.extraSwitchingTime = 5; }},
        {.name = "version 1.017 has none of the later blocks",
         .edit = [](FileLines& l) { MakeOlder(l, "1.017"); },
         .messages = {replacedUnlessRouter},
         .check =
             [] {
                 // Without their blocks these two settings keep what the program had. Both were
                 // given values before the load that the checks can tell from a reset.
                 EXPECT_EQ(SettingsTest::ControlInt(RING_RESUME), 60) << "kept";
                 EXPECT_EQ(Recover.recoverMode, RECOVER_RUN_LAST_SETTINGS) << "kept";
             },
         .prepare =
             [] {
                 SetCtrlVal(Gui.mainPanel, RING_RESUME, 60);
                 Recover.recoverMode = RECOVER_RUN_LAST_SETTINGS;
             }},
        {.name = "the DVB-T/H preselector before 2.00",
         .editions = "T",
         .edit = [](FileLines& l) { MakeOlder(l, "1.40"); },
         .check =
             [] {
                 EXPECT_EQ(SettingsTest::Cell(1, 14), "Off");
                 EXPECT_EQ(SettingsTest::Cell(2, 14), "Off");
             }},
        // The file is refused before any of it is applied.
        {.name = "an entry count beyond the file",
         .edit =
             [](FileLines& l) {
                 // Two entry blocks stand against a count of 3. The file mode is changed as well,
                 // as a probe: had the header been applied before the count was compared, the mode
                 // would no longer be daily.
                 SetValue(l, "# Measurement table entry count", "3");
                 SetValue(l, "# File mode", "Create every minute");
             },
         .result = 0,
         .messages = {"The entry count \"3\" in line " + std::to_string(countLine) +
                      " does not match the file, which holds 2 entry blocks." + kNotLoaded},
         .check = [] { EXPECT_EQ(Io.fileMode, FILE_MODE_EVERY_DAY) << "the header is set"; }},
        // A number that the reader has to cut is none: at a NUL, or at the
        // end of its field.
        {.name = "a number with a NUL inside",
         .edit =
             [](FileLines& l) { SetValue(l, "# Extra switching time", std::string("3\0009", 3)); },
         .result = 0,
         .messages = {"The value \"3\" in line " + extraTimeLine +
                      " (\"# Extra switching time\") cannot be read.\nThis is no number." +
                      kNotLoaded}},
        {.name = "a number longer than its field",
         .edit = [](FileLines& l) { SetValue(l, "# Extra switching time", std::string(600, '0')); },
         .result = 0,
         .messages = {"The value \"" + std::string(511, '0') + "\" in line " + extraTimeLine +
                      " (\"# Extra switching time\") cannot be read.\nThe line is longer than 511 "
                      "characters." +
                      kNotLoaded}},
        {.name = "an entry count of 0 and no entry block",
         .edit =
             [](FileLines& l) {
                 SetValue(l, "# Measurement table entry count", "0");
                 // Starts at the blank line before the first entry and stops at the blank line
                 // before the transcoding block, which is kept with its separator. A fixture
                 // without that block is cut to its end. The range covers all entries, so the file
                 // agrees with its count of 0.
                 const std::size_t first = LabelAt(l, "# Entry number: 1") - 1;
                 std::size_t end = LabelAt(l, "# IP to ASI transcoding for analyzer 1");
                 end = end < l.size() ? end - 1 : l.size();
                 l.erase(l.begin() + static_cast<long>(first), l.begin() + static_cast<long>(end));
             },
         .check =
             [] {
                 // The row that Run added before the load is gone, so a valid empty table replaces
                 // the old one; a refused file would have left it. With no rows the program stays
                 // in the configuring state instead of becoming ready.
                 EXPECT_EQ(SettingsTest::Rows(), 0);
                 EXPECT_EQ(Main.state, STATE_CONFIGURING);
             }},
        {.name = "the instrument's address is ignored while connected",
         .edit =
             [](FileLines& l) {
                 // Both values differ from those of the connected instrument, so a load that took
                 // either of them would show in the check.
                 SetValue(l, "# QVX ip address", "10.0.0.9");
                 SetValue(l, "# QVX community string", "other");
             },
         .check =
             [] {
                 EXPECT_EQ(Qvx.agentAddress, "192.168.1.20");
                 EXPECT_EQ(Qvx.community, "private");
             }},
        {.name = "a MAC the instrument does not have",
         .edit =
             [](FileLines& l) {
                 // Offset 4 from the entry's label is the input: 1 is the alias, 2 the active
                 // period, 3 the monitor configuration, 5 the input mode.
                 l[LabelAt(l, "# Entry number: 1") + 4] = "Analyzer 00:0A:1B:00:00:99 Port 1";
             },
         .messages = {kReplaced},
         // The rebuild took the first input the row offers.
         .check = [] { EXPECT_EQ(SettingsTest::Cell(1, 6), "A1 P1"); }},
        {.name = "a changed analyzer order",
         .check =
             [] {
                 // The first two analyzers changed places after the connection was set up. The
                 // entries follow their MACs to the new positions, so the first one is now on A2
                 // and the second on A1, each with the port from the file.
                 EXPECT_EQ(SettingsTest::Cell(1, 6), "A2 P1");
                 EXPECT_EQ(SettingsTest::Cell(2, 6), "A1 P2");
             },
         .prepare = [] { std::swap(Qvx.analyzers[0], Qvx.analyzers[1]); }},
        {.name = "a failed connection",
         .start = Start::NO_DEVICE_FAILING,
         .edit = [](FileLines& l) { SetValue(l, "# File mode", "Create every minute"); },
         .result = 0,
         .messages = {"The configuration table could not be restored due to errors in the file."},
         .check =
             [] {
                 // This file passes the checks that come before anything is applied, so its
                 // address and file mode are already set when the connection fails. Only the table
                 // is not restored, and the message speaks of the table alone.
                 EXPECT_EQ(Main.state, STATE_NO_DEVICE);
                 EXPECT_EQ(Qvx.agentAddress, "192.168.1.20") << "taken without a device";
                 EXPECT_EQ(Io.fileMode, FILE_MODE_EVERY_MINUTE);
             }},
        {.name = "an over-long alias is cut to its field",
         .edit =
             [](FileLines& l) { l[LabelAt(l, "# Entry number: 1") + 1] = std::string(5000, 'a'); },
         .check = [] { EXPECT_EQ(SettingsTest::Cell(1, 3), std::string(299, 'a')); }},
        {.name = "an over-long ring text names no item",
         .edit =
             [](FileLines& l) {
                 // Offset 3 is the monitor configuration. The blanks make the line longer than any
                 // text the ring offers; the row has to get "Default" and not an item that matches
                 // only the beginning.
                 l[LabelAt(l, "# Entry number: 1") + 3] = "Strict" + std::string(2000, ' ');
             },
         .messages = {kReplaced},
         .check = [] { EXPECT_EQ(SettingsTest::Cell(1, 5), "Default"); }},
        // The label is there, but past what the label line is read into.
        {.name = "a label beyond the line's field",
         .edit = [](FileLines& l) { l[LabelAt(l, "# File mode")].insert(0, 600, ' '); },
         .result = 0,
         .messages = {Corrupt("# File mode")}},
        {.name = "an over-long folder",
         .edit =
             [](FileLines& l) {
                 // A path of 3001 characters. The load reports it, asks for another folder and
                 // goes on, so the result stays 1 and the folder chosen in the dialog is the one
                 // kept.
                 SetValue(l, "# Measurement folder", "/" + std::string(3000, 'f'));
             },
         .messages =
             {"The current directory is invalid.\n\nReason: Invalid path.\n\nPlease choose a "
              "new one in the next dialog.",
              kFolderChooser},
         .check = [] { EXPECT_EQ(Io.measurementFolder.Get(), "/tmp"); }},
        {.name = "another router type while connected",
         .editions = "R",
         .edit = [](FileLines& l) { SetValue(l, "# Router type", "Vikinx sublime"); },
         .result = 0,
         .messages = {"The file was created for the \"Vikinx sublime\" router.\nYou have to "
                      "activate this router type first before you can open this file."},
         .check = [] { EXPECT_EQ(Router.type, ROUTER_TYPE_INTERN); }},
        {.name = "an unknown router type",
         .editions = "R",
         .start = Start::NO_DEVICE,
         .edit = [](FileLines& l) { SetValue(l, "# Router type", "intern"); },
         .result = 0,
         .messages = {"The router type \"intern\" is not supported."}},
    };
}

// Files with an external router (TS Router only).
std::vector<Case> RouterCases() {
    // These cases need the block of the router output, so the line number comes from this fixture
    // and Run has to be called with the same one.
    const FileLines fixture = SettingsTest::Lines(
        SettingsTest::ReadBytes(SettingsTest::FixturePath("tsrouter-halo.cfg")));
    const std::size_t outputLine = LabelAt(fixture, "# Router active destination") + 2;
    return {
        // Refused before anything of the file is set: the instrument's
        // address and the router's type and address came before it.
        {.name = "a router output of no number",
         .start = Start::NO_DEVICE,
         .edit = [](FileLines& l) { SetValue(l, "# Router active destination", "5x"); },
         .result = 0,
         .messages = {"The value \"5x\" in line " + std::to_string(outputLine) +
                      " (\"# Router active destination\") cannot be read.\nThis is no number." +
                      kNotLoaded},
         .check =
             [] {
                 // Run set this type before the load, and the file names another router, so an
                 // unchanged type means that the bad number further down was found before the
                 // router lines were applied.
                 EXPECT_EQ(Router.type, ROUTER_TYPE_INTERN);
                 EXPECT_NE(Qvx.agentAddress, "192.168.1.20");
             }},
        {.name = "a router output beyond the router's",
         .edit = [](FileLines& l) { SetValue(l, "# Router active destination", "65"); },
         .messages = {Unsupported("router output", "65", "1")},
         .check = [] { EXPECT_EQ(Router.selectedOutput, 1); },
         .prepare =
             [] {
                 // The limit comes from the control on the panel: with a maximum of 64 the output
                 // 65 falls back to 1. The next case, without a device, sets no such limit and
                 // keeps 128.
                 SetCtrlAttribute(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, CtrlAttr::MaxValue, 64.0);
             }},
        {.name = "a router output without a device",
         .start = Start::NO_DEVICE,
         .edit = [](FileLines& l) { SetValue(l, "# Router active destination", "128"); },
         .check = [] { EXPECT_EQ(Router.selectedOutput, 128); }},
        // The input overview then connects the router to the first usable
        // port, so the rows keep their input modes.
        {.name = "the router's instrument input is not there",
         .start = Start::NO_DEVICE,
         .edit = [](FileLines& l) { l.back() = "Analyzer 00:0A:1B:00:00:99 Port 2"; },
         .check =
             [] {
                 // Index 0 with port 1 is the first port of the first analyzer, not the port 2
                 // that the file's last line asks for.
                 EXPECT_EQ(Router.analyzerIndex, 0);
                 EXPECT_EQ(Router.portNumber, 1);
             }},
        {.name = "a file older than 1.25 routes output 1",
         .edit = [](FileLines& l) { MakeOlder(l, "1.24"); },
         .check = [] { EXPECT_EQ(Router.selectedOutput, 1); },
         .prepare = [] { SetCtrlVal(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, 9); }},
    };
}

}  // namespace

// Runs the cases of the tables one after another within a single test. Every case gets a freshly
// set up program, its own edited file and a responder that knows the answers in advance; Run then
// compares the result, the messages in their order and the state left behind.
class SettingsLoadTest : public SettingsTest {
  protected:
    void Run(const Case& c, const std::string& fixture) {
        SCOPED_TRACE(c.name);
        // The framework sets the program up once per test, but a test runs many cases, so each one
        // resets it here. The order matters: what the last case set up is left for the framework's
        // own tear-down.
        TearDown();
        SetUp();
        // The text is searched for this edition's code, as "T" or "R" in the tables. A case for
        // another edition ends here without a check and without a failure.
        if (!c.editions.empty() && c.editions.find(EDITION) == std::string::npos) {
            return;
        }
        const std::string bytes = ReadBytes(FixturePath(fixture));
        FileLines lines = Lines(bytes);
        if (c.edit) {
            c.edit(lines);
        }
        const std::string path = temp_ / "edited.cfg";
        // The last two bytes of the fixture decide whether the edited file ends in a line end too.
        // The fixture must hold at least two bytes, or the start of substr would wrap around.
        WriteBytes(path, Join(lines, bytes.substr(bytes.size() - 2) == "\r\n"));
        if (c.start != Start::CONNECTED) {
            // The internal router is the starting point without a device, so a different type
            // after the load can only come from the file.
            Router.type = ROUTER_TYPE_INTERN;
            InstallActivation(c.start == Start::NO_DEVICE);
        } else {
            // Connected, the program must already have the router type that the file was made for,
            // because the load refuses a file of another type in that state.
            Router.type = FixtureRouterType(fixture);
            Router.address = "192.168.1.30";
            Connect();
        }
        // One row in the table before, which a failed load leaves (the
        // activation of a program without a device sets the table up anew).
        if (c.start == Start::CONNECTED) {
            NewTableRow(0);
        }
        // Comes after the connection and the added row, since some cases change the analyzers, the
        // panel's controls or values that the set-up would overwrite.
        if (c.prepare) {
            c.prepare();
        }

        ScriptedResponder responder;
        // The answers are used in the order of the popups: first the file chooser, then one per
        // message. An empty message also queues an answer, which stays unused when no popup comes.
        responder.Accept(path);
        for (const std::string& message : c.messages) {
            responder.Accept(message == kFolderChooser ? "/tmp" : "");
        }
        EXPECT_EQ(LoadSettings(nullptr), c.result);
        std::vector<ScriptedResponder::Asked> asked = responder.AskedPopups();
        ASSERT_FALSE(asked.empty());
        // The first popup is the file chooser, which every load opens and no case lists; without
        // removing it all messages would be off by one.
        asked.erase(asked.begin());
        std::vector<std::string> expected;
        for (const std::string& message : c.messages) {
            if (!message.empty()) {
                expected.push_back(message);
            }
        }
        // Has to end the function on a mismatch, because the loop below indexes both lists with
        // the same i. The first message is printed, as it usually names the reason.
        ASSERT_EQ(asked.size(), expected.size())
            << (asked.empty() ? std::string("no message") : asked[0].request.text);
        for (std::size_t i = 0; i < asked.size(); ++i) {
            const std::string& text = asked[i].request.text;
            const std::string& want = expected[i];
            // A folder dialog is recognized by its kind; its text and owner are not compared.
            if (want == kFolderChooser) {
                EXPECT_EQ(asked[i].request.kind, PopupKind::Folder);
                continue;
            }
            // Three characters are taken off for the dots, and the same length is compared on both
            // sides. An expected text "abc..." accepts every message that begins with "abc".
            if (want.size() > 3 && want.substr(want.size() - 3) == "...") {
                EXPECT_EQ(text.substr(0, want.size() - 3), want.substr(0, want.size() - 3));
                EXPECT_EQ(asked[i].request.caption, "Configuration change");
            } else {
                EXPECT_EQ(text, want);
                EXPECT_EQ(asked[i].request.caption, "Load configuration");
            }
            EXPECT_EQ(asked[i].request.ownerPanel, Main.windowHandle.load());
        }
        EXPECT_EQ(Io.settingsFileHandle, -1) << "closed in every case";
        // Only a connected case had the row with the alias "001" before the load. Without a device
        // the activation may have set up the table anew, so nothing is expected of it here.
        if (c.result == 0 && c.start == Start::CONNECTED) {
            EXPECT_EQ(Rows(), 1) << "the table as it was";
            EXPECT_EQ(Cell(1, 3), "001");
        }
        if (c.check) {
            c.check();
        }
    }
};

// Cases goes with the edition's first fixture and RouterCases with the file of the external
// router. Swapping them would break the expected line numbers as well as the edits that look for
// certain labels.
TEST_F(SettingsLoadTest, EveryMessageAndVersionGate) {
    for (const Case& c : Cases()) {
        Run(c, EditionFixtures()[0]);
    }
    if (EDITION == EDITION_TS_ROUTER) {
        for (const Case& c : RouterCases()) {
            Run(c, "tsrouter-halo.cfg");
        }
    }
}

TEST_F(SettingsLoadTest, TheFilesOfTheOtherEditionsAreRefusedAndChangeNothing) {
    const std::vector<std::string> own = EditionFixtures();
    for (const std::string name : {"tsrouter-intern.cfg", "dvbt2.cfg", "dvbs.cfg", "dvbt.cfg",
                                   "cable.cfg", "ip.cfg", "basic.cfg"}) {
        if (std::find(own.begin(), own.end(), name) != own.end()) {
            continue;
        }
        SCOPED_TRACE(name);
        // The activation would succeed if it were called. That the state is still without a device
        // afterwards shows that the load refused the file before it tried to connect. The files
        // share one program without a reset, which works only as long as each refusal leaves
        // nothing behind.
        InstallActivation(true);
        const std::string path = FixturePath(name);
        const std::string first = Lines(ReadBytes(path))[0];
        ScriptedResponder responder;
        responder.Accept(path);
        responder.Accept();
        EXPECT_EQ(LoadSettings(nullptr), 0);
        const std::vector<ScriptedResponder::Asked> asked = responder.AskedPopups();
        ASSERT_EQ(asked.size(), 2u);
        // The message puts "This" in place of the first character of the file's first line: "# X"
        // would give "This X is not compatible with this edition."
        EXPECT_EQ(asked[1].request.text,
                  "This" + first.substr(1) + " is not compatible with this edition.");
        EXPECT_EQ(Main.state, STATE_NO_DEVICE);
        EXPECT_EQ(Io.fileMode, FILE_MODE_EVERY_DAY) << "nothing read past the check";
        EXPECT_EQ(Rows(), 0);
        EXPECT_EQ(Io.settingsFileHandle, -1);
    }
}

TEST_F(SettingsLoadTest, ACancelledOrUnreadableChoiceChangesNothing) {
    Connect();
    // One answer to the file chooser and the message it must lead to. A null message means that
    // the chooser is the only popup, as after a cancelled dialog.
    struct Choice {
        bool chosen;
        std::string path;
        const char* message;
    };
    // Besides a file that does not exist, there is a directory and a device that delivers zero
    // bytes without end. Both exist, so the load must refuse them by more than their existence;
    // reading the device to its end would not return.
    const Choice choices[] = {
        {false, "", nullptr},
        {true, temp_ / "missing.cfg", "The file you selected could not be opened."},
        {true, temp_.path(), "The file you selected could not be opened."},
        {true, "/dev/zero", "The file you selected could not be opened."},
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.path);
        ScriptedResponder responder;
        if (choice.chosen) {
            responder.Accept(choice.path);
            // Answers the message that follows the choice; a cancelled dialog has none, so nothing
            // is queued for it.
            responder.Accept();
        } else {
            responder.Decline();
        }
        EXPECT_EQ(LoadSettings(nullptr), 0);
        const std::vector<ScriptedResponder::Asked> asked = responder.AskedPopups();
        ASSERT_EQ(asked.size(), choice.message != nullptr ? 2u : 1u);
        if (choice.message != nullptr) {
            EXPECT_EQ(asked[1].request.text, choice.message);
        }
        EXPECT_EQ(Main.state, STATE_CONFIGURING);
        EXPECT_EQ(Gui.settingsFileName.Get(), "");
        EXPECT_EQ(Io.settingsFileHandle, -1);
    }
}

// What the load says of a file whose lines end before lines[kept]: that it
// holds fewer entry blocks than its count, when it ends between two; else
// the label it lacks, or where it ends and what should follow there.
std::string CutMessage(const FileLines& lines, std::size_t kept) {
    // An empty file has no line to name, so it gets a text of its own. From here on kept is at
    // least 1, and it must be below lines.size(), as the next line of the whole file is read.
    if (kept == 0) {
        return "The file structure is corrupt. It is empty." + kNotLoaded;
    }
    const std::string& next = lines[kept];
    // The label of the block that the file ends in or before.
    const std::string& label = next.empty() ? lines[kept + 1] : next;
    // Entry labels come first: a cut before an entry's label, or before the blank line above it,
    // leaves whole blocks, so the count is what fails and not the label.
    if (label.rfind("# Entry number", 0) == 0) {
        // The index of the count's value line; its line number in the message is one more. The
        // number of blocks is counted only in the kept lines, so a cut before the second entry
        // gives "1 entry block."
        const std::size_t count = LabelAt(lines, "# Measurement table entry count") + 1;
        const auto blocks = std::count_if(
            lines.begin(), lines.begin() + static_cast<long>(kept),
            [](const std::string& line) { return line.rfind("# Entry number", 0) == 0; });
        return "The entry count \"" + lines[count] + "\" in line " + std::to_string(count + 1) +
               " does not match the file, which holds " +
               (blocks == 0   ? std::string("no entry block.")
                : blocks == 1 ? std::string("1 entry block.")
                              : std::to_string(blocks) + " entry blocks.") +
               kNotLoaded;
    }
    // The cut lies between a blank line and its label. This is worded like any label that was not
    // found; a cut one line earlier, before the blank line, gets the text with the line number
    // below.
    if (next.rfind("# ", 0) == 0) {
        return Corrupt(next);
    }
    std::string missing = "the label \"" + label + "\"";
    if (!next.empty()) {
        // A value line: of the block whose label came last.
        std::size_t at = kept - 1;
        // Goes back from the last kept line to the nearest label. There must be one above the cut,
        // since the loop has no other end.
        while (lines[at].rfind("# ", 0) != 0) {
            --at;
        }
        missing = lines[at].rfind("# Entry number", 0) == 0
                      ? "line " + std::to_string(kept - at) + " of entry " +
                            lines[at].substr(std::string("# Entry number: ").size())
                      : "the value of \"" + lines[at] + "\"";
    }
    // The count of kept lines is also the number, from 1, of the last line in the cut file.
    return "The file structure is corrupt. It ends after line " + std::to_string(kept) +
           ", where " + missing + " should follow." + kNotLoaded;
}

// Cut after any line, a file is refused with the message of what it lacks;
// the table stays as it was.
TEST_F(SettingsLoadTest, AFileCutAfterAnyLineIsRefusedAndLeavesTheTable) {
    for (const std::string& name : EditionFixtures()) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        Router.type = FixtureRouterType(name);
        Router.address = "192.168.1.30";
        Connect();
        NewTableRow(0);
        const std::vector<std::string> lines = Lines(ReadBytes(FixturePath(name)));
        // Ends before lines.size(), as the complete file would load. The set-up above is done once
        // per fixture; each cut starts from what the refusal before it left, so one that changed
        // the table or the state shows up at its own number.
        for (std::size_t kept = 0; kept < lines.size(); ++kept) {
            SCOPED_TRACE(kept);
            std::string bytes;
            for (std::size_t i = 0; i < kept; ++i) {
                // Each kept line gets its line end, so a file is cut between lines and not within
                // one.
                bytes += lines[i] + "\r\n";
            }
            const std::string path = temp_ / "cut.cfg";
            WriteBytes(path, bytes);
            ScriptedResponder responder;
            responder.Accept(path);
            responder.Accept();
            EXPECT_EQ(LoadSettings(nullptr), 0);
            const std::vector<ScriptedResponder::Asked> asked = responder.AskedPopups();
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(asked[1].request.text, CutMessage(lines, kept));
            EXPECT_EQ(Io.settingsFileHandle, -1);
            ASSERT_EQ(Rows(), 1);
            EXPECT_EQ(Cell(1, 3), "001");
            EXPECT_EQ(Main.state, STATE_CONFIGURING);
            EXPECT_EQ(Io.fileMode, FILE_MODE_EVERY_DAY) << "nothing of the file applied";
        }
    }
}

// Bytes of no meaning, whole or in place of part of a good file (after its
// folder line, which a load creates), end the load cleanly: the file closed,
// and the table unchanged unless the file was read to its end.
TEST_F(SettingsLoadTest, BinaryGarbageEndsTheLoadCleanly) {
    Router.type = FixtureRouterType(EditionFixtures()[0]);
    Connect();
    NewTableRow(0);
    const std::string good = ReadBytes(FixturePath(EditionFixtures()[0]));
    // Damage begins at this label, behind the folder line. A changed folder name could otherwise
    // make the load create a directory of that name.
    const std::size_t safe = good.find("# File mode");
    ASSERT_NE(safe, std::string::npos);
    // A fixed seed gives the same files in each run, so a failing round can be repeated by its
    // number.
    std::mt19937 random(20240305);
    const auto byte = [&random] { return static_cast<char>(random() & 0xFF); };
    const std::string path = temp_ / "garbage.cfg";
    int loaded = 0;
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        // Every third round is garbage from start to end, of 0 to 2999 bytes; the other two damage
        // a good file.
        if (round % 3 == 0) {
            bytes.resize(random() % 3000);
            for (char& c : bytes) {
                // Line ends and number signs often, so that lines and labels
                // come and go.
                const unsigned pick = random() % 16;
                // Of 16 picks, three give a line feed, a carriage return and a number sign; the
                // other 13 give any byte, these three included.
                c = pick == 0 ? '\n' : pick == 1 ? '\r' : pick == 2 ? '#' : byte();
            }
        } else {
            bytes = good;
            const std::size_t at = safe + random() % (good.size() - safe);
            // Replaces 0 to 39 bytes, cut off at the end of the file, so its size stays the same.
            // A length of 0 leaves the good file as it is.
            const std::size_t length = std::min<std::size_t>(random() % 40, bytes.size() - at);
            for (std::size_t i = at; i < at + length; ++i) {
                bytes[i] = byte();
            }
        }
        WriteBytes(path, bytes);
        ScriptedResponder responder;
        responder.Accept(path);
        // Only the file chooser has a scripted answer: how many messages follow depends on the
        // bytes, so neither their number nor their text is checked.
        const int result = LoadSettings(nullptr);
        ASSERT_EQ(Io.settingsFileHandle, -1) << round;
        if (result == 1) {
            ++loaded;
            // A loaded file has replaced the table and may have changed the state. The table is
            // emptied and given its one fresh row again, so the next round can make the same
            // checks after a refusal.
            SetConfigurationListToTable({}, 0);
            NewTableRow(0);
            Main.state = STATE_CONFIGURING;
        } else {
            ASSERT_EQ(Rows(), 1) << round;
            ASSERT_EQ(Cell(1, 3), "001") << round;
        }
        // Done after refused files as well, so that each round begins connected.
        Connect();
    }
    // Garbage inside a value can still make a readable file.
    EXPECT_GT(loaded, 0);
    // Both bounds together keep the rounds meaningful: some files must get through to the table
    // and some must be refused, or one of the two branches above would not have been tried.
    EXPECT_LT(loaded, 300);
}
