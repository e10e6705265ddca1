// Loading a settings file: the file read whole with the version and edition
// checks, its entry blocks counted and its numbers read as the table reads
// a typed one; then the header settings, the connection to the file's
// instrument when none is connected, the entries with their inputs matched
// to the instrument's analyzers by MAC, and the table rebuilt from them.
// Operators edit these files by hand: a file that cannot be taken whole is
// refused with its line before anything of it is applied, for a table cut
// short or a number cut to its leading digits would be saved over their
// file at the next save.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
#include "UiNumbers.h"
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

// A setting of the file that the program cannot take, and what it takes
// instead.
void SayUnsupported(const std::string& what, const std::string& value,
                    const std::string& fallback) {
    Say("The " + what + " \"" + value + "\" is not supported.\nThe default setting \"" + fallback +
        "\" will be used instead.");
}

// value when the numeric control's range holds it, else fallback, said.
int WithinRange(int control, int value, const std::string& what, int fallback) {
    double low = value;
    double high = value;
    GetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::MinValue, low);
    GetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::MaxValue, high);
    if (value < low || value > high) {
        SayUnsupported(what, std::to_string(value), std::to_string(fallback));
        return fallback;
    }
    return value;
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

// What a settings file holds, read whole before any of it is applied, so
// that a file refused halfway leaves the table and the settings as they
// were.
struct FileEntry {
    ConfigurationEntry entry;
    // The input as the file names it, matched to the instrument's analyzers
    // once the load has connected.
    std::string inputLine;
    bool hasInputMode = false;
};

struct FileSettings {
    std::string version;
    std::string address;
    std::string community;
    std::string routerType;
    std::optional<int> routerOutput;
    std::string routerAddress;
    std::string routerCommunity;
    std::string folder;
    std::string fileMode;
    std::string fileLimit;
    std::optional<int> autoResume;
    std::optional<int> recoverMode;
    int extraSwitchingTime = 0;
    int logging = 1;
    std::vector<FileEntry> entries;
    std::string routerInputLine;
    std::array<std::string, kMaxAnalyzers> transcoding;
};

constexpr const char* kNotLoaded =
    "\nThe file is not loaded: the table and the settings stay as they were.";

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string EntryBlocks(std::size_t blocks) {
    return blocks == 0   ? "no entry block"
           : blocks == 1 ? "1 entry block"
                         : std::to_string(blocks) + " entry blocks";
}

// Reads the open settings file into a FileSettings, line by line in the
// file's order. Where the file cannot be loaded whole it is closed and
// refused with its reason; a file closed under the read ends it without a
// word. Read whole, the file stays open for the caller to close.
class FileReader {
  public:
    explicit FileReader(FileSettings& file) : file_(file) {}
    bool Read();

  private:
    // How the entry blocks end: at the end of the file, at its end after an
    // empty line, or at a label line that is no entry's.
    enum class BlocksEnd { FILE_END, AFTER_EMPTY_LINE, AT_LABEL };

