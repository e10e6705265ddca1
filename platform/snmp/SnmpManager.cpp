#include "SnmpManager.h"
#include "SnmpReply.h"

#include "SnmpLibrary.h"

// Net-SNMP stays inside this file: its headers define words such as READ,
// WRITE, TRUE and FALSE that would leak into every module.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
// The wait for a reply selects on the library's own descriptor sets.
#include <net-snmp/library/large_fd_set.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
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

// The library reads and keeps its state in a persistent folder, the program
// keeps none: the one it names lies under a device, so the library can neither
// make it nor find anything in it. Nothing is made for it either, which a
// program killed while the library starts would leave behind.
constexpr const char* kNoPersistentFolder = "/dev/null/orvane-snmp";

thread_local int lastError = 0;

bool Fail(int errorNumber) {
    lastError = errorNumber;
    return false;
}

// Called with libraryMutex held.
bool StartLibrary(const std::function<void()>& beforeInit) {
    if (libraryStarted) {
        return true;
    }
    if (libraryEnded) {
        return Fail(SNMP_ERROR_LIBRARY);
    }
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR,
                          kNoPersistentFolder);
    // OIDs are numeric throughout: no MIB file is looked for or read.
    netsnmp_set_mib_directory("");
    netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_OID_OUTPUT_FORMAT,
                       NETSNMP_OID_OUTPUT_NUMERIC);
    // The program never prints; what the library would log is dropped.
    netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_EMERG);
    if (beforeInit) {
        beforeInit();
    }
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
    // Every binding's name passes through here: four at a time, which the
    // compiler turns into vector moves.
    const std::uint32_t* from = name.data();
    const std::size_t length = name.size();
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        converted.ids[i] = from[i];
        converted.ids[i + 1] = from[i + 1];
        converted.ids[i + 2] = from[i + 2];
        converted.ids[i + 3] = from[i + 3];
    }
    for (; i < length; ++i) {
        converted.ids[i] = from[i];
    }
    converted.length = length;
    return true;
}

// Adds one binding of a GET or GETNEXT request; false when its name cannot
// be encoded.
bool AddNullBinding(netsnmp_pdu* pdu, const AsnObjectIdentifier& name) {
    LibraryOid converted;
    return ToLibraryOid(name, converted) &&
           snmp_add_null_var(pdu, converted.ids, converted.length) != nullptr;
}

// Adds one binding to the request; false when its value cannot be encoded.
bool AddBinding(netsnmp_pdu* pdu, int requestType, const SnmpVarBind& binding) {
    const AsnAny& value = binding.value;
    const std::uint8_t type = requestType == SNMP_REQUEST_SET ? value.asnType : ASN_TYPE_NULL;
    if (type == ASN_TYPE_NULL) {
        return AddNullBinding(pdu, binding.name);
    }
    LibraryOid name;
    if (!ToLibraryOid(binding.name, name)) {
        return false;
    }
    netsnmp_variable_list* added = nullptr;
    switch (type) {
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

// The value that the reply holds, read in place.
AsnValueView ViewOf(const netsnmp_variable_list& variable) {
    AsnValueView value;
    value.asnType = variable.type;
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
                value.octets = {variable.val.string, variable.val_len};
            }
            break;
        default:
            break;
    }
    return value;
}

// Replaces value with what the reply holds.
void ReadValue(const netsnmp_variable_list& variable, AsnAny& value) {
    const AsnValueView view = ViewOf(variable);
    value.asnType = view.asnType;
    value.number = view.number;
    value.octets.assign(view.octets.begin(), view.octets.end());
    value.oid.clear();
    if (variable.type == ASN_OBJECT_ID && variable.val.objid != nullptr) {
        value.oid.assign(variable.val.objid, variable.val.objid + variable.val_len / sizeof(oid));
    }
}

