#pragma once

// The state of one rotating CSV output file. Every configuration entry holds
// two (its measurement file and its event-log file); the measurement thread
// stores its copy back after writing, so the state lasts from one measurement
// of the entry to the next. The table code copies it with the entry and never
// reads it.

#include <cstdint>
#include <string>

enum OutputFileType {
    OUTPUT_FILE_DVBS = 0,
    OUTPUT_FILE_DVBS2 = 1,
    OUTPUT_FILE_DVBT = 2,
    OUTPUT_FILE_CABLE = 3,
    OUTPUT_FILE_IP = 4,
    OUTPUT_FILE_LOG = 5,
    OUTPUT_FILE_DVBT2 = 6,
    OUTPUT_FILE_DVBS_W61 = 7,
};

struct OutputFile {
    int handle = -1;  // -1 while no file is open
    int fileType = OUTPUT_FILE_DVBS;
    std::string pathPrefix;  // folder and name stem, at most kPathPrefixLength - 1 characters
    std::uint32_t bytesWritten = 0;
    int sequenceNumber = 0;
    // Local time at which the first file of the current time stamp was opened.
    int hour = 0;
    int minute = 0;
    int day = 0;
    int month = 0;
    int year = 0;
    int lowDiskSpaceLogged = 0;

    static constexpr std::size_t kPathPrefixLength = 1000;

    friend bool operator==(const OutputFile&, const OutputFile&) = default;
};