    bool Closed() const { return Io.settingsFileHandle == -1; }
    bool Since(const char* gate) const { return file_.version >= gate; }
    bool Refuse(const std::string& message) {
        CloseSettingsFile();
        Say(message);
        return false;
    }
    bool EndsEarly(const std::string& missing) {
        if (Closed()) {
            return false;
        }
        return Refuse(line_ == 0
                          ? std::string("The file structure is corrupt. It is empty.") + kNotLoaded
                          : "The file structure is corrupt. It ends after line " +
                                std::to_string(line_) + ", where " + missing + " should follow." +
                                kNotLoaded);
    }
    // The next line, or false at the end of the file.
    bool NextLine(std::string& value, std::size_t capacity = kLineCapacity,
                  std::size_t* length = nullptr) {
        if (ReadFileLine(value, capacity, length) != 1) {
            return false;
        }
        ++line_;
        return true;
    }
    // The next line, which the file must have: missing names what the file
    // lacks when it ends here.
    bool Line(std::string& value, const std::string& missing, std::size_t capacity = kLineCapacity,
              std::size_t* length = nullptr) {
        return NextLine(value, capacity, length) || EndsEarly(missing);
    }
    bool Label(const std::string& label) {
        if (ValidateLabelInFile(label) != 1) {
            return false;
        }
        ++line_;
        return true;
    }
    // The empty line, the label line, the value line.
    bool Block(const std::string& label, std::string& value, std::size_t capacity = kLineCapacity,
               std::size_t* length = nullptr) {
        std::string empty;
        return Line(empty, "the label " + Quoted(label)) && Label(label) &&
               Line(value, "the value of " + Quoted(label), capacity, length);
    }
    bool Number(const std::string& text, std::size_t length, bool integer, const std::string& where,
                double& value);
    bool Integer(const std::string& text, std::size_t length, const std::string& where,
                 int& value) {
        double number = 0.0;
        if (!Number(text, length, true, where, number)) {
            return false;
        }
        value = static_cast<int>(number);
        return true;
    }
    bool IntegerBlock(const std::string& label, int& value) {
        std::string text;
        std::size_t length = 0;
        return Block(label, text, kLineCapacity, &length) &&
               Integer(text, length, Quoted(label), value);
    }
    bool IntegerBlock(const std::string& label, std::optional<int>& value) {
        int number = 0;
        if (!IntegerBlock(label, number)) {
            return false;
        }
        value = number;
        return true;
    }

    bool Header();
    bool RouterSettings();
    bool OutputSettings();
    bool Entries();
    bool Entry(std::size_t number, FileEntry& entry);
    bool Closing();
    bool ClosingLabel(const std::string& label);

    FileSettings& file_;
    // The lines read so far: the number of the last one.
    std::size_t line_ = 0;
    BlocksEnd blocksEnd_ = BlocksEnd::FILE_END;
    // The line at which the entry blocks ended, when it is a label line.
    std::string afterBlocks_;
};

// A number as a number typed into the table is taken: wholly a number of
// its kind, or the file is refused, naming the line; never its leading
// digits.
bool FileReader::Number(const std::string& text, std::size_t length, bool integer,
                        const std::string& where, double& value) {
    double number = 0.0;
    const NumberRefusal refusal = ReadNumberText(text, integer, number);
    std::string reason;
    if (length > text.size()) {
        // The reader cut it: at a NUL, which is part of no number, or at the
        // field's end.
        reason = text.size() < kLineCapacity
                     ? "This is no number."
                     : "The line is longer than " + std::to_string(kLineCapacity) + " characters.";
    } else if (refusal != NumberRefusal::NUMBER_TAKEN) {
        reason = NumberRefusalReason(refusal, "line");
    }
    if (!reason.empty()) {
        return Refuse("The value " + Quoted(text) + " in line " + std::to_string(line_) + " (" +
                      where + ") cannot be read.\n" + reason + kNotLoaded);
    }
    value = number;
    return true;
}

bool FileReader::Header() {
    std::string first;
    std::string second;
    if (!Line(first, "") || !Line(second, "the label " + Quoted(kLabelVersion)) ||
        !Label(kLabelVersion) ||
        !Line(file_.version, "the value of " + Quoted(kLabelVersion), kVersionCapacity)) {
        return false;
    }
    if (file_.version > kVersion) {
        return Refuse("The file was created by a newer software version (" + file_.version +
                      ") and is not compatible with this outdated one (" + kVersion +
                      ").\nPlease update your software to the latest version.");
    }
    if (file_.version < kOldestVersion) {
        return Refuse("The file was created by an outdated software version (" + file_.version +
                      ") and is not compatible with this one (" + kVersion + ").");
    }
    if (!ContainsIgnoringCase(
            first, std::string("Orvane configuration file (") + EditionText() + " Edition)")) {
        return Refuse("This" + (first.empty() ? std::string() : first.substr(1)) +
                      " is not compatible with this edition.");
    }
    return Block(kLabelQvxAddress, file_.address, kAddressCapacity) &&
           Block(kLabelQvxCommunity, file_.community, kAddressCapacity) &&
           (EDITION != EDITION_TS_ROUTER || RouterSettings());
}

