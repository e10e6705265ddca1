/*
 * Main.offlineMode decides where an analyzer's identity comes from: offline the MAC fields on the
 * main panel are both read and written, online the analyzer list in Qvx is only read. Writing a
 * line and reading it back therefore agree only while the mode and that source stay the same. The
 * line parsers in the unnamed namespace reject a malformed line as a whole, and the public
 * functions turn a rejection into a defined "no input" result instead of an error. The folder
 * functions work in sequence at start-up: CreateDir settles on a path, and SetMeasurementFolder
 * then stores it in Io and displays its end.
 */
#include "IoControl.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "Files.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "QvxControl.h"
#include "Tools.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

// "Analyzer " is 9 characters, the MAC text 17, " Port " 6 and the digit 1.
constexpr std::size_t kLinePrefixLength = 9;
constexpr std::size_t kMacTextLength = 17;
constexpr const char* kLinePrefix = "Analyzer ";
constexpr const char* kLinePortPart = " Port ";
// 9 + 17 + 6 + 1 = 33 characters, the only length an offline line may have.
constexpr std::size_t kLineLength = kLinePrefixLength + kMacTextLength + 6 + 1;

constexpr const char* kFolderChooserTitle = "Please specify where to store the log files";

// The analyzer must already be a valid 0-based index, since nothing is checked here. Masking with
// 0xFF keeps an octet at two hex digits even if its type is signed, so the text is 33 characters
// for a one-digit port and fits the buffer.
std::string OnlineLine(int analyzer, int port) {
    const MacAddress& mac = Qvx.analyzers[static_cast<std::size_t>(analyzer)].mac;
    char line[64];
    std::snprintf(line, sizeof line, "Analyzer %02X:%02X:%02X:%02X:%02X:%02X Port %d",
                  static_cast<unsigned>(mac[0]) & 0xFFU, static_cast<unsigned>(mac[1]) & 0xFFU,
                  static_cast<unsigned>(mac[2]) & 0xFFU, static_cast<unsigned>(mac[3]) & 0xFFU,
                  static_cast<unsigned>(mac[4]) & 0xFFU, static_cast<unsigned>(mac[5]) & 0xFFU,
                  port);
    return line;
}

int MacField(int analyzer) {
    int field = 0;
    AnalyzerPortToCtrlIds(analyzer, 0, &field, nullptr, nullptr, nullptr);
    return field;
}

std::string MacFieldText(int analyzer) {
    std::string text;
    GetCtrlVal(Gui.mainPanel, MacField(analyzer), text);
    return text;
}

// "A%d P%d" with analyzer 1..8 and port 1..4, one digit each; false for
// anything else.
bool ParseTableInput(const std::string& input, int& analyzer, int& port) {
    // The length test comes first so that the fixed positions after it exist. "A3 P2" gives
    // analyzer 2 and port 2: the analyzer becomes 0-based, the port stays 1-based.
    if (input.size() != 5 || input[0] != 'A' || input[1] < '1' || input[1] > '8' ||
        input[2] != ' ' || input[3] != 'P' || input[4] < '1' || input[4] > '4') {
        return false;
    }
    analyzer = input[1] - '1';
    port = input[4] - '0';
    return true;
}

// An offline line is read only in its exact shape, so that a line of another
// kind cannot take an analyzer slot with a MAC cut out of the wrong place.
bool ParseOfflineLine(const std::string& line, std::string& mac, int& port) {
    // The length has to be tested before the second compare, which would throw std::out_of_range
    // on a line shorter than its start position 26.
    if (line.size() != kLineLength || line.compare(0, kLinePrefixLength, kLinePrefix) != 0 ||
        line.compare(kLinePrefixLength + kMacTextLength, 6, kLinePortPart) != 0) {
        return false;
    }
    const char digit = line.back();
    if (digit < '1' || digit > '4') {
        return false;
    }
    mac = line.substr(kLinePrefixLength, kMacTextLength);
    port = digit - '0';
    return true;
}

// An online line names its analyzer by the MAC's six octets, so that a MAC
// typed offline in another case or without leading zeros (and stored as
// typed) still finds its analyzer; the words and the port digit around it
// are read exactly.
bool ParseOnlineLine(const std::string& line, MacAddress& mac, int& port) {
    const std::size_t portPart = line.rfind(kLinePortPart);
    // The port part must start at 9 or later. In "Analyzer Port 1" the two words share one space,
    // so it is found at 8 and the length test passes (15 = 8 + 7), but the MAC length 8 - 9
    // computed below would wrap around.
    if (line.compare(0, kLinePrefixLength, kLinePrefix) != 0 || portPart == std::string::npos ||
        portPart < kLinePrefixLength || line.size() != portPart + 7) {
        return false;
    }
    const char digit = line.back();
    if (digit < '1' || digit > '4') {
        return false;
    }
    // The port is written before the MAC has been converted, so a caller may use it only when the
    // result is true.
    port = digit - '0';
    return StringToMacAddress(line.substr(kLinePrefixLength, portPart - kLinePrefixLength), mac) ==
           1;
}

