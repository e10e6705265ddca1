#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>

#include "Ping.h"

namespace {

bool WriteProcFile(const char* path, const char* text) {
    std::ofstream out(path);
    out << text;
    out.flush();
    return static_cast<bool>(out);
}

bool BringLoopbackUp() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return ok;
}

// Runs body in a child process inside a network namespace of its own, whose
// only interface is a loopback that the child sets up itself: nothing the
// body sends can leave this machine. The child's exit code is body's result;
// 99 means the namespace could not be made.
int InOwnNetworkNamespace(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0 || !BringLoopbackUp()) {
            _exit(99);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

}  // namespace

TEST(Ping, LoopbackAnswers) {
    EXPECT_EQ(PingHost("127.0.0.1", 2000), PING_REPLY);
    EXPECT_EQ(PingHost("127.0.0.7", 2000), PING_REPLY) << "all of 127/8 is this machine";
}

TEST(Ping, RefusesWhatIsNotAnIpv4Address) {
    for (const char* address : {"", "localhost", "127.0.0", "127.0.0.1 ", "300.1.1.1", "::1"}) {
        EXPECT_EQ(PingHost(address, 100), PING_ERROR) << '"' << address << '"';
    }
}

TEST(Ping, SilentHostTimesOutAfterTheTimeout) {
    // In a namespace of its own the host ignores echo requests, so the ping
    // must end by its time-out, neither early nor much later.
    const int result = InOwnNetworkNamespace([] {
        if (!WriteProcFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1")) {
            return 97;
        }
        const auto start = std::chrono::steady_clock::now();
        const PingResult got = PingHost("127.0.0.1", 300);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (got != PING_NO_REPLY) {
            return 1;
        }
        return took >= 0.29 && took < 2.0 ? 0 : 2;
    });
    ASSERT_NE(result, 99) << "cannot create a network namespace (needs root)";
    ASSERT_NE(result, 97);
    EXPECT_EQ(result, 0) << (result == 1 ? "a reply or an error instead of a time-out"
                                         : "the time-out was not kept");
}

TEST(Ping, BothSocketKindsWork) {
    // A raw socket needs privileges; the datagram socket needs the kernel's
    // permission for the group, which the namespace grants to everybody.
    const int result = InOwnNetworkNamespace([] {
        if (!WriteProcFile("/proc/sys/net/ipv4/ping_group_range", "0 2147483647")) {
            return 97;
        }
        if (PingHost("127.0.0.1", 2000, PING_SOCKET_DATAGRAM) != PING_REPLY) {
            return 1;
        }
        if (PingHost("127.0.0.1", 2000, PING_SOCKET_RAW) != PING_REPLY) {
            return 2;
        }
        return 0;
    });
    ASSERT_NE(result, 99) << "cannot create a network namespace (needs root)";
    ASSERT_NE(result, 97);
    EXPECT_EQ(result, 0) << (result == 1 ? "datagram socket" : "raw socket");
}
