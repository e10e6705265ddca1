/*
 * Prepares the global records, loads the main panel and lets Init_TableControl build the table
 * that the tests work on. The accessors then reach that table through the Table record, taking row
 * before column and swapping the two for MakePoint. Derived fixtures call this SetUp first and
 * this TearDown last.
 */
#include "TablePanelFixture.h"

#include "ApeControl.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "PanelResources.h"
#include "QvxControl.h"
#include "RouterControl.h"
#include "TableControl.h"
#include "TableNeighbours.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

// The resources are registered before the panel is loaded from them. Init_TableControl comes last,
// once the pictures, the offline flag and the instrument are in place; the call counters are
// cleared before it, so calls it makes still count.
void TablePanel::SetUp() {
    RegisterOrvanePanelResources();
    panel_ = LoadPanel(0, GUI_RESOURCE, PANEL_MAIN);
    ASSERT_GT(panel_, 0);
    Gui.mainPanel = panel_;
    Gui.apePanel = 0;
    GetCtrlBitmap(panel_, PICTURE_DELETE, Gui.pictures.deletePicture);
    GetCtrlBitmap(panel_, PICTURE_ADD, Gui.pictures.addPicture);
    GetCtrlBitmap(panel_, PICTURE_WHITE, Gui.pictures.whitePicture);
    GetCtrlBitmap(panel_, PICTURE_CONFIGURE, Gui.pictures.configurePicture);
    Main.offlineMode = 0;
    Init_ApeControl();
    Init_RouterControl();
    FillInstrument();
    NeighbourCalls = {};
    CurrentSnapshot.reset();
    Init_TableControl();
}

// Releases the panel only. Qvx, NeighbourCalls and CurrentSnapshot keep their values until the
// next SetUp resets them.
void TablePanel::TearDown() {
    DiscardPanel(panel_);
}

// Starting from a fresh record drops whatever an earlier test changed. Indexes start at 0, so P1
// is ports[0] and P4 is ports[3].
void TablePanel::FillInstrument() {
    Qvx = QvxInstrument{};
    Qvx.analyzerCount = 2;
    Analyzer& first = Qvx.analyzers[0];
    first.portCount = 4;
    for (AnalyzerPort& port : first.ports) {
        port.usable = 1;
    }
    first.ports[0].capability[CAP_ASI] = 1;
    first.ports[0].capability[CAP_DVBT2] = 1;
    first.ports[0].type = 14;
    first.ports[1].capability[CAP_ASI] = 1;
    first.ports[1].type = 2;
    first.ports[3].capability.fill(1);
    first.ports[3].type = 9;
    first.ports[3].hasW61 = 1;
    Analyzer& second = Qvx.analyzers[1];
    second.portCount = 2;
    // Index 0 stays unusable, so the only usable port here is not the first one.
    second.ports[1].usable = 1;
    second.ports[1].capability.fill(1);
    second.ports[1].type = 5;
    Qvx.monitorConfigurations = {{"Default", {}}, {"Strict", {}}};
}

std::string TablePanel::Text(int row, int column) const {
    std::string text;
    GetTableCellVal(Table.panel, Table.control, MakePoint(column, row), text);
    return text;
}

double TablePanel::Number(int row, int column) const {
    // An unlikely starting value makes a read that stores nothing stand out.
    double value = -12345.0;
    GetTableCellVal(Table.panel, Table.control, MakePoint(column, row), value);
    return value;
}

int TablePanel::CellInt(int row, int column, CellAttr attribute) const {
    int value = -12345;
    GetTableCellAttribute(Table.panel, Table.control, MakePoint(column, row), attribute, value);
    return value;
}

// Ring items are indexed from 0, unlike rows and columns, which start at 1. A cell without items
// gives an empty list.
std::vector<std::string> TablePanel::Items(int row, int column) const {
    int count = 0;
    GetNumTableCellRingItems(Table.panel, Table.control, MakePoint(column, row), count);
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) {
        std::string item;
        GetTableCellRingValueFromIndex(Table.panel, Table.control, MakePoint(column, row), i, item);
        items.push_back(item);
    }
    return items;
}

int TablePanel::TableRows() const {
    int rows = 0;
    GetNumTableRows(Table.panel, Table.control, rows);
    return rows;
}

int TablePanel::TableColumns() const {
    int columns = 0;
    GetNumTableColumns(Table.panel, Table.control, columns);
    return columns;
}

void TablePanel::SetText(int row, int column, const std::string& text) const {
    SetTableCellVal(Table.panel, Table.control, MakePoint(column, row), text);
}

void TablePanel::SetNumber(int row, int column, double value) const {
    SetTableCellVal(Table.panel, Table.control, MakePoint(column, row), value);
}
