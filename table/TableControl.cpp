/*
 * Builds the columns of the main-panel table for the edition in EDITION, either to enter a
 * configuration or to show measured results. A layout function returns a list of column
 * definitions, a setup function hands them one by one to InsertColumn from column 2 on, and
 * FormatTitles then styles all titles. Everything works through the shared Table record, so
 * Init_TableControl has to store panel and control there before any other function runs. Column
 * positions follow from the layout in place, and TableGetColumn finds one by its title.
 */
#include "TableControl.h"

#include <vector>

#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "TableAppliedMark.h"
#include "TablePanel.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

// Shared state of the table in use. Table.rows decides whether InsertColumn also sets up cells, so
// it must match the rows the control really has.
TableRecord Table;

namespace {

// Used for the titles and for the cells that InsertColumn sets up, so both look alike.
constexpr const char* kFont = "NIDialog";
constexpr int kPointSize = 12;
// Leaves room for titles that wrap over several lines.
constexpr int kTitleBandHeight = 50;

// One column of a layout. precision -1: not set; ringItems null: none.
struct ColumnDefinition {
    // Both the text shown and the key that TableGetColumn compares. Blanks are where a title may
    // wrap, so a title such as "Stan- dard" has to be looked up with its hyphen and blank.
    const char* title;
    CellType type;
    int width;
    // Nonzero makes the column hold integers; 0 leaves the data type the control gives it.
    int integerData = 0;
    // Decimals shown. 0 is a real setting (whole numbers), which is why -1 stands for not set.
    int precision = -1;
    // Items separated by a vertical bar, in ring order. Null leaves the ring for other code to
    // fill, as with the input rings, whose items are set row by row.
    const char* ringItems = nullptr;
};

// Shared by the status columns of several editions, so a change to the items or their order
// reaches them all.
constexpr const char* kLostOk = "---|Lost|Ok";

// The menu item is registered with this wrapper, which reads the hook at the moment of the click.
// A hook assigned after the menu was built therefore still takes effect; the same holds for the
// two wrappers below.
void MenuCopy(int panel, int control, int item, void* data) {
    TableCopyMenuHook(panel, control, item, data);
}
void MenuPaste(int panel, int control, int item, void* data) {
    TablePasteMenuHook(panel, control, item, data);
}
void MenuPastePreset(int panel, int control, int item, void* data) {
    TablePastePresetMenuHook(panel, control, item, data);
}

// Lists the columns from left to right; the first entry becomes column 2. For the DVB-T2 edition
// that is 6 common, 2 timing and 5 own columns, so they fill columns 2 to 14 and "Frequency [MHz]"
// lands in column 10.
std::vector<ColumnDefinition> ConfigurationLayout() {
    const bool router = EDITION == EDITION_TS_ROUTER;
    // Offline mode turns the monitor configuration into a text cell instead of a ring.
    // Main.offlineMode is read here once, so a later change shows only after the columns are built
    // again.
    std::vector<ColumnDefinition> columns = {
        {"", CELL_PICTURE, 20},
        {"Alias", CELL_STRING, 80},
        {"Active period", CELL_BUTTON, 180},
        {"Monitor configuration", Main.offlineMode != 0 ? CELL_STRING : CELL_RING, 85},
        {"Input", CELL_RING, router ? 110 : 50},
        {"Input mode", CELL_RING, 60},
    };
    // The basic edition has neither timing column. In the others these two push the edition's own
    // columns two places to the right.
    if (EDITION != EDITION_BASIC) {
        columns.push_back({"Meas. time [s]", CELL_NUMERIC, 35, 1});
        columns.push_back({"Add. Cycles on error", CELL_NUMERIC, 45, 1});
    }
    // Collected apart and appended last, so the columns before them keep the same positions
    // whatever the edition adds.
    std::vector<ColumnDefinition> extra;
    switch (EDITION) {
        case EDITION_DVB_T2:
            extra = {{"Frequency [MHz]", CELL_NUMERIC, 80},
                     {"Channel bandwith", CELL_RING, 60},
                     {"Frequency offset", CELL_RING, 100},
                     {"PLP ID", CELL_NUMERIC, 60, 1},
                     {"Preselector", CELL_RING, 70}};
            break;
        case EDITION_DVB_TH:
            extra = {{"Frequency [MHz]", CELL_NUMERIC, 80},
                     {"Channel bandwith", CELL_RING, 60},
                     {"Frequency offset", CELL_RING, 100},
                     {"Stream", CELL_RING, 80},
                     {"Preselector", CELL_RING, 70}};
            break;
        case EDITION_DVB_S:
            extra = {{"Frequen- cy [MHz]", CELL_NUMERIC, 50},
                     {"Symbol Rate [MS/s]", CELL_NUMERIC, 50},
                     {"Stan- dard", CELL_RING, 40},
                     {"LNB Control", CELL_RING, 70},
                     {"Polari- sation", CELL_RING, 53},
                     {"Satel- lite", CELL_RING, 35},
                     {"Search range [MHz]", CELL_NUMERIC, 40, 1},
                     {"Spectrum", CELL_RING, 55}};
            break;
        case EDITION_J83:
            extra = {{"Frequency [MHz]", CELL_NUMERIC, 80},
                     {"Channel bandwith", CELL_RING, 70},
                     {"Constellation", CELL_RING, 80},
                     {"Symbol Rate [MSymb/s]", CELL_NUMERIC, 80},
                     {"Sideband position", CELL_RING, 80}};
            break;
        case EDITION_IP:
            extra = {{"IP address", CELL_STRING, 100},
                     {"Port", CELL_NUMERIC, 100, 1},
                     {"Source address", CELL_STRING, 100}};
            break;
        // The basic and router editions end here and keep just the columns gathered so far.
        default:
            break;
    }
    columns.insert(columns.end(), extra.begin(), extra.end());
    return columns;
}

// Lists the result columns from left to right, again from column 2. After the width come
// integerData, precision and ringItems: 60, 0, 8 is a column 60 wide, not integer, with 8
// decimals, while 0, -1 before a list means a ring without precision.
std::vector<ColumnDefinition> MeasurementLayout() {
    switch (EDITION) {
        case EDITION_DVB_T2:
            return {{"Alias", CELL_STRING, 80},
                    {"Error logs", CELL_NUMERIC, 40, 1},
                    {"Car- rier", CELL_RING, 30, 0, -1, kLostOk},
                    {"AGC", CELL_RING, 30, 0, -1, kLostOk},
                    {"MPEG", CELL_RING, 40, 0, -1, kLostOk},
                    {"Net- work ID", CELL_NUMERIC, 30, 1},
                    {"Cell ID", CELL_NUMERIC, 30, 1},
                    {"FFT", CELL_RING, 28, 0, -1, "---|1k|2k|4k|8k|16k|32k"},
                    {"Guard Inter- val", CELL_RING, 40, 0, -1,
                     "---|1/32|1/16|1/8|1/4|1/128|19/128|19/256"},
                    {"PLP ID", CELL_NUMERIC, 30, 1},
                    {"PLP Group ID", CELL_NUMERIC, 40, 1},
                    {"PLP Constel- lation", CELL_RING, 50, 0, -1, "---|QPSK|16QAM|64QAM|256QAM"},
                    {"PLP Ro- tated", CELL_RING, 30, 0, -1, "---|Yes|No"},
                    {"PLP Code- rate", CELL_RING, 40, 0, -1, "---|1/2|3/5|2/3|3/4|4/5|5/6"},
                    {"Level [dBm]", CELL_NUMERIC, 40},
                    {"MER [dB]", CELL_NUMERIC, 40},
                    {"BER  before LDPC", CELL_NUMERIC, 60, 0, 8},
                    {"LDPC Itera- tions", CELL_NUMERIC, 40, 1},
                    {"BER  before BCH", CELL_NUMERIC, 60, 0, 8},
                    {"BB Frames after BCH", CELL_RING, 60, 0, -1, "---|Errored|Ok"},
                    {"Freq. Offset [Hz]", CELL_NUMERIC, 40, 1},
                    {"Bitrate Offset [ppm]", CELL_NUMERIC, 50, 0, 2}};
        // Titles differ in detail between editions: "Erroneous packets /s" has a blank before the
        // slash here but none in the DVB-S and J.83 layouts. A lookup must use the spelling of the
        // edition it runs in.
        case EDITION_DVB_TH:
            return {{"Alias", CELL_STRING, 80},
                    {"Error logs", CELL_NUMERIC, 40, 1},
                    {"Car- rier", CELL_RING, 30, 0, -1, kLostOk},
                    {"AGC", CELL_RING, 30, 0, -1, kLostOk},
                    {"MPEG", CELL_RING, 40, 0, -1, kLostOk},
                    {"Constel- lation", CELL_RING, 50, 0, -1, "---|QPSK|16QAM|64QAM"},
                    {"FFT", CELL_RING, 28, 0, -1, "---|2k|4k|8k"},
                    {"Guard intervall", CELL_RING, 50, 0, -1, "---|1/32|1/16|1/8|1/4"},
                    {"Code- rate", CELL_RING, 40, 0, -1, "---|1/2|2/3|3/4|5/6|7/8"},
                    {"Hie- rarchy", CELL_RING, 40, 0, -1, "---|No|1|2|4"},
                    {"Cell ID", CELL_NUMERIC, 40, 1},
                    {"Level [dBm]", CELL_NUMERIC, 40},
                    {"MER [dB]", CELL_NUMERIC, 40},
                    {"BER after Viterbi", CELL_NUMERIC, 60, 0, 8},
                    {"Erroneous packets /s", CELL_NUMERIC, 55, 0, 0},
                    {"Ref freq", CELL_RING, 30, 0, -1, kLostOk},
                    {"Side- band position", CELL_RING, 50, 0, -1, "---|Normal|Inverted|Unlocked"},
                    {"Timeslice MPE FEC In depth", CELL_RING, 60, 0, -1,
                     "---|0-0-0|1-0-0|0-1-0|1-1-0|0-0-1|1-0-1|0-1-1|1-1-1"},
                    {"Freq. offset [Hz]", CELL_NUMERIC, 40, 1},
                    {"Bitrate offset [ppm]", CELL_NUMERIC, 50, 1},
                    {"BER  before Viterbi", CELL_NUMERIC, 60, 0, 8}};
        case EDITION_DVB_S:
            return {{"Alias", CELL_STRING, 80},
                    {"Error logs", CELL_NUMERIC, 40, 1},
                    {"Carrier", CELL_RING, 64, 0, -1, kLostOk},
                    {"Constellation", CELL_RING, 80, 0, -1, "---|QPSK|8PSK|16APSK|32APSK"},
                    {"Pilots", CELL_RING, 54, 0, -1, "---|Off|On"},
                    {"Coderate", CELL_RING, 70, 0, -1,
                     "---|1/2|1/3|1/4|2/3|2/5|3/4|3/5|4/5|5/6|7/8|8/9|9/10"},
                    {"Spectrum", CELL_RING, 70, 0, -1, "---|Auto|Normal|Inverted"},
                    {"Level [dBm]", CELL_NUMERIC, 70},
                    {"C/N [dB]", CELL_NUMERIC, 70},
                    {"EBN0 [dB]", CELL_NUMERIC, 70},
                    {"MER [dB]", CELL_NUMERIC, 70},
                    {"BER before LDPC / Viterbi", CELL_NUMERIC, 70, 0, 8},
                    {"BER before BCH", CELL_NUMERIC, 70, 0, 8},
                    {"Erroneous packets/s", CELL_NUMERIC, 70, 0, 0}};
        case EDITION_J83:
            return {{"Alias", CELL_STRING, 80},
                    {"Error logs", CELL_NUMERIC, 68, 1},
                    {"Carrier", CELL_RING, 100, 0, -1, kLostOk},
                    {"MPEG", CELL_RING, 100, 0, -1, kLostOk},
                    {"Symbolrate offset [MSymb/s]", CELL_NUMERIC, 100, 0, 6},
                    {"Level [dBm]", CELL_NUMERIC, 100},
                    {"Frequency offset [Hz]", CELL_NUMERIC, 100, 0, 1},
                    {"MER [dB]", CELL_NUMERIC, 100},
                    {"BER before RS", CELL_NUMERIC, 100, 0, 8},
                    {"Erroneous packets/s", CELL_NUMERIC, 100, 0, 0}};
        case EDITION_IP:
            // The jitter column takes its title from a named constant, which a lookup can use as
            // well instead of repeating the text.
            return {{"Alias", CELL_STRING, 80},
                    {"Error logs", CELL_NUMERIC, 68, 1},
                    {"Data type", CELL_RING, 100, 0, -1, "---|invalid|unknown|mpeg2TsUdpRtp"},
                    {"TS packets in IP packet", CELL_NUMERIC, 100, 1},
                    {"Data length [Bytes]", CELL_NUMERIC, 75, 0, 0},
                    {"IP bitrate [Mbit/s]", CELL_NUMERIC, 100, 0, 6},
                    {"TS bitrate [Mbit/s]", CELL_NUMERIC, 100, 0, 6},
                    {"Nominal TS bitrate [Mbit/s]", CELL_NUMERIC, 100, 0, 6},
                    {TITLE_INTERARRIVAL_JITTER, CELL_NUMERIC, 75, 1},
                    {"MDI delay factor [ms]", CELL_NUMERIC, 75, 0, 2},
                    {"MDI media loss rate [TS-Pkt/s]", CELL_NUMERIC, 75, 0, 0}};
        // Repeats the leading configuration columns without the picture column, so each sits one
        // place further left: "Alias" is column 2 instead of 3. SetupMeasurementColumns fills the
        // rings of columns 4, 5 and 6 by number, so a column inserted before them means changing
        // those numbers too.
        default: {
            const bool router = EDITION == EDITION_TS_ROUTER;
            std::vector<ColumnDefinition> columns = {{"Alias", CELL_STRING, 80},
                                                     {"Active period", CELL_BUTTON, 180},
                                                     {"Monitor configuration", CELL_RING, 85},
                                                     {"Input", CELL_RING, router ? 110 : 50},
                                                     {"Input mode", CELL_RING, 50}};
            // With these two, the error log counts stand in columns 9 and 10; in the basic edition
            // they stand in columns 7 and 8.
            if (router) {
                columns.push_back({"Meas. time [s]", CELL_NUMERIC, 35, 1});
                columns.push_back({"Add. Cycles on error", CELL_NUMERIC, 45, 1});
            }
            columns.push_back({"# error logs current cycle", CELL_NUMERIC, 139, 1});
            columns.push_back({"# error logs since start", CELL_NUMERIC, 139, 1});
            return columns;
        }
    }
}

// Titles wrap at blanks, are centred and use the table's font, in every
// column, column 1 included.
void FormatTitles() {
    // The count comes from the control, not from a layout, which is how column 1 gets included.
    // Call this after the last insertion, because columns added later are not styled.
    int columns = 0;
    GetNumTableColumns(Table.panel, Table.control, columns);
    for (int column = 1; column <= columns; ++column) {
        SetTableColumnAttribute(Table.panel, Table.control, column, ColumnAttr::LabelWrap, 1);
        SetTableColumnAttribute(Table.panel, Table.control, column, ColumnAttr::LabelCentred, 1);
        SetTableColumnAttribute(Table.panel, Table.control, column, ColumnAttr::LabelFont, kFont);
        SetTableColumnAttribute(Table.panel, Table.control, column, ColumnAttr::LabelPointSize,
                                kPointSize);
    }
}

}  // namespace

