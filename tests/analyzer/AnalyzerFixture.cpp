/*
 * Sets up a simulated instrument for each test, runs port operations against it and turns the
 * recorded traffic into readable steps. SetUp routes error texts through a recording hook, and
 * StartInstrument creates the simulator, the instrument record and its SNMP session. Operations
 * that stop at an error run on a worker thread while the test thread waits for the abort control
 * and then reacts. The recorded texts are process-wide and shared by those threads, hence the
 * mutex.
 */
#include "AnalyzerFixture.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "ErrorHandling.h"
#include "GuiRecord.h"
#include "MeasureThreadContext.h"
#include "RouterControl.h"
#include "qvx.h"
#include "qvxMib.h"

namespace {

std::mutex shownMutex;
std::vector<std::string> shown;

// Stands in for ErrorHandling: notes the text, then passes all arguments and the result through.
int RecordingErrorHandling(const std::string& text, int colour, int sleepMs, int row,
                           int restorePicture, int warningPicture, int statusColumn,
                           MeasureThreadContext* context) {
    {
        // Held only for the append. ErrorHandling below waits, and ShownErrors must be able to
        // take the mutex meanwhile.
        std::lock_guard<std::mutex> guard(shownMutex);
        shown.push_back(text);
    }
    return ErrorHandling(text, colour, sleepMs, row, restorePicture, warningPicture, statusColumn,
                         context);
}

// The OID's components after the base.
std::vector<std::string> Components(const std::string& oid) {
    std::vector<std::string> parts;
    // Skips the base by length without comparing it, so Step checks the prefix before it uses the
    // parts. An OID no longer than the base gives no parts.
    std::size_t at = kQvxBase.size();
    while (at < oid.size() && oid[at] == '.') {
        const std::size_t next = oid.find('.', at + 1);
        parts.push_back(oid.substr(at + 1, next == std::string::npos ? next : next - at - 1));
        at = next == std::string::npos ? oid.size() : next;
    }
    return parts;
}

bool Below(const std::string& oid, const std::string& column) {
    // The closing dot keeps column 1 from matching columns 10 and 11.
    return oid.rfind(kQvxBase + column + ".", 0) == 0;
}

// Names a request by its first OID alone. An OID outside the base, or too short for the indexing
// below, is returned as it is.
std::string Step(const QvxSimRequest& request) {
    const std::string& oid = request.oids.at(0);
    const std::vector<std::string> parts = Components(oid);
    if (oid.rfind(kQvxBase, 0) != 0 || parts.size() < 8) {
        return oid;
    }
    const bool set = request.pdu == "set";
    // Log entries carry the sequence number after the port.
    const bool logEntry = Below(oid, ".3.13.3.1");
    // An entry OID ending in ".1.1.2" is MAC octet 1, port 1, sequence number 2, so the port is
    // the last but one.
    const std::string port = parts[parts.size() - (logEntry ? 2 : 1)];
    std::string name;
    if (Below(oid, ".3.1.2.5.1.3")) {
        name = set ? "type=" : "type?";
    } else if (Below(oid, ".3.1.3.9.1.1")) {
        if (!set) {
            return oid;
        }
        // A written 2 means stop; any other value, or none, is named start.
        name = request.values.at(0).value("value", 0) == 2 ? "stop" : "start";
    } else if (Below(oid, ".3.13.2.1") || logEntry) {
        name = "stop-watch";
    } else if (Below(oid, ".3.1.2.5.1.25")) {
        name = "monitor-configuration";
    } else if (Below(oid, ".3.1.5")) {
        name = "parameters";
    } else if (Below(oid, ".3.2.1")) {
        // The first six components are the column, which tells the settling polls apart.
        name = "settle:." + parts[0] + "." + parts[1] + "." + parts[2] + "." + parts[3] + "." +
               parts[4] + "." + parts[5];
    } else if (Below(oid, ".3.1.2.5.1.5") || Below(oid, ".3.1.2.5.1.10") ||
               Below(oid, ".3.1.2.5.1.11")) {
        name = "user-texts";
    } else if (Below(oid, ".3.1.3.9.1.2")) {
        name = "clear-log";
    } else if (Below(oid, ".3.1.2.5.1.20")) {
        name = "led";
    } else {
        return oid;
    }
    return name + ":" + port;
}

}  // namespace

