// The settings file's layout, its writer, and the reading primitives of the
// open settings file.

#include "SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "ConfigurationEntry.h"
#include "Edition.h"
#include "Files.h"
#include "GuiRecord.h"
#include "IoControl.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "QvxControl.h"
#include "QvxHostSwControl.h"
#include "RecoverRecord.h"
#include "RouterControl.h"
#include "SettingsFormat.h"
#include "TableUndo.h"
#include "Tools.h"
#include "UserInterface.h"
#include "gui.h"

namespace settings {

// The text ends up in the first line of every saved file, and the load refuses a file whose first
// line does not hold it (case aside). Changing one of these texts shuts out the files already
// saved by that edition.
const char* EditionText() {
    switch (EDITION) {
        case EDITION_TS_ROUTER:
            return "TS Router";
        case EDITION_DVB_T2:
            return "DVB-T2";
        case EDITION_DVB_S:
            return "DVB-S/S2";
        case EDITION_DVB_TH:
            return "DVB-T/H";
        case EDITION_J83:
            return "DVB-C,J83B,J83C,ATSC";
        case EDITION_IP:
            return "IP";
        case EDITION_BASIC:
        default:
            return "Basic";
    }
}

// The load searches the first line for the part from "Orvane configuration file (" to " Edition)",
// so a change of wording here has to be made in FileReader::Header too.
std::string FirstLine() {
    return std::string("# Tarvik Orvane configuration file (") + EditionText() + " Edition)";
}

// The order of each list is the order of the lines in the file: ComposeEntry writes by it and
// FileReader::Entry reads by it. The lines carry no label, so moving, adding or dropping one
// without a minimumVersion makes older files read their values into the wrong fields.
std::vector<ParameterLine> EditionParameterLines() {
    using E = ConfigurationEntry;
    using P = ParameterLine;
    // The three helpers fill ParameterLine by position (kind, text, real, integer, capacity), so
    // they depend on the order in which the struct declares its members. Just the member pointer
    // that matches the kind is set; the others stay null.
    const auto text = [](std::string E::*field, std::size_t capacity = kRingTextCapacity) {
        return P{P::TEXT, field, nullptr, nullptr, capacity};
    };
    const auto real = [](double E::*field) { return P{P::REAL, nullptr, field}; };
    const auto integer = [](int E::*field) { return P{P::INTEGER, nullptr, nullptr, field}; };
    switch (EDITION) {
        case EDITION_DVB_T2:
            return {real(&E::frequency), text(&E::dvbt2Bandwidth), text(&E::dvbt2FrequencyOffset),
                    integer(&E::plpId), text(&E::dvbt2Preselector, kPreselectorCapacity)};
        case EDITION_DVB_S:
            return {real(&E::frequency),          real(&E::dvbsSymbolRate),
                    text(&E::dvbsStandard),       text(&E::dvbsLnbControl),
                    text(&E::dvbsPolarisation),   text(&E::dvbsSatellite),
                    integer(&E::dvbsSearchRange), text(&E::dvbsSpectrum)};
        case EDITION_DVB_TH: {
            ParameterLine preselector = text(&E::dvbtPreselector, kPreselectorCapacity);
            // This line entered the format with version 2.00: for a file of version "1.32" the
            // reader takes no line and gives the entry "Off". The writer ignores both fields and
            // writes the line every time, as kVersion is newer.
            preselector.minimumVersion = "2.00";
            preselector.olderDefault = "Off";
            return {real(&E::frequency), text(&E::dvbtBandwidth), text(&E::dvbtFrequencyOffset),
                    text(&E::dvbtStream), preselector};
        }
        case EDITION_J83:
            return {real(&E::frequency), text(&E::cableBandwidth), text(&E::cableConstellation),
                    real(&E::cableSymbolRate), text(&E::cableSideband)};
        case EDITION_IP:
            return {text(&E::ipAddressText, kIpAddressCapacity), integer(&E::ipPort),
                    text(&E::sourceAddressText, kIpAddressCapacity)};
        // The TS router and Basic editions have no parameter lines; their entries end with the
        // lines that ComposeEntry writes itself.
        default:
            return {};
    }
}

}  // namespace settings

