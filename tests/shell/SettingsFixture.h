#pragma once

// The program started headless for the settings tests, over an instrument
// record that the test fills directly: analyzer A1 (MAC 00:0A:1B:00:00:35,
// four ports, W61 on port 1) and A2 (00:0A:1B:00:01:7F, two ports), every
// port offering what the build's edition can use, and the monitoring
// configurations "Default" and "Strict". The settings files of tests/shell/
// settings are written for it. The host software's registry is a private one.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QvxControl.h"
#include "TempFolder.h"

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

  public:
    // What the device activation of a load without an instrument finds:
    // the instrument above, and with an external router 16 router inputs.
    static void FillInstrument();
    // The program as connected to that instrument.
    static void Connect();
    // Installs an activation for loads without an instrument: it connects
    // when succeed, and leaves the program without a device otherwise.
    static void InstallActivation(bool succeed);

    // The fixtures of the build's edition ("dvbt2.cfg"; three for TS Router)
    // and their folder.
    static std::vector<std::string> EditionFixtures();
    static std::string FixturePath(const std::string& name);
    static std::string ReadBytes(const std::string& path);
    static void WriteBytes(const std::string& path, const std::string& bytes);
    // The file's lines without their CR LF; the last one may have had none.
    static std::vector<std::string> Lines(const std::string& bytes);

    // The configuration table in use.
    static int Rows();
    static std::string Cell(int row, int column);
    static std::string ControlText(int control);
    static int ControlInt(int control);

  protected:
    TempFolder temp_;

    // The shell's own hooks, back in place after the test.
    std::function<void()> activation_;
    std::function<void()> showInputs_;

  private:
    std::string registryBefore_;
    bool hadRegistry_ = false;
};

// The router type of a TS Router fixture, from its name.
std::string FixtureRouterType(const std::string& name);
