#pragma once

// One measurement entry: a row of the configuration table with everything the
// cycles need to measure it, and the run-time state the engine keeps for it.
// One layout in every edition: each edition fills the common fields and the
// block of its own standard; the other blocks stay empty. Entries are plain
// values, copied into and out of lists and into measurement contexts.
//
// A ring parameter is a pair: the index of the selected ring item and the
// item's text. The text is authoritative (the table shows it, the settings
// file stores it); the index is looked up from it whenever a row is read.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "OutputFile.h"

// An active period: a set of weekdays and one daily window of minutes, both
// ends inclusive ("00:00-23:59" is the whole day).
struct Aps {
    int monday = 0;
    int tuesday = 0;
    int wednesday = 0;
    int thursday = 0;
    int friday = 0;
    int saturday = 0;
    int sunday = 0;
    int fromHour = 0;
    int fromMinute = 0;
    int toHour = 0;
    int toMinute = 0;

    friend bool operator==(const Aps&, const Aps&) = default;
};

// The field lengths that the table, the settings file and the instrument
// texts cut to (each holds at most length - 1 characters).
inline constexpr std::size_t kAliasLength = 300;
inline constexpr std::size_t kActivePeriodLength = 100;
inline constexpr std::size_t kInputLength = 100;
inline constexpr std::size_t kRingTextLength = 100;
inline constexpr std::size_t kPreselectorLength = 12;
inline constexpr std::size_t kMonitorConfigurationLength = 300;
inline constexpr std::size_t kIpAddressTextLength = 50;
inline constexpr std::size_t kIpMonitorConfigurationLength = 256;

struct ConfigurationEntry {
    int row = 0;  // 1-based table row
    OutputFile measurementFile;
    OutputFile logFile;
    int errorLogsSinceStart = 0;
    int worstLogClassSinceStart = 5;  // 5: none seen

    std::string alias;
    Aps aps;
    std::string activePeriod;
    std::string input;  // "A%d P%d" or "Router input %03d"
    int analyzer = 0;   // 0-based
    int port = 0;       // 1-based; the router input number for a router input
    int inputModeIndex = 0;
    std::string inputMode;
    int additionalCyclesOnError = 0;
    int measurementTime = 0;  // seconds
    int monitorConfigurationIndex = 0;
    std::string monitorConfiguration;
    int agentAliasRow = 0;
    double frequency = 0.0;  // MHz

    // DVB-T/H
    int dvbtBandwidthIndex = 0;
    std::string dvbtBandwidth;
    int dvbtFrequencyOffsetIndex = 0;
    std::string dvbtFrequencyOffset;
    int dvbtStreamIndex = 0;
    std::string dvbtStream;
    int dvbtPreselectorIndex = 0;
    std::string dvbtPreselector;

    // DVB-S/S2
    double dvbsSymbolRate = 0.0;  // MS/s
    int dvbsStandardIndex = 0;    // 1: DVB-S2
    std::string dvbsStandard;
    int dvbsLnbControlIndex = 0;
    std::string dvbsLnbControl;
    int dvbsPolarisationIndex = 0;
    std::string dvbsPolarisation;
    int dvbsSatelliteIndex = 0;
    std::string dvbsSatellite;
    int dvbsSearchRange = 0;  // MHz
    int dvbsSpectrumIndex = 0;
    std::string dvbsSpectrum;

    // Cable: DVB-C, J83B, J83C, ATSC
    double cableSymbolRate = 0.0;  // MSymb/s
    int cableBandwidthIndex = 0;
    std::string cableBandwidth;
    int cableConstellationIndex = 0;
    std::string cableConstellation;
    int cableSidebandIndex = 0;
    std::string cableSideband;

    // IP
    std::array<int, 4> ipAddress{};
    std::string ipAddressText;
    std::string ipMonitorConfiguration;
    int ipPort = 0;
    std::array<int, 4> sourceAddress{};
    std::string sourceAddressText;

    // DVB-T2
    int dvbt2BandwidthIndex = 0;
    std::string dvbt2Bandwidth;
    int dvbt2FrequencyOffsetIndex = 0;
    std::string dvbt2FrequencyOffset;
    int plpId = 0;
    int dvbt2PreselectorIndex = 0;
    std::string dvbt2Preselector;

    // TS Router edition with an external router: which prefix the port's
    // input name gets (0 the alias, 1 "!", 2 "!!", 3 "!!!").
    int userTextVariant = 0;

    // Field by field; the undo history shares the entries that an edit left
    // as they were.
    friend bool operator==(const ConfigurationEntry&, const ConfigurationEntry&) = default;
};

// A configuration list: entries in table order.
using ConfigurationList = std::vector<ConfigurationEntry>;