// The reason CreateDir gives for a failed creation; none for the outcomes
// the operator need not act on.
const char* FolderProblem(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "One of the path components not found.";
        case EIO:
            return "General I/O error occurred.";
        case ENOMEM:
            return "Insufficient memory to complete the operation.";
        case EINVAL:
        case ENAMETOOLONG:
        case ELOOP:
        // A file stands where the folder should be: no file could go there.
        case EEXIST:
            return "Invalid path.";
        case EACCES:
        case EPERM:
        case EROFS:
            return "Access denied.";
        case ENOSPC:
        case EDQUOT:
            return "Disk is full.";
        // With no reason to show, CreateDir returns without a dialog and leaves the folder name as
        // it was.
        default:
            return nullptr;
    }
}

std::string CurrentWorkingDirectory() {
    std::vector<char> buffer(4096);
    // getcwd fails when the path does not fit the buffer or the directory has been removed; "."
    // still names the current directory then.
    if (getcwd(buffer.data(), buffer.size()) == nullptr) {
        return ".";
    }
    return buffer.data();
}

}  // namespace

void Init_IoControl() {
    Io.wantToSave = 0;
    int index = 0;
    GetCtrlIndex(Gui.mainPanel, RING_FILE_MODE, index);
    Io.fileMode = index;
    // Cleared so that the file mode's index cannot pass for the size limit if the second read
    // delivers nothing.
    index = 0;
    GetCtrlIndex(Gui.mainPanel, RING_FILE_LIMIT, index);
    Io.fileSizeLimit = index;
    std::string folder = Main.programDirectory + "/Output";
    CreateDir("Program initialisation", folder);
    // Must follow CreateDir, which may have replaced the folder with the operator's choice.
    SetMeasurementFolder(folder);
    Io.settingsFileHandle = -1;
    Io.loggingEnabled = 1;
}

// Does not mark the settings as changed; a caller acting on an operator's choice does that itself,
// as onFolder does.
void SetMeasurementFolder(const std::string& folder) {
    const std::string stored = folder.substr(0, kMeasurementFolderLength - 1);
    Io.measurementFolder.Set(stored);
    std::string shown;
    // With 40, a path of up to 38 characters is shown whole and a longer one as "..." and its last
    // 36.
    CopyNthLastCharacters(stored, 40, shown);
    SetCtrlVal(Gui.mainPanel, TEXT_FOLDER, shown);
}

void InputStringToMacAndPort(const std::string& input, std::string& line) {
    int analyzer = 0;
    int port = 0;
    if (!ParseTableInput(input, analyzer, port)) {
        line = UNASSIGNED_INPUT_LINE;
        return;
    }
    if (Main.offlineMode) {
        line = kLinePrefix + MacFieldText(analyzer) + kLinePortPart + std::to_string(port);
    } else {
        line = OnlineLine(analyzer, port);
    }
}

void InputToMacAndPort(int analyzer, int port, std::string& line) {
    // Without this test the analyzer -1 would become a huge index in OnlineLine.
    if (analyzer < 0 || analyzer >= kMaxAnalyzers || port < 1 || port > kMaxPorts) {
        line = UNASSIGNED_INPUT_LINE;
        return;
    }
    line = OnlineLine(analyzer, port);
}

