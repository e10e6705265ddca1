#include "OutputFileOwedCutBacks.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "OutputFileCalls.h"
#include "OutputFileHealing.h"
#include "OutputFileNames.h"
#include "OutputFiles.h"

namespace outputfiles {

namespace {

// The longest list of files owed a cut back that is read.
constexpr std::size_t kKeptListLimit = 16 * 1024 * 1024;
// How long a list's writer waits for another program's writer of it: a
// write takes milliseconds; one held by its disk for longer is waited for
// at the next look.
constexpr int kListLockTries = 100;
constexpr auto kListLockPoll = std::chrono::milliseconds(10);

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
    // Nothing of ours in it: a header that tore, whose removal failed.
    bool tornHeader = false;
};

// The list file of a stem: one writer at a time, the others leaving it to
// write again; saved is false after a failed write.
struct KeptList {
    bool writing = false;
    bool again = false;
    bool saved = true;
    // The list could not be read at the start: what it names is not known.
    bool unknown = false;
    // The names this process cut back since the list was last written.
    std::vector<std::string> cut;
};
std::mutex keptMutex;
std::vector<KeptFile> keptFiles;
std::map<std::string, KeptList> keptLists;  // by pathPrefix

// The whole text of the list file open on fd; nothing where it cannot be
// read whole (a read that fails, a list past its largest length).
std::optional<std::string> ReadListText(const std::string& list, int fd) {
    std::string text;
    char block[4096];
    while (text.size() < kKeptListLimit) {
        const ssize_t n = ReadAt(list, fd, block, sizeof block, text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return text;
        }
        text.append(block, static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

// The names a list's text holds: each of the stem's own file names, nothing
// else (no path, no other stem's file).
std::vector<std::string> ListedNames(const std::string& text, const std::string& stem) {
    std::vector<std::string> names;
    std::size_t at = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         at = end + 1, end = text.find('\n', at)) {
        const std::string name = text.substr(at, end - at);
        std::string itsStem;
        NewestFile file;
        if (name.find('/') == std::string::npos && SplitFileName(name, itsStem, file) &&
            itsStem == stem) {
            names.push_back(name);
        }
    }
    return names;
}

std::string FolderOf(const std::string& pathPrefix) {
    const std::size_t slash = pathPrefix.rfind('/');
    return slash == std::string::npos ? "." : pathPrefix.substr(0, slash);
}

std::string StemOf(const std::string& pathPrefix) {
    return pathPrefix.substr(pathPrefix.rfind('/') + 1);  // npos + 1: no folder
}

// This writer's own temporary file beside the list (its computer and
// process): another program on the share, or one that went in the middle
// of its write, never writes it.
std::string TemporaryName(const std::string& list, pid_t pid) {
    static const std::string host = [] {
        char name[256] = {};
        gethostname(name, sizeof name - 1);
        return OutputFileNamePart(name);
    }();
    return list + "." + host + "-" + std::to_string(pid) + ".new";
}

// The list file of the stem, open for reading and writing under a lock that
// every writer of it holds in turn, in this program and in others on the
// same folder (two instruments of one site writing to one share). create:
// where none exists, it is made empty first. -1 where it cannot be opened,
// or another writer keeps it longer than its write can take; a file system
// that has no locks gives the file without one.
int LockList(const std::string& list, bool create) {
    for (int tries = 0; tries < kListLockTries; ++tries) {
        const int fd = OpenFile(list, O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0));
        if (fd < 0) {
            return -1;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                return fd;
            }
            close(fd);
            // Real time: the other writer is another process's.
            std::this_thread::sleep_for(kListLockPoll);
            continue;
        }
        // The writer before may have replaced the list, or removed it: only
        // the lock of the file that the name holds now counts.
        struct stat held {};
        struct stat named {};
        if (fstat(fd, &held) == 0 && stat(list.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            return fd;
        }
        close(fd);
    }
    errno = EWOULDBLOCK;
    return -1;
}

// What a write of a stem's list found in it, and whether it is in line
// with the kept files now.
struct ListWrite {
    bool done = false;
    bool read = false;  // the list was read (none counts as read, empty)
    std::vector<std::string> listed;
};

// Brings the stem's list file in line with what this process owes (owed,
// full names) and has cut back since its last write (cut, names), under
// the list's lock: what it names, plus what is owed, less what was cut,
// since what it names may be another program's or an earlier run's. A
// list that cannot be read is not written: its names are not known. The
// new list takes the old one's place whole, through this writer's own file,
// so that a process that goes in the middle leaves the old list or the new
// one; the folder is synced after the rename or the removal, as the
// settings file's is, so that a power cut keeps it.
ListWrite WriteKeptList(const std::string& pathPrefix, const std::vector<std::string>& owed,
                        const std::vector<std::string>& cut) {
    const std::string list = KeptListName(pathPrefix);
    const std::string folder = FolderOf(pathPrefix);
    const std::string stem = StemOf(pathPrefix);
    ListWrite result;
    int fd = LockList(list, false);
    if (fd < 0 && errno == ENOENT) {
        if (owed.empty()) {
            result.done = result.read = true;
            return result;
        }
        fd = LockList(list, true);
    }
    if (fd < 0) {
        return result;
    }
    const std::optional<std::string> text = ReadListText(list, fd);
    if (!text) {
        close(fd);
        return result;
    }
    result.read = true;
    result.listed = ListedNames(*text, stem);
    std::vector<std::string> names;
    for (const std::string& name : result.listed) {
        if (std::find(cut.begin(), cut.end(), name) == cut.end()) {
            names.push_back(name);
        }
    }
    for (const std::string& name : owed) {
        if (std::find(names.begin(), names.end(), BaseName(name)) == names.end()) {
            names.push_back(BaseName(name));
        }
    }
    std::string newText;
    for (const std::string& name : names) {
        newText += name + "\n";
    }
    if (names.empty()) {
        result.done = RemoveFile(list) == 0 || errno == ENOENT;
        if (result.done) {
            SyncFolderOf(folder);
        }
    } else if (newText == *text) {
        result.done = true;
    } else {
        const std::string temporary = TemporaryName(list, getpid());
        const int out = OpenFile(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
        if (out >= 0) {
            const bool written = WriteAll(temporary, out, newText) && fsync(out) == 0;
            const bool closed = close(out) == 0;
            result.done = written && closed && rename(temporary.c_str(), list.c_str()) == 0;
            if (result.done) {
                SyncFolderOf(folder);
            } else {
                RemoveFile(temporary);
            }
        }
        // An empty list (the one made for the lock) goes with the write
        // that failed: it names nothing.
        if (!result.done && text->empty()) {
            RemoveFile(list);
        }
    }
    // The lock goes with the descriptor, after the new list took its place.
    close(fd);
    return result;
}

// Adds the file to the kept files; true when it was not kept yet. Called
// with keptMutex held.
bool AddKeptFileLocked(const std::string& name, const std::string& pathPrefix, bool tornHeader) {
    KeptList& list = keptLists[pathPrefix];
    std::erase(list.cut, BaseName(name));
    const auto kept = std::find_if(keptFiles.begin(), keptFiles.end(),
                                   [&](const KeptFile& k) { return k.name == name; });
    if (kept != keptFiles.end()) {
        kept->tornHeader = kept->tornHeader || tornHeader;
        return false;
    }
    keptFiles.push_back({name, pathPrefix, tornHeader});
    return true;
}

// Brings the stem's list file in line with its kept files. One writer of
// the list at a time in this process; the others leave it to write again.
// A list that could not be read at the start is read at each write until
// it can be, and what it names is then owed as well.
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
        std::vector<std::string> owed;
        for (const KeptFile& kept : keptFiles) {
            if (kept.pathPrefix == pathPrefix) {
                owed.push_back(kept.name);
            }
        }
        const std::vector<std::string> cut = list.cut;
        guard.unlock();
        const ListWrite written = WriteKeptList(pathPrefix, owed, cut);
        guard.lock();
        if (written.read && list.unknown) {
            list.unknown = false;
            const std::string folder = FolderOf(pathPrefix);
            for (const std::string& name : written.listed) {
                if (std::find(cut.begin(), cut.end(), name) == cut.end() &&
                    std::find(list.cut.begin(), list.cut.end(), name) == list.cut.end()) {
                    AddKeptFileLocked(folder + "/" + name, pathPrefix, false);
                }
            }
        }
        if (written.done) {
            std::erase_if(list.cut, [&](const std::string& name) {
                return std::find(cut.begin(), cut.end(), name) != cut.end();
            });
        }
        if (!list.again) {
            list.saved = written.done && !list.unknown;
            list.writing = false;
            return;
        }
    }
}

}  // namespace

