// The looks of the program states on the headless main panel, the input
// overview of the analyzers and ports, and the greying of the measurement
// results, in every edition.

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "Edition.h"
#include "GuiControl.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "ProgressControl.h"
#include "QvxControl.h"
#include "RouterControl.h"
#include "StartedProgram.h"
#include "TableControl.h"
#include "TablePanel.h"
#include "TableUndo.h"
#include "Tools.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

// Main, Router and Qvx are globals shared by the tests of the process, so the fixture sets the
// fields these tests change before each test and puts most of them back afterwards. A test can
// then set only what its case is about.
class GuiStatesTest : public StartedProgramTest {
  protected:
    void SetUp() override {
        StartedProgramTest::SetUp();
        Main.offlineMode = 0;
        // An intern router with no port chosen: no analyzer label or port frame should carry the
        // router's mark unless a test picks a port itself.
        Router.type = ROUTER_TYPE_INTERN;
        Router.analyzerIndex = -1;
        Router.portNumber = -1;
        Qvx.analyzerCount = 0;
    }
    void TearDown() override {
        // Reset before the base class tears the program down, so that its teardown does not run
        // with a test's offline mode, state or analyzers.
        Main.offlineMode = 0;
        Main.state = STATE_NO_DEVICE;
        Qvx.analyzerCount = 0;
        Router.type = ROUTER_TYPE_INTERN;
        StartedProgramTest::TearDown();
    }
};

int Attribute(int control, CtrlAttr attribute) {
    // A value no row or check expects: if the query writes nothing, the comparison fails with
    // -12345 in its message instead of passing on a plausible 0.
    int value = -12345;
    GetCtrlAttribute(Gui.mainPanel, control, attribute, value);
    return value;
}

std::string Text(int control, CtrlAttr attribute) {
    std::string text = "<none>";
    GetCtrlAttribute(Gui.mainPanel, control, attribute, text);
    return text;
}

std::string Value(int control) {
    std::string text = "<none>";
    GetCtrlVal(Gui.mainPanel, control, text);
    return text;
}

// Goes from the control's bitmap id to the image's name, so that expectations are written and
// reported as names and not as ids.
std::string ImageOf(int control) {
    int bitmap = 0;
    GetCtrlBitmap(Gui.mainPanel, control, bitmap);
    return GetBitmapImageName(bitmap);
}

// ---- The state table ----

// What a row of the table looks at.
enum class Look {
    Visible,
    Dimmed,
    Label,
    Image,
    Mode,
    StatusBackground,
    Value,
    MenuItemDimmed,  // control: the item of the table's context menu
    FirstCellDimmed,
};

// The six looks: no device, configuring, configuring offline, ready, ready
// offline, running.
struct StateCase {
    const char* name;
    ProgramState state;
    int offline;
};
// The order here is the column order of every Row::expected below. Configuring and ready appear
// twice because their look also depends on the offline flag. Paused and stopped are not listed;
// they have a test of their own.
constexpr StateCase kStates[] = {
    {"no device", STATE_NO_DEVICE, 0},
    {"configuring", STATE_CONFIGURING, 0},
    {"configuring offline", STATE_CONFIGURING, 1},
    {"ready", STATE_READY, 0},
    {"ready offline", STATE_READY, 1},
    {"running", STATE_RUNNING, 0},
};
// Taken from the array, so a state added above widens every row. Rows not extended with it get an
// empty text in the new column, which counts as an expectation and not as "-".
constexpr std::size_t kLooks = std::size(kStates);

// "-" leaves the look as the state found it. Numbers as text; images by the
// picture's slot name.
struct Row {
    const char* name;
    // What this number means depends on look: a control of the main panel, an item of the context
    // menu, or nothing at all for FirstCellDimmed, which has its cell fixed at (1, 1).
    int control;
    Look look;
    std::array<std::string, kLooks> expected;
};

// Compared with std::string elements, so the test is on the characters and not on the pointer. No
// look may therefore have "-" as its real expected text.
constexpr const char* K = "-";

// Takes a pointer to member so that a row can name a picture slot, whatever bitmap id the slot
// holds in this run.
std::string ImageName(int RowStatePictures::*slot) {
    return GetBitmapImageName(Gui.pictures.*slot);
}