void AnalyzerTest::SetUp() {
    StartedProgramTest::SetUp();
    // Called for its side effect: drops texts that an earlier test left behind.
    ShownErrors();
    ErrorHandlingHook = RecordingErrorHandling;
}

std::vector<std::string> AnalyzerTest::ShownErrors() {
    std::lock_guard<std::mutex> guard(shownMutex);
    std::vector<std::string> texts;
    // Takes the texts and empties the store under one lock, so no text is lost or returned twice.
    texts.swap(shown);
    return texts;
}

std::vector<std::string> AnalyzerTest::Steps(const std::vector<QvxSimRequest>& requests) {
    std::vector<std::string> steps;
    for (const QvxSimRequest& request : requests) {
        std::string step = Step(request);
        // A wait reads one object again and again: its run is one step.
        if (!steps.empty() && steps.back() == step && request.pdu != "set") {
            continue;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

void AnalyzerTest::TearDown() {
    // The session is closed while its agent still exists; 0 means none was opened.
    if (instrument_.session != 0) {
        QVX_CloseSession(instrument_.session);
    }
    sim_.reset();
    Router = RouterRecord{};
    StartedProgramTest::TearDown();
}

void AnalyzerTest::StartInstrument(const nlohmann::json& scenario) {
    // Comes first, since the record and the session both need the simulator's address.
    sim_ = std::make_unique<QvxSim>(scenario.dump());
    instrument_ = QvxInstrument{};
    instrument_.agentAddress = sim_->Address();
    instrument_.community = "private";
    instrument_.baseOid = QVX_BASE_OID;
    instrument_.siteName = "Site";
    // A scenario without "analyzers" counts as one analyzer.
    const std::size_t analyzers = scenario.contains("analyzers") ? scenario["analyzers"].size() : 1;
    instrument_.analyzerCount = static_cast<int>(analyzers);
    for (std::size_t a = 0; a < analyzers; ++a) {
        Analyzer& analyzer = instrument_.analyzers[a];
        analyzer.mac = {2, 0, 0, 0, 0, static_cast<int>(a + 1)};
        analyzer.portCount = 4;
    }
    // A failed ASSERT only returns from this function, which must therefore stay void.
    ASSERT_EQ(QVX_NewSession(sim_->Address(), "private", 5000, 0, instrument_.session).code, 0);
}

ConfigurationEntry AnalyzerTest::Entry(int analyzer, int port, int row) {
    ConfigurationEntry entry;
    entry.analyzer = analyzer;
    entry.port = port;
    entry.row = row;
    // The analyzer is shown from 1: Entry(0, 1) gives "A1 P1".
    entry.input = "A" + std::to_string(analyzer + 1) + " P" + std::to_string(port);
    entry.alias = "Alias";
    return entry;
}

std::vector<QvxSimRequest> AnalyzerTest::Requests() {
    std::vector<QvxSimRequest> requests = sim_->RequestLog();
    // Clearing makes each call return only what came since the one before; tests also call it just
    // to discard.
    sim_->ClearLog();
    return requests;
}

// Uses the MAC that StartInstrument assigns: column ".3.1.2.5.1.3", analyzer 0, port 1 ends in
// ".3.2.0.0.0.0.1.1".
std::string AnalyzerTest::PortOid(const std::string& column, int analyzer, int port) {
    return kQvxBase + column + ".2.0.0.0.0." + std::to_string(analyzer + 1) + "." +
           std::to_string(port);
}

// Returns what op returned. The lambda refers to local variables, so the worker must be joined
// before they go.
int AnalyzerTest::WithAbort(const std::function<int()>& op) {
    std::atomic<int> result{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = op();
        done = true;
    });
    // Wakes on either event. The second test of done keeps an op that ended without an error from
    // leaving an abort request behind.
    if (WaitUntil([&] { return done || AbortVisible() == 1; }) && !done) {
        Gui.abortRequested = 1;
    }
    worker.join();
    return result;
}

// Works like WithAbort, but removes the cause instead of giving up, so op carries on and its
// result is that of the retry.
int AnalyzerTest::WithFaultsEndedOnError(QvxSim& sim, const std::function<int()>& op) {
    std::atomic<int> result{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = op();
        done = true;
    });
    if (WaitUntil([&] { return done || AbortVisible() == 1; }) && !done) {
        sim.ClearFaults();
    }
    worker.join();
    return result;
}
