// The table's events on the headless program, driven through the
// user-interface model as the window would: edits with their check and undo
// step, the add and delete pictures, a click on a status picture, the
// active-period editor opened from the table, copy and paste of rows, IP
// presets pasted from their panel, and, with the measurement table, the
// tool tips, the log-viewer items and the manual configuration change while
// the cycles are parked.

#include <array>
#include <string>

#include "TableEventsFixture.h"

namespace {

// ---- Edits ----

TEST_F(TableEvents, AnEditIsCheckedAndRecordedAsOneUndoStep) {
    const ConfigurationList before = Current();
    const std::string ready = StatusText();
    ASSERT_EQ(Main.state, STATE_READY) << ready;

    EditTableCell(Table.panel, Table.control, MakePoint(3, 2), std::string("renamed"));
    DispatchPending();
    EXPECT_EQ(Current()[1].alias, "renamed");
    EXPECT_EQ(Main.state, STATE_READY);
    EXPECT_TRUE(OneUndoStepGivesBack(before));

    // The same alias twice: the check refuses the table.
    EditTableCell(Table.panel, Table.control, MakePoint(3, 3), std::string("renamed"));
    DispatchPending();
    EXPECT_EQ(Main.state, STATE_CONFIGURING);
    EXPECT_EQ(StatusText(), ">>> Please assign a different alias for each entry...");
    EXPECT_EQ(Aliases()[2], "renamed");

    // A new Input offers that port's input types only.
    Qvx.analyzers[1].ports[3].capability.fill(0);
    Qvx.analyzers[1].ports[3].capability[CAP_ASI] = 1;
    const int input = TableGetColumn("Input");
    const int mode = TableGetColumn("Input mode");
    EditTableCell(Table.panel, Table.control, MakePoint(input, 1), std::string("A2 P4"));
    DispatchPending();
    int items = 0;
    GetNumTableCellRingItems(Table.panel, Table.control, MakePoint(mode, 1), items);
    EXPECT_EQ(items, 1);
    EXPECT_EQ(Text(1, mode), "ASI");
    EXPECT_EQ(Current()[0].input, "A2 P4");
}

TEST_F(TableEvents, TheMarkersAddAndDeleteEntriesEachAsOneStep) {
    const ConfigurationList before = Current();
    ClickCell(kEntries + 1, 1);
    ASSERT_EQ(Table.rows, kEntries + 1) << "the commit after the click adds nothing more";
    EXPECT_EQ(Current().size(), static_cast<std::size_t>(kEntries + 1));
    EXPECT_EQ(Picture(kEntries + 1, 1), Gui.pictures.deletePicture);
    EXPECT_EQ(Picture(kEntries + 2, 1), Gui.pictures.addPicture);
    Point active;
    GetActiveTableCell(Table.panel, Table.control, active);
    EXPECT_EQ(active, MakePoint(2, kEntries + 2));
    EXPECT_TRUE(OneUndoStepGivesBack(before));

    // A delete picture removes its entry at once, without a question.
    const ConfigurationList added = Current();
    ClickCell(2, 1);
    EXPECT_EQ(Table.rows, kEntries);
    EXPECT_EQ(Aliases(), (std::vector<std::string>{"entry1", "entry3", "entry4", added[4].alias}));
    EXPECT_TRUE(OneUndoStepGivesBack(added));

    // Column 1 off the entries and the add row, and a selection of several
    // cells, change nothing.
    ClickCell(kEntries + 3, 1);
    SetTableSelection(Table.panel, Table.control, MakeRect(1, 1, 2, 1));
    ClickCell(1, 1, false);
    EXPECT_EQ(Table.rows, kEntries);
    EXPECT_EQ(responder_.AskedPopups().size(), 0u);
}

// ---- Applying one row ----

TEST_F(TableEvents, AStatusPictureAppliesItsRowOnceAndNotOffline) {
    // A session that cannot be opened keeps the row's thread in its retry
    // until it is aborted.
    Qvx.community = "";
    ClickCell(3, 2);
    ASSERT_TRUE(WaitUntil([] { return AbortVisible() == 1; }));
    EXPECT_EQ(RequestedRow(), 3);
    Point active;
    GetActiveTableCell(Table.panel, Table.control, active);
    EXPECT_EQ(active, MakePoint(2, kEntries + 1));

    Gui.abortRequested = 1;
    ASSERT_TRUE(WaitUntil([] { return RequestedRow() == 0; }));
    EXPECT_EQ(Picture(3, 2), Gui.pictures.configureRedPicture);

    Gui.abortRequested = 0;
    Main.offlineMode = 1;
    ClickCell(2, 2);
    EXPECT_EQ(RequestedRow(), 0) << "offline there is no instrument to apply it to";
}

// ---- The active-period editor ----

TEST_F(TableEvents, AnActivePeriodCellOpensTheEditorOnItsEntry) {
    ConfigurationList list = ValidEntries::Valid(3);
    for (ConfigurationEntry& entry : list) {
        entry.input = "A1 P1";
    }
    list[0].activePeriod = "Mo 01:00-02:00";
    list[1].activePeriod = "Tu 03:00-04:00";
    list[2].activePeriod = "We 05:00-06:00";
    Show(list);
    const int period = TableGetColumn("Active period");
    ClickCell(2, period);
    ASSERT_EQ(Table.panel, Gui.apePanel);
    EXPECT_EQ(GetActivePanel(), Gui.apePanel);
    int visible = 1;
    GetPanelAttribute(Gui.mainPanel, PanelAttr::Visible, visible);
    EXPECT_EQ(visible, 0);
    ASSERT_EQ(Table.rows, 3);
    ASSERT_GE(Ape.selectedRow, 1);
    EXPECT_EQ(Text(Ape.selectedRow, 3), "entry2");
    int hour = -1;
    GetCtrlVal(Gui.apePanel, ApePanel::NUMERIC_FROM_HOUR, hour);
    EXPECT_EQ(hour, 3);

    // In the editor's table the same cell selects another entry, and the
    // delete picture keeps the selection on its entry.
    int row = 0;
    for (int r = 1; r <= Table.rows; ++r) {
        if (Text(r, 3) == "entry3") {
            row = r;
        }
    }
    ASSERT_GT(row, 0);
    const int editorTable = Table.control;
    ClickCell(row, period);
    EXPECT_EQ(Table.control, editorTable) << "no second editor";
    EXPECT_EQ(Ape.selectedRow, row);
    GetCtrlVal(Gui.apePanel, ApePanel::NUMERIC_FROM_HOUR, hour);
    EXPECT_EQ(hour, 5);
    const int other = row == 1 ? 2 : 1;
    ClickCell(other, 1);
    EXPECT_EQ(Table.rows, 2);
    EXPECT_EQ(Text(Ape.selectedRow, 3), "entry3");
    EXPECT_EQ(Current().size(), 2u) << "the delete is recorded for the whole configuration";
}

// ---- Copy and paste ----

TEST_F(TableEvents, PasteCopiesColumnsThreeOnOfTheCopiedRow) {
    EXPECT_EQ(MenuDimmed(kPaste), 1);
    RowMenu(1, kCopy);
    EXPECT_EQ(Table.copiedRow, 1);
    EXPECT_EQ(MenuDimmed(kPaste), 0);
    EXPECT_EQ(Selection(), MakeRect(1, 1, 1, 1));

    const ConfigurationList before = Current();
    SetTableCellVal(Table.panel, Table.control, MakePoint(2, 3), Gui.pictures.warningPicture);
    RowMenu(3, kPaste);
    ConfigurationList after = Current();
    ConfigurationEntry expected = before[0];
    expected.row = 3;
    EXPECT_EQ(after[2], expected);
    EXPECT_EQ(Picture(3, 1), Gui.pictures.deletePicture);
    EXPECT_EQ(Picture(3, 2), Gui.pictures.warningPicture) << "the status picture stays";
    EXPECT_EQ(Selection(), MakeRect(1, 1, 1, 1));
    EXPECT_TRUE(OneUndoStepGivesBack(before));
}

// The rings of a row follow its Input (the Input mode, and in the DVB-T/H
// edition the port's bandwidths and preselectors) and its Input mode (the
// cable edition's parameters): a pasted row gets the rings of the pasted
// Input before its values, and so equals the copied row, ring items too.
TEST_F(TableEvents, APastedRowTakesTheRingsOfItsInput) {
    // Row 2 on A1 P2, which offers ASI and J83B, W61 fitted; row 4 on A1 P4,
    // which offers J83C only.
    std::array<AnalyzerPort, 4>& ports = Qvx.analyzers[0].ports;
    ports[1].capability.fill(0);
    ports[1].capability[CAP_ASI] = 1;
    ports[1].capability[CAP_J83B] = 1;
    ports[1].hasW61 = 1;
    ports[3].capability.fill(0);
    ports[3].capability[CAP_J83C] = 1;
    ports[3].type = 11;
    ports[3].hasW61 = 0;
    ConfigurationList list = ValidEntries::Valid(kEntries);
    list[1].inputMode = "J83B";
    list[1].cableBandwidth = "7 MHz";
    list[1].cableConstellation = "256QAM";
    list[1].cableSideband = "auto";
    list[1].dvbtBandwidth = "6 MHz";
    list[1].dvbtPreselector = "Auto On";
    list[3].inputMode = "J83C";
    list[3].cableConstellation = "16QAM";
    list[3].dvbtBandwidth = "5 MHz";
    Show(list);
    const int mode = TableGetColumn("Input mode");
    ASSERT_EQ(Text(2, mode), "J83B");
    ASSERT_EQ(Text(4, mode), "J83C");

    RowMenu(2, kCopy);
    const ConfigurationList before = Current();
    RowMenu(4, kPaste);
    ConfigurationEntry expected = before[1];
    expected.row = 4;
    EXPECT_EQ(Current()[3], expected);
    EXPECT_EQ(Text(4, mode), "J83B");
    // The rings themselves are those of row 2.
    int columns = 0;
    GetNumTableColumns(Table.panel, Table.control, columns);
    for (int column = 3; column <= columns; ++column) {
        int items2 = -1;
        int items4 = -1;
        GetNumTableCellRingItems(Table.panel, Table.control, MakePoint(column, 2), items2);
        GetNumTableCellRingItems(Table.panel, Table.control, MakePoint(column, 4), items4);
        EXPECT_EQ(items4, items2) << "column " << column;
        for (int item = 0; item < items2; ++item) {
            std::string text2;
            std::string text4;
            GetTableCellRingValueFromIndex(Table.panel, Table.control, MakePoint(column, 2), item,
                                           text2);
            GetTableCellRingValueFromIndex(Table.panel, Table.control, MakePoint(column, 4), item,
                                           text4);
            EXPECT_EQ(text4, text2) << "column " << column << ", item " << item;
        }
    }
    EXPECT_EQ(responder_.AskedPopups().size(), 0u);
    EXPECT_TRUE(OneUndoStepGivesBack(before));

    // A copied text that the pasted Input's ring no longer offers (the port
    // changed since the copied row was written) is not kept silently: the
    // ring's first item takes its place, and the operator is told.
    ports[1].capability[CAP_J83B] = 0;
    responder_.Accept();
    RowMenu(2, kCopy);
    RowMenu(3, kPaste);
    EXPECT_EQ(Text(3, mode), "ASI");
    ASSERT_EQ(responder_.AskedPopups().size(), 1u);
    EXPECT_EQ(responder_.AskedPopups()[0].request.caption, "Configuration change");
    EXPECT_NE(responder_.AskedPopups()[0].request.text.find("Row 003:   J83B -> ASI"),
              std::string::npos)
        << responder_.AskedPopups()[0].request.text;
}

TEST_F(TableEvents, PasteChecksThatBothRowsStillExist) {
    // The copied row follows its entry when a row above it goes, and is
    // forgotten when it goes itself.
    RowMenu(3, kCopy);
    ClickCell(1, 1);
    EXPECT_EQ(Table.copiedRow, 2);
    EXPECT_EQ(MenuDimmed(kPaste), 0);
    ClickCell(2, 1);
    EXPECT_EQ(Table.copiedRow, 0);
    EXPECT_EQ(MenuDimmed(kPaste), 1);
    const ConfigurationList shown = Current();
    onTablePaste(Table.panel, Table.control, kPaste, nullptr);
    EXPECT_EQ(Current(), shown);

    // A context row deleted after the right click dims "Paste".
    ASSERT_EQ(Table.rows, 2);
    RowMenu(1, kCopy);
    PointerEvent(EVENT_RIGHT_CLICK, 2, 3);
    ClickCell(2, 1);
    EXPECT_EQ(MenuDimmed(kPaste), 1);
    const ConfigurationList one = Current();
    onTablePaste(Table.panel, Table.control, kPaste, nullptr);
    EXPECT_EQ(Current(), one);

    // A copy made in the main table means nothing in the editor's.
    RowMenu(1, kCopy);
    ClickCell(1, TableGetColumn("Active period"));
    ASSERT_EQ(Table.panel, Gui.apePanel);
    EXPECT_EQ(MenuDimmed(kPaste), 1);
    EXPECT_EQ(Table.copiedRow, 0);
}

// ---- IP presets ----

class TablePresets : public TableEvents {
  protected:
    void SetUp() override {
        TableEvents::SetUp();
        if (EDITION != EDITION_IP) {
            GTEST_SKIP() << "IP presets are the IP edition's";
        }
        IpPreset first;
        first.name = "News";
        first.address = {239, 2, 2, 2};
        first.addressText = "239.2.2.2";
        first.monitoringConfiguration = "Strict";
        first.port = 5004;
        first.sourceAddress = {10, 9, 9, 9};
        first.sourceAddressText = "10.9.9.9";
        IpPreset second = first;
        second.addressText = std::string(300, '7');
        second.sourceAddressText = std::string(300, '8');
        second.monitoringConfiguration = "Nowhere";
        Qvx.analyzers[1].foreignPresets = {first, second};
        ClearListCtrl(Gui.ipPresetsPanel, IpPresetsPanel::LISTBOX);
        InsertListItem(Gui.ipPresetsPanel, IpPresetsPanel::LISTBOX, -1, "first", 1 * 10 + 1);
        InsertListItem(Gui.ipPresetsPanel, IpPresetsPanel::LISTBOX, -1, "second", 2 * 10 + 1);
        Gui.ipPresetsAvailable = 1;
        CheckTable();
    }

