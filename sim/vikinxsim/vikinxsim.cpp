// A simulated TS router with the text interface: it greets with a login
// prompt, answers the size request "llist" and echoes a valid switch command
// "x l1 IN OUT". Failure modes let tests see how the program copes with a
// router that misbehaves.
//
//   vikinxsim --listen ADDRESS[:PORT] [--inputs N] [--outputs N]
//             [--mode MODE] [--log FILE]
//
// PORT defaults to 4381. MODE is one of
//   normal        the dialogue as it should be
//   no-prompt     never sends the login prompt, answers nothing
//   garbage       sends bytes that contain none of the expected texts
//   split         sends every reply in two segments, 100 ms apart, cut
//                 inside the text the program waits for
//   close         closes each connection right after accepting it
//   close-midway  sends the prompt, then closes when a command arrives
//   silent        accepts and keeps the connection open without a word
// The log file gets one line per event: "connect", each command as received
// (line feeds dropped) and "switch IN OUT" for each switch made. Once it
// listens it writes "ready" and a line feed to its standard output; an
// address another program holds ends it with status 4.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

volatile sig_atomic_t stopRequested = 0;

void OnSignal(int) {
    stopRequested = 1;
}

struct Options {
    std::string address;
    int port = 4381;
    int inputs = 16;
    int outputs = 16;
    std::string mode = "normal";
    std::string logPath;
};

[[noreturn]] void Usage() {
    std::fprintf(
        stderr,
        "usage: vikinxsim --listen ADDRESS[:PORT] [--inputs N] [--outputs N] "
        "[--mode normal|no-prompt|garbage|split|close|close-midway|silent] [--log FILE]\n");
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            Usage();
        }
        const std::string value = argv[++i];
        if (arg == "--listen") {
            const std::size_t colon = value.find(':');
            options.address = value.substr(0, colon);
            if (colon != std::string::npos) {
                options.port = std::atoi(value.c_str() + colon + 1);
            }
        } else if (arg == "--inputs") {
            options.inputs = std::atoi(value.c_str());
        } else if (arg == "--outputs") {
            options.outputs = std::atoi(value.c_str());
        } else if (arg == "--mode") {
            options.mode = value;
        } else if (arg == "--log") {
            options.logPath = value;
        } else {
            Usage();
        }
    }
    static const char* modes[] = {"normal", "no-prompt",    "garbage", "split",
                                  "close",  "close-midway", "silent"};
    bool known = false;
    for (const char* mode : modes) {
        known = known || options.mode == mode;
    }
    if (options.address.empty() || options.port <= 0 || options.port > 65535 || !known) {
        Usage();
    }
    return options;
}

class Router {
  public:
    explicit Router(const Options& options) : options_(options) {}

    void Serve(int fd) {
        Log("connect");
        if (Mode("close")) {
            return;
        }
        if (Mode("garbage")) {
            Send(fd, "\x01\x7f??? login ~~~\r\n");
        } else if (!Mode("no-prompt") && !Mode("silent")) {
            Reply(fd, "Router ready\n? \"login\"\n", 16);
        }
        std::string pending;
        while (!stopRequested) {
            pollfd pfd{fd, POLLIN, 0};
            const int ready = poll(&pfd, 1, 200);
            if (ready < 0 && errno != EINTR) {
                return;
            }
            if (ready <= 0) {
                continue;
            }
            char buffer[512];
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
            // Commands end with a blank line.
            std::size_t end;
            while ((end = pending.find("\n\n")) != std::string::npos) {
                const std::string command = pending.substr(0, end);
                pending.erase(0, end + 2);
                Log(command);
                if (Mode("close-midway")) {
                    return;
                }
                Answer(fd, command);
            }
        }
    }

  private:
    bool Mode(const char* mode) const { return options_.mode == mode; }

    void Answer(int fd, const std::string& command) {
        if (Mode("no-prompt") || Mode("silent")) {
            return;
        }
        if (Mode("garbage")) {
            Send(fd, "#$%^ nothing to see\r\n");
            return;
        }
        if (command == "llist") {
            const std::string size =
                std::to_string(options_.inputs) + "x" + std::to_string(options_.outputs);
            Reply(fd, "? \"llist\"\n" + size + "\n", 5);
            return;
        }
        int input = -1;
        int output = -1;
        char tail = 0;
        if (std::sscanf(command.c_str(), "x l1 %d %d%c", &input, &output, &tail) == 2 &&
            input >= 0 && input < options_.inputs && output >= 0 && output < options_.outputs) {
            Log("switch " + std::to_string(input) + " " + std::to_string(output));
            Reply(fd, command + "\n\n", 3);
            return;
        }
        Send(fd, "? \"error\"\n");
    }

    // In split mode the reply goes out in two segments cut at the given byte.
    void Reply(int fd, const std::string& text, std::size_t cut) {
        if (Mode("split") && cut < text.size()) {
            Send(fd, text.substr(0, cut));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Send(fd, text.substr(cut));
            return;
        }
        Send(fd, text);
    }

    static void Send(int fd, const std::string& text) {
        send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    }

    void Log(const std::string& line) {
        if (options_.logPath.empty()) {
            return;
        }
        std::ofstream out(options_.logPath, std::ios::app);
        out << line << '\n';
    }

    const Options& options_;
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // As servers do: the address is ours again while the connections of an
    // earlier run still wait out their TIME_WAIT on it. A socket bound there
    // without address reuse (a router that has gone, in the tests) still
    // keeps us off: Linux shares a port only between sockets that both ask.
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(options.port));
    if (inet_pton(AF_INET, options.address.c_str(), &address.sin_addr) != 1 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 8) != 0) {
        const bool taken = errno == EADDRINUSE;
        std::fprintf(stderr, "vikinxsim: cannot listen on %s:%d: %s\n", options.address.c_str(),
                     options.port, std::strerror(errno));
        return taken ? 4 : 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    Router router(options);
    while (!stopRequested) {
        pollfd pfd{listener, POLLIN, 0};
        if (poll(&pfd, 1, 200) <= 0) {
            continue;
        }
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        router.Serve(connection);
        close(connection);
    }
    close(listener);
    return 0;
}
