#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Edition.h"
#include "TestEdition.h"

// Each program's edition unit defines the character its program name stands
// for; the test is linked with the very unit that its program is, and the
// test run names the program and edition it was linked for.
TEST(Edition, ProgramUnitDefinesItsEdition) {
    struct Case {
        const char* program;
        Edition edition;
    };
    static const Case cases[] = {
        {"orvane-tsrouter", EDITION_TS_ROUTER}, {"orvane-dvbt2", EDITION_DVB_T2},
        {"orvane-dvbs", EDITION_DVB_S},         {"orvane-dvbt", EDITION_DVB_TH},
        {"orvane-cable", EDITION_J83},          {"orvane-ip", EDITION_IP},
        {"orvane-basic", EDITION_BASIC},
    };
    const char* program = std::getenv("ORVANE_TEST_PROGRAM");
    ASSERT_NE(program, nullptr) << "run it through ctest, which names its program";
    const Case* found = nullptr;
    for (const Case& c : cases) {
        if (std::string(c.program) == program) {
            found = &c;
        }
    }
    ASSERT_NE(found, nullptr) << program;
    EXPECT_EQ(EDITION, found->edition) << program;
    EXPECT_EQ(EDITION, ExpectedTestEdition());
    EXPECT_EQ(TestProgramName(), program);
}
