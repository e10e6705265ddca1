// The whole detection of the demo instrument (sim/scenarios/demo.json), as
// the DVB-T/H and the IP editions run it: the record it fills and the
// requests it sends, twice over, as when the operator connects again.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DetectionSupport.h"
#include "GuiRecord.h"
#include "IpPresets.h"
#include "PanelResources.h"
#include "UserInterface.h"

namespace {

// Built from the source directory, so the working directory of the test does not matter. A file
// that cannot be opened gives an empty text here, not an error.
std::string Demo() {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The analyzers in MAC order, and which of their ports each edition uses.
const std::vector<std::string> kMacs = {
    "00:0A:1B:00:00:03", "00:0A:1B:00:00:12", "00:0A:1B:00:00:21", "00:0A:1B:00:00:35",
    "00:0A:1B:00:00:48", "00:0A:1B:00:00:5A", "00:0A:1B:00:00:7C", "00:0A:1B:00:01:00"};

// One text per analyzer in the order of kMacs, one digit per port: "0010" means that only the
// third port is usable. Analyzers with "0000" still stay in the record.
std::vector<std::string> Usable() {
    if (EDITION == EDITION_DVB_TH) {
        return {"0000", "0000", "0000", "1111", "1000", "0000", "0010", "0100"};
    }
    // IP: only the analyzers that take IP presets keep their ports.
    return {"0000", "0000", "0000", "0000", "1111", "1111", "0000", "0000"};
}

// The member pointer lets one function serve both usable and hasW61. It goes over the whole port
// array whatever portCount says, and writes the number itself, so a value other than 0 or 1 fails
// the comparison too.
std::string Flags(const Analyzer& analyzer, int AnalyzerPort::*flag) {
    std::string flags;
    for (const AnalyzerPort& port : analyzer.ports) {
        flags += std::to_string(port.*flag);
    }
    return flags;
}

TEST(DetectionOfTheDemo, FillsTheRecordWithTheRequestsItMust) {
    // The resources have to be registered before LoadPanel can find the panel by its resource
    // name. The panel is loaded before the detection because the IP edition fills its list box.
    RegisterOrvanePanelResources();
    Gui.ipPresetsPanel = LoadPanel(0, IP_PRESETS_RESOURCE, PANEL_IP_P);
    QvxSim sim(Demo());
    // Per detection: 76 in the DVB-T/H edition (its W61 probes), 104 in the
    // IP edition (its preset walks, reads and writes); the second IP
    // detection also walks over the six own presets and deletes them.
    const std::vector<std::size_t> requests = EDITION == EDITION_DVB_TH
                                                  ? std::vector<std::size_t>{76, 76}
                                                  : std::vector<std::size_t>{104, 104 + 6 + 6};
    // Both rounds use one simulator, so what the first leaves on the instrument is met by the
    // second. In the IP edition that is three own presets on each of two analyzers, six rows to
    // walk over and six to delete: 104 + 6 + 6 = 116 requests.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A fresh record per round: whatever carries over does so in the simulator or in Gui, not
        // here.
        QvxInstrument record;
        record.agentAddress = sim.Address();
        record.community = "private";
        sim.ClearLog();
        // Opens and closes its own session, so the record needs only the address and the community
        // beforehand.
        ASSERT_EQ(DetectInstrument(record), OK);
        EXPECT_EQ(sim.RequestLog().size(), requests[static_cast<std::size_t>(round)]);

        EXPECT_EQ(record.baseOid, QVX);
        EXPECT_EQ(record.isQvxs, 0);
        EXPECT_EQ(record.siteName, "Demo site");
        ASSERT_EQ(record.analyzerCount, 8);
        for (std::size_t a = 0; a < kMacs.size(); ++a) {
            const Analyzer& analyzer = record.analyzers[a];
            EXPECT_EQ(MacText(analyzer.mac), kMacs[a]);
            EXPECT_EQ(analyzer.portCount, 4) << kMacs[a];
            EXPECT_EQ(Flags(analyzer, &AnalyzerPort::usable), Usable()[a]) << kMacs[a];
        }
        // The fourth analyzer, the one whose four ports are all usable in the DVB-T/H edition. Its
        // probes find the option on the first two only.
        const Analyzer& dvbt = record.analyzers[3];
        EXPECT_EQ(Flags(dvbt, &AnalyzerPort::hasW61), EDITION == EDITION_DVB_TH ? "1100" : "0000");
        EXPECT_EQ(dvbt.ports[0].type, PORT_TYPE_IN_DVBT);
        EXPECT_EQ(record.analyzers[1].ports[2].type, PORT_TYPE_OFF);

        std::vector<std::string> names;
        for (const MonitorConfiguration& item : record.monitorConfigurations) {
            names.push_back(item.name);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"Default", "Strict", "Satellite", "Cable night",
                                                   "IP Prüfung"}));
        if (EDITION == EDITION_DVB_TH) {
            // Entry 1 is "Strict" in the list of names checked above. The limits are compared
            // exactly, so reading them must give the very double that the literal here gives.
            const RfLimits& strict = record.monitorConfigurations[1].limits;
            EXPECT_EQ(strict.levelMin, -55.0);
            EXPECT_EQ(strict.levelMax, -20.0);
            EXPECT_EQ(strict.merMin, 28.0);
            EXPECT_EQ(strict.dvbtBerAfterViterbiMax, 1.0E-6);
            EXPECT_EQ(strict.perMax, 10.0);
            EXPECT_EQ(strict.dvbtBerBeforeViterbiMax, 1.0E-3);
            EXPECT_EQ(strict.dvbt2BerBeforeBchMax, 0.0);
        } else {
            // Entry 4, "IP Prüfung", is the last of the five names.
            const RfLimits& ip = record.monitorConfigurations[4].limits;
            EXPECT_EQ(ip.ipLimit8310, 40.0);
            EXPECT_EQ(ip.ipDataLengthMin, 1316.0);
            EXPECT_EQ(ip.ipTsBitRateMin, 2000000.0);
            EXPECT_EQ(ip.ipNominalTsBitRateMax, 90000000.0);
            EXPECT_EQ(ip.levelMin, 0.0);
            EXPECT_EQ(record.analyzers[4].foreignPresetCount, 1);
            // The own presets take the three rows after the foreign ones: one foreign preset gives
            // rows 2, 3 and 4, and two give 3, 4 and 5 on the next analyzer. The rows are the same
            // in the second round because the old own presets are deleted first.
            EXPECT_EQ(record.analyzers[4].ownPresetRows, (std::array<int, 3>{2, 3, 4}));
            EXPECT_EQ(record.analyzers[5].foreignPresetCount, 2);
            EXPECT_EQ(record.analyzers[5].foreignPresets[1].name, "Backup feed");
            EXPECT_EQ(record.analyzers[5].ownPresetRows, (std::array<int, 3>{3, 4, 5}));
            EXPECT_EQ(Gui.ipPresetsAvailable, 1);
            int lines = 0;
            GetNumListItems(Gui.ipPresetsPanel, IpPresetsPanel::LISTBOX, lines);
            // The panel stays loaded over both rounds, so three lines each time also shows that
            // the second detection does not add its lines to those of the first.
            EXPECT_EQ(lines, 3);
            int value = 0;
            // The index counts from 0, so 2 is the last of the three lines.
            GetValueFromIndex(Gui.ipPresetsPanel, IpPresetsPanel::LISTBOX, 2, value);
            EXPECT_EQ(value, 25);
        }
    }
    // The handle is global and the panel serves both rounds, so it is discarded only here. Setting
    // the handle to 0 keeps a later test from using a panel that is gone.
    DiscardPanel(Gui.ipPresetsPanel);
    Gui.ipPresetsPanel = 0;
}

}  // namespace
