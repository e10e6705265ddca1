#include "SubAgent.h"

// Net-SNMP stays inside this file: its headers define words such as READ,
// WRITE, TRUE and FALSE that would leak into every module.
#include <net-snmp/net-snmp-config.h>

#include <net-snmp/net-snmp-includes.h>

#include <net-snmp/agent/agent_callbacks.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
#include <net-snmp/library/large_fd_set.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "SnmpLibrary.h"

// The library's session with the master (declared in none of its headers).
extern "C" netsnmp_session* main_session;

namespace {

// The system snmpd's usual AgentX socket.
constexpr const char* kDefaultMasterSocket = "/var/agentx/master";

// Seconds between two pings of the master, and between two tries to attach
// while it is away: a restarted snmpd has the sub-agent back within about
// this time.
constexpr int kPingIntervalSeconds = 1;

// One registration of the program: a handler for a subtree, or a scalar.
// Owned here from its registration call until subAgentUnregisterAll; the
// library's registration points back at it.
struct Registration {
    std::string name;
    std::vector<oid> rootOid;
    SubAgentHandler handler = nullptr;
    const std::atomic<int>* scalar = nullptr;
    netsnmp_handler_registration* info = nullptr;  // null until the library has it
};

// Guards the registrations and the start-up state. The library's own calls
// from the registration functions run on the thread that starts and stops
// the sub-agent, never at the same time as the processing loop.
std::mutex stateMutex;
std::vector<std::unique_ptr<Registration>> registrations;
std::string masterSocket;
// The agent library runs in this process (set once, under the library's
// mutex and stateMutex).
std::atomic<bool> agentRunning{false};
std::atomic<bool> attached{false};
std::atomic<int> attachments{0};

// The loop's wait ends when a byte arrives here (subAgentWake). Made once,
// kept for the life of the process.
std::atomic<int> wakeRead{-1};
std::atomic<int> wakeWrite{-1};

bool MakeWakePipe() {
    if (wakeRead.load() >= 0) {
        return true;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    wakeRead.store(ends[0]);
    wakeWrite.store(ends[1]);
    return true;
}

void DrainWakePipe() {
    char bytes[64];
    while (read(wakeRead.load(), bytes, sizeof bytes) > 0) {
    }
}

// The library writes to the master's socket with no care for a master that
// has gone: the write raises SIGPIPE, which would end the program. Each call
// into the library blocks it on its own thread and takes back a SIGPIPE that
// it raised there; the library sees the write fail and detaches.
class SigpipeBlock {
  public:
    SigpipeBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeBlock() {
        sigset_t pending;
        sigpending(&pending);
        if (!pendingBefore_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec none{0, 0};
            sigtimedwait(&pipe_, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  private:
    sigset_t pipe_;
    sigset_t saved_;
    bool pendingBefore_ = false;
};

// The library's receive on the master's socket. When the read fails (the
// master ended while a message of ours lay unread in its socket, so the read
// ends in ECONNRESET), it returns without freeing the address buffer it made
// for the message, and nobody else holds it: 110 bytes lost at every such end
// of snmpd. The sub-agent's receive takes that failure itself, with the same
// result for the library (the read fails, and the session ends), and hands
// every other read to the library.
using TransportReceive = int (*)(netsnmp_transport*, void*, int, void**, int*);
TransportReceive libraryReceive = nullptr;  // used inside library calls only, never at once

int ReceiveFromMaster(netsnmp_transport* transport, void* buffer, int size, void** opaque,
                      int* opaqueLength) {
    char first = 0;
    if (recv(transport->sock, &first, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno != EAGAIN &&
        errno != EWOULDBLOCK && errno != EINTR) {
        *opaque = nullptr;
        *opaqueLength = 0;
        return -1;
    }
    return libraryReceive(transport, buffer, size, opaque, opaqueLength);
}

int OnAttached(int, int, void*, void*) {
    // Each attachment opens a new transport to the master.
    netsnmp_transport* transport =
        main_session != nullptr ? snmp_sess_transport(snmp_sess_pointer(main_session)) : nullptr;
    if (transport != nullptr && transport->f_recv != nullptr &&
        transport->f_recv != ReceiveFromMaster) {
        libraryReceive = transport->f_recv;
        transport->f_recv = ReceiveFromMaster;
    }
    attached.store(true);
    attachments.fetch_add(1);
    return 0;
}

int OnDetached(int, int, void*, void*) {
    attached.store(false);
    return 0;
}

std::uint32_t ToComponent(oid component) {
    return static_cast<std::uint32_t>(component);
}

void SetAnswer(netsnmp_variable_list* binding, const SubAgentVariable& variable) {
    if (variable.type == SUBAGENT_TYPE_INTEGER && variable.value.size() == sizeof(std::int32_t)) {
        std::int32_t number = 0;
        std::memcpy(&number, variable.value.data(), sizeof number);
        const long wide = number;
        snmp_set_var_typed_value(binding, ASN_INTEGER, &wide, sizeof wide);
        return;
    }
    static const std::uint8_t none = 0;
    const std::uint8_t* bytes = variable.value.empty() ? &none : variable.value.data();
    snmp_set_var_typed_value(binding, variable.type, bytes, variable.value.size());
}

// The library's handler for a registered subtree: hands the request's
// variables to the program's handler in one call and carries the answers
// back.
int TableRequests(netsnmp_mib_handler*, netsnmp_handler_registration* info,
                  netsnmp_agent_request_info* request, netsnmp_request_info* variables) {
    int pduType = 0;
    switch (request->mode) {
        case MODE_GET:
            pduType = SUBAGENT_PDU_GET;
            break;
        case MODE_GETNEXT:
            pduType = SUBAGENT_PDU_GETNEXT;
            break;
        default:
            return SNMP_ERR_NOERROR;  // registered read-only: nothing else comes
    }
    const auto* registration = static_cast<const Registration*>(info->my_reg_void);
    std::vector<netsnmp_request_info*> asked;
    for (netsnmp_request_info* variable = variables; variable != nullptr;
         variable = variable->next) {
        if (variable->processed == 0) {
            asked.push_back(variable);
        }
    }
    if (asked.empty()) {
        return SNMP_ERR_NOERROR;
    }
    std::vector<SubAgentVariable> program(asked.size());
    for (std::size_t k = 0; k < asked.size(); ++k) {
        const netsnmp_variable_list* binding = asked[k]->requestvb;
        program[k].oid.resize(binding->name_length);
        std::transform(binding->name, binding->name + binding->name_length, program[k].oid.begin(),
                       ToComponent);
        program[k].next = k + 1 < asked.size() ? &program[k + 1] : nullptr;
    }
    registration->handler(pduType, program.data());
    for (std::size_t k = 0; k < asked.size(); ++k) {
        const SubAgentVariable& answer = program[k];
        netsnmp_variable_list* binding = asked[k]->requestvb;
        if (pduType == SUBAGENT_PDU_GET) {
            if (answer.type == 0) {
                netsnmp_set_request_error(request, asked[k], SNMP_NOSUCHINSTANCE);
            } else {
                SetAnswer(binding, answer);
            }
            continue;
        }
        // A GETNEXT left unanswered sends the library on to the next subtree.
        if (answer.type == 0 || answer.endOfView || answer.oid.empty() ||
            answer.oid.size() > MAX_OID_LEN) {
            continue;
        }
        oid name[MAX_OID_LEN];
        std::copy(answer.oid.begin(), answer.oid.end(), name);
        snmp_set_var_objid(binding, name, answer.oid.size());
        SetAnswer(binding, answer);
    }
    return SNMP_ERR_NOERROR;
}

// The library's handler of a scalar instance (GETNEXT is the instance
// helper's work).
int ScalarRequests(netsnmp_mib_handler*, netsnmp_handler_registration* info,
                   netsnmp_agent_request_info* request, netsnmp_request_info* variables) {
    if (request->mode != MODE_GET) {
        return SNMP_ERR_NOERROR;
    }
    const auto* registration = static_cast<const Registration*>(info->my_reg_void);
    for (netsnmp_request_info* variable = variables; variable != nullptr;
         variable = variable->next) {
        const long value = registration->scalar->load();
        snmp_set_var_typed_value(variable->requestvb, ASN_INTEGER, &value, sizeof value);
    }
    return SNMP_ERR_NOERROR;
}

// Called with stateMutex held, and the library started.
bool RegisterWithLibrary(Registration& registration) {
    netsnmp_handler_registration* info = netsnmp_create_handler_registration(
        registration.name.c_str(), registration.scalar != nullptr ? ScalarRequests : TableRequests,
        registration.rootOid.data(), registration.rootOid.size(), HANDLER_CAN_RONLY);
    if (info == nullptr) {
        return false;
    }
    info->my_reg_void = &registration;
    const int result = registration.scalar != nullptr ? netsnmp_register_read_only_instance(info)
                                                      : netsnmp_register_handler(info);
    if (result != MIB_REGISTERED_OK) {
        return false;
    }
    registration.info = info;
    return true;
}

// Runs inside the library's start, right before its own initialisation.
void StartAgentLibrary(const char* name) {
    netsnmp_enable_subagent();
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET,
                          masterSocket.c_str());
    // An absent master is the caller's to report, once; the library would
    // complain at every try.
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_NO_CONNECTION_WARNINGS, 1);
    // Timers run in the processing loop, never from a signal.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_ALARM_DONT_USE_SIG, 1);
    init_agent(name);
    // init_agent sets its own default; the first try to attach reads this.
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL,
                       kPingIntervalSeconds);
    snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_START, OnAttached,
                           nullptr);
    snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_STOP, OnDetached,
                           nullptr);
    // Registered before the library attaches, the subtrees go to the master
    // with the attachment.
    for (const std::unique_ptr<Registration>& registration : registrations) {
        RegisterWithLibrary(*registration);
    }
    agentRunning.store(true);
}

int AddRegistration(std::unique_ptr<Registration> registration) {
    const SigpipeBlock noSigpipe;
    std::lock_guard<std::mutex> guard(stateMutex);
    Registration& added = *registration;
    registrations.push_back(std::move(registration));
    if (!agentRunning.load()) {
        return 1;  // registered with the library when it starts
    }
    return RegisterWithLibrary(added) ? 1 : 0;
}

std::vector<oid> LibraryOid(const std::uint32_t* components, int length) {
    if (components == nullptr || length <= 0 || length > MAX_OID_LEN) {
        return {};
    }
    return std::vector<oid>(components, components + length);
}

}  // namespace

