#include "NetSnmpTools.h"

#include <filesystem>

NetSnmpTools::NetSnmpTools() {
    std::filesystem::create_directories(folder_ / "persist/cert_indexes");
    environment_ = {"MIBS=", "SNMP_PERSISTENT_DIR=" + (folder_ / "persist"),
                    "HOME=" + folder_.path(), "PATH=/usr/bin:/bin"};
}

ProgramOutput NetSnmpTools::Run(const std::string& tool, std::vector<std::string> args) const {
    // Ten seconds for an answer: a busy machine keeps an agent (or snmpd and
    // its sub-agent) from answering within a second, and a test that reads a
    // time-out as a failure would fail for the machine's load. No retry: a
    // repeated SET that did arrive would be applied twice (a second log
    // clearing, say).
    args.insert(args.begin(), {"-v1", "-On", "-t", "10", "-r", "0"});
    return RunProgramCapturing("/usr/bin/" + tool, args, environment_);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}
