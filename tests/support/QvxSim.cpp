#include "QvxSim.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "ChildProcess.h"
#include "Waiting.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// How long a start may take before the fixture gives up; it is ready in a
// few milliseconds, a busy machine may take much longer.
constexpr auto START_LIMIT = std::chrono::milliseconds(PEER_START_LIMIT_MS);

int Connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    // A loaded machine may keep a sanitizer build of the simulator from its
    // control channel for a while (10 s did not do beside stress-ng): a
    // simulator counts as hung after the session end's limit, as everywhere.
    timeval limit{CHILD_END_LIMIT_MS / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    return fd;
}

// The simulator's next change of state (stopped, continued, ended). A
// signal that reaches the test meanwhile only interrupts the wait.
int WaitForChange(pid_t pid, int which) {
    int status = 0;
    pid_t got = 0;
    do {
        got = waitpid(pid, &status, which);
    } while (got < 0 && errno == EINTR);
    if (got != pid) {
        throw std::runtime_error(std::string("qvxsim cannot be waited for: ") +
                                 std::strerror(errno));
    }
    return status;
}

// What the simulator's status says, for a message.
std::string Ending(int status) {
    if (WIFEXITED(status)) {
        return " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    if (WIFSIGNALED(status)) {
        return " (signal " + std::to_string(WTERMSIG(status)) + ")";
    }
    return " (status " + std::to_string(status) + ")";
}

}  // namespace

std::string QvxSimProgram() {
    return ORVANE_QVXSIM_PROGRAM;
}

QvxSim::QvxSim(const std::string& scenario) {
    scenarioPath_ = folder_ / "scenario.json";
    std::ofstream(scenarioPath_) << scenario;
    controlPath_ = folder_ / "control";
    const int first = FirstLoopbackHost();
    if (!RetryPeerStart([&](int attempt) {
            return TryStart(LoopbackHostAddress(first, attempt), scenarioPath_);
        })) {
        throw std::runtime_error("qvxsim found no free loopback address");
    }
}

bool QvxSim::TryStart(const std::string& address, const std::string& scenarioPath) {
    std::vector<std::string> words = {QvxSimProgram(), "--listen",   address,
                                      "--control",     controlPath_, scenarioPath};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("cannot start " + QvxSimProgram());
    }
    if (pid == 0) {
        // A test that dies must not leave its simulator behind: it would hold
        // the test's output open and its address taken.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A group of its own, whose parent (the test) is in the session:
        // when the test's group is left without a parent there (its shell
        // ended), the kernel hangs up a stopped simulator in it.
        setpgid(0, 0);
        UnblockSignalsInChild();
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    const auto deadline = Clock::now() + START_LIMIT;
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            if (ExitStatusOf(status) == EXIT_ADDRESS_TAKEN) {
                return false;  // taken: the caller tries the next address
            }
            throw std::runtime_error("qvxsim ended at start with status " +
                                     std::to_string(ExitStatusOf(status)));
        }
        // The control channel opens after the SNMP port: once it answers,
        // so does the agent.
        control_ = Connect(controlPath_);
        if (control_ >= 0) {
            pid_ = pid;
            address_ = address;
            Command({{"command", "ping"}});
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    throw std::runtime_error("qvxsim did not answer in time");
}

QvxSim::~QvxSim() {
    Stop();
}

int QvxSim::Stop() {
    if (control_ >= 0) {
        close(control_);
        control_ = -1;
    }
    if (pid_ <= 0) {
        return exitStatus_;
    }
    if (silenced_) {
        // A frozen process would take SIGTERM only when continued, and then
        // answer what waited in its socket first.
        kill(pid_, SIGKILL);
        exitStatus_ = WaitForChild(pid_, CHILD_END_LIMIT_MS);
        silenced_ = false;
    } else {
        exitStatus_ = EndChild(pid_);
    }
    pid_ = -1;
    return exitStatus_;
}

void QvxSim::Silence() {
    if (pid_ <= 0 || silenced_) {
        return;
    }
    if (control_ >= 0) {
        close(control_);
        control_ = -1;
    }
    if (kill(pid_, SIGSTOP) != 0) {
        throw std::runtime_error("qvxsim cannot be silenced");
    }
    // Silent only once it stops: a request in flight would still be answered.
    const int status = WaitForChange(pid_, WUNTRACED);
    if (!WIFSTOPPED(status)) {
        exitStatus_ = ExitStatusOf(status);
        pid_ = -1;
        throw std::runtime_error("qvxsim ended instead of stopping" + Ending(status));
    }
    silenced_ = true;
}

