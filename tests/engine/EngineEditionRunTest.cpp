// One short run of the cycles in every edition, of the edition's own
// standard: the measurement table's cells and colours and the CSV files;
// an entry whose monitoring configuration the thread does not know.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "Edition.h"
#include "EngineFixture.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureRecord.h"
#include "QvxControl.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "UiTable.h"

namespace {

int DataLines(const std::string& folder, const std::string& prefix) {
    int lines = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().filename().string().rfind(prefix, 0) != 0) {
            continue;
        }
        std::ifstream in(file.path());
        std::string line;
        int index = 0;
        while (std::getline(in, line)) {
            if (++index > 2 && !line.empty() && line != "\r") {
                ++lines;
            }
        }
    }
    return lines;
}

bool HasResults() {
    return EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC;
}

class EditionRun : public EngineTest {};

}  // namespace

TEST_F(EditionRun, TwoMeasurementsOfTheEditionsStandardReachTheTableAndTheFiles) {
    StartInstrument(1, 1);
    SetConfiguration({Entry(0, 1, "north")});
    sim_->AppendLog(1, 1, 0);
    Start();
    const std::string measure = "Measure_" + Qvx.siteName + "_north[";
    const std::string log = "Log_" + Qvx.siteName + "_north[";
    // Two measurements' lines, or (without results) the log file.
    ASSERT_TRUE(WaitFor([&] {
        if (HasResults()) {
            return DataLines(folder_.path(), measure) >= 2;
        }
        for (const auto& file : std::filesystem::directory_iterator(folder_.path())) {
            if (file.path().filename().string().rfind(log, 0) == 0) {
                return true;
            }
        }
        return false;
    }));
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        if (HasResults()) {
            // The lock cell after "Error logs", in the IP edition the data
            // type; then a value of the edition's own.
            const int errorLogs = TableGetColumn("Error logs");
            EXPECT_EQ(CellText(errorLogs + 1, 1), EDITION == EDITION_IP ? "mpeg2TsUdpRtp" : "Ok");
            EXPECT_EQ(CellColour(errorLogs + 1, 1), MakeColor(220, 255, 220));
            if (EDITION == EDITION_IP) {
                const int bitRate = TableGetColumn("IP bitrate [Mbit/s]");
                ASSERT_GT(bitRate, 0);
                EXPECT_NE(CellText(bitRate, 1), "---");
            } else {
                const int level = TableGetColumn("Level [dBm]");
                EXPECT_EQ(CellColour(level, 1), MakeColor(220, 255, 220));
            }
        } else {
            const int current = TableGetColumn("# error logs current cycle");
            EXPECT_EQ(current, EDITION == EDITION_TS_ROUTER ? 9 : 7);
            int count = -1;
            GetTableCellVal(Table.panel, Table.control, MakePoint(current, 1), count);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(CellColour(current, 1), MakeColor(255, 255, 255));
        }
    }
    Stop();
    if (HasResults()) {
        EXPECT_GE(DataLines(folder_.path(), measure), 2);
    } else {
        EXPECT_EQ(DataLines(folder_.path(), "Measure_"), 0);
    }
    EXPECT_TRUE(std::filesystem::exists(folder_.path()));
    int logFiles = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder_.path())) {
        logFiles += file.path().filename().string().rfind(log, 0) == 0;
    }
    EXPECT_GE(logFiles, 1);
}

// A monitoring configuration that the thread's list does not hold has no
// limits the thread knows: its readings are judged against none. Readings
// that the listed configuration accepts are no error (no repetition, no
// pause for a negative count), and no cell of its row shows the colour of a
// value beyond a limit.
TEST_F(EditionRun, AConfigurationTheThreadDoesNotKnowIsJudgedAgainstNoLimits) {
    if (!HasResults()) {
        GTEST_SKIP() << "no limits are judged in this edition";
    }
    // "Default 2" is in the table's ring, but not in the list the threads
    // copy when the cycles start.
    StartInstrument(1, 1, {}, {}, 2);
    ConfigurationEntry stray = Entry(0, 1, "stray");
    stray.monitorConfiguration = stray.ipMonitorConfiguration = "Default 2";
    stray.monitorConfigurationIndex = 1;
    stray.additionalCyclesOnError = -2;
    ConfigurationEntry listed = Entry(0, 1, "listed");
    SetConfiguration({stray, listed});
    ASSERT_EQ(TableGetLastUndoRedoStep()->at(0).monitorConfigurationIndex, 1);
    Qvx.monitorConfigurations.resize(1);
    Start();
    const auto lines = [this](const char* alias) {
        return DataLines(folder_.path(), "Measure_" + Qvx.siteName + "_" + alias + "[");
    };
    ASSERT_TRUE(WaitFor([&] { return lines("listed") >= 2 || Main.state == STATE_PAUSED; }));
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        EXPECT_EQ(Main.state, STATE_RUNNING);
        EXPECT_EQ(Measure.runControl, RUN_ACTIVE);
        // Measured once a pass, as the listed entry: never repeated.
        EXPECT_LE(lines("stray"), lines("listed") + 1);
        // Every result cell of both rows as a value within its limits or
        // without one shows it: none beyond a limit.
        int columns = 0;
        GetNumTableColumns(Table.panel, Table.control, columns);
        const int lock = TableGetColumn("Error logs") + 1;
        for (int row = 1; row <= 2; ++row) {
            EXPECT_EQ(CellColour(lock, row), MakeColor(220, 255, 220)) << "locked, row " << row;
            for (int column = lock + 1; column <= columns; ++column) {
                EXPECT_NE(CellColour(column, row), MakeColor(255, 50, 50))
                    << "row " << row << ", column " << column << ": " << CellText(column, row);
            }
        }
    }
    Stop();
    ReadyForNewStart();
}
