// The SNMP library starts quietly: nothing is printed, nothing is read from or
// written to the user's folders, and nothing is made in the temporary folder,
// not even while it starts (a program killed then, or by the end of the
// session, never reaches its exit handlers). A program of its own, so that the
// library's first start happens here.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "SnmpLibrary.h"
#include "SnmpManager.h"
#include "TempFolder.h"

namespace {

TEST(SnmpStartup, StartsAndStopsWithoutAWordOrAFile) {
    TempFolder home;
    TempFolder scratch;
    TempFolder temporary;
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string tmpdirBefore = tmpdir != nullptr ? tmpdir : "";
    setenv("TMPDIR", temporary.path().c_str(), 1);
    // Settings a user may have that would make the library read MIB files or
    // configuration, or keep state.
    setenv("HOME", home.path().c_str(), 1);
    setenv("MIBS", "ALL", 1);
    std::filesystem::create_directories(home / ".snmp");
    std::ofstream(home / ".snmp/snmp.conf") << "this is not a configuration line\n";
    const std::string errors = scratch / "stderr";
    const int saved = dup(2);
    const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);

    bool started = false;
    bool temporaryEmptyWhileStarting = false;
    {
        std::lock_guard<std::mutex> guard(SnmpLibraryMutex());
        started = SnmpLibraryStartLocked([&temporaryEmptyWhileStarting, &temporary] {
            temporaryEmptyWhileStarting = std::filesystem::is_empty(temporary.path());
        });
    }
    // Nothing listens there: the request times out.
    const SnmpSession session = SnmpMgrOpen("127.0.0.254", "startup-test", 10, 0);
    SnmpVarBindList list(1);
    SnmpMgrStrToOid(".1.3.6.1.2.1.1.5.0", list[0].name);
    int status = -1;
    int index = -1;
    const bool answered =
        session != 0 && SnmpMgrRequest(session, SNMP_REQUEST_GET, list, status, index);
    const bool temporaryEmptyWhileOpen = std::filesystem::is_empty(temporary.path());
    // Not while a session is open.
    const bool cleanedTooEarly = SnmpMgrCleanup();
    const bool closed = SnmpMgrClose(session);
    const bool cleaned = SnmpMgrCleanup();

    dup2(saved, 2);
    close(saved);
    close(file);
    if (tmpdirBefore.empty()) {
        unsetenv("TMPDIR");
    } else {
        setenv("TMPDIR", tmpdirBefore.c_str(), 1);
    }
    EXPECT_TRUE(started);
    EXPECT_TRUE(temporaryEmptyWhileStarting) << "a kill while the library starts leaves a folder";
    EXPECT_NE(session, 0);
    EXPECT_FALSE(answered);
    EXPECT_TRUE(temporaryEmptyWhileOpen) << "the library's folder stays while the program runs";
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
    EXPECT_FALSE(cleanedTooEarly);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(cleaned);
    std::ifstream written(errors);
    EXPECT_EQ(
        std::string(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()), "");
    // The home folder holds only what the test put there.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::recursive_directory_iterator(home.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 2u);

    // The end is final.
    EXPECT_TRUE(SnmpMgrCleanup());
    EXPECT_EQ(SnmpMgrOpen("127.0.0.254", "startup-test", 10, 0), 0);
    EXPECT_EQ(SnmpMgrLastError(), SNMP_ERROR_LIBRARY);
}

}  // namespace
