/*
 * Publishes this running instance in the registry of an instrument host computer and reads the
 * user's rights from there. Each public operation except the key naming first asks
 * RunningOnWhichQvx, so off a host nothing is written. The instance key's name is built anew on
 * every call from family, edition and the current session stamp, so writing, status updates and
 * deletion meet on one key only while that stamp stays the same.
 */
#include "QvxHostSwControl.h"

#include <unistd.h>

#include "Edition.h"
#include "GuiRecord.h"
#include "QvxControl.h"
#include "RecoverRecord.h"
#include "Registry.h"
#include "RouterControl.h"
#include "qvxTexts.h"

namespace {

constexpr const char* kPlatformKey = "SOFTWARE\\Tarvik\\SoftwarePlatform\\";
constexpr const char* kInfoKey = "\\Orvane Info";
// The host software's value is read into a buffer of this many bytes,
// terminating NUL included; a longer one does not count.
constexpr std::size_t kMaterialNumberBytes = 500;

// An empty value still marks a host. With the terminator counted, 499 characters are accepted and
// 500 are not.
bool HasMaterialNumber(const std::string& family) {
    std::string text;
    return RegistryReadString(REGISTRY_LOCAL_MACHINE, kPlatformKey + family, "MaterialNumber",
                              text) == REGISTRY_OK &&
           text.size() + 1 <= kMaterialNumberBytes;
}

// Sets the digit of a port (1 to 4) in the analyzer's "Input"; creates the
// analyzer's subkey whatever the port.
void MarkInputPort(const std::string& instanceKey, int analyzer, int port) {
    // The analyzer index is used unchecked, so callers must pass one that lies within the array.
    std::string mac;
    QVX_MACToS256(Qvx.analyzers[static_cast<std::size_t>(analyzer)].mac, mac);
    const std::string key = instanceKey + "\\" + mac;
    RegistryCreateKey(REGISTRY_LOCAL_MACHINE, key);
    std::uint32_t value = 0;
    if (RegistryReadDword(REGISTRY_LOCAL_MACHINE, key, "Input", value) != REGISTRY_OK) {
        value = 0;
    }
    // The digits are taken apart so that ports marked earlier survive: 1010 holds ports 2 and 4,
    // and marking port 1 turns it into 1011. Setting a digit instead of adding to it keeps a port
    // used by several entries at 1.
    std::uint32_t digits[4] = {value % 10, (value % 100) / 10, (value % 1000) / 100, value / 1000};
    if (port >= 1 && port <= kMaxPorts) {
        digits[port - 1] = 1;
    }
    RegistryWriteDword(REGISTRY_LOCAL_MACHINE, key, "Input",
                       1000 * digits[3] + 100 * digits[2] + 10 * digits[1] + digits[0]);
}

bool IsAnalyzerIndex(int analyzer) {
    return analyzer >= 0 && analyzer < kMaxAnalyzers;
}

}  // namespace

// The registry is asked on every call and nothing is remembered, so the answer follows a change
// made while the program runs.
int RunningOnWhichQvx(std::string* family) {
    for (const char* candidate : {"QVX", "QVXS"}) {
        if (HasMaterialNumber(candidate)) {
            if (family != nullptr) {
                *family = candidate;
            }
            return 1;
        }
    }
    return 0;
}

// The result of the host check is not looked at: off a host the family stays empty and the name
// lacks that part.
void ProcessOrvaneRegKeyName(std::string& name) {
    std::string family;
    RunningOnWhichQvx(&family);
    name = kPlatformKey + family + kInfoKey + "\\" + std::string(1, EDITION) + "_" +
           Recover.sessionStamp.Get();
}

int SetQvxRegistryOrvaneInfo(const ConfigurationList* list) {
    if (RunningOnWhichQvx() == 0) {
        return 0;
    }
    std::string key;
    ProcessOrvaneRegKeyName(key);
    // Deleting first removes the analyzer subkeys of the previous list. Without it MarkInputPort
    // would read their old digits and keep ports that are no longer in use.
    RegistryDeleteKey(REGISTRY_LOCAL_MACHINE, key);
    RegistryCreateKey(REGISTRY_LOCAL_MACHINE, key);
    const std::string settingsFile = Gui.settingsFileName.Get();
    RegistryWriteString(REGISTRY_LOCAL_MACHINE, key, "Config File",
                        settingsFile.empty() ? "not connected" : settingsFile);
    RegistryWriteDword(REGISTRY_LOCAL_MACHINE, key, "ID", static_cast<std::uint32_t>(getpid()));
    RegistryWriteDword(REGISTRY_LOCAL_MACHINE, key, "Status", 1);
    // Without a list the instance is still announced, but no ports remain published, since the old
    // subkeys went with the key.
    if (list == nullptr) {
        return 1;
    }
    // With an external router the entries are not consulted; at most the one port the router feeds
    // is marked.
    if (EDITION == EDITION_TS_ROUTER && Router.type != ROUTER_TYPE_INTERN) {
        // With no router-fed port chosen there is no port to name.
        if (RouterFeedsInstrumentPort(Router)) {
            MarkInputPort(key, Router.analyzerIndex, Router.portNumber);
        }
        return 1;
    }
    for (const ConfigurationEntry& entry : *list) {
        // An entry whose input matched no analyzer names none.
        if (IsAnalyzerIndex(entry.analyzer)) {
            MarkInputPort(key, entry.analyzer, entry.port);
        }
    }
    return 1;
}

int DeleteQvxRegistryOrvaneInfo() {
    if (RunningOnWhichQvx() == 0) {
        return 0;
    }
    std::string key;
    ProcessOrvaneRegKeyName(key);
    RegistryDeleteKey(REGISTRY_LOCAL_MACHINE, key);
    return 1;
}

// Off a host there is no host software to restrict the user, so full rights apply.
int GetQvxUserMode() {
    std::string family;
    if (RunningOnWhichQvx(&family) == 0) {
        return USER_MODE_ADMINISTRATOR;
    }
    std::uint32_t level = 0;
    if (RegistryReadDword(REGISTRY_LOCAL_MACHINE, kPlatformKey + family + kInfoKey, "User mode",
                          level) != REGISTRY_OK) {
        // Rights the host software does not state are not granted.
        return USER_MODE_USER;
    }
    // Callers grant rights to levels below a bound, so a value that turned negative in the
    // conversion, such as 4294967295 becoming -1, would pass as administrator; it is mapped to the
    // least rights instead.
    return level > static_cast<std::uint32_t>(INT32_MAX) ? USER_MODE_USER : static_cast<int>(level);
}

// Changes only this one value, so the settings file, process id and port subkeys already published
// stay in place.
int SetQvxRegistryOrvaneStatus(int status) {
    if (RunningOnWhichQvx() == 0) {
        return 0;
    }
    std::string key;
    ProcessOrvaneRegKeyName(key);
    RegistryWriteDword(REGISTRY_LOCAL_MACHINE, key, "Status", static_cast<std::uint32_t>(status));
    return 1;
}
