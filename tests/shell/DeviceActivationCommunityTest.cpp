// A community that the instrument does not know: it does not answer at all,
// so the family step fails after its time-outs (real time), again and again
// until "Abort". A test of its own, as its attempts take ten seconds each.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "ActivationFixture.h"
#include "DeviceActivation.h"
#include "MainRecord.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "gui.h"

using nlohmann::json;

TEST_F(ActivationTest, AWrongCommunityFailsTheFamilyStepUntilAbort) {
    QvxSim sim(json{{"analyzers", {{{"ports", {{{"capability", {"DVBT2"}}}}}}}}}.dump());
    Target(sim.Address(), "nobody");
    ASSERT_EQ(StartActivateConfigurationTable(1), 1);
    const std::string text =
        ">>> Instrument analysis failed: Either the instrument is not ready yet or the community "
        "string is wrong.";
    ASSERT_TRUE(WaitForError(text, std::chrono::seconds(60)));
    EXPECT_EQ(StatusColour(), kWorking);
    EXPECT_EQ(FieldColour(TEXT_COMMUNITY), kWorking);
    ASSERT_TRUE(AbortError(text));
    EXPECT_EQ(Main.state, STATE_NO_DEVICE);
    EXPECT_EQ(FieldColour(TEXT_QVX_IP), kFailed);
    EXPECT_EQ(Qvx.session, 0);
}
