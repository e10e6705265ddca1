// The scenario reader of qvxsim, fed any bytes as the scenario file named on
// its command line. A file it cannot use must end in a std::runtime_error
// (the message qvxsim prints); any other way out is a finding. A scenario it
// takes must answer a read of every object it holds, and show them all as
// its control channel does.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "QvxsimScenario.h"

namespace {

std::string Folder;

void RemoveFolder() {
    if (!Folder.empty()) {
        std::remove((Folder + "/scenario.json").c_str());
        rmdir(Folder.c_str());
    }
}

void WriteAll(const std::string& path, const std::uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr && errno == ENOENT) {
        // Something that sweeps the temporary folder took ours; a long run
        // goes on in a new one of the same name.
        mkdir(Folder.c_str(), 0700);
        file = std::fopen(path.c_str(), "wb");
    }
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    (void)argc;
    (void)argv;
    char folder[] = "/tmp/orvane-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::abort();
    }
    Folder = folder;
    std::atexit(RemoveFolder);
    // The behaviours' delays run on the simulator's clock; no input waits.
    SetSimTimeScale(1.0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = Folder + "/scenario.json";
    WriteAll(path, data, size);
    SimScenario scenario;
    try {
        scenario = LoadScenarioFile(path);
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (const auto& [oid, object] : scenario.mib.Objects()) {
        (void)scenario.mib.ValueOf(oid, object);
    }
    (void)ObjectsToJson(scenario.mib, SimOid{}).dump();
    return 0;
}
