#pragma once

// The main panel loaded headless with the configuration table of the build's
// edition over an instrument of two analyzers of four usable ports, the
// status field, and counters in place of the shell's and the editor's hooks.

#include <gtest/gtest.h>

#include <string>

#include "ConfigurationEntry.h"

class CheckedTable : public ::testing::Test {
  public:
    // The instrument of two analyzers of four usable ports, with every
    // capability, as a connect leaves it (no monitor configurations yet).
    static void TwoAnalyzerInstrument();

  protected:
    void SetUp() override;
    void TearDown() override;

    // count entries that pass every check: inputs A1 P1, A1 P2, ... ,
    // their own frequencies and IP ports, no repetition on error.
    static ConfigurationList Valid(int count);
    // Rebuilds the table from list (which checks it).
    static void Show(const ConfigurationList& list);
    // The table in use as the editor's copy of the main panel's table.
    void OpenEditorCopy();

    static std::string Text(int row, int column);
    static void SetText(int row, int column, const std::string& text);
    static int CellColour(int row, int column);
    static int ButtonColour(int row);
    static std::string Status();
    static int StatusColour();
    static int FieldColour(int control);
    static int MenuItemDimmed(int item);
    static int ControlDimmed(int control);

    static int guiStateCalls;
    static int graphCalls;
    static int apeCalls;
    static int mirrorCalls;
    int panel_ = 0;
    int apePanel_ = 0;
};