    // The menu's item 3 on the row: the new copy of the presets panel.
    int OpenPresets(int row) {
        RowMenu(row, kPastePreset);
        const int copy = GetActivePanel();
        EXPECT_NE(copy, Gui.mainPanel);
        return copy;
    }
    static void DoubleClick(int copy, int index) {
        SetCtrlIndex(copy, IpPresetsPanel::LISTBOX, index);
        PostUserEvent(copy, IpPresetsPanel::LISTBOX, EVENT_LEFT_DOUBLE_CLICK);
        DispatchPending();
    }
    static bool Exists(int panel) {
        int visible = 0;
        return GetPanelAttribute(panel, PanelAttr::Visible, visible) == UI_OK;
    }
};

TEST_F(TablePresets, APresetGoesIntoTheRowFieldByField) {
    EXPECT_EQ(MenuDimmed(kPastePreset), 0);
    const int copy = OpenPresets(2);
    Rect table{};
    GetCtrlBoundingRect(Table.panel, Table.control, table);
    int top = 0, left = 0, height = 0, parent = 0, listHeight = 0;
    GetPanelAttribute(copy, PanelAttr::Top, top);
    GetPanelAttribute(copy, PanelAttr::Left, left);
    GetPanelAttribute(copy, PanelAttr::Height, height);
    GetPanelAttribute(copy, PanelAttr::Parent, parent);
    GetCtrlAttribute(copy, IpPresetsPanel::LISTBOX, CtrlAttr::Height, listHeight);
    EXPECT_EQ(
        std::vector<int>({top, left, height, parent, listHeight}),
        std::vector<int>({table.top + 3, 308, table.height - 6, Gui.mainPanel, table.height - 63}));

    const ConfigurationList before = Current();
    DoubleClick(copy, 0);
    EXPECT_FALSE(Exists(copy)) << "the copy closes once the preset is in";
    const ConfigurationEntry entry = Current()[1];
    EXPECT_EQ(entry.ipAddressText, "239.2.2.2");
    EXPECT_EQ(entry.ipPort, 5004);
    EXPECT_EQ(entry.sourceAddressText, "10.9.9.9");
    EXPECT_EQ(entry.monitorConfiguration, "Strict");
    EXPECT_EQ(entry.alias, "entry2");
    EXPECT_EQ(Current()[0], before[0]);
    EXPECT_TRUE(OneUndoStepGivesBack(before));
    EXPECT_EQ(responder_.AskedPopups().size(), 0u);

    // Texts longer than the entry's fields are cut to them; a monitoring
    // configuration the ring does not offer is reported after the close.
    responder_.Accept();
    const int again = OpenPresets(3);
    DoubleClick(again, 1);
    ASSERT_EQ(responder_.AskedPopups().size(), 1u);
    EXPECT_EQ(responder_.AskedPopups()[0].request.caption, "Configuration change");
    EXPECT_FALSE(Exists(again));
    EXPECT_EQ(Text(3, TableGetColumn("IP address")), std::string(49, '7'));
    EXPECT_EQ(Text(3, TableGetColumn("Source address")), std::string(49, '8'));
}

TEST_F(TablePresets, AStaleRowOrPresetAppliesNothing) {
    // The context row deleted while the list was open.
    int copy = OpenPresets(kEntries);
    ClickCell(kEntries, 1);
    const ConfigurationList shorter = Current();
    DoubleClick(copy, 0);
    EXPECT_EQ(Current(), shorter);
    EXPECT_FALSE(Exists(copy));

    // The presets listed again without the one shown.
    copy = OpenPresets(1);
    Qvx.analyzers[1].foreignPresets.resize(1);
    DoubleClick(copy, 1);
    EXPECT_EQ(Current(), shorter);

    // An empty list applies nothing and stays; losing the focus closes it.
    copy = OpenPresets(1);
    ClearListCtrl(copy, IpPresetsPanel::LISTBOX);
    DoubleClick(copy, 0);
    EXPECT_TRUE(Exists(copy));
    PostUserEvent(copy, 0, EVENT_LOST_FOCUS);
    DispatchPending();
    EXPECT_FALSE(Exists(copy));
    EXPECT_EQ(Current(), shorter);
    EXPECT_TRUE(Exists(Gui.ipPresetsPanel)) << "the template stays";
}

// ---- The measurement table ----

TEST_F(TableEvents, TheAliasesShowTheirToolTips) {
    ToMeasurementTable(STATE_RUNNING);
    const int alias = TableGetColumn("Alias");
    ASSERT_EQ(alias, 2);
    auto tipVisible = [] {
        int visible = -1;
        GetCtrlAttribute(Gui.mainPanel, TEXTMSG_TOOLTIP, CtrlAttr::Visible, visible);
        return visible;
    };
    MovePointer(2, alias);
    if (EDITION == EDITION_TS_ROUTER || EDITION == EDITION_BASIC) {
        EXPECT_EQ(tipVisible(), 0);
        EXPECT_EQ(Measure.tooltipRow, 0);
        return;
    }
    EXPECT_EQ(tipVisible(), 1);
    EXPECT_EQ(Measure.tooltipRow, 2);
    std::string text;
    GetCtrlVal(Gui.mainPanel, TEXTMSG_TOOLTIP, text);
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        ASSERT_GE(Measure.tooltipList.size(), 2u);
        EXPECT_EQ(text, Measure.tooltipList[1]);
    }
    EXPECT_EQ(text.rfind("entry2: ", 0), 0u) << text;

