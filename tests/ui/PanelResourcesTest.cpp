/*
 * Loads the three panel resources and compares what they define with tables of expected values:
 * control numbers, names, kinds, callbacks, defaults, ranges, images and positions. Each test owns
 * its panel through Loaded, which registers the resources, loads the panel and discards it at the
 * end of the scope. Most checks take the controls from a view snapshot and look them up by name;
 * the rest ask the panel through the attribute getters. The numbers are written out as literals
 * beside the header constants, so a change in either the header or the resource shows up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "IpPresets.h"
#include "PanelResources.h"
#include "UiDriver.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"
#include "ape.h"
#include "gui.h"

namespace {

// Loads one panel of a resource for a test; discards it at the end.
class Loaded {
  public:
    // The resources are registered before the load, which asks for a panel by resource name. This
    // happens for each object, so registering repeatedly has to work.
    Loaded(const char* resource, int panel) {
        RegisterOrvanePanelResources();
        handle_ = LoadPanel(0, resource, panel);
    }
    // The panel goes away even when a fatal assertion leaves the test early.
    ~Loaded() { DiscardPanel(handle_); }
    // A copy would hold the same handle, and the panel would be discarded twice.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    int handle() const { return handle_; }

  private:
    int handle_ = 0;
};

// Reads the view changes counted from 0 and picks out the given panel, so that its changed
// controls serve as the list of all its controls. The list is returned by value, since the
// snapshot ends with this function. A panel that is not in the snapshot gives an empty list.
std::vector<ControlSnapshot> Controls(int panel) {
    ViewChanges changes;
    ReadViewChanges(0, changes);
    for (const PanelSnapshot& p : changes.changedPanels) {
        if (p.panel == panel) {
            return p.changedControls;
        }
    }
    return {};
}

// The set sorts the names, so comparisons do not depend on the order of the controls in the
// resource. The test is a plain function pointer, which means that a lambda passed here cannot
// capture anything.
std::set<std::string> NamesWhere(int panel, bool (*test)(const ControlSnapshot&)) {
    std::set<std::string> names;
    for (const ControlSnapshot& c : Controls(panel)) {
        if (test(c)) {
            names.insert(c.name);
        }
    }
    return names;
}

// One control as the resource must define it: the header's constant, the
// constant's value, its name, kind and callback.
struct Expected {
    int constant;
    int value;
    // Not owned: the text must stay in place until ExpectControls has finished.
    const char* name;
    CtrlKind kind;
    const char* callback;
};

// Equal counts together with finding each expected name rule out extra controls, as long as the
// expected names are distinct. A failure therefore also appears when a control is added to the
// resource without a row in the table.
void ExpectControls(int panel, const std::vector<Expected>& expected) {
    const std::vector<ControlSnapshot> controls = Controls(panel);
    EXPECT_EQ(controls.size(), expected.size());
    for (const Expected& e : expected) {
        // Compares the header with the literal; the check on found->control below compares the
        // resource with it. Both are needed to tell which side has moved.
        EXPECT_EQ(e.constant, e.value) << e.name;
        auto found = std::find_if(controls.begin(), controls.end(),
                                  [&](const ControlSnapshot& c) { return c.name == e.name; });
        // A missing control would leave nothing to dereference below. The assertion leaves this
        // helper alone, not the calling test, and the remaining rows go unchecked.
        ASSERT_NE(found, controls.end()) << e.name;
        EXPECT_EQ(found->control, e.value) << e.name;
        EXPECT_EQ(found->kind, e.kind) << e.name;
        std::string callback;
        // Asks by number rather than by name, so the callback is the one attached to the control
        // the program would address.
        GetCtrlCallbackName(panel, e.value, callback);
        EXPECT_EQ(callback, e.callback) << e.name;
    }
}

// Returns the labels in list order, which lets a test compare the wording and the positions of a
// ring's items at once.
std::vector<std::string> ItemLabels(int panel, int control) {
    int count = 0;
    GetNumListItems(panel, control, count);
    std::vector<std::string> labels;
    for (int i = 0; i < count; ++i) {
        std::string label;
        GetLabelFromIndex(panel, control, i, label);
        labels.push_back(label);
    }
    return labels;
}

std::string Text(int panel, int control) {
    // The start value tells a control whose text was not delivered from one whose text is empty,
    // as TEXT_DEVICE is expected to be.
    std::string text = "<none>";
    GetCtrlVal(panel, control, text);
    return text;
}

}  // namespace

TEST(GuiPanel, EveryControlHasItsConstantKindAndCallback) {
    Loaded gui(GUI_RESOURCE, PANEL_MAIN);
    const int p = gui.handle();
    ASSERT_GT(p, 0);
    using K = CtrlKind;
    // The rows follow the panel's areas, not the numbers. These are the controls with names of
    // their own; the analyzer controls are appended by the loop further down, and the complete
    // list is compared at the end.
    std::vector<Expected> expected = {
        {TABLE_CONFIGURATION, 2, "TABLE_CONFIGURATION", K::Table, "onTableChange"},
        {TEXT_QVX_IP, 12, "TEXT_QVX_IP", K::String, "onIpChange"},
        {TEXT_COMMUNITY, 14, "TEXT_COMMUNITY", K::String, "onCommunityChange"},
        {TEXT_DEVICE, 24, "TEXT_DEVICE", K::TextMessage, ""},
        {TEXT_NO_DEVICE, 51, "TEXT_NO_DEVICE", K::TextMessage, ""},
        {RING_ROUTER, 16, "RING_ROUTER", K::Ring, "onRouter"},
        {NUMERIC_ROUTER_OUTPUT, 150, "NUMERIC_ROUTER_OUTPUT", K::Numeric, "onRouterOutputChange"},
        {TEXT_ROUTER_IP, 3, "TEXT_ROUTER_IP", K::String, "onRouterIpChange"},
        {TEXT_ROUTER_COMMUNITY, 13, "TEXT_ROUTER_COMMUNITY", K::String, "onRouterCommunityChange"},
        {CHECK_LOGGING, 149, "CHECK_LOGGING", K::Checkbox, "onLogging"},
        {TEXT_FOLDER, 15, "TEXT_FOLDER", K::String, ""},
        {PICTUREBUTTON_FOLDER, 19, "PICTUREBUTTON_FOLDER", K::PictureButton, "onFolder"},
        {RING_FILE_MODE, 18, "RING_FILE_MODE", K::Ring, "onFileMode"},
        {RING_FILE_LIMIT, 52, "RING_FILE_LIMIT", K::Ring, "onFileLimit"},
        {TEXT_NO_FILE_WRITE, 50, "TEXT_NO_FILE_WRITE", K::TextMessage, ""},
        {NUMERIC_EXTRA_S_TIME, 151, "NUMERIC_EXTRA_S_TIME", K::Numeric,
         "onExtraSwitchingTimeChange"},
        {RING_RECOVER_MODE, 17, "RING_RECOVER_MODE", K::Ring, "onRecoverMode"},
        {TEXT_NO_RF, 53, "TEXT_NO_RF", K::TextMessage, ""},
        {PICTURE_PORT_M, 46, "PICTURE_PORT_M", K::Picture, "onPort"},
        {TEXT_ASI, 113, "TEXT_ASI", K::TextMessage, ""},
        {TEXT_IP, 114, "TEXT_IP", K::TextMessage, ""},
        {PICTUREBUTTON_NEW, 27, "PICTUREBUTTON_NEW", K::PictureButton, "onNewTable"},
        {PICTUREBUTTON_UNDO, 26, "PICTUREBUTTON_UNDO", K::PictureButton, "onUndoTable"},
        {PICTUREBUTTON_REDO, 25, "PICTUREBUTTON_REDO", K::PictureButton, "onRedoTable"},
        {TEXT_STATUS, 66, "TEXT_STATUS", K::TextMessage, ""},
        {NUMERICSLIDE_PROGRESS, 31, "NUMERICSLIDE_PROGRESS", K::NumericSlide, ""},
        {BUTTON_SNMP_ERROR, 44, "BUTTON_SNMP_ERROR", K::CommandButton, "onErrorAbort"},
        {PICTUREBUTTON_TABLE, 20, "PICTUREBUTTON_TABLE", K::PictureButton, "onConfigurationMode"},
        {PICTUREBUTTON_SET_QVX, 28, "PICTUREBUTTON_SET_QVX", K::PictureButton, "onSetQvx"},
        {TEXT_WAIT_THREAD_STOP, 49, "TEXT_WAIT_THREAD_STOP", K::TextMessage, ""},
        {RING_RESUME, 147, "RING_RESUME", K::Ring, "onAutoResume"},
        {NUMERICSLIDE_RESUME, 148, "NUMERICSLIDE_RESUME", K::NumericSlide, ""},
        {PICTUREBUTTON_LOAD, 29, "PICTUREBUTTON_LOAD", K::PictureButton, "onLoad"},
        {PICTUREBUTTON_SAVE, 30, "PICTUREBUTTON_SAVE", K::PictureButton, "onSave"},
        {PICTUREBUTTON_PAUSE, 21, "PICTUREBUTTON_PAUSE", K::PictureButton, "onPause"},
        {PICTUREBUTTON_RUN, 22, "PICTUREBUTTON_RUN", K::PictureButton, "onRun"},
        {COMMANDBUTTON_QUIT, 23, "COMMANDBUTTON_QUIT", K::CommandButton, "onQuit"},
        {SPLITTER_1, 73, "SPLITTER_1", K::Splitter, ""},
        {SPLITTER_2, 69, "SPLITTER_2", K::Splitter, ""},
        {SPLITTER_3, 71, "SPLITTER_3", K::Splitter, ""},
        {SPLITTER_4, 70, "SPLITTER_4", K::Splitter, ""},
        {SPLITTER_5, 72, "SPLITTER_5", K::Splitter, ""},
        {TEXTMSG_TOOLTIP, 68, "TEXTMSG_TOOLTIP", K::TextMessage, ""},
        {TEXTMSG_RECOVER, 67, "TEXTMSG_RECOVER", K::TextMessage, ""},
        {TIMER_QUIT, 110, "TIMER_QUIT", K::Timer, "onQuitTimer"},
        {TIMER_RESUME, 111, "TIMER_RESUME", K::Timer, "onResumeTimer"},
        {TIMER_TITLE_UPDATE, 112, "TIMER_TITLE_UPDATE", K::Timer, "onTitleUpdateTimer"},
        {PICTURE_OFFLINE_UNSET, 32, "PICTURE_OFFLINE_UNSET", K::Picture, ""},
        {PICTURE_TABLE_OK, 33, "PICTURE_TABLE_OK", K::Picture, ""},
        {PICTURE_PAUSE, 34, "PICTURE_PAUSE", K::Picture, ""},
        {PICTURE_CONTINUE, 35, "PICTURE_CONTINUE", K::Picture, ""},
        {PICTURE_WARNING, 36, "PICTURE_WARNING", K::Picture, ""},
        {PICTURE_SLEEPING, 37, "PICTURE_SLEEPING", K::Picture, ""},
        {PICTURE_OFFLINE_SET, 38, "PICTURE_OFFLINE_SET", K::Picture, ""},
        {PICTURE_TABLE_ERROR, 39, "PICTURE_TABLE_ERROR", K::Picture, ""},
        {PICTURE_UNSET_QVX, 40, "PICTURE_UNSET_QVX", K::Picture, ""},
        {PICTURE_SET_QVX, 41, "PICTURE_SET_QVX", K::Picture, ""},
        {PICTURE_STOP, 42, "PICTURE_STOP", K::Picture, ""},
        {PICTURE_ADD, 43, "PICTURE_ADD", K::Picture, ""},
        {PICTURE_DELETE, 45, "PICTURE_DELETE", K::Picture, ""},
        {PICTURE_CLOCK, 54, "PICTURE_CLOCK", K::Picture, ""},
        {PICTURE_MEASURE, 55, "PICTURE_MEASURE", K::Picture, ""},
        {PICTURE_LOGGING, 56, "PICTURE_LOGGING", K::Picture, ""},
        {PICTURE_ERROR, 57, "PICTURE_ERROR", K::Picture, ""},
        {PICTURE_CONFIGURE_R, 58, "PICTURE_CONFIGURE_R", K::Picture, ""},
        {PICTURE_CONFIGURE_G, 60, "PICTURE_CONFIGURE_G", K::Picture, ""},
        {PICTURE_CONFIGURE, 61, "PICTURE_CONFIGURE", K::Picture, ""},
        {PICTURE_CHECK, 62, "PICTURE_CHECK", K::Picture, ""},
        {PICTURE_SAVING, 63, "PICTURE_SAVING", K::Picture, ""},
        {PICTURE_WHITE, 64, "PICTURE_WHITE", K::Picture, ""},
    };
    // The input overview: per analyzer its label, MAC field, ports and rings.
    const int labels[8] = {TEXT_ANALYZER_LABEL_1, TEXT_ANALYZER_LABEL_2, TEXT_ANALYZER_LABEL_3,
                           TEXT_ANALYZER_LABEL_4, TEXT_ANALYZER_LABEL_5, TEXT_ANALYZER_LABEL_6,
                           TEXT_ANALYZER_LABEL_7, TEXT_ANALYZER_LABEL_8};
    // These numbers follow no formula: analyzers 1 and 4 have 74 and 65, while the other six run
    // down from 109 to 104. That is why they are listed and not computed.
    const int labelValues[8] = {74, 109, 108, 65, 107, 106, 105, 104};
    const int macs[8] = {TEXT_ANALYZER_MAC_1, TEXT_ANALYZER_MAC_2, TEXT_ANALYZER_MAC_3,
                         TEXT_ANALYZER_MAC_4, TEXT_ANALYZER_MAC_5, TEXT_ANALYZER_MAC_6,
                         TEXT_ANALYZER_MAC_7, TEXT_ANALYZER_MAC_8};
    // Here the number is 11 less the index, from 11 for analyzer 1 down to 4 for analyzer 8.
    const int macValues[8] = {11, 10, 9, 8, 7, 6, 5, 4};
    const int ports[8][4] = {{PICTURE_PORT_11, PICTURE_PORT_12, PICTURE_PORT_13, PICTURE_PORT_14},
                             {PICTURE_PORT_21, PICTURE_PORT_22, PICTURE_PORT_23, PICTURE_PORT_24},
                             {PICTURE_PORT_31, PICTURE_PORT_32, PICTURE_PORT_33, PICTURE_PORT_34},
                             {PICTURE_PORT_41, PICTURE_PORT_42, PICTURE_PORT_43, PICTURE_PORT_44},
                             {PICTURE_PORT_51, PICTURE_PORT_52, PICTURE_PORT_53, PICTURE_PORT_54},
                             {PICTURE_PORT_61, PICTURE_PORT_62, PICTURE_PORT_63, PICTURE_PORT_64},
                             {PICTURE_PORT_71, PICTURE_PORT_72, PICTURE_PORT_73, PICTURE_PORT_74},
                             {PICTURE_PORT_81, PICTURE_PORT_82, PICTURE_PORT_83, PICTURE_PORT_84}};
    // One row for each analyzer, one column for each port. The numbers mostly fall by one, with
    // exceptions: the first row jumps from 47 to 103, and port 4 of analyzer 3 is 59 between 95
    // and 94.
    const int portValues[8][4] = {{48, 47, 103, 102}, {101, 100, 99, 98}, {97, 96, 95, 59},
                                  {94, 93, 92, 91},   {90, 89, 88, 87},   {86, 85, 84, 83},
                                  {82, 81, 80, 79},   {78, 77, 76, 75}};
    const int rings[8][4] = {{RING_IP_11, RING_IP_12, RING_IP_13, RING_IP_14},
                             {RING_IP_21, RING_IP_22, RING_IP_23, RING_IP_24},
                             {RING_IP_31, RING_IP_32, RING_IP_33, RING_IP_34},
                             {RING_IP_41, RING_IP_42, RING_IP_43, RING_IP_44},
                             {RING_IP_51, RING_IP_52, RING_IP_53, RING_IP_54},
                             {RING_IP_61, RING_IP_62, RING_IP_63, RING_IP_64},
                             {RING_IP_71, RING_IP_72, RING_IP_73, RING_IP_74},
                             {RING_IP_81, RING_IP_82, RING_IP_83, RING_IP_84}};
    // Within an analyzer the order is not monotonic: the second ring has the highest number and
    // the fourth the lowest, as in 144, 146, 145, 143.
    const int ringValues[8][4] = {{144, 146, 145, 143}, {140, 142, 141, 139}, {136, 138, 137, 135},
                                  {132, 134, 133, 131}, {128, 130, 129, 127}, {124, 126, 125, 123},
                                  {120, 122, 121, 119}, {116, 118, 117, 115}};
    static std::vector<std::string> names;  // the names outlive the table
    // A static vector keeps its contents when the test is repeated in the same process, so it has
    // to be emptied first.
    names.clear();
    // The 80 names are one label, one MAC field, four ports and four rings for each of eight
    // analyzers. The reserve is required: expected keeps c_str() pointers, and if the vector grew,
    // the strings would move and those pointers would dangle. Adding another name per analyzer
    // means raising this number.
    names.reserve(80);
    // n and m count from 1 because they form the names; the arrays are indexed with one less. For
    // n = 3 and m = 4 the suffix is "34" and the port number is portValues[2][3], which is 59.
    for (int n = 1; n <= 8; ++n) {
        const std::string digit = std::to_string(n);
        names.push_back("TEXT_ANALYZER_LABEL_" + digit);
        expected.push_back(
            {labels[n - 1], labelValues[n - 1], names.back().c_str(), K::TextMessage, ""});
        names.push_back("TEXT_ANALYZER_MAC_" + digit);
        expected.push_back({macs[n - 1], macValues[n - 1], names.back().c_str(), K::String,
                            "onAnalyzerMacChange"});
        for (int m = 1; m <= 4; ++m) {
            const std::string suffix = digit + std::to_string(m);
            names.push_back("PICTURE_PORT_" + suffix);
            expected.push_back({ports[n - 1][m - 1], portValues[n - 1][m - 1], names.back().c_str(),
                                K::Picture, "onPort"});
            names.push_back("RING_IP_" + suffix);
            expected.push_back({rings[n - 1][m - 1], ringValues[n - 1][m - 1], names.back().c_str(),
                                K::Ring, "onRingIp"});
        }
    }
    // The comparison covers the whole panel, so it has to wait until the analyzer rows have been
    // appended.
    ExpectControls(p, expected);

    // Every port picture is labelled with its port, below the picture.
    std::string label;
    // The label names the port within its analyzer and leaves the analyzer out: port 3 of analyzer
    // 7 reads "P3".
    GetCtrlAttribute(p, PICTURE_PORT_73, CtrlAttr::LabelText, label);
    EXPECT_EQ(label, "P3");
    GetCtrlAttribute(p, PICTURE_PORT_M, CtrlAttr::LabelText, label);
    EXPECT_EQ(label, "M");
    EXPECT_EQ(Text(p, TEXT_ANALYZER_LABEL_6), "A6");
}

TEST(GuiPanel, AtLoadOnlyTheConnectionFileAndStatusControlsAreShown) {
    Loaded gui(GUI_RESOURCE, PANEL_MAIN);
    const int p = gui.handle();
    // The exact set of visible controls. The analyzer fields, ports and rings are not in it, nor
    // are undo, redo and save.
    const std::set<std::string> shown = {
        "TABLE_CONFIGURATION",
        "TEXT_QVX_IP",
        "TEXT_COMMUNITY",
        "TEXT_DEVICE",
        "TEXT_NO_DEVICE",
        "TEXT_FOLDER",
        "PICTUREBUTTON_FOLDER",
        "RING_FILE_MODE",
        "RING_FILE_LIMIT",
        "NUMERIC_EXTRA_S_TIME",
        "RING_RECOVER_MODE",
        "CHECK_LOGGING",
        "TEXT_STATUS",
        "NUMERICSLIDE_PROGRESS",
        "PICTUREBUTTON_SET_QVX",
        "PICTUREBUTTON_LOAD",
        "PICTUREBUTTON_RUN",
        "TEXT_NO_RF",
        "SPLITTER_1",
        "SPLITTER_2",
        "SPLITTER_5",
    };
    // Comparing complete sets catches a control that is shown by mistake as well as one that is
    // missing.
    EXPECT_EQ(NamesWhere(p, [](const ControlSnapshot& c) { return c.visible; }), shown);
    // Undo, redo and save are dimmed in the resource: showing them later
    // does not make them operable.
    EXPECT_EQ(
        NamesWhere(p, [](const ControlSnapshot& c) { return c.dimmed; }),
        (std::set<std::string>{"PICTUREBUTTON_UNDO", "PICTUREBUTTON_REDO", "PICTUREBUTTON_SAVE"}));
    // Visible and dimmed are separate attributes, so showing the button must leave dimmed at 1.
    // Code that shows it has to clear dimmed itself.
    SetCtrlAttribute(p, PICTUREBUTTON_UNDO, CtrlAttr::Visible, 1);
    int dimmed = 0;
    GetCtrlAttribute(p, PICTUREBUTTON_UNDO, CtrlAttr::Dimmed, dimmed);
    EXPECT_EQ(dimmed, 1);
    // No timer runs until the program enables it.
    EXPECT_TRUE(NamesWhere(p, [](const ControlSnapshot& c) {
                    return c.kind == CtrlKind::Timer && c.enabled;
                }).empty());
    // The intervals are checked although the timers are off, since they apply as soon as a timer
    // is enabled.
    struct Timer {
        int control;
        double interval;
    };
    for (const Timer& t :
         {Timer{TIMER_QUIT, 0.001}, Timer{TIMER_RESUME, 30.0}, Timer{TIMER_TITLE_UPDATE, 0.001}}) {
        double interval = 0;
        GetCtrlAttribute(p, t.control, CtrlAttr::Interval, interval);
        EXPECT_DOUBLE_EQ(interval, t.interval) << t.control;
    }
    // Display-only fields.
    EXPECT_EQ(
        NamesWhere(p,
                   [](const ControlSnapshot& c) {
                       // Looking backwards from position 0 can match only at the start of the
                       // name, so this leaves out the controls whose names begin with
                       // TEXT_ANALYZER and lists the remaining indicators.
                       return c.mode == MODE_INDICATOR && c.name.rfind("TEXT_ANALYZER", 0) != 0;
                   }),
        (std::set<std::string>{"TEXT_FOLDER", "NUMERICSLIDE_PROGRESS", "NUMERICSLIDE_RESUME"}));
}

TEST(GuiPanel, DefaultsItemsAndSelections) {
    // Removes a setting that the machine running the test may have, so that the expected community
    // is the built-in one.
    unsetenv("ORVANE_INSTRUMENT_COMMUNITY");
    // The variable must be set before the panel is loaded, because the field takes its text at
    // that moment. The last argument replaces a value that is already there.
    setenv("ORVANE_ROUTER_COMMUNITY", "router-word", 1);
    Loaded gui(GUI_RESOURCE, PANEL_MAIN);
    // Removed right after the load, for two reasons: other tests must not see it, and the next
    // line expects the built-in word. The function reads the environment when it is called, while
    // the loaded field keeps the text it was given.
    unsetenv("ORVANE_ROUTER_COMMUNITY");
    EXPECT_EQ(DefaultRouterCommunity(), "lobster");
    const int p = gui.handle();
    std::string title;
    GetPanelAttribute(p, PanelAttr::Title, title);
    EXPECT_EQ(title, "Tarvik QVX Orvane");
    int height = 0;
    int width = 0;
    GetPanelAttribute(p, PanelAttr::Height, height);
    GetPanelAttribute(p, PanelAttr::Width, width);
    EXPECT_EQ(height, 710);
    EXPECT_EQ(width, 1000);
    std::string callback;
    GetPanelCallbackName(p, callback);
    EXPECT_EQ(callback, "onPanel");

    struct TextDefault {
        int control;
        std::string text;
    };
    // For a ring the text is the label of the selected item, so these rows check the initial
    // selection too: "Max file size 100 MB" is the fourth item of RING_FILE_LIMIT, and "X" the
    // last of RING_IP_52.
    const TextDefault texts[] = {
        {TEXT_QVX_IP, "127.0.0.1"},
        {TEXT_COMMUNITY, "private"},
        {TEXT_ROUTER_IP, "0.0.0.0"},
        {TEXT_ROUTER_COMMUNITY, "router-word"},
        {TEXT_DEVICE, ""},
        {TEXT_NO_DEVICE, "Not connected"},
        {TEXT_FOLDER, ""},
        {TEXT_NO_FILE_WRITE, "File io stopped."},
        {TEXT_STATUS, ">>> Waiting for valid device configuration..."},
        {TEXT_WAIT_THREAD_STOP, "Stopping all threads..."},
        {TEXT_ANALYZER_MAC_5, "00:00:00:00:00:00"},
        {TEXT_ASI, "ASI"},
        {TEXT_IP, "IP"},
        {TEXTMSG_TOOLTIP, "Tooltip"},
        {TEXTMSG_RECOVER, "Loading configuration"},
        {TEXT_NO_RF, std::string(51, '-') + " No input overview available " + std::string(50, '-')},
        {RING_ROUTER, "Intern"},
        {RING_FILE_MODE, "Create every day"},
        {RING_FILE_LIMIT, "Max file size 100 MB"},
        {RING_IP_52, "X"},
    };
    for (const TextDefault& t : texts) {
        EXPECT_EQ(Text(p, t.control), t.text) << t.control;
    }
    struct Labels {
        int control;
        std::vector<std::string> labels;
    };
    // The order matters, since selections are made by position. The IP rings run downwards, "3",
    // "2", "1", "X", so an item's position is not its preset number.
    const Labels labels[] = {
        {RING_ROUTER, {"Intern", "Vikinx sublime", "pro.bel HALO"}},
        {RING_FILE_MODE,
         {"Create every day", "Create every hour", "Create every minute", "No file scheduling"}},
        {RING_FILE_LIMIT,
         {"Max file size 4 GB", "Max file size 2 GB", "Max file size 1 GB", "Max file size 100 MB",
          "Max file size 10 MB", "Max file size 1 MB", "No file size limit"}},
        {RING_RECOVER_MODE, {"Restore last state", "Run last settings", "Pause last settings"}},
        {RING_RESUME, {"1 hour", "30 min", "10 min", "Off"}},
        {RING_IP_11, {"3", "2", "1", "X"}},
    };
    for (const Labels& l : labels) {
        EXPECT_EQ(ItemLabels(p, l.control), l.labels) << l.control;
    }
    struct IntDefault {
        int control;
        int value;
    };
    // Read as an integer, a ring gives the value of its selected item, not the position.
    // RING_RESUME therefore can start at -1.
    const IntDefault ints[] = {{RING_RECOVER_MODE, 0},
                               {RING_RESUME, -1},
                               {CHECK_LOGGING, 1},
                               {NUMERIC_ROUTER_OUTPUT, 1},
                               {NUMERIC_EXTRA_S_TIME, 0}};
    for (const IntDefault& d : ints) {
        // The start value is not among the expected defaults, so an expected 0 can only come from
        // the control.
        int value = -99;
        EXPECT_EQ(GetCtrlVal(p, d.control, value), UI_OK) << d.control;
        EXPECT_EQ(value, d.value) << d.control;
    }
    int value = 0;
    // Item 0 of RING_RESUME is "1 hour" and carries 60, so its values are minutes and not
    // positions. In RING_RECOVER_MODE the value of item 2 is 2.
    GetValueFromIndex(p, RING_RESUME, 0, value);
    EXPECT_EQ(value, 60);
    GetValueFromIndex(p, RING_RECOVER_MODE, 2, value);
    EXPECT_EQ(value, 2);
    struct Range {
        int control;
        double minimum;
        double maximum;
        int dataType;
    };
    // The data type is checked together with the range: the two input fields are integers, the two
    // slides are doubles from 0 to 100.
    const Range ranges[] = {{NUMERIC_ROUTER_OUTPUT, 1, 128, DATA_INT},
                            {NUMERIC_EXTRA_S_TIME, 0, 9, DATA_INT},
                            {NUMERICSLIDE_PROGRESS, 0, 100, DATA_DOUBLE},
                            {NUMERICSLIDE_RESUME, 0, 100, DATA_DOUBLE}};
    for (const Range& r : ranges) {
        // -1 is not an expected limit, so a lower limit of 0 has to be delivered by the control.
        double minimum = -1;
        double maximum = -1;
        int dataType = -1;
        GetCtrlAttribute(p, r.control, CtrlAttr::MinValue, minimum);
        GetCtrlAttribute(p, r.control, CtrlAttr::MaxValue, maximum);
        GetCtrlAttribute(p, r.control, CtrlAttr::DataType, dataType);
        EXPECT_DOUBLE_EQ(minimum, r.minimum) << r.control;
        EXPECT_DOUBLE_EQ(maximum, r.maximum) << r.control;
        EXPECT_EQ(dataType, r.dataType) << r.control;
    }

    // The table holds the panel's own picture column 1 and no rows.
    int rows = -1;
    int columns = -1;
    GetNumTableRows(p, TABLE_CONFIGURATION, rows);
    GetNumTableColumns(p, TABLE_CONFIGURATION, columns);
    EXPECT_EQ(rows, 0);
    // Columns added by the program are appended after this one and so start at 2.
    EXPECT_EQ(columns, 1);
    int cellType = -1;
    GetTableColumnAttribute(p, TABLE_CONFIGURATION, 1, ColumnAttr::CellType, cellType);
    EXPECT_EQ(cellType, CELL_PICTURE);
    Rect table;
    GetCtrlBoundingRect(p, TABLE_CONFIGURATION, table);
    EXPECT_EQ(table.top, 176);
    EXPECT_EQ(table.height, 440);
}

// Every picture has an image; the palette's images tell the row and button
// states apart, and a row of ports reads first, middle ..., last.
TEST(GuiPanel, PicturesCarryDistinctImages) {
    Loaded gui(GUI_RESOURCE, PANEL_MAIN);
    const int p = gui.handle();
    // The palette pictures are hidden at load but are still part of the snapshot, so this loop
    // covers them as well.
    for (const ControlSnapshot& c : Controls(p)) {
        if (c.kind == CtrlKind::Picture || c.kind == CtrlKind::PictureButton) {
            EXPECT_FALSE(c.imageName.empty()) << c.name;
        }
    }
    // Hidden pictures that serve as a store of images. Two of them are compared below with the
    // images on the run and set buttons.
    const int palette[] = {
        PICTURE_OFFLINE_UNSET, PICTURE_TABLE_OK,    PICTURE_PAUSE,       PICTURE_CONTINUE,
        PICTURE_WARNING,       PICTURE_SLEEPING,    PICTURE_OFFLINE_SET, PICTURE_TABLE_ERROR,
        PICTURE_UNSET_QVX,     PICTURE_SET_QVX,     PICTURE_STOP,        PICTURE_ADD,
        PICTURE_DELETE,        PICTURE_CLOCK,       PICTURE_MEASURE,     PICTURE_LOGGING,
        PICTURE_ERROR,         PICTURE_CONFIGURE_R, PICTURE_CONFIGURE_G, PICTURE_CONFIGURE,
        PICTURE_CHECK,         PICTURE_SAVING,      PICTURE_WHITE};
    // A set keeps equal bitmap numbers once, so a size equal to the number of palette entries
    // proves that no two pictures share an image.
    std::set<int> bitmaps;
    const std::vector<std::string> listed = PanelImageNames();
    for (int control : palette) {
        int bitmap = 0;
        GetCtrlBitmap(p, control, bitmap);
        bitmaps.insert(bitmap);
        // The bitmap is traced back to its image name, which must be one of the names the panel
        // module lists.
        EXPECT_NE(std::find(listed.begin(), listed.end(), GetBitmapImageName(bitmap)), listed.end())
            << control;
    }
    EXPECT_EQ(bitmaps.size(), 23u);
    // 0 would stand for a picture without a bitmap; a single one of those would still leave 23
    // different numbers.
    EXPECT_EQ(bitmaps.count(0), 0u);

    // Controls with the same image give the same bitmap number, so comparing the numbers is enough
    // to compare the pictures.
    auto image = [p](int control) {
        int bitmap = 0;
        GetCtrlBitmap(p, control, bitmap);
        return bitmap;
    };
    // The first ports of analyzers 1 and 8 share one image. PICTURE_PORT_M has the image of a
    // middle port, here port 2 of analyzer 3, and port 4 has the third one.
    EXPECT_EQ(image(PICTURE_PORT_11), image(PICTURE_PORT_81));
    EXPECT_EQ(image(PICTURE_PORT_M), image(PICTURE_PORT_32));
    const std::set<int> kinds = {image(PICTURE_PORT_11), image(PICTURE_PORT_M),
                                 image(PICTURE_PORT_14)};
    EXPECT_EQ(kinds.size(), 3u);
    // The run button starts as "Offline configuration", with its image.
    EXPECT_EQ(image(PICTUREBUTTON_RUN), image(PICTURE_OFFLINE_SET));
    EXPECT_EQ(image(PICTUREBUTTON_SET_QVX), image(PICTURE_SET_QVX));
}

TEST(ApePanel, ControlsGraphAndStateAtLoad) {
    Loaded ape(APE_RESOURCE, PANEL_APE);
    const int p = ape.handle();
    ASSERT_GT(p, 0);
    namespace A = ApePanel;
    using K = CtrlKind;
    // Control numbers count within a panel, so names shared with the main panel have other numbers
    // here: undo is 17 on this panel and 26 on the main one. The constants must be taken from the
    // ApePanel namespace. New, undo and redo have the same callbacks on both panels.
    ExpectControls(
        p, {
               {A::GRAPH, 2, "GRAPH", K::Graph, "onApeGraph"},
               {A::TEXTMSG, 21, "TEXTMSG", K::TextMessage, ""},
               {A::CHECKBOX_MO, 20, "CHECKBOX_MO", K::Checkbox, "onApeLine"},
               {A::CHECKBOX_TU, 19, "CHECKBOX_TU", K::Checkbox, "onApeLine"},
               {A::CHECKBOX_WE, 7, "CHECKBOX_WE", K::Checkbox, "onApeLine"},
               {A::CHECKBOX_TH, 6, "CHECKBOX_TH", K::Checkbox, "onApeLine"},
               {A::CHECKBOX_FR, 5, "CHECKBOX_FR", K::Checkbox, "onApeLine"},
               {A::CHECKBOX_SA, 4, "CHECKBOX_SA", K::Checkbox, "onApeLine"},
               {A::CHECKBOX_SU, 3, "CHECKBOX_SU", K::Checkbox, "onApeLine"},
               {A::TEXTMSG_FROM, 14, "TEXTMSG_FROM", K::TextMessage, ""},
               {A::NUMERIC_FROM_HOUR, 13, "NUMERIC_FROM_HOUR", K::Numeric, "onApeLine"},
               {A::NUMERIC_FROM_MINUTE, 11, "NUMERIC_FROM_MINUTE", K::Numeric, "onApeLine"},
               {A::TEXTMSG_TO, 15, "TEXTMSG_TO", K::TextMessage, ""},
               {A::NUMERIC_TO_HOUR, 10, "NUMERIC_TO_HOUR", K::Numeric, "onApeLine"},
               {A::NUMERIC_TO_MINUTE, 8, "NUMERIC_TO_MINUTE", K::Numeric, "onApeLine"},
               {A::RING, 22, "RING", K::Ring, "onApeFilter"},
               {A::PICTUREBUTTON_NEW, 18, "PICTUREBUTTON_NEW", K::PictureButton, "onNewTable"},
               {A::PICTUREBUTTON_UNDO, 17, "PICTUREBUTTON_UNDO", K::PictureButton, "onUndoTable"},
               {A::PICTUREBUTTON_REDO, 16, "PICTUREBUTTON_REDO", K::PictureButton, "onRedoTable"},
               {A::PICTUREBUTTON_TABLE, 9, "PICTUREBUTTON_TABLE", K::PictureButton, "onApeQuit"},
               {A::COMMANDBUTTON_QUIT, 12, "COMMANDBUTTON_QUIT", K::CommandButton, "onQuit"},
           });
    EXPECT_EQ(NamesWhere(p, [](const ControlSnapshot& c) { return !c.visible; }),
              (std::set<std::string>{"COMMANDBUTTON_QUIT"}));
    EXPECT_EQ(NamesWhere(p, [](const ControlSnapshot& c) { return c.dimmed; }),
              (std::set<std::string>{"PICTUREBUTTON_UNDO", "PICTUREBUTTON_REDO"}));
    // The picture buttons' labels are not shown on this panel.
    int labelVisible = 1;
    // The label text exists although it is not displayed, so both attributes are checked
    // separately.
    GetCtrlAttribute(p, A::PICTUREBUTTON_TABLE, CtrlAttr::LabelVisible, labelVisible);
    EXPECT_EQ(labelVisible, 0);
    std::string label;
    GetCtrlAttribute(p, A::PICTUREBUTTON_TABLE, CtrlAttr::LabelText, label);
    EXPECT_EQ(label, "Back to configuration");

    std::string title;
    GetPanelAttribute(p, PanelAttr::Title, title);
    EXPECT_EQ(title, "Tarvik Active period editor");
    int color = 0;
    GetPanelAttribute(p, PanelAttr::BackColor, color);
    EXPECT_EQ(color, MakeColor(210, 230, 255));
    int top = 0;
    GetPanelAttribute(p, PanelAttr::Top, top);
    EXPECT_EQ(top, 30);

    struct Time {
        int control;
        double minimum;
        double maximum;
    };
    // The minute fields admit -1 and 60, one step beyond a real minute at either end, so code that
    // reads them must be ready for both. The hour fields stop at 0 and 23.
    for (const Time& t : {Time{A::NUMERIC_FROM_HOUR, 0, 23}, Time{A::NUMERIC_FROM_MINUTE, -1, 60},
                          Time{A::NUMERIC_TO_HOUR, 0, 23}, Time{A::NUMERIC_TO_MINUTE, -1, 60}}) {
        // 99 lies outside all the expected values, so a 0 read below cannot be left over from
        // here.
        double minimum = 99;
        double maximum = 99;
        int padding = 0;
        int value = 99;
        GetCtrlAttribute(p, t.control, CtrlAttr::MinValue, minimum);
        GetCtrlAttribute(p, t.control, CtrlAttr::MaxValue, maximum);
        GetCtrlAttribute(p, t.control, CtrlAttr::Padding, padding);
        GetCtrlVal(p, t.control, value);
        EXPECT_DOUBLE_EQ(minimum, t.minimum) << t.control;
        EXPECT_DOUBLE_EQ(maximum, t.maximum) << t.control;
        EXPECT_EQ(padding, 2) << t.control;
        EXPECT_EQ(value, 0) << t.control;
    }
    // The filter ring has no items and nothing selected.
    int count = -1;
    int index = 0;
    // Whoever uses the filter has to fill the ring first; until then the index is -1, which is not
    // a valid position.
    GetNumListItems(p, A::RING, count);
    GetCtrlIndex(p, A::RING, index);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(index, -1);

    // The week graph: hours across, the days down from Monday, two green
    // cursors.
    int cursors = 0;
    GetCtrlAttribute(p, A::GRAPH, CtrlAttr::NumCursors, cursors);
    EXPECT_EQ(cursors, 2);
    int cursorColor = 0;
    // Cursors are numbered from 1, so this is the second one.
    GetCursorAttribute(p, A::GRAPH, 2, CursorAttr::Color, cursorColor);
    EXPECT_EQ(cursorColor, MakeColor(0, 200, 0));
    double minimum = 0;
    double maximum = 0;
    GetAxisRange(p, A::GRAPH, AXIS_X, minimum, maximum);
    EXPECT_DOUBLE_EQ(maximum, 24.0);
    // A day lies in the middle of a band one unit high: Monday has the value 7 and covers 6.5 to
    // 7.5, Sunday has 1 and covers 0.5 to 1.5. That is why the axis runs from 0.5 to 7.5.
    GetAxisRange(p, A::GRAPH, AXIS_Y, minimum, maximum);
    EXPECT_DOUBLE_EQ(minimum, 0.5);
    EXPECT_DOUBLE_EQ(maximum, 7.5);
    // The plot area lies at 13, 79 in the graph, which lies at 5, 6.
    double x = 0;
    double y = 0;
    // The offsets are given as top, left, whereas MakePoint takes x first. The upper left corner
    // of the plot is x = 6 + 79 = 85 and y = 5 + 13 = 18 on the panel, and it stands for hour 0 at
    // the upper end of the day axis.
    EXPECT_EQ(GetGraphCoordsFromPoint(p, A::GRAPH, MakePoint(6 + 79, 5 + 13), x, y), 1);
    EXPECT_DOUBLE_EQ(x, 0.0);
    EXPECT_DOUBLE_EQ(y, 7.5);
    // The opposite corner is 901 to the right and 156 down, at 986, 174. Points grow downwards
    // while day values grow upwards, so y is 0.5 here. The result 1 at both corners shows that the
    // edges count as part of the plot.
    EXPECT_EQ(GetGraphCoordsFromPoint(p, A::GRAPH, MakePoint(6 + 79 + 901, 5 + 13 + 156), x, y), 1);
    EXPECT_DOUBLE_EQ(x, 24.0);
    EXPECT_DOUBLE_EQ(y, 0.5);
    for (const ControlSnapshot& c : Controls(p)) {
        if (c.control == A::GRAPH) {
            // The graph part is optional in a snapshot, so it must be present before it is
            // dereferenced.
            ASSERT_TRUE(c.graph.has_value());
            EXPECT_EQ(c.graph->xAxis.timeFormat, "%H:%M");
            // Stops before front() and back(), which need a list that is not empty.
            ASSERT_EQ(c.graph->yAxis.items.size(), 7u);
            // The items are stored from Monday to Sunday while their values fall from 7 to 1,
            // which puts Monday at the top of the graph.
            EXPECT_EQ(c.graph->yAxis.items.front(), (std::pair<std::string, double>{"Monday", 7}));
            EXPECT_EQ(c.graph->yAxis.items.back(), (std::pair<std::string, double>{"Sunday", 1}));
        }
    }
}

TEST(IpPresetsPanel, TemplateAtLoad) {
    Loaded presets(IP_PRESETS_RESOURCE, PANEL_IP_P);
    const int p = presets.handle();
    ASSERT_GT(p, 0);
    using namespace IpPresetsPanel;
    // Three controls make up the whole template, and their numbers start at 2 as on the other
    // panels.
    ExpectControls(p, {
                          {TEXTMSG, 2, "TEXTMSG", CtrlKind::TextMessage, ""},
                          {PICTUREBUTTON_QUIT, 3, "PICTUREBUTTON_QUIT", CtrlKind::PictureButton,
                           "onIpPresetsQuit"},
                          {LISTBOX, 4, "LISTBOX", CtrlKind::ListBox, "onIpPresetsList"},
                      });
    // Both conditions are tested together, so a control that is visible but dimmed would be
    // missing from the set.
    EXPECT_EQ(NamesWhere(p, [](const ControlSnapshot& c) { return c.visible && !c.dimmed; }),
              (std::set<std::string>{"TEXTMSG", "PICTUREBUTTON_QUIT", "LISTBOX"}));
    EXPECT_EQ(Text(p, TEXTMSG), "Ip preset selection");
    int count = -1;
    GetNumListItems(p, LISTBOX, count);
    // The resource brings no entries; the list has to be filled after loading.
    EXPECT_EQ(count, 0);
    struct Place {
        int control;
        Rect rect;
    };
    // The four numbers are top, left, height and width. The list box {36, 17, 383, 650} thus ends
    // at 419 down and 667 across, inside the panel of 440 by 683.
    for (const Place& place :
         {Place{TEXTMSG, {0, 0, 16, 863}}, Place{PICTUREBUTTON_QUIT, {0, 844, 15, 15}},
          Place{LISTBOX, {36, 17, 383, 650}}}) {
        Rect rect;
        GetCtrlBoundingRect(p, place.control, rect);
        // Compares whole rectangles, so a moved control and a resized one both fail here.
        EXPECT_EQ(rect, place.rect) << place.control;
    }
    std::string text;
    GetPanelAttribute(p, PanelAttr::Title, text);
    EXPECT_EQ(text, "Active period selection");
    GetPanelCallbackName(p, text);
    EXPECT_EQ(text, "onIpPresetsPanel");
    int height = 0;
    int width = 0;
    int color = 0;
    GetPanelAttribute(p, PanelAttr::Height, height);
    GetPanelAttribute(p, PanelAttr::Width, width);
    GetPanelAttribute(p, PanelAttr::BackColor, color);
    EXPECT_EQ(height, 440);
    EXPECT_EQ(width, 683);
    EXPECT_EQ(color, MakeColor(255, 255, 220));
}
