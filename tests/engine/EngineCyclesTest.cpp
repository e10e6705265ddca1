// The cycles end to end in the DVB-T2 edition against the simulated
// instrument: threads per input, the order of requests per entry, the lock
// test, logging off, pause, stop, restart and entry jumps, the repetition on
// error, the abort of a retry, active periods, the start's failures, a step
// back of the time of day during the waits, and the pause on error against
// a stronger run control.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Clock.h"
#include "EngineFixture.h"
#include "ErrorHandling.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainPanelCallbacks.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "MeasureThreadContext.h"
#include "QvxControl.h"
#include "SnmpResponseTimerControl.h"
#include "TableControl.h"
#include "TableSetConfiguration.h"
#include "TableUndo.h"
#include "Threads.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "gui.h"

using nlohmann::json;

namespace {

constexpr int kWorkingColour = MakeColor(0, 255, 33);
// Program time for the threads to end after an abort: thirty seconds of real
// time at this test's scale of a hundredth. A thread in the middle of a
// reconfiguration looks at the run control only after its instrument waits.
constexpr int kThreadsEndLimitMs = 3000000;
// Program time for a thread to park after a pause, at the same scale: the
// step it is in must end first.
constexpr int kParkLimitMs = 3000000;

// The kinds of one port's requests, in order, as letters: S stop, W the
// settling after the retune, M start, L lock read, R measurement row, D log
// download.
std::string PortSequence(const std::vector<PortRequest>& requests, int analyzer, int port) {
    std::string sequence;
    for (const PortRequest& r : requests) {
        if (r.analyzer != analyzer || r.port != port) {
            continue;
        }
        switch (r.kind) {
            case RequestKind::MonitorStop:
                sequence += 'S';
                break;
            case RequestKind::MonitorStart:
                sequence += 'M';
                break;
            case RequestKind::LockRead:
                sequence += 'L';
                break;
            case RequestKind::MeasurementRow:
                sequence += 'R';
                break;
            case RequestKind::SettlePoll:
            case RequestKind::LogDownload: {
                // Runs of polls and of downloads count once.
                const char letter = r.kind == RequestKind::SettlePoll ? 'W' : 'D';
                if (sequence.empty() || sequence.back() != letter) {
                    sequence += letter;
                }
                break;
            }
            default:
                break;
        }
    }
    return sequence;
}

int Count(const std::vector<PortRequest>& requests, RequestKind kind, int analyzer = 0,
          int port = 0) {
    int count = 0;
    for (const PortRequest& r : requests) {
        count += r.kind == kind && (analyzer == 0 || (r.analyzer == analyzer && r.port == port));
    }
    return count;
}

// The data lines of the CSV files whose names begin with prefix.
int CsvLines(const std::string& folder, const std::string& prefix) {
    int lines = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().filename().string().rfind(prefix, 0) != 0) {
            continue;
        }
        std::ifstream in(file.path());
        std::string line;
        int index = 0;
        while (std::getline(in, line)) {
            // The header and the blank line under it.
            if (++index > 2 && !line.empty() && line != "\r") {
                ++lines;
            }
        }
    }
    return lines;
}

int Picture(int row) {
    int picture = 0;
    GetTableCellVal(Table.panel, Table.control, MakePoint(1, row), picture);
    return picture;
}

int Bitmap(int control) {
    int bitmap = 0;
    GetCtrlBitmap(Gui.mainPanel, control, bitmap);
    return bitmap;
}

int Dimmed(int control) {
    int dimmed = -1;
    GetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::Dimmed, dimmed);
    return dimmed;
}

class Cycles : public EngineTest {
  protected:
    // Entries of n inputs of `ports` ports each, `perInput` per input,
    // interleaved in the table: entry k of every input, then k + 1.
    ConfigurationList Interleaved(int analyzers, int ports, int perInput) {
        ConfigurationList list;
        for (int k = 0; k < perInput; ++k) {
            for (int a = 0; a < analyzers; ++a) {
                for (int p = 1; p <= ports; ++p) {
                    list.push_back(Entry(
                        a, p,
                        "E" + std::to_string(a + 1) + std::to_string(p) + std::to_string(k + 1)));
                }
            }
        }
        return list;
    }
};

}  // namespace