using namespace settings;

// 3. The open settings file --------------------------------------------------

namespace {

// The one settings file open at a time, for reading or writing. Its
// descriptor is mirrored in Io.settingsFileHandle; the lock keeps a close
// from another thread (the quit) from cutting into a line being read or a
// save being written.
struct OpenFile {
    std::mutex mutex;
    // -1 means that no file is open.
    int descriptor = -1;
    std::array<char, 4096> buffer{};
    // The bytes from next up to filled are read from the file but not yet handed out; when the two
    // are equal the buffer is used up.
    std::size_t next = 0;
    std::size_t filled = 0;
};

// Built on first use, and one object for the reader and the writer, so opening a file for either
// one closes what the other had open.
OpenFile& TheOpenFile() {
    static OpenFile file;
    return file;
}

// The caller holds file.mutex, here and in AdoptLocked. The mutex is not recursive, so code that
// holds it must not call CloseSettingsFile or ReadFileLine.
void CloseLocked(OpenFile& file) {
    if (file.descriptor >= 0) {
        ::close(file.descriptor);
    }
    file.descriptor = -1;
    // Without this reset the next file would begin with bytes left in the buffer from this one.
    file.next = 0;
    file.filled = 0;
    Io.settingsFileHandle = -1;
}

// A new file takes the place of one still open, which is closed first.
void AdoptLocked(OpenFile& file, int descriptor) {
    CloseLocked(file);
    file.descriptor = descriptor;
    Io.settingsFileHandle = descriptor;
}

// The next byte of the file; false at its end or on a read error.
bool NextByte(OpenFile& file, char& byte) {
    if (file.next == file.filled) {
        ssize_t got = 0;
        // A signal can interrupt the read before any byte arrives; that is no end of the file, so
        // it is tried again.
        do {
            got = ::read(file.descriptor, file.buffer.data(), file.buffer.size());
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            return false;
        }
        file.next = 0;
        file.filled = static_cast<std::size_t>(got);
    }
    byte = file.buffer[file.next++];
    return true;
}

}  // namespace

int settings::OpenForReading(const std::string& path) {
    // Not blocking on the open, so that a FIFO named by mistake cannot hang
    // the load; anything but a regular file is refused.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        return 0;
    }
    struct stat status {};
    // The check is made on the open descriptor, not on the path, so it concerns the very file that
    // will be read. A refusal here or above leaves a settings file that was already open as it
    // was.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return 0;
    }
    OpenFile& file = TheOpenFile();
    std::lock_guard<std::mutex> guard(file.mutex);
    AdoptLocked(file, descriptor);
    return 1;
}

// Takes the line byte by byte. Characters beyond capacity are still consumed and counted, so the
// next call starts at the next line and the caller can tell a cut by length being greater than
// line.size(). With "ab", a NUL and "cd" in the file, line is "ab" and length 5.
int ReadFileLine(std::string& line, std::size_t capacity, std::size_t* length) {
    OpenFile& file = TheOpenFile();
    std::lock_guard<std::mutex> guard(file.mutex);
    line.clear();
    std::size_t whole = 0;
    if (length != nullptr) {
        *length = 0;
    }
    // The mirror in Io has to agree with the descriptor: once either one is reset, reading ends as
    // if no file were open.
    if (file.descriptor < 0 || Io.settingsFileHandle != file.descriptor) {
        return 0;
    }
    bool any = false;
    bool pendingCr = false;
    // A NUL ends the field's text, as it would end a C string; the rest of
    // the line is skipped.
    bool cut = false;
    // Counts every character of the line but stores it only before a NUL and within capacity.
    const auto keep = [&](char c) {
        ++whole;
        if (c == '\0') {
            cut = true;
        }
        if (!cut && line.size() < capacity) {
            line.push_back(c);
        }
    };
    char c = 0;
    while (NextByte(file, c)) {
        any = true;
        if (c == '\n') {
            if (length != nullptr) {
                *length = whole;
            }
            return 1;
        }
        // A CR is held back until the next byte shows what it is. Before LF it belongs to the line
        // end and is dropped; before anything else it is text. "A\rB\r\n" gives "A\rB" with length
        // 3.
        if (pendingCr) {
            keep('\r');
            pendingCr = false;
        }
        if (c == '\r') {
            pendingCr = true;
        } else {
            keep(c);
        }
    }
    // The file ended right after a CR, which without its LF is text.
    if (pendingCr) {
        keep('\r');
    }
    if (length != nullptr) {
        *length = whole;
    }
    // A last line without a line end still counts as a line, as the writer leaves the router
    // input's; only a call that finds no byte at all returns 0.
    return any ? 1 : 0;
}

