#include "OutputFileOwedCutBacks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

#include "OutputFileCalls.h"
#include "OutputFileHealing.h"
#include "OutputFileNames.h"

namespace outputfiles {

namespace {

// The longest list of files owed a cut back that a start reads.
constexpr std::size_t kKeptListLimit = 16 * 1024 * 1024;

// Files that a failure left ending inside a line, whose cut failed too when
// they tore, when their entry went on in another file or their cycles
// paused, stopped or ended: each is cut back as soon as it can be, at the
// next look at a file of the same name (the entry's next measurement, a
// parked thread's retry, the end of its cycles) or the next start of
// cycles. The mutex guards the lists only; the cuts and the lists' files are
// made without it.
//
// What is owed outlives the process (SIGTERM, the X server, a reboot): the
// names of a stem's kept files are listed beside them, one a line, in
// "<folder>/.<stem>.torn", which a start reads (CutBackFilesOfEarlierCycles)
// and which goes once nothing of its stem is owed. A list that cannot be
// written is written again at the next look at a file of its stem; a list
// that names a file that is whole by now costs a look at it.
struct KeptFile {
    std::string name;
    std::string pathPrefix;
};

// The list file of a stem: one writer at a time, the others leaving it to
// write again; saved is false after a failed write.
struct KeptList {
    bool writing = false;
    bool again = false;
    bool saved = true;
};
std::mutex keptMutex;
std::vector<KeptFile> keptFiles;
std::map<std::string, KeptList> keptLists;  // by pathPrefix

// Replaces the list file of the stem with these names (none: removes it),
// through a file of its own that takes its place whole, so that a process
// that goes in the middle leaves the old list or the new one.
bool WriteKeptList(const std::string& pathPrefix, const std::vector<std::string>& names) {
    const std::string list = KeptListName(pathPrefix);
    if (names.empty()) {
        return RemoveFile(list) == 0 || errno == ENOENT;
    }
    std::string text;
    for (const std::string& name : names) {
        text += BaseName(name) + "\n";
    }
    const std::string temporary = list + ".new";
    const int fd = OpenFile(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = WriteAll(temporary, fd, text) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (written && closed && rename(temporary.c_str(), list.c_str()) == 0) {
        return true;
    }
    // Where even this fails, the next write of the list replaces the file.
    RemoveFile(temporary);
    return false;
}

// Brings the stem's list file in line with its kept files.
void SaveKeptList(const std::string& pathPrefix) {
    std::unique_lock<std::mutex> guard(keptMutex);
    KeptList& list = keptLists[pathPrefix];
    if (list.writing) {
        list.again = true;
        return;
    }
    list.writing = true;
    for (;;) {
        list.again = false;
        std::vector<std::string> names;
        for (const KeptFile& kept : keptFiles) {
            if (kept.pathPrefix == pathPrefix) {
                names.push_back(kept.name);
            }
        }
        guard.unlock();
        const bool saved = WriteKeptList(pathPrefix, names);
        guard.lock();
        if (!list.again) {
            list.saved = saved;
            list.writing = false;
            return;
        }
    }
}

// Adds the file to the kept files without writing the list (true when it
// was not kept yet).
bool AddKeptFile(const std::string& name, const std::string& pathPrefix) {
    std::lock_guard<std::mutex> guard(keptMutex);
    if (std::any_of(keptFiles.begin(), keptFiles.end(),
                    [&](const KeptFile& kept) { return kept.name == name; })) {
        return false;
    }
    keptFiles.push_back({name, pathPrefix});
    return true;
}

}  // namespace

void KeepForCutBack(const std::string& name, const std::string& pathPrefix) {
    if (AddKeptFile(name, pathPrefix)) {
        SaveKeptList(pathPrefix);
    }
}

void CutBackKeptFiles(const std::string* pathPrefix) {
    const auto ours = [&](const std::string& prefix) {
        return pathPrefix == nullptr || prefix == *pathPrefix;
    };
    std::vector<KeptFile> mine;
    std::vector<std::string> lists;
    {
        std::lock_guard<std::mutex> guard(keptMutex);
        for (const KeptFile& kept : keptFiles) {
            if (ours(kept.pathPrefix)) {
                mine.push_back(kept);
            }
        }
        for (const auto& [prefix, list] : keptLists) {
            if (!list.saved && ours(prefix)) {
                lists.push_back(prefix);
            }
        }
    }
    // Taken off the list only once cut: a list written meanwhile still
    // names them.
    std::vector<KeptFile> whole;
    for (const KeptFile& kept : mine) {
        if (CutBackNamedFile(kept.name)) {
            whole.push_back(kept);
        }
    }
    if (!whole.empty()) {
        std::lock_guard<std::mutex> guard(keptMutex);
        std::erase_if(keptFiles, [&](const KeptFile& kept) {
            return std::any_of(whole.begin(), whole.end(),
                               [&](const KeptFile& done) { return done.name == kept.name; });
        });
    }
    for (const KeptFile& done : whole) {
        if (std::find(lists.begin(), lists.end(), done.pathPrefix) == lists.end()) {
            lists.push_back(done.pathPrefix);
        }
    }
    for (const std::string& prefix : lists) {
        SaveKeptList(prefix);
    }
}

bool KeptFilesOf(const std::string& pathPrefix) {
    std::lock_guard<std::mutex> guard(keptMutex);
    return std::any_of(keptFiles.begin(), keptFiles.end(),
                       [&](const KeptFile& kept) { return kept.pathPrefix == pathPrefix; });
}

void LoadKeptList(const std::string& pathPrefix, const std::string& folder,
                  const std::string& stem) {
    const std::string list = KeptListName(pathPrefix);
    const int fd = OpenFile(list, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // None (nothing owed), or none to be read now: the newest file of
        // the stem is still looked at.
        return;
    }
    std::string text;
    char block[4096];
    bool whole = false;
    while (text.size() < kKeptListLimit) {
        const ssize_t n = ReadAt(list, fd, block, sizeof block, text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        text.append(block, static_cast<std::size_t>(n));
    }
    if (close(fd) != 0) {
        whole = false;
    }
    std::size_t at = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         at = end + 1, end = text.find('\n', at)) {
        const std::string name = text.substr(at, end - at);
        std::string itsStem;
        NewestFile file;
        if (name.find('/') == std::string::npos && SplitFileName(name, itsStem, file) &&
            itsStem == stem) {
            AddKeptFile(folder + "/" + name, pathPrefix);
        }
    }
    // Written again after the cut, which takes off what is whole by now. A
    // list that could not be read whole stays as it is unless this run
    // keeps a file of the stem too, whose list then names only what was
    // read.
    if (whole) {
        std::lock_guard<std::mutex> guard(keptMutex);
        keptLists[pathPrefix].saved = false;
    }
}

}  // namespace outputfiles
