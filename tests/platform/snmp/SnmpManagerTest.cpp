// The SNMP manager layer on its own: OID texts, handles, error numbers, and
// many threads with sessions of their own against the simulated instrument.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "QvxSim.h"
#include "SnmpManager.h"

namespace {

TEST(SnmpManager, StrToOidTakesDottedDecimalOnly) {
    struct Case {
        std::string text;
        bool valid;
        AsnObjectIdentifier oid;
    };
    std::string longest = "1.3";
    for (int i = 2; i < 128; ++i) {
        longest += ".7";
    }
    const std::vector<Case> cases = {
        {".1.3.6.1.2.1.1.3.0", true, {1, 3, 6, 1, 2, 1, 1, 3, 0}},
        {"1.3.6", true, {1, 3, 6}},
        {".2.999.4294967295", true, {2, 999, 4294967295U}},
        {".0.39", true, {0, 39}},
        {longest, true, AsnObjectIdentifier(128, 7)},
        {longest + ".7", false, {}},
        {"", false, {}},
        {".", false, {}},
        {".1", false, {}},
        {".1.3.", false, {}},
        {"..1.3", false, {}},
        {".1..3", false, {}},
        {".1.3.x", false, {}},
        {".1.3.-1", false, {}},
        {".1.3 ", false, {}},
        {".1.3.4294967296", false, {}},
        {".3.1", false, {}},   // no such top arc
        {".1.40", false, {}},  // not below 1
    };
    for (Case c : cases) {
        if (c.text == longest) {
            c.oid.front() = 1;
            c.oid[1] = 3;
        }
        AsnObjectIdentifier oid = {42};
        EXPECT_EQ(SnmpMgrStrToOid(c.text, oid), c.valid) << c.text;
        EXPECT_EQ(oid, c.valid ? c.oid : AsnObjectIdentifier{42}) << c.text;
    }
}

// A base, a suffix and index numbers read as the text they join to, however
// the text is cut, the first time and again (when the thread has kept the
// OID), and with more texts than the thread keeps.
TEST(SnmpManager, StrToOidOfPiecesReadsAsTheJoinedText) {
    std::string long127 = ".1.3";
    for (int i = 2; i < 127; ++i) {
        long127 += ".5";
    }
    const std::vector<std::string> texts = {
        ".1.3.6.1.4.1.4917.127.1.1.157.3.13.3.1.2",
        "1.3.6",
        ".2.999.4294967295",
        long127,
        "",
        ".",
        ".1",
        "1",
        ".1.3.",
        "..1.3",
        ".1..3",
        ".1.3.x",
        ".1.3.4294967296",
        ".3.1",
        ".1.40",
    };
    const std::vector<std::vector<std::uint32_t>> indexes = {{}, {3}, {2, 0, 0, 0, 0, 1, 4, 77}};
    for (const std::string& text : texts) {
        for (const auto& index : indexes) {
            std::string joined = text;
            for (const std::uint32_t number : index) {
                joined += "." + std::to_string(number);
            }
            AsnObjectIdentifier expected = {42};
            const bool valid = SnmpMgrStrToOid(joined, expected);
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                for (int again = 0; again < 2; ++again) {
                    AsnObjectIdentifier oid = {42};
                    const std::string_view first = std::string_view(text).substr(0, cut);
                    const std::string_view second = std::string_view(text).substr(cut);
                    EXPECT_EQ(SnmpMgrStrToOid(first, second, index, oid), valid) << joined;
                    EXPECT_EQ(oid, expected) << joined << " cut at " << cut;
                }
            }
        }
    }
    // Many more OIDs than the thread keeps, each read twice in turn.
    const std::string base = ".1.3.6.1.4.1.4917.127.1.1.157";
    for (int round = 0; round < 2; ++round) {
        for (std::uint32_t n = 0; n < 3000; ++n) {
            AsnObjectIdentifier oid;
            const std::string suffix = ".3." + std::to_string(n % 7) + "." + std::to_string(n);
            ASSERT_TRUE(SnmpMgrStrToOid(base, suffix, std::vector<std::uint32_t>{n + 1}, oid));
            AsnObjectIdentifier expected;
            ASSERT_TRUE(SnmpMgrStrToOid(base + suffix + "." + std::to_string(n + 1), expected));
            ASSERT_EQ(oid, expected) << suffix;
        }
    }
}

