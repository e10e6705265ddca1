// The sub-agent when its wake pipe cannot be made (every file descriptor of
// the process taken): the failure is said once, no thread of the sub-agent
// runs to spin on it, the program's calls of the sub-agent stay harmless,
// and teardown ends it as usual. The pipe is made once per process, so this
// is a program of its own.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Edition.h"
#include "SnmpAgent.h"
#include "TempFolder.h"

namespace {

const std::string kReport =
    "Tarvik Orvane: the SNMP sub-agent cannot start; the results are not published\n";

int OpenDescriptors() {
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (readdir(folder) != nullptr) {
            ++count;
        }
        closedir(folder);
    }
    return count;
}

// Takes every descriptor the process may still open while it lives.
class DescriptorsTaken {
  public:
    DescriptorsTaken() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit low = saved_;
        low.rlim_cur = static_cast<rlim_t>(OpenDescriptors() + 16);
        setrlimit(RLIMIT_NOFILE, &low);
        for (int k = 0; k < 1000; ++k) {
            const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                full_ = errno == EMFILE;
                break;
            }
            taken_.push_back(fd);
        }
    }
    ~DescriptorsTaken() {
        for (const int fd : taken_) {
            close(fd);
        }
        setrlimit(RLIMIT_NOFILE, &saved_);
    }
    DescriptorsTaken(const DescriptorsTaken&) = delete;
    DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

    bool Full() const { return full_; }

  private:
    rlimit saved_{};
    std::vector<int> taken_;
    bool full_ = false;
};

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST(SubAgentWithoutWakePipe, SaysSoOnceAndStaysOffWithoutSpinning) {
    TempFolder folder;
    const std::string errorsPath = folder / "stderr";
    std::fflush(stderr);
    const int saved = dup(2);
    const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(errors, 0);
    dup2(errors, 2);
    close(errors);

    int thread = -1;
    {
        DescriptorsTaken taken;
        ASSERT_TRUE(taken.Full());
        thread = SnmpAgent_Init(EDITION);
    }
    EXPECT_EQ(thread, 0) << "no thread of the sub-agent";
    {
        std::lock_guard<std::mutex> guard(SnmpAgent.lock);
        EXPECT_EQ(SnmpAgent.runFlag, 0);
    }
    // The cycles' calls of the sub-agent find nothing amiss.
    const int row = SnmpAgent_AddAlias("an entry");
    const RfResults results{};
    SnmpAgent_UpdateAlias(EDITION, 0, 0, row, &results, 0);

    // Nothing of the process burns the processor meanwhile: a thread that
    // spun would take most of this second for itself.
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    EXPECT_LT(ProcessCpuSeconds() - cpuBefore, wall / 4);

    SnmpAgent_Terminate();
    EXPECT_FALSE(SnmpAgent.started);

    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream file(errorsPath);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()),
              kReport);
}

}  // namespace