// Reads Gui.pictures while it builds the rows, so it has to be called from within a test, once the
// program has loaded its pictures. The rows that differ only in their control, or that depend on
// the edition, are added by the loops after the list.
std::vector<Row> StateTable() {
    const std::string red = std::to_string(MakeColor(255, 220, 220));
    const std::string green = std::to_string(MakeColor(220, 255, 220));
    // Must equal the Qvx.siteName that the test sets, because the device row expects the program
    // to show that name.
    const std::string site = "Tower North";
    std::vector<Row> rows = {
        {"run label",
         PICTUREBUTTON_RUN,
         Look::Label,
         {"Offline configuration", "Run cycles", "End offline configuration", "Run cycles",
          "End offline configuration", "Stop cycles"}},
        {"run image",
         PICTUREBUTTON_RUN,
         Look::Image,
         {ImageName(&RowStatePictures::offlineSetPicture),
          ImageName(&RowStatePictures::tableErrorPicture),
          ImageName(&RowStatePictures::offlineUnsetPicture),
          ImageName(&RowStatePictures::tableOkPicture),
          ImageName(&RowStatePictures::offlineUnsetPicture),
          ImageName(&RowStatePictures::stopPicture)}},
        {"run dimmed", PICTUREBUTTON_RUN, Look::Dimmed, {K, K, K, "0", "0", K}},
        {"pause shown", PICTUREBUTTON_PAUSE, Look::Visible, {K, K, K, "0", "0", "1"}},
        {"pause dimmed", PICTUREBUTTON_PAUSE, Look::Dimmed, {K, K, K, K, K, "0"}},
        {"pause label", PICTUREBUTTON_PAUSE, Look::Label, {K, K, K, K, K, "Pause cycles"}},
        {"pause image",
         PICTUREBUTTON_PAUSE,
         Look::Image,
         {K, K, K, ImageName(&RowStatePictures::pausePicture),
          ImageName(&RowStatePictures::pausePicture), K}},
        {"configuration shown", PICTUREBUTTON_TABLE, Look::Visible, {K, K, K, "0", "0", "1"}},
        {"configuration dimmed", PICTUREBUTTON_TABLE, Look::Dimmed, {K, K, K, K, K, "0"}},
        {"connect label",
         PICTUREBUTTON_SET_QVX,
         Look::Label,
         {"Connect", "Disconnect", "Disconnect", "Disconnect", "Disconnect", K}},
        {"connect image",
         PICTUREBUTTON_SET_QVX,
         Look::Image,
         {ImageName(&RowStatePictures::setQvxPicture),
          ImageName(&RowStatePictures::unsetQvxPicture),
          ImageName(&RowStatePictures::unsetQvxPicture),
          ImageName(&RowStatePictures::unsetQvxPicture),
          ImageName(&RowStatePictures::unsetQvxPicture), K}},
        {"connect shown", PICTUREBUTTON_SET_QVX, Look::Visible, {"1", "1", "0", "1", "0", "0"}},
        {"load shown", PICTUREBUTTON_LOAD, Look::Visible, {K, K, K, "1", "1", "0"}},
        {"save shown", PICTUREBUTTON_SAVE, Look::Visible, {"0", "1", "1", "1", "1", "0"}},
        {"save dimmed", PICTUREBUTTON_SAVE, Look::Dimmed, {"1", "1", "1", "0", "0", K}},
        {"undo dimmed", PICTUREBUTTON_UNDO, Look::Dimmed, {"1", K, K, K, K, K}},
        {"redo dimmed", PICTUREBUTTON_REDO, Look::Dimmed, {"1", K, K, K, K, K}},
        {"router ring dimmed", RING_ROUTER, Look::Dimmed, {"0", "1", "1", "1", "1", K}},
        {"device", TEXT_DEVICE, Look::Value, {"", site, site, K, K, K}},
        {"not connected", TEXT_NO_DEVICE, Look::Visible, {"1", "0", "0", K, K, K}},
        {"file io stopped", TEXT_NO_FILE_WRITE, Look::Visible, {K, K, K, "0", "0", K}},
        {"auto resume shown", RING_RESUME, Look::Visible, {K, K, K, "0", "0", "1"}},
        {"auto resume dimmed", RING_RESUME, Look::Dimmed, {K, K, K, K, K, "0"}},
        {"status background", TEXT_STATUS, Look::StatusBackground, {red, red, red, K, K, green}},
        {"status text",
         TEXT_STATUS,
         Look::Value,
         {K, K, K, K, K, ">>> Select table entry for details..."}},
        {"copy", 1, Look::MenuItemDimmed, {"1", K, K, K, K, K}},
        {"paste", 2, Look::MenuItemDimmed, {"1", K, K, K, K, K}},
        {"add-row cell", 0, Look::FirstCellDimmed, {"1", K, K, K, K, K}},
        {"placeholder of the overview", TEXT_NO_RF, Look::Visible, {"1", K, K, K, K, K}},
        {"router output shown", NUMERIC_ROUTER_OUTPUT, Look::Visible, {"0", K, K, K, K, K}},
    };
    for (const int control : {PICTUREBUTTON_NEW, PICTUREBUTTON_UNDO, PICTUREBUTTON_REDO}) {
        rows.push_back(
            {"table button shown", control, Look::Visible, {"0", "1", "1", "1", "1", "0"}});
    }
    // Dimmed just while an online connection is configured or ready. Without a device and in both
    // offline looks the fields are open, and running leaves them as they were.
    for (const int control : {TEXT_QVX_IP, TEXT_COMMUNITY, TEXT_ROUTER_IP, TEXT_ROUTER_COMMUNITY}) {
        rows.push_back(
            {"connection field dimmed", control, Look::Dimmed, {"0", "1", "0", "1", "0", K}});
    }
    // Open in both ready looks and dimmed while running; the three earlier looks must not touch
    // them.
    for (const int control :
         {NUMERIC_ROUTER_OUTPUT, NUMERIC_EXTRA_S_TIME, TEXT_FOLDER, PICTUREBUTTON_FOLDER,
          RING_FILE_MODE, RING_FILE_LIMIT, RING_RECOVER_MODE, CHECK_LOGGING}) {
        rows.push_back({"setting dimmed", control, Look::Dimmed, {K, K, K, "0", "0", "1"}});
    }
    for (const int control : {NUMERICSLIDE_RESUME, SPLITTER_3, SPLITTER_4}) {
        rows.push_back(
            {"auto resume frame shown", control, Look::Visible, {K, K, K, "0", "0", "1"}});
    }
    const std::string indicator = std::to_string(MODE_INDICATOR);
    const std::string hot = std::to_string(MODE_HOT);
    // Two rings, of different analyzers and ports, stand for the whole set of rings.
    for (const int control : {RING_IP_11, RING_IP_84}) {
        if (EDITION == EDITION_IP) {
            rows.push_back(
                {"ip ring mode", control, Look::Mode, {indicator, hot, hot, hot, hot, indicator}});
        } else {
            // Outside the IP edition the row still runs: with "-" in all columns it checks that no
            // state changes the ring's mode.
            rows.push_back({"ip ring mode", control, Look::Mode, {K, K, K, K, K, K}});
        }
    }
    if (EDITION == EDITION_IP) {
        rows.push_back({"paste preset", 3, Look::MenuItemDimmed, {"1", K, K, K, K, K}});
    }
    return rows;
}

