#pragma once

// The program started headless up to its event loop (panels, module
// records, the hooks the shell installs), with some entry rows in the
// configuration table, and torn down at the end; for tests that call the
// shell's services from worker threads and read the model back.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

class StartedProgramTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The status line's text and background, the slide's width and value,
    // whether the Abort button shows, and a status-column picture.
    static std::string StatusText();
    static int StatusColour();
    static int SlideWidth();
    static int AbortVisible();
    static int CellPicture(int column, int row);

    // Polls until done() holds, at most limit of real time.
    static bool WaitUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(20));

    static constexpr int kRows = 5;
};