bool SameName(const netsnmp_variable_list& variable, const AsnObjectIdentifier& name) {
    const std::size_t length = name.size();
    if (variable.name_length != length) {
        return false;
    }
    // Every reply binding's name is checked: four sub-identifiers at a time,
    // without a branch for each.
    const oid* replied = variable.name;
    const std::uint32_t* sent = name.data();
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        const oid differ = (replied[i] ^ sent[i]) | (replied[i + 1] ^ sent[i + 1]) |
                           (replied[i + 2] ^ sent[i + 2]) | (replied[i + 3] ^ sent[i + 3]);
        if (differ != 0) {
            return false;
        }
    }
    oid differ = 0;
    for (; i < length; ++i) {
        differ |= replied[i] ^ sent[i];
    }
    return differ == 0;
}

// One request's wait for its reply, kept as the library's synchronous call
// keeps it, except that the reply is read while the library holds it instead
// of being copied for the caller first: every reply's bindings would
// otherwise be allocated and freed twice.
struct Wait {
    int reqid = 0;
    bool waiting = false;
    int status = STAT_SUCCESS;
    bool replied = false;
    void (*read)(const netsnmp_pdu& reply, void* reader) = nullptr;
    void* reader = nullptr;
    // What reading the reply threw; it is thrown again once the library is
    // out of the way.
    std::exception_ptr failure;
};

// The session's callback during the wait: what the synchronous call's own
// callback does with each event, the copy of the reply aside.
int OnEvent(int op, netsnmp_session* session, int reqid, netsnmp_pdu* pdu, void* magic) {
    Wait& wait = *static_cast<Wait*>(magic);
    if (reqid != wait.reqid && pdu != nullptr && pdu->command != SNMP_MSG_REPORT) {
        // A late reply to an earlier request.
        return 0;
    }
    wait.waiting = false;
    if (op == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu != nullptr) {
        if (pdu->command == SNMP_MSG_REPORT) {
            const int reportType = snmpv3_get_report_type(pdu);
            if (SNMPV3_IGNORE_UNAUTH_REPORTS || reportType == SNMPERR_NOT_IN_TIME_WINDOW) {
                wait.waiting = true;
            }
            wait.status = STAT_ERROR;
            session->s_snmp_errno = reportType;
        } else if (pdu->command == SNMP_MSG_RESPONSE) {
            wait.status = STAT_SUCCESS;
            session->s_snmp_errno = SNMPERR_SUCCESS;
            wait.replied = true;
            try {
                wait.read(*pdu, wait.reader);
            } catch (...) {
                wait.failure = std::current_exception();
            }
        } else {
            wait.status = STAT_ERROR;
            session->s_snmp_errno = SNMPERR_PROTOCOL;
            return 0;
        }
    } else if (op == NETSNMP_CALLBACK_OP_TIMED_OUT) {
        wait.status = STAT_TIMEOUT;
        session->s_snmp_errno = SNMPERR_TIMEOUT;
    } else if (op == NETSNMP_CALLBACK_OP_SEC_ERROR) {
        if (wait.status == STAT_SUCCESS) {
            wait.status = STAT_ERROR;
            session->s_snmp_errno = SNMPERR_GENERR;
        }
    } else if (op == NETSNMP_CALLBACK_OP_DISCONNECT) {
        wait.status = STAT_ERROR;
        session->s_snmp_errno = SNMPERR_ABORT;
    }
    return 1;
}

