// The settings loader fed any bytes as the file the operator chose, in a
// headless program: connected to an instrument of two analyzers, in offline
// configuration, and without a device (whose activation then finds that
// instrument). Beside the sanitizers it checks what a load promises:
//   - the settings file is closed when the load returns;
//   - a load that fails leaves the table as it was;
//   - what a load restored and then saved loads again without a word and
//     saves to the same bytes (the writer and the reader agree).
// The program's folders are created only inside the target's own sandbox:
// mkdir is wrapped at link time, and refuses every other path as a folder
// the program may not write.

#include <ftw.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Edition.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "QvxControl.h"
#include "RouterControl.h"
#include "SettingsFile.h"
#include "Startup.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "UiPopups.h"
#include "UiTable.h"

extern "C" int __real_mkdir(const char* path, mode_t mode);

namespace {

std::string Sandbox;
bool Started = false;
int Messages = 0;

// A path the program may create: inside the sandbox, with no ".." to climb
// out of it.
bool InSandbox(const std::string& path) {
    return path.find("..") == std::string::npos && path.rfind(Sandbox + "/", 0) == 0;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return std::remove(path);
}

void RemoveSandbox() {
    if (!Sandbox.empty()) {
        nftw(Sandbox.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

// The folders that an input's loads made, removed before the next input.
int RemoveMadeFolder(const char* path, const struct stat* status, int, struct FTW* where) {
    if (where->level > 0 && S_ISDIR(status->st_mode) &&
        std::string(path).rfind(Sandbox + "/registry", 0) != 0) {
        std::remove(path);
    }
    return 0;
}

void FillInstrument() {
    Qvx.agentAddress = "192.168.1.20";
    Qvx.community = "private";
    Qvx.analyzerCount = 2;
    Qvx.analyzers = {};
    Qvx.analyzers[0].mac = {0x00, 0x0A, 0x1B, 0x00, 0x00, 0x35};
    Qvx.analyzers[0].portCount = 4;
    Qvx.analyzers[1].mac = {0x00, 0x0A, 0x1B, 0x00, 0x01, 0x7F};
    Qvx.analyzers[1].portCount = 2;
    for (Analyzer& analyzer : Qvx.analyzers) {
        for (int p = 0; p < analyzer.portCount; ++p) {
            AnalyzerPort& port = analyzer.ports[static_cast<std::size_t>(p)];
            port.capability.fill(1);
            AdjustPortCapability(port.capability);
            port.usable = PortUsableInEdition(EDITION, Router.type, port.capability);
        }
    }
    Qvx.analyzers[0].ports[0].hasW61 = 1;
    Qvx.monitorConfigurations = {{"Default", {}}, {"Strict", {}}};
    Router.inputCount = 16;
}

std::string ReadAll(const std::string& path) {
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            bytes.append(buffer, got);
        }
        std::fclose(file);
    }
    return bytes;
}

void WriteAll(const std::string& path, const std::uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::abort();
    }
}

void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "settings_load_fuzz: %s\n", what);
        std::abort();
    }
}

enum class Start { CONNECTED, OFFLINE, NO_DEVICE };

// A fresh table of one row, the program in the given state.
void Prepare(Start start) {
    Init_RouterControl();
    Main.offlineMode = start == Start::OFFLINE ? 1 : 0;
    Main.state = start == Start::NO_DEVICE ? STATE_NO_DEVICE : STATE_CONFIGURING;
    FillInstrument();
    if (start == Start::OFFLINE) {
        Qvx.analyzerCount = kMaxAnalyzers;
        for (Analyzer& analyzer : Qvx.analyzers) {
            analyzer.portCount = kMaxPorts;
            for (AnalyzerPort& port : analyzer.ports) {
                port.usable = 1;
            }
        }
    }
    SetConfigurationListToTable({}, 0);
    TableClearUndoRedoSteps();
    NewTableRow(0);
}

std::string Alias(int row) {
    std::string text;
    GetTableCellVal(Table.panel, Table.control, MakePoint(3, row), text);
    return text;
}

int Load(const std::string& path) {
    SetPopupAnswerer([path](const PopupRequest& request) {
        PopupAnswer answer;
        answer.accepted = request.kind != PopupKind::YesNo;
        if (request.kind == PopupKind::FileOpen) {
            answer.path = path;
        } else if (request.kind == PopupKind::Folder) {
            answer.path = Sandbox;
        } else if (request.kind == PopupKind::Message) {
            ++Messages;
        }
        return answer;
    });
    const int rows = Table.rows;
    const std::string alias = Alias(1);
    const int result = LoadSettings(nullptr);
    SetPopupAnswerer(nullptr);
    Require(Io.settingsFileHandle == -1, "the settings file is still open");
    Require(result == 1 || (Table.rows == rows && Alias(1) == alias),
            "a failed load changed the table");
    return result;
}

}  // namespace

extern "C" int __wrap_mkdir(const char* path, mode_t mode) {
    if (!Started || InSandbox(path)) {
        return __real_mkdir(path, mode);
    }
    // Outside: what the program may not write, unless it is there already.
    struct stat status {};
    errno = stat(path, &status) == 0 ? EEXIST : EACCES;
    return -1;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    (void)argc;
    (void)argv;
    char folder[] = "/tmp/orvane-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::abort();
    }
    Sandbox = folder;
    std::atexit(RemoveSandbox);
    setenv("ORVANE_REGISTRY", (Sandbox + "/registry").c_str(), 1);
    setenv("ORVANE_HEADLESS", "1", 1);
    static char name[] = "orvane";
    static char* arguments[] = {name, nullptr};
    if (StartUpProgram(1, arguments) != 0) {
        std::abort();
    }
    LoadSettingsActivationHook = [] {
        FillInstrument();
        Main.state = STATE_CONFIGURING;
    };
    Started = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nftw(Sandbox.c_str(), RemoveMadeFolder, 16, FTW_DEPTH | FTW_PHYS);
    const std::string input = Sandbox + "/input.cfg";
    WriteAll(input, data, size);
    for (const Start start : {Start::CONNECTED, Start::OFFLINE, Start::NO_DEVICE}) {
        Prepare(start);
        if (Load(input) != 1 || start != Start::CONNECTED) {
            continue;
        }
        // Saved, loaded again and saved again: the same bytes, and no word
        // from the second load.
        const std::string first = Sandbox + "/first.cfg";
        const std::string second = Sandbox + "/second.cfg";
        Require(SaveSettings(first.c_str()) == 1, "the first save failed");
        Prepare(start);
        Messages = 0;
        Require(Load(first) == 1, "what was saved does not load");
        Require(Messages == 0, "what was saved loads with a message");
        Require(SaveSettings(second.c_str()) == 1, "the second save failed");
        Require(ReadAll(first) == ReadAll(second), "a saved file saves to other bytes");
    }
    return 0;
}