// The line is read with the default capacity, so a label has to lie within its first 511
// characters.
int ValidateLabelInFile(const std::string& label) {
    std::string line;
    const bool read = ReadFileLine(line) == 1;
    return ValidateLabelInLine(read, line, label);
}

int ValidateLabelInLine(bool read, const std::string& line, const std::string& label) {
    // A search, not a comparison: "# Entry number: 3" satisfies the label "# Entry number".
    if (read && line.find(label) != std::string::npos) {
        return 1;
    }
    // Closed before the message, so that the file is not held open while the box waits for its
    // answer.
    CloseSettingsFile();
    ShowMessageBox(Main.windowHandle,
                   "The file structure is corrupt. Label \"" + label + "\" was not found.",
                   "Load configuration");
    return 0;
}

// Waits for the lock, so a save that is writing finishes its file first. With no file open it
// changes nothing.
void CloseSettingsFile() {
    OpenFile& file = TheOpenFile();
    std::lock_guard<std::mutex> guard(file.mutex);
    CloseLocked(file);
}

// 1. Saving ------------------------------------------------------------------

namespace {

constexpr const char* kSaveCaption = "Save settings";
constexpr const char* kSaveTitle = "Please specify the file for saving the data";
constexpr const char* kFilter = "Tarvik Orvane configuration files (*.cfg)";

// "%f": six decimals and a point, whatever the locale.
std::string Real(double value) {
    // Large enough for any double: the longest has a sign, 309 digits, the point and six decimals,
    // 317 characters in all. The conversion therefore cannot run out of room, and its error code
    // is not looked at.
    char text[400];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return std::string(text, written.ptr);
}

int IntegerOf(int control) {
    int value = 0;
    GetCtrlVal(Gui.mainPanel, control, value);
    return value;
}

std::string TextOf(int control) {
    std::string text;
    GetCtrlVal(Gui.mainPanel, control, text);
    return text;
}

// The file as the writer puts it together, with "\n" for each line end.
class Composer {
  public:
    // "\n\n<label>\n" and the value, whose line end the next label writes.
    void Block(const char* label, const std::string& value) {
        // The first "\n" ends the value line before, the second makes the empty line that
        // FileReader::Block reads ahead of each label.
        text_ += "\n\n";
        text_ += label;
        text_ += '\n';
        text_ += value;
    }
    void Line(const std::string& value) {
        text_ += value;
        text_ += '\n';
    }
    void Raw(const std::string& value) { text_ += value; }

    // CR LF for every line end.
    std::string Bytes() const {
        std::string bytes;
        // The extra sixteenth is room for the added CRs at about one line end in 16 characters;
        // with shorter lines the string simply grows.
        bytes.reserve(text_.size() + text_.size() / 16);
        for (const char c : text_) {
            if (c == '\n') {
                bytes += '\r';
            }
            bytes += c;
        }
        return bytes;
    }

