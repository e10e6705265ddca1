/*
 * Keeps a running measurement restartable and carries out the restart. While cycles exist,
 * SetRecoverAfterRebootStatus saves the settings file and then writes a Run value and an autostart
 * entry whose command line names that file. A start with that command line goes through
 * StartRecoveryFromCommandLine to RecoverThread, which loads the file, waits out a grace period
 * and starts the cycles. File, value and entry share one edition word, address and session stamp,
 * so Init_RecoverControl has to set the stamp before names are formed. A single atomic claim keeps
 * the run button and the recovery from both starting cycles.
 */
#include "RecoverControl.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "ButtonThreads.h"
#include "Clock.h"
#include "Edition.h"
#include "ErrorHandling.h"
#include "Files.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureRecord.h"
#include "QvxControl.h"
#include "QvxHostSwControl.h"
#include "RecoverRecord.h"
#include "Registry.h"
#include "SettingsFile.h"
#include "Threads.h"
#include "Tools.h"
#include "UiPopups.h"
#include "UserInterface.h"
#include "gui.h"

std::function<void()> RecoverStartCyclesHook = [] { StartMeasurement(); };

namespace {

// The trailing space belongs to the prefix: RecoverValueName writes it, and CheckRelatedRegValue
// and AutostartEntryPath recognise this program's values by it.
constexpr const char* kValuePrefix = "Tarvik Orvane ";
constexpr const char* kFilePrefix = "Recover_";
constexpr const char* kFileSuffix = ".cfg";
// The dotted address that names the files of an instrument whose address is
// not one.
constexpr std::array<int, 4> kFallbackAddress = {0, 0, 0, 0};

constexpr const char* kGraceText = ">>> Preparing cycle start...\n\n";
constexpr int kGraceColour = MakeColor(255, 255, 220);
constexpr int kGraceSliceMs = 300;

// Held for a whole SetRecoverAfterRebootStatus call, so that a removal and a save from two threads
// cannot interleave and leave a value without its file.
std::mutex statusLock;
// 0 when no start is under way, 1 from a successful claim until its release.
std::atomic<int> cycleStartOnItsWay{0};

// The controls that would change the settings being restored, dimmed while
// the file loads.
constexpr std::array<int, 7> kLoadingControls = {
    PICTUREBUTTON_FOLDER, RING_FILE_MODE,        RING_FILE_LIMIT,      RING_RECOVER_MODE,
    CHECK_LOGGING,        NUMERIC_ROUTER_OUTPUT, NUMERIC_EXTRA_S_TIME,
};
// And those dimmed during the grace period.
constexpr std::array<int, 11> kExecutingControls = {
    RING_FILE_MODE,        RING_FILE_LIMIT,      RING_RECOVER_MODE,  CHECK_LOGGING,
    NUMERIC_ROUTER_OUTPUT, NUMERIC_EXTRA_S_TIME, PICTUREBUTTON_SAVE, PICTUREBUTTON_LOAD,
    PICTUREBUTTON_NEW,     PICTUREBUTTON_UNDO,   PICTUREBUTTON_RUN,
};

template <std::size_t N>
void SetDimmed(const std::array<int, N>& controls, int dimmed) {
    for (const int control : controls) {
        SetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::Dimmed, dimmed);
    }
}

// The name is simply appended; format is no printf pattern. Drawing is forced because the calling
// thread goes straight on to long work.
void ShowRecoverText(const std::string& format, const std::string& name) {
    SetCtrlVal(Gui.mainPanel, TEXTMSG_RECOVER, format + name);
    SetCtrlAttribute(Gui.mainPanel, TEXTMSG_RECOVER, CtrlAttr::Visible, 1);
    ProcessDrawEvents();
}

// A path without a slash is returned whole, and one that ends in a slash gives an empty name.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/opt/x/Recover_a.cfg" gives "/opt/x". A bare file name gives an empty string, which matches no
// real program folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "192-168-001-020" of the instrument's address, or of the fallback.
std::string AddressWord() {
    std::array<int, 4> octets{};
    if (StringToIpAddress(Qvx.agentAddress, octets) != 1) {
        octets = kFallbackAddress;
    }
    // Four groups of three digits and three hyphens make 15 characters, plus the terminator.
    // AutostartEntryPath counts on exactly this width.
    char text[16];
    std::snprintf(text, sizeof text, "%03d-%03d-%03d-%03d", octets[0], octets[1], octets[2],
                  octets[3]);
    return text;
}

