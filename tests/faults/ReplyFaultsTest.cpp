// Every SNMP error status, and replies with other bindings than asked, on
// each kind of request the running cycles of this edition send: the
// measurement row, the lock read, the log info and the log entries of the
// download, the port type read and write of the input check, the
// monitoring stop, the monitoring configuration, the tuning parameters, the
// user texts, the log clear, the monitoring start and its LED check, and,
// once an entry stays applied, the LED read for a TS sync loss and the log
// clear after one. Each is reported through ErrorHandling with its own text
// and repeated, no measurement line is written from a failed reply, a value
// of the wrong type never reaches a file, and the cycles go on as soon as
// the instrument answers properly again. A reply the program is meant to
// take in its stride is checked to be taken so.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "FaultsSupport.h"
#include "MeasureRecord.h"
#include "QvxControl.h"
#include "qvxMib.h"

using nlohmann::json;

namespace {

// The data lines of the entry's measurement files, and whether any line of
// any file in the folder holds text.
int MeasurementLines(const std::string& folder, const std::string& prefix) {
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

bool AnyFileHolds(const std::string& folder, const std::string& text) {
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(file.path());
        for (std::string line; std::getline(in, line);) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

bool Under(const std::string& oid, const std::string& column) {
    return oid.rfind(std::string(QVX_BASE_OID) + column + ".", 0) == 0;
}

// What makes the cycles send a kind of request.
enum class Scene {
    // Two entries on one port, each with its own monitoring configuration:
    // every pass applies an entry in full, from the monitoring stop to the
    // start check, and downloads the log its start leaves.
    Reconfiguring,
    // One entry, applied once; its TS sync is lost, so every later pass
    // reads the LED for the loss and clears the log.
    Steady,
};

// A request kind of the cycles: how to find one of its OIDs in the log of
// a pass, and what the program says when it fails.
struct Kind {
    const char* name;
    Scene scene;
    const char* pdu;  // "get" or "set"
    // The OID to upset, from one logged request ("" when it is not one).
    std::string (*pick)(const QvxSimRequest& request);
    const char* message;  // the start of the text shown
    int writes = 0;       // a SET only when it writes this number (0: every SET)
    // The port's type is made wrong before each case, so that the input
    // check writes it.
    bool wrongPortType = false;
    // The one reply the kind is meant to take in its stride: with it the
    // cycles go on measuring and nothing is shown.
    const char* tolerated = nullptr;
};

// The OID of a GET of one value, the second of a GET of a whole row, the
// first of a SET.
std::string Single(const QvxSimRequest& r, const char* column) {
    return r.pdu == "get" && r.oids.size() == 1 && Under(r.oids[0], column) ? r.oids[0]
                                                                            : std::string();
}

// The OID of a GET of one value that carries the instrument's up-time too.
std::string WithUptime(const QvxSimRequest& r, const char* column) {
    return r.pdu == "get" && r.oids.size() == 2 && Under(r.oids[0], column) &&
                   r.oids[1] == ".1.3.6.1.2.1.1.3.0"
               ? r.oids[0]
               : std::string();
}

std::string Row(const QvxSimRequest& r, const char* column) {
    return r.pdu == "get" && r.oids.size() > 2 && Under(r.oids[0], column) ? r.oids[1]
                                                                           : std::string();
}

std::string Set(const QvxSimRequest& r, const char* column) {
    return r.pdu == "set" && Under(r.oids[0], column) ? r.oids[0] : std::string();
}

// Not here, because the program passes over their failures by design: the
// settling wait's polls of the measured value (a failed poll counts as no
// reading, and the wait ends on its time-out at the latest), and the reads
// of the newest log number and event by which the monitoring stop waits for
// its event (a failed read uses up its pass, and the stop counts as done
// after the last). Both send nothing else that could fail, and the entry
// is measured all the same.
const Kind kKinds[] = {
    {"measurement row", Scene::Reconfiguring, "get",
     [](const QvxSimRequest& r) { return Row(r, ".3.2.1"); },
     ">>> Couldn't execute (Get measurement).\n"},
    {"lock read", Scene::Reconfiguring, "get",
     [](const QvxSimRequest& r) { return Single(r, ".3.2.1.6.1.16"); },
     ">>> Couldn't execute (Get signal state).\n"},
    {"log info", Scene::Reconfiguring, "get",
     [](const QvxSimRequest& r) { return Row(r, ".3.13.2.1"); },
     ">>> Couldn't execute (Get # loglist entries).\n"},
    // noSuchName says the entry is gone from the instrument, and every
    // older one with it: the download keeps what it has and goes on.
    {"log entry", Scene::Reconfiguring, "get",
     [](const QvxSimRequest& r) { return Row(r, ".3.13.3.1"); },
     ">>> Couldn't execute (Get loglist entry).\n", 0, false, "noSuchName"},
    {"port type read", Scene::Reconfiguring, "get",
     [](const QvxSimRequest& r) { return WithUptime(r, ".3.1.2.5.1.3"); },
     ">>> Couldn't execute (Get port type).\n"},
    {"port type write", Scene::Reconfiguring, "set",
     [](const QvxSimRequest& r) { return WithUptime(r, ".3.1.2.5.1.3"); },
     ">>> Couldn't execute (Set analyzer port type).\n", 0, true},
    {"monitoring stop", Scene::Reconfiguring, "set",
     [](const QvxSimRequest& r) { return Set(r, ".3.1.3.9.1.1"); },
     ">>> Couldn't execute (Monitor stop).\n", 2},
    {"monitoring configuration", Scene::Reconfiguring, "set",
     [](const QvxSimRequest& r) { return Set(r, ".3.1.2.5.1.25"); },
     ">>> Couldn't execute (Set monitor configuration).\n"},
    {"tuning parameters", Scene::Reconfiguring, "set",
     [](const QvxSimRequest& r) { return Set(r, ".3.1.5"); },
     ">>> Couldn't execute (Set configuration).\n"},
    {"user texts", Scene::Reconfiguring, "set",
     [](const QvxSimRequest& r) { return Set(r, ".3.1.2.5.1.10"); },
     ">>> Couldn't execute (Set user texts).\n"},
    {"log clear", Scene::Reconfiguring, "set",
     [](const QvxSimRequest& r) { return Set(r, ".3.1.3.9.1.2"); },
     ">>> Couldn't execute (Clear log).\n"},
    {"monitoring start", Scene::Reconfiguring, "set",
     [](const QvxSimRequest& r) { return Set(r, ".3.1.3.9.1.1"); },
     ">>> Couldn't execute (Monitor start).\n", 1},
    {"start check", Scene::Reconfiguring, "get",
     [](const QvxSimRequest& r) { return Single(r, ".3.1.2.5.1.20"); },
     ">>> Couldn't execute (Check for monitoring start).\n"},
    {"TS sync loss check", Scene::Steady, "get",
     [](const QvxSimRequest& r) { return WithUptime(r, ".3.1.2.5.1.20"); },
     ">>> Couldn't execute (Check for TS sync loss).\n"},
    {"log clear after a loss", Scene::Steady, "set",
     [](const QvxSimRequest& r) { return Set(r, ".3.1.3.9.1.2"); },
     ">>> Couldn't execute (Clear log).\n"},
};

// Every status of the error field, by name and one beyond SNMPv1's.
const char* const kStatuses[] = {"tooBig", "noSuchName", "badValue", "readOnly", "genErr", "17"};
// Replies with other names, one binding more or one less than asked.
const char* const kListFaults[] = {"wrong-oid", "extra-binding", "missing-binding"};

// A value no reading of the instrument has: it must never reach a file.
constexpr const char* kMarker = "987654321";

class ReplyFaults : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        RecordErrorHandling();
    }

    // The requests so far that named oid.
    int Asked(const std::string& oid) {
        int count = 0;
        for (const QvxSimRequest& request : Requests()) {
            count += std::find(request.oids.begin(), request.oids.end(), oid) != request.oids.end();
        }
        return count;
    }

    int ErrorsStartingWith(const std::string& message) {
        int count = 0;
        for (const ShownError& error : RecordedErrors()) {
            count += error.text.rfind(message, 0) == 0;
        }
        return count;
    }
};

}  // namespace

