/*
 * Checks the conversion between table rows and configuration entries in both directions, and the
 * report of ring texts that could not be restored. A typical test makes rows, reads them into a
 * list, changes the list or the table, writes the list back and compares the result. The table has
 * one row more than Table.rows counts, because the add row stays at the bottom. A
 * ScriptedResponder has to exist before a rebuild, as it records the boxes opened and holds the
 * answers queued for them. Main, Router and NeighbourCalls are shared records that the tests set
 * and reset around the calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "RouterControl.h"
#include "TableControl.h"
#include "TableNeighbours.h"
#include "TablePanelFixture.h"
#include "UiResponder.h"
#include "UiTable.h"
#include "UserInterface.h"

namespace {

using RowsAndEntries = TablePanel;

// The tests compare the box text character by character and also use this length to work out how
// many lines fit, so it must equal the report's own header.
constexpr const char* kHeader =
    "The following items could not be set and were replaced by default:\n\n";

// Every field the table reads, so that two entries compare whole.
std::string Render(const ConfigurationEntry& e) {
    std::ostringstream out;
    // Of aps, only these four members are rendered, and a change to another day shows through the
    // activePeriod text alone. In the same way, the address arrays give their first and last
    // number and leave the rest to the address text. Fractional numbers print with the stream's
    // default six significant digits, so smaller differences do not count.
    out << e.row << '|' << e.alias << '|' << e.activePeriod << '|' << e.aps.monday << e.aps.sunday
        << e.aps.fromHour << ':' << e.aps.toMinute << '|' << e.input << '|' << e.analyzer << '|'
        << e.port << '|' << e.inputModeIndex << e.inputMode << '|' << e.additionalCyclesOnError
        << '|' << e.measurementTime << '|' << e.monitorConfigurationIndex << e.monitorConfiguration
        << '|' << e.frequency << '|' << e.dvbtBandwidthIndex << e.dvbtBandwidth
        << e.dvbtFrequencyOffsetIndex << e.dvbtFrequencyOffset << e.dvbtStreamIndex << e.dvbtStream
        << e.dvbtPreselectorIndex << e.dvbtPreselector << '|' << e.dvbsSymbolRate
        << e.dvbsStandardIndex << e.dvbsStandard << e.dvbsLnbControlIndex << e.dvbsLnbControl
        << e.dvbsPolarisationIndex << e.dvbsPolarisation << e.dvbsSatelliteIndex << e.dvbsSatellite
        << e.dvbsSearchRange << e.dvbsSpectrumIndex << e.dvbsSpectrum << '|' << e.cableSymbolRate
        << e.cableBandwidthIndex << e.cableBandwidth << e.cableConstellationIndex
        << e.cableConstellation << e.cableSidebandIndex << e.cableSideband << '|' << e.ipAddress[0]
        << e.ipAddress[3] << e.ipAddressText << e.ipMonitorConfiguration << e.ipPort
        << e.sourceAddress[0] << e.sourceAddress[3] << e.sourceAddressText << '|'
        << e.dvbt2BandwidthIndex << e.dvbt2Bandwidth << e.dvbt2FrequencyOffsetIndex
        << e.dvbt2FrequencyOffset << e.plpId << e.dvbt2PreselectorIndex << e.dvbt2Preselector << '|'
        << e.userTextVariant;
    return out.str();
}

// Comparing texts rather than entries makes a failed expectation print the differing fields, and
// it covers the number and order of entries too.
std::vector<std::string> Rendered(const ConfigurationList& list) {
    std::vector<std::string> texts;
    for (const ConfigurationEntry& entry : list) {
        texts.push_back(Render(entry));
    }
    return texts;
}

ConfigurationList ReadTable() {
    ConfigurationList list;
    GetConfigurationListFromTable(&list);
    return list;
}

}  // namespace

TEST_F(RowsAndEntries, AnEditedTableConvertsToEntriesAndBack) {
    // The second row stays unedited, to show that the changes to row 1 do not leak into its
    // neighbour.
    NewTableRow(0);
    NewTableRow(0);
    // Row 1 as an operator edits it: every cell changed away from its
    // default, each ring to its last item, after the rings that follow the
    // Input and the Input mode were rebuilt as the table callback does.
    SetText(1, 3, "north");
    SetText(1, 4, "Mo,We 08:00-17:30");
    SetText(1, 5, "Strict");
    if (EDITION != EDITION_TS_ROUTER) {
        SetText(1, 6, "A1 P4");
    }
    SetTablePortCapabilityItems(1, 7);
    // The order matters here: the input decides the modes, and the chosen mode decides the cable
    // items. Taking the last item before a rebuild could select a text that the new ring no longer
    // offers.
    SetText(1, 7, Items(1, 7).back());
    SetJ83ParameterItems(1);
    for (int column = 8; column <= TableColumns(); ++column) {
        // The cell type is read from the column, so one loop serves the different column layouts
        // of the editions.
        int type = -1;
        GetTableColumnAttribute(Table.panel, Table.control, column, ColumnAttr::CellType, type);
        if (type == CELL_RING) {
            SetText(1, column, Items(1, column).back());
        } else if (type == CELL_STRING) {
            SetText(1, column, "10.0.0." + std::to_string(column));
        } else {
            // The factor gives each column its own number and also tests rounding. Column 9 holds
            // 29.25 and is read as 29, while column 11 holds 35.75 and is read as the port 36.
            SetNumber(1, column, 3.25 * column);
        }
    }
    const ConfigurationList edited = ReadTable();
    ASSERT_EQ(edited.size(), 2u);
    const ConfigurationEntry& north = edited[0];
    EXPECT_EQ(north.alias, "north");
    EXPECT_EQ(north.aps.wednesday, 1);
    EXPECT_EQ(north.aps.toMinute, 30);
    EXPECT_EQ(north.monitorConfiguration, "Strict");
    EXPECT_EQ(north.monitorConfigurationIndex, 1);
    // Indexes count from zero, so the last item has the index size - 1.
    EXPECT_EQ(north.inputModeIndex, static_cast<int>(Items(1, 7).size()) - 1);
    EXPECT_EQ(edited[1].alias, "002");
    if (EDITION != EDITION_TS_ROUTER) {
        // The analyzer is stored counting from zero and the port counting from one, so "A1 P4"
        // gives 0 and 4.
        EXPECT_EQ(north.analyzer, 0);
        EXPECT_EQ(north.port, 4);
    }
    // The basic edition's table ends at column 7 and has no cells for these two values, so the
    // entry takes fixed ones.
    if (EDITION == EDITION_BASIC) {
        EXPECT_EQ(north.measurementTime, 60);
        EXPECT_EQ(north.additionalCyclesOnError, 0);
    } else {
        EXPECT_EQ(north.measurementTime, 26);  // 3.25 * 8
        EXPECT_EQ(north.additionalCyclesOnError, 29);
    }
    if (EDITION == EDITION_DVB_S) {
        EXPECT_EQ(north.frequency, 32.5);
        EXPECT_EQ(north.dvbsStandard, "S2");
        EXPECT_EQ(north.dvbsStandardIndex, 1);
        EXPECT_EQ(north.dvbsSpectrum, "Inverted");
    }
    if (EDITION == EDITION_IP) {
        EXPECT_EQ(north.ipAddressText, "10.0.0.10");
        EXPECT_EQ(north.ipAddress[3], 10);
        EXPECT_EQ(north.ipPort, 36);
        EXPECT_EQ(north.ipMonitorConfiguration, "Strict");
    }
    if (EDITION == EDITION_J83) {
        EXPECT_EQ(north.inputMode, "DVBT2");  // the last of A1 P4's slots
        EXPECT_EQ(north.cableConstellation, "8VSB");
    }

    // Rebuilt on a table with more rows: the list comes back unchanged.
    NewTableRow(0);
    NewTableRow(0);
    NewTableRow(0);
    ScriptedResponder responder;
    // The table now has five entry rows and the list two, so the rebuild must remove three rows as
    // well as restore the cell values.
    SetConfigurationListToTable(edited, 1);
    EXPECT_EQ(Table.rows, 2);
    EXPECT_EQ(TableRows(), 3);
    EXPECT_EQ(Rendered(ReadTable()), Rendered(edited));
    EXPECT_TRUE(responder.AskedPopups().empty());
    // The check runs once for the whole rebuild, not once per row.
    EXPECT_EQ(NeighbourCalls.checkTable, 1);
    int visible = 0;
    GetCtrlAttribute(Table.panel, Table.control, CtrlAttr::Visible, visible);
    EXPECT_EQ(visible, 1);
}

TEST_F(RowsAndEntries, RingTextsNotOfferedAreReplacedByItemZeroAndReportedOnce) {
    NewTableRow(0);
    NewTableRow(0);
    ConfigurationList list = ReadTable();
    // Both fields get the missing text so that the test holds whichever of them the edition writes
    // to column 5. Only one replacement line is expected for the two.
    list[1].monitorConfiguration = "Gone";
    list[1].ipMonitorConfiguration = "Gone";
    ScriptedResponder responder;
    // The answer has to be queued before the rebuild, which opens its box during the call.
    responder.Accept();
    SetConfigurationListToTable(list, 0);
    ASSERT_EQ(responder.AskedPopups().size(), 1u);
    const PopupRequest box = responder.AskedPopups()[0].request;
    EXPECT_EQ(box.caption, "Configuration change");
    EXPECT_EQ(box.text, std::string(kHeader) + "Row 002:   Gone -> Default\n");
    EXPECT_EQ(Text(2, 5), "Default");

    // Two replacements, one box, the header once.
    list[0].alias = "A-side";
    list[0].monitorConfiguration = list[0].ipMonitorConfiguration = "Old";
    // The list still holds "Gone", because the earlier rebuild corrected the table and not the
    // list. The second box therefore has three lines, sorted by row and, within row 2, by column.
    list[1].inputMode = "SMPTE";
    responder.Accept();
    SetConfigurationListToTable(list, 0);
    ASSERT_EQ(responder.AskedPopups().size(), 2u);
    // The replacement for the mode is read from the table, since the first item of that ring
    // depends on the row's input.
    EXPECT_EQ(responder.AskedPopups()[1].request.text,
              std::string(kHeader) + "Row 001:   Old -> Default\nRow 002:   Gone -> Default\n" +
                  "Row 002:   SMPTE -> " + Text(2, 7) + "\n");
    EXPECT_EQ(Text(1, 3), "A-side");
}

TEST_F(RowsAndEntries, OfflineTheMonitorConfigurationIsPlainTextAndNeverReported) {
    NewTableRow(0);
    ConfigurationList list = ReadTable();
    list[0].monitorConfiguration = list[0].ipMonitorConfiguration = "Typed by hand";
    // Offline mode must be set before the columns are set up again, because that is when column 5
    // becomes plain text instead of a ring.
    Main.offlineMode = 1;
    DeleteTableRows(Table.panel, Table.control, 1, -1);
    DeleteTableColumns(Table.panel, Table.control, 2, -1);
    // The direct deletions above do not go through the table's own code, so its row count is set
    // to zero by hand to match the emptied control.
    Table.rows = 0;
    SetupConfigurationColumns();
    NewTableRow(2);
    ScriptedResponder responder;
    SetConfigurationListToTable(list, 0);
    Main.offlineMode = 0;
    EXPECT_EQ(Text(1, 5), "Typed by hand");
    // Other rings may differ offline (DVB-T/H offers other bandwidths); the
    // free text is never among the replacements.
    for (const ScriptedResponder::Asked& asked : responder.AskedPopups()) {
        EXPECT_EQ(asked.request.text.find("Typed by hand"), std::string::npos);
    }
}

TEST_F(RowsAndEntries, TheReportKeepsWholeLinesWithinItsCapacity) {
    NewTableRow(0);
    std::string report;
    const std::string missing(400, 'x');
    // Each line has 11 + 400 + 12 = 423 characters, so forty of them after the 68 of the header
    // would need 16988.
    for (int i = 0; i < 40; ++i) {
        CheckAndSetRingItem(1, 5, missing, report);
    }
    // The constant is one more than the longest text allowed.
    EXPECT_LE(report.size(), kReplacementReportLength - 1);
    EXPECT_EQ(report.rfind(kHeader, 0), 0u);
    const std::string line = "Row 001:   " + missing + " -> Default\n";
    // The integer division drops the part of a line that would not fit. With a capacity of 1000,
    // for example, (999 - 68) / 423 gives 2 whole lines.
    const std::size_t lines =
        (kReplacementReportLength - 1 - std::string(kHeader).size()) / line.size();
    EXPECT_EQ(report.size(), std::string(kHeader).size() + lines * line.size());
    // The report must end in a complete line, line break included, so an entry that does not fit
    // is left out rather than cut.
    EXPECT_EQ(report.substr(report.size() - line.size()), line);

    // An empty ring has no item 0 to name.
    report.clear();
    DeleteTableCellRingItems(Table.panel, Table.control, MakePoint(5, 1), 0, -1);
    CheckAndSetRingItem(1, 5, "Gone", report);
    EXPECT_EQ(report, std::string(kHeader) + "Row 001:   Gone -> \n");
}

TEST_F(RowsAndEntries, RebuildDeletesFromTheTopOrAppendsRowsUntilTheListFits) {
    struct Case {
        int tableRows;
        int listRows;
    };
    // The cases remove some rows, remove the last remaining one, and add rows to an empty table.
    for (const Case& c : std::vector<Case>{{5, 3}, {3, 0}, {0, 2}}) {
        SetConfigurationListToTable({}, 0);
        // The list is read from real rows, so there must be enough of them for the larger of the
        // two counts. For {0, 2} that means two rows, although the table under test starts with
        // none.
        for (int i = 0; i < std::max(c.tableRows, c.listRows); ++i) {
            NewTableRow(0);
        }
        ConfigurationList list = ReadTable();
        // This only shortens the list: for {5, 3}, five entries are read and the first three kept.
        list.resize(static_cast<std::size_t>(c.listRows));
        SetConfigurationListToTable({}, 0);
        for (int i = 0; i < c.tableRows; ++i) {
            NewTableRow(0);
        }
        // A mark on the top row, which goes first when rows are deleted.
        SetTableCellAttribute(Table.panel, Table.control, MakePoint(2, 1), CellAttr::TextBgColor,
                              COLOR_BLACK);
        ScriptedResponder responder;
        // The emptying rebuilds above have already raised the counter, so it starts again here to
        // count the one under test.
        NeighbourCalls.checkTable = 0;
        SetConfigurationListToTable(list, 0);
        EXPECT_EQ(Table.rows, c.listRows) << c.tableRows;
        EXPECT_EQ(TableRows(), c.listRows + 1) << c.tableRows;
        EXPECT_EQ(NeighbourCalls.checkTable, 1);
        EXPECT_TRUE(responder.AskedPopups().empty());
        EXPECT_EQ(Rendered(ReadTable()), Rendered(list));
        if (c.tableRows > c.listRows) {
            // For {5, 3} the first two rows go and the former row 3 becomes row 1, without the
            // mark. For {3, 0} row 1 is then the add row.
            EXPECT_NE(CellInt(1, 2, CellAttr::TextBgColor), COLOR_BLACK) << c.tableRows;
        }
    }
}

TEST_F(RowsAndEntries, NewEntryRowTakesTheDefaultsAndAFreshAddRowHoldsTheActiveCell) {
    NewTableRow(0);
    NewTableRow(0);
    NewTableRow(0);
    // Table.rows leaves out the add row, which the control counts as its fourth.
    EXPECT_EQ(Table.rows, 3);
    EXPECT_EQ(TableRows(), 4);
    EXPECT_EQ(Text(3, 3), "003");
    EXPECT_EQ(Text(3, 4), "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59");
    int picture = 0;
    GetTableCellVal(Table.panel, Table.control, MakePoint(1, 3), picture);
    EXPECT_EQ(picture, Gui.pictures.deletePicture);
    GetTableCellVal(Table.panel, Table.control, MakePoint(1, 4), picture);
    EXPECT_EQ(picture, Gui.pictures.addPicture);
    GetTableCellVal(Table.panel, Table.control, MakePoint(2, 4), picture);
    EXPECT_EQ(picture, Gui.pictures.whitePicture);
    EXPECT_EQ(CellInt(3, 1, CellAttr::Dimmed), 0);
    EXPECT_EQ(CellInt(3, 3, CellAttr::Dimmed), 0);
    // In the add row the picture in column 1 stays enabled while the alias cell is dimmed, as
    // there is no entry to edit yet.
    EXPECT_EQ(CellInt(4, 1, CellAttr::Dimmed), 0);
    EXPECT_EQ(CellInt(4, 3, CellAttr::Dimmed), 1);
    Point active;
    GetActiveTableCell(Table.panel, Table.control, active);
    EXPECT_EQ(active, MakePoint(2, 4));
}

TEST_F(RowsAndEntries, InputTextsThatNameNoPortReadAsNoPort) {
    struct Case {
        std::string input;
        int analyzer;
        int port;
    };
    NewTableRow(0);
    const Point input = MakePoint(6, 1);
    // Analyzers 1 to 8 and ports 1 to 4 are accepted, so "A8 P4" is the upper limit. One step
    // outside, as in "A9 P1", "A1 P5" or "A0 P1", both numbers become -1, including the half that
    // was valid.
    for (const Case& c : std::vector<Case>{{"A1 P1", 0, 1},
                                           {"A8 P4", 7, 4},
                                           {"", -1, -1},
                                           {"A9 P1", -1, -1},
                                           {"A1 P5", -1, -1},
                                           {"A0 P1", -1, -1},
                                           {"A1", -1, -1}}) {
        DeleteTableCellRingItems(Table.panel, Table.control, input, 0, -1);
        InsertTableCellRingItem(Table.panel, Table.control, input, 0, c.input);
        SetTablePortCapabilityItems(1, 7);
        ConfigurationEntry entry;
        GetConfigurationFromTable(&entry, 1);
        // The text itself is kept in the entry even when it names no port.
        EXPECT_EQ(entry.input, c.input);
        EXPECT_EQ(entry.analyzer, c.analyzer) << c.input;
        EXPECT_EQ(entry.port, c.port) << c.input;
    }
}

TEST_F(RowsAndEntries, RouterInputsReadTheirNumberAsPort) {
    if (EDITION != EDITION_TS_ROUTER) {
        GTEST_SKIP() << "router inputs exist in the router edition only";
    }
    // The router must be described before the row is made, since the row's input ring is filled
    // from it at that moment.
    Router.type = ROUTER_TYPE_VIKINX;
    Router.inputCount = 20;
    Router.analyzerIndex = 0;
    Router.portNumber = 2;
    NewTableRow(0);
    EXPECT_EQ(Items(1, 6).size(), 20u);
    SetText(1, 6, "Router input 017");
    ConfigurationEntry entry;
    GetConfigurationFromTable(&entry, 1);
    // The number in the text is taken as the port without the limit of four that applies to
    // instrument ports, and the analyzer is the one the router feeds.
    EXPECT_EQ(entry.port, 17);
    EXPECT_EQ(entry.analyzer, 0);
    // Every row offers the input modes of the port the router feeds.
    EXPECT_EQ(Items(1, 7), (std::vector<std::string>{"ASI"}));
    // A router that feeds no instrument port offers no input mode.
    Router.analyzerIndex = -1;
    Router.portNumber = -1;
    SetTablePortCapabilityItems(1, 7);
    EXPECT_EQ(Items(1, 7), (std::vector<std::string>{""}));
    Init_RouterControl();
}

TEST_F(RowsAndEntries, LongCellTextsAreCutToTheirFields) {
    NewTableRow(0);
    SetText(1, 3, std::string(500, 'a'));
    // The text is no valid schedule, yet it is stored as typed up to the field's length.
    SetText(1, 4, std::string(150, 'b'));
    ConfigurationEntry entry;
    GetConfigurationFromTable(&entry, 1);
    // Each field holds one character fewer than its length constant, and what goes beyond that is
    // dropped from the end.
    EXPECT_EQ(entry.alias, std::string(kAliasLength - 1, 'a'));
    EXPECT_EQ(entry.activePeriod, std::string(kActivePeriodLength - 1, 'b'));
}
