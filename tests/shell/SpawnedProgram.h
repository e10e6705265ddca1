#pragma once

// A built program started as a process of its own, as a desktop session
// starts it from its autostart entry: from a link of the same name in the
// test's folder (the program folder is the executable's, so its recover
// files land there), headless, with its registry, autostart entries and
// measurement folder ("out") in the test's folder, and what it says
// appended to program.log there. For the tests that end the program and
// start it again. The test's environment names the program to link
// (ORVANE_PROGRAM_PATH).

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "Waiting.h"

std::string ReadText(const std::string& path);
// Replaces the first `from` in text; fails the test when there is none.
void Replace(std::string& text, const std::string& from, const std::string& to);

// The value of a desktop entry's key ("" when it has none).
std::string EntryValue(const std::string& entryText, const std::string& key);
// The Exec line split as a desktop session splits it: the entry file's
// string escapes, then the quoted arguments with their backslash escapes,
// then "%%" as one '%'.
std::vector<std::string> ExecArguments(const std::string& entryText);

class SpawnedProgramTest : public ::testing::Test {
  protected:
    // The link and the folders; a test adds its own settings (the time
    // scale, the start time) to environment_ after this.
    void SetUp() override;
    // Ends a program still running.
    void TearDown() override;

    // Starts arguments[0] with the others and environment_ as pid_.
    void Start(const std::vector<std::string>& arguments);
    // The program's autostart entry, "" while there is none.
    std::string Entry() const;
    // The file's inode, 0 when there is no file: a file replaced by a save
    // (a temporary file renamed) has another.
    static ino_t Inode(const std::string& path);
    // A recover file of two DVB-T2 entries on two ports of the demo
    // instrument at `address`, measuring into out_, with "Run last
    // settings": the program started with it starts its cycles by itself.
    // Returns its path, in the test's folder.
    std::string WriteRunningRecoverFile(const std::string& address);

    TempFolder temp_;
    std::string program_;  // the link
    std::string out_;      // the measurement folder
    std::vector<std::string> environment_;
    pid_t pid_ = -1;
};
