#include "OutputFileHealing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "Edition.h"
#include "IoRecord.h"
#include "OutputFileCalls.h"
#include "OutputFileLines.h"
#include "OutputFileMessage.h"
#include "OutputFileNames.h"
#include "OutputFileOwedCutBacks.h"
#include "OutputFiles.h"

namespace outputfiles {

namespace {

// The length of the file up to the end of its last line (0 where it holds
// none); nothing where it cannot be read whole, a read that fails or comes
// short, so that nothing is cut on a guess. The files' lines end with CR LF,
// and no field holds a line feed.
std::optional<std::uint64_t> LastLineEnd(const std::string& name, int fd, std::uint64_t size) {
    char block[4096];
    std::uint64_t end = size;
    while (end > 0) {
        const std::uint64_t start = end > sizeof block ? end - sizeof block : 0;
        const auto count = static_cast<std::size_t>(end - start);
        if (ReadAt(name, fd, block, count, start) != static_cast<ssize_t>(count)) {
            return std::nullopt;
        }
        for (std::size_t i = count; i > 0; --i) {
            if (block[i - 1] == '\n') {
                return start + i;
            }
        }
        end = start;
    }
    return 0;
}

// Whether the first `end` bytes of the file hold a whole header: every
// header ends with the one blank line of the file. Nothing where they cannot
// be read.
std::optional<bool> HoldsWholeHeader(const std::string& name, int fd, std::uint64_t end) {
    if (end > kLongestHeader) {
        return true;
    }
    char block[kLongestHeader];
    const auto count = static_cast<std::size_t>(end);
    if (ReadAt(name, fd, block, count, 0) != static_cast<ssize_t>(count)) {
        return std::nullopt;
    }
    return std::string_view(block, count).find("\r\n\r\n") != std::string_view::npos;
}

// Cuts what follows the last line end of the file (size bytes long). A file
// with no whole line left, or with no whole header, is removed, as a header
// that tore is. Returns 0 or the error; a file that cannot be read is left
// as it is.
int CutAfterLastLineEnd(const std::string& name, int fd, std::uint64_t size) {
    const std::optional<std::uint64_t> end = LastLineEnd(name, fd, size);
    if (!end) {
        return EIO;
    }
    const std::optional<bool> header = *end == 0 ? false : HoldsWholeHeader(name, fd, *end);
    if (!header) {
        return EIO;
    }
    if (!*header) {
        return RemoveFile(name) == 0 || errno == ENOENT ? 0 : errno;
    }
    if (*end == size) {
        return 0;
    }
    return TruncateFile(name, fd, *end) == 0 ? 0 : errno;
}

// What a failure left in the file of the file's current name, cut back to
// its last whole line: a torn record after the whole lines counted, or,
// where lines counted as written were lost with the failure (a disk or a
// share that failed before they reached it), whatever follows the last line
// end, since the count no longer tells where the lines end.
struct CutBack {
    bool lostLines = false;
    int error = 0;  // the cut, or the look at the file, failed
};

CutBack CutBackFile(const OutputFile& file, int fd) {
    const std::string name = OutputFileName(file);
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return {false, errno};
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size < file.bytesWritten) {
        return {true, CutAfterLastLineEnd(name, fd, size)};
    }
    if (size > file.bytesWritten && TruncateFile(name, fd, file.bytesWritten) != 0) {
        return {false, errno};
    }
    return {};
}

}  // namespace

bool CutBackNamedFile(const std::string& name) {
    const int fd = OpenFile(name, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT;
    }
    struct stat info {};
    const bool whole = fstat(fd, &info) == 0 &&
                       CutAfterLastLineEnd(name, fd, static_cast<std::uint64_t>(info.st_size)) == 0;
    return close(fd) == 0 && whole;
}

void LeaveShutFile(const OutputFile& file) {
    if (file.bytesWritten == 0) {
        // Nothing of ours counted: a header that tore, which WriteText
        // removed or kept.
        return;
    }
    const std::string name = OutputFileName(file);
    const int fd = OpenFile(name, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            KeepForCutBack(name, file.pathPrefix);
        }
        return;
    }
    const CutBack cut = CutBackFile(file, fd);
    if (close(fd) != 0 || cut.error != 0) {
        KeepForCutBack(name, file.pathPrefix);
    }
}

int AppendAgain(OutputFile& file) {
    const std::string name = OutputFileName(file);
    const int fd = OpenFile(name, O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return CreateFileWithNewSequenceNumber(file);
        }
        NoteFileLost(file, error);
        return 0;
    }
    const CutBack cut = CutBackFile(file, fd);
    if (cut.lostLines) {
        // Appended to, it would glue the next line to a half line. Where it
        // could not be read or cut, it stays as it is for now.
        close(fd);
        if (cut.error != 0) {
            KeepForCutBack(name, file.pathPrefix);
        }
        return CreateFileWithNewSequenceNumber(file);
    }
    if (cut.error != 0) {
        close(fd);
        NoteFileLost(file, cut.error);
        return 0;
    }
    file.handle = fd;
    return 1;
}

