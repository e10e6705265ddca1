// The text dialogue with a "Vikinx sublime" router, the router fed any bytes
// as its answers. Every connection the router layer opens is one end of a
// socket pair; the fuzz target plays the router at the other end. The first
// input byte picks the input to switch to and the output wired to the
// instrument; the rest is what the router says, one part per connection
// (parted by a 0xFF byte), each part in turns (parted by a 0xFE byte, bytes
// no answer of the router holds): the first turn on connecting, each further
// one after a command the program sent. After its last turn the router
// closes for writing, as one that closed mid-dialogue; a connection beyond
// the parts is refused, as by a router that is not there. A router that says
// too little is silent for 1 ms, the connection's time-out here.
// Beside the sanitizers it checks what the layer promises of the counts:
// never negative, success exactly when both are non-zero, and left alone by
// an answer without an 'x'.

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "RouterControl.h"
#include "TcpControl.h"

// TcpOpen and TcpSendString wrapped at link time by their C++ names (the
// mangled symbols that -Wl,--wrap names and the asm labels spell).
int WrappedTcpOpen(int* socketOut, const std::string& address, int port, int timeoutMs) asm(
    "__wrap__Z7TcpOpenPiRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEii");
int WrappedTcpSendString(int socket, const std::string& text) asm(
    "__wrap__Z13TcpSendStringiRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");
int RealTcpSendString(int socket, const std::string& text) asm(
    "__real__Z13TcpSendStringiRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");

namespace {

std::vector<std::vector<std::string>> Parts;
std::size_t NextPart = 0;

// The router's end of each open connection, by the program's end.
struct Peer {
    int fd = -1;
    std::vector<std::string> turns;
    std::size_t next = 0;
};
std::map<int, Peer> Peers;

void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "router_dialogue_fuzz: %s\n", what);
        std::abort();
    }
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find(separator, from);
        pieces.push_back(text.substr(from, end == std::string::npos ? end : end - from));
        if (end == std::string::npos) {
            return pieces;
        }
        from = end + 1;
    }
}

// The router's next turn, and its close after the last.
void SayNext(Peer& peer) {
    if (peer.next < peer.turns.size()) {
        const std::string& turn = peer.turns[peer.next++];
        Require(turn.empty() || send(peer.fd, turn.data(), turn.size(), MSG_NOSIGNAL) ==
                                    static_cast<ssize_t>(turn.size()),
                "a turn does not fit the socket");
    }
    if (peer.next == peer.turns.size()) {
        shutdown(peer.fd, SHUT_WR);
    }
}

void ClosePeers() {
    for (const auto& [program, peer] : Peers) {
        close(peer.fd);
    }
    Peers.clear();
}

}  // namespace

int WrappedTcpOpen(int* socketOut, const std::string& address, int port, int timeoutMs) {
    (void)address;
    (void)port;
    (void)timeoutMs;
    *socketOut = 0;
    if (NextPart >= Parts.size()) {
        return 0;
    }
    int ends[2] = {-1, -1};
    Require(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0, "no socket pair");
    // The time-out that TcpOpen sets and the receives read back.
    timeval value{};
    value.tv_usec = 1000;
    Require(setsockopt(ends[0], SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) == 0 &&
                setsockopt(ends[0], SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) == 0,
            "no time-out");
    // The program has closed its end of an earlier connection with this
    // number: that router's end goes too.
    const auto earlier = Peers.find(ends[0]);
    if (earlier != Peers.end()) {
        close(earlier->second.fd);
        Peers.erase(earlier);
    }
    Peer& peer = Peers[ends[0]];
    peer.fd = ends[1];
    peer.turns = Parts[NextPart++];
    SayNext(peer);
    *socketOut = ends[0];
    return 1;
}

int WrappedTcpSendString(int socket, const std::string& text) {
    const int sent = RealTcpSendString(socket, text);
    const auto found = Peers.find(socket);
    if (sent == 1 && found != Peers.end()) {
        SayNext(found->second);
    }
    return sent;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    Parts.clear();
    NextPart = 0;
    for (const std::string& part : Split(input, '\xFF')) {
        Parts.push_back(Split(part, '\xFE'));
    }

    Init_RouterControl();
    Router.type = ROUTER_TYPE_VIKINX;
    Router.address = "127.0.0.1";
    Router.selectedOutput = 1 + (data[0] >> 4);
    const int counted = RouterGetInputs();
    // A changed signature would leave the wrapper unused and the dialogue
    // untested.
    Require(NextPart > 0, "TcpOpen is not wrapped");
    Require(Router.inputCount >= 0 && Router.outputCount >= 0, "a negative count");
    Require(counted == (Router.inputCount != 0 && Router.outputCount != 0 ? 1 : 0),
            "the counts and the result disagree");
    const int switched = RouterSelectInput(1 + (data[0] & 0x0F));
    Require(switched == 0 || switched == 1, "a switch result beyond 0 and 1");
    ClosePeers();

    // The whole input read as the list reply it should have been.
    int inputs = -7;
    int outputs = -7;
    RouterReadVikinxSize(input, inputs, outputs);
    if (input.find('x') == std::string::npos) {
        Require(inputs == -7 && outputs == -7, "an answer without an 'x' changed the counts");
    } else {
        Require(inputs >= 0 && outputs >= 0, "a negative count read");
    }
    return 0;
}