  private:
    std::string text_;
};

bool ExternalRouter() {
    return EDITION == EDITION_TS_ROUTER && Router.type != ROUTER_TYPE_INTERN;
}

// The labels stand in the order in which FileReader reads them, and it skips none that the version
// calls for. A new label needs its place in the reader as well, behind a version check so that
// older files still load.
void ComposeHeader(Composer& file, std::size_t entries) {
    file.Raw(FirstLine());
    file.Block(kLabelVersion, kVersion);
    file.Block(kLabelQvxAddress, Qvx.agentAddress);
    file.Block(kLabelQvxCommunity, Qvx.community);
    if (EDITION == EDITION_TS_ROUTER) {
        file.Block(kLabelRouterType, Router.type);
        // The same cases as in FileReader::RouterSettings: an internal router has no further
        // router labels, and only the HALO type has a community.
        if (Router.type != ROUTER_TYPE_INTERN) {
            file.Block(kLabelRouterOutput, std::to_string(IntegerOf(NUMERIC_ROUTER_OUTPUT)));
            file.Block(kLabelRouterAddress, Router.address);
            if (Router.type == ROUTER_TYPE_HALO) {
                file.Block(kLabelRouterCommunity, Router.community);
            }
        }
    }
    file.Block(kLabelFolder, Io.measurementFolder.Get());
    file.Block(kLabelFileMode, TextOf(RING_FILE_MODE));
    file.Block(kLabelFileLimit, TextOf(RING_FILE_LIMIT));
    file.Block(kLabelAutoResume, std::to_string(IntegerOf(RING_RESUME)));
    file.Block(kLabelRecoverMode, std::to_string(Recover.recoverMode.load()));
    file.Block(kLabelExtraTime, std::to_string(IntegerOf(NUMERIC_EXTRA_S_TIME)));
    file.Block(kLabelLogging, std::to_string(IntegerOf(CHECK_LOGGING)));
    file.Block(kLabelEntryCount, std::to_string(entries));
    // Ends the line of the count. The "\n" that opens each entry or closing block then makes the
    // empty line before its label.
    file.Raw("\n");
}

void ComposeEntry(Composer& file, const ConfigurationEntry& entry, std::size_t number) {
    file.Raw("\n");
    file.Line(std::string(kLabelEntry) + ": " + std::to_string(number));
    file.Line(entry.alias);
    file.Line(entry.activePeriod);
    file.Line(entry.monitorConfiguration);
    // With an external router the input is written as the entry holds it; otherwise it is turned
    // into MAC and port, which the load matches to the analyzers of the instrument.
    if (ExternalRouter()) {
        file.Line(entry.input);
    } else {
        std::string line;
        InputStringToMacAndPort(entry.input, line);
        file.Line(line);
    }
    file.Line(entry.inputMode);
    // The reader leaves out these two lines under the same condition; the two conditions must stay
    // alike.
    if (EDITION != EDITION_BASIC) {
        file.Line(std::to_string(entry.measurementTime));
        file.Line(std::to_string(entry.additionalCyclesOnError));
    }
    for (const ParameterLine& parameter : EditionParameterLines()) {
        switch (parameter.kind) {
            case ParameterLine::TEXT:
                file.Line(entry.*parameter.text);
                break;
            case ParameterLine::REAL:
                file.Line(Real(entry.*parameter.real));
                break;
            case ParameterLine::INTEGER:
                file.Line(std::to_string(entry.*parameter.integer));
                break;
        }
    }
}

void ComposeClosing(Composer& file) {
    if (ExternalRouter()) {
        std::string line;
        InputToMacAndPort(Router.analyzerIndex, Router.portNumber, line);
        file.Raw("\n");
        file.Line(kLabelRouterInput);
        // The last line of the file, without a line end.
        file.Raw(line);
    } else if (EDITION == EDITION_IP) {
        for (int analyzer = 0; analyzer < kMaxAnalyzers; ++analyzer) {
            file.Raw("\n");
            // The label counts from 1 where the loop counts from 0: analyzer 0 is written as "...
            // for analyzer 1".
            file.Line(std::string(kLabelTranscoding) + " " + std::to_string(analyzer + 1));
            std::string rings;
            for (int input = 0; input < kMaxPorts; ++input) {
                // The texts are joined without a separator, and the load takes the character at
                // position input for that input. Each ring's text must therefore be exactly one
                // character long.
                rings += TextOf(IpIndicesToCtrlId(analyzer, input));
            }
            file.Line(rings);
        }
    }
}

std::string Composed() {
    // A copy: the history lends its list only until its next change.
    const ConfigurationList* lent = TableGetLastUndoRedoStep();
    // Without a step in the history the file is still complete, with an entry count of 0.
    const ConfigurationList entries = lent != nullptr ? *lent : ConfigurationList{};
    Composer file;
    ComposeHeader(file, entries.size());
    std::size_t number = 0;
    for (const ConfigurationEntry& entry : entries) {
        ComposeEntry(file, entry, ++number);
    }
    ComposeClosing(file);
    return file.Bytes();
}

// "/x/y.cfg" gives "/x", "/y.cfg" gives "/", and a bare "y.cfg" gives ".", the current folder.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A write may take fewer bytes than asked: if 4096 of 10000 are taken, the next one starts at 4096
// with 5904 left. On failure errno is left for the caller, who must read it before any other call.
bool WriteAll(int descriptor, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

std::string Reason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Writes bytes over path through a temporary file beside it. Returns 0 when
// saved, else the error number of the step that failed (the old file is then
// untouched and the temporary one gone).
int WriteReplacing(const std::string& path, const std::string& bytes) {
    // The temporary file has to lie in the target's folder, because rename cannot move a file to
    // another file system.
    const std::string folder = FolderOf(path);
    // mkostemp replaces the X's in place, so from then on this string is the real name that the
    // rename and the unlink use.
    std::string temporary = folder + "/.orvane-save-XXXXXX";
    // mkostemp creates the file exclusively, readable by its owner only.
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return errno;
    }
    OpenFile& file = TheOpenFile();
    int error = 0;
    {
        std::lock_guard<std::mutex> guard(file.mutex);
        AdoptLocked(file, descriptor);
        if (!WriteAll(descriptor, bytes)) {
            error = errno;
        } else if (::fsync(descriptor) != 0) {
            // The data must be on the disk before the rename; otherwise a power failure could
            // leave the new name on a file whose content never arrived.
            error = errno;
        }
        // A close from another thread meanwhile leaves nothing to close
        // here, and the file is not renamed.
        if (file.descriptor != descriptor) {
            error = error != 0 ? error : EBADF;
        } else {
            // Taken out of the record before the close, so that no later CloseLocked closes this
            // number again, when it may already belong to another file.
            file.descriptor = -1;
            Io.settingsFileHandle = -1;
            // A close can still report a failed write, so it counts as a step of the save; an
            // earlier error is kept as the reason.
            if (::close(descriptor) != 0 && error == 0) {
                error = errno;
            }
        }
    }
    // Replaces the old file in one step: a reader of path finds either the old file or the new
    // one, never a part. After any error it is skipped.
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename is made durable too.
    SyncFolder(folder);
    return 0;
}

}  // namespace