// Two settings of every looked-at attribute, so that what the look leaves
// alone shows as either.
std::string Scramble(const Row& row, int variant) {
    // The value must be one that Apply can set and Read gives back unchanged, because a "-" column
    // compares the two directly. Images are therefore names of real pictures, and modes are real
    // modes.
    switch (row.look) {
        case Look::Label:
        case Look::Value:
            return variant == 0 ? "?a" : "?b";
        case Look::Image:
            return ImageName(variant == 0 ? &RowStatePictures::whitePicture
                                          : &RowStatePictures::warningPicture);
        case Look::Mode:
            return std::to_string(variant == 0 ? MODE_HOT : MODE_INDICATOR);
        case Look::StatusBackground:
            return std::to_string(variant == 0 ? MakeColor(1, 2, 3) : MakeColor(3, 2, 1));
        default:
            // The visible and dimmed looks are on or off, so the two variants 0 and 1 cover both
            // settings.
            return std::to_string(variant);
    }
}

// The counterpart of Read: for each look it sets the very attribute that Read queries. A new Look
// needs a case in both, and one in Scramble unless 0 and 1 suit it. The numeric looks go through
// std::stoi, which throws on a text that is not a number.
void Apply(const Row& row, const std::string& value) {
    const int panel = Gui.mainPanel;
    switch (row.look) {
        case Look::Visible:
            SetCtrlAttribute(panel, row.control, CtrlAttr::Visible, std::stoi(value));
            break;
        case Look::Dimmed:
            SetCtrlAttribute(panel, row.control, CtrlAttr::Dimmed, std::stoi(value));
            break;
        case Look::Label:
            SetCtrlAttribute(panel, row.control, CtrlAttr::LabelText, value);
            break;
        case Look::Image:
            SetCtrlBitmap(panel, row.control, GetImageBitmap(value));
            break;
        case Look::Mode:
            SetCtrlAttribute(panel, row.control, CtrlAttr::CtrlMode, std::stoi(value));
            break;
        case Look::StatusBackground:
            SetCtrlAttribute(panel, row.control, CtrlAttr::TextBgColor, std::stoi(value));
            break;
        case Look::Value:
            SetCtrlVal(panel, row.control, value);
            break;
        case Look::MenuItemDimmed:
            // Menu rows address the context menu through Table.panel and Table.control, not
            // through the main panel that the other looks use.
            SetCtrlMenuAttribute(Table.panel, Table.control, row.control, MenuAttr::Dimmed,
                                 std::stoi(value));
            break;
        case Look::FirstCellDimmed:
            SetTableCellAttribute(panel, TABLE_CONFIGURATION, MakePoint(1, 1), CellAttr::Dimmed,
                                  std::stoi(value));
            break;
    }
}

