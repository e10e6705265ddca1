/*
 * Reads a TS router's port counts and switches its inputs, over a TCP text dialogue or SNMP
 * depending on Router.type. RouterGetInputs fills the counts in the global record, and a HALO
 * switch is checked against them, so with the starting inputCount of 0 it is refused until counts
 * have been read. Each exchange opens its own connection or session and closes it before
 * returning.
 */
#include "RouterControl.h"

#include <cctype>
#include <climits>
#include <cstdio>

#include "PanelResources.h"
#include "QvxInstrument.h"
#include "TcpControl.h"

RouterRecord Router;

namespace {

constexpr const char* kLoginPrompt = "? \"login\"";
constexpr const char* kListRequest = "llist\n\n";
constexpr const char* kListReply = "? \"llist\"";
constexpr int kHaloTimeoutMs = 5000;

// Up to four receive attempts for the pattern; the text from it to the end
// of its block lands in text.
bool ReceiveWithin(int socket, const std::string& pattern, std::string& text) {
    // Any result other than 1 counts as a miss and is tried again, so at 1000 ms an attempt a
    // silent router can hold the caller for about four seconds.
    for (int attempt = 0; attempt < ROUTER_RECEIVE_ATTEMPTS; ++attempt) {
        if (TcpReceiveString(socket, pattern, text) == 1) {
            return true;
        }
    }
    return false;
}

// A connection with the router's login prompt received, or 0.
int OpenVikinx(const RouterRecord& router) {
    int socket = 0;
    if (TcpOpen(&socket, router.address, ROUTER_VIKINX_PORT, ROUTER_VIKINX_TIMEOUT_MS) != 1) {
        return 0;
    }
    std::string prompt;
    // The socket is closed here because the caller gets only 0 and has no handle left to close.
    if (!ReceiveWithin(socket, kLoginPrompt, prompt)) {
        TcpClose(socket);
        return 0;
    }
    return socket;
}

// Appends a decimal digit, giving INT_MAX where the result would overflow. With a 32-bit int,
// 214748364 and digit 7 still give 2147483647 exactly, while digit 8 takes the INT_MAX branch, and
// further digits leave it there.
int SaturatingAdd(int number, int digit) {
    return number > (INT_MAX - digit) / 10 ? INT_MAX : number * 10 + digit;
}

}  // namespace

void RouterReadVikinxSize(const std::string& text, int& inputs, int& outputs) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) {
        return;
    }
    // Steps back to the start of the digits so that they can be read forwards: in "a16x8" the 'x'
    // is at 3, first stops at 1 and inputs becomes 16. With no digit before the 'x', inputs is 0.
    std::size_t first = x;
    while (first > 0 && std::isdigit(static_cast<unsigned char>(text[first - 1])) != 0) {
        --first;
    }
    inputs = 0;
    for (std::size_t at = first; at < x; ++at) {
        inputs = SaturatingAdd(inputs, text[at] - '0');
    }
    std::size_t at = x + 1;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    outputs = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0; ++at) {
        outputs = SaturatingAdd(outputs, text[at] - '0');
    }
    if (negative) {
        outputs = 0;
    }
}

namespace {

// A failed step leaves the counts untouched. RouterGetInputs has already set them to 0, so the
// failure shows there as a router without ports.
void VikinxGetInputs(RouterRecord& router) {
    const int socket = OpenVikinx(router);
    if (socket == 0) {
        return;
    }
    std::string reply;
    if (TcpSendString(socket, kListRequest) == 1 && ReceiveWithin(socket, kListReply, reply)) {
        RouterReadVikinxSize(reply, router.inputCount, router.outputCount);
    }
    TcpClose(socket);
}

int VikinxSelectInput(const RouterRecord& router, int input) {
    const int socket = OpenVikinx(router);
    if (socket == 0) {
        return 0;
    }
    char command[64];
    // The command counts ports from 0 and the record from 1: input 3 with selected output 1 sends
    // "x l1 2 0".
    std::snprintf(command, sizeof command, "x l1 %d %d\n\n", input - 1, router.selectedOutput - 1);
    std::string echo;
    // The router echoes a command it carried out, line feeds and all.
    const int result =
        TcpSendString(socket, command) == 1 && ReceiveWithin(socket, command, echo) ? 1 : 0;
    TcpClose(socket);
    return result;
}

FunctionStatus OpenHaloSession(RouterRecord& router) {
    return QVX_NewSession(router.address, router.community, kHaloTimeoutMs, 0, router.session);
}

// Zeroing the handle makes a repeated call do nothing, as does a call after an open that left it
// at 0.
void CloseHaloSession(RouterRecord& router) {
    if (router.session != 0) {
        QVX_CloseSession(router.session);
        router.session = 0;
    }
}

}  // namespace

