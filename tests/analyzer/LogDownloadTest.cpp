// The event-log download: the window after the cursor (wrap, lost entries,
// a numbering that restarted lower, an empty log), and downloads from the
// simulated instrument with their order, progress, bursts larger than one
// download, vanishing entries, a pause and a failure given up.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "AnalyzerFixture.h"
#include "MeasureQvxControl.h"
#include "MeasureRecord.h"
#include "qvxMib.h"

using nlohmann::json;

namespace {

// Cursor value of a port from which no entry has been read yet.
constexpr std::uint32_t NONE = LOG_SEQUENCE_NONE_READ;

// Outside the fixture because RecordProgress is a free function; SetUp empties both lists for each
// test.
std::vector<std::string> progressTexts;
std::vector<double> progressPercents;

void RecordProgress(MeasureThreadContext*, const std::string& text, double percent) {
    progressTexts.push_back(text);
    progressPercents.push_back(percent);
}

class LogDownload : public AnalyzerTest {
  protected:
    void SetUp() override {
        AnalyzerTest::SetUp();
        progressTexts.clear();
        progressPercents.clear();
        // Replaces the progress bar, so each call can be checked as a text and a percentage.
        MeasureThreadProgressBarControlHook = RecordProgress;
    }
    void TearDown() override {
        // Removed before the base fixture ends the program.
        MeasureThreadProgressBarControlHook = nullptr;
        AnalyzerTest::TearDown();
    }
    // Builds a scenario of one analyzer with one port holding the given log. The context copies
    // the instrument, so it is filled only after StartInstrument has opened the session.
    void Start(const json& log) {
        StartInstrument({{"analyzers", {{{"ports", {{{"log", log}}}}}}}});
        context_.instrument = instrument_;
        context_.currentEntry = Entry(0, 1, 2);
        context_.pictures = Gui.pictures;
    }
    // In list order, which the tests compare with the order of fetching.
    std::vector<std::uint32_t> Listed() const {
        std::vector<std::uint32_t> sequences;
        for (const LogEntry& entry : context_.logList) {
            sequences.push_back(entry.sequenceNumber);
        }
        return sequences;
    }
    // The sequence numbers of the entries fetched, in request order.
    std::vector<std::uint32_t> Fetched() { return FetchedIn(Requests()); }
    static std::vector<std::uint32_t> FetchedIn(const std::vector<QvxSimRequest>& requests) {
        std::vector<std::uint32_t> sequences;
        for (const QvxSimRequest& request : requests) {
            // An entry is read with eight OIDs in one request and the info row with three, so the
            // size alone picks out the entries. The sequence number is the last component of the
            // OID.
            if (request.oids.size() == 8) {
                const std::string& oid = request.oids[0];
                sequences.push_back(
                    static_cast<std::uint32_t>(std::stoul(oid.substr(oid.rfind('.') + 1))));
            }
        }
        return sequences;
    }
    MeasureThreadContext context_;
};

}  // namespace

