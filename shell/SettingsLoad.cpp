// Loading a settings file: the version and edition checks, the header
// settings, the connection to the file's instrument when none is connected,
// the entries with their inputs matched to the instrument's analyzers by
// MAC, and the table rebuilt from them.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ConfigurationEntry.h"
#include "DeviceActivation.h"
#include "Edition.h"
#include "ErrorHandling.h"
#include "GuiControl.h"
#include "GuiRecord.h"
#include "IoControl.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "MeasureRecord.h"
#include "QvxControl.h"
#include "QvxHostSwControl.h"
#include "RecoverRecord.h"
#include "RouterControl.h"
#include "SettingsFile.h"
#include "SettingsFormat.h"
#include "SettingsMark.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "Tools.h"
#include "UserInterface.h"
#include "gui.h"

std::function<void()> LoadSettingsActivationHook = [] { ActivateConfigurationTable(0); };
std::function<void()> LoadSettingsShowInputsHook = [] { ShowInputs(); };

using namespace settings;

namespace {

constexpr const char* kCaption = "Load configuration";
constexpr const char* kOpenTitle = "Please specify the file for loading the data";
constexpr const char* kFilter = "Tarvik Orvane configuration files (*.cfg)";
constexpr const char* kRepeatText =
    ">>> Load procedure has to be repeated:\nReferenced analyzer(s) have not logged on yet.";
constexpr int kRepeatColour = MakeColor(255, 255, 220);
constexpr int kRepeatSliceMs = 200;

constexpr int kFileModeDefault = 0;    // "Create every day"
constexpr int kFileLimitDefault = 3;   // "Max file size 100 MB"
constexpr int kAutoResumeDefault = 3;  // "Off"

void Say(const std::string& text) {
    ShowMessageBox(Main.windowHandle, text, kCaption);
}

// A decimal integer as the C library's atoi reads it (leading blanks, a
// sign, digits, the rest ignored; no digits give 0), but one that does not
// fit an int takes the nearest end instead of being undefined.
int Integer(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min<long long>(value * 10 + (text[i] - '0'), 1LL << 40);
    }
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// A decimal real in the C locale, whatever the program's locale: leading
// blanks and a sign, then what std::from_chars reads; no number, and a
// number that is not finite, give 0.
double Real(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    double value = 0.0;
    const char* begin = text.data() + i;
    const std::from_chars_result read =
        std::from_chars(begin, text.data() + text.size(), value, std::chars_format::general);
    if (read.ptr == begin || !std::isfinite(value)) {
        return 0.0;
    }
    return negative ? -value : value;
}

bool ContainsIgnoringCase(const std::string& text, const std::string& part) {
    const auto lower = [](std::string s) {
        for (char& c : s) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return s;
    };
    return lower(text).find(lower(part)) != std::string::npos;
}

// What the logging checkbox's commit does: the switch into Io, the file
// controls shown only with logging on, the settings marked as changed.
void CommitLoggingSwitch() {
    int logging = 1;
    GetCtrlVal(Gui.mainPanel, CHECK_LOGGING, logging);
    Io.loggingEnabled = logging != 0 ? 1 : 0;
    for (const int control : {RING_FILE_MODE, RING_FILE_LIMIT, TEXT_FOLDER, PICTUREBUTTON_FOLDER}) {
        SetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::Visible, logging != 0 ? 1 : 0);
    }
    SetWantToSave();
}

// What the router ring's commit does: a new type goes into Router, and the
// router's address field shows for an external router, its community field
// for the SNMP one.
void CommitRouterType() {
    std::string type;
    GetCtrlVal(Gui.mainPanel, RING_ROUTER, type);
    if (type == Router.type) {
        return;
    }
    Router.type = type;
    const bool external = type != ROUTER_TYPE_INTERN;
    SetCtrlAttribute(Gui.mainPanel, TEXT_ROUTER_IP, CtrlAttr::Visible, external ? 1 : 0);
    SetCtrlAttribute(Gui.mainPanel, TEXT_ROUTER_COMMUNITY, CtrlAttr::Visible,
                     type == ROUTER_TYPE_HALO ? 1 : 0);
}

