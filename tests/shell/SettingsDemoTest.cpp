// The demo settings file of each edition, loaded against the demo instrument
// as a newcomer's first start does: every entry finds its input, and the
// table is ready to run.

#include <fstream>
#include <sstream>
#include <string>

#include "MainRecord.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "SettingsFile.h"
#include "SettingsFixture.h"
#include "UiResponder.h"
#include "gui.h"

namespace {

std::string Source(const std::string& path) {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(SettingsTest, TheDemoFileOpensWithItsTableReady) {
    QvxSim sim(Source("sim/scenarios/demo.json"));
    LoadSettingsActivationHook = activation_;
    std::string file =
        Source(std::string("sim/scenarios/demo-settings/") + ORVANE_TEST_PROGRAM + ".cfg");
    const std::string count = "# Measurement table entry count\r\n";
    const std::size_t at = file.find(count);
    ASSERT_NE(at, std::string::npos);
    const int entries = std::stoi(file.substr(at + count.size()));
    ASSERT_GE(entries, 2);
    const std::string address = "# QVX ip address\r\n127.0.0.1\r\n";
    ASSERT_NE(file.find(address), std::string::npos);
    file.replace(file.find(address), address.size(),
                 "# QVX ip address\r\n" + sim.Address() + "\r\n");
    const std::string path = temp_ / "demo.cfg";
    WriteBytes(path, file);

    ScriptedResponder responder;
    responder.Accept(path);
    ASSERT_EQ(LoadSettings(nullptr), 1) << ControlText(TEXT_STATUS);
    EXPECT_EQ(responder.AskedPopups().size(), 1u) << responder.AskedPopups().back().request.text;
    EXPECT_EQ(Main.state, STATE_READY) << ControlText(TEXT_STATUS);
    EXPECT_EQ(Rows(), entries);
    for (int row = 1; row <= Rows(); ++row) {
        EXPECT_EQ(Cell(row, 6).rfind("A", 0), 0u) << "row " << row << ": " << Cell(row, 6);
    }
}