    // Moving on the same alias moves the tip beside the pointer.
    const Point at = CellCentre(2, alias);
    PostPointerMove(Table.panel, Table.control, at.x + 3, at.y + 1, false, false);
    DispatchPending();
    int left = 0, top = 0;
    GetCtrlAttribute(Gui.mainPanel, TEXTMSG_TOOLTIP, CtrlAttr::Left, left);
    GetCtrlAttribute(Gui.mainPanel, TEXTMSG_TOOLTIP, CtrlAttr::Top, top);
    EXPECT_EQ(MakePoint(left, top), MakePoint(at.x + 3 + 20, at.y + 1 - 20));

    MovePointer(3, alias);
    GetCtrlVal(Gui.mainPanel, TEXTMSG_TOOLTIP, text);
    EXPECT_EQ(text.rfind("entry3: ", 0), 0u) << text;
    MovePointer(3, alias + 1);
    EXPECT_EQ(tipVisible(), 0);
    EXPECT_EQ(Measure.tooltipRow, 0);
}

TEST_F(TableEvents, TheLogViewItemsChooseRowsAndFollowThePointer) {
    CsvViewer.viewerHandle = CSV_VIEWER_IDLE;
    ToMeasurementTable(STATE_PAUSED);
    ASSERT_EQ(MenuDimmed(kCopy), 0);
    // Run from a folder without the viewer program, the viewer does not
    // start: the handle stays idle and the rows stay chosen.
    RowMenu(2, kCopy);
    RowMenu(4, kPaste);
    {
        std::lock_guard<std::mutex> guard(CsvViewer.lock);
        EXPECT_EQ(CsvViewer.selectedRows, (std::vector<int>{2, 4}));
    }
    EXPECT_EQ(Selection(), MakeRect(1, 1, 1, 1));

    // With a viewer running, "Add to log view" offers only rows it lacks;
    // beside the aliases too, in the editions without tool tips.
    CsvViewer.viewerHandle = 1;
    MovePointer(2, 3);
    EXPECT_EQ(MenuDimmed(kPaste), 1);
    MovePointer(3, 3);
    EXPECT_EQ(MenuDimmed(kPaste), 0);
    CsvViewer.viewerHandle = CSV_VIEWER_IDLE;
    MovePointer(3, 4);
    EXPECT_EQ(MenuDimmed(kPaste), 1);
}

