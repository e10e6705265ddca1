// qvxsim: the simulated QVX instrument, an SNMPv1 agent that serves the
// instrument a scenario file describes (QvxsimScenario.h).
//
//   qvxsim --listen ADDRESS[:PORT] [--control PATH] [--time-scale S] SCENARIO_FILE
//
// ADDRESS is an IPv4 address, PORT 161 unless given. With --control, tests
// change values, inject faults and read the request log through a Unix
// socket at PATH (QvxsimControl.h). The instrument's delays follow the
// program's time scale: S, or ORVANE_TIME_SCALE as the program reads it.
// Ends cleanly on SIGTERM and SIGINT.
// Exit status: 0 ended by a signal, 2 wrong command line, 3 bad scenario,
// 4 the address is taken, 5 the agent cannot start otherwise (no right to
// the port, not this machine's address).

#include <arpa/inet.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "QvxsimAgent.h"
#include "QvxsimControl.h"
#include "QvxsimMib.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_SCENARIO = 3;
constexpr int EXIT_ADDRESS_TAKEN = 4;
constexpr int EXIT_START = 5;

int Usage() {
    std::fprintf(stderr,
                 "usage: qvxsim --listen ADDRESS[:PORT] [--control PATH] [--time-scale S] "
                 "SCENARIO_FILE\n");
    return EXIT_USAGE;
}

void OnSignal(int) {
    StopSimAgent();
}

// "ADDRESS[:PORT]" to the library's "udp:ADDRESS:PORT"; empty when malformed.
std::string ListenTransport(const std::string& text) {
    std::string address = text;
    long port = 161;
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
        address = text.substr(0, colon);
        const std::string digits = text.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return "";
        }
        port = std::stol(digits);
    }
    in_addr parsed{};
    if (port < 1 || port > 65535 || inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
        return "";
    }
    return "udp:" + address + ":" + std::to_string(port);
}

}  // namespace

int main(int argc, char** argv) {
    std::string listen;
    std::string control;
    std::string scenarioPath;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--listen" && i + 1 < argc) {
            listen = ListenTransport(argv[++i]);
            if (listen.empty()) {
                return Usage();
            }
        } else if (word == "--control" && i + 1 < argc) {
            control = argv[++i];
        } else if (word == "--time-scale" && i + 1 < argc) {
            char* end = nullptr;
            const double scale = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(scale > 0.0)) {
                return Usage();
            }
            SetSimTimeScale(scale);
        } else if (!word.empty() && word[0] != '-' && scenarioPath.empty()) {
            scenarioPath = word;
        } else {
            return Usage();
        }
    }
    if (listen.empty() || scenarioPath.empty()) {
        return Usage();
    }

    SimScenario scenario;
    try {
        scenario = LoadScenarioFile(scenarioPath);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvxsim: %s\n", e.what());
        return EXIT_SCENARIO;
    }

    std::string error;
    bool addressTaken = false;
    if (!StartSimAgent(scenario, listen, error, addressTaken)) {
        std::fprintf(stderr, "qvxsim: %s\n", error.c_str());
        EndSimAgent();
        return addressTaken ? EXIT_ADDRESS_TAKEN : EXIT_START;
    }
    if (!control.empty() && !OpenControlChannel(control, scenario, error)) {
        std::fprintf(stderr, "qvxsim: %s\n", error.c_str());
        EndSimAgent();
        return EXIT_USAGE;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    RunSimAgent();

    CloseControlChannel();
    EndSimAgent();
    return 0;
}
