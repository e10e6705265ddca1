#include "VikinxSim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>

#include "ChildProcess.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The port the program's router control connects to.
constexpr int ROUTER_PORT = 4381;

enum class Start { READY, ENDED, SILENT };

// Reads the child's first line, "ready", from the pipe within the limit.
// ENDED at the pipe's end, which comes when the child ends (its exit status
// may be some moments behind); SILENT when the limit passed first.
Start ReadyWithin(int fd, int limitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    std::string line;
    while (line.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd pfd{fd, POLLIN, 0};
        if (left <= 0) {
            return Start::SILENT;
        }
        const int ready = poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            return Start::SILENT;
        }
        char bytes[64];
        const ssize_t count = ready < 0 ? -1 : read(fd, bytes, sizeof bytes);
        if (count <= 0) {
            return Start::ENDED;
        }
        line.append(bytes, static_cast<std::size_t>(count));
    }
    return line.rfind("ready\n", 0) == 0 ? Start::READY : Start::ENDED;
}

}  // namespace

std::string VikinxSimProgram() {
    return ORVANE_VIKINXSIM_PROGRAM;
}

VikinxSim::VikinxSim(const std::string& mode, int inputs, int outputs)
    : inputs_(inputs), outputs_(outputs) {
    const int first = FirstLoopbackHost();
    if (!RetryPeerStart([&](int attempt) {
            return TryStart(LoopbackHostAddress(first, attempt), mode, inputs, outputs);
        })) {
        throw std::runtime_error("vikinxsim found no free loopback address");
    }
}

bool VikinxSim::TryStart(const std::string& address, const std::string& mode, int inputs,
                         int outputs) {
    std::vector<std::string> words = {VikinxSimProgram(),
                                      "--listen",
                                      address + ":" + std::to_string(ROUTER_PORT),
                                      "--inputs",
                                      std::to_string(inputs),
                                      "--outputs",
                                      std::to_string(outputs),
                                      "--mode",
                                      mode,
                                      "--log",
                                      folder_ / "router.log"};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe for vikinxsim");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        throw std::runtime_error("cannot start " + VikinxSimProgram());
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        UnblockSignalsInChild();
        dup2(pipeFds[1], STDOUT_FILENO);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    close(pipeFds[1]);
    const Start start = ReadyWithin(pipeFds[0], PEER_START_LIMIT_MS);
    close(pipeFds[0]);
    if (start == Start::READY) {
        pid_ = pid;
        address_ = address;
        return true;
    }
    if (start == Start::SILENT) {
        EndChild(pid);
        throw std::runtime_error("vikinxsim did not start in time");
    }
    // Its output ended, so it is ending: its status tells why.
    const int status = WaitForChild(pid, CHILD_END_LIMIT_MS);
    if (status == EXIT_ADDRESS_TAKEN) {
        return false;
    }
    throw std::runtime_error("vikinxsim ended at start with status " + std::to_string(status));
}

VikinxSim::~VikinxSim() {
    Stop();
}

void VikinxSim::Stop() {
    if (held_ >= 0) {
        close(held_);
        held_ = -1;
    }
    if (pid_ <= 0) {
        return;
    }
    EndChild(pid_);
    pid_ = -1;
}

void VikinxSim::Refuse() {
    Stop();
    // Its own address first. A bind there fails while connections of its
    // life, or of an earlier simulator on it, wait out their TIME_WAIT on the
    // port: then another free address serves.
    if (Hold(address_)) {
        return;
    }
    const int first = FirstLoopbackHost();
    if (!RetryPeerStart([&](int attempt) {
            const std::string address = LoopbackHostAddress(first, attempt);
            if (!Hold(address)) {
                return false;
            }
            address_ = address;
            return true;
        })) {
        throw std::runtime_error("vikinxsim found no loopback address to hold");
    }
}

bool VikinxSim::Hold(const std::string& address) {
    // Without SO_REUSEADDR: the simulator's listener sets it, and Linux lets
    // a second socket bind a port only when both do.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("no socket to hold a router's address");
    }
    sockaddr_in port{};
    port.sin_family = AF_INET;
    port.sin_port = htons(ROUTER_PORT);
    if (inet_pton(AF_INET, address.c_str(), &port.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&port), sizeof(port)) != 0) {
        close(fd);
        return false;
    }
    held_ = fd;
    return true;
}

void VikinxSim::Restart(const std::string& mode) {
    Stop();
    // The program knows the router by its address: another test's simulator
    // that took it meanwhile may let it go again.
    if (!RetryPeerStart([&](int) { return TryStart(address_, mode, inputs_, outputs_); })) {
        throw std::runtime_error("vikinxsim's address " + address_ +
                                 " was taken while it was down");
    }
}

std::vector<std::string> VikinxSim::Log() const {
    std::vector<std::string> lines;
    std::ifstream file(folder_ / "router.log");
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}