// The fallback has the shape of a stamp itself, so the names formed with it still pass
// AutostartEntryPath.
std::string Stamp() {
    const std::string stamp = Recover.sessionStamp.Get();
    // Only Init_RecoverControl and the validated take-over set it.
    return IsSessionStamp(stamp) ? stamp : std::string("0000-00-00_00-00-00000");
}

// Whether path is a recover file of the program folder: "Recover_*.cfg"
// directly in it, with nothing in the name that leaves the folder.
bool IsOwnRecoverFile(const std::string& path) {
    // The size test demands at least one character between prefix and suffix: "Recover_.cfg" has
    // 12, which is 8 + 4, and is refused. The folder is compared as text, so another spelling of
    // the same folder does not match.
    const std::string name = BaseName(path);
    const std::string prefix = kFilePrefix;
    const std::string suffix = kFileSuffix;
    return FolderOf(path) == Main.programDirectory && name.size() > prefix.size() + suffix.size() &&
           name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void RemoveOwnRecoverFile(const std::string& path) {
    if (IsOwnRecoverFile(path) && FileExists(path)) {
        DeleteFile(path);
    }
}

// One argument of a desktop entry's Exec line: quoted, with the characters
// that the quoting reserves escaped, then the string escapes of the entry
// file (a backslash doubled) and '%' doubled for the field codes.
bool QuoteExecArgument(const std::string& argument, std::string& out) {
    // Builds the result in out as it goes, so after a return of false out holds only a part and
    // must not be used. For example a$b% becomes "a\\$b%%", with the quotes included.
    out = "\"";
    for (const char c : argument) {
        // The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and
        // being refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;  // no control character fits a command line
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += "\\\\";  // "\" for the quoting, doubled for the file
            // A backslash needs the quoting backslash and itself, each doubled, so four in all;
            // the continue keeps the append below from adding a fifth.
            if (c == '\\') {
                out += "\\\\";
                continue;
            }
        }
        if (c == '%') {
            out += '%';
        }
        out += c;
    }
    out += '"';
    return true;
}

// Writes a temporary file beside the entry and renames it into place, so a desktop session reads
// either the old entry or the complete new one. Failures are silent and leave the previous entry
// as it was.
void WriteAutostartEntry(const std::string& valueName, int status) {
    const std::string path = AutostartEntryPath(valueName);
    if (path.empty()) {
        return;
    }
    std::string program;
    std::string file;
    if (!QuoteExecArgument(Main.programDirectory + "/" + Recover.programPath.Get(), program) ||
        !QuoteExecArgument(RecoverFilePath(), file)) {
        return;
    }
    std::error_code error;
    // The error code overload does not throw. If the folder cannot be made, opening the file fails
    // and the stream test below catches it.
    std::filesystem::create_directories(AutostartFolder(), error);
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "[Desktop Entry]\n"
            << "Type=Application\n"
            << "Name=" << valueName << "\n"
            << "Exec=" << program << " " << file << " " << status << "\n"
            << "NoDisplay=true\n"
            << "X-GNOME-Autostart-enabled=true\n";
        // Closing flushes the buffer, so a full disk shows in the stream state before the rename
        // rather than after it.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            return;
        }
    }
    // Owner-only access is set before the rename, so the entry never appears under its final name
    // with wider permissions.
    chmod(temporary.c_str(), 0600);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
    }
}

// A name that AutostartEntryPath does not recognise gives an empty path, and then nothing is
// deleted.
void RemoveAutostartEntry(const std::string& valueName) {
    const std::string path = AutostartEntryPath(valueName);
    if (!path.empty() && FileExists(path)) {
        DeleteFile(path);
    }
}

// The status counts only in the restore mode, where anything but running becomes a pause. An
// unknown mode keeps the current run control.
int RunControlFor(int mode, int status, int current) {
    switch (mode) {
        case RECOVER_RESTORE_LAST_STATE:
            return status == RECOVER_STATUS_RUNNING ? RUN_ACTIVE : RUN_PAUSE;
        case RECOVER_RUN_LAST_SETTINGS:
            return RUN_ACTIVE;
        case RECOVER_PAUSE_LAST_SETTINGS:
            return RUN_PAUSE;
        default:
            return current;
    }
}

}  // namespace