TEST_F(Cycles, EveryInputRunsItsEntriesInTableOrderInAThreadOfItsOwn) {
    StartInstrument(2, 2);
    SetConfiguration(Interleaved(2, 2, 3));
    Start();
    EXPECT_EQ(Measure.threadCount, 4);
    EXPECT_EQ(Main.state, STATE_RUNNING);
    // Two passes of every input.
    ASSERT_TRUE(WaitFor([&] {
        const auto sorted = Classify(Requests());
        for (int a = 1; a <= 2; ++a) {
            for (int p = 1; p <= 2; ++p) {
                if (Count(sorted, RequestKind::MeasurementRow, a, p) < 6) {
                    return false;
                }
            }
        }
        return true;
    }));
    Stop();
    const auto sorted = Classify(Requests());
    for (int a = 1; a <= 2; ++a) {
        for (int p = 1; p <= 2; ++p) {
            SCOPED_TRACE("A" + std::to_string(a) + " P" + std::to_string(p));
            // Three entries on one port: each is applied in full before it is
            // measured, its log downloaded during its measurement time.
            const std::string sequence = PortSequence(sorted, a, p);
            const std::string entry = "SWMDLR";
            const std::size_t whole = sequence.size() / entry.size();
            ASSERT_GE(whole, 6u) << sequence;
            for (std::size_t i = 0; i + 1 < whole; ++i) {
                EXPECT_EQ(sequence.substr(i * entry.size(), entry.size()), entry) << sequence;
            }
            // Every measurement reached its entry's measurement file.
            int lines = 0;
            for (int k = 1; k <= 3; ++k) {
                const std::string alias =
                    "E" + std::to_string(a) + std::to_string(p) + std::to_string(k);
                const int entryLines =
                    CsvLines(folder_.path(), "Measure_" + Qvx.siteName + "_" + alias + "[");
                EXPECT_GE(entryLines, 2) << alias;
                lines += entryLines;
            }
            EXPECT_EQ(lines, Count(sorted, RequestKind::MeasurementRow, a, p));
        }
    }
    // Back in the configuration layout, with the entries of the table.
    EXPECT_EQ(TableGetColumn("Error logs"), -1);
    EXPECT_EQ(Table.rows, 12);
}

TEST_F(Cycles, AnUnlockedPortIsNeverAskedForItsMeasurementRow) {
    StartInstrument(1, 2, {{"locked", false}});
    SetConfiguration({Entry(0, 1, "one"), Entry(0, 2, "two")});
    Start();
    ASSERT_TRUE(WaitFor([&] {
        return CsvLines(folder_.path(), "Measure_" + Qvx.siteName + "_one[") >= 2 &&
               CsvLines(folder_.path(), "Measure_" + Qvx.siteName + "_two[") >= 2;
    }));
    {
        // The row of a reading without lock: "Lost" in alarm red, every
        // result "---".
        std::lock_guard<OwnedLock> guard(Measure.lock);
        const int carrier = TableGetColumn("Car- rier");
        EXPECT_EQ(CellText(carrier, 1), "Lost");
        EXPECT_EQ(CellColour(carrier, 1), MakeColor(255, 50, 50));
        const int level = TableGetColumn("Level [dBm]");
        EXPECT_EQ(CellText(level, 1), "---");
        EXPECT_EQ(CellColour(level, 1), MakeColor(255, 220, 220));
    }
    Stop();
    const auto sorted = Classify(Requests());
    EXPECT_GE(Count(sorted, RequestKind::LockRead), 4);
    EXPECT_EQ(Count(sorted, RequestKind::MeasurementRow), 0);
}

TEST_F(Cycles, WithLoggingOffTheCyclesOnlySwitchConfigurations) {
    Io.loggingEnabled = 0;
    StartInstrument(1, 1);
    SetConfiguration({Entry(0, 1, "one"), Entry(0, 1, "two")});
    Start();
    // Both entries configured twice.
    ASSERT_TRUE(
        WaitFor([&] { return Count(Classify(Requests()), RequestKind::MonitorStart, 1, 1) >= 4; }));
    EXPECT_TRUE(WaitFor([&] { return Picture(1) == Bitmap(PICTURE_CHECK); }));
    Stop();
    const auto sorted = Classify(Requests());
    EXPECT_EQ(Count(sorted, RequestKind::LogDownload), 0);
    EXPECT_EQ(Count(sorted, RequestKind::LockRead), 0);
    EXPECT_EQ(Count(sorted, RequestKind::MeasurementRow), 0);
    EXPECT_EQ(CsvLines(folder_.path(), "Measure_"), 0);
    EXPECT_EQ(CsvLines(folder_.path(), "Log_"), 0);
}

TEST_F(Cycles, APauseParksEveryThreadSilentlyAndContinueReconfiguresInFull) {
    StartInstrument(1, 2);
    // One entry per input: it stays configured from pass to pass.
    SetConfiguration({Entry(0, 1, "one"), Entry(0, 2, "two")});
    Start();
    ASSERT_TRUE(WaitFor([&] { return MeasurementReads() >= 6; }));
    const auto running = Classify(Requests());
    EXPECT_EQ(Count(running, RequestKind::MonitorStop, 1, 1), 1) << "configured once";

    ASSERT_EQ(SetMeasureRunControl(RUN_PAUSE), RUN_PAUSE);
    ASSERT_EQ(WaitForParkedMeasureThreads(kParkLimitMs), 1);
    sim_->ClearLog();
    // Parked for 20 s of program time: nothing goes to the instrument.
    const double parked = ClockSeconds();
    ASSERT_TRUE(WaitFor([&] { return ClockSeconds() - parked > 20.0; }));
    EXPECT_TRUE(Requests().empty());

    ASSERT_EQ(SetMeasureRunControl(RUN_ACTIVE), RUN_ACTIVE);
    // Each port measured again: one port may measure twice while the other
    // still settles.
    ASSERT_TRUE(WaitFor([&] {
        const auto requests = Classify(Requests());
        return Count(requests, RequestKind::MeasurementRow, 1, 1) >= 1 &&
               Count(requests, RequestKind::MeasurementRow, 1, 2) >= 1;
    }));
    Stop();
    const auto resumed = Classify(Requests());
    for (int p = 1; p <= 2; ++p) {
        EXPECT_EQ(PortSequence(resumed, 1, p).substr(0, 3), "SWM") << "port " << p;
    }
}

