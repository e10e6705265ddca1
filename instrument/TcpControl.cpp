/*
 * Runs a TCP text dialogue in which the time-out given at connect also bounds the later sends and
 * receives. TcpOpen connects in non-blocking mode against a deadline and stores the time-out in
 * the socket's own options. TcpSendString relies on that option directly, while TcpReceiveString
 * reads it back and turns it into one deadline for all its blocks. No state is kept outside the
 * descriptor, which the caller owns from a successful TcpOpen until TcpClose.
 */
#include "TcpControl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

constexpr std::size_t kBlockSize = 255;

using Clock = std::chrono::steady_clock;

// The cast cuts fractions, so the last part of a millisecond counts as 0. A passed deadline also
// gives 0, never a negative value, which poll would take as waiting without end.
int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Changes only O_NONBLOCK and writes the descriptor's other flags back as read.
bool SetBlocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        return false;
    }
    return fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

// The connection's time-out as TcpOpen set it.
int ReceiveTimeoutMs(int fd) {
    timeval value{};
    socklen_t length = sizeof value;
    if (getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, &length) != 0) {
        // With no time-out to read, 0 makes TcpReceiveString fail at once instead of waiting
        // without a limit.
        return 0;
    }
    return static_cast<int>(value.tv_sec * 1000 + value.tv_usec / 1000);
}

// A connect bounded by the deadline: the system's own blocking connect can
// hang for minutes on a peer that drops the handshake.
bool ConnectWithin(int fd, const sockaddr_in& peer, Clock::time_point deadline) {
    if (!SetBlocking(fd, false)) {
        return false;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS) {
            return false;
        }
        // An interrupted poll is repeated with the time still left, so signals cannot stretch the
        // deadline.
        for (;;) {
            pollfd pfd{fd, POLLOUT, 0};
            const int ready = poll(&pfd, 1, RemainingMs(deadline));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                return false;
            }
            break;
        }
        int error = 0;
        socklen_t length = sizeof error;
        // POLLOUT also appears for a refused connection; SO_ERROR tells whether the handshake
        // succeeded.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            return false;
        }
    }
    return SetBlocking(fd, true);
}

}  // namespace

int TcpOpen(int* socketOut, const std::string& address, int port, int timeoutMs) {
    *socketOut = 0;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port & 0xFFFF));
    if (inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) {
        return 0;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        return 0;
    }
    if (fd == 0) {
        // 0 means "no connection" to the callers; never hand it out.
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
        close(fd);
        if (moved < 0) {
            return 0;
        }
        fd = moved;
    }
    // A time-out of 0 in the socket options below means no limit, so 1 ms is the least. 2500 ms is
    // split into 2 seconds and 500000 microseconds.
    const int timeout = timeoutMs > 0 ? timeoutMs : 1;
    timeval value{};
    value.tv_sec = timeout / 1000;
    value.tv_usec = (timeout % 1000) * 1000;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
    if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0 ||
        !ConnectWithin(fd, peer, deadline)) {
        close(fd);
        return 0;
    }
    *socketOut = fd;
    return 1;
}

int TcpSendString(int socket, const std::string& text) {
    if (socket <= 0) {
        return 0;
    }
    const ssize_t sent = send(socket, text.data(), text.size(), MSG_NOSIGNAL);
    // A partly sent text counts as failure, though its first bytes may have reached the peer.
    return sent >= 0 && static_cast<std::size_t>(sent) == text.size() ? 1 : 0;
}

int TcpReceiveString(int socket, const std::string& pattern, std::string& text) {
    if (socket <= 0) {
        return 0;
    }
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(ReceiveTimeoutMs(socket));
    // What is searched: the tail of the earlier blocks that could still begin
    // the pattern, then the new block.
    std::string window;
    for (;;) {
        const int left = RemainingMs(deadline);
        if (left <= 0) {
            return 0;
        }
        pollfd pfd{socket, POLLIN, 0};
        const int ready = poll(&pfd, 1, left);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return 0;
        }
        char block[kBlockSize];
        const ssize_t got = recv(socket, block, sizeof block, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return 0;
        }
        window.append(block, static_cast<std::size_t>(got));
        const std::size_t found = pattern.empty() ? 0 : window.find(pattern);
        if (found != std::string::npos) {
            text = window.substr(found, kBlockSize);
            return 1;
        }
        // The tail kept is one byte shorter than the pattern: for "OK>" the last two bytes stay,
        // so "OK" at the end of one block still matches when ">" opens the next. An empty pattern
        // has already returned above, so the subtraction cannot wrap.
        const std::size_t keep = pattern.size() - 1;
        if (window.size() > keep) {
            window.erase(0, window.size() - keep);
        }
    }
}

int TcpClose(int socket) {
    if (socket > 0) {
        close(socket);
    }
    return 1;
}
