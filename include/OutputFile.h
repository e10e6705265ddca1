#pragma once

// The state of one rotating CSV output file. Every configuration entry holds
// two (its measurement file and its event-log file); the measurement thread
// stores its copy back after writing, so the state lasts from one measurement
// of the entry to the next. The table code copies it with the entry and never
// reads it.

#include <climits>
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

// When a new file is opened by time (IoRecord.fileMode, the index of
// RING_FILE_MODE's item): only the one element named is compared.
enum FileMode {
    FILE_MODE_EVERY_DAY = 0,     // the day of the month changed
    FILE_MODE_EVERY_HOUR = 1,    // the hour changed
    FILE_MODE_EVERY_MINUTE = 2,  // the minute changed
    FILE_MODE_NO_SCHEDULING = 3,
};

// When a new file is opened by size (IoRecord.fileSizeLimit, the index of
// RING_FILE_LIMIT's item); the limits are decimal byte counts.
enum FileSizeLimit {
    FILE_LIMIT_4GB = 0,
    FILE_LIMIT_2GB = 1,
    FILE_LIMIT_1GB = 2,
    FILE_LIMIT_100MB = 3,
    FILE_LIMIT_10MB = 4,
    FILE_LIMIT_1MB = 5,
    FILE_LIMIT_NONE = 6,
};

struct OutputFile {
    int handle = -1;  // the open file's descriptor; -1 while no file is open
    int fileType = OUTPUT_FILE_DVBS;
    std::string pathPrefix;  // folder and name stem, at most kPathPrefixLength - 1 characters
    // 64 bits: without a size limit a file grows past 4 GiB, and the count
    // is where a torn record is cut back to. While the file is shut by a
    // failure, the whole lines of ours in the file of the current name (0:
    // there is none).
    std::uint64_t bytesWritten = 0;
    int sequenceNumber = 0;
    // Local time at which the first file of the current time stamp was opened.
    int hour = 0;
    int minute = 0;
    int day = 0;
    int month = 0;
    int year = 0;
    int lowDiskSpaceLogged = 0;
    // The system's error number of the failure that shut the file or kept
    // it from opening; 0 while it writes. Such a file is tried again at the
    // entry's next measurement, once: the same file where it holds lines
    // (the stamp's next sequence number where it reached its largest size,
    // EFBIG), else the first free sequence number of its stamp, or a new
    // stamp in the file mode's next period or when no file of the stamp
    // ever held a line.
    int writeError = 0;
    // A file of the current time stamp has been opened with its header.
    int stampInUse = 0;
    // The time of day (whole seconds since 1970) of the last check of the
    // file before a write; kNeverChecked before the first.
    static constexpr std::int64_t kNeverChecked = INT64_MIN;
    std::int64_t lastCheckSeconds = kNeverChecked;
    // Tells the file apart from every other one set up for the cycles: the
    // main panel's message counts the files that cannot be written.
    std::uint64_t id = 0;

    static constexpr std::size_t kPathPrefixLength = 1000;

    friend bool operator==(const OutputFile&, const OutputFile&) = default;
};
