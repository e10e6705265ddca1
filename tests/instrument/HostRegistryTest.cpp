// The registry entries shared with the instrument's host software, against
// a registry store in a folder of the test's own. Linked with the TS Router
// edition (whose external router names the router-fed port) and the DVB-T2
// edition.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "GuiRecord.h"
#include "QvxControl.h"
#include "QvxHostSwControl.h"
#include "RecoverRecord.h"
#include "Registry.h"
#include "RouterControl.h"
#include "TempFolder.h"

namespace {

// Drives the registry functions for a host computer and reads back what they left in the store.
// The fixture points them at its own folder through an environment variable and fills the globals
// they draw on: the session stamp, the settings file name, the router record and two analyzer
// addresses. A test first marks a family key as a host, then writes the instance key and compares
// its values and analyzer subkeys. Those globals outlive a test, so the fixture sets them again
// before the next one.
constexpr RegistryHive HKLM = REGISTRY_LOCAL_MACHINE;
const std::string PLATFORM = "SOFTWARE\\Tarvik\\SoftwarePlatform\\";
const std::string STAMP = "2009-03-14_06-05-07123";

class HostRegistry : public ::testing::Test {
  protected:
    // The two addresses are chosen so that analyzer 1 (ending in 12) sorts before analyzer 0
    // (ending in 35); a subkey written under the wrong analyzer index therefore shows up in the
    // expected lists.
    void SetUp() override {
        setenv("ORVANE_REGISTRY", store_.path().c_str(), 1);
        Recover.sessionStamp.Set(STAMP);
        Gui.settingsFileName.Set("");
        Init_RouterControl();
        Qvx.analyzers[0].mac = {0, 0x0A, 0x1B, 0, 0, 0x35};
        Qvx.analyzers[1].mac = {0, 0x0A, 0x1B, 0, 0, 0x12};
    }
    // The router record is reset here too, because one test fills it in and it would otherwise
    // carry over into whatever runs next in the process.
    void TearDown() override {
        unsetenv("ORVANE_REGISTRY");
        Init_RouterControl();
    }

    // A failed ASSERT leaves just this helper, not the calling test, which then runs on without a
    // marked host.
    static void MarkHost(const std::string& family) {
        ASSERT_EQ(RegistryWriteString(HKLM, PLATFORM + family, "MaterialNumber", "2110.4100.02"),
                  REGISTRY_OK);
    }
    // The edition's single character, an underscore and the session stamp form the last key name,
    // so the stamp set in SetUp must be the same STAMP for the key to be found.
    static std::string InstanceKey(const std::string& family = "QVX") {
        return PLATFORM + family + "\\Orvane Info\\" + std::string(1, EDITION) + "_" + STAMP;
    }
    // The analyzer subkeys of the instance key with their "Input".
    static std::vector<std::pair<std::string, std::uint32_t>> Inputs() {
        // The result of the enumeration is not looked at, so an empty list does not by itself
        // prove that the instance key exists; where that matters a test asks RegistryKeyExists as
        // well.
        std::vector<std::string> names;
        RegistryEnumSubkeys(HKLM, InstanceKey(), names);
        std::vector<std::pair<std::string, std::uint32_t>> inputs;
        for (const std::string& name : names) {
            // A start value that no expected list contains, so an "Input" that could not be read
            // does not pass for a real 0.
            std::uint32_t value = 99999;
            RegistryReadDword(HKLM, InstanceKey() + "\\" + name, "Input", value);
            inputs.emplace_back(name, value);
        }
        return inputs;
    }

