/*
 * Checks which items the table's ring cells offer and which one they show, after a row is made or
 * a ring is rebuilt. A test makes rows with NewTableRow, forces a cell into a known state, calls
 * one of the Set...Items functions and reads the cell back through Items, Text or Number. The
 * rings depend on each other from left to right: the input in column 6 decides the modes in column
 * 7, and these decide the later cable columns. The tests also change the shared records Router,
 * Main, Gui and Ape, and put the values they depend on back. Points are built as column then row,
 * while the reading helpers take row then column.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApeControl.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "QvxControl.h"
#include "RouterControl.h"
#include "TableControl.h"
#include "TablePanelFixture.h"
#include "UiTable.h"
#include "UserInterface.h"

namespace {

using TableRings = TablePanel;
using Items_ = std::vector<std::string>;

}  // namespace

TEST_F(TableRings, ItemTextsSplitAtEveryBar) {
    struct Case {
        std::string text;
        Items_ items;
    };
    NewTableRow(0);
    // A text with n bars gives n + 1 items, so "a|b|" ends in an empty item and the empty text
    // still gives one item rather than none.
    for (const Case& c : std::vector<Case>{
             {"a|b|c", {"a", "b", "c"}}, {"a|b|", {"a", "b", ""}}, {"", {""}}, {"|", {"", ""}}}) {
        // The count -1 deletes to the end of the ring, so no item of the previous case can show up
        // in the result.
        DeleteTableCellRingItems(Table.panel, Table.control, MakePoint(7, 1), 0, -1);
        SetTableRingItems(1, 7, c.text);
        EXPECT_EQ(Items(1, 7), c.items) << c.text;
    }
}

TEST_F(TableRings, InputModesFollowThePortsCapabilitiesAndKeepTheirChoice) {
    // With this router type the port is taken from the text in the row's own input cell, so the
    // cases below hold in the router edition too.
    if (EDITION == EDITION_TS_ROUTER) {
        Router.type = ROUTER_TYPE_INTERN;
    }
    struct Case {
        std::string input;
        std::string shownBefore;  // "" none: a fresh ring
        Items_ items;
        std::string shown;
    };
    // The comparison covers order as well as content, so a ring must list its modes in this
    // sequence.
    const Items_ every = {"ASI",  "310M", "SPI",  "DVBT", "DVBS", "IP",
                          "DVBC", "J83B", "J83C", "ATSC", "DVBT2"};
    // A1 P4 appears twice to separate the two rules: its type is DVBC, which a fresh ring shows,
    // but a ring that showed DVBT2 before keeps DVBT2.
    const std::vector<Case> cases = {
        // A fresh ring shows the port's current type.
        {"A1 P1", "", {"ASI", "DVBT2"}, "DVBT2"},
        {"A2 P2", "", every, "DVBT"},
        // A rebuilt ring keeps its text while the port offers it ...
        {"A1 P4", "DVBT2", every, "DVBT2"},
        {"A1 P1", "ASI", {"ASI", "DVBT2"}, "ASI"},
        // ... else it shows the port's type, or the first item when the type
        // is not offered.
        {"A1 P2", "DVBT2", {"ASI"}, "ASI"},
        {"A1 P4", "", every, "DVBC"},
        // No capability, or no port at all: one empty item.
        {"A1 P3", "", {""}, ""},
        {"", "", {""}, ""},
        {"A9 P1", "", {""}, ""},
        {"A1 P7", "ASI", {""}, ""},
    };
    NewTableRow(0);
    const Point input = MakePoint(6, 1);
    const Point mode = MakePoint(7, 1);
    for (const Case& c : cases) {
        DeleteTableCellRingItems(Table.panel, Table.control, input, 0, -1);
        // The text is inserted as the ring's single item instead of being selected, because inputs
        // such as "A9 P1" are not among those the table offers.
        InsertTableCellRingItem(Table.panel, Table.control, input, 0, c.input);
        DeleteTableCellRingItems(Table.panel, Table.control, mode, 0, -1);
        // Without this insertion the mode ring has no items at all, which is what makes it count
        // as fresh.
        if (!c.shownBefore.empty()) {
            InsertTableCellRingItem(Table.panel, Table.control, mode, 0, c.shownBefore);
        }
        SetTablePortCapabilityItems(1, 7);
        EXPECT_EQ(Items(1, 7), c.items) << c.input << " " << c.shownBefore;
        EXPECT_EQ(Text(1, 7), c.shown) << c.input << " " << c.shownBefore;
    }
}

TEST_F(TableRings, InputItemsAreTheUsablePortsTheRouterInputsOrTheEditorsFilter) {
    NewTableRow(0);
    if (EDITION == EDITION_TS_ROUTER) {
        // An external router reporting no inputs offers none.
        Router.type = ROUTER_TYPE_HALO;
        Router.inputCount = 0;
        // The input ring is filled when its row is made, so a change to Router shows only in a new
        // row: row 2 here, row 3 after the next change.
        NewTableRow(0);
        EXPECT_TRUE(Items(2, 6).empty());
        Router.inputCount = 3;
        NewTableRow(0);
        EXPECT_EQ(Items(3, 6),
                  (Items_{"Router input 001", "Router input 002", "Router input 003"}));
        Init_RouterControl();
    }
    // Row 1 was filled before the router changed. A1 P3 is listed although it has no input mode to
    // offer.
    EXPECT_EQ(Items(1, 6), (Items_{"A1 P1", "A1 P2", "A1 P3", "A1 P4", "A2 P2"}));

    // The editor's copy of the table offers only its filter's input.
    Gui.apePanel = Table.panel;
    // With apePanel equal to the table's own panel, the table now counts as the editor's copy, and
    // the filter decides its input. The router edition ignores the filter and lists the ports as
    // before.
    Ape.filter.Set("A1 P2");
    DeleteTableCellRingItems(Table.panel, Table.control, MakePoint(6, 1), 0, -1);
    SetTableInputItems(1, 6);
    EXPECT_EQ(Items(1, 6), EDITION == EDITION_TS_ROUTER
                               ? (Items_{"A1 P1", "A1 P2", "A1 P3", "A1 P4", "A2 P2"})
                               : Items_{"A1 P2"});
    Gui.apePanel = 0;
    Ape.filter.Set("");
}

TEST_F(TableRings, AFreshRowHasTheEditionsDefaults) {
    struct Value {
        int column;
        // An empty text selects the numeric comparison, so a cell expected to hold an empty string
        // cannot be described here.
        std::string text;   // a ring's or string's text; "" for a number
        double number = 0;  // a number's value
    };
    struct Case {
        Edition edition;
        int lastColumn;
        std::vector<Value> values;
    };
    // Only the entry of the edition under test is checked. Columns 8 and 9 are listed just for the
    // satellite and router editions.
    const std::vector<Case> cases = {
        {EDITION_DVB_S,
         17,
         {{8, "", 10},
          {9, "", 0},
          {10, "", 1000},
          {11, "", 27.5},
          {12, "S"},
          {13, "Off"},
          {14, "hLow"},
          {15, "1"},
          {16, "", 10},
          {17, "Auto"}}},
        {EDITION_DVB_T2,
         14,
         {{10, "", 500}, {11, "5 MHz"}, {12, "No offset"}, {13, "", 0}, {14, "Off"}}},
        {EDITION_DVB_TH,
         14,
         {{10, "", 500}, {11, "5 MHz"}, {12, "No offset"}, {13, "Low priority"}, {14, "Off"}}},
        {EDITION_J83,
         14,
         {{10, "", 100}, {11, "6 MHz"}, {12, "8VSB"}, {13, "", 6.9}, {14, "normal"}}},
        {EDITION_IP, 12, {{10, "192.168.0.1"}, {11, "", 1234}, {12, "0.0.0.0"}}},
        {EDITION_TS_ROUTER, 9, {{8, "", 10}, {9, "", 0}}},
        {EDITION_BASIC, 7, {}},
    };
    NewTableRow(0);
    EXPECT_EQ(Text(1, 3), "001");
    EXPECT_EQ(Text(1, 4), "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59");
    EXPECT_EQ(CellInt(1, 4, CellAttr::CmdButtonColor), MakeColor(230, 230, 230));
    EXPECT_EQ(Text(1, 5), "Default");
    int picture = 0;
    GetTableCellVal(Table.panel, Table.control, MakePoint(2, 1), picture);
    EXPECT_EQ(picture, Gui.pictures.configurePicture);
    for (const Case& c : cases) {
        if (c.edition != EDITION) {
            continue;
        }
        EXPECT_EQ(TableColumns(), c.lastColumn);
        for (int column = 2; column <= c.lastColumn; ++column) {
            EXPECT_EQ(CellInt(1, column, CellAttr::Dimmed), 0) << column;
        }
        for (const Value& v : c.values) {
            if (v.text.empty()) {
                // The doubles are compared exactly, so a default such as 6.9 must come back from
                // the cell unchanged.
                EXPECT_EQ(Number(1, v.column), v.number) << v.column;
            } else {
                EXPECT_EQ(Text(1, v.column), v.text) << v.column;
            }
        }
    }
}

TEST_F(TableRings, DvbThBandwidthAndPreselectorFollowTheW61Option) {
    if (EDITION != EDITION_DVB_TH) {
        GTEST_SKIP() << "DVB-T/H only";
    }
    struct Case {
        std::string input;
        int offline;
        Items_ bandwidths;
        Items_ preselectors;
    };
    const Items_ narrow = {"5 MHz", "6 MHz", "7 MHz", "8 MHz"};
    const Items_ wide = {"6 MHz", "7 MHz", "8 MHz"};
    NewTableRow(0);
    // Online, the input decides: A1 P4 gets the wide lists, A1 P1 and an empty input the narrow
    // ones. Offline, the same A1 P1 gets the wide lists, so the mode overrides the port.
    for (const Case& c : std::vector<Case>{{"A1 P1", 0, narrow, {"Off"}},
                                           {"A1 P4", 0, wide, {"Off", "Auto On"}},
                                           {"A1 P1", 1, wide, {"Off", "Auto On"}},
                                           {"", 0, narrow, {"Off"}},
                                           {"", 1, wide, {"Off", "Auto On"}}}) {
        Main.offlineMode = c.offline;
        DeleteTableCellRingItems(Table.panel, Table.control, MakePoint(6, 1), 0, -1);
        InsertTableCellRingItem(Table.panel, Table.control, MakePoint(6, 1), 0, c.input);
        SetDvbTParameterItems(1);
        EXPECT_EQ(Items(1, 11), c.bandwidths) << c.input << c.offline;
        EXPECT_EQ(Items(1, 14), c.preselectors) << c.input << c.offline;
    }
    Main.offlineMode = 0;
    // A kept choice survives the rebuild where it is still offered.
    SetText(1, 11, "7 MHz");
    // The last case left the wide list, where 7 MHz has index 1. The input is empty and the mode
    // online again, so the narrow list returns and 7 MHz moves to index 2. The choice is therefore
    // kept by text, not by index.
    SetDvbTParameterItems(1);
    EXPECT_EQ(Text(1, 11), "7 MHz");
}

TEST_F(TableRings, CableRingsFollowTheInputModeAndKeepWhatTheyStillOffer) {
    if (EDITION != EDITION_J83) {
        GTEST_SKIP() << "cable edition only";
    }
    struct Case {
        std::string before;  // constellation chosen under DVBC
        std::string after;   // shown under J83B
    };
    NewTableRow(0);
    SetText(1, 6, "A1 P4");
    // The mode ring must be rebuilt for A1 P4 first, since the modes selected below have to be
    // among its items.
    SetTablePortCapabilityItems(1, 7);
    // 16QAM is missing under J83B, so the first item, 64QAM, replaces it. 256QAM is kept although
    // it is not the first item.
    for (const Case& c :
         std::vector<Case>{{"64QAM", "64QAM"}, {"16QAM", "64QAM"}, {"256QAM", "256QAM"}}) {
        // Going back to DVBC in each pass restores the six constellations, without which 16QAM
        // could not be selected.
        SetText(1, 7, "DVBC");
        SetJ83ParameterItems(1);
        EXPECT_EQ(Items(1, 12).size(), 6u);
        SetText(1, 12, c.before);
        SetText(1, 14, "auto");
        SetText(1, 7, "J83B");
        SetJ83ParameterItems(1);
        EXPECT_EQ(Items(1, 12), (Items_{"64QAM", "256QAM"}));
        EXPECT_EQ(Text(1, 12), c.after) << c.before;
        EXPECT_EQ(Text(1, 14), "auto");
    }
    // ATSC does not offer the "auto" left in column 14 by the loop, so that ring falls back to its
    // first item.
    SetText(1, 7, "ATSC");
    SetJ83ParameterItems(1);
    EXPECT_EQ(Items(1, 11), Items_{"6 MHz"});
    EXPECT_EQ(Items(1, 14), (Items_{"normal", "inverted"}));
    EXPECT_EQ(Text(1, 14), "normal");
}
