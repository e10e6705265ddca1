// Every edition's settings file read into a fresh program and written back:
// the bytes of the fixture (written from the file format's tables, not by
// this program) come out again.

#include <sys/stat.h>

#include <algorithm>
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

// The first entry's input as the table shows it.
std::string FirstInput() {
    // Router.type is read at the moment of the call, so call this only after the file is loaded.
    // Without the router edition, or with ROUTER_TYPE_INTERN, the cell names an analyzer and its
    // port instead of a router input.
    return EDITION == EDITION_TS_ROUTER && Router.type != ROUTER_TYPE_INTERN ? "Router input 003"
                                                                             : "A1 P1";
}

}  // namespace

// Comparing bytes alone would not show that the values reached the program, so the records and
// controls are checked between the load and the save. The ASSERT checks leave the whole test, so a
// fixture that fails one also ends the run for the fixtures after it.
TEST_F(SettingsTest, EveryFixtureOfTheEditionLoadsIntoAFreshProgramAndSavesByteForByte) {
    for (const std::string& name : EditionFixtures()) {
        SCOPED_TRACE(name);
        // The framework runs this pair just once around the test body. Repeating it here keeps one
        // fixture's values from carrying over into the next and hiding a field that the load
        // failed to set.
        TearDown();
        SetUp();
        InstallActivation(true);
        const std::string fixture = FixturePath(name);
        const std::string expected = ReadBytes(fixture);
        ASSERT_FALSE(expected.empty()) << fixture;

        // One responder serves both dialogs, so its list of popups keeps growing: one entry after
        // the load, two after the save.
        ScriptedResponder responder;
        responder.Accept(fixture);
        ASSERT_EQ(LoadSettings(nullptr), 1);
        ASSERT_EQ(responder.AskedPopups().size(), 1u)
            << "no message: " << responder.AskedPopups().back().request.text;
        EXPECT_EQ(responder.AskedPopups()[0].request.kind, PopupKind::FileOpen);
        EXPECT_EQ(responder.AskedPopups()[0].request.caption,
                  "Please specify the file for loading the data");
        EXPECT_EQ(responder.AskedPopups()[0].request.filter,
                  "Tarvik Orvane configuration files (*.cfg)");
        EXPECT_EQ(Main.state, STATE_READY) << ControlText(TEXT_STATUS);

        // What the file set, beside the table.
        EXPECT_EQ(Qvx.agentAddress, "192.168.1.20");
        EXPECT_EQ(ControlText(TEXT_QVX_IP), "192.168.1.20");
        EXPECT_EQ(Qvx.community, "private");
        EXPECT_EQ(Router.type, FixtureRouterType(name));
        EXPECT_EQ(Io.measurementFolder.Get(), "/tmp");
        // The fixtures differ in these, each as its file says.
        const std::vector<std::string> lines = Lines(expected);
        const auto value = [&lines](const std::string& label) {
            const auto at = std::find(lines.begin(), lines.end(), label);
            return at != lines.end() && at + 1 != lines.end() ? *(at + 1) : "<none>";
        };
        EXPECT_EQ(ControlText(RING_FILE_MODE), value("# File mode"));
        EXPECT_EQ(ControlText(RING_FILE_LIMIT), value("# File size limit"));
        EXPECT_EQ(std::to_string(ControlInt(RING_RESUME)), value("# Auto resume time"));
        EXPECT_EQ(std::to_string(Recover.recoverMode), value("# Recover mode"));
        EXPECT_EQ(std::to_string(ControlInt(NUMERIC_EXTRA_S_TIME)),
                  value("# Extra switching time"));
        EXPECT_EQ(std::to_string(Measure.extraSwitchingTime), value("# Extra switching time"));
        EXPECT_EQ(std::to_string(Io.loggingEnabled), value("# Enable logging"));
        // The record holds the position in the ring, while the check above compared the ring's
        // text. Starting from -1 keeps an index that was never filled in from passing as entry 0.
        int fileMode = -1;
        GetCtrlIndex(Gui.mainPanel, RING_FILE_MODE, fileMode);
        EXPECT_EQ(Io.fileMode, fileMode);
        int fileLimit = -1;
        GetCtrlIndex(Gui.mainPanel, RING_FILE_LIMIT, fileLimit);
        EXPECT_EQ(Io.fileSizeLimit, fileLimit);
        // A path of 59 characters or more is cut to 59: with 70 characters, the first 14 go and
        // "..." stands before the last 56.
        EXPECT_EQ(Gui.settingsFileName.Get(),
                  fixture.size() < 59 ? fixture : "..." + fixture.substr(fixture.size() - 56));
        // Filling the controls from a file must not count as an edit by the operator.
        EXPECT_EQ(Gui.settingsChanged, 0);
        EXPECT_EQ(Io.wantToSave, 0);
        if (Router.type != ROUTER_TYPE_INTERN) {
            EXPECT_EQ(Router.address, "192.168.1.30");
            EXPECT_EQ(Router.selectedOutput, 5);
            EXPECT_EQ(Router.analyzerIndex, 0);
            EXPECT_EQ(Router.portNumber, 2);
        }

        // The table, with the one-byte micro sign of the first alias kept.
        ASSERT_EQ(Rows(), 2);
        // The last three bytes are a space, 0xB5 and "s". A conversion to UTF-8 would put 0xC2
        // before 0xB5, and the space would no longer be in this place.
        EXPECT_EQ(Cell(1, 3).substr(Cell(1, 3).size() - 3), " \xB5s");
        EXPECT_EQ(Cell(1, 4), "Mo,Tu,We,Th,Fr 06:00-22:30");
        EXPECT_EQ(Cell(1, 5), "Strict");
        EXPECT_EQ(Cell(1, 6), FirstInput());
        EXPECT_EQ(Cell(2, 4), "Sa,Su 00:00-23:59");

        const std::string saved = temp_ / "saved.cfg";
        responder.Accept(saved);
        ASSERT_EQ(SaveSettings(nullptr), 1);
        EXPECT_EQ(responder.Unexpected(), 0u);
        const std::vector<ScriptedResponder::Asked> asked = responder.AskedPopups();
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1].request.kind, PopupKind::FileSave);
        EXPECT_EQ(asked[1].request.caption, "Please specify the file for saving the data");
        EXPECT_EQ(asked[1].request.filter, "Tarvik Orvane configuration files (*.cfg)");
        const std::string written = ReadBytes(saved);
        EXPECT_EQ(written, expected);
        if (written != expected) {
            const std::vector<std::string> want = Lines(expected);
            const std::vector<std::string> got = Lines(written);
            for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
                const std::string w = i < want.size() ? want[i] : "<none>";
                const std::string g = i < got.size() ? got[i] : "<none>";
                if (w != g) {
                    ADD_FAILURE() << "line " << i + 1 << ": want \"" << w << "\", got \"" << g
                                  << "\"";
                    break;
                }
            }
        }
        struct stat status {};
        ASSERT_EQ(stat(saved.c_str(), &status), 0);
        // The mask drops the file type bits, leaving read and write for the owner and nothing for
        // group or others.
        EXPECT_EQ(status.st_mode & 0777, 0600u) << "the communities are in the file";
    }
}