    TempFolder store_;
};

ConfigurationEntry Entry(int analyzer, int port) {
    ConfigurationEntry entry;
    entry.analyzer = analyzer;
    entry.port = port;
    return entry;
}

TEST_F(HostRegistry, OffTheHostComputerNothingIsWritten) {
    // A value of another type, or one too long for the host software's
    // buffer, does not mark a host computer.
    RegistryWriteDword(HKLM, PLATFORM + "QVX", "MaterialNumber", 1);
    // One character more than the 499 that the next test sees accepted; the two together pin the
    // length limit.
    RegistryWriteString(HKLM, PLATFORM + "QVXS", "MaterialNumber", std::string(500, 'm'));
    // Counted after the two writes above, so that their files belong to the baseline and any
    // further file is one the calls below made.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(store_.path())) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    // A preset text shows that the output argument is left alone when the answer is 0.
    std::string family = "unchanged";
    EXPECT_EQ(RunningOnWhichQvx(&family), 0);
    EXPECT_EQ(family, "unchanged");
    const ConfigurationList list = {Entry(0, 1)};
    EXPECT_EQ(SetQvxRegistryOrvaneInfo(&list), 0);
    EXPECT_EQ(SetQvxRegistryOrvaneStatus(2), 0);
    EXPECT_EQ(DeleteQvxRegistryOrvaneInfo(), 0);
    EXPECT_EQ(GetQvxUserMode(), USER_MODE_ADMINISTRATOR);
    std::size_t after = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(store_.path())) {
        after += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(after, files);
    EXPECT_FALSE(RegistryKeyExists(HKLM, PLATFORM + "QVX\\Orvane Info"));
    EXPECT_FALSE(RegistryKeyExists(HKLM, PLATFORM + "QVXS\\Orvane Info"));
}

TEST_F(HostRegistry, TheFamilyIsTheKeyFoundQvxFirst) {
    std::string family;
    RegistryWriteString(HKLM, PLATFORM + "QVXS", "MaterialNumber", std::string(499, 'm'),
                        REGISTRY_EXPAND_SZ);
    EXPECT_EQ(RunningOnWhichQvx(&family), 1);
    EXPECT_EQ(family, "QVXS");
    // Without a list the instance key is still made, here under the family that was just found.
    ASSERT_EQ(SetQvxRegistryOrvaneInfo(nullptr), 1);
    EXPECT_TRUE(RegistryKeyExists(HKLM, InstanceKey("QVXS")));

    // Both families are marked from here on, and the answer must change from QVXS to QVX.
    MarkHost("QVX");
    EXPECT_EQ(RunningOnWhichQvx(&family), 1);
    EXPECT_EQ(family, "QVX");
    std::string name;
    ProcessOrvaneRegKeyName(name);
    EXPECT_EQ(name, InstanceKey("QVX"));
}

TEST_F(HostRegistry, TheInstanceKeyIsRewrittenWhole) {
    MarkHost("QVX");
    ASSERT_EQ(SetQvxRegistryOrvaneInfo(nullptr), 1);
    std::string configFile;
    EXPECT_EQ(RegistryReadString(HKLM, InstanceKey(), "Config File", configFile), REGISTRY_OK);
    // SetUp left the settings file name empty, and this text stands in for it.
    EXPECT_EQ(configFile, "not connected");
    std::uint32_t id = 0;
    std::uint32_t status = 0;
    RegistryReadDword(HKLM, InstanceKey(), "ID", id);
    RegistryReadDword(HKLM, InstanceKey(), "Status", status);
    EXPECT_EQ(id, static_cast<std::uint32_t>(getpid()));
    EXPECT_EQ(status, 1u);
    EXPECT_TRUE(Inputs().empty());

    // Ports 2 and 4 of one analyzer and port 1 of another; a port outside 1
    // to 4 still makes its analyzer's subkey; an entry on no analyzer (-1)
    // names none.
    Gui.settingsFileName.Set("night.cfg");
    // Each port adds a decimal digit to "Input": port 1 gives 1, port 2 gives 10, port 4 gives
    // 1000. Ports 2 and 4 make 1010, and the repeated port 2 does not count twice.
    const ConfigurationList list = {Entry(0, 2), Entry(1, 1), Entry(0, 4), Entry(0, 2),
                                    Entry(-1, -1)};
    ASSERT_EQ(SetQvxRegistryOrvaneInfo(&list), 1);
    RegistryReadString(HKLM, InstanceKey(), "Config File", configFile);
    EXPECT_EQ(configFile, "night.cfg");
    EXPECT_EQ(Inputs(), (std::vector<std::pair<std::string, std::uint32_t>>{
                            {"00:0A:1B:00:00:12", 1}, {"00:0A:1B:00:00:35", 1010}}));
    // Port 5 adds no digit, hence the 0. The subkey of analyzer 0 from the write before must be
    // gone, which shows that old subkeys do not survive a rewrite.
    const ConfigurationList outside = {Entry(1, 5)};
    ASSERT_EQ(SetQvxRegistryOrvaneInfo(&outside), 1);
    EXPECT_EQ(Inputs(),
              (std::vector<std::pair<std::string, std::uint32_t>>{{"00:0A:1B:00:00:12", 0}}));

    // Status 2, the key made again when it was gone; then the deletion.
    ASSERT_EQ(RegistryDeleteKey(HKLM, InstanceKey()), REGISTRY_OK);
    EXPECT_EQ(SetQvxRegistryOrvaneStatus(2), 1);
    RegistryReadDword(HKLM, InstanceKey(), "Status", status);
    EXPECT_EQ(status, 2u);
    ASSERT_EQ(SetQvxRegistryOrvaneInfo(&list), 1);
    EXPECT_EQ(DeleteQvxRegistryOrvaneInfo(), 1);
    EXPECT_FALSE(RegistryKeyExists(HKLM, InstanceKey()));
    // The deletion ends at the instance key; the family key, which marks the host, has to stay.
    EXPECT_TRUE(RegistryKeyExists(HKLM, PLATFORM + "QVX"));
}

TEST_F(HostRegistry, AnExternalRouterNamesOnlyTheRouterFedPort) {
    MarkHost("QVX");
    Router.type = ROUTER_TYPE_VIKINX;
    Router.analyzerIndex = 1;
    Router.portNumber = 3;
    // Both entries are on analyzer 0 while the router feeds analyzer 1, so the result tells which
    // source was used: 11 from this list, or 100 for port 3 of the router.
    const ConfigurationList list = {Entry(0, 1), Entry(0, 2)};
    ASSERT_EQ(SetQvxRegistryOrvaneInfo(&list), 1);
    if (EDITION != EDITION_TS_ROUTER) {
        // Only the TS Router edition has an external router.
        EXPECT_EQ(Inputs(),
                  (std::vector<std::pair<std::string, std::uint32_t>>{{"00:0A:1B:00:00:35", 11}}));
        return;
    }
    EXPECT_EQ(Inputs(),
              (std::vector<std::pair<std::string, std::uint32_t>>{{"00:0A:1B:00:00:12", 100}}));
    const ConfigurationList empty;
    ASSERT_EQ(SetQvxRegistryOrvaneInfo(&empty), 1);
    EXPECT_EQ(Inputs(),
              (std::vector<std::pair<std::string, std::uint32_t>>{{"00:0A:1B:00:00:12", 100}}));

    // No router-fed port chosen (-1): no analyzer subkey, and no index -1.
    Router.analyzerIndex = -1;
    Router.portNumber = -1;
    // The list still holds two entries, so an empty result also shows that there is no falling
    // back to it.
    ASSERT_EQ(SetQvxRegistryOrvaneInfo(&list), 1);
    EXPECT_TRUE(Inputs().empty());
    EXPECT_TRUE(RegistryKeyExists(HKLM, InstanceKey()));
}

TEST_F(HostRegistry, TheUserModeGivesTheLeastRightsUnlessItIsANumber) {
    MarkHost("QVXS");
    const std::string info = PLATFORM + "QVXS\\Orvane Info";
    // Missing.
    EXPECT_EQ(GetQvxUserMode(), USER_MODE_USER);
    for (const std::uint32_t level : {0u, 1u, 2u, 5u}) {
        RegistryWriteDword(HKLM, info, "User mode", level);
        EXPECT_EQ(GetQvxUserMode(), static_cast<int>(level));
    }
    // As a string, or beyond the numbers callers compare.
    RegistryWriteString(HKLM, info, "User mode", "0");
    EXPECT_EQ(GetQvxUserMode(), USER_MODE_USER);
    // Cast to int this would be -1, a number below every real level, so it has to end as the plain
    // user instead.
    RegistryWriteDword(HKLM, info, "User mode", 0xFFFFFFFFu);
    EXPECT_EQ(GetQvxUserMode(), USER_MODE_USER);
}

}  // namespace