TEST_F(Cycles, TheMeasurementTimeIsWaitedWithoutTheLockAndAPauseEndsItAtOnce) {
    StartInstrument(1, 2);
    ConfigurationEntry one = Entry(0, 1, "one");
    ConfigurationEntry two = Entry(0, 2, "two");
    one.measurementTime = two.measurementTime = 3600;
    SetConfiguration({one, two});
    Start();
    ASSERT_TRUE(WaitFor([] {
        return Picture(1) == Bitmap(PICTURE_LOGGING) && Picture(2) == Bitmap(PICTURE_LOGGING);
    }));
    // From here a 500 ms step of the wait lasts 50 s: a wait that slept its
    // steps holding the measurement lock, or slept a step out before it
    // looked at the run control again, would hold everything below up for
    // that long.
    struct ScaleBack {
        double scale = ClockScale();
        ~ScaleBack() { SetClockScale(scale); }
    } scaleBack;
    SetClockScale(100.0);
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        EXPECT_EQ(Measure.runControl, RUN_ACTIVE);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    ASSERT_EQ(SetMeasureRunControl(RUN_PAUSE), RUN_PAUSE);
    EXPECT_TRUE(WaitFor([] { return Measure.activeThreadCount == 0; }, 10000));
    SetClockScale(scaleBack.scale);
    Stop();
    // Neither wait came to its end: no reading was taken.
    EXPECT_EQ(Count(Classify(Requests()), RequestKind::LockRead), 0);
}

TEST_F(Cycles, AMeasurementTimeOfAnyLengthKeepsItsHalfSecondSteps) {
    // The column takes any int. Far more than 24.8 days left once made the
    // step in int milliseconds overflow, and every 1 ms step downloaded the
    // log: a thousand requests a second for the instrument.
    StartInstrument(1, 3);
    const int times[] = {2000000, 3000000, INT_MAX};
    ConfigurationList list;
    for (int port = 1; port <= 3; ++port) {
        ConfigurationEntry entry = Entry(0, port, "T" + std::to_string(port));
        entry.measurementTime = times[port - 1];
        list.push_back(entry);
    }
    SetConfiguration(list);
    Start();
    ASSERT_TRUE(WaitFor([] {
        return Picture(1) == Bitmap(PICTURE_LOGGING) && Picture(2) == Bitmap(PICTURE_LOGGING) &&
               Picture(3) == Bitmap(PICTURE_LOGGING);
    }));
    const auto downloads = [this] {
        const std::vector<PortRequest> requests = Classify(Requests());
        std::vector<int> counts;
        for (int port = 1; port <= 3; ++port) {
            counts.push_back(Count(requests, RequestKind::LogDownload, 1, port));
        }
        return counts;
    };
    // Twenty program seconds at a tenth: a step of 50 ms of real time, far
    // longer than a download takes even on a busy machine, so that a wait
    // that stepped faster shows as many more downloads.
    struct ScaleBack {
        double scale = ClockScale();
        ~ScaleBack() { SetClockScale(scale); }
    } scaleBack;
    SetClockScale(0.1);
    const double from = ClockSeconds();
    const std::vector<int> before = downloads();
    ASSERT_TRUE(WaitFor([from] { return ClockSeconds() - from >= 20.0; }));
    const std::vector<int> after = downloads();
    const double seconds = ClockSeconds() - from;
    SetClockScale(scaleBack.scale);
    Stop();

    // One download at the top of each step of at least 500 ms; a busy
    // machine makes fewer, and all three alike.
    std::vector<int> made;
    for (std::size_t i = 0; i < 3; ++i) {
        made.push_back(after[i] - before[i]);
        EXPECT_LE(made[i], 2.0 * seconds + 2.0)
            << times[i] << " s: " << made[i] << " downloads in " << seconds << " program s";
    }
    const int most = *std::max_element(made.begin(), made.end());
    const int fewest = *std::min_element(made.begin(), made.end());
    EXPECT_GE(fewest, 1);
    EXPECT_GE(2 * fewest, most) << made[0] << ", " << made[1] << " and " << made[2]
                                << " downloads in " << seconds << " program s";
}

