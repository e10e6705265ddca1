/*
 * Tests the table as Init_TableControl leaves it, then the columns and rows that the setup
 * functions build. The fixture loads the panel before each test, and the helpers read results back
 * through the global Table record, so they follow whichever panel and control it names. What is
 * expected depends on EDITION: the case tables list several editions, and only the entries for the
 * one in the build are compared. Changing layout by hand removes the add row, then the columns
 * from 2 on, before the new ones are set up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "TableControl.h"
#include "TablePanelFixture.h"
#include "UiTable.h"
#include "UserInterface.h"

namespace {

using TableControl = TablePanel;

// The starting text stays in place when the menu has no such item, which is how a test sees that
// the item is missing.
std::string MenuName(int item) {
    std::string name = "<none>";
    GetCtrlMenuAttribute(Table.panel, Table.control, item, MenuAttr::ItemName, name);
    return name;
}

// Starts at -1 so that a read which yields nothing cannot pass for 0 or 1.
int MenuDimmed(int item) {
    int dimmed = -1;
    GetCtrlMenuAttribute(Table.panel, Table.control, item, MenuAttr::Dimmed, dimmed);
    return dimmed;
}

// Column n lands at index n - 2, for example column 5 at index 3.
std::vector<std::string> Titles() {
    int columns = 0;
    GetNumTableColumns(Table.panel, Table.control, columns);
    std::vector<std::string> titles;
    for (int column = 2; column <= columns; ++column) {
        std::string title;
        GetTableColumnAttribute(Table.panel, Table.control, column, ColumnAttr::LabelText, title);
        titles.push_back(title);
    }
    return titles;
}

// The row after the last configuration is the add row, which the measurement layout does not have:
// with Table.rows at 2, row 3 is deleted. A count of -1 takes the columns from 2 to the end.
void SwitchToMeasurementColumns() {
    DeleteTableRows(Table.panel, Table.control, Table.rows + 1, 1);
    DeleteTableColumns(Table.panel, Table.control, 2, -1);
    SetupMeasurementColumns();
}

}  // namespace

// Table.rows counts configurations only, so it is 0 while the control already shows one row, the
// add row with its picture in column 1.
TEST_F(TableControl, StartsWithOneDimmedAddRowDimmedMenuAndEmptyHistory) {
    EXPECT_EQ(Table.rows, 0);
    EXPECT_EQ(TableRows(), 1);
    EXPECT_EQ(Table.undoPosition, 0);
    EXPECT_EQ(Table.panel, panel_);
    EXPECT_EQ(CellInt(1, 1, CellAttr::Dimmed), 1);
    EXPECT_EQ(CellInt(1, 3, CellAttr::Dimmed), 1);
    int picture = 0;
    GetTableCellVal(Table.panel, Table.control, MakePoint(1, 1), picture);
    EXPECT_EQ(picture, Gui.pictures.addPicture);

    EXPECT_EQ(MenuName(1), "Copy");
    EXPECT_EQ(MenuName(2), "Paste");
    EXPECT_EQ(MenuDimmed(1), 1);
    EXPECT_EQ(MenuDimmed(2), 1);
    if (EDITION == EDITION_IP) {
        EXPECT_EQ(MenuName(3), "Paste preset from instrument");
        EXPECT_EQ(MenuDimmed(3), 1);
    } else {
        EXPECT_EQ(MenuName(3), "<none>");
    }
}

TEST_F(TableControl, ConfigurationLayoutHasTheEditionsColumns) {
    struct Case {
        Edition edition;
        std::vector<std::string> tail;  // the titles after "Input mode"
    };
    const std::vector<std::string> times = {"Meas. time [s]", "Add. Cycles on error"};
    // Copies the two shared titles before adding the edition's own, so times can still serve as
    // the whole tail of EDITION_TS_ROUTER. EDITION_IP gets 2 + 3 titles here and 11 with the six
    // fixed ones, for columns 2 to 12.
    auto with = [&](std::vector<std::string> rest) {
        std::vector<std::string> all = times;
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    };
    const std::vector<Case> cases = {
        {EDITION_BASIC, {}},
        {EDITION_TS_ROUTER, times},
        {EDITION_DVB_T2, with({"Frequency [MHz]", "Channel bandwith", "Frequency offset", "PLP ID",
                               "Preselector"})},
        {EDITION_DVB_TH, with({"Frequency [MHz]", "Channel bandwith", "Frequency offset", "Stream",
                               "Preselector"})},
        {EDITION_DVB_S,
         with({"Frequen- cy [MHz]", "Symbol Rate [MS/s]", "Stan- dard", "LNB Control",
               "Polari- sation", "Satel- lite", "Search range [MHz]", "Spectrum"})},
        {EDITION_J83, with({"Frequency [MHz]", "Channel bandwith", "Constellation",
                            "Symbol Rate [MSymb/s]", "Sideband position"})},
        {EDITION_IP, with({"IP address", "Port", "Source address"})},
    };
    for (const Case& c : cases) {
        if (c.edition != EDITION) {
            continue;
        }
        // The leading empty title belongs to column 2, which puts the alias in column 3 of this
        // layout.
        std::vector<std::string> expected = {
            "", "Alias", "Active period", "Monitor configuration", "Input", "Input mode"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(Titles(), expected);
    }
    std::string font;
    GetTableColumnAttribute(Table.panel, Table.control, 1, ColumnAttr::LabelFont, font);
    EXPECT_EQ(font, "NIDialog");
    int height = 0;
    GetCtrlAttribute(Table.panel, Table.control, CtrlAttr::ColumnLabelsHeight, height);
    EXPECT_EQ(height, 50);
}

TEST_F(TableControl, MonitorConfigurationColumnIsFreeTextOnlyOffline) {
    int type = -1;
    GetTableColumnAttribute(Table.panel, Table.control, 5, ColumnAttr::CellType, type);
    EXPECT_EQ(type, CELL_RING);

    // The flag is set before the columns are built again, since the setup gives column 5 its cell
    // type. SetUp has already built it as a ring.
    Main.offlineMode = 1;
    DeleteTableColumns(Table.panel, Table.control, 2, -1);
    SetupConfigurationColumns();
    GetTableColumnAttribute(Table.panel, Table.control, 5, ColumnAttr::CellType, type);
    EXPECT_EQ(type, CELL_STRING);
    Main.offlineMode = 0;
}

TEST_F(TableControl, ColumnsAreFoundByTheirExactTitles) {
    struct Case {
        Edition edition;
        std::string title;
        int column;
    };
    // The lookup needs the whole title and gives -1 when none matches. Letter case counts, and so
    // do the break in "Car- rier" and the two spaces in "BER  before LDPC". The micro sign is the
    // single byte B5, so its two-byte UTF-8 form is not found.
    const std::vector<Case> cases = {
        {EDITION_DVB_T2, "MER [dB]", 17},
        {EDITION_DVB_S, "MER [dB]", 12},
        {EDITION_DVB_T2, "Carrier", -1},
        {EDITION_DVB_T2, "Car- rier", 4},
        {EDITION_DVB_T2, "BER before LDPC", -1},
        {EDITION_DVB_T2, "BER  before LDPC", 18},
        {EDITION_DVB_TH, "BER  before Viterbi", 22},
        {EDITION_DVB_TH, "mer [dB]", -1},
        {EDITION_IP, "Interarrival jitter [\xB5s]", 10},
        {EDITION_IP, "Interarrival jitter [\xC2\xB5s]", -1},
        {EDITION_J83, "Erroneous packets/s", 11},
        {EDITION_TS_ROUTER, "# error logs since start", 10},
        {EDITION_BASIC, "# error logs since start", 8},
        {EDITION_BASIC, "Meas. time [s]", -1},
    };
    // With no configurations counted, the switch deletes row 1, the add row.
    Table.rows = 0;
    SwitchToMeasurementColumns();
    for (const Case& c : cases) {
        if (c.edition == EDITION) {
            EXPECT_EQ(TableGetColumn(c.title), c.column) << c.title;
        }
    }
    EXPECT_EQ(TableGetColumn(""), 1);  // column 1 of the panel has no title

    // Taking out the first column as well leaves no title to search, so even the empty one is not
    // found.
    DeleteTableColumns(Table.panel, Table.control, 1, -1);
    EXPECT_EQ(TableGetColumn(""), -1);
    EXPECT_EQ(TableGetColumn("Alias"), -1);
}

// The rows are made before the columns are rebuilt, so this covers the cells of existing rows and
// not just the column settings.
TEST_F(TableControl, MeasurementLayoutOverRowsGivesEveryRingCellItsColumnsItems) {
    NewTableRow(0);
    NewTableRow(0);
    SwitchToMeasurementColumns();
    EXPECT_EQ(TableRows(), 2);
    const int columns = TableColumns();
    int ringColumns = 0;
    for (int column = 2; column <= columns; ++column) {
        int type = -1;
        GetTableColumnAttribute(Table.panel, Table.control, column, ColumnAttr::CellType, type);
        for (int row = 1; row <= 2; ++row) {
            EXPECT_EQ(CellInt(row, column, CellAttr::CellMode), MODE_INDICATOR) << column;
            if (type == CELL_RING) {
                EXPECT_EQ(CellInt(row, column, CellAttr::HideRingArrow), 1) << column;
            }
        }
        // The two excluded editions fill their rings with the row's own choices, checked at the
        // end, and not with a list that starts with "---".
        if (type == CELL_RING && EDITION != EDITION_BASIC && EDITION != EDITION_TS_ROUTER) {
            ++ringColumns;
            EXPECT_EQ(Items(1, column), Items(2, column)) << column;
            // Ends the test here because front() on an empty vector is undefined.
            ASSERT_FALSE(Items(2, column).empty()) << column;
            EXPECT_EQ(Items(2, column).front(), "---") << column;
        }
    }
    if (EDITION == EDITION_DVB_T2) {
        EXPECT_EQ(ringColumns, 9);
        EXPECT_EQ(Items(1, 9),
                  (std::vector<std::string>{"---", "1k", "2k", "4k", "8k", "16k", "32k"}));
        // Column 18 is "BER  before LDPC" and column 17 is "MER [dB]". CellInt starts from -12345,
        // so the -1 was really read from the cell.
        EXPECT_EQ(CellInt(1, 18, CellAttr::Precision), 8);
        EXPECT_EQ(CellInt(1, 17, CellAttr::Precision), -1);
    }
    if (EDITION == EDITION_BASIC || EDITION == EDITION_TS_ROUTER) {
        // The rings that show the configuration get the row's own choices.
        EXPECT_EQ(Items(1, 4), (std::vector<std::string>{"Default", "Strict"}));
        // These are the two capabilities that FillInstrument sets on the first port of the first
        // analyzer.
        EXPECT_EQ(Items(2, 6), (std::vector<std::string>{"ASI", "DVBT2"}));
    }
}
