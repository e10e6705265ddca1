// CheckTable on the headless main panel: what the operator sees after a
// check (cell and button colours, the status text and its background, the
// context menu, the connection fields offline) and the state it leaves.

#include <gtest/gtest.h>

#include "ApeControl.h"
#include "CheckedTableFixture.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "QvxControl.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "Tools.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

constexpr int kWhite = MakeColor(255, 255, 255);
// The resting colour of a period button. It is not kIdle below, which is the slightly darker grey
// of a connection field not in use.
constexpr int kGrey = MakeColor(230, 230, 230);
constexpr int kRed = MakeColor(255, 220, 220);
constexpr int kGreen = MakeColor(220, 255, 220);
constexpr int kPending = MakeColor(255, 255, 220);
constexpr int kYellow = MakeColor(255, 255, 100);
constexpr int kIdle = MakeColor(224, 224, 224);

const char* const kReady = ">>> Ready for starting cycles...";

using TableCheckOnPanel = CheckedTable;

TEST_F(TableCheckOnPanel, AnEmptyTable) {
    // The table has no rows after SetUp, so this single check also accounts for the one call of
    // the state hook expected below.
    CheckTable();
    EXPECT_EQ(Main.state, STATE_CONFIGURING);
    EXPECT_EQ(Status(), ">>> Expecting at least one entry in configuration list...");
    EXPECT_EQ(MenuItemDimmed(1), 1);
    EXPECT_EQ(MenuItemDimmed(2), 1);
    if (EDITION == EDITION_IP) {
        EXPECT_EQ(MenuItemDimmed(3), 1);
    }
    EXPECT_EQ(guiStateCalls, 1);
}

// A clash paints both period buttons and forbids running; once mended, the
// next check resets them and the table is ready.
TEST_F(TableCheckOnPanel, AClashAndItsMend) {
    ConfigurationList list = Valid(3);
    // The whole entry is copied to get the same channel; row and alias are then set apart again,
    // so the period is the only thing left to object to.
    list[2] = list[0];
    list[2].row = 3;
    list[2].alias = "copy";
    // Both windows contain the minute 12:00, since the end minute belongs to the window. Only the
    // texts are changed; aps keeps the all-day value from Valid.
    list[0].activePeriod = "Mo 08:00-12:00";
    list[2].activePeriod = "Mo 12:00-14:00";
    Show(list);
    ASSERT_EQ(Table.rows, 3);
    EXPECT_EQ(Main.state, STATE_CONFIGURING);
    EXPECT_EQ(Status(), ">>> Same channels overlap in time...");
    EXPECT_EQ(ButtonColour(1), kRed);
    EXPECT_EQ(ButtonColour(2), kGrey);
    EXPECT_EQ(ButtonColour(3), kRed);
    EXPECT_EQ(MenuItemDimmed(1), 0);

    // Starts one minute after row 1 ends at 12:00, the smallest change that removes the clash.
    // Column 4 holds the period.
    SetText(3, 4, "Mo 12:01-14:00");
    // Show has already run a check, so the counter is zeroed to measure the next one alone.
    guiStateCalls = 0;
    CheckTable();
    EXPECT_EQ(Main.state, STATE_READY);
    EXPECT_EQ(Status(), kReady);
    EXPECT_EQ(StatusColour(), kGreen);
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(ButtonColour(row), kGrey) << row;
        EXPECT_EQ(CellColour(row, 3), kWhite) << row;
    }
    EXPECT_EQ(guiStateCalls, 1);
}

TEST_F(TableCheckOnPanel, AWindowBeyondTheDayIsRefused) {
    Show(Valid(2));
    ASSERT_EQ(Main.state, STATE_READY);
    // An impossible end time is reported with the overlap text, but only its own button turns red,
    // where a clash marks two.
    SetText(2, 4, "Mo 08:00-99:99");
    CheckTable();
    EXPECT_EQ(Main.state, STATE_CONFIGURING);
    EXPECT_EQ(Status(), ">>> Same channels overlap in time...");
    EXPECT_EQ(ButtonColour(2), kRed);
    EXPECT_EQ(ButtonColour(1), kGrey);
}