TEST_F(ReplyFaults, EachKindOfRequestReportsEveryFaultyReplyAndRetries) {
    // Each clearing restarts the log's numbering, so that every pass
    // downloads the entries of the same numbers.
    StartInstrument(1, 1, {{"clearRestartsAt", 1}}, {}, 2);
    ConfigurationEntry second = Entry(0, 1, "second");
    second.frequency += 8;
    second.monitorConfigurationIndex = 1;
    second.monitorConfiguration = "Default 2";
    SetConfiguration({Entry(0, 1, "first"), second});
    const std::string prefix = "Measure_" + Qvx.siteName + "_";
    const std::string folder = folder_.path();

    int cases = 0;
    int retries = 0;
    const auto started = std::chrono::steady_clock::now();
    for (const Scene scene : {Scene::Reconfiguring, Scene::Steady}) {
        if (scene == Scene::Steady) {
            Stop();
            ASSERT_TRUE(sim_->Command({{"command", "set-behaviour"},
                                       {"analyzer", 1},
                                       {"port", 1},
                                       {"behaviour", {{"tsSyncLoss", true}}}})["ok"]
                            .get<bool>());
            SetConfiguration({Entry(0, 1, "first")});
            ReadyForNewStart();
        }
        sim_->ClearLog();
        Start();
        ASSERT_TRUE(WaitFor([&] { return MeasurementReads() >= 3; }));
        const std::vector<QvxSimRequest> pass = Requests();
        for (const Kind& kind : kKinds) {
            if (kind.scene != scene) {
                continue;
            }
            std::string oid;
            for (const QvxSimRequest& request : pass) {
                if (oid.empty()) {
                    oid = kind.pick(request);
                }
            }
            ASSERT_FALSE(oid.empty()) << "no " << kind.name << " in a pass";
            std::vector<json> faults;
            for (const char* status : kStatuses) {
                json fault = {{"fault", "error-status"}};
                fault["status"] = std::isdigit(static_cast<unsigned char>(status[0]))
                                      ? json(std::stoi(status))
                                      : json(status);
                faults.push_back(fault);
            }
            for (const char* name : kListFaults) {
                faults.push_back({{"fault", name}});
            }
            // A log entry of the pass is gone while its log is cleared and
            // comes back with the next entries of the same numbers.
            json object;
            ASSERT_TRUE(WaitFor([&] {
                try {
                    object = sim_->Command({{"command", "get-object"}, {"oid", oid}})["object"];
                    return true;
                } catch (const std::runtime_error&) {
                    return false;
                }
            })) << "the instrument has no object "
                << oid;
            if (std::string(kind.pdu) == "get") {
                // A number where a text belongs, a text where a number does.
                json fault = {{"fault", "wrong-type"}};
                if (object["type"] == "OCTET STRING") {
                    fault["type"] = "INTEGER";
                    fault["value"] = std::stoi(kMarker);
                } else {
                    fault["type"] = "OCTET STRING";
                    fault["value"] = kMarker;
                }
                faults.push_back(fault);
            }
            for (json fault : faults) {
                SCOPED_TRACE(std::string(kind.name) + ": " + fault.dump());
                ++cases;
                ForgetRecordedErrors();
                fault["oid"] = oid;
                fault["requests"] = json::array({kind.pdu});
                if (kind.writes != 0) {
                    fault["writes"] = kind.writes;
                }
                const int linesBefore = MeasurementLines(folder, prefix);
                sim_->SetFault(fault);
                if (kind.wrongPortType) {
                    // Only once the fault stands: a write that came between
                    // would mend the port type, and none would come again.
                    json wrong = object;
                    wrong.erase("set");  // a SET of any type is taken
                    wrong["value"] = PORT_TYPE_IN_ASI;
                    sim_->SetObject(wrong);
                }
                if (kind.tolerated != nullptr && fault.value("status", json()) == kind.tolerated) {
                    // Asked for with the fault standing, and two more lines:
                    // at least one whole pass went by with it.
                    const int asked = Asked(oid);
                    ASSERT_TRUE(WaitFor([&] {
                        return MeasurementLines(folder, prefix) >= linesBefore + 2 &&
                               Asked(oid) > asked;
                    }));
                    sim_->ClearFaults();
                    EXPECT_TRUE(RecordedErrors().empty()) << RecordedErrors().front().text;
                    continue;
                }
                // Reported, and repeated: while the step fails, nothing is
                // measured, so no line can come between two of its reports.
                ASSERT_TRUE(WaitFor([&] { return ErrorsStartingWith(kind.message) >= 1; }));
                const int linesAtFirst = MeasurementLines(folder, prefix);
                ASSERT_TRUE(WaitFor([&] { return ErrorsStartingWith(kind.message) >= 2; }));
                EXPECT_EQ(MeasurementLines(folder, prefix), linesAtFirst);
                sim_->ClearFaults();
                // The step that waits succeeds on its next try, and the
                // cycles measure again.
                ASSERT_TRUE(
                    WaitFor([&] { return MeasurementLines(folder, prefix) > linesAtFirst; }));
                const std::vector<ShownError> shown = RecordedErrors();
                retries += static_cast<int>(shown.size());
                for (const ShownError& error : shown) {
                    EXPECT_EQ(error.text.rfind(kind.message, 0), 0u) << error.text;
                    EXPECT_TRUE(error.measurement);
                    EXPECT_EQ(error.result, 1) << "repeated, never given up";
                }
                EXPECT_EQ(Measure.threadCount, 1);
            }
        }
    }
    EXPECT_FALSE(AnyFileHolds(folder, kMarker)) << "a value of the wrong type was taken";
    Stop();
    std::printf("%d faulty replies on %zu kinds of request, %d retries, %.1f s\n", cases,
                std::size(kKinds), retries,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}
