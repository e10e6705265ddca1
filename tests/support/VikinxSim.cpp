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

#include <chrono>
#include <fstream>
#include <stdexcept>

#include "ChildProcess.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int START_LIMIT_MS = 10000;
// The port the program's router control connects to.
constexpr int ROUTER_PORT = 4381;

// Reads the child's first line, "ready", from the pipe within the limit.
// Returns false at its end (the child ended) or after the limit.
bool ReadyWithin(int fd, int limitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    std::string line;
    while (line.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd pfd{fd, POLLIN, 0};
        if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) <= 0) {
            return false;
        }
        char bytes[64];
        const ssize_t count = read(fd, bytes, sizeof bytes);
        if (count <= 0) {
            return false;
        }
        line.append(bytes, static_cast<std::size_t>(count));
    }
    return line.rfind("ready\n", 0) == 0;
}

}  // namespace

std::string VikinxSimProgram() {
    return ORVANE_VIKINXSIM_PROGRAM;
}

VikinxSim::VikinxSim(const std::string& mode, int inputs, int outputs)
    : inputs_(inputs), outputs_(outputs) {
    const int first = FirstLoopbackHost();
    for (int attempt = 0; attempt < LOOPBACK_HOST_TRIES; ++attempt) {
        if (TryStart(LoopbackHostAddress(first, attempt), mode, inputs, outputs)) {
            return;
        }
    }
    throw std::runtime_error("vikinxsim found no free loopback address");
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
    const bool ready = ReadyWithin(pipeFds[0], START_LIMIT_MS);
    close(pipeFds[0]);
    if (ready) {
        pid_ = pid;
        address_ = address;
        return true;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        throw std::runtime_error("vikinxsim did not start in time");
    }
    if (ExitStatusOf(status) == EXIT_ADDRESS_TAKEN) {
        return false;
    }
    throw std::runtime_error("vikinxsim ended at start with status " +
                             std::to_string(ExitStatusOf(status)));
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
    for (int attempt = 0; attempt < LOOPBACK_HOST_TRIES; ++attempt) {
        const std::string address = LoopbackHostAddress(first, attempt);
        if (Hold(address)) {
            address_ = address;
            return;
        }
    }
    throw std::runtime_error("vikinxsim found no loopback address to hold");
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
    if (!TryStart(address_, mode, inputs_, outputs_)) {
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