void Init_RouterControl() {
    Router.address = "0.0.0.0";
    Router.community = DefaultRouterCommunity();
    Router.session = 0;
    Router.inputCount = 0;
    Router.outputCount = 128;
    Router.selectedOutput = 1;
    Router.type = ROUTER_TYPE_INTERN;
    Router.analyzerIndex = -1;
    Router.portNumber = -1;
}

int RouterGetInputs() {
    // Cleared first, so that a silent router or the type "Intern" returns 0 instead of reporting
    // counts from an earlier query.
    Router.inputCount = 0;
    Router.outputCount = 0;
    if (Router.type == ROUTER_TYPE_VIKINX) {
        VikinxGetInputs(Router);
    } else if (Router.type == ROUTER_TYPE_HALO) {
        if (OpenHaloSession(Router).code == STATUS_SUCCESS &&
            Router_probelHALO_GetPortCounts(&Router).code != STATUS_SUCCESS) {
            // Clears both counts again, so that nothing written before the failure passes for an
            // answer.
            Router.inputCount = 0;
            Router.outputCount = 0;
        }
        CloseHaloSession(Router);
    }
    return Router.inputCount != 0 && Router.outputCount != 0 ? 1 : 0;
}

int RouterSelectInput(int input) {
    if (Router.type == ROUTER_TYPE_VIKINX) {
        return VikinxSelectInput(Router, input);
    }
    if (Router.type != ROUTER_TYPE_HALO) {
        return 0;
    }
    // The measurement thread and the table's apply thread may both switch:
    // each works on a session of its own, in its own copy of the record.
    RouterRecord router = Router;
    // The copy may carry the handle of a session another thread has open in Router. Without this,
    // a failed open could lead CloseHaloSession to close that session.
    router.session = 0;
    int result = 0;
    if (OpenHaloSession(router).code == STATUS_SUCCESS) {
        result =
            Router_probelHALO_SetSourceForDestinationPort(&router, input, router.selectedOutput)
                        .code == STATUS_SUCCESS
                ? 1
                : 0;
    }
    CloseHaloSession(router);
    return result;
}

FunctionStatus Router_probelHALO_GetPortCounts(RouterRecord* router) {
    BindingList list;
    FunctionStatus status =
        qvx_AttachGetBinding(list, ROUTER_HALO_BASE_OID, ".3.0", KIND_INT32, &router->inputCount);
    if (status.code < 0) {
        return status;
    }
    status =
        qvx_AttachGetBinding(list, ROUTER_HALO_BASE_OID, ".2.0", KIND_INT32, &router->outputCount);
    if (status.code < 0) {
        return status;
    }
    status = qvx_GetAllBindings(router->session, std::move(list));
    if (status.code < 0) {
        return status;
    }
    // Turns any non-negative code into plain STATUS_SUCCESS, because the callers in this module
    // compare for equality with it.
    return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
}

FunctionStatus Router_probelHALO_SetSourceForDestinationPort(RouterRecord* router, int source,
                                                             int destination) {
    if (source < 1 || source > router->inputCount || destination < 1 ||
        destination > router->outputCount) {
        return qvx_MakeFunctionStatus(STATUS_SNMP_SET_BAD_VALUE, 0);
    }
    BindingList list;
    // The destination is the row's index and the source its value: routing source 5 to destination
    // 2 sets ".4.1.2.2" to 5.
    FunctionStatus status = qvx_AttachInt32SetBinding(
        list, ROUTER_HALO_BASE_OID, ".4.1.2." + std::to_string(destination), source);
    if (status.code < 0) {
        return status;
    }
    status = qvx_SetAllBindings(router->session, std::move(list));
    if (status.code < 0) {
        return status;
    }
    return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
}

bool RouterFeedsInstrumentPort(const RouterRecord& router) {
    // The bounds differ because analyzers count from 0 and ports from 1: analyzer 0 with port 4
    // passes, analyzer 0 with port 0 does not.
    return router.analyzerIndex >= 0 && router.analyzerIndex < kMaxAnalyzers &&
           router.portNumber >= 1 && router.portNumber <= kMaxPorts;
}