TEST_F(Cycles, AParkInTheActivePeriodTestResumesWithTheEntryToTake) {
    struct Case {
        const char* name;
        int runControl;
        int jumpTo;       // a row applied by hand during the park, 0 none
        int expectedRow;  // the entry the thread takes after the resume
    };
    const Case cases[] = {
        {"stop and restart: the first entry", RUN_STOP, 0, 1},
        {"pause with a jump: the jump's target", RUN_PAUSE, 3, 3},
    };
    static std::atomic<int> parkAtCall{0};
    static std::atomic<int> calls{0};
    static std::atomic<int> parkRequest{RUN_ACTIVE};
    static std::mutex rowsLock;
    static std::vector<int> rows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartInstrument(1, 1);
        // Four entries outside their period: the thread only tests them.
        ConfigurationList list;
        for (int k = 1; k <= 4; ++k) {
            ConfigurationEntry entry = Entry(0, 1, "E" + std::to_string(k));
            entry.activePeriod = "-- 00:00-23:59";
            entry.aps = Aps{0, 0, 0, 0, 0, 0, 0, 0, 0, 23, 59};
            list.push_back(entry);
        }
        SetConfiguration(list);
        calls = 0;
        parkAtCall = 6;  // entry 2 of the second pass
        parkRequest = c.runControl;
        {
            std::lock_guard<std::mutex> guard(rowsLock);
            rows.clear();
        }
        // The active-period test's wait: the stop or pause arrives right
        // there, at a chosen call.
        MeasureThreadCheckButtonsAndWaitAndGetLogsHook = [](MeasureThreadContext* context,
                                                            int seconds, const std::string& text,
                                                            int picture, int getLogs) {
            {
                std::lock_guard<std::mutex> guard(rowsLock);
                rows.push_back(context->currentEntry.row);
            }
            if (++calls == parkAtCall) {
                SetMeasureRunControl(parkRequest);
            }
            return MeasureThreadCheckButtonsAndWaitAndGetLogs(context, seconds, text, picture,
                                                              getLogs);
        };
        Start();
        ASSERT_EQ(WaitForParkedMeasureThreads(kParkLimitMs), 1);
        ASSERT_TRUE(WaitFor([] { return Measure.activeThreadCount == 0; }));
        std::size_t parkedAt = 0;
        {
            std::lock_guard<std::mutex> guard(rowsLock);
            parkedAt = rows.size();
            ASSERT_EQ(rows.back(), 2);
        }
        if (c.jumpTo != 0) {
            {
                std::lock_guard<OwnedLock> guard(Measure.lock);
                Table.requestedRow = c.jumpTo;
            }
            ASSERT_TRUE(WaitFor([&] { return CellColour(2, c.jumpTo) == kWorkingColour; }));
            std::lock_guard<OwnedLock> guard(Measure.lock);
            Table.requestedRow = 0;
        }
        SetMeasureRunControl(RUN_ACTIVE);
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> guard(rowsLock);
            return rows.size() > parkedAt;
        }));
        {
            std::lock_guard<std::mutex> guard(rowsLock);
            EXPECT_EQ(rows[parkedAt], c.expectedRow);
        }
        Stop();
        MeasureThreadCheckButtonsAndWaitAndGetLogsHook = MeasureThreadCheckButtonsAndWaitAndGetLogs;
        ReadyForNewStart();
        sim_.reset();
    }
}

TEST_F(Cycles, AnErrorRepeatsTheEntryAndANegativeCountPausesAllCycles) {
    struct Case {
        const char* name;
        int additionalCycles;
        bool clearsAfterFirst;  // the lock comes back after the first measurement
        int measurements;       // of the first entry before the next one
        bool pauses;
    };
    const Case cases[] = {
        {"none: the error picture at once", 0, false, 1, false},
        {"two, persisting: three in all", 2, false, 3, false},
        {"two, cleared: the check picture after two", 2, true, 2, false},
        {"minus one, persisting: all cycles pause after two", -1, false, 2, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's files in a folder of their own.
        const std::string folder = folder_ / ("case" + std::to_string(++index));
        std::filesystem::create_directory(folder);
        Io.measurementFolder.Set(folder);
        StartInstrument(1, 1, {{"locked", false}});
        ConfigurationEntry first = Entry(0, 1, "first");
        first.additionalCyclesOnError = c.additionalCycles;
        // Long enough a wait for the test to bring the lock back in time.
        first.measurementTime = c.clearsAfterFirst ? 100 : 5;
        ConfigurationEntry second = Entry(0, 1, "second");
        // Without the pause the thread stays in the second entry's wait
        // while the first entry's row is looked at.
        second.measurementTime = c.pauses ? first.measurementTime : 3600;
        SetConfiguration({first, second});
        Start();
        if (c.clearsAfterFirst) {
            ASSERT_TRUE(
                WaitFor([&] { return Count(Classify(Requests()), RequestKind::LockRead) >= 1; }));
            sim_->SetBehaviour(1, 1, {{"locked", true}});
        }
        // The second entry is configured (or the cycles pause).
        ASSERT_TRUE(WaitFor([&] {
            return c.pauses ? Main.state == STATE_PAUSED
                            : Count(Classify(Requests()), RequestKind::MonitorStart) >= 2;
        }));
        const auto sorted = Classify(Requests());
        const std::string sequence = PortSequence(sorted, 1, 1);
        const std::size_t start = sequence.find('M');
        const std::size_t next = sequence.find('M', start + 1);
        const std::string firstEntry = sequence.substr(start, next - start);
        EXPECT_EQ(static_cast<int>(std::count(firstEntry.begin(), firstEntry.end(), 'L')),
                  c.measurements)
            << sequence;
        EXPECT_EQ(Picture(1), Bitmap(c.clearsAfterFirst ? PICTURE_CHECK : PICTURE_ERROR));
        if (c.pauses) {
            EXPECT_EQ(Measure.runControl, RUN_PAUSE);
            EXPECT_EQ(Measure.activeThreadCount, 0);
            std::string label;
            GetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_PAUSE, CtrlAttr::LabelText, label);
            EXPECT_EQ(label, "Continue measurement");
            EXPECT_EQ(Bitmap(PICTUREBUTTON_PAUSE), Gui.pictures.continuePicture);
            EXPECT_EQ(Dimmed(PICTUREBUTTON_RUN), 1);
            EXPECT_EQ(Dimmed(PICTUREBUTTON_PAUSE), 0);
            // Continue: the next entry follows, measured once.
            SetMeasureRunControl(RUN_ACTIVE);
            ASSERT_TRUE(WaitFor(
                [&] { return CsvLines(folder, "Measure_" + Qvx.siteName + "_second[") >= 1; }));
            EXPECT_EQ(CsvLines(folder, "Measure_" + Qvx.siteName + "_first["), 2);
        }
        Stop();
        ReadyForNewStart();
        sim_.reset();
    }
}

