#pragma once

// ICMP echo, as the device activation uses it to see whether an instrument
// answers at all before it opens an SNMP session.

#include <string>

enum PingResult {
    PING_REPLY = 1,     // an echo reply came back in time
    PING_NO_REPLY = 0,  // nothing came back within the time-out
    PING_ERROR = -1,    // the address is not an IPv4 address, or no socket could send
};

// How the echo is sent: an unprivileged ICMP datagram socket where the kernel
// allows it (net.ipv4.ping_group_range), a raw socket otherwise.
enum PingSocketMode { PING_SOCKET_ANY, PING_SOCKET_DATAGRAM, PING_SOCKET_RAW };

// Sends one echo request to an IPv4 address text and waits up to timeoutMs
// real milliseconds for its reply. The time-out is a bound on the peer, not a
// wait of the program, so the clock's time scale does not shorten it.
PingResult PingHost(const std::string& address, int timeoutMs,
                    PingSocketMode mode = PING_SOCKET_ANY);
