// The TS Router edition's router step: the router's counts read through
// either router type, and a router that does not answer, retried until
// "Abort".

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ActivationFixture.h"
#include "DeviceActivation.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "RouterControl.h"
#include "UserInterface.h"
#include "VikinxSim.h"
#include "gui.h"

namespace {

// Gives a scenario file of the source tree as raw text, which goes unparsed to the simulator's
// constructor. A file that cannot be opened gives an empty text here, not a failure at this point.
std::string Scenario(const std::string& name) {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(ActivationTest, AnExternalRoutersCountsAreReadAndItsOutputLimited) {
    QvxSim instrument(Scenario("demo.json"));
    struct Case {
        const char* type;
        int outputs;
    };
    for (const Case c : {Case{ROUTER_TYPE_VIKINX, 32}, Case{ROUTER_TYPE_HALO, 8}}) {
        SCOPED_TRACE(c.type);
        // Both simulators are held outside the branches, so that the one a case starts lives until
        // that case ends and can still answer while the activation runs.
        std::unique_ptr<VikinxSim> vikinx;
        std::unique_ptr<QvxSim> halo;
        // The type is a plain character pointer; making one side a string compares the texts and
        // not the addresses.
        if (c.type == std::string(ROUTER_TYPE_VIKINX)) {
            vikinx = std::make_unique<VikinxSim>("normal", 16, c.outputs);
            Router.address = vikinx->Address();
        } else {
            // The 8 outputs expected of this router are not passed in as for the other type, so
            // the scenario file and the case table have to agree.
            halo = std::make_unique<QvxSim>(Scenario("halo-router.json"));
            Router.address = halo->Address();
            Router.community = "lobster";
        }
        Router.type = c.type;
        // Clears the port chosen by the case before, so that the port checked below was found by
        // this activation.
        Router.analyzerIndex = -1;
        Router.portNumber = -1;
        // 40 lies above both counts, so the choice is cut in each case: to 32 for the first router
        // and to 8 for the second.
        SetCtrlVal(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, 40);
        Target(instrument.Address(), "private");
        Main.state = STATE_NO_DEVICE;
        ActivateConfigurationTable(1);

        EXPECT_TRUE(Main.state == STATE_CONFIGURING || Main.state == STATE_READY);
        EXPECT_EQ(Router.outputCount, c.outputs);
        EXPECT_EQ(Attribute(NUMERIC_ROUTER_OUTPUT, CtrlAttr::MaxValue), c.outputs);
        // The output chosen before is kept within the router's outputs.
        EXPECT_EQ(Router.selectedOutput, std::min(40, c.outputs));
        EXPECT_EQ(Attribute(NUMERIC_ROUTER_OUTPUT, CtrlAttr::Visible), 1);
        EXPECT_EQ(FieldColour(TEXT_ROUTER_IP), kConfirmed);
        EXPECT_EQ(FieldColour(TEXT_ROUTER_COMMUNITY), kConfirmed);
        // The router feeds the first port that takes its stream.
        ASSERT_GE(Router.analyzerIndex, 0);
        // The analyzer index counts from 0 but the port number from 1, so port 1 is the element 0
        // below. Both are asserted first because they index the arrays.
        ASSERT_GE(Router.portNumber, 1);
        EXPECT_EQ(Qvx.analyzers[static_cast<std::size_t>(Router.analyzerIndex)]
                      .ports[static_cast<std::size_t>(Router.portNumber - 1)]
                      .usable,
                  1);
        // The first case leaves the maximum at 32, below the 40 that the next case sets, so the
        // range is opened again.
        SetCtrlAttribute(Gui.mainPanel, NUMERIC_ROUTER_OUTPUT, CtrlAttr::MaxValue, 128.0);
    }
}

TEST_F(ActivationTest, ARouterThatDoesNotAnswerIsRetriedUntilAbort) {
    QvxSim instrument(Scenario("demo.json"));
    // Its address, where a connect is refused as with nobody there.
    VikinxSim gone("normal", 16, 16);
    gone.Refuse();
    Router.type = ROUTER_TYPE_VIKINX;
    Router.address = gone.Address();
    Target(instrument.Address(), "private");
    ASSERT_EQ(StartActivateConfigurationTable(1), 1);
    const std::string text =
        ">>> Couldn't execute (Get TS router inputs).\nTS router communication error.";
    ASSERT_TRUE(WaitForError(text));
    EXPECT_EQ(StatusColour(), kWorking);
    EXPECT_TRUE(WaitForRetry(text));
    ASSERT_TRUE(AbortError(text));
    EXPECT_EQ(Main.state, STATE_NO_DEVICE);
    EXPECT_EQ(FieldColour(TEXT_ROUTER_IP), kFailed);
    EXPECT_EQ(FieldColour(TEXT_ROUTER_COMMUNITY), kFailed);
    // The instrument's own address stays confirmed: the failure is charged to the router's two
    // fields alone.
    EXPECT_EQ(FieldColour(TEXT_QVX_IP), kConfirmed);
    EXPECT_EQ(Qvx.session, 0);
}