// Gives each look back as text, in the form the table writes it, so that one string comparison
// serves numbers, labels and image names alike.
std::string Read(const Row& row) {
    switch (row.look) {
        case Look::Visible:
            return std::to_string(Attribute(row.control, CtrlAttr::Visible));
        case Look::Dimmed:
            return std::to_string(Attribute(row.control, CtrlAttr::Dimmed));
        case Look::Label:
            return Text(row.control, CtrlAttr::LabelText);
        case Look::Image:
            return ImageOf(row.control);
        case Look::Mode:
            return std::to_string(Attribute(row.control, CtrlAttr::CtrlMode));
        case Look::StatusBackground:
            return std::to_string(Attribute(row.control, CtrlAttr::TextBgColor));
        case Look::Value:
            return Value(row.control);
        case Look::MenuItemDimmed: {
            // Starts at -1, which is neither dimmed nor undimmed, so a query that writes nothing
            // cannot match.
            int dimmed = -1;
            GetCtrlMenuAttribute(Table.panel, Table.control, row.control, MenuAttr::Dimmed, dimmed);
            return std::to_string(dimmed);
        }
        case Look::FirstCellDimmed: {
            int dimmed = -1;
            GetTableCellAttribute(Gui.mainPanel, TABLE_CONFIGURATION, MakePoint(1, 1),
                                  CellAttr::Dimmed, dimmed);
            return std::to_string(dimmed);
        }
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return {};
}

}  // namespace

TEST_F(GuiStatesTest, EachStateHasItsLookAndLeavesTheRestAlone) {
    // Set once for all rounds. The no-device look comes first and the configuring looks still
    // expect this name, so entering no device must not clear it.
    Qvx.siteName = "Tower North";
    const std::vector<Row> rows = StateTable();
    for (std::size_t s = 0; s < kLooks; ++s) {
        // One variant alone could hide a change. If a look wrote 1 to an attribute marked "-",
        // variant 1 would still match, but variant 0 would read 1 where 0 is expected.
        for (int variant = 0; variant < 2; ++variant) {
            SCOPED_TRACE(std::string(kStates[s].name) + ", variant " + std::to_string(variant));
            // All rows are scrambled before the one call and read after it, so each round checks
            // the whole look at once and nothing from the previous state remains in the listed
            // attributes.
            for (const Row& row : rows) {
                Apply(row, Scramble(row, variant));
            }
            Main.state = kStates[s].state;
            Main.offlineMode = kStates[s].offline;
            // As every module calls it: through the table's hook.
            SetGuiAsMainState();
            for (const Row& row : rows) {
                // For "-" the expectation is the scrambled value of this variant, which proves
                // that the look left the attribute alone.
                const std::string expected =
                    row.expected[s] == K ? Scramble(row, variant) : row.expected[s];
                EXPECT_EQ(Read(row), expected) << row.name << " (control " << row.control << ")";
            }
        }
    }
}