void KeepForCutBack(const std::string& name, const std::string& pathPrefix, bool tornHeader) {
    bool added = false;
    {
        std::lock_guard<std::mutex> guard(keptMutex);
        added = AddKeptFileLocked(name, pathPrefix, tornHeader);
    }
    if (added) {
        SaveKeptList(pathPrefix);
    }
}

void CutBackKeptFiles(const std::string* pathPrefix, std::size_t most) {
    const auto ours = [&](const std::string& prefix) {
        return pathPrefix == nullptr || prefix == *pathPrefix;
    };
    std::vector<KeptFile> mine;
    std::vector<std::string> lists;
    {
        std::lock_guard<std::mutex> guard(keptMutex);
        for (const KeptFile& kept : keptFiles) {
            if (mine.size() < most && ours(kept.pathPrefix)) {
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
    {
        const auto tried = [&](const std::vector<KeptFile>& files, const KeptFile& kept) {
            return std::any_of(files.begin(), files.end(),
                               [&](const KeptFile& done) { return done.name == kept.name; });
        };
        std::lock_guard<std::mutex> guard(keptMutex);
        std::erase_if(keptFiles, [&](const KeptFile& kept) { return tried(whole, kept); });
        for (const KeptFile& done : whole) {
            keptLists[done.pathPrefix].cut.push_back(BaseName(done.name));
        }
        // The ones still owed wait behind the others, so that a look that
        // tries only a few comes to each in turn.
        std::stable_partition(keptFiles.begin(), keptFiles.end(),
                              [&](const KeptFile& kept) { return !tried(mine, kept); });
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

std::vector<std::string> OwedTornHeaders(const std::string& pathPrefix) {
    std::vector<std::string> names;
    std::lock_guard<std::mutex> guard(keptMutex);
    for (const KeptFile& kept : keptFiles) {
        if (kept.pathPrefix == pathPrefix && kept.tornHeader) {
            names.push_back(kept.name);
        }
    }
    return names;
}

bool SetTornHeader(const std::string& name, bool tornHeader) {
    std::lock_guard<std::mutex> guard(keptMutex);
    const auto kept = std::find_if(keptFiles.begin(), keptFiles.end(),
                                   [&](const KeptFile& k) { return k.name == name; });
    if (kept == keptFiles.end() || kept->tornHeader == tornHeader) {
        return false;
    }
    kept->tornHeader = tornHeader;
    return true;
}

void ForgetKeptFile(const std::string& name) {
    std::string prefix;
    {
        std::lock_guard<std::mutex> guard(keptMutex);
        const auto kept = std::find_if(keptFiles.begin(), keptFiles.end(),
                                       [&](const KeptFile& k) { return k.name == name; });
        if (kept == keptFiles.end()) {
            return;
        }
        prefix = kept->pathPrefix;
        keptFiles.erase(kept);
        keptLists[prefix].cut.push_back(BaseName(name));
    }
    SaveKeptList(prefix);
}

void LoadKeptList(const std::string& pathPrefix, const std::string& folder,
                  const std::string& stem) {
    const std::string list = KeptListName(pathPrefix);
    const int fd = OpenFile(list, O_RDONLY | O_CLOEXEC);
    std::optional<std::string> text;
    if (fd >= 0) {
        text = ReadListText(list, fd);
        if (close(fd) != 0) {
            text.reset();
        }
    } else if (errno == ENOENT) {
        // None: nothing owed, but the newest file of the stem is still
        // looked at.
        return;
    }
    std::lock_guard<std::mutex> guard(keptMutex);
    KeptList& kept = keptLists[pathPrefix];
    // Written again after the cut, which takes off what is whole by now.
    kept.saved = false;
    if (!text) {
        // Not empty but unknown: never replaced by what this run owes, and
        // read again at each look at the stem until it can be.
        kept.unknown = true;
        return;
    }
    for (const std::string& name : ListedNames(*text, stem)) {
        AddKeptFileLocked(folder + "/" + name, pathPrefix, false);
    }
}

bool RemoveLeftTemporaryFile(const std::string& folder, const std::string& stem,
                             const std::string& name) {
    // ".<stem>.torn.<host>-<pid>.new", of this computer's processes.
    const std::string mine = TemporaryName("." + stem + ".torn", 0);
    const std::string start = mine.substr(0, mine.size() - std::string_view("0.new").size());
    if (!name.starts_with(start) || !name.ends_with(".new")) {
        return false;
    }
    const std::string pid = name.substr(start.size(), name.size() - start.size() - 4);
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // A writer that still runs is in the middle of its write.
    if (kill(static_cast<pid_t>(std::stoi(pid)), 0) == 0 || errno != ESRCH) {
        return false;
    }
    return RemoveFile(folder + "/" + name) == 0;
}

}  // namespace outputfiles
