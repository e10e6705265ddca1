// A settings file loaded while connected to the simulated instrument, whose
// analyzers the detection found and numbered by MAC: the file's inputs find
// them by their MACs' octets, whatever their number and case in the file.

#include <fstream>
#include <sstream>
#include <string>

#include "GuiRecord.h"
#include "MainRecord.h"
#include "QvxSim.h"
#include "SettingsFile.h"
#include "SettingsFixture.h"
#include "UiResponder.h"
#include "gui.h"
#include "qvx.h"

namespace {

std::string Demo() {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

}  // namespace

TEST_F(SettingsTest, TheInputsFindTheDetectedAnalyzersByTheirMacs) {
    QvxSim sim(Demo());
    Qvx.agentAddress = sim.Address();
    Qvx.community = "private";
    ASSERT_EQ(QVX_NewSession(Qvx.agentAddress, Qvx.community, 5000, 0, Qvx.session).code, 0);
    ASSERT_GE(QVX_GetType(&Qvx).code, 0);
    ASSERT_GE(QVX_GetCompatibleInputs(&Qvx).code, 0);
    ASSERT_GE(QVX_GetMonitorConfigurations(&Qvx).code, 0);
    QVX_CloseSession(Qvx.session);
    Qvx.session = 0;
    // In MAC order: 00:03, 00:12, 00:21, 00:35, 00:48, 00:5A, 00:7C, 01:00.
    ASSERT_EQ(Qvx.analyzerCount, 8);
    Main.state = STATE_CONFIGURING;

    // The first MAC as an operator typed it offline, in lower case.
    std::string file = ReadBytes(FixturePath("dvbt2.cfg"));
    Replace(file, "Analyzer 00:0A:1B:00:00:35 Port 1", "Analyzer 00:0a:1b:00:00:12 Port 2");
    Replace(file, "Analyzer 00:0A:1B:00:01:7F Port 2", "Analyzer 00:0A:1B:00:01:00 Port 4");
    const std::string path = temp_ / "demo.cfg";
    WriteBytes(path, file);

    ScriptedResponder responder;
    responder.Accept(path);
    ASSERT_EQ(LoadSettings(nullptr), 1);
    EXPECT_EQ(responder.AskedPopups().size(), 1u) << responder.AskedPopups().back().request.text;
    EXPECT_EQ(Cell(1, 6), "A2 P2");
    EXPECT_EQ(Cell(2, 6), "A8 P4");
    EXPECT_EQ(Main.state, STATE_READY);
    EXPECT_EQ(Qvx.agentAddress, sim.Address()) << "connected: the file's address is not taken";
}

// Without a device, as after a restart: the load connects to the file's
// instrument through the device activation, then places the entries.
TEST_F(SettingsTest, ALoadWithoutADeviceConnectsToTheFilesInstrumentFirst) {
    QvxSim sim(Demo());
    LoadSettingsActivationHook = activation_;
    std::string file = ReadBytes(FixturePath("dvbt2.cfg"));
    Replace(file, "192.168.1.20", sim.Address());
    Replace(file, "Analyzer 00:0A:1B:00:00:35 Port 1", "Analyzer 00:0a:1b:00:00:12 Port 2");
    Replace(file, "Analyzer 00:0A:1B:00:01:7F Port 2", "Analyzer 00:0A:1B:00:01:00 Port 4");
    const std::string path = temp_ / "demo.cfg";
    WriteBytes(path, file);

    ScriptedResponder responder;
    responder.Accept(path);
    ASSERT_EQ(LoadSettings(nullptr), 1) << ControlText(TEXT_STATUS);
    EXPECT_EQ(responder.AskedPopups().size(), 1u) << responder.AskedPopups().back().request.text;
    EXPECT_EQ(Qvx.agentAddress, sim.Address());
    EXPECT_EQ(Qvx.analyzerCount, 8);
    EXPECT_EQ(Qvx.session, 0) << "the activation closes its session";
    EXPECT_EQ(Cell(1, 6), "A2 P2");
    EXPECT_EQ(Cell(2, 6), "A8 P4");
    EXPECT_EQ(Main.state, STATE_READY);
    EXPECT_EQ(Gui.settingsFileName.Get(),
              path.size() < 59 ? path : "..." + path.substr(path.size() - 56));
}