TEST_F(GuiStatesTest, PausedAndStoppedAreLeftToTheirThreads) {
    // Both settings differ from the no-device look, which labels the button "Offline
    // configuration" and shows the placeholder. "Continue" is not a run label of any state in the
    // table, so falling through to any of those looks would show.
    SetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_RUN, CtrlAttr::LabelText, "Continue");
    SetCtrlAttribute(Gui.mainPanel, TEXT_NO_RF, CtrlAttr::Visible, 0);
    for (const ProgramState state : {STATE_PAUSED, STATE_STOPPED}) {
        Main.state = state;
        SetGuiAsMainState();
        EXPECT_EQ(Text(PICTUREBUTTON_RUN, CtrlAttr::LabelText), "Continue");
        EXPECT_EQ(Attribute(TEXT_NO_RF, CtrlAttr::Visible), 0);
    }
}

TEST_F(GuiStatesTest, EveryEntryIntoNoDeviceDropsTheInstrumentsDataAndReadsConnect) {
    // In the second round the state is already no device when it is set again, so the cleanup has
    // to happen on every call and not just on a change of state.
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry);
        Qvx.monitorConfigurations.assign(2, MonitorConfiguration{});
        TableAddUndoRedoStep(0);
        // Makes sure there is an undo step to lose; otherwise the null check after the call would
        // prove nothing.
        ASSERT_NE(TableGetLastUndoRedoStep(), nullptr);
        Main.state = STATE_NO_DEVICE;
        SetGuiAsMainState();
        EXPECT_TRUE(Qvx.monitorConfigurations.empty());
        EXPECT_EQ(TableGetLastUndoRedoStep(), nullptr);
        EXPECT_EQ(Table.undoPosition, 0);
        EXPECT_EQ(Text(PICTUREBUTTON_SET_QVX, CtrlAttr::LabelText), "Connect");
    }
}

// ---- The input overview ----

namespace {

// Each character of usable describes one port, from the first: "1001" makes ports 1 and 4 usable.
// The text may not be longer than the analyzer's port array. The first five address bytes are
// fixed, so lastOctet alone tells the analyzers apart, as 0x35 does in 00:0A:1B:00:00:35.
Analyzer MakeAnalyzer(int ports, const std::string& usable, int lastOctet) {
    Analyzer analyzer;
    analyzer.portCount = ports;
    analyzer.mac = {0x00, 0x0A, 0x1B, 0x00, 0x00, lastOctet};
    for (std::size_t p = 0; p < usable.size(); ++p) {
        analyzer.ports[p].usable = usable[p] == '1' ? 1 : 0;
    }
    return analyzer;
}

// Both indices count from 0. AnalyzerPortToCtrlIds returns several ids through pointers; this
// helper and the next two each pass null for those they do not need.
int Picture(int a, int p) {
    int picture = 0;
    AnalyzerPortToCtrlIds(a, p, nullptr, nullptr, &picture, nullptr);
    return picture;
}

int MacField(int a) {
    int field = 0;
    // The address field belongs to the analyzer as a whole, so port 0 stands in for any port;
    // Label does the same.
    AnalyzerPortToCtrlIds(a, 0, &field, nullptr, nullptr, nullptr);
    return field;
}

int Label(int a) {
    int label = 0;
    AnalyzerPortToCtrlIds(a, 0, nullptr, &label, nullptr, nullptr);
    return label;
}

// Four ports with the middle two unusable, two usable ports, one unusable.
void FillThreeAnalyzers() {
    // The later tests rely on this mix: an analyzer with a gap between its usable ports, one with
    // all ports usable, and one with none.
    Qvx.analyzerCount = 3;
    Qvx.analyzers[0] = MakeAnalyzer(4, "1001", 0x35);
    Qvx.analyzers[1] = MakeAnalyzer(2, "11", 0x12);
    Qvx.analyzers[2] = MakeAnalyzer(1, "0", 0xFE);
}

}  // namespace

