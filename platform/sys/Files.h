#pragma once

// Files and folders as the program uses them: existence tests, removal,
// folder creation with a reason the operator can read, free disk space and the
// folder the program runs from.

#include <cstdint>
#include <optional>
#include <string>

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);

// Removes a file. Returns false with the system's reason when it cannot.
bool DeleteFile(const std::string& path, std::string* reason = nullptr);

// Creates one folder (its parent must exist). An existing folder counts as
// success. On failure returns false with the system's reason, such as
// "Permission denied", and the system's error number in error.
bool MakeFolder(const std::string& path, std::string* reason = nullptr, int* error = nullptr);

// Makes the folder's entries durable (a rename or a removal in it): its
// changes reach the disk before this returns. A file system that cannot sync
// a folder has nothing more to give, so its refusal is no failure: there is
// no result.
void SyncFolder(const std::string& folder);

// Bytes free for an unprivileged user on the file system holding path;
// nothing when the path cannot be examined.
std::optional<std::uint64_t> FreeDiskSpace(const std::string& path);

// The folder of the running executable, without a trailing '/'.
std::string ProgramFolder();
