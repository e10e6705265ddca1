#pragma once

// The main panel loaded headless with its configuration table set up for the
// build's edition, over an instrument record that the test fills directly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConfigurationEntry.h"
#include "UiTypes.h"

class TablePanel : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Two analyzers: A1 with four usable ports (P1 ASI and DVB-T2 and of
    // type DVB-T2, P2 ASI only, P3 nothing, P4 every slot), A2 with one
    // usable port offering every slot; two monitoring configurations.
    static void FillInstrument();

    // The table in use, row first like the ring fillers.
    std::string Text(int row, int column) const;
    double Number(int row, int column) const;
    int CellInt(int row, int column, CellAttr attribute) const;
    std::vector<std::string> Items(int row, int column) const;
    int TableRows() const;
    int TableColumns() const;
    void SetText(int row, int column, const std::string& text) const;
    void SetNumber(int row, int column, double value) const;

    int panel_ = 0;
};