// Sets the table up for the start of the program. The main panel must already be loaded, since its
// handle is copied here and used by each call that follows.
void Init_TableControl() {
    Table.panel = Gui.mainPanel;
    Table.control = TABLE_CONFIGURATION;
    Table.contextRow = 0;
    Table.requestedRow = 0;
    Table.copiedRow = 0;
    TableForgetAppliedEntry();

    SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::ColumnLabelsHeight, kTitleBandHeight);
    SetCtrlAttribute(Table.panel, Table.control, CtrlAttr::RowLabelsVisible, 0);

    // Hides the control's own context menu entries, leaving the ones added below.
    HideBuiltInCtrlMenuItems(Table.panel, Table.control);
    const int copy = NewCtrlMenuItem(Table.panel, Table.control, "Copy", -1, MenuCopy, nullptr);
    const int paste = NewCtrlMenuItem(Table.panel, Table.control, "Paste", -1, MenuPaste, nullptr);
    // Both items start dimmed and cannot be chosen until other code enables them.
    SetCtrlMenuAttribute(Table.panel, Table.control, copy, MenuAttr::Dimmed, 1);
    SetCtrlMenuAttribute(Table.panel, Table.control, paste, MenuAttr::Dimmed, 1);
    // The preset item exists in the IP edition alone. Position -1 appends, so the separator and
    // the item follow Copy and Paste.
    if (EDITION == EDITION_IP) {
        InsertSeparatorCtrlMenuItem(Table.panel, Table.control, -1);
        const int preset =
            NewCtrlMenuItem(Table.panel, Table.control, "Paste preset from instrument", -1,
                            MenuPastePreset, nullptr);
        SetCtrlMenuAttribute(Table.panel, Table.control, preset, MenuAttr::Dimmed, 1);
    }

    // Must be 0 before the columns are built: InsertColumn then sets column attributes only and
    // does not address cells of rows that do not exist yet. The first row follows once its columns
    // are there.
    Table.rows = 0;
    SetupConfigurationColumns();
    NewTableRow(2);
    // Set last, so it starts at 0 whatever creating the row did to it.
    Table.undoPosition = 0;
}

