#pragma once

// The headless program for the device-activation tests: started up to its
// event loop with a registry of its own (no instrument host computer), the
// instrument and router records pointed at the test's simulators, and
// helpers that watch the status line and press "Abort" as an operator would.
// Waits are for states, with generous limits.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "TempFolder.h"
#include "UiResponder.h"
#include "UiTypes.h"

class ActivationTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // How long a test's end waits for an activation or an offline operation
    // to give up: 30 s of real time, in program milliseconds.
    static int EndWaitMs();

    // The instrument the next activation connects to.
    static void Target(const std::string& address, const std::string& community);

    // Until no activation runs; false when one still runs at the limit.
    static bool WaitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Until the error `text` shows with "\nRetrying shortly..." and the
    // Abort button; false when the activation ended first or at the limit.
    static bool WaitForError(const std::string& text,
                             std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Until the error shows once more after a whole wait: the step was
    // repeated and failed again.
    static bool WaitForRetry(const std::string& text);
    // Presses "Abort" on that error (again, should the press come after the
    // wait had ended) and waits for the activation to end. False when it
    // did not end.
    static bool AbortError(const std::string& text);

    static std::string StatusText();
    static int StatusColour();
    static int AbortVisible();
    static double SlideValue();
    static int FieldColour(int control);
    static int Attribute(int control, CtrlAttr attribute);
    static bool WaitUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(30));

    static constexpr int kWorking = 0xFFFFDC;    // MakeColor(255, 255, 220)
    static constexpr int kFailed = 0xFFDCDC;     // MakeColor(255, 220, 220)
    static constexpr int kConfirmed = 0xDCFFDC;  // MakeColor(220, 255, 220)

    ScriptedResponder responder_;

  private:
    TempFolder registry_;
};
