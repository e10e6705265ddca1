// The inputs each edition may use: the capability masks, the usable rule and
// the W61 probe, linked once per edition so that each program's own branch
// is the one tested.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DetectionSupport.h"
#include "MainRecord.h"
#include "RouterControl.h"

using nlohmann::json;

namespace {

// Slot 3 has no input type: 7 there shows that nothing writes it.
constexpr PortCapability EVERY{1, 1, 1, 7, 1, 1, 1, 1, 1, 1, 1, 1};
// Slot 3 holds 7 here as in EVERY, so comparing whole arrays also catches a mask that clears or
// sets slot 3 along with its neighbours.
constexpr PortCapability NONE{0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0};

// Starts from NONE and sets the listed slots to 1. Slot 3 therefore stays 7 unless a caller lists
// it, which is why the full lists in the table run 0, 1, 2, 4 up to 11 and equal EVERY. A slot has
// to lie within the twelve, because the index is used unchecked.
PortCapability Only(std::initializer_list<int> slots) {
    PortCapability capability = NONE;
    for (const int slot : slots) {
        capability[static_cast<std::size_t>(slot)] = 1;
    }
    return capability;
}

// One row gives the router and offline state, the capability as read, what AdjustPortCapability
// must make of it, and the answer PortUsableInEdition must then give.
struct MaskCase {
    Edition edition;
    const char* router;
    bool offline;
    PortCapability in;
    PortCapability out;
    // Judged on the adjusted capability, not on the one read. A mask can keep a slot and the port
    // still be unusable: in edition R with the internal router DVB-T2 stays 1 and usable is 0.
    int usable;
};

// Holds the rows of every edition in each build; the test picks its own. Online, a row's result is
// the input reduced to what edition and router take. Offline, an input of NONE is filled up to
// that same set instead.
const std::vector<MaskCase>& MaskCases() {
    static const std::vector<MaskCase> cases = {
        {'R', ROUTER_TYPE_INTERN, false, EVERY, EVERY, 1},
        {'R', ROUTER_TYPE_INTERN, false, Only({CAP_DVBT2}), Only({CAP_DVBT2}), 0},
        {'R', ROUTER_TYPE_INTERN, true, NONE, Only({0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}), 1},
        {'R', ROUTER_TYPE_VIKINX, false, EVERY, Only({CAP_ASI}), 1},
        {'R', ROUTER_TYPE_VIKINX, false, Only({CAP_DVBT, CAP_IP}), NONE, 0},
        {'R', ROUTER_TYPE_HALO, true, NONE, Only({CAP_ASI}), 1},
        {'U', ROUTER_TYPE_INTERN, false, EVERY, Only({CAP_DVBT2}), 1},
        {'U', ROUTER_TYPE_INTERN, false, Only({CAP_DVBT}), NONE, 0},
        {'U', ROUTER_TYPE_INTERN, true, NONE, Only({CAP_DVBT2}), 1},
        {'S', ROUTER_TYPE_INTERN, false, Only({CAP_DVBT, CAP_DVBS}), Only({CAP_DVBS}), 1},
        {'S', ROUTER_TYPE_INTERN, false, Only({CAP_ASI}), NONE, 0},
        {'S', ROUTER_TYPE_INTERN, true, NONE, Only({CAP_DVBS}), 1},
        {'T', ROUTER_TYPE_INTERN, false, EVERY, Only({CAP_DVBT}), 1},
        {'T', ROUTER_TYPE_INTERN, false, Only({CAP_DVBT2}), NONE, 0},
        {'T', ROUTER_TYPE_INTERN, true, NONE, Only({CAP_DVBT}), 1},
        {'C', ROUTER_TYPE_INTERN, false, EVERY, Only({CAP_DVBC, CAP_J83B, CAP_J83C, CAP_ATSC}), 1},
        {'C', ROUTER_TYPE_INTERN, false, Only({CAP_J83C}), Only({CAP_J83C}), 1},
        {'C', ROUTER_TYPE_INTERN, false, Only({CAP_DVBT}), NONE, 0},
        {'C', ROUTER_TYPE_INTERN, true, NONE, Only({CAP_DVBC, CAP_J83B, CAP_J83C, CAP_ATSC}), 1},
        {'I', ROUTER_TYPE_INTERN, false, EVERY, Only({CAP_IP}), 1},
        {'I', ROUTER_TYPE_INTERN, false, Only({CAP_ASI}), NONE, 1},  // IP uses every port
        {'I', ROUTER_TYPE_INTERN, true, NONE, Only({CAP_IP}), 1},
        {'A', ROUTER_TYPE_INTERN, false, EVERY, EVERY, 1},
        {'A', ROUTER_TYPE_INTERN, false, Only({CAP_DVBT2}), Only({CAP_DVBT2}), 0},
        {'A', ROUTER_TYPE_INTERN, false, Only({CAP_SPI}), Only({CAP_SPI}), 1},
        {'A', ROUTER_TYPE_INTERN, true, NONE, Only({0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}), 1},
    };
    return cases;
}

class CompatibleInputs : public ::testing::Test {
  protected:
    // The tests assign Router.type, which is global, so Init_RouterControl runs both before and
    // after each of them.
    void SetUp() override { Init_RouterControl(); }
    void TearDown() override {
        // In every edition the last table row is an offline one, so the mask test ends with this
        // at 1. Left that way, the next test would run in offline mode against its simulator.
        Main.offlineMode = 0;
        Init_RouterControl();
    }
};

TEST_F(CompatibleInputs, TheEditionsMaskAndUsableRule) {
    // Counts the rows that belong to this edition, and numbers them in the trace; it is not the
    // row's position in the whole table.
    int ran = 0;
    for (const MaskCase& c : MaskCases()) {
        if (c.edition != EDITION) {
            continue;
        }
        SCOPED_TRACE(std::string(c.router) + (c.offline ? " offline" : " online") + " case " +
                     std::to_string(ran));
        Router.type = c.router;
        Main.offlineMode = c.offline ? 1 : 0;
        // AdjustPortCapability changes its argument in place, so it works on a copy and the shared
        // table stays as written.
        PortCapability capability = c.in;
        AdjustPortCapability(capability);
        EXPECT_EQ(capability, c.out);
        EXPECT_EQ(PortUsableInEdition(EDITION, Router.type, capability), c.usable);
        ++ran;
    }
    // Without this an edition that has no rows would skip the whole loop and pass with nothing
    // tested.
    EXPECT_GT(ran, 0);
}

// One port of every input type, in the order of the slots, and one DVB-T
// port without the W61 option at the end.
const char* const kTypes[] = {"ASI",  "310M", "SPI",  "DVBT", "DVBS",  "IP",
                              "DVBC", "J83B", "J83C", "ATSC", "DVBT2", "DVBT"};

// Spreads the twelve entries of kTypes over three analyzers of four ports, with n = a * 4 + p.
// Analyzer 1, port 3 is n = 7, a J83B port.
json EveryInputType() {
    json analyzers = json::array();
    for (int a = 0; a < 3; ++a) {
        json ports = json::array();
        for (int p = 0; p < 4; ++p) {
            const int n = a * 4 + p;
            json port = {{"capability", {kTypes[n]}}};
            // Entries 3 and 11 are both DVB-T, but only 3 gets the option, so a probe meets one
            // port that has it and one that has not.
            if (n == 3) {
                port["w61"] = true;
            }
            ports.push_back(port);
        }
        // The MACs end in 01, 02 and 03. Being in ascending order already, they keep their places
        // when the analyzers are sorted by MAC, and n still finds the right port in the record.
        analyzers.push_back(
            {{"mac", "00:0A:00:00:00:0" + std::to_string(a + 1)}, {"ports", ports}});
    }
    return json{{"analyzers", analyzers}};
}

// Which of the twelve ports each edition may use.
std::vector<int> UsableIn(Edition edition, const std::string& router) {
    switch (edition) {
        case 'R':
            // Only this edition's answer depends on the router. With the internal one just DVB-T2,
            // entry 10, is left out; with another router only the ASI port, entry 0, remains.
            return router == ROUTER_TYPE_INTERN
                       ? std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}
                       : std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        case 'U':
            return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
        case 'S':
            return {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
        case 'T':
            return {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
        case 'C':
            return {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0};
        case 'I':
            // Every port counts here, even those whose input type the edition's mask removes.
            return {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        default:
            return {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
    }
}

TEST_F(CompatibleInputs, EveryInputTypeAgainstTheInstrument) {
    std::vector<std::string> routers = {ROUTER_TYPE_INTERN};
    // The other editions give the same list for any router, so a second round would add nothing
    // for them.
    if (EDITION == EDITION_TS_ROUTER) {
        routers.push_back(ROUTER_TYPE_VIKINX);
    }
    QvxSim sim(EveryInputType().dump());
    for (const std::string& router : routers) {
        SCOPED_TRACE(router);
        Router.type = router;
        // The simulator serves both rounds, so the log is emptied to keep the first round's
        // requests out of the second comparison. The session is opened after this, and the
        // expected list has no entry for it.
        sim.ClearLog();
        Connected qvx(sim);
        ASSERT_EQ(QVX_GetCompatibleInputs(&qvx.record), OK);
        ASSERT_EQ(qvx.record.analyzerCount, 3);
        const std::vector<int> usable = UsableIn(EDITION, router);
        for (int n = 0; n < 12; ++n) {
            // Undoes a * 4 + p: n = 6 is analyzer 1, port 2.
            const AnalyzerPort& port = qvx.record.analyzers[static_cast<std::size_t>(n / 4)]
                                           .ports[static_cast<std::size_t>(n % 4)];
            EXPECT_EQ(port.usable, usable[static_cast<std::size_t>(n)]) << kTypes[n] << " " << n;
            // Only the DVB-T/H edition probes, and only usable ports.
            EXPECT_EQ(port.hasW61, EDITION == EDITION_DVB_TH && n == 3 ? 1 : 0) << n;
        }
        // Count, MACs, 3 walks of 5, 3 reads of the ports; in the DVB-T/H
        // edition the probes: one GET for the port with the option, GET and
        // refused SET for the one without.
        std::string expected = "get get";
        // Each walk takes four GETNEXTs for the four port rows and a fifth that runs past them, so
        // three analyzers make 15.
        for (int i = 0; i < 15; ++i) {
            expected += " getnext";
        }
        // The probes come between the port reads, not after them all: analyzer 0 is read and its
        // port 3 probed, then analyzers 1 and 2 are read, then entry 11, the last port of analyzer
        // 2, is probed.
        expected += " get" + std::string(EDITION == EDITION_DVB_TH ? " get" : "") + " get get" +
                    std::string(EDITION == EDITION_DVB_TH ? " get set" : "");
        EXPECT_EQ(Pdus(sim.RequestLog()), expected);
    }
}

}  // namespace