int subAgentInit() {
    std::lock_guard<std::mutex> library(SnmpLibraryMutex());
    std::lock_guard<std::mutex> guard(stateMutex);
    if (!MakeWakePipe()) {
        return 0;
    }
    if (masterSocket.empty()) {
        const char* setting = std::getenv("ORVANE_AGENTX_SOCKET");
        masterSocket = setting != nullptr && *setting != '\0' ? setting : kDefaultMasterSocket;
    }
    // Started by the manager calls alone, the library cannot become a
    // sub-agent any more.
    return agentRunning.load() || !SnmpLibraryRunningLocked() ? 1 : 0;
}

int subAgentAddScalarObject(const std::atomic<int>* variable, const std::uint32_t* components,
                            int oidLength) {
    auto registration = std::make_unique<Registration>();
    registration->rootOid = LibraryOid(components, oidLength);
    if (variable == nullptr || registration->rootOid.empty()) {
        return 0;
    }
    registration->name = "scalar";
    registration->scalar = variable;
    return AddRegistration(std::move(registration));
}

int subAgentRegisterHandler(const char* name, SubAgentHandler handler,
                            const std::uint32_t* components, int oidLength) {
    auto registration = std::make_unique<Registration>();
    registration->rootOid = LibraryOid(components, oidLength);
    if (handler == nullptr || name == nullptr || registration->rootOid.empty()) {
        return 0;
    }
    registration->name = name;
    registration->handler = handler;
    return AddRegistration(std::move(registration));
}

