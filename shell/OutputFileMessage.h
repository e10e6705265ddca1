#pragma once

// The main panel's TEXT_NO_FILE_WRITE, as OutputFiles.h (section 3) says:
// the short disk, and the files of the cycles that are shut by a failure or
// cannot be opened. Any thread may call; the lock of the message and of
// what it counts is never held across a file call.

#include <cstdint>

#include "OutputFile.h"

namespace outputfiles {

// A new number for OutputFile.id, by which the message tells the files apart.
std::uint64_t NewOutputFileId();
// The file is shut, or could not be opened, for this reason: the operator
// is told at once.
void NoteFileLost(OutputFile& file, int error);
// A file that was lost has taken a whole write again.
void NoteFileWrites(OutputFile& file);
// The files of earlier cycles no longer count (a new start of the cycles).
void ForgetLostFiles();
// The free-space check's finding, shown at once.
void ShowDiskShort(bool isShort);
// The message brought up to date where a lost file wrote again since.
void ShowMessageIfStale();

}  // namespace outputfiles
