/*
 * Sends one ICMP echo request and waits for the matching reply. PingHost parses the address, lets
 * OpenIcmpSocket choose the socket type, builds and sums the packet, then loops over poll and
 * recvfrom until a reply fits or the deadline passes. Whether the socket is raw decides how each
 * received packet is parsed and matched. The one state shared between calls is an atomic sequence
 * counter.
 */
#include "Ping.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

// Adds the data as big-endian 16-bit words and returns the complement of the folded sum. The bytes
// 08 00 00 01 give 0x0800 + 0x0001 = 0x0801, so the result is 0xF7FE.
std::uint16_t Checksum(const unsigned char* data, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    }
    // A last odd byte counts as the high half of a word whose low half is zero.
    if (length % 2 != 0) {
        sum += static_cast<std::uint32_t>(data[length - 1] << 8);
    }
    // One fold can carry again, hence the loop: 0x1FFFF becomes 0x10000, and that becomes 1.
    while (sum >> 16 != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

// Owns the descriptor, so that every return in PingHost closes it. Copying is deleted because two
// owners would close the same number twice.
class Socket {
  public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Tries the datagram socket first unless a raw one is demanded, and falls back to raw only in the
// ANY mode. A negative result means that no socket could be opened.
int OpenIcmpSocket(PingSocketMode mode, bool& raw) {
    if (mode != PING_SOCKET_RAW) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0 || mode == PING_SOCKET_DATAGRAM) {
            raw = false;
            return fd;
        }
    }
    raw = true;
    return socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
}

}  // namespace

PingResult PingHost(const std::string& address, int timeoutMs, PingSocketMode mode) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) {
        return PING_ERROR;
    }
    bool raw = false;
    Socket sock(OpenIcmpSocket(mode, raw));
    if (sock.fd() < 0) {
        return PING_ERROR;
    }

    // Each request gets its own sequence number, so a late reply to an earlier
    // ping is not taken for this one. With a datagram socket the kernel sets
    // the identifier and hands us only our own replies; with a raw socket we
    // see every ICMP packet and must match the identifier ourselves.
    static std::atomic<std::uint16_t> nextSequence{1};
    const std::uint16_t sequence = nextSequence.fetch_add(1);
    const std::uint16_t identifier = static_cast<std::uint16_t>(getpid());

    // The checksum bytes 2 and 3 must still be zero while the sum is taken; they are filled in
    // afterwards.
    unsigned char packet[64] = {};
    packet[0] = ICMP_ECHO;
    packet[4] = static_cast<unsigned char>(identifier >> 8);
    packet[5] = static_cast<unsigned char>(identifier);
    packet[6] = static_cast<unsigned char>(sequence >> 8);
    packet[7] = static_cast<unsigned char>(sequence);
    std::memcpy(packet + 8, "orvane-echo", 11);
    const std::uint16_t sum = Checksum(packet, sizeof packet);
    packet[2] = static_cast<unsigned char>(sum >> 8);
    packet[3] = static_cast<unsigned char>(sum);

    if (sendto(sock.fd(), packet, sizeof packet, MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0) {
        return PING_ERROR;
    }

    // The deadline is fixed once, so packets that do not match cannot prolong the wait.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // A time-out of zero or less ends here, after the request has been sent.
        if (left <= 0) {
            return PING_NO_REPLY;
        }
        pollfd pfd{sock.fd(), POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return PING_ERROR;
        }
        if (ready == 0) {
            return PING_NO_REPLY;
        }
        unsigned char reply[1500];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(sock.fd(), reply, sizeof reply, 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return PING_ERROR;
        }
        std::size_t offset = 0;
        if (raw) {
            // A raw socket delivers the IP header too.
            if (got < 1) {
                continue;
            }
            // The low four bits give the IP header length in 32-bit words: 0x45 gives 5 * 4 = 20
            // bytes.
            offset = static_cast<std::size_t>(reply[0] & 0x0F) * 4;
        }
        // The identifier and sequence lie in the 8-byte ICMP header, so a shorter packet cannot be
        // examined.
        if (static_cast<std::size_t>(got) < offset + 8) {
            continue;
        }
        const unsigned char* icmp = reply + offset;
        const std::uint16_t gotSequence = static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7]);
        const std::uint16_t gotIdentifier = static_cast<std::uint16_t>(icmp[4] << 8 | icmp[5]);
        if (icmp[0] != ICMP_ECHOREPLY || gotSequence != sequence ||
            from.sin_addr.s_addr != target.sin_addr.s_addr) {
            continue;
        }
        if (raw && gotIdentifier != identifier) {
            continue;
        }
        return PING_REPLY;
    }
}