TEST(SnmpManager, HandlesThatAreNotOpenAreRefused) {
    SnmpVarBindList list(1);
    ASSERT_TRUE(SnmpMgrStrToOid(".1.3.6.1.2.1.1.5.0", list[0].name));
    int status = -1;
    int index = -1;
    for (const SnmpSession session : {SnmpSession{0}, SnmpSession{-3}, SnmpSession{123456789}}) {
        EXPECT_FALSE(SnmpMgrRequest(session, SNMP_REQUEST_GET, list, status, index));
        EXPECT_EQ(SnmpMgrLastError(), SNMP_ERROR_NO_SESSION);
        EXPECT_FALSE(SnmpMgrClose(session));
        EXPECT_EQ(SnmpMgrLastError(), SNMP_ERROR_NO_SESSION);
    }
    const SnmpSession session = SnmpMgrOpen("127.0.0.254", "public", 10, 0);
    ASSERT_NE(session, 0);
    EXPECT_FALSE(SnmpMgrRequest(session, 0xA2, list, status, index));  // not a request
    EXPECT_EQ(SnmpMgrLastError(), SNMP_ERROR_BAD_REQUEST);
    EXPECT_TRUE(SnmpMgrClose(session));
    EXPECT_FALSE(SnmpMgrRequest(session, SNMP_REQUEST_GET, list, status, index));
    EXPECT_EQ(SnmpMgrLastError(), SNMP_ERROR_NO_SESSION);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(list.size(), 1u);
}

TEST(SnmpManager, OpenTakesIpv4AddressesOnly) {
    for (const char* address : {"", "localhost", "127.0.0.1:161", "::1", "1.2.3", "127.0.0.256"}) {
        EXPECT_EQ(SnmpMgrOpen(address, "public", 5000, 0), 0) << address;
        EXPECT_EQ(SnmpMgrLastError(), SNMP_ERROR_BAD_ADDRESS) << address;
    }
}

TEST(SnmpManager, ErrorTextsAreEnglishAndATimeOutHasNone) {
    EXPECT_FALSE(SnmpMgrErrorText(SNMP_ERROR_TIMEOUT).has_value());
    EXPECT_FALSE(SnmpMgrErrorText(0).has_value());
    EXPECT_FALSE(SnmpMgrErrorText(-5).has_value());
    EXPECT_FALSE(SnmpMgrErrorText(987654).has_value());
    EXPECT_EQ(SnmpMgrErrorText(ECONNREFUSED), "Connection refused");
    for (const int number : {SNMP_ERROR_BAD_ADDRESS, SNMP_ERROR_NO_SESSION, SNMP_ERROR_BAD_REQUEST,
                             SNMP_ERROR_REPLY_MISMATCH, SNMP_ERROR_LIBRARY}) {
        EXPECT_TRUE(SnmpMgrErrorText(number).has_value()) << number;
    }
}

// The program scales its waits for tests and the demo; the time-out is a
// bound on the peer and stays what the session was opened with.
TEST(SnmpManager, TimeOutIsRealTime) {
    QvxSim sim(R"({"objects": [{"oid": ".1.3.6.1.2.1.1.5.0", "type": "INTEGER", "value": 5}],
                   "faults": [{"oid": ".1.3.6.1.2.1.1.5.0", "fault": "no-answer"}]})");
    const SnmpSession session = SnmpMgrOpen(sim.Address(), "public", 300, 0);
    ASSERT_NE(session, 0);
    // Opening a session sends nothing.
    EXPECT_TRUE(sim.RequestLog().empty());
    SnmpVarBindList list(1);
    ASSERT_TRUE(SnmpMgrStrToOid(".1.3.6.1.2.1.1.5.0", list[0].name));
    int status = -1;
    int index = -1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SnmpMgrRequest(session, SNMP_REQUEST_GET, list, status, index));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(SnmpMgrLastError(), SNMP_ERROR_TIMEOUT);
    EXPECT_TRUE(SnmpMgrClose(session));
}