// 1. Start-up and the recovery status -------------------------------------------

void Init_RecoverControl() {
    Recover.recoverMode = RECOVER_RESTORE_LAST_STATE;
    const DateTime now = GetCurrentDateTime();
    char stamp[32];
    // The last field joins seconds and milliseconds: 42 s and 37 ms give 42037. The remainders
    // hold each number to its field width, which IsSessionStamp later checks.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d-%02d-%05d", now.year % 10000,
                  now.month % 100, now.day % 100, now.hour % 100, now.minute % 100,
                  (now.second * 1000 + now.millisecond) % 100000);
    Recover.sessionStamp.Set(stamp);
}

int StartRecoveryFromCommandLine(int argc, char** argv) {
    // Only the file name is kept, because RecoverCommandLine puts the program folder in front of
    // it again. Longer names are cut to fit below the length limit.
    if (argc >= 1 && argv[0] != nullptr) {
        std::string name = BaseName(argv[0]);
        if (name.size() >= kProgramPathLength) {
            name.resize(kProgramPathLength - 1);
        }
        Recover.programPath.Set(name);
    }
    // argv[0] counts too, so 3 means the recover file and the run state. Any other count is a
    // normal start and clears the recover file.
    if (argc != 3) {
        Recover.recoverFile.Set("");
        return 0;
    }
    std::string file = argv[1];
    if (file.size() >= kRecoverFileLength) {
        file.resize(kRecoverFileLength - 1);
    }
    Recover.recoverFile.Set(file);
    // File and status have to be stored before the thread starts, since it reads both. Text that
    // is no number gives 0.
    Recover.recoverStatus = std::atoi(argv[2]);
    // Counted with the button threads, so that the end of the session waits
    // for it instead of tearing the program down under it.
    return StartButtonThread(RecoverThread);
}

void SetRecoverAfterRebootStatus(int status) {
    std::lock_guard<std::mutex> guard(statusLock);
    const std::string path = RecoverFilePath();
    const std::string name = RecoverValueName();

    // Removes all three traces. DeleteRegKeyValue already takes the entry along, but only runs
    // when the value exists; the last call catches an entry left without a value.
    const auto removeAll = [&path, &name] {
        std::string data;
        if (RegistryReadString(REGISTRY_LOCAL_MACHINE, kRunKey, name, data) == REGISTRY_OK) {
            DeleteRegKeyValue(name);
        }
        // The file of this run's name, whatever the old value said.
        RemoveOwnRecoverFile(path);
        RemoveAutostartEntry(name);
    };
    if (status <= RECOVER_STATUS_OFF) {
        removeAll();
        return;
    }
    // The save, the value and the entry each replace their old selves whole,
    // so that a crash at any moment leaves a recover file, value and entry
    // that a restart can use.
    if (SaveSettings(path.c_str()) != 1) {
        removeAll();
        return;
    }
    // Written only after the save has succeeded, so that neither value nor entry points to a file
    // that was never completed.
    RegistryWriteString(REGISTRY_LOCAL_MACHINE, kRunKey, name, RecoverCommandLine(status));
    WriteAutostartEntry(name, status);
}

// 2. The recovery thread ---------------------------------------------------------

int ClaimCycleStart() {
    // The exchange reads and sets in one step, so of two threads arriving together only one sees
    // the 0 and wins.
    return cycleStartOnItsWay.exchange(1) == 0 ? 1 : 0;
}

// Clears the flag without asking who holds it, so only the caller whose claim returned 1 may call
// this.
void ReleaseCycleStart() {
    cycleStartOnItsWay = 0;
}

// Only a snapshot: a caller that wants to start cycles must use ClaimCycleStart, because the
// answer may be outdated at once.
int CycleStartClaimed() {
    return cycleStartOnItsWay.load();
}