// Sends the request (which the library frees whatever happens) and waits for
// its reply, which read(reply) reads in place; what read throws is thrown
// here. False with the failure set when no reply came.
template <typename Read>
bool Exchange(const Session& open, netsnmp_pdu* request, Read& read) {
    netsnmp_session* session = snmp_sess_session(open.handle);
    if (session == nullptr) {
        snmp_free_pdu(request);
        return Fail(SNMP_ERROR_LIBRARY);
    }
    Wait wait;
    wait.read = [](const netsnmp_pdu& reply, void* reader) {
        (*static_cast<Read*>(reader))(reply);
    };
    wait.reader = &read;
    const snmp_callback savedCallback = session->callback;
    void* const savedMagic = session->callback_magic;
    session->callback = OnEvent;
    session->callback_magic = &wait;
    netsnmp_large_fd_set fds;
    netsnmp_large_fd_set_init(&fds, FD_SETSIZE);
    wait.reqid = snmp_sess_send(open.handle, request);
    if (wait.reqid == 0) {
        snmp_free_pdu(request);
        wait.status = STAT_ERROR;
    } else {
        wait.waiting = true;
    }
    while (wait.waiting) {
        int fdCount = 0;
        NETSNMP_LARGE_FD_ZERO(&fds);
        int block = NETSNMP_SNMPBLOCK;
        timeval timeout{};
        snmp_sess_select_info2_flags(open.handle, &fdCount, &fds, &timeout, &block,
                                     NETSNMP_SELECT_NOALARMS);
        const int ready = netsnmp_large_fd_set_select(fdCount, &fds, nullptr, nullptr,
                                                      block == 1 ? nullptr : &timeout);
        if (ready > 0) {
            snmp_sess_read2(open.handle, &fds);
        } else if (ready == 0) {
            snmp_sess_timeout(open.handle);
        } else if (errno != EINTR) {
            wait.status = STAT_ERROR;
            wait.waiting = false;
        }
    }
    session->callback = savedCallback;
    session->callback_magic = savedMagic;
    netsnmp_large_fd_set_cleanup(&fds);
    if (wait.failure != nullptr) {
        std::rethrow_exception(wait.failure);
    }
    if (wait.status != STAT_SUCCESS || !wait.replied) {
        return Fail(wait.status == STAT_TIMEOUT ? SNMP_ERROR_TIMEOUT : RequestError(open.handle));
    }
    return true;
}

// Callers decode reply binding k into request binding k's destination, so a
// reply must pair up one to one: as many bindings, and (unless walking) the
// same names. nameAt(k) is request binding k's name, or null past the last.
template <typename NameAt>
bool PairsUp(const netsnmp_pdu& reply, std::size_t count, bool sameNames, NameAt nameAt) {
    std::size_t k = 0;
    for (const netsnmp_variable_list* variable = reply.variables; variable != nullptr;
         variable = variable->next_variable, ++k) {
        if (k >= count || (sameNames && !SameName(*variable, nameAt(k)))) {
            return false;
        }
    }
    return k == count;
}

// Reads dotted decimal OID text piece by piece, as if the pieces were one
// text: one leading point at most, then sub-identifiers between points.
class OidTextParser {
  public:
    // False once what was read can no longer start an OID.
    bool Feed(std::string_view piece) {
        // Worked on in locals, which stay in registers.
        State state = state_;
        std::size_t count = count_;
        std::uint64_t number = number_;
        for (const char c : piece) {
            const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
            if (digit <= 9 && state != FAILED) {
                if (state != IN_NUMBER) {
                    if (count == MAX_OID_LEN) {
                        return Fail();
                    }
                    number = 0;
                    state = IN_NUMBER;
                }
                number = number * 10 + digit;
                if (number > 0xffffffffULL) {
                    return Fail();
                }
            } else if (c == '.' && state != AFTER_POINT && state != FAILED) {
                if (state == IN_NUMBER) {
                    ids_[count++] = static_cast<std::uint32_t>(number);
                }
                state = AFTER_POINT;
            } else {
                return Fail();
            }
        }
        state_ = state;
        count_ = count;
        number_ = number;
        return state != FAILED;
    }

    // As if a point and the number's decimal digits were read.
    bool FeedNumber(std::uint32_t number) {
        if (state_ == FAILED || state_ == AFTER_POINT) {
            return Fail();
        }
        if (state_ == IN_NUMBER) {
            ids_[count_++] = static_cast<std::uint32_t>(number_);
        }
        if (count_ == MAX_OID_LEN) {
            return Fail();
        }
        number_ = number;
        state_ = IN_NUMBER;
        return true;
    }

    // The sub-identifiers, when all that was read is an OID.
    bool Finish(AsnObjectIdentifier& result) {
        if (state_ != IN_NUMBER) {
            return false;
        }
        ids_[count_++] = static_cast<std::uint32_t>(number_);
        state_ = FAILED;
        // The first two arcs share one encoded sub-identifier: only 0, 1 and
        // 2 exist at the top, with at most 39 below 0 and 1.
        if (count_ < 2 || ids_[0] > 2 || (ids_[0] < 2 && ids_[1] > 39)) {
            return false;
        }
        result.assign(ids_, ids_ + count_);
        return true;
    }

