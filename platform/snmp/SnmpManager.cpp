#include "SnmpManager.h"

// Net-SNMP stays inside this file: its headers define words such as READ,
// WRITE, TRUE and FALSE that would leak into every module.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Debian builds the library without its reentrant option, so its own locks do
// nothing: opening and closing sessions and starting and shutting the library
// down touch shared lists and must not overlap. Requests on different
// sessions may.
std::mutex libraryMutex;
bool libraryStarted = false;
// The library leaks what it set up when it is started a second time.
bool libraryEnded = false;
// Sessions whose library handle still exists; the library may shut down only
// when none does.
int liveSessions = 0;

// The library insists on a persistent folder even when it keeps no state; it
// gets a private one that goes away with the process.
char persistentFolder[256] = "";

thread_local int lastError = 0;

bool Fail(int errorNumber) {
    lastError = errorNumber;
    return false;
}

void RemovePersistentFolder() {
    if (persistentFolder[0] != '\0') {
        std::error_code ec;
        std::filesystem::remove_all(persistentFolder, ec);
        persistentFolder[0] = '\0';
    }
}

bool MakePersistentFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orvane-snmp-XXXXXX";
    if (pattern.size() >= sizeof(persistentFolder)) {
        pattern = "/tmp/orvane-snmp-XXXXXX";
    }
    std::strcpy(persistentFolder, pattern.c_str());
    if (mkdtemp(persistentFolder) == nullptr) {
        persistentFolder[0] = '\0';
        return false;
    }
    // The library makes this folder in init_snmp and logs that it did unless
    // it is there already.
    const std::string certIndexes = std::string(persistentFolder) + "/cert_indexes";
    if (mkdir(certIndexes.c_str(), 0700) != 0) {
        RemovePersistentFolder();
        return false;
    }
    static bool removalRegistered = false;
    if (!removalRegistered) {
        removalRegistered = true;
        std::atexit(RemovePersistentFolder);
    }
    return true;
}

// Called with libraryMutex held.
bool StartLibrary() {
    if (libraryStarted) {
        return true;
    }
    if (libraryEnded) {
        return Fail(SNMP_ERROR_LIBRARY);
    }
    if (!MakePersistentFolder()) {
        return Fail(errno != 0 ? errno : SNMP_ERROR_LIBRARY);
    }
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, persistentFolder);
    // OIDs are numeric throughout: no MIB file is looked for or read.
    netsnmp_set_mib_directory("");
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_OID_OUTPUT_FORMAT,
                       NETSNMP_OID_OUTPUT_NUMERIC);
    // The program never prints; what the library would log is dropped.
    netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_EMERG);
    SOCK_STARTUP;
    init_snmp("orvane");
    libraryStarted = true;
    return true;
}

struct Session {
    void* handle = nullptr;

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        if (handle != nullptr) {
            std::lock_guard<std::mutex> guard(libraryMutex);
            snmp_sess_close(handle);
            --liveSessions;
        }
    }
};

// Handles map to sessions so that a stale or invented handle is refused
// instead of reaching the library. The map's lock is held only to look up.
std::mutex sessionsMutex;
std::map<SnmpSession, std::shared_ptr<Session>> sessions;
SnmpSession nextSession = 1;

std::shared_ptr<Session> FindSession(SnmpSession session) {
    std::lock_guard<std::mutex> guard(sessionsMutex);
    const auto found = sessions.find(session);
    return found == sessions.end() ? nullptr : found->second;
}

// The error number of a failed request, from what the library says of it.
int RequestError(void* handle) {
    int systemError = 0;
    int libraryError = 0;
    char* text = nullptr;
    snmp_sess_error(handle, &systemError, &libraryError, &text);
    std::free(text);
    switch (libraryError) {
        case SNMPERR_TIMEOUT:
            return SNMP_ERROR_TIMEOUT;
        case SNMPERR_TOO_LONG:
        case SNMPERR_BAD_ASN1_BUILD:
            return SNMP_ERROR_BAD_REQUEST;
        case SNMPERR_BAD_SENDTO:
        case SNMPERR_BAD_RECVFROM:
            return systemError != 0 ? systemError : SNMP_ERROR_LIBRARY;
        default:
            return SNMP_ERROR_LIBRARY;
    }
}

