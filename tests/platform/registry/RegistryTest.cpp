/*
 * Drives the registry functions from outside, against a real store on disk that sits in a
 * temporary folder. The fixture names that folder in an environment variable, and GoogleTest
 * builds a new fixture object for each test, so no test sees another's keys. Data is mostly
 * written with one call and read back with another, and both the status and the output argument
 * are checked. The damage test goes beneath the calls and overwrites a key file directly, and the
 * process test forks writers that inherit the variable. The last test does without the fixture,
 * because it sets the environment itself and compares only the resulting path.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Registry.h"
#include "TempFolder.h"

namespace {

constexpr RegistryHive HKLM = REGISTRY_LOCAL_MACHINE;

class RegistryTest : public ::testing::Test {
  protected:
    // The folder is made with the fixture object, before this runs, and is destroyed after
    // TearDown, so the variable is gone before the folder object is.
    void SetUp() override { setenv("ORVANE_REGISTRY", store_.path().c_str(), 1); }
    void TearDown() override { unsetenv("ORVANE_REGISTRY"); }

    // The file that holds a key's values, found by content rather than by
    // knowing the store's folder names.
    std::string KeyFileOf(const std::string& keyName) {
        // The walk has no fixed order and the first hit is returned, so the last part of the key's
        // path must be unique in the store. An empty result means that no file matched.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(store_.path())) {
            if (entry.is_regular_file()) {
                std::ifstream in(entry.path());
                std::string all((std::istreambuf_iterator<char>(in)), {});
                // The search text includes the line break so that a longer name does not match:
                // "Bad" must not find a line "key =Bad2".
                if (all.find("key =" + keyName + "\n") != std::string::npos) {
                    return entry.path().string();
                }
            }
        }
        return {};
    }

    TempFolder store_;
};

}  // namespace

TEST_F(RegistryTest, StringAndIntegerValuesRoundTrip) {
    const std::string key = "SOFTWARE\\Tarvik\\SoftwarePlatform\\QVX\\Orvane Info\\U_2026";
    // Each text strains a different part of the file format: nothing at all, a percent sign with
    // two hex digits that would turn into "A" if it were decoded without having been escaped, line
    // breaks inside a line-based file, bytes that are not UTF-8, and length. In "\xB5s" the hex
    // escape ends only because "s" is no hex digit; a letter from a to f there would be taken into
    // the number.
    const std::vector<std::string> texts = {
        "",
        "not connected",
        "C:\\odd %41 path\\with\ttab",
        "line one\r\nline two\n",
        std::string("\xB5s and \x01\xFF bytes"),
        std::string(600, 'x'),
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string name = "Value " + std::to_string(i);
        ASSERT_EQ(RegistryWriteString(HKLM, key, name, texts[i]), REGISTRY_OK);
        std::string back;
        ASSERT_EQ(RegistryReadString(HKLM, key, name, back), REGISTRY_OK);
        EXPECT_EQ(back, texts[i]) << name;
    }
    // Both ends of the unsigned 32-bit range are included, so a detour through a signed number
    // would show at 0xFFFFFFFF.
    for (const std::uint32_t number : {0u, 1u, 1010u, 0xFFFFFFFFu}) {
        ASSERT_EQ(RegistryWriteDword(HKLM, key, "ID", number), REGISTRY_OK);
        // 7 is not among the numbers written, so a read that reports success without storing
        // anything is caught.
        std::uint32_t back = 7;
        ASSERT_EQ(RegistryReadDword(HKLM, key, "ID", back), REGISTRY_OK);
        EXPECT_EQ(back, number);
    }
    // The variable reference must come back as written, with the type kept beside it.
    // RegistryReadString takes this type as well as plain strings.
    ASSERT_EQ(RegistryWriteString(HKLM, key, "Expand", "%PATH%", REGISTRY_EXPAND_SZ), REGISTRY_OK);
    RegistryValue value;
    ASSERT_EQ(RegistryReadValue(HKLM, key, "Expand", value), REGISTRY_OK);
    EXPECT_EQ(value.type, REGISTRY_EXPAND_SZ);
    std::string text;
    EXPECT_EQ(RegistryReadString(HKLM, key, "Expand", text), REGISTRY_OK);
    EXPECT_EQ(text, "%PATH%");
}

TEST_F(RegistryTest, NamesMatchWithoutRegardToCase) {
    ASSERT_EQ(RegistryWriteDword(HKLM, "Software\\Tarvik\\Orvane Info", "User mode", 2),
              REGISTRY_OK);
    std::uint32_t mode = 0;
    EXPECT_EQ(RegistryReadDword(HKLM, "SOFTWARE\\TARVIK\\orvane info", "USER MODE", mode),
              REGISTRY_OK);
    EXPECT_EQ(mode, 2u);
    // A write under another spelling replaces the value and keeps the first
    // spelling of key and value names.
    ASSERT_EQ(RegistryWriteDword(HKLM, "software\\tarvik\\ORVANE INFO", "user MODE", 3),
              REGISTRY_OK);
    std::vector<RegistryValue> values;
    ASSERT_EQ(RegistryEnumValues(HKLM, "SOFTWARE\\Tarvik\\Orvane Info", values), REGISTRY_OK);
    // One entry shows that the second write found the first value; a comparison that minded case
    // would leave two.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "User mode");
    EXPECT_EQ(values[0].number, 3u);
    std::vector<std::string> keys;
    ASSERT_EQ(RegistryEnumSubkeys(HKLM, "SOFTWARE\\Tarvik", keys), REGISTRY_OK);
    EXPECT_EQ(keys, std::vector<std::string>{"Orvane Info"});
    // This key was never created by name. It exists because a value was written further down the
    // path.
    EXPECT_TRUE(RegistryKeyExists(HKLM, "sOfTwArE"));
}

TEST_F(RegistryTest, TypesAreKept) {
    const std::string key = "SOFTWARE\\Tarvik\\SoftwarePlatform\\QVX";
    ASSERT_EQ(RegistryWriteDword(HKLM, key, "MaterialNumber", 5), REGISTRY_OK);
    std::string text;
    // Numbers are not converted to text, nor text to numbers, even where the text is "0" as below.
    EXPECT_EQ(RegistryReadString(HKLM, key, "MaterialNumber", text), REGISTRY_WRONG_TYPE);
    ASSERT_EQ(RegistryWriteString(HKLM, key, "User mode", "0"), REGISTRY_OK);
    // 9 is a marker that the failed read must leave in place.
    std::uint32_t number = 9;
    EXPECT_EQ(RegistryReadDword(HKLM, key, "User mode", number), REGISTRY_WRONG_TYPE);
    EXPECT_EQ(number, 9u) << "a failed read leaves the destination alone";
    // Rewriting with another type replaces the value.
    ASSERT_EQ(RegistryWriteString(HKLM, key, "MaterialNumber", "1234.5678"), REGISTRY_OK);
    EXPECT_EQ(RegistryReadString(HKLM, key, "MaterialNumber", text), REGISTRY_OK);
    EXPECT_EQ(text, "1234.5678");
    // The type argument may choose between string types only; a number type is refused.
    EXPECT_EQ(RegistryWriteString(HKLM, key, "x", "y", REGISTRY_DWORD), REGISTRY_WRONG_TYPE);
}

TEST_F(RegistryTest, MissingThingsAndBadPaths) {
    std::string text;
    std::uint32_t number = 0;
    std::vector<RegistryValue> values;
    std::vector<std::string> keys;
    EXPECT_EQ(RegistryReadString(HKLM, "SOFTWARE\\Nothing", "x", text), REGISTRY_NOT_FOUND);
    EXPECT_EQ(RegistryReadDword(HKLM, "SOFTWARE\\Nothing", "x", number), REGISTRY_NOT_FOUND);
    EXPECT_EQ(RegistryEnumValues(HKLM, "SOFTWARE\\Nothing", values), REGISTRY_NOT_FOUND);
    EXPECT_EQ(RegistryEnumSubkeys(HKLM, "SOFTWARE\\Nothing", keys), REGISTRY_NOT_FOUND);
    EXPECT_EQ(RegistryDeleteKey(HKLM, "SOFTWARE\\Nothing"), REGISTRY_NOT_FOUND);
    EXPECT_EQ(RegistryDeleteValue(HKLM, "SOFTWARE\\Nothing", "x"), REGISTRY_NOT_FOUND);
    EXPECT_FALSE(RegistryKeyExists(HKLM, "SOFTWARE\\Nothing"));
    // From here the key exists but holds no values. A missing value gives the same status as a
    // missing key, so callers cannot tell the two apart by it.
    ASSERT_EQ(RegistryCreateKey(HKLM, "SOFTWARE\\Something"), REGISTRY_OK);
    EXPECT_EQ(RegistryReadString(HKLM, "SOFTWARE\\Something", "x", text), REGISTRY_NOT_FOUND);
    EXPECT_EQ(RegistryDeleteValue(HKLM, "SOFTWARE\\Something", "x"), REGISTRY_NOT_FOUND);
    // Split at the backslashes, each of these paths has at least one empty part: the whole path,
    // the first, the last or a middle one.
    for (const char* bad : {"", "\\", "SOFTWARE\\", "\\SOFTWARE", "SOFTWARE\\\\Tarvik"}) {
        EXPECT_EQ(RegistryWriteDword(HKLM, bad, "x", 1), REGISTRY_BAD_NAME) << bad;
        EXPECT_EQ(RegistryCreateKey(HKLM, bad), REGISTRY_BAD_NAME) << bad;
    }
}

TEST_F(RegistryTest, KeyNamesCannotLeaveTheStore) {
    // Names that mean something to the file system are only names here.
    for (const char* name : {"..", ".", "a/b", "../../etc", ".values", "%2E%2E"}) {
        // Only the backslash separates keys, so "a/b" is a single name. "%2E%2E" is here because
        // it would become ".." if a name were decoded without having been escaped first.
        const std::string key = std::string("SOFTWARE\\") + name;
        ASSERT_EQ(RegistryWriteDword(HKLM, key, "v", 1), REGISTRY_OK) << name;
        std::uint32_t back = 0;
        EXPECT_EQ(RegistryReadDword(HKLM, key, "v", back), REGISTRY_OK) << name;
    }
    std::vector<std::string> keys;
    ASSERT_EQ(RegistryEnumSubkeys(HKLM, "SOFTWARE", keys), REGISTRY_OK);
    // Six names must give six keys. If ".." and "%2E%2E" were stored under the same name, the
    // count would be 5.
    EXPECT_EQ(keys.size(), 6u);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(store_.path())) {
        EXPECT_EQ(entry.path().string().rfind(store_.path(), 0), 0u);
    }
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(store_.path()).parent_path() / "etc"));
}

TEST_F(RegistryTest, DeleteValueAndWholeTree) {
    const std::string instance = "SOFTWARE\\Tarvik\\SoftwarePlatform\\QVX\\Orvane Info\\U_stamp";
    ASSERT_EQ(RegistryWriteString(HKLM, instance, "Config File", "a.cfg"), REGISTRY_OK);
    ASSERT_EQ(RegistryWriteDword(HKLM, instance, "Status", 1), REGISTRY_OK);
    ASSERT_EQ(RegistryWriteDword(HKLM, instance + "\\00:11:22:33:44:55", "Input", 1010),
              REGISTRY_OK);
    // The key ending in 66 gets no value of its own; it comes into being as the parent of
    // "deeper".
    ASSERT_EQ(RegistryWriteDword(HKLM, instance + "\\00:11:22:33:44:66\\deeper", "x", 1),
              REGISTRY_OK);
    ASSERT_EQ(RegistryWriteDword(HKLM, "SOFTWARE\\Tarvik\\SoftwarePlatform\\QVX\\Orvane Info",
                                 "User mode", 1),
              REGISTRY_OK);

    // The value was written as "Status", so deleting matches names without regard to case too.
    ASSERT_EQ(RegistryDeleteValue(HKLM, instance, "status"), REGISTRY_OK);
    std::vector<RegistryValue> values;
    ASSERT_EQ(RegistryEnumValues(HKLM, instance, values), REGISTRY_OK);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "Config File");

    std::vector<std::string> keys;
    ASSERT_EQ(RegistryEnumSubkeys(HKLM, instance, keys), REGISTRY_OK);
    // Only direct children are listed, so "deeper" is absent. The outer parentheses are needed
    // because the macro would otherwise split its arguments at the comma inside the braces.
    EXPECT_EQ(keys, (std::vector<std::string>{"00:11:22:33:44:55", "00:11:22:33:44:66"}));

    ASSERT_EQ(RegistryDeleteKey(HKLM, instance), REGISTRY_OK);
    EXPECT_FALSE(RegistryKeyExists(HKLM, instance));
    EXPECT_FALSE(RegistryKeyExists(HKLM, instance + "\\00:11:22:33:44:55"));
    std::uint32_t mode = 0;
    EXPECT_EQ(RegistryReadDword(HKLM, "SOFTWARE\\Tarvik\\SoftwarePlatform\\QVX\\Orvane Info",
                                "User mode", mode),
              REGISTRY_OK)
        << "the parent keeps its values";
    EXPECT_EQ(mode, 1u);
    // The list still holds the two names from the earlier call, so finding it empty below also
    // shows that the function clears what it is given. A key without subkeys is a success, not a
    // missing key.
    ASSERT_EQ(
        RegistryEnumSubkeys(HKLM, "SOFTWARE\\Tarvik\\SoftwarePlatform\\QVX\\Orvane Info", keys),
        REGISTRY_OK);
    EXPECT_TRUE(keys.empty());
}

TEST_F(RegistryTest, EnumerationKeepsWriteOrderAndHivesAreApart) {
    const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    // This order is neither sorted nor reversed, so sorting by name would show.
    for (const char* name : {"b", "a", "c"}) {
        ASSERT_EQ(RegistryWriteString(HKLM, key, name, name), REGISTRY_OK);
    }
    std::vector<RegistryValue> values;
    ASSERT_EQ(RegistryEnumValues(HKLM, key, values), REGISTRY_OK);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].name, "b");
    EXPECT_EQ(values[1].name, "a");
    EXPECT_EQ(values[2].name, "c");
    EXPECT_FALSE(RegistryKeyExists(REGISTRY_CURRENT_USER, key));
}

TEST_F(RegistryTest, DamagedKeyFailsClearlyAndOthersStayIntact) {
    ASSERT_EQ(RegistryWriteString(HKLM, "SOFTWARE\\Good", "v", "kept"), REGISTRY_OK);
    ASSERT_EQ(RegistryWriteString(HKLM, "SOFTWARE\\Bad", "v", "lost"), REGISTRY_OK);
    ASSERT_EQ(RegistryWriteString(HKLM, "SOFTWARE\\Bad\\Child", "v", "child"), REGISTRY_OK);
    // The file must be found before it is damaged, since the search relies on its "key =" line.
    const std::string badFile = KeyFileOf("Bad");
    ASSERT_FALSE(badFile.empty());

    // In turn: no header, a value without its data, a number above 4294967295, a percent sign with
    // one digit after it, an unknown type word, and zero bytes. The last needs its length given,
    // because a string built from the pointer alone would stop at the first zero and be empty.
    const std::vector<std::string> damages = {
        "garbage\n",
        std::string("orvane-registry 1\nkey =Bad\nsz =v\n"),
        std::string("orvane-registry 1\nkey =Bad\ndword =v =99999999999\n"),
        std::string("orvane-registry 1\nkey =Bad\nsz =v =%4\n"),
        std::string("orvane-registry 1\nkey =Bad\nblob =v =x\n"),
        std::string("\0\0\0\0", 4),
    };
    for (const std::string& damage : damages) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the reads below.
        std::ofstream(badFile, std::ios::binary | std::ios::trunc) << damage;
        std::string text;
        EXPECT_EQ(RegistryReadString(HKLM, "SOFTWARE\\Bad", "v", text), REGISTRY_CORRUPT) << damage;
        EXPECT_EQ(RegistryWriteString(HKLM, "SOFTWARE\\Bad", "v", "new"), REGISTRY_CORRUPT)
            << "a write must not replace what it could not read";
        std::vector<RegistryValue> values;
        EXPECT_EQ(RegistryEnumValues(HKLM, "SOFTWARE\\Bad", values), REGISTRY_CORRUPT);
        EXPECT_EQ(RegistryReadString(HKLM, "SOFTWARE\\Good", "v", text), REGISTRY_OK);
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(RegistryReadString(HKLM, "SOFTWARE\\Bad\\Child", "v", text), REGISTRY_OK);
        EXPECT_EQ(text, "child");
        std::vector<std::string> keys;
        EXPECT_EQ(RegistryEnumSubkeys(HKLM, "SOFTWARE", keys), REGISTRY_OK);
        // The damaged key still counts: Good and Bad make 2, and Child lies one level deeper.
        EXPECT_EQ(keys.size(), 2u);
    }

    // A key file that cannot be read at all (here: a folder in its place).
    std::filesystem::remove(badFile);
    // The file had to be removed first, because a folder cannot take a name that a file holds.
    std::filesystem::create_directory(badFile);
    std::string text;
    // Which error comes back is left open here; it just must not be success.
    EXPECT_NE(RegistryReadString(HKLM, "SOFTWARE\\Bad", "v", text), REGISTRY_OK);
    EXPECT_EQ(RegistryReadString(HKLM, "SOFTWARE\\Good", "v", text), REGISTRY_OK);

    // The damaged key can still be deleted.
    EXPECT_EQ(RegistryDeleteKey(HKLM, "SOFTWARE\\Bad"), REGISTRY_OK);
    EXPECT_FALSE(RegistryKeyExists(HKLM, "SOFTWARE\\Bad"));
}

TEST_F(RegistryTest, TwoProcessesWritingOneKeyLoseNothing) {
    // Each writer reads, changes and rewrites the same key file; without the
    // store lock one writer's values would be lost to the other's rename.
    constexpr int kWriters = 3;
    // Three writers with 60 values each must leave 180 in the key.
    constexpr int kValues = 60;
    const std::string key = "SOFTWARE\\Tarvik\\Shared";
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                // The writer's number is part of the name, as in "w2_59", so no two writes share a
                // value and a shortfall in the count means a lost update.
                const std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
                failures += RegistryWriteDword(HKLM, key, name, static_cast<std::uint32_t>(i)) !=
                            REGISTRY_OK;
            }
            // The child reports through its exit code, since a failed check in its own memory
            // would not reach the parent. _exit also skips destructors and exit handlers, so the
            // child does not go on as a second copy of the test program.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Meanwhile this process reads: it must never see a damaged key.
    int damaged = 0;
    for (int i = 0; i < 200; ++i) {
        std::vector<RegistryValue> values;
        const RegistryStatus status = RegistryEnumValues(HKLM, key, values);
        // REGISTRY_NOT_FOUND is not counted, because the first reads may come before any child has
        // written the key.
        damaged += status == REGISTRY_CORRUPT || status == REGISTRY_IO_ERROR;
    }
    for (const pid_t pid : children) {
        int status = 0;
        // The total below is final only once each child has been waited for. WIFEXITED is tested
        // first because the exit code means nothing for a child ended by a signal.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(damaged, 0);
    std::vector<RegistryValue> values;
    ASSERT_EQ(RegistryEnumValues(HKLM, key, values), REGISTRY_OK);
    EXPECT_EQ(values.size(), static_cast<std::size_t>(kWriters * kValues));
}

TEST(RegistryRoot, DefaultsToTheUsersConfigFolder) {
    // The steps build on each other: XDG_CONFIG_HOME is used while ORVANE_REGISTRY is unset, HOME
    // with ".config" added once that is gone too, and ORVANE_REGISTRY then wins over HOME and is
    // taken as it stands. The answer changes within one process, so the root must not be kept from
    // the first call.
    unsetenv("ORVANE_REGISTRY");
    setenv("XDG_CONFIG_HOME", "/tmp/orvane-config-home", 1);
    EXPECT_EQ(RegistryRoot(), "/tmp/orvane-config-home/orvane/registry");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/operator", 1);
    EXPECT_EQ(RegistryRoot(), "/home/operator/.config/orvane/registry");
    setenv("ORVANE_REGISTRY", "/srv/reg", 1);
    EXPECT_EQ(RegistryRoot(), "/srv/reg");
    unsetenv("ORVANE_REGISTRY");
}