    OidTextParser() = default;
    // Only the sub-identifiers read so far are copied: most of the array is
    // never used.
    OidTextParser(const OidTextParser& other)
        : count_(other.count_), number_(other.number_), state_(other.state_) {
        std::copy(other.ids_, other.ids_ + count_, ids_);
    }
    OidTextParser& operator=(const OidTextParser& other) {
        count_ = other.count_;
        number_ = other.number_;
        state_ = other.state_;
        std::copy(other.ids_, other.ids_ + count_, ids_);
        return *this;
    }

  private:
    bool Fail() {
        state_ = FAILED;
        return false;
    }

    enum State : std::uint8_t { AT_START, AFTER_POINT, IN_NUMBER, FAILED };
    // Written before it is read: ids_[k] for k below count_.
    std::uint32_t ids_[MAX_OID_LEN];
    std::size_t count_ = 0;
    std::uint64_t number_ = 0;
    State state_ = AT_START;
};

// The text of first, second and the index numbers, read digit by digit.
bool ParseOidText(std::string_view first, std::string_view second,
                  std::span<const std::uint32_t> index, AsnObjectIdentifier& result) {
    OidTextParser parser;
    if (!parser.Feed(first) || !parser.Feed(second)) {
        return false;
    }
    for (const std::uint32_t number : index) {
        if (!parser.FeedNumber(number)) {
            return false;
        }
    }
    return parser.Finish(result);
}

// The OIDs that texts read as on one thread. The readers attach the same
// rows' OIDs again and again, below one of a few base OIDs, so that nearly
// every text is found here instead of being read digit by digit. Kept by a
// hash of the text in a fixed number of places, the newest text in each; a
// text that is no OID is not kept.
class ReadOids {
  public:
    // The OID of the text of first followed by second; null when that text
    // is no OID.
    const AsnObjectIdentifier* Find(std::string_view first, std::string_view second) {
        Entry& entry = entries_[Place(first, second)];
        const std::string& text = entry.text;
        if (entry.kept && text.size() == first.size() + second.size() &&
            text.compare(0, first.size(), first) == 0 &&
            text.compare(first.size(), second.size(), second) == 0) {
            return &entry.oid;
        }
        OidTextParser parser;
        AsnObjectIdentifier oid;
        if (!parser.Feed(first) || !parser.Feed(second) || !parser.Finish(oid)) {
            return nullptr;
        }
        entry.kept = false;
        entry.text.reserve(first.size() + second.size());
        entry.text.assign(first).append(second);
        entry.oid = std::move(oid);
        entry.kept = true;
        return &entry.oid;
    }

  private:
    // The first piece is mostly one of a few base OIDs: its length and last
    // characters tell them apart, without reading all of it every time.
    static std::size_t Place(std::string_view first, std::string_view second) {
        std::uint64_t tail = first.size();
        if (first.size() >= sizeof tail) {
            std::memcpy(&tail, first.data() + first.size() - sizeof tail, sizeof tail);
        }
        const std::size_t hash =
            std::hash<std::string_view>{}(second) ^ ((tail + first.size()) * 0x9e3779b97f4a7c15ULL);
        return (hash ^ (hash >> 29)) & (PLACES - 1);
    }

    struct Entry {
        bool kept = false;
        std::string text;  // first and second, one after the other
        AsnObjectIdentifier oid;
    };
    // Room for the OIDs of a measurement cycle's rows on every port; a
    // power of two.
    static constexpr std::size_t PLACES = 1024;
    std::vector<Entry> entries_ = std::vector<Entry>(PLACES);
};

}  // namespace

std::mutex& SnmpLibraryMutex() {
    return libraryMutex;
}

bool SnmpLibraryStartLocked(const std::function<void()>& beforeInit) {
    return StartLibrary(beforeInit);
}

bool SnmpLibraryRunningLocked() {
    return libraryStarted;
}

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
        if (!StartLibrary(nullptr)) {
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
    bool taken = true;
    auto read = [&](const netsnmp_pdu& reply) {
        taken = SnmpMgrTakeReply(reply, requestType, list, errorStatus, errorIndex);
    };
    if (!Exchange(*open, request, read)) {
        return false;
    }
    return taken || Fail(SNMP_ERROR_REPLY_MISMATCH);
}