TEST_F(GuiStatesTest, OverviewShowsTheAnalyzersPortsInReadingOrderAndMarksTheUsableOnes) {
    FillThreeAnalyzers();
    // Gives a known hidden start. The checks on ports and analyzers beyond the counts need it,
    // because they expect controls that ShowInputs does not touch.
    HideInputs();
    ShowInputs();
    EXPECT_EQ(Attribute(TEXT_NO_RF, CtrlAttr::Visible), 0);

    struct Port {
        int a;
        int p;
        const char* image;
        int usable;
    };
    // The image follows the position alone: the first port gets the first image even when it is
    // the only one, as on the third analyzer, and a two-port analyzer has no middle image.
    const Port ports[] = {
        {0, 0, "port_first.png", 1}, {0, 1, "port_middle.png", 0}, {0, 2, "port_middle.png", 0},
        {0, 3, "port_last.png", 1},  {1, 0, "port_first.png", 1},  {1, 1, "port_last.png", 1},
        {2, 0, "port_first.png", 0},
    };
    for (const Port& port : ports) {
        SCOPED_TRACE("A" + std::to_string(port.a + 1) + " P" + std::to_string(port.p + 1));
        const int picture = Picture(port.a, port.p);
        EXPECT_EQ(Attribute(picture, CtrlAttr::Visible), 1);
        EXPECT_EQ(ImageOf(picture), port.image);
        // Dimming is the reverse of usable and the frame follows it: port 2 of the first analyzer,
        // with usable 0, is dimmed and has no frame.
        EXPECT_EQ(Attribute(picture, CtrlAttr::Dimmed), port.usable == 0 ? 1 : 0);
        EXPECT_EQ(Attribute(picture, CtrlAttr::FrameVisible), port.usable);
        // The IP edition colours its frames by the transcoding rings, which has its own test.
        // Elsewhere the frame stays transparent here because the fixture chose no router port.
        if (EDITION != EDITION_IP) {
            EXPECT_EQ(Attribute(picture, CtrlAttr::FrameColor), COLOR_TRANSPARENT);
        }
    }
    // Ports and analyzers beyond the counts keep their hidden look.
    EXPECT_EQ(Attribute(Picture(1, 2), CtrlAttr::Visible), 0);
    EXPECT_EQ(Attribute(Picture(2, 1), CtrlAttr::Visible), 0);
    EXPECT_EQ(Attribute(Label(3), CtrlAttr::Visible), 0);

    const char* macs[] = {"00:0A:1B:00:00:35", "00:0A:1B:00:00:12", "00:0A:1B:00:00:FE"};
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(Attribute(Label(a), CtrlAttr::Visible), 1);
        EXPECT_EQ(Attribute(Label(a), CtrlAttr::TextBgColor), COLOR_TRANSPARENT);
        EXPECT_EQ(Attribute(MacField(a), CtrlAttr::Visible), 1);
        EXPECT_EQ(Value(MacField(a)), macs[a]);
        EXPECT_EQ(Attribute(MacField(a), CtrlAttr::CtrlMode), MODE_INDICATOR);
    }

    // Offline the operator types the addresses: the fields keep their text
    // and take input.
    Main.offlineMode = 1;
    // Differs from the analyzer's own address, so a ShowInputs that rewrote the field offline
    // would be noticed.
    SetCtrlVal(Gui.mainPanel, MacField(0), std::string("typed"));
    ShowInputs();
    EXPECT_EQ(Value(MacField(0)), "typed");
    EXPECT_EQ(Attribute(MacField(0), CtrlAttr::CtrlMode), MODE_HOT);

    HideInputs();
    // Covers all 8 by 4 places of the panel and not just the three analyzers filled in, so a
    // control that was never shown is checked as well.
    for (int a = 0; a < 8; ++a) {
        EXPECT_EQ(Attribute(Label(a), CtrlAttr::Visible), 0);
        EXPECT_EQ(Attribute(MacField(a), CtrlAttr::Visible), 0);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(Attribute(Picture(a, p), CtrlAttr::Visible), 0);
            EXPECT_EQ(Attribute(IpIndicesToCtrlId(a, p), CtrlAttr::Visible), 0);
        }
    }
    EXPECT_EQ(Attribute(TEXT_NO_RF, CtrlAttr::Visible), 1);
    EXPECT_EQ(Attribute(NUMERIC_ROUTER_OUTPUT, CtrlAttr::Visible), 0);
}