TEST_F(TableEvents, ParkedCyclesApplyAClickedAliasOnlyForOperators) {
    Qvx.community = "";
    ToMeasurementTable(STATE_RUNNING);
    PointerEvent(EVENT_LEFT_CLICK, 2, 2);
    EXPECT_EQ(RequestedRow(), 0) << "not while the cycles run";

    Main.state = STATE_STOPPED;
    SetUserMode(USER_MODE_USER);
    responder_.Accept();
    PointerEvent(EVENT_LEFT_CLICK, 3, 3);
    ASSERT_EQ(responder_.AskedPopups().size(), 1u);
    EXPECT_EQ(responder_.AskedPopups()[0].request.text,
              "You need to be an operator or an administrator to execute this command!");
    EXPECT_EQ(responder_.AskedPopups()[0].request.caption, "Manual configuration change");
    EXPECT_EQ(RequestedRow(), 0);

    // The Abort button of another error refuses the request.
    SetUserMode(USER_MODE_OPERATOR);
    SetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, 1);
    responder_.Accept();
    PointerEvent(EVENT_LEFT_CLICK, 2, 2);
    ASSERT_EQ(responder_.AskedPopups().size(), 2u);
    EXPECT_EQ(responder_.AskedPopups()[1].request.text,
              "Setting a configuration is only possible when there is no abort button in the "
              "status bar.");
    EXPECT_EQ(responder_.AskedPopups()[1].request.caption, "Set configuration");
    SetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, 0);

    // An operator's click on an alias applies the row; a second click while
    // it is being applied does nothing and shows nothing.
    Main.state = STATE_PAUSED;
    PointerEvent(EVENT_LEFT_CLICK, 2, 2);
    ASSERT_TRUE(WaitUntil([] { return AbortVisible() == 1; }));
    EXPECT_EQ(RequestedRow(), 2);
    PointerEvent(EVENT_LEFT_CLICK, 3, 2);
    EXPECT_EQ(RequestedRow(), 2);
    EXPECT_EQ(responder_.AskedPopups().size(), 2u);
    Gui.abortRequested = 1;
    ASSERT_TRUE(WaitUntil([] { return RequestedRow() == 0; }));
    EXPECT_EQ(Picture(2, 1), Gui.pictures.configureRedPicture);
}

}  // namespace