// A request that goes unanswered is sent again as often as the session
// allows, and the reply to a later try ends the wait with its values.
TEST(SnmpManager, RetriesUntilAReplyComes) {
    QvxSim sim(R"({"objects": [{"oid": ".1.3.6.1.2.1.1.5.0", "type": "INTEGER", "value": 5}],
                   "faults": [{"oid": ".1.3.6.1.2.1.1.5.0", "fault": "no-answer"}]})");
    // Tries 100 ms apart for up to 40 s.
    const SnmpSession session = SnmpMgrOpen(sim.Address(), "public", 100, 400);
    ASSERT_NE(session, 0);
    SnmpVarBindList list(1);
    ASSERT_TRUE(SnmpMgrStrToOid(".1.3.6.1.2.1.1.5.0", list[0].name));
    // The agent answers again once the first try has reached it, so that
    // only a retry can be answered.
    std::thread answerAgain([&sim] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sim.RequestLog().empty() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        sim.ClearFaults();
    });
    int status = -1;
    int index = -1;
    const bool replied = SnmpMgrRequest(session, SNMP_REQUEST_GET, list, status, index);
    answerAgain.join();
    ASSERT_TRUE(replied) << SnmpMgrLastError();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(list[0].value.asnType, ASN_TYPE_INTEGER);
    EXPECT_EQ(list[0].value.number, 5);
    EXPECT_GE(sim.RequestLog().size(), 2U);
    EXPECT_TRUE(SnmpMgrClose(session));
}

// Each thread opens, uses and closes sessions of its own, as the measurement
// threads do, while others open and close theirs.
TEST(SnmpManager, ThreadsWithSessionsOfTheirOwnRunSideBySide) {
    nlohmann::json objects = nlohmann::json::array();
    for (int n = 1; n <= 10; ++n) {
        objects.push_back({{"oid", ".1.3.6.1.4.1.99.1." + std::to_string(n) + ".0"},
                           {"type", "INTEGER"},
                           {"value", n * 100}});
    }
    QvxSim sim(nlohmann::json{{"objects", objects}}.dump());
    constexpr int THREADS = 4;
    constexpr int REQUESTS = 150;
    std::atomic<int> failures{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            const SnmpSession session = SnmpMgrOpen(sim.Address(), "public", 5000, 0);
            if (session == 0) {
                ++failures;
                return;
            }
            for (int r = 0; r < REQUESTS; ++r) {
                SnmpVarBindList list(10);
                for (int n = 0; n < 10; ++n) {
                    const int object = (n + t + r) % 10 + 1;
                    SnmpMgrStrToOid(".1.3.6.1.4.1.99.1." + std::to_string(object) + ".0",
                                    list[static_cast<std::size_t>(n)].name);
                }
                int status = -1;
                int index = -1;
                if (!SnmpMgrRequest(session, SNMP_REQUEST_GET, list, status, index) ||
                    status != 0) {
                    ++failures;
                    continue;
                }
                for (int n = 0; n < 10; ++n) {
                    const auto& binding = list[static_cast<std::size_t>(n)];
                    if (binding.value.number != static_cast<int>(binding.name[8]) * 100) {
                        ++failures;
                    }
                }
                ++answered;
            }
            if (!SnmpMgrClose(session)) {
                ++failures;
            }
        });
    }
    // Meanwhile sessions come and go on another thread.
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            const SnmpSession session = SnmpMgrOpen(sim.Address(), "public", 5000, 0);
            if (session == 0 || !SnmpMgrClose(session)) {
                ++failures;
            }
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(answered.load(), THREADS * REQUESTS);
}

}  // namespace