TEST_F(Cycles, AnAbortDuringARetryEndsAllThreads) {
    StartInstrument(1, 2);
    SetConfiguration({Entry(0, 1, "one"), Entry(0, 2, "two")});
    // The lock read of port 2 fails until the operator gives it up.
    sim_->SetFault({{"oid", std::string(QVX_BASE_OID) + ".3.2.1.6.1.16.2.0.0.0.0.1.2"},
                    {"fault", "error-status"},
                    {"status", "genErr"}});
    Start();
    // Pressed while the button shows, up to the last instant of the retry's
    // wait: the button hides under the same lock as the retry's last look.
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        if (AbortVisible() != 1) {
            return false;
        }
        Gui.abortRequested = 1;
        return true;
    }));
    ASSERT_EQ(WaitForMeasureThreadsEnded(kThreadsEndLimitMs), 1);
    EXPECT_EQ(Measure.runControl, RUN_TERMINATE);
    EXPECT_EQ(Main.state, STATE_READY);
    EXPECT_EQ(TableGetColumn("Error logs"), -1);
}

namespace {

// A measurement thread whose retry the Abort has ended is held here, before
// its own end, whose notification would wake every waiter in any case.
std::atomic<bool> holdGivenUp{false};
int HoldingErrorHandling(const std::string& text, int colour, int sleepMs, int row,
                         int restorePicture, int warningPicture, int statusColumn,
                         MeasureThreadContext* context) {
    const int result = ErrorHandling(text, colour, sleepMs, row, restorePicture, warningPicture,
                                     statusColumn, context);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (result == 0 && context != nullptr && Measure.runControl == RUN_TERMINATE &&
           holdGivenUp && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return result;
}

}  // namespace

TEST_F(Cycles, AnAbortDuringARetryWakesWhoeverWaitsAtOnce) {
    constexpr double kScale = 0.01;  // ORVANE_TIME_SCALE of this test
    constexpr double kWaitLimitSeconds = 30;
    StartInstrument(1, 1);
    SetConfiguration({Entry(0, 1, "one")});
    sim_->SetFault({{"oid", std::string(QVX_BASE_OID) + ".3.2.1.6.1.16.2.0.0.0.0.1.1"},
                    {"fault", "error-status"},
                    {"status", "genErr"}});
    ErrorHandlingHook = HoldingErrorHandling;
    holdGivenUp = true;
    // Started paused: the response indicator, whose ticks wake the waiters
    // as well, ends before the cycles go on.
    Measure.runControl = RUN_PAUSE;
    Start();
    ASSERT_TRUE(WaitFor([] { return SnmpResponseTimerThreads() == 0; }));
    SetMeasureRunControl(RUN_ACTIVE);
    ASSERT_TRUE(WaitFor([] { return AbortVisible() == 1; }));

    std::atomic<bool> waiting{false};
    std::atomic<double> waited{-1};
    std::thread waiter([&] {
        const auto since = std::chrono::steady_clock::now();
        Measure.wake.WaitUntil(static_cast<int>(kWaitLimitSeconds * 1000 / kScale), [&] {
            waiting = true;
            return Measure.runControl == RUN_TERMINATE;
        });
        waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    });
    EXPECT_TRUE(WaitFor([&] { return waiting.load(); }));
    // Pressed while the error shows, and again should a press have fallen
    // between two of the retry's waits, each of which begins unpressed.
    for (int press = 0; press < 40 && Measure.runControl != RUN_TERMINATE; ++press) {
        WaitFor([] { return AbortVisible() == 1; });
        {
            std::lock_guard<OwnedLock> guard(Measure.lock);
            Gui.abortRequested = 1;
        }
        WaitFor([] { return Measure.runControl == RUN_TERMINATE; }, 500);
    }
    waiter.join();
    holdGivenUp = false;
    EXPECT_LT(waited, kWaitLimitSeconds / 2) << "woken by the abort, not by the end of the wait";
    ASSERT_EQ(WaitForMeasureThreadsEnded(kThreadsEndLimitMs), 1);
    EXPECT_EQ(Main.state, STATE_READY);
}

namespace {

// The switch back to the configuration table happens once, by the start
// when it made no thread, else by the last thread to end.
std::atomic<int> teardowns{0};
void CountTeardowns(int status) {
    teardowns += status == 0 ? 1 : 0;
}

// Puts the calling thread on the first processor it may run on; the threads
// it starts afterwards inherit that.
bool PinToOneProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return false;
    }
    int processor = 0;
    while (processor < CPU_SETSIZE && !CPU_ISSET(processor, &allowed)) {
        ++processor;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    return pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
}

std::atomic<bool> startYields{false};

}  // namespace