bool FileReader::RouterSettings() {
    std::string& type = file_.routerType;
    if (!Block(kLabelRouterType, type, kRingTextCapacity)) {
        return false;
    }
    if (Main.state != STATE_NO_DEVICE) {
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
    }
    if (type == ROUTER_TYPE_INTERN) {
        return true;
    }
    if (Since("1.25") && !IntegerBlock(kLabelRouterOutput, file_.routerOutput)) {
        return false;
    }
    return Block(kLabelRouterAddress, file_.routerAddress, kAddressCapacity) &&
           (type != ROUTER_TYPE_HALO ||
            Block(kLabelRouterCommunity, file_.routerCommunity, kAddressCapacity));
}

bool FileReader::OutputSettings() {
    return Block(kLabelFolder, file_.folder, kFolderCapacity) &&
           Block(kLabelFileMode, file_.fileMode, kRingTextCapacity) &&
           Block(kLabelFileLimit, file_.fileLimit, kRingTextCapacity) &&
           (!Since("1.020") || IntegerBlock(kLabelAutoResume, file_.autoResume)) &&
           (!Since("1.021") ||
            IntegerBlock(Since("1.32") ? kLabelRecoverMode : kLabelRecoverModeOld,
                         file_.recoverMode)) &&
           (!Since("1.30") || IntegerBlock(kLabelExtraTime, file_.extraSwitchingTime)) &&
           (!Since("1.32") || IntegerBlock(kLabelLogging, file_.logging));
}

bool FileReader::Entry(std::size_t number, FileEntry& file) {
    ConfigurationEntry& entry = file.entry;
    int field = 0;
    const auto missing = [&field, number] {
        return "line " + std::to_string(++field) + " of entry " + std::to_string(number);
    };
    if (!Line(entry.alias, missing(), kAliasCapacity) ||
        !Line(entry.activePeriod, missing(), kActivePeriodCapacity) ||
        !Line(entry.monitorConfiguration, missing(), kMonitorConfigurationCapacity) ||
        !Line(file.inputLine, missing(), kInputCapacity)) {
        return false;
    }
    if (EDITION == EDITION_IP) {
        entry.ipMonitorConfiguration =
            entry.monitorConfiguration.substr(0, kIpMonitorConfigurationLength - 1);
    }
    file.hasInputMode =
        Since("1.023") || (EDITION == EDITION_TS_ROUTER && file_.routerType == ROUTER_TYPE_INTERN);
    if (!file.hasInputMode) {
        entry.inputMode = "Unknown";
    } else if (!Line(entry.inputMode, missing(), kInputCapacity)) {
        return false;
    }

    const std::string where = "entry " + std::to_string(number);
    std::string value;
    std::size_t length = 0;
    if (EDITION != EDITION_BASIC) {
        if (!Line(value, missing(), kLineCapacity, &length) ||
            !Integer(value, length, where, entry.measurementTime) ||
            !Line(value, missing(), kLineCapacity, &length) ||
            !Integer(value, length, where, entry.additionalCyclesOnError)) {
            return false;
        }
    }
    for (const ParameterLine& parameter : EditionParameterLines()) {
        if (parameter.minimumVersion != nullptr && !Since(parameter.minimumVersion)) {
            entry.*parameter.text = parameter.olderDefault;
            continue;
        }
        if (parameter.kind == ParameterLine::TEXT) {
            if (!Line(entry.*parameter.text, missing(), parameter.capacity)) {
                return false;
            }
            continue;
        }
        double real = 0.0;
        if (!Line(value, missing(), kLineCapacity, &length) ||
            !Number(value, length, parameter.kind == ParameterLine::INTEGER, where, real)) {
            return false;
        }
        if (parameter.kind == ParameterLine::INTEGER) {
            entry.*parameter.integer = static_cast<int>(real);
        } else {
            entry.*parameter.real = real;
        }
    }
    if (EDITION == EDITION_IP) {
        // An invalid text stays as it is, for the table's check to show.
        StringToIpAddress(entry.ipAddressText, entry.ipAddress);
        StringToIpAddress(entry.sourceAddressText, entry.sourceAddress);
    }
    return true;
}

