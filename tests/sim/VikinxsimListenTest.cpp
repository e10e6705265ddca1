// The text router simulator's listening socket, as a server's: it takes its
// address while the connections of its earlier run there still wait out
// their TIME_WAIT, and it never takes an address that a router that has gone
// (VikinxSim::Refuse) holds.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "VikinxSim.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRouterPort = 4381;

struct SimRun {
    pid_t pid = -1;   // while it runs
    int status = -1;  // its exit status once it ended at its start
};

// Starts vikinxsim on address:port and waits for its "ready" or its end.
SimRun StartVikinxsim(const std::string& address, int port, const std::string& mode) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const SpawnWithNoSignalBlocked attributes;
    std::vector<std::string> words = {VikinxSimProgram(), "--listen",
                                      address + ":" + std::to_string(port), "--mode", mode};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    SimRun run;
    const int spawned =
        posix_spawn(&run.pid, argv[0], &actions, attributes.get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        ADD_FAILURE() << "cannot start " << VikinxSimProgram();
        return {};
    }
    std::string said;
    const auto deadline = Clock::now() + std::chrono::milliseconds(PEER_START_LIMIT_MS);
    while (said.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd pfd{fds[0], POLLIN, 0};
        if (poll(&pfd, 1, 1000) <= 0) {
            continue;
        }
        char bytes[64];
        const ssize_t got = read(fds[0], bytes, sizeof bytes);
        if (got <= 0) {
            break;
        }
        said.append(bytes, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (said.rfind("ready\n", 0) != 0) {
        run.status = WaitForChild(run.pid, CHILD_END_LIMIT_MS);
        run.pid = -1;
    }
    return run;
}

sockaddr_in At(const std::string& address, int port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    return at;
}

// A connect's errno, 0 when it connected; the connection is closed at once.
int ConnectError(const std::string& address, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in at = At(address, port);
    const int error =
        connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 ? 0 : errno;
    close(fd);
    return error;
}

// Connects and waits until the router closes its end first, which leaves
// the connection in TIME_WAIT on the router's address and port.
bool ClosedByTheRouter(const std::string& address, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in at = At(address, port);
    bool closed = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0) {
        timeval limit{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char byte = 0;
        closed = recv(fd, &byte, 1, 0) == 0;
    }
    close(fd);
    return closed;
}

// A bind without address reuse, as a program that is no server makes it:
// its errno, 0 when the address was free (and then let go again).
int PlainBindError(const std::string& address, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in at = At(address, port);
    const int error = bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 ? 0 : errno;
    close(fd);
    return error;
}

TEST(VikinxsimListen, TakesItsAddressWhileItsClosedConnectionsWaitInTimeWait) {
    // A port of this test's own: no other test's simulator can take the
    // address between the two runs.
    const std::string address = LoopbackHostAddress(FirstLoopbackHost(), 0);
    constexpr int kPort = kRouterPort + 1;
    const SimRun closing = StartVikinxsim(address, kPort, "close");
    ASSERT_GT(closing.pid, 0) << "status " << closing.status;
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(ClosedByTheRouter(address, kPort)) << k;
    }
    EXPECT_EQ(EndChild(closing.pid), 0);
    ASSERT_EQ(PlainBindError(address, kPort), EADDRINUSE)
        << "the router's closed connections should wait in TIME_WAIT on " << address;

    const SimRun again = StartVikinxsim(address, kPort, "normal");
    EXPECT_GT(again.pid, 0) << "exit status " << again.status << " (" << EXIT_ADDRESS_TAKEN
                            << ": the address was taken)";
    if (again.pid > 0) {
        EXPECT_EQ(ConnectError(address, kPort), 0);
        EXPECT_EQ(EndChild(again.pid), 0);
    }
}

TEST(VikinxsimListen, AnAddressThatAGoneRouterHoldsStaysRefused) {
    // A router that has closed a connection first cannot hold its own
    // address (the connection waits in TIME_WAIT there) and holds another.
    for (const char* mode : {"normal", "close"}) {
        SCOPED_TRACE(mode);
        VikinxSim router(mode, 16, 16);
        if (std::string(mode) == "close") {
            EXPECT_TRUE(ClosedByTheRouter(router.Address(), kRouterPort));
        }
        router.Refuse();
        const SimRun taker = StartVikinxsim(router.Address(), kRouterPort, "normal");
        EXPECT_EQ(taker.status, EXIT_ADDRESS_TAKEN) << router.Address();
        if (taker.pid > 0) {
            EndChild(taker.pid);
        }
        EXPECT_EQ(ConnectError(router.Address(), kRouterPort), ECONNREFUSED);
    }
}

}  // namespace