TEST_F(Cycles, TheTableGoesBackOnceWhoeverEndsTheCycles) {
    StartInstrument(1, 2);
    SetConfiguration({Entry(0, 1, "one"), Entry(0, 2, "two")});
    MeasureHooks.setRecoverAfterRebootStatus = CountTeardowns;
    struct Case {
        const char* name;
        MeasureThreadStarter starter;
        int rounds;
    };
    const Case cases[] = {
        {"no thread could be made", [](std::function<void()>) { return 0; }, 1},
        // The cycles are told to end (under the start's lock) as the first
        // thread is made, and the start gives way to it: the start and the
        // thread share one processor, on which the start runs only while the
        // thread does not. So the thread has ended, its count with it, by
        // the time the start looks whether it has to switch back itself.
        {"the thread made ends before the start is done",
         [](std::function<void()> fn) {
             Measure.runControl = RUN_TERMINATE;
             const bool pinned = PinToOneProcessor();
             const int started = StartDetachedThread(std::move(fn));
             sched_param idle{};
             startYields = pinned && pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle) == 0;
             return started;
         },
         // A busy machine may still let the start run first now and then.
         5},
    };
    for (const Case& c : cases) {
        for (int round = 1; round <= c.rounds; ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            teardowns = 0;
            ReadyForNewStart();
            MeasureStartThread = c.starter;
            Start();
            ASSERT_EQ(WaitForMeasureThreadsEnded(kThreadsEndLimitMs), 1);
            EXPECT_EQ(teardowns, 1);
            EXPECT_EQ(Main.state, STATE_READY);
            EXPECT_EQ(TableGetColumn("Error logs"), -1);
        }
    }
    EXPECT_TRUE(startYields) << "the start could not give way to its thread";
}

// The end of the session (SIGTERM, the desktop's logout) waits for a thread
// stuck in a request no longer than for any other thread it ends: the stop
// returns once its limit has passed, whether the thread has come back or
// not; a measurement thread, or a row's apply that the stop waits for first.
TEST_F(Cycles, TheEndOfTheSessionWaitsForAThreadStuckInARequestOnlyUpToItsLimit) {
    constexpr double kScale = 0.01;  // ORVANE_TIME_SCALE of this test
    // The limit in real seconds, and the real time an unanswered request
    // keeps its thread (the session's time-out, on Net-SNMP's own clock).
    const double limit = kEndSessionWaitMs / 1000.0 * kScale;
    constexpr double kStuck = 5.0;
    const auto measuring = [] { return Measure.threadCount == 1; };
    const auto applying = [] {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        return Table.requestedRow != 0;
    };
    struct Case {
        const char* name;
        const char* column;  // of the request that gets no answer
        bool applyWhileParked;
        std::function<bool()> stuck;
    };
    const Case cases[] = {
        {"a measurement thread's lock read", ".3.2.1.6.1.16", false, measuring},
        {"the port type read of a row's apply", ".3.1.2.5.1.3", true, applying},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartInstrument(1, 1);
        SetConfiguration({Entry(0, 1, "stuck")});
        const std::string oid = std::string(QVX_BASE_OID) + c.column + ".2.0.0.0.0.1.1";
        Start();
        if (c.applyWhileParked) {
            ASSERT_TRUE(WaitFor([this] { return MeasurementReads() >= 1; }));
            SetMeasureRunControl(RUN_PAUSE);
            ASSERT_EQ(WaitForParkedMeasureThreads(kParkLimitMs), 1);
            Main.state = STATE_PAUSED;
            sim_->SetFault({{"oid", oid}, {"fault", "no-answer"}});
            ASSERT_EQ(TableStartSetConfiguration(1, SET_CONFIGURATION_FROM_MEASUREMENT_TABLE), 1);
        } else {
            sim_->SetFault({{"oid", oid}, {"fault", "no-answer"}});
        }
        // The request has gone out; its answer does not come.
        ASSERT_TRUE(WaitFor([&] {
            for (const QvxSimRequest& request : Requests()) {
                if (request.pdu == "get" && request.oids.size() == 1 && request.oids[0] == oid) {
                    return true;
                }
            }
            return false;
        }));
        const auto began = std::chrono::steady_clock::now();
        EndSession();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        EXPECT_TRUE(c.stuck()) << "the thread still waits for its answer";
        EXPECT_GE(took, limit * 0.9);
        EXPECT_LT(took, (limit + kStuck) / 2) << "the stop waited for the stuck request";
        // The request runs out, and the threads end all the same.
        sim_->ClearFaults();
        EXPECT_EQ(WaitForMeasureThreadsEnded(kThreadsEndLimitMs), 1);
        EXPECT_TRUE(WaitFor([&] { return !applying(); }));
        // For a measurement thread left behind the session was still
        // ending; the next case is a program started anew.
        Measure.endingSession = 0;
        ReadyForNewStart();
        sim_.reset();
    }
}