// The label that follows the last entry block in the edition's file, or
// none.
std::string ClosingLabelOf(const FileSettings& file) {
    if (EDITION == EDITION_TS_ROUTER && file.routerType != ROUTER_TYPE_INTERN) {
        return kLabelRouterInput;
    }
    if (EDITION == EDITION_IP) {
        return std::string(kLabelTranscoding) + " 1";
    }
    return "";
}

// The count says how many entry blocks follow; the blocks are read for
// what they are, so that a count that says otherwise is told, not obeyed:
// a table cut to the count, or ended at the file's end, is a table lost.
bool FileReader::Entries() {
    std::string count;
    std::size_t countLength = 0;
    if (!Block(kLabelEntryCount, count, kLineCapacity, &countLength)) {
        return false;
    }
    const std::size_t countLine = line_;
    for (;;) {
        std::string empty;
        if (!NextLine(empty)) {
            blocksEnd_ = BlocksEnd::FILE_END;
            break;
        }
        if (!NextLine(afterBlocks_)) {
            blocksEnd_ = BlocksEnd::AFTER_EMPTY_LINE;
            break;
        }
        if (afterBlocks_.find(kLabelEntry) == std::string::npos) {
            blocksEnd_ = BlocksEnd::AT_LABEL;
            break;
        }
        FileEntry entry;
        if (!Entry(file_.entries.size() + 1, entry)) {
            return false;
        }
        file_.entries.push_back(std::move(entry));
    }
    if (Closed()) {
        return false;
    }

    double number = -1.0;
    const bool counted = countLength == count.size() &&
                         ReadNumberText(count, true, number) == NumberRefusal::NUMBER_TAKEN &&
                         number >= 0.0;
    const std::size_t blocks = file_.entries.size();
    const std::string closing = ClosingLabelOf(file_);
    if (counted && number > static_cast<double>(blocks) && blocksEnd_ == BlocksEnd::AT_LABEL &&
        (closing.empty() || afterBlocks_.find(closing) == std::string::npos)) {
        // An entry block that lacks its label, where the count says one
        // follows.
        return ValidateLabelInLine(true, afterBlocks_, kLabelEntry) == 1;
    }
    if (!counted || number != static_cast<double>(blocks)) {
        return Refuse("The entry count " + Quoted(count) + " in line " + std::to_string(countLine) +
                      " does not match the file, which holds " + EntryBlocks(blocks) + "." +
                      kNotLoaded);
    }
    return true;
}

// The closing block's label, which the entries' end has read already.
bool FileReader::ClosingLabel(const std::string& label) {
    if (blocksEnd_ == BlocksEnd::FILE_END) {
        return EndsEarly("the label " + Quoted(label));
    }
    return ValidateLabelInLine(blocksEnd_ == BlocksEnd::AT_LABEL, afterBlocks_, label) == 1;
}

bool FileReader::Closing() {
    if (EDITION == EDITION_TS_ROUTER && file_.routerType != ROUTER_TYPE_INTERN) {
        return ClosingLabel(kLabelRouterInput) &&
               Line(file_.routerInputLine, "the value of " + Quoted(kLabelRouterInput),
                    kInputCapacity);
    }
    if (EDITION == EDITION_IP) {
        for (int analyzer = 0; analyzer < kMaxAnalyzers; ++analyzer) {
            const std::string label =
                std::string(kLabelTranscoding) + " " + std::to_string(analyzer + 1);
            std::string empty;
            if (analyzer == 0 ? !ClosingLabel(label)
                              : !Line(empty, "the label " + Quoted(label)) || !Label(label)) {
                return false;
            }
            if (!Line(file_.transcoding[static_cast<std::size_t>(analyzer)],
                      "the value of " + Quoted(label))) {
                return false;
            }
        }
    }
    return true;
}