TEST_F(TableCheckOnPanel, TheOnlyActiveNotice) {
    if (EDITION == EDITION_BASIC) {
        GTEST_SKIP() << "Basic has no notice";
    }
    ConfigurationList list = Valid(1);
    // Any value but -1 would repeat the entry on error, which means nothing when no other entry is
    // active. The notice does not forbid running, hence the ready state with the pending
    // background.
    list[0].additionalCyclesOnError = 2;
    Show(list);
    EXPECT_EQ(Main.state, STATE_READY);
    EXPECT_EQ(Status(), ">>> Ignored, as this is the only active entry in period...");
    EXPECT_EQ(StatusColour(), kPending);
    EXPECT_EQ(CellColour(1, 9), kYellow);
    EXPECT_EQ(CellColour(1, 8), EDITION == EDITION_TS_ROUTER ? kYellow : kWhite);
}

TEST_F(TableCheckOnPanel, OfflineTheFieldsOfTheAnalyzersInUse) {
    // Set before Show, because Show already runs the check that paints the fields.
    Main.offlineMode = 1;
    Qvx.agentAddress = "127.0.0.2";
    Qvx.community = "public";
    SetCtrlVal(Gui.mainPanel, TEXT_ANALYZER_MAC_1, std::string("00:11:22:33:44:55"));
    SetCtrlVal(Gui.mainPanel, TEXT_ANALYZER_MAC_2, std::string("00:11:22:33:44:66"));
    Show(Valid(2));  // both on analyzer 1
    EXPECT_EQ(Main.state, STATE_READY);
    EXPECT_EQ(Status(), ">>> Ready for saving configuration...");
    EXPECT_EQ(FieldColour(TEXT_QVX_IP), kGreen);
    EXPECT_EQ(FieldColour(TEXT_COMMUNITY), kGreen);
    EXPECT_EQ(FieldColour(TEXT_ANALYZER_MAC_1), kGreen);
    // Rows 1 and 2 are A1 P1 and A1 P2, so analyzer 2 is not in use and its field stays idle
    // although its MAC is well formed.
    EXPECT_EQ(FieldColour(TEXT_ANALYZER_MAC_2), kIdle);

    // Three parts only. The check stops at this field, so the community field is not painted anew
    // and keeps its green.
    Qvx.agentAddress = "127.0.0";
    CheckTable();
    EXPECT_EQ(Main.state, STATE_CONFIGURING);
    EXPECT_EQ(Status(), ">>> Please use a valid instrument IP address...");
    EXPECT_EQ(FieldColour(TEXT_QVX_IP), kRed);
    EXPECT_EQ(FieldColour(TEXT_COMMUNITY), kGreen) << "left as the last check painted it";
}

TEST_F(TableCheckOnPanel, TheEditorsSelectedRow) {
    Show(Valid(3));
    // Opened after Show so that the copy is made from the filled table; the colours below are read
    // from the copy.
    OpenEditorCopy();
    Ape.selectedRow = 2;
    graphCalls = 0;
    CheckTable();
    EXPECT_EQ(CellColour(2, 3), kGreen);
    EXPECT_EQ(CellColour(2, 6), kGreen);
    EXPECT_EQ(ButtonColour(2), kGreen);
    EXPECT_EQ(CellColour(1, 3), kWhite);
    EXPECT_EQ(ButtonColour(3), kGrey);
    EXPECT_EQ(graphCalls, 1);
    // Without a selected row the next check must take the green off row 2 again.
    Ape.selectedRow = 0;
    CheckTable();
    EXPECT_EQ(CellColour(2, 3), kWhite);
    EXPECT_EQ(graphCalls, 2) << "redrawn with no row selected too";
}

TEST_F(TableCheckOnPanel, IpTranscodingRingAndPresetItem) {
    if (EDITION != EDITION_IP) {
        GTEST_SKIP() << "IP edition only";
    }
    Gui.ipPresetsAvailable = 1;
    ConfigurationList list = Valid(2);
    Show(list);
    ASSERT_EQ(Main.state, STATE_READY);
    EXPECT_EQ(MenuItemDimmed(3), 0);
    // The indices count from zero, so (0, 1) is the port row 2 uses; row 1 is on A1 P1 and keeps
    // its "1". "X" stands for no port assigned.
    SetCtrlVal(Gui.mainPanel, IpIndicesToCtrlId(0, 1), std::string("X"));  // A1 P2
    // Changed together with the ring, so one check has to show both the red input cell and the
    // dimmed preset item.
    Gui.ipPresetsAvailable = 0;
    CheckTable();
    EXPECT_EQ(Status(), ">>> No IP transcoding port assigned for this input...");
    EXPECT_EQ(CellColour(2, 6), kRed);
    EXPECT_EQ(CellColour(1, 6), kWhite);
    EXPECT_EQ(MenuItemDimmed(3), 1);
}

}  // namespace