void RecoverThread() {
    const std::string file = Recover.recoverFile.Get();
    const std::string name = BaseName(file);
    ShowRecoverText("Loading configuration:\n", name);
    SetDimmed(kLoadingControls, 1);

    // The restarted run goes on replacing the file and value it came from.
    if (name.size() >= 26) {
        const std::string stamp = name.substr(name.size() - 26, 22);
        if (IsSessionStamp(stamp) && name.compare(name.size() - 4, 4, kFileSuffix) == 0) {
            Recover.sessionStamp.Set(stamp);
        }
    }
    SetQvxRegistryOrvaneInfo(nullptr);
    // The result is not looked at; Main.state below tells whether loading led to a ready device.
    LoadSettings(file.c_str());
    // An ending session keeps the recovery as it stands for the next start.
    if (Measure.endingSession != 0) {
        return;
    }

    if (Main.state != STATE_READY) {
        // The question comes before the controls are enabled again, so the settings stay dimmed
        // until the operator has answered.
        CheckRelatedRegValue(file);
        SetCtrlAttribute(Gui.mainPanel, TEXTMSG_RECOVER, CtrlAttr::Visible, 0);
        SetDimmed(kLoadingControls, 0);
        return;
    }
    ShowRecoverText("Executing configuration:\n", name);
    SetDimmed(kExecutingControls, 1);
    SetCtrlAttribute(Gui.mainPanel, TABLE_CONFIGURATION, CtrlAttr::CtrlMode, MODE_INDICATOR);

    // A result of 1 means that the countdown ran out undisturbed; anything else is treated below
    // as an abort by the operator.
    const int elapsed = ErrorHandling(kGraceText, kGraceColour, kGraceSliceMs, 0, 0, 0, 0, nullptr);
    EndErrorHandling();  // a countdown, over when it ran out

    // The run button comes back below; until the cycles have started, its
    // start must not follow this one.
    const int claimed = elapsed == 1 ? ClaimCycleStart() : 0;
    SetCtrlAttribute(Gui.mainPanel, TEXTMSG_RECOVER, CtrlAttr::Visible, 0);
    SetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_SET_QVX, CtrlAttr::Dimmed, 0);
    // The folder button is the one loading control missing from kExecutingControls, so it needs
    // its own line here.
    SetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_FOLDER, CtrlAttr::Dimmed, 0);
    SetDimmed(kExecutingControls, 0);
    SetCtrlAttribute(Gui.mainPanel, TABLE_CONFIGURATION, CtrlAttr::CtrlMode, MODE_HOT);

    if (Measure.endingSession != 0) {
        return;
    }
    if (elapsed != 1) {
        CheckRelatedRegValue(file);
        return;
    }
    if (claimed == 0) {
        return;  // the operator's start is already on its way
    }
    {
        // The current run control is read and replaced under one lock, so no change by another
        // thread is lost in between. It has to be set before the hook starts the cycles.
        std::lock_guard<OwnedLock> guard(Measure.lock);
        Measure.runControl =
            RunControlFor(Recover.recoverMode, Recover.recoverStatus, Measure.runControl);
    }
    // Notified after the lock is released, so a woken thread does not run straight into it.
    Measure.wake.Notify();
    RecoverStartCyclesHook();
    // Released only once the hook has returned; until then the run button's claim fails.
    ReleaseCycleStart();
}

// 3. The Run key's values --------------------------------------------------------

void CheckRelatedRegValue(const std::string& file) {
    // Works on a copy of the values and stops at the first match, so the operator is asked at most
    // once, whatever the answer.
    std::vector<RegistryValue> values;
    if (RegistryEnumValues(REGISTRY_LOCAL_MACHINE, kRunKey, values) != REGISTRY_OK) {
        return;
    }
    for (const RegistryValue& value : values) {
        // Both must hold: the name starts with this program's prefix and the data names exactly
        // this file. Values of other programs or other runs are passed over.
        if (value.name.rfind(kValuePrefix, 0) != 0 ||
            RecoverFileOfCommandLine(value.text) != file) {
            continue;
        }
        if (AskYesNo(Main.windowHandle,
                     "You aborted an automatic recovery procedure. Do you want to disable this one "
                     "in future startups?",
                     "Recover from file") == 1) {
            // The file goes only if it passes IsOwnRecoverFile; the value is deleted either way.
            RemoveOwnRecoverFile(file);
            DeleteRegKeyValue(value.name);
        }
        return;
    }
}

void DeleteRegKeyValue(const std::string& valueName) {
    RegistryDeleteValue(REGISTRY_LOCAL_MACHINE, kRunKey, valueName);
    RemoveAutostartEntry(valueName);
}

// 4. Names -----------------------------------------------------------------------