// Checks the pure calculation without an instrument: from the last number read and the log's
// lowest, highest and held count, which entry comes first and how many are new. Numbers run up to
// 3999999999 and go on at 0.
TEST(LogWindow, FollowsTheCursorThroughWrapsLossesAndRestarts) {
    struct Case {
        const char* name;
        std::uint32_t cursor, lowest, highest, held;
        std::uint32_t first, count;
    };
    // Across the wrap, the cursor 3999999998 leaves 3999999999 and 0 to 5, seven entries. With
    // cursor 2 and lowest 10, entries 3 to 9 are lost and the window starts at 10. A cursor of 500
    // above a highest of 3 cannot belong to this numbering, so the whole log is new.
    const Case cases[] = {
        {"nothing read yet", NONE, 1, 5, 5, 1, 5},
        {"cursor at the newest", 5, 1, 5, 5, 0, 0},
        {"inside the span", 3, 1, 5, 5, 4, 2},
        {"across the wrap", 3999999998U, 3999999000U, 5, 1006, 3999999999U, 7},
        {"after the last number", 3999999999U, 0, 10, 11, 0, 11},
        {"cursor at the newest, the last number", 3999999999U, 3999999000U, 3999999999U, 1000, 0,
         0},
        {"cursor one below the last number", 3999999998U, 3999999000U, 3999999999U, 1000,
         3999999999U, 1},
        {"newest 0 after the wrap", 3999999999U, 3999999000U, 0, 1001, 0, 1},
        {"wrapped, cursor at the newest", 5, 3999999000U, 5, 1006, 0, 0},
        {"nothing read yet, log up to the last number", NONE, 3999999000U, 3999999999U, 1000,
         3999999000U, 1000},
        {"older than all held", 2, 10, 20, 11, 10, 11},
        {"wrapped, older than all held", 100, 3999999000U, 5, 1006, 3999999000U, 1006},
        {"numbering restarted lower", 500, 1, 3, 3, 1, 3},
        {"empty after a restart", 500, 1, 0, 0, 0, 0},
        {"empty log", NONE, 7, 6, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Names the failing row in the test output.
        SCOPED_TRACE(c.name);
        const LogWindow window = QVX_LogWindow(c.cursor, c.lowest, c.highest, c.held);
        EXPECT_EQ(window.count, c.count);
        // An empty window has no first entry, so the 0 in those rows is not compared.
        if (c.count != 0) {
            EXPECT_EQ(window.first, c.first);
        }
    }
}

TEST_F(LogDownload, DownloadsNewestFirstAndListsOldestFirst) {
    // The four entries get the numbers 3999999998, 3999999999, 0 and 1, so the download crosses
    // the wrap.
    Start({{"first", 3999999998U},
           {"entries", {json::object(), json::object(), {{"event", 604}}, json::object()}}});
    EXPECT_EQ(QVX_UpdateLogList(&context_), 1);
    // Fetched from the newest down, yet listed below from the oldest up.
    EXPECT_EQ(Fetched(), (std::vector<std::uint32_t>{1, 0, 3999999999U, 3999999998U}));
    EXPECT_EQ(Listed(), (std::vector<std::uint32_t>{3999999998U, 3999999999U, 0, 1}));
    // Event 604 was given to the third entry, number 0. Finding it at index 2 shows that contents
    // moved with their numbers when the order was turned.
    EXPECT_EQ(context_.logList[2].event, 604);
    // The cursor is the newest entry by position in the log, not the largest number.
    EXPECT_EQ(context_.logSequenceNumber, 1u);
    ASSERT_EQ(progressTexts.size(), 4u);
    EXPECT_EQ(progressTexts.front(), ">>> Downloading logs: 1 - 4 (1)...");
    EXPECT_EQ(progressTexts.back(), ">>> Downloading logs: 1 - 4 (4)...");
    // One call per entry: 1 of 4 is 25 percent, 4 of 4 is 100.
    EXPECT_EQ(progressPercents, (std::vector<double>{25, 50, 75, 100}));

    // Nothing new: only the info row is read.
    EXPECT_EQ(QVX_UpdateLogList(&context_), 1);
    EXPECT_TRUE(Fetched().empty());
    EXPECT_EQ(context_.logList.size(), 4u);
}

// A log whose numbering runs up to the last number and wraps to 0: every
// entry comes once, and a pass with nothing new reads only the info row.
TEST_F(LogDownload, AtTheEndOfTheNumberingEveryEntryComesOnce) {
    Start({{"first", 3999999997U}, {"entries", {json::object(), json::object()}}});
    const std::string infoRow = kQvxBase + ".3.13.2.1.";
    // True for exactly one request of three OIDs in the info row, so a needless entry read or a
    // second info read fails the pass.
    const auto onlyTheInfoRead = [&](const std::vector<QvxSimRequest>& requests) {
        return requests.size() == 1 && requests[0].oids.size() == 3 &&
               requests[0].oids[0].rfind(infoRow, 0) == 0;
    };
    struct Pass {
        const char* name;
        int appended;  // entries logged before the pass
        std::vector<std::uint32_t> fetched;
    };
    // The order matters, since each pass starts from the cursor and log the previous one left. The
    // log begins with 3999999997 and 3999999998; the first append adds 3999999999 and the second
    // adds 0.
    const Pass passes[] = {
        {"nothing read yet", 0, {3999999998U, 3999999997U}},
        {"cursor one below the newest", 1, {3999999999U}},
        {"cursor at the last number", 0, {}},
        {"cursor at the last number again", 0, {}},
        {"newest 0 after the wrap", 1, {0}},
        {"cursor at 0", 0, {}},
    };
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        if (pass.appended != 0) {
            sim_->AppendLog(1, 1, pass.appended);
        }
        // Drops earlier traffic, so the requests below belong to this pass alone.
        Requests();
        ASSERT_EQ(QVX_UpdateLogList(&context_), 1);
        const std::vector<QvxSimRequest> requests = Requests();
        EXPECT_EQ(FetchedIn(requests), pass.fetched);
        if (pass.fetched.empty()) {
            EXPECT_TRUE(onlyTheInfoRead(requests)) << requests.size() << " requests";
        }
        // Holds for passes that fetch nothing too: the cursor stays on the last listed entry.
        EXPECT_EQ(context_.logSequenceNumber, Listed().back());
    }
    // Four entries over six passes, none missing and none twice.
    EXPECT_EQ(Listed(), (std::vector<std::uint32_t>{3999999997U, 3999999998U, 3999999999U, 0}));
}

