// The result columns of the measurement table while the cycles run, through
// the running program (headless) on the demo instrument and the edition's
// demo table. With logging off the cycles only switch configurations, so the
// columns have nothing to show: the start greys them, every active entry
// keeps them grey although the cells of its row are undimmed as it is worked
// on, a pause greys them as it always does, and a continue leaves them grey.
// With logging on the start and the entries leave them as they are, and a
// continue shows them again after the pause.
//
// To look at the table while nothing moves, every monitoring stop the cycles
// send fails, and is retried for as long as the test lets it fail: each
// measurement thread stays in the reconfiguration of its first entry, which
// it has just made the active one, and its other entries wait untouched.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "DemoProgram.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "TempFolder.h"
#include "UiResponder.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"
#include "gui.h"
#include "qvx.h"

namespace {

// The edition's result columns of the measurement table.
struct ResultColumns {
    int first = 0;
    int count = 0;
};

ResultColumns EditionResultColumns() {
    switch (EDITION) {
        case EDITION_TS_ROUTER:
            return {9, 2};
        case EDITION_DVB_T2:
            return {3, 21};
        case EDITION_DVB_S:
            return {3, 13};
        case EDITION_DVB_TH:
            return {3, 20};
        case EDITION_J83:
            return {3, 9};
        case EDITION_IP:
            return {3, 10};
        default:
            return {7, 2};
    }
}

int CellInt(int column, int row, CellAttr attribute) {
    int value = -1;
    GetTableCellAttribute(Table.panel, Table.control, MakePoint(column, row), attribute, value);
    return value;
}

// The rows whose result cells are not all greyed as expected.
std::vector<int> RowsNotGrey(int rows, int grey) {
    const ResultColumns results = EditionResultColumns();
    std::vector<int> wrong;
    for (int row = 1; row <= rows; ++row) {
        for (int column = results.first; column < results.first + results.count; ++column) {
            if (CellInt(column, row, CellAttr::Dimmed) != grey) {
                wrong.push_back(row);
                break;
            }
        }
    }
    return wrong;
}

std::string Listed(const std::vector<int>& rows) {
    std::string text;
    for (const int row : rows) {
        text += " " + std::to_string(row);
    }
    return text.empty() ? " none" : text;
}

struct Case {
    int logging;
    // Whether the result cells are grey while the first entries are worked
    // on, once paused, and after the continue.
    int greyRunning;
    int greyPaused;
    int greyContinued;
};

class ResultsGrey : public ::testing::TestWithParam<Case> {};

TEST_P(ResultsGrey, TheStartEachActiveEntryAPauseAndAContinueLeaveTheResultColumns) {
    const Case c = GetParam();
    TempFolder temp;
    QvxSim sim(DemoSource("sim/scenarios/demo.json"));
    const std::string out = temp / "out";
    std::filesystem::create_directories(out);
    std::string file = DemoSettingsFile(sim.Address(), out);
    SetSettingsValue(file, "# Enable logging", std::to_string(c.logging));
    const std::string path = temp / "demo.cfg";
    std::ofstream(path, std::ios::binary) << file;
    ScriptedResponder responder;

    int stateAfterLoad = -1;
    const int result = RunDemoProgram(path, temp / "registry", [&](int state) {
        stateAfterLoad = state;
        if (state != STATE_READY) {
            return;
        }
        // The first entry of each thread (the TS Router edition has one
        // thread), and the monitoring control of every port, whose stops
        // are made to fail.
        std::set<int> firstRows;
        std::set<std::string> inputs;
        for (const ConfigurationEntry& entry : *TableGetLastUndoRedoStep()) {
            if (inputs.insert(EDITION == EDITION_TS_ROUTER ? std::string() : entry.input).second) {
                firstRows.insert(entry.row);
            }
        }
        std::set<std::string> controls;
        for (int a = 0; a < Qvx.analyzerCount; ++a) {
            for (int p = 1; p <= Qvx.analyzers[static_cast<std::size_t>(a)].portCount; ++p) {
                const std::string control = qvx_IndexOid_M_I(
                    Qvx.baseOid + ".3.1.3.9.1.1", Qvx.analyzers[static_cast<std::size_t>(a)].mac,
                    static_cast<std::uint32_t>(p));
                controls.insert(control);
                sim.SetFault({{"oid", control},
                              {"fault", "error-status"},
                              {"status", "genErr"},
                              {"requests", {"set"}}});
            }
        }
        const int rows = static_cast<int>(TableGetLastUndoRedoStep()->size());

        // Each thread has made its first entry the active one once it sends
        // its first monitoring stop, each on its own input (in the TS
        // Router edition the one thread on the router's port).
        auto threadsStopping = [&] {
            std::set<std::string> stopping;
            for (const QvxSimRequest& request : sim.RequestLog()) {
                if (request.pdu == "set" && !request.oids.empty() &&
                    controls.count(request.oids.front()) != 0) {
                    stopping.insert(request.oids.front());
                }
            }
            return stopping.size();
        };

        sim.ClearLog();
        PostUserEvent(Gui.mainPanel, PICTUREBUTTON_RUN, EVENT_COMMIT);
        ASSERT_TRUE(WaitFor([&] {
            return Main.state == STATE_RUNNING && threadsStopping() >= firstRows.size();
        })) << "the first entries were never worked on";
        for (int row = 1; row <= rows; ++row) {
            // An entry made active has its row's cells undimmed, its state
            // picture too; the others keep the start's dimmed picture.
            const int active = firstRows.count(row) != 0 ? 1 : 0;
            EXPECT_EQ(CellInt(1, row, CellAttr::Dimmed), 1 - active) << "row " << row;
            EXPECT_EQ(CellInt(2, row, CellAttr::Dimmed), 0) << "row " << row;
        }
        EXPECT_EQ(Listed(RowsNotGrey(rows, c.greyRunning)), " none")
            << "rows whose results are not " << (c.greyRunning ? "grey" : "shown")
            << " while the first entries are worked on";

        PostUserEvent(Gui.mainPanel, PICTUREBUTTON_PAUSE, EVENT_COMMIT);
        ASSERT_TRUE(WaitFor([] { return Main.state == STATE_PAUSED && Gui.busyTsv.Get() == 0; }))
            << "no pause";
        EXPECT_EQ(Listed(RowsNotGrey(rows, c.greyPaused)), " none") << "paused";

        // Back from the pause, each thread takes up its entry again.
        sim.ClearLog();
        PostUserEvent(Gui.mainPanel, PICTUREBUTTON_PAUSE, EVENT_COMMIT);
        ASSERT_TRUE(WaitFor([&] {
            return Main.state == STATE_RUNNING && threadsStopping() >= firstRows.size();
        })) << "the cycles did not go on after the continue";
        EXPECT_EQ(Listed(RowsNotGrey(rows, c.greyContinued)), " none") << "continued";
    });

    EXPECT_EQ(result, 0);
    EXPECT_EQ(stateAfterLoad, STATE_READY) << "the start did not load the demo file";
    EXPECT_EQ(responder.AskedPopups().size(), 0u) << responder.AskedPopups().front().request.text;
}

INSTANTIATE_TEST_SUITE_P(Logging, ResultsGrey,
                         ::testing::Values(Case{0, 1, 1, 1}, Case{1, 0, 1, 0}),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return param.param.logging != 0 ? "On" : "Off";
                         });

}  // namespace