TEST_F(Cycles, AnIdleInputStopsMonitoringOncePerIdleStretch) {
    // Monday 10:00; the entry's period is Tuesdays only.
    ASSERT_TRUE(SetClockStartTime(2024, 3, 4, 10, 0, 0));
    StartInstrument(1, 1);
    ConfigurationEntry entry = Entry(0, 1, "tuesday");
    entry.activePeriod = "Tu 00:00-23:59";
    entry.aps = Aps{0, 1, 0, 0, 0, 0, 0, 0, 0, 23, 59};
    SetConfiguration({entry});
    Start();
    ASSERT_TRUE(WaitFor([] { return Picture(1) == Bitmap(PICTURE_SLEEPING); }));
    // Many idle passes (each flashes for a second of program time).
    const double since = ClockSeconds();
    ASSERT_TRUE(WaitFor([&] { return ClockSeconds() - since > 30.0; }));
    auto sorted = Classify(Requests());
    EXPECT_EQ(Count(sorted, RequestKind::MonitorStop), 1);
    EXPECT_EQ(Count(sorted, RequestKind::MonitorStart), 0);
    EXPECT_EQ(Count(sorted, RequestKind::LockRead), 0);

    // Tuesday: applied in full and measured.
    ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 10, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return MeasurementReads() >= 1; }));
    Stop();
    sorted = Classify(Requests());
    EXPECT_EQ(PortSequence(sorted, 1, 1).substr(0, 4), "SSWM");
}

TEST_F(Cycles, AThreadThatCannotBeCreatedIsReportedAndNotCounted) {
    StartInstrument(1, 2);
    SetConfiguration({Entry(0, 1, "one"), Entry(0, 2, "two")});
    static std::atomic<int> created{0};
    created = 0;
    MeasureStartThread = [](std::function<void()> fn) {
        return ++created == 2 ? 0 : StartDetachedThread(std::move(fn));
    };
    Start();
    EXPECT_EQ(Measure.threadCount, 1);
    EXPECT_EQ(StatusText(), ">>> Couldn't start the measurement thread of input A1 P2.");
    EXPECT_EQ(CellColour(2, 2), MakeColor(255, 220, 220));
    ASSERT_TRUE(WaitFor([&] { return MeasurementReads() >= 1; }));
    Stop();
}

TEST_F(Cycles, AStopDuringTheStartEndsWhatTheStartMade) {
    StartInstrument(1, 2);
    SetConfiguration({Entry(0, 1, "one"), Entry(0, 2, "two")});
    static std::atomic<int> created{0};
    static std::thread* stopper = nullptr;
    created = 0;
    std::thread stopThread;
    stopper = &stopThread;
    // The quit comes while the first thread is being made: that thread
    // takes its context only once the stop has told the cycles to end.
    MeasureStartThread = [](std::function<void()> fn) {
        if (++created == 1) {
            *stopper = std::thread(StopMeasurement);
            return StartDetachedThread([fn = std::move(fn)] {
                while (Measure.runControl != RUN_TERMINATE) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                fn();
            });
        }
        return StartDetachedThread(std::move(fn));
    };
    Start();
    stopThread.join();
    EXPECT_EQ(WaitForMeasureThreadsEnded(static_cast<int>(60000 / ClockScale())), 1);
    EXPECT_EQ(created, 1) << "no thread after the stop";
    EXPECT_EQ(Measure.threadCount, 0);
    EXPECT_EQ(Main.state, STATE_READY);
    // A start that comes after the stop does nothing.
    Start();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(Main.state, STATE_READY);
}