// Offline this is more than a lookup, because a new MAC is entered in its panel field and later
// calls depend on it. Starting with free fields, lines with MAC X port 1, MAC Y port 3 and MAC X
// port 4 give "A1 P1", "A2 P3" and "A1 P4". When all slots hold other MACs, the line ends as
// unmatched.
int StringToInput(const std::string& line, std::string& input, int* analyzer, int* port) {
    if (line.find("Router") != std::string::npos) {
        input = line;
        return 1;
    }
    if (Main.offlineMode) {
        std::string mac;
        int digit = 0;
        // UNASSIGNED_INPUT_LINE fails here on its port digit 0 and so claims no slot.
        if (ParseOfflineLine(line, mac, digit)) {
            for (int slot = 0; slot < kMaxAnalyzers; ++slot) {
                const std::string text = MacFieldText(slot);
                // A MAC seen before is found in its slot before the first free
                // one is reached, so slots fill in the order the MACs appear.
                if (text == EMPTY_MAC_TEXT || text.empty() || text == mac) {
                    input = "A" + std::to_string(slot + 1) + " P" + std::to_string(digit);
                    if (analyzer != nullptr) {
                        *analyzer = slot;
                    }
                    if (port != nullptr) {
                        *port = digit;
                    }
                    // Claims a free slot; for a MAC that is already there it writes the same text
                    // again.
                    SetCtrlVal(Gui.mainPanel, MacField(slot), mac);
                    return 1;
                }
            }
        }
    } else {
        MacAddress mac{};
        int wanted = 0;
        const bool parsed = ParseOnlineLine(line, mac, wanted);
        // A line that did not parse gets a count of 0, which skips the search and leads to the
        // unmatched result below.
        const int count = parsed ? std::min(Qvx.analyzerCount, kMaxAnalyzers) : 0;
        for (int i = 0; i < count; ++i) {
            const Analyzer& candidate = Qvx.analyzers[static_cast<std::size_t>(i)];
            const int ports = std::min(candidate.portCount, kMaxPorts);
            for (int j = 1; j <= ports; ++j) {
                // A port that is not usable counts as absent, so a line naming it stays unmatched
                // even though its analyzer is there.
                if (candidate.ports[static_cast<std::size_t>(j - 1)].usable && j == wanted &&
                    MacAreEqual(candidate.mac, mac) == 1) {
                    input = "A" + std::to_string(i + 1) + " P" + std::to_string(j);
                    if (analyzer != nullptr) {
                        *analyzer = i;
                    }
                    if (port != nullptr) {
                        *port = j;
                    }
                    return 1;
                }
            }
        }
    }
    input = line;
    if (analyzer != nullptr) {
        *analyzer = -1;
    }
    if (port != nullptr) {
        *port = -1;
    }
    return 0;
}

int CheckAnalyzerPortCapability(int analyzer, int port, const std::string& inputMode) {
    if (analyzer < 0 || analyzer >= kMaxAnalyzers || port < 0 || port > kMaxPorts) {
        return 0;
    }
    // Has to stay ahead of the lookup, where port - 1 would be an invalid index. The mode is not
    // looked at here, so even an unknown one gives 1.
    if (port == 0) {
        return 1;
    }
    struct ModeSlot {
        const char* mode;
        PortCapabilitySlot slot;
    };
    // Modes are compared exactly, including case. A mode without a row here is reported as not
    // offered on ports 1 to 4.
    static constexpr ModeSlot kSlots[] = {
        {"ASI", CAP_ASI},     {"310M", CAP_310M}, {"SPI", CAP_SPI},   {"DVBT", CAP_DVBT},
        {"DVBT2", CAP_DVBT2}, {"DVBS", CAP_DVBS}, {"IP", CAP_IP},     {"DVBC", CAP_DVBC},
        {"J83B", CAP_J83B},   {"J83C", CAP_J83C}, {"ATSC", CAP_ATSC},
    };
    const PortCapability& capability = Qvx.analyzers[static_cast<std::size_t>(analyzer)]
                                           .ports[static_cast<std::size_t>(port - 1)]
                                           .capability;
    for (const ModeSlot& entry : kSlots) {
        if (inputMode == entry.mode) {
            return capability[static_cast<std::size_t>(entry.slot)] ? 1 : 0;
        }
    }
    return 0;
}

void CreateDir(const std::string& caption, std::string& folder) {
    int error = 0;
    if (MakeFolder(folder, nullptr, &error)) {
        return;
    }
    const char* reason = FolderProblem(error);
    if (reason == nullptr) {
        return;
    }
    ShowMessageBox(Main.windowHandle,
                   std::string("The current directory is invalid.\n\nReason: ") + reason +
                       "\n\nPlease choose a new one in the next dialog.",
                   caption);
    std::string chosen;
    // The chosen folder is taken over without another creation attempt, so callers must go on with
    // the value left in folder.
    if (DirSelectPopup(folder, kFolderChooserTitle, true, true, chosen) == 1) {
        folder = chosen;
    } else {
        folder = CurrentWorkingDirectory();
    }
}

void CopyNthLastCharacters(const std::string& text, int n, std::string& shortened) {
    const std::size_t room = n > 1 ? static_cast<std::size_t>(n - 1) : 0;
    // A text of exactly n - 1 characters is shortened too: with n = 10, "ninechars" becomes
    // "...echars".
    if (text.size() < room) {
        shortened = text;
        return;
    }
    if (n < 4) {
        // Too little room for the ellipsis and anything after it.
        shortened = std::string("...").substr(0, room);
        return;
    }
    // With n = 10, "/data/run/Output" becomes "...Output", 9 characters. The subtraction cannot
    // wrap, since the text has at least n - 1 characters here.
    shortened = "..." + text.substr(text.size() - static_cast<std::size_t>(n - 4));
}
