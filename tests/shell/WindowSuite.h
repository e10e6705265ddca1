#pragma once

// What the window tests of one suite share: the program's arguments as an
// operator's start gives them (its name alone), and one Qt view for the
// whole suite, with a registry folder of its own. A suite that needs more before or after the view
// (a simulator, a started program) calls these from its own SetUpTestSuite and TearDownTestSuite.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "QtView.h"
#include "TempFolder.h"
#include "TestEdition.h"
#include "UiView.h"

// argc and argv of the program as a test starts it.
inline int& ProgramArgc() {
    static int argc = 1;
    return argc;
}
inline char** ProgramArgv() {
    static std::string name = TestProgramName();
    static char* argv[] = {name.data(), nullptr};
    return argv;
}

class WindowSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        registry_ = std::make_unique<TempFolder>();
        setenv("ORVANE_REGISTRY", registry_->path().c_str(), 1);
        view_ = std::make_unique<QtView>(ProgramArgc(), ProgramArgv());
        AttachUserInterfaceView(view_.get());
    }
    static void TearDownTestSuite() {
        AttachUserInterfaceView(nullptr);
        view_.reset();
        unsetenv("ORVANE_REGISTRY");
        registry_.reset();
    }

    inline static std::unique_ptr<TempFolder> registry_;
    inline static std::unique_ptr<QtView> view_;
};