const char* RecoverEditionWord() {
    // AutostartEntryPath has its own list of these words. A word added here but not there would
    // get no autostart entry, and none would be removed for it.
    switch (EDITION) {
        case EDITION_TS_ROUTER:
            return "TsRouter";
        case EDITION_DVB_T2:
            return "DvbT2";
        case EDITION_DVB_S:
            return "DvbS";
        case EDITION_DVB_TH:
            return "DvbTH";
        case EDITION_J83:
            return "J83";
        case EDITION_IP:
            return "IP";
        default:
            return "Basic";
    }
}

std::string RecoverFilePath() {
    // The stamp has to stay directly before the suffix, because RecoverThread finds it by counting
    // back from the end of the name.
    return Main.programDirectory + "/" + kFilePrefix + RecoverEditionWord() + "_" + AddressWord() +
           "_" + Stamp() + kFileSuffix;
}

std::string RecoverValueName() {
    return std::string(kValuePrefix) + RecoverEditionWord() + " (" + AddressWord() + ") " + Stamp();
}

std::string RecoverCommandLine(int status) {
    // RecoverFileOfCommandLine depends on this layout: one blank between the quoted paths, and a
    // status of a single character at the end.
    return "\"" + Main.programDirectory + "/" + Recover.programPath.Get() + "\" \"" +
           RecoverFilePath() + "\" " + std::to_string(status);
}

std::string AutostartFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME counts; a relative or empty one falls back to the home
    // folder, as the XDG rules ask.
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/autostart";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/autostart";
}

std::string AutostartEntryPath(const std::string& valueName) {
    // "Tarvik Orvane <word> (<ddd-ddd-ddd-ddd>) <stamp>", nothing else.
    const std::string prefix = kValuePrefix;
    if (valueName.rfind(prefix, 0) != 0) {
        return "";
    }
    const std::string rest = valueName.substr(prefix.size());
    const std::size_t open = rest.find(" (");
    // The length is fixed once the word is known: with "DvbT2", open is 5 and the rest must have 5
    // + 2 + 15 + 2 + 22 = 46 characters. This also keeps the substr calls below within range.
    if (open == std::string::npos || rest.size() != open + 2 + 15 + 2 + kSessionStampLength) {
        return "";
    }
    const std::string word = rest.substr(0, open);
    const std::string address = rest.substr(open + 2, 15);
    const std::string stamp = rest.substr(open + 2 + 15 + 2);
    bool known = false;
    for (const char* candidate : {"TsRouter", "DvbT2", "DvbS", "DvbTH", "J83", "IP", "Basic"}) {
        known = known || word == candidate;
    }
    for (std::size_t i = 0; i < address.size(); ++i) {
        // Positions 3, 7 and 11 must be hyphens and the other twelve digits. Values are not
        // checked, so "999" passes.
        const bool hyphen = i % 4 == 3;
        if (hyphen ? address[i] != '-'
                   : std::isdigit(static_cast<unsigned char>(address[i])) == 0) {
            return "";
        }
    }
    if (!known || rest.compare(open + 2 + 15, 2, ") ") != 0 || !IsSessionStamp(stamp)) {
        return "";
    }
    // By now the word comes from the fixed list, and address and stamp hold only digits, hyphens
    // and an underscore, so no slash can reach the file name.
    return AutostartFolder() + "/tarvik-orvane-" + word + "-" + address + "-" + stamp + ".desktop";
}

std::string RecoverFileOfCommandLine(const std::string& data) {
    const std::size_t start = data.find("\" \"");
    if (start == std::string::npos || data.size() < start + 3 + 3) {
        return "";
    }
    // Cuts the closing quote, the blank and the one-digit status from the end. For "/p/x"
    // "/p/r.cfg" 1 the size is 19 and start is 5, so 8 characters from position 8 give /p/r.cfg.
    return data.substr(start + 3, data.size() - 3 - (start + 3));
}

bool IsSessionStamp(const std::string& text) {
    if (text.size() != kSessionStampLength) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Checks the shape only: hyphens at 4, 7, 13 and 16, an underscore at 10 and digits
        // elsewhere. A month of 99 passes.
        const bool ok = i == 4 || i == 7 || i == 13 || i == 16 ? c == '-'
                        : i == 10                              ? c == '_'
                                  : std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (!ok) {
            return false;
        }
    }
    return true;
}
