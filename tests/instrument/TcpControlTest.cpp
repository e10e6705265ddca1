/*
 * Runs the TCP client calls against real loopback sockets, with the test's own thread as the
 * client. A ScriptedPeer listens on a port the kernel picks and, given a script, accepts one
 * connection on a second thread and plays the script on it; without one it only listens. The
 * time-out passed to TcpOpen also bounds the later receives, so the tests compare elapsed time
 * with it. Where a script waits for the client to close, the test must call TcpClose before the
 * peer goes out of scope, because the peer's destructor joins that thread.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "TcpControl.h"

namespace {

using Clock = std::chrono::steady_clock;

// A peer on 127.0.0.1 that accepts one connection and plays a script on it.
class ScriptedPeer {
  public:
    // The port is left at 0, so bind takes a free one and getsockname reads it back. Listening
    // starts before the thread does, so a client may connect as soon as the constructor returns,
    // even if accept has not been reached.
    explicit ScriptedPeer(std::function<void(int)> script, int backlog = 1) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, backlog);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (script) {
            thread_ = std::thread([this, script] {
                const int connection = accept(listener_, nullptr, nullptr);
                // Negative when the destructor shut the listener down before a client came; the
                // script is then skipped.
                if (connection >= 0) {
                    script(connection);
                    close(connection);
                }
            });
        }
    }
    // The shutdown wakes a thread still blocked in accept, without which the join would hang when
    // no client ever connected. The descriptor is closed only after the join, so the thread never
    // uses a closed or reused number.
    ~ScriptedPeer() {
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) {
            thread_.join();
        }
        close(listener_);
    }
    int port() const { return port_; }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

void SendAll(int fd, const std::string& bytes) {
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Waits until the client closes its end, at most 5 s.
void WaitForClientClose(int fd) {
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[256];
    // Received bytes are dropped. A close gives 0 and a time-out or error gives -1, and either
    // ends the loop.
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// The result starts at the pattern, so the welcome line is dropped, and it keeps the blank that
// came in the same block. The peer answers only an exact "admin\r\n", so the second receive also
// proves what was sent.
TEST(TcpClient, DialogueWithPatternInOneBlock) {
    ScriptedPeer peer([](int fd) {
        SendAll(fd, "Welcome\r\nlogin: ");
        char buffer[64];
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got > 0 && std::string(buffer, static_cast<std::size_t>(got)) == "admin\r\n") {
            SendAll(fd, "ok> ");
        }
        WaitForClientClose(fd);
    });
    int socket = 0;
    ASSERT_EQ(TcpOpen(&socket, "127.0.0.1", peer.port(), 2000), 1);
    EXPECT_GT(socket, 0);
    std::string text = "untouched";
    EXPECT_EQ(TcpReceiveString(socket, "login:", text), 1);
    EXPECT_EQ(text, "login: ");
    EXPECT_EQ(TcpSendString(socket, "admin\r\n"), 1);
    EXPECT_EQ(TcpReceiveString(socket, "ok>", text), 1);
    EXPECT_EQ(text, "ok> ");
    EXPECT_EQ(TcpClose(socket), 1);
}

// Neither block holds the pattern alone: "xx log" and "in: rest" must be joined, giving "login:
// rest" without the leading "xx ".
TEST(TcpClient, PatternSplitAcrossTwoBlocksIsFound) {
    ScriptedPeer peer([](int fd) {
        SendAll(fd, "xx log");
        Pause(100);  // makes the two halves arrive as two blocks
        SendAll(fd, "in: rest");
        WaitForClientClose(fd);
    });
    int socket = 0;
    ASSERT_EQ(TcpOpen(&socket, "127.0.0.1", peer.port(), 2000), 1);
    std::string text;
    EXPECT_EQ(TcpReceiveString(socket, "login:", text), 1);
    EXPECT_EQ(text, "login: rest");
    TcpClose(socket);
}

TEST(TcpClient, ResultIsCutAtTheBlockAndAt255Characters) {
    ScriptedPeer peer([](int fd) {
        // One pattern character and 254 more make 255, which just fills the limit.
        SendAll(fd, "P" + std::string(254, 'a'));
        Pause(100);
        SendAll(fd, "later");
        WaitForClientClose(fd);
    });
    int socket = 0;
    ASSERT_EQ(TcpOpen(&socket, "127.0.0.1", peer.port(), 2000), 1);
    std::string text;
    EXPECT_EQ(TcpReceiveString(socket, "P", text), 1);
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text.find("later"), std::string::npos) << "bytes after the block are not part of it";
    EXPECT_EQ(TcpReceiveString(socket, "later", text), 1);
    EXPECT_EQ(text, "later");
    TcpClose(socket);
}

// The script ends after its send, which closes the connection. The 4 s bound lies below the 5 s
// time-out, so it tells the two endings apart.
TEST(TcpClient, CaseMattersAndAClosingPeerEndsTheReceive) {
    ScriptedPeer peer([](int fd) { SendAll(fd, "LOGIN: "); });
    int socket = 0;
    ASSERT_EQ(TcpOpen(&socket, "127.0.0.1", peer.port(), 5000), 1);
    std::string text = "untouched";
    const auto start = Clock::now();
    EXPECT_EQ(TcpReceiveString(socket, "login:", text), 0);
    EXPECT_LT(SecondsSince(start), 4.0) << "the peer's close, not the time-out, ends it";
    EXPECT_EQ(text, "untouched");
    TcpClose(socket);
}

TEST(TcpClient, PeerThatTricklesNeverOutlastsTheTimeout) {
    // A byte every 50 ms never completes the pattern; each receive succeeds,
    // so only a bound on the whole receive ends the call.
    ScriptedPeer peer([](int fd) {
        // Sixty bytes at 50 ms last about 3 s, well past the 1.5 s bound, so a receive that went
        // on as long as the peer sends would fail the test.
        for (int i = 0; i < 60; ++i) {
            if (send(fd, "z", 1, MSG_NOSIGNAL) != 1) {
                break;  // the client has gone
            }
            Pause(50);
        }
    });
    int socket = 0;
    ASSERT_EQ(TcpOpen(&socket, "127.0.0.1", peer.port(), 400), 1);
    std::string text;
    const auto start = Clock::now();
    EXPECT_EQ(TcpReceiveString(socket, "login:", text), 0);
    const double took = SecondsSince(start);
    EXPECT_GE(took, 0.35);
    EXPECT_LT(took, 1.5);
    TcpClose(socket);
}

TEST(TcpClient, SilentPeerTimesOut) {
    // The peer keeps the connection open, so only the client's 300 ms time-out can end the
    // receive.
    ScriptedPeer peer([](int fd) { WaitForClientClose(fd); });
    int socket = 0;
    ASSERT_EQ(TcpOpen(&socket, "127.0.0.1", peer.port(), 300), 1);
    std::string text;
    const auto start = Clock::now();
    EXPECT_EQ(TcpReceiveString(socket, ">", text), 0);
    EXPECT_LT(SecondsSince(start), 1.2);
    TcpClose(socket);
}

TEST(TcpClient, SendToAClosedPeerFailsWithoutEndingTheProgram) {
    ScriptedPeer peer([](int) {});  // accepts and closes at once
    int socket = 0;
    ASSERT_EQ(TcpOpen(&socket, "127.0.0.1", peer.port(), 2000), 1);
    Pause(100);
    // The first send may still be accepted by the kernel; the ones after the
    // peer's reset would raise SIGPIPE without MSG_NOSIGNAL.
    int failures = 0;
    for (int i = 0; i < 5; ++i) {
        // The comparison is made before the addition, so each send that returns 0 counts as one
        // failure.
        failures += TcpSendString(socket, "llist\r\n") == 0;
        Pause(20);
    }
    EXPECT_GT(failures, 0);
    TcpClose(socket);
}

TEST(TcpClient, OpenFailures) {
    // Starts at 7 so that the first failed open shows it sets the socket to 0.
    int socket = 7;
    for (const char* address : {"localhost", "", "127.0.0.1.5", "256.0.0.1"}) {
        EXPECT_EQ(TcpOpen(&socket, address, 4381, 200), 0) << address;
        EXPECT_EQ(socket, 0);
    }
    // A port where nobody listens: refused at once.
    int closedPort = 0;
    {
        // The inner scope closes the listener and leaves a port number that was free a moment ago.
        ScriptedPeer gone(nullptr);
        closedPort = gone.port();
    }
    EXPECT_EQ(TcpOpen(&socket, "127.0.0.1", closedPort, 2000), 0);
    // The 0 left by a failed open can be closed, which the filler loop of the next test relies on.
    EXPECT_EQ(TcpClose(0), 1);
}

TEST(TcpClient, ConnectIsBoundedByTheTimeout) {
    // A listener that never accepts, with its queue full: further handshakes
    // are dropped, so a plain blocking connect would wait for minutes.
    ScriptedPeer full(nullptr, 0);
    int filler[4] = {0, 0, 0, 0};
    // Results are ignored: the first opens take the places in the queue, and later ones may time
    // out and leave 0.
    for (int& s : filler) {
        TcpOpen(&s, "127.0.0.1", full.port(), 200);
    }
    int socket = 0;
    const auto start = Clock::now();
    const int opened = TcpOpen(&socket, "127.0.0.1", full.port(), 300);
    const double took = SecondsSince(start);
    EXPECT_LT(took, 1.5);
    if (opened == 1) {
        TcpClose(socket);
    }
    EXPECT_EQ(opened, 0) << "the queue was not full; the kernel accepted the handshake";
    for (int s : filler) {
        TcpClose(s);
    }
}