TEST_F(GuiStatesTest, IpEditionFramesUsablePortsByTheirTranscodingRing) {
    if (EDITION != EDITION_IP) {
        GTEST_SKIP() << "the IP edition's rings";
    }
    FillThreeAnalyzers();
    HideInputs();
    // The rings are set before ShowInputs, which takes the frame colours from what they hold at
    // that moment: "2" gives the green frame and "X" the yellow one.
    SetCtrlVal(Gui.mainPanel, IpIndicesToCtrlId(0, 0), std::string("2"));
    SetCtrlVal(Gui.mainPanel, IpIndicesToCtrlId(0, 3), std::string("X"));
    // A colour that neither ring value produces, put on an unusable port to show that ShowInputs
    // does not recolour it.
    const int untouched = MakeColor(7, 7, 7);
    SetCtrlAttribute(Gui.mainPanel, Picture(0, 1), CtrlAttr::FrameColor, untouched);
    ShowInputs();
    EXPECT_EQ(Attribute(Picture(0, 0), CtrlAttr::FrameColor), MakeColor(100, 255, 100));
    EXPECT_EQ(Attribute(Picture(0, 3), CtrlAttr::FrameColor), MakeColor(255, 255, 100));
    EXPECT_EQ(Attribute(Picture(0, 1), CtrlAttr::FrameColor), untouched);
    EXPECT_EQ(Attribute(IpIndicesToCtrlId(0, 0), CtrlAttr::Visible), 1);
    EXPECT_EQ(Attribute(IpIndicesToCtrlId(0, 1), CtrlAttr::Visible), 0) << "unusable: no ring";
    EXPECT_EQ(Attribute(IpIndicesToCtrlId(2, 0), CtrlAttr::Visible), 0);
    EXPECT_EQ(Attribute(TEXT_ASI, CtrlAttr::Visible), 1);
    EXPECT_EQ(Attribute(TEXT_IP, CtrlAttr::Visible), 1);
    HideInputs();
    EXPECT_EQ(Attribute(TEXT_ASI, CtrlAttr::Visible), 0);
    EXPECT_EQ(Attribute(TEXT_IP, CtrlAttr::Visible), 0);
}

TEST_F(GuiStatesTest, TsRouterEditionMarksTheRoutersPortAndReplacesOneNoLongerUsable) {
    if (EDITION != EDITION_TS_ROUTER) {
        GTEST_SKIP() << "the TS Router edition's router port";
    }
    // The analyzer index counts from 0 and the port number from 1, with -1 in both for no port. So
    // 1 and 2 mean the second port of the second analyzer.
    struct Case {
        const char* name;
        const char* type;
        int analyzerIndex;
        int portNumber;
        int expectedAnalyzer;
        int expectedPort;
        int routerOutputShown;
    };
    // With the ports "1001", "11" and "0", an external router keeps a usable choice and otherwise
    // falls back to 0 and 1. In the third case port 2 of the first analyzer is unusable, so 0 and
    // 2 become 0 and 1. An intern router never gets a replacement: its unusable port becomes -1
    // and -1.
    const Case cases[] = {
        // The first usable port in analyzer and port order.
        {"external, none chosen", ROUTER_TYPE_VIKINX, -1, -1, 0, 1, 1},
        {"external, still usable", ROUTER_TYPE_HALO, 1, 2, 1, 2, 1},
        {"external, no longer usable", ROUTER_TYPE_VIKINX, 0, 2, 0, 1, 1},
        {"external, beyond the analyzers", ROUTER_TYPE_VIKINX, 5, 1, 0, 1, 1},
        {"intern, the port in use", ROUTER_TYPE_INTERN, 1, 1, 1, 1, 0},
        {"intern, none is taken", ROUTER_TYPE_INTERN, -1, -1, -1, -1, 0},
        {"intern, unusable port dropped", ROUTER_TYPE_INTERN, 2, 1, -1, -1, 0},
    };
    FillThreeAnalyzers();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes back the previous case's display, so that the router output shown for an external
        // type does not carry over to the intern cases, which expect it hidden.
        HideInputs();
        Router.type = c.type;
        Router.analyzerIndex = c.analyzerIndex;
        Router.portNumber = c.portNumber;
        ShowInputs();
        EXPECT_EQ(Router.analyzerIndex, c.expectedAnalyzer);
        EXPECT_EQ(Router.portNumber, c.expectedPort);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(Attribute(Label(a), CtrlAttr::TextBgColor),
                      a == c.expectedAnalyzer ? MakeColor(0, 255, 33) : COLOR_TRANSPARENT);
            for (int p = 0; p < Qvx.analyzers[static_cast<std::size_t>(a)].portCount; ++p) {
                // p counts from 0 and the expected port from 1, hence the added 1. When -1 is
                // expected no analyzer matches, so each label and frame must be transparent.
                const bool routers = a == c.expectedAnalyzer && p + 1 == c.expectedPort;
                EXPECT_EQ(Attribute(Picture(a, p), CtrlAttr::FrameColor),
                          routers ? MakeColor(0, 255, 33) : COLOR_TRANSPARENT)
                    << "A" << a + 1 << " P" << p + 1;
            }
        }
        EXPECT_EQ(Attribute(NUMERIC_ROUTER_OUTPUT, CtrlAttr::Visible), c.routerOutputShown);
    }
}

