/*
 * Runs the program inside the test process on a private registry path and lets tests load settings
 * files against an instrument record filled by hand. The instrument, router, table and load hooks
 * are shared globals, so SetUp saves the hooks and the registry variable and TearDown puts them
 * back. Router.type has to be set before the instrument is filled, because port usability and
 * router sizes follow from it. The static helpers need no fixture object, so other suites use them
 * as well.
 */
#include "SettingsFixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Edition.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "RecoverRecord.h"
#include "RouterControl.h"
#include "SettingsFile.h"
#include "Startup.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

void SettingsTest::SetUp() {
    const char* registry = std::getenv("ORVANE_REGISTRY");
    hadRegistry_ = registry != nullptr;
    // Copied into a string because the setenv below may invalidate the pointer; the flag keeps an
    // unset variable apart from an empty one.
    registryBefore_ = hadRegistry_ ? registry : "";
    setenv("ORVANE_REGISTRY", (temp_ / "registry").c_str(), 1);

    static char name[] = "orvane";
    static char* argv[] = {name, nullptr};
    ASSERT_EQ(StartUpProgram(1, argv), 0);
    TableClearUndoRedoSteps();
    Recover.recoverMode = RECOVER_RESTORE_LAST_STATE;
    Gui.abortRequested = 0;
    // Read after the start, so that TearDown restores whatever hooks the started program has.
    activation_ = LoadSettingsActivationHook;
    showInputs_ = LoadSettingsShowInputsHook;
    // The instrument is the test's own record: no activation connects unless
    // the test installs one.
    LoadSettingsActivationHook = [] {};
}

void SettingsTest::TearDown() {
    LoadSettingsActivationHook = activation_;
    LoadSettingsShowInputsHook = showInputs_;
    // The program goes down while the registry variable still names the private folder; the
    // variable is restored last.
    TearDownProgram();
    Main.offlineMode = 0;
    Main.state = STATE_NO_DEVICE;
    if (hadRegistry_) {
        setenv("ORVANE_REGISTRY", registryBefore_.c_str(), 1);
    } else {
        unsetenv("ORVANE_REGISTRY");
    }
}

void SettingsTest::FillInstrument() {
    Qvx.analyzerCount = 2;
    // Clears what an earlier fill or test left, so repeated calls give the same record.
    Qvx.analyzers = {};
    Qvx.analyzers[0].mac = {0x00, 0x0A, 0x1B, 0x00, 0x00, 0x35};
    Qvx.analyzers[0].portCount = 4;
    Qvx.analyzers[1].mac = {0x00, 0x0A, 0x1B, 0x00, 0x01, 0x7F};
    Qvx.analyzers[1].portCount = 2;
    for (Analyzer& analyzer : Qvx.analyzers) {
        for (int p = 0; p < analyzer.portCount; ++p) {
            AnalyzerPort& port = analyzer.ports[static_cast<std::size_t>(p)];
            // Order matters: all flags on, then cut down by the adjustment, and only the result
            // decides whether the port is usable.
            port.capability.fill(1);
            AdjustPortCapability(port.capability);
            port.usable = PortUsableInEdition(EDITION, Router.type, port.capability);
        }
    }
    Qvx.analyzers[0].ports[0].hasW61 = 1;
    Qvx.monitorConfigurations = {{"Default", {}}, {"Strict", {}}};
    if (Router.type != ROUTER_TYPE_INTERN) {
        Router.inputCount = 16;
        Router.outputCount = 64;
    }
}

void SettingsTest::Connect() {
    Qvx.agentAddress = "192.168.1.20";
    Qvx.community = "private";
    FillInstrument();
    Main.state = STATE_CONFIGURING;
}

void SettingsTest::InstallActivation(bool succeed) {
    // Captures succeed by value, since the hook runs after this function has returned. On failure
    // it changes nothing, so Main.state stays as the load left it.
    LoadSettingsActivationHook = [succeed] {
        if (succeed) {
            FillInstrument();
            Main.state = STATE_CONFIGURING;
        }
    };
}

std::vector<std::string> SettingsTest::EditionFixtures() {
    switch (EDITION) {
        case EDITION_TS_ROUTER:
            return {"tsrouter-intern.cfg", "tsrouter-vikinx.cfg", "tsrouter-halo.cfg"};
        case EDITION_DVB_T2:
            return {"dvbt2.cfg"};
        case EDITION_DVB_S:
            return {"dvbs.cfg"};
        case EDITION_DVB_TH:
            return {"dvbt.cfg"};
        case EDITION_J83:
            return {"cable.cfg"};
        case EDITION_IP:
            return {"ip.cfg"};
        default:
            return {"basic.cfg"};
    }
}

std::string SettingsTest::FixturePath(const std::string& name) {
    const char* folder = std::getenv("ORVANE_SETTINGS_FIXTURES");
    return std::string(folder != nullptr ? folder : ".") + "/" + name;
}

std::string SettingsTest::ReadBytes(const std::string& path) {
    // Binary keeps each CR LF as it is; a file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SettingsTest::WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// "a\r\n\r\nb" gives "a", "" and "b"; a closing CR LF adds no empty line, and a lone LF does not
// split.
std::vector<std::string> SettingsTest::Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

int SettingsTest::Rows() {
    return Table.rows;
}

std::string SettingsTest::Cell(int row, int column) {
    std::string text;
    // The point takes the column first: Cell(2, 6) reads MakePoint(6, 2).
    GetTableCellVal(Table.panel, Table.control, MakePoint(column, row), text);
    return text;
}

std::string SettingsTest::ControlText(int control) {
    std::string text;
    GetCtrlVal(Gui.mainPanel, control, text);
    return text;
}

int SettingsTest::ControlInt(int control) {
    // A marker that shows up in the result if the read stores nothing.
    int value = -12345;
    GetCtrlVal(Gui.mainPanel, control, value);
    return value;
}

std::string FixtureRouterType(const std::string& name) {
    if (name.find("halo") != std::string::npos) {
        return ROUTER_TYPE_HALO;
    }
    if (name.find("vikinx") != std::string::npos) {
        return ROUTER_TYPE_VIKINX;
    }
    return ROUTER_TYPE_INTERN;
}
