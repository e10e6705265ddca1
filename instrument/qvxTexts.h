#pragma once

// Texts of the instrument's values, as the program writes them into its
// result and event-log files and shows them: addresses, dates, numbers and
// the names of every coded value it reads.
//
// Each converter writes text (at most 255 characters) and returns
// STATUS_SUCCESS. An enumeration converter given a value outside its table
// writes "unknown (%d)" with the value and returns {STATUS_CONSTANT_NOT_KNOWN,
// value}, a note that callers write like any other text.
//
// Files and peers rely on these bytes: numbers have a decimal point and day
// and month names are English whatever the user's locale.

#include <cstdint>
#include <string>

#include "qvx.h"

// "%02X:%02X:%02X:%02X:%02X:%02X"
FunctionStatus QVX_MACToS256(const MacAddress& mac, std::string& text);
// "%d.%d.%d.%d"
FunctionStatus QVX_IPAToS256(const Ipv4Address& address, std::string& text);
// "Friday, 05. June 2009 - 14:03:07 (UTC +02:00)"; without a '+' direction
// the zone reads "(UTC -hh:mm)".
FunctionStatus QVX_DATToS256(const DateAndTime& time, std::string& text);
// When the agent started: the program's local time of day less the up-time
// (hundredths of a second, cut to whole seconds), as "Friday, 05. June 2009 -
// 14:03:07".
FunctionStatus QVX_RunningSinceToS256(std::uint32_t upTime, std::string& text);
// "Yes" for 1, "No" for every other value.
FunctionStatus QVX_BoolToS256(std::int32_t value, std::string& text);
// "%.2f"; a value whose text would not fit is written as "%.2e".
FunctionStatus QVX_FloatToS256(double value, std::string& text);
FunctionStatus QVX_IntToS256(std::int32_t value, std::string& text);
// The full unsigned value: 4294967295, never -1.
FunctionStatus QVX_UintToS256(std::uint32_t value, std::string& text);

// Enumerations, by the object whose value they name.
FunctionStatus QVX_APTToS256(std::int32_t value, std::string& text);     // port type
FunctionStatus QVX_TCBSToS256(std::int32_t value, std::string& text);    // TS capture buffer status
FunctionStatus QVX_LECToS256(std::int32_t value, std::string& text);     // event-log class
FunctionStatus QVX_LESToS256(std::int32_t value, std::string& text);     // event-log state
FunctionStatus QVX_APLSToS256(std::int32_t value, std::string& text);    // port LED state
FunctionStatus QVX_RFFOToS256(std::int32_t value, std::string& text);    // DVB-T frequency offset
FunctionStatus QVX_RFSToS256(std::int32_t value, std::string& text);     // DVB-T stream
FunctionStatus QVX_RFSSDToS256(std::int32_t value, std::string& text);   // DVB-S standard
FunctionStatus QVX_RFSLCToS256(std::int32_t value, std::string& text);   // DVB-S LNB control
FunctionStatus QVX_RFSPBToS256(std::int32_t value, std::string& text);   // DVB-S polarisation, band
FunctionStatus QVX_RFSSEToS256(std::int32_t value, std::string& text);   // DVB-S satellite
FunctionStatus QVX_RFSSMToS256(std::int32_t value, std::string& text);   // DVB-S spectrum
FunctionStatus QVX_RFTFMToS256(std::int32_t value, std::string& text);   // DVB-T FFT mode
FunctionStatus QVX_RFTCToS256(std::int32_t value, std::string& text);    // DVB-T constellation
FunctionStatus QVX_RFTGIToS256(std::int32_t value, std::string& text);   // DVB-T guard interval
FunctionStatus QVX_RFTHToS256(std::int32_t value, std::string& text);    // DVB-T hierarchy
FunctionStatus QVX_RFTCRToS256(std::int32_t value, std::string& text);   // DVB-T code rate
FunctionStatus QVX_RFSCToS256(std::int32_t value, std::string& text);    // DVB-S/S2 constellation
FunctionStatus QVX_RFSCRToS256(std::int32_t value, std::string& text);   // DVB-S/S2 code rate
FunctionStatus QVX_RFSPToS256(std::int32_t value, std::string& text);    // DVB-S2 pilots
FunctionStatus QVX_RFT2FMToS256(std::int32_t value, std::string& text);  // DVB-T2 FFT mode
FunctionStatus QVX_RFT2GIToS256(std::int32_t value, std::string& text);  // DVB-T2 guard interval
FunctionStatus QVX_RFT2CToS256(std::int32_t value, std::string& text);   // DVB-T2 PLP constellation
FunctionStatus QVX_RFT2PRToS256(std::int32_t value, std::string& text);  // DVB-T2 PLP rotated
FunctionStatus QVX_RFT2PFTToS256(std::int32_t value, std::string& text);    // DVB-T2 PLP FEC type
FunctionStatus QVX_RFT2PCRToS256(std::int32_t value, std::string& text);    // DVB-T2 PLP code rate
FunctionStatus QVX_RFT2PBFABToS256(std::int32_t value, std::string& text);  // DVB-T2 BB frames
