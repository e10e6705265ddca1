#pragma once

// The settings file's texts and layout, shared by the writer and the reader
// so that both always agree: the edition's first line, the labels, the field
// capacities, and the edition's parameter lines of an entry.

#include <cstddef>
#include <string>
#include <vector>

#include "ConfigurationEntry.h"

namespace settings {

// The version this program writes, and the oldest one it reads. Versions
// compare as texts, byte by byte: "1.5" is newer than "1.32".
inline constexpr const char* kVersion = "2.56";
inline constexpr const char* kOldestVersion = "1.017";

inline constexpr const char* kLabelVersion = "# Version";
inline constexpr const char* kLabelQvxAddress = "# QVX ip address";
inline constexpr const char* kLabelQvxCommunity = "# QVX community string";
inline constexpr const char* kLabelRouterType = "# Router type";
inline constexpr const char* kLabelRouterOutput = "# Router active destination";
inline constexpr const char* kLabelRouterAddress = "# Router ip address";
inline constexpr const char* kLabelRouterCommunity = "# Router community string";
inline constexpr const char* kLabelFolder = "# Measurement folder";
inline constexpr const char* kLabelFileMode = "# File mode";
inline constexpr const char* kLabelFileLimit = "# File size limit";
inline constexpr const char* kLabelAutoResume = "# Auto resume time";
inline constexpr const char* kLabelRecoverMode = "# Recover mode";
// The recovery-mode label of files older than 1.32.
inline constexpr const char* kLabelRecoverModeOld =
    "# Always run last measurement after a system startup";
inline constexpr const char* kLabelExtraTime = "# Extra switching time";
inline constexpr const char* kLabelLogging = "# Enable logging";
inline constexpr const char* kLabelEntryCount = "# Measurement table entry count";
// Followed by ": %d", which the reader does not look at.
inline constexpr const char* kLabelEntry = "# Entry number";
inline constexpr const char* kLabelRouterInput = "# Qvx input port, where router is connected to";
// Followed by " %d", the analyzer 1..8.
inline constexpr const char* kLabelTranscoding = "# IP to ASI transcoding for analyzer";

// The capacities of the reader's fields, in characters without the line end.
inline constexpr std::size_t kAddressCapacity = 49;  // addresses and communities
inline constexpr std::size_t kFolderCapacity = 499;
inline constexpr std::size_t kVersionCapacity = 31;
inline constexpr std::size_t kAliasCapacity = 299;
inline constexpr std::size_t kActivePeriodCapacity = 99;
inline constexpr std::size_t kMonitorConfigurationCapacity = 299;
inline constexpr std::size_t kInputCapacity = 99;  // the input and the input mode
inline constexpr std::size_t kRingTextCapacity = 99;
inline constexpr std::size_t kPreselectorCapacity = 11;
inline constexpr std::size_t kIpAddressCapacity = 49;
inline constexpr std::size_t kLineCapacity = 511;  // every other line

// "TS Router", "DVB-T2", ... as the first line and the window title name the
// edition.
const char* EditionText();
// "# Tarvik Orvane configuration file (<edition> Edition)".
std::string FirstLine();

// One of the edition's parameter lines of an entry, after the additional
// cycles on error: a text (ring texts as their item's text), a real ("%f")
// or an integer ("%d"). A line that older files lack is read only from
// minimumVersion on; older files give the entry olderDefault.
struct ParameterLine {
    enum Kind { TEXT, REAL, INTEGER };
    Kind kind = TEXT;
    std::string ConfigurationEntry::*text = nullptr;
    double ConfigurationEntry::*real = nullptr;
    int ConfigurationEntry::*integer = nullptr;
    std::size_t capacity = kLineCapacity;
    const char* minimumVersion = nullptr;
    const char* olderDefault = nullptr;
};
std::vector<ParameterLine> EditionParameterLines();

// Opens path as the settings file that ReadFileLine reads. Returns 1 when
// open, 0 when it cannot be opened or is no regular file.
int OpenForReading(const std::string& path);

}  // namespace settings