int subAgentInitSNMP(const char* name) {
    const SigpipeBlock noSigpipe;
    std::lock_guard<std::mutex> library(SnmpLibraryMutex());
    std::lock_guard<std::mutex> guard(stateMutex);
    if (agentRunning.load()) {
        return 1;  // a later start: the registrations went straight in
    }
    if (SnmpLibraryRunningLocked() || wakeRead.load() < 0) {
        return 0;
    }
    const std::string application = name != nullptr ? name : "orvane";
    SnmpLibraryStartLocked([&application] { StartAgentLibrary(application.c_str()); });
    return agentRunning.load() ? 1 : 0;
}

int subAgentCheckAndProcess(int block) {
    const int wake = wakeRead.load();
    if (wake < 0) {
        return 0;
    }
    if (!agentRunning.load()) {
        // Nothing to serve: only a wake ends the wait.
        pollfd waiting{wake, POLLIN, 0};
        const int count = poll(&waiting, 1, block != 0 ? -1 : 0);
        DrainWakePipe();
        return count > 0 ? 1 : 0;
    }
    // The processing thread keeps SIGPIPE blocked for good: each request
    // takes several rounds of this loop, and the signal calls would cost more
    // than the rest of a round. A SIGPIPE raised here stays pending on this
    // thread, which never unblocks it.
    static thread_local bool sigpipeBlocked = false;
    if (!sigpipeBlocked) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        sigpipeBlocked = true;
    }
    netsnmp_large_fd_set readable;
    netsnmp_large_fd_set_init(&readable, FD_SETSIZE);
    NETSNMP_LARGE_FD_ZERO(&readable);
    int count = 0;
    timeval timeout{LONG_MAX, 0};
    timeval* limit = &timeout;
    int noTimer = 0;
    snmp_select_info2(&count, &readable, limit, &noTimer);
    if (block == 0) {
        timerclear(limit);
    } else if (noTimer != 0) {
        limit = nullptr;
    }
    NETSNMP_LARGE_FD_SET(wake, &readable);
    count = std::max(count, wake + 1);
    int ready = netsnmp_large_fd_set_select(count, &readable, nullptr, nullptr, limit);
    if (ready > 0) {
        if (NETSNMP_LARGE_FD_ISSET(wake, &readable) != 0) {
            DrainWakePipe();
            NETSNMP_LARGE_FD_CLR(wake, &readable);
            --ready;
        }
        if (ready > 0) {
            snmp_read2(&readable);
        }
    } else if (ready == 0) {
        snmp_timeout();
    }
    run_alarms();
    netsnmp_check_outstanding_agent_requests();
    netsnmp_large_fd_set_cleanup(&readable);
    return std::max(ready, 0);
}

