#pragma once

// The output files' calls to the system on a file, each through the fault
// that a test installed (SetFileFaultQuery, OutputFiles.h), and the
// free-space question (SetFreeDiskSpaceQuery). Each fails as its system call
// does: -1 (or false) with errno set.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "OutputFile.h"
#include "OutputFiles.h"

namespace outputfiles {

// A call to the disk under way, from its making to its end, as
// OutputFileCallHeld counts it; each call below is one.
class FileCallUnderWay {
  public:
    FileCallUnderWay();
    ~FileCallUnderWay();
    FileCallUnderWay(const FileCallUnderWay&) = delete;
    FileCallUnderWay& operator=(const FileCallUnderWay&) = delete;

  private:
    std::atomic<double>* slot_ = nullptr;
};

// The file's system calls, through the test's fault where one is installed:
// its error number, or 0 to let the call through (bytes may come back
// lowered).
int InjectedFault(FileCall call, const std::string& path, std::size_t& bytes);
int OpenFile(const std::string& path, int flags);
// One write to the file's open handle.
ssize_t WriteSome(const OutputFile& file, const char* data, std::size_t size);
ssize_t ReadAt(const std::string& name, int fd, char* data, std::size_t size, std::uint64_t at);
int RemoveFile(const std::string& name);
int TruncateFile(const std::string& name, int fd, std::uint64_t size);
// Writes all of text to the open file of that name; false on a failure.
bool WriteAll(const std::string& name, int fd, const std::string& text);
// Makes a rename or a removal in the folder durable (SyncFolder).
void SyncFolderOf(const std::string& folder);
// The free bytes of the folder's disk; nothing where they cannot be told.
std::optional<std::uint64_t> AskFreeDiskSpace(const std::string& folder);

}  // namespace outputfiles
