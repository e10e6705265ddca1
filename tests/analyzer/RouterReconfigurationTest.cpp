// Applying an entry on a TS router input (TS Router edition with an external
// router): the router switched to the entry's input on both router kinds,
// its failure retried and given up, and the prefix rotation of the input
// name when the instrument refuses it.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AnalyzerFixture.h"
#include "GuiRecord.h"
#include "MeasureQvxControl.h"
#include "RouterControl.h"
#include "VikinxSim.h"

using nlohmann::json;

namespace {

constexpr const char* kRouterFailed =
    ">>> Couldn't execute (Select TS router input).\nTS router communication error.";
const std::string kCrosspoint = std::string(ROUTER_HALO_BASE_OID) + ".4.1.2.2";

std::string HaloScenario() {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/halo-router.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class RouterReconfiguration : public AnalyzerTest {
  protected:
    void SetUp() override {
        AnalyzerTest::SetUp();
        StartInstrument(json::object());
        // The router's output 2 feeds port 3 of the first analyzer.
        Router.analyzerIndex = 0;
        Router.portNumber = 3;
        Router.selectedOutput = 2;
        ConfigurationEntry entry = Entry(0, 7);
        entry.input = "Router input 007";
        entry.monitorConfiguration = "Default";
        list_ = {entry};
    }

    void UseVikinx(const std::string& mode) {
        vikinx_ = std::make_unique<VikinxSim>(mode, 16, 16);
        Router.type = ROUTER_TYPE_VIKINX;
        Router.address = vikinx_->Address();
    }

    void UseHalo() {
        halo_ = std::make_unique<QvxSim>(HaloScenario());
        Router.type = ROUTER_TYPE_HALO;
        Router.address = halo_->Address();
        Router.community = "lobster";
        Router.inputCount = 16;
        Router.outputCount = 8;
    }

    int Apply() {
        return QVX_ChangeConfiguration(instrument_, 0, 0, Gui.pictures, 2, nullptr, list_, 1);
    }

    // The input names the user-text writes carried, in order.
    std::vector<std::string> InputNames() {
        std::vector<std::string> names;
        for (const QvxSimRequest& request : Requests()) {
            if (request.pdu == "set" && request.oids[0] == PortOid(".3.1.2.5.1.5", 0, 3)) {
                names.push_back(request.values[0]["value"]);
            }
        }
        return names;
    }

    ConfigurationList list_;
    std::unique_ptr<VikinxSim> vikinx_;
    std::unique_ptr<QvxSim> halo_;
};

const std::vector<std::string> kSteps = {"stop:3",       "stop-watch:3", "monitor-configuration:3",
                                         "user-texts:3", "clear-log:3",  "start:3",
                                         "led:3"};

}  // namespace

TEST_F(RouterReconfiguration, TheRouterTakesTheEntrysInputOnBothKinds) {
    struct Case {
        const char* name;
        std::function<void()> use;
        std::function<void()> expectSwitched;
    };
    const Case cases[] = {
        {"text interface", [this] { UseVikinx("normal"); },
         // Input 7 to output 2, counted from 0 on the wire.
         [this] { EXPECT_EQ(vikinx_->Log().back(), "switch 6 1"); }},
        {"SNMP", [this] { UseHalo(); },
         [this] {
             const std::vector<QvxSimRequest> log = halo_->RequestLog();
             ASSERT_EQ(log.size(), 1u);
             EXPECT_EQ(log[0].oids, std::vector<std::string>{kCrosspoint});
             EXPECT_EQ(log[0].values[0]["value"], 7);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.use();
        Requests();
        EXPECT_EQ(Apply(), 1);
        c.expectSwitched();
        // The port the router feeds, no parameters, the plain pause, and the
        // input name without a prefix.
        const std::vector<QvxSimRequest> requests = sim_->RequestLog();
        EXPECT_EQ(Steps(requests), kSteps);
        EXPECT_EQ(InputNames(), std::vector<std::string>{"Alias"});
        EXPECT_TRUE(ShownErrors().empty());
    }
}

TEST_F(RouterReconfiguration, ARouterFailureIsRetriedAndCanBeGivenUp) {
    // The SNMP router refuses the switch until the failure shows.
    UseHalo();
    halo_->SetFault({{"oid", kCrosspoint}, {"fault", "error-status"}, {"status", "genErr"}});
    EXPECT_EQ(WithFaultsEndedOnError(*halo_, [this] { return Apply(); }), 1);
    std::vector<std::string> shown = ShownErrors();
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0], kRouterFailed);
    Requests();

    // A text router that has gone: given up, and nothing after the switch.
    UseVikinx("normal");
    vikinx_->Refuse();
    Router.address = vikinx_->Address();
    EXPECT_EQ(WithAbort([this] { return Apply(); }), 0);
    shown = ShownErrors();
    ASSERT_GE(shown.size(), 1u);
    for (const std::string& text : shown) {
        EXPECT_EQ(text, kRouterFailed);
    }
    EXPECT_EQ(Steps(Requests()),
              (std::vector<std::string>{"stop:3", "stop-watch:3", "monitor-configuration:3"}));
}

TEST_F(RouterReconfiguration, ARefusedInputNameTakesTheNextPrefix) {
    struct Case {
        const char* name;
        int variant;
        int refusals;
        std::vector<std::string> names;
        int variantAfter;
        int messages;
    };
    const Case cases[] = {
        {"one refusal", 0, 1, {"Alias", "!Alias"}, 1, 0},
        {"from the last prefix back to none", 3, 1, {"!!!Alias", "Alias"}, 0, 0},
        // A series ends after four writes; the retry starts a new one from
        // the variant reached, which is where the series began.
        {"four refusals, then the retry",
         0,
         4,
         {"Alias", "!Alias", "!!Alias", "!!!Alias", "Alias"},
         0,
         1},
        {"five refusals",
         2,
         5,
         {"!!Alias", "!!!Alias", "Alias", "!Alias", "!!Alias", "!!!Alias"},
         3,
         1},
    };
    UseVikinx("normal");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list_[0].userTextVariant = c.variant;
        sim_->SetBehaviour(1, 3, {{"refuseInputName", c.refusals}});
        Requests();
        EXPECT_EQ(Apply(), 1);
        EXPECT_EQ(InputNames(), c.names);
        EXPECT_EQ(list_[0].userTextVariant, c.variantAfter) << "written back into the list";
        const std::vector<std::string> shown = ShownErrors();
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(c.messages));
        for (const std::string& text : shown) {
            EXPECT_EQ(text.rfind(">>> Couldn't execute (Set user texts).\nSnmpSetBadValue: ", 0),
                      0u)
                << text;
        }
    }
}

// Without a router the input name is not written, and a refusal is a
// failure like any other: no prefix, nothing written back.
TEST_F(RouterReconfiguration, WithoutARouterARefusalIsAnOrdinaryFailure) {
    Router.type = ROUTER_TYPE_INTERN;
    list_[0] = Entry(0, 3);
    list_[0].monitorConfiguration = "Default";
    list_[0].inputMode = "ASI";
    sim_->SetFault({{"oid", PortOid(".3.1.2.5.1.10", 0, 3)},
                    {"fault", "error-status"},
                    {"status", "badValue"}});
    EXPECT_EQ(WithFaultsEndedOnError(*sim_, [this] { return Apply(); }), 1);
    EXPECT_TRUE(InputNames().empty());
    EXPECT_EQ(list_[0].userTextVariant, 0);
    const std::vector<std::string> shown = ShownErrors();
    ASSERT_GE(shown.size(), 1u);
    for (const std::string& text : shown) {
        EXPECT_EQ(text.rfind(">>> Couldn't execute (Set user texts).\nSnmpSetBadValue: ", 0), 0u);
    }
}