void subAgentWake() {
    const int wake = wakeWrite.load();
    if (wake >= 0) {
        const char byte = 1;
        // A full pipe already wakes the loop.
        [[maybe_unused]] const ssize_t written = write(wake, &byte, 1);
    }
}

void subAgentUnregisterAll() {
    const SigpipeBlock noSigpipe;
    std::lock_guard<std::mutex> guard(stateMutex);
    for (const std::unique_ptr<Registration>& registration : registrations) {
        if (registration->info != nullptr) {
            // The library frees its registration here.
            netsnmp_unregister_handler(registration->info);
            registration->info = nullptr;
        }
    }
    registrations.clear();
}

bool subAgentIsConnected() {
    return attached.load();
}

int subAgentAttachments() {
    return attachments.load();
}

std::string subAgentMasterSocket() {
    std::lock_guard<std::mutex> guard(stateMutex);
    return masterSocket;
}

void subAgentSetVarObjId(SubAgentVariable* variable, const std::uint32_t* components,
                         int oidLength) {
    if (variable == nullptr || components == nullptr || oidLength <= 0) {
        return;
    }
    variable->oid.assign(components, components + oidLength);
}

void subAgentSetVarType(SubAgentVariable* variable, std::uint8_t type, const void* value,
                        int length) {
    if (variable == nullptr || length < 0 || (value == nullptr && length > 0)) {
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    variable->type = type;
    variable->value.assign(bytes, bytes + length);
    variable->endOfView = false;
}

void subAgentSetVarEndOfView(SubAgentVariable* variable) {
    if (variable != nullptr) {
        variable->endOfView = true;
        variable->type = 0;
        variable->value.clear();
    }
}