int SaveSettings(const char* path) {
    // A null path means that the operator picks the file, which also decides below whether a
    // failure is shown and whether the marks change.
    const bool chosen = path == nullptr;
    std::string target;
    if (chosen) {
        if (FileSelectPopup("", "", kFilter, kSaveTitle, FILE_SELECT_SAVE, target) != 1 ||
            target.empty()) {
            return 0;
        }
    } else {
        target = path;
    }

    // Composed() runs before WriteReplacing starts, so the controls and the history are read
    // without holding the file's lock and before the temporary file exists.
    const int error = WriteReplacing(target, Composed());
    if (error != 0) {
        if (chosen) {
            ShowMessageBox(Main.windowHandle,
                           "The settings could not be saved in \"" + target +
                               "\".\n\nReason: " + Reason(error) + ".",
                           kSaveCaption);
        }
        return 0;
    }

    if (chosen) {
        std::string shown;
        CopyNthLastCharacters(target, 60, shown);
        // Only the last 60 characters of the path are kept for display, as a load does; target
        // itself stays whole.
        Gui.settingsFileName.Set(shown);
        Gui.settingsChanged = 0;
        SetCtrlAttribute(Gui.mainPanel, TIMER_TITLE_UPDATE, CtrlAttr::Enabled, 1);
        SetQvxRegistryOrvaneInfo(nullptr);
        Io.wantToSave = 0;
    }
    return 1;
}