bool FileReader::Read() {
    return Header() && OutputSettings() && Entries() && Closing();
}

// One pass of a load: the file read whole, then applied. The analyzer and
// port of the last matched input outlive a pass.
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
    bool NoDevice() const { return Main.state == STATE_NO_DEVICE; }
    bool Offline() const { return Main.offlineMode != 0; }
    // An input the instrument does not show: a named load tries again later.
    void Missing() {
        if (named_) {
            Main.state = STATE_NO_DEVICE;
            repeat_ = true;
        }
    }

    void ApplyHeader(const FileSettings& file);
    void ApplyRouterSettings(const FileSettings& file);
    void ApplyOutputSettings(const FileSettings& file);
    void ApplyEntries(FileSettings& file);
    void ApplyClosing(const FileSettings& file);

    const bool named_;
    std::string path_;
    int& keptAnalyzer_;
    int& keptPort_;
    bool repeat_ = false;
    ConfigurationList list_;
};

void Load::ApplyHeader(const FileSettings& file) {
    if (NoDevice() || Offline()) {
        Qvx.agentAddress = file.address;
        SetCtrlVal(Gui.mainPanel, TEXT_QVX_IP, file.address);
        Qvx.community = file.community;
        SetCtrlVal(Gui.mainPanel, TEXT_COMMUNITY, file.community);
    }
    if (EDITION == EDITION_TS_ROUTER) {
        ApplyRouterSettings(file);
    }
    ApplyOutputSettings(file);
}

void Load::ApplyRouterSettings(const FileSettings& file) {
    const std::string& type = file.routerType;
    if (NoDevice()) {
        int index = -1;
        GetIndexFromValue(Gui.mainPanel, RING_ROUTER, index, type);
        SetCtrlIndex(Gui.mainPanel, RING_ROUTER, index);
        CommitRouterType();
    }
    if (type == ROUTER_TYPE_INTERN) {
        if (NoDevice()) {
            Router.analyzerIndex = -1;
            Router.portNumber = -1;
        }
        return;
    }

    if (NoDevice()) {
        SetCtrlAttribute(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, CtrlAttr::MaxValue, 128.0);
    }
    const int output = file.routerOutput ? WithinRange(NUMERIC_ROUTER_OUTPUT, *file.routerOutput,
                                                       "router output", 1)
                                         : 1;
    SetCtrlVal(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, output);
    int selected = 1;
    GetCtrlVal(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, selected);
    Router.selectedOutput = selected;

    if (NoDevice() || Offline()) {
        Router.address = file.routerAddress;
        SetCtrlVal(Gui.mainPanel, TEXT_ROUTER_IP, file.routerAddress);
        if (type == ROUTER_TYPE_HALO) {
            Router.community = file.routerCommunity;
            SetCtrlVal(Gui.mainPanel, TEXT_ROUTER_COMMUNITY, file.routerCommunity);
        }
    }
}