// 2000 entries or more since the last download: the newest 1999 come, the
// cursor moves past the rest, and the next download is small again.
TEST_F(LogDownload, ABurstLargerThanOneDownloadKeepsTheNewestAndMovesOn) {
    Start({{"entries", {json::object()}}});
    // Puts the cursor on entry 1, so that the burst counts as new entries after a known position.
    ASSERT_EQ(QVX_UpdateLogList(&context_), 1);
    sim_->AppendLog(1, 1, 2500, {{"event", 604}});
    Requests();
    EXPECT_EQ(QVX_UpdateLogList(&context_), 1);
    // The first entry stays and 1999 are added.
    ASSERT_EQ(context_.logList.size(), 1u + 1999u);
    // 2501 - 1999 + 1 = 503, so the 501 entries from 2 to 502 are passed over.
    EXPECT_EQ(context_.logList[1].sequenceNumber, 2501u - 1999u + 1u);
    EXPECT_EQ(context_.logList.back().sequenceNumber, 2501u);
    // Had the cursor stayed behind, the next download would go back for the passed-over entries.
    EXPECT_EQ(context_.logSequenceNumber, 2501u);
    sim_->AppendLog(1, 1, 3);
    Requests();
    EXPECT_EQ(QVX_UpdateLogList(&context_), 1);
    // Only the three appended entries are read, newest first.
    EXPECT_EQ(Fetched(), (std::vector<std::uint32_t>{2504, 2503, 2502}));
}

TEST_F(LogDownload, VanishedEntriesAndARestartedNumbering) {
    Start({{"entries", json::array({json::object(), json::object(), json::object(), json::object(),
                                    json::object(), json::object()})}});
    // The three oldest vanish between the info read and the entry reads.
    sim_->SetBehaviour(1, 1, {{"vanishAfterInfoRead", 3}});
    // Entries that are gone when their turn comes do not make the download fail: it returns 1 and
    // lists the others.
    EXPECT_EQ(QVX_UpdateLogList(&context_), 1);
    EXPECT_EQ(Listed(), (std::vector<std::uint32_t>{4, 5, 6}));
    // The cursor reaches the newest entry although 1 to 3 were never read, so they are not asked
    // for again.
    EXPECT_EQ(context_.logSequenceNumber, 6u);

    // The instrument clears its log itself and numbers from 1 again: the
    // whole new log comes at once.
    sim_->SetBehaviour(1, 1, {{"vanishAfterInfoRead", 0}});
    sim_->ClearPortLog(1, 1, 1);
    sim_->AppendLog(1, 1, 2);
    // Empties only the list; the cursor stays at 6, above the new highest number 2, which is what
    // reveals the restart.
    context_.logList.clear();
    EXPECT_EQ(QVX_UpdateLogList(&context_), 1);
    EXPECT_EQ(Listed(), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(context_.logSequenceNumber, 2u);
}

TEST_F(LogDownload, APauseOrAnAbortedFailureAppendsNothing) {
    Start({{"entries", {json::object(), json::object(), json::object()}}});
    {
        std::lock_guard<OwnedLock> guard(Measure.lock);
        // Set before the call, so the download finds the pause already in force.
        Measure.runControl = RUN_PAUSE;
    }
    // A pause is no failure: the result is 1, though nothing is listed.
    EXPECT_EQ(QVX_UpdateLogList(&context_), 1);
    Measure.runControl = RUN_ACTIVE;
    EXPECT_TRUE(context_.logList.empty());
    // With the cursor unmoved, a later download covers the same entries again.
    EXPECT_EQ(context_.logSequenceNumber, NONE);

    // The OID ends in port 1, sequence number 2, the middle one of three. Since fetching goes from
    // the newest down, entry 3 comes before the failing read.
    sim_->SetFault({{"oid", kQvxBase + ".3.13.3.1.2.2.0.0.0.0.1.1.2"},
                    {"fault", "error-status"},
                    {"status", "genErr"}});
    // The error waits for the user, so the call runs on a worker while this thread requests the
    // abort; 0 reports the download given up.
    EXPECT_EQ(WithAbort([this] { return QVX_UpdateLogList(&context_); }), 0);
    // Entry 3 is not kept either: a download is appended whole or not at all.
    EXPECT_TRUE(context_.logList.empty());
    EXPECT_EQ(context_.logSequenceNumber, NONE);
    EXPECT_EQ(Measure.runControl, RUN_TERMINATE) << "an abort inside a measurement thread";
}
