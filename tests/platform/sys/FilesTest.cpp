/*
 * Exercises the file and folder helpers on real files in a temporary folder. Results are compared
 * with the system's own error texts, with std::filesystem and with the /proc link to the
 * executable.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Files.h"
#include "TempFolder.h"

TEST(Files, ExistsAndDelete) {
    TempFolder dir;
    const std::string file = dir / "a.txt";
    EXPECT_FALSE(FileExists(file));
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before the next check.
    std::ofstream(file) << "x";
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(dir.path())) << "a folder is not a file";
    EXPECT_TRUE(FolderExists(dir.path()));
    EXPECT_TRUE(DeleteFile(file));
    EXPECT_FALSE(FileExists(file));
    std::string reason;
    EXPECT_FALSE(DeleteFile(file, &reason));
    EXPECT_EQ(reason, "No such file or directory");
}

TEST(Files, MakeFolderGivesAReason) {
    TempFolder dir;
    const std::string folder = dir / "out";
    std::string reason;
    EXPECT_TRUE(MakeFolder(folder, &reason));
    EXPECT_TRUE(FolderExists(folder));
    EXPECT_TRUE(MakeFolder(folder, &reason)) << "an existing folder is fine";

    std::ofstream(dir / "plain") << "x";
    EXPECT_FALSE(MakeFolder(dir / "plain", &reason)) << "a file stands there";
    EXPECT_EQ(reason, "File exists");
    // Only the last folder of a path is made: a parent that is a file and a parent that is missing
    // both fail, each with its own reason.
    EXPECT_FALSE(MakeFolder(dir / "plain/sub", &reason));
    EXPECT_EQ(reason, "Not a directory");
    EXPECT_FALSE(MakeFolder(dir / "missing/sub", &reason));
    EXPECT_EQ(reason, "No such file or directory");
}

TEST(Files, FreeDiskSpaceOfAFolder) {
    TempFolder dir;
    const auto free = FreeDiskSpace(dir.path());
    ASSERT_TRUE(free.has_value());
    const auto expected = std::filesystem::space(dir.path()).available;
    // Other processes write meanwhile; the two readings stay close.
    const double difference = static_cast<double>(*free) - static_cast<double>(expected);
    // The readings are subtracted as doubles, because unsigned values would wrap when the first is
    // the smaller.
    EXPECT_LT(std::abs(difference), 64.0 * 1024 * 1024);
    EXPECT_GT(*free, 0u);
    EXPECT_FALSE(FreeDiskSpace(dir / "missing").has_value());
}

TEST(Files, ProgramFolderIsTheExecutablesFolder) {
    const std::string folder = ProgramFolder();
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(folder, exe.parent_path().string());
    EXPECT_NE(folder.back(), '/');
}