void QvxSim::Continue() {
    if (pid_ <= 0 || !silenced_) {
        return;
    }
    if (kill(pid_, SIGCONT) != 0) {
        throw std::runtime_error("qvxsim cannot be continued");
    }
    const int status = WaitForChange(pid_, WCONTINUED);
    if (!WIFCONTINUED(status)) {
        exitStatus_ = ExitStatusOf(status);
        pid_ = -1;
        throw std::runtime_error("qvxsim ended instead of going on" + Ending(status));
    }
    silenced_ = false;
    // The control channel's listener stayed open all the while.
    if (!WaitFor([&] { return (control_ = Connect(controlPath_)) >= 0; }, CHILD_END_LIMIT_MS)) {
        throw std::runtime_error("qvxsim's control channel did not answer after it went on");
    }
    Command({{"command", "ping"}});
}

void QvxSim::Restart() {
    if (silenced_) {
        Stop();  // the address is free only for the moment of the new start
    }
    if (pid_ > 0) {
        throw std::runtime_error("qvxsim is still running");
    }
    buffered_.clear();
    exitStatus_ = -1;
    // The program knows the instrument by its address: another test's
    // simulator that took it meanwhile may let it go again.
    if (!RetryPeerStart([&](int) { return TryStart(address_, scenarioPath_); })) {
        throw std::runtime_error("qvxsim's address " + address_ + " was taken while it was down");
    }
}

std::string QvxSim::ReadLine() {
    std::size_t end = 0;
    while ((end = buffered_.find('\n')) == std::string::npos) {
        char bytes[65536];
        const ssize_t count = recv(control_, bytes, sizeof(bytes), 0);
        if (count <= 0) {
            throw std::runtime_error("qvxsim's control channel closed or timed out");
        }
        buffered_.append(bytes, static_cast<std::size_t>(count));
    }
    std::string line = buffered_.substr(0, end);
    buffered_.erase(0, end + 1);
    return line;
}

nlohmann::json QvxSim::Command(const nlohmann::json& command) {
    if (control_ < 0) {
        throw std::runtime_error("qvxsim is not running");
    }
    const std::string line = command.dump() + "\n";
    if (send(control_, line.data(), line.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(line.size())) {
        throw std::runtime_error("cannot send to qvxsim's control channel");
    }
    nlohmann::json reply = nlohmann::json::parse(ReadLine());
    if (!reply.value("ok", false)) {
        throw std::runtime_error("qvxsim refused " + command.dump() + ": " +
                                 reply.value("error", std::string()));
    }
    return reply;
}

void QvxSim::SetObject(const nlohmann::json& object) {
    Command({{"command", "set-object"}, {"object", object}});
}

void QvxSim::SetFault(const nlohmann::json& fault) {
    Command({{"command", "set-fault"}, {"fault", fault}});
}

void QvxSim::ClearFaults() {
    Command({{"command", "clear-faults"}});
}

std::vector<QvxSimRequest> QvxSim::RequestLog() {
    std::vector<QvxSimRequest> requests;
    const nlohmann::json reply = Command({{"command", "log"}});
    for (const nlohmann::json& entry : reply.at("requests")) {
        QvxSimRequest request;
        request.time = entry.at("time").get<double>();
        request.pdu = entry.at("pdu").get<std::string>();
        request.community = entry.at("community").get<std::string>();
        request.oids = entry.at("oids").get<std::vector<std::string>>();
        request.values = entry.value("values", nlohmann::json::array());
        requests.push_back(std::move(request));
    }
    return requests;
}

void QvxSim::ClearLog() {
    Command({{"command", "clear-log"}});
}

void QvxSim::SetBehaviour(int analyzer, int port, const nlohmann::json& behaviour) {
    Command({{"command", "set-behaviour"},
             {"analyzer", analyzer},
             {"port", port},
             {"behaviour", behaviour}});
}

void QvxSim::AppendLog(int analyzer, int port, int count, const nlohmann::json& fields) {
    nlohmann::json command = fields.is_object() ? fields : nlohmann::json::object();
    command["command"] = "append-log";
    command["analyzer"] = analyzer;
    command["port"] = port;
    command["count"] = count;
    Command(command);
}

void QvxSim::ClearPortLog(int analyzer, int port, long long restart) {
    nlohmann::json command = {
        {"command", "clear-port-log"}, {"analyzer", analyzer}, {"port", port}};
    if (restart >= 0) {
        command["restart"] = restart;
    }
    Command(command);
}
