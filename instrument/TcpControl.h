#pragma once

// A small blocking TCP client for the text dialogue with a TS router. Each
// dialogue opens its own connection, exchanges a few lines and closes it.
// Every call is bounded by the time-out given to TcpOpen; results are 1 for
// success and 0 for failure.

#include <string>

// Connects to an IPv4 address text (dotted decimal only, no name lookup) and
// port within timeoutMs. On success stores the connection in *socket and
// returns 1; on failure leaves nothing open, stores 0 and returns 0.
int TcpOpen(int* socket, const std::string& address, int port, int timeoutMs);

// Sends the text's bytes in one call. A peer that has closed the connection
// makes this return 0; it never ends the program.
int TcpSendString(int socket, const std::string& text);

// Receives until the pattern (case-sensitive) has arrived, also when it comes
// split over several blocks, and returns 1 with text holding the received
// bytes from the pattern's first occurrence to the end of the block that
// completed it, at most 255 characters. Returns 0 with text untouched when
// the peer closes, a receive fails or the whole receive takes longer than the
// connection's time-out.
int TcpReceiveString(int socket, const std::string& pattern, std::string& text);

// Closes the connection; a socket of 0 means none. Always returns 1.
int TcpClose(int socket);
