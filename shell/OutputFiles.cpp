// The public calls of the output files: the set-up at cycle start, opening
// and rotation, writing, the free-disk-space rule and the files of one
// measurement. Beside them: the lines (OutputFileLines), the names
// (OutputFileNames), the system calls (OutputFileCalls), the main panel's
// message (OutputFileMessage), and the healing of what a failure left
// (OutputFileHealing, OutputFileOwedCutBacks).

#include "OutputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Clock.h"
#include "Edition.h"
#include "IoRecord.h"
#include "OutputFileCalls.h"
#include "OutputFileHealing.h"
#include "OutputFileLines.h"
#include "OutputFileMessage.h"
#include "OutputFileNames.h"
#include "OutputFileOwedCutBacks.h"

namespace outputfiles {

namespace {

// How far an open looks for a free sequence number before it gives up.
constexpr int kSequenceTries = 100000;
// How many files of a stem whose header tore and whose removal failed may
// stand at once, before no new one opens.
constexpr std::size_t kMostOwedTornHeaders = 2;

// Writes all of text or closes the file. A record that did not fit whole is
// cut off again, so that the file ends with its last whole line for the
// viewer; only bytes that stay in the file are counted. A file left with
// nothing in it (its header found no room) is removed. The failure shuts the
// file (OutputFile.writeError) and is shown to the operator; a whole write
// tells that the file writes again.
int WriteText(OutputFile& file, const std::string& text) {
    if (file.handle < 0) {
        return 0;
    }
    const std::uint64_t before = file.bytesWritten;
    std::size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        const ssize_t n = WriteSome(file, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (done < text.size()) {
        // Each file is ours alone from its first byte (opened exclusively),
        // so what it held before this record is exactly what was counted.
        // Where the cut fails, the count still ends at the last whole line:
        // the file is cut back to it when it opens again, when another file
        // takes over from it, when the cycles park or end, and by the next
        // start should the process go first.
        const std::string name = OutputFileName(file);
        if (done > 0 && TruncateFile(name, file.handle, before) != 0) {
            KeepForCutBack(name, file.pathPrefix);
        }
        // Nothing counted: the file is one this measurement opened, and its
        // header tore; it goes whether or not the cut worked, so that an
        // attempt that fails leaves no file behind. Where the removal fails
        // too (a share that dropped out), it goes once the disk takes it.
        struct stat info {};
        if (before == 0 || (fstat(file.handle, &info) == 0 && info.st_size == 0)) {
            if (RemoveFile(name) != 0 && errno != ENOENT) {
                KeepForCutBack(name, file.pathPrefix, true);
            }
        }
        CloseOutputFile(file);
        NoteFileLost(file, error);
        return 0;
    }
    file.bytesWritten = before + done;
    NoteFileWrites(file);
    return 1;
}

// Opens the first free name from the file's sequence number on. Never
// truncates: a name that exists belongs to an earlier run or another entry.
// A failure leaves no file of ours under the name (bytesWritten 0).
int OpenFreeSequenceNumber(OutputFile& file) {
    // A share that takes creates but neither writes nor removals would get
    // one more file with a torn header at every attempt: such a file is
    // taken again instead, and where none can be, a new one opens only
    // while few are owed.
    int error = 0;
    if (const int taken = TakeOwedTornHeader(file, error); taken >= 0) {
        return taken;
    }
    if (error != 0 && OwedTornHeaders(file.pathPrefix).size() >= kMostOwedTornHeaders) {
        file.handle = -1;
        file.bytesWritten = 0;
        NoteFileLost(file, error);
        return 0;
    }
    error = EEXIST;
    for (int tries = 0; tries < kSequenceTries; ++tries) {
        const int fd = OpenFile(OutputFileName(file), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
        if (fd >= 0) {
            file.handle = fd;
            if (LabelCsvFileColumns(file) == 0) {
                return 0;
            }
            file.stampInUse = 1;
            return 1;
        }
        error = errno;
        if (error != EEXIST) {
            break;
        }
        ++file.sequenceNumber;
    }
    file.handle = -1;
    file.bytesWritten = 0;
    NoteFileLost(file, error);
    return 0;
}

// The open file's name was removed (by hand, or with its folder): what is
// written to it reaches nobody.
bool WasRemoved(const OutputFile& file) {
    struct stat info {};
    return fstat(file.handle, &info) == 0 && info.st_nlink == 0;
}

std::optional<std::uint32_t> SizeLimitBytes(int limit) {
    switch (limit) {
        case FILE_LIMIT_4GB:
            return 4000000000U;
        case FILE_LIMIT_2GB:
            return 2000000000U;
        case FILE_LIMIT_1GB:
            return 1000000000U;
        case FILE_LIMIT_100MB:
            return 100000000U;
        case FILE_LIMIT_10MB:
            return 10000000U;
        case FILE_LIMIT_1MB:
            return 1000000U;
        default:
            return std::nullopt;
    }
}

bool TimeElementChanged(const OutputFile& file, const DateTime& now) {
    switch (Io.fileMode.load()) {
        case FILE_MODE_EVERY_DAY:
            return now.day != file.day;
        case FILE_MODE_EVERY_HOUR:
            return now.hour != file.hour;
        case FILE_MODE_EVERY_MINUTE:
            return now.minute != file.minute;
        default:
            return false;
    }
}

// The clock went back behind the file's last check, as when the network
// time or an operator sets it back: the lines to come would go back in time
// in this file, or fill its period's file again after lines of a later
// time. Only where the file mode opens files by time; with no file
// scheduling the one file goes on.
bool SteppedBack(const OutputFile& file, std::int64_t nowSeconds) {
    return Io.fileMode.load() != FILE_MODE_NO_SCHEDULING &&
           file.lastCheckSeconds != OutputFile::kNeverChecked && nowSeconds < file.lastCheckSeconds;
}

bool SizeLimitReached(const OutputFile& file) {
    const std::optional<std::uint32_t> limit = SizeLimitBytes(Io.fileSizeLimit.load());
    return limit && file.bytesWritten >= *limit;
}

}  // namespace

}  // namespace outputfiles

using namespace outputfiles;

// 1. Names and the set-up at cycle start -------------------------------------

void SetUpOutputFiles(ConfigurationEntry& entry, const QvxInstrument& instrument) {
    const std::string folder = Io.measurementFolder.Get();
    OutputFile& measurement = entry.measurementFile;
    measurement.handle = -1;
    measurement.writeError = 0;
    measurement.stampInUse = 0;
    measurement.id = NewOutputFileId();
    switch (EDITION) {
        case EDITION_DVB_T2:
            measurement.fileType = OUTPUT_FILE_DVBT2;
            break;
        case EDITION_DVB_S:
            measurement.fileType = entry.dvbsStandardIndex == 1 ? OUTPUT_FILE_DVBS2
                                   : instrument.isQvxs          ? OUTPUT_FILE_DVBS_W61
                                                                : OUTPUT_FILE_DVBS;
            break;
        case EDITION_DVB_TH:
            measurement.fileType = OUTPUT_FILE_DVBT;
            break;
        case EDITION_J83:
            measurement.fileType = OUTPUT_FILE_CABLE;
            break;
        case EDITION_IP:
            measurement.fileType = OUTPUT_FILE_IP;
            break;
        default:
            // The TS Router and Basic editions write no measurement file.
            break;
    }
    measurement.pathPrefix = Prefix("Measure", folder, instrument.siteName, entry.alias);

    OutputFile& log = entry.logFile;
    log.handle = -1;
    log.writeError = 0;
    log.stampInUse = 0;
    log.id = NewOutputFileId();
    log.fileType = OUTPUT_FILE_LOG;
    log.lowDiskSpaceLogged = 0;
    log.pathPrefix = Prefix("Log", folder, instrument.siteName, entry.alias);

    // The files of earlier cycles are done with: all entries are set up
    // before the first of the new cycles is measured.
    ForgetLostFiles();
}

// 2. Opening, rotation and closing -------------------------------------------

int CheckFile(OutputFile& file) {
    // Earlier files of the entry that a failure left ending inside a line,
    // a few at each measurement.
    CutBackKeptFiles(&file.pathPrefix, kOwedCutsPerLook);
    const double seconds = GetCurrentTimeSeconds();
    const DateTime now = DateTimeFromSeconds(seconds);
    const auto nowSeconds = static_cast<std::int64_t>(std::floor(seconds));
    // A step back opens the new time's file, which takes the first free
    // number of its stamp: the earlier files of that time stay as they are.
    const bool newStamp = TimeElementChanged(file, now) || SteppedBack(file, nowSeconds);
    file.lastCheckSeconds = nowSeconds;
    if (file.handle < 0) {
        if (file.writeError == 0 || file.stampInUse == 0) {
            return CreateFileWithNewTimestamp(file);
        }
        if (newStamp) {
            LeaveShutFile(file);
            return CreateFileWithNewTimestamp(file);
        }
        // Lost within its stamp: the same file again where it holds lines
        // of ours, else the first free number of the stamp.
        if (file.bytesWritten == 0) {
            return OpenFreeSequenceNumber(file);
        }
        if (SizeLimitReached(file)) {
            LeaveShutFile(file);
            return CreateFileWithNewSequenceNumber(file);
        }
        if (file.writeError == EFBIG) {
            return GoOnAfterTheLargestSize(file);
        }
        return AppendAgain(file);
    }
    // A new period first: a file removed at its period's end is followed by
    // the new period's file, not by a number of the old stamp.
    if (newStamp) {
        return CreateFileWithNewTimestamp(file);
    }
    if (WasRemoved(file)) {
        return CreateFileWithNewSequenceNumber(file);
    }
    if (SizeLimitReached(file)) {
        return CreateFileWithNewSequenceNumber(file);
    }
    return 1;
}

int CreateFileWithNewTimestamp(OutputFile& file) {
    CloseOutputFile(file);
    const DateTime now = GetCurrentDateTime();
    file.hour = now.hour;
    file.minute = now.minute;
    file.day = now.day;
    file.month = now.month;
    file.year = now.year;
    file.sequenceNumber = 0;
    file.stampInUse = 0;
    return OpenFreeSequenceNumber(file);
}

int CreateFileWithNewSequenceNumber(OutputFile& file) {
    CloseOutputFile(file);
    ++file.sequenceNumber;
    return OpenFreeSequenceNumber(file);
}

int LabelCsvFileColumns(OutputFile& file) {
    file.bytesWritten = 0;
    const char* const header = HeaderOf(file.fileType);
    if (header == nullptr) {
        return file.handle >= 0 ? 1 : 0;
    }
    return WriteText(file, header);
}

int CloseOutputFile(OutputFile& file) {
    if (file.handle < 0) {
        return 1;
    }
    int result = 0;
    {
        const FileCallUnderWay call;
        result = close(file.handle);
    }
    file.handle = -1;
    return result == 0 ? 1 : 0;
}

// 3. Lines and value texts ---------------------------------------------------

int WriteRf(OutputFile& file, const RfResults& results) {
    const std::string line = RfLine(file.fileType, results);
    if (line.empty()) {
        return 0;
    }
    return WriteText(file, line);
}

int WriteLogs(OutputFile& file, const std::vector<LogEntry>& logEntries) {
    for (const LogEntry& entry : logEntries) {
        if (WriteText(file, LogLine(entry)) == 0) {
            return 0;
        }
    }
    return file.handle >= 0 ? 1 : 0;
}

// 4. Free disk space ---------------------------------------------------------

int CheckDiskSpace() {
    const std::optional<std::uint64_t> free = AskFreeDiskSpace(Io.measurementFolder.Get());
    // A folder whose free space cannot be told is not reported as a full
    // disk: opening its files says what is wrong.
    const bool isShort = free && *free < LOW_DISK_SPACE_LIMIT;
    ShowDiskShort(isShort);
    return isShort ? 0 : 1;
}

int WriteLowDiskSpaceStatusLog(OutputFile& logFile, int stopped) {
    LogEntry entry;
    entry.sequenceNumber = 1;
    // Rounded to the nearest second; the carry goes into the minute.
    const DateTime now = DateTimeFromSeconds(std::round(GetCurrentTimeSeconds()));
    entry.time.year = now.year;
    entry.time.month = now.month;
    entry.time.day = now.day;
    entry.time.hour = now.hour;
    entry.time.minute = now.minute;
    entry.time.second = now.second;
    entry.logClass = LOG_CLASS_ALARM;
    entry.state = stopped ? LOG_STATE_NEW : LOG_STATE_DISAPPEARED;
    entry.event = 402;
    entry.detail = LOW_DISK_SPACE_DETAIL;
    entry.pid = -1;
    entry.service = 0;
    entry.duration = 0;
    // The state is taken even when the line finds no room: tried again at
    // every measurement, it would open a new file each time.
    const int written = WriteLogs(logFile, {entry});
    logFile.lowDiskSpaceLogged = stopped;
    return written;
}

// 5. The files of one measurement --------------------------------------------

void WriteMeasurementToFiles(ConfigurationEntry& entry, const RfResults& results,
                             const std::vector<LogEntry>& logEntries) {
    OutputFile& log = entry.logFile;
    if (CheckDiskSpace()) {
        if (EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC) {
            CheckFile(entry.measurementFile);
            WriteRf(entry.measurementFile, results);
        }
        CheckFile(log);
        if (log.lowDiskSpaceLogged) {
            WriteLowDiskSpaceStatusLog(log, 0);
        }
        WriteLogs(log, logEntries);
    } else if (!log.lowDiskSpaceLogged) {
        CheckFile(log);
        WriteLowDiskSpaceStatusLog(log, 1);
    }
    ShowMessageIfStale();
}
