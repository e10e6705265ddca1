#pragma once

// The demo as scripts/demo starts it, for the tests of what a newcomer meets:
// the edition's demo settings file (sim/scenarios/demo-settings/) pointed at
// the test's own demo instrument, and the whole program run headless in this
// process, loading that file as it starts, while an operator thread works
// it through the user-interface model.

#include <functional>
#include <string>

#include "Waiting.h"

// The file of the source tree at path (relative to its root).
std::string DemoSource(const std::string& path);

// The program of the build's edition ("orvane-dvbt2" ...).
std::string DemoProgramName();

// The edition's demo settings file with the address of this test's
// instrument and, when folder is given, that measurement folder.
std::string DemoSettingsFile(const std::string& address, const std::string& folder = "");

// Replaces the value line under a label line ("# Enable logging") of a
// settings file; a failed test when the file has no such label.
void SetSettingsValue(std::string& file, const std::string& label, const std::string& value);

// The data lines (after the two header lines) of the CSV files in folder
// whose names begin with prefix ("Measure_", "Log_").
int CsvDataLines(const std::string& folder, const std::string& prefix);

// Runs the program headless with ORVANE_SETTINGS_FILE naming settingsPath and
// its registry in registryFolder. Once the file is loaded and the load's
// thread has ended, operate() runs on a thread of its own, given the program
// state the load left; when it returns, the event loop is asked to end.
// Returns what the program returned. The recovery status goes nowhere, so
// no recover file or autostart entry is left behind.
int RunDemoProgram(const std::string& settingsPath, const std::string& registryFolder,
                   const std::function<void(int stateAfterLoad)>& operate);