// One pass over the file. The analyzer and port of the last matched input
// outlive a pass.
class Load {
  public:
    Load(const char* path, int& keptAnalyzer, int& keptPort)
        : named_(path != nullptr),
          path_(path != nullptr ? path : ""),
          keptAnalyzer_(keptAnalyzer),
          keptPort_(keptPort) {}

    enum Outcome { FAILED, REPEAT, LOADED };
    Outcome Run();

  private:
    bool Line(std::string& value, std::size_t capacity = kLineCapacity) {
        if (ReadFileLine(value, capacity) == 1) {
            return true;
        }
        CloseSettingsFile();
        return false;
    }
    // The empty line, the label line, the value line.
    bool Block(const std::string& label, std::string& value, std::size_t capacity = kLineCapacity) {
        std::string empty;
        return Line(empty) && ValidateLabelInFile(label) == 1 && Line(value, capacity);
    }
    bool Since(const char* gate) const { return version_ >= gate; }
    bool NoDevice() const { return Main.state == STATE_NO_DEVICE; }
    bool Offline() const { return Main.offlineMode != 0; }
    // An input the instrument does not show: a named load tries again later.
    void Missing() {
        if (named_) {
            Main.state = STATE_NO_DEVICE;
            repeat_ = true;
        }
    }
    bool Refuse(const std::string& message) {
        CloseSettingsFile();
        Say(message);
        return false;
    }

    bool Header();
    bool RouterSettings();
    bool OutputSettings();
    bool Entries();
    bool Entry(ConfigurationEntry& entry);
    bool Closing();

    const bool named_;
    std::string path_;
    int& keptAnalyzer_;
    int& keptPort_;
    std::string version_;
    bool repeat_ = false;
    ConfigurationList list_;
};

bool Load::Header() {
    std::string first;
    std::string second;
    if (!Line(first) || !Line(second) || ValidateLabelInFile(kLabelVersion) != 1 ||
        !Line(version_, kVersionCapacity)) {
        return false;
    }
    if (version_ > kVersion) {
        return Refuse("The file was created by a newer software version (" + version_ +
                      ") and is not compatible with this outdated one (" + kVersion +
                      ").\nPlease update your software to the latest version.");
    }
    if (version_ < kOldestVersion) {
        return Refuse("The file was created by an outdated software version (" + version_ +
                      ") and is not compatible with this one (" + kVersion + ").");
    }
    if (!ContainsIgnoringCase(
            first, std::string("Orvane configuration file (") + EditionText() + " Edition)")) {
        return Refuse("This" + (first.empty() ? std::string() : first.substr(1)) +
                      " is not compatible with this edition.");
    }

    std::string address;
    std::string community;
    if (!Block(kLabelQvxAddress, address, kAddressCapacity)) {
        return false;
    }
    if (NoDevice() || Offline()) {
        Qvx.agentAddress = address;
        SetCtrlVal(Gui.mainPanel, TEXT_QVX_IP, address);
    }
    if (!Block(kLabelQvxCommunity, community, kAddressCapacity)) {
        return false;
    }
    if (NoDevice() || Offline()) {
        Qvx.community = community;
        SetCtrlVal(Gui.mainPanel, TEXT_COMMUNITY, community);
    }
    return EDITION != EDITION_TS_ROUTER || RouterSettings();
}

