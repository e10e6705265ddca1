#pragma once

// The healing of the output files: a file that a failure left ending inside
// a line (a torn record, a torn header, lines lost after they were counted)
// is cut back to its last whole line, or removed where no whole header is
// left, and a file that a failure shut is tried again. What cannot be cut
// now is owed (OutputFileOwedCutBacks.h). The public calls of the healing,
// CutBackFilesOfEarlierCycles, EndOutputFile and CutBackStoppedFile, are in
// OutputFiles.h.

#include <string>

#include "OutputFile.h"

namespace outputfiles {

// The file of this name cut back to its last whole line; true when it ends
// with one now (or is gone).
bool CutBackNamedFile(const std::string& name);
// A shut file that the cycles leave (another file takes over from it, they
// park or they end) keeps its last whole line: its torn record may not have
// been cut back when it tore, or it may have lost lines already counted.
// Where the cut fails again, the file is kept for it.
void LeaveShutFile(const OutputFile& file);
// Opens the file of the current name again after a failure, to go on after
// its last whole line; where it is gone, the stamp's next number takes its
// place. It counts as writing again only once a write reaches it whole.
int AppendAgain(OutputFile& file);
// The file reached the largest size that its file system or the process's
// file-size limit allows (EFBIG): the stamp's next number goes on.
int GoOnAfterTheLargestSize(OutputFile& file);

// Instead of a new file: the first of the stem's files whose header tore
// and whose removal failed that can be taken again, cut to nothing, under
// its own stamp and number, with the header written anew. 1: it is open
// with its header; 0: the header failed again (WriteText has noted it); -1:
// none could be taken, error telling why (0: none is owed).
int TakeOwedTornHeader(OutputFile& file, int& error);

}  // namespace outputfiles