bool SnmpMgrTakeReply(const netsnmp_pdu& reply, int requestType, SnmpVarBindList& list,
                      int& errorStatus, int& errorIndex) {
    errorStatus = static_cast<int>(reply.errstat);
    errorIndex = static_cast<int>(reply.errindex);
    if (errorStatus != 0) {
        // An error reply's bindings are the request's own (or none); the
        // caller goes by the status and index only.
        return true;
    }
    const auto nameAt = [&list](std::size_t k) -> const AsnObjectIdentifier& {
        return list[k].name;
    };
    if (!PairsUp(reply, list.size(), requestType != SNMP_REQUEST_GETNEXT, nameAt)) {
        return Fail(SNMP_ERROR_REPLY_MISMATCH);
    }
    std::size_t k = 0;
    for (const netsnmp_variable_list* variable = reply.variables; variable != nullptr;
         variable = variable->next_variable, ++k) {
        if (requestType == SNMP_REQUEST_GETNEXT) {
            list[k].name.assign(variable->name, variable->name + variable->name_length);
        }
        ReadValue(*variable, list[k].value);
    }
    return true;
}

bool SnmpMgrGet(SnmpSession session, SnmpGetBindings& bindings, int& errorStatus, int& errorIndex) {
    const std::shared_ptr<Session> open = FindSession(session);
    if (open == nullptr) {
        return Fail(SNMP_ERROR_NO_SESSION);
    }
    netsnmp_pdu* request = snmp_pdu_create(SNMP_MSG_GET);
    if (request == nullptr) {
        return Fail(ENOMEM);
    }
    const std::size_t count = bindings.Count();
    for (std::size_t k = 0; k < count; ++k) {
        if (!AddNullBinding(request, bindings.Name(k))) {
            snmp_free_pdu(request);
            return Fail(SNMP_ERROR_BAD_REQUEST);
        }
    }
    bool taken = true;
    auto read = [&](const netsnmp_pdu& reply) {
        taken = SnmpMgrTakeGetReply(reply, bindings, errorStatus, errorIndex);
    };
    if (!Exchange(*open, request, read)) {
        return false;
    }
    return taken || Fail(SNMP_ERROR_REPLY_MISMATCH);
}

bool SnmpMgrTakeGetReply(const netsnmp_pdu& reply, SnmpGetBindings& bindings, int& errorStatus,
                         int& errorIndex) {
    errorStatus = static_cast<int>(reply.errstat);
    errorIndex = static_cast<int>(reply.errindex);
    if (errorStatus != 0) {
        return true;
    }
    const auto nameAt = [&bindings](std::size_t k) -> const AsnObjectIdentifier& {
        return bindings.Name(k);
    };
    if (!PairsUp(reply, bindings.Count(), true, nameAt)) {
        return Fail(SNMP_ERROR_REPLY_MISMATCH);
    }
    std::size_t k = 0;
    for (const netsnmp_variable_list* variable = reply.variables; variable != nullptr;
         variable = variable->next_variable, ++k) {
        if (!bindings.Take(k, ViewOf(*variable))) {
            break;
        }
    }
    return true;
}

bool SnmpMgrStrToOid(const std::string& text, AsnObjectIdentifier& result) {
    OidTextParser parser;
    return parser.Feed(text) && parser.Finish(result);
}

bool SnmpMgrStrToOid(std::string_view first, std::string_view second,
                     std::span<const std::uint32_t> index, AsnObjectIdentifier& result) {
    thread_local ReadOids readOids;
    const AsnObjectIdentifier* read = readOids.Find(first, second);
    if (read == nullptr) {
        // No OID on its own, which the index numbers may still make one of.
        return ParseOidText(first, second, index, result);
    }
    if (read->size() + index.size() > MAX_OID_LEN) {
        return false;
    }
    result.reserve(read->size() + index.size());
    result.assign(read->begin(), read->end());
    result.insert(result.end(), index.begin(), index.end());
    return true;
}

bool SnmpMgrStrToOid(std::string_view first, std::string_view second, AsnObjectIdentifier& result) {
    return SnmpMgrStrToOid(first, second, {}, result);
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
    }
    libraryEnded = true;
    return true;
}