// An OID in the library's form, on the stack: requests are the hot path.
struct LibraryOid {
    oid ids[MAX_OID_LEN];
    std::size_t length = 0;
};

bool ToLibraryOid(const AsnObjectIdentifier& name, LibraryOid& converted) {
    if (name.empty() || name.size() > MAX_OID_LEN) {
        return false;
    }
    std::copy(name.begin(), name.end(), converted.ids);
    converted.length = name.size();
    return true;
}

// Adds one binding to the request; false when its value cannot be encoded.
bool AddBinding(netsnmp_pdu* pdu, int requestType, const SnmpVarBind& binding) {
    LibraryOid name;
    if (!ToLibraryOid(binding.name, name)) {
        return false;
    }
    const AsnAny& value = binding.value;
    const std::uint8_t type = requestType == SNMP_REQUEST_SET ? value.asnType : ASN_TYPE_NULL;
    netsnmp_variable_list* added = nullptr;
    switch (type) {
        case ASN_TYPE_NULL:
            added = snmp_add_null_var(pdu, name.ids, name.length);
            break;
        case ASN_TYPE_INTEGER: {
            const long number = static_cast<std::int32_t>(value.number);
            added = snmp_pdu_add_variable(pdu, name.ids, name.length, ASN_INTEGER, &number,
                                          sizeof(number));
            break;
        }
        case ASN_TYPE_COUNTER32:
        case ASN_TYPE_GAUGE32:
        case ASN_TYPE_TIMETICKS:
        case ASN_TYPE_UINTEGER32: {
            const unsigned long number = static_cast<std::uint32_t>(value.number);
            added =
                snmp_pdu_add_variable(pdu, name.ids, name.length, type, &number, sizeof(number));
            break;
        }
        case ASN_TYPE_COUNTER64: {
            const auto bits = static_cast<std::uint64_t>(value.number);
            counter64 number{};
            number.high = static_cast<u_long>(bits >> 32);
            number.low = static_cast<u_long>(bits & 0xffffffffU);
            added = snmp_pdu_add_variable(pdu, name.ids, name.length, ASN_COUNTER64, &number,
                                          sizeof(number));
            break;
        }
        case ASN_TYPE_IP_ADDRESS:
            if (value.octets.size() != 4) {
                return false;
            }
            added = snmp_pdu_add_variable(pdu, name.ids, name.length, ASN_IPADDRESS,
                                          value.octets.data(), value.octets.size());
            break;
        case ASN_TYPE_OCTET_STRING:
        case ASN_TYPE_OPAQUE: {
            static const std::uint8_t none = 0;
            const std::uint8_t* octets = value.octets.empty() ? &none : value.octets.data();
            added = snmp_pdu_add_variable(pdu, name.ids, name.length, type, octets,
                                          value.octets.size());
            break;
        }
        case ASN_TYPE_OBJECT_IDENTIFIER: {
            LibraryOid target;
            if (!ToLibraryOid(value.oid, target)) {
                return false;
            }
            added = snmp_pdu_add_variable(pdu, name.ids, name.length, ASN_OBJECT_ID, target.ids,
                                          target.length * sizeof(oid));
            break;
        }
        default:
            return false;
    }
    return added != nullptr;
}

// Replaces value with what the reply holds.
void ReadValue(const netsnmp_variable_list& variable, AsnAny& value) {
    value.asnType = variable.type;
    value.number = 0;
    value.octets.clear();
    value.oid.clear();
    switch (variable.type) {
        case ASN_INTEGER:
            value.number = static_cast<std::int32_t>(*variable.val.integer);
            break;
        case ASN_COUNTER:
        case ASN_GAUGE:
        case ASN_TIMETICKS:
        case ASN_UINTEGER:
            value.number = static_cast<std::uint32_t>(*variable.val.integer);
            break;
        case ASN_COUNTER64: {
            const std::uint64_t high = variable.val.counter64->high & 0xffffffffU;
            const std::uint64_t low = variable.val.counter64->low & 0xffffffffU;
            value.number = static_cast<std::int64_t>((high << 32) | low);
            break;
        }
        case ASN_OCTET_STR:
        case ASN_IPADDRESS:
        case ASN_OPAQUE:
            if (variable.val.string != nullptr) {
                value.octets.assign(variable.val.string, variable.val.string + variable.val_len);
            }
            break;
        case ASN_OBJECT_ID:
            if (variable.val.objid != nullptr) {
                value.oid.assign(variable.val.objid,
                                 variable.val.objid + variable.val_len / sizeof(oid));
            }
            break;
        default:
            break;
    }
}

