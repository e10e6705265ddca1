// The sub-agent starts and stops with the program: only on the instrument's
// own computer and only in the editions whose standard has tables; a missing
// snmpd is reported once and the program runs on; teardown stops exactly
// what start-up started, whatever the registry says by then.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "Edition.h"
#include "Registry.h"
#include "SnmpAgent.h"
#include "Startup.h"
#include "TempFolder.h"

namespace {

const std::string kHostKey = "SOFTWARE\\Tarvik\\SoftwarePlatform\\QVX";
const std::string kReport = "Tarvik Orvane: the system's snmpd does not take the SNMP sub-agent";

// What the program writes on its standard error while the object lives.
class StandardErrorCapture {
  public:
    StandardErrorCapture() {
        std::fflush(stderr);
        saved_ = dup(2);
        const int file = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 2);
        close(file);
    }
    ~StandardErrorCapture() { Restore(); }
    // What was written so far (the capture goes on).
    std::string Text() const {
        std::fflush(stderr);
        std::ifstream file(path_);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    void Restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
    }

  private:
    TempFolder folder_;
    std::string path_ = folder_ / "stderr";
    int saved_ = -1;
};

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class SubAgentStartup : public ::testing::Test {
  protected:
    void SetUp() override { setenv("ORVANE_REGISTRY", registry_.path().c_str(), 1); }
    void TearDown() override { unsetenv("ORVANE_REGISTRY"); }

    static void MarkHostComputer(bool host) {
        if (host) {
            ASSERT_EQ(RegistryWriteString(REGISTRY_LOCAL_MACHINE, kHostKey, "MaterialNumber",
                                          "2110.4100.02"),
                      REGISTRY_OK);
        } else {
            RegistryDeleteKey(REGISTRY_LOCAL_MACHINE, kHostKey);
        }
    }
    static int StartProgram() {
        static char name[] = "orvane";
        static char* argv[] = {name, nullptr};
        return StartUpProgram(1, argv);
    }
    static bool Stopped() {
        std::lock_guard<std::mutex> guard(SnmpAgent.lock);
        return !SnmpAgent.started && SnmpAgent.runFlag == 0 && SnmpAgent.root == nullptr;
    }

    TempFolder registry_;
};

TEST_F(SubAgentStartup, RunsOnTheHostComputerInThePublishingEditionsOnly) {
    const bool publishing = EDITION == EDITION_DVB_T2 || EDITION == EDITION_DVB_S ||
                            EDITION == EDITION_DVB_TH || EDITION == EDITION_J83;
    for (const bool host : {false, true}) {
        MarkHostComputer(host);
        StandardErrorCapture errors;
        ASSERT_EQ(StartProgram(), 0);
        const bool expected = host && publishing;
        {
            std::lock_guard<std::mutex> guard(SnmpAgent.lock);
            EXPECT_EQ(SnmpAgent.started, expected) << "host " << host;
            EXPECT_EQ(SnmpAgent.runFlag, expected ? 1 : 0);
            EXPECT_EQ(SnmpAgent.measTableOid.size(), expected ? 15u : 0u);
        }
        // No snmpd takes the sub-agent here: said once, and the program runs on.
        EXPECT_EQ(Count(errors.Text(), kReport), expected ? 1 : 0) << errors.Text();
        EXPECT_EQ(SnmpAgent_AddAlias("an entry"), expected ? 1 : 0);
        TearDownProgram();
        EXPECT_TRUE(Stopped());
        EXPECT_EQ(Count(errors.Text(), kReport), expected ? 1 : 0);
    }
}

TEST_F(SubAgentStartup, TeardownStopsWhatStartUpStarted) {
    // The host software's mark comes or goes while the program runs.
    for (const bool hostAtStart : {true, false}) {
        MarkHostComputer(hostAtStart);
        ASSERT_EQ(StartProgram(), 0);
        const bool started = SnmpAgent.started;
        MarkHostComputer(!hostAtStart);
        TearDownProgram();
        EXPECT_TRUE(Stopped()) << "host at start " << hostAtStart << ", started " << started;
    }
}

}  // namespace