bool Load::RouterSettings() {
    std::string type;
    if (!Block(kLabelRouterType, type, kRingTextCapacity)) {
        return false;
    }
    if (!NoDevice()) {
        if (type != Router.type) {
            return Refuse("The file was created for the \"" + type +
                          "\" router.\nYou have to activate this router type first before you "
                          "can open this file.");
        }
    } else {
        int index = -1;
        GetIndexFromValue(Gui.mainPanel, RING_ROUTER, index, type);
        if (index < 0) {
            return Refuse("The router type \"" + type + "\" is not supported.");
        }
        SetCtrlIndex(Gui.mainPanel, RING_ROUTER, index);
        CommitRouterType();
    }
    if (type == ROUTER_TYPE_INTERN) {
        if (NoDevice()) {
            Router.analyzerIndex = -1;
            Router.portNumber = -1;
        }
        return true;
    }

    if (NoDevice()) {
        SetCtrlAttribute(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, CtrlAttr::MaxValue, 128.0);
    }
    int output = 1;
    if (Since("1.25")) {
        std::string value;
        if (!Block(kLabelRouterOutput, value)) {
            return false;
        }
        output = Integer(value);
        double low = 1;
        double high = 128;
        GetCtrlAttribute(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, CtrlAttr::MinValue, low);
        GetCtrlAttribute(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, CtrlAttr::MaxValue, high);
        if (output < low || output > high) {
            Say("The router output \"" + std::to_string(output) +
                "\" is not supported.\nThe default setting \"1\" will be used instead.");
            output = 1;
        }
    }
    SetCtrlVal(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, output);
    int selected = 1;
    GetCtrlVal(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, selected);
    Router.selectedOutput = selected;

    std::string address;
    if (!Block(kLabelRouterAddress, address, kAddressCapacity)) {
        return false;
    }
    if (NoDevice() || Offline()) {
        Router.address = address;
        SetCtrlVal(Gui.mainPanel, TEXT_ROUTER_IP, address);
    }
    if (type == ROUTER_TYPE_HALO) {
        std::string community;
        if (!Block(kLabelRouterCommunity, community, kAddressCapacity)) {
            return false;
        }
        if (NoDevice() || Offline()) {
            Router.community = community;
            SetCtrlVal(Gui.mainPanel, TEXT_ROUTER_COMMUNITY, community);
        }
    }
    return true;
}

bool Load::OutputSettings() {
    std::string folder;
    if (!Block(kLabelFolder, folder, kFolderCapacity)) {
        return false;
    }
    CreateDir(kCaption, folder);
    SetMeasurementFolder(folder);

    std::string mode;
    if (!Block(kLabelFileMode, mode, kRingTextCapacity)) {
        return false;
    }
    int index = -1;
    GetIndexFromValue(Gui.mainPanel, RING_FILE_MODE, index, mode);
    if (index < 0) {
        Say("The file mode \"" + mode +
            "\" is not supported.\nThe default setting \"Create every day\" will be used "
            "instead.");
        index = kFileModeDefault;
    }
    SetCtrlIndex(Gui.mainPanel, RING_FILE_MODE, index);
    Io.fileMode = index;

    std::string limit;
    if (!Block(kLabelFileLimit, limit, kRingTextCapacity)) {
        return false;
    }
    index = -1;
    GetIndexFromValue(Gui.mainPanel, RING_FILE_LIMIT, index, limit);
    if (index < 0) {
        Say("The file size limit \"" + limit +
            "\" is not supported.\nThe default setting \"Max file size 100 MB\" will be used "
            "instead.");
        index = kFileLimitDefault;
    }
    SetCtrlIndex(Gui.mainPanel, RING_FILE_LIMIT, index);
    Io.fileSizeLimit = index;

    std::string value;
    if (Since("1.020")) {
        if (!Block(kLabelAutoResume, value)) {
            return false;
        }
        const int minutes = Integer(value);
        index = -1;
        GetIndexFromValue(Gui.mainPanel, RING_RESUME, index, minutes);
        if (index < 0) {
            Say("The auto resume time \"" + std::to_string(minutes) +
                "\" is not supported.\nThe default setting \"Off\" will be used instead.");
            index = kAutoResumeDefault;
        }
        SetCtrlIndex(Gui.mainPanel, RING_RESUME, index);
    }

    if (Since("1.021")) {
        if (!Block(Since("1.32") ? kLabelRecoverMode : kLabelRecoverModeOld, value)) {
            return false;
        }
        int recoverMode = Integer(value);
        // The ring has no item for any other value, and the recovery would
        // not know what to start.
        if (recoverMode < RECOVER_RESTORE_LAST_STATE || recoverMode > RECOVER_PAUSE_LAST_SETTINGS) {
            Say("The recover mode \"" + std::to_string(recoverMode) +
                "\" is not supported.\nThe default setting \"Restore last state\" will be used "
                "instead.");
            recoverMode = RECOVER_RESTORE_LAST_STATE;
        }
        Recover.recoverMode = recoverMode;
        SetCtrlVal(Gui.mainPanel, RING_RECOVER_MODE, recoverMode);
    }

    int seconds = 0;
    if (Since("1.30")) {
        if (!Block(kLabelExtraTime, value)) {
            return false;
        }
        seconds = Integer(value);
        double low = 0;
        double high = 9;
        GetCtrlAttribute(Gui.mainPanel, NUMERIC_EXTRA_S_TIME, CtrlAttr::MinValue, low);
        GetCtrlAttribute(Gui.mainPanel, NUMERIC_EXTRA_S_TIME, CtrlAttr::MaxValue, high);
        if (seconds < low || seconds > high) {
            Say("The extra switching time \"" + std::to_string(seconds) +
                "\" is not supported.\nThe default setting \"0\" will be used instead.");
            seconds = 0;
        }
    }
    SetCtrlVal(Gui.mainPanel, NUMERIC_EXTRA_S_TIME, seconds);
    GetCtrlVal(Gui.mainPanel, NUMERIC_EXTRA_S_TIME, seconds);
    Measure.extraSwitchingTime = seconds;

    int logging = 1;
    if (Since("1.32")) {
        if (!Block(kLabelLogging, value)) {
            return false;
        }
        logging = Integer(value);
    }
    SetCtrlVal(Gui.mainPanel, CHECK_LOGGING, logging);
    CommitLoggingSwitch();
    return true;
}