void Load::ApplyOutputSettings(const FileSettings& file) {
    std::string folder = file.folder;
    CreateDir(kCaption, folder);
    SetMeasurementFolder(folder);

    int index = -1;
    GetIndexFromValue(Gui.mainPanel, RING_FILE_MODE, index, file.fileMode);
    if (index < 0) {
        SayUnsupported("file mode", file.fileMode, "Create every day");
        index = kFileModeDefault;
    }
    SetCtrlIndex(Gui.mainPanel, RING_FILE_MODE, index);
    Io.fileMode = index;

    index = -1;
    GetIndexFromValue(Gui.mainPanel, RING_FILE_LIMIT, index, file.fileLimit);
    if (index < 0) {
        SayUnsupported("file size limit", file.fileLimit, "Max file size 100 MB");
        index = kFileLimitDefault;
    }
    SetCtrlIndex(Gui.mainPanel, RING_FILE_LIMIT, index);
    Io.fileSizeLimit = index;

    if (file.autoResume) {
        index = -1;
        GetIndexFromValue(Gui.mainPanel, RING_RESUME, index, *file.autoResume);
        if (index < 0) {
            SayUnsupported("auto resume time", std::to_string(*file.autoResume), "Off");
            index = kAutoResumeDefault;
        }
        SetCtrlIndex(Gui.mainPanel, RING_RESUME, index);
    }

    if (file.recoverMode) {
        int recoverMode = *file.recoverMode;
        // The ring has no item for any other value, and the recovery would
        // not know what to start.
        if (recoverMode < RECOVER_RESTORE_LAST_STATE || recoverMode > RECOVER_PAUSE_LAST_SETTINGS) {
            SayUnsupported("recover mode", std::to_string(recoverMode), "Restore last state");
            recoverMode = RECOVER_RESTORE_LAST_STATE;
        }
        Recover.recoverMode = recoverMode;
        SetCtrlVal(Gui.mainPanel, RING_RECOVER_MODE, recoverMode);
    }

    int seconds =
        WithinRange(NUMERIC_EXTRA_S_TIME, file.extraSwitchingTime, "extra switching time", 0);
    SetCtrlVal(Gui.mainPanel, NUMERIC_EXTRA_S_TIME, seconds);
    GetCtrlVal(Gui.mainPanel, NUMERIC_EXTRA_S_TIME, seconds);
    Measure.extraSwitchingTime = seconds;

    // The box is on or off: any other number would be saved back as on.
    int logging = file.logging;
    if (logging != 0 && logging != 1) {
        SayUnsupported("logging switch", std::to_string(logging), "1");
        logging = 1;
    }
    SetCtrlVal(Gui.mainPanel, CHECK_LOGGING, logging);
    CommitLoggingSwitch();
}

void Load::ApplyEntries(FileSettings& file) {
    for (FileEntry& read : file.entries) {
        ConfigurationEntry entry = std::move(read.entry);
        if (StringToInput(read.inputLine, entry.input, &keptAnalyzer_, &keptPort_) == 0) {
            Missing();
        }
        if (read.hasInputMode &&
            CheckAnalyzerPortCapability(keptAnalyzer_, keptPort_, entry.inputMode) == 0) {
            Missing();
        }
        entry.row = static_cast<int>(list_.size()) + 1;
        list_.push_back(std::move(entry));
    }
}

void Load::ApplyClosing(const FileSettings& file) {
    if (EDITION == EDITION_TS_ROUTER && file.routerType != ROUTER_TYPE_INTERN) {
        std::string input;
        int analyzer = Router.analyzerIndex;
        int port = Router.portNumber;
        if (StringToInput(file.routerInputLine, input, &analyzer, &port) == 0) {
            Missing();
        }
        Router.analyzerIndex = analyzer;
        Router.portNumber = port;
    } else if (EDITION == EDITION_IP) {
        for (int analyzer = 0; analyzer < kMaxAnalyzers; ++analyzer) {
            const std::string& rings = file.transcoding[static_cast<std::size_t>(analyzer)];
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
    FileSettings file;
    if (!FileReader(file).Read()) {
        return FAILED;
    }

    // The file stays open until the load has connected: the quit waits for
    // an open settings file, and ends the connect while it does.
    ApplyHeader(file);
    if (NoDevice()) {
        LoadSettingsActivationHook();
        ProcessDrawEvents();
        if (NoDevice()) {
            CloseSettingsFile();
            // A connect that the quit or the session's end cut short says
            // nothing about the file.
            if (DeviceActivationEndedOnRequest() == 0) {
                Say("The configuration table could not be restored due to errors in the file.");
            }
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
    ApplyEntries(file);
    ApplyClosing(file);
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
