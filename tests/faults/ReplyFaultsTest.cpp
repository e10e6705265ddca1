// Every SNMP error status, and replies with other bindings than asked, on
// each kind of request the running cycles send: the measurement row, the
// lock read, the log download, the monitoring control and the SETs of the
// reconfiguration. Each is reported through ErrorHandling and repeated, no
// measurement line is written from a failed reply, and the cycles go on as
// soon as the instrument answers properly again.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// A request kind of the cycles: how to find one of its OIDs in the log of
// a pass, and what the program says when it fails.
struct Kind {
    const char* name;
    const char* pdu;  // "get" or "set"
    // The OID to upset, from one logged request ("" when it is not one).
    std::string (*pick)(const QvxSimRequest& request);
    const char* message;  // the start of the text shown
};

const Kind kKinds[] = {
    {"measurement row", "get",
     [](const QvxSimRequest& r) {
         return r.pdu == "get" && r.oids.size() > 2 && Under(r.oids[0], ".3.2.1") ? r.oids[1]
                                                                                  : std::string();
     },
     ">>> Couldn't execute (Get measurement).\n"},
    {"lock read", "get",
     [](const QvxSimRequest& r) {
         return r.pdu == "get" && r.oids.size() == 1 && Under(r.oids[0], ".3.2.1.6.1.16")
                    ? r.oids[0]
                    : std::string();
     },
     ">>> Couldn't execute (Get signal state).\n"},
    {"log info", "get",
     [](const QvxSimRequest& r) {
         return r.pdu == "get" && r.oids.size() > 2 && Under(r.oids[0], ".3.13.2.1")
                    ? r.oids[1]
                    : std::string();
     },
     ">>> Couldn't execute (Get # loglist entries).\n"},
    {"monitoring control", "set",
     [](const QvxSimRequest& r) {
         return r.pdu == "set" && Under(r.oids[0], ".3.1.3.9.1.1") ? r.oids[0] : std::string();
     },
     ">>> Couldn't execute (Monitor st"},
    {"tuning parameters", "set",
     [](const QvxSimRequest& r) {
         return r.pdu == "set" && Under(r.oids[0], ".3.1.5") ? r.oids[0] : std::string();
     },
     ">>> Couldn't execute (Set configuration).\n"},
    {"user texts", "set",
     [](const QvxSimRequest& r) {
         return r.pdu == "set" && Under(r.oids[0], ".3.1.2.5.1.10") ? r.oids[0] : std::string();
     },
     ">>> Couldn't execute (Set user texts).\n"},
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
    StartInstrument(1, 1);
    // Two entries on one port, so that every pass reconfigures the port.
    ConfigurationEntry second = Entry(0, 1, "second");
    second.frequency += 8;
    SetConfiguration({Entry(0, 1, "first"), second});
    Start();
    ASSERT_TRUE(WaitFor([&] { return MeasurementReads() >= 3; }));
    std::vector<std::string> oids;
    const std::vector<QvxSimRequest> pass = Requests();
    for (const Kind& kind : kKinds) {
        std::string oid;
        for (const QvxSimRequest& request : pass) {
            if (oid.empty()) {
                oid = kind.pick(request);
            }
        }
        ASSERT_FALSE(oid.empty()) << "no " << kind.name << " in a pass";
        oids.push_back(oid);
    }
    const std::string prefix = "Measure_" + Qvx.siteName + "_";
    const std::string folder = folder_.path();

    int cases = 0;
    int retries = 0;
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t k = 0; k < std::size(kKinds); ++k) {
        const Kind& kind = kKinds[k];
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
        if (std::string(kind.pdu) == "get") {
            // A number where a text belongs, a text where a number does.
            json fault = {{"fault", "wrong-type"}};
            const json object =
                sim_->Command({{"command", "get-object"}, {"oid", oids[k]}})["object"];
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
            fault["oid"] = oids[k];
            fault["requests"] = json::array({kind.pdu});
            sim_->SetFault(fault);
            // Reported, and repeated: while the step fails, nothing is
            // measured, so no line can come between two of its reports.
            ASSERT_TRUE(WaitFor([&] { return ErrorsStartingWith(kind.message) >= 1; }));
            const int linesAtFirst = MeasurementLines(folder, prefix);
            ASSERT_TRUE(WaitFor([&] { return ErrorsStartingWith(kind.message) >= 2; }));
            EXPECT_EQ(MeasurementLines(folder, prefix), linesAtFirst);
            sim_->ClearFaults();
            // The step that waits succeeds on its next try, and the cycles
            // measure again.
            ASSERT_TRUE(WaitFor([&] { return MeasurementLines(folder, prefix) > linesAtFirst; }));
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
    EXPECT_FALSE(AnyFileHolds(folder, kMarker)) << "a value of the wrong type was taken";
    Stop();
    std::printf("%d faulty replies on %zu kinds of request, %d retries, %.1f s\n", cases,
                std::size(kKinds), retries,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}