bool Load::Entry(ConfigurationEntry& entry) {
    std::string empty;
    if (!Line(empty) || ValidateLabelInFile(kLabelEntry) != 1 ||
        !Line(entry.alias, kAliasCapacity) || !Line(entry.activePeriod, kActivePeriodCapacity) ||
        !Line(entry.monitorConfiguration, kMonitorConfigurationCapacity)) {
        return false;
    }
    if (EDITION == EDITION_IP) {
        entry.ipMonitorConfiguration =
            entry.monitorConfiguration.substr(0, kIpMonitorConfigurationLength - 1);
    }

    std::string line;
    if (!Line(line, kInputCapacity)) {
        return false;
    }
    if (StringToInput(line, entry.input, &keptAnalyzer_, &keptPort_) == 0) {
        Missing();
    }

    if (Since("1.023") || (EDITION == EDITION_TS_ROUTER && Router.type == ROUTER_TYPE_INTERN)) {
        if (!Line(entry.inputMode, kInputCapacity)) {
            return false;
        }
        if (CheckAnalyzerPortCapability(keptAnalyzer_, keptPort_, entry.inputMode) == 0) {
            Missing();
        }
    } else {
        entry.inputMode = "Unknown";
    }

    std::string value;
    if (EDITION != EDITION_BASIC) {
        if (!Line(value)) {
            return false;
        }
        entry.measurementTime = Integer(value);
        if (!Line(value)) {
            return false;
        }
        entry.additionalCyclesOnError = Integer(value);
    }

    for (const ParameterLine& parameter : EditionParameterLines()) {
        if (parameter.minimumVersion != nullptr && !Since(parameter.minimumVersion)) {
            entry.*parameter.text = parameter.olderDefault;
            continue;
        }
        if (!Line(value,
                  parameter.kind == ParameterLine::TEXT ? parameter.capacity : kLineCapacity)) {
            return false;
        }
        switch (parameter.kind) {
            case ParameterLine::TEXT:
                entry.*parameter.text = value;
                break;
            case ParameterLine::REAL:
                entry.*parameter.real = Real(value);
                break;
            case ParameterLine::INTEGER:
                entry.*parameter.integer = Integer(value);
                break;
        }
    }
    if (EDITION == EDITION_IP) {
        // An invalid text stays as it is, for the table's check to show.
        StringToIpAddress(entry.ipAddressText, entry.ipAddress);
        StringToIpAddress(entry.sourceAddressText, entry.sourceAddress);
    }
    return true;
}

bool Load::Entries() {
    std::string value;
    if (!Block(kLabelEntryCount, value)) {
        return false;
    }
    const int count = Integer(value);
    // The count is the file's word only: the entries end where the file
    // does, so nothing is reserved for them.
    for (int k = 1; k <= count; ++k) {
        ConfigurationEntry entry;
        if (!Entry(entry)) {
            return false;
        }
        entry.row = k;
        list_.push_back(std::move(entry));
    }
    return true;
}

