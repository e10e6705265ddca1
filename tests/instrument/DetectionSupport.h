#pragma once

// What the detection tests share: an instrument record connected to a
// simulated instrument, the request log in short forms, and MAC texts as OID
// index texts.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "MibTestSupport.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "qvxMib.h"

inline constexpr FunctionStatus OK{STATUS_SUCCESS, 0};
inline const std::string QVX = QVX_BASE_OID;
inline const std::string QVXS = QVXS_BASE_OID;

// A record with a session open to the simulator, closed at the end.
class Connected {
  public:
    explicit Connected(const QvxSim& sim, const std::string& community = "private",
                       int timeoutMs = 5000, const std::string& base = QVX_BASE_OID) {
        record.agentAddress = sim.Address();
        record.community = community;
        record.baseOid = base;
        record.isQvxs = base == QVXS_BASE_OID ? 1 : 0;
        EXPECT_EQ(QVX_NewSession(record.agentAddress, community, timeoutMs, 0, record.session), OK);
    }
    ~Connected() {
        if (record.session != 0) {
            QVX_CloseSession(record.session);
        }
    }
    Connected(const Connected&) = delete;
    Connected& operator=(const Connected&) = delete;

    QvxInstrument record;
};

// "get getnext set ...": the request types in order.
inline std::string Pdus(const std::vector<QvxSimRequest>& log) {
    std::string pdus;
    for (const QvxSimRequest& request : log) {
        pdus += (pdus.empty() ? "" : " ") + request.pdu;
    }
    return pdus;
}

// Every OID of every request in order, one list.
inline std::vector<std::string> Oids(const std::vector<QvxSimRequest>& log) {
    std::vector<std::string> oids;
    for (const QvxSimRequest& request : log) {
        oids.insert(oids.end(), request.oids.begin(), request.oids.end());
    }
    return oids;
}

// "00:0A:00:00:00:01" as ".0.10.0.0.0.1".
inline std::string MacIndex(const std::string& text) {
    unsigned octets[6] = {};
    std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &octets[0], &octets[1], &octets[2], &octets[3],
                &octets[4], &octets[5]);
    std::string index;
    for (const unsigned octet : octets) {
        index += "." + std::to_string(octet);
    }
    return index;
}

inline MacAddress Mac(const std::string& text) {
    unsigned octets[6] = {};
    std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &octets[0], &octets[1], &octets[2], &octets[3],
                &octets[4], &octets[5]);
    MacAddress mac{};
    for (int i = 0; i < 6; ++i) {
        mac[static_cast<std::size_t>(i)] = static_cast<int>(octets[i]);
    }
    return mac;
}

inline std::string MacText(const MacAddress& mac) {
    char text[32];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

// The detection steps as the device activation runs them, without its ping
// and retries: the first failing step's status, or success.
inline FunctionStatus DetectInstrument(QvxInstrument& record) {
    FunctionStatus status =
        QVX_NewSession(record.agentAddress, record.community, 5000, 0, record.session);
    using Step = FunctionStatus (*)(QvxInstrument*);
    std::vector<Step> steps = {QVX_GetType, QVX_WriteAccessTest, QVX_GetSystemSiteName,
                               QVX_GetCompatibleInputs};
    if (EDITION == EDITION_IP) {
        steps.push_back(QVX_DeleteOrvaneIpPresets);
        steps.push_back(QVX_AnalyzeAndConfigureIpPresets);
    }
    steps.push_back(QVX_GetMonitorConfigurations);
    steps.push_back(QVX_GetLimits);
    for (const Step step : steps) {
        if (status.code < 0) {
            break;
        }
        status = step(&record);
    }
    if (record.session != 0) {
        QVX_CloseSession(record.session);
        record.session = 0;
    }
    return status;
}
