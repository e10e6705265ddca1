#include "Snmpd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "ChildProcess.h"
#include "NetSnmpTools.h"

namespace {

using Clock = std::chrono::steady_clock;

// snmpd answers 0.1-0.2 s after its start; a loaded machine may take much
// longer.
constexpr auto START_LIMIT = std::chrono::milliseconds(PEER_START_LIMIT_MS);

}  // namespace

Snmpd::Snmpd(std::vector<std::string> view) : view_(std::move(view)) {
    socket_ = folder_ / "agentx.sock";
    std::filesystem::create_directories(folder_ / "persist");
    StartOnAFreeAddress();
}

Snmpd::~Snmpd() {
    Stop();
}

void Snmpd::Stop() {
    if (pid_ > 0) {
        EndChild(pid_);
        pid_ = -1;
    }
}

void Snmpd::Start() {
    if (pid_ > 0) {
        return;
    }
    // Another test's simulator or snmpd may have taken the address while
    // this one was down: the sub-agent knows only the socket, so any free
    // address serves.
    if (!TryStart(address_)) {
        StartOnAFreeAddress();
    }
}

void Snmpd::StartOnAFreeAddress() {
    const int first = FirstLoopbackHost();
    if (!RetryPeerStart(
            [&](int attempt) { return TryStart(LoopbackHostAddress(first, attempt)); })) {
        throw std::runtime_error("snmpd found no free loopback address");
    }
}

bool Snmpd::TryStart(const std::string& address) {
    const std::string config = folder_ / "snmpd.conf";
    {
        std::ofstream file(config);
        file << "[snmp] persistentDir " << (folder_ / "persist") << "\n"
             << "agentaddress udp:" << address << ":161\n"
             << "master agentx\n"
             << "agentXSocket " << socket_ << "\n"
             << "agentXPerms 0600 0700\n"
             // A sub-agent that a busy machine keeps from answering in time
             // is dropped, and attaches again only after its next ping: snmpd
             // waits five seconds for it, well within the tools' ten.
             << "agentXTimeout 5\n"
             << "agentXRetries 0\n"
             << "dontLogTCPWrappersConnects yes\n";
        file << "view published included " << SYSTEM_GROUP_OID << "\n";
        for (const std::string& subtree : view_) {
            file << "view published included " << subtree << "\n";
        }
        file << "rocommunity public 127.0.0.0/8 -V published\n";
    }
    // A stale socket would make the wait below see a master that is not there yet.
    std::filesystem::remove(socket_);
    std::vector<std::string> words = {
        "/usr/sbin/snmpd",     "-f", "-C",   "-c", config, "-Lf", folder_ / "snmpd.log", "-p",
        folder_ / "snmpd.pid", "-I", "-smux"};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::string mibs = "MIBS=";
    std::string persist = "SNMP_PERSISTENT_DIR=" + (folder_ / "persist");
    std::string path = "PATH=/usr/bin:/bin";
    std::vector<char*> envp = {mibs.data(), persist.data(), path.data(), nullptr};
    const std::string errors = folder_ / "snmpd.err";
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("cannot start snmpd");
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        UnblockSignalsInChild();
        const int quiet = open("/dev/null", O_RDWR);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(quiet, 0);
        dup2(quiet, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    NetSnmpTools tools;
    const auto deadline = Clock::now() + START_LIMIT;
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            if (ExitStatusOf(status) == 127) {
                throw std::runtime_error("cannot run /usr/sbin/snmpd");
            }
            return false;  // the address is taken: the caller tries the next one
        }
        if (std::filesystem::exists(socket_)) {
            // A request that comes before snmpd listens on its port goes
            // unanswered: each try waits a second, and the loop tries again.
            const ProgramOutput answer =
                tools.Run("snmpget", {"-t", "1", "-c", "public", address, ".1.3.6.1.2.1.1.1.0"});
            if (answer.status == 0) {
                pid_ = pid;
                address_ = address;
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    throw std::runtime_error("snmpd did not answer in time");
}
