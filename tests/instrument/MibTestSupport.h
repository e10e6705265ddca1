#pragma once

// What the catalogue and value-text tests share: statuses printed as
// {code, detail}, one destination of every value kind's type, and a text of
// what a kind's destination holds, to compare with what a scenario served.

#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>

#include "qvx.h"

// Failures show the status as {code, detail}.
inline void PrintTo(const FunctionStatus& status, std::ostream* out) {
    *out << "{" << status.code << ", " << status.detail << "}";
}

struct MibTestSlots {
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    std::string text;
    DateAndTime time;
    double fp = 0;
    MeasureFloat mf;
    PortCapability apc{};
    Ipv4Address ip{};
    MacAddress mac{};
    PortStateBits apsb{};

    BindingDestination For(ValueKind kind) {
        switch (kind) {
            case KIND_INT32:
                return &i32;
            case KIND_UINT32:
                return &u32;
            case KIND_TEXT:
                return &text;
            case KIND_DAT:
                return &time;
            case KIND_FP:
                return &fp;
            case KIND_MF:
                return &mf;
            case KIND_APC:
                return &apc;
            case KIND_IPV4:
                return &ip;
            case KIND_MAC_TEXT:
            case KIND_MAC:
                return &mac;
            case KIND_APSB:
                return &apsb;
        }
        return {};
    }

    // INT32 and UINT32 in decimal, FP as "%g" would, MF as "value valid=
    // greaterThan= lessThan=", DAT as "y-m-d h:m:s.d zone", flags as digits,
    // addresses in their usual forms.
    std::string Text(ValueKind kind) const {
        std::ostringstream out;
        switch (kind) {
            case KIND_INT32:
                out << i32;
                break;
            case KIND_UINT32:
                out << u32;
                break;
            case KIND_TEXT:
                out << text;
                break;
            case KIND_DAT:
                out << time.year << "-" << time.month << "-" << time.day << " " << time.hour << ":"
                    << time.minute << ":" << time.second << "." << time.deciSeconds << " "
                    << static_cast<char>(time.utcDirection == 0 ? '0' : time.utcDirection)
                    << time.utcHours << ":" << time.utcMinutes;
                break;
            case KIND_FP:
                out << fp;
                break;
            case KIND_MF:
                out << mf.value << " valid=" << mf.valid << " gt=" << mf.greaterThan
                    << " lt=" << mf.lessThan;
                break;
            case KIND_APC:
                for (const int flag : apc) {
                    out << flag;
                }
                break;
            case KIND_IPV4:
                out << ip[0] << "." << ip[1] << "." << ip[2] << "." << ip[3];
                break;
            case KIND_MAC_TEXT:
            case KIND_MAC: {
                char hex[32];
                std::snprintf(hex, sizeof hex, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1],
                              mac[2], mac[3], mac[4], mac[5]);
                out << hex;
                break;
            }
            case KIND_APSB:
                for (const int flag : apsb) {
                    out << flag;
                }
                break;
        }
        return out.str();
    }
};