// Inserts one column and formats it on two levels: column attributes in any case, cell attributes
// just for rows that already exist. Font, cell mode, precision, ring items and picture belong to
// the second level, so with Table.rows at 0 those arguments have no effect.
void InsertColumn(int column, int cellType, int width, const std::string& title, int cellMode,
                  int integerData, int precision, int hideRingArrow, const char* ringItems) {
    const int panel = Table.panel;
    const int control = Table.control;
    InsertTableColumns(panel, control, column, 1, static_cast<CellType>(cellType));
    SetTableColumnAttribute(panel, control, column, ColumnAttr::CellType, cellType);
    if (integerData != 0) {
        SetTableColumnAttribute(panel, control, column, ColumnAttr::DataType, DATA_INT);
    }
    SetTableColumnAttribute(panel, control, column, ColumnAttr::Width, width);
    SetTableColumnAttribute(panel, control, column, ColumnAttr::LabelText, title);

    // The rectangle is top, left, height, width: with 3 rows and column 4 it is (1, 4, 3, 1), the
    // cells of rows 1 to 3 in column 4. Without rows there is no valid range, hence the test.
    if (Table.rows > 0) {
        const Rect cells = MakeRect(1, column, Table.rows, 1);
        if (integerData != 0) {
            SetTableCellRangeAttribute(panel, control, cells, CellAttr::DataType, DATA_INT);
        }
        SetTableCellRangeAttribute(panel, control, cells, CellAttr::CellType, cellType);
        SetTableCellRangeAttribute(panel, control, cells, CellAttr::TextFont, kFont);
        SetTableCellRangeAttribute(panel, control, cells, CellAttr::TextPointSize, kPointSize);
        // A hot cell can be operated by the user; an indicator only displays its value.
        SetTableCellRangeAttribute(panel, control, cells, CellAttr::CellMode,
                                   cellMode != 0 ? MODE_HOT : MODE_INDICATOR);
        // The test includes 0, which asks for no decimals; -1 keeps the control's own precision.
        if (precision >= 0) {
            SetTableCellRangeAttribute(panel, control, cells, CellAttr::Precision, precision);
        }
        if (hideRingArrow != 0) {
            SetTableCellRangeAttribute(panel, control, cells, CellAttr::HideRingArrow, 1);
        }
        // Ring items are held per cell, so the list is set row by row and not over the range.
        if (ringItems != nullptr) {
            for (int row = 1; row <= Table.rows; ++row) {
                SetTableRingItems(row, column, ringItems);
            }
        }
        if (cellType == CELL_PICTURE) {
            FillTableCellRange(panel, control, cells, Gui.pictures.configurePicture);
        }
    }
    // Also set on the column itself, so it is recorded even when the table has no rows yet.
    if (hideRingArrow != 0) {
        SetTableColumnAttribute(panel, control, column, ColumnAttr::HideRingArrow, 1);
    }
}