bool SameName(const netsnmp_variable_list& variable, const AsnObjectIdentifier& name) {
    return variable.name_length == name.size() &&
           std::equal(name.begin(), name.end(), variable.name);
}

}  // namespace

SnmpSession SnmpMgrOpen(const std::string& agentAddress, const std::string& community,
                        int timeoutMs, int retries) {
    // Only a plain IPv4 address: the library would otherwise resolve host
    // names, which can take a network round trip, and take a ":port" suffix.
    in_addr address{};
    if (agentAddress.find(':') != std::string::npos ||
        inet_pton(AF_INET, agentAddress.c_str(), &address) != 1) {
        Fail(SNMP_ERROR_BAD_ADDRESS);
        return 0;
    }
    if (timeoutMs < 0 || retries < 0) {
        Fail(SNMP_ERROR_BAD_REQUEST);
        return 0;
    }
    const std::string peer = "udp:" + agentAddress + ":" + std::to_string(SNMP_AGENT_PORT);
    auto session = std::make_shared<Session>();
    {
        std::lock_guard<std::mutex> guard(libraryMutex);
        if (!StartLibrary()) {
            return 0;
        }
        netsnmp_session settings;
        snmp_sess_init(&settings);
        settings.version = SNMP_VERSION_1;
        settings.peername = const_cast<char*>(peer.c_str());
        settings.community = reinterpret_cast<u_char*>(const_cast<char*>(community.data()));
        settings.community_len = community.size();
        settings.timeout = static_cast<long>(timeoutMs) * 1000L;
        settings.retries = retries;
        errno = 0;
        session->handle = snmp_sess_open(&settings);
        if (session->handle == nullptr) {
            Fail(errno != 0 ? errno : SNMP_ERROR_LIBRARY);
            return 0;
        }
        ++liveSessions;
    }
    std::lock_guard<std::mutex> guard(sessionsMutex);
    const SnmpSession handle = nextSession++;
    sessions.emplace(handle, std::move(session));
    return handle;
}

bool SnmpMgrRequest(SnmpSession session, int requestType, SnmpVarBindList& list, int& errorStatus,
                    int& errorIndex) {
    int command = 0;
    switch (requestType) {
        case SNMP_REQUEST_GET:
            command = SNMP_MSG_GET;
            break;
        case SNMP_REQUEST_GETNEXT:
            command = SNMP_MSG_GETNEXT;
            break;
        case SNMP_REQUEST_SET:
            command = SNMP_MSG_SET;
            break;
        default:
            return Fail(SNMP_ERROR_BAD_REQUEST);
    }
    const std::shared_ptr<Session> open = FindSession(session);
    if (open == nullptr) {
        return Fail(SNMP_ERROR_NO_SESSION);
    }
    netsnmp_pdu* request = snmp_pdu_create(command);
    if (request == nullptr) {
        return Fail(ENOMEM);
    }
    for (const SnmpVarBind& binding : list) {
        if (!AddBinding(request, requestType, binding)) {
            snmp_free_pdu(request);
            return Fail(SNMP_ERROR_BAD_REQUEST);
        }
    }
    netsnmp_pdu* reply = nullptr;
    // The library frees the request whatever happens.
    const int outcome = snmp_sess_synch_response(open->handle, request, &reply);
    if (outcome != STAT_SUCCESS || reply == nullptr) {
        if (reply != nullptr) {
            snmp_free_pdu(reply);
        }
        return Fail(outcome == STAT_TIMEOUT ? SNMP_ERROR_TIMEOUT : RequestError(open->handle));
    }
    errorStatus = static_cast<int>(reply->errstat);
    errorIndex = static_cast<int>(reply->errindex);
    if (errorStatus != 0) {
        // An error reply's bindings are the request's own (or none); the
        // caller goes by the status and index only.
        snmp_free_pdu(reply);
        return true;
    }
    // Callers decode reply binding k into request binding k's destination,
    // so a reply that does not pair up one to one is refused here.
    std::size_t count = 0;
    bool matches = true;
    for (const netsnmp_variable_list* variable = reply->variables; variable != nullptr && matches;
         variable = variable->next_variable) {
        matches = count < list.size() &&
                  (requestType == SNMP_REQUEST_GETNEXT || SameName(*variable, list[count].name));
        ++count;
    }
    if (!matches || count != list.size()) {
        snmp_free_pdu(reply);
        return Fail(SNMP_ERROR_REPLY_MISMATCH);
    }
    std::size_t k = 0;
    for (const netsnmp_variable_list* variable = reply->variables; variable != nullptr;
         variable = variable->next_variable, ++k) {
        if (requestType == SNMP_REQUEST_GETNEXT) {
            list[k].name.assign(variable->name, variable->name + variable->name_length);
        }
        ReadValue(*variable, list[k].value);
    }
    snmp_free_pdu(reply);
    return true;
}