TEST_F(Cycles, AStepBackOfTheTimeOfDayNeitherStretchesNorEndsTheWaits) {
    // Tuesday noon; the time of day is set a day back twice, once during the
    // settling after the retune and once during the measurement time. A
    // wait that measured itself on the time of day would last another day
    // (864 s at this scale) after each step.
    ASSERT_TRUE(SetClockStartTime(2024, 3, 5, 12, 0, 0));
    // The signal never comes back, so the settling runs to its limit: 12 s
    // and the 100 extra switching seconds.
    StartInstrument(1, 1, {{"nanAfterRetune", {{"after", 0}, {"for", 1000000}}}});
    struct ExtraBack {
        ~ExtraBack() { Measure.extraSwitchingTime = 0; }
    } extraBack;
    Measure.extraSwitchingTime = 100;
    ConfigurationEntry entry = Entry(0, 1, "one");
    entry.measurementTime = 60;
    SetConfiguration({entry});
    Start();

    ASSERT_TRUE(WaitFor([&] { return Count(Classify(Requests()), RequestKind::SettlePoll) >= 1; }));
    ASSERT_EQ(Count(Classify(Requests()), RequestKind::MonitorStart), 0) << "settled already";
    ASSERT_TRUE(SetClockStartTime(2024, 3, 4, 12, 0, 0));
    ASSERT_TRUE(WaitFor([] { return Picture(1) == Bitmap(PICTURE_LOGGING); }));
    ASSERT_EQ(Count(Classify(Requests()), RequestKind::LockRead), 0) << "measured already";
    ASSERT_TRUE(SetClockStartTime(2024, 3, 3, 12, 0, 0));
    // The steps themselves took effect: the reading carries the date the
    // second one set.
    const auto stamped = [&] {
        for (const auto& file : std::filesystem::directory_iterator(folder_.path())) {
            if (file.path().filename().string().rfind("Measure_", 0) != 0) {
                continue;
            }
            std::ifstream in(file.path());
            std::string line;
            while (std::getline(in, line)) {
                if (line.find("2024-03-03") != std::string::npos) {
                    return true;
                }
            }
        }
        return false;
    };
    // Within 30 s of real time, a twentieth of the day either step added;
    // the reading's line goes to the file a moment after its reads, and a
    // stop before it would take it away.
    ASSERT_TRUE(WaitFor([&] { return Count(Classify(Requests()), RequestKind::LockRead) >= 1; }));
    EXPECT_TRUE(WaitFor(stamped)) << "no line of the reading carries the date the step set";
    Stop();

    // Nor did either wait end early: each lasted its own time on the
    // simulator's clock, which the steps did not touch.
    double firstPoll = -1;
    double started = -1;
    double lockRead = -1;
    for (const PortRequest& r : Classify(Requests())) {
        if (r.kind == RequestKind::SettlePoll && firstPoll < 0) {
            firstPoll = r.time;
        } else if (r.kind == RequestKind::MonitorStart && started < 0) {
            started = r.time;
        } else if (r.kind == RequestKind::LockRead && lockRead < 0) {
            lockRead = r.time;
        }
    }
    ASSERT_GE(firstPoll, 0);
    ASSERT_GE(started, 0);
    ASSERT_GE(lockRead, 0);
    // The simulator stamps real seconds.
    const double scale = ClockScale();
    EXPECT_GE((started - firstPoll) / scale, 111.0);
    // The LED's 500 ms and the measurement time.
    EXPECT_GE((lockRead - started) / scale, 60.5);
}

TEST_F(Cycles, APersistingErrorNeverTurnsAStopOrTheEndOfTheCyclesIntoAPause) {
    struct Case {
        const char* name;
        int runControl;  // arrives while the last allowed repetition is written
    };
    const Case cases[] = {
        {"stop: both threads park for a restart", RUN_STOP},
        {"end of the cycles: both threads end", RUN_TERMINATE},
    };
    static std::atomic<int> writes{0};
    static std::atomic<int> arriving{RUN_ACTIVE};
    static void (*shellWrite)(ConfigurationEntry&, const RfResults&, const std::vector<LogEntry>&) =
        nullptr;
    shellWrite = MeasureHooks.writeMeasurementToFiles;
    struct HookBack {
        ~HookBack() { MeasureHooks.writeMeasurementToFiles = shellWrite; }
    } hookBack;
    // The command comes after the wait of the entry's second measurement and
    // before the judgement that would pause all cycles on it. The files are
    // written under Measure.lock, where the commands change the run control.
    MeasureHooks.writeMeasurementToFiles = [](ConfigurationEntry& entry, const RfResults& results,
                                              const std::vector<LogEntry>& logEntries) {
        shellWrite(entry, results, logEntries);
        if (entry.alias == "first" && ++writes == 2) {
            Measure.runControl = arriving.load();
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writes = 0;
        arriving = c.runControl;
        StartInstrument(1, 2, {{"locked", false}});
        // A persisting error with a negative count: the second measurement
        // would pause every cycle. The other input stays in its wait.
        ConfigurationEntry first = Entry(0, 1, "first");
        first.additionalCyclesOnError = -1;
        first.measurementTime = 5;
        ConfigurationEntry other = Entry(0, 2, "other");
        other.measurementTime = 3600;
        SetConfiguration({first, other});
        Start();
        if (c.runControl == RUN_STOP) {
            ASSERT_TRUE(WaitFor([] { return writes >= 2 && Measure.activeThreadCount == 0; }));
            EXPECT_EQ(Measure.runControl, RUN_STOP);
            EXPECT_EQ(Measure.pauseOnErrorPending, 0);
            EXPECT_NE(Main.state, STATE_PAUSED);
            std::string label;
            GetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_PAUSE, CtrlAttr::LabelText, label);
            EXPECT_NE(label, "Continue measurement");
            EXPECT_NE(Bitmap(PICTUREBUTTON_PAUSE), Gui.pictures.continuePicture);
            // Stopped, not paused: the restart begins again at the first
            // entry, measured anew.
            SetMeasureRunControl(RUN_ACTIVE);
            ASSERT_TRUE(WaitFor([] { return writes >= 3; }));
        } else {
            ASSERT_TRUE(WaitFor([] {
                return Measure.threadCount == 0 && Measure.teardownRunning == 0 &&
                       Main.state == STATE_READY;
            }));
            EXPECT_EQ(Measure.runControl, RUN_TERMINATE);
            EXPECT_EQ(Measure.pauseOnErrorPending, 0);
            EXPECT_EQ(writes, 2);
        }
        Stop();
        ReadyForNewStart();
        sim_.reset();
    }
}