// Adds the configuration columns after column 1. Nothing is removed here, so columns left from an
// earlier layout would be pushed to the right; they have to be gone before the call.
void SetupConfigurationColumns() {
    int column = 2;
    for (const ColumnDefinition& definition : ConfigurationLayout()) {
        // The fixed arguments mean operable cells, no precision, visible ring arrows and no ring
        // items. Precision or ringItems entered in the configuration layout would therefore not be
        // applied.
        InsertColumn(column++, definition.type, definition.width, definition.title, 1,
                     definition.integerData, -1, 0, nullptr);
    }
    FormatTitles();
    // Everything starts dimmed; the rows' defaults undim what the operator
    // may use.
    SetTableCellRangeAttribute(Table.panel, Table.control, MakeRect(1, 1, TO_EDGE, TO_EDGE),
                               CellAttr::Dimmed, 1);
    // Rows and columns count from 1, so (0, 0) stands for no active cell.
    Table.activeCell = MakePoint(0, 0);
}

// Adds the measurement columns after column 1, under the same condition that the earlier ones are
// gone. Table.rows must already be right, because cell mode, precision and ring items are set for
// the existing rows only.
void SetupMeasurementColumns() {
    int column = 2;
    for (const ColumnDefinition& definition : MeasurementLayout()) {
        // Results are display only, so ring cells lose their arrow as well as their hot mode.
        const bool ring = definition.type == CELL_RING;
        InsertColumn(column++, definition.type, definition.width, definition.title, 0,
                     definition.integerData, definition.precision, ring ? 1 : 0,
                     definition.ringItems);
    }
    // These two editions show configuration values among the results, and their layout gives the
    // rings no items. They are filled here, after the columns exist: 4 is "Monitor configuration",
    // 5 "Input" and 6 "Input mode".
    if (EDITION == EDITION_BASIC || EDITION == EDITION_TS_ROUTER) {
        for (int row = 1; row <= Table.rows; ++row) {
            SetTableInputItems(row, 5);
            SetTablePortCapabilityItems(row, 6);
            SetTableMonitorConfigurationItems(row, 4);
        }
    }
    FormatTitles();
}

// Returns the 1-based position of the first column with exactly this title, or -1 if there is
// none, which callers must check before using it as a column. The answer holds for the layout in
// place: in the DVB-T2 edition "PLP ID" is column 13 of the configuration but column 11 of the
// measurement, so look it up again after a switch.
int TableGetColumn(const std::string& title) {
    int columns = 0;
    GetNumTableColumns(Table.panel, Table.control, columns);
    for (int column = 1; column <= columns; ++column) {
        // Declared inside the loop so that each column starts with an empty text. The label is
        // compared only if reading it succeeded; a column whose label cannot be read is passed
        // over.
        std::string label;
        if (GetTableColumnAttribute(Table.panel, Table.control, column, ColumnAttr::LabelText,
                                    label) == UI_OK &&
            label == title) {
            return column;
        }
    }
    return -1;
}