bool SnmpMgrStrToOid(const std::string& text, AsnObjectIdentifier& result) {
    // Every binding's OID passes through here: parse in place, allocate once.
    const char* position = text.data();
    const char* const end = position + text.size();
    if (position != end && *position == '.') {
        ++position;
    }
    std::uint32_t parsed[MAX_OID_LEN];
    std::size_t count = 0;
    while (true) {
        if (position == end || *position < '0' || *position > '9' || count == MAX_OID_LEN) {
            return false;
        }
        std::uint64_t number = 0;
        while (position != end && *position >= '0' && *position <= '9') {
            number = number * 10 + static_cast<std::uint64_t>(*position - '0');
            if (number > 0xffffffffULL) {
                return false;
            }
            ++position;
        }
        parsed[count++] = static_cast<std::uint32_t>(number);
        if (position == end) {
            break;
        }
        if (*position != '.') {
            return false;
        }
        ++position;
    }
    // The first two arcs share one encoded sub-identifier: only 0, 1 and 2
    // exist at the top, with at most 39 below 0 and 1.
    if (count < 2 || parsed[0] > 2 || (parsed[0] < 2 && parsed[1] > 39)) {
        return false;
    }
    result.assign(parsed, parsed + count);
    return true;
}

bool SnmpMgrClose(SnmpSession session) {
    std::shared_ptr<Session> closing;
    {
        std::lock_guard<std::mutex> guard(sessionsMutex);
        const auto found = sessions.find(session);
        if (found == sessions.end()) {
            return Fail(SNMP_ERROR_NO_SESSION);
        }
        closing = std::move(found->second);
        sessions.erase(found);
    }
    // The library handle closes when the last user lets go, outside the map's lock.
    closing.reset();
    return true;
}

int SnmpMgrLastError() {
    return lastError;
}

std::optional<std::string> SnmpMgrErrorText(int errorNumber) {
    switch (errorNumber) {
        case SNMP_ERROR_TIMEOUT:
            return std::nullopt;
        case SNMP_ERROR_BAD_ADDRESS:
            return "The agent address is not an IPv4 address";
        case SNMP_ERROR_NO_SESSION:
            return "The SNMP session is not open";
        case SNMP_ERROR_BAD_REQUEST:
            return "The SNMP request cannot be encoded";
        case SNMP_ERROR_REPLY_MISMATCH:
            return "The agent's reply does not match the request";
        case SNMP_ERROR_LIBRARY:
            return "The SNMP library failed";
        default:
            break;
    }
    // English whatever the user's language, and safe on any thread.
    const char* text = errorNumber > 0 ? strerrordesc_np(errorNumber) : nullptr;
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::string(text);
}

bool SnmpMgrCleanup() {
    std::lock_guard<std::mutex> guard(libraryMutex);
    if (liveSessions > 0) {
        return false;
    }
    if (libraryStarted) {
        snmp_shutdown("orvane");
        SOCK_CLEANUP;
        libraryStarted = false;
        RemovePersistentFolder();
    }
    libraryEnded = true;
    return true;
}
