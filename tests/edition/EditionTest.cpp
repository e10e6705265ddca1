#include <gtest/gtest.h>

#include "Edition.h"

// Each program's edition unit defines the character its program name stands
// for; the test is linked with the very unit that its program is.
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
    const Case* found = nullptr;
    for (const Case& c : cases) {
        if (std::string(c.program) == ORVANE_TEST_PROGRAM) {
            found = &c;
        }
    }
    ASSERT_NE(found, nullptr) << ORVANE_TEST_PROGRAM;
    EXPECT_EQ(EDITION, found->edition) << ORVANE_TEST_PROGRAM;
    EXPECT_EQ(EDITION, ORVANE_TEST_EDITION);
}