// ---- The greyed results ----

TEST_F(GuiStatesTest, ResultsGreyOnTheEditionsResultColumnsOfEveryEntryRow) {
    // The result columns of one edition: first counts from 1, as the table's cells do, and count
    // says how many follow from there. With 7 and 2, columns 7 and 8 hold results.
    struct Columns {
        Edition edition;
        int first;
        int count;
    };
    const Columns editions[] = {
        {EDITION_TS_ROUTER, 9, 2}, {EDITION_DVB_T2, 3, 21}, {EDITION_DVB_S, 3, 13},
        {EDITION_DVB_TH, 3, 20},   {EDITION_J83, 3, 9},     {EDITION_IP, 3, 10},
        {EDITION_BASIC, 7, 2},
    };
    // Stays at zero when the edition has no entry in the list, and the assertion below then stops
    // the test instead of letting it check an empty range.
    Columns mine{};
    for (const Columns& columns : editions) {
        if (columns.edition == EDITION) {
            mine = columns;
        }
    }
    ASSERT_GT(mine.count, 0);
    const int panel = Gui.mainPanel;
    int columns = 0;
    GetNumTableColumns(panel, TABLE_CONFIGURATION, columns);
    // Leaves room for the neighbour to the right of the results, which is checked too. For first 3
    // and count 10 the last column read is 13, and the table gets at least 14.
    const int needed = mine.first + mine.count + 1;
    if (columns < needed) {
        InsertTableColumns(panel, TABLE_CONFIGURATION, -1, needed - columns, CELL_NUMERIC);
    }
    auto dimmed = [panel](int column, int row) {
        // -1 is neither state, so a cell that cannot be read fails the comparison with 0 as well
        // as the one with 1.
        int value = -1;
        GetTableCellAttribute(panel, TABLE_CONFIGURATION, MakePoint(column, row), CellAttr::Dimmed,
                              value);
        return value;
    };

    // Without entry rows the first row is not a result row, although the cell itself can be read,
    // so greying must leave it alone.
    Table.rows = 0;
    SetMeasurementResultsGreyState(1);
    EXPECT_EQ(dimmed(mine.first, 1), 0) << "an empty table changes no cell";

    Table.rows = 3;
    // Greys first and clears second: the second round then starts from dimmed cells and proves
    // that 0 really takes the greying back.
    for (const int grey : {1, 0}) {
        SCOPED_TRACE(grey);
        SetMeasurementResultsGreyState(grey);
        // Goes one row past Table.rows and one column past the results on each side, so that
        // greying too much fails as surely as greying too little. For first 9 and count 2, columns
        // 9 and 10 must follow grey in rows 1 to 3, while columns 8 and 11 and the whole of row 4
        // stay at 0.
        for (int row = 1; row <= 4; ++row) {
            for (int column = mine.first - 1; column <= mine.first + mine.count; ++column) {
                const bool result =
                    row <= 3 && column >= mine.first && column < mine.first + mine.count;
                EXPECT_EQ(dimmed(column, row), result ? grey : 0)
                    << "column " << column << ", row " << row;
            }
        }
    }
}