// The file reached the largest size that its file system or the process's
// file-size limit allows (EFBIG): appended again, it would fail again at
// every measurement for the rest of the run. It keeps its last whole line,
// and the stamp's next number goes on with a header, as after the size
// limit. A file that took no line after its header is appended again
// instead: every new file would reach that size with its header alone,
// one more file at each measurement.
int GoOnAfterTheLargestSize(OutputFile& file) {
    const char* const text = HeaderOf(file.fileType);
    const std::uint64_t header = text != nullptr ? std::strlen(text) : 0;
    if (file.bytesWritten <= header) {
        return AppendAgain(file);
    }
    // Cutting back needs no room: a file at its largest size can still
    // lose its torn record.
    LeaveShutFile(file);
    return CreateFileWithNewSequenceNumber(file);
}

int TakeOwedTornHeader(OutputFile& file, int& error) {
    error = 0;
    for (const std::string& name : OwedTornHeaders(file.pathPrefix)) {
        std::string stem;
        NewestFile parts;
        int year = 0;
        int month = 0;
        int day = 0;
        int hour = 0;
        int minute = 0;
        if (!SplitFileName(BaseName(name), stem, parts) ||
            std::sscanf(parts.stamp.c_str(), "[%4d-%2d-%2d %2d-%2d]", &year, &month, &day, &hour,
                        &minute) != 5 ||
            !SetTornHeader(name, false)) {
            continue;
        }
        const int fd = OpenFile(name, O_RDWR | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            // Gone meanwhile: nothing is owed.
            ForgetKeptFile(name);
            continue;
        }
        if (fd < 0 || TruncateFile(name, fd, 0) != 0) {
            error = errno;
            if (fd >= 0) {
                close(fd);
            }
            SetTornHeader(name, true);
            continue;
        }
        file.year = year;
        file.month = month;
        file.day = day;
        file.hour = hour;
        file.minute = minute;
        file.sequenceNumber = static_cast<int>(parts.sequenceNumber);
        file.handle = fd;
        file.stampInUse = 1;
        // Whole once its header is: the next look at the stem takes it off
        // the list. A header that tears again leaves it owed, as it was.
        return LabelCsvFileColumns(file);
    }
    return -1;
}

}  // namespace outputfiles

using namespace outputfiles;

void CutBackFilesOfEarlierCycles(const std::vector<ConfigurationEntry>& entries,
                                 const QvxInstrument& instrument) {
    // What earlier runs still owed, from the lists beside the files, and
    // what this run owes; the newest file of each name stem is the one its
    // entry wrote last: where a run ended while that file was shut, or the
    // process went in the middle of a write, its torn line is there. Nothing
    // else in the folder is touched.
    const std::string folder = Io.measurementFolder.Get();
    std::map<std::string, NewestFile> newest;
    const bool measurementFiles = EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC;
    for (const ConfigurationEntry& entry : entries) {
        for (const char* kind : {"Log", "Measure"}) {
            if (kind[0] == 'M' && !measurementFiles) {
                continue;
            }
            const std::string prefix = Prefix(kind, folder, instrument.siteName, entry.alias);
            const std::string stem = prefix.substr(std::min(prefix.size(), folder.size() + 1));
            if (newest.emplace(stem, NewestFile{}).second) {
                LoadKeptList(prefix, folder, stem);
            }
        }
    }
    CutBackKeptFiles(nullptr);
    if (newest.empty()) {
        return;
    }
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::string stem;
        NewestFile file;
        std::error_code kind;
        if (const std::size_t list = name.rfind(".torn.");
            name.starts_with('.') && list != std::string::npos) {
            // A temporary list of one of the stems, which its writer left.
            if (const std::string itsStem = name.substr(1, list - 1); newest.contains(itsStem)) {
                RemoveLeftTemporaryFile(folder, itsStem, name);
            }
            continue;
        }
        if (!SplitFileName(name, stem, file) || !it->is_regular_file(kind)) {
            continue;
        }
        const auto found = newest.find(stem);
        if (found != newest.end() && found->second < file) {
            found->second = file;
        }
    }
    for (const auto& [stem, file] : newest) {
        if (file.name.empty()) {
            continue;
        }
        const std::string name = folder + "/" + file.name;
        if (!CutBackNamedFile(name)) {
            KeepForCutBack(name, folder + "/" + stem);
        }
    }
}

int EndOutputFile(OutputFile& file) {
    if (file.handle >= 0) {
        return CloseOutputFile(file);
    }
    // Nothing looks at a shut file after its cycles: its torn line would stay
    // for the viewer and the operator's tools to read.
    if (file.writeError != 0) {
        LeaveShutFile(file);
    }
    CutBackKeptFiles(&file.pathPrefix);
    return 1;
}

int CutBackStoppedFile(const OutputFile& file) {
    if (file.handle < 0 && file.writeError != 0) {
        // The record keeps its count: the cut leaves the file as the next
        // measurement would, which opens it again and finds nothing to cut.
        // Where it fails, the file is kept, and so tried again.
        LeaveShutFile(file);
    }
    CutBackKeptFiles(&file.pathPrefix, kOwedCutsPerLook);
    return KeptFilesOf(file.pathPrefix) ? 1 : 0;
}