bool Load::Closing() {
    if (EDITION == EDITION_TS_ROUTER && Router.type != ROUTER_TYPE_INTERN) {
        std::string line;
        if (!Block(kLabelRouterInput, line, kInputCapacity)) {
            return false;
        }
        std::string input;
        int analyzer = Router.analyzerIndex;
        int port = Router.portNumber;
        if (StringToInput(line, input, &analyzer, &port) == 0) {
            Missing();
        }
        Router.analyzerIndex = analyzer;
        Router.portNumber = port;
    } else if (EDITION == EDITION_IP) {
        for (int analyzer = 0; analyzer < kMaxAnalyzers; ++analyzer) {
            std::string empty;
            std::string rings;
            if (!Line(empty) ||
                ValidateLabelInFile(std::string(kLabelTranscoding) + " " +
                                    std::to_string(analyzer + 1)) != 1 ||
                !Line(rings)) {
                return false;
            }
            for (int input = 0; input < kMaxPorts; ++input) {
                const int ring = IpIndicesToCtrlId(analyzer, input);
                int index = -1;
                if (static_cast<std::size_t>(input) < rings.size()) {
                    GetIndexFromValue(Gui.mainPanel, ring, index,
                                      std::string(1, rings[static_cast<std::size_t>(input)]));
                }
                SetCtrlIndex(Gui.mainPanel, ring, std::max(index, 0));
            }
        }
    }
    return true;
}

Load::Outcome Load::Run() {
    if (!named_) {
        std::string chosen;
        if (FileSelectPopup("", "", kFilter, kOpenTitle, FILE_SELECT_OPEN, chosen) != 1 ||
            chosen.empty()) {
            return FAILED;
        }
        path_ = chosen;
    }
    if (OpenForReading(path_) != 1) {
        Say("The file you selected could not be opened.");
        return FAILED;
    }
    if (!Header() || !OutputSettings()) {
        return FAILED;
    }
    if (NoDevice()) {
        LoadSettingsActivationHook();
        ProcessDrawEvents();
        if (NoDevice()) {
            // A connect that the quit or the session's end cut short says
            // nothing about the file.
            if (DeviceActivationEndedOnRequest() != 0) {
                CloseSettingsFile();
                return FAILED;
            }
            Refuse("The configuration table could not be restored due to errors in the file.");
            return FAILED;
        }
    }
    if (Offline()) {
        for (int analyzer = 0; analyzer < kMaxAnalyzers; ++analyzer) {
            int field = 0;
            AnalyzerPortToCtrlIds(analyzer, 0, &field, nullptr, nullptr, nullptr);
            SetCtrlVal(Gui.mainPanel, field, std::string(EMPTY_MAC_TEXT));
        }
    }
    if (!Entries() || !Closing()) {
        return FAILED;
    }
    CloseSettingsFile();
    if (repeat_) {
        return REPEAT;
    }

    LoadSettingsShowInputsHook();
    std::string shown;
    CopyNthLastCharacters(path_, 60, shown);
    Gui.settingsFileName.Set(shown);
    Gui.settingsChanged = 0;
    SetCtrlAttribute(Gui.mainPanel, TIMER_TITLE_UPDATE, CtrlAttr::Enabled, 1);
    SetQvxRegistryOrvaneInfo(nullptr);
    SetConfigurationListToTable(list_, 1);
    list_.clear();
    Io.wantToSave = 0;
    TableAddUndoRedoStep(0);
    return LOADED;
}

}  // namespace

int LoadSettings(const char* path) {
    int keptAnalyzer = 0;
    int keptPort = 0;
    for (;;) {
        const Load::Outcome outcome = Load(path, keptAnalyzer, keptPort).Run();
        if (outcome == Load::LOADED) {
            return 1;
        }
        if (outcome == Load::FAILED) {
            return 0;
        }
        // The state is STATE_NO_DEVICE now, so the next pass connects again
        // and sees the analyzers that have logged on meanwhile.
        if (ErrorHandling(kRepeatText, kRepeatColour, kRepeatSliceMs, 0, 0, 0, 0, nullptr) != 1) {
            Main.state = STATE_CONFIGURING;
            return 0;
        }
        // A countdown: the load that follows shows its own steps.
        EndErrorHandling();
    }
}
